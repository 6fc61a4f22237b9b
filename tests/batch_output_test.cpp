// The built karvelo in a batch run held as a conversation: standard input and
// output are pipes, and each answer is written only once its prompt has
// arrived. The program's redirected output is handed on a line at a time,
// so this shows that a prompt goes out before the program waits for the
// answer, and that the end of the run keeps everything in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::TempDir;
using testing::writeText;

constexpr std::string_view kSourcePrompt = "File to load (generally an .ANS or .TXT)? ";
constexpr std::string_view kBoardPrompt = ".BRD file to write to? ";

// A running karvelo with its standard input and output (and error) on pipes.
class Conversation {
public:
    explicit Conversation(const std::filesystem::path& folder) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(output[1], STDERR_FILENO);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::unsetenv("COMSPEC");
            char* const argv[] = {const_cast<char*>(KARVELO_BINARY), nullptr};
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    ~Conversation() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            int status = 0;
            while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Reads until the output so far ends with `text`, or ends, or nothing
    // more comes for 20 seconds; gives whether it ends with `text`.
    bool readUntilEnding(std::string_view text) {
        while (!std::string_view(received).ends_with(text)) {
            if (!readSome()) return false;
        }
        return true;
    }
    // Reads to the end of the output.
    void readToEnd() {
        while (readSome()) {
        }
    }
    void endInput() {
        ::close(input_);
        input_ = -1;
    }
    void answer(std::string_view line) {
        ASSERT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    std::string received;

private:
    bool readSome() {
        pollfd ready{output_, POLLIN, 0};
        const int count = ::poll(&ready, 1, 20000);
        if (count < 0 && errno == EINTR) return true;
        if (count <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) return got < 0 && errno == EINTR;
        received.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t child_ = -1;
    int input_ = -1;
    int output_ = -1;
};

class BatchOutput : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        writeText(dir_.file("pic.txt"), "x");
    }
    TempDir dir_;
};

// Each prompt arrives while the program waits for its answer; the answer as
// typed, the result and the closing texts follow in order.
TEST_F(BatchOutput, EachPromptArrivesBeforeTheProgramWaitsForItsAnswer) {
    Conversation run(dir_.path());
    ASSERT_TRUE(run.readUntilEnding(kSourcePrompt)) << run.received;
    EXPECT_EQ(run.received.find("KARVELO v1.0\r\n"), 4u) << run.received;
    run.answer("pic.txt\n");
    ASSERT_TRUE(run.readUntilEnding(kBoardPrompt)) << run.received;
    run.answer("pic.brd\n");
    run.readToEnd();
    const std::string expected = std::string(kSourcePrompt) + "pic.txt\r\n" +
                                 std::string(kBoardPrompt) +
                                 "pic.brd\r\nConversion successful.\r\n";
    EXPECT_NE(run.received.find(expected), std::string::npos) << run.received;
    EXPECT_TRUE(std::string_view(run.received).ends_with(std::string(43, '-') + "\r\n\r\n"))
        << run.received;
    EXPECT_TRUE(std::filesystem::exists(dir_.file("pic.brd")));
}

// Piped bytes are echoed as each is handled, the bell among them where it
// came: "ab", the bell, "c" give those bytes in that order, each before
// the next is read.
TEST_F(BatchOutput, PipedInputIsEchoedAsEachByteIsHandled) {
    Conversation run(dir_.path());
    ASSERT_TRUE(run.readUntilEnding(kSourcePrompt)) << run.received;
    run.answer("ab");
    ASSERT_TRUE(run.readUntilEnding(std::string(kSourcePrompt) + "ab")) << run.received;
    run.answer("\a");
    ASSERT_TRUE(run.readUntilEnding(std::string(kSourcePrompt) + "ab\a")) << run.received;
    run.answer("c\n");
    ASSERT_TRUE(
        run.readUntilEnding(std::string(kSourcePrompt) + "ab\ac\r\n" + std::string(kBoardPrompt)))
        << run.received;
    run.endInput();
    run.readToEnd();
}

// The error line of a failure, written at the end of the run, comes after
// everything the program printed before it, and nothing is lost.
TEST_F(BatchOutput, TheErrorLineFollowsTheDialogue) {
    Conversation run(dir_.path());
    ASSERT_TRUE(run.readUntilEnding(kSourcePrompt)) << run.received;
    run.answer("pic.txt\n");
    ASSERT_TRUE(run.readUntilEnding(kBoardPrompt)) << run.received;
    run.answer("/dev/full\n");
    run.readToEnd();
    const std::string expected = std::string(kSourcePrompt) + "pic.txt\r\n" +
                                 std::string(kBoardPrompt) + "/dev/full\r\n" +
                                 "Error, aborting. [ 61 ]\r\n";
    EXPECT_NE(run.received.find(expected), std::string::npos) << run.received;
    EXPECT_EQ(run.received.find("Conversion successful."), std::string::npos) << run.received;
}

// Input that ends in the middle of the dialogue: the default report comes
// after the prompt it interrupted.
TEST_F(BatchOutput, TheReportOfEndedInputFollowsThePrompt) {
    Conversation run(dir_.path());
    ASSERT_TRUE(run.readUntilEnding(kSourcePrompt)) << run.received;
    run.answer("pic.txt\n");
    ASSERT_TRUE(run.readUntilEnding(kBoardPrompt)) << run.received;
    run.answer("pic");
    run.endInput();
    run.readToEnd();
    EXPECT_NE(run.received.find(std::string(kBoardPrompt) + "pic\r\nInput past end of file"),
              std::string::npos)
        << run.received;
}

}  // namespace
}  // namespace karvelo
