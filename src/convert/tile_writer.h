// The board tile writer: turns the board area of the screen into the tile
// data of the board file.
//
// The board area is rows 1-25, columns 1-60, row by row, except that row 25
// stops after column 58: 1,498 cells. Each becomes one three-byte run
// (count 1, element code, colour) from byte offset 53 of the board file;
// every other byte of the file stays as it was.
#pragma once

#include <cstdint>

#include "console/text_screen.h"
#include "convert/byte_files.h"

namespace karvelo {

inline constexpr int kBoardFileNumber = 1;
inline constexpr std::int32_t kTileDataPosition = 54;  // byte offset 53
inline constexpr int kBoardRows = 25;
inline constexpr int kBoardColumns = 60;
inline constexpr int kLastRowColumns = 58;
inline constexpr int kBoardCells = (kBoardRows - 1) * kBoardColumns + kLastRowColumns;

// The board's read-back of one screen cell: the character code (part 0) or
// the attribute (any other part), 0-255; a stored character 0 reads back as
// 32. Rows 1-25 and columns 1-80 only, anything else raises error code 5.
int readCell(const TextScreen& screen, int row, int column, int part);

// Sets the position of the board file, open as file number 1, to 54 and
// writes the 1,498 runs, read from the screen's columns `left` to left + 59
// (1 to 60 in the dialogue). Raises the codes of the file operations.
void writeTiles(ByteFiles& files, const TextScreen& screen, int left = 1);

// One byte of tile data to file number 1; a value outside 0-255 raises 5.
void putTileByte(ByteFiles& files, std::int16_t value);

}  // namespace karvelo
