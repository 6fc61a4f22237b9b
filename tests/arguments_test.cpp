// The command line: words to the action, the files and the usage error.
#include "convert/arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {
namespace {

struct Row {
    std::vector<std::string_view> words;
    Action action;
    // Convert: picture and board (and the template when named); Show: the
    // file shown; Image: the file shown and the image; UsageError: the
    // problem told.
    std::vector<std::string> files = {};
    std::optional<std::string> templateBoard = std::nullopt;
    bool markWindow = false;  // Image
    bool nineDots = false;
};

Row image(std::vector<std::string_view> words, std::string shown, std::string image,
          bool markWindow = false, bool nineDots = false) {
    return {std::move(words), Action::Image, {std::move(shown), std::move(image)},
            std::nullopt,     markWindow,    nineDots};
}

Row usage(std::vector<std::string_view> words, std::string problem) {
    return {std::move(words), Action::UsageError, {std::move(problem)}};
}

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
    {{"--show", "b.brd"}, Action::Show, {"b.brd"}},
    {{"--show=b.brd"}, Action::Show, {"b.brd"}},
    {{"--show", "--template"}, Action::Show, {"--template"}},
    image({"--png", "b.png", "b.brd"}, "b.brd", "b.png"),
    image({"--png=b.png", "--mark", "pic.ans"}, "pic.ans", "b.png", true),
    image({"--nine-dot", "pic.ans", "--png", "-"}, "pic.ans", "-", false, true),
    image({"--png", "-", "--mark", "--nine-dot", "-"}, "-", "-", true, true),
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
    usage({"--show", "a.brd", "--template", "t"}, "--show takes no template"),
    usage({"pic.ans"}, "no board file after 'pic.ans'"),
    usage({"--", "--"}, "no board file after '--'"),
    usage({"a", "b", "c"}, "too many operands: 'c'"),
    usage({"--png=", "b.brd"}, "a file name is empty"),
    usage({"--png", "b.png"}, "--png needs the file to show"),
    usage({"--png", "b.png", "a.brd", "b.brd"}, "--png takes one file: 'b.brd'"),
    usage({"--png", "b.png", "--show", "b.brd"}, "--png and --show go one at a time"),
    usage({"--png", "b.png", "--template", "t", "b.brd"}, "--png takes no template"),
    usage({"--mark", "pic.ans", "b.brd"}, "--mark goes with --png"),
    usage({"--show", "b.brd", "--nine-dot"}, "--nine-dot goes with --png"),
    usage({"--png", "b.png", "--mark=yes", "b.brd"}, "option '--mark' takes no value"),
    usage({"--png", "b.png", "--mark", "--mark", "b.brd"}, "option '--mark' given twice"),
};

std::string words(const Row& row) {
    std::string text;
    for (const std::string_view word : row.words) text += " [" + std::string(word) + "]";
    return text.empty() ? "(none)" : text;
}

TEST(Arguments, WordsToTheActionItsFilesAndTheProblem) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(words(row));
        const Arguments got = parseArguments(row.words);
        EXPECT_EQ(got.action, row.action) << "problem: " << got.problem;
        if (got.action != row.action) continue;
        switch (row.action) {
            case Action::Convert:
                EXPECT_EQ(got.files.picture, row.files.at(0));
                EXPECT_EQ(got.files.board, row.files.at(1));
                EXPECT_EQ(got.files.templateBoard, row.templateBoard);
                break;
            case Action::Show: EXPECT_EQ(got.showFile, row.files.at(0)); break;
            case Action::Image:
                EXPECT_EQ(got.showFile, row.files.at(0));
                EXPECT_EQ(got.image, row.files.at(1));
                EXPECT_EQ(got.markWindow, row.markWindow);
                EXPECT_EQ(got.nineDots, row.nineDots);
                break;
            case Action::UsageError: EXPECT_EQ(got.problem, row.files.at(0)); break;
            case Action::Dialogue:
            case Action::Help:
            case Action::Version: break;
        }
    }
}

}  // namespace
}  // namespace karvelo
