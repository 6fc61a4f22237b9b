// karvelo-command: the command interpreter that the converter starts for its
// two commands, as `karvelo-command /C TEXT`.
//
// Without arguments there is no command to run and it ends at once (it never
// reads its standard input). Words after "/C" are joined with blanks into one
// command text, so that the interpreter can also be called by hand. How it
// tells the converter what became of the command is dos/command_outcome.h's.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/command_outcome.h"
#include "interpreter/builtins.h"
#include "os/descriptors.h"
#include "runtime/run_error.h"

#if defined(KARVELO_LEAK_CHECK_OFF)
// In the sanitizer build, the leak check that runs at the interpreter's end
// stops every thread under a tracer of its own, and that stop was seen to
// spin without end in an interpreter that had typed a picture handed to it
// as a pipe (a tracer waiting, the interpreter never stopping). The
// interpreter lives for one command and the converter's tests are the leak
// check of the code it shares; its own end is left unchecked.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: karvelo-command /C TEXT\r\n"
    "Runs one command: TYPE NAME, or COPY SOURCE TARGET, either followed by\r\n"
    ">NUL (or >FILE) to send its output there. A name in double quotes may\r\n"
    "hold blanks; a double quote inside it is written twice.\r\n"
    "\r\n"
    "Exit status: 0 when the command did its work, else the run-time error code\r\n"
    "of its failure: 53 file not found, 76 path not found, 75 access denied\r\n"
    "(a folder, a device, no permission), 57 device I/O error, 61 disk full,\r\n"
    "64 bad file name, 55 a file copied onto itself, 70 a write-protected disk,\r\n"
    "5 a text it does not understand.\r\n"
    "\r\n"
    "KARVELO_COMMAND_FILES=3,4  the command's file names, in their order, stand\r\n"
    "                           for these open descriptors: they are used, and\r\n"
    "                           the names are not opened\r\n"
    "KARVELO_COMMAND_REPORT=5   on a failure, one line to this descriptor: the\r\n"
    "                           code, the host's error number (0 for none) and\r\n"
    "                           the position of the name at fault (0 the first,\r\n"
    "                           -1 none)\r\n";

// The descriptors a variable of the environment lists (none when it is
// unset or malformed).
std::vector<int> descriptorsIn(std::string_view variable) {
    const char* value = std::getenv(std::string(variable).c_str());
    return value == nullptr ? std::vector<int>{} : karvelo::parseCommandFiles(value);
}

int end(const karvelo::CommandReport& report) {
    if (report.failed()) {
        if (const std::vector<int> to = descriptorsIn(karvelo::kCommandReportVariable);
            to.size() == 1) {
            karvelo::writeAll(to.front(), karvelo::formatCommandReport(report));
        }
    }
    return report.code;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit fails (a full disk) rather than
    // killing the interpreter.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) return 0;
    const std::string_view option = argv[1];
    if (option == "/?" || option == "--help") {
        karvelo::writeAll(STDOUT_FILENO, kUsage);
        return 0;
    }
    if (option != "/C" && option != "/c") {
        karvelo::writeAll(STDERR_FILENO, kUsage);
        return end({karvelo::code::kIllegalFunctionCall, 0, -1});
    }
    std::string text;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) text += ' ';
        text += argv[i];
    }
    const std::unique_ptr<karvelo::FileServices> host = karvelo::makePosixFileServices();
    return end(
        karvelo::runCommandText(*host, text, {}, descriptorsIn(karvelo::kCommandFilesVariable)));
}
