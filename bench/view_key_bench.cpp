// How long the views of a picture take to answer a key, for a picture of
// 200 MB (2,560,000 rows of 80 characters and a line end, about as tall as
// such a file's text makes it): --pick's choice of the window and its view
// laid out at 80 x 25, and --show's view scrolled and its frame and status
// made. The picture's rows are handed to the kept rows as a drawing hands
// them (its 10,000 rows round the window and its last 25 are kept); the
// drawing itself is not measured, only what a key costs once the view is
// up. The frame's painting onto the terminal is bounded by the terminal's
// cells and measured by terminal_bytes_bench. A frame time is 16 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "forms/pick_view.h"
#include "forms/picture_view.h"
#include "forms/window_pick.h"

namespace {

constexpr std::int64_t kRows = 2'560'000;
constexpr std::int64_t kTop = 1'280'000;

// The kept rows of the tall picture, its window at kTop.
karvelo::KeptRows& keptRows() {
    static karvelo::KeptRows* kept = [] {
        const karvelo::PictureChoice choice{kTop, 1, false};
        auto* rows = new karvelo::KeptRows(karvelo::firstKeptRow(choice));
        std::array<karvelo::ScreenCell, karvelo::kScreenColumns> row{};
        for (std::int64_t number = 1; number <= kRows; ++number) {
            const std::string text = "row " + std::to_string(number);
            for (std::size_t at = 0; at < text.size(); ++at) {
                row[at] = {static_cast<std::uint8_t>(text[at]),
                           static_cast<std::uint8_t>(number % 16)};
            }
            for (std::size_t at = 20; at < row.size(); ++at) {
                row[at] = {static_cast<std::uint8_t>(at % 2 == 0 ? 0xDC : 0xDB),
                           static_cast<std::uint8_t>((number + at) % 128)};
            }
            rows->pictureRow(number, row);
        }
        rows->lines();
        return rows;
    }();
    return *kept;
}

const karvelo::BoardWindow kLastScreen{kRows - 23, 1, 24};

// A key moving --pick's window, then the view laid out for it: Down and Up
// in turn, the board's tiles shown or not.
void BM_PickKey(benchmark::State& state) {
    karvelo::KeptRows& kept = keptRows();
    karvelo::WindowPick pick(kRows, kLastScreen, {kTop, 1, false});
    karvelo::PickView view(kept.lines());
    if (state.range(0) != 0) pick.press(karvelo::typed('b'));
    bool down = true;
    for (auto _ : state) {
        pick.press(karvelo::Key{down ? karvelo::KeyAction::Down : karvelo::KeyAction::Up});
        down = !down;
        view.layOut(pick, {25, 80});
        benchmark::DoNotOptimize(view.lines().data());
    }
    state.SetLabel(state.range(0) != 0 ? "the board's tiles" : "the picture");
}
BENCHMARK(BM_PickKey)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The longest moves: Home and End in turn, across the rows let go.
void BM_PickHomeAndEnd(benchmark::State& state) {
    karvelo::KeptRows& kept = keptRows();
    karvelo::WindowPick pick(kRows, kLastScreen, {kTop, 1, false});
    karvelo::PickView view(kept.lines());
    bool home = true;
    for (auto _ : state) {
        pick.press(karvelo::Key{home ? karvelo::KeyAction::Home : karvelo::KeyAction::End});
        home = !home;
        view.layOut(pick, {25, 80});
        benchmark::DoNotOptimize(view.lines().data());
    }
}
BENCHMARK(BM_PickHomeAndEnd)->Unit(benchmark::kMicrosecond);

// A key scrolling --show's view, then its frame and status made.
void BM_ShowKey(benchmark::State& state) {
    karvelo::KeptRows& kept = keptRows();
    karvelo::PictureView view(kept.lines(), kept.height(), {kTop, 1, 25}, kTop);
    const karvelo::TerminalSize size{static_cast<int>(state.range(0)), 80};
    bool down = true;
    for (auto _ : state) {
        view.press(karvelo::Key{down ? karvelo::KeyAction::Down : karvelo::KeyAction::Up}, size);
        down = !down;
        const std::vector<karvelo::ViewLine> lines = view.frame(size);
        benchmark::DoNotOptimize(lines.data());
        benchmark::DoNotOptimize(view.status(size).data());
    }
}
BENCHMARK(BM_ShowKey)->Arg(24)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace
