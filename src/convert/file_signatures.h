// What a file's first bytes (and its name) say it is, for the command-line
// forms' guard against a swapped pair of names: a board is never taken for
// a picture, and a picture or any other file that is plainly no board (no
// image) is never replaced by one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace karvelo {

// How many of a file's first bytes the checks below look at: the tile data
// of a board and all before it.
inline constexpr std::size_t kSignatureBytes = 4547;

// True for a name ending in ".brd", in any case.
bool isBoardName(std::string_view name);

// Whether `head`, the first bytes of a file of `size` bytes (all of them, or
// the first kSignatureBytes), are plainly a board: the board format's own
// header (its first two bytes, little-endian, count the bytes after them, in
// a file longer than the 53 bytes before the tiles, as in a board from the
// game's editor or a template), or what every
// conversion writes whatever its template (the file holds at least the tile
// data, and the 1,498 runs from offset 53 each have count 1 and an element
// code the cell classifier gives).
bool looksLikeBoard(std::span<const std::uint8_t> head, std::int64_t size);

// Whether `head` begins with the eight bytes that begin every PNG image.
bool looksLikePng(std::span<const std::uint8_t> head);

}  // namespace karvelo
