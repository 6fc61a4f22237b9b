/*
 * Feeds byte streams to AnsiParser and compares the callbacks it makes, written out as one string,
 * with the string expected. Recorder owns a parser and passes itself as the handler, so parser
 * state carries over from one feed() to the next. Two tests share the table in parserCases(): one
 * feeds each stream whole, the other byte by byte and cut in two at each position. A last test
 * builds long semicolon runs and computes the parameters it expects.
 */
#include "console/ansi_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace karvelo {
namespace {

// Records the events of a byte stream as one line of text: text as "<...>"
// (bytes outside 20h-7Eh as \xNN), control codes as "^NN", sequences as the
// final byte with its parameters, "m(1,33,44)". Adjacent text is merged, so
// the same stream read in pieces records the same.
class Recorder {
public:
    void feed(std::string_view bytes) {
        parser.parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                     *this);
    }

    // The parser's handler.
    void text(std::span<const std::uint8_t> run) {
        // Checked here because merging would hide an empty run: it would leave no trace in the
        // recorded events.
        EXPECT_FALSE(run.empty());
        text_.append(run.begin(), run.end());
    }
    void control(std::uint8_t code) {
        // Text still pending came before this code, so it has to be written out first to keep the
        // order of the stream.
        flushText();
        events_ += "^" + hex(code) + " ";
    }
    void sequence(std::uint8_t final, const AnsiParser& parameters) {
        flushText();
        events_ += static_cast<char>(final);
        events_ += "(";
        for (int i = 0; i < parameters.parameterCount(); ++i) {
            if (i > 0) events_ += ",";
            events_ += std::to_string(parameters.parameter(i));
        }
        events_ += ") ";
    }

    std::string events() {
        // Trailing text has no later event to flush it. Call this after the last feed(), since it
        // ends the current run: text fed afterwards would be recorded in a new pair of brackets.
        flushText();
        return events_;
    }

    AnsiParser parser;

private:
    static std::string hex(unsigned value) {
        // Room for two digits and the terminating NUL, so the value must fit in one byte.
        char out[3];
        std::snprintf(out, sizeof out, "%02X", value);
        return out;
    }
    void flushText() {
        // Without this, two control codes in a row would be recorded with an empty "<> " between
        // them.
        if (text_.empty()) return;
        events_ += "<";
        // Read as unsigned char: where plain char is signed, DBh would reach hex() as FFFFFFDBh
        // and be cut to "FF".
        for (const unsigned char c : text_) {
            if (c >= 0x20 && c < 0x7F) {
                events_ += static_cast<char>(c);
            } else {
                events_ += "\\x" + hex(c);
            }
        }
        events_ += "> ";
        text_.clear();
    }
    std::string text_;
    std::string events_;
};

// Repeats a whole string, which std::string's fill constructor cannot do: repeatText(3, ",0")
// gives ",0,0,0".
std::string repeatText(std::size_t count, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

struct ParserCase {
    const char* name;
    std::string input;
    std::string events;
    // What the parser's idle() must return once the input is used up; false in the rows that stop
    // inside an escape, a sequence or a quoted string.
    bool idleAfter = true;
};

const std::vector<ParserCase>& parserCases() {
    using namespace std::string_literals;
    // Values wrap at 256: 300 reads as 44 and 999999 as 63. After a quoted "x" (120), the digit 2
    // gives 120 * 10 + 2 = 1202, which wraps to 178. The s suffix on the row with a NUL keeps the
    // bytes after it, where a plain literal would end. The split literals keep a hex escape from
    // taking the next character as a digit: "\x1bD" would be one escape.
    static const std::vector<ParserCase> cases = {
        {"plain text is one run", "Hello, world", "<Hello, world> "},
        {"control codes split runs", "AB\r\nC\bD\aE", "<AB> ^0D ^0A <C> ^08 <D> ^07 <E> "},
        {"NUL, TAB, Ctrl-Z and high bytes are glyphs", "A\0\t\x1a\x7f\xdb"s,
         "<A\\x00\\x09\\x1A\\x7F\\xDB> "},
        {"sequence with parameters", "\x1b[1;33;44m", "m(1,33,44) "},
        {"empty sequence has one zero parameter", "\x1b[H", "H(0) "},
        {"empty parameters read as zero", "\x1b[;5H\x1b[1;m", "H(0,5) m(1,0) "},
        {"second parameter is zeroed in advance", "\x1b[5;7H\x1b[3H", "H(5,7) H(3) "},
        {"parameters are one byte wide", "\x1b[300C\x1b[256C\x1b[999999C", "C(44) C(0) C(63) "},
        {"= and ? are skipped anywhere", "\x1b[=7l\x1b[?7h\x1b[2?5=;=3H", "l(7) h(7) H(25,3) "},
        {"unknown final is drawn, parameters dropped", "\x1b[5X\x1b[1;2t", "<Xt> "},
        {"unknown final CR acts", "\x1b[5\r", "^0D "},
        {"unknown final ESC is a glyph, not a new escape", "\x1b[1;\x1b[2J", "<\\x1B[2J> "},
        {"ESC then a non-[ byte drops the ESC",
         "\x1b"
         "D\x1b"
         "7\x1b(B",
         "<D7(B> "},
        {"ESC then a control byte drops the ESC", "\x1b\r", "^0D "},
        {"a second ESC restarts the escape", "\x1b\x1b[2J", "J(2) "},
        // The codes of a quoted string's bytes are parameters (DOS); the
        // closing quote steps back onto the last of them.
        {"quoted bytes are parameters, control bytes and ESC included",
         "\x1b[0;59;\"dir\x1b[2J\r\";13p", "p(0,59,100,105,114,27,91,50,74,13,13) "},
        {"single quotes close only on a single quote", "\x1b['a\"b';1p", "p(97,34,98,1) "},
        {"a quoted byte is an SGR code", "\x1b[\"!\"m", "m(33) "},
        {"digits after the closing quote build on the last byte", "\x1b[\"x\"2C", "C(178) "},
        {"a quoted byte overwrites the parameter it stands on", "\x1b[5\"A\"H", "H(65) "},
        {"an empty string steps back from slot 0 to slot 255", "\x1b[\"\"7l",
         "l(0" + repeatText(254, ",0") + ",7) "},
        {"opening the last slot leaves slot 0 alone", "\x1b[7" + std::string(255, ';') + "h",
         "h(7" + repeatText(255, ",0") + ") "},
        {"ANSI music draws its text", "\x1b[MFA", "<MFA> "},
        {"all command finals are recognised",
         "\x1b[f\x1b[A\x1b[B\x1b[C\x1b[D\x1b[s\x1b[u\x1b[K"
         "\x1b[h\x1b[l\x1b[6n\x1b[R\x1b[q",
         "f(0) A(0) B(0) C(0) D(0) s(0) u(0) K(0) h(0) l(0) n(6) R(0) q(0) "},
        {"finals are case-sensitive", "\x1b[2j\x1b[1M", "<jM> "},
        {"stream ending mid-sequence stays in it", "AB\x1b[1;3", "<AB> ", false},
        {"stream ending in a quoted string stays in it", "\x1b[\"ab", "", false},
        {"stream ending after ESC stays in it", "\x1b", "", false},
        {"index wraps after 256 slots", "\x1b[" + std::string(256, ';') + "7m", "m(7) "},
    };
    return cases;
}

TEST(AnsiParser, ReferenceStreams) {
    for (const ParserCase& row : parserCases()) {
        SCOPED_TRACE(row.name);
        // A new Recorder for each row, so that a row ending mid-sequence cannot affect the next
        // one.
        Recorder recorder;
        recorder.feed(row.input);
        EXPECT_EQ(recorder.events(), row.events);
        EXPECT_EQ(recorder.parser.idle(), row.idleAfter);
    }
}

// The same stream gives the same events however the writes cut it.
TEST(AnsiParser, SplitWritesParseTheSame) {
    for (const ParserCase& row : parserCases()) {
        SCOPED_TRACE(row.name);
        Recorder bytewise;
        for (const char c : row.input) bytewise.feed(std::string_view(&c, 1));
        EXPECT_EQ(bytewise.events(), row.events) << "one byte at a time";
        // The cut runs from 0 up to and including the size, so an empty write before and after the
        // stream is tried too.
        for (std::size_t cut = 0; cut <= row.input.size(); ++cut) {
            Recorder split;
            split.feed(std::string_view(row.input).substr(0, cut));
            split.feed(std::string_view(row.input).substr(cut));
            EXPECT_EQ(split.events(), row.events) << "cut at " << cut;
        }
    }
}

// A long run of ';' wraps the slot index instead of running off the slots.
TEST(AnsiParser, LongSemicolonRunsStayInBounds) {
    for (const std::size_t length : {255u, 256u, 257u, 4095u, 100000u}) {
        SCOPED_TRACE(length);
        Recorder recorder;
        recorder.feed("\x1b[" + std::string(length, ';') + "31m");
        // Each ';' moves on one slot and the index wraps at 256: 255 semicolons leave 256
        // parameters, 256 leave one, 257 leave two, and 100000 (390 * 256 + 160) leave 161.
        const int count = static_cast<int>(length % 256) + 1;
        EXPECT_EQ(recorder.parser.parameterCount(), count);
        // The digits come after the last ';', so 31 lands in the slot where the index stopped, and
        // the slots before it must read as zero.
        EXPECT_EQ(recorder.parser.parameter(count - 1), 31);
        std::string expected = "m(";
        for (int i = 0; i < count - 1; ++i) expected += "0,";
        expected += "31) ";
        EXPECT_EQ(recorder.events(), expected);
    }
}

}  // namespace
}  // namespace karvelo
