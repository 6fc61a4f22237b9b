// karvelo-command: the parsing of its command text, and TYPE and COPY as the
// real program does them in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dos/command_outcome.h"
#include "interpreter/builtins.h"
#include "interpreter/command_text.h"
#include "os/descriptors.h"
#include "support/faulty_file_services.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Parsing

struct ParseCase {
    // Shown by SCOPED_TRACE when a row fails, so each row needs a name of its own to be found by.
    const char* name;
    std::string text;
    ParseError error;
    // The defaults from here on let a row stop early. A row with an error gives nothing more, as
    // nothing more is compared; a blank text relies on them to expect no command, no names and the
    // console.
    Builtin builtin = Builtin::None;
    std::vector<std::string> names = {};
    OutputTarget output = OutputTarget::Console;
    // Set only in rows whose output is a File; for the console and NUL the parser has to leave it
    // empty.
    std::string outputName = {};
};

// Quoting decides most rows. In "say ""hi"".ans" each doubled quote gives one, so the name is say
// "hi".ans, while a quote after bare text, or text after a closing quote, is a syntax error.
// Keywords match in any case, and a quote may follow one without a blank. NUL is the null device
// in any case and even in quotes, but NULL is a plain file name.
const ParseCase kParseCases[] = {
    {"empty", "", ParseError::None},
    {"blanks only", " \t ", ParseError::None},
    {"type bare", "TYPE pic.ans", ParseError::None, Builtin::Type, {"pic.ans"}},
    {"type lower case", "type pic.ans", ParseError::None, Builtin::Type, {"pic.ans"}},
    {"type mixed case", "tYpE pic.ans", ParseError::None, Builtin::Type, {"pic.ans"}},
    {"leading and trailing blanks",
     "  \tTYPE\t pic.ans  ",
     ParseError::None,
     Builtin::Type,
     {"pic.ans"}},
    {"type quoted", "TYPE \"my pic.ans\"", ParseError::None, Builtin::Type, {"my pic.ans"}},
    {"quote right after keyword", "TYPE\"a b\"", ParseError::None, Builtin::Type, {"a b"}},
    {"doubled quote inside",
     "TYPE \"say \"\"hi\"\".ans\"",
     ParseError::None,
     Builtin::Type,
     {"say \"hi\".ans"}},
    {"only a doubled quote", "TYPE \"\"\"\"", ParseError::None, Builtin::Type, {"\""}},
    {"empty quoted name", "TYPE \"\"", ParseError::None, Builtin::Type, {""}},
    {"syntax characters inside quotes",
     "TYPE \"a>b|c<d;e&f $(g) `h`\"",
     ParseError::None,
     Builtin::Type,
     {"a>b|c<d;e&f $(g) `h`"}},
    {"copy bare",
     "COPY out.brd board.brd",
     ParseError::None,
     Builtin::Copy,
     {"out.brd", "board.brd"}},
    {"copy quoted",
     "copy \"out.brd\" \"my board.brd\"",
     ParseError::None,
     Builtin::Copy,
     {"out.brd", "my board.brd"}},
    {">NUL", "COPY a b >NUL", ParseError::None, Builtin::Copy, {"a", "b"}, OutputTarget::Null},
    {"> NUL", "COPY a b > NUL", ParseError::None, Builtin::Copy, {"a", "b"}, OutputTarget::Null},
    {">nul lower case",
     "COPY a b >nul",
     ParseError::None,
     Builtin::Copy,
     {"a", "b"},
     OutputTarget::Null},
    {"NUL glued to a name",
     "COPY a b>NUL",
     ParseError::None,
     Builtin::Copy,
     {"a", "b"},
     OutputTarget::Null},
    {"NUL quoted",
     "COPY a b >\"Nul\"",
     ParseError::None,
     Builtin::Copy,
     {"a", "b"},
     OutputTarget::Null},
    {"redirection before the names", ">NUL COPY a b", ParseError::SyntaxError},
    {"redirection between the names",
     "COPY a >NUL b",
     ParseError::None,
     Builtin::Copy,
     {"a", "b"},
     OutputTarget::Null},
    {">file",
     "TYPE a >out.txt",
     ParseError::None,
     Builtin::Type,
     {"a"},
     OutputTarget::File,
     "out.txt"},
    {"> quoted file",
     "TYPE a > \"o t.txt\"",
     ParseError::None,
     Builtin::Type,
     {"a"},
     OutputTarget::File,
     "o t.txt"},
    {"NULL is a file",
     "TYPE a >NULL",
     ParseError::None,
     Builtin::Type,
     {"a"},
     OutputTarget::File,
     "NULL"},
    {"unknown command", "DIR", ParseError::BadCommand},
    {"keyword glued to a name", "TYPEpic.ans", ParseError::BadCommand},
    {"keyword in quotes", "\"TYPE\" a", ParseError::SyntaxError},
    {"type without a name", "TYPE", ParseError::MissingParameter},
    {"type with blanks only", "TYPE   ", ParseError::MissingParameter},
    {"copy with one name", "COPY a", ParseError::MissingParameter},
    {"type with two names", "TYPE a b", ParseError::TooManyParameters},
    {"copy with three names", "COPY a b c", ParseError::TooManyParameters},
    {"many names", "COPY a b c d e f g h i j", ParseError::TooManyParameters},
    {"unclosed quote", "TYPE \"abc", ParseError::SyntaxError},
    {"text after a closing quote", "TYPE \"a\"b", ParseError::SyntaxError},
    {"quote inside a bare name", "TYPE a\"b\"", ParseError::SyntaxError},
    {"pipe", "TYPE a | more", ParseError::SyntaxError},
    {"pipe glued", "TYPE a|b", ParseError::SyntaxError},
    {"input redirection", "TYPE <a", ParseError::SyntaxError},
    {"append", "TYPE a >>b", ParseError::SyntaxError},
    {"two redirections", "TYPE a >b >c", ParseError::SyntaxError},
    {"redirection without a target", "TYPE a >", ParseError::SyntaxError},
    {"redirection with blanks only", "TYPE a >  ", ParseError::SyntaxError},
    {"redirection with an unclosed quote", "TYPE a >\"b", ParseError::SyntaxError},
};

TEST(CommandText, ParsesEachFormAsTheTableSays) {
    for (const ParseCase& row : kParseCases) {
        SCOPED_TRACE(row.name);
        const ParsedCommand parsed = parseCommandText(row.text);
        // A wrong error ends the whole test here, not just this row, so the rows after it are not
        // tried in that run.
        ASSERT_EQ(parsed.error, row.error);
        // What the parser leaves in the command beside an error is not checked, so nothing may
        // rely on it.
        if (row.error != ParseError::None) continue;
        EXPECT_EQ(parsed.command.builtin, row.builtin);
        EXPECT_EQ(parsed.command.names, row.names);
        EXPECT_EQ(parsed.command.output, row.output);
        EXPECT_EQ(parsed.command.outputName, row.outputName);
    }
}

// The names are picked to look like syntax: quotes alone, a redirection, a pipe, a substitution
// and a single blank. A parser that looked for operators before it looked for quotes would split
// them.
TEST(CommandText, QuotingRoundTripsAnyName) {
    // The converter puts each name in quotes with inner quotes doubled; every
    // such name must come back unchanged as exactly one name.
    const std::string names[] = {"a", "a b", "\"", "\"\"", "x\"y\"z", "> NUL", "|&;$(x)`y`", " "};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Quotes as the command text wants it: a quote at each end and every inner quote written
        // twice. The name x"y"z becomes "x""y""z", and a name of one quote becomes four quotes in
        // a row.
        std::string quoted = "\"";
        for (const char c : name) {
            quoted += c;
            if (c == '"') quoted += '"';
        }
        quoted += '"';
        // The name is given twice and followed by a real redirection, so the end of each quoted
        // name must be found exactly. For the name > NUL, only the last of the three redirections
        // in the text is one.
        const ParsedCommand parsed = parseCommandText("COPY " + quoted + " " + quoted + " >NUL");
        ASSERT_EQ(parsed.error, ParseError::None);
        EXPECT_EQ(parsed.command.names, (std::vector<std::string>{name, name}));
        EXPECT_EQ(parsed.command.output, OutputTarget::Null);
    }
}

TEST(CommandText, EveryErrorHasAMessage) {
    // ParseError::None is left out, as it is no error. An error added to the enumeration has to be
    // added to this list by hand.
    for (const ParseError error : {ParseError::BadCommand, ParseError::SyntaxError,
                                   ParseError::MissingParameter, ParseError::TooManyParameters}) {
        EXPECT_FALSE(parseErrorMessage(error).empty());
    }
    EXPECT_EQ(parseErrorMessage(ParseError::BadCommand), "Bad command or file name");
}

// ---------------------------------------------------------------------------
// Host failures, injected through the file services

const std::string kPicture =
    "picture\x1a"
    "after the cut";
// The length is given because the text holds a zero byte, at which a plain literal would end: 8
// letters and 3 bytes make 11. The Ctrl-Z in it shows that COPY, unlike TYPE, does not stop there.
const std::string kTemplate = std::string("template\x00\x1a\xff", 11);
// At 30 bytes against the template's 11, so a copy that did not shorten the board would leave 19
// old bytes behind it.
const std::string kOldBoard = "an older and longer board file";

// One run of a command with chosen host calls failing, and all that can be seen of it afterwards:
// both streams, the file written and the code.
struct HostFaultRow {
    const char* name;
    std::string text;
    // Each fault names a call, which of its uses fails, counted from 1, and the error number. A
    // Write with the number 0 takes no bytes and gives no error.
    std::vector<karvelo::testing::Fault> faults;
    std::string out;
    std::string err;
    // For a TYPE to the console this names board.brd, to show that the command left it alone.
    std::string file;      // the file the command writes: board.brd or shown.txt
    // The text (missing) stands for a file that is not there, as after a failed creation. An empty
    // text means that the file exists and holds nothing.
    std::string contents;  // what that file holds afterwards
    int code;              // the failure's code, the interpreter's exit status
};

using karvelo::testing::Call;
// There is no >NUL here, so that COPY's messages and its count reach the output and can be
// compared.
const std::string kCopy = "COPY out.brd board.brd";
const std::string kTypeToFile = "TYPE pic.ans >shown.txt";
// COPY tells a failure on standard output and follows it with a count of 0, where TYPE uses
// standard error and has no count.
std::string copyFailed(const std::string& message) {
    return message + "\r\n" + "        0 File(s) copied\r\n";
}

// The uses are counted in the order the command makes them. TYPE to a file opens its output first
// and the picture second, and COPY opens the source before the target. COPY closes the target
// first, where a failure counts, and then the source, where it does not. A read fault in COPY
// leaves the board empty, as the target is emptied before the first read. ENOSPC gives 67 when an
// entry cannot be made but 61 when data does not fit.
const HostFaultRow kHostFaultRows[] = {
    // TYPE to its console output.
    {"type: shown", "TYPE pic.ans", {}, "picture", "", "board.brd", kOldBoard, 0},
    {"type: too many open files",
     "TYPE pic.ans",
     {{Call::Open, 1, EMFILE}},
     "",
     "Too many open files - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     75},
    {"type: no handle left in the system",
     "TYPE pic.ans",
     {{Call::Open, 1, ENFILE}},
     "",
     "Too many open files - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     75},
    {"type: access denied",
     "TYPE pic.ans",
     {{Call::Open, 1, EACCES}},
     "",
     "Access denied - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     75},
    {"type: gone after the folder was read",
     "TYPE pic.ans",
     {{Call::Open, 1, ENOENT}},
     "",
     "File not found - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     53},
    {"type: gone, folder unreadable",
     "TYPE pic.ans",
     {{Call::Open, 1, ENOENT}, {Call::PathStatus, 1, EACCES}},
     "",
     "Path not found - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     76},
    {"type: name too long for the host",
     "TYPE pic.ans",
     {{Call::Open, 1, ENAMETOOLONG}},
     "",
     "Invalid filename - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     64},
    {"type: status unknown",
     "TYPE pic.ans",
     {{Call::Status, 1, EIO}},
     "",
     "Access denied - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     57},
    {"type: read fault",
     "TYPE pic.ans",
     {{Call::Read, 1, EIO}},
     "",
     "Read fault - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     57},
    {"type: no current folder",
     "TYPE pic.ans",
     {{Call::CurrentDirectory, 1, ENOENT}},
     "",
     "Path not found - pic.ans\r\n",
     "board.brd",
     kOldBoard,
     68},
    {"type: no transfer in the host, written instead",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EINVAL}},
     "picture",
     "",
     "board.brd",
     kOldBoard,
     0},
    {"type: output full",
     "TYPE pic.ans",
     {{Call::Transfer, 1, ENOSPC}},
     "",
     "Insufficient disk space\r\n",
     "board.brd",
     kOldBoard,
     61},
    {"type: output fault",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EIO}},
     "",
     "Write fault\r\n",
     "board.brd",
     kOldBoard,
     57},
    {"type: written instead, output full",
     "TYPE pic.ans",
     {{Call::Transfer, 1, ENOSYS}, {Call::Write, 1, ENOSPC}},
     "",
     "Insufficient disk space\r\n",
     "board.brd",
     kOldBoard,
     61},
    {"type: written instead, nothing taken",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EINVAL}, {Call::Write, 1, 0}},
     "",
     "Insufficient disk space\r\n",
     "board.brd",
     kOldBoard,
     61},
    {"type: written instead, broken output",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EINVAL}, {Call::Write, 1, EPIPE}},
     "",
     "Write fault\r\n",
     "board.brd",
     kOldBoard,
     75},
    {"type: refused close of the picture",
     "TYPE pic.ans",
     {{Call::Close, 1, EIO}},
     "picture",
     "",
     "board.brd",
     kOldBoard,
     0},
    // TYPE into a file.
    {"type to a file", kTypeToFile, {}, "", "", "shown.txt", "picture", 0},
    {"type to a file: cannot create it",
     kTypeToFile,
     {{Call::Open, 1, ENOSPC}},
     "",
     "Insufficient disk space - shown.txt\r\n",
     "shown.txt",
     "(missing)",
     67},
    {"type to a file: cannot empty it",
     kTypeToFile,
     {{Call::Truncate, 1, EIO}},
     "",
     "Write fault - shown.txt\r\n",
     "shown.txt",
     "",
     57},
    {"type to a file: the file fills the disk",
     kTypeToFile,
     {{Call::Transfer, 1, EDQUOT}},
     "",
     "Insufficient disk space\r\n",
     "shown.txt",
     "",
     61},
    {"type to a file: picture cannot be opened",
     kTypeToFile,
     {{Call::Open, 2, EMFILE}},
     "",
     "Too many open files - pic.ans\r\n",
     "shown.txt",
     "",
     75},
    // COPY: every message, and what the board file keeps.
    {"copy", kCopy, {}, "        1 File(s) copied\r\n", "", "board.brd", kTemplate, 0},
    {"copy: source, too many open files",
     kCopy,
     {{Call::Open, 1, EMFILE}},
     copyFailed("Too many open files - out.brd"),
     "",
     "board.brd",
     kOldBoard,
     75},
    {"copy: source, access denied",
     kCopy,
     {{Call::Open, 1, EPERM}},
     copyFailed("Access denied - out.brd"),
     "",
     "board.brd",
     kOldBoard,
     75},
    {"copy: source, read fault",
     kCopy,
     {{Call::Read, 1, EIO}},
     copyFailed("Read fault - out.brd"),
     "",
     "board.brd",
     "",
     57},
    {"copy: target, access denied",
     kCopy,
     {{Call::Open, 2, EACCES}},
     copyFailed("Access denied - board.brd"),
     "",
     "board.brd",
     kOldBoard,
     75},
    {"copy: target, no room for the entry",
     kCopy,
     {{Call::Open, 2, ENOSPC}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     kOldBoard,
     67},
    {"copy: target, too many open files",
     kCopy,
     {{Call::Open, 2, EMFILE}},
     copyFailed("Too many open files - board.brd"),
     "",
     "board.brd",
     kOldBoard,
     75},
    {"copy: target, path gone",
     kCopy,
     {{Call::Open, 2, ENOTDIR}},
     copyFailed("Path not found - board.brd"),
     "",
     "board.brd",
     kOldBoard,
     76},
    {"copy: status of the target unknown",
     kCopy,
     {{Call::Status, 2, EIO}},
     copyFailed("Access denied - board.brd"),
     "",
     "board.brd",
     kOldBoard,
     57},
    {"copy: target cannot be emptied",
     kCopy,
     {{Call::Truncate, 1, EROFS}},
     copyFailed("Write fault - board.brd"),
     "",
     "board.brd",
     kOldBoard,
     70},
    {"copy: disk full",
     kCopy,
     {{Call::Write, 1, ENOSPC}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     "",
     61},
    {"copy: quota exceeded",
     kCopy,
     {{Call::Write, 1, EDQUOT}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     "",
     61},
    {"copy: a write that takes nothing",
     kCopy,
     {{Call::Write, 1, 0}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     "",
     61},
    {"copy: write fault",
     kCopy,
     {{Call::Write, 1, EIO}},
     copyFailed("Write fault - board.brd"),
     "",
     "board.brd",
     "",
     57},
    {"copy: refused close of the target",
     kCopy,
     {{Call::Close, 1, EIO}},
     copyFailed("Write fault - board.brd"),
     "",
     "board.brd",
     kTemplate,
     57},
    {"copy: close that fills the disk",
     kCopy,
     {{Call::Close, 1, ENOSPC}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     kTemplate,
     61},
    {"copy: interrupted close is a close",
     kCopy,
     {{Call::Close, 1, EINTR}},
     "        1 File(s) copied\r\n",
     "",
     "board.brd",
     kTemplate,
     0},
    {"copy: refused close of the source",
     kCopy,
     {{Call::Close, 2, EIO}},
     "        1 File(s) copied\r\n",
     "",
     "board.brd",
     kTemplate,
     0},
    {"copy >NUL: the null device cannot be opened",
     kCopy + " >NUL",
     {{Call::Open, 1, EMFILE}},
     "",
     "Access denied - NUL\r\n",
     "board.brd",
     kOldBoard,
     75},
};

// Runs the command inside the test's own process, on real files, with only the listed calls made
// to fail. That makes faults such as a full disk or a refused close repeatable.
TEST(InterpreterHost, EveryMessageAndEveryKeptByte) {
    for (const HostFaultRow& row : kHostFaultRows) {
        SCOPED_TRACE(row.name);
        // Each row starts from new folders and files, so nothing a failed command left behind can
        // reach the next row.
        karvelo::testing::TempDir folder;
        // The streams lie apart from the folder the command works in, so that its files and its
        // output cannot be mixed up.
        karvelo::testing::TempDir streams;
        karvelo::testing::writeText(folder.file("pic.ans"), kPicture);
        karvelo::testing::writeText(folder.file("out.brd"), kTemplate);
        karvelo::testing::writeText(folder.file("board.brd"), kOldBoard);
        // A real file takes the output, so what was shown can be read back by name once the
        // command is done.
        const int out = ::open(streams.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const int err = ::open(streams.file("err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_GE(err, 0);
        {
            // The names in the texts are relative, so the command must run with this folder as its
            // current one. The block ends this, and the faulty host, before any file is looked at.
            karvelo::testing::ChangeDirectory into(folder.path());
            // The host is made anew for each row, as the faults refer to the first or second use
            // within this one run.
            karvelo::testing::FaultyFileServices host(row.faults);
            EXPECT_EQ(runCommandText(host, row.text, {out, err}).code, row.code);
        }
        ::close(out);
        ::close(err);
        // Compared after both descriptors are closed, and as whole texts: a message on the wrong
        // stream fails here and on the next line.
        EXPECT_EQ(karvelo::testing::readText(streams.file("out")), row.out);
        EXPECT_EQ(karvelo::testing::readText(streams.file("err")), row.err);
        // What a failure leaves is part of the contract: the old board whole if the failure came
        // before it was emptied, otherwise nothing or what had been written.
        EXPECT_EQ(karvelo::testing::readText(folder.file(row.file)), row.contents);
        // The two files that are only read must keep every byte, whichever call failed.
        EXPECT_EQ(karvelo::testing::readText(folder.file("pic.ans")), kPicture);
        EXPECT_EQ(karvelo::testing::readText(folder.file("out.brd")), kTemplate);
    }
}

// ---------------------------------------------------------------------------
// The calls of TYPE and COPY as the converter runs them: on the picture, the
// template and the board handed over open, a picture and a template larger
// than one piece, each call failing at its first, middle and last time.

// The bytes of a file of `pieces` and a half pieces, with no Ctrl-Z.
std::string largeFile(char first, double pieces) {
    // With 2.5 pieces the reads find a full piece, another full piece, a half one and then the
    // end. That gives four reads and three writes, hence a first, a middle and a last of each.
    std::string bytes(static_cast<std::size_t>(pieces * static_cast<double>(kTransferChunk)), 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The letters run through a cycle of 23, from A to W or from a to w. None is a Ctrl-Z, so
        // TYPE has to show the whole file, and a lost byte shifts all the letters after it.
        bytes[i] = static_cast<char>(first + static_cast<char>(i % 23));
    }
    return bytes;
}

// The two files begin with different letters, so the picture's bytes can never pass for the
// template's.
const std::string kLargePicture = largeFile('A', 2.5);
const std::string kLargeTemplate = largeFile('a', 2.5);

// The calls that are counted and then made to fail. A call that is not in this list is left out of
// the table below without any test failing.
const Call kEveryCall[] = {Call::Open,   Call::Create,     Call::Close,           Call::Seek,
                           Call::Write,  Call::Read,       Call::Transfer,        Call::Truncate,
                           Call::Status, Call::PathStatus, Call::CurrentDirectory};

// All that a run leaves, copied out of its folder, so that it can be looked at after the folder's
// life has ended.
struct HandedRun {
    CommandReport report;
    std::string output;         // what TYPE showed
    std::string board;          // what the board holds
    // Holds an entry for every call in kEveryCall, with 0 for one that was not made, so at() finds
    // each of them.
    std::map<Call, int> calls;  // how often each call was made
};

// Runs `text` in a folder holding pic.ans, out.brd and board.brd, with the
// picture handed over for TYPE and the template and the board for COPY,
// as the converter hands them; TYPE's output goes to a file.
HandedRun runHanded(const std::string& text, const std::vector<karvelo::testing::Fault>& faults) {
    karvelo::testing::TempDir folder;
    // Tells the commands apart by their first letters in capitals, so a text passed here must
    // write TYPE in capitals; anything else is set up as a COPY.
    const bool type = text.starts_with("TYPE");
    // Only the file the command reads is made: each is large.
    karvelo::testing::writeText(folder.file(type ? "pic.ans" : "out.brd"),
                                type ? kLargePicture : kLargeTemplate);
    karvelo::testing::writeText(folder.file("board.brd"), kOldBoard);
    // Made empty beforehand, because it is opened below without O_CREAT.
    karvelo::testing::writeText(folder.file("shown"), "");
    // The order matters: the place of a descriptor here is the index by which a report names the
    // file at fault, 0 for the picture or the template and 1 for the board.
    std::vector<int> handed;
    if (type) {
        handed.push_back(::open(folder.file("pic.ans").c_str(), O_RDONLY | O_CLOEXEC));
    } else {
        handed.push_back(::open(folder.file("out.brd").c_str(), O_RDONLY | O_CLOEXEC));
        // Open for reading and writing, but without O_TRUNC: emptying the board is left to the
        // command, and that step is one of those made to fail.
        handed.push_back(::open(folder.file("board.brd").c_str(), O_RDWR | O_CLOEXEC));
    }
    const int shown = ::open(folder.file("shown").c_str(), O_WRONLY | O_CLOEXEC);
    // Messages are dropped here, since these tests look at the report; their wording is checked in
    // the table above.
    const int err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    HandedRun run;
    {
        karvelo::testing::ChangeDirectory into(folder.path());
        karvelo::testing::FaultyFileServices host(faults);
        run.report = runCommandText(host, text, {shown, err}, handed);
        // The counts must be taken while the host still lives, as they go with it at the end of
        // this block.
        for (const Call call : kEveryCall) run.calls[call] = host.calls(call);
    }
    ::close(shown);
    ::close(err);
    run.output = karvelo::testing::readText(folder.file("shown"));
    run.board = karvelo::testing::readText(folder.file("board.brd"));
    // The texts are compared inside EXPECT_TRUE so that a failure prints one line and not two
    // large files. The same is done for the other large comparisons.
    EXPECT_TRUE(karvelo::testing::readText(folder.file(type ? "pic.ans" : "out.brd")) ==
                (type ? kLargePicture : kLargeTemplate))
        << "the file read was changed";
    return run;
}

// The names in the texts are none of the folder's files: the handed files
// are used, never the names.
const std::string kHandedType = "TYPE \"any name.ans\"";
// The redirection to NUL costs one Open of its own, the only one that a COPY with handed files
// makes.
const std::string kHandedCopy = "COPY \"not here.brd\" \"nor here.brd\" >NUL";

// Every call that the command makes, failing with each of these errors at its
// first, middle and last time: the command either fails with a code the
// converter takes, or it did its whole work. It never reports success
// after a failure that cost it any of its work.
TEST(InterpreterHandedFiles, NoFailedCallEndsInSuccess) {
    // ENOSPC and EFBIG are failures for want of room and EIO is a device fault. EINVAL is what a
    // host without Transfer answers, after which TYPE may go on by writing. With 0 a write takes
    // nothing.
    const int errors[] = {EIO, ENOSPC, EINVAL, EFBIG, 0};
    for (const std::string& text : {kHandedType, kHandedCopy}) {
        // A first run without faults shows that the work can be done and counts the calls, from
        // which the uses to fail are worked out.
        const HandedRun unfaulted = runHanded(text, {});
        // Without a clean first run the counts would mean nothing, so the test ends here.
        ASSERT_FALSE(unfaulted.report.failed()) << text;
        const bool type = text == kHandedType;
        EXPECT_TRUE((type ? unfaulted.output : unfaulted.board) ==
                    (type ? kLargePicture : kLargeTemplate))
            << text << ": the work was not done";
        // Only the null device of >NUL is opened: the handed files are used.
        EXPECT_EQ(unfaulted.calls.at(Call::Open), type ? 0 : 1) << text;
        for (const auto& [call, count] : unfaulted.calls) {
            // For four calls this gives uses 1, 2 and 4; for one call the set folds the three into
            // 1. For a call that was never made it gives 0, which is skipped, and 1, a fault that
            // finds nothing to strike, so the run must simply succeed.
            for (const int nth : std::set<int>{1, (count + 1) / 2, count}) {
                if (nth < 1) continue;
                for (const int errnum : errors) {
                    // A read of nothing is an end of the file, not a failure.
                    if (errnum == 0 && call == Call::Read) continue;
                    SCOPED_TRACE(text + ": call " + std::to_string(static_cast<int>(call)) + " #" +
                                 std::to_string(nth) + " of " + std::to_string(count) + ", error " +
                                 std::to_string(errnum));
                    // Everything is built again for each fault, so every run meets the same files
                    // and makes the same calls up to the one that fails.
                    const HandedRun run = runHanded(text, {{call, nth, errnum}});
                    // Success after a fault is allowed, as when TYPE writes what could not be
                    // transferred, but then the output must be whole to the byte.
                    if (!run.report.failed()) {
                        EXPECT_TRUE((type ? run.output : run.board) ==
                                    (type ? kLargePicture : kLargeTemplate))
                            << "success claimed for work not done";
                        continue;
                    }
                    // A code outside the set that the converter accepts could not be passed on as
                    // what it is.
                    EXPECT_TRUE(isCommandFailureCode(run.report.code)) << run.report.code;
                    // An index of -1 says that none of the handed files is at fault, for instance
                    // when TYPE's output is full.
                    EXPECT_GE(run.report.nameIndex, -1);
                    // TYPE is handed one file and COPY two, so the highest index is 0 or 1.
                    EXPECT_LE(run.report.nameIndex, type ? 0 : 1);
                }
            }
        }
    }
}

// Cells of that table with the code and the file at fault the converter
// is told: 0 is the picture (TYPE) or the template (COPY), 1 the board.
TEST(InterpreterHandedFiles, EachFailureNamesItsCodeAndItsFile) {
    // One failing call, with the three things that a report carries about it.
    struct Cell {
        const char* name;
        std::string text;
        karvelo::testing::Fault fault;
        std::uint16_t code;
        // The error number as reported, which need not be the one injected: a write that takes
        // nothing has the number 0 but is reported as ENOSPC.
        int hostError;
        int nameIndex;
    };
    // The fourth read is the last one, which finds the end of the file, and it can still fail. A
    // failed Transfer is laid to the picture for EIO but to the output, index -1, for ENOSPC. The
    // same call fails with different codes by its error: a read gives 57 for EIO and 75 for
    // EACCES. The first Close is the board's, so the command closes that descriptor itself.
    const Cell cells[] = {
        {"picture unknown", kHandedType, {Call::Status, 1, EIO}, 57, EIO, 0},
        {"picture, first read", kHandedType, {Call::Read, 1, EIO}, 57, EIO, 0},
        {"picture, middle read", kHandedType, {Call::Read, 2, EIO}, 57, EIO, 0},
        {"picture, last read", kHandedType, {Call::Read, 4, EACCES}, 75, EACCES, 0},
        {"picture, a move in the middle", kHandedType, {Call::Transfer, 2, EIO}, 57, EIO, 0},
        {"output full in the middle", kHandedType, {Call::Transfer, 2, ENOSPC}, 61, ENOSPC, -1},
        {"template, first read", kHandedCopy, {Call::Read, 1, EIO}, 57, EIO, 0},
        {"template, middle read", kHandedCopy, {Call::Read, 2, EIO}, 57, EIO, 0},
        {"template, last read", kHandedCopy, {Call::Read, 4, EIO}, 57, EIO, 0},
        {"template unknown", kHandedCopy, {Call::Status, 1, EIO}, 57, EIO, 0},
        {"board unknown", kHandedCopy, {Call::Status, 2, EIO}, 57, EIO, 1},
        {"board cannot be emptied", kHandedCopy, {Call::Truncate, 1, EPERM}, 75, EPERM, 1},
        {"board cannot be positioned", kHandedCopy, {Call::Seek, 1, EIO}, 57, EIO, 1},
        {"board full at the first write", kHandedCopy, {Call::Write, 1, ENOSPC}, 61, ENOSPC, 1},
        {"board over quota in the middle", kHandedCopy, {Call::Write, 2, EDQUOT}, 61, EDQUOT, 1},
        {"board past the size limit at the last write",
         kHandedCopy,
         {Call::Write, 3, EFBIG},
         61,
         EFBIG,
         1},
        {"board takes nothing", kHandedCopy, {Call::Write, 2, 0}, 61, ENOSPC, 1},
        {"board write fault", kHandedCopy, {Call::Write, 3, EIO}, 57, EIO, 1},
        {"board close fills the disk", kHandedCopy, {Call::Close, 1, ENOSPC}, 61, ENOSPC, 1},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        const HandedRun run = runHanded(cell.text, {cell.fault});
        // The code is the program's own number, the host error is the system's, and both have to
        // be right, since one code covers several errors: 61 stands here for ENOSPC, EDQUOT and
        // EFBIG.
        EXPECT_EQ(run.report.code, cell.code);
        EXPECT_EQ(run.report.hostError, cell.hostError);
        EXPECT_EQ(run.report.nameIndex, cell.nameIndex);
    }
}

// ---------------------------------------------------------------------------
// The real program

struct Outcome {
    // Stays -1 for a program that did not end by itself, a value that no exit status can have.
    int status = -1;
    std::string out;
    std::string err;
};

// Collects bytes until the end of the file. On a pipe that end comes only when every copy of the
// write end is closed, so a caller must close its own first.
std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read has taken no bytes, so the read is made again.
        if (got < 0 && errno == EINTR) continue;
        // Both the end and any other error stop the loop with what has been read so far; a
        // descriptor that was never opened gives an empty text.
        if (got <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs karvelo-command with `args` in `folder`; standard output and error go
// to files so that neither can block the other.
Outcome runInterpreter(const fs::path& folder, const std::vector<std::string>& args) {
    // The files lie beside the folder and not in it: for a folder t1 they are t1.out and t1.err. A
    // test that lists its folder therefore sees only what the interpreter made.
    const fs::path outFile = folder.parent_path() / (folder.filename().string() + ".out");
    const fs::path errFile = folder.parent_path() / (folder.filename().string() + ".err");
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened before the change of folder, so that a relative path would still mean the same
        // place.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        // A child that cannot be set up leaves with 127 through _exit, which runs none of the test
        // program's exit handlers and does not flush its buffers a second time.
        if (out < 0 || err < 0 || in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // These strings own the text of the arguments and must live until execv. The pointers to
        // them are taken only once the vector is complete, as growing it could move short strings.
        std::vector<std::string> owned{KARVELO_COMMAND_BINARY};
        owned.insert(owned.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : owned) argv.push_back(arg.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    // The wait is begun again after a signal. Only when the child has ended are its two files
    // complete.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gives -1, which keeps a crash apart from each of the
    // interpreter's codes; 127 means that it was never started.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int out = ::open(outFile.c_str(), O_RDONLY);
    const int err = ::open(errFile.c_str(), O_RDONLY);
    outcome.out = readAll(out);
    outcome.err = readAll(err);
    ::close(out);
    ::close(err);
    // Removed here because they lie outside the test's folder.
    fs::remove(outFile);
    fs::remove(errFile);
    return outcome;
}

// Gives each test an empty folder of its own and runs the built program in it, so parsing, file
// work, messages and exit status are tested together.
class Interpreter : public ::testing::Test {
protected:
    // The text goes as one argument after /C, with no shell between, so quotes, > and | reach the
    // interpreter just as written.
    Outcome run(const std::string& text) { return runInterpreter(folder_, {"/C", text}); }

    void write(const std::string& name, const std::string& bytes) {
        karvelo::testing::writeText((folder_ / name).string(), bytes);
    }
    std::string read(const std::string& name) {
        return karvelo::testing::readText((folder_ / name).string());
    }
    // As a set of names, so a test can state exactly which files exist and notice one made by
    // mistake.
    std::set<std::string> files() { return karvelo::testing::fileNames(folder_); }

    // Declared before the path taken from it: members are set up in this order, and the folder
    // outlives the path.
    karvelo::testing::TempDir scratch_;
    fs::path folder_ = scratch_.path();
};

const std::string kCount1 = "        1 File(s) copied\r\n";
const std::string kCount0 = "        0 File(s) copied\r\n";

TEST_F(Interpreter, TypeStopsAtTheFirstCtrlZ) {
    // Two Ctrl-Z stand in the file, and the expected output ends before the first one. The escape
    // sequence, the line ending and the tab have to come through untouched.
    write("pic.ans",
          "\x1b[1;31mRED\r\n\tTAB\x1a"
          "SAUCE00\x1a more");
    const Outcome outcome = run("TYPE pic.ans");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "\x1b[1;31mRED\r\n\tTAB");
    EXPECT_EQ(outcome.err, "");
}

// TYPE reads a file in pieces of kTransferChunk bytes: a file of several
// pieces is shown whole, and the cut at the first Ctrl-Z is made in
// whichever piece holds it, at its first byte or its last; a later Ctrl-Z
// changes nothing.
TEST_F(Interpreter, TypeStreamsLargeFilesAndFindsCtrlZInALaterPiece) {
    // Two full pieces and 17 bytes, so the last read is a short one.
    std::string bytes;
    for (std::size_t i = 0; i < 2 * kTransferChunk + 17; ++i) {
        bytes += static_cast<char>('A' + i % 26);
    }
    write("big.txt", bytes);
    const Outcome whole = run("TYPE big.txt");
    EXPECT_EQ(whole.out.size(), bytes.size());
    EXPECT_TRUE(whole.out == bytes);

    // In turn: the last byte of the first piece, the first byte of the second, a byte inside it,
    // the first byte of the third piece and the last byte of the file.
    for (const std::size_t stop : {kTransferChunk - 1, kTransferChunk, kTransferChunk + 100,
                                   2 * kTransferChunk, 2 * kTransferChunk + 16}) {
        SCOPED_TRACE("Ctrl-Z at " + std::to_string(stop));
        std::string stopped = bytes;
        stopped[stop] = '\x1a';
        // The later Ctrl-Z is put in only where it fits: 16 + 5 is past the 17 bytes of the last
        // piece, so the last case has just the one.
        if (stop + 5 < stopped.size()) stopped[stop + 5] = '\x1a';
        write("stopped.txt", stopped);
        const Outcome outcome = run("TYPE stopped.txt");
        EXPECT_EQ(outcome.status, 0);
        // A Ctrl-Z at offset n has n bytes before it, so the offset is also the length expected. A
        // wrong length is easier to read in a failure than a difference between the texts.
        EXPECT_EQ(outcome.out.size(), stop);
        EXPECT_TRUE(outcome.out == bytes.substr(0, stop));
    }
}

TEST_F(Interpreter, TypeReportsAFileItCannotReadOnStandardError) {
    fs::create_directory(folder_ / "folder");
    write("secret.txt", "x");
    // With every permission gone the file still exists, so the answer must be a denied access, 75,
    // and not a missing file, 53.
    fs::permissions(folder_ / "secret.txt", fs::perms::none);
    struct Row {
        const char* name;
        std::string text;
        std::string err;
        int status;
    };
    // A missing file and a missing folder on the way to it are told apart, 53 and 76. A
    // redirection to NUL covers standard output only, so the message still appears. Names are
    // quoted as on the command line, which makes an escape sequence in a name harmless text.
    const Row rows[] = {
        {"missing file", "TYPE nothere.ans", "File not found - nothere.ans\r\n", 53},
        {"missing file, quoted", "TYPE \"no such.ans\"", "File not found - 'no such.ans'\r\n", 53},
        // A name's control characters never reach the screen as they are.
        {"control characters", "TYPE \"a\x1b[2J\nb.ans\"",
         "File not found - 'a'$'\\033''[2J'$'\\n''b.ans'\r\n", 53},
        {"missing folder", "TYPE nofolder/x.ans", "Path not found - nofolder/x.ans\r\n", 76},
        {"a folder", "TYPE folder", "Access denied - folder\r\n", 75},
        {"output discarded, error still shown", "TYPE nothere.ans >NUL",
         "File not found - nothere.ans\r\n", 53},
        {"unreadable file", "TYPE secret.txt", "Access denied - secret.txt\r\n", 75},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // File permissions do not hold root back, so the expected refusal would not come. The note
        // keeps the left-out row visible in the test's output.
        if (std::string(row.name) == "unreadable file" && ::geteuid() == 0) {
            std::cout << "[ NOTE     ] " << row.name << ": left out, root may read any file\n";
            continue;
        }
        const Outcome outcome = run(row.text);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, row.err);
    }
}

TEST_F(Interpreter, TypeRedirectedToAFile) {
    write("pic.ans", "hello\x1aworld");
    // The target's name is quoted and has a blank in it, so this also takes a quoted redirection
    // through the real program.
    const Outcome outcome = run("TYPE pic.ans > \"shown here.txt\"");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    // The cut at Ctrl-Z is the same in a file as on the console.
    EXPECT_EQ(read("shown here.txt"), "hello");
}

TEST_F(Interpreter, CopyReplacesALongerTargetByteForByte) {
    // The seven bytes hold a zero at the start and Ctrl-Z in the middle and at the end: a copy
    // that handled them as text would stop early. The length is given because of the zero.
    const std::string board("\x00\x01\x1a\xff\r\n\x1a", 7);
    write("out.brd", board);
    // Far longer than the seven bytes to be copied, so a target that was not emptied would keep
    // its old end.
    write("board.brd", std::string(10000, 'x'));
    const Outcome outcome = run("COPY out.brd board.brd");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, kCount1);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read("board.brd"), board);
    EXPECT_EQ(read("out.brd"), board);
}

// The source has to be found before the target is opened for writing; otherwise the old board
// would be emptied, or a new one made, for a copy that cannot happen.
TEST_F(Interpreter, CopyOfAMissingSourceTouchesNothing) {
    write("board.brd", "kept");
    const Outcome outcome = run("COPY out.brd board.brd");
    EXPECT_EQ(outcome.status, 53);
    EXPECT_EQ(outcome.out, "File not found - out.brd\r\n" + kCount0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read("board.brd"), "kept");

    // The second target does not exist beforehand, and the list of files shows that the failed
    // copy did not create it.
    EXPECT_EQ(run("COPY out.brd new.brd").out, "File not found - out.brd\r\n" + kCount0);
    EXPECT_EQ(files(), (std::set<std::string>{"board.brd"}));
}

TEST_F(Interpreter, CopyOntoItselfLeavesTheFileAlone) {
    write("board.brd", "content");
    fs::create_directory(folder_ / "sub");
    // A hard link is the same file under an unrelated name, so comparing paths cannot find it out;
    // the files themselves have to be compared. The symbolic link and the path through sub/.. put
    // the same question in other ways.
    fs::create_hard_link(folder_ / "board.brd", folder_ / "sub" / "hard.brd");
    fs::create_symlink(folder_ / "board.brd", folder_ / "sub" / "soft.brd");
    // One text writes its path with a backslash, which must be taken as a separator for hard.brd
    // to be found in sub.
    for (const char* text : {"COPY board.brd board.brd", "COPY board.brd ./sub/../board.brd",
                             "COPY board.brd sub\\hard.brd", "COPY sub/soft.brd board.brd"}) {
        SCOPED_TRACE(text);
        const Outcome outcome = run(text);
        EXPECT_EQ(outcome.status, 55);
        EXPECT_EQ(outcome.out, "File cannot be copied onto itself\r\n" + kCount0);
        // Emptying the target before noticing that it is the source would destroy the only copy of
        // the content.
        EXPECT_EQ(read("board.brd"), "content");
    }
}

TEST_F(Interpreter, CopyRefusesTargetsTheStrictRulesRefuse) {
    write("out.brd", "template");
    // The quotes carry the special characters past the parser, so it is the check of the target's
    // name that refuses them. The third name is a"b.brd, and the fourth is refused with no special
    // character at all, but two dots.
    for (const char* text :
         {"COPY out.brd \"a|b.brd\"", "COPY out.brd \"a?.brd\"", "COPY out.brd \"a\"\"b.brd\"",
          "COPY out.brd a.b.brd", "COPY out.brd \"\""}) {
        SCOPED_TRACE(text);
        const Outcome outcome = run(text);
        // A refused name is 64, an empty one 52.
        EXPECT_EQ(outcome.status, std::string_view(text).ends_with("\"\"") ? 52 : 64);
        EXPECT_EQ(outcome.out, "Invalid filename\r\n" + kCount0);
        // A refusal must come before anything is created, so the source stays the only file.
        EXPECT_EQ(files(), (std::set<std::string>{"out.brd"}));
    }
}

TEST_F(Interpreter, NulDiscardsEveryMessageOfCopy) {
    write("out.brd", "template");
    // One copy into a new file, one over an existing file, one without a source and one onto
    // itself: the count and each kind of message must vanish alike, on both streams.
    for (const char* text : {"COPY out.brd board.brd >NUL", "COPY out.brd board.brd > nul",
                             "COPY missing.brd board2.brd >NUL", "COPY out.brd out.brd >NUL"}) {
        SCOPED_TRACE(text);
        const Outcome outcome = run(text);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_EQ(read("board.brd"), "template");
    // No file called NUL or nul was made by the redirection, and the missing source left no
    // board2.brd.
    EXPECT_EQ(files(), (std::set<std::string>{"out.brd", "board.brd"}));
}

TEST_F(Interpreter, TextsItDoesNotUnderstand) {
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Every text that cannot be parsed ends with 5 and a message on standard error. An empty text,
    // or no argument at all, is not an error and ends with 0.
    const Row rows[] = {
        {{"/C", "DIR"}, 5, "Bad command or file name\r\n"},
        {{"/C", "TYPE a | more"}, 5, "Syntax error\r\n"},
        {{"/C", "TYPE"}, 5, "Required parameter missing\r\n"},
        {{"/C", "COPY a b c"}, 5, "Too many parameters\r\n"},
        {{"/C", ""}, 0, ""},
        {{}, 0, ""},
    };
    for (const Row& row : rows) {
        // back() may not be called on an empty vector, and the last row has no arguments.
        SCOPED_TRACE(row.args.empty() ? "(no arguments)" : row.args.back());
        const Outcome outcome = runInterpreter(folder_, row.args);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, row.err);
    }
    EXPECT_TRUE(files().empty());
}

// The usage tells how the interpreter reports to the program that runs it:
// on a wrong first word on standard error (code 5), asked for on standard
// output.
TEST_F(Interpreter, UsageTellsTheExitStatusAndTheHandedFiles) {
    // The text after the wrong first word is a valid command, and still must not be run: standard
    // output stays empty and the usage is shown.
    const Outcome wrong = runInterpreter(folder_, {"/X", "TYPE a"});
    EXPECT_EQ(wrong.status, 5);
    EXPECT_EQ(wrong.out, "");
    // Only parts of the usage are looked for, so its other wording may change without touching
    // this test.
    for (const char* part :
         {"Usage: karvelo-command /C TEXT\r\n", "Exit status: 0 when", "53 file not found",
          "61 disk full", "KARVELO_COMMAND_FILES=3,4", "KARVELO_COMMAND_REPORT=5"}) {
        EXPECT_NE(wrong.err.find(part), std::string::npos) << part;
    }
    const Outcome asked = runInterpreter(folder_, {"/?"});
    EXPECT_EQ(asked.status, 0);
    // Both ways give the same text; only the stream and the status differ, 5 on standard error and
    // 0 on standard output.
    EXPECT_EQ(asked.out, wrong.err);
}

// Each code the usage gives for the exit status is one the program takes
// from the interpreter as what it is: a code it did not accept would be told
// as 5, a command that could not be carried out. The table holds one row for
// each code the usage lists, and the usage lists no code the table lacks.
TEST_F(Interpreter, EveryCodeTheUsageListsIsTakenAsItIs) {
    // A code with the start of its entry in the usage, enough to tell the entry from the others.
    struct Row {
        std::uint16_t code;
        const char* told;
    };
    const Row rows[] = {
        {53, "53 file not found"}, {76, "76 path not found"},
        {75, "75 access denied"},  {57, "57 device I/O error"},
        {61, "61 disk full"},      {64, "64 bad file name"},
        {55, "55 a file copied"},  {70, "70 a write-protected disk"},
        {5, "5 a text it does"},
    };
    const std::string usage = runInterpreter(folder_, {"/?"}).out;
    // The paragraph runs from this heading up to the first mention of the files' variable. Both
    // marks are needed: without the second, the numbers in KARVELO_COMMAND_FILES=3,4 would count
    // as codes.
    const std::size_t from = usage.find("Exit status:");
    const std::size_t to = usage.find("KARVELO_COMMAND_FILES");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string paragraph = usage.substr(from, to - from);
    for (char& c : paragraph) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    std::set<int> listed;
    // Gathers every run of digits as one number. In a text such as "0 when" the 0 is read and
    // dropped, while "53 file" gives 53.
    for (std::size_t at = 0; at < paragraph.size();) {
        // The cast keeps a byte above 127 from reaching isdigit as a negative number, for which
        // its result is undefined.
        if (std::isdigit(static_cast<unsigned char>(paragraph[at])) == 0) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < paragraph.size() &&
               std::isdigit(static_cast<unsigned char>(paragraph[end])) != 0) {
            ++end;
        }
        // 0 is the status of success and not a failure code, so it has no row. Any other number in
        // the paragraph is taken for a code, so a figure added there for another purpose would
        // fail the test.
        if (const int value = std::stoi(paragraph.substr(at, end - at)); value != 0)
            listed.insert(value);
        at = end;
    }
    std::set<int> tabled;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.told);
        tabled.insert(row.code);
        EXPECT_NE(paragraph.find(row.told), std::string::npos);
        // Builds the status that waitpid would give for an exit with this code, so no program has
        // to be run. The report is empty here, and the code must be taken from the status alone.
        const CommandOutcome alone = commandOutcome(W_EXITCODE(row.code, 0), "", false);
        EXPECT_EQ(alone.end, CommandEnd::Failed);
        EXPECT_EQ(alone.failure.code, row.code);
        // The same code again, now with a report: no host error, and the second file at fault. It
        // is written out by formatCommandReport and read back, so both directions are tried.
        const CommandReport report{row.code, 0, 1};
        const CommandOutcome reported =
            commandOutcome(W_EXITCODE(row.code, 0), formatCommandReport(report), false);
        EXPECT_TRUE(reported.reported);
        EXPECT_EQ(reported.failure.code, row.code);
        EXPECT_EQ(reported.failure.nameIndex, 1);
    }
    // Equal sets prove both halves at once: a code only in the usage and a code only in the table
    // each make them differ.
    EXPECT_EQ(listed, tabled);
}

// Runs karvelo-command in `folder` as the converter does: `handed` as its
// descriptors 3, 4, ... named in KARVELO_COMMAND_FILES, a report pipe after
// them in KARVELO_COMMAND_REPORT. Returns its status and its report.
std::pair<int, std::string> runHandedInterpreter(const fs::path& folder, const std::string& text,
                                                 const std::vector<int>& handed) {
    int report[2];
    // Without a pipe nothing is started, and the status -1 cannot be taken for one of the
    // interpreter's.
    if (::pipe(report) != 0) return {-1, {}};
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        // Above every number the child is to find its files at.
        std::vector<int> copies;
        // The handed descriptors may themselves be 3 or 4. With {5, 3}, copying 5 straight to 3
        // would overwrite the second file before its turn; copies numbered from 20 up are out of
        // the way.
        for (const int fd : handed) copies.push_back(::fcntl(fd, F_DUPFD, 20));
        const int reportCopy = ::fcntl(report[1], F_DUPFD, 20);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // Builds the list for the variable along with the copies: two files give 3,4 in the order
        // of `handed`, which is also the order of the indexes in a report.
        std::string files;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            ::dup2(copies[i], 3 + static_cast<int>(i));
            files += (i > 0 ? "," : "") + std::to_string(3 + i);
        }
        // The first number after the files: 4 with one file handed over, 5 with two.
        const int reportAt = 3 + static_cast<int>(copies.size());
        ::dup2(reportCopy, reportAt);
        ::setenv("KARVELO_COMMAND_FILES", files.c_str(), 1);
        ::setenv("KARVELO_COMMAND_REPORT", std::to_string(reportAt).c_str(), 1);
        ::execl(KARVELO_COMMAND_BINARY, KARVELO_COMMAND_BINARY, "/C", text.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // The child is waited for before its report is read. That works because a report is one short
    // line, which the pipe holds until then.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The end of the pipe is reached because the parent has closed its own write end and the
    // child's are gone with it.
    const std::string said = readAll(report[0]);
    ::close(report[0]);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// Handed the files open, the interpreter works on them and opens none of
// the names in the text; a failure is told by the status and the report.
TEST_F(Interpreter, HandedFilesAreUsedInPlaceOfTheNames) {
    write("pic.ans", "the picture\x1a cut");
    write("out.brd", "the template");
    write("board.brd", "an old, longer board");
    write("pic2.ans", "another picture");
    // O_CLOEXEC keeps these descriptors out of the program started, so it sees only the copies
    // made for it at 3 and up.
    const auto opened = [&](const char* name, int flags) {
        return ::open((folder_ / name).c_str(), flags | O_CLOEXEC);
    };
    const int picture = opened("pic.ans", O_RDONLY);
    const int templateBoard = opened("out.brd", O_RDONLY);
    const int board = opened("board.brd", O_RDWR);
    // The names say another picture and boards that do not exist.
    EXPECT_EQ(runHandedInterpreter(folder_, "TYPE pic2.ans >shown.txt", {picture}).first, 0);
    EXPECT_EQ(read("shown.txt"), "the picture");
    // A command that succeeds writes no report at all, so the status 0 comes with an empty text.
    EXPECT_EQ(
        runHandedInterpreter(folder_, "COPY \"no.brd\" \"none.brd\" >NUL", {templateBoard, board}),
        std::make_pair(0, std::string()));
    EXPECT_EQ(read("board.brd"), "the template");
    // Neither none.brd nor any other file was created from the names in the text.
    EXPECT_EQ(files(),
              (std::set<std::string>{"pic.ans", "pic2.ans", "out.brd", "board.brd", "shown.txt"}));

    // A board that can only be read, and a full device.
    const int readOnly = opened("board.brd", O_RDONLY);
    const auto [status, report] =
        runHandedInterpreter(folder_, "COPY out.brd board.brd >NUL", {templateBoard, readOnly});
    EXPECT_EQ(status, 75);
    const std::optional<CommandReport> said = parseCommandReport(report);
    ASSERT_TRUE(said) << report;
    EXPECT_EQ(said->code, 75);
    // Only a number other than 0 is asked for, as which one the system gives depends on the call
    // that is refused first.
    EXPECT_NE(said->hostError, 0);
    EXPECT_EQ(said->nameIndex, 1);
    EXPECT_EQ(read("board.brd"), "the template");
    // Every write to this device fails with ENOSPC, which gives a full disk without filling one.
    // Where the system has no such device, this part is skipped.
    if (fs::exists("/dev/full")) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        // The report is checked to the byte: the code, the host error and the index of the file,
        // parted by blanks and ended by a line feed.
        EXPECT_EQ(
            runHandedInterpreter(folder_, "COPY out.brd board.brd >NUL", {templateBoard, full}),
            std::make_pair(61, std::string("61 ") + std::to_string(ENOSPC) + " 1\n"));
        ::close(full);
    }
    for (const int fd : {picture, templateBoard, board, readOnly}) ::close(fd);
}

// A pipe handed to TYPE is read as it comes, to its end or its first
// Ctrl-Z, past what a pipe holds at once; a FIFO by its name, and a pipe
// handed to COPY, are refused as before.
TEST_F(Interpreter, TypeReadsAHandedPipeOnce) {
    std::string picture;
    // Grows row by row until it passes 300,000 bytes; the numbers make every row different, so a
    // lost or repeated part shows.
    for (int i = 0; picture.size() < 300'000; ++i) picture += "row " + std::to_string(i) + "\r\n";
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut by a Ctrl-Z" : "to its end");
        int ends[2];
        // O_CLOEXEC matters for the write end: if the interpreter kept a copy of it, its read
        // would never come to the end of the pipe.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        // The writing needs a thread of its own, because the pipe fills up before all is sent
        // while this thread waits for the interpreter to end.
        std::thread writer([&] {
            const std::string sent = cut ? picture + "\x1a more" : picture;
            for (std::size_t at = 0; at < sent.size(); at += 50'000) {
                karvelo::writeAll(ends[1], std::string_view(sent).substr(at, 50'000));
                // The pauses let the reader run the pipe empty between the parts, so a short read,
                // or a wait for more, must not be taken for the end.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::close(ends[1]);
        });
        const auto [status, report] =
            runHandedInterpreter(folder_, "TYPE pic.ans >shown.txt", {ends[0]});
        // The read end is closed only after the writer is done. Closing it earlier could leave the
        // writer with no reader, and the signal for that would end the test program.
        writer.join();
        ::close(ends[0]);
        EXPECT_EQ(status, 0) << report;
        // Both rounds expect the same text, as the Ctrl-Z is put right after the picture's last
        // byte.
        EXPECT_TRUE(read("shown.txt") == picture);
    }

    // Nothing ever opens this FIFO for writing, and a plain open for reading would wait for that,
    // so the refusal has to come without such a wait.
    ASSERT_EQ(::mkfifo((folder_ / "fifo.ans").c_str(), 0600), 0);
    const Outcome named = run("TYPE fifo.ans");
    EXPECT_EQ(named.status, 75);
    EXPECT_EQ(named.err, "Access denied - fifo.ans\r\n");

    int ends[2];
    // With the write end closed at once, the pipe looks like an empty file. Taken as a template it
    // would leave an empty board, so the refusal must come before the board is emptied.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[1]);
    write("board.brd", "the board");
    const int board = ::open((folder_ / "board.brd").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(runHandedInterpreter(folder_, "COPY out.brd board.brd >NUL", {ends[0], board}).first,
              75);
    EXPECT_EQ(read("board.brd"), "the board");
    ::close(ends[0]);
    ::close(board);
}

TEST_F(Interpreter, LowerCaseSlashCAndWordsJoinedWithBlanks) {
    write("a b.txt", "ab");
    // The shell-like split into words is undone: the words after /c are joined by blanks into type
    // "a b.txt", so the quoted name is whole again.
    EXPECT_EQ(runInterpreter(folder_, {"/c", "type", "\"a", "b.txt\""}).out, "ab");
}

}  // namespace
}  // namespace karvelo
