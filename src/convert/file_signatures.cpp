/*
 * Recognises boards and PNG images from a name or from leading bytes that the caller has already
 * read; nothing here opens a file. A board passes on either of two independent tests, its length
 * header or its tile data. Input too short for a test fails it and is never read past its end.
 */
#include "convert/file_signatures.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "convert/cell_classifier.h"
#include "convert/tile_writer.h"

namespace karvelo {

namespace {

// The position counts from 1, the offset from 0.
constexpr std::size_t kTileDataOffset = kTileDataPosition - 1;
constexpr std::size_t kTileDataEnd = kTileDataOffset + 3 * kBoardCells;
static_assert(kTileDataEnd == kSignatureBytes);

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool classifiedElement(std::uint8_t code) {
    switch (code) {
        case element::kEmpty:
        case element::kLightShade:
        case element::kFullBlock:
        case element::kDarkShade:
        case element::kMediumShade:
        case element::kBoxDrawing:
        case element::kCharacter: return true;
        default: return false;
    }
}

// The header counts the bytes after it, and there are more than the title's
// before the tiles.
bool boardHeader(std::span<const std::uint8_t> head, std::int64_t size) {
    if (head.size() < 2 || size <= static_cast<std::int64_t>(kTileDataOffset)) return false;
    // Low byte first: 0x34 0x12 counts 4660, so the file must be 4662 bytes long.
    const std::int64_t counted = head[0] | (head[1] << 8);
    return counted + 2 == size;
}

bool convertedTiles(std::span<const std::uint8_t> head) {
    if (head.size() < kTileDataEnd) return false;
    for (std::size_t at = kTileDataOffset; at < kTileDataEnd; at += 3) {
        // The third byte of each triple may hold any value.
        if (head[at] != 1 || !classifiedElement(head[at + 1])) return false;
    }
    return true;
}

}  // namespace

bool isBoardName(std::string_view name) {
    constexpr std::string_view kExtension = ".brd";
    if (name.size() < kExtension.size()) return false;
    const std::string_view tail = name.substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
        // Only the name is lowered, so kExtension must stay lower case. The cast keeps bytes above
        // 127 from reaching tolower as negative values, which is undefined.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool looksLikeBoard(std::span<const std::uint8_t> head, std::int64_t size) {
    return boardHeader(head, size) || convertedTiles(head);
}

bool looksLikePng(std::span<const std::uint8_t> head) {
    // The size check must come first, since std::equal reads eight bytes from head unchecked.
    return head.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin());
}

}  // namespace karvelo
