// The command line read into a form and its choices; wrong usage named.
#include "convert/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelo {
namespace {

Arguments parse(const std::vector<std::string_view>& words) {
    return parseArguments(words);
}

TEST(Arguments, TheFormsAndTheirChoices) {
    const Arguments dialogue = parse({});
    EXPECT_EQ(dialogue.action, Action::Dialogue);

    const Arguments plain = parse({"pic.ans", "b.brd"});
    ASSERT_EQ(plain.action, Action::Convert);
    EXPECT_EQ(plain.files.picture, "pic.ans");
    EXPECT_EQ(plain.files.board, "b.brd");
    EXPECT_FALSE(plain.files.choice.top);
    EXPECT_EQ(plain.files.choice.left, 1);
    EXPECT_FALSE(plain.files.choice.lineFeedReturns);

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
    EXPECT_EQ(show.show.choice.top, 99999999999);
    EXPECT_EQ(show.show.colour, ColourWhen::Never);
    // --color alone is --color=always.
    EXPECT_EQ(parse({"--color", "--show", "b.brd"}).show.colour, ColourWhen::Always);
    EXPECT_EQ(parse({"--show", "b.brd", "--color=auto"}).show.colour, ColourWhen::Auto);

    const Arguments image = parse({"--png", "x.png", "--mark", "--top", "3", "--lf", "pic.ans"});
    ASSERT_EQ(image.action, Action::Image) << image.problem;
    EXPECT_EQ(image.image, "x.png");
    EXPECT_EQ(image.show.file, "pic.ans");
    EXPECT_EQ(image.show.choice.top, 3);
    EXPECT_TRUE(image.show.choice.lineFeedReturns);
    EXPECT_TRUE(image.markWindow);
    EXPECT_FALSE(image.nineDots);
}

TEST(Arguments, WrongUsage) {
    struct Case {
        std::vector<std::string_view> words;
        std::string problem;
    };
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
        {{"--mark", "a.ans", "b.brd"}, "--mark goes with --png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const Arguments arguments = parse(c.words);
        EXPECT_EQ(arguments.action, Action::UsageError);
        EXPECT_EQ(arguments.problem, c.problem);
    }
}

// NO_COLOR, when set to anything, turns colours off unless --color asks.
TEST(Arguments, ColoursOfTheTextForm) {
    struct Case {
        ColourWhen when;
        bool otherwise;
        const char* noColor;
        bool colours;
    };
    const Case cases[] = {
        {ColourWhen::Auto, true, nullptr, true}, {ColourWhen::Auto, true, "", true},
        {ColourWhen::Auto, true, "1", false},    {ColourWhen::Auto, false, nullptr, false},
        {ColourWhen::Always, false, "1", true},  {ColourWhen::Never, true, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(showsColours(c.when, c.otherwise, c.noColor), c.colours)
            << static_cast<int>(c.when) << " " << c.otherwise << " "
            << (c.noColor ? c.noColor : "(unset)");
    }
}

}  // namespace
}  // namespace karvelo
