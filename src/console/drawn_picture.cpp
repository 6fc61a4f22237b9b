/*
 * Numbers a picture's rows in one running count: first those the driver reports as scrolled off,
 * then the screen's own rows in finish().
 */
#include "console/drawn_picture.h"

namespace karvelo {

PictureDrawing::PictureDrawing(ConsoleDriver& driver, const TextScreen& screen, PictureRows& rows,
                               bool lineFeedReturns)
    : driver_(driver), screen_(screen), rows_(rows) {
    driver_.setScrolledRows(this);
    driver_.setLineFeedReturns(lineFeedReturns);
}

PictureDrawing::~PictureDrawing() {
    letGo();
}

// finish() and the destructor both come here; drawing_ makes the second call do nothing, so it
// cannot remove a receiver set on the driver since.
void PictureDrawing::letGo() {
    if (!drawing_) return;
    drawing_ = false;
    driver_.setScrolledRows(nullptr);
    driver_.setLineFeedReturns(false);
}

void PictureDrawing::rowScrolledOff(PictureRow cells) {
    rows_.pictureRow(++rowsSoFar_, cells);
}

DrawnPicture PictureDrawing::finish() {
    letGo();
    for (int row = 1; row <= kScreenRows; ++row) {
        rows_.pictureRow(++rowsSoFar_, PictureRow(&screen_.cell(row, 1), kScreenColumns));
    }
    return {rowsSoFar_, screen_.displayCursor().row == kScreenRows};
}

}  // namespace karvelo
