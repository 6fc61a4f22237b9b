// The SAUCE record at the end of a picture file, and the picture's own bytes
// before it, on records made here.
#include "console/sauce_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sauce_bytes.h"

namespace karvelo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies by length, so no closing null gets into the bytes.
Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

using testing::MadeSauce;

Bytes record(const MadeSauce& made) {
    return testing::sauceRecord(made);
}

Bytes commentBlock(const std::vector<std::string>& lines) {
    return testing::sauceComments(lines);
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The hex escape stops at "[", which is no hex digit, so it gives the single byte 1Bh. The whole
// picture is 16 bytes long.
const Bytes kPicture = bytesOf("\x1b[1;31mpicture\r\n");
const Bytes kEndOfFile = {0x1A};

TEST(SauceRecord, WhereThePictureEnds) {
    MadeSauce twoLines;
    // This sets only the count inside the record. The comment block is joined on separately, so a
    // row can make the two disagree.
    twoLines.commentLines = 2;
    MadeSauce wrongVersion;
    wrongVersion.signature = "SAUCE01";
    MadeSauce wrongName;
    wrongName.signature = "SAUCX00";
    const Bytes comments = commentBlock({"first line", "second"});
    const Bytes whole = record({});
    struct Row {
        const char* name;
        Bytes file;
        std::size_t pictureBytes;
        bool record;
        bool endOfFileByte = false;
        std::size_t comments = 0;
    };
    // When the split finds a record, the 1Ah just before it, or before its comments, is not part
    // of the picture. With two of them only the last is taken off, so 16 bytes of picture become
    // 17. A count with no block behind it costs the comments but not the record. A wrong signature
    // or version makes the whole file picture, its 1Ah included.
    const Row rows[] = {
        {"no record", kPicture, kPicture.size(), false},
        {"an empty file", {}, 0, false},
        {"a record after a 1Ah", joined({kPicture, kEndOfFile, record({})}), kPicture.size(), true,
         true},
        {"a record with no 1Ah", joined({kPicture, record({})}), kPicture.size(), true},
        {"comments after a 1Ah", joined({kPicture, kEndOfFile, comments, record(twoLines)}),
         kPicture.size(), true, true, 2},
        {"comments with no 1Ah", joined({kPicture, comments, record(twoLines)}), kPicture.size(),
         true, false, 2},
        {"a count of comments with no block", joined({kPicture, kEndOfFile, record(twoLines)}),
         kPicture.size(), true, true},
        {"a 1Ah before the picture's own 1Ah",
         joined({kPicture, kEndOfFile, kEndOfFile, record({})}), kPicture.size() + 1, true, true},
        {"a record alone", record({}), 0, true},
        {"a wrong version", joined({kPicture, kEndOfFile, record(wrongVersion)}),
         kPicture.size() + 1 + kSauceRecordBytes, false},
        {"a wrong signature", joined({kPicture, record(wrongName)}),
         kPicture.size() + kSauceRecordBytes, false},
        {"shorter than a record", Bytes(whole.begin() + 1, whole.end()), kSauceRecordBytes - 1,
         false},
        {"a record in the middle", joined({record({}), kPicture}),
         kSauceRecordBytes + kPicture.size(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SauceSplit split = splitSauce(row.file, row.file.size());
        EXPECT_EQ(split.pictureBytes, row.pictureBytes);
        // An ASSERT, because the comments are then read through the optional, which must not be
        // empty.
        ASSERT_EQ(split.record.has_value(), row.record);
        EXPECT_EQ(split.endOfFileByte, row.endOfFileByte);
        if (row.record) {
            EXPECT_EQ(split.record->comments.size(), row.comments);
        }
    }
}

TEST(SauceRecord, ItsFields) {
    MadeSauce made;
    // Thirty-five characters fill the title field, so it has to be read to its full width with no
    // padding to mark its end.
    made.title = std::string(35, 'T');
    made.group = "Group";
    made.commentLines = 1;
    const Bytes file =
        joined({kPicture, kEndOfFile, commentBlock({"  indented, padded  "}), record(made)});
    const SauceSplit split = splitSauce(file, file.size());
    ASSERT_TRUE(split.record);
    const SauceRecord& read = *split.record;
    EXPECT_EQ(read.title, std::string(35, 'T'));
    EXPECT_EQ(read.author, "Artist");
    EXPECT_EQ(read.group, "Group");
    EXPECT_EQ(read.date, "19960412");
    EXPECT_EQ(read.fileSize, 0x1234u);
    EXPECT_EQ(read.columns(), 80);
    EXPECT_EQ(read.tInfo2, 25);
    EXPECT_TRUE(read.iceColours());
    EXPECT_EQ(read.fontName, "IBM VGA");
    // Trailing blanks are taken for padding and dropped, while leading ones belong to the text and
    // stay.
    EXPECT_EQ(read.comments, std::vector<std::string>{"  indented, padded"});
    EXPECT_EQ(read.credit(), std::string(35, 'T') + " by Artist (Group)");

    // Blank fields are empty; a record of other data gives no columns.
    MadeSauce blank;
    blank.title = "";
    blank.author = "";
    blank.date = "";
    blank.flags = 0;
    Bytes other = record(blank);
    // The buffer holds the record alone, so the index counts from the record's start. This byte is
    // the data type, on which columns() depends.
    other[94] = 5;
    const SauceSplit otherSplit = splitSauce(other, other.size());
    ASSERT_TRUE(otherSplit.record);
    EXPECT_EQ(otherSplit.record->title, "");
    EXPECT_EQ(otherSplit.record->author, "");
    EXPECT_EQ(otherSplit.record->date, "");
    EXPECT_EQ(otherSplit.record->columns(), 0);
    EXPECT_FALSE(otherSplit.record->iceColours());

    // The credit leaves out what the record leaves blank.
    struct Credit {
        const char* title;
        const char* author;
        const char* group;
        const char* credit;
    };
    // Joining words and spaces appear only between parts that exist: without a title the credit
    // starts at "by", with no space before it.
    const Credit credits[] = {
        {"T", "A", "G", "T by A (G)"}, {"T", "", "G", "T (G)"}, {"", "A", "", "by A"},
        {"", "", "G", "(G)"},          {"", "", "", ""},
    };
    for (const Credit& c : credits) {
        SauceRecord named;
        named.title = c.title;
        named.author = c.author;
        named.group = c.group;
        EXPECT_EQ(named.credit(), c.credit);
    }
}

// A reader that holds only the file's last bytes finds the same split.
TEST(SauceRecord, FromTheLastBytesAlone) {
    MadeSauce made;
    made.commentLines = 1;
    Bytes file(100'000, 'x');
    const Bytes end = joined({kEndOfFile, commentBlock({"c"}), record(made)});
    file.insert(file.end(), end.begin(), end.end());
    // The span no longer starts where the file does, so splitSauce needs the full size to count
    // the picture's bytes from the file's beginning.
    const std::span<const std::uint8_t> tail = std::span(file).last(kMostSauceBytes);
    const SauceSplit split = splitSauce(tail, file.size());
    EXPECT_EQ(split.pictureBytes, 100'000u);
    ASSERT_TRUE(split.record);
    EXPECT_EQ(split.record->comments.size(), 1u);
    // With only the record in hand, the comments and the 1Ah before them cannot be seen and count
    // as picture: 1 byte for the 1Ah, 5 for the block's mark and 64 for its one line, 100,070 in
    // all. A caller has to pass enough of the end to cover the comments.
    EXPECT_EQ(splitSauce(std::span(file).last(kSauceRecordBytes), file.size()).pictureBytes,
              100'000u + 1 + 5 + 64);
}

}  // namespace
}  // namespace karvelo
