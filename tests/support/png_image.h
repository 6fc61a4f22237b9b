// PNG images read back for tests, with the library that writes them, and the
// pixels a cell should have, worked out dot by dot from a font's glyph.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/cell_font.h"
#include "image/cell_image.h"
#include "image/vga_palette.h"

namespace karvelo::testing {

struct DecodedImage {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<Rgb> pixels;  // row by row, top first
    Rgb at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// The image of a PNG file's bytes; nothing when libspng cannot decode them.
// With `headerOnly`, the size and format alone.
std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> bytes, bool headerOnly = false);

// FreeType and libspng, opened once for the tests and benchmarks; the
// program exits with a message when they cannot be opened.
const ImageLibraries& imageLibraries();

// The file of the VGA font for `width` cells, from where fonts-pc installs
// it; empty when it is not installed.
std::vector<std::uint8_t> installedFontFile(CellWidth width);

// That font, loaded; nothing when it is not installed.
std::optional<CellFont> installedFont(CellWidth width);

// The colour of dot (x, y) of a cell, x 0-8, y 0-15: the glyph's dot in the
// foreground colour, else the background (colours 0-7), both halved when the
// cell is dimmed; the ninth dot of the line-drawing characters C0h-DFh
// repeats the eighth, and is background for the others.
Rgb cellDot(const CellFont& font, const ImageCell& cell, int x, int y);

// The first cell of `image` (cells.size() / columns rows of `columns`) that
// differs from cellDot, described; empty when every pixel agrees and the
// size is right.
std::string cellMismatch(const DecodedImage& image, const CellFont& font,
                         std::span<const ImageCell> cells, int columns);

}  // namespace karvelo::testing
