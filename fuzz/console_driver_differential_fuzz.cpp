// The program's console driver against the reference driver on the same
// bytes: the same screen, cursor and bells, the same rows scrolled off the
// top, and the same attribute where it shows (driverDifference). The first
// byte chooses how the rest is cut into writes (piece length, and which
// pieces go the cooked way and which direct); an input of odd length is
// drawn with line feeds returning to column 1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "support/driver_comparison.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    karvelo::testing::WritePlan plan;
    // Pieces of 1 to 8 bytes, of 29 to 421, or 64 KiB as a pipe brings them.
    const unsigned kind = mode & 15;
    plan.piece = kind == 15 ? 65536 : kind < 8 ? kind + 1u : (kind - 7u) * 56u - 27u;
    plan.cookedPattern = mode >> 4;
    plan.lineFeedReturns = size % 2 == 1;
    // A few comparisons along the way, and at the end, keep the runs fast.
    plan.compareEvery = std::max<std::size_t>(1, bytes.size() / plan.piece / 4);
    const std::string difference = karvelo::testing::driverDifference(bytes, plan);
    if (!difference.empty()) {
        std::fprintf(stderr, "drivers differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
