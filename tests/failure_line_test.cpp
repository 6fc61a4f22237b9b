// The command-line forms' lines for a failure: names quoted as GNU tools
// quote them, messages in the system's words.
#include "forms/failure_line.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace karvelo {
namespace {

// Each expectation is what `ls --quoting-style=shell-escape` (GNU coreutils,
// in a UTF-8 locale) shows for a file of that name.
TEST(QuotedName, AsGnuToolsQuoteFileNames) {
    struct Row {
        std::string name;
        std::string shown;
    };
    // The rows go from names shown bare, through names in single quotes, to mixed ones. An
    // apostrophe alone switches to double quotes, but beside a $ it stays in single quotes as
    // '\''. Control bytes and bytes that are no UTF-8 go in $'...', by letter or three octal
    // digits. C2 85 is valid UTF-8, yet a control character, so both its bytes are escaped.
    const Row rows[] = {
        {"plain.brd", "plain.brd"},
        {"castle.ans.brd", "castle.ans.brd"},
        {"-a", "-a"},
        {"a%b", "a%b"},
        {"a+b", "a+b"},
        {"a,b", "a,b"},
        {"a:b", "a:b"},
        {"a@b", "a@b"},
        {"a]b", "a]b"},
        {"a#", "a#"},
        {"a~", "a~"},
        {"a{", "a{"},
        {"a}", "a}"},
        {"{}", "{}"},
        {"\u00e9t\u00e9.brd", "\u00e9t\u00e9.brd"},
        {"\u20ac", "\u20ac"},
        {"", "''"},
        {"a b", "'a b'"},
        {"a$b", "'a$b'"},
        {"a!b", "'a!b'"},
        {"a*b", "'a*b'"},
        {"a?b", "'a?b'"},
        {"a=b", "'a=b'"},
        {"=a", "'=a'"},
        {"a^b", "'a^b'"},
        {"a\\b", "'a\\b'"},
        {"#a", "'#a'"},
        {"#", "'#'"},
        {"~a", "'~a'"},
        {"~", "'~'"},
        {"{", "'{'"},
        {"}", "'}'"},
        {"it's", "\"it's\""},
        {"a'b c", "\"a'b c\""},
        {"''", "\"''\""},
        {"a'b$", "'a'\\''b$'"},
        {"x\x1b]2;PWNED\a.brd", "'x'$'\\033'']2;PWNED'$'\\a''.brd'"},
        {"\x1b[31m", "''$'\\033''[31m'"},
        {"\ab", "''$'\\a''b'"},
        {"a\n", "'a'$'\\n'"},
        {"\t", "''$'\\t'"},
        {"\x7f", "''$'\\177'"},
        {"a'\ab", "'a'\\'''$'\\a''b'"},
        {"bad\xff"
         "byte",
         "'bad'$'\\377''byte'"},
        {"\xc2\x85x", "''$'\\302\\205''x'"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(quotedName(row.name), row.shown) << row.name;
    }
}

TEST(QuotedName, AlwaysInQuotesForUsageErrors) {
    EXPECT_EQ(quotedText("--frobnicate"), "'--frobnicate'");
    EXPECT_EQ(quotedText("it's"), "\"it's\"");
    // The quotes already opened around the dash are closed before the $'...' part, and no empty
    // pair follows it.
    EXPECT_EQ(quotedText("-\x1b"), "'-'$'\\033'");
}

TEST(FailureLine, NamesTheFileAndSaysWhatTheSystemSaid) {
    // The system's error number comes first: with ENOENT given, its text is shown and not one for
    // code 53. A text of the caller's own is shown when the number is 0.
    EXPECT_EQ(failureLine("castle.ans", failureMessage(53, ENOENT, "")),
              "karvelo: castle.ans: No such file or directory\n");
    EXPECT_EQ(failureLine("my board.brd", failureMessage(61, ENOSPC, "")),
              "karvelo: 'my board.brd': No space left on device\n");
    EXPECT_EQ(
        failureLine("pic.ans", failureMessage(55, 0, "the board would overwrite the picture")),
        "karvelo: pic.ans: the board would overwrite the picture\n");
    // Without either, the error code's text.
    EXPECT_EQ(failureLine("b.brd", failureMessage(61, 0, "")), "karvelo: b.brd: Disk full\n");
    // The typed 75 picks the overload that takes a code alone, with no message built first.
    EXPECT_EQ(failureLine("b.brd", std::uint16_t{75}), "karvelo: b.brd: Path/File access error\n");
    // Here the text has only the program's name put before it: its blanks bring no quotes.
    EXPECT_EQ(programLine("standard output: Disk full"), "karvelo: standard output: Disk full\n");
}

}  // namespace
}  // namespace karvelo
