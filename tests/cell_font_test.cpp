// The VGA's glyphs read from the fonts of fonts-pc: a few written out here as
// the rows of dots of the IBM VGA's character generator, the rest checked
// against what a cell needs (every one of the 256 there, inside its cell),
// and fonts that cannot serve refused with a reason.
#include "image/cell_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/png_image.h"

namespace karvelo {
namespace {

using Rows = std::array<std::uint8_t, kCellHeight>;

// The fonts come with tools/deps; a suite run without them says so.
#define REQUIRE_FONT(bytes) \
    ASSERT_FALSE((bytes).empty()) << "the fonts of fonts-pc are not installed (tools/deps)"

TEST(CellFont, GlyphsOfTheVgaCharacterGenerator) {
    struct Case {
        CellWidth width;
        std::uint8_t character;
        Rows rows;
    };
    const Case cases[] = {
        // Code 0 is a blank, 1 the smiley, 127 the house.
        {CellWidth::Eight, 0x00, {}},
        {CellWidth::Eight,
         0x01,
         {0, 0, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E}},
        {CellWidth::Eight,
         0x41,
         {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6}},
        {CellWidth::Eight, 0x7F, {0, 0, 0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE}},
        {CellWidth::Eight,
         0xB0,
         {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11,
          0x44}},
        {CellWidth::Eight,
         0xB2,
         {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD,
          0x77}},
        {CellWidth::Eight,
         0xC5,
         {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0xFF, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
          0x18}},
        {CellWidth::Eight,
         0xDB,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF}},
        {CellWidth::Eight, 0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {CellWidth::Eight, 0xF8, {0, 0x38, 0x6C, 0x6C, 0x38}},
        {CellWidth::Eight,
         0x4D,
         {0, 0, 0xC6, 0xEE, 0xFE, 0xFE, 0xD6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6}},
        // In 9-dot cells the character generator draws M wider, its ninth
        // dot left to the hardware (background).
        {CellWidth::Nine, 0x4D, {0, 0, 0xC3, 0xE7, 0xFF, 0xFF, 0xDB, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3}},
        {CellWidth::Nine, 0x41, {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6}},
        {CellWidth::Nine,
         0xC5,
         {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0xFF, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
          0x18}},
    };
    for (const CellWidth width : {CellWidth::Eight, CellWidth::Nine}) {
        const std::vector<std::uint8_t> bytes = testing::installedFontFile(width);
        REQUIRE_FONT(bytes);
        const LoadedFont loaded = loadCellFont(testing::imageLibraries(), bytes, width);
        ASSERT_TRUE(loaded.font) << loaded.problem;
        EXPECT_EQ(loaded.font->width, width);
        for (const Case& c : cases) {
            if (c.width != width) continue;
            EXPECT_EQ(loaded.font->glyphs[c.character], c.rows)
                << "character " << int{c.character} << " of " << fontFileName(width);
        }
    }
}

// The two fonts are the same character generator: apart from the few
// characters it draws differently in 9-dot cells, every glyph is the same.
TEST(CellFont, NineDotGlyphsDifferOnlyWhereTheVgaDrawsThemDifferently) {
    const std::optional<CellFont> eight = testing::installedFont(CellWidth::Eight);
    const std::optional<CellFont> nine = testing::installedFont(CellWidth::Nine);
    ASSERT_TRUE(eight && nine) << "the fonts of fonts-pc are not installed (tools/deps)";
    std::vector<int> differing;
    for (int c = 0; c < 256; ++c) {
        if (eight->glyphs[static_cast<std::size_t>(c)] !=
            nine->glyphs[static_cast<std::size_t>(c)]) {
            differing.push_back(c);
        }
    }
    const std::vector<int> expected = {0x1D, 0x30, 0x4D, 0x54, 0x56, 0x57, 0x58,
                                       0x59, 0x5A, 0x6D, 0x76, 0x77, 0x78, 0x91,
                                       0x9B, 0x9D, 0x9E, 0xAB, 0xAC, 0xE8, 0xED};
    EXPECT_EQ(differing, expected);
}

TEST(CellFont, OnlyTheCharactersAskedForAreDrawn) {
    const std::vector<std::uint8_t> bytes = testing::installedFontFile(CellWidth::Eight);
    REQUIRE_FONT(bytes);
    std::bitset<256> characters;
    characters.set('A');
    const LoadedFont loaded =
        loadCellFont(testing::imageLibraries(), bytes, CellWidth::Eight, characters);
    ASSERT_TRUE(loaded.font) << loaded.problem;
    EXPECT_EQ(loaded.font->glyphs['A'][5], 0xC6);
    EXPECT_EQ(loaded.font->glyphs['B'], Rows{});
    EXPECT_EQ(loaded.font->glyphs[0xDB], Rows{});
}

// The place of a table of a TrueType file, found through its directory.
struct Table {
    std::size_t entry = 0;  // its entry in the directory
    std::size_t offset = 0;
    std::size_t length = 0;
};

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

Table table(const std::vector<std::uint8_t>& font, std::string_view tag) {
    const std::size_t tables = std::size_t{font[4]} << 8 | font[5];
    for (std::size_t entry = 12; entry < 12 + 16 * tables; entry += 16) {
        if (std::string_view(reinterpret_cast<const char*>(&font[entry]), 4) == tag) {
            return {entry, word(font, entry + 8), word(font, entry + 12)};
        }
    }
    throw std::runtime_error("the font has no " + std::string(tag) + " table");
}

// Writes the table's checksum into its directory entry, as a font editor
// would after changing it (the head table's adjustment left out).
void setChecksum(std::vector<std::uint8_t>& font, const Table& table) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < table.length; at += 4) {
        std::vector<std::uint8_t> padded(4, 0);
        for (std::size_t k = 0; k < 4 && at + k < table.length; ++k) {
            padded[k] = font[table.offset + at + k];
        }
        sum += word(padded, 0);
    }
    for (int k = 0; k < 4; ++k) {
        font[table.entry + 4 + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(sum >> (24 - 8 * k));
    }
}

TEST(CellFont, FontsThatCannotServeAreRefusedWithAReason) {
    const std::vector<std::uint8_t> eight = testing::installedFontFile(CellWidth::Eight);
    REQUIRE_FONT(eight);
    const std::string size = std::to_string(eight.size());
    const std::string directoryEnd =
        std::to_string(12 + 16 * (std::size_t{eight[4]} << 8 | eight[5]));

    std::vector<std::uint8_t> damaged = eight;
    const Table glyphs = table(eight, "glyf");
    damaged[glyphs.offset + glyphs.length / 2] ^= 0x10;
    // Every glyph's outline emptied, the checksum made to match: the file is
    // whole, but draws nothing.
    std::vector<std::uint8_t> emptied = eight;
    const Table locations = table(eight, "loca");
    std::fill_n(emptied.begin() + static_cast<std::ptrdiff_t>(locations.offset), locations.length,
                0);
    setChecksum(emptied, locations);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        CellWidth width;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", {}, CellWidth::Eight, "is not a font file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, CellWidth::Eight, "is not a font file"},
        {"cut to its first 20,000 bytes",
         {eight.begin(), eight.begin() + 20'000},
         CellWidth::Eight,
         "is cut short: its tables reach to byte " + size + ", and it ends at byte 20000"},
        {"cut in its table directory",
         {eight.begin(), eight.begin() + 100},
         CellWidth::Eight,
         "is cut short: its tables reach to byte " + directoryEnd + ", and it ends at byte 100"},
        {"a bit of a glyph changed", damaged, CellWidth::Eight,
         "is damaged: its glyf table does not match its checksum"},
        {"every glyph empty", emptied, CellWidth::Eight, "has a blank glyph for U+263A"},
        {"the 8-dot font for 9-dot cells", eight, CellWidth::Nine, "is not a font of 9-dot cells"},
    };
    for (const Case& c : cases) {
        const LoadedFont loaded = loadCellFont(testing::imageLibraries(), c.bytes, c.width);
        EXPECT_FALSE(loaded.font) << c.name;
        EXPECT_EQ(loaded.problem, c.problem) << c.name;
    }
}

// The head table's checksum leaves out its checksum adjustment, the word
// that makes the whole file's sum come out right: a file whose adjustment
// is stale is whole, and serves.
TEST(CellFont, TheHeadTablesAdjustmentIsNoPartOfItsChecksum) {
    std::vector<std::uint8_t> font = testing::installedFontFile(CellWidth::Eight);
    REQUIRE_FONT(font);
    font[table(font, "head").offset + 8] ^= 0xFF;
    const LoadedFont loaded = loadCellFont(testing::imageLibraries(), font, CellWidth::Eight);
    EXPECT_TRUE(loaded.font) << loaded.problem;
}

}  // namespace
}  // namespace karvelo
