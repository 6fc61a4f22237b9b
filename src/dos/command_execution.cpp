#include "dos/command_execution.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/child_process.h"
#include "os/command_signals.h"
#include "os/program_location.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::string_view kComspec = "COMSPEC=";

// DOS's load-and-execute failures: error 8 (not enough memory) is error code
// 7, every other reason error code 5.
[[noreturn]] void raiseStartFailure(int errnum) {
    if (errnum == ENOMEM || errnum == EAGAIN) raiseError(code::kOutOfMemory);
    raiseError(code::kIllegalFunctionCall);
}

// The console as the child's output.
class ConsoleOutputOfChild final : public ChildOutput {
public:
    explicit ConsoleOutputOfChild(CommandConsole& console) : console_(console) {}
    void output(std::span<const std::uint8_t> bytes) override { console_.commandOutput(bytes); }
    int pauseLimit() override { return console_.outputPauseLimit(); }
    void paused() override { console_.outputPaused(); }

private:
    CommandConsole& console_;
};

}  // namespace

std::string interpreterPath(const char* const* environment, const std::string& defaultInterpreter) {
    if (environment != nullptr) {
        for (const char* const* entry = environment; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (text.starts_with(kComspec)) return std::string(text.substr(kComspec.size()));
        }
    }
    return defaultInterpreter;
}

std::string interpreterFor(const std::string& programFolder) {
    if (programFolder.empty()) return {};
    const std::string beside = programFolder + "/" + std::string(kInterpreterName);
    if (::access(beside.c_str(), X_OK) == 0) return beside;
    // The folder above the program's, as a path of its own ("/usr" for
    // "/usr/bin").
    std::string above = programFolder;
    while (above.size() > 1 && above.back() == '/') above.pop_back();
    const std::size_t slash = above.rfind('/');
    above.resize(slash == std::string::npos ? 0 : slash);
    const std::string installed = above + "/" + std::string(kInstalledInterpreterFolder) + "/" +
                                  std::string(kInterpreterName);
    if (::access(installed.c_str(), X_OK) == 0) return installed;
    return beside;
}

std::string defaultInterpreter() {
    // Without our own folder there is nothing to start: the empty path makes
    // the start fail like a missing interpreter.
    return interpreterFor(programFolder());
}

void runCommand(std::string_view commandText, CommandConsole& console,
                const std::string& interpreter) {
    std::vector<std::string> words = commandArguments(commandText);
    std::string program = interpreter;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int startError = 0;
    {
        CommandSignals signals;
        console.releaseScreen();
        try {
            ConsoleOutputOfChild output(console);
            startError = runChild(interpreter, argv, output, signals).startError;
        } catch (...) {
            // The console gave up on the output; the child has been reaped.
            // The screen is taken back before the console's failure goes on.
            try {
                console.reclaimScreen();
            } catch (...) {
            }
            throw;
        }
    }
    console.reclaimScreen();
    if (startError != 0) raiseStartFailure(startError);
}

}  // namespace karvelo
