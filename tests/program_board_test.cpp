// The built karvelo and the board it writes: the file checked is the file
// written, whatever happens to the names meanwhile (widened by a slow
// interpreter); runs on one board at once leave one run's board, whole; a
// full disk and the file size limit; names as Linux users have them, and
// messages in their words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/board_file.h"
#include "support/program_folder.h"

namespace karvelo {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::readBytes;
using testing::readText;
using testing::writeBytes;
using testing::writeText;

const std::string kOldBoard = "the board that was there";

// Returns once the process `pid` waits for a lock on a file (the host's
// list of locks shows it blocked), or after ten seconds; where the host
// shows no list, after a second.
void waitUntilWaitingForALock(pid_t pid) {
    const std::string blocked = " " + std::to_string(pid) + " ";
    for (int i = 0; i < 200; ++i) {
        std::ifstream locks("/proc/locks");
        if (!locks) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return;
        }
        for (std::string line; std::getline(locks, line);) {
            if (line.find("->") != std::string::npos && line.find(blocked) != std::string::npos) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class ProgramBoard : public testing::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        writeText(dir_.file("pic.ans"), "\xdb\xdb the picture");
    }

    // An interpreter that runs `before` (a shell command in the run's
    // folder) when the command text starts with `command`, then does the
    // command: a slow one widens the time between the check and the use.
    std::string slowInterpreter(const std::string& command, const std::string& before) {
        const std::string script = dir_.file("slow.sh");
        writeText(script, "#!/bin/sh\ncase \"$2\" in " + command + "*) " + before +
                              ";; esac\nexec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
        ::chmod(script.c_str(), 0755);
        return script;
    }

    // The board a conversion of `picture` makes, by the command-line form.
    std::vector<std::uint8_t> boardOf(const std::string& picture) {
        EXPECT_EQ(convertNamed({picture, "reference.brd"}).exitStatus, 0);
        std::vector<std::uint8_t> board = readBytes(dir_.file("reference.brd"));
        std::filesystem::remove(dir_.file("reference.brd"));
        return board;
    }
};

// While the interpreter is slow to start COPY, the board's name is made a
// link to the picture: the board was opened and checked before, and COPY
// and the tiles go into it, never into the picture. Made so before the board
// is opened (while TYPE runs), it is refused as the picture.
TEST_F(ProgramBoard, ABoardNameTurnedIntoTheLinkToThePictureNeverReachesIt) {
    const std::string picture = readText(dir_.file("pic.ans"));
    const std::string swap = "rm -f b.brd; ln -s pic.ans b.brd; sleep 0.2";
    for (const std::string command : {"COPY", "TYPE"}) {
        SCOPED_TRACE(command);
        ProgramRun run;
        run.setEnvironment = {{"COMSPEC", slowInterpreter(command, swap)}};
        std::filesystem::remove(dir_.file("b.brd"));
        writeText(dir_.file("b.brd"), kOldBoard);
        const ProgramResult dialogue = convert("pic.ans\nb.brd\n", run);
        EXPECT_TRUE(readText(dir_.file("pic.ans")) == picture) << "the picture was written";
        if (command == "COPY") {
            EXPECT_NE(dialogue.output.find("Conversion successful."), std::string::npos)
                << dialogue.output;
        } else {
            EXPECT_NE(dialogue.output.find("Error, aborting. [ 55 ]"), std::string::npos)
                << dialogue.output;
        }

        std::filesystem::remove(dir_.file("b.brd"));
        writeText(dir_.file("b.brd"), kOldBoard);
        const ProgramResult named = convertNamed({"pic.ans", "b.brd"}, run);
        EXPECT_TRUE(readText(dir_.file("pic.ans")) == picture) << "the picture was written";
        expectNoTemporary(dir_.path());
        if (command == "COPY") {
            // The new board replaces the link, which is BOARD's name.
            EXPECT_EQ(named.exitStatus, 0) << named.errors;
            EXPECT_FALSE(std::filesystem::is_symlink(dir_.file("b.brd")));
            EXPECT_EQ(testing::boardProblem(readBytes(dir_.file("b.brd"))), "");
        } else {
            EXPECT_EQ(named.exitStatus, 1);
            EXPECT_EQ(named.errors, "karvelo: b.brd: the board would overwrite the picture\n");
        }
    }
}

// The picture replaced by another file while the interpreter is slow to
// start TYPE: the picture that was checked is the one shown.
TEST_F(ProgramBoard, APictureReplacedAfterTheCheckIsNotTheOneShown) {
    writeText(dir_.file("other.ans"), "\xb0\xb0 another picture");
    const std::vector<std::uint8_t> expected = boardOf("pic.ans");
    ASSERT_NE(expected, boardOf("other.ans"));
    ProgramRun run;
    run.setEnvironment = {
        {"COMSPEC", slowInterpreter("TYPE", "mv pic.ans kept.ans; cp other.ans pic.ans")}};
    const ProgramResult named = convertNamed({"pic.ans", "b.brd"}, run);
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    EXPECT_TRUE(readBytes(dir_.file("b.brd")) == expected) << "another picture was shown";
}

// Twenty runs writing one board at once, each from a picture of its own,
// the interpreter slow to copy: the board is one successful run's board,
// whole. The command-line form's runs all succeed, each renaming a whole
// board over BOARD once no other run holds it. The dialogue's runs try for
// each other's lock a while; one that does not get it in time fails with 70
// and writes nothing.
TEST_F(ProgramBoard, TwentyRunsOnOneBoardLeaveOneRunsBoardWhole) {
    constexpr int kRuns = 20;
    std::vector<std::vector<std::uint8_t>> boards;
    for (int i = 0; i < kRuns; ++i) {
        const std::string name = "pic" + std::to_string(i) + ".ans";
        // Every cell of a run's board differs from every other run's.
        writeText(dir_.file(name), std::string(1900, static_cast<char>('A' + i)));
        boards.push_back(boardOf(name));
    }
    // The interpreter waits before and after copying, so that the runs'
    // copies and tiles would cross.
    const std::string slow = slowInterpreter(
        "COPY", "sleep 0.02; '" KARVELO_COMMAND_BINARY "' \"$@\"; s=$?; sleep 0.05; exit $s");
    for (const bool dialogue : {true, false}) {
        SCOPED_TRACE(dialogue ? "dialogue" : "command line");
        std::filesystem::remove(dir_.file("shared.brd"));
        std::vector<std::thread> runs;
        std::vector<ProgramResult> results(kRuns);
        for (int i = 0; i < kRuns; ++i) {
            runs.emplace_back([&, i] {
                ProgramRun run;
                run.setEnvironment = {{"COMSPEC", slow}};
                const std::string picture = "pic" + std::to_string(i) + ".ans";
                results[static_cast<std::size_t>(i)] =
                    dialogue ? convert(picture + "\nshared.brd\n", run)
                             : convertNamed({picture, "shared.brd"}, run);
            });
        }
        for (std::thread& run : runs) run.join();
        std::vector<bool> succeeded;
        for (const ProgramResult& result : results) {
            EXPECT_EQ(result.exitStatus, 0) << result.errors;
            succeeded.push_back(!dialogue ||
                                result.output.find("Conversion successful.") != std::string::npos);
            if (!succeeded.back()) {
                EXPECT_NE(result.output.find("Error, aborting. [ 70 ]"), std::string::npos)
                    << result.output;
            }
        }
        const std::vector<std::uint8_t> shared = readBytes(dir_.file("shared.brd"));
        int matches = 0;
        for (std::size_t i = 0; i < boards.size(); ++i) {
            matches += succeeded[i] && boards[i] == shared ? 1 : 0;
        }
        EXPECT_EQ(matches, 1) << "the board is none of the successful runs' boards";
        expectNoTemporary(dir_.path());
    }
}

// A dialogue that finds the board locked by another run tries for it a
// short while, and writes it once the lock is gone.
TEST_F(ProgramBoard, TheDialogueWaitsBrieflyForABoardLockedByAnotherRun) {
    writeText(dir_.file("b.brd"), kOldBoard);
    const int held = ::open(dir_.file("b.brd").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ProgramRun run;
    std::string whileLocked;
    run.whileRunning = [&](pid_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        whileLocked = readText(dir_.file("b.brd"));
        ::flock(held, LOCK_UN);
    };
    const ProgramResult result = convert("pic.ans\nb.brd\n", run);
    ::close(held);
    EXPECT_TRUE(whileLocked == kOldBoard) << "written while another run held the lock";
    EXPECT_NE(result.output.find("Conversion successful."), std::string::npos) << result.output;
    EXPECT_EQ(testing::boardProblem(readBytes(dir_.file("b.brd"))), "");
}

// BOARD is written through its links, as cp writes: through a link to a
// regular file, or a chain of them, the file it names is replaced whole in
// its own folder, keeping its permissions, and the link stays; standard
// output's names (the process table's, and a link to it as /dev/stdout is,
// but of the test's own, which a fault would not cost the system) write the
// board where the shell sent it, and are checked as any board is; a
// dangling link is refused, and nothing is made.
TEST_F(ProgramBoard, ABoardThatIsALinkIsWrittenThroughIt) {
    const std::vector<std::uint8_t> expected = boardOf("pic.ans");
    std::filesystem::create_directory(dir_.file("boards"));
    const std::string real = dir_.file("boards/real.brd");
    std::filesystem::create_symlink("boards/real.brd", dir_.file("link.brd"));
    std::filesystem::create_symlink("link.brd", dir_.file("chain.brd"));
    for (const char* name : {"link.brd", "chain.brd"}) {
        SCOPED_TRACE(name);
        writeText(real, kOldBoard);
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
        const ProgramResult named = convertNamed({"pic.ans", name});
        EXPECT_EQ(named.exitStatus, 0) << named.errors;
        EXPECT_TRUE(std::filesystem::is_symlink(dir_.file(name))) << "the link was replaced";
        EXPECT_TRUE(readBytes(real) == expected) << "not the picture's board";
        EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
        expectNoTemporary();
        expectNoTemporary(dir_.file("boards"));
    }

    const auto throughShell = [this](const std::string& redirected) {
        ProgramRun run;
        run.arguments = {"/bin/sh", "-c", "exec \"$0\" " + redirected, KARVELO_BINARY};
        run.separateErrors = true;
        return start(std::move(run));
    };
    std::filesystem::create_symlink("/proc/self/fd/1", dir_.file("stdout"));
    for (const char* name : {"stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        writeText(dir_.file("f.brd"), kOldBoard);
        const auto inode = [this] {
            struct stat status {};
            EXPECT_EQ(::stat(dir_.file("f.brd").c_str(), &status), 0);
            return status.st_ino;
        };
        const ino_t before = inode();
        const ProgramResult named = throughShell(std::string("pic.ans ") + name + " > f.brd");
        EXPECT_EQ(named.exitStatus, 0) << named.errors;
        EXPECT_TRUE(readBytes(dir_.file("f.brd")) == expected) << "not the picture's board";
        EXPECT_EQ(inode(), before) << "the shell's file was replaced, not written";
        EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("stdout"))) << "the link was replaced";
    }
    const std::string picture = readText(dir_.file("pic.ans"));
    const ProgramResult intoPicture = throughShell("pic.ans stdout >> pic.ans");
    EXPECT_EQ(intoPicture.exitStatus, 1);
    EXPECT_EQ(intoPicture.errors, "karvelo: stdout: the board would overwrite the picture\n");
    EXPECT_TRUE(readText(dir_.file("pic.ans")) == picture) << "the picture was written";

    std::filesystem::create_symlink("boards/missing.brd", dir_.file("dangling.brd"));
    const ProgramResult dangling = convertNamed({"pic.ans", "dangling.brd"});
    EXPECT_EQ(dangling.exitStatus, 1);
    EXPECT_EQ(dangling.errors, "karvelo: dangling.brd: not writing through dangling symlink\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("dangling.brd")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("boards/missing.brd")));
    expectNoTemporary();
    expectNoTemporary(dir_.file("boards"));
}

// Run by root over a board that another user owns, the new board keeps its
// owner and group as well as its permissions.
TEST_F(ProgramBoard, RootKeepsTheOwnerOfAnotherUsersBoard) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root writes a board that another user owns";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody";
    const std::string board = dir_.file("b.brd");
    writeText(board, kOldBoard);
    ASSERT_EQ(::chown(board.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(board.c_str(), 0604), 0);
    const ProgramResult named = convertNamed({"pic.ans", "b.brd"});
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    struct stat status {};
    ASSERT_EQ(::stat(board.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody->pw_uid);
    EXPECT_EQ(status.st_gid, nobody->pw_gid);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(testing::boardProblem(readBytes(board)), "");
}

// A dialogue that finds the board held by another run for longer does not
// wait without end: it fails with 70, DOS's code for a file another program
// holds, and leaves the board as it was. A device is never held.
TEST_F(ProgramBoard, TheDialogueRefusesABoardThatAnotherRunKeepsHolding) {
    writeText(dir_.file("b.brd"), kOldBoard);
    const int held = ::open(dir_.file("b.brd").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult result = convert("pic.ans\nb.brd\n");
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(held);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("Error, aborting. [ 70 ]"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Conversion successful."), std::string::npos);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(readText(dir_.file("b.brd")), kOldBoard);

    // A device is every program's: a lock another holds on it is no hold.
    const int device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    ASSERT_EQ(::flock(device, LOCK_EX), 0);
    const ProgramResult onDevice = convert("pic.ans\n/dev/null\n");
    ::close(device);
    EXPECT_NE(onDevice.output.find("Conversion successful."), std::string::npos) << onDevice.output;
}

// A dialogue that waits for the lock of a board over which the run that
// held it renames a new file (as the command-line form does) writes the
// new file that the name now names, not the one it was renamed off.
TEST_F(ProgramBoard, TheDialogueWritesTheBoardThatTheNameNamesOnceItHasTheLock) {
    writeText(dir_.file("b.brd"), kOldBoard);
    const int held = ::open(dir_.file("b.brd").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ProgramRun run;
    run.whileRunning = [&](pid_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writeText(dir_.file("renamed.brd"), "the board renamed over it");
        std::filesystem::rename(dir_.file("renamed.brd"), dir_.file("b.brd"));
        ::close(held);
    };
    const ProgramResult result = convert("pic.ans\nb.brd\n", run);
    EXPECT_NE(result.output.find("Conversion successful."), std::string::npos) << result.output;
    EXPECT_TRUE(readBytes(dir_.file("b.brd")) == boardOf("pic.ans"))
        << readText(dir_.file("b.brd"));
}

// While a dialogue writes b.brd (its interpreter slow to copy), another run
// on b.brd waits for it, saying so once: the command-line form renames its
// board over b.brd only once the dialogue's is written, and --show and
// --png of b.brd show the dialogue's board whole.
TEST_F(ProgramBoard, RunsOnABoardThatADialogueIsWritingWaitForIt) {
    writeText(dir_.file("p2.ans"), "\xb1\xb1 another picture");
    const std::vector<std::uint8_t> dialogueBoard = boardOf("pic.ans");
    const std::vector<std::uint8_t> otherBoard = boardOf("p2.ans");
    writeBytes(dir_.file("reference.brd"), dialogueBoard);
    const std::string shownBoard = convertNamed({"--show", "reference.brd"}).output;
    ASSERT_EQ(convertNamed({"--png", "reference.png", "reference.brd"}).exitStatus, 0);
    const std::string waitLine = "karvelo: b.brd: waiting for another run to finish with it\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"command line", {"p2.ans", "b.brd"}},
        {"--show", {"--show", "b.brd"}},
        {"--png", {"--png", "b.png", "b.brd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_.file("copying"));
        writeText(dir_.file("b.brd"), kOldBoard);
        ProgramRun dialogue;
        dialogue.setEnvironment = {
            {"COMSPEC", slowInterpreter("COPY", "echo copying > copying; sleep 1.5")}};
        ProgramResult other;
        dialogue.whileRunning = [&](pid_t) {
            ASSERT_TRUE(testing::waitForFile(dir_.file("copying")));
            other = convertNamed(c.arguments);
        };
        const ProgramResult first = convert("pic.ans\nb.brd\n", dialogue);
        EXPECT_NE(first.output.find("Conversion successful."), std::string::npos) << first.output;
        EXPECT_EQ(other.exitStatus, 0) << other.errors;
        EXPECT_EQ(other.errors, waitLine);
        if (c.arguments[0] == "p2.ans") {
            EXPECT_TRUE(readBytes(dir_.file("b.brd")) == otherBoard) << "not the later run's board";
        } else if (c.arguments[0] == "--show") {
            EXPECT_TRUE(other.output == shownBoard) << other.output;
        } else {
            EXPECT_TRUE(readBytes(dir_.file("b.png")) == readBytes(dir_.file("reference.png")));
        }
        expectNoTemporary();
    }
}

// The command-line form's wait for a board another run holds, --png's for
// an image and --show's for a board to read end with Ctrl-C: by SIGINT,
// with the file as it was.
TEST_F(ProgramBoard, CtrlCEndsTheWaitForAHeldFile) {
    writeText(dir_.file("shown.ans"), "x");
    struct Case {
        std::string held;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"b.brd", {"pic.ans", "b.brd"}},
        {"b.png", {"--png", "b.png", "shown.ans"}},
        {"b.brd", {"--show", "b.brd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        // An image that is there is a PNG image, or it would not be replaced.
        const std::string old = c.held.ends_with(".png") ? "\x89PNG\r\n\x1a\nold" : kOldBoard;
        writeText(dir_.file(c.held), old);
        const int held = ::open(dir_.file(c.held).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        ProgramRun run;
        run.whileRunning = [](pid_t program) {
            waitUntilWaitingForALock(program);
            ::kill(program, SIGINT);
        };
        const ProgramResult result = convertNamed(c.arguments, run);
        ::close(held);
        EXPECT_EQ(result.signal, SIGINT);
        EXPECT_EQ(result.errors,
                  "karvelo: " + c.held + ": waiting for another run to finish with it\n");
        EXPECT_EQ(readText(dir_.file(c.held)), old);
        expectNoTemporary();
    }
}

// A full disk under an existing board (a small file system of its own,
// filled up): the command-line form leaves the old board as it was.
TEST_F(ProgramBoard, AFullDiskKeepsTheOldBoard) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::filesystem::path disk = dir_.path() / "disk";
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    const std::string board = (disk / "b.brd").string();
    writeText(board, std::string(4674, 'O'));
    {
        // Fill what is left.
        const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        while (::write(filler, block.data(), 1) > 0) {
        }
        ::close(filler);
    }
    const ProgramResult named = convertNamed({"pic.ans", board});
    EXPECT_EQ(named.exitStatus, 1);
    EXPECT_EQ(named.errors, "karvelo: " + board + ": No space left on device\n");
    EXPECT_TRUE(readText(board) == std::string(4674, 'O')) << "the old board was changed";
    expectNoTemporary(disk);
    ::umount(disk.c_str());
}

// A file size limit (ulimit -f) below the board: a write past it is a full
// disk, in COPY (a template larger than the limit) and in the tiles (a
// small template): the dialogue's error line with 61 and status 0, the
// command-line form's line and BOARD as it was. Nothing is killed.
TEST_F(ProgramBoard, TheFileSizeLimitIsAFullDisk) {
    const std::string small = std::string(100, 't');
    writeText(dir_.file("small.brd"), small);
    struct Case {
        const char* name;
        long limit;
        bool smallTemplate;
    };
    const Case cases[] = {{"in COPY", 2000, false}, {"in the tiles", 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_.file(c.name);
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(dir_.file("pic.ans"), folder + "/pic.ans");
        if (c.smallTemplate) {
            writeText(folder + "/out.brd", small);
        } else {
            std::filesystem::copy_file(dir_.file("out.brd"), folder + "/out.brd");
        }
        ProgramRun run;
        run.folder = folder;
        run.fileSizeLimit = c.limit;
        const ProgramResult dialogue = convert("pic.ans\nd.brd\n", run);
        EXPECT_EQ(dialogue.exitStatus, 0);
        EXPECT_EQ(dialogue.signal, 0);
        EXPECT_NE(dialogue.output.find("Error, aborting. [ 61 ]"), std::string::npos)
            << dialogue.output;
        // What was written before the limit stays.
        EXPECT_EQ(readBytes(folder + "/d.brd").size(), static_cast<std::size_t>(c.limit));

        writeText(folder + "/b.brd", kOldBoard);
        const ProgramResult named = convertNamed({"pic.ans", "b.brd"}, run);
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(named.errors, "karvelo: b.brd: File too large\n");
        EXPECT_EQ(readText(folder + "/b.brd"), kOldBoard);
        expectNoTemporary(folder);
    }
}

// The command-line form takes any name the file system takes: two dots, 200
// characters, a command line far longer than the interpreter's, the DOS
// name rules' refused characters, a backslash and a drive letter as plain
// characters.
TEST_F(ProgramBoard, AnyNameTheFileSystemTakesWorksOnTheCommandLine) {
    const std::string longPicture = std::string(150, 'p') + ".picture.ans";
    writeText(dir_.file(longPicture), readText(dir_.file("pic.ans")));
    const std::vector<std::uint8_t> expected = boardOf("pic.ans");
    const std::string names[] = {
        "castle.ans.brd", std::string(196, 'b') + ".brd", "a;b+c=d[e].brd", "back\\slash.brd",
        "C:drive.brd",    "\xc3\xa9t\xc3\xa9.brd",        "-dash.brd",
    };
    for (const std::string& board : names) {
        SCOPED_TRACE(board);
        const ProgramResult named = convertNamed({"--", longPicture, board});
        EXPECT_EQ(named.exitStatus, 0) << named.errors;
        EXPECT_TRUE(readBytes(dir_.file(board)) == expected) << "not the picture's board";
    }
    EXPECT_EQ(std::string(196, 'b').size() + 4, 200u);
    expectNoTemporary(dir_.path());
}

// The command-line form's failures say what the system said, naming the
// file at fault; a name that holds control characters is quoted with them
// escaped, so that nothing reaches the terminal raw.
TEST_F(ProgramBoard, MessagesInTheSystemsWords) {
    std::filesystem::create_directory(dir_.file("folder.brd"));
    ASSERT_EQ(::mkfifo(dir_.file("fifo.brd").c_str(), 0666), 0);
    std::filesystem::create_directory(dir_.file("closed"));
    writeText(dir_.file("closed/open.brd"), kOldBoard);
    ::chmod(dir_.file("closed/open.brd").c_str(), 0666);
    ::chmod(dir_.file("closed").c_str(), 0555);
    std::filesystem::create_symlink("closed/open.brd", dir_.file("into-closed.brd"));
    struct Case {
        std::vector<std::string> arguments;
        std::string errors;
        bool asOtherUser = false;
    };
    const Case cases[] = {
        {{"nothere.ans", "b.brd"}, "karvelo: nothere.ans: No such file or directory\n"},
        {{"pic.ans", "no/such/b.brd"}, "karvelo: no/such/b.brd: No such file or directory\n"},
        {{"pic.ans", "folder.brd"}, "karvelo: folder.brd: Is a directory\n"},
        {{"folder.brd", "b.brd"}, "karvelo: folder.brd: Is a directory\n"},
        {{"pic.ans", "fifo.brd"}, "karvelo: fifo.brd: Illegal seek\n"},
        {{"pic.ans", "/dev/full"}, "karvelo: /dev/full: No space left on device\n"},
        {{"pic.ans", "pic.ans"}, "karvelo: pic.ans: the board would overwrite the picture\n"},
        {{"pic.ans", "out.brd"}, "karvelo: out.brd: the board would overwrite the template\n"},
        // The folder that may not be written to is named, not the board.
        {{"pic.ans", "closed/b.brd"}, "karvelo: closed: Permission denied\n", true},
        {{"pic.ans", "into-closed.brd"}, "karvelo: closed: Permission denied\n", true},
        {{"pic\x1b]2;PWNED\a.ans", "b.brd"},
         "karvelo: 'pic'$'\\033'']2;PWNED'$'\\a''.ans': No such file or directory\n"},
        {{"pic.ans", "no/x\x1b[2J.brd"},
         "karvelo: 'no/x'$'\\033''[2J.brd': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        // Without root the run is the user's own, who may not write there
        // either; with root it is another user's, where one can run it.
        if (c.asOtherUser && ::geteuid() == 0 && !testing::otherUserCanRun()) {
            std::cout << "[ NOTE     ] left out: another user cannot reach " KARVELO_BINARY "\n";
            continue;
        }
        ProgramRun run;
        run.asOtherUser = c.asOtherUser;
        const ProgramResult named = convertNamed(c.arguments, run);
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(named.errors, c.errors);
        EXPECT_EQ(named.output, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
    EXPECT_EQ(readText(dir_.file("closed/open.brd")), kOldBoard);
    expectNoTemporary(dir_.path());
    expectNoTemporary(dir_.file("closed"));

    // The dialogue keeps its codes: a FIFO is no file that can be a board.
    const ProgramResult dialogue = convert("pic.ans\nfifo.brd\n");
    EXPECT_NE(dialogue.output.find("Error, aborting. [ 75 ]"), std::string::npos)
        << dialogue.output;
}

// --help and --version take nothing else.
TEST_F(ProgramBoard, HelpAndVersionStandAlone) {
    for (const char* option : {"--help", "--version"}) {
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{option, "extra"},
                                                          {option, "--show", "x.brd"},
                                                          {"a.ans", option}}) {
            const ProgramResult result = convertNamed(arguments);
            EXPECT_EQ(result.exitStatus, 2) << option;
            EXPECT_EQ(result.output, "");
            EXPECT_TRUE(result.errors.starts_with("karvelo: " + std::string(option) +
                                                  " takes no other argument: '"))
                << result.errors;
        }
    }
}

}  // namespace
}  // namespace karvelo
