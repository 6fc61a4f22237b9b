// The PC's colour attributes as the terminal's colours: pure functions, no
// curses, so that every depth can be tested without a terminal.
#pragma once

#include <cstdint>

namespace karvelo {

// What the terminal can show: no colours (attributes only), 8 colours (the
// bright foregrounds as bold) or 16 colours and more.
enum class ColourDepth : std::uint8_t { None, Eight, Sixteen };

// The depth used for a terminal with `colours` colours and `pairs` colour
// pairs: 16 colours need 128 pairs, 8 colours 64; anything less is None.
ColourDepth colourDepthFor(int colours, int pairs);

// One attribute byte on the terminal. Pairs are numbered from the PC's 7 on
// 0 (pair 0, the terminal's default pair) on, so that every combination fits
// into the 64 pairs of an 8-colour terminal. `foreground` and `background`
// are the terminal's colour numbers of the pair (red = 1, blue = 4; the PC
// has blue = 1, red = 4), foreground 8-15 the bright ones.
struct CellColours {
    short pair = 0;
    short foreground = 7;
    short background = 0;
    bool bold = false;     // a bright foreground without 16 colours
    bool blink = false;    // bit 7
    bool reverse = false;  // a background other than black without colours
    friend bool operator==(const CellColours&, const CellColours&) = default;
};

CellColours cellColours(std::uint8_t attribute, ColourDepth depth);

}  // namespace karvelo
