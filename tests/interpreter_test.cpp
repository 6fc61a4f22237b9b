// karvelo-command: the parsing of its command text, and TYPE and COPY as the
// real program does them in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "interpreter/builtins.h"
#include "interpreter/command_text.h"
#include "support/faulty_file_services.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Parsing

struct ParseCase {
    const char* name;
    std::string text;
    ParseError error;
    Builtin builtin = Builtin::None;
    std::vector<std::string> names = {};
    OutputTarget output = OutputTarget::Console;
    std::string outputName = {};
};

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
        ASSERT_EQ(parsed.error, row.error);
        if (row.error != ParseError::None) continue;
        EXPECT_EQ(parsed.command.builtin, row.builtin);
        EXPECT_EQ(parsed.command.names, row.names);
        EXPECT_EQ(parsed.command.output, row.output);
        EXPECT_EQ(parsed.command.outputName, row.outputName);
    }
}

TEST(CommandText, QuotingRoundTripsAnyName) {
    // The converter puts each name in quotes with inner quotes doubled; every
    // such name must come back unchanged as exactly one name.
    const std::string names[] = {"a", "a b", "\"", "\"\"", "x\"y\"z", "> NUL", "|&;$(x)`y`", " "};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string quoted = "\"";
        for (const char c : name) {
            quoted += c;
            if (c == '"') quoted += '"';
        }
        quoted += '"';
        const ParsedCommand parsed = parseCommandText("COPY " + quoted + " " + quoted + " >NUL");
        ASSERT_EQ(parsed.error, ParseError::None);
        EXPECT_EQ(parsed.command.names, (std::vector<std::string>{name, name}));
        EXPECT_EQ(parsed.command.output, OutputTarget::Null);
    }
}

TEST(CommandText, EveryErrorHasAMessage) {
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
const std::string kTemplate = std::string("template\x00\x1a\xff", 11);
const std::string kOldBoard = "an older and longer board file";

struct HostFaultRow {
    const char* name;
    std::string text;
    std::vector<karvelo::testing::Fault> faults;
    std::string out;
    std::string err;
    std::string file;      // the file the command writes: board.brd or shown.txt
    std::string contents;  // what that file holds afterwards
};

using karvelo::testing::Call;
const std::string kCopy = "COPY out.brd board.brd";
const std::string kTypeToFile = "TYPE pic.ans >shown.txt";
std::string copyFailed(const std::string& message) {
    return message + "\r\n" + "        0 File(s) copied\r\n";
}

const HostFaultRow kHostFaultRows[] = {
    // TYPE to its console output.
    {"type: shown", "TYPE pic.ans", {}, "picture", "", "board.brd", kOldBoard},
    {"type: too many open files",
     "TYPE pic.ans",
     {{Call::Open, 1, EMFILE}},
     "",
     "Too many open files - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: no handle left in the system",
     "TYPE pic.ans",
     {{Call::Open, 1, ENFILE}},
     "",
     "Too many open files - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: access denied",
     "TYPE pic.ans",
     {{Call::Open, 1, EACCES}},
     "",
     "Access denied - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: gone after the folder was read",
     "TYPE pic.ans",
     {{Call::Open, 1, ENOENT}},
     "",
     "File not found - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: gone, folder unreadable",
     "TYPE pic.ans",
     {{Call::Open, 1, ENOENT}, {Call::PathStatus, 1, EACCES}},
     "",
     "Path not found - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: name too long for the host",
     "TYPE pic.ans",
     {{Call::Open, 1, ENAMETOOLONG}},
     "",
     "Invalid filename - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: status unknown",
     "TYPE pic.ans",
     {{Call::Status, 1, EIO}},
     "",
     "Access denied - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: read fault",
     "TYPE pic.ans",
     {{Call::Read, 1, EIO}},
     "",
     "Read fault - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: no current folder",
     "TYPE pic.ans",
     {{Call::CurrentDirectory, 1, ENOENT}},
     "",
     "Path not found - pic.ans\r\n",
     "board.brd",
     kOldBoard},
    {"type: no transfer in the host, written instead",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EINVAL}},
     "picture",
     "",
     "board.brd",
     kOldBoard},
    {"type: output full",
     "TYPE pic.ans",
     {{Call::Transfer, 1, ENOSPC}},
     "",
     "Insufficient disk space\r\n",
     "board.brd",
     kOldBoard},
    {"type: output fault",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EIO}},
     "",
     "Write fault\r\n",
     "board.brd",
     kOldBoard},
    {"type: written instead, output full",
     "TYPE pic.ans",
     {{Call::Transfer, 1, ENOSYS}, {Call::Write, 1, ENOSPC}},
     "",
     "Insufficient disk space\r\n",
     "board.brd",
     kOldBoard},
    {"type: written instead, nothing taken",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EINVAL}, {Call::Write, 1, 0}},
     "",
     "Insufficient disk space\r\n",
     "board.brd",
     kOldBoard},
    {"type: written instead, broken output",
     "TYPE pic.ans",
     {{Call::Transfer, 1, EINVAL}, {Call::Write, 1, EPIPE}},
     "",
     "Write fault\r\n",
     "board.brd",
     kOldBoard},
    {"type: refused close of the picture",
     "TYPE pic.ans",
     {{Call::Close, 1, EIO}},
     "picture",
     "",
     "board.brd",
     kOldBoard},
    // TYPE into a file.
    {"type to a file", kTypeToFile, {}, "", "", "shown.txt", "picture"},
    {"type to a file: cannot create it",
     kTypeToFile,
     {{Call::Open, 1, ENOSPC}},
     "",
     "Insufficient disk space - shown.txt\r\n",
     "shown.txt",
     "(missing)"},
    {"type to a file: cannot empty it",
     kTypeToFile,
     {{Call::Truncate, 1, EIO}},
     "",
     "Write fault - shown.txt\r\n",
     "shown.txt",
     ""},
    {"type to a file: the file fills the disk",
     kTypeToFile,
     {{Call::Transfer, 1, EDQUOT}},
     "",
     "Insufficient disk space\r\n",
     "shown.txt",
     ""},
    {"type to a file: picture cannot be opened",
     kTypeToFile,
     {{Call::Open, 2, EMFILE}},
     "",
     "Too many open files - pic.ans\r\n",
     "shown.txt",
     ""},
    // COPY: every message, and what the board file keeps.
    {"copy", kCopy, {}, "        1 File(s) copied\r\n", "", "board.brd", kTemplate},
    {"copy: source, too many open files",
     kCopy,
     {{Call::Open, 1, EMFILE}},
     copyFailed("Too many open files - out.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: source, access denied",
     kCopy,
     {{Call::Open, 1, EPERM}},
     copyFailed("Access denied - out.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: source, read fault",
     kCopy,
     {{Call::Read, 1, EIO}},
     copyFailed("Read fault - out.brd"),
     "",
     "board.brd",
     ""},
    {"copy: target, access denied",
     kCopy,
     {{Call::Open, 2, EACCES}},
     copyFailed("Access denied - board.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: target, no room for the entry",
     kCopy,
     {{Call::Open, 2, ENOSPC}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: target, too many open files",
     kCopy,
     {{Call::Open, 2, EMFILE}},
     copyFailed("Too many open files - board.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: target, path gone",
     kCopy,
     {{Call::Open, 2, ENOTDIR}},
     copyFailed("Path not found - board.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: status of the target unknown",
     kCopy,
     {{Call::Status, 3, EIO}},
     copyFailed("Access denied - board.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: target cannot be emptied",
     kCopy,
     {{Call::Truncate, 1, EROFS}},
     copyFailed("Write fault - board.brd"),
     "",
     "board.brd",
     kOldBoard},
    {"copy: disk full",
     kCopy,
     {{Call::Write, 1, ENOSPC}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     ""},
    {"copy: quota exceeded",
     kCopy,
     {{Call::Write, 1, EDQUOT}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     ""},
    {"copy: a write that takes nothing",
     kCopy,
     {{Call::Write, 1, 0}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     ""},
    {"copy: write fault",
     kCopy,
     {{Call::Write, 1, EIO}},
     copyFailed("Write fault - board.brd"),
     "",
     "board.brd",
     ""},
    {"copy: refused close of the target",
     kCopy,
     {{Call::Close, 1, EIO}},
     copyFailed("Write fault - board.brd"),
     "",
     "board.brd",
     kTemplate},
    {"copy: close that fills the disk",
     kCopy,
     {{Call::Close, 1, ENOSPC}},
     copyFailed("Insufficient disk space - board.brd"),
     "",
     "board.brd",
     kTemplate},
    {"copy: interrupted close is a close",
     kCopy,
     {{Call::Close, 1, EINTR}},
     "        1 File(s) copied\r\n",
     "",
     "board.brd",
     kTemplate},
    {"copy: refused close of the source",
     kCopy,
     {{Call::Close, 2, EIO}},
     "        1 File(s) copied\r\n",
     "",
     "board.brd",
     kTemplate},
    {"copy >NUL: the null device cannot be opened",
     kCopy + " >NUL",
     {{Call::Open, 1, EMFILE}},
     "",
     "Access denied - NUL\r\n",
     "board.brd",
     kOldBoard},
};

TEST(InterpreterHost, EveryMessageAndEveryKeptByte) {
    for (const HostFaultRow& row : kHostFaultRows) {
        SCOPED_TRACE(row.name);
        karvelo::testing::TempDir folder;
        karvelo::testing::TempDir streams;
        karvelo::testing::writeText(folder.file("pic.ans"), kPicture);
        karvelo::testing::writeText(folder.file("out.brd"), kTemplate);
        karvelo::testing::writeText(folder.file("board.brd"), kOldBoard);
        const int out = ::open(streams.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const int err = ::open(streams.file("err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_GE(err, 0);
        {
            karvelo::testing::ChangeDirectory into(folder.path());
            karvelo::testing::FaultyFileServices host(row.faults);
            runCommandText(host, row.text, {out, err});
        }
        ::close(out);
        ::close(err);
        EXPECT_EQ(karvelo::testing::readText(streams.file("out")), row.out);
        EXPECT_EQ(karvelo::testing::readText(streams.file("err")), row.err);
        EXPECT_EQ(karvelo::testing::readText(folder.file(row.file)), row.contents);
        EXPECT_EQ(karvelo::testing::readText(folder.file("pic.ans")), kPicture);
        EXPECT_EQ(karvelo::testing::readText(folder.file("out.brd")), kTemplate);
    }
}

// ---------------------------------------------------------------------------
// The real program

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs karvelo-command with `args` in `folder`; standard output and error go
// to files so that neither can block the other.
Outcome runInterpreter(const fs::path& folder, const std::vector<std::string>& args) {
    const fs::path outFile = folder.parent_path() / (folder.filename().string() + ".out");
    const fs::path errFile = folder.parent_path() / (folder.filename().string() + ".err");
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<std::string> owned{KARVELO_COMMAND_BINARY};
        owned.insert(owned.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : owned) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int out = ::open(outFile.c_str(), O_RDONLY);
    const int err = ::open(errFile.c_str(), O_RDONLY);
    outcome.out = readAll(out);
    outcome.err = readAll(err);
    ::close(out);
    ::close(err);
    fs::remove(outFile);
    fs::remove(errFile);
    return outcome;
}

class Interpreter : public ::testing::Test {
protected:
    Outcome run(const std::string& text) { return runInterpreter(folder_, {"/C", text}); }

    void write(const std::string& name, const std::string& bytes) {
        karvelo::testing::writeText((folder_ / name).string(), bytes);
    }
    std::string read(const std::string& name) {
        return karvelo::testing::readText((folder_ / name).string());
    }
    std::set<std::string> files() { return karvelo::testing::fileNames(folder_); }

    karvelo::testing::TempDir scratch_;
    fs::path folder_ = scratch_.path();
};

const std::string kCount1 = "        1 File(s) copied\r\n";
const std::string kCount0 = "        0 File(s) copied\r\n";

TEST_F(Interpreter, TypeStopsAtTheFirstCtrlZ) {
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
    std::string bytes;
    for (std::size_t i = 0; i < 2 * kTransferChunk + 17; ++i) {
        bytes += static_cast<char>('A' + i % 26);
    }
    write("big.txt", bytes);
    const Outcome whole = run("TYPE big.txt");
    EXPECT_EQ(whole.out.size(), bytes.size());
    EXPECT_TRUE(whole.out == bytes);

    for (const std::size_t stop : {kTransferChunk - 1, kTransferChunk, kTransferChunk + 100,
                                   2 * kTransferChunk, 2 * kTransferChunk + 16}) {
        SCOPED_TRACE("Ctrl-Z at " + std::to_string(stop));
        std::string stopped = bytes;
        stopped[stop] = '\x1a';
        if (stop + 5 < stopped.size()) stopped[stop + 5] = '\x1a';
        write("stopped.txt", stopped);
        const Outcome outcome = run("TYPE stopped.txt");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.size(), stop);
        EXPECT_TRUE(outcome.out == bytes.substr(0, stop));
    }
}

TEST_F(Interpreter, TypeReportsAFileItCannotReadOnStandardError) {
    fs::create_directory(folder_ / "folder");
    write("secret.txt", "x");
    fs::permissions(folder_ / "secret.txt", fs::perms::none);
    struct Row {
        const char* name;
        std::string text;
        std::string err;
    };
    const Row rows[] = {
        {"missing file", "TYPE nothere.ans", "File not found - nothere.ans\r\n"},
        {"missing file, quoted", "TYPE \"no such.ans\"", "File not found - no such.ans\r\n"},
        {"missing folder", "TYPE nofolder/x.ans", "Path not found - nofolder/x.ans\r\n"},
        {"a folder", "TYPE folder", "Access denied - folder\r\n"},
        {"output discarded, error still shown", "TYPE nothere.ans >NUL",
         "File not found - nothere.ans\r\n"},
        {"unreadable file", "TYPE secret.txt", "Access denied - secret.txt\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "unreadable file" && ::geteuid() == 0) {
            std::cout << "[ NOTE     ] " << row.name << ": left out, root may read any file\n";
            continue;
        }
        const Outcome outcome = run(row.text);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, row.err);
    }
}

TEST_F(Interpreter, TypeRedirectedToAFile) {
    write("pic.ans", "hello\x1aworld");
    const Outcome outcome = run("TYPE pic.ans > \"shown here.txt\"");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(read("shown here.txt"), "hello");
}

TEST_F(Interpreter, CopyReplacesALongerTargetByteForByte) {
    const std::string board("\x00\x01\x1a\xff\r\n\x1a", 7);
    write("out.brd", board);
    write("board.brd", std::string(10000, 'x'));
    const Outcome outcome = run("COPY out.brd board.brd");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, kCount1);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read("board.brd"), board);
    EXPECT_EQ(read("out.brd"), board);
}

TEST_F(Interpreter, CopyOfAMissingSourceTouchesNothing) {
    write("board.brd", "kept");
    const Outcome outcome = run("COPY out.brd board.brd");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "File not found - out.brd\r\n" + kCount0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read("board.brd"), "kept");

    EXPECT_EQ(run("COPY out.brd new.brd").out, "File not found - out.brd\r\n" + kCount0);
    EXPECT_EQ(files(), (std::set<std::string>{"board.brd"}));
}

TEST_F(Interpreter, CopyOntoItselfLeavesTheFileAlone) {
    write("board.brd", "content");
    fs::create_directory(folder_ / "sub");
    fs::create_hard_link(folder_ / "board.brd", folder_ / "sub" / "hard.brd");
    fs::create_symlink(folder_ / "board.brd", folder_ / "sub" / "soft.brd");
    for (const char* text : {"COPY board.brd board.brd", "COPY board.brd ./sub/../board.brd",
                             "COPY board.brd sub\\hard.brd", "COPY sub/soft.brd board.brd"}) {
        SCOPED_TRACE(text);
        const Outcome outcome = run(text);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "File cannot be copied onto itself\r\n" + kCount0);
        EXPECT_EQ(read("board.brd"), "content");
    }
}

TEST_F(Interpreter, CopyRefusesTargetsTheStrictRulesRefuse) {
    write("out.brd", "template");
    for (const char* text :
         {"COPY out.brd \"a|b.brd\"", "COPY out.brd \"a?.brd\"", "COPY out.brd \"a\"\"b.brd\"",
          "COPY out.brd a.b.brd", "COPY out.brd \"\""}) {
        SCOPED_TRACE(text);
        const Outcome outcome = run(text);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "Invalid filename\r\n" + kCount0);
        EXPECT_EQ(files(), (std::set<std::string>{"out.brd"}));
    }
}

TEST_F(Interpreter, NulDiscardsEveryMessageOfCopy) {
    write("out.brd", "template");
    for (const char* text : {"COPY out.brd board.brd >NUL", "COPY out.brd board.brd > nul",
                             "COPY missing.brd board2.brd >NUL", "COPY out.brd out.brd >NUL"}) {
        SCOPED_TRACE(text);
        const Outcome outcome = run(text);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_EQ(read("board.brd"), "template");
    EXPECT_EQ(files(), (std::set<std::string>{"out.brd", "board.brd"}));
}

TEST_F(Interpreter, TextsItDoesNotUnderstand) {
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Row rows[] = {
        {{"/C", "DIR"}, 1, "Bad command or file name\r\n"},
        {{"/C", "TYPE a | more"}, 1, "Syntax error\r\n"},
        {{"/C", "TYPE"}, 1, "Required parameter missing\r\n"},
        {{"/C", "COPY a b c"}, 1, "Too many parameters\r\n"},
        {{"/X", "TYPE a"}, 1, "Usage: karvelo-command /C command\r\n"},
        {{"/C", ""}, 0, ""},
        {{}, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.empty() ? "(no arguments)" : row.args.back());
        const Outcome outcome = runInterpreter(folder_, row.args);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, row.err);
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(Interpreter, LowerCaseSlashCAndWordsJoinedWithBlanks) {
    write("a b.txt", "ab");
    EXPECT_EQ(runInterpreter(folder_, {"/c", "type", "\"a", "b.txt\""}).out, "ab");
}

}  // namespace
}  // namespace karvelo
