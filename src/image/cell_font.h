// The glyphs of the VGA's text mode, for drawing cells: 256 code page 437
// characters, 16 rows of 8 dots each, read from a TrueType font whose
// outlines lie on a 16-pixel grid (the IBM VGA fonts of Debian's fonts-pc)
// and drawn through FreeType in monochrome at 16 pixels, so that every dot is
// the font's own.
//
// The 9-dot cells of VGA text mode take their glyphs from the 9-dot font:
// the VGA's character generator has its own shapes for a few characters in
// that mode (M, T, V, W, X, Y, Z, m, v, w, x, 0 and some others). A glyph
// holds its first 8 dots only; the ninth follows from the character (see
// ninthDotRepeats), as the VGA's hardware makes it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/image_libraries.h"

namespace karvelo {

inline constexpr int kCellHeight = 16;

// Dots across a cell: 8, or 9 as in VGA text mode (720 pixels for 80
// columns).
enum class CellWidth : std::uint8_t { Eight = 8, Nine = 9 };

inline constexpr int dotsAcross(CellWidth width) {
    return static_cast<int>(width);
}

// The ninth dot of a 9-dot cell repeats the eighth for the line-drawing
// characters C0h to DFh, so that their lines join; elsewhere it is
// background.
inline constexpr bool ninthDotRepeats(std::uint8_t character) {
    return character >= 0xC0 && character <= 0xDF;
}

// The Debian package that installs the VGA fonts, for the user who lacks it,
// and the file of the font for each width in the folder where it puts them.
inline constexpr std::string_view kFontPackage = "fonts-pc";
inline constexpr std::string_view kDefaultFontFolder = "/usr/share/fonts/pc";
std::string_view fontFileName(CellWidth width);

struct CellFont {
    CellWidth width = CellWidth::Eight;
    // glyphs[c][row]: the dots of row 0 (top) to 15, bit 7 the leftmost.
    std::array<std::array<std::uint8_t, kCellHeight>, 256> glyphs{};
};

struct LoadedFont {
    std::optional<CellFont> font;
    std::string problem;  // what is wrong with the file, when no font
};

// Draws the 256 glyphs of `width` cells from the bytes of a TrueType (or
// other FreeType) font file, through FreeType of `libraries`: code c is the font's glyph for the
// code page 437 character c (kCp437Glyphs; 0 shows as a blank). The font must give every one of
// them, advance `width` pixels at a size of 16 pixels, keep each glyph inside its cell and draw
// dots for every character but the spaces (32, 0 and 255); a TrueType file must hold every table
// its directory names, each matching its checksum, so that a file cut short or damaged is refused
// rather than drawn with blank glyphs. Otherwise nothing is loaded and `problem` says why.
// Only the `characters` asked for are drawn (each takes FreeType a few
// microseconds); the others are left blank.
LoadedFont loadCellFont(const ImageLibraries& libraries, std::span<const std::uint8_t> fontFile,
                        CellWidth width, const std::bitset<256>& characters = ~std::bitset<256>());

}  // namespace karvelo
