// A picture drawn whole: the rows scrolled off the top as they leave, then
// the last screen, numbered from 1.
#include "console/drawn_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelo {
namespace {

// Every row handed over, as text without its trailing blanks, with the
// attribute of its first cell.
class Rows final : public PictureRows {
public:
    void pictureRow(std::int64_t number, PictureRow cells) override {
        numbers.push_back(number);
        std::string text;
        for (const ScreenCell& cell : cells) text += static_cast<char>(cell.character);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        texts.push_back(text);
        firstAttributes.push_back(cells[0].attribute);
    }
    std::vector<std::int64_t> numbers;
    std::vector<std::string> texts;
    std::vector<int> firstAttributes;
};

std::string lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "L" + std::to_string(i) + "\r\n";
    return text;
}

struct Drawn {
    Rows rows;
    DrawnPicture picture;
};

Drawn draw(const std::string& bytes, bool lineFeedReturns = false) {
    Drawn drawn;
    TextScreen screen;
    ConsoleDriver driver(screen);
    PictureDrawing drawing(driver, screen, drawn.rows, lineFeedReturns);
    driver.writeCooked(bytes);
    drawn.picture = drawing.finish();
    return drawn;
}

TEST(DrawnPicture, RowsInOrderThenTheLastScreen) {
    const Drawn drawn = draw(lines(1, 30) + "last");
    EXPECT_EQ(drawn.picture.height, 31);
    ASSERT_EQ(drawn.rows.texts.size(), 31u);
    for (std::size_t at = 0; at < 31; ++at) {
        EXPECT_EQ(drawn.rows.numbers[at], static_cast<std::int64_t>(at + 1));
    }
    EXPECT_EQ(drawn.rows.texts[0], "L1");
    EXPECT_EQ(drawn.rows.texts[29], "L30");
    EXPECT_EQ(drawn.rows.texts[30], "last");
    EXPECT_TRUE(drawn.picture.cursorOnLastRow);
}

// A picture that never scrolls is the 25 rows of its screen; a clear of the
// screen adds nothing, whatever was drawn before it.
TEST(DrawnPicture, HeightCountsScrollsAlone) {
    EXPECT_EQ(draw("one row").picture.height, 25);
    EXPECT_FALSE(draw("one row").picture.cursorOnLastRow);
    EXPECT_EQ(draw(lines(1, 24) + "\x1b[2J" + lines(1, 24)).picture.height, 25);
    EXPECT_EQ(draw(lines(1, 26) + "\x1b[2J").picture.height, 27);
    const Drawn cleared = draw(lines(1, 26) + "\x1b[2J" + "after");
    EXPECT_EQ(cleared.rows.texts[0], "L1");
    EXPECT_EQ(cleared.rows.texts[1], "L2");
    EXPECT_EQ(cleared.rows.texts[2], "after");
}

TEST(DrawnPicture, RowsKeepTheirAttributes) {
    const Drawn drawn = draw("\x1b[1;33;44mtop\x1b[0m\r\n" + lines(2, 26));
    EXPECT_EQ(drawn.rows.texts[0], "top");
    EXPECT_EQ(drawn.rows.firstAttributes[0], 0x1E);
    EXPECT_EQ(drawn.rows.firstAttributes[1], 0x07);
}

// The line feeds return to column 1 for the drawing only: the driver is let
// go afterwards, as DOS had it.
TEST(DrawnPicture, LineFeedsReturnWhileDrawing) {
    TextScreen screen;
    ConsoleDriver driver(screen);
    Rows rows;
    {
        PictureDrawing drawing(driver, screen, rows, true);
        driver.writeCooked("ab\ncd\n");
        drawing.finish();
    }
    EXPECT_EQ(rows.texts[0], "ab");
    EXPECT_EQ(rows.texts[1], "cd");
    driver.writeCooked("ef\ngh");
    EXPECT_EQ(screen.cell(4, 3).character, 'g');
    // Nothing more is handed over once the drawing is over.
    driver.writeCooked(lines(1, 40));
    EXPECT_EQ(rows.texts.size(), 25u);
}

}  // namespace
}  // namespace karvelo
