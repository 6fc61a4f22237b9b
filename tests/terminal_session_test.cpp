// The built karvelo in a real terminal (tmux), typed into as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/board_file.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace karvelo {
namespace {

using testing::TempDir;
using testing::TmuxSession;

std::string fileText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = testing::readBytes(path);
    return {bytes.begin(), bytes.end()};
}

bool waitForFile(const std::string& path, int milliseconds = 10000) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!fileText(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class TerminalSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        std::filesystem::copy_file(std::string(KARVELO_SOURCE_DIR) + "/examples/sample.ans",
                                   dir_.file("sample.ans"));
    }

    // Runs karvelo in the scratch folder; the terminal's modes are written
    // down before and after, and the exit status once it has ended.
    std::unique_ptr<TmuxSession> start(int columns = 80, int rows = 25,
                                       const std::string& setting = "") {
        const std::string command = "cd '" + dir_.path().string() +
                                    "' && stty -g > modes.before; unset COMSPEC; " +
                                    (setting.empty() ? std::string() : setting + "; ") +
                                    "sh -c 'echo $$ > "
                                    "pid; exec \"$0\"' '" KARVELO_BINARY
                                    "'; echo $? > status; stty -g > modes.after; sleep 120";
        auto session = std::make_unique<TmuxSession>(command, columns, rows);
        if (!session->available()) return nullptr;
        return session;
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
        std::filesystem::remove(dir_.file("status"));
        const auto session = start(columns, rows);
        ASSERT_TRUE(session);
        if (rows >= 25) {
            ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
            EXPECT_EQ(session->capture()[20].substr(0, 12), "KARVELO v1.0");
        } else {
            // Rows 1-20 of the screen are shown; the dialogue is below them.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        session->sendKeys("Enter");
        EXPECT_EQ(statusAfterEnd(), "0\n");
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

// A terminal that cannot place its cursor gets the dialogue as a byte
// stream, and the terminal's own line editing reads the answers.
TEST_F(TerminalSession, TerminalWithoutCursorAddressing) {
    const auto session = start(80, 25, "export TERM=dumb");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load (generally an .ANS or .TXT)?"))
        << session->captureText();
    session->typeText("sample.ans");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
    session->typeText("sample.brd");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
    EXPECT_EQ(statusAfterEnd(), "0\n");
    EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file("sample.brd"))), "");
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
}

// Ctrl-C typed while a command runs interrupts the command and only the
// command (it holds the terminal's foreground meanwhile): here an
// interpreter that sleeps through TYPE; the conversion goes on, and the
// program has the terminal back for its closing screen.
TEST_F(TerminalSession, CtrlCWhileACommandRunsEndsOnlyTheCommand) {
    const std::string sleeper = dir_.file("sleeper.sh");
    {
        std::ofstream script(sleeper);
        // The sleeper writes down its process group and the terminal's
        // foreground group, which are to be the same.
        script << "#!/bin/sh\ncase \"$2\" in TYPE*)\n"
                  "  ps -o pgid=,tpgid= -p $$ > groups 2>/dev/null\n"
                  "  echo $$ > sleeper.pid; exec sleep 60;; esac\n"
                  "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n";
    }
    ::chmod(sleeper.c_str(), 0755);
    const auto session = start(80, 25, "export COMSPEC='" + sleeper + "'");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor("File to load")) << session->captureText();
    session->typeText("sample.ans");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor(".BRD file to write to?")) << session->captureText();
    session->typeText("sample.brd");
    session->sendKeys("Enter");
    ASSERT_TRUE(waitForFile(dir_.file("sleeper.pid")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session->sendKeys("C-c");
    ASSERT_TRUE(session->waitFor("Conversion successful.")) << session->captureText();
    EXPECT_EQ(statusAfterEnd(), "0\n");
    EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file("sample.brd"))), "");
    std::istringstream groups(fileText(dir_.file("groups")));
    long group = 0;
    long foreground = -1;
    if (groups >> group >> foreground) EXPECT_EQ(group, foreground);
}

TEST_F(TerminalSession, FatalSignalsRestoreTheTerminal) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        for (const char* name : {"pid", "status", "modes.before", "modes.after"}) {
            std::filesystem::remove(dir_.file(name));
        }
        const auto session = start();
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor("File to load"));
        ASSERT_TRUE(waitForFile(dir_.file("pid")));
        ASSERT_EQ(::kill(std::stoi(fileText(dir_.file("pid"))), signal), 0);
        ASSERT_TRUE(waitForFile(dir_.file("modes.after")));
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
}

}  // namespace
}  // namespace karvelo
