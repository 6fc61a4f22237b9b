// A picture file drawn whole for the forms that show it: the rows it hands
// on, and how much of the file it reads.
#include "forms/picture_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/faulty_file_services.h"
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
    EXPECT_EQ(host.calls(Call::Read), 1);
    EXPECT_EQ(rows.texts.front(), "row 1");
}

}  // namespace
}  // namespace karvelo
