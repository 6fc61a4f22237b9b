/*
 * Splits a PC attribute byte into foreground, background and blink and expresses them with what
 * the terminal offers, turning brightness into bold and finally colour into reverse video as the
 * depth shrinks.
 */
#include "terminal/colour_mapping.h"

#include "console/pc_colours.h"

namespace karvelo {

namespace {

constexpr short terminalColour(int pcColour) {
    return static_cast<short>(ansiColour(pcColour));
}

}  // namespace

// 256 colours count as Sixteen, 8 to 15 as Eight, and anything lower, zero and negative numbers
// included, as None.
ColourDepth colourDepthFor(int colours) {
    if (colours >= 16) return ColourDepth::Sixteen;
    if (colours >= 8) return ColourDepth::Eight;
    return ColourDepth::None;
}

CellStyle cellStyle(std::uint8_t attribute, ColourDepth depth) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    CellStyle style;
    style.blink = (attribute & 0x80) != 0;
    switch (depth) {
        case ColourDepth::Sixteen:
            style.foreground =
                static_cast<short>(terminalColour(foreground & 7) + (foreground >= 8 ? 8 : 0));
            style.background = terminalColour(background);
            break;
        case ColourDepth::Eight:
            style.foreground = terminalColour(foreground & 7);
            style.background = terminalColour(background);
            style.bold = foreground >= 8;
            break;
        case ColourDepth::None:
            style.bold = foreground >= 8;
            style.reverse = background != 0;
            break;
    }
    return style;
}

}  // namespace karvelo
