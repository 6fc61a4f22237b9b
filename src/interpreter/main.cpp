// karvelo-command: the command interpreter that the converter starts for its
// two commands, as `karvelo-command /C TEXT`.
//
// Without arguments there is no command to run and it ends at once (it never
// reads its standard input). Words after "/C" are joined with blanks into one
// command text, so that the interpreter can also be called by hand.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "interpreter/builtins.h"

int main(int argc, char** argv) {
    if (argc < 2) return karvelo::kCommandSucceeded;
    const std::string_view option = argv[1];
    if (option != "/C" && option != "/c") {
        std::fputs("Usage: karvelo-command /C command\r\n", stderr);
        return karvelo::kCommandFailed;
    }
    std::string text;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) text += ' ';
        text += argv[i];
    }
    const std::unique_ptr<karvelo::FileServices> host = karvelo::makePosixFileServices();
    return karvelo::runCommandText(*host, text, {});
}
