// The image layer alone: rows of cells drawn and encoded as PNG into a sink
// that only counts, for a tall picture (10,000 rows, as many as --png
// writes) made of a real picture's screen over and over, in 8-dot and 9-dot
// cells. "rows_per_s" is cell rows drawn and encoded per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "forms/show_image.h"
#include "image/cell_image.h"
#include "os/file_services.h"
#include "support/png_image.h"

namespace {

constexpr int kRows = 10'000;

// The 80 x 25 cells of a real picture's screen; made-up ones without the
// corpus.
std::vector<karvelo::ImageCell> screenCells() {
    std::vector<karvelo::ImageCell> cells;
    const std::unique_ptr<karvelo::FileServices> host = karvelo::makePosixFileServices();
    const std::filesystem::path picture = std::filesystem::path(KARVELO_CORPUS_DIR) / "xtc2.ans";
    if (std::filesystem::exists(picture)) {
        if (const auto shown = karvelo::shownCells(*host, picture.string(), 25)) {
            for (int row = 0; row < shown->keptRows(); ++row) {
                for (const karvelo::ScreenCell& cell : shown->row(row)) {
                    cells.push_back({cell.character, cell.attribute, false});
                }
            }
            return cells;
        }
    }
    for (int i = 0; i < 80 * 25; ++i) {
        cells.push_back({static_cast<std::uint8_t>(i % 3 == 0   ? 0xDB
                                                   : i % 5 == 0 ? 'x'
                                                                : ' '),
                         static_cast<std::uint8_t>(i / 80 % 16), false});
    }
    return cells;
}

void BM_TallImage(benchmark::State& state) {
    const auto width = state.range(0) == 9 ? karvelo::CellWidth::Nine : karvelo::CellWidth::Eight;
    const std::optional<karvelo::CellFont> font = karvelo::testing::installedFont(width);
    if (!font) {
        state.SkipWithError("the fonts of fonts-pc are not installed");
        return;
    }
    const std::vector<karvelo::ImageCell> cells = screenCells();
    karvelo::ShownColours colours(*font);
    colours.add(cells);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        const karvelo::ImageStatus status = karvelo::writeCellImage(
            karvelo::testing::imageLibraries(), *font, 80, kRows, colours.colours(),
            [&cells](int row) {
                return std::span(cells).subspan(static_cast<std::size_t>(row % 25) * 80, 80);
            },
            [&bytes](std::span<const std::uint8_t> piece) {
                bytes += piece.size();
                return 0;
            });
        if (!status.ok()) state.SkipWithError(status.problem.c_str());
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TallImage)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
