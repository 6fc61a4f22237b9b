// The console driver's sequence cache, made tiny so that its keys collide:
// every key found comes back with its own value, whichever slot it shares.
#include "console/sequence_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace karvelo {
namespace {

// A value that says which key it was worked out from.
struct Made {
    std::array<std::uint8_t, 16> bytes;
    int length;
};

// Works out a key's value and counts how often it is asked to.
struct Maker {
    Made operator()(const std::uint8_t* bytes, int length) {
        ++calls;
        Made made{};
        std::memcpy(made.bytes.data(), bytes, static_cast<std::size_t>(length));
        made.length = length;
        return made;
    }
    int calls = 0;
};

// A key as the driver gives it: the bytes after ESC [, readable for 16
// bytes whatever its length.
struct Sequence {
    explicit Sequence(const std::string& text) : length(static_cast<int>(text.size())) {
        std::memcpy(bytes.data(), text.data(), text.size());
        // What follows the key in the write: never part of it.
        for (std::size_t i = text.size(); i < bytes.size(); ++i) bytes[i] = 'x';
    }
    std::array<std::uint8_t, 16> bytes{};
    int length;
};

template <int kIndexBits>
std::string lookUp(SequenceCache<Made, kIndexBits>& cache, Maker& maker, const Sequence& key) {
    const Made& made = cache.find(key.bytes.data(), key.length, maker);
    return std::string(made.bytes.begin(), made.bytes.begin() + made.length);
}

// Keys that differ only in their first eight bytes, only in their last
// eight, only in their final byte, in their length (on either side of one
// word of eight): in one slot, each in
// turn evicts the other and comes back right.
TEST(SequenceCache, KeysSharingOneSlotEachComeBackWithTheirOwnValue) {
    const std::pair<std::string, std::string> pairs[] = {
        {"1;31m", "1;32m"},
        {"0;1;33;44;5;7;1m", "0;1;33;44;5;7;2m"},
        {"0;1;33;44;5;7;1m", "9;1;33;44;5;7;1m"},
        {"12;40H", "12;40f"},
        {"5C", "55C"},
        {"1;33;44m", "1;33;44;m"},
        {"1;33;44m", "2;33;44m"},
        {"1;33;44;m", "1;33;44;H"},
        {"0" + std::string(14, ';') + "m", "0" + std::string(13, ';') + "m"},
    };
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first + " and " + second);
        SequenceCache<Made, 0> cache;
        Maker maker;
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(lookUp(cache, maker, Sequence(first)), first);
            EXPECT_EQ(lookUp(cache, maker, Sequence(second)), second);
        }
        EXPECT_EQ(maker.calls, 6) << "each find after the other key is worked out again";
    }
}

// A key found again while it holds its slot is not worked out again.
TEST(SequenceCache, AKeyFoundAgainIsRemembered) {
    SequenceCache<Made> cache;
    Maker maker;
    const Sequence key("1;33;44m");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lookUp(cache, maker, key), "1;33;44m");
    EXPECT_EQ(maker.calls, 1);
}

// Many keys in four slots, found in an order that mixes them, each twice in
// a row: every find gives the value of its own key, and the second of the
// two finds it in the table.
TEST(SequenceCache, ManyKeysInATinyTable) {
    std::vector<std::string> keys;
    for (const char final : std::string("mHJKABCDsu")) {
        for (const std::string parameters :
             {"", "1", "12", "1;31", "0;1;33;44", "255;255", "1;1;1;1;1;1;1;1", "7777777777777"}) {
            const std::string key = parameters + final;
            if (key.size() <= 16) keys.push_back(key);
        }
    }
    SequenceCache<Made, 2> cache;
    Maker maker;
    const std::size_t steps = 20 * keys.size();
    for (std::size_t step = 0; step < steps; ++step) {
        const std::string& key = keys[(step / 2 * 7 + step / keys.size()) % keys.size()];
        ASSERT_EQ(lookUp(cache, maker, Sequence(key)), key) << "step " << step;
    }
    EXPECT_EQ(maker.calls, static_cast<int>(steps / 2));
}

}  // namespace
}  // namespace karvelo
