// Whole runs of the program in this process: scripted keys, the real
// command interpreter, and the host's file services with injected failures
// where no real failure can be had.
#include "convert/session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include "forms/failure_line.h"
#include "support/faulty_file_services.h"
#include "support/screen_text.h"
#include "support/scripted_terminal.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::Call;
using testing::Fault;
using testing::FaultyFileServices;
using testing::keys;
using testing::rowText;
using testing::rowTrimmed;
using testing::ScriptedTerminal;
using testing::TempDir;

struct Ended {
    int status;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd")); }

    // Runs the program to its end; the screen it leaves is the terminal's
    // last frame.
    int run(FaultyFileServices& files, const char* comspec = nullptr,
            std::optional<ConversionFiles> named = std::nullopt) {
        testing::ChangeDirectory into(dir_.path());
        const char* const environment[] = {comspec != nullptr ? comspec : "PATH=/usr/bin:/bin",
                                           nullptr};
        SessionPorts ports{.fileServices = files,
                           .terminal = &terminal_,
                           .redirection = {},
                           .writeStandardOutput = {},
                           .readStandardInput = {},
                           .terminate = [](int status) { throw Ended{status}; },
                           .endBySignal = [](int signal) { throw Ended{128 + signal}; },
                           .defaultInterpreter = KARVELO_COMMAND_BINARY,
                           .environment = environment,
                           .installedTemplate = {},
                           .fileArguments = std::move(named),
                           .reportFileFailure =
                               [this](std::string_view name, std::uint16_t errorCode, int hostError,
                                      std::string_view reason) {
                                   errors_ += failureLine(
                                       name, failureMessage(errorCode, hostError, reason));
                               }};
        try {
            runSession(ports);
        } catch (const Ended& ended) {
            return ended.status;
        }
        return -1;
    }

    const TextScreen& lastScreen() const { return terminal_.frames().back(); }

    TempDir dir_;
    ScriptedTerminal terminal_;
    std::string errors_;
};

TEST_F(SessionTest, ConversionEndsOnTheClosingScreen) {
    testing::writeText(dir_.file("pic.txt"), "\xdb\xdb hi");
    terminal_.add({"pic.txt", KeyAction::Enter, "board.brd", KeyAction::Enter});
    FaultyFileServices files;
    EXPECT_EQ(run(files), 0);
    EXPECT_EQ(rowTrimmed(lastScreen(), 1), "Conversion successful.");
    EXPECT_EQ(lastScreen().displayCursor().row, 8);
    EXPECT_EQ(lastScreen().displayCursor().shape, CursorShape::Normal);
    const std::vector<std::uint8_t> board = testing::readBytes(dir_.file("board.brd"));
    ASSERT_EQ(board.size(), 4674u);
    EXPECT_EQ(board[54], 21);
    EXPECT_EQ(board[55], 7);
}

// The corner mark stays through both prompts, and the screen handed to the
// display command is clear: it never reaches the board.
TEST_F(SessionTest, CornerMarkStaysThroughThePromptsAndIsGoneBeforeThePicture) {
    testing::writeText(dir_.file("empty.txt"), "");
    terminal_.add({"empty.txt", KeyAction::Enter, "board.brd", KeyAction::Enter});
    FaultyFileServices files;
    EXPECT_EQ(run(files), 0);
    bool sawSecondPrompt = false;
    for (const TextScreen& frame : terminal_.frames()) {
        if (rowTrimmed(frame, 24).rfind(".BRD file to write to?", 0) == 0) {
            sawSecondPrompt = true;
            EXPECT_EQ(rowText(frame, 25).substr(76, 3), "(?)");
            EXPECT_EQ(frame.cell(25, 78).character, 159);
        }
    }
    EXPECT_TRUE(sawSecondPrompt);
    const std::vector<std::uint8_t> board = testing::readBytes(dir_.file("board.brd"));
    for (std::size_t at = 53; at < 4547; at += 3) ASSERT_EQ(board[at + 1], 0) << at;
}

// The first Ctrl-Z of a command's output ends what is drawn of it, however
// the output is split: here the rest comes in a later write.
TEST_F(SessionTest, FirstCtrlZEndsWhatIsDrawnOfTheCommandsOutput) {
    const std::string script = dir_.file("split.sh");
    testing::writeText(script,
                       "#!/bin/sh\ncase \"$2\" in TYPE*)\n"
                       "  printf 'A\\032B'; sleep 0.3; printf 'C'; exit 0;; esac\n"
                       "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    testing::writeText(dir_.file("pic.txt"), "unused");
    terminal_.add({"pic.txt", KeyAction::Enter, "board.brd", KeyAction::Enter});
    FaultyFileServices files;
    const std::string comspec = "COMSPEC=" + script;
    EXPECT_EQ(run(files, comspec.c_str()), 0);
    const std::vector<std::uint8_t> board = testing::readBytes(dir_.file("board.brd"));
    ASSERT_EQ(board.size(), 4674u);
    const std::vector<std::uint8_t> firstTwoCells(board.begin() + 53, board.begin() + 59);
    EXPECT_EQ(firstTwoCells, (std::vector<std::uint8_t>{1, 53, 'A', 1, 0, 7}));
}

// A drive that stops being ready while the tiles are written: the error line,
// then, since closing the board file meets the same failure, the default
// report and the exit prompt. The bytes written before the failure stay.
TEST_F(SessionTest, DriveNotReadyWhileWritingAndAgainWhileClosing) {
    testing::writeText(dir_.file("pic.txt"), "abc");
    terminal_.add({"pic.txt", KeyAction::Enter, "board.brd", KeyAction::Enter});
    // The board is created and closed before it is opened, then the
    // template and the picture are closed as the failing statement is
    // abandoned: the fourth close is the end's.
    FaultyFileServices files({Fault{Call::Write, 10, ENODEV}, Fault{Call::Close, 4, ENODEV}});
    EXPECT_EQ(run(files), 0);
    const TextScreen& screen = lastScreen();
    EXPECT_EQ(rowTrimmed(screen, 1), "abcError, aborting. [ 71 ]");
    EXPECT_EQ(rowTrimmed(screen, 2), "");
    EXPECT_EQ(rowTrimmed(screen, 3).rfind("Disk not ready in line No line number in module KARVELO "
                                          " at address ",
                                          0),
              0u)
        << testing::dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 4), "");
    EXPECT_EQ(rowTrimmed(screen, 5), "Hit any key to return to system");
    EXPECT_EQ(terminal_.flushes(), 1);

    const std::vector<std::uint8_t> board = testing::readBytes(dir_.file("board.brd"));
    const std::vector<std::uint8_t> original = testing::readBytes(KARVELO_TEMPLATE);
    ASSERT_EQ(board.size(), original.size());
    EXPECT_EQ((std::vector<std::uint8_t>(board.begin() + 53, board.begin() + 62)),
              (std::vector<std::uint8_t>{1, 53, 'a', 1, 53, 'b', 1, 53, 'c'}));
    EXPECT_TRUE(std::equal(board.begin() + 62, board.end(), original.begin() + 62));
}

TEST_F(SessionTest, WriteProtectedDiskGivesPermissionDenied) {
    testing::writeText(dir_.file("pic.txt"), "x");
    terminal_.add({"pic.txt", KeyAction::Enter, "board.brd", KeyAction::Enter});
    FaultyFileServices files(Fault{Call::Write, 1, EROFS});
    EXPECT_EQ(run(files), 0);
    EXPECT_EQ(rowTrimmed(lastScreen(), 1), "xError, aborting. [ 70 ]");
}

// The error line starts at the cursor the picture left, on the next row when
// fewer than 18 columns are left.
TEST_F(SessionTest, ErrorLineFollowsThePicturesCursor) {
    testing::writeText(dir_.file("pic.txt"), std::string(69, 'x'));
    terminal_.add({"pic.txt", KeyAction::Enter, "a|b.brd", KeyAction::Enter});
    FaultyFileServices files;
    EXPECT_EQ(run(files), 0);
    EXPECT_EQ(rowTrimmed(lastScreen(), 1), std::string(69, 'x'));
    EXPECT_EQ(rowTrimmed(lastScreen(), 2), "Error, aborting. [ 64 ]");
}

// A file system that keeps no locks leaves the dialogue's board unlocked,
// and the conversion goes on, as on a DOS without file sharing.
TEST_F(SessionTest, ABoardThatCannotBeLockedIsWrittenAllTheSame) {
    testing::writeText(dir_.file("pic.txt"), "x");
    terminal_.add({"pic.txt", KeyAction::Enter, "board.brd", KeyAction::Enter});
    FaultyFileServices files(Fault{Call::Lock, 1, ENOLCK});
    EXPECT_EQ(run(files), 0);
    EXPECT_EQ(files.calls(Call::Lock), 1);
    EXPECT_EQ(rowTrimmed(lastScreen(), 1), "Conversion successful.");
    EXPECT_EQ(testing::readBytes(dir_.file("board.brd"))[55], 'x');
}

TEST_F(SessionTest, FunctionKeyLineReplacesTheCornerMarkAndIsSwitchedOffAtTheEnd) {
    terminal_.add({KeyAction::FunctionKeyLine, "x", KeyAction::EraseLine, KeyAction::Enter});
    FaultyFileServices files;
    EXPECT_EQ(run(files), 0);
    bool sawLabels = false;
    for (const TextScreen& frame : terminal_.frames()) {
        if (rowText(frame, 25).rfind("1       2", 0) == 0) sawLabels = true;
    }
    EXPECT_TRUE(sawLabels);
    EXPECT_EQ(rowTrimmed(lastScreen(), 25), "");
}

TEST_F(SessionTest, BreakAtThePromptEndsWithTheExitPrompt) {
    terminal_.add({"abc", KeyAction::Break});
    FaultyFileServices files;
    EXPECT_EQ(run(files), 0);
    // The exit prompt's last line end, on row 25, scrolls the whole screen
    // as the console driver does.
    EXPECT_EQ(rowTrimmed(lastScreen(), 23), "File to load (generally an .ANS or .TXT)? abc*Break*");
    EXPECT_EQ(rowText(lastScreen(), 24).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(rowTrimmed(lastScreen(), 25), "");
    EXPECT_EQ(files.calls(Call::Open), 0);
}

TEST_F(SessionTest, InterpreterThatCannotStartStopsBeforeTheCopy) {
    testing::writeText(dir_.file("pic.txt"), "x");
    terminal_.add({"pic.txt", KeyAction::Enter, "board.brd", KeyAction::Enter});
    FaultyFileServices files;
    EXPECT_EQ(run(files, "COMSPEC=/nonexistent/interpreter"), 0);
    EXPECT_EQ(rowTrimmed(lastScreen(), 1), "Error, aborting. [ 5 ]");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("board.brd")));
}

// The command-line form with failures no real host gives on demand: the
// line names the board and says what the host said, the status is 1, and
// BOARD is as it was, whether it was there or not, with no temporary left.
TEST_F(SessionTest, NamedFilesReportInjectedFailuresOnStandardError) {
    testing::writeText(dir_.file("pic.txt"), "abc");
    const ConversionFiles named{"pic.txt", "board.brd", std::nullopt};
    struct Case {
        const char* name;
        bool boardThere;
        std::vector<Fault> faults;
        std::string errors;
    };
    const Case cases[] = {
        {"a tile that cannot be written",
         false,
         {{Call::Write, 10, EIO}},
         "karvelo: board.brd: Input/output error\n"},
        {"the same over a board",
         true,
         {{Call::Write, 10, EIO}},
         "karvelo: board.brd: Input/output error\n"},
        {"no room for the new board",
         false,
         {{Call::CreateUnnamed, 1, ENOSPC}},
         "karvelo: board.brd: No space left on device\n"},
        {"no room for the new board under a temporary name",
         false,
         {{Call::CreateUnnamed, 1, EOPNOTSUPP}, {Call::CreateNew, 1, ENOSPC}},
         "karvelo: board.brd: No space left on device\n"},
        {"the new board cannot be named",
         true,
         {{Call::LinkUnnamed, 1, EMLINK}},
         "karvelo: board.brd: Too many links\n"},
        {"the folder is read-only",
         true,
         {{Call::CreateUnnamed, 1, EROFS}},
         "karvelo: .: Read-only file system\n"},
        {"the board's permissions cannot be kept",
         true,
         {{Call::SetPermissions, 1, EPERM}},
         "karvelo: board.brd: Operation not permitted\n"},
        // The only close before the picture and the template are closed.
        {"closing the new board fills the disk",
         false,
         {{Call::Close, 1, ENOSPC}},
         "karvelo: board.brd: No space left on device\n"},
        // After the check of the board that is there.
        {"the same over a board",
         true,
         {{Call::Close, 2, EDQUOT}},
         "karvelo: board.brd: Disk quota exceeded\n"},
        {"the new board cannot take BOARD's name",
         true,
         {{Call::Rename, 1, EACCES}},
         "karvelo: board.brd: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_.file("board.brd"));
        if (c.boardThere) testing::writeText(dir_.file("board.brd"), "the old board");
        errors_.clear();
        FaultyFileServices files(c.faults);
        EXPECT_EQ(run(files, nullptr, named), 1);
        EXPECT_EQ(errors_, c.errors);
        EXPECT_TRUE(terminal_.frames().empty());
        EXPECT_EQ(testing::readText(dir_.file("board.brd")),
                  c.boardThere ? "the old board" : "(missing)");
        for (const std::string& name : testing::fileNames(dir_.path())) {
            EXPECT_FALSE(name.starts_with(".karvelo-")) << name;
        }
    }
}

// The checks of the picture and the template go through the host's file
// services: a device error while opening either is its code, named for the
// file, and no board file is made.
TEST_F(SessionTest, NamedFilesReportFailuresWhileCheckingThePictureAndTheTemplate) {
    testing::writeText(dir_.file("pic.txt"), "abc");
    const ConversionFiles named{"pic.txt", "board.brd", std::nullopt};
    struct Case {
        Fault fault;
        std::string errors;
    };
    const Case cases[] = {
        {Fault{Call::Open, 1, EIO}, "karvelo: pic.txt: Input/output error\n"},
        {Fault{Call::Open, 2, EIO}, "karvelo: out.brd: Input/output error\n"},
        {Fault{Call::Status, 1, EIO}, "karvelo: pic.txt: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        errors_.clear();
        FaultyFileServices files(c.fault);
        EXPECT_EQ(run(files, nullptr, named), 1);
        EXPECT_EQ(errors_, c.errors);
        EXPECT_FALSE(std::filesystem::exists(dir_.file("board.brd")));
    }
}

// Each step of the command-line form's conversion, failing, names its own
// file: every file here has a name of its own, so a step that named the file
// of another step fails its row. A failing command is an interpreter that
// fails TYPE or COPY as karvelo-command reports a failure (the code, the
// host's error, the position of the name at fault), or that copies nothing.
TEST_F(SessionTest, AFailingStepNamesItsOwnFile) {
    testing::writeText(dir_.file("pic.txt"), "abc");
    std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("tpl.brd"));
    std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("old.txt"));
    testing::writeText(dir_.file("notes.txt"), "notes");
    const std::string interpreter = dir_.file("interpreter.sh");
    struct Case {
        const char* step;
        ConversionFiles files;
        std::vector<Fault> faults;
        // The interpreter's script for the command it fails ("TYPE" or
        // "COPY"), or none for karvelo-command itself.
        const char* failedCommand = nullptr;
        const char* failure = "";
        bool noInterpreter = false;
        bool noTemplateHere = false;
        std::string concerned = {};
        const char* message = "No such file or directory";
    };
    const Case cases[] = {
        {.step = "the picture is missing",
         .files = {"gone.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .concerned = "gone.txt"},
        {.step = "the named template is missing",
         .files = {"pic.txt", "board.brd", "gone.brd"},
         .faults = {},
         .concerned = "gone.brd"},
        {.step = "there is no template at all",
         .files = {"pic.txt", "board.brd", std::nullopt},
         .faults = {},
         .noTemplateHere = true,
         .concerned = "out.brd"},
        {.step = "the picture is a board",
         .files = {"old.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .concerned = "old.txt",
         .message = "is a board, not a picture (are PICTURE and BOARD swapped?)"},
        {.step = "BOARD is plainly no board",
         .files = {"pic.txt", "notes.txt", "tpl.brd"},
         .faults = {},
         .concerned = "notes.txt",
         .message = "is not a board, and is not replaced (are PICTURE and BOARD swapped?)"},
        {.step = "the window is past the picture",
         .files = {"pic.txt", "board.brd", "tpl.brd", PictureChoice{.top = 2}},
         .faults = {},
         .concerned = "pic.txt",
         .message = "the picture is 25 rows high; --top can only be 1"},
        {.step = "the board's folder is missing",
         .files = {"pic.txt", "gone/board.brd", "tpl.brd"},
         .faults = {},
         .concerned = "gone/board.brd"},
        {.step = "the board's folder refuses the new board",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {{Call::CreateUnnamed, 1, EROFS}},
         .concerned = ".",
         .message = "Read-only file system"},
        {.step = "the interpreter cannot start",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .noInterpreter = true,
         .concerned = interpreter},
        {.step = "TYPE fails on the picture",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .failedCommand = "TYPE",
         .failure = "printf '57 5 0\\n' >/dev/fd/$KARVELO_COMMAND_REPORT; exit 57",
         .concerned = "pic.txt",
         .message = "Input/output error"},
        {.step = "TYPE fails naming no file",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .failedCommand = "TYPE",
         .failure = "exit 57",
         .concerned = interpreter,
         .message = "TYPE exited with status 57"},
        {.step = "COPY fails on the template",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .failedCommand = "COPY",
         .failure = "printf '57 5 0\\n' >/dev/fd/$KARVELO_COMMAND_REPORT; exit 57",
         .concerned = "tpl.brd",
         .message = "Input/output error"},
        {.step = "COPY fails on the board",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .failedCommand = "COPY",
         .failure = "printf '61 28 1\\n' >/dev/fd/$KARVELO_COMMAND_REPORT; exit 61",
         .concerned = "board.brd",
         .message = "No space left on device"},
        {.step = "COPY claims work it did not do",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {},
         .failedCommand = "COPY",
         .failure = "exit 0",
         .concerned = interpreter,
         .message = "COPY did not copy the template to the board"},
        {.step = "a tile cannot be written",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {{Call::Write, 10, EIO}},
         .concerned = "board.brd",
         .message = "Input/output error"},
        {.step = "a tile cannot be written for standard output",
         .files = {"pic.txt", "-", "tpl.brd"},
         .faults = {{Call::Write, 10, EIO}},
         .concerned = "standard output",
         .message = "Input/output error"},
        {.step = "the board's close fails",
         .files = {"pic.txt", "board.brd", "tpl.brd"},
         .faults = {{Call::Close, 1, ENOSPC}},
         .concerned = "board.brd",
         .message = "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        std::filesystem::remove(dir_.file("board.brd"));
        if (c.noTemplateHere) std::filesystem::remove(dir_.file("out.brd"));
        std::string comspec;
        if (c.noInterpreter) {
            comspec = "COMSPEC=" + interpreter;
            std::filesystem::remove(interpreter);
        } else if (c.failedCommand != nullptr) {
            comspec = "COMSPEC=" + interpreter;
            testing::writeText(
                interpreter, std::string("#!/bin/sh\ncase \"$2\" in ") + c.failedCommand + "*) " +
                                 c.failure + ";; esac\nexec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
            std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
        }
        errors_.clear();
        FaultyFileServices files(c.faults);
        EXPECT_EQ(run(files, comspec.empty() ? nullptr : comspec.c_str(), c.files), 1);
        EXPECT_EQ(errors_, failureLine(c.concerned, c.message));
        if (c.noTemplateHere) std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
    }
}

// The board is the one file still open at the end after a failed step: a
// close that fails there names the board, not the file of the step that
// failed before it. The board here is a device, written in place.
TEST_F(SessionTest, AFailedCloseAtTheEndNamesTheBoard) {
    testing::writeText(dir_.file("pic.txt"), "abc");
    std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("tpl.brd"));
    const std::string interpreter = dir_.file("interpreter.sh");
    testing::writeText(interpreter,
                       "#!/bin/sh\ncase \"$2\" in COPY*) "
                       "printf '57 5 0\\n' >/dev/fd/$KARVELO_COMMAND_REPORT; exit 57;; esac\n"
                       "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
    std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
    const std::string comspec = "COMSPEC=" + interpreter;
    FaultyFileServices files(Fault{Call::Close, 1, EIO, true});
    EXPECT_EQ(run(files, comspec.c_str(), ConversionFiles{"pic.txt", "/dev/null", "tpl.brd"}), 1);
    EXPECT_EQ(errors_, failureLine("tpl.brd", "Input/output error") +
                           failureLine("/dev/null", "Input/output error"));
}

}  // namespace
}  // namespace karvelo
