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

// The code page 437 characters that become tiles of their own.
namespace glyph {
inline constexpr std::uint8_t kNul = 0;
inline constexpr std::uint8_t kBlank = 32;
inline constexpr std::uint8_t kLightShade = 176;
inline constexpr std::uint8_t kMediumShade = 177;
inline constexpr std::uint8_t kDarkShade = 178;
inline constexpr std::uint8_t kFirstBoxDrawing = 179;
inline constexpr std::uint8_t kLastBoxDrawing = 218;
inline constexpr std::uint8_t kFullBlock = 219;
}  // namespace glyph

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
        case glyph::kFullBlock: return {element::kFullBlock, attribute};
        case glyph::kDarkShade: return {element::kDarkShade, attribute};
        case glyph::kMediumShade: return {element::kMediumShade, attribute};
        case glyph::kLightShade: return {element::kLightShade, attribute};
        case glyph::kBlank:
        case glyph::kNul: return {element::kEmpty, attribute};
        default: break;
    }
    if (character >= glyph::kFirstBoxDrawing && character <= glyph::kLastBoxDrawing) {
        return {element::kBoxDrawing, attribute};
    }
    return {element::kCharacter, character};
}

}  // namespace karvelo
