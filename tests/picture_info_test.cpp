// What a picture says of itself (karvelo --info): the lines made of a
// record, and the built program on pictures with and without one.
#include "forms/picture_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/sauce_bytes.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

TEST(PictureInfo, TheLinesOfARecord) {
    EXPECT_EQ(pictureInfoText(std::nullopt, 25), "rows: 25\n");

    SauceRecord full;
    full.title = "Caf\x82 at night";  // code page 437's e acute
    full.author = "Artist";
    full.group = "Group";
    full.date = "19960412";
    full.dataType = 1;
    full.tInfo1 = 160;
    full.flags = 1;
    full.comments = {"first", "", "third \x01"};
    EXPECT_EQ(pictureInfoText(full, 117),
              "title: Caf\u00e9 at night\n"
              "author: Artist\n"
              "group: Group\n"
              "date: 19960412\n"
              "columns: 160\n"
              "ice: yes\n"
              "comment: first\n"
              "comment: \n"
              "comment: third \u263a\n"
              "rows: 117\n");

    // Blank fields are printed empty; a record of no character data gives
    // no columns.
    SauceRecord blank;
    blank.dataType = 5;
    blank.tInfo1 = 80;
    EXPECT_EQ(pictureInfoText(blank, 30),
              "title: \nauthor: \ngroup: \ndate: \ncolumns: \nice: no\nrows: 30\n");
}

class InfoProgram : public ::testing::Test {
protected:
    testing::ProgramResult info(const std::string& file,
                                const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {"--info", file};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return testing::runKarvelo(arguments, dir_.path().string());
    }
    testing::TempDir dir_;
};

std::string numberedRows(int count) {
    std::string text;
    for (int row = 1; row <= count; ++row) text += "row " + std::to_string(row) + "\r\n";
    return text;
}

// Records made here: with and without the 1Ah, with comments, with a wrong
// signature, and a file shorter than a record. The height is the picture's
// without the record's rows.
TEST_F(InfoProgram, TheFieldsAndTheHeight) {
    const std::string picture = numberedRows(40) + "end";
    testing::MadeSauce made;
    made.group = "Group";
    const std::string fields =
        "title: Castle\nauthor: Artist\ngroup: Group\ndate: 19960412\ncolumns: 80\nice: yes\n";
    testing::MadeSauce wrong;
    wrong.signature = "SAUCE01";
    const std::vector<std::uint8_t> whole = testing::sauceRecord({});
    struct Row {
        const char* name;
        std::vector<std::uint8_t> file;
        std::string lines;
    };
    const Row rows[] = {
        {"no record", {picture.begin(), picture.end()}, "rows: 41\n"},
        {"after a 1Ah", testing::withSauce(picture, made, true), fields + "rows: 41\n"},
        {"with no 1Ah", testing::withSauce(picture, made, false), fields + "rows: 41\n"},
        {"with comments", testing::withSauce(picture, made, false, {"one", "  two"}),
         fields + "comment: one\ncomment:   two\nrows: 41\n"},
        {"a wrong signature", testing::withSauce(picture, wrong, true), "rows: 41\n"},
        {"shorter than a record", {whole.begin() + 1, whole.end()}, "rows: 25\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::writeBytes(dir_.file("pic.ans"), row.file);
        const testing::ProgramResult result = info("pic.ans");
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.output, row.lines);
        EXPECT_EQ(result.errors, "");
    }

    // --lf draws a text written on Linux as its lines, not as a staircase
    // that wraps: the height follows.
    std::string text;
    for (int line = 0; line < 30; ++line) text += "forty characters of text on one line ..\n";
    testing::writeText(dir_.file("linux.txt"), text);
    EXPECT_EQ(info("linux.txt", {"--lf"}).output, "rows: 31\n");
    EXPECT_EQ(info("linux.txt").output, "rows: 45\n");
}

TEST_F(InfoProgram, AFailureIsOneLine) {
    const testing::ProgramResult missing = info("missing.ans");
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(missing.errors, "karvelo: missing.ans: No such file or directory\n");
    const testing::ProgramResult usage = info("pic.ans", {"--top", "3"});
    EXPECT_EQ(usage.exitStatus, 2);
}

}  // namespace
}  // namespace karvelo
