// What one cell of the board area becomes on the board.
#pragma once

#include <cstdint>

namespace karvelo {

// Element codes of the board's tiles.
namespace element {
inline constexpr std::int16_t kEmpty = 0;
inline constexpr std::int16_t kLightShade = 19;
inline constexpr std::int16_t kFullBlock = 21;
inline constexpr std::int16_t kDarkShade = 22;
inline constexpr std::int16_t kMediumShade = 23;
inline constexpr std::int16_t kBoxDrawing = 31;
inline constexpr std::int16_t kCharacter = 53;
}  // namespace element

struct Tile {
    std::int16_t element;
    std::int16_t colour;
    friend bool operator==(const Tile&, const Tile&) = default;
};

// Full block, the three shades, blanks (32 and 0) and the box-drawing
// characters 179-218 keep the cell's attribute as their colour; every other
// character becomes element 53, whose colour byte carries the character code.
constexpr Tile classifyCell(std::int16_t character, std::int16_t attribute) {
    switch (character) {
        case 219: return {element::kFullBlock, attribute};
        case 178: return {element::kDarkShade, attribute};
        case 177: return {element::kMediumShade, attribute};
        case 176: return {element::kLightShade, attribute};
        case 32:
        case 0: return {element::kEmpty, attribute};
        default: break;
    }
    if (character >= 179 && character <= 218) return {element::kBoxDrawing, attribute};
    return {element::kCharacter, character};
}

}  // namespace karvelo
