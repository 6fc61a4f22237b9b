/*
 * Feeds one byte stream to two console drivers and reports the first place where their results
 * part. driverDifference cuts the stream into writes and hands each to a Pair, which passes it to
 * both drivers and, when asked, compares their screens, cursors, bells and scrolled-off rows. The
 * rows kept since the last comparison are dropped once they agree, so comparisons must follow the
 * writes in order. Two closing writes then bring out state that the screens alone don't show.
 */
#include "support/driver_comparison.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/console_driver.h"
#include "console/text_screen.h"
#include "support/reference_console_driver.h"

namespace karvelo::testing {

namespace {

constexpr std::size_t kRowBytes = sizeof(ScreenCell) * kScreenColumns;

// Rows are compared whole: each row's 80 cells lie together.
const ScreenCell* rowOf(const TextScreen& screen, int row) {
    return &screen.cell(row, 1);
}

std::string position(int row, int column) {
    return std::to_string(row) + "," + std::to_string(column);
}

// The rows a driver scrolled off the top, in order.
class RowsKept final : public ScrolledRows {
public:
    // Copies the cells, so the row stays as it was when it left the screen, whatever is drawn
    // later.
    void rowScrolledOff(std::span<const ScreenCell, kScreenColumns> cells) override {
        rows_.insert(rows_.end(), cells.begin(), cells.end());
    }
    std::size_t count() const { return rows_.size() / kScreenColumns; }
    // The pointer holds only until the next row is added or the rows are cleared, as either may
    // invalidate it.
    const ScreenCell* row(std::size_t index) const { return &rows_[index * kScreenColumns]; }
    void clear() { rows_.clear(); }

private:
    std::vector<ScreenCell> rows_;
};

// Member order matters here: the screens are declared ahead of the drivers because each driver is
// constructed on its screen. Both drivers get the same settings and the same writes, so a
// difference comes from the drivers themselves.
class Pair {
public:
    explicit Pair(bool lineFeedReturns) : driver_(screen_), reference_(referenceScreen_) {
        driver_.setScrolledRows(&kept_);
        reference_.setScrolledRows(&referenceKept_);
        driver_.setLineFeedReturns(lineFeedReturns);
        reference_.setLineFeedReturns(lineFeedReturns);
    }

    // Writes one piece to both.
    void write(std::span<const std::uint8_t> bytes, bool cooked) {
        if (cooked) {
            driver_.writeCooked(bytes);
            reference_.writeCooked(bytes);
        } else {
            driver_.writeDirect(bytes);
            reference_.writeDirect(bytes);
        }
    }

    // "" or the first difference since the last comparison.
    std::string compare(std::string_view what) {
        const std::string where = std::string(" after ") + std::string(what);
        for (int row = 1; row <= kScreenRows; ++row) {
            const ScreenCell* cells = rowOf(screen_, row);
            const ScreenCell* expected = rowOf(referenceScreen_, row);
            if (std::memcmp(cells, expected, kRowBytes) != 0) {
                // This search has no bound of its own. It ends inside the row because memcmp has
                // just found a difference there, which relies on the cell's == covering all of its
                // bytes.
                int column = 0;
                while (cells[column] == expected[column]) ++column;
                return "cell " + position(row, column + 1) + " holds " +
                       std::to_string(cells[column].character) + "/" +
                       std::to_string(cells[column].attribute) + ", the reference " +
                       std::to_string(expected[column].character) + "/" +
                       std::to_string(expected[column].attribute) + where;
            }
        }
        const DisplayCursor& cursor = screen_.displayCursor();
        const DisplayCursor& expectedCursor = referenceScreen_.displayCursor();
        if (cursor.row != expectedCursor.row || cursor.column != expectedCursor.column ||
            cursor.shape != expectedCursor.shape) {
            // When the shapes alone differ, the two positions in this text are equal.
            return "cursor " + position(cursor.row, cursor.column) + ", the reference " +
                   position(expectedCursor.row, expectedCursor.column) + where;
        }
        if (screen_.bellCount() != referenceScreen_.bellCount()) {
            return "bells " + std::to_string(screen_.bellCount()) + ", the reference " +
                   std::to_string(referenceScreen_.bellCount()) + where;
        }
        // Equal counts come first, as the loop below uses one index for both lists.
        if (kept_.count() != referenceKept_.count()) {
            return std::to_string(kept_.count()) + " rows scrolled off, the reference " +
                   std::to_string(referenceKept_.count()) + where;
        }
        for (std::size_t row = 0; row < kept_.count(); ++row) {
            if (std::memcmp(kept_.row(row), referenceKept_.row(row), kRowBytes) != 0) {
                return "row " + std::to_string(row + 1) + " of those scrolled off differs" + where;
            }
        }
        // Reached only when everything agrees. Without this, rows already compared would be
        // compared again each time and pile up over a long stream.
        kept_.clear();
        referenceKept_.clear();
        return {};
    }

private:
    TextScreen screen_;
    TextScreen referenceScreen_;
    ConsoleDriver driver_;
    ReferenceConsoleDriver reference_;
    RowsKept kept_;
    RowsKept referenceKept_;
};

// Closes whatever the stream left open (a quoted string of either kind, a
// sequence, an escape) in ways that show the parameters it held, then draws
// in the driver's attribute.
constexpr std::string_view kProbe = "\"'7;9HZ\x1b[2;3mY\x1b[uX\tW";
// Clears the screen to the driver's attribute.
constexpr std::string_view kClear = "\x1b[2J";

}  // namespace

std::string driverDifference(std::span<const std::uint8_t> bytes, WritePlan plan) {
    Pair pair(plan.lineFeedReturns);
    // A piece of 0 would never move the loop forward, so it counts as 1.
    const std::size_t piece = std::max<std::size_t>(plan.piece, 1);
    std::size_t index = 0;
    // Zero is raised to 1 here too, since it divides the write number below.
    const std::size_t every = std::max<std::size_t>(plan.compareEvery, 1);
    for (std::size_t at = 0; at < bytes.size(); at += piece, ++index) {
        const auto write = bytes.subspan(at, std::min(piece, bytes.size() - at));
        // The pattern repeats every four writes: 0x5 makes writes 0, 2, 4 and 6 cooked and 1, 3, 5
        // and 7 direct.
        pair.write(write, (plan.cookedPattern & (1u << (index % 4))) != 0);
        // The last write is compared even when it falls between steps: five writes with
        // compareEvery 3 are compared after the third and the fifth.
        if ((index + 1) % every != 0 && at + piece < bytes.size()) continue;
        std::string difference = pair.compare("the write at byte " + std::to_string(at));
        if (!difference.empty()) return difference;
    }
    pair.write(std::span(reinterpret_cast<const std::uint8_t*>(kProbe.data()), kProbe.size()),
               true);
    if (std::string difference = pair.compare("the closing probe"); !difference.empty()) {
        return difference;
    }
    // The clear needs its own write and comparison, because it would wipe out the probe's cells
    // before they had been checked.
    pair.write(std::span(reinterpret_cast<const std::uint8_t*>(kClear.data()), kClear.size()),
               false);
    return pair.compare("the closing clear");
}

}  // namespace karvelo::testing
