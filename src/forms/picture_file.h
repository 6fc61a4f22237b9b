// A picture file drawn whole, as the display command draws it before a
// conversion, without the interpreter and without a terminal: for --show
// and for any other form that shows a picture rather than converting it.
#pragma once

#include <optional>
#include <string_view>

#include "console/drawn_picture.h"
#include "console/sauce_record.h"
#include "convert/board_window.h"
#include "os/file_services.h"

namespace karvelo {

// What drawing a picture file gave: the drawn picture, the window that a
// conversion with the same choice would read the board from, and the
// file's SAUCE record, if it has one.
struct DrawnPictureFile {
    DrawnPicture picture;
    BoardWindow window;
    std::optional<SauceRecord> record;
};

// Draws the picture file `name` through a console driver of its own onto a
// blank screen from row 1, column 1, up to its first Ctrl-Z or the end of
// its own bytes (a SAUCE record at its end is no part of it), with line feeds
// returning to column 1 when `choice` says so; a stream cut by a Ctrl-Z is
// read on to its end for its record. Each row of the drawn picture
// goes to `rows` as it leaves the screen, then the 25 rows of the last
// screen; the reading stops early once `rows` is stopped. The file must be a
// regular file that can be read, or a stream ("-" is standard input):
// otherwise, and when reading it fails, the code of opening it is raised
// (53 missing, 76 its folder missing, 75 a folder or a device, ...).
// Whether the chosen window lies on the picture is the caller's to ask
// (requireWindowOnPicture).
DrawnPictureFile drawPictureFile(FileServices& host, std::string_view name,
                                 const PictureChoice& choice, PictureRows& rows);

}  // namespace karvelo
