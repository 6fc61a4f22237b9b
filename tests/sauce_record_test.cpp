// The SAUCE record at the end of a picture file, and the picture's own bytes
// before it, on records made here.
#include "console/sauce_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// `text` in a field of `length` bytes, padded with `pad`.
void putField(Bytes& record, std::size_t at, std::size_t length, const std::string& text,
              std::uint8_t pad = ' ') {
    for (std::size_t i = 0; i < length; ++i) {
        record[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
    }
}

struct Made {
    std::string signature = "SAUCE00";
    std::string title = "Castle";
    std::string author = "Artist";
    std::string group = "";
    std::string date = "19960412";
    std::uint16_t columns = 80;
    std::uint8_t flags = 1;
    std::uint8_t commentLines = 0;
};

// A record as art tools write it: texts padded with blanks (the author with
// zeros), character data (1) of ANSi type (1).
Bytes record(const Made& made) {
    Bytes bytes(kSauceRecordBytes, 0);
    putField(bytes, 0, 7, made.signature);
    putField(bytes, 7, 35, made.title);
    putField(bytes, 42, 20, made.author, 0);
    putField(bytes, 62, 20, made.group);
    putField(bytes, 82, 8, made.date);
    bytes[90] = 0x34;
    bytes[91] = 0x12;
    bytes[94] = 1;
    bytes[95] = 1;
    bytes[96] = static_cast<std::uint8_t>(made.columns & 0xFF);
    bytes[97] = static_cast<std::uint8_t>(made.columns >> 8);
    bytes[98] = 25;
    bytes[104] = made.commentLines;
    bytes[105] = made.flags;
    putField(bytes, 106, 22, "IBM VGA", 0);
    return bytes;
}

Bytes commentBlock(const std::vector<std::string>& lines) {
    Bytes block = bytesOf("COMNT");
    for (const std::string& line : lines) {
        Bytes padded(64, ' ');
        putField(padded, 0, 64, line);
        block.insert(block.end(), padded.begin(), padded.end());
    }
    return block;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kPicture = bytesOf("\x1b[1;31mpicture\r\n");
const Bytes kEndOfFile = {0x1A};

TEST(SauceRecord, WhereThePictureEnds) {
    Made twoLines;
    twoLines.commentLines = 2;
    Made wrongVersion;
    wrongVersion.signature = "SAUCE01";
    Made wrongName;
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
        ASSERT_EQ(split.record.has_value(), row.record);
        EXPECT_EQ(split.endOfFileByte, row.endOfFileByte);
        if (row.record) {
            EXPECT_EQ(split.record->comments.size(), row.comments);
        }
    }
}

TEST(SauceRecord, ItsFields) {
    Made made;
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
    EXPECT_EQ(read.comments, std::vector<std::string>{"  indented, padded"});

    // Blank fields are empty; a record of other data gives no columns.
    Made blank;
    blank.title = "";
    blank.author = "";
    blank.date = "";
    blank.flags = 0;
    Bytes other = record(blank);
    other[94] = 5;
    const SauceSplit otherSplit = splitSauce(other, other.size());
    ASSERT_TRUE(otherSplit.record);
    EXPECT_EQ(otherSplit.record->title, "");
    EXPECT_EQ(otherSplit.record->author, "");
    EXPECT_EQ(otherSplit.record->date, "");
    EXPECT_EQ(otherSplit.record->columns(), 0);
    EXPECT_FALSE(otherSplit.record->iceColours());
}

// A reader that holds only the file's last bytes finds the same split.
TEST(SauceRecord, FromTheLastBytesAlone) {
    Made made;
    made.commentLines = 1;
    Bytes file(100'000, 'x');
    const Bytes end = joined({kEndOfFile, commentBlock({"c"}), record(made)});
    file.insert(file.end(), end.begin(), end.end());
    const std::span<const std::uint8_t> tail = std::span(file).last(kMostSauceBytes);
    const SauceSplit split = splitSauce(tail, file.size());
    EXPECT_EQ(split.pictureBytes, 100'000u);
    ASSERT_TRUE(split.record);
    EXPECT_EQ(split.record->comments.size(), 1u);
    EXPECT_EQ(splitSauce(std::span(file).last(kSauceRecordBytes), file.size()).pictureBytes,
              100'000u + 1 + 5 + 64);
}

}  // namespace
}  // namespace karvelo
