// Real ANSI art drawn through the console driver: every picture of the shared
// corpus must draw without a fault, and draw the same however the bytes are
// cut into writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console_driver.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

namespace fs = std::filesystem;

// The screen, cursor and attribute after the picture, as TYPE would show it:
// the bytes up to the first Ctrl-Z, in writes of `chunk` bytes.
std::string drawn(std::span<const std::uint8_t> bytes, std::size_t chunk, bool direct) {
    TextScreen screen;
    ConsoleDriver driver(screen);
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const auto piece = bytes.subspan(at, std::min(chunk, bytes.size() - at));
        if (direct) {
            driver.writeDirect(piece);
        } else {
            driver.writeCooked(piece);
        }
        const DisplayCursor& cursor = screen.displayCursor();
        EXPECT_TRUE(cursor.row >= 1 && cursor.row <= kScreenRows) << "row " << cursor.row;
        EXPECT_TRUE(cursor.column >= 1 && cursor.column <= kScreenColumns)
            << "column " << cursor.column;
    }
    int marked = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const ScreenCell& cell = screen.cell(row, column);
            if (cell.character != ' ' || cell.attribute != kStartAttribute) ++marked;
        }
    }
    EXPECT_GT(marked, 0) << "the picture left a blank screen";
    std::string state = testing::dump(screen);
    for (int row = 1; row <= kScreenRows; ++row) state += testing::rowAttributes(screen, row);
    state += " cursor " + std::to_string(screen.displayCursor().row) + "," +
             std::to_string(screen.displayCursor().column);
    return state + " attribute " + std::to_string(testing::driverAttribute(driver, screen));
}

TEST(ConsoleDriverCorpus, EveryPictureDrawsTheSameInAnyChunks) {
    const std::vector<fs::path> files = testing::corpusPictures();
    if (files.empty()) GTEST_SKIP() << "no picture corpus at " << KARVELO_CORPUS_DIR;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::vector<std::uint8_t> bytes = testing::readBytes(file.string());
        ASSERT_FALSE(bytes.empty());
        // TYPE stops at the first Ctrl-Z; the SAUCE record behind it is
        // never shown.
        bytes.erase(std::find(bytes.begin(), bytes.end(), std::uint8_t{0x1A}), bytes.end());

        // TYPE's buffer size, then small odd pieces that cut sequences.
        const std::string whole = drawn(bytes, 65024, false);
        EXPECT_EQ(drawn(bytes, 7, false), whole);
        EXPECT_EQ(drawn(bytes, 1, false), whole);
    }
}

// COPY /B to the console: every byte, the SAUCE record included, reaches the
// driver untouched.
TEST(ConsoleDriverCorpus, EveryWholeFileDrawsDirectly) {
    const std::vector<fs::path> files = testing::corpusPictures();
    if (files.empty()) GTEST_SKIP() << "no picture corpus at " << KARVELO_CORPUS_DIR;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<std::uint8_t> bytes = testing::readBytes(file.string());
        EXPECT_EQ(drawn(bytes, 4096, true), drawn(bytes, 13, true));
    }
}

}  // namespace
}  // namespace karvelo
