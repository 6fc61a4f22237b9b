// A picture file drawn whole for the forms that show it: the rows it hands
// on, and how much of the file it reads.
#include "forms/picture_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/faulty_file_services.h"
#include "support/sauce_bytes.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::Call;

// Keeps the text of each row it is handed; with `stopAfter`, stops once it
// holds that many.
class Rows final : public PictureRows {
public:
    explicit Rows(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
    void pictureRow(std::int64_t, PictureRow cells) override {
        std::string text;
        for (const ScreenCell& cell : cells) text += static_cast<char>(cell.character);
        text.erase(text.find_last_not_of(' ') + 1);
        texts.push_back(text);
    }
    bool stopped() const override { return texts.size() >= stopAfter_; }
    std::vector<std::string> texts;

private:
    std::size_t stopAfter_;
};

std::string numberedRows(int count) {
    std::string text;
    for (int row = 1; row <= count; ++row) text += "row " + std::to_string(row) + "\r\n";
    return text;
}

class PictureFile : public ::testing::Test {
protected:
    testing::TempDir dir_;
    testing::ChangeDirectory into_{dir_.path()};
};

TEST_F(PictureFile, EveryRowThenTheLastScreen) {
    testing::writeText(dir_.file("tall.txt"), numberedRows(100));
    testing::FaultyFileServices host;
    Rows rows;
    const DrawnPictureFile drawn = drawPictureFile(host, "tall.txt", {}, rows);
    ASSERT_EQ(rows.texts.size(), 101u);
    EXPECT_EQ(drawn.picture.height, 101);
    EXPECT_EQ(rows.texts[0], "row 1");
    EXPECT_EQ(rows.texts[99], "row 100");
    EXPECT_EQ(rows.texts[100], "");
}

// A receiver whose output failed wants no more rows: the file is read no
// further than the piece that gave the row it stopped at, however long the
// picture goes on.
TEST_F(PictureFile, NoMoreIsReadOnceTheRowsAreStopped) {
    const std::string text = numberedRows(100'000);
    testing::writeText(dir_.file("tall.txt"), text);
    testing::FaultyFileServices whole;
    Rows all;
    drawPictureFile(whole, "tall.txt", {}, all);
    ASSERT_GT(whole.calls(Call::Read), 10);

    testing::FaultyFileServices host;
    Rows rows(1);
    drawPictureFile(host, "tall.txt", {}, rows);
    // The file's end, for a record there, then its first piece alone.
    EXPECT_EQ(host.calls(Call::Read), 2);
    EXPECT_EQ(rows.texts.front(), "row 1");
}

// A SAUCE record at the end, its comments and the 1Ah before them are no
// part of the picture, whether or not a 1Ah hides them from TYPE: the rows
// are the picture's alone, and the record is handed back.
TEST_F(PictureFile, ASauceRecordIsNoPartOfThePicture) {
    const std::string picture = numberedRows(30) + "last";
    testing::writeText(dir_.file("plain.ans"), picture);
    testing::FaultyFileServices host;
    Rows plain;
    const DrawnPictureFile alone = drawPictureFile(host, "plain.ans", {}, plain);
    EXPECT_FALSE(alone.record);
    testing::MadeSauce titled;
    titled.group = "Group";
    struct Row {
        const char* name;
        std::vector<std::uint8_t> file;
        std::size_t comments;
    };
    const Row rows[] = {
        {"after a 1Ah", testing::withSauce(picture, titled, true), 0},
        {"with no 1Ah", testing::withSauce(picture, titled, false), 0},
        {"comments after a 1Ah", testing::withSauce(picture, titled, true, {"one", "two"}), 2},
        {"comments with no 1Ah", testing::withSauce(picture, titled, false, {"one"}), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::writeBytes(dir_.file("signed.ans"), row.file);
        Rows drawn;
        const DrawnPictureFile signedPicture = drawPictureFile(host, "signed.ans", {}, drawn);
        EXPECT_EQ(drawn.texts, plain.texts);
        EXPECT_EQ(signedPicture.picture.height, alone.picture.height);
        ASSERT_TRUE(signedPicture.record);
        EXPECT_EQ(signedPicture.record->title, "Castle");
        EXPECT_EQ(signedPicture.record->group, "Group");
        EXPECT_EQ(signedPicture.record->comments.size(), row.comments);
    }
    // A wrong signature is no record: its bytes are drawn.
    testing::MadeSauce wrong;
    wrong.signature = "SAUCE01";
    testing::writeBytes(dir_.file("wrong.ans"), testing::withSauce(picture, wrong, false));
    Rows drawn;
    EXPECT_FALSE(drawPictureFile(host, "wrong.ans", {}, drawn).record);
    EXPECT_NE(drawn.texts, plain.texts);
}

}  // namespace
}  // namespace karvelo
