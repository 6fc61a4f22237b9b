// Cells drawn as an image: rows of code page 437 characters with their PC
// attributes, each cell the font's glyph in its foreground colour on its
// background colour (kVgaPalette), written as a PNG through libspng.
//
// An attribute is drawn as the VGA's text mode draws it with blinking on:
// bits 0-3 the foreground, bits 4-6 the background (colours 0 to 7 only),
// bit 7 blink, shown in its visible phase, the glyph drawn. A cell marked
// dimmed has both colours at half brightness.
//
// The image is `columns` cells across and `rows` cell rows high, each 16
// pixels high and 8 or 9 (the font's width) across. Rows are drawn one at a
// time and handed to the encoder as they are drawn: whatever the number of
// rows, the writer holds one row of cells' pixels.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "image/cell_font.h"

namespace karvelo {

struct ImageCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    bool dimmed = false;
};

// The colours of the cells: PC colours 0-15, and 16-31 the same at half
// brightness.
inline constexpr int kDimmedColours = 16;
inline constexpr int kImageColours = 32;

// A set of those colours, colour i as bit i.
using ImageColours = std::bitset<kImageColours>;

// The most cell rows an image may have: the PNG's height stays within what
// the format and its readers allow (2^31 - 1 pixels).
inline constexpr int kMostCellRows = (1 << 27) - 1;

// Receives each piece of the PNG file in order; returns 0, or the host error
// that kept it from being written.
using ImageSink = std::function<int(std::span<const std::uint8_t>)>;

struct ImageStatus {
    int hostError = 0;    // the sink's error
    std::string problem;  // or the encoder's own, in its words
    bool ok() const { return hostError == 0 && problem.empty(); }
};

// The colours that cells show in a font's glyphs: a cell's foreground where
// its glyph has a dot, its background where it has none (a ninth dot of
// background included).
class ShownColours {
public:
    explicit ShownColours(const CellFont& font);
    void add(std::span<const ImageCell> cells);
    const ImageColours& colours() const { return colours_; }

private:
    std::bitset<256> dotted_;  // the characters whose glyphs have a dot
    std::bitset<256> gapped_;  // and those that have a dot of background
    ImageColours colours_;
};

// Writes, through libspng of `libraries`, the PNG of `rows` rows of `columns` cells (1 or more of
// each), `rowAt(r)` giving the `columns` cells of row r (0 first) when it is drawn, to `sink`.
//
// The image is indexed colour, its palette the `colours` (at least those that the cells show, as
// ShownColours finds them, a short row's blank cells included) and its pixels as few bits as they
// need: 4 for 16 colours or fewer, as a picture's are unless dimmed cells add theirs, 2 for 4 and 1
// for 2; 8 otherwise. A cell that shows a colour outside `colours` ends the image with a problem.
ImageStatus writeCellImage(const ImageLibraries& libraries, const CellFont& font, int columns,
                           int rows, const ImageColours& colours,
                           const std::function<std::span<const ImageCell>(int row)>& rowAt,
                           const ImageSink& sink);

}  // namespace karvelo
