// The choice of the board's window by keys: each key's move, the ends of
// the picture and of the columns, the typed row, and what ends the choice.
#include "forms/window_pick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelo {
namespace {

constexpr Key kUp{KeyAction::Up};
constexpr Key kDown{KeyAction::Down};
constexpr Key kPageUp{KeyAction::PageUp};
constexpr Key kPageDown{KeyAction::PageDown};
constexpr Key kHome{KeyAction::Home};
constexpr Key kEnd{KeyAction::End};
constexpr Key kLeft{KeyAction::Left};
constexpr Key kRight{KeyAction::Right};
constexpr Key kEnter{KeyAction::Enter};
// Esc arrives as EraseLine: it drops a row being typed, and otherwise ends the choice.
constexpr Key kEsc{KeyAction::EraseLine};
constexpr Key kBackspace{KeyAction::Backspace};

// A picture of 117 rows whose last screen is rows 93 to 117, or, with the
// cursor left on row 25, rows 94 to 117 and a blank row.
constexpr std::int64_t kHeight = 117;
constexpr BoardWindow kLastScreen{93, 1, 25};
// Top 94 is one past the highest --top, 117 - 25 + 1 = 93. Up steps to 93, and Down would reach 95
// and is cut to 93 too.
constexpr BoardWindow kLastScreenScrolled{94, 1, 24};

struct Case {
    const char* name;
    PictureChoice start;
    BoardWindow lastScreen;
    std::vector<Key> keys;
    // Stays unset until a key moves the window up or down; moves sideways do not set it.
    std::optional<std::int64_t> top;  // the choice's --top after the keys
    int left;
    // Holds --top only when it is set and --left only when it is not 1.
    std::string options;
};

// GoogleTest finds this through the namespace of Case, so it must stay there; it makes a failing
// row print its name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class WindowPickMoves : public ::testing::TestWithParam<Case> {};

TEST_P(WindowPickMoves, KeysMoveTheWindow) {
    const Case& c = GetParam();
    WindowPick pick(kHeight, c.lastScreen, c.start);
    for (const Key key : c.keys) {
        // No row may hold a key that ends the choice. Enter appears only after g or a digit, where
        // it closes the typed row and the choice goes on.
        EXPECT_EQ(pick.press(key), WindowPick::Outcome::Going);
    }
    const PictureChoice choice = pick.choice();
    EXPECT_EQ(choice.top, c.top);
    EXPECT_EQ(choice.left, c.left);
    EXPECT_EQ(pick.options(), c.options);
    EXPECT_EQ(choice.lineFeedReturns, c.start.lineFeedReturns);
    const BoardWindow window = pick.window();
    EXPECT_EQ(window.left, c.left);
    // A set top always comes with a full 25 rows. An unset one shows the last screen as given,
    // which may have only 24.
    if (c.top) {
        EXPECT_EQ(window.top, *c.top);
        EXPECT_EQ(window.rows, kBoardRows);
    } else {
        EXPECT_EQ(window.top, c.lastScreen.top);
        EXPECT_EQ(window.rows, c.lastScreen.rows);
    }
}

Key key(char c) {
    return typed(static_cast<std::uint8_t>(c));
}

const PictureChoice kDefault{};
const PictureChoice kTop40{40, 6, false};

// A page is 25 rows, so PageDownAndUp goes 40, 65, 90, 65, and a third page down would reach 115
// and is cut to 93. Two pages up go 40, 15, then 1 instead of -10. Left needs five of its eight
// presses to reach column 1; Right needs 15 of 20 to reach 21, from where 60 columns end at column
// 80. Typed rows meet the same limits: 999 gives 93 and 0 gives 1. With Backspace, 12 becomes 1
// and then 15.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowPickMoves,
    ::testing::Values(
        Case{"NoKeysKeepTheDefaultWindow", kDefault, kLastScreen, {}, std::nullopt, 1, ""},
        Case{"NoKeysKeepTheOptions", kTop40, kLastScreen, {}, 40, 6, "--top 40 --left 6"},
        Case{"UpFromTheDefaultWindow", kDefault, kLastScreen, {kUp}, 92, 1, "--top 92"},
        Case{"DownAtTheLastWindowStays", kDefault, kLastScreen, {kDown}, 93, 1, "--top 93"},
        Case{"ScrolledLastScreenUp", kDefault, kLastScreenScrolled, {kUp}, 93, 1, "--top 93"},
        Case{"ScrolledLastScreenDown", kDefault, kLastScreenScrolled, {kDown}, 93, 1, "--top 93"},
        Case{"LeftAndRightKeepTheDefault",
             kDefault,
             kLastScreenScrolled,
             {kRight, kRight},
             std::nullopt,
             3,
             "--left 3"},
        Case{"UpAndDown", kTop40, kLastScreen, {kUp, kUp, kDown}, 39, 6, "--top 39 --left 6"},
        Case{"PageDownAndUp",
             kTop40,
             kLastScreen,
             {kPageDown, kPageDown, kPageUp},
             65,
             6,
             "--top 65 --left 6"},
        Case{"PageUpStopsAtTheFirstWindow",
             kTop40,
             kLastScreen,
             {kPageUp, kPageUp},
             1,
             6,
             "--top 1 --left 6"},
        Case{"PageDownStopsAtTheLastWindow",
             kTop40,
             kLastScreen,
             {kPageDown, kPageDown, kPageDown},
             93,
             6,
             "--top 93 --left 6"},
        Case{"HomeAndUpAtTheTop", kDefault, kLastScreen, {kHome, kUp}, 1, 1, "--top 1"},
        Case{"EndFromTheTop", kTop40, kLastScreen, {kHome, kEnd}, 93, 6, "--top 93 --left 6"},
        Case{"LeftStopsAtColumn1", kTop40, kLastScreen, std::vector<Key>(8, kLeft), 40, 1,
             "--top 40"},
        Case{"RightStopsAtColumn21", kTop40, kLastScreen, std::vector<Key>(20, kRight), 40, 21,
             "--top 40 --left 21"},
        Case{"TypedRow",
             kDefault,
             kLastScreen,
             {key('g'), key('5'), key('0'), kEnter},
             50,
             1,
             "--top 50"},
        Case{"TypedDigitsAlone", kDefault, kLastScreen, {key('7'), kEnter}, 7, 1, "--top 7"},
        Case{"TypedRowPastTheLastWindow",
             kDefault,
             kLastScreen,
             {key('9'), key('9'), key('9'), kEnter},
             93,
             1,
             "--top 93"},
        Case{"TypedRowZeroIsTheFirst",
             kTop40,
             kLastScreen,
             {key('0'), kEnter},
             1,
             6,
             "--top 1 --left 6"},
        Case{"BackspaceTakesADigitBack",
             kDefault,
             kLastScreen,
             {key('g'), key('1'), key('2'), kBackspace, key('5'), kEnter},
             15,
             1,
             "--top 15"},
        Case{"EscDropsTheTypedRow",
             kTop40,
             kLastScreen,
             {key('g'), key('2'), kEsc, kUp},
             39,
             6,
             "--top 39 --left 6"},
        Case{"LettersInATypedRowAreNotTaken",
             kTop40,
             kLastScreen,
             {key('g'), key('1'), key('q'), key('b'), key('0'), kEnter},
             10,
             6,
             "--top 10 --left 6"},
        Case{"EnterWithNothingTypedMovesNothing",
             kTop40,
             kLastScreen,
             {key('g'), kEnter},
             40,
             6,
             "--top 40 --left 6"},
        Case{"ATopPastTheLastStartsOnTheLast",
             PictureChoice{500, 1, true},
             kLastScreen,
             {},
             93,
             1,
             "--top 93"}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(WindowPick, TheKeysThatEndIt) {
    const struct {
        Key key;
        WindowPick::Outcome outcome;
    } rows[] = {
        {kEnter, WindowPick::Outcome::Write},
        {kEsc, WindowPick::Outcome::Quit},
        {key('q'), WindowPick::Outcome::Quit},
        {key('Q'), WindowPick::Outcome::Quit},
        {Key{KeyAction::Break}, WindowPick::Outcome::Interrupted},
        {Key{KeyAction::Silent}, WindowPick::Outcome::Going},
        {key('x'), WindowPick::Outcome::Going},
    };
    // A new pick for each key, so that no row is being typed; that would change what Enter, Esc
    // and q do.
    for (const auto& row : rows) {
        WindowPick pick(kHeight, kLastScreen, kDefault);
        EXPECT_EQ(pick.press(row.key), row.outcome) << int(row.key.action) << row.key.character;
    }
    // Ctrl-C interrupts while a row is typed too; Enter there is the row's.
    WindowPick pick(kHeight, kLastScreen, kDefault);
    // Enter closes this empty entry without writing, so a second g is needed to open the one that
    // Break interrupts.
    pick.press(key('g'));
    EXPECT_EQ(pick.press(kEnter), WindowPick::Outcome::Going);
    pick.press(key('g'));
    EXPECT_EQ(pick.press(Key{KeyAction::Break}), WindowPick::Outcome::Interrupted);
}

TEST(WindowPick, TheTypedRowIsShownAsItIsTyped) {
    WindowPick pick(kHeight, kLastScreen, kDefault);
    // No value means that no row is being typed; an empty string means that the entry is open and
    // has no digits yet.
    EXPECT_FALSE(pick.typedRow());
    pick.press(key('g'));
    EXPECT_EQ(pick.typedRow(), "");
    pick.press(key('4'));
    pick.press(key('2'));
    EXPECT_EQ(pick.typedRow(), "42");
    // A long number is bounded: no overflow, the last window.
    for (int i = 0; i < 40; ++i) pick.press(key('9'));
    // Of the 42 digits typed, 12 are kept. Such a number fits in 64 bits, so it can be compared
    // with the last top and cut to 93.
    EXPECT_EQ(pick.typedRow()->size(), 12u);
    pick.press(kEnter);
    EXPECT_FALSE(pick.typedRow());
    EXPECT_EQ(pick.choice().top, 93);
}

// The key b switches the view, and a move in between leaves the view as it is. While a row is
// typed, b is ignored instead.
TEST(WindowPick, BSwitchesToTheBoardAndBack) {
    WindowPick pick(kHeight, kLastScreen, kTop40);
    EXPECT_FALSE(pick.showsBoard());
    pick.press(key('b'));
    EXPECT_TRUE(pick.showsBoard());
    pick.press(kDown);
    EXPECT_TRUE(pick.showsBoard());
    pick.press(key('b'));
    EXPECT_FALSE(pick.showsBoard());
}

TEST(WindowPick, ThePictureOfOneScreen) {
    // 25 rows: the only --top is 1; the default window of a picture that
    // left its cursor on row 25 is rows 2 to 25 and a blank row.
    WindowPick pick(25, BoardWindow{2, 1, 24}, kDefault);
    // The default window starts at row 2, past the last top of 25 - 25 + 1 = 1. The first Down
    // therefore brings the window back to 1 instead of on to 3.
    EXPECT_EQ(pick.lastTop(), 1);
    pick.press(kDown);
    EXPECT_EQ(pick.choice().top, 1);
    pick.press(kPageDown);
    EXPECT_EQ(pick.choice().top, 1);
}

// The lean follows the last move up or down, so Right must leave it alone, and End leans down just
// as Down does.
TEST(WindowPick, LeansTowardsTheEdgeItLastMovedTo) {
    WindowPick pick(kHeight, kLastScreen, kTop40);
    pick.press(kDown);
    EXPECT_TRUE(pick.leansDown());
    pick.press(kRight);
    EXPECT_TRUE(pick.leansDown());
    pick.press(kUp);
    EXPECT_FALSE(pick.leansDown());
    pick.press(kEnd);
    EXPECT_TRUE(pick.leansDown());
}

}  // namespace
}  // namespace karvelo
