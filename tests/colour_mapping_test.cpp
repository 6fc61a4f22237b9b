/*
 * Holds the mapping from PC attribute bytes to terminal cell styles to tables and to a sweep. A
 * terminal's colour count first selects one of three depths, and that depth then decides how an
 * attribute's colours and brightness are expressed. Expected styles are built by a small helper
 * and compared whole with what the mapping gives. The sweep needs no table: it compares the
 * mapping's results with one another.
 */
#include "terminal/colour_mapping.h"

#include <gtest/gtest.h>

#include <vector>

namespace karvelo {
namespace {

TEST(ColourMapping, DepthOfATerminal) {
    struct Row {
        int colours;
        ColourDepth depth;
    };
    // The steps are at 8 and 16: 15 colours still give Eight, anything from 16 up gives Sixteen,
    // and zero, negative and smaller counts give None.
    const Row rows[] = {
        {0, ColourDepth::None},      {-1, ColourDepth::None},         {2, ColourDepth::None},
        {8, ColourDepth::Eight},     {15, ColourDepth::Eight},        {16, ColourDepth::Sixteen},
        {256, ColourDepth::Sixteen}, {1 << 24, ColourDepth::Sixteen},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(colourDepthFor(row.colours), row.depth) << row.colours << " colours";
    }
}

CellStyle style(short foreground, short background, bool bold = false, bool blink = false,
                bool reverse = false) {
    CellStyle style;
    style.foreground = foreground;
    style.background = background;
    style.bold = bold;
    style.blink = blink;
    style.reverse = reverse;
    return style;
}

// Attribute bytes at each depth: the PC's blue (1) is the terminal's 4, its
// red (4) the terminal's 1.
TEST(ColourMapping, AttributesAtEachDepth) {
    struct Row {
        const char* what;
        std::uint8_t attribute;
        ColourDepth depth;
        CellStyle expected;
    };
    // 9Ch at sixteen colours: bit 7 is blinking, background 1 becomes 4, and foreground 12 is
    // bright 4, so 1 + 8 = 9. 5Eh at eight colours: foreground 14 is bright 6, which becomes 3
    // with bold carrying the brightness.
    const Row rows[] = {
        {"7 on 0, 16 colours", 0x07, ColourDepth::Sixteen, style(7, 0)},
        {"blue on 0, 16 colours", 0x01, ColourDepth::Sixteen, style(4, 0)},
        {"bright white on red", 0x4F, ColourDepth::Sixteen, style(15, 1)},
        {"bright red blinking on blue", 0x9C, ColourDepth::Sixteen, style(9, 4, false, true)},
        {"7 on 0, 8 colours", 0x07, ColourDepth::Eight, style(7, 0)},
        {"bright cyan as bold cyan", 0x0B, ColourDepth::Eight, style(6, 0, true)},
        {"yellow on magenta, 8 colours", 0x5E, ColourDepth::Eight, style(3, 5, true)},
        {"7 on 0 without colours", 0x07, ColourDepth::None, style(-1, -1)},
        {"bright on blue without colours", 0x1F, ColourDepth::None,
         style(-1, -1, true, false, true)},
        {"blinking without colours", 0x87, ColourDepth::None, style(-1, -1, false, true)},
    };
    for (const Row& row : rows) {
        const CellStyle got = cellStyle(row.attribute, row.depth);
        EXPECT_EQ(got, row.expected)
            << row.what << ": fg " << got.foreground << " bg " << got.background;
    }
}

// With colours, every combination of the depth's foregrounds and the eight
// backgrounds looks different from every other, and bit 7 adds blinking
// alone.
TEST(ColourMapping, EveryCombinationLooksDifferent) {
    for (const ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen}) {
        const int foregrounds = depth == ColourDepth::Sixteen ? 16 : 8;
        std::vector<CellStyle> seen;
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < 16; ++foreground) {
                const auto attribute = static_cast<std::uint8_t>(background << 4 | foreground);
                const CellStyle got = cellStyle(attribute, depth);
                CellStyle blinking = got;
                blinking.blink = true;
                EXPECT_EQ(cellStyle(static_cast<std::uint8_t>(attribute | 0x80), depth), blinking);
                // Blinking has been checked for all sixteen foregrounds by now. At eight colours
                // only 0 to 7 go on to the comparison, so 64 styles are gathered there and 128 at
                // sixteen.
                if (foreground >= foregrounds) continue;
                for (const CellStyle& other : seen) EXPECT_NE(got, other) << int{attribute};
                seen.push_back(got);
            }
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(8 * foregrounds));
    }
}

}  // namespace
}  // namespace karvelo
