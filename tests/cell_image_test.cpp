// Cells drawn and written as PNG, by themselves: a font of made-up glyphs
// whose dots vary in every column, so that each pixel of a decoded image can
// be held to its cell's glyph, colours, blink, dimming and ninth dot; the
// sink's failures; and rows handed to the encoder as they are drawn.
#include "image/cell_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "image/vga_palette.h"
#include "support/png_image.h"

namespace karvelo {
namespace {

using testing::cellMismatch;
using testing::DecodedImage;
using testing::decodePng;

CellFont madeUpFont(CellWidth width) {
    CellFont font;
    font.width = width;
    for (int c = 0; c < 256; ++c) {
        for (int y = 0; y < kCellHeight; ++y) {
            font.glyphs[static_cast<std::size_t>(c)][static_cast<std::size_t>(y)] =
                static_cast<std::uint8_t>((c * 37 + y * 11) ^ ((y & 1) != 0 ? 0x81 : 0x18));
        }
    }
    return font;
}

struct Written {
    ImageStatus status;
    std::vector<std::uint8_t> bytes;
};

ImageColours coloursOf(const CellFont& font, std::span<const ImageCell> cells) {
    ShownColours shown(font);
    shown.add(cells);
    return shown.colours();
}

Written write(const CellFont& font, const std::vector<ImageCell>& cells, int columns,
              std::optional<ImageColours> colours = std::nullopt) {
    Written written;
    const int rows = static_cast<int>(cells.size()) / columns;
    written.status = writeCellImage(
        testing::imageLibraries(), font, columns, rows, colours ? *colours : coloursOf(font, cells),
        [&](int row) {
            return std::span(cells).subspan(static_cast<std::size_t>(row * columns),
                                            static_cast<std::size_t>(columns));
        },
        [&](std::span<const std::uint8_t> piece) {
            written.bytes.insert(written.bytes.end(), piece.begin(), piece.end());
            return 0;
        });
    return written;
}

// Every attribute with and without dimming, each on a character of the
// table: the low characters 1-31, 127, the shades, blocks and line-drawing
// characters 176-223, and a few letters.
std::vector<ImageCell> tableOfCells() {
    std::vector<std::uint8_t> characters;
    for (int c = 1; c <= 31; ++c) characters.push_back(static_cast<std::uint8_t>(c));
    characters.push_back(127);
    for (int c = 176; c <= 223; ++c) characters.push_back(static_cast<std::uint8_t>(c));
    characters.insert(characters.end(), {0, ' ', 'A', 'M', 'g', 255});
    std::vector<ImageCell> cells;
    for (int dim = 0; dim < 2; ++dim) {
        for (int attribute = 0; attribute < 256; ++attribute) {
            cells.push_back({characters[cells.size() % characters.size()],
                             static_cast<std::uint8_t>(attribute), dim == 1});
        }
    }
    // Every character on each of a few attributes, blink among them.
    for (const std::uint8_t attribute :
         std::initializer_list<std::uint8_t>{0x07, 0x1E, 0xCF, 0x70}) {
        for (const std::uint8_t c : characters) cells.push_back({c, attribute, false});
    }
    while (cells.size() % 32 != 0) cells.push_back({});
    return cells;
}

TEST(CellImage, EveryPixelIsItsCellsGlyphInItsColours) {
    const std::vector<ImageCell> cells = tableOfCells();
    for (const CellWidth width : {CellWidth::Eight, CellWidth::Nine}) {
        const CellFont font = madeUpFont(width);
        const Written written = write(font, cells, 32);
        ASSERT_TRUE(written.status.ok()) << written.status.problem;
        const std::optional<DecodedImage> image = decodePng(written.bytes);
        ASSERT_TRUE(image) << "libspng cannot read the image back";
        EXPECT_EQ(image->colourType, 3) << "indexed colour";
        EXPECT_EQ(image->bitDepth, 8);
        EXPECT_EQ(cellMismatch(*image, font, cells, 32), "") << dotsAcross(width) << " dots";
    }
}

// The image holds the colours that its cells show, as few bits a pixel as
// they need, and decodes to the same pixels whatever the depth; rows of 7
// cells leave part of the last byte of each pixel row unused at every
// depth below 8.
TEST(CellImage, ThePixelsTakeAsFewBitsAsTheColoursNeed) {
    const auto cellsOf = [](std::initializer_list<std::uint8_t> attributes, bool dimmedToo) {
        std::vector<ImageCell> cells;
        for (int row = 0; row < 3; ++row) {
            for (const std::uint8_t attribute : attributes) {
                cells.push_back({static_cast<std::uint8_t>('A' + cells.size()), attribute, false});
            }
        }
        if (dimmedToo) cells.push_back({'x', 0x00, true});
        while (cells.size() % 7 != 0) cells.push_back({'y', *attributes.begin(), false});
        return cells;
    };
    struct Case {
        const char* name;
        std::vector<ImageCell> cells;
        std::optional<ImageColours> colours;
        int bitDepth;
    };
    const Case cases[] = {
        {"two colours", cellsOf({0x07, 0x70}, false), std::nullopt, 1},
        {"three colours", cellsOf({0x07, 0x0F}, false), std::nullopt, 2},
        {"four colours", cellsOf({0x07, 0x1E}, false), std::nullopt, 2},
        {"five colours", cellsOf({0x07, 0x1E, 0x04}, false), std::nullopt, 4},
        {"sixteen colours",
         cellsOf({0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19, 0x2A, 0x3B, 0x4C,
                  0x5D, 0x6E, 0x7F},
                 false),
         std::nullopt, 4},
        {"seventeen: a dimmed cell more",
         cellsOf({0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19, 0x2A, 0x3B, 0x4C,
                  0x5D, 0x6E, 0x7F},
                 true),
         std::nullopt, 8},
        {"two colours shown, every colour allowed", cellsOf({0x07, 0x70}, false),
         ImageColours().set(), 8},
    };
    for (const Case& c : cases) {
        for (const CellWidth width : {CellWidth::Eight, CellWidth::Nine}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(dotsAcross(width)) + " dots");
            const CellFont font = madeUpFont(width);
            const Written written = write(font, c.cells, 7, c.colours);
            ASSERT_TRUE(written.status.ok()) << written.status.problem;
            const std::optional<DecodedImage> image = decodePng(written.bytes);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->colourType, 3) << "indexed colour";
            EXPECT_EQ(image->bitDepth, c.bitDepth);
            EXPECT_EQ(cellMismatch(*image, font, c.cells, 7), "");
        }
    }
}

// A glyph of dots alone shows no background, but in a 9-dot cell its ninth
// dot is background unless the character is a line-drawing one.
TEST(CellImage, AGlyphWithoutGapsShowsItsBackgroundInTheNinthDotAlone) {
    const std::vector<ImageCell> cells = {{'Z', 0x1E, false}, {0xDB, 0x2C, false}};
    for (const CellWidth width : {CellWidth::Eight, CellWidth::Nine}) {
        SCOPED_TRACE(std::to_string(dotsAcross(width)) + " dots");
        CellFont font;
        font.width = width;
        font.glyphs['Z'].fill(0xFF);
        font.glyphs[0xDB].fill(0xFF);
        ImageColours expected;
        expected.set(14).set(12);
        if (width == CellWidth::Nine) expected.set(1);
        EXPECT_EQ(coloursOf(font, cells), expected);
        const Written written = write(font, cells, 2);
        ASSERT_TRUE(written.status.ok()) << written.status.problem;
        const std::optional<DecodedImage> image = decodePng(written.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->bitDepth, width == CellWidth::Nine ? 2 : 1);
        EXPECT_EQ(cellMismatch(*image, font, cells, 2), "");
    }
}

// Told too few colours, the writer fails rather than draw a cell in the
// wrong one.
TEST(CellImage, AColourOutsideThePaletteEndsTheImage) {
    const CellFont font = madeUpFont(CellWidth::Eight);
    const std::vector<ImageCell> cells = {{'a', 0x07, false}, {'b', 0x1E, false}};
    ImageColours colours;
    colours.set(0).set(7);
    const Written written = write(font, cells, 2, colours);
    EXPECT_EQ(written.status.problem, "a cell shows a colour that is not in the image's palette");
}

// The rules themselves, spelled out on single cells rather than through the
// helper that the table uses.
TEST(CellImage, BlinkDimmingAndTheNinthDot) {
    CellFont font;
    font.width = CellWidth::Nine;
    font.glyphs[0xC4][0] = 0xFF;  // a line across the top row
    font.glyphs['-'][0] = 0xFF;
    font.glyphs[0xE0][0] = 0xFF;  // just past the line-drawing characters
    font.glyphs[0xBF][0] = 0xFF;  // just before them
    font.glyphs[0xC0][0] = 0xFF;  // their first and last
    font.glyphs[0xDF][0] = 0xFF;
    const std::vector<ImageCell> cells = {
        {0xC4, 0x9E, false},  // blinking yellow on blue: drawn, background 1
        {'-', 0x9E, false},  {0xE0, 0x9E, false}, {0xBF, 0x9E, false}, {0xC0, 0x9E, false},
        {0xDF, 0x9E, false}, {0xC4, 0xFC, true},  // blinking light red on white is on light grey,
                                                  // halved
    };
    const Written written = write(font, cells, 7);
    ASSERT_TRUE(written.status.ok());
    const std::optional<DecodedImage> image = decodePng(written.bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 63);
    const Rgb yellow{0xFF, 0xFF, 0x55}, blue{0x00, 0x00, 0xAA};
    EXPECT_EQ(image->at(0, 0), yellow);
    EXPECT_EQ(image->at(7, 0), yellow);
    EXPECT_EQ(image->at(8, 0), yellow) << "C4h repeats its eighth dot";
    EXPECT_EQ(image->at(0, 1), blue);
    EXPECT_EQ(image->at(8, 1), blue);
    EXPECT_EQ(image->at(9 + 7, 0), yellow);
    EXPECT_EQ(image->at(9 + 8, 0), blue) << "'-' has a background ninth dot";
    EXPECT_EQ(image->at(18 + 8, 0), blue) << "E0h is not a line-drawing character";
    EXPECT_EQ(image->at(27 + 8, 0), blue) << "BFh is not a line-drawing character";
    EXPECT_EQ(image->at(36 + 8, 0), yellow) << "C0h repeats its eighth dot";
    EXPECT_EQ(image->at(45 + 8, 0), yellow) << "DFh repeats its eighth dot";
    EXPECT_EQ(image->at(54, 0), (Rgb{0x7F, 0x2A, 0x2A}));
    EXPECT_EQ(image->at(54 + 8, 0), (Rgb{0x7F, 0x2A, 0x2A}));
    EXPECT_EQ(image->at(54, 1), (Rgb{0x55, 0x55, 0x55}));
}

TEST(CellImage, TheSinksFailureEndsTheImage) {
    const CellFont font = madeUpFont(CellWidth::Eight);
    std::vector<ImageCell> cells;
    for (int i = 0; i < 80 * 400; ++i) {
        cells.push_back(
            {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13), false});
    }
    for (const int failing : {1, 2}) {
        int calls = 0;
        int callsAfterFailure = 0;
        const ImageStatus status = writeCellImage(
            testing::imageLibraries(), font, 80, 400, ImageColours().set(),
            [&](int row) {
                return std::span(cells).subspan(static_cast<std::size_t>(row) * 80, 80);
            },
            [&](std::span<const std::uint8_t>) {
                ++calls;
                if (calls > failing) ++callsAfterFailure;
                return calls >= failing ? ENOSPC : 0;
            });
        EXPECT_EQ(status.hostError, ENOSPC) << failing;
        EXPECT_EQ(callsAfterFailure, 0) << failing;
    }
}

// A tall image is written as it is drawn: its first bytes reach the sink
// long before its last row of cells is asked for.
TEST(CellImage, RowsAreEncodedAsTheyAreDrawn) {
    const CellFont font = madeUpFont(CellWidth::Eight);
    constexpr int kRows = 4000;
    std::vector<ImageCell> row(80);
    int lastRowAsked = -1;
    int rowAtFirstPiece = -1;
    std::size_t bytes = 0;
    const ImageStatus status = writeCellImage(
        testing::imageLibraries(), font, 80, kRows, ImageColours().set(),
        [&](int index) {
            lastRowAsked = index;
            for (int i = 0; i < 80; ++i) {
                row[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(index * 31 + i * 7),
                                                    static_cast<std::uint8_t>(index + i * 13),
                                                    false};
            }
            return std::span<const ImageCell>(row);
        },
        [&](std::span<const std::uint8_t> piece) {
            if (rowAtFirstPiece < 0) rowAtFirstPiece = lastRowAsked;
            bytes += piece.size();
            return 0;
        });
    ASSERT_TRUE(status.ok()) << status.problem;
    EXPECT_EQ(lastRowAsked, kRows - 1);
    EXPECT_GE(rowAtFirstPiece, 0);
    EXPECT_LT(rowAtFirstPiece, kRows / 4);
    EXPECT_GT(bytes, 0u);
}

// Short images and tall ones are compressed differently; either way the
// image decodes to its cells, with rows that repeat from far above and
// rows that repeat none.
TEST(CellImage, ShortAndTallImagesDecodeToTheirCells) {
    const CellFont font = madeUpFont(CellWidth::Eight);
    constexpr int kColumns = 9;
    for (const int rows : {1000, 4096, 4097, 6000}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        std::vector<ImageCell> cells;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const int pattern = row % 3 == 0 ? row * kColumns + column : (row % 97) + column;
                cells.push_back({static_cast<std::uint8_t>(pattern * 31),
                                 static_cast<std::uint8_t>(pattern * 7 % 128), false});
            }
        }
        const Written written = write(font, cells, kColumns);
        ASSERT_TRUE(written.status.ok()) << written.status.problem;
        const std::optional<DecodedImage> image = decodePng(written.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->height, rows * kCellHeight);
        EXPECT_EQ(cellMismatch(*image, font, cells, kColumns), "");
    }
}

TEST(CellImage, SizesThatNoPngCanHaveAreRefused) {
    const CellFont font = madeUpFont(CellWidth::Eight);
    const std::vector<ImageCell> row(1);
    for (const auto& [columns, rows] : {std::pair{0, 1}, {1, 0}, {1, kMostCellRows + 1}}) {
        int written = 0;
        const ImageStatus status = writeCellImage(
            testing::imageLibraries(), font, columns, rows, ImageColours().set(),
            [&](int) { return std::span(row); },
            [&](std::span<const std::uint8_t>) {
                ++written;
                return 0;
            });
        EXPECT_FALSE(status.ok()) << columns << " x " << rows;
        EXPECT_EQ(written, 0);
    }
}

}  // namespace
}  // namespace karvelo
