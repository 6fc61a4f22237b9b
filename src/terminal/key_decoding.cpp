#include "terminal/key_decoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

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
    {"KEY_UP", action(KeyAction::Up)},
    {"KEY_SR", action(KeyAction::Up)},  // Shift-Up
    {"KEY_DOWN", action(KeyAction::Down)},
    {"KEY_SF", action(KeyAction::Down)},  // Shift-Down
    {"KEY_PPAGE", action(KeyAction::PageUp)},
    {"KEY_SPREVIOUS", action(KeyAction::PageUp)},
    {"KEY_A3", action(KeyAction::PageUp)},  // keypad 9
    {"KEY_NPAGE", action(KeyAction::PageDown)},
    {"KEY_SNEXT", action(KeyAction::PageDown)},
    {"KEY_C3", action(KeyAction::PageDown)},  // keypad 3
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
    {"kNXT", action(KeyAction::PageDown), kBell},  // PgDn; Ctrl-PgDn
    {"kPRV", action(KeyAction::PageUp), kBell},    // PgUp; Ctrl-PgUp
    {"kUP", action(KeyAction::Up), kSilent},
    {"kDN", action(KeyAction::Down), kSilent},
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
    if (code) return typedGlyph(*code);
    const bool c1Control = character >= 0x80 && character < 0xA0;
    return c1Control ? kSilent : kBell;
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

namespace {

constexpr char32_t kEsc = 27;
constexpr int kMaxParameter = 9999;

// The editing keys of the standard sequences: the plain ncurses name and the
// base of the extended names with modifiers.
struct EditingKey {
    std::string_view plain;
    std::string_view modified;
};

constexpr EditingKey kHomeKey{"KEY_HOME", "kHOM"};
constexpr EditingKey kEndKey{"KEY_END", "kEND"};
constexpr EditingKey kInsertKey{"KEY_IC", "kIC"};
constexpr EditingKey kDeleteKey{"KEY_DC", "kDC"};
constexpr EditingKey kPageUpKey{"KEY_PPAGE", "kPRV"};
constexpr EditingKey kPageDownKey{"KEY_NPAGE", "kNXT"};
constexpr EditingKey kUpKey{"KEY_UP", "kUP"};
constexpr EditingKey kDownKey{"KEY_DOWN", "kDN"};
constexpr EditingKey kRightKey{"KEY_RIGHT", "kRIT"};
constexpr EditingKey kLeftKey{"KEY_LEFT", "kLFT"};

// An editing key with the xterm modifier number `modifier` (1 none, 2 Shift,
// 3 Alt, 5 Ctrl, ... 8), decoded through its ncurses name.
Key editingKey(const EditingKey& key, int modifier) {
    if (modifier <= 1) return decodeKeyName(key.plain);
    if (modifier > 8) return kSilent;
    std::string name(key.modified);
    if (modifier > 2) name += static_cast<char>('0' + modifier);
    return decodeKeyName(name);
}

// F1-F12 alone do nothing; with a modifier they sound the bell.
Key functionKeyWith(int modifier) {
    if (modifier > 8) return kSilent;
    return modifier <= 1 ? kSilent : kBell;
}

// The cursor keys and the keypad 5 by the final byte they share in the CSI
// and SS3 forms; nothing for other final bytes.
const EditingKey* cursorKeyOf(char32_t final) {
    switch (final) {
        case U'A': return &kUpKey;
        case U'B': return &kDownKey;
        case U'C': return &kRightKey;
        case U'D': return &kLeftKey;
        case U'H': return &kHomeKey;
        case U'F': return &kEndKey;
        default: return nullptr;
    }
}

bool isFunctionKeyFinal(char32_t final) {
    return final >= U'P' && final <= U'S';  // F1-F4
}

// ESC [ n ~ by n, as the VT220, xterm, the Linux console and rxvt number
// them: the six editing keys (7 and 8 are rxvt's Home and End), F1-F12, and
// the VT220's F13-F20, which stand for function keys with Shift.
Key tildeKey(int number, int modifier) {
    switch (number) {
        case 1:
        case 7: return editingKey(kHomeKey, modifier);
        case 2: return editingKey(kInsertKey, modifier);
        case 3: return editingKey(kDeleteKey, modifier);
        case 4:
        case 8: return editingKey(kEndKey, modifier);
        case 5: return editingKey(kPageUpKey, modifier);
        case 6: return editingKey(kPageDownKey, modifier);
        default: break;
    }
    const bool functionKey = (number >= 11 && number <= 15) || (number >= 17 && number <= 21) ||
                             number == 23 || number == 24;
    if (functionKey) return functionKeyWith(modifier);
    const bool shiftedFunctionKey = (number >= 25 && number <= 26) ||
                                    (number >= 28 && number <= 29) ||
                                    (number >= 31 && number <= 34);
    return shiftedFunctionKey && modifier <= 8 ? kBell : kSilent;
}

// The keypad in application mode: ESC O and the key's letter. Terminals
// send these forms when Num Lock is off, so the digit keys are the cursor
// keys printed on them (the 5 has none and does nothing); the operators and
// Enter give what they always give.
Key applicationKeypadKey(char32_t final) {
    switch (final) {
        case U'M': return action(KeyAction::Enter);
        case U'X': return decodeCharacter(U'=');
        case U'j': return decodeCharacter(U'*');
        case U'k': return decodeCharacter(U'+');
        case U'l': return decodeCharacter(U',');
        case U'm': return decodeCharacter(U'-');
        case U'o': return decodeCharacter(U'/');
        case U'n': return editingKey(kDeleteKey, 1);
        case U'p': return editingKey(kInsertKey, 1);
        case U'q': return editingKey(kEndKey, 1);
        case U'r': return editingKey(kDownKey, 1);
        case U's': return editingKey(kPageDownKey, 1);
        case U't': return editingKey(kLeftKey, 1);
        case U'v': return editingKey(kRightKey, 1);
        case U'w': return editingKey(kHomeKey, 1);
        case U'x': return editingKey(kUpKey, 1);
        case U'y': return editingKey(kPageUpKey, 1);
        default: return kSilent;  // the 5 (u) and every other letter
    }
}

bool isControl(char32_t character) {
    return character < 32 || character == 127;
}

}  // namespace

DecodedKeys KeyDecoder::feed(TerminalInput input) {
    switch (state_) {
        case State::Ground: return ground(input);
        case State::Escape: return escape(input);
        case State::Csi:
        case State::Ss3:
            if (!input.keyName.empty()) {
                // A key code inside a sequence: the sequence was cut short.
                state_ = State::Ground;
                return ground(input);
            }
            return state_ == State::Csi ? csi(input.character) : ss3(input.character);
    }
    return {};
}

DecodedKeys KeyDecoder::timeOut() {
    DecodedKeys keys;
    switch (state_) {
        case State::Ground: break;
        case State::Escape: keys.add(decodeCharacter(kEsc)); break;
        case State::Csi:
            // Alt-[ typed alone; anything longer was a sequence cut short.
            if (!sawParameter_ && !unusual_) keys.add(decodeCharacter(U'[', true));
            break;
        case State::Ss3: keys.add(decodeCharacter(U'O', true)); break;  // Alt-O
    }
    state_ = State::Ground;
    return keys;
}

DecodedKeys KeyDecoder::ground(TerminalInput input) {
    DecodedKeys keys;
    if (!input.keyName.empty()) {
        keys.add(decodeKeyName(input.keyName));
    } else if (input.character == kEsc) {
        state_ = State::Escape;
    } else {
        keys.add(decodeCharacter(input.character));
    }
    return keys;
}

DecodedKeys KeyDecoder::escape(TerminalInput input) {
    DecodedKeys keys;
    if (!input.keyName.empty()) {
        state_ = State::Ground;
        keys.add(decodeKeyName(input.keyName, true));
        return keys;
    }
    const char32_t character = input.character;
    if (character == U'[') {
        startCsi();
    } else if (character == U'O') {
        state_ = State::Ss3;
    } else if (character == kEsc) {
        keys.add(decodeCharacter(kEsc));  // the first Esc stood alone
    } else if (isControl(character)) {
        // A control key right behind Esc (Esc then Enter typed fast) is a
        // key of its own: Alt with it gave the PC nothing anyway.
        state_ = State::Ground;
        keys.add(decodeCharacter(kEsc));
        keys.add(decodeCharacter(character));
    } else {
        state_ = State::Ground;
        keys.add(decodeCharacter(character, true));
    }
    return keys;
}

void KeyDecoder::startCsi() {
    state_ = State::Csi;
    parameters_ = {};
    separators_ = 0;
    sawParameter_ = false;
    unusual_ = false;
}

DecodedKeys KeyDecoder::csi(char32_t character) {
    DecodedKeys keys;
    if (character >= U'0' && character <= U'9') {
        sawParameter_ = true;
        if (separators_ < static_cast<int>(parameters_.size())) {
            int& parameter = parameters_[static_cast<std::size_t>(separators_)];
            parameter =
                std::min(parameter * 10 + static_cast<int>(character - U'0'), kMaxParameter);
        }
    } else if (character == U';') {
        sawParameter_ = true;
        if (++separators_ >= static_cast<int>(parameters_.size())) {
            unusual_ = true;
            separators_ = static_cast<int>(parameters_.size());
        }
    } else if (character >= 0x20 && character <= 0x3F) {
        sawParameter_ = true;
        unusual_ = true;  // ':', a private marker or an intermediate byte
    } else if (character >= 0x40 && character <= 0x7E) {
        state_ = State::Ground;
        keys.add(finishCsi(character));
    } else if (character == kEsc) {
        state_ = State::Escape;  // the sequence was cut short by a new one
    } else {
        state_ = State::Ground;
        return ground({character, {}});
    }
    return keys;
}

Key KeyDecoder::finishCsi(char32_t final) const {
    if (unusual_) return kSilent;
    const int number = parameters_[0];
    const int modifier = separators_ >= 1 ? parameters_[1] : 1;
    if (final == U'~') return tildeKey(number, modifier);
    // The letter forms carry 1 (or nothing) as their first parameter.
    if (number > 1) return kSilent;
    if (const EditingKey* key = cursorKeyOf(final)) return editingKey(*key, modifier);
    if (isFunctionKeyFinal(final)) return functionKeyWith(modifier);
    if (final == U'Z') return decodeKeyName("KEY_BTAB");
    return kSilent;  // the keypad 5 (ESC [ E, ESC [ G) and every other key
}

DecodedKeys KeyDecoder::ss3(char32_t character) {
    DecodedKeys keys;
    if (character == kEsc) {
        state_ = State::Escape;
        return keys;
    }
    state_ = State::Ground;
    if (character < 0x20 || character > 0x7E) return ground({character, {}});
    if (const EditingKey* key = cursorKeyOf(character)) {
        keys.add(editingKey(*key, 1));
    } else if (isFunctionKeyFinal(character)) {
        keys.add(functionKeyWith(1));
    } else {
        keys.add(applicationKeypadKey(character));  // ESC O E, the keypad 5, does nothing
    }
    return keys;
}

void KeyQueue::setTypedAhead(std::string bytes) {
    typedAhead_ = std::move(bytes);
    typedAheadUsed_ = 0;
    typedAheadState_ = {};
}

std::optional<char32_t> KeyQueue::nextTypedAhead() {
    while (typedAheadUsed_ < typedAhead_.size()) {
        wchar_t character = 0;
        const std::size_t left = typedAhead_.size() - typedAheadUsed_;
        const std::size_t length =
            std::mbrtowc(&character, typedAhead_.data() + typedAheadUsed_, left, &typedAheadState_);
        if (length == static_cast<std::size_t>(-2)) break;
        if (length == static_cast<std::size_t>(-1)) {
            typedAheadState_ = {};
            ++typedAheadUsed_;
            continue;
        }
        typedAheadUsed_ += std::max<std::size_t>(length, 1);
        return static_cast<char32_t>(character);
    }
    setTypedAhead({});
    return std::nullopt;
}

std::optional<Key> KeyQueue::next() {
    for (;;) {
        if (nextDecoded_ < decoded_.count) {
            return decoded_.keys[static_cast<std::size_t>(nextDecoded_++)];
        }
        decoded_ = {};
        nextDecoded_ = 0;
        const std::optional<char32_t> typed = nextTypedAhead();
        if (!typed) return std::nullopt;
        decoded_ = decoder_.feed({*typed, {}});
    }
}

void KeyQueue::feed(TerminalInput input) {
    decoded_ = decoder_.feed(input);
    nextDecoded_ = 0;
}

bool KeyQueue::timeOut() {
    if (decoder_.idle()) return false;
    decoded_ = decoder_.timeOut();
    nextDecoded_ = 0;
    return true;
}

void KeyQueue::clear() {
    *this = KeyQueue();
}

}  // namespace karvelo
