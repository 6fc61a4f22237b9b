// The built karvelo, run as a script would run it: answers piped into
// standard input, in a scratch folder holding out.brd and the picture.
//
// Whole boards are compared with golden files in tests/golden/. Each was made
// by this program and checked by eye against the picture; after a deliberate
// change, regenerate them with
//   KARVELO_UPDATE_GOLDEN=1 build/tests/program_test
// and review the difference.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include "support/board_file.h"
#include "support/process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::otherUserCanRun;
using testing::processEnded;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::readBytes;
using testing::runProgram;
using testing::TempDir;
using testing::writeText;

// Offset of the first tile byte in a board. Each tile takes three bytes, with row 1, column 1 at
// 53 and row 1, column 2 at 56; the bytes before this offset must stay the template's.
constexpr std::size_t kTileData = 53;
// One past the last tile byte: (4547 - 53) / 3 = 1498 tiles, which is 24 full rows of 60 and 58
// cells of row 25. The 127 bytes from here to the end of a 4674-byte board are the template's
// again.
constexpr std::size_t kTileDataEnd = 4547;

// Returns a std::string rather than a literal, so that the pictures below can join sequences and
// literals with +.
std::string esc(const std::string& sequence) {
    return "\x1b[" + sequence;
}

// The name serves twice: as the picture's file name in the scratch folder and, with ".brd" added,
// as its golden file's name. It must therefore be unique in kPictures.
struct Picture {
    const char* name;
    std::string bytes;
};

std::string tallPicture(int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += "line " + std::to_string(row) + " " +
                std::string(static_cast<std::size_t>(row % 50), '#');
        // The last row gets no line break, so that tallPicture(25) ends on row 25 itself and does
        // not move the cursor on to another row.
        if (row < rows) text += "\r\n";
    }
    return text;
}

// A visible picture, then Ctrl-Z, then a 128-byte SAUCE record. The golden board shows the blocks
// and the words before the Ctrl-Z; the record carries a readable sentence so that a reader that
// runs on is easy to recognise.
std::string saucePicture() {
    std::string text = esc("2J") + esc("1;31m") + "\xdb\xdb\xdb" + esc("0m") + " before the end";
    text += '\x1a';
    std::string sauce = "SAUCE00" + std::string(35, ' ');
    sauce += "shown only if TYPE went past Ctrl-Z";
    // Pads the record to its fixed length: 7 + 35 characters of header and 35 of sentence make 77,
    // so 51 spaces follow.
    sauce.resize(128, ' ');
    return text + sauce;
}

// Both the dialogue test and the named-files test walk this table, so a new entry is run in both
// forms and needs a golden file, or both fail. The entries cover colours and attributes, cursor
// moves, control and high characters, lines wider than 60 columns, pictures of exactly 25 rows and
// of more, and a Ctrl-Z.
const Picture kPictures[] = {
    {"blocks.ans", esc("2J") + esc("0;34;47m") + "\xdb\xdb" + esc("1;33;41m") + "\xdb\xb2\xb1\xb0" +
                       esc("0m") + "\r\n" + esc("5;32m") + "\xdb\xdb" + esc("0m") + "\r\n"},
    {"box.ans", esc("2J") + esc("1;36m") + "\xda\xc4\xc4\xbf\r\n\xb3  \xb3\r\n\xc0\xc4\xc4\xd9" +
                    esc("10;20H") + "\xc9\xcd\xbb" + esc("0m")},
    {"letters.txt", "Hello, board!\r\n  0123456789\r\n\tTabbed\r\n\x03\x0e\x9f\xfe\r\n"},
    {"colours.ans", esc("2J") + esc("41m") + "     " + esc("42m") + "     " + esc("44;1m") +
                        "     " + esc("0m") + esc("3;1H") + esc("7m") + "reverse" + esc("0m")},
    {"wide.ans", std::string(70, 'a') + std::string(70, 'b')},
    {"row25.txt", tallPicture(25)},
    {"tall.txt", tallPicture(40)},
    {"sauce.ans", saucePicture()},
};

// Each test gets its own scratch folder dir_, which already holds out.brd. The tests call
// convert() with the answers to type, convertNamed() with command-line arguments, or start() with
// a whole ProgramRun when the program to run is not the built one.
class ProgramTest : public testing::ProgramFolder {};

// Compares a board byte by byte with its golden file and reports the first difference. A failed
// ASSERT or FAIL leaves this helper but not the test that called it, so a loop over pictures goes
// on to the next one.
void compareWithGolden(const std::string& name, const std::vector<std::uint8_t>& board) {
    const std::string golden = std::string(KARVELO_SOURCE_DIR) + "/tests/golden/" + name + ".brd";
    // Any value switches to updating, even an empty one, because the variable is tested for being
    // set. The board is then stored without a comparison, so such a run proves nothing about the
    // goldens.
    if (std::getenv("KARVELO_UPDATE_GOLDEN") != nullptr) {
        testing::writeBytes(golden, board);
        return;
    }
    const std::vector<std::uint8_t> expected = readBytes(golden);
    ASSERT_FALSE(expected.empty()) << "no golden board " << golden;
    // The sizes must agree before the loop, which uses one index for both vectors.
    ASSERT_EQ(board.size(), expected.size()) << name;
    for (std::size_t at = 0; at < board.size(); ++at) {
        if (board[at] != expected[at]) {
            // Turns the file offset into a cell, counted from 1 in the message. Offset 236 gives
            // (236 - 53) / 3 = 61, so row 61 / 60 + 1 = 2 and column 61 % 60 + 1 = 2.
            const std::size_t cell = (at - kTileData) / 3;
            FAIL() << name << ": first difference at offset " << at << " (row " << cell / 60 + 1
                   << ", column " << cell % 60 + 1 << "): " << int{board[at]} << " instead of "
                   << int{expected[at]};
        }
    }
}

TEST_F(ProgramTest, ConvertsEachPictureIntoAWellFormedBoard) {
    for (const Picture& picture : kPictures) {
        SCOPED_TRACE(picture.name);
        writeText(dir_.file(picture.name), picture.bytes);
        // "blocks.ans" becomes "blocks.brd": the boards stay side by side in the folder, so two
        // pictures must not share a stem.
        const std::string board = std::filesystem::path(picture.name).stem().string() + ".brd";
        const ProgramResult result = convert(std::string(picture.name) + "\n" + board + "\n");
        // The dialogue also exits with 0 when a conversion fails, so the status alone proves
        // little; the success line and the board itself decide.
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(result.output.find("Conversion successful."), std::string::npos) << result.output;
        const std::vector<std::uint8_t> bytes = readBytes(dir_.file(board));
        // boardProblem describes what is wrong with a board, and an empty text means it is well
        // formed. This catches a malformed board even while the goldens are being regenerated.
        EXPECT_EQ(testing::boardProblem(bytes), "");
        compareWithGolden(picture.name, bytes);
    }
}

TEST_F(ProgramTest, ConvertsTheShippedSamples) {
    for (const char* sample : {"sample.ans", "sample.txt"}) {
        SCOPED_TRACE(sample);
        std::filesystem::copy_file(std::string(KARVELO_SOURCE_DIR) + "/examples/" + sample,
                                   dir_.file(sample));
        const ProgramResult result = convert(std::string(sample) + "\nsample.brd\n");
        EXPECT_EQ(result.exitStatus, 0);
        const std::vector<std::uint8_t> bytes = readBytes(dir_.file("sample.brd"));
        EXPECT_EQ(testing::boardProblem(bytes), "");
        // The golden is chosen by the sample's full name, since both samples are converted to the
        // same sample.brd.
        compareWithGolden(sample, bytes);
        // Without this, a second conversion that wrote nothing would leave the first sample's
        // board to be checked.
        std::filesystem::remove(dir_.file("sample.brd"));
    }
}

// Plain text needs no golden file: each character lands in its own cell in
// attribute 7, and the tiles follow from the characters alone.
TEST_F(ProgramTest, PlainTextBecomesTilesCellByCell) {
    // The high bytes stand in columns 4 to 6 of row 1, the empty string makes row 2 blank, and the
    // two spaces put 'x' in row 3, column 3.
    const std::string lines[] = {"AB \xdb\xb0\xb3", "", "  x"};
    writeText(dir_.file("plain.txt"), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2]);
    ASSERT_EQ(convert("plain.txt\nplain.brd\n").exitStatus, 0);
    const std::vector<std::uint8_t> board = readBytes(dir_.file("plain.brd"));
    // Reads the three bytes of a cell, with row and column counted from 1. Row 2, column 1 is cell
    // 60, so it starts at 53 + 180 = 233.
    const auto tile = [&](int row, int column) {
        const std::size_t at =
            kTileData + 3 * static_cast<std::size_t>((row - 1) * 60 + column - 1);
        return std::vector<int>{board[at], board[at + 1], board[at + 2]};
    };
    // A letter becomes a tile with 53 in its second byte and the character itself in its third.
    EXPECT_EQ(tile(1, 1), (std::vector<int>{1, 53, 'A'}));
    EXPECT_EQ(tile(1, 2), (std::vector<int>{1, 53, 'B'}));
    // A space, and below it the bytes 0xdb, 0xb0 and 0xb3, get a tile number of their own (0, 21,
    // 19 and 31), and the third byte is then the attribute, 7.
    EXPECT_EQ(tile(1, 3), (std::vector<int>{1, 0, 7}));
    EXPECT_EQ(tile(1, 4), (std::vector<int>{1, 21, 7}));
    EXPECT_EQ(tile(1, 5), (std::vector<int>{1, 19, 7}));
    EXPECT_EQ(tile(1, 6), (std::vector<int>{1, 31, 7}));
    EXPECT_EQ(tile(2, 1), (std::vector<int>{1, 0, 7}));
    EXPECT_EQ(tile(3, 3), (std::vector<int>{1, 53, 'x'}));
    // The last tile of the board: cell 24 * 60 + 57 = 1497 starts at 4544 and ends just before
    // kTileDataEnd. The picture never reached it, so it must be blank and not left over from the
    // template.
    EXPECT_EQ(tile(25, 58), (std::vector<int>{1, 0, 7}));
    const std::vector<std::uint8_t> original = readBytes(KARVELO_TEMPLATE);
    // Outside the tile data the board must equal the template, first the bytes before it and then
    // those after it.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + kTileData, board.begin()));
    EXPECT_TRUE(
        std::equal(original.begin() + kTileDataEnd, original.end(), board.begin() + kTileDataEnd));
}

TEST_F(ProgramTest, RedirectedOutputShowsTheDialogueAsBytes) {
    writeText(dir_.file("a.txt"), "a");
    const ProgramResult result = convert("a.txt\nb.brd\n");
    // The whole output is compared, so an extra or missing byte anywhere fails. The answers after
    // the two questions are written by the program itself: standard input is a pipe, and no
    // terminal echoes them.
    EXPECT_EQ(result.output,
              "( )\x9f"
              "KARVELO v1.0\r\n"
              "You must have ANSI.SYS installed for this to run properly with .ANS files.\r\n"
              "\r\n"
              "File to load (generally an .ANS or .TXT)? a.txt\r\n"
              ".BRD file to write to? b.brd\r\n"
              "Conversion successful.\r\n\r\n"
              "KARVELO turns a text or ANSI picture into a game board.\r\n"
              "Each cell of the picture's first 60 columns becomes one tile.\r\n"
              "To see a board: karvelo --show BOARD.BRD\r\n" +
                  std::string(43, '-') + "\r\n\r\n");
}

TEST_F(ProgramTest, EmptyOrBlankAnswerEndsTheRunAndTouchesNothing) {
    // The first three cases end at the first question, the last two at the second. Spaces, a tab
    // and a pair of quotes with nothing between them must count as no answer, just like an empty
    // line.
    const std::string cases[] = {"\n", "   \n", "\"\"\n", "pic.ans\n\n", "pic.ans\n \t \n"};
    for (const std::string& answers : cases) {
        const ProgramResult result = convert(answers);
        EXPECT_EQ(result.exitStatus, 0) << answers;
        EXPECT_EQ(result.output.find("Conversion successful."), std::string::npos) << answers;
        // Counts the folder's entries. The fixture's out.brd is the single one expected, so a
        // board, a picture or a temporary file left behind would raise the count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "only out.brd may be there after " << answers;
    }
}

// Prints a line in the style of the test runner's own, so that a case left out is visible in the
// log while the rest of the table still runs.
void noteLeftOut(const std::string& name) {
    std::cout << "[ NOTE     ] " << name << ": left out, another user cannot reach "
              << KARVELO_BINARY << "\n";
}

// A picture that cannot be read is refused before the first command, in
// both forms, and no board file is created or changed.
TEST_F(ProgramTest, UnreadablePictureIsRefusedBeforeAnyCommand) {
    std::filesystem::create_directory(dir_.file("folder.ans"));
    // No one but root may read it: root runs that case as another user, any
    // other user as itself.
    writeText(dir_.file("secret.ans"), "x");
    ::chmod(dir_.file("secret.ans").c_str(), 0);
    // Stops the test if the FIFO cannot be made, because its case would otherwise meet a missing
    // file and fail with a misleading code.
    ASSERT_EQ(::mkfifo(dir_.file("fifo.ans").c_str(), 0666), 0);
    // Every case is tried with this existing board and with new.brd, which does not exist: one
    // shows that nothing is overwritten, the other that nothing is created.
    writeText(dir_.file("kept.brd"), "kept");
    struct Case {
        const char* picture;
        int code;
        // The command-line form's message; none where it reads the picture
        // (a FIFO, which only the dialogue refuses).
        const char* message;
        bool asOtherUser = false;
    };
    const Case cases[] = {
        {"nothere.ans", 53, "No such file or directory"},
        {"no/such/folder/pic.ans", 76, "No such file or directory"},
        {"folder.ans", 75, "Is a directory"},
        {"fifo.ans", 75, nullptr},
        {"secret.ans", 75, "Permission denied", true},
    };
    // Asked once before the loop, since the answer does not depend on the case.
    const bool otherUser = otherUserCanRun();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        if (c.asOtherUser && !otherUser) {
            noteLeftOut(c.picture);
            continue;
        }
        ProgramRun run;
        run.asOtherUser = c.asOtherUser;
        for (const char* board : {"new.brd", "kept.brd"}) {
            const ProgramResult dialogue =
                convert(std::string(c.picture) + "\n" + board + "\n", run);
            EXPECT_EQ(dialogue.exitStatus, 0);
            // The error must follow directly on the echoed board name. That shows that both
            // questions were asked first, and that no command printed anything in between.
            EXPECT_NE(
                dialogue.output.find(".BRD file to write to? " + std::string(board) +
                                     "\r\nError, aborting. [ " + std::to_string(c.code) + " ]\r\n"),
                std::string::npos)
                << dialogue.output;
            EXPECT_EQ(dialogue.output.find("Conversion successful."), std::string::npos);

            // Opening a FIFO for reading waits for a writer, and this test has none, so the
            // command-line form must not be run on it.
            if (c.message == nullptr) continue;
            const ProgramResult named = convertNamed({c.picture, board}, run);
            EXPECT_EQ(named.exitStatus, 1);
            EXPECT_EQ(named.output, "");
            EXPECT_EQ(named.errors, "karvelo: " + std::string(c.picture) + ": " + c.message + "\n");
        }
        // Checked after both forms have run with both board names, so a change made by either one
        // is caught.
        EXPECT_FALSE(std::filesystem::exists(dir_.file("new.brd")));
        EXPECT_EQ(testing::readText(dir_.file("kept.brd")), "kept");
    }
}

// A board that is the picture or the template, under any of its names, is
// refused with 55 before anything is written.
TEST_F(ProgramTest, BoardThatIsThePictureOrTheTemplateIsRefused) {
    const std::string picture = "\xdb picture bytes";
    writeText(dir_.file("pic.ans"), picture);
    writeText(dir_.file("own.tpl"), "own template");
    // A relative link target is resolved from the link's own folder, so this points to the picture
    // beside it. Comparing names would not reveal that the two are one file.
    std::filesystem::create_symlink("pic.ans", dir_.file("link.brd"));
    // A hard link has no target to follow; the picture is recognised only by the identity of the
    // file, not by its path.
    std::filesystem::create_hard_link(dir_.file("pic.ans"), dir_.file("hard.brd"));
    std::filesystem::create_symlink("out.brd", dir_.file("template-link.brd"));
    // Kept from before the runs, so that each case can check that out.brd was not altered.
    const std::vector<std::uint8_t> templateBytes = readBytes(dir_.file("out.brd"));
    struct Case {
        std::string board;
        // The word the command-line message ends with. It defaults to the picture, so only the
        // template cases have to give it.
        std::string overwritten = "picture";
        std::vector<std::string> options = {};
    };
    const Case cases[] = {
        {"pic.ans"},
        {"./pic.ans"},
        {dir_.file("pic.ans")},
        {"sub/../pic.ans"},
        {"link.brd"},
        {"hard.brd"},
        {"out.brd", "template"},
        {"./out.brd", "template"},
        {"template-link.brd", "template"},
        {"own.tpl", "template", {"--template", "own.tpl"}},
    };
    // The system resolves "sub/../pic.ans" through sub, so without this folder that name would
    // lead nowhere and the case would not test an overwrite.
    std::filesystem::create_directory(dir_.file("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        // The dialogue asks for a picture and a board but not for a template, so a case with
        // options is tried on the command line alone.
        if (c.options.empty()) {
            const ProgramResult dialogue = convert("pic.ans\n" + c.board + "\n");
            EXPECT_EQ(dialogue.exitStatus, 0);
            EXPECT_NE(dialogue.output.find("Error, aborting. [ 55 ]\r\n"), std::string::npos)
                << dialogue.output;
        }
        // The options go in front and the operands after them, as the usage text has it.
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"pic.ans", c.board});
        const ProgramResult named = convertNamed(arguments);
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(named.errors, "karvelo: " + c.board + ": the board would overwrite the " +
                                    c.overwritten + "\n");

        // All three files are read back after every case, so a failure names the board that caused
        // the damage.
        EXPECT_EQ(testing::readText(dir_.file("pic.ans")), picture);
        EXPECT_EQ(readBytes(dir_.file("out.brd")), templateBytes);
        EXPECT_EQ(testing::readText(dir_.file("own.tpl")), "own template");
    }
}

// The programs copied into a folder of their own, with a template board of
// their own installed beside them, or with none.
class InstalledCopy {
public:
    // Lays the programs out under prefix/bin and the template at prefix/share/karvelo/out.brd.
    // Nothing is removed again, so prefix should lie in a TempDir that outlives the copy.
    InstalledCopy(const std::filesystem::path& prefix, bool withTemplate,
                  const std::vector<std::uint8_t>& templateBytes = {})
        : bin_(prefix / "bin") {
        std::filesystem::create_directories(bin_);
        // Both programs go into the same folder under their own file names; program() relies on
        // the first being called "karvelo".
        for (const char* program : {KARVELO_BINARY, KARVELO_COMMAND_BINARY}) {
            std::filesystem::copy_file(program, bin_ / std::filesystem::path(program).filename());
        }
        // Without a template not even the share folder is made, which gives an installation where
        // the search beside the program finds nothing.
        if (withTemplate) {
            std::filesystem::create_directories(prefix / "share/karvelo");
            testing::writeBytes((prefix / "share/karvelo/out.brd").string(), templateBytes);
        }
    }
    std::string program() const { return (bin_ / "karvelo").string(); }

private:
    std::filesystem::path bin_;
};

// Without out.brd in the current folder, the template installed with the
// program is copied: the build tree's own, an installed copy's own; with
// neither, code 53 and no board is touched.
TEST_F(ProgramTest, TemplateInstalledWithTheProgram) {
    // The fixture's out.brd would be found first and hide the installed templates.
    std::filesystem::remove(dir_.file("out.brd"));
    writeText(dir_.file("pic.txt"), "x");
    std::vector<std::uint8_t> ownTemplate = readBytes(KARVELO_TEMPLATE);
    ownTemplate[3] = 'Q';  // the board's title: "QARVELO"
    // A folder apart from the scratch folder, so that the installed copies are not in the folder
    // the program runs in.
    TempDir installs;
    const InstalledCopy withTemplate(installs.path() / "usr", true, ownTemplate);
    const InstalledCopy without(installs.path() / "bare", false);

    ASSERT_EQ(convert("pic.txt\nbuilt.brd\n").exitStatus, 0);
    EXPECT_EQ(readBytes(dir_.file("built.brd")).size(), readBytes(KARVELO_BUILD_TEMPLATE).size());
    // The 'K' shows that the build tree's template was used and not the one marked with 'Q'.
    EXPECT_EQ(readBytes(dir_.file("built.brd"))[3], 'K');
    EXPECT_EQ(testing::boardProblem(readBytes(dir_.file("built.brd"))), "");

    ProgramRun run;
    // The list starts with the program to run, so start() runs the installed copy where convert()
    // would run the built one.
    run.arguments = {withTemplate.program(), "pic.txt", "installed.brd"};
    ASSERT_EQ(start(run).exitStatus, 0);
    const std::vector<std::uint8_t> installed = readBytes(dir_.file("installed.brd"));
    ASSERT_EQ(installed.size(), ownTemplate.size());
    EXPECT_EQ(installed[3], 'Q');
    // The second byte of the first tile is 53, a letter's tile: the picture was drawn into the
    // copied template, not just the template copied.
    EXPECT_EQ(installed[kTileData + 1], 53);

    writeText(dir_.file("kept.brd"), "kept");
    for (const char* board : {"kept.brd", "new.brd"}) {
        SCOPED_TRACE(board);
        run.arguments = {without.program()};
        // The same ProgramRun serves both forms, so the input and the separate error stream are
        // set for one and put back before the next.
        run.input = std::string("pic.txt\n") + board + "\n";
        const ProgramResult dialogue = start(run);
        EXPECT_EQ(dialogue.exitStatus, 0);
        EXPECT_NE(dialogue.output.find("Error, aborting. [ 53 ]\r\n"), std::string::npos)
            << dialogue.output;
        run.arguments = {without.program(), "pic.txt", board};
        run.input.clear();
        // The message is compared exactly, so standard error must be caught apart from standard
        // output.
        run.separateErrors = true;
        const ProgramResult named = start(run);
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(named.errors, "karvelo: out.brd: No such file or directory\n");
        run.separateErrors = false;
    }
    EXPECT_EQ(testing::readText(dir_.file("kept.brd")), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("new.brd")));

    // out.brd in the current folder still comes first.
    testing::writeBytes(dir_.file("out.brd"), readBytes(KARVELO_TEMPLATE));
    // The installed copy has its 'Q' template at hand here, so the 'K' found below can only come
    // from the current folder.
    run.arguments = {withTemplate.program(), "pic.txt", "local.brd"};
    ASSERT_EQ(start(run).exitStatus, 0);
    EXPECT_EQ(readBytes(dir_.file("local.brd"))[3], 'K');
}

TEST_F(ProgramTest, BoardFileNameReachesCopyAndWriterUnchanged) {
    writeText(dir_.file("pic.txt"), "x");
    // A shell would split this name at the spaces, start a second command at the '&' and run what
    // stands in $( ) and the backquotes. The board must appear under exactly these characters.
    const std::string name = "my board & $(echo x) `y`.brd";
    ASSERT_EQ(convert("pic.txt\n" + name + "\n").exitStatus, 0);
    const std::vector<std::uint8_t> board = readBytes(dir_.file(name));
    EXPECT_EQ(testing::boardProblem(board), "");
    EXPECT_EQ(board.size(), 4674u);
    // Three entries: out.brd, pic.txt and the board. A fourth would be a file made from part of
    // the name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              3);
}

// Failures after the prompts end with the error line and exit status 0.
TEST_F(ProgramTest, FailuresEndWithTheErrorLine) {
    writeText(dir_.file("pic.txt"), "x");
    // Already as long as a real board, so a write cannot be told by the size; the bytes are
    // compared after the loop.
    writeText(dir_.file("locked.brd"), std::string(4674, 'L'));
    ::chmod(dir_.file("locked.brd").c_str(), 0444);
    struct Case {
        const char* name;
        std::string board;
        // The expected error line without its line end; the check adds "\r\n", so the code must be
        // the last thing on the line.
        std::string line;
        bool asOtherUser = false;
        std::vector<std::pair<std::string, std::string>> environment = {};
        // Runs the program in a session of its own, which has no controlling terminal; the
        // /dev/tty case depends on it.
        bool ownSession = false;
    };
    // The long name has 101 + 4 = 105 characters, one more than the copy command takes. The last
    // case points COMSPEC at a file that does not exist, so no command can be started at all.
    const Case cases[] = {
        {"full disk", "/dev/full", "Error, aborting. [ 61 ]"},
        {"read-only board", "locked.brd", "Error, aborting. [ 75 ]", true},
        {"missing folder", "no/such/folder/b.brd", "Error, aborting. [ 76 ]"},
        {"refused name", "a;b.brd", "Error, aborting. [ 64 ]"},
        // Without a controlling terminal /dev/tty is a character device that
        // is not ready: a device timeout, not a disk that is not ready.
        {"terminal device without a terminal",
         "/dev/tty",
         "Error, aborting. [ 24 ]",
         false,
         {},
         true},
        {"name too long for the copy command", std::string(101, 'n') + ".brd",
         "Error, aborting. [ 5 ]"},
        {"interpreter missing",
         "b.brd",
         "Error, aborting. [ 5 ]",
         false,
         {{"COMSPEC", "/nonexistent/command"}}},
    };
    const bool otherUser = otherUserCanRun();
    for (const Case& c : cases) {
        if (c.asOtherUser && !otherUser) {
            noteLeftOut(c.name);
            continue;
        }
        ProgramRun run;
        run.asOtherUser = c.asOtherUser;
        run.setEnvironment = c.environment;
        run.ownSession = c.ownSession;
        const ProgramResult result = convert("pic.txt\n" + c.board + "\n", run);
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        // The exit status is 0 in these cases as well, so the error line is what tells one failure
        // from another.
        EXPECT_NE(result.output.find(c.line + "\r\n"), std::string::npos) << c.name << ":\n"
                                                                          << result.output;
        EXPECT_EQ(result.output.find("Conversion successful."), std::string::npos) << c.name;
        EXPECT_EQ(result.output.find("Hit any key"), std::string::npos) << c.name;
    }
    // Both boards are checked after the loop: the read-only one must be unaltered, and b.brd must
    // not exist after the run without an interpreter.
    EXPECT_EQ(readBytes(dir_.file("locked.brd")), std::vector<std::uint8_t>(4674, 'L'));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
}

// A signal to the program while its command runs (here a command
// interpreter that sleeps through TYPE) reaches the command as well, and
// ends both, leaving nothing running: SIGINT too, which a signal sent to the
// program is at any point of the dialogue (Ctrl-C typed at the terminal a
// command has is the command's, tried in the terminal's tests).
TEST_F(ProgramTest, SignalsWhileACommandRunsReachTheCommand) {
    const std::string sleeper = dir_.file("sleeper.sh");
    // For a TYPE command the script writes its process number and then becomes sleep by exec,
    // which keeps that number, so the file names the process to watch. Any other command goes on
    // to the real interpreter with its arguments unchanged, so the steps around TYPE work as
    // usual.
    writeText(sleeper,
              "#!/bin/sh\ncase \"$2\" in TYPE*) echo $$ > sleeper.pid; exec sleep 60;; esac\n"
              "exec '" KARVELO_COMMAND_BINARY "' \"$@\"\n");
    ::chmod(sleeper.c_str(), 0755);
    writeText(dir_.file("pic.txt"), "x");
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        // A file left from the previous signal would end the wait below at once, with the number
        // of a process that is already gone.
        std::filesystem::remove(dir_.file("sleeper.pid"));
        std::filesystem::remove(dir_.file("b.brd"));
        ProgramRun run;
        run.setEnvironment = {{"COMSPEC", sleeper}};
        pid_t sleeping = -1;
        // Runs while the program does and receives its process number. It waits for the command to
        // start, then signals the program alone, so the command can end early only if the signal
        // is passed on.
        run.whileRunning = [&](pid_t program) {
            // At most 200 tries of 50 ms, about ten seconds, so a command that never starts fails
            // the test instead of hanging it.
            for (int i = 0; i < 200 && sleeping <= 0; ++i) {
                std::ifstream pidFile(dir_.file("sleeper.pid"));
                // A file that is missing or still empty yields no number; the value goes back to
                // -1 and the wait continues.
                if (!(pidFile >> sleeping)) {
                    sleeping = -1;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            // The shell has written the file; give it the moment to become
            // the sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(program, signal);
        };
        const ProgramResult result = convert("pic.txt\nb.brd\n", run);
        // Must come before the next check, which needs a real process number.
        ASSERT_GT(sleeping, 0) << "the command never started";
        EXPECT_TRUE(processEnded(sleeping));
        EXPECT_EQ(result.output.find("Conversion successful."), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
        // The program has to die of the very signal it was sent, so that its caller sees the true
        // cause, and not exit with a status of its own.
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(result.output.find("*Break*"), std::string::npos) << result.output;
    }
}

TEST_F(ProgramTest, InputEndingEarlyGivesTheDefaultReportWithoutExitPrompt) {
    // No line end and no second answer: the input is used up before the dialogue has what it asks
    // for.
    const ProgramResult result = convert("pic.txt");
    EXPECT_EQ(result.exitStatus, 0);
    // The comparison stops after "address ", so the value that follows may be anything.
    EXPECT_NE(result.output.find("\r\nInput past end of file in line No line number in module "
                                 "KARVELO  at address "),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Hit any key"), std::string::npos);
}

// The board name's limit in the dialogue is the copy command's, 104
// characters, wherever the template lives: the copy command names it
// out.brd, here for one installed under a long prefix. The command-line
// form has no such limit.
TEST_F(ProgramTest, BoardNameLimitIsTheSameWhereverTheTemplateLives) {
    std::filesystem::remove(dir_.file("out.brd"));
    writeText(dir_.file("pic.txt"), "x");
    TempDir installs;
    // The folder's name alone has 100 characters, so the template's full path is longer than the
    // 104 allowed for the board. If that path went into the copy command, the longest board name
    // would no longer fit.
    const std::filesystem::path prefix = installs.path() / std::string(100, 'p');
    const InstalledCopy installed(prefix, true, readBytes(KARVELO_TEMPLATE));
    // 100 + 4 = 104 characters, exactly the limit; tooLong adds one in front and makes 105.
    const std::string longest = std::string(100, 'n') + ".brd";
    const std::string tooLong = "o" + longest;
    ProgramRun run;
    run.arguments = {installed.program()};
    run.input = "pic.txt\n" + longest + "\n";
    const ProgramResult fits = start(run);
    EXPECT_NE(fits.output.find("Conversion successful."), std::string::npos) << fits.output;
    EXPECT_EQ(testing::boardProblem(readBytes(dir_.file(longest))), "");

    run.input = "pic.txt\n" + tooLong + "\n";
    const ProgramResult refused = start(run);
    EXPECT_NE(refused.output.find("Error, aborting. [ 5 ]\r\n"), std::string::npos)
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(dir_.file(tooLong)));

    run.arguments = {installed.program(), "pic.txt", tooLong};
    run.input.clear();
    run.separateErrors = true;
    const ProgramResult named = start(run);
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    // The name refused in the dialogue is accepted here, and the board must equal the one the
    // dialogue made under the shorter name.
    EXPECT_EQ(readBytes(dir_.file(tooLong)), readBytes(dir_.file(longest)));
}

// The command-line form takes the same steps as the dialogue and writes the
// same board, byte for byte, and prints nothing.
TEST_F(ProgramTest, NamedFilesGiveTheDialoguesBoardSilently) {
    for (const Picture& picture : kPictures) {
        SCOPED_TRACE(picture.name);
        writeText(dir_.file(picture.name), picture.bytes);
        ASSERT_EQ(convert(std::string(picture.name) + "\ndialogue.brd\n").exitStatus, 0);
        const ProgramResult named = convertNamed({picture.name, "named.brd"});
        EXPECT_EQ(named.exitStatus, 0);
        EXPECT_EQ(named.output, "");
        EXPECT_EQ(named.errors, "");
        // Compared with the dialogue's board first, then with the golden file, so a failure shows
        // whether the two forms differ or both have changed.
        EXPECT_EQ(readBytes(dir_.file("named.brd")), readBytes(dir_.file("dialogue.brd")));
        compareWithGolden(picture.name, readBytes(dir_.file("named.brd")));
        // Both boards go before the next picture; otherwise a form that wrote nothing could pass
        // with the old ones.
        std::filesystem::remove(dir_.file("named.brd"));
        std::filesystem::remove(dir_.file("dialogue.brd"));
    }
}

TEST_F(ProgramTest, TemplateNamedOnTheCommandLine) {
    writeText(dir_.file("pic.txt"), "x");
    std::vector<std::uint8_t> own = readBytes(KARVELO_TEMPLATE);
    // Changes the first letter of the title, which marks any board made from this template.
    own[3] = 'Q';
    std::filesystem::create_directory(dir_.file("templates"));
    // The path holds a folder, spaces and quotes, characters that would break a command line put
    // together without care.
    testing::writeBytes(dir_.file("templates/my \"own\" board.brd"), own);
    // The two spellings of the option: the value after '=' in the same argument, or in the next
    // argument, which is added below.
    for (const std::string option : {"--template=templates/my \"own\" board.brd", "--template"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> arguments = {option};
        if (option == "--template") arguments.push_back("templates/my \"own\" board.brd");
        arguments.insert(arguments.end(), {"pic.txt", "b.brd"});
        ASSERT_EQ(convertNamed(arguments).exitStatus, 0);
        const std::vector<std::uint8_t> board = readBytes(dir_.file("b.brd"));
        ASSERT_EQ(board.size(), own.size());
        EXPECT_EQ(board[3], 'Q');
        // In a letter's tile the third byte is the character, so this is the picture's 'x' in row
        // 1, column 1.
        EXPECT_EQ(board[kTileData + 2], 'x');
        std::filesystem::remove(dir_.file("b.brd"));
    }
    // The loop has removed b.brd, so finding none afterwards shows that a missing template stops
    // the run before a board is made.
    const ProgramResult missing = convertNamed({"--template", "none.brd", "pic.txt", "b.brd"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.errors, "karvelo: none.brd: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
}

// A failure is one line naming the file concerned and what the system said;
// BOARD stays as it was.
TEST_F(ProgramTest, NamedFilesFailWithOneLineAndStatusOne) {
    writeText(dir_.file("pic.txt"), "x");
    writeText(dir_.file("locked.brd"), std::string(4674, 'L'));
    ::chmod(dir_.file("locked.brd").c_str(), 0444);
    struct Case {
        std::string board;
        // The complete standard error text. It is compared as a whole, so a second line or a
        // missing line end fails.
        std::string line;
        bool asOtherUser = false;
        std::vector<std::pair<std::string, std::string>> environment = {};
    };
    // The message names whatever failed: the board in the first three cases, the command
    // interpreter in the last.
    const Case cases[] = {
        {"/dev/full", "karvelo: /dev/full: No space left on device\n"},
        {"locked.brd", "karvelo: locked.brd: Permission denied\n", true},
        {"no/such/folder/b.brd", "karvelo: no/such/folder/b.brd: No such file or directory\n"},
        {"b.brd",
         "karvelo: /nonexistent/command: No such file or directory\n",
         false,
         {{"COMSPEC", "/nonexistent/command"}}},
    };
    const bool otherUser = otherUserCanRun();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        if (c.asOtherUser && !otherUser) {
            noteLeftOut(c.board);
            continue;
        }
        ProgramRun run;
        run.asOtherUser = c.asOtherUser;
        run.setEnvironment = c.environment;
        const ProgramResult result = convertNamed({"pic.txt", c.board}, run);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, c.line);
    }
    EXPECT_EQ(readBytes(dir_.file("locked.brd")), std::vector<std::uint8_t>(4674, 'L'));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.brd")));
}

// Wrong usage never starts the dialogue: a short usage on standard error,
// status 2, no file touched, whatever standard input holds.
TEST_F(ProgramTest, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // The second case puts a valid --help after an unknown option: the unknown one must win, with
    // status 2 and no help text.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--frobnicate", "--help"}, "unknown option '--frobnicate'"},
        {{"-x", "a", "b"}, "unknown option '-x'"},
        {{"a", "b", "c"}, "too many operands: 'c'"},
        {{"a.ans"}, "no board file after 'a.ans'"},
        {{"--template"}, "option '--template' needs a file name"},
        {{"--template", "t.brd"}, "--template needs a picture and a board"},
        {{"--template", "t", "--template", "u", "a", "b"}, "option '--template' given twice"},
        {{"--show"}, "option '--show' needs a file name"},
        {{"--show", "a.brd", "b.brd"}, "--show takes one file: 'b.brd'"},
        {{"--show", "a.brd", "--template", "t"}, "--show takes no template"},
        {{"", "b.brd"}, "a file name is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        ProgramRun run;
        // Answers the dialogue would read and echo if it started; the empty output below shows
        // that it did not.
        run.input = "pic.ans\nboard.brd\n";
        const ProgramResult result = convertNamed(c.arguments, run);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors,
                  "karvelo: " + c.problem +
                      "\nUsage: karvelo\n"
                      "       karvelo [--template FILE] [WINDOW] PICTURE BOARD\n"
                      "       karvelo --pick [--template FILE] [WINDOW] PICTURE BOARD\n"
                      "       karvelo --show FILE [WINDOW] [--color=WHEN]\n"
                      "       karvelo --png IMAGE [--mark] [--nine-dot] [WINDOW] FILE\n"
                      "       karvelo --info PICTURE [--lf]\n"
                      "WINDOW is any of --top ROW, --left COLUMN and --lf, for a picture.\n"
                      "Try 'karvelo --help'.\n");
    }
    // One check after all the cases: whatever their arguments named, the folder still holds
    // nothing but the fixture's template.
    EXPECT_EQ(testing::fileNames(dir_.path()), std::set<std::string>{"out.brd"});
}

// Operands after "--" may begin with '-'.
TEST_F(ProgramTest, OperandsAfterDoubleDash) {
    writeText(dir_.file("-pic.txt"), "x");
    // Both names begin with '-', so without the "--" they would be taken for options.
    const ProgramResult result = convertNamed({"--", "-pic.txt", "-b.brd"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(testing::boardProblem(readBytes(dir_.file("-b.brd"))), "");
}

// Needs no picture or board, so it runs without the fixture and its scratch folder.
TEST(Program, HelpAndVersion) {
    ProgramRun run;
    run.arguments = {KARVELO_BINARY, "--version"};
    ProgramResult result = runProgram(run);
    EXPECT_EQ(result.exitStatus, 0);
    // rfind with position 0 can match at the start only, so this requires the output to begin with
    // "karvelo " and leaves the version itself open.
    EXPECT_EQ(result.output.rfind("karvelo ", 0), 0u) << result.output;
    run.arguments = {KARVELO_BINARY, "--help"};
    result = runProgram(run);
    EXPECT_EQ(result.exitStatus, 0);
    // Samples from the help text rather than all of it, so other wording can change without
    // touching this test.
    for (const char* form :
         {"Usage: karvelo\n", "karvelo [--template FILE] [WINDOW] PICTURE BOARD\n",
          "karvelo --show FILE [WINDOW] [--color=WHEN]\n",
          "karvelo --png IMAGE [--mark] [--nine-dot] [WINDOW] FILE\n",
          "karvelo --help | --version\n", "../share/karvelo/out.brd",
          "--show castle.ans --top 1"}) {
        EXPECT_NE(result.output.find(form), std::string::npos) << form;
    }
}

// --help and --version into an output that takes nothing (a full disk, a
// closed standard output) fail with status 1 and a line saying so.
TEST(Program, HelpAndVersionIntoAFailingOutput) {
    struct Case {
        const char* option;
        // Shell syntax, pasted unquoted into the command so that the shell acts on it; ">&-"
        // starts the program with its standard output closed.
        const char* redirection;
        const char* message;
    };
    const Case cases[] = {
        {"--help", ">/dev/full", "No space left on device"},
        {"--version", ">/dev/full", "No space left on device"},
        {"--version", ">&-", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + c.redirection);
        ProgramRun run;
        // The argument after the script becomes $0, so the program's path needs no quoting of its
        // own. With exec the program takes the shell's place, and the exit status checked below is
        // its own.
        run.arguments = {"/bin/sh", "-c",
                         std::string("exec \"$0\" ") + c.option + " " + c.redirection,
                         KARVELO_BINARY};
        run.separateErrors = true;
        const ProgramResult result = runProgram(run);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.errors, std::string("karvelo: standard output: ") + c.message + "\n");
    }
}

}  // namespace
}  // namespace karvelo
