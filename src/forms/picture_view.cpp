/*
 * Collects a picture's rows as they are drawn, turns them into a list of lines, and scrolls a
 * window-marked view over that list. KeptRows must have received its last row before lines() is
 * called, and must outlive the PictureView, which holds only a span over its lines. Each key goes
 * through press(), which changes the position or the board and marks flags; frame() and status()
 * then work out the picture and its text from that state. All three fit the position to the
 * terminal size they are given.
 */
#include "forms/picture_view.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "forms/window_marks.h"

namespace karvelo {

namespace {

constexpr std::uint8_t kNoteAttribute = 0x07;

// The line that stands for rows `first` to `last`, let go by a view that
// keeps `most` rows.
std::array<ScreenCell, kScreenColumns> noteLine(std::int64_t first, std::int64_t last,
                                                std::int64_t most) {
    std::array<ScreenCell, kScreenColumns> line{};
    std::string text = first == last ? "  ... row " + std::to_string(first) + " is not kept"
                                     : "  ... rows " + std::to_string(first) + " to " +
                                           std::to_string(last) + " are not kept";
    text += ": a view keeps " + std::to_string(most) + " rows and the last 25 ...";
    // The line has only kScreenColumns cells, so longer text is cut; shorter text leaves the other
    // cells zero.
    text.resize(std::min<std::size_t>(text.size(), kScreenColumns));
    for (std::size_t i = 0; i < text.size(); ++i) {
        line[i] = {static_cast<std::uint8_t>(text[i]), kNoteAttribute};
    }
    return line;
}

std::string rowsText(std::int64_t first, std::int64_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::int64_t firstKeptRow(const PictureChoice& choice, std::int64_t most) {
    // With top 9990 and most 10000 the window ends at row 10014, so keeping starts at 9990 + 25 -
    // 10000 = 15, and rows 15 to 10014 end with the window.
    if (!choice.top || *choice.top + kBoardRows - 1 <= most) return 1;
    return *choice.top + kBoardRows - most;
}

std::string printableStatus(std::string text) {
    for (char& byte : text) {
        if (static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) > 0x7E) {
            byte = '?';
        }
    }
    return text;
}

KeptRows::KeptRows(std::int64_t firstRow, std::int64_t most) : firstRow_(firstRow), most_(most) {}

// Rows are expected in order from 1: the latest number becomes the height, and kept_ holds no row
// numbers, only positions counted from firstRow_.
void KeptRows::pictureRow(std::int64_t number, PictureRow cells) {
    height_ = number;
    if (number >= firstRow_ && number - firstRow_ < most_) {
        kept_.insert(kept_.end(), cells.begin(), cells.end());
    }
    // The row's slot is its number modulo 25: row 25 goes to slot 0, and row 26 replaces row 1 in
    // slot 1.
    std::copy(cells.begin(), cells.end(),
              last_.begin() + static_cast<std::ptrdiff_t>(number % kScreenRows) * kScreenColumns);
}

// Built once, on the first call. The lines point into kept_, last_ and notes_, so a row added
// afterwards would be absent from them and could move or overwrite the cells they point to.
const std::vector<KeptRows::Line>& KeptRows::lines() {
    if (built_) return lines_;
    built_ = true;
    // At most two runs are let go: before the first kept row, and between
    // the kept rows and the last 25. Their lines are made first, so that
    // the pointers to them hold.
    const auto keptCount = static_cast<std::int64_t>(kept_.size() / kScreenColumns);
    const std::int64_t lastFirst = std::max<std::int64_t>(1, height_ - kScreenRows + 1);
    // The first row after the kept run, or 1 when nothing was kept. For 400,000 rows kept from row
    // 1, keptEnd is 10001 and lastFirst 399976, so one note covers rows 10001 to 399975.
    const std::int64_t keptEnd = keptCount > 0 ? firstRow_ + keptCount : 1;
    if (keptCount > 0 && firstRow_ > 1) notes_.push_back(noteLine(1, firstRow_ - 1, most_));
    if (keptEnd < lastFirst) notes_.push_back(noteLine(keptEnd, lastFirst - 1, most_));
    std::size_t note = 0;
    std::int64_t next = 1;
    // A jump in the row numbers uses up the next note, so the gaps must come in the order in which
    // notes_ was filled.
    auto add = [&](std::int64_t row, const ScreenCell* cells) {
        if (row > next) lines_.push_back({next, row - 1, notes_[note++].data(), false});
        lines_.push_back({row, row, cells, true});
        next = row + 1;
    };
    for (std::int64_t i = 0; i < keptCount; ++i) {
        add(firstRow_ + i, &kept_[static_cast<std::size_t>(i) * kScreenColumns]);
    }
    // Starting no earlier than next keeps a row held in both stores from appearing twice: with 30
    // rows all kept, next is 31 and nothing is added.
    for (std::int64_t row = std::max(next, lastFirst); row <= height_; ++row) {
        add(row, &last_[static_cast<std::size_t>(row % kScreenRows) * kScreenColumns]);
    }
    return lines_;
}

// Starts at the first line that reaches startRow, which is a note line if that row was let go, or
// at the last line if the picture is shorter.
PictureView::PictureView(std::span<const KeptRows::Line> lines, std::int64_t height,
                         BoardWindow window, std::int64_t startRow, std::string credit)
    : lines_(lines), height_(height), window_(window), credit_(std::move(credit)) {
    while (firstLine_ + 1 < lines_.size() && lines_[firstLine_].last < startRow) ++firstLine_;
}

// Made afresh from the current flags. The board's blank row can make it longer than lines_, so
// limits are taken from its size.
WindowLines PictureView::viewLines() const {
    return {lines_, window_, board_, marks_};
}

bool PictureView::besideWindow(TerminalSize size) const {
    // Only where the last line would hide the window's last row.
    return size.columns >= kScreenColumns && size.lines == window_.rows &&
           window_.rows == kBoardRows && panelPlace(window_.left).width >= kNarrowestPanel;
}

// At least one line, even on a terminal that reports none.
std::size_t PictureView::shownLines(TerminalSize size) const {
    if (besideWindow(size)) return static_cast<std::size_t>(size.lines);
    return static_cast<std::size_t>(std::max(size.lines - 1, 1));
}

int PictureView::shownColumns(TerminalSize size) const {
    return std::clamp(size.columns, 1, kScreenColumns);
}

// With 100 lines and 24 shown, the first line goes no further than index 76; with 60 columns
// shown, the first column stays within 1 to 21.
void PictureView::clamp(TerminalSize size) {
    const std::size_t shown = shownLines(size);
    const std::size_t count = viewLines().size();
    const std::size_t lastFirstLine = count > shown ? count - shown : 0;
    firstLine_ = std::min(firstLine_, lastFirstLine);
    firstColumn_ = std::clamp(firstColumn_, 1, kScreenColumns - shownColumns(size) + 1);
}

std::vector<ViewLine> PictureView::frame(TerminalSize size) const {
    // A clamped copy is used so that drawing never changes the view's own position. The cells
    // still go into this object's cells_, since the spans returned must outlive the copy.
    PictureView fitted = *this;
    fitted.clamp(size);
    const int columns = shownColumns(size);
    const WindowLines view = viewLines();
    const std::size_t end = std::min(view.size(), fitted.firstLine_ + shownLines(size));
    cells_.assign(end - fitted.firstLine_, {});
    std::vector<ViewLine> shown(end - fitted.firstLine_);
    const int offset = cellIndexOf(fitted.firstColumn_);
    for (std::size_t at = fitted.firstLine_; at < end; ++at) {
        std::bitset<kScreenColumns> dim;
        view.draw(at, cells_[at - fitted.firstLine_], dim);
        for (int c = 0; c < columns; ++c) {
            // The mask is shifted to the terminal's columns, while the cells stay at the picture's
            // columns until they are sliced below.
            shown[at - fitted.firstLine_].dim[static_cast<std::size_t>(c)] =
                dim[static_cast<std::size_t>(offset + c)];
        }
    }
    // This case needs at least 80 columns, so the first column is 1 and picture and terminal
    // columns agree.
    if (besideWindow(size)) {
        // The status in the columns beside the window.
        const PanelPlace place = panelPlace(window_.left);
        const std::vector<std::string> text =
            wrappedItems(statusItems(size), place.width, static_cast<int>(shown.size()));
        drawPanel(cells_, shown, place, text);
    }
    for (std::size_t row = 0; row < shown.size(); ++row) {
        shown[row].cells = std::span(cells_[row].data() + cellIndexOf(fitted.firstColumn_),
                                     static_cast<std::size_t>(columns));
    }
    return shown;
}

// The order matters to status(): the first two items are always shown, and a credit, if there is
// one, must be last.
std::vector<std::string> PictureView::statusItems(TerminalSize size) const {
    PictureView fitted = *this;
    fitted.clamp(size);
    std::vector<std::string> items;
    std::string shown = "rows ";
    // Without lines, end could be 0 and end - 1 would wrap round.
    if (!lines_.empty()) {
        const WindowLines view = viewLines();
        const std::size_t end = std::min(view.size(), fitted.firstLine_ + shownLines(size));
        shown += rowsText(view.line(fitted.firstLine_).first, view.line(end - 1).last);
    }
    shown += " of " + std::to_string(height_);
    const int columns = shownColumns(size);
    if (columns < kScreenColumns) {
        shown += ", columns " + rowsText(fitted.firstColumn_, fitted.firstColumn_ + columns - 1);
    }
    items.push_back(shown);
    const std::string left =
        window_.left != 1 ? " --left " + std::to_string(window_.left) : std::string();
    if (window_.rows < kBoardRows) {
        items.push_back("board: the last screen, rows " + rowsText(window_.top, window_.lastRow()) +
                        " and a blank row 24" + (left.empty() ? "" : "," + left));
    } else {
        items.push_back("board: --top " + std::to_string(window_.top) + left);
    }
    std::string keys = board_ ? "b picture" : "b board";
    keys += marks_ ? ", m unmark, q ends" : ", m losses, q ends";
    items.push_back(keys);
    if (window_.rows < kBoardRows) {
        items.push_back("(the cursor ended on row 25, so taking the screen back scrolled it once)");
    }
    if (!credit_.empty()) items.push_back(credit_);
    return items;
}

std::string PictureView::status(TerminalSize size) const {
    if (besideWindow(size)) return {};
    // The rows shown and the board's window always; then each item that
    // fits whole, the keys' reminder first; the credit takes what room is
    // left.
    const std::vector<std::string> items = statusItems(size);
    const auto room = static_cast<std::size_t>(std::max(size.columns - 1, 0));
    constexpr std::string_view kBar = " | ";
    constexpr std::size_t kShortestCredit = 8;
    std::string text = " " + items[0] + std::string(kBar) + items[1];
    // An item that does not fit is passed over, and a shorter one after it may still be added.
    for (std::size_t at = 2; at < items.size(); ++at) {
        const bool credit = !credit_.empty() && at + 1 == items.size();
        // The credit may be cut, but only if 8 characters of room remain after the bar. With room
        // 79 and 60 characters of text, the bar makes 63 and the credit gets up to 16.
        if (credit && text.size() + kBar.size() + kShortestCredit <= room) {
            text += kBar;
            text += items[at].substr(0, room - text.size());
        } else if (!credit && text.size() + kBar.size() + items[at].size() <= room) {
            text += kBar;
            text += items[at];
        }
    }
    return text;
}

PictureView::Outcome PictureView::press(Key key, TerminalSize size) {
    // The terminal may have been resized since the last key, and frame() does not store its fitted
    // position, so the move must start from what is on the screen.
    clamp(size);
    const std::size_t page = shownLines(size);
    switch (key.action) {
        case KeyAction::Up:
            if (firstLine_ > 0) --firstLine_;
            break;
        case KeyAction::Down: ++firstLine_; break;
        // The index is unsigned, so the step is limited to what is left above.
        case KeyAction::PageUp: firstLine_ -= std::min(firstLine_, page); break;
        case KeyAction::PageDown: firstLine_ += page; break;
        case KeyAction::Home: firstLine_ = 0; break;
        // Deliberately past the end, as Down, Right and the page moves may be; the clamp after the
        // switch brings the position back.
        case KeyAction::End: firstLine_ = lines_.size(); break;
        case KeyAction::Left:
            if (firstColumn_ > 1) --firstColumn_;
            break;
        case KeyAction::Right: ++firstColumn_; break;
        case KeyAction::Enter:
        case KeyAction::EraseLine: return Outcome::Ended;  // Enter, Esc
        case KeyAction::Break: return Outcome::Interrupted;
        case KeyAction::Type:
            if (key.character == 'q' || key.character == 'Q') return Outcome::Ended;
            // Switching the board can change the number of lines, which that same clamp also
            // allows for.
            if (key.character == 'b' || key.character == 'B') board_ = !board_;
            if (key.character == 'm' || key.character == 'M') marks_ = !marks_;
            if (key.character == ' ') firstLine_ += page;
            break;
        default: break;
    }
    clamp(size);
    return Outcome::Going;
}

}  // namespace karvelo
