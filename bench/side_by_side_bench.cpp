// Whole batch runs of the built karvelo side by side with what they are
// measured against, in one run of this program:
// - each of the three 30 MB streams (bench_streams.h) against libvterm's
//   screen layer fed the same file, as a whole process (when libvterm-dev
//   was there at build time);
// - one real 22 KB picture against the floor program, the least any
//   faithful conversion must do as one process;
// - 1,000 such pictures, 15 runs at a time, against the floor program run
//   the same way.
// Every iteration times one karvelo run and one peer run, one after the
// other. The reported time is karvelo's; the counters give the medians of
// both in milliseconds and "ratio", the median of karvelo's time over the
// peer's across the pairs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "scratch_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPicture = "imp-8yl.ans";  // 22,593 bytes of real ANSI art

using Scratch = karvelo::bench::ScratchFolder;

// Starts a program in `folder` with `input` on standard input (through a
// pipe) and standard output and error thrown away.
pid_t start(const std::vector<std::string>& arguments, const fs::path& folder,
            const std::string& input) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    // The answers are a few bytes: the pipe holds them.
    if (!input.empty() && ::write(ends[1], input.data(), input.size()) < 0) {
    }
    ::close(ends[1]);
    return child;
}

void finish(pid_t child) {
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
}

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

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times pairs of runs: `ours` then `peer` (when there is one) per iteration.
template <typename Ours, typename Peer>
void timePairs(benchmark::State& state, Ours ours, Peer peer, bool withPeer) {
    std::vector<double> ourTimes;
    std::vector<double> peerTimes;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double mine = ours();
        state.SetIterationTime(mine);
        ourTimes.push_back(mine);
        if (withPeer) {
            const double theirs = peer();
            peerTimes.push_back(theirs);
            ratios.push_back(mine / theirs);
        }
    }
    state.counters["karvelo_ms"] = median(ourTimes) * 1e3;
    if (withPeer) {
        state.counters["peer_ms"] = median(peerTimes) * 1e3;
        state.counters["ratio"] = median(ratios);
    }
}

double timed(const std::vector<std::string>& arguments, const fs::path& folder,
             const std::string& input) {
    const Clock::time_point begin = Clock::now();
    finish(start(arguments, folder, input));
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void BM_StreamVsLibvterm(benchmark::State& state) {
    const karvelo::bench::Stream& stream = karvelo::bench::kStreams[state.range(0)];
    const std::string path = karvelo::bench::streamPath(stream);
    if (path.empty()) {
        state.SkipWithError("the shared bench folder (stream generators) or python3 is absent");
        return;
    }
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

void BM_PicturesFifteenAtATimeVsFloor(benchmark::State& state) {
    const fs::path picture = fs::path(KARVELO_CORPUS_DIR) / kPicture;
    if (!fs::exists(picture)) {
        state.SkipWithError("the shared picture corpus is absent");
        return;
    }
    const bool withPeer = *KARVELO_FLOOR_PROGRAM != '\0';
    state.SetLabel(withPeer ? "1000 runs, 15 at a time, vs the floor program"
                            : "1000 runs, 15 at a time, floor program absent");
    ::unsetenv("COMSPEC");
    Scratch scratch;
    fs::copy_file(picture, scratch.dir / kPicture);
    constexpr int kRuns = 1000;
    constexpr int kAtOnce = 15;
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
                kRuns, kAtOnce, scratch.dir, [](int) { return karvelo(); },
                [&](int i) { return answers(kPicture, board("b", i)); });
        },
        [&] {
            return runMany(
                kRuns, kAtOnce, scratch.dir,
                [&](int i) {
                    return std::vector<std::string>{KARVELO_FLOOR_PROGRAM, kPicture, board("f", i)};
                },
                [](int) { return std::string(); });
        },
        withPeer);
}
BENCHMARK(BM_PicturesFifteenAtATimeVsFloor)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
