/*
 * Turns screen cells into board tiles: writeTiles reads each cell through readCell, classifies it
 * and sends three bytes through putTileByte, and both helpers raise an error rather than accept a
 * value out of range.
 */
#include "convert/tile_writer.h"

#include "convert/cell_classifier.h"
#include "runtime/run_error.h"

namespace karvelo {

int readCell(const TextScreen& screen, int row, int column, int part) {
    if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
        raiseError(code::kIllegalFunctionCall);
    }
    const ScreenCell& value = screen.cell(row, column);
    if (part == 0) return value.character == 0 ? 32 : value.character;
    return value.attribute;
}

void putTileByte(ByteFiles& files, std::int16_t value) {
    // Checked before the narrowing cast, which would turn 256 into 0.
    if (value < 0 || value > 255) raiseError(code::kIllegalFunctionCall);
    files.putByte(kBoardFileNumber, static_cast<std::uint8_t>(value));
}

void writeTiles(ByteFiles& files, const TextScreen& screen, int left) {
    files.setPosition(kBoardFileNumber, kTileDataPosition);
    for (int row = 1; row <= kBoardRows; ++row) {
        for (int column = 1; column <= kBoardColumns; ++column) {
            // Stops after 24 x 60 + 58 = 1,498 runs.
            if (row == kBoardRows && column == kLastRowColumns + 1) return;
            // With left at 21, column 60 reads screen column 80; a left of 22 raises error 5 at
            // the end of row 1, after 59 runs are written.
            const int at = left - 1 + column;
            const auto character = static_cast<std::int16_t>(readCell(screen, row, at, 0));
            const auto attribute = static_cast<std::int16_t>(readCell(screen, row, at, 1));
            putTileByte(files, 1);
            const Tile tile = classifyCell(character, attribute);
            putTileByte(files, tile.element);
            putTileByte(files, tile.colour);
        }
    }
}

}  // namespace karvelo
