// The rules of a command text: joining, quoting, the command tail and the
// interpreter's arguments.
#include "dos/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/raised_code.h"

namespace karvelo {
namespace {

using testing::raisedCode;

// One for each UTF-8 character (what a name typed as code page 437 reaches
// the host as) and one for each byte that is none.
TEST(CommandTextLength, CountsCharactersOfCodePage437) {
    const std::pair<std::string, std::size_t> rows[] = {
        {"", 0},
        {"TYPE a", 6},
        {"\u00e9t\u00e9", 3},     // two bytes each
        {"\u263a\u2502", 2},      // three bytes each: a control's glyph, a line
        {"\x82t\x82", 3},         // code page 437 bytes, piped in as they are
        {"\xc3", 1},              // a sequence cut short
        {"\xe0\x80\xa9", 3},      // overlong
        {"\xf0\x9f\x98\x80", 1},  // four bytes
        {"\xc3\xa9\xa9", 2},      // a stray continuation byte
    };
    for (const auto& [text, length] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(commandTextLength(text), length);
    }
    // The longest text in those characters is carried; one more is refused.
    std::string longest;
    for (std::size_t i = 0; i < kMaxCommandText; ++i) longest += "\u00e9";
    EXPECT_EQ(raisedCode([&] { commandArguments(longest); }), 0);
    EXPECT_EQ(raisedCode([&] { commandArguments(longest + "x"); }), 5);
}

// Checks how a command text is built and handed over: joinTexts and quoteArgument make the text,
// then commandTail packs it into a counted string and commandArguments into an argument list. Text
// that breaks a limit raises code 5, which raisedCode catches and returns, with 0 standing for no
// error.
TEST(JoinTexts, JoinsUpToTheLongestText) {
    EXPECT_EQ(joinTexts("TYPE ", "\"a\""), "TYPE \"a\"");
    EXPECT_EQ(joinTexts("", ""), "");
    const std::string half(kMaxTextLength / 2, 'a');
    // Subtracting half from the limit makes the sum exact even if the limit is odd.
    EXPECT_EQ(joinTexts(half, std::string(kMaxTextLength - half.size(), 'b')).size(),
              kMaxTextLength);
    EXPECT_EQ(
        raisedCode([&] { joinTexts(half, std::string(kMaxTextLength - half.size() + 1, 'b')); }),
        5);
}

TEST(QuoteArgument, QuotesAndDoublesInnerQuotes) {
    // Each inner quote becomes two and an outer pair is added, so a name of two quotes becomes
    // six.
    const std::pair<std::string, std::string> rows[] = {
        {"pic.ans", "\"pic.ans\""},       {"", "\"\""},
        {"my pic.ans", "\"my pic.ans\""}, {"a\"b", "\"a\"\"b\""},
        {"\"\"", "\"\"\"\"\"\""},
    };
    for (const auto& [name, quoted] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(quoteArgument(name), quoted);
    }
}

TEST(CommandTail, HasTheDosForm) {
    // The explicit length 2 is needed because the literal starts with a NUL.
    EXPECT_EQ(commandTail(""), std::string("\x00\r", 2));
    // The count leaves out itself and the final CR: 3 for "/C " plus 6 for the text is 9.
    EXPECT_EQ(commandTail("TYPE x"), "\x09/C TYPE x\r");
    const std::string longest(kMaxCommandText, 'x');
    const std::string tail = commandTail(longest);
    EXPECT_EQ(static_cast<unsigned char>(tail[0]), 127);
    EXPECT_EQ(tail.size(), 1 + 3 + kMaxCommandText + 1);
    EXPECT_EQ(tail.back(), '\r');
}

TEST(CommandArguments, CarryTheTextAsOneArgumentOrNothing) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> arguments;
        int error = 0;
    };
    const Row rows[] = {
        {"empty text", "", {}},
        {"a command", "TYPE \"a b\"", {"/C", "TYPE \"a b\""}},
        {"blanks kept as they are", "  COPY a  b ", {"/C", "  COPY a  b "}},
        {"longest text",
         std::string(kMaxCommandText, 'x'),
         {"/C", std::string(kMaxCommandText, 'x')}},
        {"one character too long", std::string(kMaxCommandText + 1, 'x'), {}, 5},
        {"a NUL byte", std::string("TYPE a\0b", 8), {}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> got;
        // A raised error skips the assignment, so got stays empty, as the error rows expect.
        EXPECT_EQ(raisedCode([&] { got = commandArguments(row.text); }), row.error);
        EXPECT_EQ(got, row.arguments);
    }
}

}  // namespace
}  // namespace karvelo
