// Code page 437, the character set of the PC's text display, as Unicode.
//
// Every cell of the text screen holds a code page 437 character code; the
// terminal front end shows it as the Unicode character that looks like the
// PC's glyph, and maps characters typed on a Unicode keyboard back to codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karvelo {

// The glyph of every code, as a Unicode code point. Codes 1-31 and 127 are
// the display's pictures (smileys, card suits, arrows, the house), not
// control codes. Code 0 shows as a blank, as on the PC display.
extern const std::array<char32_t, 256> kCp437Glyphs;

inline char32_t cp437ToUnicode(std::uint8_t code) {
    return kCp437Glyphs[code];
}

// The code whose glyph is `character`; nothing when code page 437 has no
// such glyph. U+0020 gives 32 (never 0). Every code 1-255 has a glyph of its
// own, so cp437FromUnicode(cp437ToUnicode(c)) == c for them.
std::optional<std::uint8_t> cp437FromUnicode(char32_t character);

// Appends the UTF-8 form of `character`, a code point below U+10000 (every
// glyph of the table is one).
void appendUtf8(std::string& out, char32_t character);

// A text typed at the keyboard as the host's file system names it: each code
// 128-255 as the UTF-8 form of its glyph (130 becomes "\xC3\xA9", é); the
// codes below 128 are ASCII, the control codes among them the keys that typed
// them, and stay as they are.
std::string cp437ToUtf8(std::string_view text);

}  // namespace karvelo
