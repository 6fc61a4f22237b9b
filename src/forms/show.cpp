#include "forms/show.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "convert/cell_classifier.h"
#include "convert/conversion.h"
#include "convert/readable_file.h"
#include "convert/tile_writer.h"
#include "forms/exit_status.h"
#include "forms/failure_line.h"
#include "forms/picture_file.h"
#include "forms/picture_view.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::size_t kTileDataOffset = kTileDataPosition - 1;
constexpr int kBoardGridCells = kBoardRows * kBoardColumns;
// The most bytes a board's cells can take: one run for each.
constexpr std::size_t kMostBoardBytes = kTileDataOffset + 3 * kBoardGridCells;
constexpr std::uint8_t kTextColour = 0x07;
constexpr ScreenCell kPlaceholder{'?', 0x4F};
// What stands for every box-drawing character: the cross of single lines.
constexpr std::uint8_t kBoxDrawingCross = 197;

int foregroundCode(std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    return (foreground >= 8 ? 90 : 30) + ansiColour(foreground & 7);
}

int backgroundCode(std::uint8_t attribute) {
    return 40 + ansiColour((attribute >> 4) & 7);
}

// The SGR sequence that takes a cell's attribute from `from` (-1 at the
// start of a row) to `to`: at a row's start the attributes reset and both
// colours, so that a row shows the same wherever it is shown from (a pager
// drawing any row first); later, only the colours that change and blink
// when it starts, with a reset and both colours again only to end blink
// (rather than SGR 25, which not every terminal or viewer of such art
// knows; blink is rare in it).
void appendAttributeChange(std::string& text, int from, std::uint8_t to) {
    const bool blink = (to & 0x80) != 0;
    const bool reset = from < 0 || ((from & 0x80) != 0 && !blink);
    text += "\x1b[";
    const std::size_t start = text.size();
    const auto add = [&](int code) {
        if (text.size() > start) text += ';';
        text += std::to_string(code);
    };
    if (reset) add(0);
    if (reset || foregroundCode(static_cast<std::uint8_t>(from)) != foregroundCode(to)) {
        add(foregroundCode(to));
    }
    if (reset || backgroundCode(static_cast<std::uint8_t>(from)) != backgroundCode(to)) {
        add(backgroundCode(to));
    }
    if (blink && (reset || (from & 0x80) == 0)) add(5);
    text += 'm';
}

bool plainBlank(const ScreenCell& cell) {
    return (cell.character == ' ' || cell.character == 0) && (cell.attribute & 0x70) == 0;
}

}  // namespace

bool drawBoardFile(FileServices& host, std::string_view name, TextScreen& screen,
                   const std::function<void()>& waiting) {
    std::vector<std::uint8_t> board;
    readReadableLocked(
        host, name,
        [&board](std::span<const std::uint8_t> piece) {
            board.insert(board.end(), piece.begin(), piece.end());
            return board.size() < kMostBoardBytes;
        },
        waiting);
    return drawBoard(board, screen) >= kBoardCells;
}

namespace {

// Tells on standard error that standard output failed with `error`; the
// exit status of that failure.
int outputFailure(ShowPorts& ports, int error) {
    ports.writeError(streamFailureLine(kStandardOutput, std::strerror(error)));
    return kExitFailure;
}

// The rows of a picture as text, each written out as it is drawn (in
// pieces of some size, not a write per row); the first failed write stops
// the drawing. With the window marked, the last 25 rows are held back until
// the drawing ends, since the default window is among them and known only
// then.
class TextRows final : public PictureRows {
public:
    explicit TextRows(ShowPorts& ports) : ports_(ports) {
        if (ports.choice.top) early_ = {*ports.choice.top, ports.choice.left, kBoardRows};
    }
    void pictureRow(std::int64_t number, PictureRow cells) override {
        if (error_ != 0) return;
        if (!ports_.markWindow) {
            appendRowText(text_, cells, ports_.colours);
        } else {
            held_.push_back({number, {}});
            std::copy(cells.begin(), cells.end(), held_.back().second.begin());
            if (held_.size() > static_cast<std::size_t>(kScreenRows)) {
                appendMarked(held_.front().first, held_.front().second, early_);
                held_.pop_front();
            }
        }
        if (text_.size() >= kPiece) flush();
    }
    bool stopped() const override { return error_ != 0; }
    // Writes what is left, the rows held back marked for `window`; gives 0
    // or the host error of the first failure.
    int finish(const BoardWindow& window) {
        for (const auto& [number, cells] : held_) appendMarked(number, cells, window);
        held_.clear();
        return flush();
    }

private:
    int flush() {
        if (error_ == 0 && !text_.empty()) error_ = ports_.writeOutput(text_);
        text_.clear();
        return error_;
    }
    void appendMarked(std::int64_t number, const std::array<ScreenCell, kScreenColumns>& cells,
                      const BoardWindow& window) {
        std::bitset<kScreenColumns> dim;
        for (int at = 0; at < kScreenColumns; ++at) {
            dim[static_cast<std::size_t>(at)] = !window.contains(number, columnOfCell(at));
        }
        appendRowText(text_, cells, ports_.colours, &dim);
    }

    static constexpr std::size_t kPiece = 64 * 1024;
    ShowPorts& ports_;
    std::string text_;
    int error_ = 0;
    // The window of rows written before the end: a --top window, or none
    // (the default window is among the last 25 rows).
    BoardWindow early_{0, 1, 0};
    std::deque<std::pair<std::int64_t, std::array<ScreenCell, kScreenColumns>>> held_;
};

// A terminal given back with a clear screen, as a viewer leaves it.
void leaveClear(Terminal& terminal) {
    TextScreen blank;
    terminal.endWithScreen(blank);
}

// The board on the terminal until a key other than those that scroll. A
// terminal of fewer than 25 lines shows it in a view that Up, Down, the page
// keys, Home and End scroll, its last line saying which rows are shown, so
// that the board's last rows can be seen; a larger one shows the screen.
int viewBoard(Terminal& terminal, const TextScreen& screen, bool readsKeys) {
    int firstRow = 1;
    for (;;) {
        const TerminalSize size = terminal.size();
        const bool scrolls = size.lines < kBoardRows;
        if (scrolls) {
            const int shown = std::max(size.lines - 1, 1);
            firstRow = std::clamp(firstRow, 1, kBoardRows - shown + 1);
            const int lastRow = firstRow + shown - 1;
            std::vector<ViewLine> lines;
            for (int row = firstRow; row <= lastRow; ++row) {
                lines.push_back({std::span(screen.rowCells(row), kScreenColumns), {}});
            }
            terminal.presentView(lines, " board rows " + std::to_string(firstRow) + "-" +
                                            std::to_string(lastRow) +
                                            " of 25 | Up and Down scroll, q ends");
        } else {
            terminal.present(screen);
        }
        if (!readsKeys) {
            // No terminal to read a key from: drawn once, and left on it.
            if (scrolls) {
                terminal.endWithView();
            } else {
                terminal.endWithScreen(screen);
            }
            return kExitSuccess;
        }
        const std::optional<Key> key = terminal.readKey(true);
        if (!key) break;
        switch (key->action) {
            case KeyAction::Up: --firstRow; continue;
            case KeyAction::Down: ++firstRow; continue;
            case KeyAction::PageUp:
            case KeyAction::Home: firstRow = 1; continue;
            case KeyAction::PageDown:
            case KeyAction::End: firstRow = kBoardRows; continue;
            case KeyAction::Silent: continue;  // a resize, or a key that does nothing
            case KeyAction::Break: leaveClear(terminal); return kExitInterrupted;
            default: break;
        }
        break;
    }
    leaveClear(terminal);
    return kExitSuccess;
}

int showBoard(std::string_view name, ShowPorts& ports) {
    TextScreen screen;
    const auto waiting = [&] { ports.writeError(failureLine(name, kWaitingForAnotherRun)); };
    if (!drawBoardFile(ports.files, name, screen, waiting)) {
        ports.writeError(failureLine(name, kShortBoard));
        return kExitFailure;
    }
    Terminal* terminal = ports.onTerminal ? ports.openTerminal() : nullptr;
    if (terminal == nullptr) {
        const int error = ports.writeOutput(screenText(screen, kBoardColumns, ports.colours));
        return error != 0 ? outputFailure(ports, error) : kExitSuccess;
    }
    return viewBoard(*terminal, screen, ports.readsKeys);
}

// The picture's credit from its SAUCE record for the status line.
std::string statusCredit(const std::optional<SauceRecord>& record) {
    return printableStatus(record ? record->credit() : std::string());
}

// The view of the whole picture on the terminal, until it is ended.
int viewPicture(Terminal& terminal, KeptRows& kept, const DrawnPictureFile& drawn,
                ShowPorts& ports) {
    PictureView view(kept.lines(), kept.height(), drawn.window, ports.choice.top.value_or(1),
                     statusCredit(drawn.record));
    for (;;) {
        const TerminalSize size = terminal.size();
        terminal.presentView(view.frame(size), view.status(size));
        if (!ports.readsKeys) {
            terminal.endWithView();
            return kExitSuccess;
        }
        const std::optional<Key> key = terminal.readKey(true);
        const PictureView::Outcome outcome =
            key ? view.press(*key, terminal.size()) : PictureView::Outcome::Ended;
        if (outcome != PictureView::Outcome::Going) {
            leaveClear(terminal);
            return outcome == PictureView::Outcome::Interrupted ? kExitInterrupted : kExitSuccess;
        }
    }
}

int showPicture(std::string_view name, ShowPorts& ports) {
    if (!ports.onTerminal) {
        TextRows rows(ports);
        const DrawnPictureFile drawn = drawPictureFile(ports.files, name, ports.choice, rows);
        if (const int error = rows.finish(drawn.window); error != 0) {
            return outputFailure(ports, error);
        }
        requireWindowOnPicture(ports.choice, drawn.picture.height);
        return kExitSuccess;
    }
    // The picture is drawn whole before the terminal is taken, so that a
    // failure is told on a terminal as the program found it.
    KeptRows kept(firstKeptRow(ports.choice));
    const DrawnPictureFile drawn = drawPictureFile(ports.files, name, ports.choice, kept);
    requireWindowOnPicture(ports.choice, drawn.picture.height);
    if (Terminal* terminal = ports.openTerminal()) {
        return viewPicture(*terminal, kept, drawn, ports);
    }
    // A terminal that cannot be set up gets the kept rows as text.
    std::string text;
    for (const KeptRows::Line& line : kept.lines()) {
        appendRowText(text, std::span(line.cells, kScreenColumns), ports.colours && line.kept);
    }
    const int error = ports.writeOutput(text);
    return error != 0 ? outputFailure(ports, error) : kExitSuccess;
}

}  // namespace

ScreenCell tileCell(std::uint8_t element, std::uint8_t colour) {
    switch (element) {
        case element::kFullBlock: return {glyph::kFullBlock, colour};
        case element::kDarkShade: return {glyph::kDarkShade, colour};
        case element::kMediumShade: return {glyph::kMediumShade, colour};
        case element::kLightShade: return {glyph::kLightShade, colour};
        case element::kEmpty: return {glyph::kBlank, colour};
        case element::kBoxDrawing: return {kBoxDrawingCross, colour};
        case element::kCharacter: return {colour, kTextColour};
        default: return kPlaceholder;
    }
}

int drawBoard(std::span<const std::uint8_t> board, TextScreen& screen) {
    int cell = 0;
    for (std::size_t at = kTileDataOffset; cell < kBoardGridCells && at + 3 <= board.size();
         at += 3) {
        const int covers = std::max(1, int{board[at]});
        const ScreenCell shown = tileCell(board[at + 1], board[at + 2]);
        for (int i = 0; i < covers && cell < kBoardGridCells; ++i, ++cell) {
            screen.setCell(cell / kBoardColumns + 1, cell % kBoardColumns + 1, shown);
        }
    }
    return cell;
}

void appendRowText(std::string& text, std::span<const ScreenCell> cells, bool colours,
                   const std::bitset<kScreenColumns>* dim) {
    const auto trailing = [colours](const ScreenCell& cell) {
        return colours ? plainBlank(cell) : cell.character == ' ' || cell.character == 0;
    };
    std::size_t last = cells.size();
    while (last > 0 && trailing(cells[last - 1])) --last;
    int attribute = -1;
    bool dimmed = false;
    for (std::size_t at = 0; at < last; ++at) {
        const ScreenCell& cell = cells[at];
        const bool dims = colours && dim != nullptr && (*dim)[at];
        if (colours && cell.attribute != attribute) {
            const std::size_t start = text.size();
            appendAttributeChange(text, attribute, cell.attribute);
            // A reset ends the dimming too.
            if (text.compare(start, 3, "\x1b[0") == 0) dimmed = false;
            attribute = cell.attribute;
        }
        if (dims && !dimmed) text += "\x1b[2m";
        if (!dims && dimmed) text += "\x1b[22m";
        dimmed = dims;
        appendUtf8(text, cp437ToUnicode(cell.character));
    }
    if (attribute >= 0) text += "\x1b[0m";
    text += '\n';
}

std::string screenText(const TextScreen& screen, int columns, bool colours) {
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) {
        appendRowText(text, std::span(&screen.cell(row, 1), static_cast<std::size_t>(columns)),
                      colours);
    }
    return text;
}

int showFile(std::string_view name, ShowPorts& ports) {
    try {
        return isBoardName(name) ? showBoard(name, ports) : showPicture(name, ports);
    } catch (const RunError& error) {
        ports.writeError(failureLine(name, error));
        return kExitFailure;
    }
}

}  // namespace karvelo
