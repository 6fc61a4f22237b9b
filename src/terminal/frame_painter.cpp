#include "terminal/frame_painter.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace karvelo {

namespace {

// A cell that the terminal may show anything in: it looks like no cell that
// a frame holds, so it is always written.
constexpr FrameCell kUnknownCell{U'\0', {}};

// How many more cells of a row a shift of its rest must put in their place
// before moving them is worth working out.
constexpr int kShiftWorth = 4;

bool isBlank(const FrameCell& cell) {
    return cell.glyph == U' ' && !cell.style.reverse;
}

bool rowsLookAlike(std::span<const FrameCell> a, std::span<const FrameCell> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), looksAlike);
}

bool blankRow(std::span<const FrameCell> row) {
    return std::all_of(row.begin(), row.end(), isBlank);
}

// A hash of what a row looks like, so that rows can be matched quickly when
// looking for a scroll; equal rows hash alike.
std::uint64_t rowHash(std::span<const FrameCell> row) {
    std::uint64_t hash = 14695981039346656037u;
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211u;
    };
    for (const FrameCell& cell : row) {
        const CellStyle& style = cell.style;
        mix(static_cast<std::uint16_t>(style.background));
        if (isBlank(cell)) continue;
        mix(cell.glyph);
        mix(static_cast<std::uint16_t>(style.foreground));
        mix(static_cast<std::uint64_t>(style.bold) | static_cast<std::uint64_t>(style.dim) << 1 |
            static_cast<std::uint64_t>(style.blink) << 2 |
            static_cast<std::uint64_t>(style.reverse) << 3);
    }
    return hash;
}

// The background most of a frame's blanks have: the one to clear with.
short commonBlankBackground(const Frame& frame) {
    std::array<int, 17> counts{};  // -1 to 15
    for (int row = 0; row < frame.rows(); ++row) {
        for (const FrameCell& cell : frame.row(row)) {
            if (isBlank(cell) && cell.style.background >= -1 && cell.style.background < 16) {
                ++counts[static_cast<std::size_t>(cell.style.background + 1)];
            }
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    return static_cast<short>(most - counts.begin() - 1);
}

// The shortest of the ways that the terminal has (the empty ones it lacks),
// the first of equals; empty when it has none.
std::string shortest(std::initializer_list<std::string> choices) {
    const std::string* best = nullptr;
    for (const std::string& choice : choices) {
        if (choice.empty()) continue;
        if (best == nullptr || choice.size() < best->size()) best = &choice;
    }
    return best != nullptr ? *best : std::string();
}

// The numbers of an SGR sequence (CSI, numbers and ';', m), or nothing
// for any other string.
std::optional<std::string_view> sgrNumbers(std::string_view sequence) {
    if (sequence.size() < 3 || !sequence.starts_with("\x1b[") || sequence.back() != 'm') {
        return std::nullopt;
    }
    const std::string_view numbers = sequence.substr(2, sequence.size() - 3);
    const bool plain = std::all_of(numbers.begin(), numbers.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
    return plain ? std::optional(numbers) : std::nullopt;
}

// Appends an attribute's or a colour's sequence; an SGR sequence right
// after another is merged into it (ESC[7m ESC[37m as ESC[7;37m), which any
// terminal that takes such sequences reads the same.
void appendAttribute(std::string& bytes, const std::string& sequence) {
    const std::optional<std::string_view> added = sgrNumbers(sequence);
    std::size_t start = bytes.size();
    if (added && !bytes.empty() && bytes.back() == 'm') {
        start = bytes.size() - 1;
        while (start > 0 &&
               ((bytes[start - 1] >= '0' && bytes[start - 1] <= '9') || bytes[start - 1] == ';')) {
            --start;
        }
    }
    if (!added || start < 2 || bytes.compare(start - 2, 2, "\x1b[") != 0) {
        bytes += sequence;
        return;
    }
    bytes.pop_back();
    if (bytes.size() == start) bytes += '0';
    bytes += ';';
    if (added->empty()) {
        bytes += '0';
    } else {
        bytes += *added;
    }
    bytes += 'm';
}

}  // namespace

bool looksAlike(const FrameCell& a, const FrameCell& b) {
    if (isBlank(a) && isBlank(b)) return a.style.background == b.style.background;
    return a == b;
}

// One way from the frame shown to the frame wanted: its bytes, and the
// terminal as they leave it.
struct FramePainter::Painting {
    std::string bytes;
    Frame frame;
    Pen pen;
    std::optional<CursorVisibility> visibility;
};

FramePainter::FramePainter(TerminalStrings strings) : strings_(std::move(strings)) {}

void FramePainter::forget() {
    shown_ = Frame();
    pen_ = Pen();
    visibility_.reset();
}

// A reversed cell in two colours of the terminal's shows as those colours
// the other way round, which needs no reverse attribute and so no reset
// where the reverse ends. Bold, dim and blink cells keep their reverse: on
// some terminals bold or dim changes the text's colour, not the cell's.
Frame FramePainter::withoutReverse(const Frame& wanted) const {
    Frame frame = wanted;
    const auto known = [](short colour) { return colour >= 0 && colour < 16; };
    for (int row = 0; row < frame.rows(); ++row) {
        for (FrameCell& cell : frame.row(row)) {
            CellStyle& style = cell.style;
            if (!style.reverse || style.bold || style.dim || style.blink ||
                !known(style.foreground) || !known(style.background) ||
                strings_.foreground[static_cast<std::size_t>(style.background)].empty() ||
                strings_.background[static_cast<std::size_t>(style.foreground)].empty()) {
                continue;
            }
            std::swap(style.foreground, style.background);
            style.reverse = false;
        }
    }
    return frame;
}

std::string FramePainter::paint(const Frame& asked) {
    const Frame wanted = withoutReverse(asked);
    const bool sameSize = shown_.rows() == wanted.rows() && shown_.columns() == wanted.columns();
    if (sameSize && shown_ == wanted) return {};
    std::string bytes;
    if (!sameSize) {
        // Whatever the terminal shows is drawn over, from a known state:
        // the scrolling region the whole screen.
        if (strings_.scrollRegion && wanted.rows() > 0) {
            bytes = strings_.scrollRegion(0, wanted.rows() - 1);
        }
        pen_.row = -1;
    }
    Painting best = sameSize ? changedCells(wanted) : clearedFirst(wanted);
    // Other ways are worth trying only when cells changed, not the cursor.
    bool cellsChanged = false;
    for (int row = 0; sameSize && !cellsChanged && row < wanted.rows(); ++row) {
        cellsChanged = !rowsLookAlike(shown_.row(row), wanted.row(row));
    }
    if (cellsChanged) {
        Painting cleared = clearedFirst(wanted);
        if (cleared.bytes.size() < best.bytes.size()) best = std::move(cleared);
        if (std::optional<Painting> scrolled = scrolledFirst(wanted)) {
            if (scrolled->bytes.size() < best.bytes.size()) best = std::move(*scrolled);
        }
    }
    shown_ = std::move(best.frame);
    pen_ = best.pen;
    visibility_ = best.visibility;
    return bytes + best.bytes;
}

bool FramePainter::rowChanged(const Frame& wanted, int row) const {
    if (shown_.rows() != wanted.rows() || shown_.columns() != wanted.columns()) return false;
    if (row < 0 || row >= wanted.rows()) return false;
    return !rowsLookAlike(shown_.row(row), wanted.row(row));
}

FramePainter::Painting FramePainter::changedCells(const Frame& wanted) const {
    Painting painting{{}, shown_, pen_, visibility_};
    drawDifference(painting, wanted);
    return painting;
}

FramePainter::Painting FramePainter::clearedFirst(const Frame& wanted) const {
    Painting painting{{}, {}, pen_, visibility_};
    if (strings_.clearScreen.empty()) {
        painting.frame = Frame(wanted.rows(), wanted.columns(), kUnknownCell);
    } else {
        CellStyle background;
        background.background = commonBlankBackground(wanted);
        if (strings_.backColourErase || background.background < 0) {
            usePen(painting, background, true);
        }
        painting.bytes += strings_.clearScreen;
        painting.pen.row = 0;
        painting.pen.column = 0;
        painting.frame = Frame(wanted.rows(), wanted.columns(), erasedCell(painting.pen));
    }
    painting.frame.cursor = {};
    drawDifference(painting, wanted);
    return painting;
}

// A move of the rows `top` to `bottom` by `shift` rows, up (or down for a
// negative shift): the rows it leaves in that part are blank.
struct FramePainter::Scroll {
    int top = 0;
    int bottom = 0;
    int shift = 0;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};

// The rows of the frame shown that the wanted frame holds higher up or lower
// down, moved there by the terminal's scrolling before the difference is
// drawn: the shift that brings the most rows to their place, over the part
// of the screen those rows span or over the rows down to the last changed
// one, whichever costs the fewest bytes. Rows outside that part stay where
// they are, so that a fixed row (the screen's row 25, a view's status line)
// is not drawn again.
std::optional<FramePainter::Painting> FramePainter::scrolledFirst(const Frame& wanted) const {
    const int rows = wanted.rows();
    if (rows < 3) return std::nullopt;
    std::vector<std::uint64_t> shownHashes;
    std::vector<std::uint64_t> wantedHashes;
    std::vector<bool> wantedBlank;
    for (int row = 0; row < rows; ++row) {
        shownHashes.push_back(rowHash(shown_.row(row)));
        wantedHashes.push_back(rowHash(wanted.row(row)));
        wantedBlank.push_back(blankRow(wanted.row(row)));
    }
    // Each shift's score is the number of rows it brings to their place
    // that are neither blank nor there already; the smaller shift wins a
    // tie, up before down. The part it moves spans every row it brings, the
    // blank ones too.
    Scroll best;
    int bestScore = 0;
    for (int distance = 1; distance + 1 < rows; ++distance) {
        for (const int shift : {distance, -distance}) {
            int score = 0;
            int first = rows;
            int last = -1;
            for (int row = std::max(0, -shift); row < rows && row + shift < rows; ++row) {
                const auto at = static_cast<std::size_t>(row);
                if (wantedHashes[at] != shownHashes[at + static_cast<std::size_t>(shift)]) {
                    continue;
                }
                first = std::min(first, row);
                last = row;
                if (!wantedBlank[at] && !rowsLookAlike(shown_.row(row), wanted.row(row))) ++score;
            }
            if (score > bestScore) {
                bestScore = score;
                best = shift > 0 ? Scroll{first, last + shift, shift}
                                 : Scroll{first + shift, last, shift};
            }
        }
    }
    if (bestScore == 0) return std::nullopt;

    int lastChanged = rows - 1;
    while (lastChanged > 0 && rowsLookAlike(shown_.row(lastChanged), wanted.row(lastChanged))) {
        --lastChanged;
    }
    std::vector<Scroll> scrolls{best};
    const Scroll toLastChanged{0, std::max(lastChanged, best.bottom), best.shift};
    if (!(toLastChanged == best)) scrolls.push_back(toLastChanged);

    std::optional<Painting> shortestWay;
    for (const Scroll& scroll : scrolls) {
        for (const bool byLines : {false, true}) {
            std::optional<Painting> way = scrolled(wanted, scroll, byLines);
            if (way && (!shortestWay || way->bytes.size() < shortestWay->bytes.size())) {
                shortestWay = std::move(way);
            }
        }
    }
    return shortestWay;
}

// The painting that scrolls first, then draws the difference: in a
// scrolling region (none where the part is the whole screen), or, `byLines`,
// as lines deleted where the rows leave and inserted where they come, which
// leaves the rows below the part where they were. Setting a region sends the
// cursor home on most terminals. Nothing when the terminal has no such way.
std::optional<FramePainter::Painting> FramePainter::scrolled(const Frame& wanted,
                                                             const Scroll& scroll,
                                                             bool byLines) const {
    const int rows = wanted.rows();
    const bool up = scroll.shift > 0;
    const int count = up ? scroll.shift : -scroll.shift;
    if (scroll.bottom - scroll.top < count) return std::nullopt;
    const auto repeated = [count](const std::string& one,
                                  const std::function<std::string(int)>& many) {
        std::string oneByOne;
        if (!one.empty()) {
            for (int i = 0; i < count; ++i) oneByOne += one;
        }
        return shortest({oneByOne, many && count > 1 ? many(count) : ""});
    };
    Painting painting{{}, shown_, pen_, visibility_};
    if (strings_.backColourErase) {
        // The rows the scroll leaves are erased in the current background:
        // the one most of the wanted rows there have as blanks.
        const int first = up ? scroll.bottom - count + 1 : scroll.top;
        Frame incoming(count, wanted.columns());
        for (int row = 0; row < count; ++row) {
            const std::span<const FrameCell> cells = wanted.row(first + row);
            std::copy(cells.begin(), cells.end(), incoming.row(row).begin());
        }
        CellStyle background;
        background.background = commonBlankBackground(incoming);
        if (background.background >= 0 &&
            (!painting.pen.style || painting.pen.style->background != background.background)) {
            usePen(painting, background, true);
        }
    }
    if (byLines) {
        const std::string deleted = repeated(strings_.deleteLine, strings_.deleteLines);
        const std::string inserted = repeated(strings_.insertLine, strings_.insertLines);
        // Up: lines are deleted at the top of the part and inserted below
        // it; down: deleted below the part, then inserted at its top. Where
        // the part reaches the last row, the deleting (up) or the inserting
        // (down) alone does it.
        const bool toEnd = scroll.bottom == rows - 1;
        const bool deleting = up || !toEnd;
        const bool inserting = !up || !toEnd;
        if ((deleting && deleted.empty()) || (inserting && inserted.empty())) return std::nullopt;
        if (deleting) {
            moveTo(painting, up ? scroll.top : scroll.bottom - count + 1, 0);
            painting.bytes += deleted;
        }
        if (inserting) {
            moveTo(painting, up ? scroll.bottom - count + 1 : scroll.top, 0);
            painting.bytes += inserted;
        }
    } else {
        const bool region = scroll.top > 0 || scroll.bottom < rows - 1;
        const std::string moves = up ? repeated(strings_.scrollUp, strings_.scrollUpBy)
                                     : repeated(strings_.scrollDown, strings_.scrollDownBy);
        if (moves.empty() || (region && !strings_.scrollRegion)) return std::nullopt;
        if (region) {
            painting.bytes += strings_.scrollRegion(scroll.top, scroll.bottom);
            painting.pen.row = -1;
        }
        moveTo(painting, up ? scroll.bottom : scroll.top, 0);
        painting.bytes += moves;
        if (region) {
            painting.bytes += strings_.scrollRegion(0, rows - 1);
            painting.pen.row = -1;
        }
    }
    const FrameCell erased = erasedCell(painting.pen);
    for (int step = 0; step <= scroll.bottom - scroll.top; ++step) {
        const int row = up ? scroll.top + step : scroll.bottom - step;
        const int source = row + scroll.shift;
        const std::span<FrameCell> target = painting.frame.row(row);
        if (source >= scroll.top && source <= scroll.bottom) {
            const std::span<const FrameCell> from = shown_.row(source);
            std::copy(from.begin(), from.end(), target.begin());
        } else {
            std::fill(target.begin(), target.end(), erased);
        }
    }
    drawDifference(painting, wanted);
    return painting;
}

void FramePainter::drawDifference(Painting& painting, const Frame& wanted) const {
    for (int row = 0; row < wanted.rows(); ++row) drawRow(painting, wanted, row);
    placeCursor(painting, wanted);
}

// The changed cells of one row; first, where the row's rest moved right or
// left by a few cells (a figure before it grew or shrank, as on a status
// line) and that is shorter, blanks inserted or cells deleted to move it.
void FramePainter::drawRow(Painting& painting, const Frame& wanted, int row) const {
    const int columns = wanted.columns();
    const std::span<const FrameCell> want = wanted.row(row);
    int first = 0;
    while (first < columns && looksAlike(painting.frame.at(row, first), want[first])) ++first;
    const bool lastRowWraps =
        row == wanted.rows() - 1 && strings_.autoMargins && !strings_.newlineGlitch;
    if (first == columns || !strings_.insertCharacters || !strings_.deleteCharacters ||
        lastRowWraps) {
        drawCells(painting, wanted, row);
        return;
    }
    // The shift that puts the most cells of the rest in their place, if it
    // puts more there than staying does.
    const FrameCell erased = erasedCell(painting.pen);
    const auto inPlace = [&](int shift) {
        int count = 0;
        for (int column = first; column < columns; ++column) {
            const int from = column - shift;
            const FrameCell& cell =
                from >= first && from < columns ? painting.frame.at(row, from) : erased;
            if (looksAlike(cell, want[static_cast<std::size_t>(column)])) ++count;
        }
        return count;
    };
    int bestShift = 0;
    int bestCount = inPlace(0) + kShiftWorth;
    for (const int shift : {1, -1, 2, -2, 3, -3}) {
        if (const int count = inPlace(shift); count > bestCount) {
            bestShift = shift;
            bestCount = count;
        }
    }
    if (bestShift == 0) {
        drawCells(painting, wanted, row);
        return;
    }
    const std::size_t mark = painting.bytes.size();
    const Pen pen = painting.pen;
    const std::vector<FrameCell> before(painting.frame.row(row).begin(),
                                        painting.frame.row(row).end());
    drawCells(painting, wanted, row);
    std::string plain = painting.bytes.substr(mark);
    const Pen plainPen = painting.pen;
    std::vector<FrameCell> plainRow(painting.frame.row(row).begin(), painting.frame.row(row).end());

    painting.bytes.resize(mark);
    painting.pen = pen;
    moveTo(painting, row, first);
    const int count = bestShift > 0 ? bestShift : -bestShift;
    painting.bytes +=
        bestShift > 0 ? strings_.insertCharacters(count) : strings_.deleteCharacters(count);
    const std::span<FrameCell> cells = painting.frame.row(row);
    for (int column = first; column < columns; ++column) {
        const int from = column - bestShift;
        cells[static_cast<std::size_t>(column)] =
            from >= first && from < columns ? before[static_cast<std::size_t>(from)] : erased;
    }
    drawCells(painting, wanted, row);
    if (painting.bytes.size() - mark <= plain.size()) return;
    painting.bytes.resize(mark);
    painting.bytes += plain;
    painting.pen = plainPen;
    std::copy(plainRow.begin(), plainRow.end(), cells.begin());
}

// The changed cells of one row: runs of them written in turn, the cursor
// moved over unchanged cells or those written again when that is shorter,
// and a blank end erased at once where the terminal can.
void FramePainter::drawCells(Painting& painting, const Frame& wanted, int row) const {
    const int columns = wanted.columns();
    const std::span<const FrameCell> want = wanted.row(row);
    const auto differs = [&](int column) {
        return !looksAlike(painting.frame.at(row, column), want[static_cast<std::size_t>(column)]);
    };
    int first = 0;
    while (first < columns && !differs(first)) ++first;
    if (first == columns) return;
    int last = columns - 1;
    while (!differs(last)) --last;

    // The blank end of the row, from `tail` on: one background, erased in
    // one sequence when that is shorter than writing its changed blanks.
    int tail = columns;
    const FrameCell& end = want[static_cast<std::size_t>(columns - 1)];
    const bool erasable = !strings_.eraseToEndOfLine.empty() && isBlank(end) &&
                          (strings_.backColourErase || end.style.background < 0);
    if (erasable) {
        tail = columns - 1;
        while (tail > 0 && looksAlike(want[static_cast<std::size_t>(tail - 1)], end)) --tail;
        tail = std::max(tail, first);
        if (tail > last || last - tail + 1 <= static_cast<int>(strings_.eraseToEndOfLine.size())) {
            tail = columns;
        }
    }

    const int written = tail < columns ? tail : last + 1;
    int column = first;
    while (column < written) {
        if (differs(column)) {
            writeCell(painting, row, column, want[static_cast<std::size_t>(column)]);
            ++column;
            continue;
        }
        int next = column;
        while (next < written && !differs(next)) ++next;
        if (next == written) break;
        if (canRewrite(painting, wanted, row, column, next)) {
            for (; column < next; ++column) {
                writeCell(painting, row, column, want[static_cast<std::size_t>(column)]);
            }
        }
        column = next;
    }
    if (tail < columns) {
        moveTo(painting, row, tail);
        usePen(painting, end.style, true);
        painting.bytes += strings_.eraseToEndOfLine;
        const FrameCell erased = erasedCell(painting.pen);
        for (int at = tail; at < columns; ++at) painting.frame.at(row, at) = erased;
    }
}

// Writing the unchanged cells `from` to `to` again is the way on when the
// cursor stands at `from`, they need no change of attributes, and their
// bytes are no more than the cursor's move over them.
bool FramePainter::canRewrite(const Painting& painting, const Frame& wanted, int row, int from,
                              int to) const {
    if (painting.pen.row != row || painting.pen.column != from || from >= to ||
        !painting.pen.style) {
        return false;
    }
    const CellStyle& pen = *painting.pen.style;
    const std::size_t limit = cheapestMove(painting.pen, row, to).size();
    std::string glyphs;
    for (int column = from; column < to; ++column) {
        const FrameCell& cell = wanted.at(row, column);
        const bool fits = isBlank(cell) ? !pen.reverse && pen.background == cell.style.background
                                        : cell.style == pen;
        if (!fits) return false;
        strings_.appendGlyph(glyphs, cell.glyph);
        if (glyphs.size() > limit) return false;
    }
    return true;
}

void FramePainter::writeCell(Painting& painting, int row, int column, const FrameCell& cell) const {
    const bool lastCell =
        row == painting.frame.rows() - 1 && column == painting.frame.columns() - 1;
    // A terminal that wraps at once would scroll: its last cell is left.
    if (lastCell && strings_.autoMargins && !strings_.newlineGlitch) return;
    moveTo(painting, row, column);
    usePen(painting, cell.style, isBlank(cell));
    strings_.appendGlyph(painting.bytes, cell.glyph);
    painting.frame.at(row, column) = cell;
    if (column + 1 < painting.frame.columns()) {
        painting.pen.column = column + 1;
    } else {
        // At the right margin the cursor waits to wrap, or has wrapped.
        painting.pen.row = -1;
    }
}

// The shortest way there: the cursor addressed (or sent home), or, from a
// known place, a move to the row (by rows down or up, or to the row alone)
// then along it, each by the shortest of the terminal's moves.
std::string FramePainter::cheapestMove(const Pen& pen, int row, int column) const {
    std::string best = strings_.moveTo(row, column);
    if (row == 0 && column == 0) best = shortest({best, strings_.home});
    if (pen.row < 0 || pen.column < 0) return best;
    std::string vertical;
    if (row != pen.row) {
        const std::string& step = row > pen.row ? strings_.lineDown : strings_.lineUp;
        const auto rows = static_cast<std::size_t>(row > pen.row ? row - pen.row : pen.row - row);
        std::string steps;
        if (!step.empty() && rows * step.size() < best.size()) {
            for (std::size_t i = 0; i < rows; ++i) steps += step;
        }
        vertical = shortest({steps, strings_.moveToRow ? strings_.moveToRow(row) : ""});
        if (vertical.empty()) return best;
    }
    std::string horizontal;
    if (column != pen.column) {
        const bool right = static_cast<bool>(strings_.moveRight);
        horizontal = shortest({
            column == 0 ? strings_.carriageReturn : "",
            strings_.moveToColumn ? strings_.moveToColumn(column) : "",
            column > pen.column && right ? strings_.moveRight(column - pen.column) : "",
            column > 0 && right && !strings_.carriageReturn.empty()
                ? strings_.carriageReturn + strings_.moveRight(column)
                : "",
        });
        if (horizontal.empty()) return best;
    }
    if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
    return best;
}

void FramePainter::moveTo(Painting& painting, int row, int column) const {
    if (painting.pen.row == row && painting.pen.column == column) return;
    painting.bytes += cheapestMove(painting.pen, row, column);
    painting.pen.row = row;
    painting.pen.column = column;
}

// Brings the attributes and colours to `style`; for a blank only its
// background (and no reverse) matters. Attributes are turned off only by
// resetting them all.
void FramePainter::usePen(Painting& painting, const CellStyle& style, bool backgroundOnly) const {
    const std::optional<CellStyle>& current = painting.pen.style;
    bool reset = !current;
    if (current) {
        const CellStyle& now = *current;
        reset = now.reverse && !style.reverse;
        reset = reset || (style.background < 0 && now.background >= 0);
        if (!backgroundOnly) {
            reset = reset || (now.bold && !style.bold) || (now.dim && !style.dim) ||
                    (now.blink && !style.blink) || (style.foreground < 0 && now.foreground >= 0);
        }
    }
    CellStyle now = reset ? CellStyle{} : *current;
    if (reset) appendAttribute(painting.bytes, strings_.resetAttributes);
    if (!backgroundOnly) {
        const auto turnOn = [&painting](bool wanted, bool& on, const std::string& bytes) {
            if (wanted && !on) {
                appendAttribute(painting.bytes, bytes);
                on = true;
            }
        };
        turnOn(style.bold, now.bold, strings_.bold);
        turnOn(style.dim, now.dim, strings_.dim);
        turnOn(style.blink, now.blink, strings_.blink);
        turnOn(style.reverse, now.reverse, strings_.reverse);
        if (style.foreground >= 0 && style.foreground < 16 && style.foreground != now.foreground) {
            appendAttribute(painting.bytes,
                            strings_.foreground[static_cast<std::size_t>(style.foreground)]);
            now.foreground = style.foreground;
        }
    }
    if (style.background >= 0 && style.background < 16 && style.background != now.background) {
        appendAttribute(painting.bytes,
                        strings_.background[static_cast<std::size_t>(style.background)]);
        now.background = style.background;
    }
    painting.pen.style = now;
}

// The cursor to its place, over the cells before it on its row by writing
// them again when that is shorter, and shown as the frame wants it.
void FramePainter::placeCursor(Painting& painting, const Frame& wanted) const {
    const FrameCursor& cursor = wanted.cursor;
    const bool inside = cursor.row >= 0 && cursor.row < painting.frame.rows() &&
                        cursor.column >= 0 && cursor.column < painting.frame.columns();
    const CursorVisibility visibility = inside ? cursor.visibility : CursorVisibility::Hidden;
    if (visibility != CursorVisibility::Hidden) {
        if (canRewrite(painting, wanted, cursor.row, painting.pen.column, cursor.column)) {
            for (int column = painting.pen.column; column < cursor.column; ++column) {
                writeCell(painting, cursor.row, column, wanted.at(cursor.row, column));
            }
        }
        moveTo(painting, cursor.row, cursor.column);
    }
    if (painting.visibility != visibility) {
        switch (visibility) {
            case CursorVisibility::Hidden: painting.bytes += strings_.cursorHidden; break;
            case CursorVisibility::Normal: painting.bytes += strings_.cursorNormal; break;
            case CursorVisibility::VeryVisible:
                // On some terminals the very visible cursor is a change of
                // shape alone: a hidden cursor is shown first.
                if (painting.visibility != CursorVisibility::Normal) {
                    painting.bytes += strings_.cursorNormal;
                }
                painting.bytes += strings_.cursorVeryVisible;
                break;
        }
        painting.visibility = visibility;
    }
    painting.frame.cursor = cursor;
}

FrameCell FramePainter::erasedCell(const Pen& pen) const {
    if (!strings_.backColourErase) return FrameCell{U' ', {}};
    if (!pen.style) return kUnknownCell;
    CellStyle style;
    style.background = pen.style->background;
    return FrameCell{U' ', style};
}

}  // namespace karvelo
