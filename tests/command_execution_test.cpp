// runCommand and its helpers, with the real karvelo-command as the
// interpreter and a console that records what it was given.
#include "dos/command_execution.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/run_error.h"
#include "support/raised_code.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

namespace fs = std::filesystem;

using testing::raisedCode;

// What the console was given, in order: "release", "reclaim" and one "output"
// per piece of output, whose bytes are gathered in `output`.
class RecordingConsole : public CommandConsole {
public:
    void releaseScreen() override { events.push_back("release"); }
    void commandOutput(std::span<const std::uint8_t> bytes) override {
        // Neighbouring pieces count as one event, because how a pipe's bytes are split between
        // reads is not fixed. A second "output" appears only when another event came between.
        if (events.empty() || events.back() != "output") events.push_back("output");
        largestPiece = std::max(largestPiece, bytes.size());
        output.append(bytes.begin(), bytes.end());
    }
    void reclaimScreen() override { events.push_back("reclaim"); }

    std::vector<std::string> events;
    std::string output;
    std::size_t largestPiece = 0;
};

// Any call of commandOutput, even with no bytes, would add an "output" event, so this sequence
// also proves that the console was never called with output.
const std::vector<std::string> kQuiet{"release", "reclaim"};
const std::vector<std::string> kWithOutput{"release", "output", "reclaim"};

// ---------------------------------------------------------------------------
// The interpreter path

TEST(InterpreterPath, TakesTheFirstExactComspecEntry) {
    struct Row {
        const char* name;
        std::vector<const char*> environment;
        std::string expected;
    };
    const Row rows[] = {
        {"no entries", {}, "default"},
        {"no COMSPEC", {"PATH=/bin", "HOME=/root"}, "default"},
        {"COMSPEC", {"PATH=/bin", "COMSPEC=/opt/cmd"}, "/opt/cmd"},
        {"first of two", {"COMSPEC=/one", "COMSPEC=/two"}, "/one"},
        {"lower case is another name", {"comspec=/lower", "Comspec=/mixed"}, "default"},
        {"longer name", {"COMSPECX=/x", "XCOMSPEC=/y"}, "default"},
        {"without '='", {"COMSPEC"}, "default"},
        {"empty value, as if unset", {"COMSPEC="}, "default"},
        {"empty value first", {"COMSPEC=", "COMSPEC=/two"}, "default"},
        {"value kept as it is", {"COMSPEC=C:\\COMMAND.COM =x"}, "C:\\COMMAND.COM =x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<const char*> environment = row.environment;
        environment.push_back(nullptr);
        EXPECT_EQ(interpreterPath(environment.data(), "default"), row.expected);
    }
}

// Beside the program first (the build tree), then the installed place off
// the PATH, relative to the program's folder.
TEST(InterpreterFor, LooksBesideTheProgramThenInTheInstalledFolder) {
    karvelo::testing::TempDir prefix;
    const fs::path bin = prefix.path() / "bin";
    const fs::path installed = prefix.path() / "lib" / "karvelo";
    fs::create_directories(bin);
    fs::create_directories(installed);
    const auto place = [](const fs::path& folder) {
        fs::copy_file(KARVELO_COMMAND_BINARY, folder / "karvelo-command");
    };
    const std::string beside = (bin / "karvelo-command").string();
    const std::string off = (installed / "karvelo-command").string();

    // The checks build on one another: nothing in place, then only the installed copy, then both,
    // then the one beside without its execute permission. Reordering them changes what each one
    // proves.
    EXPECT_EQ(interpreterFor(bin.string()), beside) << "neither: the one beside, to fail";
    place(installed);
    EXPECT_EQ(interpreterFor(bin.string()), off);
    EXPECT_EQ(interpreterFor(bin.string() + "/"), off);
    place(bin);
    EXPECT_EQ(interpreterFor(bin.string()), beside);
    fs::permissions(bin / "karvelo-command", fs::perms::owner_read);
    EXPECT_EQ(interpreterFor(bin.string()), off) << "one that cannot run is passed over";
    EXPECT_EQ(interpreterFor(""), "");
}

TEST(DefaultInterpreter, IsKarveloCommandBesideTheRunningProgram) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(fs::path(defaultInterpreter()), self.parent_path() / "karvelo-command");
}

// ---------------------------------------------------------------------------
// Running commands

// The program's own SIGINT handler while this lives: one that counts the
// interrupts that reach it. The handler before it is put back at its end.
class CountedInterrupts {
public:
    CountedInterrupts() {
        count_ = 0;
        struct sigaction counting {};
        counting.sa_handler = [](int) { count_ = count_ + 1; };
        sigemptyset(&counting.sa_mask);
        handler_ = counting.sa_handler;
        installed_ = ::sigaction(SIGINT, &counting, &original_) == 0;
    }
    CountedInterrupts(const CountedInterrupts&) = delete;
    CountedInterrupts& operator=(const CountedInterrupts&) = delete;
    ~CountedInterrupts() {
        if (installed_) ::sigaction(SIGINT, &original_, nullptr);
    }

    int count() const { return count_; }
    // Whether the counting handler is the program's SIGINT handler now.
    bool installed() const {
        struct sigaction now {};
        return installed_ && ::sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler == handler_;
    }

private:
    static inline volatile sig_atomic_t count_ = 0;
    struct sigaction original_ {};
    void (*handler_)(int) = nullptr;
    bool installed_ = false;
};

class RunCommand : public ::testing::Test {
protected:
    // Being inside the folder lets the commands name their files without a path, as in TYPE
    // pic.ans.
    void SetUp() override { into_.emplace(folder_); }
    void TearDown() override { into_.reset(); }

    void write(const fs::path& name, const std::string& bytes) {
        karvelo::testing::writeText((folder_ / name).string(), bytes);
    }
    std::string read(const fs::path& name) {
        return karvelo::testing::readText((folder_ / name).string());
    }
    std::set<std::string> files() { return karvelo::testing::fileNames(folder_); }
    // A shell script that stands in for the interpreter, to see what the
    // child is given.
    std::string script(const std::string& name, const std::string& body) {
        write(name, "#!/bin/sh\n" + body);
        // Without the execute permission the host would refuse to start the script, and the test
        // would see error 5 instead of the script's output.
        fs::permissions(folder_ / name, fs::perms::owner_all);
        return (folder_ / name).string();
    }

    RecordingConsole console_;
    const std::string interpreter_ = KARVELO_COMMAND_BINARY;
    karvelo::testing::TempDir scratch_;
    // The order of these members matters: folder_ takes its value from scratch_, and into_,
    // declared last, is destroyed before the folder it refers to.
    fs::path folder_ = scratch_.path();
    std::optional<karvelo::testing::ChangeDirectory> into_;
};

TEST_F(RunCommand, TextOf124CharactersRunsAnd125IsRefusedBeforeAnything) {
    const std::string prefix = "TYPE \"";
    // The prefix takes 6 characters and the closing quote 1, so at a limit of 124 the name gets
    // 117 and the whole text is exactly as long as allowed.
    const std::string name(kMaxCommandText - prefix.size() - 1, 'n');
    write(name, "fits");
    const std::string text = prefix + name + "\"";
    ASSERT_EQ(text.size(), kMaxCommandText);
    runCommand(text, console_, interpreter_);
    EXPECT_EQ(console_.events, kWithOutput);
    EXPECT_EQ(console_.output, "fits");

    RecordingConsole untouched;
    // One blank more is enough to be refused. The empty event list shows that the length is
    // checked before the screen is released, unlike a failure to start, which gives release and
    // reclaim.
    EXPECT_EQ(raisedCode([&] { runCommand(text + " ", untouched, interpreter_); }), 5);
    EXPECT_TRUE(untouched.events.empty());
}

TEST_F(RunCommand, DefaultInterpreterWhenTheEnvironmentHasNoComspec) {
    write("pic.ans", "picture");
    const char* const environment[] = {"PATH=/usr/bin:/bin", "TERM=dumb", nullptr};
    const std::string path = interpreterPath(environment, interpreter_);
    ASSERT_EQ(path, interpreter_);
    runCommand("TYPE pic.ans", console_, path);
    EXPECT_EQ(console_.output, "picture");
}

TEST_F(RunCommand, ComspecNamingOurInterpreterCopiedElsewhere) {
    fs::create_directory(folder_ / "bin dir");
    // Both the folder and the file name hold a blank, so the path must reach the host as one
    // piece, and the interpreter must work under another name.
    const fs::path copied = folder_ / "bin dir" / "my command";
    fs::copy_file(interpreter_, copied);
    write("pic.ans", "copied interpreter");
    const std::string entry = "COMSPEC=" + copied.string();
    const char* const environment[] = {"PATH=/bin", entry.c_str(), nullptr};
    // Were the COMSPEC entry overlooked, the fallback "unused" would be run instead and the
    // picture would not appear.
    runCommand("TYPE pic.ans", console_, interpreterPath(environment, "unused"));
    EXPECT_EQ(console_.output, "copied interpreter");
}

TEST_F(RunCommand, InterpreterThatCannotStartRaises5AfterTakingTheScreenBack) {
    write("plain.txt", "not a program");
    // The literal is in two parts because a hex escape takes every hex digit that follows: in one
    // piece, the E would be read as part of it.
    write("garbage",
          "\x7f"
          "ELF garbage");
    fs::permissions(folder_ / "garbage", fs::perms::owner_all);
    fs::create_directory(folder_ / "folder");
    const std::string rows[] = {
        (folder_ / "missing").string(),   (folder_ / "nofolder" / "karvelo-command").string(),
        (folder_ / "plain.txt").string(),  // not executable
        (folder_ / "garbage").string(),    // not a program the host can load
        (folder_ / "folder").string(),    "",
    };
    for (const std::string& path : rows) {
        SCOPED_TRACE(path);
        RecordingConsole console;
        EXPECT_EQ(raisedCode([&] { runCommand("TYPE plain.txt", console, path); }), 5);
        EXPECT_EQ(console.events, kQuiet);
    }
}

TEST_F(RunCommand, NoDescriptorForThePipeRaises5AfterTakingTheScreenBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    GTEST_SKIP() << "the sanitizers' own checks need descriptors when none are left";
#endif
    // A real shortage: the soft limit is lowered to the lowest free
    // descriptor, so that the pipe cannot be made.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    struct rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    struct rlimit lowered = original;
    // The soft limit is one more than the highest descriptor allowed. With 5 as the lowest free
    // one, a limit of 5 leaves 0 to 4, all in use, so the next descriptor is refused.
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int raised = raisedCode([&] { runCommand("TYPE x", console_, interpreter_); });
    // The limit goes back before the results are checked, so that a failed check does not leave
    // the rest of the suite short of descriptors. Only the soft limit was lowered, so it may be
    // raised again.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_EQ(raised, 5);
    EXPECT_EQ(console_.events, kQuiet);
}

// A host that cannot make another process is DOS's "not enough memory" to
// load the interpreter: error code 7, after the screen is taken back. The
// process limit binds a user that is not root, so the check runs as one.
TEST_F(RunCommand, NoRoomForAnotherProcessRaises7AfterTakingTheScreenBack) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The change of user and the process limit cannot be undone by an ordinary user, so they are
    // confined to a child. It leaves through _exit on every path, which skips the fixture's
    // clean-up and keeps it out of the parent's checks.
    if (child == 0) {
        // The group has to change first, since after setuid the process no longer has the right to
        // do it. Statuses 99, 98 and 97 tell a failed preparation or wrong console events from a
        // raised error code.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        // Empty braces set both the soft and the hard limit to 0.
        const struct rlimit none {};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(98);
        RecordingConsole console;
        const int raised = raisedCode([&] { runCommand("TYPE x", console, interpreter_); });
        ::_exit(console.events == kQuiet ? raised : 97);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), code::kOutOfMemory);
}

TEST_F(RunCommand, OutputArrivesCompleteAndInOrder) {
    std::string bytes;
    // At 2 MiB and 123 bytes the output cannot fit in the two largest pieces allowed. The i / 251
    // term keeps blocks from repeating: bytes 0 and 65536 would both be 0 without it, but with it
    // the second is 261 % 256 = 5, so a lost or swapped block shows.
    for (std::size_t i = 0; i < 2 * 1048576 + 123; ++i) {
        const auto value = static_cast<unsigned char>((i * 7 + i / 251) % 256);
        // 1Ah is replaced because DOS text commands take it as the end of a file.
        bytes += static_cast<char>(value == 0x1a ? 0x1b : value);
    }
    write("big.ans", bytes);
    runCommand("TYPE big.ans", console_, interpreter_);
    EXPECT_EQ(console_.events, kWithOutput);
    EXPECT_EQ(console_.output.size(), bytes.size());
    // Compared as a truth value, so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(console_.output == bytes);
    EXPECT_LE(console_.largestPiece, 1024u * 1024u);
}

// A console that, like the terminal holding a drawing back, asks to hear of
// a pause in the output once some output has come.
class PausingConsole : public RecordingConsole {
public:
    // A limit is given only while some output has not been followed by a reported pause. After
    // "first" 5 > 0 gives 20; the report sets shownUpTo to 5 and the answer is -1 again; after
    // "second" 11 > 5 gives 20 once more.
    int outputPauseLimit() override { return output.size() > shownUpTo ? 20 : -1; }
    void outputPaused() override {
        events.push_back("paused after " + output);
        shownUpTo = output.size();
    }
    std::size_t shownUpTo = 0;
};

// Output followed by a pause is handed on at once and the pause reported
// while the command still runs, without waiting for its end.
TEST_F(RunCommand, APauseInTheOutputIsReportedWhileTheCommandRuns) {
    const std::string slow = script("slow", "printf first; sleep 1; printf second\n");
    PausingConsole console;
    runCommand("TYPE x", console, slow);
    // The end of the output follows the second piece at once: no pause.
    EXPECT_EQ(console.events, (std::vector<std::string>{"release", "output", "paused after first",
                                                        "output", "reclaim"}));
}

// The same for a long output, whose pieces after the first long one are
// read while the console takes the ones before: the pause is reported once,
// after everything written before it and before anything written after.
TEST_F(RunCommand, APauseAfterALongOutputIsReportedBetweenItsPieces) {
    const std::string slow = script(
        "slow",
        "head -c 700000 /dev/zero | tr '\\0' a; sleep 1; head -c 300000 /dev/zero | tr '\\0' b\n");
    class CountingConsole : public PausingConsole {
    public:
        void outputPaused() override {
            pausedAt.push_back(output.size());
            shownUpTo = output.size();
        }
        std::vector<std::size_t> pausedAt;
    };
    CountingConsole console;
    runCommand("TYPE x", console, slow);
    EXPECT_EQ(console.pausedAt, std::vector<std::size_t>{700000});
    EXPECT_TRUE(console.output == std::string(700000, 'a') + std::string(300000, 'b'));
    EXPECT_EQ(console.events, kWithOutput);
}

TEST_F(RunCommand, MessageOfAMissingFileReachesTheConsole) {
    runCommand("TYPE \"no such.ans\"", console_, interpreter_);
    EXPECT_EQ(console_.output, "File not found - 'no such.ans'\r\n");
}

TEST_F(RunCommand, CopyWithNulProducesNoOutputAtAll) {
    // The length is given because the text begins with a NUL, where a plain literal would end. The
    // copy has to keep that NUL, the 1Ah and the FFh.
    write("out.brd", std::string("\x00\x1a\xff template", 12));
    runCommand("COPY \"out.brd\" \"board.brd\" >NUL", console_, interpreter_);
    EXPECT_EQ(console_.events, kQuiet);
    EXPECT_EQ(read("board.brd"), read("out.brd"));

    // With a missing source the message goes to NUL as well, and no empty board2.brd may be left
    // behind.
    RecordingConsole missing;
    runCommand("COPY \"none.brd\" \"board2.brd\" >NUL", missing, interpreter_);
    EXPECT_EQ(missing.events, kQuiet);
    EXPECT_EQ(files(), (std::set<std::string>{"out.brd", "board.brd"}));
}

TEST_F(RunCommand, NamesWithCommandSyntaxActOnExactlyThatFile) {
    const std::string typeNames[] = {"with blank.ans", "quo\"te.ans",    "a>b.ans",
                                     "> NUL",          "p|q.ans",        "semi;colon.ans",
                                     "amp&er.ans",     "$(touch x).ans", "`touch y`.ans",
                                     "it's.ans",       "star*.ans"};
    for (const std::string& name : typeNames) {
        SCOPED_TRACE(name);
        write(name, "shows " + name);
        // Listing the folder before and after catches names that are acted on instead of read: a
        // shell would create a file x from $(touch x).ans, and an unquoted > would start a
        // redirection.
        const std::set<std::string> before = files();
        RecordingConsole console;
        runCommand(joinTexts("TYPE ", quoteArgument(name)), console, interpreter_);
        EXPECT_EQ(console.output, "shows " + name);
        EXPECT_EQ(files(), before);
    }

    write("out.brd", "template");
    const std::string copyTargets[] = {"my board.brd", "amp&er.brd", "$(touch z).brd",
                                       "`touch w`.brd", "semi colon & more.brd"};
    for (const std::string& target : copyTargets) {
        SCOPED_TRACE(target);
        std::set<std::string> expected = files();
        // The target is the one new name allowed. Files from earlier rounds stay in the folder, so
        // the expected set is taken afresh each time.
        expected.insert(target);
        RecordingConsole console;
        runCommand(joinTexts("COPY \"out.brd\" ", joinTexts(quoteArgument(target), " >NUL")),
                   console, interpreter_);
        EXPECT_EQ(console.events, kQuiet);
        EXPECT_EQ(read(target), "template");
        EXPECT_EQ(files(), expected);
    }
}

TEST_F(RunCommand, ChildGetsSlashCAndTheTextAsOneArgumentWithBothStreamsPiped) {
    // The script prints the number of arguments and then each one followed by a bar, so a text
    // split at its blanks would show up as a higher count and extra bars.
    const std::string echo = script(
        "echo.sh", "printf '%s|' \"$#\" \"$@\"; echo err >&2; printf %s \"$KARVELO_PROBE\"\n");
    ASSERT_EQ(::setenv("KARVELO_PROBE", "inherited", 1), 0);
    runCommand(" TYPE \"a b\"  >NUL ", console_, echo);
    ::unsetenv("KARVELO_PROBE");
    // The blanks and >NUL arrive untouched, and "err" stands between the two writes to standard
    // output, so both streams share one ordered channel. The last word shows that the environment
    // is inherited.
    EXPECT_EQ(console_.output, "2|/C| TYPE \"a b\"  >NUL |err\ninherited");

    RecordingConsole empty;
    // An empty text starts the interpreter with no arguments at all, not even /C.
    runCommand("", empty, echo);
    EXPECT_EQ(empty.output, "0|err\n");
}

// The files handed over are the child's descriptors 3, 4, ..., named in
// KARVELO_COMMAND_FILES, with the report channel after them in
// KARVELO_COMMAND_REPORT; what the child reports there comes back in the
// outcome, and its exit status with it. The program's own values of those
// variables never reach the child.
TEST_F(RunCommand, HandedFilesAndTheReportReachTheChild) {
    const std::string first = (folder_ / "first").string();
    const std::string second = (folder_ / "second").string();
    testing::writeText(first, "one");
    testing::writeText(second, "two");
    const std::string reporting =
        script("report.sh",
               "printf '%s %s ' \"$KARVELO_COMMAND_FILES\" \"$KARVELO_COMMAND_REPORT\"\n"
               "cat <&3; cat <&4; echo '61 28 1' >&5; exit 61\n");
    // The second file is handed over first, so "twoone" proves that descriptors 3 and 4 follow the
    // order of the array and not that of the names or of opening.
    const int files[] = {::open(second.c_str(), O_RDONLY | O_CLOEXEC),
                         ::open(first.c_str(), O_RDONLY | O_CLOEXEC)};
    // Stale values are planted in the program's own environment; the child must see 3,4 and 5 in
    // their place.
    ASSERT_EQ(::setenv("KARVELO_COMMAND_FILES", "7,8", 1), 0);
    ASSERT_EQ(::setenv("KARVELO_COMMAND_REPORT", "9", 1), 0);
    const CommandOutcome outcome = runCommand("x", console_, reporting, files);
    ::unsetenv("KARVELO_COMMAND_FILES");
    ::unsetenv("KARVELO_COMMAND_REPORT");
    for (const int fd : files) ::close(fd);
    EXPECT_EQ(console_.output, "3,4 5 twoone");
    // Exit status 61 makes the end Failed, and the line "61 28 1" fills code, host error and name
    // index in that order.
    EXPECT_EQ(outcome.end, CommandEnd::Failed);
    EXPECT_TRUE(outcome.reported);
    EXPECT_EQ(outcome.failure.code, 61);
    EXPECT_EQ(outcome.failure.hostError, 28);
    EXPECT_EQ(outcome.failure.nameIndex, 1);

    // Without files, only the report channel.
    RecordingConsole alone;
    // With no files the report channel moves down to descriptor 3. The brackets make an empty list
    // visible in the output.
    EXPECT_EQ(runCommand("x", alone,
                         script("alone.sh",
                                "printf '[%s] %s' \"$KARVELO_COMMAND_FILES\" "
                                "\"$KARVELO_COMMAND_REPORT\"\n"))
                  .end,
              CommandEnd::Done);
    EXPECT_EQ(alone.output, "[] 3");
}

TEST_F(RunCommand, InterruptEndsTheCommandThenReachesTheProgram) {
    // The child sends SIGINT to the program, which passes it on to the
    // command's process group: the sleep and the shell end there, and then
    // the program's own handler runs, as it would without a command (here
    // one that counts, and does not end the program).
    const std::string interrupting =
        script("interrupt.sh", "echo before; kill -INT $PPID; exec sleep 30\n");
    CountedInterrupts interrupts;
    ASSERT_TRUE(interrupts.installed());

    const CommandOutcome outcome = runCommand("x", console_, interrupting);

    EXPECT_EQ(outcome.end, CommandEnd::Interrupted);
    EXPECT_EQ(console_.output, "before\n");
    EXPECT_EQ(interrupts.count(), 1);
    EXPECT_TRUE(interrupts.installed()) << "the program's handler was not put back";
}

// An interrupt in the middle of a long output: everything written before
// it is handed on, and the program's handler runs once.
TEST_F(RunCommand, InterruptAfterALongOutputEndsTheCommandThenReachesTheProgram) {
    const std::string interrupting = script(
        "interrupt.sh", "head -c 2000000 /dev/zero | tr '\\0' a; kill -INT $PPID; exec sleep 30\n");
    CountedInterrupts interrupts;
    ASSERT_TRUE(interrupts.installed());

    const CommandOutcome outcome = runCommand("x", console_, interrupting);

    EXPECT_EQ(outcome.end, CommandEnd::Interrupted);
    EXPECT_TRUE(console_.output == std::string(2000000, 'a'));
    EXPECT_EQ(interrupts.count(), 1);
}

TEST_F(RunCommand, CommandRunsInAProcessGroupOfItsOwn) {
    const std::string groups = script("groups.sh", "ps -o pgid= -p $$; ps -o pgid= -p $PPID\n");
    if (std::system("ps -o pgid= -p 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ps here";
    runCommand("x", console_, groups);
    // Reading with >> skips the blanks that ps pads its numbers with. If ps printed nothing
    // usable, own stays 0 or less and the last check fails.
    std::istringstream lines(console_.output);
    long own = 0;
    long program = 0;
    lines >> own >> program;
    EXPECT_EQ(program, ::getpgrp()) << console_.output;
    EXPECT_NE(own, program) << console_.output;
    EXPECT_GT(own, 0) << console_.output;
}

TEST_F(RunCommand, LeavesNoDescriptorOrChildBehind) {
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    write("pic.ans", "x");
    write("long.ans", std::string(3 << 20, 'x'));
    runCommand("TYPE pic.ans", console_, interpreter_);
    const auto before = openDescriptors();
    for (int i = 0; i < 5; ++i) {
        RecordingConsole console;
        runCommand("TYPE pic.ans", console, interpreter_);
        runCommand("TYPE long.ans", console, interpreter_);
        EXPECT_EQ(raisedCode([&] { runCommand("TYPE pic.ans", console, "/nonexistent"); }), 5);
    }
    EXPECT_EQ(openDescriptors(), before);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(RunCommand, AConsoleThatFailsStillGetsTheScreenBackAndTheChildIsReaped) {
    class FailingConsole : public RecordingConsole {
    public:
        // Raises without recording, which is why the events below show no output although some
        // came.
        void commandOutput(std::span<const std::uint8_t>) override { raiseError(57); }
    };
    // A megabyte is more than a Linux pipe holds by default, so the command can still be writing
    // when the console fails. Waiting for it without reading or ending it could then last forever.
    std::string bytes(1 << 20, 'z');
    write("big.ans", bytes);
    FailingConsole console;
    EXPECT_EQ(raisedCode([&] { runCommand("TYPE big.ans", console, interpreter_); }), 57);
    EXPECT_EQ(console.events, kQuiet);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A console that fails once a long output is being read beside it: the
// failure goes on at once, whether the child writes on without end or has
// ended leaving a process of its own that holds the pipe open, and the child
// is reaped.
TEST_F(RunCommand, AConsoleThatFailsInALongOutputEndsItAndTheChildIsReaped) {
    class FailingLaterConsole : public RecordingConsole {
    public:
        void commandOutput(std::span<const std::uint8_t> bytes) override {
            RecordingConsole::commandOutput(bytes);
            if (output.size() > 600000) raiseError(57);
        }
    };
    // Written in large pieces, as the interpreter writes a picture.
    write("long.ans", std::string(2 << 20, 'a'));
    for (const char* body : {"while dd if=long.ans bs=2M status=none; do :; done\n",
                             "dd if=long.ans bs=2M status=none; (sleep 8; :) &\n"}) {
        SCOPED_TRACE(body);
        const std::string writing = script("writing.sh", body);
        FailingLaterConsole console;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(raisedCode([&] { runCommand("x", console, writing); }), 57);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(6));
        errno = 0;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

}  // namespace
}  // namespace karvelo
