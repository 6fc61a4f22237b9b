// The command line: words to the action, the files, the choices of the
// picture and the usage error.
#include "forms/arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {
namespace {

// One command line and what parseArguments must make of it. The rows are written by position, so
// the order of the members is part of the table: a new member belongs at the end, with a default,
// or every row that reaches past its place changes meaning.
struct Row {
    // The words without the program's own name: an empty list is a start with no arguments. The
    // views point at string literals, which last for the whole run, so a row can be copied freely.
    std::vector<std::string_view> words;
    // Chooses which of the members below are compared; the others are ignored for that row.
    Action action;
    // Convert: picture and board (and the template when named); Show: the
    // file shown; Image: the file shown and the image; UsageError: the
    // problem told.
    std::vector<std::string> files = {};
    // Compared for Convert and Pick even when left out, so a row that names no template also
    // checks that none is reported.
    std::optional<std::string> templateBoard = std::nullopt;
    bool markWindow = false;  // Image
    // Like markWindow, compared in Image rows only, where the default false checks that the choice
    // stays off unless asked for.
    bool nineDots = false;
};

// Builds an Image row. The file shown goes first into `files` and the image second, whatever their
// order among the words: for "--png b.png b.brd" the row holds "b.brd", then "b.png".
Row image(std::vector<std::string_view> words, std::string shown, std::string image,
          bool markWindow = false, bool nineDots = false) {
    // The empty template has to be spelled out because it stands before the two flags; Image rows
    // do not compare it.
    return {std::move(words), Action::Image, {std::move(shown), std::move(image)},
            std::nullopt,     markWindow,    nineDots};
}

// Builds a UsageError row, with the expected message as the only entry of `files`. The message is
// compared whole, so a change of wording in the parser needs the same change here.
Row usage(std::vector<std::string_view> words, std::string problem) {
    return {std::move(words), Action::UsageError, {std::move(problem)}};
}

// Each row is parsed on its own, so their order does not matter. Where a line has several faults,
// the row fixes which one is told: "--frobnicate --help" reports the unknown option, but
// "--version --frobnicate" reports that --version stands alone. A value starts after the first
// '=', so "--template=a=b" names "a=b". After "--" each word is a file, even a second "--", which
// is why "-- --" lacks only its board. A surplus file is named in the message: 'b.ans' for "--info
// a.ans b.ans", but 'a.ans' for "a.ans b.brd --info c.ans".
const Row kRows[] = {
    {{}, Action::Dialogue},
    {{"pic.ans", "b.brd"}, Action::Convert, {"pic.ans", "b.brd"}},
    {{"--template", "t.brd", "pic.ans", "b.brd"}, Action::Convert, {"pic.ans", "b.brd"}, "t.brd"},
    {{"--template=t.brd", "pic.ans", "b.brd"}, Action::Convert, {"pic.ans", "b.brd"}, "t.brd"},
    {{"pic.ans", "--template", "t.brd", "b.brd"}, Action::Convert, {"pic.ans", "b.brd"}, "t.brd"},
    {{"pic.ans", "b.brd", "--template=a=b"}, Action::Convert, {"pic.ans", "b.brd"}, "a=b"},
    // "-" is a file of that name, not an option nor standard input.
    {{"-", "b.brd"}, Action::Convert, {"-", "b.brd"}},
    {{"pic.ans", "-"}, Action::Convert, {"pic.ans", "-"}},
    {{"--template", "-", "pic.ans", "b.brd"}, Action::Convert, {"pic.ans", "b.brd"}, "-"},
    {{"--show", "-"}, Action::Show, {"-"}},
    {{"--", "-pic.ans", "--b.brd"}, Action::Convert, {"-pic.ans", "--b.brd"}},
    {{"pic.ans", "--", "--help"}, Action::Convert, {"pic.ans", "--help"}},
    {{"--pick", "pic.ans", "b.brd"}, Action::Pick, {"pic.ans", "b.brd"}},
    {{"--top", "40", "--pick", "--lf", "pic.ans", "b.brd", "--template", "t.brd"},
     Action::Pick,
     {"pic.ans", "b.brd"},
     "t.brd"},
    {{"--pick", "--", "-pic.ans", "b.brd"}, Action::Pick, {"-pic.ans", "b.brd"}},
    {{"--show", "b.brd"}, Action::Show, {"b.brd"}},
    {{"--show=b.brd"}, Action::Show, {"b.brd"}},
    // The window's options may stand between --show and its file; a file
    // that looks like an option is named after "=" or "--".
    {{"--show", "--lf", "pic.ans"}, Action::Show, {"pic.ans"}},
    {{"--show", "--top", "40", "pic.ans"}, Action::Show, {"pic.ans"}},
    {{"--show", "--", "--top"}, Action::Show, {"--top"}},
    {{"--show=--top"}, Action::Show, {"--top"}},
    image({"--png", "b.png", "b.brd"}, "b.brd", "b.png"),
    image({"--png=b.png", "--mark", "pic.ans"}, "pic.ans", "b.png", true),
    image({"--nine-dot", "pic.ans", "--png", "-"}, "pic.ans", "-", false, true),
    image({"--png", "-", "--mark", "--nine-dot", "-"}, "-", "-", true, true),
    {{"--info", "pic.ans"}, Action::Info, {"pic.ans"}},
    {{"--lf", "--info=pic.ans"}, Action::Info, {"pic.ans"}},
    {{"--help"}, Action::Help},
    {{"--version"}, Action::Version},
    // Each stands alone: with anything else it is a usage error.
    usage({"pic.ans", "b.brd", "--help"}, "--help takes no other argument: 'pic.ans'"),
    usage({"--version", "--frobnicate"}, "--version takes no other argument: '--frobnicate'"),
    usage({"--help", "--version"}, "--help takes no other argument: '--version'"),
    usage({"--help", "extra"}, "--help takes no other argument: 'extra'"),
    usage({"--frobnicate", "--help"}, "unknown option '--frobnicate'"),
    usage({"-x", "pic.ans", "b.brd"}, "unknown option '-x'"),
    usage({"--templates=t.brd", "pic.ans", "b.brd"}, "unknown option '--templates=t.brd'"),
    usage({"--Show", "b.brd"}, "unknown option '--Show'"),
    // An empty name, with '=' or as a word of its own, is no name.
    usage({"--template=", "pic.ans", "b.brd"}, "a file name is empty"),
    usage({"--template", "", "pic.ans", "b.brd"}, "a file name is empty"),
    usage({"--template="}, "a file name is empty"),
    usage({"--show="}, "a file name is empty"),
    usage({"--show", ""}, "a file name is empty"),
    usage({"", "b.brd"}, "a file name is empty"),
    usage({"pic.ans", ""}, "a file name is empty"),
    usage({"--template"}, "option '--template' needs a file name"),
    usage({"pic.ans", "b.brd", "--show"}, "option '--show' needs a file name"),
    usage({"--template", "t", "--template=u", "a", "b"}, "option '--template' given twice"),
    usage({"--show", "a.brd", "--show", "b.brd"}, "option '--show' given twice"),
    usage({"--template", "t.brd"}, "--template needs a picture and a board"),
    usage({"--show", "a.brd", "b.brd"}, "--show takes one file: 'b.brd'"),
    usage({"--show", "--lf"}, "--show needs the file to show"),
    usage({"--show", "--lf", "a.ans", "b.ans"}, "--show takes one file: 'b.ans'"),
    usage({"--show", "--template", "t", "a.ans"}, "--show takes no template"),
    usage({"--png", "b.png", "--show", "--lf", "a.ans"}, "--png and --show go one at a time"),
    usage({"--show", "a.brd", "--template", "t"}, "--show takes no template"),
    usage({"pic.ans"}, "no board file after 'pic.ans'"),
    usage({"--pick"}, "--pick needs a picture and a board"),
    usage({"--pick", "pic.ans"}, "no board file after 'pic.ans'"),
    usage({"--pick", "a", "b", "c"}, "too many operands: 'c'"),
    usage({"--pick", "--show", "pic.ans"}, "--pick goes with a picture and a board alone"),
    usage({"--pick", "--png", "p.png", "pic.ans"}, "--pick goes with a picture and a board alone"),
    usage({"--pick", "--mark", "pic.ans", "b.brd"},
          "--mark goes with --png, or --show of a picture"),
    usage({"--pick", "--pick", "pic.ans", "b.brd"}, "option '--pick' given twice"),
    usage({"--", "--"}, "no board file after '--'"),
    usage({"a", "b", "c"}, "too many operands: 'c'"),
    usage({"--png=", "b.brd"}, "a file name is empty"),
    usage({"--png", "b.png"}, "--png needs the file to show"),
    usage({"--png", "b.png", "a.brd", "b.brd"}, "--png takes one file: 'b.brd'"),
    usage({"--png", "b.png", "--show", "b.brd"}, "--png and --show go one at a time"),
    usage({"--png", "b.png", "--template", "t", "b.brd"}, "--png takes no template"),
    usage({"--mark", "pic.ans", "b.brd"}, "--mark goes with --png, or --show of a picture"),
    usage({"--show", "b.brd", "--mark"}, "--mark applies to a picture, not to a board"),
    usage({"--show", "b.brd", "--nine-dot"}, "--nine-dot goes with --png"),
    usage({"--png", "b.png", "--mark=yes", "b.brd"}, "option '--mark' takes no value"),
    usage({"--png", "b.png", "--mark", "--mark", "b.brd"}, "option '--mark' given twice"),
    usage({"--info"}, "option '--info' needs a file name"),
    usage({"--info", "a.ans", "b.ans"}, "--info takes one file: 'b.ans'"),
    usage({"a.ans", "b.brd", "--info", "c.ans"}, "--info takes one file: 'a.ans'"),
    usage({"--info", "a.ans", "--show", "b.ans"}, "--info, --show and --png go one at a time"),
    usage({"--png", "x.png", "--info", "a.ans"}, "--info, --show and --png go one at a time"),
    usage({"--info", "a.ans", "--top", "3"}, "--top does not go with --info"),
    usage({"--info", "a.ans", "--template", "t"}, "--template does not go with --info"),
};

// Labels a row in failure messages. The brackets keep an empty word visible: "--show" with an
// empty name gives " [--show] []".
std::string words(const Row& row) {
    std::string text;
    for (const std::string_view word : row.words) text += " [" + std::string(word) + "]";
    // The text is empty only for a row without words, since even an empty word adds its brackets.
    return text.empty() ? "(none)" : text;
}

// Runs the whole table: the action first, then the members that carry a meaning for that action.
TEST(Arguments, WordsToTheActionItsFilesAndTheProblem) {
    for (const Row& row : kRows) {
        // Holds until the end of this pass of the loop, so each failure below names the words it
        // came from.
        SCOPED_TRACE(words(row));
        const Arguments got = parseArguments(row.words);
        // The problem is printed as well, because a line refused by mistake is best explained by
        // the parser's own message.
        EXPECT_EQ(got.action, row.action) << "problem: " << got.problem;
        // With the wrong action the other members were filled for another form, and comparing them
        // would only add noise. The next row is still tried.
        if (got.action != row.action) continue;
        switch (row.action) {
            case Action::Convert:
            case Action::Pick:
                // at() throws when a row lists too few files, so a badly written row fails the
                // test instead of reading past the end.
                EXPECT_EQ(got.files.picture, row.files.at(0));
                EXPECT_EQ(got.files.board, row.files.at(1));
                EXPECT_EQ(got.files.templateBoard, row.templateBoard);
                break;
            case Action::Show:
            // Info reports its file in the same member as Show.
            case Action::Info: EXPECT_EQ(got.show.file, row.files.at(0)); break;
            case Action::Image:
                // The file drawn is in show.file, as for Show; only the path of the picture to
                // write has a member of its own.
                EXPECT_EQ(got.show.file, row.files.at(0));
                EXPECT_EQ(got.image, row.files.at(1));
                EXPECT_EQ(got.markWindow, row.markWindow);
                EXPECT_EQ(got.nineDots, row.nineDots);
                break;
            case Action::UsageError: EXPECT_EQ(got.problem, row.files.at(0)); break;
            // These three carry no file or message to compare, so the action checked above is the
            // whole expectation.
            case Action::Dialogue:
            case Action::Help:
            case Action::Version: break;
        }
    }
}

// Lets a test write the words as a braced list in the call; parse({}) passes no words at all.
Arguments parse(const std::vector<std::string_view>& words) {
    return parseArguments(words);
}

// Checks the values of the choices, which the table of rows leaves out: the top row, the left
// column, --lf and --color, with their defaults and in the forms that take them.
TEST(Arguments, TheFormsAndTheirChoices) {
    const Arguments dialogue = parse({});
    EXPECT_EQ(dialogue.action, Action::Dialogue);

    const Arguments plain = parse({"pic.ans", "b.brd"});
    // An assertion, unlike the expectations below, ends the test: after a wrong action the members
    // that follow would say nothing.
    ASSERT_EQ(plain.action, Action::Convert);
    EXPECT_EQ(plain.files.picture, "pic.ans");
    EXPECT_EQ(plain.files.board, "b.brd");
    // No top row is told apart from a given one, and 0 cannot stand for it on the command line,
    // since rows count from 1. The left column has a plain default instead, column 1.
    EXPECT_FALSE(plain.files.choice.top);
    EXPECT_EQ(plain.files.choice.left, 1);
    EXPECT_FALSE(plain.files.choice.lineFeedReturns);

    // Mixes both spellings of a value, "--top 40" and "--left=21", with options before, between
    // and after the two files. 21 is the last column accepted; 22 is refused in the test of wrong
    // usage.
    const Arguments chosen =
        parse({"--top", "40", "pic.ans", "--left=21", "b.brd", "--lf", "--template", "t.brd"});
    ASSERT_EQ(chosen.action, Action::Convert) << chosen.problem;
    EXPECT_EQ(chosen.files.choice.top, 40);
    EXPECT_EQ(chosen.files.choice.left, 21);
    EXPECT_TRUE(chosen.files.choice.lineFeedReturns);
    EXPECT_EQ(chosen.files.templateBoard, "t.brd");

    const Arguments show = parse({"--show", "pic.ans", "--top=99999999999", "--color=never"});
    ASSERT_EQ(show.action, Action::Show) << show.problem;
    EXPECT_EQ(show.show.file, "pic.ans");
    // The number is beyond 32 bits, so the row must be kept in a wider type and not cut short. One
    // of twenty nines, beyond 64 bits, is refused as no row number.
    EXPECT_EQ(show.show.choice.top, 99999999999);
    EXPECT_EQ(show.show.colour, ColourWhen::Never);
    // --color alone is --color=always.
    EXPECT_EQ(parse({"--color", "--show", "b.brd"}).show.colour, ColourWhen::Always);
    // Auto is handed on undecided; showsColours settles it later from the environment and the
    // caller's fallback.
    EXPECT_EQ(parse({"--show", "b.brd", "--color=auto"}).show.colour, ColourWhen::Auto);

    // An image takes the same choices of the picture as --show, and they arrive in the same
    // member, show.choice.
    const Arguments image = parse({"--png", "x.png", "--mark", "--top", "3", "--lf", "pic.ans"});
    ASSERT_EQ(image.action, Action::Image) << image.problem;
    EXPECT_EQ(image.image, "x.png");
    EXPECT_EQ(image.show.file, "pic.ans");
    EXPECT_EQ(image.show.choice.top, 3);
    EXPECT_TRUE(image.show.choice.lineFeedReturns);
    EXPECT_TRUE(image.markWindow);
    EXPECT_FALSE(image.nineDots);

    // Of the choices of the picture, --lf is accepted with --info, while --top is refused there.
    EXPECT_TRUE(parse({"--info", "pic.ans", "--lf"}).show.choice.lineFeedReturns);
    EXPECT_FALSE(parse({"--info", "pic.ans"}).show.choice.lineFeedReturns);
}

// Checks the refusals of the choices: values that cannot be read or are out of range, options
// given twice or with a value they do not take, and options used with a form they do not belong
// to.
TEST(Arguments, WrongUsageOfTheChoices) {
    struct Case {
        std::vector<std::string_view> words;
        std::string problem;
    };
    // Numbers are read strictly: a sign, a trailing letter as in "4x", an empty value or an
    // overflow makes the whole value no row number. "--top -3" complains of the value and not of
    // an unknown option, so the word after --top is its value even with a dash in front. Row 0 is
    // a readable number and has its own message, while for --left both 0 and 22 get the message
    // with the range. "b.BRD" counts as a board just as "b.brd" does.
    const Case cases[] = {
        {{"--top", "x", "a", "b"}, "--top: 'x' is not a row number"},
        {{"--top", "4x", "a", "b"}, "--top: '4x' is not a row number"},
        {{"--top", "-3", "a", "b"}, "--top: '-3' is not a row number"},
        {{"--top", "+3", "a", "b"}, "--top: '+3' is not a row number"},
        {{"--top=", "a", "b"}, "--top: '' is not a row number"},
        {{"--top", "99999999999999999999", "a", "b"},
         "--top: '99999999999999999999' is not a row number"},
        {{"--top", "0", "a", "b"}, "--top: rows count from 1"},
        {{"--top"}, "option '--top' needs a row"},
        {{"--left", "0", "a", "b"}, "--left: '0' is not a column from 1 to 21"},
        {{"--left", "22", "a", "b"}, "--left: '22' is not a column from 1 to 21"},
        {{"--left", "one", "a", "b"}, "--left: 'one' is not a column from 1 to 21"},
        {{"--lf=yes", "a", "b"}, "option '--lf' takes no value"},
        {{"--lf", "--lf", "a", "b"}, "option '--lf' given twice"},
        {{"--color=sometimes", "--show", "a"}, "--color: 'sometimes' is not auto, always or never"},
        // Each option with a form it does not go with.
        {{"--top", "3"}, "--top goes with a picture and a board, --show or --png"},
        {{"--left", "3"}, "--left goes with a picture and a board, --show or --png"},
        {{"--lf"}, "--lf goes with a picture and a board, --show or --png"},
        {{"--color=never"}, "--color goes with --show"},
        {{"--color=never", "a", "b"}, "--color goes with --show"},
        {{"--show", "b.BRD", "--top", "3"}, "--top applies to a picture, not to a board"},
        {{"--show", "b.brd", "--lf"}, "--lf applies to a picture, not to a board"},
        {{"--template", "t.brd"}, "--template needs a picture and a board"},
        {{"--show", "a.brd", "--template", "t"}, "--show takes no template"},
        {{"--show", "a.ans", "b.brd"}, "--show takes one file: 'b.brd'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--png", "x.png", "b.brd", "--top", "2"}, "--top applies to a picture, not to a board"},
        {{"--png", "x.png", "a.ans", "--color=never"}, "--color goes with --show"},
        {{"--png", "x.png", "--show", "a.ans"}, "--png and --show go one at a time"},
        {{"--png", "x.png"}, "--png needs the file to show"},
        {{"--png", "x.png", "--template", "t", "a.ans"}, "--png takes no template"},
        {{"--mark", "a.ans", "b.brd"}, "--mark goes with --png, or --show of a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const Arguments arguments = parse(c.words);
        EXPECT_EQ(arguments.action, Action::UsageError);
        // The exact text matters, not only the refusal: several faults lead to the same action,
        // and only the message shows that the intended one was found.
        EXPECT_EQ(arguments.problem, c.problem);
    }
}

// NO_COLOR, when set to anything, turns colours off unless --color asks.
TEST(Arguments, ColoursOfTheTextForm) {
    // One call of showsColours: its three arguments in order, then the answer expected.
    struct Case {
        ColourWhen when;
        // What Auto comes to when noColor does not forbid colours; Always and Never override it.
        bool otherwise;
        // The value of NO_COLOR, null when the variable is unset. An empty value counts as unset:
        // with Auto and a fallback of true, "" still gives colours and "1" does not.
        const char* noColor;
        bool colours;
    };
    // The last two cases set every other input against the choice: Always gives colours despite
    // "1" and a fallback of false, and Never gives none despite a fallback of true and no
    // NO_COLOR.
    const Case cases[] = {
        {ColourWhen::Auto, true, nullptr, true}, {ColourWhen::Auto, true, "", true},
        {ColourWhen::Auto, true, "1", false},    {ColourWhen::Auto, false, nullptr, false},
        {ColourWhen::Always, false, "1", true},  {ColourWhen::Never, true, nullptr, false},
    };
    for (const Case& c : cases) {
        // The message lists the three inputs, as no trace names the case. The choice is shown as
        // its number, and a null noColor as "(unset)", since a null character pointer must not be
        // streamed.
        EXPECT_EQ(showsColours(c.when, c.otherwise, c.noColor), c.colours)
            << static_cast<int>(c.when) << " " << c.otherwise << " "
            << (c.noColor ? c.noColor : "(unset)");
    }
}

}  // namespace
}  // namespace karvelo
