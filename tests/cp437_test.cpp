/*
 * Checks the mapping between code page 437 and Unicode in both directions, and the UTF-8 form used
 * for file names. Sample glyphs are compared with a table, then loops over code ranges check
 * properties that a table of samples would miss: the box-drawing block, distinct glyphs, the way
 * back, and the encoded length.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace karvelo {
namespace {

TEST(Cp437, GlyphsOfTheDisplay) {
    struct Row {
        int code;
        char32_t glyph;
    };
    const Row rows[] = {
        {0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {7, U'\u2022'},   {10, U'\u25D9'},
        {13, U'\u266A'},  {27, U'\u2190'},  {31, U'\u25BC'},  {32, U' '},       {65, U'A'},
        {126, U'~'},      {127, U'\u2302'}, {128, U'\u00C7'}, {130, U'\u00E9'}, {158, U'\u20A7'},
        {159, U'\u0192'}, {168, U'\u00BF'}, {169, U'\u2310'}, {176, U'\u2591'}, {177, U'\u2592'},
        {178, U'\u2593'}, {179, U'\u2502'}, {191, U'\u2510'}, {192, U'\u2514'}, {196, U'\u2500'},
        {197, U'\u253C'}, {201, U'\u2554'}, {205, U'\u2550'}, {206, U'\u256C'}, {217, U'\u2518'},
        {218, U'\u250C'}, {219, U'\u2588'}, {220, U'\u2584'}, {221, U'\u258C'}, {222, U'\u2590'},
        {223, U'\u2580'}, {224, U'\u03B1'}, {225, U'\u00DF'}, {227, U'\u03C0'}, {240, U'\u2261'},
        {248, U'\u00B0'}, {250, U'\u00B7'}, {253, U'\u00B2'}, {254, U'\u25A0'}, {255, U'\u00A0'},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(row.code)), row.glyph)
            << "code " << row.code;
    }
}

// The single and double lines of 179-218 are the Unicode box-drawing block
// (U+2500-U+257F), nothing else.
TEST(Cp437, BoxDrawingCodesAreBoxDrawingCharacters) {
    for (int code = 179; code <= 218; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(glyph >= 0x2500 && glyph <= 0x257F) << "code " << code;
    }
}

TEST(Cp437, EveryCodeFromOneOnHasItsOwnGlyphAndMapsBack) {
    std::set<char32_t> seen;
    // Code 0 is left out because it shows the same blank as 32, and the blank maps back to 32. The
    // counter is an int, since an eight-bit one would wrap after 255 and the loop would not end.
    for (int code = 1; code <= 255; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
        EXPECT_EQ(cp437FromUnicode(glyph), std::optional<std::uint8_t>(code)) << "code " << code;
    }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
    EXPECT_EQ(cp437FromUnicode(U' '), std::optional<std::uint8_t>(32));
    // U+0000 has no code although code 0 has a glyph, and U+0080 is not code 128, whose glyph is
    // U+00C7. The last value lies just past the end of Unicode, U+10FFFF, and must be refused like
    // the others.
    for (const char32_t missing : {U'\0', U'\u20AC', U'\u00C0', U'\u3042', U'\U0001F600',
                                   char32_t{0x80}, char32_t{0x110000}}) {
        EXPECT_EQ(cp437FromUnicode(missing), std::nullopt)
            << "U+" << std::hex << static_cast<unsigned>(missing);
    }
}

// A typed name as the file system names it: codes 128-255 in UTF-8, the
// ASCII codes (control codes included) as they are.
TEST(Cp437, TypedTextAsUtf8) {
    // Below 128 this differs from cp437ToUnicode: code 1 stays the byte 01 here instead of
    // becoming the three bytes of its glyph U+263A.
    struct Row {
        std::string cp437;
        std::string utf8;
    };
    const Row rows[] = {
        {"", ""},
        {"plain.ans", "plain.ans"},
        {"caf\x82.ans", "caf\xC3\xA9.ans"},        // é, two bytes
        {"\x9f", "\xC6\x92"},                      // ƒ
        {"\xdb\xb0", "\xE2\x96\x88\xE2\x96\x91"},  // █░, three bytes each
        {"\xff", "\xC2\xA0"},                      // no-break space
        {std::string("\x01\x7f\x1a", 3), std::string("\x01\x7f\x1a", 3)},
    };
    for (const Row& row : rows) EXPECT_EQ(cp437ToUtf8(row.cp437), row.utf8) << row.cp437;
    // Two bytes reach up to U+07FF and three up to U+FFFF, so a length of one would mean a high
    // code was passed through unconverted.
    for (int code = 128; code < 256; ++code) {
        const std::string utf8 = cp437ToUtf8(std::string(1, static_cast<char>(code)));
        ASSERT_GE(utf8.size(), 2u) << code;
        ASSERT_LE(utf8.size(), 3u) << code;
    }
}

}  // namespace
}  // namespace karvelo
