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
// Escape sequences that the terminal description does not list reach the
// decoder as characters behind an Esc; KeyDecoder reads the standard forms
// every common terminal sends (ESC [ n ~, ESC [ H and F, ESC O H and F, the
// xterm modifiers ESC [ 1 ; m X and ESC [ n ; m ~, the SS3 keypad) and
// swallows any other complete sequence whole as a key that does nothing.
//
// Pure functions and a pure state machine, no curses: the front end reads,
// these decide.
#pragma once

#include <array>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace karvelo {

// A character from the terminal, already decoded from UTF-8. `alt` is set
// when it came straight behind an Esc (Alt held). Control codes act as the
// key table says (13 Enter, 3 Break, 27 Esc, ...); 127 is the Backspace key
// on Linux terminals. Printable characters type their code page 437 code.
// A character that code page 437 lacks (the euro sign, a CJK letter) cannot
// be shown on the screen: it rings the bell and types nothing, so that a
// name is never shortened without a sign. The codes 224, 240 and 253, which
// the PC keyboard could not type, and the C1 control codes do nothing.
Key decodeCharacter(char32_t character, bool alt = false);

// A key code by its ncurses name (keyname() of the code), `alt` as above.
// Unknown names do nothing.
Key decodeKeyName(std::string_view name, bool alt = false);

// One input as the terminal library delivers it: a character (decoded from
// UTF-8), or a key code by its name when `keyName` is not empty.
struct TerminalInput {
    char32_t character = 0;
    std::string_view keyName;
};

// The keys that one input completes: none while a sequence is in progress,
// two when an Esc turns out to stand alone before a control key.
struct DecodedKeys {
    std::array<Key, 2> keys{};
    int count = 0;

    void add(Key key) {
        if (count < static_cast<int>(keys.size())) keys[static_cast<std::size_t>(count++)] = key;
    }
};

// Turns the terminal's inputs into keys. After Esc it waits for the input
// behind it: '[' starts a CSI sequence (parameter bytes 30h-3Fh,
// intermediate bytes 20h-2Fh, a final byte 40h-7Eh), 'O' an SS3 sequence
// (one more byte), a key code or a printable character is Alt with that
// key, a control code is Esc and then that control key. A control code or a
// character outside 20h-7Eh inside a sequence ends it unfinished: the
// sequence is dropped and the input decoded afresh. When no input arrives
// within the escape delay, the caller calls timeOut(): Esc alone is Esc, an
// unfinished sequence is dropped. The state is a few numbers whatever the
// input: parameters saturate, and there are at most two of them.
class KeyDecoder {
public:
    DecodedKeys feed(TerminalInput input);
    DecodedKeys timeOut();
    // True when no sequence is in progress (the next input starts afresh).
    bool idle() const { return state_ == State::Ground; }

private:
    enum class State : std::uint8_t { Ground, Escape, Csi, Ss3 };

    DecodedKeys ground(TerminalInput input);
    DecodedKeys escape(TerminalInput input);
    DecodedKeys csi(char32_t character);
    DecodedKeys ss3(char32_t character);
    Key finishCsi(char32_t final) const;
    void startCsi();

    State state_ = State::Ground;
    std::array<int, 2> parameters_{};
    int separators_ = 0;
    bool sawParameter_ = false;
    // A private marker, an intermediate byte, a third parameter or a ':'
    // make a sequence that no key sends: swallowed.
    bool unusual_ = false;
};

// The keys on their way to the program: those typed before it took the
// terminal over come first, then each input the terminal delivers, both
// through one decoder. The keys typed ahead are bytes in the locale's
// character set (as keysTypedAhead gives them); a byte that starts no
// character there is dropped.
class KeyQueue {
public:
    void setTypedAhead(std::string bytes);
    // The next key that is ready: one that an input completed, else one
    // from the keys typed ahead; nothing when the next key needs an input.
    std::optional<Key> next();
    // The terminal's next input, once next() has nothing.
    void feed(TerminalInput input);
    // No input came within the escape delay: the keys of the sequence in
    // progress are ready. False when none was in progress.
    bool timeOut();
    // Inside a sequence, whose rest is waited for a moment only.
    bool inSequence() const { return !decoder_.idle(); }
    // Every key waiting, typed ahead or half decoded, is dropped.
    void clear();

private:
    std::optional<char32_t> nextTypedAhead();

    KeyDecoder decoder_;
    DecodedKeys decoded_;
    int nextDecoded_ = 0;
    std::string typedAhead_;
    std::size_t typedAheadUsed_ = 0;
    std::mbstate_t typedAheadState_{};
};

}  // namespace karvelo
