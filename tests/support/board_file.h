// Reading a board file's structure, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace karvelo::testing {

// What is wrong with a board, or the empty text for a well-formed one: the
// size field matches the file, the title length is 1-50, the runs cover
// exactly 1,500 cells, the first 1,498 are single runs from offset 53, the
// settings follow, and the player's record stands on the player's tile.
std::string boardProblem(const std::vector<std::uint8_t>& board);

}  // namespace karvelo::testing
