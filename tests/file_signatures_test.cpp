// What a file's first bytes say it is: a board by the board format's header
// or by the tiles every conversion writes, a PNG by its signature; a picture
// is neither.
#include "convert/file_signatures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace karvelo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A board as a conversion leaves it: `front` (53 bytes of any template),
// the 1,498 single runs, then `back`.
Bytes convertedBoard(std::uint8_t element, const Bytes& back = {}) {
    Bytes board(53, 'x');
    for (int cell = 0; cell < 1498; ++cell) board.insert(board.end(), {1, element, 0x1F});
    board.insert(board.end(), back.begin(), back.end());
    return board;
}

// A board of the format's own header: the first two bytes count the rest.
Bytes headedBoard(std::size_t size) {
    Bytes board(size, 0);
    board[0] = static_cast<std::uint8_t>((size - 2) & 0xFF);
    board[1] = static_cast<std::uint8_t>((size - 2) >> 8);
    return board;
}

TEST(FileSignatures, BoardsAndWhatIsNoBoard) {
    const Bytes shipped = testing::readBytes(KARVELO_TEMPLATE);
    Bytes truncated = convertedBoard(21);
    truncated.pop_back();
    Bytes oddRun = convertedBoard(21);
    oddRun[53 + 3 * 700] = 2;
    Bytes wrongSize = headedBoard(4674);
    wrongSize.push_back(0);
    const struct {
        const char* name;
        Bytes bytes;
        bool board;
    } cases[] = {
        {"the shipped template", shipped, true},
        {"a board of the format's header, runs merged", headedBoard(900), true},
        {"a conversion from a template of text", convertedBoard(53, bytesOf("more")), true},
        {"a conversion of blanks from a template too short", convertedBoard(0), true},
        {"a conversion cut short", truncated, false},
        {"a run that is no single one", oddRun, false},
        {"an element no cell gives", convertedBoard(4), false},
        {"a header that does not count the rest", wrongSize, false},
        {"a header counting the rest of a file too short for a board", headedBoard(53), false},
        {"two bytes that count nothing after them", headedBoard(2), false},
        {"an ANSI picture", bytesOf("\x1b[2J\x1b[1;31m\xdb\xdb castle\r\n"), false},
        {"text", bytesOf("Hello, board!\r\n"), false},
        {"one byte", bytesOf("x"), false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikeBoard(c.bytes, static_cast<std::int64_t>(c.bytes.size())), c.board)
            << c.name;
    }
}

TEST(FileSignatures, OnlyTheFirstBytesAreNeeded) {
    const Bytes board = convertedBoard(22, Bytes(10'000, 7));
    const Bytes head(board.begin(), board.begin() + kSignatureBytes);
    EXPECT_TRUE(looksLikeBoard(head, static_cast<std::int64_t>(board.size())));
}

TEST(FileSignatures, PngImages) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    EXPECT_TRUE(looksLikePng(png));
    EXPECT_FALSE(looksLikePng(Bytes(png.begin(), png.begin() + 7)));
    EXPECT_FALSE(looksLikePng(bytesOf("\x89PNG\n\r\x1a\n")));
    EXPECT_FALSE(looksLikePng(testing::readBytes(KARVELO_TEMPLATE)));
}

TEST(FileSignatures, BoardNames) {
    const std::pair<const char*, bool> cases[] = {
        {"castle.brd", true},  {"CASTLE.BRD", true},      {"a.Brd", true}, {".brd", true},
        {"castle.ans", false}, {"castle.brd.ans", false}, {"brd", false},  {"castle.brdx", false},
    };
    for (const auto& [name, board] : cases) EXPECT_EQ(isBoardName(name), board) << name;
}

}  // namespace
}  // namespace karvelo
