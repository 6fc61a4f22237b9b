#include "forms/window_marks.h"

#include "convert/cell_classifier.h"
#include "convert/tile_writer.h"
#include "forms/show.h"

namespace karvelo {

namespace {

constexpr std::uint8_t kEdgeAttribute = 0x0E;  // yellow on black

namespace box {
constexpr std::uint8_t kVertical = 179;
constexpr std::uint8_t kHorizontal = 196;
constexpr std::uint8_t kTopLeft = 218;
constexpr std::uint8_t kTopRight = 191;
constexpr std::uint8_t kBottomLeft = 192;
constexpr std::uint8_t kBottomRight = 217;
}  // namespace box

}  // namespace

ScreenCell boardCellOf(const ScreenCell& cell) {
    const Tile tile = classifyCell(cell.character, cell.attribute);
    return tileCell(static_cast<std::uint8_t>(tile.element),
                    static_cast<std::uint8_t>(tile.colour));
}

bool losesColours(const ScreenCell& cell) {
    return classifyCell(cell.character, cell.attribute).element == element::kCharacter;
}

void drawWindowEdge(std::array<ScreenCell, kScreenColumns>& cells, WindowEdge edge, int left,
                    std::bitset<kScreenColumns>& drawn) {
    const int first = cellIndexOf(left);
    const int end = first + kBoardColumns;
    const auto put = [&](int column, std::uint8_t glyph) {
        if (column < 0 || column >= kScreenColumns) return;
        cells[static_cast<std::size_t>(column)] = {glyph, kEdgeAttribute};
        drawn.set(static_cast<std::size_t>(column));
    };
    switch (edge) {
        case WindowEdge::None: return;
        case WindowEdge::Sides:
            put(first - 1, box::kVertical);
            put(end, box::kVertical);
            return;
        case WindowEdge::Above:
        case WindowEdge::Below: break;
    }
    const bool above = edge == WindowEdge::Above;
    for (int column = first; column < end; ++column) put(column, box::kHorizontal);
    put(first - 1, above ? box::kTopLeft : box::kBottomLeft);
    put(end, above ? box::kTopRight : box::kBottomRight);
}

std::bitset<256> windowEdgeGlyphs() {
    std::bitset<256> glyphs;
    for (const std::uint8_t glyph : {box::kVertical, box::kHorizontal, box::kTopLeft,
                                     box::kTopRight, box::kBottomLeft, box::kBottomRight}) {
        glyphs.set(glyph);
    }
    return glyphs;
}

PanelPlace panelPlace(int left) {
    const int leftFree = left - 2;
    const int rightFree = kScreenColumns - (left + kBoardColumns);
    if (leftFree >= rightFree) return {0, std::max(leftFree, 0)};
    return {left + kBoardColumns, rightFree};
}

std::vector<std::string> wrappedItems(const std::vector<std::string>& items, int width, int rows) {
    std::vector<std::string> lines;
    const auto size = static_cast<std::size_t>(std::max(width, 1));
    for (const std::string& item : items) {
        std::string line;
        std::size_t at = 0;
        while (at < item.size()) {
            const std::size_t space = item.find(' ', at);
            const std::size_t end = space == std::string::npos ? item.size() : space;
            std::string word = item.substr(at, end - at);
            at = end == item.size() ? end : end + 1;
            if (!line.empty() && line.size() + 1 + word.size() > size) {
                lines.push_back(line);
                line.clear();
            }
            while (word.size() > size) {
                lines.push_back(word.substr(0, size));
                word.erase(0, size);
            }
            if (!line.empty()) line += ' ';
            line += word;
        }
        if (!line.empty()) lines.push_back(line);
    }
    if (lines.size() > static_cast<std::size_t>(std::max(rows, 0))) {
        lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
    }
    return lines;
}

}  // namespace karvelo
