// The built karvelo, run as a script would run it: answers piped into
// standard input, in a scratch folder holding out.brd and the picture.
//
// Whole boards are compared with golden files in tests/golden/. Each was made
// by this program and checked by eye against the picture; after a deliberate
// change, regenerate them with
//   KARVELO_UPDATE_GOLDEN=1 build/tests/program_test
// and review the difference.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "support/board_file.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::readBytes;
using testing::runProgram;
using testing::TempDir;
using testing::writeText;

constexpr std::size_t kTileData = 53;
constexpr std::size_t kTileDataEnd = 4547;

std::string esc(const std::string& sequence) {
    return "\x1b[" + sequence;
}

struct Picture {
    const char* name;
    std::string bytes;
};

std::string tallPicture(int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += "line " + std::to_string(row) + " " +
                std::string(static_cast<std::size_t>(row % 50), '#');
        if (row < rows) text += "\r\n";
    }
    return text;
}

std::string saucePicture() {
    std::string text = esc("2J") + esc("1;31m") + "\xdb\xdb\xdb" + esc("0m") + " before the end";
    text += '\x1a';
    std::string sauce = "SAUCE00" + std::string(35, ' ');
    sauce += "shown only if TYPE went past Ctrl-Z";
    sauce.resize(128, ' ');
    return text + sauce;
}

const Picture kPictures[] = {
    {"blocks.ans", esc("2J") + esc("0;34;47m") + "\xdb\xdb" + esc("1;33;41m") + "\xdb\xb2\xb1\xb0" +
                       esc("0m") + "\r\n" + esc("5;32m") + "\xdb\xdb" + esc("0m") + "\r\n"},
    {"box.ans", esc("2J") + esc("1;36m") + "\xda\xc4\xc4\xbf\r\n\xb3  \xb3\r\n\xc0\xc4\xc4\xd9" +
                    esc("10;20H") + "\xc9\xcd\xbb" + esc("0m")},
    {"letters.txt", "Hello, board!\r\n  0123456789\r\n\tTabbed\r\n\x03\x0e\x9f\xfe\r\n"},
    {"colours.ans", esc("2J") + esc("41m") + "     " + esc("42m") + "     " + esc("44;1m") +
                        "     " + esc("0m") + esc("3;1H") + esc("7m") + "reverse" + esc("0m")},
    {"wide.ans", std::string(70, 'a') + std::string(70, 'b')},
    {"row25.txt", tallPicture(25)},
    {"tall.txt", tallPicture(40)},
    {"sauce.ans", saucePicture()},
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        ::chmod(dir_.path().c_str(), 0777);
    }

    ProgramResult convert(const std::string& answers, ProgramRun run = {}) {
        run.arguments = {KARVELO_BINARY};
        run.input = answers;
        run.folder = dir_.path().string();
        if (run.setEnvironment.empty()) run.unsetEnvironment.push_back("COMSPEC");
        return runProgram(run);
    }

    TempDir dir_;
};

void compareWithGolden(const std::string& name, const std::vector<std::uint8_t>& board) {
    const std::string golden = std::string(KARVELO_SOURCE_DIR) + "/tests/golden/" + name + ".brd";
    if (std::getenv("KARVELO_UPDATE_GOLDEN") != nullptr) {
        testing::writeBytes(golden, board);
        return;
    }
    const std::vector<std::uint8_t> expected = readBytes(golden);
    ASSERT_FALSE(expected.empty()) << "no golden board " << golden;
    ASSERT_EQ(board.size(), expected.size()) << name;
    for (std::size_t at = 0; at < board.size(); ++at) {
        if (board[at] != expected[at]) {
            const std::size_t cell = (at - kTileData) / 3;
            FAIL() << name << ": first difference at offset " << at << " (row " << cell / 60 + 1
                   << ", column " << cell % 60 + 1 << "): " << int{board[at]} << " instead of "
                   << int{expected[at]};
        }
    }
}

TEST_F(ProgramTest, ConvertsEachPictureIntoAWellFormedBoard) {
    for (const Picture& picture : kPictures) {
        SCOPED_TRACE(picture.name);
        writeText(dir_.file(picture.name), picture.bytes);
        const std::string board = std::filesystem::path(picture.name).stem().string() + ".brd";
        const ProgramResult result = convert(std::string(picture.name) + "\n" + board + "\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(result.output.find("Conversion successful."), std::string::npos) << result.output;
        const std::vector<std::uint8_t> bytes = readBytes(dir_.file(board));
        EXPECT_EQ(testing::boardProblem(bytes), "");
        compareWithGolden(picture.name, bytes);
    }
}

TEST_F(ProgramTest, ConvertsTheShippedSamples) {
    for (const char* sample : {"sample.ans", "sample.txt"}) {
        SCOPED_TRACE(sample);
        std::filesystem::copy_file(std::string(KARVELO_SOURCE_DIR) + "/examples/" + sample,
                                   dir_.file(sample));
        const ProgramResult result = convert(std::string(sample) + "\nsample.brd\n");
        EXPECT_EQ(result.exitStatus, 0);
        const std::vector<std::uint8_t> bytes = readBytes(dir_.file("sample.brd"));
        EXPECT_EQ(testing::boardProblem(bytes), "");
        compareWithGolden(sample, bytes);
        std::filesystem::remove(dir_.file("sample.brd"));
    }
}

// Plain text needs no golden file: each character lands in its own cell in
// attribute 7, and the tiles follow from the characters alone.
TEST_F(ProgramTest, PlainTextBecomesTilesCellByCell) {
    const std::string lines[] = {"AB \xdb\xb0\xb3", "", "  x"};
    writeText(dir_.file("plain.txt"), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2]);
    ASSERT_EQ(convert("plain.txt\nplain.brd\n").exitStatus, 0);
    const std::vector<std::uint8_t> board = readBytes(dir_.file("plain.brd"));
    const auto tile = [&](int row, int column) {
        const std::size_t at =
            kTileData + 3 * static_cast<std::size_t>((row - 1) * 60 + column - 1);
        return std::vector<int>{board[at], board[at + 1], board[at + 2]};
    };
    EXPECT_EQ(tile(1, 1), (std::vector<int>{1, 53, 'A'}));
    EXPECT_EQ(tile(1, 2), (std::vector<int>{1, 53, 'B'}));
    EXPECT_EQ(tile(1, 3), (std::vector<int>{1, 0, 7}));
    EXPECT_EQ(tile(1, 4), (std::vector<int>{1, 21, 7}));
    EXPECT_EQ(tile(1, 5), (std::vector<int>{1, 19, 7}));
    EXPECT_EQ(tile(1, 6), (std::vector<int>{1, 31, 7}));
    EXPECT_EQ(tile(2, 1), (std::vector<int>{1, 0, 7}));
    EXPECT_EQ(tile(3, 3), (std::vector<int>{1, 53, 'x'}));
    EXPECT_EQ(tile(25, 58), (std::vector<int>{1, 0, 7}));
    const std::vector<std::uint8_t> original = readBytes(KARVELO_TEMPLATE);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + kTileData, board.begin()));
    EXPECT_TRUE(
        std::equal(original.begin() + kTileDataEnd, original.end(), board.begin() + kTileDataEnd));
}

TEST_F(ProgramTest, RedirectedOutputShowsTheDialogueAsBytes) {
    writeText(dir_.file("a.txt"), "a");
    const ProgramResult result = convert("a.txt\nb.brd\n");
    EXPECT_EQ(result.output,
              "( )\x9f"
              "KARVELO v1.0\r\n"
              "You must have ANSI.SYS installed for this to run properly with .ANS files.\r\n"
              "\r\n"
              "File to load (generally an .ANS or .TXT)? a.txt\r\n"
              ".BRD file to write to? b.brd\r\n"
              "Conversion successful.\r\n\r\n"
              "KARVELO turns a text or ANSI picture into a game board.\r\n"
              "Each cell of the picture's first 60 columns becomes one tile.\r\n"
              "Written by the KARVELO developers.\r\n" +
                  std::string(43, '-') + "\r\n\r\n");
}

TEST_F(ProgramTest, EmptyOrBlankAnswerEndsTheRunAndTouchesNothing) {
    const std::string cases[] = {"\n", "   \n", "\"\"\n", "pic.ans\n\n", "pic.ans\n \t \n"};
    for (const std::string& answers : cases) {
        const ProgramResult result = convert(answers);
        EXPECT_EQ(result.exitStatus, 0) << answers;
        EXPECT_EQ(result.output.find("Conversion successful."), std::string::npos) << answers;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "only out.brd may be there after " << answers;
    }
}

TEST_F(ProgramTest, MissingSourceFileConvertsTheInterpretersMessage) {
    ASSERT_EQ(convert("nothing.ans\nboard.brd\n").exitStatus, 0);
    const std::vector<std::uint8_t> board = readBytes(dir_.file("board.brd"));
    std::string firstRow;
    for (int column = 0; column < 60; ++column) {
        const std::size_t at = kTileData + 3 * static_cast<std::size_t>(column);
        firstRow += board[at + 1] == 53 ? static_cast<char>(board[at + 2]) : ' ';
    }
    EXPECT_EQ(firstRow.substr(0, 14), "File not found") << firstRow;
    EXPECT_NE(firstRow.find("nothing.ans"), std::string::npos) << firstRow;
}

TEST_F(ProgramTest, MissingTemplateLeavesAnExistingBoardsOtherBytes) {
    std::filesystem::remove(dir_.file("out.brd"));
    writeText(dir_.file("pic.txt"), "x");
    std::vector<std::uint8_t> own(6000, 0xAA);
    testing::writeBytes(dir_.file("own.brd"), own);
    ASSERT_EQ(convert("pic.txt\nown.brd\n").exitStatus, 0);
    const std::vector<std::uint8_t> board = readBytes(dir_.file("own.brd"));
    ASSERT_EQ(board.size(), own.size());
    EXPECT_EQ(board[0], 0xAA);
    EXPECT_EQ(board[kTileDataEnd], 0xAA);
    EXPECT_EQ(board[kTileData + 1], 53);

    ASSERT_EQ(convert("pic.txt\nfresh.brd\n").exitStatus, 0);
    EXPECT_EQ(readBytes(dir_.file("fresh.brd")).size(), kTileDataEnd);
}

TEST_F(ProgramTest, BoardFileNameReachesCopyAndWriterUnchanged) {
    writeText(dir_.file("pic.txt"), "x");
    const std::string name = "my board & $(echo x) `y`.brd";
    ASSERT_EQ(convert("pic.txt\n" + name + "\n").exitStatus, 0);
    const std::vector<std::uint8_t> board = readBytes(dir_.file(name));
    EXPECT_EQ(testing::boardProblem(board), "");
    EXPECT_EQ(board.size(), 4674u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              3);
}

// Failures after the prompts end with the error line and exit status 0.
TEST_F(ProgramTest, FailuresEndWithTheErrorLine) {
    writeText(dir_.file("pic.txt"), "x");
    writeText(dir_.file("locked.brd"), std::string(4674, 'L'));
    ::chmod(dir_.file("locked.brd").c_str(), 0444);
    struct Case {
        const char* name;
        std::string board;
        std::string line;
        bool asOtherUser = false;
        std::vector<std::pair<std::string, std::string>> environment = {};
        bool ownSession = false;
    };
    const Case cases[] = {
        {"full disk", "/dev/full", "Error, aborting. [ 61 ]"},
        {"read-only board", "locked.brd", "Error, aborting. [ 75 ]", true},
        {"missing folder", "no/such/folder/b.brd", "Error, aborting. [ 76 ]"},
        {"refused name", "a;b.brd", "Error, aborting. [ 64 ]"},
        // Without a controlling terminal /dev/tty is a character device that
        // is not ready: a device timeout, not a disk that is not ready.
        {"terminal device without a terminal",
         "/dev/tty",
         "Error, aborting. [ 24 ]",
         false,
         {},
         true},
        {"name too long for the copy command", std::string(101, 'n') + ".brd",
         "Error, aborting. [ 5 ]"},
        {"interpreter missing",
         "b.brd",
         "Error, aborting. [ 5 ]",
         false,
         {{"COMSPEC", "/nonexistent/command"}}},
    };
    // Another user can run the built programs only where every folder above
    // them lets it.
    ProgramRun probe;
    probe.arguments = {KARVELO_BINARY, "--version"};
    probe.asOtherUser = true;
    const bool otherUserCanRun = runProgram(probe).exitStatus == 0;
    for (const Case& c : cases) {
        if (c.asOtherUser && !otherUserCanRun) {
            std::cout << "[ NOTE     ] " << c.name << ": left out, another user cannot reach "
                      << KARVELO_BINARY << "\n";
            continue;
        }
        ProgramRun run;
        run.asOtherUser = c.asOtherUser;
        run.setEnvironment = c.environment;
        run.ownSession = c.ownSession;
        const ProgramResult result = convert("pic.txt\n" + c.board + "\n", run);
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        EXPECT_NE(result.output.find(c.line + "\r\n"), std::string::npos) << c.name << ":\n"
                                                                          << result.output;
        EXPECT_EQ(result.output.find("Conversion successful."), std::string::npos) << c.name;
        EXPECT_EQ(result.output.find("Hit any key"), std::string::npos) << c.name;
    }
    EXPECT_EQ(readBytes(dir_.file("locked.brd")), std::vector<std::uint8_t>(4674, 'L'));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
}

// True once the process is gone or has only its exit status left.
bool processEnded(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A signal to the program while its command runs (here a command
// interpreter that sleeps through TYPE) reaches the command as well: the
// fatal ones end both and leave nothing running, Ctrl-C's SIGINT ends the
// command only and the conversion goes on.
TEST_F(ProgramTest, SignalsWhileACommandRunsReachTheCommand) {
    const std::string sleeper = dir_.file("sleeper.sh");
    writeText(sleeper,
              "#!/bin/sh\ncase \"$2\" in TYPE*) echo $$ > sleeper.pid; exec sleep 60;; esac\n"
              "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
    ::chmod(sleeper.c_str(), 0755);
    writeText(dir_.file("pic.txt"), "x");
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(dir_.file("sleeper.pid"));
        std::filesystem::remove(dir_.file("b.brd"));
        ProgramRun run;
        run.setEnvironment = {{"COMSPEC", sleeper}};
        pid_t sleeping = -1;
        run.whileRunning = [&](pid_t program) {
            for (int i = 0; i < 200 && sleeping <= 0; ++i) {
                std::ifstream pidFile(dir_.file("sleeper.pid"));
                if (!(pidFile >> sleeping)) {
                    sleeping = -1;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            // The shell has written the file; give it the moment to become
            // the sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(program, signal);
        };
        const ProgramResult result = convert("pic.txt\nb.brd\n", run);
        ASSERT_GT(sleeping, 0) << "the command never started";
        EXPECT_TRUE(processEnded(sleeping));
        if (signal == SIGINT) {
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_NE(result.output.find("Conversion successful."), std::string::npos)
                << result.output;
            EXPECT_TRUE(std::filesystem::exists(dir_.file("b.brd")));
        } else {
            EXPECT_EQ(result.signal, signal);
            EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
        }
    }
}

TEST_F(ProgramTest, InputEndingEarlyGivesTheDefaultReportWithoutExitPrompt) {
    const ProgramResult result = convert("pic.txt");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("\r\nInput past end of file in line No line number in module "
                                 "KARVELO  at address "),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Hit any key"), std::string::npos);
}

TEST(Program, HelpAndVersion) {
    ProgramRun run;
    run.arguments = {KARVELO_BINARY, "--version"};
    ProgramResult result = runProgram(run);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output.rfind("karvelo ", 0), 0u) << result.output;
    run.arguments = {KARVELO_BINARY, "--help"};
    result = runProgram(run);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("Usage: karvelo"), std::string::npos);
}

}  // namespace
}  // namespace karvelo
