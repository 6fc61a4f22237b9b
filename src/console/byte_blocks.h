// Sixteen bytes at a time for the console driver's fast path: where the
// control codes and ESCs stand, where a sequence's parameter bytes end, and
// glyph runs stored straight into a row of cells. Each step has a vector
// form (SSE2, on every x86-64) and a scalar one, which is built everywhere:
// the driver takes the vector form where there is one, and tests hold the
// two to each other on any machine.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "console/text_screen.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelo::byte_blocks {

inline constexpr int kBlock = 16;

// Whether the vector forms are there; without them both forms are scalar.
#if defined(__SSE2__)
inline constexpr bool kVectorForms = true;
#else
inline constexpr bool kVectorForms = false;
#endif

// What the bytes of a 64-byte block are, one bit per byte (bit i for the
// byte at offset i): the first stage of the driver's fast path, worked out
// for a whole window of blocks before the second stage walks it.
struct BlockMasks {
    std::uint64_t stops = 0;      // every byte below 20h: the control codes
                                  // the driver acts on, ESC, and the few
                                  // drawn ones, which the walker passes over
    std::uint64_t csiStarts = 0;  // an ESC followed by '['
    std::uint64_t finals = 0;     // the first byte that is not 30h-3Fh after
                                  // an ESC [ (see classifyWindow)
};

namespace detail {

struct Classes16 {
    unsigned stops, starts, parameters;
};

// Three tests per byte: below 20h; ESC with '[' after it (the 17th byte is
// read for the last); and 30h-3Fh, the high nibble 3. That range holds the
// digits, ';', '=' and '?', and also ':', '<' and '>', which end a sequence;
// the driver checks a sequence's bytes once, when it first meets them, and
// leaves one holding those to the parser.
inline Classes16 classify16Scalar(const std::uint8_t* p) {
    Classes16 classes{0, 0, 0};
    for (int i = 0; i < kBlock; ++i) {
        const std::uint8_t b = p[i];
        const unsigned bit = 1u << i;
        if (b < 0x20) classes.stops |= bit;
        if (b == 0x1B && p[i + 1] == '[') classes.starts |= bit;
        if ((b & 0xF0) == 0x30) classes.parameters |= bit;
    }
    return classes;
}

#if defined(__SSE2__)
inline Classes16 classify16Vector(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i start = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x1B)),
                                        _mm_cmpeq_epi8(after, _mm_set1_epi8('[')));
    const __m128i parameter = _mm_cmpeq_epi8(
        _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF0))), _mm_set1_epi8(0x30));
    return {static_cast<unsigned>(_mm_movemask_epi8(control)),
            static_cast<unsigned>(_mm_movemask_epi8(start)),
            static_cast<unsigned>(_mm_movemask_epi8(parameter))};
}
#endif

// The 17 bytes at `p` must be readable.
template <bool kVector>
inline Classes16 classify16(const std::uint8_t* p) {
#if defined(__SSE2__)
    if constexpr (kVector) return classify16Vector(p);
#endif
    return classify16Scalar(p);
}

}  // namespace detail

// Classifies the bytes from `p` on in `blocks` blocks of 64 into `out`; the
// input ends at `end` (bytes from there on count as NUL). Finals are found
// by carrying through the parameter bytes: starting at each ESC [, the first
// byte on that is not 30h-3Fh. Every ESC [ in the window is taken as a
// start; the walker only trusts a start it reaches as text, and the first
// final from two bytes after it is that sequence's own (the bytes between
// are all parameter bytes, so no other start's carry ends there).
template <bool kVector = kVectorForms>
inline void classifyWindow(const std::uint8_t* p, const std::uint8_t* end, int blocks,
                           BlockMasks* out) {
    std::uint64_t previousStarts = 0;  // csiStarts of the block before
    unsigned carry = 0;
    for (int block = 0; block < blocks; ++block) {
        std::uint64_t stops = 0;
        std::uint64_t starts = 0;
        std::uint64_t parameters = 0;
        const std::uint8_t* q = p + 64 * block;
        for (int part = 0; part < 4; ++part, q += kBlock) {
            detail::Classes16 c;
            if (end - q > kBlock) {
                c = detail::classify16<kVector>(q);
            } else {
                // The end of the input: a copy padded with NULs.
                std::uint8_t padded[kBlock + 1] = {};
                if (q < end) std::memcpy(padded, q, static_cast<std::size_t>(end - q));
                c = detail::classify16<kVector>(padded);
            }
            const int shift = 16 * part;
            stops |= std::uint64_t{c.stops} << shift;
            starts |= std::uint64_t{c.starts} << shift;
            parameters |= std::uint64_t{c.parameters} << shift;
        }
        // The window ends here: an ESC on its last byte starts nothing.
        if (block + 1 == blocks) starts &= ~(std::uint64_t{1} << 63);
        out[block].stops = stops;
        out[block].csiStarts = starts;
        // Parameters begin two bytes after each ESC.
        const std::uint64_t begins = (starts << 2) | (previousStarts >> 62);
        previousStarts = starts;
        std::uint64_t sum = 0;
        const bool overflowA = __builtin_add_overflow(parameters, begins, &sum);
        const bool overflowB = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
        carry = overflowA || overflowB ? 1u : 0u;
        out[block].finals = sum & ~parameters;
    }
}

// The first `count` bytes (1 to 16) of the 16 at `p`, the rest zero.
struct Key {
    std::uint64_t low = ~std::uint64_t{0};
    std::uint64_t high = ~std::uint64_t{0};
    friend bool operator==(const Key&, const Key&) = default;
};

namespace detail {

constexpr std::array<std::uint64_t, 17> makeKeyMasks(bool high) {
    std::array<std::uint64_t, 17> masks{};
    for (int count = 0; count <= 16; ++count) {
        const int bytes = high ? count - 8 : count;
        masks[static_cast<std::size_t>(count)] = bytes <= 0 ? 0
                                                 : bytes >= 8
                                                     ? ~std::uint64_t{0}
                                                     : (std::uint64_t{1} << (8 * bytes)) - 1;
    }
    return masks;
}
inline constexpr std::array<std::uint64_t, 17> kLowKeyMasks = makeKeyMasks(false);
inline constexpr std::array<std::uint64_t, 17> kHighKeyMasks = makeKeyMasks(true);

}  // namespace detail

inline Key keyOf(const std::uint8_t* p, int count) {
    std::uint64_t words[2];
    std::memcpy(words, p, sizeof words);
    // Little-endian: byte i of a word is bits 8i to 8i+7.
    return {words[0] & detail::kLowKeyMasks[static_cast<std::size_t>(count)],
            words[1] & detail::kHighKeyMasks[static_cast<std::size_t>(count)]};
}

inline constexpr int kWord = 8;

// keyOf for a `count` of 1 to kWord: the 8 bytes at `p` must be readable.
inline Key shortKeyOf(const std::uint8_t* p, int count) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return {word & detail::kLowKeyMasks[static_cast<std::size_t>(count)], 0};
}

namespace detail {

constexpr std::array<std::uint8_t, 64> makeTakeBytes() {
    std::array<std::uint8_t, 64> bytes{};
    for (int i = 0; i < 32; ++i) bytes[static_cast<std::size_t>(i)] = 0xFF;
    return bytes;
}
inline constexpr std::array<std::uint8_t, 64> kTakeBytes = makeTakeBytes();

}  // namespace detail

namespace detail {

inline void storeGlyphsScalar(ScreenCell* cells, const std::uint8_t* glyphs, int count,
                              std::uint8_t attribute) {
    for (int i = 0; i < count; ++i) cells[i] = ScreenCell{glyphs[i], attribute};
}

#if defined(__SSE2__)
// All 16 glyphs are paired with the attribute; a mask keeps the cells past
// `count` as they were, so the store is two full 16-byte stores.
inline void storeGlyphsVector(ScreenCell* cells, const std::uint8_t* glyphs, int count,
                              std::uint8_t attribute) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs));
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    const __m128i low = _mm_unpacklo_epi8(v, attributes);
    const __m128i high = _mm_unpackhi_epi8(v, attributes);
    auto* out = reinterpret_cast<__m128i*>(cells);
    // Which of the 32 bytes to take: a window onto 32 ones then 32 zeros.
    const std::uint8_t* take = kTakeBytes.data() + 32 - 2 * count;
    const __m128i lowTake = _mm_loadu_si128(reinterpret_cast<const __m128i*>(take));
    const __m128i highTake = _mm_loadu_si128(reinterpret_cast<const __m128i*>(take + 16));
    const __m128i oldLow = _mm_loadu_si128(out);
    const __m128i oldHigh = _mm_loadu_si128(out + 1);
    _mm_storeu_si128(out,
                     _mm_or_si128(_mm_and_si128(lowTake, low), _mm_andnot_si128(lowTake, oldLow)));
    _mm_storeu_si128(
        out + 1, _mm_or_si128(_mm_and_si128(highTake, high), _mm_andnot_si128(highTake, oldHigh)));
}
#endif

}  // namespace detail

// Stores `count` (0 to 16) glyphs from `glyphs` with `attribute` into
// `cells`; the 16 bytes at `glyphs` are readable, and the 16 cells at
// `cells` are storage that may be read and written back. Cells past `count`
// keep their values.
template <bool kVector = kVectorForms>
inline void storeGlyphs(ScreenCell* cells, const std::uint8_t* glyphs, int count,
                        std::uint8_t attribute) {
#if defined(__SSE2__)
    if constexpr (kVector) return detail::storeGlyphsVector(cells, glyphs, count, attribute);
#endif
    detail::storeGlyphsScalar(cells, glyphs, count, attribute);
}

}  // namespace karvelo::byte_blocks
