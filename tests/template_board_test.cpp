/*
 * Pins the template board's bytes, then damages copies of it to show that boardProblem, which
 * gives an empty string for the intact board, does report damage.
 */
#include <gtest/gtest.h>

#include "support/board_file.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

TEST(TemplateBoard, IsAWellFormedBoardOfEmptyTiles) {
    const std::vector<std::uint8_t> board = testing::readBytes(KARVELO_TEMPLATE);
    ASSERT_EQ(board.size(), 4674u);
    EXPECT_EQ(testing::boardProblem(board), "");
    // Low byte first: 64 + 18 * 256 = 4672, the file size less these two bytes.
    EXPECT_EQ(board[0] | (board[1] << 8), 4672);
    for (std::size_t at = 53; at < 4547; at += 3) {
        ASSERT_EQ(board[at], 1) << at;
        ASSERT_EQ(board[at + 1], 0) << at;
        ASSERT_EQ(board[at + 2], 15) << at;
    }
    // Offset 4550 is 53 + 1499 * 3, so this is the 1500th triple.
    EXPECT_EQ((std::vector<std::uint8_t>(board.begin() + 4550, board.begin() + 4553)),
              (std::vector<std::uint8_t>{1, 4, 31}));
}

TEST(TemplateBoard, ProblemsAreFound) {
    std::vector<std::uint8_t> board = testing::readBytes(KARVELO_TEMPLATE);
    board[53] = 2;  // a double run among the tile data
    EXPECT_NE(testing::boardProblem(board), "");
    // Reading afresh undoes the changed byte, so the missing last byte is the only damage tested.
    board = testing::readBytes(KARVELO_TEMPLATE);
    board.pop_back();
    EXPECT_NE(testing::boardProblem(board), "");
}

}  // namespace
}  // namespace karvelo
