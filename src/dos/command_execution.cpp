#include "dos/command_execution.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/child_process.h"
#include "os/command_signals.h"
#include "os/program_location.h"
#include "runtime/run_error.h"

extern char** environ;

namespace karvelo {

namespace {

constexpr std::string_view kComspec = "COMSPEC=";

// DOS's load-and-execute failures: error 8 (not enough memory) is error code
// 7, every other reason error code 5.
[[noreturn]] void raiseStartFailure(int errnum) {
    if (errnum == ENOMEM || errnum == EAGAIN) raiseHostError(code::kOutOfMemory, errnum);
    raiseHostError(code::kIllegalFunctionCall, errnum);
}

bool names(std::string_view entry, std::string_view variable) {
    return entry.size() > variable.size() && entry.starts_with(variable) &&
           entry[variable.size()] == '=';
}

// The program's environment for the child, with the variables that hand
// it its files set for this command alone.
class ChildEnvironment {
public:
    ChildEnvironment(std::size_t files, bool report) {
        if (files > 0) {
            own_.push_back(std::string(kCommandFilesVariable) + "=" +
                           formatCommandFiles(kFirstHandedDescriptor, static_cast<int>(files)));
        }
        if (report) {
            own_.push_back(std::string(kCommandReportVariable) + "=" +
                           std::to_string(kFirstHandedDescriptor + static_cast<int>(files)));
        }
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (names(text, kCommandFilesVariable) || names(text, kCommandReportVariable)) continue;
            entries_.push_back(*entry);
        }
        for (std::string& entry : own_) entries_.push_back(entry.data());
        entries_.push_back(nullptr);
    }
    char* const* get() const { return entries_.data(); }

private:
    std::vector<std::string> own_;
    std::vector<char*> entries_;
};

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
            if (!text.starts_with(kComspec)) continue;
            // Set to nothing names no interpreter: as if unset.
            if (text.size() == kComspec.size()) break;
            return std::string(text.substr(kComspec.size()));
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

CommandOutcome runCommand(std::string_view commandText, CommandConsole& console,
                          const std::string& interpreter, std::span<const int> files) {
    std::vector<std::string> words = commandArguments(commandText);
    std::string program = interpreter;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const ChildEnvironment environment(files.size(), true);
    const ChildFiles handed{{files.begin(), files.end()}, true};

    ChildEnd end;
    bool interrupted = false;
    {
        CommandSignals signals(console.handsTerminalOver());
        console.releaseScreen();
        try {
            ConsoleOutputOfChild output(console);
            end = runChild(interpreter, argv, environment.get(), handed, output, signals);
            interrupted = CommandSignals::interrupted();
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
    if (end.startError != 0) raiseStartFailure(end.startError);
    // A command the program could not follow to its end did not do its
    // work as far as the program can tell.
    if (end.followError != 0) raiseHostError(code::kIllegalFunctionCall, end.followError);
    return commandOutcome(end.waitStatus, end.report, interrupted);
}

}  // namespace karvelo
