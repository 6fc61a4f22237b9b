/*
 * Draws a picture only to learn its height, then prints that and the SAUCE record's fields as text
 * lines. The drawing comes first and the text is built whole, so a RunError from reading leaves
 * standard output untouched and becomes one line on standard error.
 */
#include "forms/picture_info.h"

#include <cstring>

#include "console/cp437.h"
#include "forms/exit_status.h"
#include "forms/failure_line.h"
#include "forms/picture_file.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

void addLine(std::string& text, std::string_view field, std::string_view value) {
    text += field;
    text += ": ";
    for (const char c : value) appendUtf8(text, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    text += '\n';
}

// Rows counted, none kept.
class CountedRows final : public PictureRows {
public:
    // The drawing needs a sink, but the height comes from the DrawnPicture it returns, so the rows
    // can be dropped.
    void pictureRow(std::int64_t, PictureRow) override {}
};

}  // namespace

std::string pictureInfoText(const std::optional<SauceRecord>& record, std::int64_t rows) {
    std::string text;
    if (record) {
        addLine(text, "title", record->title);
        addLine(text, "author", record->author);
        addLine(text, "group", record->group);
        addLine(text, "date", record->date);
        // A width of 0 or less gives an empty value, so the field's line is still there.
        addLine(text, "columns",
                record->columns() > 0 ? std::to_string(record->columns()) : std::string());
        addLine(text, "ice", record->iceColours() ? "yes" : "no");
        for (const std::string& comment : record->comments) addLine(text, "comment", comment);
    }
    addLine(text, "rows", std::to_string(rows));
    return text;
}

int showPictureInfo(std::string_view name, InfoPorts& ports) {
    try {
        CountedRows rows;
        const DrawnPictureFile drawn = drawPictureFile(ports.files, name, ports.choice, rows);
        // A failed write is told against standard output, not against the picture's name.
        if (const int error =
                ports.writeOutput(pictureInfoText(drawn.record, drawn.picture.height));
            error != 0) {
            ports.writeError(streamFailureLine(kStandardOutput, std::strerror(error)));
            return kExitFailure;
        }
        return kExitSuccess;
    } catch (const RunError& error) {
        ports.writeError(failureLine(name, error));
        return kExitFailure;
    }
}

}  // namespace karvelo
