#include "console/line_input.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "console/cp437.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

// The rows of the screen that a line occupies. Row k holds the line's cells
// from column 1 (the first row: from the start column) to column 80. Rows are
// taken one below the other as the line grows; a row needed below row 24 (or
// below a line that starts on row 25) scrolls rows 1-24, and the line's rows
// in the region move up with them. Rows once taken stay the line's.
class LineView {
public:
    LineView(TextScreen& screen, int row, int column)
        : screen_(screen), startColumn_(column), rows_{row} {}

    // Draws the line from position `from` to its end, then `lost` blanks.
    void draw(std::string_view line, int from, int lost) {
        const int end = static_cast<int>(line.size()) + lost;
        const std::array<std::uint8_t, kScreenColumns> blanks = blankRow();
        int position = from;
        while (position < end) {
            const int index = startColumn_ - 1 + position;
            const int column = index % kScreenColumns + 1;
            const int row = rowOfSegment(index / kScreenColumns);
            const int run = std::min(end - position, kScreenColumns - column + 1);
            const int shown = std::clamp(static_cast<int>(line.size()) - position, 0, run);
            const auto* text = reinterpret_cast<const std::uint8_t*>(line.data());
            const std::uint8_t attribute = screen_.attribute();
            if (shown > 0) {
                screen_.writeCells(row, column,
                                   std::span(text + position, static_cast<std::size_t>(shown)),
                                   attribute);
            }
            if (run > shown) {
                screen_.writeCells(row, column + shown,
                                   std::span(blanks.data(), static_cast<std::size_t>(run - shown)),
                                   attribute);
            }
            position += run;
        }
    }

    // Puts the cursor on the cell of the editing position. When that cell
    // lies beyond column 80 of the line's last row, the next row is started
    // and a blank stored in its column 1, as output of a blank would do.
    void placeCursor(const LineState& state) {
        const int index = startColumn_ - 1 + state.position;
        const int segment = index / kScreenColumns;
        const int column = index % kScreenColumns + 1;
        if (segment >= count_) {
            const int row = rowOfSegment(segment);
            const auto at = static_cast<std::size_t>(state.position);
            const std::uint8_t shown =
                at < state.line.size() ? static_cast<std::uint8_t>(state.line[at]) : 32;
            screen_.setCell(row, column, {shown, screen_.attribute()});
        }
        screen_.setCursor(rowOfSegment(segment), column);
    }

private:
    static constexpr int kMaxRows = (kScreenColumns - 1 + kMaxLineLength) / kScreenColumns + 1;

    static std::array<std::uint8_t, kScreenColumns> blankRow() {
        std::array<std::uint8_t, kScreenColumns> blanks{};
        blanks.fill(32);
        return blanks;
    }

    int rowOfSegment(int segment) {
        assert(segment >= 0 && segment < kMaxRows);
        while (count_ <= segment) {
            const int last = rows_[static_cast<std::size_t>(count_ - 1)];
            if (last < kScrollRegionBottom) {
                rows_[static_cast<std::size_t>(count_)] = last + 1;
            } else {
                screen_.scrollTextRegion();
                for (int i = 0; i < count_; ++i) {
                    int& row = rows_[static_cast<std::size_t>(i)];
                    if (row <= kScrollRegionBottom) --row;
                    assert(row >= 1);
                }
                rows_[static_cast<std::size_t>(count_)] = kScrollRegionBottom;
            }
            ++count_;
        }
        return rows_[static_cast<std::size_t>(segment)];
    }

    TextScreen& screen_;
    int startColumn_;
    std::array<int, kMaxRows> rows_;
    int count_ = 1;
};

// The line as a byte stream shows it while it is edited, on a terminal that
// can move its cursor only by a backspace or by printing: a move along the
// unchanged line steps back or prints the characters passed over; a change
// goes back to the first changed character (or the cursor, if that is
// further left), prints the line again from there, covers what the line
// lost with blanks and steps back to the editing position.
class StreamEcho {
public:
    explicit StreamEcho(ConsoleOutput& output) : output_(output) {}

    void show(const std::string& line, std::size_t position) {
        if (line == shown_) {
            if (position < cursor_) {
                output_.printUnfitted(std::string(cursor_ - position, '\b'));
            } else if (position > cursor_) {
                output_.printUnfitted(std::string_view(line).substr(cursor_, position - cursor_));
            }
            cursor_ = position;
            return;
        }
        std::size_t same = 0;
        while (same < shown_.size() && same < line.size() && shown_[same] == line[same]) ++same;
        const std::size_t from = std::min(same, cursor_);
        std::string bytes(cursor_ - from, '\b');
        bytes.append(line, from);
        const std::size_t lost = shown_.size() > line.size() ? shown_.size() - line.size() : 0;
        bytes.append(lost, ' ');
        bytes.append(lost + line.size() - position, '\b');
        if (!bytes.empty()) output_.printUnfitted(bytes);
        shown_ = line;
        cursor_ = position;
    }

private:
    ConsoleOutput& output_;
    std::string shown_;
    std::size_t cursor_ = 0;
};

// One line being edited: its state, and its cells on the screen unless
// standard output is redirected.
class LineSession {
public:
    LineSession(ConsoleOutput& output, const LineInputPorts& ports)
        : output_(output), screen_(output.screen()), ports_(ports) {
        if (output_.redirected()) {
            if (ports_.echoWhileEditing) echo_.emplace(output_);
            // Redirected input is echoed as the screen would be drawn: each
            // change goes to standard output when its byte is handled.
            echoChanges_ = static_cast<bool>(ports_.readByte);
            return;
        }
        if (screen_.cursorColumn() == kLineFullColumn) {
            output_.putChar(32);
            screen_.setCursor(screen_.cursorRow(), 1);
        }
        view_.emplace(screen_, screen_.cursorRow(), screen_.cursorColumn());
        view_->placeCursor(state_);
    }

    const LineState& state() const { return state_; }

    // Takes an edit: sounds the bell, switches the function-key line, and
    // brings the screen up to date. The bell is code 7 through console
    // output, so with standard output redirected it is written there, as
    // DOS's console output wrote it.
    void commit(const LineEdit& edit) {
        state_ = edit.state;
        if (edit.change.bell) output_.putChar(7);
        if (edit.change.toggleFunctionKeyLine) {
            screen_.setFunctionKeyLine(!screen_.functionKeyLine());
        }
        if (echo_) echo_->show(state_.line, static_cast<std::size_t>(state_.position));
        if (echoChanges_ && edit.change.firstChanged) {
            echoChange(*edit.change.firstChanged, edit.change.lost);
        }
        if (!view_) return;
        if (edit.change.firstChanged) {
            view_->draw(state_.line, *edit.change.firstChanged, edit.change.lost);
        }
        view_->placeCursor(state_);
    }

    // Handles a key other than a batch of typed characters; true when the
    // line is finished.
    bool handle(Key key) {
        const LineEdit edit = applyKey(state_, key);
        commit(edit);
        if (edit.change.breakRequested) {
            hideCursor();
            printWhenRedirected();
            if (ports_.onBreak) ports_.onBreak();
            raiseError(code::kBreak);
        }
        return edit.change.finished;
    }

    // Before waiting for input: the cursor shown, the terminal up to date.
    void beforeWaiting() {
        if (view_) {
            DisplayCursor& cursor = screen_.displayCursor();
            cursor.row = screen_.cursorRow();
            cursor.column = screen_.cursorColumn();
            cursor.shape = state_.insertMode ? CursorShape::Insert : CursorShape::Normal;
        }
        if (ports_.terminal) ports_.terminal->present(screen_);
    }

    void hideCursor() {
        if (view_) screen_.displayCursor().shape = CursorShape::Hidden;
    }

    [[noreturn]] void endOfInput() {
        hideCursor();
        commit(applyKey(state_, {KeyAction::End}));
        printWhenRedirected();
        raiseError(code::kInputPastEndOfFile);
    }

    // Enter: a new line from the row of the editing position; with output
    // redirected, the line as typed and then the new line.
    void finish() {
        hideCursor();
        printWhenRedirected();
        output_.newLine();
    }

private:
    // The cells that a change rewrites on the screen, as bytes: the line
    // from the first changed position on, then a blank for each character
    // lost. Cursor moves have no bytes of their own.
    void echoChange(int from, int lost) {
        std::string bytes = state_.line.substr(static_cast<std::size_t>(from));
        bytes.append(static_cast<std::size_t>(lost), ' ');
        output_.printUnfitted(bytes);
    }

    // Keys from the keyboard with standard output redirected: the line is
    // not echoed while it is edited; it is printed as typed once it ends
    // (Enter, break or the end of input), so that the log gets each answer
    // once, and what follows it stands behind it as on the screen.
    void printWhenRedirected() {
        if (echo_) {
            echo_->show(state_.line, state_.line.size());
        } else if (!view_ && !echoChanges_) {
            output_.printUnfitted(state_.line);
        }
    }

    ConsoleOutput& output_;
    TextScreen& screen_;
    const LineInputPorts& ports_;
    LineState state_;
    std::optional<LineView> view_;
    std::optional<StreamEcho> echo_;
    bool echoChanges_ = false;
};

}  // namespace

std::optional<std::string> takeAnswer(std::string_view line) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at < line.size() && line[at] == '"') {
        const std::size_t close = line.find('"', at + 1);
        if (close == std::string_view::npos) return std::string(line.substr(at + 1));
        std::size_t behind = close + 1;
        while (behind < line.size() && isBlank(line[behind])) ++behind;
        if (behind < line.size()) return std::nullopt;
        return std::string(line.substr(at + 1, close - at - 1));
    }
    const std::size_t comma = line.find(',', at);
    if (comma != std::string_view::npos) return std::nullopt;
    std::string_view answer = line.substr(at);
    while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
    return std::string(answer);
}

LineInput::LineInput(ConsoleOutput& output, LineInputPorts ports)
    : output_(output), ports_(std::move(ports)) {}

void LineInput::readLine(std::string_view prompt, std::string& variable) {
    for (;;) {
        output_.printUnfitted(prompt);
        if (std::optional<std::string> answer = takeAnswer(editLine())) {
            variable = ports_.readByte ? std::move(*answer) : cp437ToUtf8(*answer);
            return;
        }
        output_.newLine();
        output_.printText("Redo from start", true);
    }
}

std::string LineInput::editLine() {
    LineSession session(output_, ports_);
    if (ports_.readByte) {
        for (;;) {
            session.beforeWaiting();
            // What was printed (the prompt) goes out before the wait.
            output_.flush();
            const int byte = ports_.readByte();
            session.hideCursor();
            if (byte < 0) session.endOfInput();
            if (skipLineFeed_ && byte == 10) {
                skipLineFeed_ = false;
                continue;
            }
            skipLineFeed_ = byte == 13;
            if (session.handle(keyForInputByte(static_cast<unsigned char>(byte)))) break;
        }
    } else {
        for (;;) {
            if (!ports_.terminal) session.endOfInput();
            session.beforeWaiting();
            // What was printed as bytes (the prompt, the echo) goes out
            // before the wait.
            output_.flush();
            const std::optional<Key> key = ports_.terminal->readKey(true);
            session.hideCursor();
            if (!key) session.endOfInput();
            if (key->action != KeyAction::Type) {
                if (session.handle(*key)) break;
                continue;
            }
            std::string batch(1, static_cast<char>(key->character));
            std::optional<Key> after;
            while (batch.size() < static_cast<std::size_t>(kTypeaheadBatchSize)) {
                after = ports_.terminal->readKey(false);
                if (!after) break;
                if (after->action != KeyAction::Type) break;
                batch += static_cast<char>(after->character);
                after.reset();
            }
            session.commit(putCharacters(session.state(), batch));
            if (after && session.handle(*after)) break;
        }
    }
    session.finish();
    return session.state().line;
}

}  // namespace karvelo
