/*
 * Feeds a file's bytes piece by piece through a console driver onto a private screen, where a
 * PictureDrawing passes rows to the caller's sink. Only the finished drawing's result allows the
 * board window to be worked out.
 */
#include "forms/picture_file.h"

#include <string>

#include "console/console_driver.h"
#include "convert/picture_bytes.h"

namespace karvelo {

DrawnPictureFile drawPictureFile(FileServices& host, std::string_view name,
                                 const PictureChoice& choice, PictureRows& rows) {
    TextScreen screen;
    ConsoleDriver driver(screen);
    screen.releaseScreen();
    PictureDrawing drawing(driver, screen, rows, choice.lineFeedReturns);
    // As TYPE does, the picture ends at its first Ctrl-Z.
    SauceSplit split = readPictureFile(host, name, [&](std::span<const std::uint8_t> piece) {
        // A stopped sink wins over a Ctrl-Z in the same piece.
        const bool ended = driver.writeCooked(piece);
        if (rows.stopped()) return PictureConsumed::Stop;
        return ended ? PictureConsumed::Ended : PictureConsumed::More;
    });
    const DrawnPicture picture = drawing.finish();
    return {picture, boardWindow(choice, picture), std::move(split.record)};
}

}  // namespace karvelo
