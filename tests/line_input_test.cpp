/*
 * Runs LineInput from the prompt to the stored answer. Keys come either from a scripted terminal,
 * which records the screen as a frame at each wait, or from a byte source that stands for
 * redirected input. readLine edits the line, echoes it through ConsoleOutput to a text screen or a
 * byte log, and hands the finished line to takeAnswer, which accepts it or causes the prompt to be
 * repeated. The tests then compare the answer, the cells, the cursor, the bells and the logged
 * bytes. Break and the end of input leave readLine by an exception, and the variable keeps its old
 * value.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/run_error.h"
#include "support/raised_code.h"
#include "support/screen_text.h"
#include "support/scripted_terminal.h"

namespace karvelo {
namespace {

using testing::dump;
using testing::keys;
using testing::rowTrimmed;
using testing::ScriptedTerminal;

// Thrown by the break end of these tests in place of ending the program.
struct BreakEnded {};

// Row 25 while the function key line is on: ten numbers, eight columns apart, so 10 starts in
// column 73. There are no trailing blanks because it is compared with a trimmed row.
const std::string kLabels =
    "1       2       3       4       5       6       7       8       9       10";

// An empty answer and std::nullopt differ: the first is a valid empty string, the second means the
// line is refused and must be typed again. Without quotes, leading spaces, tabs and byte 10 are
// skipped, but at the end just spaces are dropped. With an opening quote the text runs to the next
// quote, and nothing but blanks may follow.
TEST(TakeAnswer, FromTheLine) {
    struct Row {
        const char* name;
        std::string_view line;
        std::optional<std::string> answer;
    };
    const Row rows[] = {
        {"empty", "", ""},
        {"blanks only", " \t  ", ""},
        {"two double quotes", "\"\"", ""},
        {"leading blanks and trailing spaces", "  name   ", "name"},
        {"inner blanks kept", "a b", "a b"},
        {"trailing tab is not a space", "name\t", "name\t"},
        {"quotes with a comma inside", "\"a, b\"", "a, b"},
        {"quoted, blanks behind", "  \" x \"  \t", " x "},
        {"comma outside quotes", "one,two", std::nullopt},
        {"comma at the end", "one,", std::nullopt},
        {"unclosed quote keeps trailing blanks", "\"abc  ", "abc  "},
        {"quote not first is ordinary", "a\"b\"", "a\"b\""},
        {"closing quote, blank, letter", "\"a\" b", std::nullopt},
        {"closing quote, letter", "\"a\"b", std::nullopt},
        {"tab and 10 skipped", "\t\n x", "x"},
        {"tab and 10 skipped before a quote", "\t\n\"x\"", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(takeAnswer(row.line), row.answer);
    }
}

// The order of the members matters: output is built on screen, and input on output and terminal,
// so these must be declared before their users.
class LineInputTest : public ::testing::Test {
protected:
    // The starting value makes it visible if readLine returns without storing an answer.
    std::string read(std::string_view prompt = "? ") {
        std::string variable = "unchanged";
        input.readLine(prompt, variable);
        return variable;
    }
    // The display cursor in the last frame shown before the line finished.
    const DisplayCursor& lastShownCursor() const {
        // Needs at least one recorded frame, so call it after a read that has waited for a key.
        return terminal.frames().back().displayCursor();
    }

    TextScreen screen;
    ConsoleOutput output{screen};
    ScriptedTerminal terminal;
    // The ports are the terminal, the byte source and the break handler. The byte source stays
    // empty because keys come from the terminal.
    LineInput input{output, {&terminal, {}, [] { throw BreakEnded{}; }}};
};

// The prompt "? " fills columns 1 and 2, so position p of the line is shown in column 3 + p. After
// typing "abc" the position is 3 and the cursor waits in column 6. Strings in the key lists are
// typed characters, so \x1b goes into the line here, whereas the same byte from redirected input
// erases it.
TEST_F(LineInputTest, KeysOnTheScreen) {
    using K = KeyAction;
    struct Row {
        const char* name;
        std::vector<Key> keys;  // Enter follows
        std::string shown;      // row 1
        std::string answer;
        int cursorColumn;  // while waiting for Enter
        unsigned bells = 0;
    };
    const std::vector<Row> rows = {
        {"typing", keys({"abc"}), "? abc", "abc", 6},
        {"overwrite after Home", keys({"hello", K::Home, "J"}), "? Jello", "Jello", 4},
        {"insert mode", keys({"hello", K::Home, K::Insert, "J"}), "? Jhello", "Jhello", 4},
        {"Ins twice is overwrite", keys({"ab", K::Home, K::Insert, K::Insert, "X"}), "? Xb", "Xb",
         4},
        {"Backspace", keys({"abc", K::Backspace}), "? ab", "ab", 5},
        {"Backspace at 0", keys({"abc", K::Home, K::Backspace}), "? bc", "bc", 3},
        {"Backspace in the middle redraws the rest", keys({"abcd", K::Left, K::Left, K::Backspace}),
         "? acd", "acd", 4},
        {"Del", keys({"abc", K::Home, K::Delete}), "? bc", "bc", 3},
        {"Tab", keys({"ab", K::Tab, "c"}), "? ab      c", "ab      c", 12},
        {"Left", keys({"abc", K::Left, K::Left, "X"}), "? aXc", "aXc", 5},
        {"Right", keys({"abc", K::Home, K::Right, "X"}), "? aXc", "aXc", 5},
        {"Right at the end", keys({"ab", K::Right, "c"}), "? ab c", "ab c", 7},
        {"Right at the end, answer drops it", keys({"ab", K::Right}), "? ab", "ab", 6},
        {"End", keys({"abc", K::Home, K::End, "d"}), "? abcd", "abcd", 7},
        {"word left", keys({"one two", K::WordLeft, "T"}), "? one Two", "one Two", 8},
        {"word right", keys({"one. two", K::Home, K::WordRight, "T"}), "? one. Two", "one. Two", 9},
        {"Ctrl-End", keys({"abcdef", K::Home, K::Right, K::Right, K::EraseToEnd}), "? ab", "ab", 5},
        {"Esc", keys({"abcdef", K::EraseLine, "x"}), "? x", "x", 4},
        {"Ctrl-J ends insert mode", keys({"ab", K::Home, K::Insert, K::Nothing, "X"}), "? Xb", "Xb",
         4},
        {"Enter leaves the position", keys({"abc", K::Home}), "? abc", "abc", 3},
        {"bell keys", keys({"a", K::Bell, K::Bell}), "? a", "a", 4, 2},
        {"silent keys", keys({"a", K::Silent}), "? a", "a", 4},
        {"control characters are shown", keys({"\x01\x1b"}), "? ??", "\x01\x1b", 5},
        {"quoted blanks kept", keys({"\" a \""}), "? \" a \"", " a ", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Screen and terminal are reset by assignment, not rebuilt, because output and input go on
        // using these same objects.
        TextScreen fresh;
        screen = fresh;
        ScriptedTerminal script;
        terminal = script;
        terminal.add(row.keys);
        terminal.add({K::Enter});
        // The read must come first: it produces the frames, cells and bells that the following
        // lines examine.
        EXPECT_EQ(read(), row.answer);
        EXPECT_EQ(rowTrimmed(screen, 1), row.shown) << dump(screen);
        EXPECT_EQ(lastShownCursor().row, 1);
        EXPECT_EQ(lastShownCursor().column, row.cursorColumn);
        EXPECT_EQ(screen.bellCount(), row.bells);
        // Enter brings the cursor to the start of the next row even when it stood in the middle of
        // the line.
        EXPECT_EQ(screen.cursorRow(), 2);
        EXPECT_EQ(screen.cursorColumn(), 1);
    }
}

// One frame is recorded before each of the six keys. The first three show the normal cursor; after
// Insert the next two show the insert cursor; Left ends insert mode, so the frame before Enter is
// normal again.
TEST_F(LineInputTest, CursorShownOnlyWhileWaiting) {
    terminal.add({"ab", KeyAction::Insert, "c", KeyAction::Left, KeyAction::Enter});
    read();
    const std::vector<CursorShape> expected = {
        CursorShape::Normal, CursorShape::Normal, CursorShape::Normal,
        CursorShape::Insert, CursorShape::Insert, CursorShape::Normal,
    };
    // Stops the test on a wrong count, since the loop below indexes the frames by the expected
    // ones.
    ASSERT_EQ(terminal.frames().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(terminal.frames()[i].displayCursor().shape, expected[i]) << "frame " << i;
    }
    EXPECT_EQ(screen.displayCursor().shape, CursorShape::Hidden);
}

// The second group is marked as already waiting when the first key is read. The batch is "a" plus
// the next fifteen letters, up to "p", so the second frame shows sixteen letters and the cursor in
// column 3 + 16 = 19. The remaining q to t and Enter are taken without a further frame.
TEST_F(LineInputTest, TypeaheadIsPutInSixteenAtATime) {
    terminal.add({"a"});
    terminal.add({"bcdefghijklmnopqrst", KeyAction::Enter}, true);
    EXPECT_EQ(read(), "abcdefghijklmnopqrst");
    ASSERT_EQ(terminal.frames().size(), 2u);
    EXPECT_EQ(rowTrimmed(terminal.frames()[1], 1), "? abcdefghijklmnop");
    EXPECT_EQ(terminal.frames()[1].displayCursor().column, 19);
}

// "abc" goes in as one batch that Home cuts off. Home is carried out before the next frame, which
// is why that frame shows the whole of "abc" with the cursor back in column 3. X then overwrites
// the "a".
TEST_F(LineInputTest, KeyOtherThanACharacterEndsTheBatch) {
    terminal.add({"a"});
    terminal.add({"bc", KeyAction::Home, "X", KeyAction::Enter}, true);
    EXPECT_EQ(read(), "Xbc");
    ASSERT_EQ(terminal.frames().size(), 2u);
    EXPECT_EQ(rowTrimmed(terminal.frames()[1], 1), "? abc");
    EXPECT_EQ(terminal.frames()[1].displayCursor().column, 3);
}

// Home has put the position at 0 when Break arrives, so the final column 8, which is 3 + 5, shows
// that Break itself moved to the end of "hello". The row is not left, and the cursor is hidden by
// the time the handler's exception gets out.
TEST_F(LineInputTest, BreakPutsTheBatchInAndMovesToTheEnd) {
    terminal.add({"hel"});
    terminal.add({"lo", KeyAction::Home, KeyAction::Break}, true);
    std::string variable = "unchanged";
    EXPECT_THROW(input.readLine("? ", variable), BreakEnded);
    EXPECT_EQ(variable, "unchanged");
    EXPECT_EQ(rowTrimmed(screen, 1), "? hello");
    EXPECT_EQ(screen.cursorColumn(), 8);
    EXPECT_EQ(screen.displayCursor().shape, CursorShape::Hidden);
}

TEST_F(LineInputTest, TheLineHoldsAtMost255Characters) {
    // The "y" would be character 256; it is refused with one bell and leaves no trace in the
    // answer.
    terminal.add({std::string(255, 'x'), "y", KeyAction::Enter});
    EXPECT_EQ(read(), std::string(255, 'x'));
    EXPECT_EQ(screen.bellCount(), 1u);
    // 2 + 255 cells: rows 1 to 3 full, 17 on row 4.
    EXPECT_EQ(rowTrimmed(screen, 3), std::string(80, 'x'));
    EXPECT_EQ(rowTrimmed(screen, 4), std::string(17, 'x'));
    EXPECT_EQ(screen.cursorRow(), 5);
}

// The waited-for "y" and the five behind it form one batch of six. In insert mode 250 + 6 = 256 is
// one too many, so none of them goes in, although five would have fitted, and the bell rings once
// for the batch.
TEST_F(LineInputTest, ABatchThatWouldOverflowIsRefusedWhole) {
    terminal.add({std::string(250, 'x'), KeyAction::Home, KeyAction::Insert, "y"});
    terminal.add({"yyyyy", KeyAction::Enter}, true);
    EXPECT_EQ(read(), std::string(250, 'x'));
    EXPECT_EQ(screen.bellCount(), 1u);
    EXPECT_EQ(rowTrimmed(screen, 1), "? " + std::string(78, 'x'));
}

// The prompt starts at the cursor and wraps (no fit rule); ending in column
// 80, it leaves the line to start in column 1 of the next row.
TEST_F(LineInputTest, PromptEndingInColumn80StartsTheLineOnTheNextRow) {
    // From column 41, 40 of the 120 characters fit on row 3 and the other 80 fill row 4 exactly.
    output.locateCursor(3, 41);
    terminal.add({"ab", KeyAction::Enter});
    EXPECT_EQ(read(std::string(120, 'P')), "ab");
    EXPECT_EQ(rowTrimmed(screen, 3), std::string(40, ' ') + std::string(40, 'P')) << dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 4), std::string(80, 'P'));
    EXPECT_EQ(rowTrimmed(screen, 5), "ab");
    EXPECT_EQ(screen.cursorRow(), 6);
}

// Prompt and line take 2 + 100 = 102 cells. The first 80 fill row 24, the rest forces one scroll,
// and "marker" moves up from row 23 to 22. The remaining 22 characters then stand on row 24, with
// the cursor behind them in column 23.
TEST_F(LineInputTest, LineScrollsAtRow24AndLeftCrossesIntoTheRowAbove) {
    output.locateCursor(23, 1);
    output.printText("marker", true);
    std::string typedLine;
    for (int i = 0; i < 100; ++i) typedLine += static_cast<char>('0' + i % 10);
    terminal.add({typedLine});
    // 22 steps lead from column 23 to column 1, and one more is needed to cross into the row
    // above.
    const int lefts = 23;
    for (int i = 0; i < lefts; ++i) terminal.add({KeyAction::Left});
    terminal.add({KeyAction::Enter});
    EXPECT_EQ(read(), typedLine);
    EXPECT_EQ(rowTrimmed(screen, 22), "marker") << dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 23), "? " + typedLine.substr(0, 78));
    EXPECT_EQ(rowTrimmed(screen, 24), typedLine.substr(78));
    // The frame before the first Left: the cursor behind the line on row 24;
    // then in column 1 of row 24, and the last Left crosses to column 80 of
    // row 23.
    const auto& frames = terminal.frames();
    // The last frame is the one before Enter, after all the Lefts. Going back `lefts` frames from
    // it gives the one before the first Left.
    const DisplayCursor& atEnd = frames[frames.size() - 1 - lefts].displayCursor();
    EXPECT_EQ(atEnd.row, 24);
    EXPECT_EQ(atEnd.column, 23);
    const DisplayCursor& firstRow = frames[frames.size() - 2].displayCursor();
    EXPECT_EQ(firstRow.row, 24);
    EXPECT_EQ(firstRow.column, 1);
    EXPECT_EQ(lastShownCursor().row, 23);
    EXPECT_EQ(lastShownCursor().column, 80);
}

// With the prompt, 78 of the 90 letters fit on row 5 and 12 go on to row 6. Enter moves to the row
// below the cursor, not below the end of the line, so the next output lands on top of the line's
// second row: "next" covers four of the 12 letters and leaves eight.
TEST_F(LineInputTest, EnterOnTheFirstOfTwoRows) {
    output.locateCursor(5, 1);
    terminal.add({std::string(90, 'a'), KeyAction::Home, KeyAction::Enter});
    read();
    EXPECT_EQ(screen.cursorRow(), 6);
    EXPECT_EQ(screen.cursorColumn(), 1);
    output.printText("next", false);
    EXPECT_EQ(rowTrimmed(screen, 6), "next" + std::string(8, 'a'));
}

// Two scrolls happen: one when the 80th cell is filled and the cursor needs a new row, one at
// Enter. The line therefore ends on row 22 with an empty row between it and the next output.
TEST_F(LineInputTest, LastCharacterInColumn80) {
    output.locateCursor(24, 1);
    terminal.add({std::string(78, 'z'), KeyAction::Enter});
    EXPECT_EQ(read(), std::string(78, 'z'));
    // While waiting for Enter the cursor stood in column 1 of the row below,
    // reached by scrolling.
    EXPECT_EQ(lastShownCursor().row, 24);
    EXPECT_EQ(lastShownCursor().column, 1);
    output.printText("next", false);
    EXPECT_EQ(rowTrimmed(screen, 22), "? " + std::string(78, 'z')) << dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 23), "");
    EXPECT_EQ(rowTrimmed(screen, 24), "next");
}

// The 85 letters reach over to row 11. Erasing from position 1 loses 84 of them, and the blanks
// written in their place must follow the line onto that second row, or seven letters would stay
// behind.
TEST_F(LineInputTest, ShrinkingLineBlanksWhatItLost) {
    output.locateCursor(10, 1);
    terminal.add({std::string(85, 'q'), KeyAction::Home, KeyAction::Right, KeyAction::EraseToEnd,
                  KeyAction::Enter});
    EXPECT_EQ(read(), "q");
    EXPECT_EQ(rowTrimmed(screen, 10), "? q");
    EXPECT_EQ(rowTrimmed(screen, 11), "");
}

// Row 25 is filled beforehand to show that switching the line on replaces the entire row. The key
// arrives in the middle of typing and must not disturb the text: "ab" comes out whole.
TEST_F(LineInputTest, FunctionKeyLineReplacesTheCornerMark) {
    output.locateCursor(25, 77);
    output.setColor(15);
    output.printText("( )", false);
    output.locateCursor(25, 78);
    output.setColor(12);
    output.printText("\x9f", false);
    output.setColor(7, 0);
    output.locateCursor(24, 1);

    terminal.add({"a", KeyAction::FunctionKeyLine, "b", KeyAction::Enter});
    EXPECT_EQ(read(), "ab");
    EXPECT_TRUE(screen.functionKeyLine());
    EXPECT_EQ(rowTrimmed(screen, 25), kLabels);
    // Enter scrolled the typed line from row 24 to 23, while row 25 stayed in place.
    EXPECT_EQ(rowTrimmed(screen, 23), "? ab");

    // Switching off blanks the row; what stood there before the labels does not come back.
    terminal.add({KeyAction::FunctionKeyLine, KeyAction::Enter});
    read();
    EXPECT_FALSE(screen.functionKeyLine());
    EXPECT_EQ(rowTrimmed(screen, 25), "");
}

// Four new lines are made, so the first prompt climbs from row 24 to 20: after "a,b", after the
// empty row, after the message, and after "x". The prompt is printed again in full for the second
// attempt.
TEST_F(LineInputTest, RedoFromStartLayout) {
    output.locateCursor(24, 1);
    terminal.add({"a,b", KeyAction::Enter, "x", KeyAction::Enter});
    EXPECT_EQ(read("Name? "), "x");
    EXPECT_EQ(rowTrimmed(screen, 20), "Name? a,b") << dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 21), "");
    EXPECT_EQ(rowTrimmed(screen, 22), "Redo from start");
    EXPECT_EQ(rowTrimmed(screen, 23), "Name? x");
    EXPECT_EQ(screen.cursorRow(), 24);
}

// The script runs out with no Enter. That raises the end of file error, and the unfinished "abc"
// is not stored.
TEST_F(LineInputTest, EndOfKeysEndsTheInput) {
    terminal.add({"abc", KeyAction::Home});
    std::string variable = "unchanged";
    EXPECT_EQ(testing::raisedCode([&] { input.readLine("? ", variable); }),
              code::kInputPastEndOfFile);
    EXPECT_EQ(variable, "unchanged");
}

// Redirected standard input: the bytes of a string, then its end.
class RedirectedInputTest : public ::testing::Test {
protected:
    // The byte source reads through `this`, so the fixture holds the bytes and the read position.
    // A second call replaces both, which also affects a LineInput made earlier.
    LineInput makeInput(std::string bytes, ConsoleOutput& out) {
        bytes_ = std::move(bytes);
        next_ = 0;
        return LineInput(out,
                         {nullptr,
                          [this] {
                              // -1 marks the end of input. Real bytes pass through unsigned char
                              // first, because a 255 in a signed char would otherwise turn into -1
                              // and look like the end.
                              if (next_ >= bytes_.size()) return -1;
                              return static_cast<int>(static_cast<unsigned char>(bytes_[next_++]));
                          },
                          [] { throw BreakEnded{}; }});
    }

    TextScreen screen;
    ConsoleOutput output{screen};
    std::string bytes_;
    std::size_t next_ = 0;
};

// The same LineInput reads all answers of a row, so the rows also test what passes from one line
// to the next: an LF behind a CR is skipped by the following read, and insert mode does not
// survive into the next line or the next attempt.
TEST_F(RedirectedInputTest, BytesActAsTheirKeys) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> answers;
        // A CR finishes the line at once without looking at the next byte, so the LF after the
        // final CR is still unread when the test ends.
        std::size_t unread = 0;  // an LF behind the last CR waits for the next line
    };
    // Some strings are split because a hex escape takes in every hex digit that follows: "\x12a"
    // would be one escape, not byte 18 and an "a". The row with byte 0 gives its length, since the
    // string would otherwise end at that byte.
    const std::vector<Row> rows = {
        {"LF ends a line", "one\ntwo\n", {"one", "two"}},
        {"CR ends a line", "one\rtwo\r", {"one", "two"}},
        {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}, 1},
        {"LF LF is an empty line", "one\n\ntwo\n", {"one", "", "two"}},
        {"CR LF LF is an empty line", "one\r\n\n", {"one", ""}},
        {"Esc erases the line", "abc\x1bxy\n", {"xy"}},
        {"Ctrl-U erases the line", "abc\x15xy\n", {"xy"}},
        {"byte 0 goes in as 254",
         std::string("a\0b\n", 4),
         {"a\xfe"
          "b"}},
        {"8 deletes back", "abd\bc\n", {"abc"}},
        {"tab puts blanks", "a\tb\n", {"a       b"}},
        {"127 is typed", "a\x7f\n", {"a\x7f"}},
        {"Home and insert",
         "bc\x0b\x12"
         "a\n",
         {"abc"}},
        {"Left and erase to end", "abcd\x1d\x1d\x05\n", {"ab"}},
        {"word moves", "one two\x02\x02X\x06\x06Y\n", {"Xne twoY"}},
        {"typeable control characters", "\x01\x04\x16\n", {"\x01\x04\x16"}},
        {"redo from start", "a,b\nc\n", {"c"}},
        {"overwrite again on the next line",
         "\x12"
         "a\nxy\x0bZ\n",
         {"a", "Zy"}},
        {"overwrite again after redo from start", "\x12,\nxy\x0bZ\n", {"Zy"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        screen = TextScreen();
        LineInput input = makeInput(row.bytes, output);
        for (const std::string& answer : row.answers) {
            std::string variable;
            input.readLine("? ", variable);
            EXPECT_EQ(variable, answer);
        }
        // Checks that exactly the bytes of the finished lines were consumed, with no reading
        // ahead.
        EXPECT_EQ(next_ + row.unread, bytes_.size());
    }
}

// Bytes 7 and 12 ring once each, and byte 20 switches the function key line on. None of the three
// enters the answer.
TEST_F(RedirectedInputTest, BellAndFunctionKeyLine) {
    LineInput input = makeInput(
        "a\x07\x0c\x14"
        "b\n",
        output);
    std::string variable;
    input.readLine("? ", variable);
    EXPECT_EQ(variable, "ab");
    EXPECT_EQ(screen.bellCount(), 2u);
    EXPECT_TRUE(screen.functionKeyLine());
}

TEST_F(RedirectedInputTest, EchoedOnTheScreen) {
    LineInput input = makeInput("hello\x1d\x1dX\n", output);
    std::string variable;
    input.readLine("Name? ", variable);
    EXPECT_EQ(rowTrimmed(screen, 1), "Name? helXo");
    EXPECT_EQ(screen.cursorRow(), 2);
}

// After "one\r\n" the second read skips the leftover LF and then meets the end, so that LF must
// not count as an empty line.
TEST_F(RedirectedInputTest, EarlyEndRaisesError62) {
    struct Row {
        const char* name;
        std::string bytes;
        int lines;  // finished before the end
    };
    const Row rows[] = {
        {"inside a line", "abc\x1d\x1d", 0},
        {"nothing at all", "", 0},
        {"after a finished line", "one\n", 1},
        {"after CR LF", "one\r\n", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        screen = TextScreen();
        LineInput input = makeInput(row.bytes, output);
        std::string variable;
        for (int i = 0; i < row.lines; ++i) input.readLine("? ", variable);
        variable = "unchanged";
        // Taken after the finished lines, so that it is the row where the failing read starts.
        const int row0 = screen.cursorRow();
        EXPECT_EQ(testing::raisedCode([&] { input.readLine("? ", variable); }),
                  code::kInputPastEndOfFile);
        EXPECT_EQ(variable, "unchanged");
        EXPECT_EQ(screen.displayCursor().shape, CursorShape::Hidden);
        if (row.lines == 0 && !row.bytes.empty()) {
            // Moved to the end of the line before the error.
            EXPECT_EQ(screen.cursorRow(), row0);
            // The two Lefts had put the position at 1; column 6 is 3 + 3, the end of "abc".
            EXPECT_EQ(screen.cursorColumn(), 6);
        }
    }
}

TEST_F(RedirectedInputTest, Ctrl_C_Breaks) {
    LineInput input = makeInput("abc\x03", output);
    std::string variable = "unchanged";
    EXPECT_THROW(input.readLine("? ", variable), BreakEnded);
    EXPECT_EQ(variable, "unchanged");
}

// The log holds what was written, not the final line. In the first row Left precedes "s", which
// overwrites the "n": the log reads "answer", but the line is "aswer". After a change the line is
// written again from the changed position, followed by one blank for each lost character, so Esc
// on "ab" writes two blanks.
TEST_F(RedirectedInputTest, RedirectedOutputGetsTheDialogueAsBytes) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string log;
    };
    // Each change is echoed when its byte is handled: what the screen's
    // cells would get, without the cursor's moves.
    const Row rows[] = {
        {"redo from start, then the answer",
         "a,b\nan\x1d"
         "swer\n",
         "Name? a,b\r\n\r\nRedo from start\r\nName? answer\r\n"},
        {"the bell is written where it rang",
         "a\x07\x0c"
         "b\n",
         "Name? a\x07\x07"
         "b\r\n"},
        {"a refused character rings there too", std::string(256, 'x') + "\n",
         "Name? " + std::string(255, 'x') + "\x07\r\n"},
        {"a deletion writes the rest of the line and a blank", "abc\x1d\x1d\bX\n",
         "Name? abcbc Xc\r\n"},
        {"Esc blanks the whole line",
         "ab\x1b"
         "c\n",
         "Name? ab  c\r\n"},
        {"insert mode writes the line from the new character",
         "ac\x1d\x12"
         "b\n",
         "Name? acbc\r\n"},
        {"break: the typed line, no new line", "abc\x03", "Name? abc"},
        {"end of input: the line as typed, no new line", "ab\x1d", "Name? ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string log;
        // Given a byte sink, the output goes there and leaves the screen alone, as the checks at
        // the end of the loop confirm. That is why the screen needs no reset between rows.
        ConsoleOutput redirected(screen, [&log](std::string_view bytes) { log += bytes; });
        LineInput input = makeInput(row.bytes, redirected);
        std::string variable;
        // Rows may end with an answer, a break or the end of input. The exceptions are absorbed
        // here so that the log can be compared in each case.
        try {
            input.readLine("Name? ", variable);
        } catch (const BreakEnded&) {
        } catch (const RunError& error) {
            EXPECT_EQ(error.code, code::kInputPastEndOfFile);
        }
        // The program's end hands on what is pending.
        redirected.flush();
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(dump(screen), dump(TextScreen()));
        EXPECT_EQ(screen.cursorRow(), 1);
        EXPECT_EQ(screen.cursorColumn(), 1);
    }
}

// A name typed at the keyboard is code page 437 on the screen and UTF-8 in
// the answer; the same bytes through a pipe are taken as they came.
TEST_F(LineInputTest, TypedLettersBeyondAsciiReachTheAnswerAsUtf8) {
    terminal.add({"caf\x82.ans", KeyAction::Enter});
    EXPECT_EQ(read(), "caf\xC3\xA9.ans");
    // The cell keeps the typed byte, 0x82 = 130; the conversion affects just the answer. Column 6
    // is the fourth character behind the two-column prompt.
    EXPECT_EQ(screen.cell(1, 6).character, 130);
}

TEST_F(RedirectedInputTest, PipedBytesBeyondAsciiAreTakenAsTheyCame) {
    for (const std::string bytes : {"caf\x82.ans\n", "caf\xC3\xA9.ans\n"}) {
        LineInput input = makeInput(bytes, output);
        std::string variable;
        input.readLine("? ", variable);
        // The answer is everything but the final newline, byte for byte, whichever encoding the
        // bytes were in.
        EXPECT_EQ(variable, bytes.substr(0, bytes.size() - 1));
    }
}

// With the default ports the log receives the line once, when it is finished: the "c" that was
// overwritten by X does not appear in it.
TEST(LineInputRedirectedOutput, KeysFromTheTerminalAreNotEchoed) {
    TextScreen screen;
    std::string log;
    ConsoleOutput output(screen, [&log](std::string_view bytes) { log += bytes; });
    ScriptedTerminal terminal;
    terminal.add({"abc", KeyAction::Left, "X", KeyAction::Enter});
    LineInput input(output, {&terminal, {}, [] { throw BreakEnded{}; }});
    std::string variable;
    input.readLine("? ", variable);
    EXPECT_EQ(variable, "abX");
    EXPECT_EQ(log, "? abX\r\n");
    EXPECT_EQ(rowTrimmed(screen, 1), "");
}

// A terminal that cannot place its cursor sees the line as it is edited,
// through printed characters, backspaces and blanks: abcd, Left, Left,
// Backspace (acd), X over c (aXd), End, Enter.
TEST(LineInputRedirectedOutput, EchoedWhileEditingOnAByteStreamTerminal) {
    TextScreen screen;
    std::string log;
    ConsoleOutput output(screen, [&log](std::string_view bytes) { log += bytes; });
    ScriptedTerminal terminal;
    terminal.add({"abcd", KeyAction::Left, KeyAction::Left, KeyAction::Backspace, "X",
                  KeyAction::End, KeyAction::Enter});
    LineInputPorts ports{&terminal, {}, [] { throw BreakEnded{}; }};
    // Selects echoing at every step; without it the log would hold the finished line alone.
    ports.echoWhileEditing = true;
    LineInput input(output, std::move(ports));
    std::string variable;
    input.readLine("? ", variable);
    EXPECT_EQ(variable, "aXd");
    // Two \b are the Lefts. Backspace adds a third, writes "cd" and a blank over the old tail, and
    // steps back three. X rewrites "Xd" and steps back one. End moves right by printing the "d"
    // again, because a byte stream has no other way forward.
    EXPECT_EQ(log, "? abcd\b\b\bcd \b\b\bXd\bd\r\n");
}

}  // namespace
}  // namespace karvelo
