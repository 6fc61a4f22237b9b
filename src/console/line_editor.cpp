/*
 * Each edit is a function from a line state and a key to a new state plus a report of what
 * changed; nothing is kept between calls, so the caller must store the returned state. applyKey
 * settles insert mode first, then moves the position itself or hands the work on: to putCharacters
 * for whatever adds text, to erase for whatever removes it. keyForInputByte turns a raw byte into
 * a key that can then go through applyKey.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <cstddef>

namespace karvelo {

namespace {

int lengthOf(const std::string& line) {
    return static_cast<int>(line.size());
}

// Insert has to stay out of this list: applyKey clears the mode before its switch, so the toggle
// would then turn it on every time.
bool switchesInsertOff(KeyAction action) {
    switch (action) {
        case KeyAction::Enter:
        case KeyAction::Left:
        case KeyAction::Right:
        case KeyAction::Home:
        case KeyAction::End:
        case KeyAction::WordLeft:
        case KeyAction::WordRight:
        case KeyAction::EraseToEnd:
        case KeyAction::EraseLine:
        case KeyAction::Nothing: return true;
        default: return false;
    }
}

// Skips what is not a word character, then the word itself: in "one two", position 7 or 5 goes to
// 4, and position 4 goes to 0.
int startOfWordBefore(const std::string& line, int position) {
    while (position > 0 && !isWordCharacter(static_cast<unsigned char>(line[position - 1]))) {
        --position;
    }
    while (position > 0 && isWordCharacter(static_cast<unsigned char>(line[position - 1]))) {
        --position;
    }
    return position;
}

// Leaves the current word, then the gap behind it: in "one  two", position 0 passes 3 and ends at
// 5. With no further word the result is the line's length.
int startOfNextWord(const std::string& line, int position) {
    const int length = lengthOf(line);
    while (position < length && isWordCharacter(static_cast<unsigned char>(line[position]))) {
        ++position;
    }
    while (position < length && !isWordCharacter(static_cast<unsigned char>(line[position]))) {
        ++position;
    }
    return position;
}

// Removes `count` characters at `at`; the line is drawn again from there.
LineEdit erase(LineEdit edit, int at, int count) {
    // The editing position is left alone here, so a caller that needs it moved does that before
    // the call; `at` must not lie beyond the line's end.
    edit.state.line.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
    edit.change.firstChanged = at;
    edit.change.lost = count;
    return edit;
}

}  // namespace

bool isWordCharacter(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

LineEdit putCharacters(const LineState& state, std::string_view characters) {
    LineEdit edit{state, {}};
    if (characters.empty()) return edit;
    const int length = lengthOf(state.line);
    const int count = static_cast<int>(characters.size());
    // Overwriting lengthens the line only by what reaches past its end: at position 250 of a full
    // line of 255, 5 characters are accepted, but 6 would make 256 and are refused.
    const int newLength =
        state.insertMode ? length + count : std::max(length, state.position + count);
    if (newLength > kMaxLineLength) {
        edit.change.bell = true;
        return edit;
    }
    const auto at = static_cast<std::size_t>(state.position);
    if (state.insertMode) {
        edit.state.line.insert(at, characters);
    } else {
        // With "abcde", position 3 and "XYZ", the two characters left are replaced by three,
        // giving "abcXYZ".
        edit.state.line.replace(at, std::min(characters.size(), state.line.size() - at),
                                characters);
    }
    edit.state.position = state.position + count;
    edit.change.firstChanged = state.position;
    return edit;
}

LineEdit applyKey(const LineState& state, Key key) {
    LineEdit edit{state, {}};
    if (switchesInsertOff(key.action)) edit.state.insertMode = false;
    // A reference into edit, so changes made through it are already in the copy that erase
    // receives and returns.
    LineState& next = edit.state;
    const int length = lengthOf(next.line);
    switch (key.action) {
        case KeyAction::Type: {
            const char character = static_cast<char>(key.character);
            return putCharacters(next, std::string_view(&character, 1));
        }
        case KeyAction::Enter: edit.change.finished = true; break;
        case KeyAction::Backspace:
            if (next.position > 0) {
                --next.position;
                return erase(edit, next.position, 1);
            }
            // At position 0 there is nothing to the left, so the first character goes instead:
            // "abc" becomes "bc".
            if (length > 0) return erase(edit, 0, 1);
            break;
        case KeyAction::Delete:
            if (next.position < length) return erase(edit, next.position, 1);
            break;
        case KeyAction::Tab: {
            // One to eight blanks reach the next multiple of 8: position 3 takes 5, position 8
            // takes 8. They overwrite unless insert mode is on, and from position 248 on they
            // would pass 255, so only the bell sounds.
            const std::string blanks(static_cast<std::size_t>(8 - next.position % 8), ' ');
            return putCharacters(next, blanks);
        }
        case KeyAction::Insert: next.insertMode = !next.insertMode; break;
        case KeyAction::Left:
            if (next.position > 0) --next.position;
            break;
        case KeyAction::Right:
            if (next.position < length) {
                ++next.position;
                break;
            }
            // Behind the last character, Right appends a blank and moves past it. Passing `next`,
            // not `state`, keeps insert mode switched off in the result.
            return putCharacters(next, " ");
        case KeyAction::Home: next.position = 0; break;
        case KeyAction::End: next.position = length; break;
        case KeyAction::WordLeft:
            next.position = startOfWordBefore(next.line, next.position);
            break;
        case KeyAction::WordRight: next.position = startOfNextWord(next.line, next.position); break;
        case KeyAction::EraseToEnd:
            // The line now ends at the position, so only the lost cells are redrawn: position 4 of
            // 10 reports 6 lost.
            if (next.position < length) return erase(edit, next.position, length - next.position);
            break;
        case KeyAction::EraseLine:
            next.position = 0;
            if (length > 0) return erase(edit, 0, length);
            break;
        case KeyAction::Nothing: break;
        case KeyAction::FunctionKeyLine: edit.change.toggleFunctionKeyLine = true; break;
        case KeyAction::Break:
            // The line is kept and `finished` stays false, so the caller has to test
            // breakRequested separately.
            next.position = length;
            edit.change.breakRequested = true;
            break;
        case KeyAction::Bell:
        case KeyAction::Up:
        case KeyAction::Down:
        case KeyAction::PageUp:
        case KeyAction::PageDown: edit.change.bell = true; break;
        case KeyAction::Silent: break;
    }
    return edit;
}

Key keyForInputByte(unsigned char byte) {
    switch (byte) {
        case 0: return typed(254);
        case 2: return {KeyAction::WordLeft};
        case 3: return {KeyAction::Break};
        case 5: return {KeyAction::EraseToEnd};
        case 6: return {KeyAction::WordRight};
        case 7:
        case 12:
        case 30:
        case 31: return {KeyAction::Bell};
        case 8: return {KeyAction::Backspace};
        case 9: return {KeyAction::Tab};
        // Both bytes finish a line, so a CR LF pair would finish two; the caller has to drop a 10
        // that follows a 13.
        case 10:
        case 13: return {KeyAction::Enter};
        case 11: return {KeyAction::Home};
        case 14: return {KeyAction::End};
        case 18: return {KeyAction::Insert};
        case 20: return {KeyAction::FunctionKeyLine};
        case 21:
        // Bytes are mapped one at a time, with no escape sequences: 27, "[", "A" erases the line
        // and then types "[A".
        case 27: return {KeyAction::EraseLine};
        case 28: return {KeyAction::Right};
        case 29: return {KeyAction::Left};
        default: return typed(byte);
    }
}

}  // namespace karvelo
