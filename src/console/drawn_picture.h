// The drawn picture: all that the display command draws of a picture, not
// only the screen it leaves. Its rows are, in order, every row that the
// console driver's scrolling moves off the top of the screen while the
// picture is drawn, each with its characters and attributes as it left,
// then the 25 rows of the screen as the drawing ends (before the program
// takes the screen back). Row 1 is the first row ever drawn; a picture that
// never scrolls is 25 rows high. Clearing the screen adds no row
// (console_driver_sequences.md lists what does).
//
// The rows are handed over as they come and nothing is kept here, so that a
// receiver keeps what it needs: the rows of one window, every row up to a
// limit, or none (a text form writes each as it comes).
#pragma once

#include <cstdint>
#include <span>

#include "console/console_driver.h"
#include "console/text_screen.h"

namespace karvelo {

using PictureRow = std::span<const ScreenCell, kScreenColumns>;

// Receives the rows of a drawn picture, each once, numbered from 1 in order.
class PictureRows {
public:
    virtual ~PictureRows() = default;
    virtual void pictureRow(std::int64_t number, PictureRow cells) = 0;
    // True once the receiver wants no more rows (its output failed): the
    // drawing may stop early.
    virtual bool stopped() const { return false; }
};

// What is known of a drawn picture once it is drawn.
struct DrawnPicture {
    std::int64_t height = kScreenRows;
    // The picture left the display cursor on row 25, so taking the screen
    // back scrolls rows 1 to 24 once (the dialogue's board then gets the
    // last screen's rows 2 to 24, a blank row and its row 25).
    bool cursorOnLastRow = false;
};

// One drawing of a picture through `driver` onto `screen`: while it lives,
// the rows that the driver scrolls off go to `rows`, and the driver's line
// feeds return to column 1 when `lineFeedReturns` is set; finish() hands
// over the 25 rows of the screen as they stand and ends the drawing. The
// driver is let go (no receiver, line feeds as DOS had them) when the
// drawing ends or is destroyed.
class PictureDrawing final : private ScrolledRows {
public:
    PictureDrawing(ConsoleDriver& driver, const TextScreen& screen, PictureRows& rows,
                   bool lineFeedReturns);
    ~PictureDrawing();
    PictureDrawing(const PictureDrawing&) = delete;
    PictureDrawing& operator=(const PictureDrawing&) = delete;

    // Once: the last screen's rows, then the picture's height.
    DrawnPicture finish();

private:
    void rowScrolledOff(PictureRow cells) override;
    void letGo();

    ConsoleDriver& driver_;
    const TextScreen& screen_;
    PictureRows& rows_;
    std::int64_t rowsSoFar_ = 0;
    bool drawing_ = true;
};

}  // namespace karvelo
