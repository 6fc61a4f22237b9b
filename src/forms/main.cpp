// karvelo: turns a text or ANSI picture into a game board file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/readable_file.h"
#include "convert/session.h"
#include "dos/command_execution.h"
#include "forms/arguments.h"
#include "forms/exit_status.h"
#include "forms/failure_line.h"
#include "forms/pick.h"
#include "forms/picture_info.h"
#include "forms/show.h"
#include "forms/show_image.h"
#include "os/descriptors.h"
#include "os/file_services.h"
#include "os/program_location.h"
#include "os/replacement_file.h"
#include "runtime/runtime.h"
#include "terminal/terminal_front_end.h"

extern char** environ;

namespace {

int readByte() {
    unsigned char byte = 0;
    const ssize_t got = karvelo::retryInterrupted([&] { return ::read(STDIN_FILENO, &byte, 1); });
    return got == 1 ? byte : -1;
}

extern "C" void onFatalSignal(int signal) {
    karvelo::TerminalFrontEnd::restoreFromSignal();
    // Open files need nothing more: every byte was handed to the host when it
    // was put, and the host closes the descriptors as the process ends. A
    // file being made beside its target (the command-line form's board, an
    // image) goes, and the target stays as it was.
    karvelo::removeTemporariesFromSignal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Ends the program as `signal` would have, with nothing left to clean up.
[[noreturn]] void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void installSignalHandlers(bool ignoreBrokenPipe) {
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SIGINT too: the keyboard's Ctrl-C is a key in raw mode, but a SIGINT
    // sent from outside must still give the terminal back. While a command
    // runs, runCommand holds SIGINT and SIGQUIT off for the program. A signal
    // ignored when the program started (nohup, a background job of a shell
    // without job control) stays ignored.
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    // Write failures on the dialogue's redirected output are ignored, not
    // fatal; shown rows piped into a reader that quits end the program.
    if (ignoreBrokenPipe) std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit fails as a full disk does, rather
    // than killing the program with the board half written.
    std::signal(SIGXFSZ, SIG_IGN);
}

void writeStandardError(std::string_view text) {
    karvelo::writeAll(STDERR_FILENO, text);
}

// What --show and --info print: 0, or the host's error when it could not
// all be written.
int writeStandardOutput(std::string_view text) {
    return karvelo::writeAll(STDOUT_FILENO, text) ? 0 : errno;
}

// The text of --help or --version on standard output: 0, or 1 after a line
// on standard error when it could not all be written (a full disk, a closed
// output), as the GNU tools do.
int writeAnswer(std::string_view text) {
    if (karvelo::writeAll(STDOUT_FILENO, text)) return 0;
    writeStandardError(karvelo::streamFailureLine(karvelo::kStandardOutput, std::strerror(errno)));
    return karvelo::kExitFailure;
}

// The terminal on standard output that --show and --pick draw their view
// on, its keys read from `keysFd`; none where it cannot place its cursor.
karvelo::Terminal* openView(std::unique_ptr<karvelo::TerminalFrontEnd>& frontEnd, int keysFd) {
    frontEnd = karvelo::TerminalFrontEnd::open(keysFd, STDOUT_FILENO, true);
    if (frontEnd && !frontEnd->showsScreen()) frontEnd.reset();
    return frontEnd.get();
}

// --show: the file is drawn before the terminal is taken; keys come from
// the terminal the view is drawn on (standard input when it is that
// terminal, else the controlling terminal).
int show(const karvelo::ShowRequest& request, bool markWindow) {
    const bool onTerminal = karvelo::TerminalFrontEnd::canShowScreen(STDOUT_FILENO);
    int keysFd = -1;
    const karvelo::OwnedFd keys = onTerminal
                                      ? karvelo::terminalKeys(STDIN_FILENO, STDOUT_FILENO, keysFd)
                                      : karvelo::OwnedFd();
    // A terminal that cannot place its cursor gets the rows as plain text:
    // it shows no colour sequences either.
    const bool plainTerminal = !onTerminal && ::isatty(STDOUT_FILENO) != 0;
    installSignalHandlers(false);
    std::unique_ptr<karvelo::TerminalFrontEnd> frontEnd;
    const std::unique_ptr<karvelo::FileServices> files = karvelo::makePosixFileServices();
    karvelo::ShowPorts ports{
        .files = *files,
        .onTerminal = onTerminal,
        // Without keys the terminal's own input is handed over, never read.
        .openTerminal =
            [&frontEnd, keysFd] { return openView(frontEnd, keysFd >= 0 ? keysFd : STDIN_FILENO); },
        .readsKeys = keysFd >= 0,
        .writeOutput = writeStandardOutput,
        .writeError = writeStandardError,
        .colours = karvelo::showsColours(request.colour, !plainTerminal, std::getenv("NO_COLOR")),
        .choice = request.choice,
        .markWindow = markWindow,
    };
    const int status = karvelo::showFile(request.file, ports);
    frontEnd.reset();
    // Ended by Ctrl-C: the terminal is given back, and the program ends by
    // the signal, so that a shell loop around it stops too.
    if (status == karvelo::kExitInterrupted) endBySignal(SIGINT);
    return status;
}

// --pick: the picture is drawn, then looked at on the terminal while the
// window is chosen; nothing when the board is to be written with the window
// chosen (put into `files`), else the exit status. Without a terminal to
// show it on and read keys from, it is wrong usage.
std::optional<int> pick(karvelo::ConversionFiles& files) {
    int keysFd = -1;
    const bool onTerminal = karvelo::TerminalFrontEnd::canShowScreen(STDOUT_FILENO);
    const karvelo::OwnedFd keys = onTerminal
                                      ? karvelo::terminalKeys(STDIN_FILENO, STDOUT_FILENO, keysFd)
                                      : karvelo::OwnedFd();
    if (keysFd < 0) {
        writeStandardError(karvelo::usageErrorText(
            "--pick needs a terminal to show the picture on and read keys from"));
        return karvelo::kExitUsage;
    }
    // The picture is read twice, once to look at and once to convert: a
    // stream gives its bytes only once.
    struct stat picture {};
    if (files.picture == karvelo::kStandardStreamName ||
        (::stat(files.picture.c_str(), &picture) == 0 && !S_ISREG(picture.st_mode))) {
        writeStandardError(karvelo::failureLine(
            files.picture, "--pick reads the picture twice, so it must be a regular file"));
        return karvelo::kExitFailure;
    }
    installSignalHandlers(false);
    std::unique_ptr<karvelo::TerminalFrontEnd> frontEnd;
    const std::unique_ptr<karvelo::FileServices> services = karvelo::makePosixFileServices();
    karvelo::PickPorts ports{
        .files = *services,
        .openTerminal = [&frontEnd, keysFd] { return openView(frontEnd, keysFd); },
        .writeError = writeStandardError,
    };
    const karvelo::Picked picked = karvelo::pickWindow(files.picture, files.choice, ports);
    frontEnd.reset();
    switch (picked.end) {
        case karvelo::Picked::End::Write: break;
        case karvelo::Picked::End::Quit:
            writeStandardError(karvelo::programLine("nothing written"));
            return karvelo::kExitFailure;
        case karvelo::Picked::End::Interrupted: endBySignal(SIGINT);
        case karvelo::Picked::End::Failed: return karvelo::kExitFailure;
    }
    files.choice = picked.choice;
    writeStandardError(
        karvelo::pickedCommandLine(files.choice, files.picture, files.board, files.templateBoard));
    return std::nullopt;
}

// --png: the font folder is KARVELO_FONT_DIR when set, else where fonts-pc
// puts its fonts.
int image(const karvelo::Arguments& arguments) {
    installSignalHandlers(false);
    const std::unique_ptr<karvelo::FileServices> files = karvelo::makePosixFileServices();
    const char* fontFolder = std::getenv("KARVELO_FONT_DIR");
    karvelo::ImagePorts ports{
        .files = *files,
        .fontFolder = fontFolder != nullptr ? fontFolder : "",
        .standardOutput = STDOUT_FILENO,
        .standardOutputIsTerminal = ::isatty(STDOUT_FILENO) != 0,
        .writeError = writeStandardError,
    };
    const karvelo::ImageRequest request{
        .image = arguments.image,
        .file = arguments.show.file,
        .markWindow = arguments.markWindow,
        .width = arguments.nineDots ? karvelo::CellWidth::Nine : karvelo::CellWidth::Eight,
        .choice = arguments.show.choice,
    };
    return karvelo::writeShowImage(request, ports);
}

// --info: the picture's record and its height on standard output.
int info(const karvelo::ShowRequest& request) {
    installSignalHandlers(false);
    const std::unique_ptr<karvelo::FileServices> files = karvelo::makePosixFileServices();
    karvelo::InfoPorts ports{
        .files = *files,
        .writeOutput = writeStandardOutput,
        .writeError = writeStandardError,
        .choice = request.choice,
    };
    return karvelo::showPictureInfo(request.file, ports);
}

// The command-line form's failure line for the file concerned, a standard
// stream's name not quoted.
std::string concernedLine(std::string_view name, std::string_view message) {
    if (name == karvelo::kStandardInputConcerned || name == karvelo::kStandardOutputConcerned) {
        return karvelo::streamFailureLine(name, message);
    }
    return karvelo::failureLine(name, message);
}

// BOARD "-" is standard output, which is never sent a board when it is a
// terminal: true after the line that says so.
bool boardToTerminal(const karvelo::ConversionFiles& files) {
    if (files.board != karvelo::kStandardStreamName || ::isatty(STDOUT_FILENO) == 0) return false;
    writeStandardError(karvelo::streamFailureLine(karvelo::kStandardOutputConcerned,
                                                  "is a terminal; a board is not written to it"));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> words(argv + std::min(argc, 1), argv + argc);
    const karvelo::Arguments arguments = karvelo::parseArguments(words);
    switch (arguments.action) {
        case karvelo::Action::Help: return writeAnswer(karvelo::kHelpText);
        case karvelo::Action::Version: return writeAnswer("karvelo " KARVELO_VERSION "\n");
        case karvelo::Action::UsageError:
            writeStandardError(karvelo::usageErrorText(arguments.problem));
            return karvelo::kExitUsage;
        case karvelo::Action::Show: return show(arguments.show, arguments.markWindow);
        case karvelo::Action::Image: return image(arguments);
        case karvelo::Action::Info: return info(arguments.show);
        case karvelo::Action::Dialogue:
        case karvelo::Action::Convert:
        case karvelo::Action::Pick: break;
    }
    const bool dialogue = arguments.action == karvelo::Action::Dialogue;
    if (!dialogue && boardToTerminal(arguments.files)) return karvelo::kExitFailure;
    karvelo::ConversionFiles converted = arguments.files;
    if (arguments.action == karvelo::Action::Pick) {
        if (const std::optional<int> ended = pick(converted)) return *ended;
    }

    karvelo::Redirection redirection = karvelo::findRedirection();
    bool streamDisplay = false;
    std::unique_ptr<karvelo::TerminalFrontEnd> frontEnd;
    if (dialogue && (!redirection.standardInput || !redirection.standardOutput)) {
        frontEnd = karvelo::TerminalFrontEnd::open(STDIN_FILENO, STDOUT_FILENO,
                                                   !redirection.standardOutput);
        if (!frontEnd) {
            // No usable terminal: run as if both streams were redirected.
            redirection = {true, true};
        } else if (!redirection.standardOutput && !frontEnd->showsScreen()) {
            // A terminal that cannot place its cursor gives the keys; the
            // dialogue goes to it as a byte stream.
            streamDisplay = true;
        }
    }
    installSignalHandlers(true);

    const std::unique_ptr<karvelo::FileServices> files = karvelo::makePosixFileServices();
    karvelo::SessionPorts ports{
        .fileServices = *files,
        .terminal = frontEnd.get(),
        .redirection = redirection,
        .streamDisplay = streamDisplay,
        .writeStandardOutput =
            [](std::string_view bytes) { karvelo::writeAll(STDOUT_FILENO, bytes); },
        .readStandardInput = readByte,
        .terminate = [](int status) { std::exit(status); },
        .endBySignal = endBySignal,
        .defaultInterpreter = karvelo::defaultInterpreter(),
        .environment = environ,
        .installedTemplate = karvelo::besideProgram(KARVELO_TEMPLATE_FROM_PROGRAM),
        .fileArguments = dialogue ? std::nullopt : std::optional(converted),
        .reportFileFailure =
            [](std::string_view name, std::uint16_t errorCode, int hostError,
               std::string_view reason) {
                writeStandardError(
                    concernedLine(name, karvelo::failureMessage(errorCode, hostError, reason)));
            },
        .noteWaiting =
            [](std::string_view name) {
                writeStandardError(karvelo::failureLine(name, karvelo::kWaitingForAnotherRun));
            },
    };
    karvelo::runSession(ports);
}
