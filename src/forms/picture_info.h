// What a picture file says of itself, for scripts: `karvelo --info
// PICTURE`. One "field: value" a line: the SAUCE record's title, author,
// group, date (CCYYMMDD as stored), columns (the width of a character
// picture) and ice (yes when bit 7 of an attribute is a bright background),
// then a "comment" line for each line of its comment block, each value as
// UTF-8 text of its code page 437 characters, empty where the record leaves
// the field blank; then "rows", the drawn picture's height, without the
// record's rows. A picture without a record gives the "rows" line alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/sauce_record.h"
#include "convert/board_window.h"
#include "os/file_services.h"

namespace karvelo {

// The lines of a picture `rows` high with `record`.
std::string pictureInfoText(const std::optional<SauceRecord>& record, std::int64_t rows);

struct InfoPorts {
    // The picture is read through these.
    FileServices& files;
    // Standard output; returns 0, or the host error of a failed write.
    std::function<int(std::string_view)> writeOutput;
    // Standard error.
    std::function<void(std::string_view)> writeError;
    // --lf, which the height depends on.
    PictureChoice choice;
};

// Writes the lines of the picture file named `name`; returns the exit
// status: 0, or 1 after one line "karvelo: NAME: MESSAGE" on standard error
// (a picture that cannot be read, standard output that fails).
int showPictureInfo(std::string_view name, InfoPorts& ports);

}  // namespace karvelo
