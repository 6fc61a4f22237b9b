#include "terminal/colour_mapping.h"

#include "console/pc_colours.h"

namespace karvelo {

namespace {

constexpr short terminalColour(int pcColour) {
    return static_cast<short>(ansiColour(pcColour));
}

}  // namespace

ColourDepth colourDepthFor(int colours, int pairs) {
    if (colours >= 16 && pairs >= 128) return ColourDepth::Sixteen;
    if (colours >= 8 && pairs >= 64) return ColourDepth::Eight;
    return ColourDepth::None;
}

CellColours cellColours(std::uint8_t attribute, ColourDepth depth) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    CellColours colours;
    colours.blink = (attribute & 0x80) != 0;
    colours.background = terminalColour(background);
    switch (depth) {
        case ColourDepth::Sixteen:
            colours.pair = static_cast<short>((background * 16 + foreground + 128 - 7) % 128);
            colours.foreground =
                static_cast<short>(terminalColour(foreground & 7) + (foreground >= 8 ? 8 : 0));
            break;
        case ColourDepth::Eight:
            colours.pair = static_cast<short>((background * 8 + (foreground & 7) + 64 - 7) % 64);
            colours.foreground = terminalColour(foreground & 7);
            colours.bold = foreground >= 8;
            break;
        case ColourDepth::None:
            colours.foreground = 7;
            colours.background = 0;
            colours.bold = foreground >= 8;
            colours.reverse = background != 0;
            break;
    }
    return colours;
}

}  // namespace karvelo
