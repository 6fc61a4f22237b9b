/*
 * Walks a board's bytes front to back and reports the first rule broken, so each step relies on
 * the bounds tested before it. Decoding the three-byte runs shows where the settings and records
 * begin.
 */
#include "support/board_file.h"

namespace karvelo::testing {

namespace {

constexpr std::size_t kRunsStart = 53;
constexpr int kCells = 60 * 25;
constexpr std::size_t kSettingsSize = 88;
constexpr std::size_t kRecordSize = 33;
constexpr std::uint8_t kPlayer = 4;

}  // namespace

std::string boardProblem(const std::vector<std::uint8_t>& board) {
    if (board.size() < kRunsStart) return "shorter than its header";
    // Low byte first, and the field leaves out its own two bytes: a 1,000-byte file stores 998, as
    // E6 03.
    const std::size_t declared = board[0] | (board[1] << 8);
    if (declared != board.size() - 2) {
        return "size field " + std::to_string(declared) + " for " + std::to_string(board.size()) +
               " bytes";
    }
    if (board[2] < 1 || board[2] > 50) return "title length " + std::to_string(board[2]);

    std::size_t at = kRunsStart;
    int cells = 0;
    int playerCell = -1;
    while (cells < kCells) {
        if (at + 3 > board.size()) return "runs end early";
        // A count byte of 0 stands for 256.
        const int count = board[at] == 0 ? 256 : board[at];
        if (cells < 1498 && count != 1) {
            return "run at offset " + std::to_string(at) + " is not a single run";
        }
        if (board[at + 1] == kPlayer) playerCell = cells;
        cells += count;
        at += 3;
    }
    // The last run can overshoot: a count of 5 at cell 1,498 ends at 1,503.
    if (cells != kCells) return "runs cover " + std::to_string(cells) + " cells";
    if (at + kSettingsSize + kRecordSize > board.size()) return "settings or records missing";
    const std::size_t records =
        board[at + kSettingsSize - 2] | (board[at + kSettingsSize - 1] << 8);
    const std::size_t recordsAt = at + kSettingsSize;
    // The stored count leaves out the player's record, so 2 means three records, 99 bytes.
    if (recordsAt + (records + 1) * kRecordSize != board.size())
        return "records do not fill the file";
    const int column = board[recordsAt];
    const int row = board[recordsAt + 1];
    if (column < 1 || column > 60 || row < 1 || row > 25) return "player outside the board";
    // Row 2, column 3 is cell 62. With no player tile, playerCell is still -1 and matches nothing.
    if (playerCell != (row - 1) * 60 + (column - 1))
        return "player's record not on the player's tile";
    return "";
}

}  // namespace karvelo::testing
