/*
 * Turns the state of a window pick into what the terminal shows: a slice of the picture's lines
 * and columns, and a status. Each layout starts from the scroll position of the one before and
 * moves it only as far as the window requires, so the picture stays still while the window moves
 * inside the slice. The status items are drawn into a panel beside the window when the terminal
 * has no lines to spare, and otherwise joined into one status line.
 */
#include "forms/pick_view.h"

#include <algorithm>

#include "convert/tile_writer.h"
#include "forms/window_marks.h"

namespace karvelo {

namespace {

std::string rowsText(std::int64_t first, std::int64_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::vector<std::string> pickStatusItems(const WindowPick& pick, const PictureLabels& labels) {
    std::vector<std::string> items;
    if (const auto& typed = pick.typedRow()) items.push_back("go to row: " + *typed + "_");
    const BoardWindow window = pick.window();
    const std::string options = pick.options();
    const std::string rows =
        "rows " + rowsText(window.top, window.lastRow()) + " of " + std::to_string(pick.height());
    const bool chosen = pick.choice().top.has_value();
    if (chosen) {
        items.push_back(options);
        items.push_back(rows);
    } else {
        items.push_back(options.empty() ? "no --top" : options + ", no --top");
        items.push_back("the last screen: " + rows);
    }
    std::string keys = "Enter writes, q quits, ";
    keys += pick.showsBoard() ? "b picture" : "b board";
    keys += pick.marksLosses() ? ", m unmark" : ", m losses";
    items.push_back(keys);
    if (!chosen && window.rows < kBoardRows) {
        items.push_back("and a blank row before row " + std::to_string(window.lastRow()) +
                        ": the cursor ended on row 25, so the screen scrolled once as it was "
                        "taken back");
    }
    if (!labels.title.empty()) items.push_back(labels.title);
    // Author A and group B give "by A / B"; a group alone gives "by / B".
    if (!labels.author.empty() || !labels.group.empty()) {
        std::string by = "by";
        if (!labels.author.empty()) by += " " + labels.author;
        if (!labels.group.empty()) by += " / " + labels.group;
        items.push_back(by);
    }
    return items;
}

// The span does not own the rows, so the caller keeps them alive and in place as long as the view
// is used.
PickView::PickView(std::span<const KeptRows::Line> lines, PictureLabels labels)
    : lines_(lines), labels_(std::move(labels)) {}

void PickView::layOut(const WindowPick& pick, TerminalSize size) {
    const BoardWindow window = pick.window();
    const WindowLines view(lines_, window, pick.showsBoard(), pick.marksLosses());
    const std::size_t windowFirst = view.windowFirst();
    const std::size_t windowEnd = view.windowLast();
    const std::size_t total = view.size();
    const auto windowLines = static_cast<int>(windowEnd - windowFirst + 1);

    // Where the status goes.
    const PanelPlace place = panelPlace(window.left);
    // The panel is for a full-width terminal that just holds the window: with 25 window lines, a
    // height of 25 or 26. A taller one can give up a line for the status, and a shorter one cannot
    // show the whole window anyway.
    const bool panel = size.columns >= kScreenColumns && size.lines >= windowLines &&
                       size.lines <= windowLines + 1 && place.width >= kNarrowestPanel;
    // Without the panel one line is kept back for the status, but at least one picture line is
    // shown even at height 0 or 1.
    const auto shownCount =
        static_cast<std::size_t>(panel ? size.lines : std::max(size.lines - 1, 1));

    // The lines shown: the window's whole and the line round it where they
    // fit, else the window's whole, else its edge the last move went
    // towards.
    const std::size_t lastFirst = total > shownCount ? total - shownCount : 0;
    // Scrolls as little as possible to bring lines from..to into view; they must number at most
    // shownCount, or the unsigned subtraction wraps. With 30 lines shown, from 9 and to 35, first_
    // may be 6 to 9, and the first layout picks 8.
    const auto fitting = [&](std::size_t from, std::size_t to) {
        if (!placed_) {
            // At first the window stands in the middle of what is shown.
            const std::size_t around = (shownCount - (to - from + 1)) / 2;
            first_ = from >= around ? from - around : 0;
        }
        const std::size_t lowest = to + 1 >= shownCount ? to + 1 - shownCount : 0;
        first_ = std::clamp(first_, std::min(lowest, from), from);
    };
    if (shownCount >= static_cast<std::size_t>(windowLines) + 2) {
        fitting(windowFirst > 0 ? windowFirst - 1 : 0, windowEnd + 1);
    } else if (shownCount >= static_cast<std::size_t>(windowLines)) {
        fitting(windowFirst, windowEnd);
    } else {
        // Cannot go below zero, as fewer lines are shown here than the window has.
        first_ = pick.leansDown() ? windowEnd + 1 - shownCount : windowFirst;
    }
    // The line asked for after the window may lie past the end. With 50 lines in all and 30 shown,
    // first_ stops at 20, so the slice stays full.
    first_ = std::min(first_, lastFirst);
    placed_ = true;

    // The columns shown: the window's and its edge where they fit. Below,
    // columns are the cells' indices, from the window's first.
    const int columns = std::clamp(size.columns, 1, kScreenColumns);
    const int windowColumnFirst = cellIndexOf(window.left);
    const int windowColumnEnd = windowColumnFirst + kBoardColumns;
    const int edgeFirst = std::max(windowColumnFirst - 1, 0);
    const int edgeLast = std::min(windowColumnEnd, kScreenColumns - 1);
    if (edgeLast - edgeFirst + 1 <= columns) {
        offset_ = std::clamp(offset_, edgeLast - columns + 1, edgeFirst);
    } else {
        offset_ = windowColumnFirst;
    }
    // Keeps offset_ + columns within the row, which the dim copy and the spans below rely on, also
    // after the terminal was resized.
    offset_ = std::clamp(offset_, 0, kScreenColumns - columns);

    const std::size_t end = std::min(total, first_ + shownCount);
    cells_.assign(end - first_, {});
    shown_.assign(end - first_, {});
    for (std::size_t at = first_; at < end; ++at) {
        std::bitset<kScreenColumns> dim;
        view.draw(at, cells_[at - first_], dim);
        for (int column = 0; column < columns; ++column) {
            shown_[at - first_].dim[static_cast<std::size_t>(column)] =
                dim[static_cast<std::size_t>(offset_ + column)];
        }
    }

    const std::vector<std::string> items = pickStatusItems(pick, labels_);
    status_.clear();
    if (panel) {
        // A panel needs all the screen's columns, so offset_ is 0 here and nothing is cut off at
        // the left; status_ stays empty.
        drawPanel(cells_, shown_, place, wrappedItems(items, place.width, size.lines));
    } else {
        for (const std::string& item : items) {
            status_ += status_.empty() ? " " : " | ";
            status_ += item;
        }
        status_ = printableStatus(std::move(status_));
    }
    for (std::size_t row = 0; row < cells_.size(); ++row) {
        // These spans point into cells_, which the next layout refills, so the lines handed out
        // must be presented before layOut() runs again.
        shown_[row].cells =
            std::span(cells_[row].data() + offset_, static_cast<std::size_t>(columns));
    }
}

}  // namespace karvelo
