// The built karvelo and its interpreter, as a command that does not do its
// work meets them: a host call of the interpreter's failing (preloaded into
// the interpreter alone, on one file), an interpreter of another kind, a
// command killed, a command interrupted. No such run claims success, and the
// command-line form leaves BOARD as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/program_folder.h"

namespace karvelo {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::readText;
using testing::writeText;

constexpr std::size_t kPiece = 1024 * 1024;  // what the interpreter reads at a time
const std::string kOldBoard = "the board that was there";

// Two and a half pieces of plain text, without a Ctrl-Z.
std::string largeText(char first) {
    std::string text;
    while (text.size() < 2 * kPiece + kPiece / 2) {
        text += std::string(70, static_cast<char>(first + static_cast<char>(text.size() % 20)));
        text += "\r\n";
    }
    return text;
}

class ProgramCommands : public testing::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        // A template larger than one piece too: the board starts as it.
        std::string bigTemplate = readText(dir_.file("out.brd"));
        bigTemplate += largeText('a');
        writeText(dir_.file("out.brd"), bigTemplate);
        writeText(dir_.file("pic.ans"), largeText('A'));
    }

    // A script as the interpreter, named `name`: `body` for the command whose
    // text starts with `command`, our interpreter for the other.
    std::string interpreterScript(const std::string& name, const std::string& command,
                                  const std::string& body) {
        const std::string script = dir_.file(name);
        writeText(script, "#!/bin/sh\ncase \"$2\" in " + command + "*) " + body +
                              ";; esac\nexec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
        ::chmod(script.c_str(), 0755);
        return script;
    }
};

// The environment that has the interpreter fail as `fault` says (the
// shim's KARVELO_FAULT).
std::vector<std::pair<std::string, std::string>> failing(const std::string& fault) {
    std::string sanitizer = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS")) sanitizer += std::string(":") + options;
    return {{"LD_PRELOAD", KARVELO_FAULT_SHIM},
            {"KARVELO_FAULT", fault},
            {"ASAN_OPTIONS", sanitizer},
            {"COMSPEC", KARVELO_COMMAND_BINARY}};
}

// The interpreter's calls on the picture (TYPE), the template and the board
// (COPY), each failing at its first, middle or last time, with the run's end
// in both forms: the dialogue's error line with the code, the command-line
// form's line naming the file and saying what the system said, and BOARD as
// it was. (The picture and the template are two and a half pieces long:
// four reads each, the last at the end; three writes of the board.) A call
// that a signal interrupts on every try is retried a bounded number of
// times and then fails as any other.
TEST_F(ProgramCommands, EachFailedCallOfTheInterpreterFailsTheRun) {
    struct Cell {
        const char* call;
        const char* place;  // first, middle, last, or "N on" for every call from N on
        int errnum;
        const char* file;  // pic.ans, out.brd or the board
        int code;
        std::string message;
    };
    const std::string io = "Input/output error";
    // The command-line form's new board, as the host names its open file:
    // "FOLDER/#INODE (deleted)" while it has no name, else its temporary.
    const std::string newBoardPart = testing::makesUnnamedFiles(dir_.path()) ? "/#" : "/.karvelo-";
    const Cell cells[] = {
        {"fstat", "1", EIO, "pic.ans", 57, io},
        {"pread", "1", EIO, "pic.ans", 57, io},
        {"pread", "2", EIO, "pic.ans", 57, io},
        {"pread", "4", EIO, "pic.ans", 57, io},
        {"splice", "1", EIO, "pic.ans", 57, io},
        {"splice", "2 on", EIO, "pic.ans", 57, io},
        {"splice", "3 on", EIO, "pic.ans", 57, io},
        {"fstat", "1", EIO, "out.brd", 57, io},
        {"pread", "1", EIO, "out.brd", 57, io},
        {"pread", "2", EACCES, "out.brd", 75, "Permission denied"},
        {"pread", "4", EIO, "out.brd", 57, io},
        {"fstat", "1", EIO, "board", 57, io},
        {"ftruncate", "1", EIO, "board", 57, io},
        {"lseek", "1", EIO, "board", 57, io},
        {"write", "1", ENOSPC, "board", 61, "No space left on device"},
        {"write", "2", EDQUOT, "board", 61, "Disk quota exceeded"},
        {"write", "2", 0, "board", 61, "No space left on device"},
        {"write", "3", EFBIG, "board", 61, "File too large"},
        {"write", "3", EIO, "board", 57, io},
        {"close", "1", EIO, "board", 57, io},
        // Interrupted on every try: the retries end, and the run fails.
        {"pread", "1 on", EINTR, "pic.ans", 75, "Interrupted system call"},
        {"write", "1 on", EINTR, "board", 75, "Interrupted system call"},
    };
    for (const Cell& cell : cells) {
        const bool board = std::string(cell.file) == "board";
        const std::string where = std::string(cell.place);
        const std::string number = where.substr(0, where.find(' '));
        const std::string onwards = where.find(" on") != std::string::npos ? " on" : "";
        SCOPED_TRACE(std::string(cell.call) + " #" + where + " on " + cell.file + ": " +
                     std::strerror(cell.errnum));
        const auto fault = [&](const std::string& part) {
            return std::string(cell.call) + " " + number + " " + std::to_string(cell.errnum) + " " +
                   part + onwards;
        };
        writeText(dir_.file("b.brd"), kOldBoard);

        ProgramRun run;
        run.setEnvironment = failing(fault(board ? "/b.brd" : std::string("/") + cell.file));
        const ProgramResult dialogue = convert("pic.ans\nb.brd\n", run);
        EXPECT_EQ(dialogue.exitStatus, 0);
        EXPECT_NE(dialogue.output.find("Error, aborting. [ " + std::to_string(cell.code) + " ]"),
                  std::string::npos)
            << dialogue.output.substr(dialogue.output.size() -
                                      std::min<std::size_t>(300, dialogue.output.size()));
        EXPECT_EQ(dialogue.output.find("Conversion successful."), std::string::npos);

        writeText(dir_.file("b.brd"), kOldBoard);
        run.setEnvironment = failing(fault(board ? newBoardPart : std::string("/") + cell.file));
        const ProgramResult named = convertNamed({"pic.ans", "b.brd"}, run);
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(named.errors, "karvelo: " + std::string(board ? "b.brd" : cell.file) + ": " +
                                    cell.message + "\n");
        EXPECT_EQ(readText(dir_.file("b.brd")), kOldBoard);
        expectNoTemporary();
    }
}

// An interpreter of another kind is taken at its exit status: a failure
// that is none of the interpreter's codes is 5; a command killed by a
// signal is 5, one killed for writing past the file size limit 61. The
// command-line form names the interpreter and tells how the command ended,
// or that the board lacks the template that COPY was to copy.
TEST_F(ProgramCommands, AnInterpreterOfAnotherKindThatFailsFailsTheRun) {
    writeText(dir_.file("small.ans"), "small");
    struct Case {
        const char* name;
        std::string comspec;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"false", "/bin/false", 5, "TYPE exited with status 1"},
        {"a status that is a code", interpreterScript("code.sh", "COPY", "exit 61"), 61,
         "COPY exited with status 61"},
        {"a status that is no code", interpreterScript("other.sh", "COPY", "exit 3"), 5,
         "COPY exited with status 3"},
        {"killed", interpreterScript("killed.sh", "COPY", "kill -KILL $$"), 5,
         "COPY terminated by signal 9 (Killed)"},
        {"past the file size limit", interpreterScript("limit.sh", "TYPE", "kill -XFSZ $$"), 61,
         "File too large"},
        // Claiming a copy that was not made: nothing, or a template cut short.
        {"true", "/bin/true", 5, "COPY did not copy the template to the board"},
        {"a copy cut short", interpreterScript("short.sh", "COPY", "head -c 4600 <&3 >&4; exit 0"),
         5, "COPY did not copy the template to the board"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir_.file("b.brd"), kOldBoard);
        ProgramRun run;
        run.setEnvironment = {{"COMSPEC", c.comspec}};
        const ProgramResult dialogue = convert("small.ans\nb.brd\n", run);
        EXPECT_EQ(dialogue.exitStatus, 0);
        EXPECT_NE(dialogue.output.find("Error, aborting. [ " + std::to_string(c.code) + " ]"),
                  std::string::npos)
            << dialogue.output;
        EXPECT_EQ(dialogue.output.find("Conversion successful."), std::string::npos);

        writeText(dir_.file("b.brd"), kOldBoard);
        const ProgramResult named = convertNamed({"small.ans", "b.brd"}, run);
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(named.errors, "karvelo: " + c.comspec + ": " + c.message + "\n");
        EXPECT_EQ(readText(dir_.file("b.brd")), kOldBoard);
        expectNoTemporary();
    }
}

// COMSPEC set to nothing names no interpreter: both forms run our own.
TEST_F(ProgramCommands, AnEmptyComspecIsTakenAsUnset) {
    writeText(dir_.file("small.ans"), "small");
    ProgramRun run;
    run.setEnvironment = {{"COMSPEC", ""}};
    const ProgramResult dialogue = convert("small.ans\nb.brd\n", run);
    EXPECT_NE(dialogue.output.find("Conversion successful."), std::string::npos) << dialogue.output;
    const ProgramResult named = convertNamed({"small.ans", "c.brd"}, run);
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    EXPECT_EQ(readText(dir_.file("b.brd")), readText(dir_.file("c.brd")));
}

// An interpreter of another kind that does its work by the names of the
// command: the command-line form's texts name the files it is handed, the
// template as the file copied and the board as its target, so that such an
// interpreter makes the board and leaves the template as it was.
TEST_F(ProgramCommands, AnInterpreterOfAnotherKindWorksByTheNamesOfTheHandedFiles) {
    writeText(dir_.file("small.ans"), "small");
    const std::string byNames = dir_.file("by-names.sh");
    writeText(byNames,
              "#!/bin/sh\n"
              "unquoted() { a=${1#\\\"}; echo \"${a%\\\"}\"; }\n"
              "case \"$2\" in\n"
              "TYPE*) cat \"$(unquoted \"${2#TYPE }\")\" ;;\n"
              "COPY*) set -- $2; cat \"$(unquoted \"$2\")\" > \"$(unquoted \"$3\")\" ;;\n"
              "esac\n");
    ::chmod(byNames.c_str(), 0755);
    const std::string templateBefore = readText(dir_.file("out.brd"));
    writeText(dir_.file("b.brd"), kOldBoard);
    ProgramRun run;
    run.setEnvironment = {{"COMSPEC", byNames}};
    const ProgramResult named = convertNamed({"small.ans", "b.brd"}, run);
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    EXPECT_EQ(readText(dir_.file("out.brd")), templateBefore);
    const std::string board = readText(dir_.file("b.brd"));
    ASSERT_EQ(board.size(), templateBefore.size());
    EXPECT_EQ(board.substr(0, 53), templateBefore.substr(0, 53));
    expectNoTemporary();
}

// SIGINT to the program while TYPE or COPY runs (a script: the interpreter
// sleeps through that command) ends the command and the run by SIGINT, as
// at any other point, claiming nothing; the command-line form leaves BOARD
// as it was.
TEST_F(ProgramCommands, AnInterruptedCommandEndsTheRun) {
    writeText(dir_.file("small.ans"), "small");
    for (const std::string command : {"TYPE", "COPY"}) {
        SCOPED_TRACE(command);
        const std::string sleeper =
            interpreterScript("sleeper.sh", command, "echo $$ > sleeper.pid; exec sleep 60");
        const auto interrupt = [&](pid_t program) {
            ASSERT_TRUE(testing::waitForFile(dir_.file("sleeper.pid")));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(program, SIGINT);
        };
        std::filesystem::remove(dir_.file("sleeper.pid"));
        std::filesystem::remove(dir_.file("b.brd"));
        ProgramRun run;
        run.setEnvironment = {{"COMSPEC", sleeper}};
        run.whileRunning = interrupt;
        const ProgramResult dialogue = convert("small.ans\nb.brd\n", run);
        EXPECT_EQ(dialogue.signal, SIGINT);
        EXPECT_EQ(dialogue.output.find("*Break*"), std::string::npos) << dialogue.output;
        EXPECT_EQ(dialogue.output.find("Conversion successful."), std::string::npos);
        // The dialogue writes its board in place: opened for COPY, it stays.
        EXPECT_EQ(std::filesystem::exists(dir_.file("b.brd")), command == "COPY");

        for (const bool boardThere : {false, true}) {
            std::filesystem::remove(dir_.file("sleeper.pid"));
            std::filesystem::remove(dir_.file("b.brd"));
            if (boardThere) writeText(dir_.file("b.brd"), kOldBoard);
            const ProgramResult named = convertNamed({"small.ans", "b.brd"}, run);
            EXPECT_EQ(named.signal, SIGINT);
            EXPECT_EQ(named.errors, "");
            EXPECT_EQ(readText(dir_.file("b.brd")), boardThere ? kOldBoard : "(missing)");
            expectNoTemporary();
        }
    }
}

// A fatal signal to the command-line form while its new board is being
// made (the interpreter sleeps through COPY) ends both, and the new board
// goes with them: BOARD is as it was, and no temporary is left.
TEST_F(ProgramCommands, AFatalSignalLeavesNoTemporary) {
    writeText(dir_.file("small.ans"), "small");
    const std::string sleeper =
        interpreterScript("sleeper.sh", "COPY", "echo $$ > sleeper.pid; exec sleep 60");
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(dir_.file("sleeper.pid"));
        writeText(dir_.file("b.brd"), kOldBoard);
        ProgramRun run;
        run.setEnvironment = {{"COMSPEC", sleeper}};
        bool makingBoard = false;
        run.whileRunning = [&](pid_t program) {
            ASSERT_TRUE(testing::waitForFile(dir_.file("sleeper.pid")));
            makingBoard = makingNewBoard(program);
            ::kill(program, signal);
        };
        const ProgramResult named = convertNamed({"small.ans", "b.brd"}, run);
        EXPECT_TRUE(makingBoard) << "no new board was being made";
        EXPECT_EQ(named.signal, signal);
        EXPECT_EQ(readText(dir_.file("b.brd")), kOldBoard);
        expectNoTemporary();
    }
}

// The converter killed outright (SIGKILL, which no handler sees) while its
// interpreter is slow to start COPY: the interpreter then copies into a new
// board that has no name, and nothing is left beside BOARD, which is as it
// was.
TEST_F(ProgramCommands, AKilledConverterLeavesNoNameBehind) {
    if (!testing::makesUnnamedFiles(dir_.path())) {
        GTEST_SKIP() << "this file system makes no file without a name";
    }
    writeText(dir_.file("small.ans"), "small");
    writeText(dir_.file("b.brd"), kOldBoard);
    ProgramRun run;
    run.setEnvironment = {
        {"COMSPEC", interpreterScript("slow.sh", "COPY", "echo $$ > slow.pid; sleep 0.5")}};
    bool makingBoard = false;
    run.whileRunning = [&](pid_t program) {
        ASSERT_TRUE(testing::waitForFile(dir_.file("slow.pid")));
        makingBoard = makingNewBoard(program);
        ::kill(program, SIGKILL);
    };
    const ProgramResult named = convertNamed({"small.ans", "b.brd"}, run);
    EXPECT_TRUE(makingBoard) << "no new board was being made";
    EXPECT_EQ(named.signal, SIGKILL);
    const pid_t interpreter = std::stoi(testing::fileText(dir_.file("slow.pid")));
    EXPECT_TRUE(testing::processEnded(interpreter, 10000)) << "the interpreter runs on";
    EXPECT_EQ(readText(dir_.file("b.brd")), kOldBoard);
    expectNoTemporary();
}

// The program killed outright (SIGKILL, which it cannot catch) while COPY
// runs: its interpreter does not outlive it, in either form, whether the
// interpreter had already started on the copy or was still to begin it
// (a script that sleeps, then becomes our interpreter).
TEST_F(ProgramCommands, TheInterpreterDiesWithAProgramKilledOutright) {
    writeText(dir_.file("small.ans"), "small");
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"copying", "echo $$ > sleeper.pid; exec sleep 60"},
        {"still to copy", "echo $$ > sleeper.pid; sleep 2"},
    };
    for (const Case& c : cases) {
        for (const bool dialogue : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dialogue ? ", dialogue" : ", command line"));
            std::filesystem::remove(dir_.file("sleeper.pid"));
            writeText(dir_.file("b.brd"), kOldBoard);
            ProgramRun run;
            run.setEnvironment = {{"COMSPEC", interpreterScript("sleeper.sh", "COPY", c.body)}};
            pid_t interpreter = -1;
            run.whileRunning = [&](pid_t program) {
                ASSERT_TRUE(testing::waitForFile(dir_.file("sleeper.pid")));
                interpreter = std::stoi(readText(dir_.file("sleeper.pid")));
                ::kill(program, SIGKILL);
            };
            const ProgramResult result = dialogue ? convert("small.ans\nb.brd\n", run)
                                                  : convertNamed({"small.ans", "b.brd"}, run);
            EXPECT_EQ(result.signal, SIGKILL);
            ASSERT_GT(interpreter, 0);
            EXPECT_TRUE(testing::processEnded(interpreter, 1000)) << "the interpreter lives on";
            // Nothing more is written into the board once the program is gone.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!dialogue) {
                EXPECT_EQ(readText(dir_.file("b.brd")), kOldBoard);
            }
            for (const std::string& name : testing::fileNames(dir_.path())) {
                if (name.starts_with(".karvelo-")) std::filesystem::remove(dir_.file(name));
            }
        }
    }
}

}  // namespace
}  // namespace karvelo
