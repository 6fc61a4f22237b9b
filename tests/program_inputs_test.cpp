// The built karvelo and the names a shell user gives it: a swapped pair of
// names never replaces a picture, and "-", pipes, FIFOs and process
// substitution are taken as Linux tools take them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_folder.h"
#include "support/tmux.h"

namespace karvelo {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::readBytes;
using testing::writeBytes;
using testing::writeText;

using Bytes = std::vector<std::uint8_t>;

const std::string kPicture = "\x1b[2J\x1b[1;31m\xdb\xdb\xb2\xb1\x1b[0m the castle\r\n";
const Bytes kPngHead = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'};

class ProgramInputs : public testing::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        writeText(dir_.file("castle.ans"), kPicture);
    }

    // Every file of the folder and its bytes.
    std::map<std::string, Bytes> folderBytes() {
        std::map<std::string, Bytes> files;
        for (const std::string& name : testing::fileNames(dir_.path())) {
            if (std::filesystem::is_regular_file(dir_.file(name))) {
                files[name] = readBytes(dir_.file(name));
            }
        }
        return files;
    }

    // A bash command line, run in the folder, "$K" standing for the built
    // karvelo; standard error kept apart.
    ProgramResult shell(const std::string& commandLine, const std::string& input = {}) {
        ProgramRun run;
        run.arguments = {"/bin/bash", "-c", "K=\"$0\"; " + commandLine, KARVELO_BINARY};
        run.input = input;
        run.separateErrors = true;
        return start(std::move(run));
    }

    // The board the command-line form makes of castle.ans from a regular
    // file.
    Bytes castleBoard() {
        EXPECT_EQ(convertNamed({"castle.ans", "reference.brd"}).exitStatus, 0);
        Bytes board = readBytes(dir_.file("reference.brd"));
        std::filesystem::remove(dir_.file("reference.brd"));
        return board;
    }
};

struct SwapCase {
    const char* name;
    std::vector<std::string> arguments;
    // Files written before the run, by name.
    std::vector<std::pair<std::string, Bytes>> files;
    std::string errors;  // empty: the run succeeds and writes the board
};

// A swapped pair of names is refused with status 1 and one line, with every
// file as it was; converting onto a board, of this template or another, or
// onto an empty file goes on working.
TEST_F(ProgramInputs, ASwappedPairOfNamesNeverReplacesAPicture) {
    const Bytes board = castleBoard();
    Bytes otherTemplate(53, 'T');
    writeBytes(dir_.file("other.tpl"), otherTemplate);
    ASSERT_EQ(convertNamed({"--template", "other.tpl", "castle.ans", "made.dat"}).exitStatus, 0);
    const Bytes otherBoard = readBytes(dir_.file("made.dat"));
    std::filesystem::remove(dir_.file("made.dat"));
    std::filesystem::remove(dir_.file("other.tpl"));
    const Bytes picture(kPicture.begin(), kPicture.end());
    const Bytes text = {'n', 'o', 't', 'e', 's', '\n'};
    const Bytes editorBoard = readBytes(KARVELO_TEMPLATE);

    const SwapCase cases[] = {
        {"a converted pair swapped: a board by its name and bytes onto the picture",
         {"castle.brd", "castle.ans"},
         {{"castle.brd", board}},
         "karvelo: castle.brd: is named as a board, not a picture (are PICTURE and BOARD "
         "swapped?)\n"},
        {"a picture that is a board by its bytes",
         {"saved.bin", "castle.ans"},
         {{"saved.bin", board}},
         "karvelo: saved.bin: is a board, not a picture (are PICTURE and BOARD swapped?)\n"},
        {"a picture named as a board, onto a new file",
         {"castle.brd", "new.ans"},
         {{"castle.brd", board}},
         "karvelo: castle.brd: is named as a board, not a picture (are PICTURE and BOARD "
         "swapped?)\n"},
        {"a board of another template as the picture",
         {"made.dat", "castle.ans"},
         {{"made.dat", otherBoard}},
         "karvelo: made.dat: is a board, not a picture (are PICTURE and BOARD swapped?)\n"},
        {"an existing BOARD that is plainly a picture",
         {"castle.ans", "other.ans"},
         {{"other.ans", picture}},
         "karvelo: other.ans: is not a board, and is not replaced (are PICTURE and BOARD "
         "swapped?)\n"},
        {"an existing BOARD of text",
         {"castle.ans", "notes.txt"},
         {{"notes.txt", text}},
         "karvelo: notes.txt: is not a board, and is not replaced (are PICTURE and BOARD "
         "swapped?)\n"},
        {"a PNG image as the picture (--png left out)",
         {"castle.png", "castle.brd"},
         {{"castle.png", kPngHead}, {"castle.brd", board}},
         "karvelo: castle.png: is a PNG image, not a picture\n"},
        {"the everyday re-conversion", {"castle.ans", "castle.brd"}, {{"castle.brd", board}}, ""},
        {"re-tiling a board of another template",
         {"castle.ans", "made.dat"},
         {{"made.dat", otherBoard}},
         ""},
        {"a board of the format's header, from the game's editor",
         {"castle.ans", "level.dat"},
         {{"level.dat", editorBoard}},
         ""},
        {"an empty file", {"castle.ans", "empty.dat"}, {{"empty.dat", {}}}, ""},
        {"a file named as a board that is none yet",
         {"castle.ans", "half.brd"},
         {{"half.brd", text}},
         ""},
    };
    for (const SwapCase& c : cases) {
        for (const auto& [name, bytes] : c.files) writeBytes(dir_.file(name), bytes);
        const std::map<std::string, Bytes> before = folderBytes();
        const ProgramResult result = convertNamed(c.arguments);
        EXPECT_EQ(result.errors, c.errors) << c.name;
        if (c.errors.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << c.name;
            const Bytes written = readBytes(dir_.file(c.arguments[1]));
            if (written.size() == board.size()) {
                EXPECT_EQ(written, board) << c.name;
            } else {
                // Another template's length: the tiles are the same.
                ASSERT_GE(written.size(), 4547u) << c.name;
                EXPECT_TRUE(
                    std::equal(board.begin() + 53, board.begin() + 4547, written.begin() + 53))
                    << c.name;
            }
        } else {
            EXPECT_EQ(result.exitStatus, 1) << c.name;
            EXPECT_EQ(folderBytes(), before) << c.name << ": a file was touched";
        }
        for (const auto& [name, bytes] : c.files) std::filesystem::remove(dir_.file(name));
        std::filesystem::remove(dir_.file("new.ans"));
        EXPECT_EQ(readBytes(dir_.file("castle.ans")), picture) << c.name;
        expectNoTemporary();
    }
}

// As a user meets it: the pair the right way, then swapped.
TEST_F(ProgramInputs, ConvertingBackTheWrongWayRoundLeavesBothFiles) {
    ASSERT_EQ(convertNamed({"castle.ans", "castle.brd"}).exitStatus, 0);
    const std::map<std::string, Bytes> before = folderBytes();
    const ProgramResult result = convertNamed({"castle.brd", "castle.ans"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.errors.find("swapped"), std::string::npos) << result.errors;
    EXPECT_EQ(folderBytes(), before);
}

struct StreamCase {
    const char* name;
    std::string commandLine;  // writes b.brd
    std::string input;        // standard input, a pipe
};

// A picture from standard input, a pipe, a FIFO or a process substitution
// is read as it comes, once, and gives the board the same picture gives
// from a regular file, byte for byte; so does one cut by a Ctrl-Z, whose
// rest is never read.
TEST_F(ProgramInputs, PicturesFromPipesFifosAndStandardInput) {
    const Bytes board = castleBoard();
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    const StreamCase cases[] = {
        {"'-', a pipe", "\"$K\" - b.brd", kPicture},
        {"'-', a pipe written in pieces with pauses",
         "{ head -c 10 castle.ans; sleep 0.1; head -c 20 castle.ans | tail -c 10; sleep 0.1; "
         "tail -c +21 castle.ans; } | \"$K\" - b.brd",
         ""},
        {"'-', a regular file", "\"$K\" - b.brd < castle.ans", ""},
        {"/dev/stdin, a pipe", "\"$K\" /dev/stdin b.brd", kPicture},
        {"a process substitution", "\"$K\" <(cat castle.ans) b.brd", ""},
        {"a process substitution that writes late and in pieces",
         "\"$K\" <(sleep 0.2; head -c 20 castle.ans; sleep 0.2; tail -c +21 castle.ans) b.brd", ""},
        {"a FIFO whose writer comes late",
         "(sleep 0.3; timeout 10 sh -c 'cat castle.ans > fifo') & \"$K\" fifo b.brd; "
         "status=$?; wait; exit $status",
         ""},
        {"a FIFO as standard input, its writer gone",
         "timeout 10 sh -c 'cat castle.ans > fifo' & sleep 0.2; \"$K\" /dev/stdin b.brd < fifo",
         ""},
        {"the picture cut by a Ctrl-Z, from a pipe that goes on",
         "{ cat castle.ans; printf '\\032'; yes; } | \"$K\" - b.brd", ""},
    };
    for (const StreamCase& c : cases) {
        std::filesystem::remove(dir_.file("b.brd"));
        const ProgramResult result = shell(c.commandLine, c.input);
        EXPECT_EQ(result.exitStatus, 0) << c.name << ": " << result.errors;
        EXPECT_EQ(result.errors, "") << c.name;
        EXPECT_EQ(readBytes(dir_.file("b.brd")), board) << c.name;
        expectNoTemporary();
    }
}

// What standard input cannot be, and the checks that apply to what it is.
TEST_F(ProgramInputs, StandardInputThatIsNoPicture) {
    ASSERT_EQ(convertNamed({"castle.ans", "castle.brd"}).exitStatus, 0);
    const struct {
        const char* name;
        std::string commandLine;
        std::string errors;
    } cases[] = {
        {"a device", "\"$K\" - b.brd < /dev/null",
         "karvelo: standard input: not a regular file or a pipe\n"},
        {"a folder", "\"$K\" - b.brd < .", "karvelo: standard input: Is a directory\n"},
        {"the board itself", "\"$K\" - castle.ans < castle.ans",
         "karvelo: castle.ans: the board would overwrite the picture\n"},
        {"a board, the names swapped", "\"$K\" - castle.ans < castle.brd",
         "karvelo: standard input: is a board, not a picture (are PICTURE and BOARD "
         "swapped?)\n"},
        {"a board through a pipe onto a picture", "cat castle.brd | \"$K\" - castle.ans",
         "karvelo: castle.ans: is not a board, and is not replaced (are PICTURE and BOARD "
         "swapped?)\n"},
    };
    const std::map<std::string, Bytes> before = folderBytes();
    for (const auto& c : cases) {
        const ProgramResult result = shell(c.commandLine);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(folderBytes(), before) << c.name;
        expectNoTemporary();
    }
}

// BOARD "-" is standard output: the whole board, the same bytes as a file
// gets, from a file or a pipe; a full output is a failure in the system's
// words.
TEST_F(ProgramInputs, TheBoardToStandardOutput) {
    const Bytes board = castleBoard();
    ProgramResult result = shell("\"$K\" castle.ans - > written.brd");
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(readBytes(dir_.file("written.brd")), board);
    result = shell("\"$K\" castle.ans - | cat > piped.brd; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(readBytes(dir_.file("piped.brd")), board);
    result = shell("\"$K\" - - < castle.ans > both.brd");
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(readBytes(dir_.file("both.brd")), board);

    result = shell("\"$K\" castle.ans - > /dev/full");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "karvelo: standard output: No space left on device\n");

    // Standard output that is the picture or the template is refused, as a
    // BOARD of that name is.
    const std::map<std::string, Bytes> before = folderBytes();
    result = shell("\"$K\" castle.ans - >> castle.ans");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "karvelo: standard output: the board would overwrite the picture\n");
    result = shell("\"$K\" castle.ans - >> out.brd");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "karvelo: standard output: the board would overwrite the template\n");
    EXPECT_EQ(folderBytes(), before);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("-")));
    expectNoTemporary();
}

// On a terminal, BOARD "-" is refused before anything is read or written.
TEST_F(ProgramInputs, NoBoardIsWrittenToATerminal) {
    if (!testing::TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
    testing::TmuxSession session("cd '" + dir_.path().string() +
                                     "' && '" KARVELO_BINARY
                                     "' castle.ans -; echo \"status $?\"; sleep 120",
                                 80, 25);
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(session.waitFor("status"));
    const std::vector<std::string> rows = session.capture();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "karvelo: standard output: is a terminal; a board is not written to it");
    EXPECT_EQ(rows[1], "status 1");
    EXPECT_EQ(testing::fileNames(dir_.path()), (std::set<std::string>{"castle.ans", "out.brd"}));
}

// --show reads a picture from standard input or a pipe as from its file.
TEST_F(ProgramInputs, ShowFromStandardInputAndAPipe) {
    const ProgramResult file = convertNamed({"--show", "castle.ans"});
    ASSERT_EQ(file.exitStatus, 0) << file.errors;
    ASSERT_NE(file.output, "");
    for (const std::string commandLine :
         {"\"$K\" --show - < castle.ans", "cat castle.ans | \"$K\" --show -",
          "\"$K\" --show <(cat castle.ans)"}) {
        const ProgramResult result = shell(commandLine);
        EXPECT_EQ(result.exitStatus, 0) << commandLine << ": " << result.errors;
        EXPECT_EQ(result.output, file.output) << commandLine;
    }
}

}  // namespace
}  // namespace karvelo
