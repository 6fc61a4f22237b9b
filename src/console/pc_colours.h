// The PC's colour numbers against those of ANSI terminals.
#pragma once

namespace karvelo {

// The ANSI colour (0-7) of a PC colour 0-7: the PC numbers its colours
// blue = 1, red = 4, ANSI terminals red = 1, blue = 4; green is 2 in both.
constexpr int ansiColour(int pcColour) {
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

}  // namespace karvelo
