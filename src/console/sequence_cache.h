// A fixed-size memo of what an escape sequence does, for the console
// driver's fast path: a value worked out once from a sequence's bytes after
// ESC [ (its parameter bytes and its final byte, 1 to 16 of them) and found
// again by those bytes.
//
// The key is the bytes themselves, padded with zeros to 16; no length is
// kept. That is enough for the keys the driver asks for, whose every byte
// but the last is a parameter byte (30h-3Fh) and whose last byte is not:
// the first byte outside 30h-3Fh ends such a key, so two of different
// lengths differ in their bytes. The caller keeps to that; nothing here
// checks it.
//
// The table has 2^kIndexBits slots; a key's slot comes from a hash of all
// its bytes, and a new key replaces the one in its slot. Both words of the
// key are compared, so that two keys that meet in one slot each come back
// with their own value; tests make the table tiny, to have keys collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "console/byte_blocks.h"

namespace karvelo {

template <typename Value, int kIndexBits = 14>
class SequenceCache {
    static_assert(kIndexBits >= 0 && kIndexBits <= 24);
    // Entries start as zeroed memory: a zeroed Value must be one.
    static_assert(std::is_trivially_copyable_v<Value>);

public:
    static constexpr int kLongestKey = byte_blocks::kBlock;
    static constexpr std::size_t kSlots = std::size_t{1} << kIndexBits;

    // Zeroed memory (pages the system hands out untouched): a driver that
    // meets few sequences touches few of them.
    SequenceCache() : entries_(static_cast<Entry*>(std::calloc(kSlots, sizeof(Entry)))) {
        if (entries_ == nullptr) throw std::bad_alloc();
    }

    // The value of the `length` (1 to kLongestKey) bytes at `bytes`:
    // compute(bytes, length) when they are not in the table, which then
    // keeps it. The 16 bytes at `bytes` must be readable.
    template <typename Compute>
    const Value& find(const std::uint8_t* bytes, int length, Compute&& compute) {
        // Most keys fit in the first word: one word to read, mask and hash.
        if (length <= byte_blocks::kWord) [[likely]] {
            return lookUp(byte_blocks::shortKeyOf(bytes, length), bytes, length, compute);
        }
        return lookUp(byte_blocks::keyOf(bytes, length), bytes, length, compute);
    }

private:
    template <typename Compute>
    [[gnu::always_inline]] const Value& lookUp(const byte_blocks::Key& key,
                                               const std::uint8_t* bytes, int length,
                                               Compute& compute) {
        Entry& entry = entries_.get()[slotOf(key)];
        if (entry.notLow != ~key.low || entry.notHigh != ~key.high) {
            insert(entry, key, bytes, length, compute);
        }
        return entry.value;
    }

    // The key is kept with its bits inverted, so that a zeroed entry holds
    // the key of sixteen FFh bytes, which no sequence has.
    struct Entry {
        std::uint64_t notLow;
        std::uint64_t notHigh;
        Value value;
    };
    struct Free {
        void operator()(Entry* entries) const { std::free(entries); }
    };

    static std::size_t slotOf(const byte_blocks::Key& key) {
        if constexpr (kIndexBits == 0) {
            return 0;
        } else {
            const std::uint64_t hash =
                (key.low * 0x9E3779B97F4A7C15u) ^ (key.high * 0xC2B2AE3D27D4EB4Fu);
            return static_cast<std::size_t>(hash >> (64 - kIndexBits));
        }
    }

    // A miss: out of the walk's way, which meets it rarely.
    template <typename Compute>
    [[gnu::noinline, gnu::cold]] static void insert(Entry& entry, const byte_blocks::Key& key,
                                                    const std::uint8_t* bytes, int length,
                                                    Compute& compute) {
        entry.value = compute(bytes, length);
        entry.notLow = ~key.low;
        entry.notHigh = ~key.high;
    }

    std::unique_ptr<Entry, Free> entries_;
};

}  // namespace karvelo
