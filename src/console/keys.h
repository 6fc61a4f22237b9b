// Keys as the line editor sees them: what a key does, and for a typed key
// the code page 437 character it types. The terminal front end decodes the
// terminal's input into these; redirected standard input maps each byte.
#pragma once

#include <cstdint>

namespace karvelo {

enum class KeyAction : std::uint8_t {
    Type,             // puts `character` into the line
    Enter,            // 13: finishes the line
    Backspace,        // 8
    Delete,           // Del
    Tab,              // 9
    Insert,           // Ins, Ctrl-R: insert mode on or off
    Left,             // Ctrl-]
    Right,            // Ctrl-backslash
    Home,             // Ctrl-K
    End,              // Ctrl-N
    WordLeft,         // Ctrl-Left, Ctrl-B
    WordRight,        // Ctrl-Right, Ctrl-F
    EraseToEnd,       // Ctrl-End, Ctrl-E
    EraseLine,        // Esc, Ctrl-U
    Nothing,          // Ctrl-J, Ctrl-Enter: no effect, but ends insert mode
    FunctionKeyLine,  // Ctrl-T
    Break,            // Ctrl-C, Ctrl-Break
    Bell,             // keys that only sound the bell
    Silent,           // keys that do nothing at all (F1-F12, keypad 5, ...)
    // The cursor keys up and down and the page keys: the line editor only
    // sounds the bell for them, a view scrolls with them.
    Up,
    Down,
    PageUp,
    PageDown,
};

struct Key {
    KeyAction action = KeyAction::Silent;
    std::uint8_t character = 0;  // for KeyAction::Type
    friend bool operator==(const Key&, const Key&) = default;
};

inline constexpr Key typed(std::uint8_t character) {
    return {KeyAction::Type, character};
}

}  // namespace karvelo
