#include "terminal/key_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "console/cp437.h"

namespace karvelo {
namespace {

constexpr Key act(KeyAction action) {
    return {action, 0};
}

// One terminal input: a character (as get_wch gives it) or a key code by its
// keyname(); `alt` when it came straight behind an Esc.
struct Row {
    const char* what;
    std::variant<char32_t, const char*> input;
    bool alt;
    Key expected;
};

std::string describe(const Key& key) {
    return "action " + std::to_string(static_cast<int>(key.action)) + " character " +
           std::to_string(key.character);
}

// The key table of line input, key by key, as the terminal sends it.
const Row kRows[] = {
    {"Enter", U'\r', false, act(KeyAction::Enter)},
    {"keypad Enter", "KEY_ENTER", false, act(KeyAction::Enter)},
    {"Backspace as DEL", char32_t{127}, false, act(KeyAction::Backspace)},
    {"Ctrl-H", char32_t{8}, false, act(KeyAction::Backspace)},
    {"Backspace key code", "KEY_BACKSPACE", false, act(KeyAction::Backspace)},
    {"Del", "KEY_DC", false, act(KeyAction::Delete)},
    {"Shift-Del", "kDC", false, act(KeyAction::Delete)},
    {"Tab", U'\t', false, act(KeyAction::Tab)},
    {"Ins", "KEY_IC", false, act(KeyAction::Insert)},
    {"Ctrl-R", char32_t{18}, false, act(KeyAction::Insert)},
    {"Left", "KEY_LEFT", false, act(KeyAction::Left)},
    {"Shift-Left", "KEY_SLEFT", false, act(KeyAction::Left)},
    {"Ctrl-]", char32_t{29}, false, act(KeyAction::Left)},
    {"Right", "KEY_RIGHT", false, act(KeyAction::Right)},
    {"Ctrl-backslash", char32_t{28}, false, act(KeyAction::Right)},
    {"Home", "KEY_HOME", false, act(KeyAction::Home)},
    {"keypad Home", "KEY_A1", false, act(KeyAction::Home)},
    {"Ctrl-K", char32_t{11}, false, act(KeyAction::Home)},
    {"End", "KEY_END", false, act(KeyAction::End)},
    {"Ctrl-N", char32_t{14}, false, act(KeyAction::End)},
    {"Ctrl-Left", "kLFT5", false, act(KeyAction::WordLeft)},
    {"Ctrl-Shift-Left", "kLFT6", false, act(KeyAction::WordLeft)},
    {"Ctrl-B", char32_t{2}, false, act(KeyAction::WordLeft)},
    {"Ctrl-Right", "kRIT5", false, act(KeyAction::WordRight)},
    {"Ctrl-F", char32_t{6}, false, act(KeyAction::WordRight)},
    {"Ctrl-End", "kEND5", false, act(KeyAction::EraseToEnd)},
    {"Ctrl-E", char32_t{5}, false, act(KeyAction::EraseToEnd)},
    {"Esc", char32_t{27}, false, act(KeyAction::EraseLine)},
    {"Ctrl-U", char32_t{21}, false, act(KeyAction::EraseLine)},
    {"Ctrl-J", U'\n', false, act(KeyAction::Nothing)},
    {"Ctrl-T", char32_t{20}, false, act(KeyAction::FunctionKeyLine)},
    {"Ctrl-C", char32_t{3}, false, act(KeyAction::Break)},
    {"Ctrl-G", char32_t{7}, false, act(KeyAction::Bell)},
    {"Ctrl-L", char32_t{12}, false, act(KeyAction::Bell)},
    {"Ctrl-Home", "kHOM5", false, act(KeyAction::Bell)},
    {"Ctrl-PgDn", "kNXT5", false, act(KeyAction::Bell)},
    {"Up", "KEY_UP", false, act(KeyAction::Bell)},
    {"Down", "KEY_DOWN", false, act(KeyAction::Bell)},
    {"Shift-Up", "KEY_SR", false, act(KeyAction::Bell)},
    {"Ctrl-^", char32_t{30}, false, act(KeyAction::Bell)},
    {"Ctrl-_", char32_t{31}, false, act(KeyAction::Bell)},
    {"PgUp", "KEY_PPAGE", false, act(KeyAction::Bell)},
    {"PgDn", "KEY_NPAGE", false, act(KeyAction::Bell)},
    {"Shift-Tab", "KEY_BTAB", false, act(KeyAction::Bell)},
    {"Ctrl-PgUp", "kPRV5", false, act(KeyAction::Bell)},
    {"Ctrl-2 sends NUL", char32_t{0}, false, act(KeyAction::Bell)},
    {"Alt-7", U'7', true, act(KeyAction::Bell)},
    {"Alt-minus", U'-', true, act(KeyAction::Bell)},
    {"Alt-equals", U'=', true, act(KeyAction::Bell)},
    {"Alt-x", U'x', true, act(KeyAction::Bell)},
    {"Alt-Q", U'Q', true, act(KeyAction::Bell)},
    {"Shift-F1", "KEY_F(13)", false, act(KeyAction::Bell)},
    {"Ctrl-F5", "KEY_F(29)", false, act(KeyAction::Bell)},
    {"Alt-F1 as xterm numbers it", "KEY_F(49)", false, act(KeyAction::Bell)},
    {"Alt-F2 as Esc then F2", "KEY_F(2)", true, act(KeyAction::Bell)},
    {"F1", "KEY_F(1)", false, act(KeyAction::Silent)},
    {"F12", "KEY_F(12)", false, act(KeyAction::Silent)},
    {"keypad 5", "KEY_B2", false, act(KeyAction::Silent)},
    {"Alt-Left", "kLFT3", false, act(KeyAction::Silent)},
    {"Alt-Left as Esc then Left", "KEY_LEFT", true, act(KeyAction::Silent)},
    {"Ctrl-Up", "kUP5", false, act(KeyAction::Silent)},
    {"Alt-semicolon", U';', true, act(KeyAction::Silent)},
    {"unknown key code", "KEY_MOUSE", false, act(KeyAction::Silent)},
    {"malformed function key", "KEY_F(x)", false, act(KeyAction::Silent)},
    {"malformed modifier", "kLFT9", false, act(KeyAction::Silent)},
    {"letter", U'a', false, typed('a')},
    {"space", U' ', false, typed(' ')},
    {"tilde", U'~', false, typed('~')},
    {"e acute", U'\u00E9', false, typed(130)},
    {"florin", U'\u0192', false, typed(159)},
    {"full block", U'\u2588', false, typed(219)},
    {"no-break space", U'\u00A0', false, typed(255)},
    {"house is the typed 127", U'\u2302', false, typed(127)},
    {"smiley glyph types code 1", U'\u263A', false, typed(1)},
    {"arrow glyph of Esc is not Esc", U'\u2190', false, act(KeyAction::Silent)},
    {"Ctrl-A", char32_t{1}, false, typed(1)},
    {"Ctrl-D", char32_t{4}, false, typed(4)},
    {"Ctrl-O", char32_t{15}, false, typed(15)},
    {"Ctrl-P", char32_t{16}, false, typed(16)},
    {"Ctrl-Q", char32_t{17}, false, typed(17)},
    {"Ctrl-S", char32_t{19}, false, typed(19)},
    {"Ctrl-V", char32_t{22}, false, typed(22)},
    {"Ctrl-W", char32_t{23}, false, typed(23)},
    {"Ctrl-X", char32_t{24}, false, typed(24)},
    {"Ctrl-Y", char32_t{25}, false, typed(25)},
    {"Ctrl-Z", char32_t{26}, false, typed(26)},
    {"alpha cannot be typed", U'\u03B1', false, act(KeyAction::Silent)},
    {"triple bar cannot be typed", U'\u2261', false, act(KeyAction::Silent)},
    {"superscript two cannot be typed", U'\u00B2', false, act(KeyAction::Silent)},
    {"euro sign is not in the code page", U'\u20AC', false, act(KeyAction::Silent)},
    {"C1 control", char32_t{0x85}, false, act(KeyAction::Silent)},
};

TEST(KeyDecoding, EveryKeyOfTheKeyTable) {
    for (const Row& row : kRows) {
        const Key key = std::holds_alternative<char32_t>(row.input)
                            ? decodeCharacter(std::get<char32_t>(row.input), row.alt)
                            : decodeKeyName(std::get<const char*>(row.input), row.alt);
        EXPECT_EQ(key, row.expected)
            << row.what << ": got " << describe(key) << ", expected " << describe(row.expected);
    }
}

// Every printable character of the code page types its own code, apart from
// the three the PC keyboard could not type.
TEST(KeyDecoding, PrintableCodesTypeThemselves) {
    for (int code = 32; code <= 255; ++code) {
        if (code == 224 || code == 240 || code == 253) continue;
        const auto character = static_cast<std::uint8_t>(code);
        EXPECT_EQ(decodeCharacter(cp437ToUnicode(character)), typed(character)) << "code " << code;
    }
}

}  // namespace
}  // namespace karvelo
