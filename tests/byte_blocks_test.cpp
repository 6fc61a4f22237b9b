// The console driver's block steps: the byte classifier and the glyph store,
// each in its vector form (where the machine has one) and its scalar form,
// held to the definition of what they give, worked out one byte at a time.
#include "console/byte_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace karvelo {
namespace {

using byte_blocks::BlockMasks;

constexpr std::uint8_t kEscape = 0x1B;

bool isParameter(std::uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}

// The masks of `blocks` blocks of 64 from the start of `bytes`, the input
// ending after `size` bytes (the rest counting as NUL), by their definition:
// a stop for every byte below 20h; a start for every ESC followed by '['
// within the window; a final for the first byte that is not 30h-3Fh from two
// bytes after each start on, where it lies within the window.
std::vector<BlockMasks> definedMasks(const std::vector<std::uint8_t>& bytes, std::size_t size,
                                     int blocks) {
    const std::size_t window = 64 * static_cast<std::size_t>(blocks);
    const auto byteAt = [&](std::size_t i) -> std::uint8_t { return i < size ? bytes[i] : 0; };
    std::vector<BlockMasks> masks(static_cast<std::size_t>(blocks));
    const auto set = [&masks](std::uint64_t BlockMasks::*mask, std::size_t at) {
        masks[at / 64].*mask |= std::uint64_t{1} << (at % 64);
    };
    for (std::size_t at = 0; at < window; ++at) {
        if (byteAt(at) < 0x20) set(&BlockMasks::stops, at);
        if (byteAt(at) != kEscape || at + 1 >= window || byteAt(at + 1) != '[') continue;
        set(&BlockMasks::csiStarts, at);
        std::size_t final = at + 2;
        while (final < window && isParameter(byteAt(final))) ++final;
        if (final < window) set(&BlockMasks::finals, final);
    }
    return masks;
}

template <bool kVector>
std::vector<BlockMasks> classified(const std::vector<std::uint8_t>& bytes, std::size_t size,
                                   int blocks) {
    std::vector<BlockMasks> masks(static_cast<std::size_t>(blocks));
    byte_blocks::classifyWindow<kVector>(bytes.data(), bytes.data() + size, blocks, masks.data());
    return masks;
}

std::string hex(std::uint64_t mask) {
    constexpr const char* kDigits = "0123456789abcdef";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(mask >> shift) & 15];
    return text;
}

// "" when both forms give the masks of the definition, else the first
// difference.
std::string classifierDifference(const std::vector<std::uint8_t>& bytes, std::size_t size,
                                 int blocks) {
    const std::vector<BlockMasks> expected = definedMasks(bytes, size, blocks);
    const std::vector<BlockMasks> forms[] = {classified<true>(bytes, size, blocks),
                                             classified<false>(bytes, size, blocks)};
    for (const std::vector<BlockMasks>& got : forms) {
        const char* form = &got == &forms[0] ? "vector" : "scalar";
        for (std::size_t block = 0; block < expected.size(); ++block) {
            const auto differs = [&](const char* name, std::uint64_t BlockMasks::*mask) {
                if (got[block].*mask == expected[block].*mask) return std::string();
                return std::string(form) + " " + name + " of block " + std::to_string(block) +
                       ": " + hex(got[block].*mask) + ", defined " + hex(expected[block].*mask);
            };
            for (const std::string& difference :
                 {differs("stops", &BlockMasks::stops), differs("starts", &BlockMasks::csiStarts),
                  differs("finals", &BlockMasks::finals)}) {
                if (!difference.empty()) return difference;
            }
        }
    }
    return {};
}

std::vector<std::uint8_t> padded(const std::string& text, std::size_t size) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.resize(std::max(bytes.size(), size), 'a');
    return bytes;
}

// An ESC [ at every position of three blocks, its parameter bytes running
// to the end of the block, into the next, or across a whole block, its
// final a letter, a NUL or a byte above 7Fh.
TEST(ByteBlocks, SequencesAtEveryPositionAndOfEveryLength) {
    const std::size_t lengths[] = {0, 1, 2, 15, 16, 61, 62, 63, 64, 65, 66, 130};
    const std::uint8_t finals[] = {'m', 0x00, 0xDB, ':'};
    for (std::size_t start = 0; start < 3 * 64; ++start) {
        for (const std::size_t length : lengths) {
            for (const std::uint8_t final : finals) {
                std::string text(start, 'x');
                text += "\x1b[";
                for (std::size_t i = 0; i < length; ++i) text += "0123456789;=?<>"[i % 15];
                text += static_cast<char>(final);
                text += "z\x1b[5Cz";
                const std::vector<std::uint8_t> bytes = padded(text, 5 * 64);
                SCOPED_TRACE("ESC [ at " + std::to_string(start) + ", " + std::to_string(length) +
                             " parameter bytes, final " + std::to_string(final));
                ASSERT_EQ(classifierDifference(bytes, bytes.size(), 4), "");
            }
        }
    }
}

// An ESC at the end of a block with its '[' at the start of the next, and an
// ESC [ at the very end of the window, whose sequence the window cannot hold.
TEST(ByteBlocks, EscapeAndBracketInTwoBlocksAndAtTheWindowsEnd) {
    for (const std::size_t at : {62u, 63u, 64u, 126u, 127u, 190u, 191u}) {
        SCOPED_TRACE(at);
        std::string text(at, 'x');
        text += "\x1b[1;31m";
        const std::vector<std::uint8_t> bytes = padded(text, 4 * 64);
        EXPECT_EQ(classifierDifference(bytes, bytes.size(), 2), "");
        EXPECT_EQ(classifierDifference(bytes, bytes.size(), 3), "");
    }
}

// Bytes of sequences, broken ones and glyphs, the input ending anywhere in
// the window: past its end every byte counts as NUL.
TEST(ByteBlocks, GeneratedWindowsGiveTheDefinedMasks) {
    std::mt19937 random(20240917);
    const auto pick = [&random](unsigned below) { return static_cast<unsigned>(random() % below); };
    const std::string parameterBytes = "0123456789;;=?:<>";
    for (int window = 0; window < 4000; ++window) {
        const int blocks = 1 + static_cast<int>(pick(5));
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < 64u * static_cast<unsigned>(blocks)) {
            const unsigned what = pick(10);
            if (what < 5) {
                bytes.push_back(kEscape);
                if (pick(8) != 0) bytes.push_back('[');
                const unsigned length = pick(6) == 0 ? pick(150) : pick(8);
                for (unsigned i = 0; i < length; ++i) {
                    bytes.push_back(static_cast<std::uint8_t>(parameterBytes[pick(17)]));
                }
                bytes.push_back(static_cast<std::uint8_t>("mHJ\r\0\x1b\xdb@"[pick(8)]));
            } else {
                for (unsigned n = pick(40); n > 0; --n) {
                    bytes.push_back(static_cast<std::uint8_t>(pick(4) == 0 ? pick(256) : 'a'));
                }
            }
        }
        const std::size_t size =
            pick(4) == 0 ? pick(64u * static_cast<unsigned>(blocks)) : bytes.size();
        SCOPED_TRACE("window " + std::to_string(window) + ", " + std::to_string(size) + " bytes");
        ASSERT_EQ(classifierDifference(bytes, size, blocks), "");
    }
}

// Every count of glyphs, 0 to 16, in both forms: the cells up to the count
// take the glyphs and the attribute, the ones after keep what they held.
TEST(ByteBlocks, GlyphStoresOfEveryCount) {
    std::array<std::uint8_t, 16> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<std::uint8_t>(0xB0 + i);
    for (int count = 0; count <= 16; ++count) {
        for (const bool vector : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (vector ? " glyphs, vector" : " glyphs, scalar"));
            std::array<ScreenCell, 20> cells;
            cells.fill(ScreenCell{'.', 0x42});
            if (vector) {
                byte_blocks::storeGlyphs<true>(cells.data() + 2, glyphs.data(), count, 0x1E);
            } else {
                byte_blocks::storeGlyphs<false>(cells.data() + 2, glyphs.data(), count, 0x1E);
            }
            for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
                const int stored = i - 2;
                const ScreenCell expected =
                    stored >= 0 && stored < count
                        ? ScreenCell{glyphs[static_cast<std::size_t>(stored)], 0x1E}
                        : ScreenCell{'.', 0x42};
                EXPECT_EQ(cells[static_cast<std::size_t>(i)], expected) << "cell " << i;
            }
        }
    }
}

// A key holds its first `count` bytes and nothing of the bytes after them;
// the one-word form gives the same key.
TEST(ByteBlocks, KeysHoldTheirCountOfBytes) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>('0' + i);
    for (int count = 1; count <= 16; ++count) {
        SCOPED_TRACE(count);
        const byte_blocks::Key key = byte_blocks::keyOf(bytes.data(), count);
        for (int at = 0; at < 16; ++at) {
            std::array<std::uint8_t, 16> changed = bytes;
            changed[static_cast<std::size_t>(at)] ^= 0x40;
            EXPECT_EQ(byte_blocks::keyOf(changed.data(), count) == key, at >= count)
                << "byte " << at << " changed";
        }
        if (count <= byte_blocks::kWord) {
            EXPECT_EQ(byte_blocks::shortKeyOf(bytes.data(), count), key);
        }
    }
}

}  // namespace
}  // namespace karvelo
