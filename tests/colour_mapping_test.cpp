#include "terminal/colour_mapping.h"

#include <gtest/gtest.h>

#include <set>

namespace karvelo {
namespace {

TEST(ColourMapping, DepthOfATerminal) {
    struct Row {
        int colours;
        int pairs;
        ColourDepth depth;
    };
    const Row rows[] = {
        {0, 0, ColourDepth::None},          {-1, -1, ColourDepth::None},
        {8, 64, ColourDepth::Eight},        {8, 32, ColourDepth::None},
        {16, 64, ColourDepth::Eight},       {16, 256, ColourDepth::Sixteen},
        {256, 65536, ColourDepth::Sixteen}, {256, 100, ColourDepth::Eight},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(colourDepthFor(row.colours, row.pairs), row.depth)
            << row.colours << " colours, " << row.pairs << " pairs";
    }
}

// Attribute bytes at each depth: the PC's blue (1) is the terminal's 4, its
// red (4) the terminal's 1; 7 on 0 is the default pair.
TEST(ColourMapping, AttributesAtEachDepth) {
    struct Row {
        const char* what;
        std::uint8_t attribute;
        ColourDepth depth;
        CellColours expected;
    };
    const Row rows[] = {
        {"7 on 0, 16 colours", 0x07, ColourDepth::Sixteen, {0, 7, 0, false, false, false}},
        {"blue on 0, 16 colours", 0x01, ColourDepth::Sixteen, {122, 4, 0, false, false, false}},
        {"bright white on red", 0x4F, ColourDepth::Sixteen, {72, 15, 1, false, false, false}},
        {"bright red blinking on blue", 0x9C, ColourDepth::Sixteen, {21, 9, 4, false, true, false}},
        {"7 on 0, 8 colours", 0x07, ColourDepth::Eight, {0, 7, 0, false, false, false}},
        {"bright cyan as bold cyan", 0x0B, ColourDepth::Eight, {60, 6, 0, true, false, false}},
        {"yellow on magenta, 8 colours", 0x5E, ColourDepth::Eight, {39, 3, 5, true, false, false}},
        {"7 on 0 without colours", 0x07, ColourDepth::None, {0, 7, 0, false, false, false}},
        {"bright on blue without colours", 0x1F, ColourDepth::None, {0, 7, 0, true, false, true}},
        {"blinking without colours", 0x87, ColourDepth::None, {0, 7, 0, false, true, false}},
    };
    for (const Row& row : rows) {
        const CellColours got = cellColours(row.attribute, row.depth);
        EXPECT_EQ(got, row.expected) << row.what << ": pair " << got.pair << " fg "
                                     << got.foreground << " bg " << got.background;
    }
}

// Every combination has a pair of its own within the pairs that the depth
// asks of the terminal (128 for 16 colours, 64 for 8), and the same pair
// always stands for the same colours.
TEST(ColourMapping, PairsAreDistinctAndFit) {
    for (const ColourDepth depth : {ColourDepth::Eight, ColourDepth::Sixteen}) {
        const int foregrounds = depth == ColourDepth::Sixteen ? 16 : 8;
        const int pairsUsed = 8 * foregrounds;
        std::set<short> pairs;
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < foregrounds; ++foreground) {
                const auto attribute = static_cast<std::uint8_t>(background << 4 | foreground);
                const CellColours colours = cellColours(attribute, depth);
                EXPECT_GE(colours.pair, 0);
                EXPECT_LT(colours.pair, pairsUsed);
                pairs.insert(colours.pair);
                EXPECT_EQ(cellColours(static_cast<std::uint8_t>(attribute | 0x80), depth).pair,
                          colours.pair);
            }
        }
        EXPECT_EQ(pairs.size(), static_cast<std::size_t>(8 * foregrounds));
    }
}

}  // namespace
}  // namespace karvelo
