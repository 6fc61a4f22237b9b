/*
 * Works backwards from the end of a file to find where its picture stops. splitSauce checks the
 * signature of the last 128 bytes, has readRecord decode them through text and word, then moves
 * `before` down past a comment block and one 1Ah. The helpers check no bounds themselves except
 * startsWith, so the size tests in splitSauce must come first.
 */
#include "console/sauce_record.h"

#include <algorithm>
#include <string_view>

namespace karvelo {

namespace {

constexpr std::string_view kSignature = "SAUCE00";
constexpr std::string_view kCommentSignature = "COMNT";
constexpr std::size_t kCommentLineBytes = 64;
constexpr std::uint8_t kEndOfFile = 0x1A;

// A text field: its bytes up to the padding of blanks and zeros at its end.
std::string text(std::span<const std::uint8_t> record, std::size_t at, std::size_t length) {
    // Only the end is trimmed: blanks at the start or inside stay, and a field of nothing but
    // padding gives an empty string.
    std::size_t end = length;
    while (end > 0 && (record[at + end - 1] == ' ' || record[at + end - 1] == 0)) --end;
    return {reinterpret_cast<const char*>(record.data() + at), end};
}

std::uint16_t word(std::span<const std::uint8_t> record, std::size_t at) {
    return static_cast<std::uint16_t>(record[at] | record[at + 1] << 8);
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
    // The size test keeps std::equal from reading past a short span.
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

SauceRecord readRecord(std::span<const std::uint8_t> record) {
    SauceRecord read;
    read.title = text(record, 7, 35);
    read.author = text(record, 42, 20);
    read.group = text(record, 62, 20);
    read.date = text(record, 82, 8);
    // Low half first: words 1 and 2 give 1 + 2 * 65536 = 131073.
    read.fileSize = static_cast<std::uint32_t>(word(record, 90) | word(record, 92) << 16);
    read.dataType = record[94];
    read.fileType = record[95];
    read.tInfo1 = word(record, 96);
    read.tInfo2 = word(record, 98);
    read.tInfo3 = word(record, 100);
    read.tInfo4 = word(record, 102);
    read.flags = record[105];
    read.fontName = text(record, 106, 22);
    return read;
}

}  // namespace

std::string SauceRecord::credit() const {
    std::string text = title;
    // With no title, the author "A" and the group "B" give "by A (B)", without a leading blank.
    if (!author.empty()) text += (text.empty() ? "by " : " by ") + author;
    if (!group.empty()) text += (text.empty() ? "(" : " (") + group + ")";
    return text;
}

SauceSplit splitSauce(std::span<const std::uint8_t> tail, std::uint64_t fileSize) {
    SauceSplit split;
    split.pictureBytes = fileSize;
    // Keeps the tail no longer than the file, so the subtraction at the end cannot wrap below
    // zero.
    if (tail.size() > fileSize) tail = tail.last(static_cast<std::size_t>(fileSize));
    if (tail.size() < kSauceRecordBytes) return split;
    const std::span<const std::uint8_t> record = tail.last(kSauceRecordBytes);
    if (!startsWith(record, kSignature)) return split;
    split.record = readRecord(record);
    std::size_t before = tail.size() - kSauceRecordBytes;  // the bytes of `tail` before the record

    const std::size_t lines = record[104];
    const std::size_t block = kCommentSignature.size() + lines * kCommentLineBytes;
    // `before >= block` must be tested before the subspan, whose unsigned offset would otherwise
    // wrap.
    if (lines > 0 && before >= block &&
        startsWith(tail.subspan(before - block), kCommentSignature)) {
        const std::span<const std::uint8_t> comments =
            tail.subspan(before - block + kCommentSignature.size(), lines * kCommentLineBytes);
        for (std::size_t line = 0; line < lines; ++line) {
            split.record->comments.push_back(
                text(comments, line * kCommentLineBytes, kCommentLineBytes));
        }
        before -= block;
    }
    if (before > 0 && tail[before - 1] == kEndOfFile) {
        split.endOfFileByte = true;
        --before;
    }
    // The tail may be only part of the file, so the bytes taken off are counted from its end. A
    // whole file of 1000 bytes with two comment lines and a 1Ah: 872, less 133, less 1, leaves
    // 738.
    split.pictureBytes = fileSize - (tail.size() - before);
    return split;
}

}  // namespace karvelo
