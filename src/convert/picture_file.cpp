/*
 * Draws a named picture file through a console driver onto a text screen of its own, with a
 * PictureDrawing tying both to the caller's rows, and returns the finished drawing with the board
 * window chosen from it.
 */
#include "convert/picture_file.h"

#include <string>

#include "console/console_driver.h"
#include "convert/readable_file.h"
#include "dos/host_errors.h"
#include "runtime/run_error.h"

namespace karvelo {

DrawnPictureFile drawPictureFile(FileServices& host, std::string_view name,
                                 const PictureChoice& choice, PictureRows& rows) {
    // No stream is asked for, so openReadable() refuses a pipe here.
    const ReadableFile file = openReadable(host, readablePath(host, name));
    TextScreen screen;
    ConsoleDriver driver(screen);
    screen.releaseScreen();
    PictureDrawing drawing(driver, screen, rows, choice.lineFeedReturns);
    // As TYPE does, the picture ends at its first Ctrl-Z.
    const int error = readOpenFile(host, file.handle(), [&](std::span<const std::uint8_t> piece) {
        return !driver.writeCooked(piece) && !rows.stopped();
    });
    if (error != 0) raiseHostError(mapHostError(FileCall::Open, error).code, error);
    // The window depends on the finished picture, so finish() comes first.
    const DrawnPicture picture = drawing.finish();
    return {picture, boardWindow(choice, picture)};
}

}  // namespace karvelo
