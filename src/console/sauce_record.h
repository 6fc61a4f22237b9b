// The SAUCE record that art tools put at the end of a picture file, and the
// picture's own bytes before it.
//
// The record is the file's last 128 bytes when they start "SAUCE00": the
// title (35 bytes), the author (20), the group (20), the date (8, CCYYMMDD),
// the file's size, the data type and the file type, TInfo1 to TInfo4 (TInfo1
// the width in columns of character data), the count of comment lines,
// TFlags (bit 0: iCE colours, bit 7 of an attribute a bright background)
// and TInfoS (a font's name, 22 bytes); numbers are little-endian. A
// comment block of that many lines may stand just before it: "COMNT", then
// 64 bytes a line. Before the block (or the record) there is most often an
// end-of-file byte, 1Ah, which hides what follows from a reader that stops
// at the first 1Ah, as DOS's TYPE does; where it is missing, such a reader
// draws the record as text.
//
// Art tools read the picture as the bytes before all of that: the record,
// its comment block, and the 1Ah just before them. A record whose count of
// comment lines finds no "COMNT" where the block would begin is taken alone.
// Anything else at the end of a file (128 bytes that do not start
// "SAUCE00", a file shorter than 128 bytes) is no record: the whole file is
// the picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace karvelo {

inline constexpr std::size_t kSauceRecordBytes = 128;
// The most bytes at a file's end that a record, its comment block (at most
// 255 lines) and the 1Ah before them take: a reader that holds that many of
// the file's last bytes has all of them.
inline constexpr std::size_t kMostSauceBytes = 1 + 5 + 255 * 64 + kSauceRecordBytes;

struct SauceRecord {
    // The texts as stored, in code page 437, without the blanks and zeros
    // that pad them; empty where the record leaves them blank.
    std::string title;
    std::string author;
    std::string group;
    std::string date;
    std::uint32_t fileSize = 0;
    std::uint8_t dataType = 0;
    std::uint8_t fileType = 0;
    std::uint16_t tInfo1 = 0;
    std::uint16_t tInfo2 = 0;
    std::uint16_t tInfo3 = 0;
    std::uint16_t tInfo4 = 0;
    std::uint8_t flags = 0;
    std::string fontName;
    // The comment block's lines, each without its padding.
    std::vector<std::string> comments;

    // The width in columns of a character picture (data type 1), 0 when the
    // record gives none.
    int columns() const { return dataType == 1 ? tInfo1 : 0; }
    // TFlags bit 0: bit 7 of an attribute is a bright background, not blink.
    bool iceColours() const { return (flags & 1) != 0; }
    // "TITLE by AUTHOR (GROUP)", each part left out where the record leaves
    // it blank; empty when all three are.
    std::string credit() const;
};

struct SauceSplit {
    // How many of the file's bytes, from its start, are the picture: the
    // whole file when it holds no record.
    std::uint64_t pictureBytes = 0;
    std::optional<SauceRecord> record;
    // The record (or its comment block) followed a 1Ah, which was taken off
    // with it.
    bool endOfFileByte = false;
};

// Splits a file of `fileSize` bytes whose last bytes are `tail` (the whole
// file, or at least its last kMostSauceBytes) into the picture and the
// record at its end.
SauceSplit splitSauce(std::span<const std::uint8_t> tail, std::uint64_t fileSize);

}  // namespace karvelo
