/*
 * Turns the words of a command line into one Arguments value that says what the program is to do,
 * and holds the help and usage texts. Three steps run in order over a shared Words: readWords
 * checks and stores options and operands, chooseForm settles which form of the command was meant
 * and refuses options foreign to it, and formArguments builds the result. The later steps rely on
 * the earlier ones: formArguments reads optionals that chooseForm has made sure are filled. A
 * mistake comes back as an Arguments with the action UsageError and its problem text, so nothing
 * is printed or thrown here for it.
 */
#include "forms/arguments.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "forms/failure_line.h"
#include "forms/show.h"

namespace karvelo {

// The forms of the command line, with which the help and a usage error
// begin.
#define KARVELO_USAGE_FORMS                                            \
    "Usage: karvelo\n"                                                 \
    "       karvelo [--template FILE] [WINDOW] PICTURE BOARD\n"        \
    "       karvelo --pick [--template FILE] [WINDOW] PICTURE BOARD\n" \
    "       karvelo --show FILE [WINDOW] [--color=WHEN]\n"             \
    "       karvelo --png IMAGE [--mark] [--nine-dot] [WINDOW] FILE\n" \
    "       karvelo --info PICTURE [--lf]\n"

// The usage forms come from a macro, not a constant, because adjacent string literals are joined
// only when they are literals; this text and kShortUsage thus start with the same lines. The rest
// is written by hand: a new row in kOptions or another value of kLastLeftColumn (here "1 to 21")
// has to be carried into it.
const std::string_view kHelpText = KARVELO_USAGE_FORMS
    "       karvelo --help | --version\n"
    "WINDOW is any of --top ROW, --left COLUMN and --lf, for a picture.\n"
    "Turns a text or ANSI-art picture into a game board file (.BRD).\n"
    "\n"
    "With no arguments the program asks for the picture and for the board file\n"
    "to write, draws the picture on an 80 x 25 screen, copies the template board\n"
    "to the board file and writes the first 60 columns and 25 rows of the screen\n"
    "the picture leaves into it as tiles. An empty answer ends the run. Its exit\n"
    "status is 0.\n"
    "Batch use: printf 'picture.ans\\nboard.brd\\n' | karvelo > log\n"
    "\n"
    "  PICTURE BOARD    convert PICTURE into BOARD with the same steps, without\n"
    "                   the dialogue or any screen; nothing is printed on success,\n"
    "                   and BOARD is replaced whole or left as it was; PICTURE -\n"
    "                   is standard input (a pipe, a FIFO or <(...) is read as it\n"
    "                   comes), BOARD - standard output; a PICTURE that is a board\n"
    "                   or an image, or a BOARD that is plainly none, is refused\n"
    "  --template FILE  copy FILE to the board in place of the template board\n"
    "  --top ROW        read the board from row ROW of the whole drawn picture\n"
    "                   (every row that scrolled off the screen, then the last\n"
    "                   screen) rather than from the screen it leaves\n"
    "  --left COLUMN    read the board from column COLUMN (1 to 21), not 1\n"
    "  --lf             a line feed also returns to column 1, for text written\n"
    "                   on Linux (DOS draws such a file as a staircase)\n"
    "  --pick           look at PICTURE on the terminal with the board's window on\n"
    "                   it, move the window with the cursor keys, PgUp, PgDn, Home,\n"
    "                   End and a row typed as a number, see the board it gives\n"
    "                   with b, then Enter writes BOARD as PICTURE BOARD would with\n"
    "                   the window's options (printed on standard error); q or Esc\n"
    "                   writes nothing (status 1)\n"
    "  --show FILE      show a board (a name ending in .brd), or the whole drawn\n"
    "                   picture with the board's window marked (the cells\n"
    "                   outside it dimmed); on a terminal it scrolls with the\n"
    "                   cursor keys, PgUp, PgDn, Home and End, b shows the\n"
    "                   window as the board's tiles, m marks the cells that\n"
    "                   lose their colours as tiles (black on grey), and q, Esc\n"
    "                   or Enter ends it; otherwise every row as text with\n"
    "                   colours\n"
    "                   (FILE - is a picture from standard input)\n"
    "  --color=WHEN     colours in the text of --show: auto (unless NO_COLOR is\n"
    "                   set), always or never\n"
    "  --png IMAGE      write what --show shows as a PNG image (- for standard\n"
    "                   output), in the VGA's font and colours: a board's 60 x 25\n"
    "                   tiles, or a picture's rows (at most 10000, round the\n"
    "                   board's window); needs the fonts of the fonts-pc package;\n"
    "                   an IMAGE that is there and is no PNG is not replaced\n"
    "  --mark           with --png: the cells of a picture outside the board's\n"
    "                   window at half brightness, a yellow line round it; with\n"
    "                   --show of a picture into a pipe, those cells dimmed\n"
    "  --nine-dot       with --png: the 9-dot cells of VGA text mode (720 pixels\n"
    "                   across for 80 columns)\n"
    "  --info PICTURE   print the picture's SAUCE record, one 'field: value' a\n"
    "                   line (title, author, group, date, columns, ice, each\n"
    "                   comment line), and its drawn height as rows\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "A SAUCE record at a picture's end (with its comments and the 1Ah before\n"
    "them) is no part of the picture for PICTURE BOARD, --show, --png and\n"
    "--info; the dialogue draws the file as DOS drew it, up to its first 1Ah.\n"
    "\n"
    "A tall picture: look at it, frame the board on it, write it:\n"
    "  karvelo --pick castle.ans castle.brd\n"
    "Or converted from its top, looked at first:\n"
    "  karvelo --show castle.ans --top 1\n"
    "  karvelo --top 1 castle.ans castle.brd\n"
    "\n"
    "The template board is out.brd in the current folder, else the one installed\n"
    "with the program, ../share/karvelo/out.brd from the program's folder.\n"
    "\n"
    "Exit status of PICTURE BOARD, --pick, --show and --png: 0 success, 1 failure\n"
    "(one line on standard error; --pick: also nothing written), 2 wrong usage, 130\n"
    "interrupted (Ctrl-C).\n";

// What usageErrorText puts after the problem. It ends with its own line feed, so the caller adds
// none.
const std::string_view kShortUsage = KARVELO_USAGE_FORMS
    "WINDOW is any of --top ROW, --left COLUMN and --lf, for a picture.\n"
    "Try 'karvelo --help'.\n";

namespace {

// The members not set here keep the defaults of Arguments, and the callers fill in those their
// action needs.
Arguments argumentsOf(Action action) {
    Arguments arguments;
    arguments.action = action;
    return arguments;
}

// The way a problem leaves the parser. The helpers further down return bare problem texts, and
// readOption and parseArguments wrap them here.
Arguments usageError(std::string problem) {
    Arguments wrong;
    wrong.action = Action::UsageError;
    wrong.problem = std::move(problem);
    return wrong;
}

// --help and --version, each the only argument.
Arguments standAloneOption(Action action, std::string_view option,
                           std::span<const std::string_view> arguments) {
    // The caller has found the option among the words, so there is at least one, and past this
    // line at least two; reading arguments[1] below stays within the span.
    if (arguments.size() == 1) return argumentsOf(action);
    // Names a word other than the option itself: "pic.ans --help" and "--help pic.ans" both report
    // pic.ans. For "--help --help" it is the second --help.
    const std::string_view other = arguments[0] == option ? arguments[1] : arguments[0];
    return usageError(std::string(option) + " takes no other argument: " + quotedText(other));
}

// What the options have given so far.
struct OptionValues {
    // Empty when --template was not given; it is passed on in that state, so the choice of the
    // default template is left to whoever uses the result.
    std::optional<std::string> templateFile;
    // The file to be shown or drawn, for --png as well. It is filled by the value of --show, or
    // later by takeOperandShown from the operand.
    std::optional<std::string> showFile;
    std::optional<std::string> infoFile;
    // "--show" met with an option after it: the file shown is the operand.
    bool showOperand = false;
    // The file --png writes, not the one it reads; the latter ends up in showFile.
    std::optional<std::string> image;
    // Filled piece by piece by --top, --left and --lf, in whatever order they come.
    PictureChoice choice;
    // Auto stands for no --color at all. A bare --color is different: it takes "always" from its
    // row in kOptions.
    ColourWhen colour = ColourWhen::Auto;
    bool markWindow = false;
    bool nineDots = false;
    bool pick = false;
};

// The forms an option goes with.
enum Form : unsigned {
    // One bit for each form, so that an option's row can hold a set of them and chooseForm can
    // test it with a single &. The dialogue has no bit: its form is 0, which no set contains.
    kConvert = 1,
    kShowPicture = 2,
    kShowBoard = 4,
    kImagePicture = 8,
    kImageBoard = 16,
    kInfo = 32,
    kPick = 64,
};

// None refuses "=value". Required takes what follows "=", or else the next word. Optional takes a
// value only after "=", so in "--color never" the word never is an operand.
enum class Value : std::uint8_t { None, Required, Optional };

// A row of kOptions. The array there has a fixed size, so a row more needs a larger count; a count
// larger than the rows would leave blank rows with a null take.
struct Option {
    std::string_view name;
    Value value;
    std::string_view valueName;  // in "needs a ...", and the default of an optional value
    unsigned forms;
    // Takes the value; gives what is wrong with it, or nothing.
    std::optional<std::string> (*take)(OptionValues&, std::string_view value);
};

// A word that the command line reads as an option ("-" alone is a file).
bool looksLikeOption(std::string_view word) {
    // The size is tested first, since front() must not be called on an empty word. An empty word
    // therefore counts as an operand and is refused at the end of readWords.
    return word.size() >= 2 && word.front() == '-';
}

// A decimal number of digits alone, or nothing.
std::optional<std::int64_t> numberOf(std::string_view text) {
    std::int64_t value = 0;
    // from_chars would accept a minus sign, so signs are turned away first; "-3" gives nothing
    // rather than -3.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: a number too large for 64 bits sets the error, while "12a" converts
    // to 12 without one and shows only by stopping short of the end. Leading zeros pass, so "007"
    // is 7.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A file name, into `field`.
template <std::optional<std::string> OptionValues::*field>
std::optional<std::string> takeFile(OptionValues& given, std::string_view value) {
    // Reached by "--template=" as well as by an empty word after the option.
    if (value.empty()) return "a file name is empty";
    // The field is a template argument, not a parameter, so that each instance is a plain function
    // that fits Option::take.
    given.*field = std::string(value);
    return std::nullopt;
}

// Rows count from 1 and have no upper limit here, as the height of the picture is not known while
// the words are read. "0" is a number and gets the second message, "-3" the first.
std::optional<std::string> takeTop(OptionValues& given, std::string_view value) {
    const std::optional<std::int64_t> row = numberOf(value);
    if (!row) return "--top: " + quotedText(value) + " is not a row number";
    if (*row < 1) return "--top: rows count from 1";
    given.choice.top = *row;
    return std::nullopt;
}

// One message serves for a word that is no number and for a number out of range. The help gives
// the range as 1 to 21: 60 columns from column 21 end at column 80.
std::optional<std::string> takeLeft(OptionValues& given, std::string_view value) {
    const std::optional<std::int64_t> column = numberOf(value);
    if (!column || *column < 1 || *column > kLastLeftColumn) {
        return "--left: " + quotedText(value) + " is not a column from 1 to " +
               std::to_string(kLastLeftColumn);
    }
    // Narrowed after the range check, so the value is not cut.
    given.choice.left = static_cast<int>(*column);
    return std::nullopt;
}

// The value is ignored here and in the other flags below: their rows say Value::None, so
// readOption has refused "--lf=x" before this is called.
std::optional<std::string> takeLf(OptionValues& given, std::string_view) {
    given.choice.lineFeedReturns = true;
    return std::nullopt;
}

std::optional<std::string> takeMark(OptionValues& given, std::string_view) {
    given.markWindow = true;
    return std::nullopt;
}

std::optional<std::string> takeNineDot(OptionValues& given, std::string_view) {
    given.nineDots = true;
    return std::nullopt;
}

std::optional<std::string> takePick(OptionValues& given, std::string_view) {
    given.pick = true;
    return std::nullopt;
}

// The words must match exactly, in lower case. An empty value, from "--color=", is an error and
// not the default.
std::optional<std::string> takeColour(OptionValues& given, std::string_view value) {
    if (value == "auto") {
        given.colour = ColourWhen::Auto;
    } else if (value == "always") {
        given.colour = ColourWhen::Always;
    } else if (value == "never") {
        given.colour = ColourWhen::Never;
    } else {
        return "--color: " + quotedText(value) + " is not auto, always or never";
    }
    return std::nullopt;
}

// Sets of forms for the rows below. kPictureForms holds the forms where a window can be laid on a
// picture; kInfo is not among them, so --lf adds it in its own row.
constexpr unsigned kShowAny = kShowPicture | kShowBoard;
constexpr unsigned kImageAny = kImagePicture | kImageBoard;
constexpr unsigned kPictureForms = kConvert | kPick | kShowPicture | kImagePicture;

// Every option but --help and --version. A new option is a row here, and
// what it gives a field of OptionValues.
constexpr std::array<Option, 11> kOptions = {{
    {"--template", Value::Required, "file name", kConvert | kPick,
     takeFile<&OptionValues::templateFile>},
    {"--pick", Value::None, "", kPick, takePick},
    {"--show", Value::Required, "file name", kShowAny, takeFile<&OptionValues::showFile>},
    {"--png", Value::Required, "file name", kImageAny, takeFile<&OptionValues::image>},
    {"--top", Value::Required, "row", kPictureForms, takeTop},
    {"--left", Value::Required, "column", kPictureForms, takeLeft},
    {"--lf", Value::None, "", kPictureForms | kInfo, takeLf},
    {"--color", Value::Optional, "always", kShowAny, takeColour},
    {"--mark", Value::None, "", kImageAny | kShowPicture, takeMark},
    {"--nine-dot", Value::None, "", kImageAny, takeNineDot},
    {"--info", Value::Required, "file name", kInfo, takeFile<&OptionValues::infoFile>},
}};

// Matches the whole name, with no abbreviations. The loop variable is a reference because the
// address returned must be that of the table's row: readOption compares these addresses to find an
// option given twice.
const Option* optionNamed(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

// Where an option does not belong: the problem for the form it met.
std::string misplaced(const Option& option, unsigned form) {
    const std::string name(option.name);
    // The tests run from the special to the general, and their order decides the message. --mark
    // comes before the --info test, so it gets its own wording there too; the last line is what
    // remains for --top, --left and --lf.
    if (option.name == "--mark") {
        if (form == kShowBoard) return name + " applies to a picture, not to a board";
        return name + " goes with --png, or --show of a picture";
    }
    if (form == kInfo) return name + " does not go with --info";
    if (option.forms == kInfo) return "--info goes with no other form";
    if (option.name == "--pick") return "--pick goes with a picture and a board alone";
    // True for --template, whose forms are kConvert and kPick. substr(2) drops the dashes, giving
    // "--show takes no template".
    if ((option.forms & ~unsigned{kPick}) == kConvert) {
        if ((form & kShowAny) != 0) return "--show takes no " + name.substr(2);
        if ((form & kImageAny) != 0) return "--png takes no " + name.substr(2);
        return name + " needs a picture and a board";
    }
    if (option.forms == kShowAny) return name + " goes with --show";
    if (option.forms == kImageAny) return name + " goes with --png";
    if (form == kShowBoard || form == kImageBoard) {
        return name + " applies to a picture, not to a board";
    }
    return name + " goes with a picture and a board, --show or --png";
}

}  // namespace

namespace {

// The words of a command line as read: the options' values, the options met
// in order, and the operands.
struct Words {
    OptionValues given;
    // Kept in the order typed, for two uses: finding repeats, and letting chooseForm report the
    // first option that does not belong.
    std::vector<const Option*> met;
    // Views into the caller's words, which must stay in place until the parse is done.
    std::vector<std::string_view> operands;
};

// Reads the option word at `at` and its value (the next word, for a value
// it requires, with `at` moved onto it) into `words`; the usage error, if
// any.
std::optional<Arguments> readOption(std::span<const std::string_view> arguments, std::size_t& at,
                                    Words& words) {
    const std::string_view argument = arguments[at];
    const std::size_t equals = argument.find('=');
    // Without "=", equals is npos and the name is the whole word.
    const std::string_view name = argument.substr(0, equals);
    const Option* option = optionNamed(name);
    if (option == nullptr) return usageError("unknown option " + quotedText(argument));
    // Compared by row, not by text, so "--top 1 --top=2" is a repeat.
    for (const Option* earlier : words.met) {
        if (earlier == option) return usageError("option " + quotedText(name) + " given twice");
    }
    words.met.push_back(option);
    std::string_view value;
    if (equals != std::string_view::npos) {
        if (option->value == Value::None) {
            return usageError("option " + quotedText(name) + " takes no value");
        }
        // The value may start with a dash or be empty; the option's take function judges it.
        // "--show=-x.ans" names the file -x.ans.
        value = argument.substr(equals + 1);
    } else if (option->value == Value::Optional) {
        value = option->valueName;
    } else if (option->name == "--show" && at + 1 < arguments.size() &&
               looksLikeOption(arguments[at + 1])) {
        // "--show --top 40 pic.ans": the window's options may come between
        // --show and its file.
        words.given.showOperand = true;
        // Returns without calling take, so showFile stays empty until chooseForm fetches the
        // operand. "--" counts as an option here, so "--show -- -x.ans" works too.
        return std::nullopt;
    } else if (option->value == Value::Required) {
        if (at + 1 == arguments.size()) {
            return usageError("option " + quotedText(name) + " needs a " +
                              std::string(option->valueName));
        }
        // The next word is taken whatever it looks like, so "--top -3" is reported as a bad row
        // and not as an unknown option. Moving `at` keeps readWords from reading the word again.
        value = arguments[++at];
    }
    if (const std::optional<std::string> problem = option->take(words.given, value)) {
        return usageError(*problem);
    }
    return std::nullopt;
}

// Reads every word into `words`; what the command line comes to at once
// (--help, --version, a usage error), if anything.
std::optional<Arguments> readWords(std::span<const std::string_view> arguments, Words& words) {
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // Once "--" has been met, the words after it are operands, a second "--" included.
        if (optionsEnded || !looksLikeOption(argument)) {
            words.operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            return standAloneOption(Action::Help, argument, arguments);
        } else if (argument == "--version") {
            return standAloneOption(Action::Version, argument, arguments);
        } else if (std::optional<Arguments> wrong = readOption(arguments, at, words)) {
            return wrong;
        }
    }
    // Checked after the loop, so a faulty option or --help further on is answered first.
    for (const std::string_view operand : words.operands) {
        if (operand.empty()) return usageError("a file name is empty");
    }
    return std::nullopt;
}

// The one operand as the file that `option` shows; what is wrong, if
// anything.
std::optional<std::string> takeOperandShown(Words& words, std::string_view option) {
    if (words.operands.empty()) return std::string(option) + " needs the file to show";
    if (words.operands.size() > 1) {
        return std::string(option) + " takes one file: " + quotedText(words.operands[1]);
    }
    words.given.showFile = std::string(words.operands[0]);
    // Emptied because the operand has been used up; left in place, it would make formArguments
    // refuse it as a file too many for --show.
    words.operands.clear();
    return std::nullopt;
}

// The form the words ask for (0 for the dialogue), the file shown taken
// from the operands where --png or "--show" before an option takes it; what
// is wrong, if anything.
std::optional<std::string> chooseForm(Words& words, unsigned& form) {
    // A reference, not a copy: takeOperandShown writes showFile through `words`, and the lines
    // below read it through `given`.
    const OptionValues& given = words.given;
    form = 0;
    // The order of these tests is the order of precedence. With "--pick --show a.ans" the form is
    // that of --show, and the check at the end then refuses --pick.
    if (given.infoFile) {
        if (given.image || given.showFile || given.showOperand) {
            return "--info, --show and --png go one at a time";
        }
        form = kInfo;
    } else if (given.image) {
        if (given.showFile || given.showOperand) return "--png and --show go one at a time";
        if (auto problem = takeOperandShown(words, "--png")) return problem;
        form = isBoardName(*given.showFile) ? kImageBoard : kImagePicture;
    } else if (given.showOperand) {
        if (auto problem = takeOperandShown(words, "--show")) return problem;
        form = isBoardName(*given.showFile) ? kShowBoard : kShowPicture;
    } else if (given.showFile) {
        form = isBoardName(*given.showFile) ? kShowBoard : kShowPicture;
    } else if (given.pick) {
        form = kPick;
    } else if (!words.operands.empty()) {
        form = kConvert;
    }
    // With form 0 the test fails for whatever option was met, so "karvelo --lf" is an error; the
    // dialogue is reached when there are neither options nor operands.
    for (const Option* option : words.met) {
        if ((option->forms & form) == 0) return misplaced(*option, form);
    }
    return std::nullopt;
}

// What the words of `form` ask for.
Arguments formArguments(unsigned form, const Words& words) {
    const OptionValues& given = words.given;
    const std::vector<std::string_view>& operands = words.operands;
    // No check for surplus operands is needed: takeOperandShown has accepted exactly one and
    // removed it. The colour passed on is still Auto, as --color does not go with --png.
    if (form == kImagePicture || form == kImageBoard) {
        Arguments image = argumentsOf(Action::Image);
        image.show = {*given.showFile, given.choice, given.colour};
        image.image = *given.image;
        image.markWindow = given.markWindow;
        image.nineDots = given.nineDots;
        return image;
    }
    if (form == kInfo) {
        if (!operands.empty()) {
            return usageError("--info takes one file: " + quotedText(operands[0]));
        }
        Arguments info = argumentsOf(Action::Info);
        // Of the window's options only --lf can have been set here, since the others do not list
        // kInfo.
        info.show = {*given.infoFile, given.choice, given.colour};
        return info;
    }
    if (form == kShowPicture || form == kShowBoard) {
        // Catches "--show a.ans b.ans", where a.ans was the option's value and b.ans is left over.
        if (!operands.empty()) {
            return usageError("--show takes one file: " + quotedText(operands[0]));
        }
        Arguments show = argumentsOf(Action::Show);
        show.show = {*given.showFile, given.choice, given.colour};
        show.markWindow = given.markWindow;
        return show;
    }
    // What remains is the dialogue, --pick and the plain conversion. The last was chosen because
    // there are operands, so an empty list that is not --pick means the dialogue, which is a
    // default Arguments.
    if (operands.empty()) {
        if (form == kPick) return usageError("--pick needs a picture and a board");
        return {};
    }
    if (operands.size() == 1) return usageError("no board file after " + quotedText(operands[0]));
    // The third operand is the first one too many, so it is the one named.
    if (operands.size() > 2) return usageError("too many operands: " + quotedText(operands[2]));
    Arguments convert = argumentsOf(form == kPick ? Action::Pick : Action::Convert);
    convert.files = {std::string(operands[0]), std::string(operands[1]), given.templateFile,
                     given.choice};
    return convert;
}

}  // namespace

// The words must not include the program's own name, which would be read as an operand. For
// "--show --top 40 pic.ans", readWords notes showOperand, row 40 and one operand; chooseForm moves
// pic.ans into showFile and picks kShowPicture; formArguments returns the action Show with that
// file and row.
Arguments parseArguments(std::span<const std::string_view> arguments) {
    Words words;
    if (std::optional<Arguments> atOnce = readWords(arguments, words)) return *atOnce;
    unsigned form = 0;
    if (const std::optional<std::string> problem = chooseForm(words, form)) {
        return usageError(*problem);
    }
    return formArguments(form, words);
}

// The problem's line comes first, then the usage forms and the hint at --help.
std::string usageErrorText(std::string_view problem) {
    return programLine(problem) + std::string(kShortUsage);
}

// An explicit always or never wins over noColor; auto follows `otherwise` unless noColor holds
// text. A null pointer and an empty string both count as not set, and null is tested before the
// first character is read.
bool showsColours(ColourWhen when, bool otherwise, const char* noColor) {
    switch (when) {
        case ColourWhen::Always: return true;
        case ColourWhen::Never: return false;
        case ColourWhen::Auto: break;
    }
    return otherwise && (noColor == nullptr || *noColor == '\0');
}

}  // namespace karvelo
