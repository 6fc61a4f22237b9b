/*
 * Rasterises the wanted code page 437 characters of a font held in memory into one byte per dot
 * row. loadCellFont opens the face, selects its Unicode map and the pixel size, then has drawGlyph
 * fill one glyph at a time. The first problem ends the load and is returned as a phrase without a
 * subject, such as "is not a font file", so that the caller can put the file's name before it.
 */
#include "image/cell_font.h"

#include <cstdio>

#include "console/cp437.h"
#include "image/image_library_calls.h"

namespace karvelo {

namespace {

// The row of the baseline from the cell's top: the VGA fonts put 12 rows
// above it and 4 below.
constexpr int kAscent = 12;

// At least four hex digits are written, so 0x41 gives "U+0041". Even eight digits fit in the
// buffer.
std::string codePointName(char32_t point) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
    return name;
}

// Owns the library and the face, so that every early return of loadCellFont releases what was
// opened so far. Copying is barred because two owners would release the same handles twice.
class FreeTypeFace {
public:
    explicit FreeTypeFace(const ImageLibraryCalls& calls) : ft(calls) {}
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    ~FreeTypeFace() {
        // The face goes first, since closing the library also destroys the faces still open in it.
        if (face != nullptr) ft.doneFace(face);
        if (library != nullptr) ft.doneFreeType(library);
    }
    const ImageLibraryCalls& ft;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Draws one glyph into `rows`; an empty string, or what is wrong.
std::string drawGlyph(const ImageLibraryCalls& ft, FT_Face face, char32_t point, int dots,
                      std::array<std::uint8_t, kCellHeight>& rows) {
    // Index 0 is FreeType's answer for a character that the font lacks.
    const FT_UInt index = ft.charIndex(face, point);
    if (index == 0) return "has no glyph for " + codePointName(point);
    // The outlines lie on the 16-pixel grid: unhinted, they draw the same
    // dots as hinted ones, three times as fast.
    if (ft.loadGlyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_MONOCHROME) != 0) {
        return "cannot draw the glyph for " + codePointName(point);
    }
    const FT_GlyphSlot slot = face->glyph;
    // The advance is in 64ths of a pixel: 9 dots are 576 and 8 are 512, so a font of the other
    // width is caught here.
    if (slot->advance.x != dots * 64) {
        return "is not a font of " + std::to_string(dots) + "-dot cells";
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    // A blank such as the space has no bitmap rows, so its pixel mode is not checked.
    if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        return "cannot draw the glyph for " + codePointName(point) + " in monochrome";
    }
    rows.fill(0);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // bitmap_top counts upwards from the baseline while cell rows count downwards: a glyph
        // with a top of 10 starts at row 12 - 10 = 2.
        const int y = kAscent - slot->bitmap_top + static_cast<int>(row);
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const std::uint8_t byte =
                bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8];
            // Bit 7 is the leftmost dot of each byte, so column 10 is bit 5 of the row's second
            // byte. Unset dots are skipped before the bounds check, so only a drawn dot can fall
            // outside the cell.
            if (((byte >> (7 - column % 8)) & 1) == 0) continue;
            const int x = slot->bitmap_left + static_cast<int>(column);
            if (y < 0 || y >= kCellHeight || x < 0 || x >= dots) {
                return "draws the glyph for " + codePointName(point) + " outside its cell";
            }
            // The ninth dot is the hardware's, not the glyph's.
            if (x < 8) rows[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
    }
    return {};
}

}  // namespace

std::string_view fontFileName(CellWidth width) {
    return width == CellWidth::Nine ? "Px_IBM_VGA9.ttf" : "Px_IBM_VGA8.ttf";
}

LoadedFont loadCellFont(const ImageLibraries& libraries, std::span<const std::uint8_t> fontFile,
                        CellWidth width, const std::bitset<256>& characters) {
    const ImageLibraryCalls& calls = libraries.calls();
    FreeTypeFace ft(calls);
    if (calls.initFreeType(&ft.library) != 0) return {std::nullopt, "cannot start FreeType"};
    // FreeType does not copy the font's bytes, so `fontFile` must stay valid until the face is
    // closed at the end of this function.
    if (calls.newMemoryFace(ft.library, fontFile.data(), static_cast<FT_Long>(fontFile.size()), 0,
                            &ft.face) != 0) {
        return {std::nullopt, "is not a font file"};
    }
    if (calls.selectCharmap(ft.face, FT_ENCODING_UNICODE) != 0) {
        return {std::nullopt, "has no Unicode character map"};
    }
    // A width of 0 means the same as the height.
    if (calls.setPixelSizes(ft.face, 0, kCellHeight) != 0) {
        return {std::nullopt, "cannot be drawn at 16 pixels"};
    }
    CellFont font;
    font.width = width;
    for (int code = 0; code < 256; ++code) {
        if (!characters[static_cast<std::size_t>(code)]) continue;
        const std::string problem =
            drawGlyph(calls, ft.face, cp437ToUnicode(static_cast<std::uint8_t>(code)),
                      dotsAcross(width), font.glyphs[static_cast<std::size_t>(code)]);
        if (!problem.empty()) return {std::nullopt, problem};
    }
    return {font, {}};
}

}  // namespace karvelo
