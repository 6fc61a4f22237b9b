/*
 * Turns the words after the program's name into one Arguments value and holds the help and usage
 * texts. parseArguments first runs a loop that sorts the words into operands, option values and
 * flags, then checks which of them were given together to pick the action: image, show, conversion
 * or dialogue. The first problem met ends the parse as a UsageError value, and usageErrorText
 * later frames its text for standard error. No file is opened here, so a name is refused only for
 * being empty.
 */
#include "convert/arguments.h"

#include <optional>
#include <vector>

#include "convert/failure_line.h"

namespace karvelo {

// The header's extern declaration gives this const external linkage. The option names are spelled
// here, in kShortUsage, in the constants below and in some messages, so renaming an option means
// changing them all.
const std::string_view kHelpText =
    "Usage: karvelo\n"
    "       karvelo [--template FILE] PICTURE BOARD\n"
    "       karvelo --show FILE\n"
    "       karvelo --png IMAGE [--mark] [--nine-dot] FILE\n"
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
    "  --png IMAGE      write what --show shows as a PNG image (- for standard\n"
    "                   output), in the VGA's font and colours: a board's 60 x 25\n"
    "                   tiles, or a picture's rows (at most 10000); needs the\n"
    "                   fonts of the fonts-pc package\n"
    "  --mark           with --png: the cells of a picture outside the board's\n"
    "                   window at half brightness\n"
    "  --nine-dot       with --png: the 9-dot cells of VGA text mode (720 pixels\n"
    "                   across for 80 columns)\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "The template board is out.brd in the current folder, else the one installed\n"
    "with the program, ../share/karvelo/out.brd from the program's folder.\n"
    "\n"
    "Exit status of PICTURE BOARD, --show and --png: 0 success, 1 failure (one\n"
    "line on standard error), 2 wrong usage, 130 interrupted (Ctrl-C).\n";

const std::string_view kShortUsage =
    "Usage: karvelo\n"
    "       karvelo [--template FILE] PICTURE BOARD\n"
    "       karvelo --show FILE\n"
    "       karvelo --png IMAGE [--mark] [--nine-dot] FILE\n"
    "Try 'karvelo --help'.\n";

namespace {

constexpr std::string_view kTemplateOption = "--template";
constexpr std::string_view kShowOption = "--show";
constexpr std::string_view kImageOption = "--png";
constexpr std::string_view kMarkOption = "--mark";
constexpr std::string_view kNineDotOption = "--nine-dot";

Arguments only(Action action) {
    Arguments arguments;
    arguments.action = action;
    return arguments;
}

// The problem carries neither the program's name nor a line end, because usageErrorText adds both.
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
    if (arguments.size() == 1) return only(action);
    // At least two words are present here, since the list holds the option itself. Both "--help x"
    // and "x --help" name x; "--help --help" names the second one.
    const std::string_view other = arguments[0] == option ? arguments[1] : arguments[0];
    return usageError(std::string(option) + " takes no other argument: " + quoted(other));
}

}  // namespace

Arguments parseArguments(std::span<const std::string_view> arguments) {
    std::vector<std::string_view> operands;
    // Optional keeps an option that was not given apart from one given an empty value, as in
    // "--show=", which is refused after the loop.
    std::optional<std::string_view> templateFile;
    std::optional<std::string_view> showFile;
    std::optional<std::string_view> image;
    bool markWindow = false;
    bool nineDots = false;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // The size test sends "-" and the empty word to the operands, and keeps front() from being
        // called on an empty view.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The whole word is compared, so "--help=x" ends as an unknown option. A bad option
        // earlier on the line is reported before this is reached, and "--help" after "--" is an
        // operand.
        if (argument == "--help") return alone(Action::Help, argument, arguments);
        if (argument == "--version") return alone(Action::Version, argument, arguments);

        // Without '=', find gives npos and the name is the whole word, so a name shorter than the
        // argument means an attached value. Only the first '=' splits: "--png=a=b" gives the value
        // "a=b".
        const std::string_view name = argument.substr(0, argument.find('='));
        if (name == kMarkOption || name == kNineDotOption) {
            bool& flag = name == kMarkOption ? markWindow : nineDots;
            if (name.size() < argument.size()) {
                return usageError("option " + quoted(name) + " takes no value");
            }
            if (flag) return usageError("option " + quoted(name) + " given twice");
            flag = true;
            continue;
        }
        // The pointer selects the variable to fill, so the three options share the checks below;
        // null marks an unknown name.
        std::optional<std::string_view>* value = name == kTemplateOption ? &templateFile
                                                 : name == kShowOption   ? &showFile
                                                 : name == kImageOption  ? &image
                                                                         : nullptr;
        if (value == nullptr) return usageError("unknown option " + quoted(argument));
        if (value->has_value()) return usageError("option " + quoted(name) + " given twice");
        // A separate value is taken whatever it looks like, and ++at keeps the loop from reading
        // it again: "--template --show a b" converts a into b with a template named "--show".
        if (name.size() < argument.size()) {
            *value = argument.substr(name.size() + 1);
        } else if (at + 1 < arguments.size()) {
            *value = arguments[++at];
        } else {
            return usageError("option " + quoted(name) + " needs a file name");
        }
    }

    // Done before the action is chosen, so the branches below can rely on operands that are not
    // empty.
    for (const std::string_view operand : operands) {
        if (operand.empty()) return usageError("a file name is empty");
    }
    // Tested before showFile so that the two together are refused, not taken as a plain show.
    if (image) {
        if (image->empty()) return usageError("a file name is empty");
        if (showFile) return usageError("--png and --show go one at a time");
        if (templateFile) return usageError("--png takes no template");
        if (operands.empty()) return usageError("--png needs the file to show");
        if (operands.size() > 1) return usageError("--png takes one file: " + quoted(operands[1]));
        Arguments shown;
        shown.action = Action::Image;
        shown.image = *image;
        shown.showFile = operands[0];
        shown.markWindow = markWindow;
        shown.nineDots = nineDots;
        return shown;
    }
    // An image request has already returned, so a flag still set here has nothing to act on. With
    // both flags set, only --mark is named.
    if (markWindow || nineDots) {
        return usageError(std::string(markWindow ? kMarkOption : kNineDotOption) +
                          " goes with --png");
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
        // The default action is the dialogue; a lone "--" leads here too, as it leaves no
        // operands.
        return {};
    }
    if (operands.size() == 1) return usageError("no board file after " + quoted(operands[0]));
    if (operands.size() > 2) return usageError("too many operands: " + quoted(operands[2]));
    Arguments convert;
    convert.action = Action::Convert;
    convert.files.picture = operands[0];
    convert.files.board = operands[1];
    // Left unset without the option, which makes the conversion look for out.brd itself.
    if (templateFile) convert.files.templateBoard = std::string(*templateFile);
    return convert;
}

// The problem gets a line of its own, ahead of the usage lines.
std::string usageErrorText(std::string_view problem) {
    std::string text = "karvelo: ";
    text.append(problem);
    text += '\n';
    text.append(kShortUsage);
    return text;
}

}  // namespace karvelo
