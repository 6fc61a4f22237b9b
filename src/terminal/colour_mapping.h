// The PC's colour attributes as the terminal draws them: pure functions, no
// curses, so that every depth can be tested without a terminal.
#pragma once

#include <cstdint>

#include "terminal/terminal_frame.h"

namespace karvelo {

// What the terminal can show: no colours (attributes only), 8 colours (the
// bright foregrounds as bold) or 16 colours and more.
enum class ColourDepth : std::uint8_t { None, Eight, Sixteen };

// The depth used for a terminal with `colours` colours.
ColourDepth colourDepthFor(int colours);

// One attribute byte on the terminal: the terminal's colour numbers (red =
// 1, blue = 4; the PC has blue = 1, red = 4), foregrounds 8-15 the bright
// ones, bit 7 as blinking. With 8 colours a bright foreground is bold;
// without colours the terminal's own colours are used, a bright foreground
// bold and a background other than black reversed.
CellStyle cellStyle(std::uint8_t attribute, ColourDepth depth);

}  // namespace karvelo
