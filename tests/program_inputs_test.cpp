// The built karvelo and the names a shell user gives it: a swapped pair of
// names never replaces a picture, and "-", pipes, FIFOs and process
// substitution are taken as Linux tools take them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_folder.h"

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
        {"the issue's pair: a board by its name and bytes onto the picture",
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

// The issue as a user meets it: the pair the right way, then swapped.
TEST_F(ProgramInputs, ConvertingBackTheWrongWayRoundLeavesBothFiles) {
    ASSERT_EQ(convertNamed({"castle.ans", "castle.brd"}).exitStatus, 0);
    const std::map<std::string, Bytes> before = folderBytes();
    const ProgramResult result = convertNamed({"castle.brd", "castle.ans"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.errors.find("swapped"), std::string::npos) << result.errors;
    EXPECT_EQ(folderBytes(), before);
}

}  // namespace
}  // namespace karvelo
