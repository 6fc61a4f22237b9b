/*
 * Checks how terminal input becomes keys of line input, at three levels. The stateless functions
 * decodeCharacter and decodeKeyName are driven from a table with one input per row; KeyDecoder
 * gets byte sequences fed one character at a time and keeps an unfinished sequence between calls;
 * KeyQueue puts keys typed ahead in front of the terminal's inputs. The tables hold plain data and
 * the test bodies loop over them, so a new key usually needs only a new row. For the two stateful
 * classes the order of feed, timeOut and clear is part of what is tested.
 */
#include "terminal/key_decoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/cp437.h"

namespace karvelo {
namespace {

// For keys that carry no character, whose code is then 0. Being constexpr, it can be used in the
// constant tables below.
constexpr Key act(KeyAction action) {
    return {action, 0};
}

// One terminal input: a character (as get_wch gives it) or a key code by its
// keyname(); `alt` when it came straight behind an Esc.
struct Row {
    // Label for the failure message only; nothing is looked up by it.
    const char* what;
    // The literal's type chooses the alternative: U'x' or char32_t{n} is a character, a string
    // literal is a key name. Control codes are therefore written as char32_t{8} and not as a bare
    // 8.
    std::variant<char32_t, const char*> input;
    // Passed on unchanged to the decoding function. The same input can give different keys:
    // KEY_LEFT is Left without it and Silent with it.
    bool alt;
    Key expected;
};

// Gives both members as numbers, so a failure shows the action by its position in the enumeration
// and not by its name. The character is the code page code: e acute appears as 130.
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
    {"Up", "KEY_UP", false, act(KeyAction::Up)},
    {"Down", "KEY_DOWN", false, act(KeyAction::Down)},
    {"Shift-Up", "KEY_SR", false, act(KeyAction::Up)},
    {"Ctrl-^", char32_t{30}, false, act(KeyAction::Bell)},
    {"Ctrl-_", char32_t{31}, false, act(KeyAction::Bell)},
    {"PgUp", "KEY_PPAGE", false, act(KeyAction::PageUp)},
    {"PgDn", "KEY_NPAGE", false, act(KeyAction::PageDown)},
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
    {"euro sign is not in the code page", U'\u20AC', false, act(KeyAction::Bell)},
    {"a CJK letter is not either", U'\u6F22', false, act(KeyAction::Bell)},
    {"nor a combining accent", U'\u0301', false, act(KeyAction::Bell)},
    {"C1 control", char32_t{0x85}, false, act(KeyAction::Silent)},
};

// Calls the two decoding functions directly, so no state passes from one row to the next. EXPECT
// and not ASSERT lets the loop go on after a mismatch and report each failing row in one run.
TEST(KeyDecoding, EveryKeyOfTheKeyTable) {
    for (const Row& row : kRows) {
        // The alternative held decides which function is called; std::get for the other one would
        // throw std::bad_variant_access.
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
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end. The start at 32 leaves out the control codes, which have rows of their own in the
    // table: the glyph of Esc, for one, is expected to be Silent and not typed(27).
    for (int code = 32; code <= 255; ++code) {
        // 224 is alpha, 240 the triple bar and 253 the superscript two; kRows expects Silent for
        // each of them.
        if (code == 224 || code == 240 || code == 253) continue;
        const auto character = static_cast<std::uint8_t>(code);
        // A round trip through Unicode: 130 becomes U+00E9 and must come back as typed(130). For
        // 127 the way there has to give the house glyph U+2302, because the character 127 itself
        // is Backspace.
        EXPECT_EQ(decodeCharacter(cp437ToUnicode(character)), typed(character)) << "code " << code;
    }
}

// Escape sequences as terminals send them when the terminal description
// does not list them: each reaches the decoder as characters behind an Esc.
// The bytes are fed one by one; at their end no input follows (the escape
// delay passes), so an Esc alone is the Esc key.
struct SequenceRow {
    const char* what;
    // Built from a C string literal, so a NUL would end it early. A hex escape also takes in the
    // hex digits that follow it: Esc and then a letter from a to f, in either case, has to be
    // written as two adjacent literals.
    std::string bytes;
    // The keys in order, including those that only the time-out brings out. An empty list means
    // that the input is swallowed without even a Silent key.
    std::vector<Key> expected;
};

// In the sequences with parameters, the number after the semicolon is 1 plus the modifiers, with
// Shift 1, Alt 2 and Ctrl 4. So 1;5D is Ctrl-Left (1 + 4), 1;6C is Ctrl-Shift-Right (1 + 4 + 1)
// and 1;3D is Alt-Left (1 + 2). An unknown but complete sequence counts as one Silent key, whereas
// one that is cut short gives no key of its own: after ESC [ 1 ; 5 a carriage return yields Enter
// alone.
const SequenceRow kSequenceRows[] = {
    {"Home as ESC [ 1 ~", "\x1b[1~", {act(KeyAction::Home)}},
    {"Insert as ESC [ 2 ~", "\x1b[2~", {act(KeyAction::Insert)}},
    {"Delete as ESC [ 3 ~", "\x1b[3~", {act(KeyAction::Delete)}},
    {"End as ESC [ 4 ~", "\x1b[4~", {act(KeyAction::End)}},
    {"PgUp as ESC [ 5 ~", "\x1b[5~", {act(KeyAction::PageUp)}},
    {"PgDn as ESC [ 6 ~", "\x1b[6~", {act(KeyAction::PageDown)}},
    {"rxvt Home as ESC [ 7 ~", "\x1b[7~", {act(KeyAction::Home)}},
    {"rxvt End as ESC [ 8 ~", "\x1b[8~", {act(KeyAction::End)}},
    {"Home as ESC [ H", "\x1b[H", {act(KeyAction::Home)}},
    {"End as ESC [ F", "\x1b[F", {act(KeyAction::End)}},
    {"Home as ESC O H", "\x1bOH", {act(KeyAction::Home)}},
    {"End as ESC O F", "\x1bOF", {act(KeyAction::End)}},
    {"Left as ESC [ D", "\x1b[D", {act(KeyAction::Left)}},
    {"Right as ESC O C", "\x1bOC", {act(KeyAction::Right)}},
    {"Up as ESC [ A", "\x1b[A", {act(KeyAction::Up)}},
    {"Down as ESC O B", "\x1bOB", {act(KeyAction::Down)}},
    {"Ctrl-Left as ESC [ 1 ; 5 D", "\x1b[1;5D", {act(KeyAction::WordLeft)}},
    {"Ctrl-Right as ESC [ 1 ; 5 C", "\x1b[1;5C", {act(KeyAction::WordRight)}},
    {"Ctrl-End as ESC [ 1 ; 5 F", "\x1b[1;5F", {act(KeyAction::EraseToEnd)}},
    {"Ctrl-End as ESC [ 4 ; 5 ~", "\x1b[4;5~", {act(KeyAction::EraseToEnd)}},
    {"Ctrl-Home as ESC [ 1 ; 5 H", "\x1b[1;5H", {act(KeyAction::Bell)}},
    {"Shift-Left as ESC [ 1 ; 2 D", "\x1b[1;2D", {act(KeyAction::Left)}},
    {"Ctrl-Shift-Right as ESC [ 1 ; 6 C", "\x1b[1;6C", {act(KeyAction::WordRight)}},
    {"Alt-Left as ESC [ 1 ; 3 D", "\x1b[1;3D", {act(KeyAction::Silent)}},
    {"Ctrl-Up as ESC [ 1 ; 5 A", "\x1b[1;5A", {act(KeyAction::Silent)}},
    {"Shift-Del as ESC [ 3 ; 2 ~", "\x1b[3;2~", {act(KeyAction::Delete)}},
    {"Alt-Del as ESC [ 3 ; 3 ~", "\x1b[3;3~", {act(KeyAction::Silent)}},
    {"Ctrl-PgUp as ESC [ 5 ; 5 ~", "\x1b[5;5~", {act(KeyAction::Bell)}},
    {"F1 as ESC O P", "\x1bOP", {act(KeyAction::Silent)}},
    {"F1 as ESC [ 11 ~", "\x1b[11~", {act(KeyAction::Silent)}},
    {"F12 as ESC [ 24 ~", "\x1b[24~", {act(KeyAction::Silent)}},
    {"Shift-F1 as ESC [ 1 ; 2 P", "\x1b[1;2P", {act(KeyAction::Bell)}},
    {"Ctrl-F5 as ESC [ 15 ; 5 ~", "\x1b[15;5~", {act(KeyAction::Bell)}},
    {"VT220 F13 as ESC [ 25 ~", "\x1b[25~", {act(KeyAction::Bell)}},
    {"Shift-Tab as ESC [ Z", "\x1b[Z", {act(KeyAction::Bell)}},
    {"keypad 5 as ESC O u is not a typed u", "\x1bOu", {act(KeyAction::Silent)}},
    {"keypad 5 as ESC [ E", "\x1b[E", {act(KeyAction::Silent)}},
    {"keypad 5 as ESC O E", "\x1bOE", {act(KeyAction::Silent)}},
    {"keypad 5 as ESC [ G", "\x1b[G", {act(KeyAction::Silent)}},
    {"keypad Enter as ESC O M", "\x1bOM", {act(KeyAction::Enter)}},
    {"keypad 7 as ESC O w is Home", "\x1bOw", {act(KeyAction::Home)}},
    {"keypad 1 as ESC O q is End", "\x1bOq", {act(KeyAction::End)}},
    {"keypad 4 as ESC O t is Left", "\x1bOt", {act(KeyAction::Left)}},
    {"keypad 0 as ESC O p is Ins", "\x1bOp", {act(KeyAction::Insert)}},
    {"keypad point as ESC O n is Del", "\x1bOn", {act(KeyAction::Delete)}},
    {"keypad 9 as ESC O y is PgUp", "\x1bOy", {act(KeyAction::PageUp)}},
    {"keypad plus as ESC O k", "\x1bOk", {typed('+')}},
    {"keypad equals as ESC O X", "\x1bOX", {typed('=')}},
    {"unknown CSI swallowed whole", "\x1b[99;99;99x", {act(KeyAction::Silent)}},
    {"private marker swallowed whole", "\x1b[?1;2c", {act(KeyAction::Silent)}},
    {"intermediate byte swallowed whole", "\x1b[1 q", {act(KeyAction::Silent)}},
    {"colon parameter swallowed whole", "\x1b[1:5D", {act(KeyAction::Silent)}},
    {"unknown tilde number", "\x1b[99~", {act(KeyAction::Silent)}},
    {"ESC [ 27 ~, between F14 and F15, is no key", "\x1b[27~", {act(KeyAction::Silent)}},
    {"ESC [ 30 ~, between F16 and F17, is no key", "\x1b[30~", {act(KeyAction::Silent)}},
    {"xterm's other keys as ESC [ 27 ; 5 ; 13 ~", "\x1b[27;5;13~", {act(KeyAction::Silent)}},
    {"a third parameter: ESC [ 1 ; 5 ; 3 C", "\x1b[1;5;3C", {act(KeyAction::Silent)}},
    {"a third parameter: ESC [ 3 ; 2 ; 1 ~", "\x1b[3;2;1~", {act(KeyAction::Silent)}},
    {"letter form with another first parameter", "\x1b[2D", {act(KeyAction::Silent)}},
    {"meta modifier", "\x1b[1;9D", {act(KeyAction::Silent)}},
    {"parameters saturate", "\x1b[99999999999999999999;5~", {act(KeyAction::Silent)}},
    {"unknown SS3 byte", "\x1bO~", {act(KeyAction::Silent)}},
    {"text around a sequence", "a\x1b[1~b", {typed('a'), act(KeyAction::Home), typed('b')}},
    {"Home, End and Ctrl-Left between typed letters",
     "abc\x1b[1~X\x1b[4~Y\x1b[1;5DZ",
     {typed('a'), typed('b'), typed('c'), act(KeyAction::Home), typed('X'), act(KeyAction::End),
      typed('Y'), act(KeyAction::WordLeft), typed('Z')}},
    {"Esc alone", "\x1b", {act(KeyAction::EraseLine)}},
    {"Esc Esc", "\x1b\x1b", {act(KeyAction::EraseLine), act(KeyAction::EraseLine)}},
    {"Esc then Enter typed fast", "\x1b\r", {act(KeyAction::EraseLine), act(KeyAction::Enter)}},
    {"Alt-x", "\x1bx", {act(KeyAction::Bell)}},
    {"Alt-O alone", "\x1bO", {act(KeyAction::Bell)}},
    {"Alt-[ alone", "\x1b[", {act(KeyAction::Silent)}},
    {"a sequence cut short by the escape delay", "\x1b[1;5", {}},
    {"a sequence cut short by a control code", "\x1b[1;5\r", {act(KeyAction::Enter)}},
    {"a sequence cut short by a new one", "\x1b[1\x1b[4~", {act(KeyAction::End)}},
    {"a sequence cut short by a typed letter beyond ASCII", "\x1b[1\xc3\xa9", {typed(130)}},
    {"SS3 cut short by a control code", "\x1bO\x03", {act(KeyAction::Break)}},
};

// The bytes as characters: UTF-8 decoded, as ncurses delivers them.
std::vector<char32_t> characters(const std::string& bytes) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Where char is signed, a byte from 0x80 up would be negative, would never equal 0xC3
        // below and would turn into a huge char32_t.
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // The lead byte C3 covers U+00C0 to U+00FF, which is enough for the rows of this table.
        // For C3 A9 the lead gives 3 << 6 = 0xC0 and the second byte 0x29, together 0xE9, e acute.
        // The length check keeps ++at inside the string; a C3 at the very end is passed on as the
        // value 0xC3.
        if (byte == 0xC3 && at + 1 < bytes.size()) {
            out.push_back(static_cast<char32_t>(((byte & 0x1F) << 6) |
                                                (static_cast<unsigned char>(bytes[++at]) & 0x3F)));
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

// Each key stands in its own brackets, so the number of keys shows in the message too; no keys
// give an empty text.
std::string describe(const std::vector<Key>& keys) {
    std::string text;
    for (const Key& key : keys) text += "[" + describe(key) + "] ";
    return text;
}

TEST(KeyDecoding, EscapeSequencesAsTerminalsSendThem) {
    for (const SequenceRow& row : kSequenceRows) {
        // A fresh decoder for each row, so that a row which leaves a sequence open cannot change
        // the result of the next.
        KeyDecoder decoder;
        std::vector<Key> keys;
        // A single input can yield no key, one or several, so the keys are gathered over all
        // calls. Only the first decoded.count entries are read.
        const auto take = [&keys](const DecodedKeys& decoded) {
            for (int i = 0; i < decoded.count; ++i) keys.push_back(decoded.keys[i]);
        };
        // The second member is the key name, left empty for a character. Key codes are fed the
        // other way round, as 0 and a name.
        for (const char32_t character : characters(row.bytes)) take(decoder.feed({character, {}}));
        // Stands for the escape delay running out. Without it a lone Esc would stay pending and
        // its EraseLine would be missing from the list.
        take(decoder.timeOut());
        // Holds for unfinished sequences as well: after the time-out nothing may be left that
        // could swallow the next input.
        EXPECT_TRUE(decoder.idle()) << row.what;
        EXPECT_EQ(keys, row.expected)
            << row.what << ": got " << describe(keys) << ", expected " << describe(row.expected);
    }
}

// A complete sequence is consumed by its final byte: the decoder is idle
// again at once, without waiting for the escape delay, and a key code behind
// it is decoded afresh.
TEST(KeyDecoding, ACompleteSequenceEndsAtItsFinalByte) {
    // ESC [ ? 25 h is no key of the table, yet it too has to end at its final byte and count as
    // exactly one key.
    for (const std::string sequence : {"\x1b[1;5D", "\x1b[?25h", "\x1bOu", "\x1b[3~", "\x1b[E"}) {
        KeyDecoder decoder;
        int keys = 0;
        for (const char32_t character : characters(sequence)) {
            keys += decoder.feed({character, {}}).count;
        }
        // There is no call of timeOut before this, which is the point of the test. The message
        // leaves out the first byte, so that no raw Esc is printed to the terminal.
        EXPECT_TRUE(decoder.idle()) << sequence.substr(1);
        EXPECT_EQ(keys, 1) << sequence.substr(1);
        // Were an Esc still pending, this would be Alt-Left and so Silent; Left shows that nothing
        // was carried over.
        const DecodedKeys after = decoder.feed({0, "KEY_LEFT"});
        // Stops the test here if no key came, because keys[0] would then mean nothing.
        ASSERT_EQ(after.count, 1);
        EXPECT_EQ(after.keys[0], act(KeyAction::Left));
    }
}

// Key codes that ncurses decoded from the terminal description: alone, and
// behind an Esc (Alt), and cutting a sequence short.
TEST(KeyDecoding, KeyCodesThroughTheDecoder) {
    // One decoder for the whole test: each step also relies on the one before having left it idle.
    KeyDecoder decoder;
    DecodedKeys keys = decoder.feed({0, "KEY_HOME"});
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.keys[0], act(KeyAction::Home));
    // The Esc is held back, since only the next input can tell the Esc key from Alt.
    EXPECT_EQ(decoder.feed({27, {}}).count, 0);
    keys = decoder.feed({0, "KEY_LEFT"});
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.keys[0], act(KeyAction::Silent)) << "Alt-Left";
    decoder.feed({27, {}});
    decoder.feed({U'[', {}});
    // The open ESC [ is dropped without a key, and the Esc at its start does not count as Alt: the
    // result is Delete and not Silent.
    keys = decoder.feed({0, "KEY_DC"});
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.keys[0], act(KeyAction::Delete));
    EXPECT_TRUE(decoder.idle());
}

// The queue of keys: those typed ahead first, decoded in the locale's
// character set (a broken byte dropped, a character split at the end of
// what was read kept for nothing), then the terminal's inputs; a sequence
// left unfinished waits for its rest or for the time-out.
TEST(KeyQueue, TypedAheadFirstThenTheTerminalsInputs) {
    // Copied, because the text that setlocale points to may be overwritten by the next call, and
    // the name is needed at the end to restore the locale.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    // Checked before anything else is done: if the locale is not installed the test ends here,
    // with the old one still in force.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    KeyQueue keys;
    // 0xFF can never occur in UTF-8 and is dropped without a key; ESC [ D becomes Left, C3 A9
    // becomes code 130, and the last Esc stays open.
    keys.setTypedAhead("a\xff\r\x1b[Dc\xc3\xa9\x1b");
    const std::optional<Key> typedAhead[] = {
        typed('a'), act(KeyAction::Enter), act(KeyAction::Left), typed('c'), typed(130),
    };
    for (const std::optional<Key>& key : typedAhead) EXPECT_EQ(keys.next(), key);
    EXPECT_EQ(keys.next(), std::nullopt) << "the Esc waits for what follows it";
    EXPECT_TRUE(keys.inSequence());
    // The Esc came from the text typed ahead and the x comes from the terminal, so an open
    // sequence has to survive the change from one source to the other.
    keys.feed({U'x', {}});
    EXPECT_EQ(keys.next(), std::optional<Key>(decodeCharacter(U'x', true))) << "Alt-x";
    EXPECT_EQ(keys.next(), std::nullopt);
    // The result tells whether there was an open sequence to end: false here, true for the lone
    // Esc below.
    EXPECT_FALSE(keys.timeOut()) << "nothing in progress";

    keys.feed({U'\x1b', {}});
    EXPECT_EQ(keys.next(), std::nullopt);
    EXPECT_TRUE(keys.timeOut());
    EXPECT_EQ(keys.next(), std::optional<Key>(act(KeyAction::EraseLine))) << "Esc alone";

    // Fills all that clear has to empty: finished keys, half a character at the end of the text
    // and an open Esc.
    keys.setTypedAhead("xy\xc3");
    keys.feed({U'\x1b', {}});
    keys.clear();
    EXPECT_EQ(keys.next(), std::nullopt) << "cleared";
    EXPECT_FALSE(keys.inSequence());
    // The locale belongs to the whole process, so later tests would otherwise run in UTF-8. The
    // checks since the switch are EXPECTs, which do not return early, so a failed one does not
    // skip this line.
    std::setlocale(LC_CTYPE, locale.c_str());
}

}  // namespace
}  // namespace karvelo
