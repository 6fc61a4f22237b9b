#include "forms/show_image.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "convert/conversion.h"
#include "convert/file_signatures.h"
#include "convert/readable_file.h"
#include "convert/tile_writer.h"
#include "forms/failure_line.h"
#include "forms/picture_file.h"
#include "forms/show.h"
#include "forms/window_marks.h"
#include "image/cell_image.h"
#include "os/replacement_file.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

// A font file larger than this is no VGA font.
constexpr std::size_t kMostFontBytes = 16 * 1024 * 1024;

std::string hostMessage(int error) {
    return std::strerror(error);
}

// The characters of the cells, whose glyphs the image needs.
std::bitset<256> charactersOf(const ShownCells& shown) {
    std::bitset<256> characters;
    for (int row = 0; row < shown.keptRows(); ++row) {
        for (const ScreenCell& cell : shown.row(row)) characters.set(cell.character);
    }
    return characters;
}

// The font for `width` cells, or nothing after its failure line.
std::optional<CellFont> readFont(const ImageLibraries& libraries, const ImagePorts& ports,
                                 CellWidth width, const std::bitset<256>& characters) {
    std::string path =
        ports.fontFolder.empty() ? std::string(kDefaultFontFolder) : ports.fontFolder;
    if (path.back() != '/') path += '/';
    path += fontFileName(width);
    const auto unreadable = [&](const std::string& message) {
        ports.writeError(failureLine(path, message + " (the VGA fonts come with the " +
                                               std::string(kFontPackage) + " package)"));
    };
    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
    // The font is opened without waiting and must be a regular file: a FIFO
    // or a device in its place is refused, not waited on.
    try {
        const ReadableFile file = openReadable(ports.files, path);
        tooLarge = file.status().size > static_cast<std::int64_t>(kMostFontBytes);
        const int error =
            tooLarge ? 0 : readFile(ports.files, file, [&](std::span<const std::uint8_t> piece) {
                bytes.insert(bytes.end(), piece.begin(), piece.end());
                tooLarge = bytes.size() > kMostFontBytes;
                return !tooLarge;
            });
        if (error != 0) {
            unreadable(hostMessage(error));
            return std::nullopt;
        }
    } catch (const RunError& error) {
        if (error.hostError != 0) {
            unreadable(hostMessage(error.hostError));
        } else {
            ports.writeError(failureLine(path, error));
        }
        return std::nullopt;
    }
    LoadedFont loaded = tooLarge ? LoadedFont{std::nullopt, "is too large for a VGA font"}
                                 : loadCellFont(libraries, bytes, width, characters);
    if (!loaded.font) ports.writeError(failureLine(path, loaded.problem));
    return loaded.font;
}

// The image's cells: the shown cells; when the window is marked, those
// outside it dimmed but for the cells just outside it, which draw a yellow
// line round it, as the terminal's view does.
class ImageRows {
public:
    ImageRows(const ShownCells& shown, bool mark)
        : shown_(shown),
          mark_(mark && shown.window.has_value()),
          row_(static_cast<std::size_t>(shown.columns)) {}

    std::span<const ImageCell> operator()(int index) {
        const std::span<const ScreenCell> cells = shown_.row(index);
        std::array<ScreenCell, kScreenColumns> marked{};
        std::bitset<kScreenColumns> edge;
        const std::int64_t number = shown_.rowNumber(index);
        if (mark_ && cells.size() == marked.size()) {
            std::copy(cells.begin(), cells.end(), marked.begin());
            const BoardWindow& window = *shown_.window;
            WindowEdge part = WindowEdge::None;
            if (number >= window.top && number <= window.lastRow()) {
                part = WindowEdge::Sides;
            } else if (number == window.top - 1) {
                part = WindowEdge::Above;
            } else if (number == window.lastRow() + 1) {
                part = WindowEdge::Below;
            }
            drawWindowEdge(marked, part, window.left, edge);
        }
        for (std::size_t at = 0; at < cells.size(); ++at) {
            const ScreenCell& cell = edge[at] ? marked[at] : cells[at];
            row_[at] = {cell.character, cell.attribute,
                        mark_ && !edge[at] &&
                            !shown_.window->contains(number, columnOfCell(static_cast<int>(at)))};
        }
        return row_;
    }

private:
    const ShownCells& shown_;
    bool mark_;
    std::vector<ImageCell> row_;
};

// Writes the image of `shown` to IMAGE, through its links as cp writes;
// 0, or the host error (with `problem` the encoder's own, or the refusal of
// a dangling link), and `concerned` the folder when it refused the new file.
int writeImage(const ImageRequest& request, ImagePorts& ports, const ImageLibraries& libraries,
               const CellFont& font, const ShownCells& shown, std::string& problem,
               std::optional<std::string>& concerned) {
    FileServices& host = ports.files;
    ImageRows rows(shown, request.markWindow);
    ShownColours colours(font);
    for (int row = 0; row < shown.keptRows(); ++row) colours.add(rows(row));
    const auto encode = [&](int handle) {
        const ImageStatus status =
            writeCellImage(libraries, font, shown.columns, shown.keptRows(), colours.colours(),
                           std::ref(rows), [&host, handle](std::span<const std::uint8_t> piece) {
                               return writeAll(host, handle, piece);
                           });
        problem = status.problem;
        return status.hostError != 0 ? status.hostError : problem.empty() ? 0 : EIO;
    };
    if (request.image == "-") return encode(ports.standardOutput);

    const WriteTarget target = writeTarget(host, request.image);
    if (target.error != 0) return target.error;
    if (target.way == WriteTarget::Way::Dangling) {
        problem = kDanglingLink;
        return ENOENT;
    }
    if (target.way == WriteTarget::Way::InPlace) {
        if (target.status.kind == FileKind::Directory) return EISDIR;
        // A device or a FIFO cannot be replaced, nor the open file that a
        // link of the process table stands for: it is written as it is, a
        // regular file from its start, as cp writes it.
        const HostResult opened = host.open(request.image, FileAccess::WriteOnly, {});
        if (!opened.ok()) return opened.error;
        int error = target.status.kind == FileKind::Regular ? host.truncate(opened.value, 0) : 0;
        if (error == 0) error = encode(opened.value);
        const int closed = host.close(opened.value);
        return error != 0 ? error : closed;
    }
    ReplacementFile file(host);
    if (const int error = file.create(target.path); error != 0) {
        concerned = refusingFolder(target.path, error);
        return error;
    }
    if (const int error = encode(file.handle()); error != 0) return error;
    return file.commit(
        [&] { ports.writeError(failureLine(request.image, kWaitingForAnotherRun)); });
}

// Whether IMAGE is a file that is there, holds something, and plainly is no
// PNG image (a picture or a board given as IMAGE by mistake): it is not
// replaced. One that cannot be read here is left to the writing to refuse.
bool plainlyNoImage(FileServices& host, const std::string& image) {
    const HostResult opened = host.open(image, FileAccess::ReadOnly, {.noWait = true});
    if (!opened.ok()) return false;
    const ReadableFile file(host, opened.value, host.status(opened.value));
    const FileStatus& status = file.status();
    if (!status.ok() || status.kind != FileKind::Regular || status.size == 0) return false;
    return !looksLikePng(readHead(host, file.handle(), kSignatureBytes));
}

}  // namespace

void ShownCells::addRow(std::span<const ScreenCell> row, int mostRows, std::int64_t lastKept) {
    ++height;
    if (height > lastKept || mostRows < 1) return;
    if (keptRows() < mostRows) {
        cells_.insert(cells_.end(), row.begin(), row.end());
        return;
    }
    std::copy(row.begin(), row.end(), cells_.begin() + oldest_ * columns);
    oldest_ = (oldest_ + 1) % keptRows();
    ++firstRow;
}

std::int64_t lastKeptRow(const PictureChoice& choice, int mostRows) {
    if (!choice.top) return INT64_MAX;
    const std::int64_t middle = *choice.top + kBoardRows / 2;
    return std::max<std::int64_t>(mostRows, middle + (mostRows - 1) / 2);
}

std::optional<ShownCells> shownCells(FileServices& host, std::string_view name, int mostRows,
                                     const PictureChoice& choice,
                                     const std::function<void()>& waiting) {
    ShownCells shown;
    if (isBoardName(name)) {
        TextScreen screen;
        if (!drawBoardFile(host, name, screen, waiting)) return std::nullopt;
        shown.columns = kBoardColumns;
        for (int row = 1; row <= kScreenRows; ++row) {
            shown.addRow(std::span(&screen.cell(row, 1), static_cast<std::size_t>(kBoardColumns)),
                         mostRows);
        }
        return shown;
    }
    // A picture's rows are the whole drawn picture, kept as they are drawn.
    class Rows final : public PictureRows {
    public:
        Rows(ShownCells& into, int most, std::int64_t last)
            : into_(into), most_(most), last_(last) {}
        void pictureRow(std::int64_t, PictureRow cells) override {
            into_.addRow(cells, most_, last_);
        }

    private:
        ShownCells& into_;
        int most_;
        std::int64_t last_;
    };
    shown.columns = kScreenColumns;
    Rows rows(shown, mostRows, lastKeptRow(choice, mostRows));
    shown.window = drawPictureFile(host, name, choice, rows).window;
    return shown;
}

int writeShowImage(const ImageRequest& request, ImagePorts& ports) {
    const bool toOutput = request.image == "-";
    // Standard output is no file name, and is not quoted.
    const auto imageLine = [&](std::string_view message) {
        return toOutput ? streamFailureLine(kStandardOutput, message)
                        : failureLine(request.image, message);
    };
    if (toOutput && ports.standardOutputIsTerminal) {
        ports.writeError(imageLine("is a terminal; an image is not written to it"));
        return 1;
    }
    std::optional<ShownCells> shown;
    try {
        shown = ports.cellsOf
                    ? ports.cellsOf(ports.files, request.file, ports.mostRows, request.choice)
                    : shownCells(ports.files, request.file, ports.mostRows, request.choice, [&] {
                          ports.writeError(failureLine(request.file, kWaitingForAnotherRun));
                      });
        if (shown && shown->window) requireWindowOnPicture(request.choice, shown->height);
    } catch (const RunError& error) {
        ports.writeError(failureLine(request.file, error));
        return 1;
    }
    if (!shown) {
        ports.writeError(failureLine(request.file, kShortBoard));
        return 1;
    }
    if (!toOutput) {
        const FileStatus image = ports.files.pathStatus(request.image);
        const FileStatus file = ports.files.pathStatus(readablePath(ports.files, request.file));
        if (image.ok() && file.ok() && image.sameFile(file)) {
            ports.writeError(imageLine("is the file to show; it is not replaced"));
            return 1;
        }
        // Standard output's names and devices are written where the shell
        // sent them, as asked; only a file that would be replaced is kept.
        if (writeTarget(ports.files, request.image).way == WriteTarget::Way::Replace &&
            plainlyNoImage(ports.files, request.image)) {
            ports.writeError(imageLine("is not a PNG image, and is not replaced"));
            return 1;
        }
    }

    const OpenedLibraries opened = openImageLibraries();
    if (!opened.libraries) {
        ports.writeError(programLine(opened.problem));
        return 1;
    }
    const ImageLibraries& libraries = *opened.libraries;
    const std::optional<CellFont> font = readFont(
        libraries, ports, request.width,
        charactersOf(*shown) | (request.markWindow ? windowEdgeGlyphs() : std::bitset<256>()));
    if (!font) return 1;

    std::string problem;
    std::optional<std::string> folder;
    if (const int error = writeImage(request, ports, libraries, *font, *shown, problem, folder);
        error != 0) {
        const std::string message = problem.empty() ? hostMessage(error) : problem;
        ports.writeError(folder ? failureLine(*folder, message) : imageLine(message));
        return 1;
    }
    if (shown->height > shown->keptRows()) {
        ports.writeError(failureLine(request.file, "the picture is " +
                                                       std::to_string(shown->height) +
                                                       " rows high; the image holds rows " +
                                                       std::to_string(shown->firstRow) + " to " +
                                                       std::to_string(shown->lastRow())));
    }
    return 0;
}

}  // namespace karvelo
