// Sixteen bytes at a time for the console driver's fast path: where the next
// control code or ESC stands, where a sequence's parameter bytes end, and
// glyph runs stored straight into a row of cells. SSE2 on x86-64, plain
// loops elsewhere; both give the same results.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/text_screen.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelo::byte_blocks {

inline constexpr int kBlock = 16;

// Bit i set when byte i of the 16 at `p` is one the driver stops at outside
// a sequence: BEL, BS, LF, CR or ESC.
inline unsigned stopMask(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x07));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x08)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1B)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
    unsigned mask = 0;
    for (int i = 0; i < kBlock; ++i) {
        const std::uint8_t b = p[i];
        if (b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D || b == 0x1B) mask |= 1u << i;
    }
    return mask;
#endif
}

// Bit i set when byte i of the 16 at `p` is not a parameter byte of a
// sequence (the digits, ';', '=' and '?').
inline unsigned nonParameterMask(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(0x30));
    __m128i parameter = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    parameter = _mm_or_si128(parameter, _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
    parameter = _mm_or_si128(parameter, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
    parameter = _mm_or_si128(parameter, _mm_cmpeq_epi8(v, _mm_set1_epi8('?')));
    return static_cast<unsigned>(~_mm_movemask_epi8(parameter)) & 0xFFFFu;
#else
    unsigned mask = 0;
    for (int i = 0; i < kBlock; ++i) {
        const std::uint8_t b = p[i];
        const bool parameter = (b >= '0' && b <= '9') || b == ';' || b == '=' || b == '?';
        if (!parameter) mask |= 1u << i;
    }
    return mask;
#endif
}

// The first `count` bytes (1 to 16) of the 16 at `p`, the rest zero.
struct Key {
    std::uint64_t low = ~std::uint64_t{0};
    std::uint64_t high = ~std::uint64_t{0};
    friend bool operator==(const Key&, const Key&) = default;
};

inline Key keyOf(const std::uint8_t* p, int count) {
    std::uint64_t words[2];
    std::memcpy(words, p, sizeof words);
    const std::uint64_t all = ~std::uint64_t{0};
    // Little-endian: byte i of a word is bits 8i to 8i+7.
    const std::uint64_t lowMask = count >= 8 ? all : (std::uint64_t{1} << (8 * count)) - 1;
    const std::uint64_t highMask =
        count >= 16 ? all : count <= 8 ? 0 : (std::uint64_t{1} << (8 * (count - 8))) - 1;
    return {words[0] & lowMask, words[1] & highMask};
}

// Stores `count` (0 to 16) glyphs from `glyphs` with `attribute` into
// `cells`; the 16 bytes at `glyphs` are readable, and the 16 cells at
// `cells` are storage that may be read and written back. Cells past `count`
// keep their values.
inline void storeGlyphs(ScreenCell* cells, const std::uint8_t* glyphs, int count,
                        std::uint8_t attribute) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs));
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    const __m128i low = _mm_unpacklo_epi8(v, attributes);
    const __m128i high = _mm_unpackhi_epi8(v, attributes);
    auto* out = reinterpret_cast<__m128i*>(cells);
    const __m128i bytes = _mm_set1_epi8(static_cast<char>(2 * count));
    const __m128i lowTake = _mm_cmpgt_epi8(
        bytes, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i highTake = _mm_cmpgt_epi8(
        bytes, _mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
    const __m128i oldLow = _mm_loadu_si128(out);
    const __m128i oldHigh = _mm_loadu_si128(out + 1);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(lowTake, low),
                                       _mm_andnot_si128(lowTake, oldLow)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_and_si128(highTake, high),
                                           _mm_andnot_si128(highTake, oldHigh)));
#else
    for (int i = 0; i < count; ++i) cells[i] = ScreenCell{glyphs[i], attribute};
#endif
}

}  // namespace karvelo::byte_blocks
