// karvelo: turns a text or ANSI picture into a game board file.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "convert/session.h"
#include "host/command_execution.h"
#include "host/descriptors.h"
#include "host/file_services.h"
#include "host/runtime.h"
#include "terminal/terminal_front_end.h"

extern char** environ;

namespace {

constexpr std::string_view kUsage =
    "Usage: karvelo\n"
    "Turns a text or ANSI-art picture into a game board file (.BRD).\n"
    "\n"
    "The program asks for the picture and for the board file to write, draws the\n"
    "picture on an 80 x 25 screen, copies the template board out.brd from the\n"
    "current folder to the board file and writes the picture's first 60 columns\n"
    "and 25 rows into it as tiles. An empty answer ends the run.\n"
    "\n"
    "Batch use: printf 'picture.ans\\nboard.brd\\n' | karvelo > log\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

int readByte() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

extern "C" void onFatalSignal(int signal) {
    karvelo::TerminalFrontEnd::restoreFromSignal();
    // Open files need nothing more: every byte was handed to the host when it
    // was put, and the host closes the descriptors as the process ends.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SIGINT too: the keyboard's Ctrl-C is a key in raw mode, but a SIGINT
    // sent from outside must still give the terminal back. While a command
    // runs, runCommand holds SIGINT and SIGQUIT off for the program.
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) sigaction(signal, &action, nullptr);
    // Write failures on redirected output are ignored, not fatal.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            karvelo::writeAll(STDOUT_FILENO, kUsage);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            karvelo::writeAll(STDOUT_FILENO, "karvelo " KARVELO_VERSION "\n");
            return 0;
        }
    }

    karvelo::Redirection redirection = karvelo::findRedirection();
    std::unique_ptr<karvelo::TerminalFrontEnd> frontEnd;
    if (!redirection.standardInput || !redirection.standardOutput) {
        frontEnd = karvelo::TerminalFrontEnd::open(STDIN_FILENO, STDOUT_FILENO,
                                                   !redirection.standardOutput);
        if (!frontEnd) {
            // No usable terminal: run as if both streams were redirected.
            redirection = {true, true};
        } else if (!frontEnd->showsScreen()) {
            // A terminal that cannot place its cursor gives the keys; the
            // dialogue goes to it as a byte stream, as to redirected output.
            redirection.standardOutput = true;
        }
    }
    installSignalHandlers();

    const std::unique_ptr<karvelo::FileServices> files = karvelo::makePosixFileServices();
    karvelo::SessionPorts ports{
        .fileServices = *files,
        .terminal = frontEnd.get(),
        .redirection = redirection,
        .writeStandardOutput =
            [](std::string_view bytes) { karvelo::writeAll(STDOUT_FILENO, bytes); },
        .readStandardInput = readByte,
        .terminate = [](int status) { std::exit(status); },
        .defaultInterpreter = karvelo::defaultInterpreter(),
        .environment = environ,
    };
    karvelo::runSession(ports);
}
