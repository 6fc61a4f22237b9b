// The program's console driver against the reference driver (the driver as
// first written): every picture of the shared corpus and a few thousand
// generated streams must leave the same screen, cursor, attribute and bells
// and scroll the same rows off the top in both, however the bytes are cut
// into writes, with line feeds as DOS had them and returning to column 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/driver_comparison.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

namespace fs = std::filesystem;
using testing::driverDifference;
using testing::WritePlan;

// Cooked in pipe-sized pieces, cooked and direct in turn in odd small pieces,
// and cooked one byte at a time with comparisons along the way; the last two
// with line feeds returning to column 1.
const std::vector<WritePlan> kPlans = {
    {.piece = 1u << 20, .cookedPattern = 0xF},
    {.piece = 65536, .cookedPattern = 0xF},
    {.piece = 37, .cookedPattern = 0x5, .compareEvery = 64},
    {.piece = 1, .cookedPattern = 0xF, .compareEvery = 997},
    {.piece = 65536, .cookedPattern = 0xF, .lineFeedReturns = true},
    {.piece = 1, .cookedPattern = 0xF, .compareEvery = 997, .lineFeedReturns = true},
};

TEST(ConsoleDriverDifferential, CorpusPictures) {
    const std::vector<fs::path> files = testing::corpusPictures();
    if (files.empty()) GTEST_SKIP() << "the shared picture corpus is absent";
    for (const fs::path& file : files) {
        const std::vector<std::uint8_t> bytes = testing::readBytes(file.string());
        for (const WritePlan& plan : kPlans) {
            SCOPED_TRACE(file.filename().string() + " in pieces of " + std::to_string(plan.piece));
            EXPECT_EQ(driverDifference(bytes, plan), "");
        }
    }
}

// Fixtures of the project's own for the driver's fast path, which takes the
// writes longer than 80 bytes in windows of 64-byte blocks: each sequence
// (or control code) at every position of a block, in the first blocks of a
// write and where one classified window ends and the next begins, between
// glyph runs long enough that the fast path carries it out. Sequences whose
// parameter bytes run from one block into the next are where the first
// stage's carries matter.
TEST(ConsoleDriverDifferential, SequencesAtEveryPositionOfABlock) {
    const std::string digits14(14, '7');
    const std::string sequences[] = {
        "\x1b[1;31m",
        "\x1b[m",
        "\x1b[0;1;33;44m",
        "\x1b[12;40H",
        "\x1b[3C",
        "\x1b[2D",
        "\x1b[s\x1b[5;5H\x1b[u",
        "\x1b[K",
        "\x1b[2J",
        "\x1b[=7l",
        "\x1b[5X",
        "\x1b[1:2m",
        "\x1b[\"a\"p",
        "\x1b[" + digits14 + "m",     // the longest key the cache holds
        "\x1b[" + digits14 + "1;5m",  // one byte longer: left to the parser
        "\x1bx",
        "\x1b[1;\x1b[32m",
        "\r\n",
        "\b\a\n",
        std::string("\0\x01\x1f", 3),
    };
    // Glyphs of every kind of byte the walker passes over: letters, blocks,
    // and the parameter and final bytes of a sequence outside one.
    const std::string filler = "ab\xdb\xb1 9;[mHz";
    const auto glyphs = [&filler](std::size_t count) {
        std::string run;
        while (run.size() < count) run += filler;
        run.resize(count);
        return run;
    };
    constexpr std::size_t kWindow = 64 * 64;
    std::vector<std::size_t> leads;
    for (std::size_t lead = 0; lead < 2 * 64 + 16; ++lead) leads.push_back(lead);
    for (std::size_t lead = kWindow - 24; lead < kWindow + 24; ++lead) leads.push_back(lead);
    // What follows each sequence: a glyph run, or a NUL first, whose code
    // is the zero that pads a short key in the sequence cache.
    const std::string afters[] = {"", std::string(1, '\0')};
    for (const std::string& sequence : sequences) {
        for (const std::string& after : afters) {
            for (const std::size_t lead : leads) {
                // The sequence twice, the second copy at another position of
                // its block, after the first has put its effect in the
                // cache; then enough glyphs that neither falls in the last
                // 80 bytes, which the general parser takes.
                const std::string text =
                    glyphs(lead) + sequence + after + glyphs(67) + sequence + after + glyphs(100);
                const auto bytes =
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
                for (const unsigned cooked : {0x0u, 0xFu}) {
                    SCOPED_TRACE("sequence " + std::to_string(&sequence - sequences) +
                                 (after.empty() ? "" : " and a NUL") + " after " +
                                 std::to_string(lead) + " glyphs" + (cooked ? ", cooked" : ""));
                    ASSERT_EQ(
                        driverDifference(bytes, {.piece = bytes.size(), .cookedPattern = cooked}),
                        "");
                }
            }
        }
    }
}

// A stream made of what pictures and broken pictures hold: glyph runs, the
// control codes, TAB and Ctrl-Z, sequences with every final and random
// parameters (long ones, quoted strings, '=' and '?', ';' runs that wrap the
// slots), sequences broken by a drawn ESC [, lone escapes, and line ends.
std::vector<std::uint8_t> randomStream(std::mt19937& random, std::size_t size) {
    auto pick = [&random](unsigned below) { return static_cast<unsigned>(random() % below); };
    const std::string finals = "HfABCDsuJKmhlnRpqXtM@\r\n\b\a\x1b\x1a\t\"'";
    const std::string parameterBytes = "0123456789;;;=?";
    std::vector<std::uint8_t> out;
    while (out.size() < size) {
        const unsigned what = pick(100);
        if (what < 30) {
            for (unsigned n = pick(90) + 1; n > 0; --n) {
                out.push_back(pick(4) == 0
                                  ? static_cast<std::uint8_t>(pick(256))
                                  : static_cast<std::uint8_t>("\xdb\xb0\xb1\xb2 A"[pick(6)]));
            }
        } else if (what < 75) {
            out.push_back(0x1b);
            out.push_back('[');
            const unsigned length = pick(10) == 0 ? pick(300) : pick(12);
            for (unsigned n = 0; n < length; ++n) {
                out.push_back(static_cast<std::uint8_t>(parameterBytes[pick(15)]));
            }
            if (pick(12) == 0) {
                const char quote = pick(2) ? '"' : '\'';
                out.push_back(static_cast<std::uint8_t>(quote));
                for (unsigned n = pick(6); n > 0; --n)
                    out.push_back(static_cast<std::uint8_t>(pick(256)));
                out.push_back(static_cast<std::uint8_t>(quote));
                for (unsigned n = pick(4); n > 0; --n) {
                    out.push_back(static_cast<std::uint8_t>(parameterBytes[pick(15)]));
                }
            }
            out.push_back(
                static_cast<std::uint8_t>(finals[pick(static_cast<unsigned>(finals.size()))]));
        } else if (what < 90) {
            out.push_back('\r');
            out.push_back('\n');
        } else if (what < 92) {
            // A sequence broken by an ESC [ that is drawn, or hidden in a
            // quoted string: the second ESC [ starts nothing. Or one ended
            // early by ':', '<' or '>' (drawn, the rest is text), or by a
            // control code that is drawn.
            const std::string broken[] = {
                "\x1b[1;\x1b[2J", "\x1b[5\x1b[31mA",  "\x1b[\"\x1b[7l\"p", "\x1b['\x1b[1;5H'3C",
                "\x1b[=\x1b[K",   "\x1b[\x1b[\x1b[m", "\x1b[1:31m",        "\x1b[3<5;7H",
                "\x1b[>7l",       "\x1b[12;:40m",     "\x1b[2\x01H",       "\x1b[7\x02J"};
            const std::string& pick1 = broken[pick(static_cast<unsigned>(std::size(broken)))];
            out.insert(out.end(), pick1.begin(), pick1.end());
        } else if (what < 95) {
            out.push_back(static_cast<std::uint8_t>("\r\n\b\a\t\x1a\x1b\0"[pick(8)]));
        } else {
            out.push_back(0x1b);
            out.push_back(static_cast<std::uint8_t>(pick(256)));
        }
    }
    return out;
}

TEST(ConsoleDriverDifferential, GeneratedStreams) {
    std::mt19937 random(20240611);
    for (int stream = 0; stream < 3000; ++stream) {
        const std::size_t size = stream % 100 == 0 ? 200000 : 50 + random() % 3000;
        const std::vector<std::uint8_t> bytes = randomStream(random, size);
        WritePlan plan = kPlans[static_cast<std::size_t>(stream) % kPlans.size()];
        if (plan.piece < 64) plan.piece = 1 + random() % 24;
        plan.cookedPattern = stream % 2 ? 0xF : static_cast<unsigned>(random() % 16);
        plan.lineFeedReturns = stream % 3 == 0;
        plan.compareEvery = std::max<std::size_t>(1, size / plan.piece / 8);
        SCOPED_TRACE("stream " + std::to_string(stream) + " in pieces of " +
                     std::to_string(plan.piece));
        ASSERT_EQ(driverDifference(bytes, plan), "");
    }
}

}  // namespace
}  // namespace karvelo
