// Signals and the terminal while a command runs. The built karvelo converts
// a picture with COMSPEC naming a script that stands in for the interpreter
// during TYPE (it starts a child of its own, ignores the signal, or takes
// its time to clean up) and runs the real interpreter otherwise; the program
// is signalled while the script runs. Then the terminal: a command run on a
// pseudo-terminal takes its foreground, and the program takes it back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/command_execution.h"
#include "support/board_file.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::fileText;
using testing::processEnded;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::TempDir;
using testing::waitForFile;
using testing::writeText;

class SignalledCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        writeText(dir_.file("pic.txt"), "picture");
    }

    void TearDown() override {
        // Whatever a failing test left running.
        for (const char* name : {"leader.pid", "grandchild.pid"}) {
            if (const pid_t pid = pidIn(name); pid > 0 && !processEnded(pid, 0)) {
                ::kill(pid, SIGKILL);
            }
        }
    }

    // The interpreter: `typeBody` in place of TYPE, which then goes on to the
    // real interpreter, as COPY does.
    std::string interpreter(const std::string& typeBody) {
        const std::string path = dir_.file("interpreter.sh");
        writeText(path, "#!/bin/sh\ncase \"$2\" in TYPE*)\n" + typeBody +
                            "\n;; esac\nexec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    pid_t pidIn(const char* name) const {
        std::ifstream file(dir_.file(name));
        pid_t pid = -1;
        return file >> pid ? pid : -1;
    }

    // Runs `arguments` (karvelo pic.txt b.brd, or that under another
    // program) with `typeBody` for TYPE, and sends `signal` to the program
    // once the body has written leader.pid.
    ProgramResult convertSignalled(const std::string& typeBody, int signal,
                                   std::vector<std::string> arguments = {}) {
        ProgramRun run;
        run.arguments = arguments.empty() ? std::vector<std::string>{KARVELO_BINARY} : arguments;
        run.arguments.insert(run.arguments.end(), {"pic.txt", "b.brd"});
        run.folder = dir_.path().string();
        run.separateErrors = true;
        run.setEnvironment = {{"COMSPEC", interpreter(typeBody)}};
        run.whileRunning = [this, signal](pid_t program) {
            if (!waitForFile(dir_.file("leader.pid"))) return;
            // The script is on its next line by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(program, signal);
        };
        return testing::runProgram(run);
    }

    TempDir dir_;
};

// The signal reaches the command's whole process group: a child that the
// command started ends with it, not only the command.
TEST_F(SignalledCommand, FatalSignalReachesAChildThatTheCommandStarted) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove(dir_.file("leader.pid"));
        std::filesystem::remove(dir_.file("grandchild.pid"));
        const ProgramResult result = convertSignalled(
            "sleep 60 & echo $! > grandchild.pid; echo $$ > leader.pid; wait", signal);
        EXPECT_EQ(result.signal, signal) << result.errors;
        const pid_t grandchild = pidIn("grandchild.pid");
        ASSERT_GT(grandchild, 0) << "the command never started its child";
        EXPECT_TRUE(processEnded(pidIn("leader.pid")));
        EXPECT_TRUE(processEnded(grandchild)) << "the command's child outlived the program";
    }
}

// A command that ignores the signal is given its time, then killed: nothing
// of it outlives the program, which ends by the signal it was sent.
TEST_F(SignalledCommand, CommandThatIgnoresTheSignalIsKilledAfterItsTime) {
    const ProgramResult result =
        convertSignalled("trap '' TERM; echo $$ > leader.pid; exec sleep 60", SIGTERM);
    EXPECT_EQ(result.signal, SIGTERM) << result.errors;
    ASSERT_GT(pidIn("leader.pid"), 0);
    EXPECT_TRUE(processEnded(pidIn("leader.pid"))) << "the command outlived the program";
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
}

// A command that cleans up when signalled is waited for before the program
// ends: its clean-up is done by then, not cut short.
TEST_F(SignalledCommand, ProgramWaitsForTheCommandToCleanUp) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove(dir_.file("leader.pid"));
        std::filesystem::remove(dir_.file("cleaned"));
        const std::string name = signal == SIGTERM ? "TERM" : "HUP";
        const ProgramResult result =
            convertSignalled("trap 'sleep 0.1; echo done > cleaned; exit 0' " + name +
                                 "; echo $$ > leader.pid; while :; do sleep 0.05; done",
                             signal);
        EXPECT_EQ(result.signal, signal) << result.errors;
        EXPECT_EQ(fileText(dir_.file("cleaned")), "done\n")
            << "the program ended before the command had cleaned up";
    }
}

// Under nohup the hang-up stays ignored, by the program and by its command:
// the conversion goes on to its end.
TEST_F(SignalledCommand, HangUpUnderNohupIsIgnored) {
    const std::string nohup = "/usr/bin/nohup";
    if (::access(nohup.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << nohup << " here";
    const ProgramResult result =
        convertSignalled("echo $$ > leader.pid; sleep 0.3", SIGHUP, {nohup, KARVELO_BINARY});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(testing::boardProblem(testing::readBytes(dir_.file("b.brd"))), "");
}

// A console that keeps the command's output.
class KeptOutput : public CommandConsole {
public:
    void releaseScreen() override {}
    void commandOutput(std::span<const std::uint8_t> bytes) override {
        text.append(bytes.begin(), bytes.end());
    }
    void reclaimScreen() override {}
    std::string text;
};

// On its controlling terminal, in whose foreground the program stands, a
// command has the foreground while it runs, and the program has it back as
// soon as the command has ended. Checked in a child of the test, the
// session leader of a pseudo-terminal of its own.
TEST(CommandForeground, TheTerminalComesBackWhenTheCommandEnds) {
    TempDir dir;
    const std::string script = dir.file("groups.sh");
    // The command's process group and the terminal's foreground group, from
    // fields 5 and 8 of its stat line.
    writeText(script,
              "#!/bin/sh\nread -r pid name state parent group session tty foreground rest"
              " < /proc/$$/stat\necho \"$group $foreground\"\n");
    ::chmod(script.c_str(), 0755);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(master);
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(10);
        ::dup2(slave, STDIN_FILENO);
        if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) ::_exit(11);
        KeptOutput output;
        runCommand("x", output, script);
        std::istringstream groups(output.text);
        long group = 0;
        long foreground = 0;
        if (!(groups >> group >> foreground)) ::_exit(12);
        if (group == ::getpgrp() || foreground != group) ::_exit(13);
        ::_exit(::tcgetpgrp(STDIN_FILENO) == ::getpgrp() ? 0 : 14);
    }
    ::close(slave);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int code = WEXITSTATUS(status);
    EXPECT_NE(code, 13) << "the command did not have the terminal's foreground";
    EXPECT_NE(code, 14) << "the program did not take the terminal's foreground back";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace karvelo
