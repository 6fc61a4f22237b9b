#include "image/cell_font.h"

#include <algorithm>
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

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// A table's tag as words can show it.
std::string tagName(std::span<const std::uint8_t> tag) {
    std::string name;
    for (const std::uint8_t byte : tag)
        name += byte >= 0x21 && byte <= 0x7E ? static_cast<char>(byte) : '?';
    return name;
}

// The table directory of a TrueType or OpenType file: each table inside the
// file and matching its checksum (the sum of its 32-bit words, the head
// table's with its checksum adjustment, bytes 8-11, left out). FreeType reads a
// table only when a glyph needs it, and draws a glyph past the end of a cut
// file as a blank: so the whole file is checked before any glyph is drawn. A
// file of another kind is left to FreeType. Empty, or what is wrong.
std::string tablesProblem(std::span<const std::uint8_t> file) {
    constexpr std::size_t kDirectory = 12;
    constexpr std::size_t kEntry = 16;
    if (file.size() < kDirectory) return {};
    const std::uint32_t version = bigEndian32(file, 0);
    if (version != 0x00010000 && version != 0x74727565 /* true */ &&
        version != 0x4F54544F /* OTTO */) {
        return {};
    }
    const std::size_t tables = static_cast<std::size_t>(file[4]) << 8 | file[5];
    std::uint64_t reach = kDirectory + tables * kEntry;
    if (reach <= file.size()) {
        for (std::size_t i = 0; i < tables; ++i) {
            const std::size_t entry = kDirectory + i * kEntry;
            reach = std::max<std::uint64_t>(
                reach, std::uint64_t{bigEndian32(file, entry + 8)} + bigEndian32(file, entry + 12));
        }
    }
    if (reach > file.size()) {
        return "is cut short: its tables reach to byte " + std::to_string(reach) +
               ", and it ends at byte " + std::to_string(file.size());
    }
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = kDirectory + i * kEntry;
        const std::span<const std::uint8_t> tag = file.subspan(entry, 4);
        const bool head = tagName(tag) == "head";
        const std::size_t offset = bigEndian32(file, entry + 8);
        const std::size_t length = bigEndian32(file, entry + 12);
        std::uint32_t sum = 0;
        for (std::size_t at = 0; at + 4 <= length; at += 4) {
            if (!head || at != 8) sum += bigEndian32(file, offset + at);
        }
        // A table's last word is padded with zeros.
        if (const std::size_t tail = length % 4; tail != 0) {
            std::uint32_t last = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                last = last << 8 | (k < tail ? file[offset + length - tail + k] : 0);
            }
            sum += last;
        }
        if (sum != bigEndian32(file, entry + 4)) {
            return "is damaged: its " + tagName(tag) + " table does not match its checksum";
        }
    }
    return {};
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
    const FT_UInt index = ft.charIndex(face, point);
    if (index == 0) return "has no glyph for " + codePointName(point);
    // The outlines lie on the 16-pixel grid: unhinted, they draw the same
    // dots as hinted ones, three times as fast.
    if (ft.loadGlyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_MONOCHROME) != 0) {
        return "cannot draw the glyph for " + codePointName(point);
    }
    const FT_GlyphSlot slot = face->glyph;
    if (slot->advance.x != dots * 64) {
        return "is not a font of " + std::to_string(dots) + "-dot cells";
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        return "cannot draw the glyph for " + codePointName(point) + " in monochrome";
    }
    rows.fill(0);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = kAscent - slot->bitmap_top + static_cast<int>(row);
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const std::uint8_t byte =
                bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8];
            if (((byte >> (7 - column % 8)) & 1) == 0) continue;
            const int x = slot->bitmap_left + static_cast<int>(column);
            if (y < 0 || y >= kCellHeight || x < 0 || x >= dots) {
                return "draws the glyph for " + codePointName(point) + " outside its cell";
            }
            // The ninth dot is the hardware's, not the glyph's.
            if (x < 8) rows[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
    }
    // Of the glyphs of code page 437, only the spaces have no dots.
    if (rows == std::array<std::uint8_t, kCellHeight>{} && point != U' ' && point != U'\u00A0') {
        return "has a blank glyph for " + codePointName(point);
    }
    return {};
}

}  // namespace

std::string_view fontFileName(CellWidth width) {
    return width == CellWidth::Nine ? "Px_IBM_VGA9.ttf" : "Px_IBM_VGA8.ttf";
}

LoadedFont loadCellFont(const ImageLibraries& libraries, std::span<const std::uint8_t> fontFile,
                        CellWidth width, const std::bitset<256>& characters) {
    if (std::string problem = tablesProblem(fontFile); !problem.empty()) {
        return {std::nullopt, std::move(problem)};
    }
    const ImageLibraryCalls& calls = libraries.calls();
    FreeTypeFace ft(calls);
    if (calls.initFreeType(&ft.library) != 0) return {std::nullopt, "cannot start FreeType"};
    if (calls.newMemoryFace(ft.library, fontFile.data(), static_cast<FT_Long>(fontFile.size()), 0,
                            &ft.face) != 0) {
        return {std::nullopt, "is not a font file"};
    }
    if (calls.selectCharmap(ft.face, FT_ENCODING_UNICODE) != 0) {
        return {std::nullopt, "has no Unicode character map"};
    }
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
