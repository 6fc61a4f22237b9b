/*
 * Reads PNG images back into pixels and checks them against the picture a grid of text cells
 * should give. cellMismatch works out each expected dot with cellDot, from the font's glyph bits
 * and the cell's attribute, and stops at the first that differs. The font and library helpers
 * supply what such a check needs.
 */
#include "support/png_image.h"

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace karvelo::testing {

std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> bytes, bool headerOnly) {
    // The deleter frees the context on every return below.
    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ctx* png = context.get();
    if (png == nullptr || spng_set_png_buffer(png, bytes.data(), bytes.size()) != 0) {
        return std::nullopt;
    }
    spng_ihdr header{};
    if (spng_get_ihdr(png, &header) != 0) return std::nullopt;
    DecodedImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.bitDepth = header.bit_depth;
    image.colourType = header.color_type;
    // Pixels stay empty in this case, so only the size, bit depth and colour type may be used.
    if (headerOnly) return image;
    std::size_t size = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_RGB8, &size) != 0) return std::nullopt;
    // Three bytes make one pixel, so a 2 x 2 image decodes to 12 bytes and 4 pixels. The decoder
    // writes straight into the vector, which relies on its elements being exactly three bytes.
    // Whatever the file's own format, the result is 8-bit RGB.
    image.pixels.resize(size / 3);
    if (spng_decode_image(png, image.pixels.data(), size, SPNG_FMT_RGB8, 0) != 0) {
        return std::nullopt;
    }
    return image;
}

// Opened once, on the first call, and shared from then on. Failure ends the whole test program, so
// the optional holds a value whenever the return is reached.
const ImageLibraries& imageLibraries() {
    static const std::optional<ImageLibraries> libraries = [] {
        OpenedLibraries opened = openImageLibraries();
        if (!opened.libraries) {
            std::fprintf(stderr, "%s\n", opened.problem.c_str());
            std::exit(1);
        }
        return opened.libraries;
    }();
    return *libraries;
}

// A file that can't be opened gives an empty vector, which installedFont turns into no font.
std::vector<std::uint8_t> installedFontFile(CellWidth width) {
    std::ifstream file(std::string(kDefaultFontFolder) + "/" + std::string(fontFileName(width)),
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<CellFont> installedFont(CellWidth width) {
    const std::vector<std::uint8_t> bytes = installedFontFile(width);
    if (bytes.empty()) return std::nullopt;
    return loadCellFont(imageLibraries(), bytes, width).font;
}

Rgb cellDot(const CellFont& font, const ImageCell& cell, int x, int y) {
    const bool lineDrawing = cell.character >= 0xC0 && cell.character <= 0xDF;
    // Glyphs are 8 dots wide. In a ninth column, C0 to DF repeat dot 7 so that lines join across
    // cells: C4 at x 8 reads the lowest bit, while 41 gets -1 and shows background.
    const int dot = x < 8 ? x : lineDrawing ? 7 : -1;
    const bool set =
        dot >= 0 && ((font.glyphs[cell.character][static_cast<std::size_t>(y)] >> (7 - dot)) & 1);
    // The low four bits choose the foreground and bits 4 to 6 the background; bit 7 has no effect.
    // Attribute 9E gives colours 14 and 1.
    const Rgb colour = kVgaPalette[static_cast<std::size_t>(set ? cell.attribute & 0x0F
                                                                : (cell.attribute >> 4) & 0x07)];
    return cell.dimmed ? dimmed(colour) : colour;
}

std::string cellMismatch(const DecodedImage& image, const CellFont& font,
                         std::span<const ImageCell> cells, int columns) {
    const int across = dotsAcross(font.width);
    // Cells must come in full rows, as a partial last row is dropped by the division; columns must
    // not be 0.
    const int rows = static_cast<int>(cells.size()) / columns;
    // Checked before any dot, because the reads below rely on the image having this size.
    if (image.width != columns * across || image.height != rows * kCellHeight) {
        return "the image is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", not " + std::to_string(columns * across) + " x " +
               std::to_string(rows * kCellHeight);
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const ImageCell& cell = cells[static_cast<std::size_t>(row * columns + column)];
            for (int y = 0; y < kCellHeight; ++y) {
                for (int x = 0; x < across; ++x) {
                    const Rgb want = cellDot(font, cell, x, y);
                    const Rgb got = image.at(column * across + x, row * kCellHeight + y);
                    if (got == want) continue;
                    char text[160];
                    // Rows and columns are reported from 1, dots within the cell from 0.
                    std::snprintf(text, sizeof text,
                                  "cell row %d column %d (character %02X, attribute %02X%s), "
                                  "dot %d,%d: %02X%02X%02X, not %02X%02X%02X",
                                  row + 1, column + 1, cell.character, cell.attribute,
                                  cell.dimmed ? ", dimmed" : "", x, y, got.red, got.green, got.blue,
                                  want.red, want.green, want.blue);
                    return text;
                }
            }
        }
    }
    return {};
}

}  // namespace karvelo::testing
