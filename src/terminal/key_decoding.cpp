#include "terminal/key_decoding.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "console/cp437.h"

namespace karvelo {

namespace {

constexpr Key action(KeyAction a) {
    return {a, 0};
}

constexpr Key kBell = action(KeyAction::Bell);
constexpr Key kSilent = action(KeyAction::Silent);

// The control codes 0-31 as keys, from the line editor's key table. The codes
// that are typed as characters (1, 4, 15-17, 19, 22-26) type themselves. 0 is
// what terminals send for Ctrl-2 (Ctrl-@, Ctrl-Space), which only rang the
// bell on the PC: the character 0 itself cannot be typed.
constexpr std::array<Key, 32> kControlKeys = {
    kBell,                               // 0 Ctrl-2
    typed(1),                            // 1
    action(KeyAction::WordLeft),         // 2 Ctrl-B
    action(KeyAction::Break),            // 3 Ctrl-C
    typed(4),                            // 4
    action(KeyAction::EraseToEnd),       // 5 Ctrl-E
    action(KeyAction::WordRight),        // 6 Ctrl-F
    kBell,                               // 7 Ctrl-G
    action(KeyAction::Backspace),        // 8 Ctrl-H
    action(KeyAction::Tab),              // 9 Ctrl-I
    action(KeyAction::Nothing),          // 10 Ctrl-J
    action(KeyAction::Home),             // 11 Ctrl-K
    kBell,                               // 12 Ctrl-L
    action(KeyAction::Enter),            // 13 Ctrl-M
    action(KeyAction::End),              // 14 Ctrl-N
    typed(15),                           // 15
    typed(16),                           // 16
    typed(17),                           // 17
    action(KeyAction::Insert),           // 18 Ctrl-R
    typed(19),                           // 19
    action(KeyAction::FunctionKeyLine),  // 20 Ctrl-T
    action(KeyAction::EraseLine),        // 21 Ctrl-U
    typed(22),                           // 22
    typed(23),                           // 23
    typed(24),                           // 24
    typed(25),                           // 25
    typed(26),                           // 26
    action(KeyAction::EraseLine),        // 27 Esc
    action(KeyAction::Right),            // 28 Ctrl-backslash
    action(KeyAction::Left),             // 29 Ctrl-]
    kBell,                               // 30 Ctrl-^
    kBell,                               // 31 Ctrl-_
};

constexpr bool isAsciiLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// A character reached through the code page 437 table: a code that the
// keyboard could type does so; the glyph of a control code that cannot be
// typed does nothing rather than act as that control key.
Key typedGlyph(std::uint8_t code) {
    if (code == 224 || code == 240 || code == 253) return kSilent;
    if (code < 32) {
        const Key control = kControlKeys[code];
        return control.action == KeyAction::Type ? control : kSilent;
    }
    return typed(code);
}

// The plain ncurses key codes. Shift with a cursor key acts like the key
// alone, as the PC's grey cursor keys did.
struct NamedKey {
    std::string_view name;
    Key key;
};

constexpr std::array<NamedKey, 27> kNamedKeys = {{
    {"KEY_ENTER", action(KeyAction::Enter)},
    {"KEY_BACKSPACE", action(KeyAction::Backspace)},
    {"KEY_DC", action(KeyAction::Delete)},
    {"KEY_SDC", action(KeyAction::Delete)},
    {"KEY_IC", action(KeyAction::Insert)},
    {"KEY_SIC", action(KeyAction::Insert)},
    {"KEY_LEFT", action(KeyAction::Left)},
    {"KEY_SLEFT", action(KeyAction::Left)},
    {"KEY_RIGHT", action(KeyAction::Right)},
    {"KEY_SRIGHT", action(KeyAction::Right)},
    {"KEY_HOME", action(KeyAction::Home)},
    {"KEY_SHOME", action(KeyAction::Home)},
    {"KEY_A1", action(KeyAction::Home)},  // keypad 7
    {"KEY_END", action(KeyAction::End)},
    {"KEY_SEND", action(KeyAction::End)},
    {"KEY_C1", action(KeyAction::End)},  // keypad 1
    {"KEY_UP", kBell},
    {"KEY_SR", kBell},  // Shift-Up
    {"KEY_DOWN", kBell},
    {"KEY_SF", kBell},  // Shift-Down
    {"KEY_PPAGE", kBell},
    {"KEY_SPREVIOUS", kBell},
    {"KEY_A3", kBell},  // keypad 9
    {"KEY_NPAGE", kBell},
    {"KEY_SNEXT", kBell},
    {"KEY_C3", kBell},  // keypad 3
    {"KEY_BTAB", kBell},
}};

// The extended names of cursor keys with modifiers: base name, then the xterm
// modifier number. Only Ctrl changes what such a key does; with Alt the PC
// gave no character, so nothing happens.
struct ModifiedKey {
    std::string_view base;
    Key plain;  // alone or with Shift
    Key ctrl;
};

constexpr std::array<ModifiedKey, 10> kModifiedKeys = {{
    {"kLFT", action(KeyAction::Left), action(KeyAction::WordLeft)},
    {"kRIT", action(KeyAction::Right), action(KeyAction::WordRight)},
    {"kEND", action(KeyAction::End), action(KeyAction::EraseToEnd)},
    {"kHOM", action(KeyAction::Home), kBell},
    {"kNXT", kBell, kBell},  // PgDn; Ctrl-PgDn
    {"kPRV", kBell, kBell},  // PgUp; Ctrl-PgUp
    {"kUP", kBell, kSilent},
    {"kDN", kBell, kSilent},
    {"kDC", action(KeyAction::Delete), kSilent},
    {"kIC", action(KeyAction::Insert), kSilent},
}};

constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// "KEY_F(n)": F1-F12 alone do nothing (no function key carries a text);
// ncurses numbers F13 and up for function keys with Shift, Ctrl or Alt,
// which sound the bell.
std::optional<Key> functionKey(std::string_view name, bool alt) {
    constexpr std::string_view prefix = "KEY_F(";
    if (!name.starts_with(prefix) || !name.ends_with(")")) return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return (number <= 12 && !alt) ? kSilent : kBell;
}

std::optional<Key> modifiedKey(std::string_view name, bool alt) {
    for (const ModifiedKey& entry : kModifiedKeys) {
        if (!name.starts_with(entry.base)) continue;
        const std::string_view suffix = name.substr(entry.base.size());
        int modifiers = kShift;  // the bare name is the Shift form
        if (!suffix.empty()) {
            if (suffix.size() != 1 || suffix[0] < '2' || suffix[0] > '8') return std::nullopt;
            modifiers = suffix[0] - '1';
        }
        if (alt || (modifiers & kAlt) != 0) return kSilent;
        return (modifiers & kCtrl) != 0 ? entry.ctrl : entry.plain;
    }
    return std::nullopt;
}

}  // namespace

Key decodeCharacter(char32_t character, bool alt) {
    if (alt) {
        // Alt with a digit, the minus or the equals key, or a letter rang the
        // bell; Alt with anything else gave no key at all.
        const bool belled = isAsciiDigit(character) || isAsciiLetter(character) ||
                            character == U'-' || character == U'=';
        return belled ? kBell : kSilent;
    }
    if (character < 32) return kControlKeys[character];
    if (character == 127) return action(KeyAction::Backspace);
    const std::optional<std::uint8_t> code = cp437FromUnicode(character);
    return code ? typedGlyph(*code) : kSilent;
}

Key decodeKeyName(std::string_view name, bool alt) {
    if (const std::optional<Key> key = functionKey(name, alt)) return *key;
    if (const std::optional<Key> key = modifiedKey(name, alt)) return *key;
    if (alt) return kSilent;
    for (const NamedKey& entry : kNamedKeys) {
        if (entry.name == name) return entry.key;
    }
    return kSilent;
}

}  // namespace karvelo
