// Decoding the terminal's keys into the line editor's keys.
//
// ncurses reports a key either as a character (a wide character, control
// codes included) or as a key code, which it names through keyname():
// "KEY_LEFT", "KEY_F(13)", and for keys with modifiers the terminfo names of
// its extended keys, such as "kLFT5" (Ctrl-Left) or "kDC3" (Alt-Del), where
// the digit is the xterm modifier number (2 Shift, 3 Alt, 5 Ctrl, and their
// sums plus one). Alt with a key arrives as Esc followed by that key.
//
// The mapping follows the PC keyboard as the line editor knew it: each
// terminal key acts like the PC key it stands for, and keys that gave the PC
// no character code (Alt with a cursor key, Ctrl-Up, ...) do nothing.
// Pure functions, no curses: the front end reads, these decide.
#pragma once

#include <string_view>

#include "console/keys.h"

namespace karvelo {

// A character from the terminal, already decoded from UTF-8. `alt` is set
// when it came straight behind an Esc (Alt held). Control codes act as the
// key table says (13 Enter, 3 Break, 27 Esc, ...); 127 is the Backspace key
// on Linux terminals. Printable characters type their code page 437 code;
// characters that code page 437 lacks, and the codes 224, 240 and 253, which
// the PC keyboard could not type, do nothing.
Key decodeCharacter(char32_t character, bool alt = false);

// A key code by its ncurses name (keyname() of the code), `alt` as above.
// Unknown names do nothing.
Key decodeKeyName(std::string_view name, bool alt = false);

}  // namespace karvelo
