// Choosing the board's window by looking: the built karvelo --pick in a
// real terminal (tmux) at 80 x 25 and 80 x 24, moved by keys and ended by
// Enter, q, Esc and Ctrl-C, the board it writes held to the argument form's;
// and --pick with no terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_folder.h"
#include "support/sauce_bytes.h"
#include "support/tmux.h"

namespace karvelo {
namespace {

using testing::fileText;
using testing::ProgramResult;
using testing::waitForFile;
using testing::writeText;

// 117 numbered rows, each "row N" and then letters to column 70 (so that
// every --left gives another board), a red lower half block in column 75;
// the cursor ends on row 25, so the default window is rows 94 to 117 and a
// blank row.
std::string numberedRows() {
    std::string text;
    for (int row = 1; row <= 117; ++row) {
        std::string line = "row " + std::to_string(row) + " ";
        for (char letter = 'a'; line.size() < 70; letter = letter == 'z' ? 'a' : letter + 1) {
            line += letter;
        }
        line += "\x1b[5C\x1b[31m\xdc\x1b[0m";
        if (row < 117) line += "\r\n";
        text += line;
    }
    return text;
}

class PickInTmux : public testing::ProgramFolder, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        if (!testing::TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
        writeText(dir_.file("numbered.ans"), numberedRows());
    }

    // A shell command that runs karvelo with `arguments`, its standard
    // error kept, and notes its status and the terminal's modes before and
    // after.
    std::string command(const std::string& arguments) const {
        return "cd '" + dir_.path().string() + "' && stty -g > modes.before; '" + KARVELO_BINARY +
               "' " + arguments + " 2> errors; echo $? > status; stty -g > modes.after; sleep 120";
    }

    void clear() {
        for (const char* name : {"status", "modes.after", "errors", "picked.brd", "wanted.brd"}) {
            std::filesystem::remove(dir_.file(name));
        }
    }

    // Waits for the end; its status, the terminal's modes as they were.
    std::string ended() {
        if (!waitForFile(dir_.file("status"))) return "(no end)";
        EXPECT_TRUE(waitForFile(dir_.file("modes.after")));
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
        return fileText(dir_.file("status"));
    }

    int lines() const { return GetParam(); }
};

// Keys move the window; Enter writes the board that the argument form
// writes with the options it prints, which are the window's.
TEST_P(PickInTmux, KeysChooseTheBoardThatTheArgumentFormWrites) {
    const struct {
        const char* start;
        std::vector<std::string> keys;
        std::string options;  // printed, and given to the argument form
    } rows[] = {
        {"", {}, ""},
        {"", {"Home"}, "--top 1"},
        {"", {"End"}, "--top 93"},
        {"", {"Up"}, "--top 93"},
        {"", {"Home", "PgUp", "Up", "Left"}, "--top 1"},
        {"--top 40", {"Down", "Down", "PgDn", "Up"}, "--top 66"},
        {"--top 40 --left 6", std::vector<std::string>(8, "Left"), "--top 40"},
        {"", std::vector<std::string>(25, "Right"), "--left 21"},
        {"--left 3",
         {"g", "5", "0", "Enter", "Right", "PgDn", "PgDn", "PgDn"},
         "--top 93 --left 4"},
        {"--lf --top 2", {"Up", "Up"}, "--top 1 --lf"},
    };
    for (const auto& row : rows) {
        std::string keys;
        for (const std::string& key : row.keys) keys += " " + key;
        SCOPED_TRACE(std::string("from '") + row.start + "' by" + keys);
        clear();
        testing::TmuxSession session(
            command(std::string("--pick ") + row.start + " numbered.ans picked.brd"), 80, lines());
        ASSERT_TRUE(session.available());
        ASSERT_TRUE(session.waitFor("quits")) << session.captureText();
        for (const std::string& key : row.keys) session.sendKeys(key);
        session.sendKeys("Enter");
        ASSERT_EQ(ended(), "0\n") << fileText(dir_.file("errors")) << session.captureText();
        const std::string spaced = row.options.empty() ? "" : row.options + " ";
        EXPECT_EQ(fileText(dir_.file("errors")), "karvelo " + spaced + "numbered.ans picked.brd\n");
        std::vector<std::string> arguments;
        std::string word;
        for (const char c : row.options + " ") {
            if (c != ' ') {
                word += c;
            } else if (!word.empty()) {
                arguments.push_back(word);
                word.clear();
            }
        }
        arguments.insert(arguments.end(), {"numbered.ans", "wanted.brd"});
        const ProgramResult wanted = convertNamed(arguments);
        ASSERT_EQ(wanted.exitStatus, 0) << wanted.errors;
        EXPECT_EQ(fileText(dir_.file("picked.brd")), fileText(dir_.file("wanted.brd")));
        expectNoTemporary();
    }
}

// q and Esc write nothing and say so, with status 1; a board that was
// there stays as it was.
TEST_P(PickInTmux, QuitWritesNothing) {
    for (const char* end : {"q", "Escape"}) {
        SCOPED_TRACE(end);
        clear();
        writeText(dir_.file("picked.brd"), "an old board");
        testing::TmuxSession session(command("--pick numbered.ans picked.brd"), 80, lines());
        ASSERT_TRUE(session.available());
        ASSERT_TRUE(session.waitFor("quits")) << session.captureText();
        session.sendKeys("Up");
        session.sendKeys(end);
        EXPECT_EQ(ended(), "1\n");
        EXPECT_EQ(fileText(dir_.file("errors")), "karvelo: nothing written\n");
        EXPECT_EQ(fileText(dir_.file("picked.brd")), "an old board");
        expectNoTemporary();
        // The terminal is left clear.
        EXPECT_EQ(session.capture()[1], "");
    }
}

// Ctrl-C ends it by the signal, the terminal given back.
TEST_P(PickInTmux, CtrlCEndsIt) {
    testing::TmuxSession session(command("--pick numbered.ans picked.brd"), 80, lines());
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(session.waitFor("quits")) << session.captureText();
    session.sendKeys("C-c");
    EXPECT_EQ(ended(), "130\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("picked.brd")));
    EXPECT_EQ(session.paneFormat("#{cursor_flag} #{keypad_cursor_flag}"), "1 0");
}

// A picture that cannot be drawn is told on the terminal as it was.
TEST_P(PickInTmux, AFailureOnAnUntouchedTerminal) {
    testing::TmuxSession session(command("--pick missing.ans picked.brd"), 80, lines());
    ASSERT_TRUE(session.available());
    EXPECT_EQ(ended(), "1\n");
    EXPECT_EQ(fileText(dir_.file("errors")), "karvelo: missing.ans: No such file or directory\n");
    clear();
    testing::TmuxSession past(command("--pick --top 94 numbered.ans picked.brd"), 80, lines());
    ASSERT_TRUE(past.available());
    EXPECT_EQ(ended(), "1\n");
    EXPECT_EQ(fileText(dir_.file("errors")),
              "karvelo: numbered.ans: the picture is 117 rows high; --top can be 1 to 93\n");
    // A picture that can be read only once cannot be looked at and then
    // converted: standard input, a FIFO.
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    for (const char* picture : {"- < numbered.ans", "fifo"}) {
        SCOPED_TRACE(picture);
        clear();
        testing::TmuxSession once(command(std::string("--pick ") + picture + " picked.brd"), 80,
                                  lines());
        ASSERT_TRUE(once.available());
        EXPECT_EQ(ended(), "1\n");
        const std::string name = std::string(picture) == "fifo" ? "fifo" : "-";
        EXPECT_EQ(fileText(dir_.file("errors")),
                  "karvelo: " + name +
                      ": --pick reads the picture twice, so it must be a regular file\n");
        EXPECT_FALSE(std::filesystem::exists(dir_.file("picked.brd")));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PickInTmux, ::testing::Values(25, 24),
                         [](const ::testing::TestParamInfo<int>& size) {
                             return "80x" + std::to_string(size.param);
                         });

class PickAt80x25 : public PickInTmux {};

// At 80 x 25 the window's 25 rows are all on the terminal, the status
// beside them saying the window as options; the board's view draws the red
// half block as its tile, in the tile's colours, and b again the picture.
TEST_F(PickAt80x25, TheWholeWindowAndTheBoardsView) {
    testing::TmuxSession session(command("--pick --top 40 numbered.ans picked.brd"), 80, 25);
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(session.waitFor("quits")) << session.captureText();
    std::vector<std::string> rows = session.capture();
    ASSERT_EQ(rows.size(), 25u);
    for (int line = 0; line < 25; ++line) {
        EXPECT_EQ(
            rows[static_cast<std::size_t>(line)].rfind("row " + std::to_string(40 + line) + " ", 0),
            0u)
            << rows[static_cast<std::size_t>(line)];
    }
    EXPECT_NE(rows[0].find("--top 40"), std::string::npos) << rows[0];
    EXPECT_NE(session.captureText().find("of 117"), std::string::npos) << session.captureText();
    // The half block is outside the window at --left 1: moved onto it.
    for (int i = 0; i < 20; ++i) session.sendKeys("Right");
    ASSERT_TRUE(session.waitFor("--top 40 --left 21")) << session.captureText();
    const auto halfBlockLine = [&session] {
        const std::string coloured = session.captureColoured();
        const std::size_t at = coloured.find("\u2584");
        const std::size_t lineStart = coloured.rfind('\n', at) + 1;
        return coloured.substr(lineStart, at - lineStart);
    };
    // In the picture: red (31) before it.
    EXPECT_NE(halfBlockLine().rfind("31m"), std::string::npos) << halfBlockLine();
    session.sendKeys("b");
    ASSERT_TRUE(session.waitFor("b picture")) << session.captureText();
    // On the board: the character tile's colours, grey on black, no red.
    const std::string tile = halfBlockLine();
    const std::size_t lastColour = tile.rfind("\x1b[");
    ASSERT_NE(lastColour, std::string::npos) << tile;
    EXPECT_EQ(tile.substr(lastColour).find("31"), std::string::npos) << tile;
    session.sendKeys("b");
    ASSERT_TRUE(session.waitFor("b board")) << session.captureText();
    EXPECT_NE(halfBlockLine().rfind("31m"), std::string::npos) << halfBlockLine();
    session.sendKeys("q");
    EXPECT_EQ(ended(), "1\n");
}

// The picture's SAUCE title, author and group stand in the status; the
// record is no part of the picture, so the board the pick writes is the
// picture's alone, as the argument form's is.
TEST_F(PickAt80x25, TheRecordsTextsAndNotItsRows) {
    testing::MadeSauce made;
    made.title = "Castle";
    made.author = "Ann";
    made.group = "Blocks";
    testing::writeBytes(dir_.file("signed.ans"), testing::withSauce(numberedRows(), made, false));
    testing::TmuxSession session(command("--pick signed.ans picked.brd"), 80, 25);
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(session.waitFor("quits")) << session.captureText();
    ASSERT_TRUE(session.waitFor("by Ann / Blocks")) << session.captureText();
    EXPECT_NE(session.captureText().find("Castle"), std::string::npos) << session.captureText();
    EXPECT_EQ(session.captureText().find("SAUCE"), std::string::npos) << session.captureText();
    session.sendKeys("Enter");
    EXPECT_EQ(ended(), "0\n") << fileText(dir_.file("errors"));
    const ProgramResult wanted = convertNamed({"signed.ans", "wanted.brd"});
    ASSERT_EQ(wanted.exitStatus, 0) << wanted.errors;
    EXPECT_EQ(fileText(dir_.file("picked.brd")), fileText(dir_.file("wanted.brd")));
}

// A resize draws the view again at the new size: on 30 lines the status
// goes on the last line and the picture around the window is shown.
TEST_F(PickAt80x25, FollowsAResize) {
    testing::TmuxSession session(command("--pick --top 40 numbered.ans picked.brd"), 80, 25);
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(session.waitFor("quits")) << session.captureText();
    session.resize(80, 30);
    ASSERT_TRUE(session.waitFor(" --top 40 | rows 40-64 of 117")) << session.captureText();
    const std::vector<std::string> rows = session.capture();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[29].rfind(" --top 40 | rows 40-64 of 117", 0), 0u) << rows[29];
    session.sendKeys("Enter");
    EXPECT_EQ(ended(), "0\n");
}

// With no terminal there is nothing to look at: wrong usage, status 2, and
// nothing read or written.
class PickProgram : public testing::ProgramFolder {};

TEST_F(PickProgram, NeedsATerminal) {
    writeText(dir_.file("numbered.ans"), numberedRows());
    const ProgramResult run = convertNamed({"--pick", "numbered.ans", "picked.brd"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(
        run.errors.rfind(
            "karvelo: --pick needs a terminal to show the picture on and read keys from\n", 0),
        0u)
        << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("picked.brd")));
}

}  // namespace
}  // namespace karvelo
