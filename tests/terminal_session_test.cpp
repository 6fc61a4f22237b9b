// The built karvelo in a real terminal (tmux), typed into as a user would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/board_file.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace karvelo {
namespace {

using testing::fileText;
using testing::processEnded;
using testing::TempDir;
using testing::TmuxSession;
using testing::waitForFile;
using testing::writeText;

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Terminal types that can place the cursor, with and without colours.
constexpr const char* kScreenTerminals[] = {"vt100", "screen-256color", "xterm-256color"};

class TerminalSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        std::filesystem::copy_file(std::string(KARVELO_SOURCE_DIR) + "/examples/sample.ans",
                                   dir_.file("sample.ans"));
    }

    // Runs karvelo in the scratch folder; its process id, the terminal's
    // modes before and after, and the exit status once it has ended are
    // written down there.
    // `input`, when given, stands before the program's command to give it
    // another standard input than the terminal ("cat answers |").
    std::unique_ptr<TmuxSession> start(int columns = 80, int rows = 25,
                                       const std::string& setting = "",
                                       const std::string& input = "") {
        // What a run before wrote down would pass for this run's.
        for (const char* name : {"pid", "status", "modes.before", "modes.after"}) {
            std::filesystem::remove(dir_.file(name));
        }
        const std::string command = "cd '" + dir_.path().string() +
                                    "' && stty -g > modes.before; unset COMSPEC; " +
                                    (setting.empty() ? std::string() : setting + "; ") + input +
                                    (input.empty() ? "" : " ") +
                                    "sh -c 'echo $$ > "
                                    "pid; exec \"$0\"' '" KARVELO_BINARY
                                    "'; echo $? > status; stty -g > modes.after; sleep 120";
        auto session = std::make_unique<TmuxSession>(command, columns, rows);
        if (!session->available()) return nullptr;
        return session;
    }

    // Answers the two prompts as they come.
    static void answerBothPrompts(TmuxSession& session, const std::string& picture,
                                  const std::string& board) {
        ASSERT_TRUE(session.waitFor("File to load")) << session.captureText();
        session.typeText(picture);
        session.sendKeys("Enter");
        ASSERT_TRUE(session.waitFor(".BRD file to write to?")) << session.captureText();
        session.typeText(board);
        session.sendKeys("Enter");
    }

    std::string statusAfterEnd() {
        if (!waitForFile(dir_.file("status"))) return "no end";
        waitForFile(dir_.file("modes.after"));
        return fileText(dir_.file("status"));
    }

    TempDir dir_;
};

TEST_F(TerminalSession, WholeDialogueAsTheUserSeesIt) {
    const auto session = start();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
    std::vector<std::string> rows = session->capture();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[20].substr(0, 12), "KARVELO v1.0");
    EXPECT_EQ(rows[21].rfind("You must have ANSI.SYS installed", 0), 0u);
    EXPECT_EQ(rows[23], "File to load (generally an .ANS or .TXT)?");
    EXPECT_NE(rows[24].find("(\u0192)"), std::string::npos) << rows[24];

    session->typeText("sample.ans");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
    rows = session->capture();
    EXPECT_EQ(rows[22], "File to load (generally an .ANS or .TXT)? sample.ans");
    EXPECT_NE(rows[24].find("(\u0192)"), std::string::npos) << "the corner mark stays on row 25";

    session->typeText("sample.brd");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
    EXPECT_EQ(statusAfterEnd(), "0\n");
    rows = session->capture();
    EXPECT_EQ(rows[0], "Conversion successful.");
    EXPECT_EQ(rows[5], std::string(43, '-'));
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file("sample.brd"))), "");
}

// The error trap leaves the picture on the screen, all 25 rows of it, and
// the error line where the picture left the cursor (the sample ends at home).
TEST_F(TerminalSession, ErrorLineOverThePictureWhichStaysVisible) {
    const auto session = start();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load"));
    session->typeText("sample.ans");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?"));
    session->typeText("a;b.brd");
    session->sendKeys("Enter");
    EXPECT_EQ(statusAfterEnd(), "0\n");
    const std::vector<std::string> rows = session->capture();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0].rfind("Error, aborting. [ 64 ]\u2550", 0), 0u) << rows[0];
    EXPECT_EQ(rows[24].rfind("\u255a\u2550\u2550", 0), 0u) << session->captureText();
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

TEST_F(TerminalSession, LineEditorKeysInATerminal) {
    const auto session = start();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load"));
    // "sXmple.ans", then Home, Right, overwrite the X, End: "sample.ans".
    session->typeText("sXmple.anz");
    session->sendKeys("BSpace");
    session->typeText("s");
    session->sendKeys("Home Right");
    session->typeText("a");
    session->sendKeys("End Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
    EXPECT_EQ(session->capture()[22], "File to load (generally an .ANS or .TXT)? sample.ans");
    session->sendKeys("Escape");  // an empty answer ends the run
    session->sendKeys("Enter");
    EXPECT_EQ(statusAfterEnd(), "0\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("sample.brd")));
}

TEST_F(TerminalSession, CtrlCAtThePromptIsTheBreakEnd) {
    const auto session = start();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load"));
    session->typeText("abc");
    session->sendKeys("C-c");
    ASSERT_TRUE(session->waitFor("Hit any key to return to system")) << session->captureText();
    const std::vector<std::string> rows = session->capture();
    EXPECT_EQ(rows[23], "File to load (generally an .ANS or .TXT)? abc*Break*");
    EXPECT_EQ(rows[24].rfind("Hit any key to return to system", 0), 0u) << rows[24];
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session->sendKeys("x");
    EXPECT_EQ(statusAfterEnd(), "0\n");
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

TEST_F(TerminalSession, SmallerAndLargerTerminals) {
    for (const auto& [columns, rows] : {std::pair{60, 20}, std::pair{100, 30}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        const auto session = start(columns, rows);
        ASSERT_TRUE(session);
        // The first prompt is in view either way: on 20 rows, rows 5-24.
        ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
        EXPECT_EQ(session->capture()[rows >= 25 ? 20 : 16].substr(0, 12), "KARVELO v1.0");
        session->sendKeys("Enter");
        EXPECT_EQ(statusAfterEnd(), "0\n");
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

// On a terminal smaller than the screen, the closing screen after a picture
// that filled all 25 rows shows whole, from "Conversion successful." on,
// although the picture left the view on its lower rows.
TEST_F(TerminalSession, TheClosingScreenShowsWholeOnSmallerTerminals) {
    std::string tall;
    for (int line = 1; line <= 30; ++line) tall += "picture line " + std::to_string(line) + "\r\n";
    writeText(dir_.file("tall.txt"), tall);
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{60, 20}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        const auto session = start(columns, rows);
        ASSERT_TRUE(session);
        ASSERT_NO_FATAL_FAILURE(answerBothPrompts(*session, "tall.txt", "tall.brd"));
        EXPECT_EQ(statusAfterEnd(), "0\n");
        ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
        const std::vector<std::string> shown = session->capture();
        ASSERT_GE(shown.size(), 6u);
        EXPECT_EQ(shown[0], "Conversion successful.") << session->captureText();
        EXPECT_EQ(shown[5], std::string(43, '-')) << session->captureText();
    }
}

// Keys typed before the program has the terminal are its keys, each Enter
// among them (which the terminal's line discipline turned into a line feed)
// as Enter: the two answers typed at once during a pause before the start.
TEST_F(TerminalSession, AnswersTypedBeforeTheProgramStarts) {
    const auto session = start(80, 25, "sleep 2");
    ASSERT_TRUE(session);
    session->typeText("sample.ans");
    session->sendKeys("Enter");
    session->typeText("sample.brd");
    session->sendKeys("Enter");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("pid"))) << "typed before the program ran";
    ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
    EXPECT_EQ(statusAfterEnd(), "0\n");
    EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file("sample.brd"))), "");
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

// Answers from a pipe or a file, the screen on the terminal (the README's
// first command): the answers are read from standard input, none taken for
// keys typed ahead, and the run shows its screens and makes the board.
TEST_F(TerminalSession, AnswersFromStandardInputWithTheScreenOnTheTerminal) {
    writeText(dir_.file("answers"), "sample.ans\nsample.brd\n");
    const struct {
        const char* input;
        int rows;
    } cases[] = {{"cat answers |", 25}, {"< answers", 24}};
    for (const auto& run : cases) {
        SCOPED_TRACE(run.input);
        std::filesystem::remove(dir_.file("sample.brd"));
        const auto session = start(80, run.rows, "", run.input);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
        EXPECT_EQ(statusAfterEnd(), "0\n");
        EXPECT_EQ(session->capture()[0], "Conversion successful.") << session->captureText();
        EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file("sample.brd"))), "");
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

// Answers that are slow to come down the pipe: the terminal's Ctrl-C is
// the interrupt it is in a redirected run, since no key is read from the
// terminal; the run ends by it and the terminal gets its modes back.
TEST_F(TerminalSession, CtrlCWhileThePipedAnswersAreAwaitedInterrupts) {
    // The shell around it lives on to write the status down.
    const auto session = start(80, 24, "trap : INT", "{ sleep 60; echo sample.ans; } |");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
    session->sendKeys("C-c");
    EXPECT_EQ(statusAfterEnd(), "130\n") << session->captureText();
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

// A terminal that cannot place its cursor gets the dialogue as a byte
// stream; its keys are read raw, and each answer appears once.
TEST_F(TerminalSession, TerminalWithoutCursorAddressing) {
    const auto session = start(80, 25, "export TERM=dumb");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load (generally an .ANS or .TXT)?"))
        << session->captureText();
    session->typeText("sample.anz");
    session->sendKeys("Left");
    session->typeText("s");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
    session->typeText("sample.brd");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
    EXPECT_EQ(statusAfterEnd(), "0\n");
    const std::string text = session->captureText();
    EXPECT_EQ(occurrences(text, "sample.ans"), 1) << text;
    EXPECT_EQ(occurrences(text, "sample.brd"), 1) << text;
    EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file("sample.brd"))), "");
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

// That byte stream is still shown on a terminal: code page 437 goes out as
// its glyphs, the corner mark's and a letter typed beyond ASCII alike.
TEST_F(TerminalSession, TerminalWithoutCursorAddressingShowsTheGlyphs) {
    std::filesystem::copy_file(dir_.file("sample.ans"), dir_.file("caf\u00e9.ans"));
    const auto session = start(80, 25, "export TERM=dumb");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
    session->typeText("caf\u00e9.ans");
    ASSERT_TRUE(session->waitFor("? caf\u00e9.ans")) << session->captureText();
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
    session->sendKeys("Enter");
    EXPECT_EQ(statusAfterEnd(), "0\n");
    EXPECT_NE(session->captureText().find("( )\u0192KARVELO v1.0"), std::string::npos)
        << session->captureText();
}

// Keys from the terminal, the dialogue into a file: the file gets the bytes
// of the dialogue as a redirected run writes them, each answer once as it
// was entered, not the keys that edited it.
TEST_F(TerminalSession, KeysFromTheTerminalAndTheDialogueIntoAFile) {
    const auto session = start(80, 25, "exec > dialogue.log");
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitForFile(dir_.file("pid")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session->typeText("abX");
    session->sendKeys("BSpace");
    session->typeText("c");
    session->sendKeys("Enter");
    session->sendKeys("Enter");
    EXPECT_EQ(statusAfterEnd(), "0\n");
    const std::string log = fileText(dir_.file("dialogue.log"));
    EXPECT_NE(log.find("File to load (generally an .ANS or .TXT)? abc\r\n.BRD file to write to? "
                       "\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("( )\x9fKARVELO v1.0"), std::string::npos) << log;
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

// Ctrl-C on a terminal without cursor addressing is the Break key, not a
// signal: "*Break*" behind the line typed so far, the exit prompt (it is
// still a terminal with a keyboard), and status 0 after a key.
TEST_F(TerminalSession, CtrlCOnATerminalWithoutCursorAddressingIsTheBreakEnd) {
    const auto session = start(80, 25, "export TERM=dumb");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
    session->typeText("abc");
    session->sendKeys("C-c");
    ASSERT_TRUE(session->waitFor("Hit any key to return to system")) << session->captureText();
    // Keys typed before the prompt's pause is over are discarded.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session->typeText("x");
    EXPECT_EQ(statusAfterEnd(), "0\n");
    const std::string text = session->captureText();
    EXPECT_NE(text.find("File to load (generally an .ANS or .TXT)? abc*Break*"), std::string::npos)
        << text;
    EXPECT_EQ(occurrences(text, "abc"), 1) << text;
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

// The editing keys as each common terminal sends them (tmux sends Home as
// ESC [ 1 ~ and Ctrl-Left as ESC [ 1 ; 5 D whatever the description lists):
// none of them types into the answer.
TEST_F(TerminalSession, EditingKeysUnderEveryCommonTerminalType) {
    for (const char* type : kScreenTerminals) {
        SCOPED_TRACE(type);
        const auto session = start(80, 25, std::string("export TERM=") + type);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
        // abcd, Home X: Xbcd; End Y: XbcdY; Ctrl-Left Z: ZbcdY; Home Del: bcdY;
        // End, Left, PgUp (the bell), Ins and W: bcdWY.
        session->typeText("abcd");
        session->sendKeys("Home");
        session->typeText("X");
        session->sendKeys("End");
        session->typeText("Y");
        session->sendKeys("C-Left");
        session->typeText("Z");
        session->sendKeys("Home DC End Left PPage IC");
        session->typeText("W");
        session->sendKeys("F5 Enter");
        ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
        EXPECT_NE(session->captureText().find("File to load (generally an .ANS or .TXT)? bcdWY\n"),
                  std::string::npos)
            << session->captureText();
        session->sendKeys("Enter");
        EXPECT_EQ(statusAfterEnd(), "0\n");
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

// A command's output is on the terminal while the command runs, though a
// pause follows it: the interpreter here writes a line, waits, and only
// then ends.
TEST_F(TerminalSession, CommandOutputIsShownWhileTheCommandRuns) {
    const std::string interpreter = dir_.file("slow-interpreter");
    writeText(
        interpreter,
        "#!/bin/sh\ncase \"$2\" in TYPE*) printf 'first part'; sleep 3; touch ended;; esac\n");
    std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
    for (const char* type : kScreenTerminals) {
        SCOPED_TRACE(type);
        std::filesystem::remove(dir_.file("ended"));
        const auto session =
            start(80, 25, std::string("export TERM=") + type + " COMSPEC='" + interpreter + "'");
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor("File to load"));
        session->typeText("sample.ans");
        session->sendKeys("Enter");
        ASSERT_TRUE(session->waitFor(".BRD file to write to?"));
        session->typeText("sample.brd");
        session->sendKeys("Enter");
        ASSERT_TRUE(session->waitFor("first part")) << session->captureText();
        EXPECT_FALSE(std::filesystem::exists(dir_.file("ended")))
            << "shown only once the command had ended";
        EXPECT_EQ(statusAfterEnd(), "0\n");
    }
}

// A terminal smaller than the screen shows the part with the cursor: the
// prompt's end and the answer being typed. Shrunk to 1 x 1 and grown back,
// it shows the whole screen again, intact.
TEST_F(TerminalSession, SmallTerminalFollowsTheCursorAndSurvivesResizing) {
    for (const char* type : kScreenTerminals) {
        SCOPED_TRACE(type);
        const auto session = start(40, 15, std::string("export TERM=") + type);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor(".TXT)?")) << session->captureText();
        session->typeText("sample.ans");
        ASSERT_TRUE(session->waitFor(".TXT)? sample.ans")) << session->captureText();
        for (const auto& [columns, rows] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{80, 25}}) {
            session->resize(columns, rows);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        session->typeText("!");
        ASSERT_TRUE(session->waitFor("sample.ans!")) << session->captureText();
        const std::vector<std::string> shown = session->capture();
        ASSERT_GE(shown.size(), 25u);
        EXPECT_EQ(shown[20].substr(0, 12), "KARVELO v1.0");
        EXPECT_EQ(shown[23], "File to load (generally an .ANS or .TXT)? sample.ans!");
        EXPECT_NE(shown[24].find("(\u0192)"), std::string::npos) << shown[24];
        session->sendKeys("BSpace Enter");
        ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
        session->sendKeys("Enter");
        EXPECT_EQ(statusAfterEnd(), "0\n");
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

// A terminal resized while the program waits for a key is drawn at its new
// size at once, with no key pressed.
TEST_F(TerminalSession, ResizedWhileWaitingForAKey) {
    const auto session = start(40, 15);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor(".TXT)?")) << session->captureText();
    EXPECT_EQ(session->captureText().find("KARVELO v1.0"), std::string::npos);
    session->resize(80, 25);
    ASSERT_TRUE(session->waitFor("KARVELO v1.0")) << session->captureText();
    const std::vector<std::string> shown = session->capture();
    ASSERT_GE(shown.size(), 25u);
    EXPECT_EQ(shown[23], "File to load (generally an .ANS or .TXT)?");
    EXPECT_NE(shown[24].find("(\u0192)"), std::string::npos) << shown[24];
    session->sendKeys("Enter");
    EXPECT_EQ(statusAfterEnd(), "0\n");
}

// On a terminal smaller than the screen, a run refused before its first
// command leaves the error line in view: the clear took the cursor to the
// top of the screen, far above the rows that the prompts had shown.
TEST_F(TerminalSession, SmallTerminalShowsTheErrorLineOfARefusedRun) {
    const struct {
        const char* picture;
        const char* board;
        const char* line;
    } cases[] = {
        {"nothere.ans", "a.brd", "Error, aborting. [ 53 ]"},
        {"sample.ans", "./sample.ans", "Error, aborting. [ 55 ]"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.board);
        const auto session = start(40, 15, "export TERM=xterm-256color");
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor(".TXT)?")) << session->captureText();
        session->typeText(refused.picture);
        session->sendKeys("Enter");
        ASSERT_TRUE(session->waitFor("rite to?")) << session->captureText();
        session->typeText(refused.board);
        session->sendKeys("Enter");
        EXPECT_EQ(statusAfterEnd(), "0\n");
        const std::vector<std::string> shown = session->capture();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], refused.line) << session->captureText();
    }
}

// A name typed with a letter beyond ASCII opens the file of that UTF-8 name
// and writes the board under its UTF-8 name; the screen shows the letters.
TEST_F(TerminalSession, NamesTypedWithLettersBeyondAscii) {
    std::filesystem::copy_file(dir_.file("sample.ans"), dir_.file("caf\u00e9.ans"));
    const auto session = start(80, 25, "export LANG=C.UTF-8");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load"));
    session->typeText("caf\u00e9.ans");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
    EXPECT_NE(session->captureText().find("? caf\u00e9.ans"), std::string::npos);
    session->typeText("\u00e9t\u00e9.brd");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
    EXPECT_EQ(statusAfterEnd(), "0\n");
    const std::vector<std::uint8_t> board = testing::readBytes(dir_.file("\u00e9t\u00e9.brd"));
    EXPECT_EQ(testing::boardProblem(board), "");
    EXPECT_EQ(board,
              testing::readBytes(std::string(KARVELO_SOURCE_DIR) + "/tests/golden/sample.ans.brd"));
}

// The limits of the names typed at the prompts are counted in the
// characters the line held, one byte of code page 437 each, not in the
// bytes of their UTF-8 names ("\u00e9" is two): the picture's name may be
// 117 characters long and the board's 104, one more is refused with 5.
TEST_F(TerminalSession, TypedNamesBeyondAsciiAreCountedInCharacters) {
    const auto repeated = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "\u00e9";
        return text;
    };
    struct Case {
        std::string picture;
        std::string board;
        bool converts;
    };
    const Case cases[] = {
        {repeated(113) + ".ans", "b.brd", true},
        {repeated(114) + ".ans", "b.brd", false},
        {"sample.ans", repeated(100) + ".brd", true},
        {"sample.ans", repeated(101) + ".brd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.size()) + " " + std::to_string(c.board.size()));
        if (c.picture != "sample.ans") {
            std::filesystem::copy_file(dir_.file("sample.ans"), dir_.file(c.picture),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const auto session = start(80, 25, "export LANG=C.UTF-8");
        ASSERT_TRUE(session);
        ASSERT_NO_FATAL_FAILURE(answerBothPrompts(*session, c.picture, c.board));
        EXPECT_EQ(statusAfterEnd(), "0\n");
        const std::string screen = session->captureText();
        if (c.converts) {
            EXPECT_NE(screen.find("Conversion successful."), std::string::npos) << screen;
            EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file(c.board))), "");
        } else {
            EXPECT_NE(screen.find("Error, aborting. [ 5 ]"), std::string::npos) << screen;
            EXPECT_FALSE(std::filesystem::exists(dir_.file(c.board)));
        }
        std::filesystem::remove(dir_.file(c.board));
    }
}

// A character that the screen cannot show (outside code page 437) is
// refused with the bell and takes no place in the line: what the line shows
// is the name the program is given.
TEST_F(TerminalSession, ACharacterTheScreenCannotShowIsRefusedWithTheBell) {
    const auto session = start(80, 25, "export LANG=C.UTF-8");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
    EXPECT_FALSE(session->bellRung());
    session->typeText("euro\u20ac");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!session->bellRung() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(session->bellRung());
    session->typeText(".txt");
    ASSERT_TRUE(session->waitFor("? euro.txt")) << session->captureText();
    EXPECT_EQ(session->capture()[23], "File to load (generally an .ANS or .TXT)? euro.txt");
    session->sendKeys("Escape Enter");
    EXPECT_EQ(statusAfterEnd(), "0\n");
}

// Ctrl-C typed while a command runs interrupts the command and only the
// command (it holds the terminal's foreground meanwhile), and the run ends as
// the break end: here an interpreter that sleeps through TYPE, then one that
// sleeps through COPY. The program has the terminal back for "*Break*" and
// the exit prompt; the board is as far as the run got (none before COPY, the
// board opened for COPY, with no tile in it).
TEST_F(TerminalSession, CtrlCWhileACommandRunsIsTheBreakEnd) {
    for (const std::string command : {"TYPE", "COPY"}) {
        SCOPED_TRACE(command);
        for (const char* name : {"sleeper.pid", "sample.brd", "groups"}) {
            std::filesystem::remove(dir_.file(name));
        }
        const std::string sleeper = dir_.file("sleeper.sh");
        // The sleeper writes down its process group and the terminal's
        // foreground group, which are to be the same.
        writeText(sleeper, "#!/bin/sh\ncase \"$2\" in " + command +
                               "*)\n"
                               "  ps -o pgid=,tpgid= -p $$ > groups 2>/dev/null\n"
                               "  echo $$ > sleeper.pid; exec sleep 60;; esac\n"
                               "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
        ::chmod(sleeper.c_str(), 0755);
        const auto session = start(80, 25, "export COMSPEC='" + sleeper + "'");
        ASSERT_TRUE(session);
        ASSERT_NO_FATAL_FAILURE(answerBothPrompts(*session, "sample.ans", "sample.brd"));
        ASSERT_TRUE(waitForFile(dir_.file("sleeper.pid")));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Ctrl-Z first: a stopped command would never end, so it goes on.
        session->sendKeys("C-z");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session->sendKeys("C-c");
        ASSERT_TRUE(session->waitFor("Hit any key to return to system")) << session->captureText();
        EXPECT_NE(session->captureText().find("*Break*"), std::string::npos)
            << session->captureText();
        EXPECT_EQ(session->captureText().find("Conversion successful."), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        session->sendKeys("x");
        EXPECT_EQ(statusAfterEnd(), "0\n");
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
        if (command == "TYPE") {
            EXPECT_FALSE(std::filesystem::exists(dir_.file("sample.brd")));
        } else {
            EXPECT_EQ(testing::readBytes(dir_.file("sample.brd")).size(), 0u);
        }
        std::istringstream groups(fileText(dir_.file("groups")));
        long group = 0;
        long foreground = -1;
        if (groups >> group >> foreground) {
            EXPECT_EQ(group, foreground);
        }
    }
}

// A SIGINT sent to the dialogue from outside (kill -INT), unlike Ctrl-C
// typed at its terminal, ends it by that signal wherever it is: at a prompt,
// while TYPE runs and while COPY runs, with status 130, no "*Break*" and no
// exit prompt, and the terminal as it was.
TEST_F(TerminalSession, ASigintFromOutsideEndsTheDialogueByTheSignalAtAnyPoint) {
    for (const std::string phase : {"prompt", "TYPE", "COPY"}) {
        SCOPED_TRACE(phase);
        std::filesystem::remove(dir_.file("sleeper.pid"));
        const std::string sleeper = dir_.file("sleeper.sh");
        writeText(sleeper, "#!/bin/sh\ncase \"$2\" in " + phase +
                               "*) echo $$ > sleeper.pid; exec sleep 60;; esac\n"
                               "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
        ::chmod(sleeper.c_str(), 0755);
        const auto session = start(80, 25, "export COMSPEC='" + sleeper + "'");
        ASSERT_TRUE(session);
        if (phase == "prompt") {
            ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
            session->typeText("abc");
        } else {
            ASSERT_NO_FATAL_FAILURE(answerBothPrompts(*session, "sample.ans", "sample.brd"));
            ASSERT_TRUE(waitForFile(dir_.file("sleeper.pid")));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(waitForFile(dir_.file("pid")));
        ASSERT_EQ(::kill(std::stoi(fileText(dir_.file("pid"))), SIGINT), 0);
        EXPECT_EQ(statusAfterEnd(), "130\n");
        EXPECT_EQ(session->captureText().find("*Break*"), std::string::npos)
            << session->captureText();
        EXPECT_EQ(session->captureText().find("Hit any key"), std::string::npos);
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

// Ctrl-C typed while the command-line form's command runs ends the run, by
// SIGINT, so that a loop of runs stops with it: in an interactive shell
// and in the shells a script runs in. Here the interpreter sleeps through
// COPY; BOARD is as it was and no temporary is left.
TEST_F(TerminalSession, CtrlCEndsTheCommandLineFormAndTheShellLoopAroundIt) {
    const std::string sleeper = dir_.file("sleeper.sh");
    writeText(sleeper,
              "#!/bin/sh\ncase \"$2\" in COPY*) echo $$ > sleeper.pid; exec sleep 60;; esac\n"
              "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
    ::chmod(sleeper.c_str(), 0755);
    writeText(dir_.file("b1.brd"), "the old board");
    const std::string loop = "for i in 1 2; do '" KARVELO_BINARY
                             "' sample.ans b$i.brd; echo RAN$i; done; echo AF\"\"TER";
    const std::string quotedLoop = "'" +
                                   std::string(
                                       "for i in 1 2; do \"$0\" sample.ans b$i.brd; "
                                       "echo RAN$i; done; echo AF\"\"TER") +
                                   "' '" KARVELO_BINARY "'";
    const std::string lines[] = {loop, "sh -c " + quotedLoop, "bash -c " + quotedLoop};
    const auto session = std::make_unique<TmuxSession>(
        "cd '" + dir_.path().string() + "' && env -i PATH=/usr/bin:/bin TERM=xterm COMSPEC='" +
            sleeper + "' PS1='ready> ' bash --norc --noprofile -i",
        80, 25);
    ASSERT_TRUE(session->available());
    ASSERT_TRUE(session->waitFor("ready>")) << session->captureText();
    int prompts = 1;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::filesystem::remove(dir_.file("sleeper.pid"));
        session->typeText(line);
        session->sendKeys("Enter");
        ASSERT_TRUE(waitForFile(dir_.file("sleeper.pid"))) << session->captureText();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        session->sendKeys("C-c");
        ++prompts;
        bool prompted = false;
        for (int i = 0; i < 100 && !prompted; ++i) {
            prompted = occurrences(session->captureText(), "ready>") >= prompts;
            if (!prompted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(prompted) << session->captureText();
        // What the loop would print, which its typed line does not hold.
        EXPECT_EQ(session->captureText().find("RAN1"), std::string::npos) << session->captureText();
        EXPECT_EQ(session->captureText().find("AFTER"), std::string::npos);
        EXPECT_EQ(fileText(dir_.file("b1.brd")), "the old board");
        EXPECT_FALSE(std::filesystem::exists(dir_.file("b2.brd")));
        for (const std::string& name : testing::fileNames(dir_.path())) {
            EXPECT_FALSE(name.starts_with(".karvelo-")) << name;
        }
    }
}

TEST_F(TerminalSession, FatalSignalsRestoreTheTerminal) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        const auto session = start();
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor("File to load"));
        ASSERT_TRUE(waitForFile(dir_.file("pid")));
        ASSERT_EQ(::kill(std::stoi(fileText(dir_.file("pid"))), signal), 0);
        ASSERT_TRUE(waitForFile(dir_.file("modes.after")));
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

// The built karvelo on a pseudo-terminal of the test's own, for what tmux
// cannot do: close the terminal under the program.
class PseudoTerminalRun : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd")); }

    // Starts karvelo with the slave side as its three standard streams.
    // With `controlling`, the slave becomes its controlling terminal (closing
    // the master then sends it SIGHUP); without, it is a terminal that only
    // reports the hang-up when read.
    pid_t start(bool controlling) {
        winsize size{25, 80, 0, 0};
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            setsid();
            if (controlling) ioctl(slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
            if (slave > 2) close(slave);
            close(master_);
            if (chdir(dir_.path().c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            unsetenv("COMSPEC");
            execl(KARVELO_BINARY, KARVELO_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(slave);
        return child;
    }

    // Reads the master side until `text` has come, or the time is up.
    bool readUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd descriptor{master_, POLLIN, 0};
            if (poll(&descriptor, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            seen_.append(buffer, static_cast<std::size_t>(got));
            if (seen_.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The child's wait status once it has ended; -1 when it is still running
    // after the time limit (it is then killed).
    static int endOf(pid_t child) {
        const bool ended = processEnded(child, 10000);
        if (!ended) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        return ended ? status : -1;
    }

    void write(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    TempDir dir_;
    int master_ = -1;
    std::string seen_;
};

// A terminal closed under the program ends the run: by the hang-up signal
// when it is the controlling terminal, and otherwise as the Break key, since
// no key can ever come (the break end, then status 0), never by hanging or
// spinning on a dead terminal.
TEST_F(PseudoTerminalRun, TerminalClosedUnderTheProgram) {
    for (const bool controlling : {true, false}) {
        SCOPED_TRACE(controlling ? "controlling terminal" : "not the controlling terminal");
        seen_.clear();
        const pid_t child = start(controlling);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(readUntil("File to load")) << seen_;
        write("abc");
        ASSERT_TRUE(readUntil("abc")) << seen_;
        close(master_);
        const int status = endOf(child);
        ASSERT_NE(status, -1) << "still running with its terminal gone";
        if (controlling) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
}

// Esc alone is Esc once the escape delay has passed: the line is erased and
// the text typed after it starts afresh. The same Esc arriving with the rest
// of a sequence in one write is that sequence's key (Home here). The answer
// is checked by the picture it opens.
TEST_F(PseudoTerminalRun, EscAloneAgainstAnEscapeSequence) {
    writeText(dir_.file("Z1~xy"), "PICTURE-OPENED");
    const pid_t child = start(true);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(readUntil("File to load")) << seen_;
    write("abc");
    ASSERT_TRUE(readUntil("abc"));
    write("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    write("[1~xy");  // after the delay: typed text, not a sequence
    ASSERT_TRUE(readUntil("xy"));
    write("\x1b[1~Z\r");  // Home as one write, then Z over the '['
    ASSERT_TRUE(readUntil(".BRD file to write to?")) << seen_;
    write("b.brd\r");
    EXPECT_TRUE(readUntil("PICTURE-OPENED")) << seen_;
    EXPECT_TRUE(readUntil("Conversion successful.")) << seen_;
    EXPECT_EQ(endOf(child), 0);
    close(master_);
}

}  // namespace
}  // namespace karvelo
