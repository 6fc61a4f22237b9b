// The key decoder on arbitrary terminal input, then on one complete escape
// sequence built from the rest of the input.
//
// Input: the first byte splits the rest. The bytes before the split are
// terminal input: FEh is the escape delay passing, FDh and the byte behind
// it a key code (one of a few names), FCh and two bytes behind it a
// character beyond ASCII, any other byte that character. The bytes behind
// the split become one complete CSI sequence (parameter and intermediate
// bytes, the last byte mapped onto the final bytes) or, when the first of
// them is odd, an SS3 sequence. Nothing may crash, no input may complete
// more than two keys, the escape delay always ends a sequence, and a
// complete sequence is consumed whole: its final byte leaves the decoder
// idle with exactly one key, and a CSI sequence never types a character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/key_decoding.h"

namespace {

using karvelo::DecodedKeys;
using karvelo::KeyAction;
using karvelo::KeyDecoder;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::array<std::string_view, 8> kKeyNames = {
    "KEY_LEFT", "KEY_HOME", "KEY_DC", "KEY_F(1)", "KEY_F(30)", "kLFT5", "KEY_RESIZE", "KEY_B2"};

void checkKeys(const DecodedKeys& keys) {
    check(keys.count >= 0 && keys.count <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t split = 1 + (size > 1 ? data[0] % size : 0);
    KeyDecoder decoder;
    for (std::size_t at = 1; at < split; ++at) {
        const std::uint8_t byte = data[at];
        if (byte == 0xFE) {
            checkKeys(decoder.timeOut());
            check(decoder.idle());
        } else if (byte == 0xFD && at + 1 < split) {
            checkKeys(decoder.feed({0, kKeyNames[data[++at] % kKeyNames.size()]}));
        } else if (byte == 0xFC && at + 2 < split) {
            const auto character = static_cast<char32_t>(data[at + 1] << 8 | data[at + 2]);
            at += 2;
            checkKeys(decoder.feed({character, {}}));
        } else {
            checkKeys(decoder.feed({byte, {}}));
        }
    }
    checkKeys(decoder.timeOut());
    check(decoder.idle());

    const std::uint8_t* rest = data + split;
    const std::size_t length = size - split;
    if (length == 0) return 0;
    const bool ss3 = (rest[0] & 1) != 0;
    check(decoder.feed({27, {}}).count == 0);
    check(decoder.feed({ss3 ? U'O' : U'[', {}}).count == 0);
    if (!ss3) {
        // Parameter bytes 30h-3Fh and intermediate bytes 20h-2Fh.
        for (std::size_t at = 1; at + 1 < length; ++at) {
            check(decoder.feed({static_cast<char32_t>(0x20 + rest[at] % 0x20), {}}).count == 0);
            check(!decoder.idle());
        }
    }
    const std::uint8_t last = rest[length - 1];
    const char32_t final =
        ss3 ? static_cast<char32_t>(0x20 + last % 0x5F) : static_cast<char32_t>(0x40 + last % 0x3F);
    const DecodedKeys keys = decoder.feed({final, {}});
    check(decoder.idle());
    check(keys.count == 1);
    if (!ss3) check(keys.keys[0].action != KeyAction::Type);
    return 0;
}
