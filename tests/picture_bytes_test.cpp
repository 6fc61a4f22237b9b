// A picture file read as art tools read it, without the SAUCE record at its
// end: the reading of the record through the file services, the display
// command's output cut to the picture's own bytes, and the boards of both
// forms, on records made here and on the shared pictures that end in one.
#include "convert/picture_bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/faulty_file_services.h"
#include "support/program_folder.h"
#include "support/raised_code.h"
#include "support/sauce_bytes.h"

namespace karvelo {
namespace {

using testing::Call;
using testing::ProgramResult;
using Bytes = std::vector<std::uint8_t>;

class Recorded final : public CommandConsole {
public:
    void releaseScreen() override {}
    void commandOutput(std::span<const std::uint8_t> bytes) override {
        output.insert(output.end(), bytes.begin(), bytes.end());
        ++pieces;
    }
    void reclaimScreen() override {}
    Bytes output;
    int pieces = 0;
};

TEST(CutCommandOutput, PassesTheFirstBytesAndLetsTheRestGo) {
    const Bytes bytes = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    struct Row {
        std::uint64_t limit;
        std::size_t passed;
        int pieces;
    };
    const Row rows[] = {{0, 0, 0}, {2, 2, 1}, {3, 3, 1}, {5, 5, 2}, {7, 7, 3}, {100, 7, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit);
        Recorded recorded;
        CutCommandOutput cut(recorded, row.limit);
        for (std::size_t at = 0; at < bytes.size(); at += 3) {
            cut.commandOutput(std::span(bytes).subspan(at, std::min<std::size_t>(3, 7 - at)));
        }
        EXPECT_EQ(recorded.output, Bytes(bytes.begin(), bytes.begin() + row.passed));
        EXPECT_EQ(recorded.pieces, row.pieces);
    }
}

// The record is read from the file's end, whatever came before; a failed
// read is the code of opening the file.
TEST(ReadSauce, FromTheEndOfTheOpenFile) {
    testing::TempDir dir;
    const std::string picture(100'000, 'x');
    testing::writeBytes(dir.file("signed.ans"),
                        testing::withSauce(picture, {}, true, {"a comment"}));
    testing::FaultyFileServices host;
    const ReadableFile file = openReadable(host, dir.file("signed.ans"));
    const SauceSplit split = readSauce(host, file);
    EXPECT_EQ(split.pictureBytes, picture.size());
    ASSERT_TRUE(split.record);
    EXPECT_EQ(split.record->comments, std::vector<std::string>{"a comment"});

    testing::FaultyFileServices failing(testing::Fault{Call::Read, 1, EIO});
    const ReadableFile again = openReadable(failing, dir.file("signed.ans"));
    EXPECT_EQ(testing::raisedCode([&] { readSauce(failing, again); }), 57);
}

class SauceProgram : public testing::ProgramFolder {
protected:
    ProgramResult named(const std::vector<std::string>& options, const std::string& picture,
                        const std::string& board) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {picture, board});
        return convertNamed(arguments);
    }
    Bytes board(const std::string& name) const { return testing::readBytes(dir_.file(name)); }
};

// A picture whose last row the record would run on: drawn, the record's
// bytes become tiles of the board's row 6.
const std::string kPicture = "\x1b[1;33mrow 1\r\nrow 2\r\nrow 3\r\nrow 4\r\nrow 5\r\n\x1b[0;44mend";

// Without a 1Ah before the record, DOS's TYPE draws it: the dialogue's
// board holds it as tiles. The argument form draws the picture alone, with
// or without --top and --lf; where a 1Ah hides the record, its board is the
// dialogue's.
TEST_F(SauceProgram, TheArgumentFormDrawsThePictureAlone) {
    testing::writeText(dir_.file("plain.ans"), kPicture);
    testing::writeBytes(dir_.file("hidden.ans"), testing::withSauce(kPicture, {}, true));
    testing::writeBytes(dir_.file("shown.ans"), testing::withSauce(kPicture, {}, false));
    testing::writeBytes(dir_.file("commented.ans"),
                        testing::withSauce(kPicture, {}, false, {"one", "two"}));
    testing::MadeSauce wrong;
    wrong.signature = "SAUCE01";
    testing::writeBytes(dir_.file("wrong.ans"), testing::withSauce(kPicture, wrong, false));

    const std::vector<std::vector<std::string>> choices = {{}, {"--top", "1"}, {"--lf"}};
    for (const std::vector<std::string>& options : choices) {
        SCOPED_TRACE(options.empty() ? "no options" : options[0]);
        ASSERT_EQ(named(options, "plain.ans", "plain.brd").exitStatus, 0);
        for (const char* picture : {"hidden.ans", "shown.ans", "commented.ans"}) {
            SCOPED_TRACE(picture);
            const ProgramResult result = named(options, picture, "signed.brd");
            ASSERT_EQ(result.exitStatus, 0) << result.errors;
            EXPECT_EQ(result.errors, "");
            EXPECT_EQ(board("signed.brd"), board("plain.brd"));
        }
        // A wrong signature is no record: drawn as the picture's bytes.
        ASSERT_EQ(named(options, "wrong.ans", "wrong.brd").exitStatus, 0);
        EXPECT_NE(board("wrong.brd"), board("plain.brd"));
    }

    ASSERT_EQ(convert("plain.ans\nplain.brd\n").exitStatus, 0);
    ASSERT_EQ(convert("hidden.ans\nhidden.brd\n").exitStatus, 0);
    ASSERT_EQ(convert("shown.ans\nshown.brd\n").exitStatus, 0);
    EXPECT_EQ(board("hidden.brd"), board("plain.brd"));
    EXPECT_NE(board("shown.brd"), board("plain.brd"));
    ASSERT_EQ(named({}, "hidden.ans", "named.brd").exitStatus, 0);
    EXPECT_EQ(board("named.brd"), board("hidden.brd"));
}

// --show into a pipe and --png show the picture alone, as the argument
// form converts it.
TEST_F(SauceProgram, ShowAndImageShowThePictureAlone) {
    testing::writeText(dir_.file("plain.ans"), kPicture);
    testing::writeBytes(dir_.file("shown.ans"),
                        testing::withSauce(kPicture, {}, false, {"a comment"}));
    const auto output = [this](const std::vector<std::string>& arguments) {
        const ProgramResult result = convertNamed(arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        return result.output;
    };
    const std::string shown = output({"--show", "plain.ans"});
    EXPECT_EQ(output({"--show", "shown.ans"}), shown);
    EXPECT_EQ(shown.find("SAUCE"), std::string::npos);
    EXPECT_EQ(output({"--png", "-", "shown.ans"}), output({"--png", "-", "plain.ans"}));
}

// Where the picture's own bytes end, told here without the unit that
// reads the record: before the comment block that the record counts, or
// before the record, and before a 1Ah just in front of them.
std::size_t ownBytes(const Bytes& file) {
    std::size_t start = file.size() - 128;
    const std::size_t lines = file[start + 104];
    const std::size_t block = 5 + 64 * lines;
    if (lines > 0 && start >= block &&
        std::string(file.begin() + static_cast<long>(start - block),
                    file.begin() + static_cast<long>(start - block + 5)) == "COMNT") {
        start -= block;
    }
    if (start > 0 && file[start - 1] == 0x1A) --start;
    return start;
}

// The shared pictures that end in a record: where a 1Ah hides it, the
// argument form's board is the dialogue's, as before; where none does, it
// is the board of the picture without the record.
TEST_F(SauceProgram, SharedPicturesThatEndInARecord) {
    const std::vector<std::filesystem::path> pictures = testing::corpusPictures();
    if (pictures.empty()) GTEST_SKIP() << "the shared picture corpus is absent";
    int signedCount = 0;
    int shownCount = 0;
    for (const std::filesystem::path& path : pictures) {
        const Bytes file = testing::readBytes(path.string());
        if (file.size() < 128 || std::string(file.end() - 128, file.end() - 121) != "SAUCE00") {
            continue;
        }
        SCOPED_TRACE(path.filename().string());
        ++signedCount;
        const std::size_t own = ownBytes(file);
        const bool hidden = own < file.size() - 128 && file[own] == 0x1A;
        testing::writeBytes(dir_.file("signed.ans"), file);
        ASSERT_EQ(named({}, "signed.ans", "named.brd").exitStatus, 0);
        if (hidden) {
            ASSERT_EQ(convert("signed.ans\ndialogue.brd\n").exitStatus, 0);
            EXPECT_EQ(board("named.brd"), board("dialogue.brd"));
        } else {
            ++shownCount;
            testing::writeBytes(dir_.file("alone.ans"),
                                Bytes(file.begin(), file.begin() + static_cast<long>(own)));
            ASSERT_EQ(convert("alone.ans\nalone.brd\n").exitStatus, 0);
            EXPECT_EQ(board("named.brd"), board("alone.brd"));
            ASSERT_EQ(convert("signed.ans\ndialogue.brd\n").exitStatus, 0);
            EXPECT_NE(board("dialogue.brd"), board("alone.brd"));
        }
    }
    EXPECT_GT(signedCount, 0);
    EXPECT_GT(shownCount, 0);
}

}  // namespace
}  // namespace karvelo
