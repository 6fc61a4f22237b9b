// The program's console driver held to the reference driver: both are fed
// the same bytes, cut into the same writes, and must leave the same screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace karvelo::testing {

// How a byte stream is cut into writes: pieces of `piece` bytes, piece i
// written cooked when bit (i mod 4) of `cookedPattern` is set, directly
// otherwise.
struct WritePlan {
    std::size_t piece = 65536;
    unsigned cookedPattern = 0xF;
    // The drivers are compared after every this many writes (and at the end).
    std::size_t compareEvery = 1;
    // Both drivers with line feeds returning to column 1.
    bool lineFeedReturns = false;
};

// Writes `bytes` to a fresh program driver and a fresh reference driver,
// each on its own blank screen, then a short probe that shows a sequence
// left open at the end and the attribute each driver ends with. After the
// writes (every `compareEvery`) it compares every cell, the display cursor,
// the bell count and the rows that scrolled off the top since the last
// comparison. The drivers' attributes are compared where they show: in the
// cells they draw, erase and scroll in, the probe's included. Gives "" when
// all agree, else the first difference found.
std::string driverDifference(std::span<const std::uint8_t> bytes, WritePlan plan = {});

}  // namespace karvelo::testing
