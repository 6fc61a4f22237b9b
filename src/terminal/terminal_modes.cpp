/*
 * Derives sets of terminal modes by copying one termios and changing a few fields, and reworks
 * strings of bytes typed or to be written. The functions apply no modes and write nothing: callers
 * get values back. For a fatal signal, TerminalRestore composes the bytes in ordinary code when
 * the cursor's place changes, and RestoreBytes publishes them, so that the handler only reads.
 */
#include "terminal/terminal_modes.h"

#include <unistd.h>

#include <cstring>
#include <utility>

namespace karvelo {

termios drawingModes(const termios& start) {
    termios modes = start;
    // ECHONL goes too, since in canonical mode it echoes line feeds even with ECHO off.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    return modes;
}

termios commandModes(const termios& start, const termios& program) {
    termios modes = start;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    modes.c_oflag = program.c_oflag;
    return modes;
}

termios modesWithoutKeys(const termios& start, const termios& program) {
    termios modes = program;
    // Only turns ISIG on: where the start-up modes lack it, the program's own setting stands.
    modes.c_lflag |= start.c_lflag & ISIG;
    modes.c_cc[VINTR] = start.c_cc[VINTR];
    modes.c_cc[VQUIT] = start.c_cc[VQUIT];
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    return modes;
}

std::string keysTypedAhead(std::string_view queued, const termios& start) {
    const bool enterTurned = (start.c_iflag & ICRNL) != 0;
    const bool lineFeedTurned = (start.c_iflag & INLCR) != 0;
    std::string keys(queued);
    for (char& byte : keys) {
        if (byte == '\n' && enterTurned) {
            byte = '\r';
        } else if (byte == '\r' && lineFeedTurned) {
            byte = '\n';
        }
    }
    return keys;
}

std::string withoutPadding(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '$' && at + 1 < text.size() && text[at + 1] == '<') {
            const std::size_t close = text.find('>', at);
            if (close != std::string_view::npos) {
                // The loop's own step then passes the '>', so "a$<5>b" gives "ab"; a "$<" that is
                // not closed is copied as it stands.
                at = close;
                continue;
            }
        }
        bytes += text[at];
    }
    return bytes;
}

void RestoreBytes::set(std::string_view text) {
    // Only the idle buffer is written and the index is switched last: a signal in between still
    // gets the previous bytes.
    const int next = 1 - active_.load();
    const auto slot = static_cast<std::size_t>(next);
    const std::size_t n = text.size() <= bytes_[slot].size() ? text.size() : 0;
    std::memcpy(bytes_[slot].data(), text.data(), n);
    length_[slot] = n;
    active_.store(next);
}

std::string_view RestoreBytes::get() const noexcept {
    const auto slot = static_cast<std::size_t>(active_.load());
    return {bytes_[slot].data(), length_[slot]};
}

TerminalRestore::TerminalRestore(std::string reset,
                                 std::function<std::string(int row, int column)> moveTo,
                                 std::string cursorNormal)
    : reset_(std::move(reset)),
      moveTo_(std::move(moveTo)),
      cursorNormal_(std::move(cursorNormal)) {}

std::string TerminalRestore::bytesAt(int row, int column) const {
    return reset_ + (moveTo_ ? moveTo_(row, column) : std::string()) + cursorNormal_;
}

void TerminalRestore::leaveCursorAt(int row, int column) {
    // Both start at -1, so the first place given, counted from 0, is always prepared; until then
    // forSignal gives no bytes.
    if (row == row_ && column == column_) return;
    row_ = row;
    column_ = column;
    prepared_.set(bytesAt(row, column));
}

}  // namespace karvelo
