// The escape-sequence parser of the console driver: turns the bytes written
// to the console into events (a run of bytes to draw, a control code to act
// on, a complete escape sequence with its parameters). It knows nothing of
// the screen; the console driver applies the events.
//
// The grammar is that of MS-DOS ANSI.SYS, not of the ANSI standard:
// - ESC followed by any byte but '[' drops the ESC, and the byte is taken as
//   ordinary text; a second ESC restarts the escape.
// - Inside ESC[, digits build the current parameter one byte wide (each step
//   value * 10 + digit, mod 256); ';' moves to the next of 256 slots (the
//   index wraps to the first) and zeroes it and the slot after it, so a
//   missing parameter reads as 0. DOS kept the slots in a linear buffer: the
//   slot "after" the last one lies beyond it, so opening slot 255 leaves
//   slot 0 alone. '=' and '?' are skipped anywhere.
// - '"' or '\'' opens a quoted string (key reassignment) that runs to the
//   matching quote, control bytes and ESC included. Every byte inside it is
//   a parameter: its code goes into the current slot and the count moves on
//   as for ';'. The closing quote steps the count back by one (mod 256), so
//   digits after it build on the string's last byte (`ESC["!"m` is SGR 33;
//   the empty string in `ESC[""7l` steps back from slot 0 to slot 255).
// - Any other byte ends the sequence. If it is one of the final bytes the
//   driver knows (see kCommandFinals) the event is a Sequence; otherwise the
//   parameters are dropped and the byte itself is given back as a byte to
//   draw or, for CR, LF, BS and BEL, as a control code. An ESC that ends a
//   sequence this way is a glyph (1Bh) to draw, not a new escape.
// A sequence split across calls parses the same; a stream that ends inside a
// sequence leaves the parser inside it. Storage is fixed: no input makes it
// grow. The parser is a template over its handler so that the driver's
// per-event work inlines into the scanning loop.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/control_codes.h"

namespace karvelo {

// The final bytes of the commands the console driver carries out or
// deliberately ignores (case-sensitive).
inline constexpr std::string_view kCommandFinals = "HfABCDsuJKmhlnRpq";

namespace ansi_detail {

// What a byte is outside a sequence: BEL, BS, LF and CR are control codes for
// the driver and ESC starts a sequence; every other byte (NUL, TAB and the
// other controls included) is drawn as a glyph.
enum ByteClass : std::uint8_t { kGlyph = 0, kControl = 1, kStartEscape = 2 };

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    classes[kBell] = kControl;
    classes[kBackspace] = kControl;
    classes[kLineFeed] = kControl;
    classes[kCarriageReturn] = kControl;
    classes[kEscape] = kStartEscape;
    return classes;
}

constexpr std::array<bool, 256> makeCommandFinals() {
    std::array<bool, 256> finals{};
    for (const char c : kCommandFinals) finals[static_cast<unsigned char>(c)] = true;
    return finals;
}

inline constexpr std::array<std::uint8_t, 256> kByteClasses = makeByteClasses();
inline constexpr std::array<bool, 256> kIsCommandFinal = makeCommandFinals();

}  // namespace ansi_detail

class AnsiParser;

// The parser hands its events to a handler with these members:
//   void text(std::span<const std::uint8_t> run);  bytes to draw as glyphs,
//       a view into the input; never empty, never spanning a control code
//       or an ESC
//   void control(std::uint8_t code);  CR, LF, BS or BEL
//   void sequence(std::uint8_t final, const AnsiParser& parser);  a complete
//       sequence; its parameters are read from `parser` during the call
template <typename Handler>
concept AnsiHandler = requires(Handler& handler, std::span<const std::uint8_t> run,
                               std::uint8_t code, const AnsiParser& parser) {
    handler.text(run);
    handler.control(code);
    handler.sequence(code, parser);
};

class AnsiParser {
public:
    static constexpr int kParameterSlots = 256;

    // Parses `input`, handing every event in it to `handler` in order. The
    // parser's state carries over to the next call.
    template <AnsiHandler Handler>
    void parse(std::span<const std::uint8_t> input, Handler& handler) {
        run<false>(input.data(), input.data() + input.size(), handler);
    }

    // Parses from `from` only until the escape in progress, or the one that
    // starts at `from`, has been handed over and the parser is idle again;
    // gives where it stopped (`end` when the input ran out first).
    template <AnsiHandler Handler>
    const std::uint8_t* parseEscape(const std::uint8_t* from, const std::uint8_t* end,
                                    Handler& handler) {
        return run<true>(from, end, handler);
    }

    // The parameters of the sequence being handed over: `count` is 1 to 256,
    // slot `i` is read modulo 256.
    int parameterCount() const { return index_ + 1; }
    std::uint8_t parameter(int i) const { return slots_[static_cast<std::uint8_t>(i)]; }

    // True when no escape sequence is in progress.
    bool idle() const { return state_ == State::Text; }

private:
    enum class State : std::uint8_t { Text, Escape, Parameters, Quoted };

    template <bool kOneEscape, AnsiHandler Handler>
    const std::uint8_t* run(const std::uint8_t* p, const std::uint8_t* end, Handler& handler);
    // The steps of run, one for each state: each parses from `p` (short of
    // `end`) and gives where it stopped, `state` set to the state there.
    // Inlined into run, as one loop.
    template <AnsiHandler Handler>
    [[gnu::always_inline]] inline const std::uint8_t* textStep(const std::uint8_t* p,
                                                               const std::uint8_t* end,
                                                               Handler& handler, State& state);
    [[gnu::always_inline]] inline const std::uint8_t* escapeStep(const std::uint8_t* p,
                                                                 State& state);
    template <AnsiHandler Handler>
    [[gnu::always_inline]] inline const std::uint8_t* parameterStep(const std::uint8_t* p,
                                                                    const std::uint8_t* end,
                                                                    Handler& handler, State& state);
    [[gnu::always_inline]] inline const std::uint8_t* quotedStep(const std::uint8_t* p,
                                                                 const std::uint8_t* end,
                                                                 State& state);
    template <AnsiHandler Handler>
    void endSequence(const std::uint8_t* final, Handler& handler);
    // Zeroes a newly opened slot and the one after it, unless it is the last.
    void openSlot(std::uint8_t index) {
        slots_[index] = 0;
        if (index != kParameterSlots - 1) slots_[index + 1u] = 0;
    }

    std::array<std::uint8_t, kParameterSlots> slots_{};
    std::uint8_t index_ = 0;
    std::uint8_t quote_ = 0;
    State state_ = State::Text;
};

template <AnsiHandler Handler>
void AnsiParser::endSequence(const std::uint8_t* final, Handler& handler) {
    using namespace ansi_detail;
    if (kIsCommandFinal[*final]) {
        handler.sequence(*final, *this);
    } else if (kByteClasses[*final] == kControl) {
        handler.control(*final);
    } else {
        // Unknown final byte: the parameters are dropped and the byte is
        // drawn (DOS behaviour; an ANSI terminal would swallow it). An ESC
        // is drawn as its glyph here, it does not start a new sequence.
        handler.text(std::span(final, 1));
    }
}

// Text runs up to the next control code or ESC; a control code is handed
// over, an ESC starts an escape.
template <AnsiHandler Handler>
const std::uint8_t* AnsiParser::textStep(const std::uint8_t* p, const std::uint8_t* const end,
                                         Handler& handler, State& state) {
    using namespace ansi_detail;
    const std::uint8_t* const run = p;
    while (p != end && kByteClasses[*p] == kGlyph) ++p;
    if (p != run) {
        handler.text(std::span(run, p));
        if (p == end) return p;
    }
    if (*p != kEscape) {
        handler.control(*p);
    } else {
        state = State::Escape;
    }
    return p + 1;
}

// The byte after ESC: '[' opens the parameters, a second ESC restarts the
// escape, any other byte drops the ESC and is ordinary text.
inline const std::uint8_t* AnsiParser::escapeStep(const std::uint8_t* p, State& state) {
    if (*p == kEscape) return p + 1;
    if (*p != '[') {
        state = State::Text;
        return p;
    }
    index_ = 0;
    openSlot(0);
    state = State::Parameters;
    return p + 1;
}

// Parameter bytes up to the byte that ends the sequence or opens a quoted
// string. The current parameter is kept in a register while the loop runs
// and stored back when it ends.
template <AnsiHandler Handler>
const std::uint8_t* AnsiParser::parameterStep(const std::uint8_t* p, const std::uint8_t* const end,
                                              Handler& handler, State& state) {
    std::uint8_t index = index_;
    unsigned value = slots_[index];
    while (p != end) {
        const std::uint8_t b = *p++;
        const unsigned digit = b - unsigned{'0'};
        if (digit < 10) {
            value = (value * 10 + digit) & 0xFFu;
        } else if (b == ';') {
            slots_[index] = static_cast<std::uint8_t>(value);
            ++index;
            openSlot(index);
            value = 0;
        } else if (b != '=' && b != '?') {  // those two are skipped wherever they stand
            slots_[index] = static_cast<std::uint8_t>(value);
            index_ = index;
            if (b == '"' || b == '\'') {
                quote_ = b;
                state = State::Quoted;
            } else {
                endSequence(p - 1, handler);
                state = State::Text;
            }
            return p;
        }
    }
    slots_[index] = static_cast<std::uint8_t>(value);
    index_ = index;
    return p;
}

// The bytes of a quoted string, each a parameter, up to its closing quote.
inline const std::uint8_t* AnsiParser::quotedStep(const std::uint8_t* p,
                                                  const std::uint8_t* const end, State& state) {
    std::uint8_t index = index_;
    while (p != end) {
        const std::uint8_t b = *p++;
        if (b == quote_) {
            --index;
            state = State::Parameters;
            break;
        }
        slots_[index] = b;
        ++index;
        openSlot(index);
    }
    index_ = index;
    return p;
}

template <bool kOneEscape, AnsiHandler Handler>
const std::uint8_t* AnsiParser::run(const std::uint8_t* p, const std::uint8_t* const end,
                                    Handler& handler) {
    State state = state_;
    while (p != end) {
        switch (state) {
            case State::Text:
                p = textStep(p, end, handler, state);
                if (state != State::Escape || p == end) break;
                // The common ESC [ goes straight on.
                [[fallthrough]];
            case State::Escape:
                p = escapeStep(p, state);
                if (state != State::Parameters) {
                    // An ESC dropped ends the escape.
                    if (kOneEscape && state == State::Text) {
                        state_ = state;
                        return p;
                    }
                    break;
                }
                [[fallthrough]];
            case State::Parameters:
                p = parameterStep(p, end, handler, state);
                if (kOneEscape && state == State::Text) {
                    state_ = state;
                    return p;
                }
                break;
            case State::Quoted: p = quotedStep(p, end, state); break;
        }
    }
    state_ = state;
    return end;
}

}  // namespace karvelo
