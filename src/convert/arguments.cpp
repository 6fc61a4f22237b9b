#include "convert/arguments.h"

#include <optional>
#include <vector>

#include "convert/failure_line.h"

namespace karvelo {

const std::string_view kHelpText =
    "Usage: karvelo\n"
    "       karvelo [--template FILE] PICTURE BOARD\n"
    "       karvelo --show FILE\n"
    "       karvelo --help | --version\n"
    "Turns a text or ANSI-art picture into a game board file (.BRD).\n"
    "\n"
    "With no arguments the program asks for the picture and for the board file\n"
    "to write, draws the picture on an 80 x 25 screen, copies the template board\n"
    "to the board file and writes the picture's first 60 columns and 25 rows\n"
    "into it as tiles. An empty answer ends the run. Its exit status is 0.\n"
    "Batch use: printf 'picture.ans\\nboard.brd\\n' | karvelo > log\n"
    "\n"
    "  PICTURE BOARD    convert PICTURE into BOARD with the same steps, without\n"
    "                   the dialogue or any screen; nothing is printed on success,\n"
    "                   and BOARD is replaced whole or left as it was\n"
    "  --template FILE  copy FILE to the board in place of the template board\n"
    "  --show FILE      show a board (a name ending in .brd) or a picture as it\n"
    "                   will be converted, until a key is pressed; when standard\n"
    "                   output is not a terminal, rows of text with colours\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "The template board is out.brd in the current folder, else the one installed\n"
    "with the program, ../share/karvelo/out.brd from the program's folder.\n"
    "\n"
    "Exit status of PICTURE BOARD and --show: 0 success, 1 failure (one line on\n"
    "standard error), 2 wrong usage, 130 interrupted (Ctrl-C).\n";

const std::string_view kShortUsage =
    "Usage: karvelo\n"
    "       karvelo [--template FILE] PICTURE BOARD\n"
    "       karvelo --show FILE\n"
    "Try 'karvelo --help'.\n";

namespace {

constexpr std::string_view kTemplateOption = "--template";
constexpr std::string_view kShowOption = "--show";

Arguments usageError(std::string problem) {
    Arguments wrong;
    wrong.action = Action::UsageError;
    wrong.problem = std::move(problem);
    return wrong;
}

std::string quoted(std::string_view text) {
    return quotedText(text);
}

// --help and --version stand alone.
Arguments alone(Action action, std::string_view option,
                std::span<const std::string_view> arguments) {
    if (arguments.size() == 1) return {action, {}, {}, {}};
    const std::string_view other = arguments[0] == option ? arguments[1] : arguments[0];
    return usageError(std::string(option) + " takes no other argument: " + quoted(other));
}

}  // namespace

Arguments parseArguments(std::span<const std::string_view> arguments) {
    std::vector<std::string_view> operands;
    std::optional<std::string_view> templateFile;
    std::optional<std::string_view> showFile;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") return alone(Action::Help, argument, arguments);
        if (argument == "--version") return alone(Action::Version, argument, arguments);

        const std::string_view name = argument.substr(0, argument.find('='));
        std::optional<std::string_view>* value = name == kTemplateOption ? &templateFile
                                                 : name == kShowOption   ? &showFile
                                                                         : nullptr;
        if (value == nullptr) return usageError("unknown option " + quoted(argument));
        if (value->has_value()) return usageError("option " + quoted(name) + " given twice");
        if (name.size() < argument.size()) {
            *value = argument.substr(name.size() + 1);
        } else if (at + 1 < arguments.size()) {
            *value = arguments[++at];
        } else {
            return usageError("option " + quoted(name) + " needs a file name");
        }
    }

    for (const std::string_view operand : operands) {
        if (operand.empty()) return usageError("a file name is empty");
    }
    if (showFile) {
        if (showFile->empty()) return usageError("a file name is empty");
        if (templateFile) return usageError("--show takes no template");
        if (!operands.empty()) return usageError("--show takes one file: " + quoted(operands[0]));
        Arguments show;
        show.action = Action::Show;
        show.showFile = *showFile;
        return show;
    }
    if (templateFile && templateFile->empty()) return usageError("a file name is empty");
    if (operands.empty()) {
        if (templateFile) return usageError("--template needs a picture and a board");
        return {};
    }
    if (operands.size() == 1) return usageError("no board file after " + quoted(operands[0]));
    if (operands.size() > 2) return usageError("too many operands: " + quoted(operands[2]));
    Arguments convert;
    convert.action = Action::Convert;
    convert.files.picture = operands[0];
    convert.files.board = operands[1];
    if (templateFile) convert.files.templateBoard = std::string(*templateFile);
    return convert;
}

std::string usageErrorText(std::string_view problem) {
    std::string text = "karvelo: ";
    text.append(problem);
    text += '\n';
    text.append(kShortUsage);
    return text;
}

}  // namespace karvelo
