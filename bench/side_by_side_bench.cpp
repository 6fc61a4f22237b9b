// Whole batch runs of the built karvelo side by side with what they are
// measured against, in one run of this program:
// - each of the three 30 MB streams (bench_streams.h) against libvterm's
//   screen layer fed the same file, as a whole process (when libvterm-dev
//   was there at build time);
// - one real 22 KB picture against the floor program, the least any
//   faithful conversion must do as one process;
// - 1,000 such pictures, one run at a time and 15 at a time, against the
//   floor program run the same way.
// Every iteration times one karvelo run and one peer run, one after the
// other. The reported time is karvelo's; the counters give the medians of
// both in milliseconds and "ratio", the median of karvelo's time over the
// peer's across the pairs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "runs.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPicture = "imp-8yl.ans";  // 22,593 bytes of real ANSI art

using Scratch = karvelo::bench::ScratchFolder;
using karvelo::bench::finish;
using karvelo::bench::start;
using karvelo::bench::timed;
using karvelo::bench::timePairs;

std::vector<std::string> karvelo() {
    return {KARVELO_BINARY};
}

std::string answers(const std::string& picture, const std::string& board) {
    return picture + "\n" + board + "\n";
}

// Runs `count` copies of a program, `atOnce` at a time; `arguments(i)` and
// `input(i)` describe run i. Gives the seconds the whole lot took.
template <typename Arguments, typename Input>
double runMany(int count, int atOnce, const fs::path& folder, Arguments arguments, Input input) {
    const Clock::time_point begin = Clock::now();
    std::vector<pid_t> running;
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(running.size()) == atOnce) {
            int status = 0;
            const pid_t done = ::wait(&status);
            running.erase(std::find(running.begin(), running.end(), done));
        }
        running.push_back(start(arguments(i), folder, input(i)));
    }
    for (const pid_t child : running) finish(child);
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void BM_StreamVsLibvterm(benchmark::State& state) {
    const karvelo::bench::Stream& stream = karvelo::bench::kStreams[state.range(0)];
    const std::string path = karvelo::bench::streamOrSkip(state, stream);
    if (path.empty()) return;
    const bool withPeer = *KARVELO_VTERM_PROGRAM != '\0';
    state.SetLabel(std::string(stream.name) + (withPeer ? " vs libvterm" : ", libvterm absent"));
    ::unsetenv("COMSPEC");
    Scratch scratch;
    fs::create_symlink(path, scratch.dir / stream.name);
    timePairs(
        state, [&] { return timed(karvelo(), scratch.dir, answers(stream.name, "stream.brd")); },
        [&] {
            return timed({KARVELO_VTERM_PROGRAM, path}, scratch.dir, "");
        },
        withPeer);
}
BENCHMARK(BM_StreamVsLibvterm)
    ->DenseRange(0, 2)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PictureVsFloor(benchmark::State& state) {
    const fs::path picture = fs::path(KARVELO_CORPUS_DIR) / kPicture;
    if (!fs::exists(picture)) {
        state.SkipWithError("the shared picture corpus is absent");
        return;
    }
    const bool withPeer = *KARVELO_FLOOR_PROGRAM != '\0';
    state.SetLabel(withPeer ? "vs the floor program" : "floor program absent");
    ::unsetenv("COMSPEC");
    Scratch scratch;
    fs::copy_file(picture, scratch.dir / kPicture);
    timePairs(
        state, [&] { return timed(karvelo(), scratch.dir, answers(kPicture, "picture.brd")); },
        [&] {
            return timed({KARVELO_FLOOR_PROGRAM, kPicture, "floor.brd"}, scratch.dir, "");
        },
        withPeer);
}
BENCHMARK(BM_PictureVsFloor)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ThousandPicturesVsFloor(benchmark::State& state) {
    const fs::path picture = fs::path(KARVELO_CORPUS_DIR) / kPicture;
    if (!fs::exists(picture)) {
        state.SkipWithError("the shared picture corpus is absent");
        return;
    }
    const bool withPeer = *KARVELO_FLOOR_PROGRAM != '\0';
    const int atOnce = static_cast<int>(state.range(0));
    state.SetLabel("1000 runs, " + std::to_string(atOnce) + " at a time, " +
                   (withPeer ? "vs the floor program" : "floor program absent"));
    ::unsetenv("COMSPEC");
    Scratch scratch;
    fs::copy_file(picture, scratch.dir / kPicture);
    constexpr int kRuns = 1000;
    // Runs at the same time write different boards.
    auto board = [](const char* prefix, int i) {
        std::string name = prefix;
        name += std::to_string(i % 64);
        name += ".brd";
        return name;
    };
    timePairs(
        state,
        [&] {
            return runMany(
                kRuns, atOnce, scratch.dir, [](int) { return karvelo(); },
                [&](int i) { return answers(kPicture, board("b", i)); });
        },
        [&] {
            return runMany(
                kRuns, atOnce, scratch.dir,
                [&](int i) {
                    return std::vector<std::string>{KARVELO_FLOOR_PROGRAM, kPicture, board("f", i)};
                },
                [](int) { return std::string(); });
        },
        withPeer);
}
BENCHMARK(BM_ThousandPicturesVsFloor)
    ->Arg(1)
    ->Arg(15)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
