/*
 * Acts as a small terminal: it turns the bytes a program sends into a grid of cells that a test
 * can compare with the frame it wanted. feed decodes the bytes and passes glyphs to put, line
 * feeds to lineFeed and finished ESC[ sequences to csi, which moves the cursor, erases, shifts
 * rows or hands colours to sgr. These share the cursor, the pen (the style given to new glyphs),
 * the scrolling region and the pending wrap. differenceFrom judges by what a user would see, so
 * different byte streams with the same look count as equal.
 */
#include "support/terminal_model.h"

#include <algorithm>
#include <utility>

namespace karvelo::testing {

namespace {

// A cell as it looks: reversed in two colours (neither bold, dim nor
// blinking) it looks like those colours the other way round.
FrameCell seen(FrameCell cell) {
    // Colour 7 on 0 in reverse becomes 0 on 7 without reverse. A default colour (-1) has no known
    // counterpart to swap with, so such a cell keeps its reverse flag, as does one with bold, dim
    // or blink.
    CellStyle& style = cell.style;
    if (style.reverse && !style.bold && !style.dim && !style.blink && style.foreground >= 0 &&
        style.background >= 0) {
        std::swap(style.foreground, style.background);
        style.reverse = false;
    }
    return cell;
}

// What a user sees of a cell: a blank shows its background alone (and no
// foreground unless reversed); anything else shows its glyph and style.
bool seenAlike(const FrameCell& shown, const FrameCell& wanted) {
    const FrameCell a = seen(shown);
    const FrameCell b = seen(wanted);
    const auto blank = [](const FrameCell& cell) {
        return cell.glyph == U' ' && !cell.style.reverse;
    };
    // Two blanks differ only by background. A blank against a non-blank is a difference, even if
    // the glyph is a reversed space.
    if (blank(a) || blank(b)) {
        return blank(a) && blank(b) && a.style.background == b.style.background;
    }
    return a == b;
}

}  // namespace

// The scrolling region reaches down to the last row until ESC[r changes it.
TerminalModel::TerminalModel(int rows, int columns, bool backColourErase)
    : cells_(rows, columns), bottom_(rows - 1), backColourErase_(backColourErase) {}

// The decoder's state lives in members, so a sequence or a UTF-8 character may be split between
// calls. Control sequences are dealt with first; bytes reach the UTF-8 and control code part only
// in the Ground state.
void TerminalModel::feed(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
            case State::Escape:
                // Ground is the default way out: an escape that none of the branches know ends
                // with this one byte.
                state_ = State::Ground;
                if (byte == '[') {
                    state_ = State::Csi;
                    // There is one parameter from the start, and -1 marks it as not given. ESC[;5H
                    // therefore yields -1 and 5, and ESC[m a single -1.
                    parameters_.assign(1, -1);
                    privateMarker_ = false;
                } else if (byte == '(' || byte == ')') {
                    state_ = State::Charset;
                } else if (byte == 'M') {
                    reverseIndex();
                }
                continue;
            // The byte that names the character set is swallowed, or the B of ESC(B would show as
            // a letter.
            case State::Charset: state_ = State::Ground; continue;
            case State::Csi:
                if (byte >= '0' && byte <= '9') {
                    int& value = parameters_.back();
                    // The first digit replaces the -1 mark. The cap keeps a long run of digits
                    // from overflowing the int.
                    value = std::min((value < 0 ? 0 : value) * 10 + (byte - '0'), 9999);
                } else if (byte == ';') {
                    parameters_.push_back(-1);
                } else if (byte == '?') {
                    privateMarker_ = true;
                } else if (byte >= 0x40 && byte <= 0x7E) {
                    state_ = State::Ground;
                    csi(static_cast<char>(byte));
                }
                continue;
            case State::Ground: break;
        }
        if (utf8Left_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                utf8_ += c;
                if (--utf8Left_ == 0) {
                    // The lead byte keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4, and each
                    // further byte adds 6. E2 94 80 gives 2, then 94h, then U+2500.
                    char32_t glyph =
                        static_cast<unsigned char>(utf8_[0]) & (utf8_.size() == 2   ? 0x1F
                                                                : utf8_.size() == 3 ? 0x0F
                                                                                    : 0x07);
                    for (std::size_t i = 1; i < utf8_.size(); ++i) {
                        glyph = glyph << 6 | (static_cast<unsigned char>(utf8_[i]) & 0x3F);
                    }
                    put(glyph);
                }
                continue;
            }
            // The character broke off. It shows as one replacement glyph, and the byte that
            // interrupted it is then handled below in its own right, so an ESC here still starts a
            // sequence.
            utf8Left_ = 0;
            put(U'\uFFFD');
        }
        if (byte >= 0xC0) {
            utf8_.assign(1, c);
            utf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        } else if (byte >= 0x80) {
            // A continuation byte with no lead byte before it.
            put(U'\uFFFD');
        } else if (byte == 0x1B) {
            state_ = State::Escape;
        } else if (byte == 0x07) {
            ++bells_;
        } else if (byte == 0x08) {
            // After a glyph in the last column the cursor is still on that column, so backspace
            // goes to the one before it.
            if (column_ > 0) --column_;
            wrapPending_ = false;
        } else if (byte >= 0x0A && byte <= 0x0C) {
            // The column stays as it is; only 0Dh returns to column 0.
            lineFeed();
        } else if (byte == 0x0D) {
            column_ = 0;
            wrapPending_ = false;
        } else if (byte >= 0x20 && byte < 0x7F) {
            put(byte);
        }
    }
}

void TerminalModel::put(char32_t glyph) {
    // The wrap is put off until the next glyph. With 80 columns the 80th glyph leaves the cursor
    // at column 79 and sets the flag; the 81st moves to the next line first. This way a glyph in
    // the bottom right cell does not scroll the screen by itself.
    if (wrapPending_) {
        column_ = 0;
        lineFeed();
    }
    cells_.at(row_, column_) = FrameCell{glyph, pen_};
    if (column_ == cells_.columns() - 1) {
        wrapPending_ = true;
    } else {
        ++column_;
    }
}

void TerminalModel::lineFeed() {
    wrapPending_ = false;
    // Only the region's bottom row scrolls. Below the region the cursor moves down and stops at
    // the last row without scrolling.
    if (row_ == bottom_) {
        scrollUp(1);
    } else if (row_ < cells_.rows() - 1) {
        ++row_;
    }
}

void TerminalModel::reverseIndex() {
    wrapPending_ = false;
    // The mirror of lineFeed: the region's top row scrolls down, and above the region the cursor
    // stops at row 0.
    if (row_ == top_) {
        scrollDown(1);
    } else if (row_ > 0) {
        --row_;
    }
}

void TerminalModel::scrollUp(int count) {
    shiftRows(top_, count);
}

void TerminalModel::scrollDown(int count) {
    shiftRows(top_, -count);
}

// Rows `from` to the bottom of the scrolling region move up by `count` (down
// for a negative count); the rows they leave are erased.
void TerminalModel::shiftRows(int from, int count) {
    const int rows = bottom_ - from + 1;
    // A shift by the full height already erases every row, so larger counts add nothing.
    count = std::clamp(count, -rows, rows);
    const int step = count >= 0 ? 1 : -1;
    // The walk starts at the end the rows move towards, so each source row is read before it is
    // overwritten. For rows 0 to 4 and count 1, row 0 takes row 1 and so on, and row 4 is erased;
    // for count -1 it runs from row 4, which takes row 3, up to row 0.
    const int first = count >= 0 ? from : bottom_;
    for (int row = first; row >= from && row <= bottom_; row += step) {
        const int source = row + count;
        for (int column = 0; column < cells_.columns(); ++column) {
            cells_.at(row, column) =
                source >= from && source <= bottom_ ? cells_.at(source, column) : erased();
        }
    }
}

FrameCell TerminalModel::erased() const {
    FrameCell cell;
    // Only the pen's background carries over, as on terminals that erase with the current colour;
    // bold, reverse and the foreground do not.
    if (backColourErase_) cell.style.background = pen_.background;
    return cell;
}

void TerminalModel::eraseCells(int row, int from, int to) {
    // Both ends are inclusive and are cut to the row.
    for (int column = std::max(from, 0); column <= std::min(to, cells_.columns() - 1); ++column) {
        cells_.at(row, column) = erased();
    }
}

int TerminalModel::parameter(std::size_t index, int fallback) const {
    // An explicit 0 counts as not given, so ESC[0A moves up one row just like ESC[A.
    if (index >= parameters_.size() || parameters_[index] <= 0) return fallback;
    return parameters_[index];
}

void TerminalModel::csi(char final) {
    const int rows = cells_.rows();
    const int columns = cells_.columns();
    const int count = parameter(0, 1);
    // The same first parameter read for erasing, where 0 is a choice of its own and the default:
    // ESC[K erases from the cursor to the row's end.
    const int mode = parameters_.empty() || parameters_[0] < 0 ? 0 : parameters_[0];
    if (privateMarker_) {
        if (final == 'h' || final == 'l') {
            for (const int value : parameters_) {
                // One sequence may set several modes, as in ESC[?7;25h, so each value is looked
                // at. Modes other than 25 have no effect on the model.
                if (value == 25) cursorShown_ = final == 'h';
            }
        }
        return;
    }
    switch (final) {
        case 'H':
        case 'f':
            // Positions count from 1 in the sequence and from 0 here: ESC[5;10H goes to row 4,
            // column 9. Too large a number lands on the last row or column.
            row_ = std::clamp(parameter(0, 1) - 1, 0, rows - 1);
            column_ = std::clamp(parameter(1, 1) - 1, 0, columns - 1);
            break;
        case 'G': column_ = std::clamp(count - 1, 0, columns - 1); break;
        case 'd': row_ = std::clamp(count - 1, 0, rows - 1); break;
        // Cursor moves stop at the edges of the screen, not of the scrolling region, and do not
        // scroll.
        case 'A': row_ = std::max(row_ - count, 0); break;
        case 'B': row_ = std::min(row_ + count, rows - 1); break;
        case 'C': column_ = std::min(column_ + count, columns - 1); break;
        case 'D': column_ = std::max(column_ - count, 0); break;
        case 'K':
            if (mode == 0) eraseCells(row_, column_, columns - 1);
            if (mode == 1) eraseCells(row_, 0, column_);
            if (mode == 2) eraseCells(row_, 0, columns - 1);
            break;
        case 'J':
            // Whole rows below or above the cursor go first; the cursor's own row is erased in
            // part afterwards, with the cursor's cell included in both directions.
            for (int row = 0; row < rows; ++row) {
                if (mode == 2 || (mode == 0 && row > row_) || (mode == 1 && row < row_)) {
                    eraseCells(row, 0, columns - 1);
                }
            }
            if (mode == 0) eraseCells(row_, column_, columns - 1);
            if (mode == 1) eraseCells(row_, 0, column_);
            break;
        case 'm': sgr(); break;
        case 'r': {
            const int top = parameter(0, 1) - 1;
            // ESC[r without numbers gives the full screen. A region needs at least two rows;
            // otherwise the old one stays, yet the cursor still goes home.
            const int bottom = std::min(parameter(1, rows), rows) - 1;
            if (top < bottom) {
                top_ = top;
                bottom_ = bottom;
            }
            row_ = 0;
            column_ = 0;
            break;
        }
        case '@':
        case 'P': {
            // Blanks inserted, or cells deleted, at the cursor: the rest of
            // the row moves right or left.
            const int shift = final == '@' ? count : -count;
            // Reading from a copy lets one loop serve both directions without picking up cells it
            // has already changed.
            const Frame before = cells_;
            for (int column = column_; column < columns; ++column) {
                // With the cursor at column 10 of 80, ESC[3@ has column 13 take column 10 and
                // erases 10 to 12; ESC[2P has column 10 take column 12 and erases 78 and 79.
                const int from = column - shift;
                cells_.at(row_, column) =
                    from >= column_ && from < columns ? before.at(row_, from) : erased();
            }
            break;
        }
        case 'S': scrollUp(count); break;
        case 'T': scrollDown(count); break;
        case 'L':
        case 'M':
            // Lines inserted or deleted at the cursor's row, within the
            // scrolling region; the cursor goes to the row's start.
            if (row_ >= top_ && row_ <= bottom_) {
                // Rows above the cursor stay put, because the shift starts at its row rather than
                // at the region's top.
                shiftRows(row_, final == 'M' ? count : -count);
                column_ = 0;
            }
            break;
        default: break;
    }
    // A wrap still pending after a cursor move would send the next glyph to the wrong line. The
    // sequences with '?' have returned earlier and leave it pending.
    wrapPending_ = false;
}

void TerminalModel::sgr() {
    for (std::size_t at = 0; at < parameters_.size(); ++at) {
        // A parameter not given counts as 0, so ESC[m resets the pen.
        const int value = parameters_[at] < 0 ? 0 : parameters_[at];
        if ((value == 38 || value == 48) && at + 2 < parameters_.size() &&
            parameters_[at + 1] == 5) {
            const auto colour = static_cast<short>(parameters_[at + 2]);
            (value == 38 ? pen_.foreground : pen_.background) = colour;
            // The colour's number must not be read as a style of its own: in ESC[38;5;1m the 5
            // would set blink and the 1 bold. The loop steps past the 38 itself.
            at += 2;
            continue;
        }
        if (value == 0) pen_ = CellStyle{};
        if (value == 1) pen_.bold = true;
        if (value == 2) pen_.dim = true;
        if (value == 5) pen_.blink = true;
        if (value == 7) pen_.reverse = true;
        // One code ends both bold and dim; there is none here that ends just one of them.
        if (value == 22) pen_.bold = pen_.dim = false;
        if (value == 25) pen_.blink = false;
        if (value == 27) pen_.reverse = false;
        if (value >= 30 && value <= 37) pen_.foreground = static_cast<short>(value - 30);
        if (value == 39) pen_.foreground = -1;
        if (value >= 40 && value <= 47) pen_.background = static_cast<short>(value - 40);
        if (value == 49) pen_.background = -1;
        // The bright colours follow the first eight: 90 gives 8 and 97 gives 15.
        if (value >= 90 && value <= 97) pen_.foreground = static_cast<short>(value - 90 + 8);
        if (value >= 100 && value <= 107) pen_.background = static_cast<short>(value - 100 + 8);
    }
}

// Hands out a copy, which later calls of feed do not change.
Frame TerminalModel::screen() const {
    Frame frame = cells_;
    frame.cursor = {row_, column_,
                    cursorShown_ ? CursorVisibility::Normal : CursorVisibility::Hidden};
    return frame;
}

// Empty means alike; otherwise the text tells of the first difference, row by row from the top
// left, with the cursor looked at only once all cells agree.
std::string TerminalModel::differenceFrom(const Frame& wanted, bool withCursor) const {
    // Checked first, since the loops below use the wanted frame's indices on the model's cells.
    if (wanted.rows() != cells_.rows() || wanted.columns() != cells_.columns()) {
        return "a frame of another size";
    }
    for (int row = 0; row < wanted.rows(); ++row) {
        for (int column = 0; column < wanted.columns(); ++column) {
            const FrameCell& got = cells_.at(row, column);
            const FrameCell& want = wanted.at(row, column);
            if (seenAlike(got, want)) continue;
            const auto describe = [](const FrameCell& cell) {
                return "U+" + std::to_string(static_cast<std::uint32_t>(cell.glyph)) + " fg " +
                       std::to_string(cell.style.foreground) + " bg " +
                       std::to_string(cell.style.background) + (cell.style.bold ? " bold" : "") +
                       (cell.style.dim ? " dim" : "") + (cell.style.blink ? " blink" : "") +
                       (cell.style.reverse ? " reverse" : "");
            };
            return "cell " + std::to_string(row) + "," + std::to_string(column) + " shows " +
                   describe(got) + ", wanted " + describe(want);
        }
    }
    if (!withCursor) return {};
    // A wanted cursor outside the frame counts as hidden, since it has no place to show.
    const bool wantShown = wanted.cursor.visibility != CursorVisibility::Hidden &&
                           wanted.cursor.row >= 0 && wanted.cursor.row < wanted.rows() &&
                           wanted.cursor.column >= 0 && wanted.cursor.column < wanted.columns();
    if (wantShown != cursorShown_) return wantShown ? "the cursor is hidden" : "the cursor shows";
    // The position of a hidden cursor is not compared.
    if (wantShown && (wanted.cursor.row != row_ || wanted.cursor.column != column_)) {
        return "the cursor is at " + std::to_string(row_) + "," + std::to_string(column_) +
               ", wanted " + std::to_string(wanted.cursor.row) + "," +
               std::to_string(wanted.cursor.column);
    }
    return {};
}

}  // namespace karvelo::testing
