/*
 * Lays out SAUCE metadata byte by byte so that tests can append it to a picture. withSauce copies
 * the picture, adds the optional pieces and ends with the 128 bytes of sauceRecord; putField fills
 * the fixed-width texts of both the record and the comment block. The order matters: the record
 * closes the result and the comment block sits directly before it.
 */
#include "support/sauce_bytes.h"

namespace karvelo::testing {

namespace {

// Cuts text longer than `length`. Nothing grows here, so `at + length` must lie within `bytes`.
void putField(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length,
              const std::string& text, std::uint8_t pad = ' ') {
    for (std::size_t i = 0; i < length; ++i) {
        bytes[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
    }
}

}  // namespace

std::vector<std::uint8_t> sauceRecord(const MadeSauce& made) {
    std::vector<std::uint8_t> bytes(128, 0);
    putField(bytes, 0, 7, made.signature);
    putField(bytes, 7, 35, made.title);
    putField(bytes, 42, 20, made.author, 0);
    putField(bytes, 62, 20, made.group);
    putField(bytes, 82, 8, made.date);
    bytes[90] = 0x34;
    bytes[91] = 0x12;
    bytes[94] = made.dataType;
    bytes[95] = 1;
    // Low byte first: 320 columns become 40h 01h.
    bytes[96] = static_cast<std::uint8_t>(made.columns & 0xFF);
    bytes[97] = static_cast<std::uint8_t>(made.columns >> 8);
    bytes[98] = 25;
    bytes[104] = made.commentLines;
    bytes[105] = made.flags;
    putField(bytes, 106, 22, "IBM VGA", 0);
    return bytes;
}

std::vector<std::uint8_t> sauceComments(const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> block{'C', 'O', 'M', 'N', 'T'};
    for (const std::string& line : lines) {
        std::vector<std::uint8_t> padded(64, ' ');
        putField(padded, 0, 64, line);
        block.insert(block.end(), padded.begin(), padded.end());
    }
    return block;
}

std::vector<std::uint8_t> withSauce(const std::string& picture, MadeSauce made, bool endOfFileByte,
                                    const std::vector<std::string>& comments) {
    std::vector<std::uint8_t> bytes(picture.begin(), picture.end());
    if (endOfFileByte) bytes.push_back(0x1A);
    if (!comments.empty()) {
        const std::vector<std::uint8_t> block = sauceComments(comments);
        bytes.insert(bytes.end(), block.begin(), block.end());
        // `made` is a copy, so the caller's stays as it was. Without comments its own count goes
        // into the record. One byte holds the count, so at most 255 lines fit.
        made.commentLines = static_cast<std::uint8_t>(comments.size());
    }
    const std::vector<std::uint8_t> record = sauceRecord(made);
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

}  // namespace karvelo::testing
