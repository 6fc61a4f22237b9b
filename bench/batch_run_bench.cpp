// The whole batch run of the built karvelo against the least any converter
// must do: start the interpreter twice and make the 4,494 seek-and-write pairs
// of the unbuffered board file. Also the peak memory of a run, on a small
// picture and on the largest picture of the shared corpus, and on the three
// 30 MB streams (bench_streams.h): converted from the screen they leave,
// from their first rows and from their middle (--top), and shown whole into
// a pipe (--show).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "runs.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using Scratch = karvelo::bench::ScratchFolder;
using karvelo::bench::finish;
using karvelo::bench::start;

// Runs a program with `input` on standard input and standard output thrown
// away; gives its peak resident memory in KiB. Forked, where runs.h starts
// a program with posix_spawn: a spawned child shares this process's memory
// until it executes the program, and its peak would count this process's
// resident pages.
long runWithInput(const std::vector<std::string>& arguments, const std::string& input,
                  const fs::path& folder) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(pipeFds[1]);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    if (::write(pipeFds[1], input.data(), input.size()) < 0) {
    }
    ::close(pipeFds[1]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

void BM_KarveloBatchRun(benchmark::State& state) {
    Scratch scratch;
    fs::copy_file(std::string(KARVELO_SOURCE_DIR) + "/examples/sample.ans",
                  scratch.dir / "sample.ans");
    ::unsetenv("COMSPEC");
    for (auto _ : state) {
        runWithInput({KARVELO_BINARY}, "sample.ans\nsample.brd\n", scratch.dir);
    }
}
BENCHMARK(BM_KarveloBatchRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalConversion(benchmark::State& state) {
    Scratch scratch;
    fs::copy_file(std::string(KARVELO_SOURCE_DIR) + "/examples/sample.ans",
                  scratch.dir / "sample.ans");
    const std::string picture = (scratch.dir / "sample.ans").string();
    const std::string board = (scratch.dir / "sample.brd").string();
    const std::string copy =
        "COPY \"" + (scratch.dir / "out.brd").string() + "\" \"" + board + "\" >NUL";
    for (auto _ : state) {
        finish(start({KARVELO_COMMAND_BINARY, "/C", "TYPE \"" + picture + "\""}, scratch.dir, ""));
        finish(start({KARVELO_COMMAND_BINARY, "/C", copy}, scratch.dir, ""));
        const int fd = ::open(board.c_str(), O_RDWR);
        for (int i = 0; i < 4494; ++i) {
            ::lseek(fd, 53 + i, SEEK_SET);
            const unsigned char byte = 1;
            if (::write(fd, &byte, 1) != 1) break;
        }
        ::close(fd);
    }
}
BENCHMARK(BM_MinimalConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of a whole run, as counters: a small picture against the
// largest picture of the corpus.
void BM_PeakMemory(benchmark::State& state) {
    Scratch scratch;
    fs::path largest;
    std::uintmax_t largestSize = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(KARVELO_CORPUS_DIR, error)) {
        if (entry.is_regular_file() && entry.file_size() > largestSize) {
            largestSize = entry.file_size();
            largest = entry.path();
        }
    }
    if (largest.empty()) {
        state.SkipWithError("the shared picture corpus is absent");
        return;
    }
    fs::copy_file(largest, scratch.dir / "large.ans");
    std::ofstream(scratch.dir / "small.txt") << "small";
    long small = 0, large = 0;
    for (auto _ : state) {
        small = runWithInput({KARVELO_BINARY}, "small.txt\nsmall.brd\n", scratch.dir);
        large = runWithInput({KARVELO_BINARY}, "large.ans\nlarge.brd\n", scratch.dir);
    }
    state.counters["small_peak_KiB"] = static_cast<double>(small);
    state.counters["large_peak_KiB"] = static_cast<double>(large);
    state.counters["large_picture_bytes"] = static_cast<double>(largestSize);
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The height of a picture: the rows --show writes into a pipe.
long pictureHeight(const std::string& picture) {
    const std::string command = "'" KARVELO_BINARY "' --show '" + picture + "' --color=never";
    FILE* rows = ::popen(command.c_str(), "r");
    if (rows == nullptr) return 0;
    long height = 0;
    for (int c; (c = std::fgetc(rows)) != EOF;) height += c == '\n';
    ::pclose(rows);
    return height;
}

// Peak memory of runs on a 30 MB stream (range 0: the stream): the
// conversion with the board from the screen the stream leaves, from its
// rows 1 to 25, from rows in its middle, and --show of the whole of it into
// a pipe. Each keeps at most one window's rows, whatever the stream's height.
void BM_StreamPeakMemory(benchmark::State& state) {
    const karvelo::bench::Stream& stream = karvelo::bench::kStreams[state.range(0)];
    const std::string path = karvelo::bench::streamOrSkip(state, stream);
    if (path.empty()) return;
    Scratch scratch;
    fs::create_symlink(path, scratch.dir / stream.name);
    ::unsetenv("COMSPEC");
    const long height = pictureHeight(path);
    const std::string middle = std::to_string(std::max(1L, height / 2));
    long plain = 0, first = 0, central = 0, shown = 0;
    for (auto _ : state) {
        plain = runWithInput({KARVELO_BINARY, stream.name, "plain.brd"}, "", scratch.dir);
        first =
            runWithInput({KARVELO_BINARY, "--top", "1", stream.name, "first.brd"}, "", scratch.dir);
        central = runWithInput({KARVELO_BINARY, "--top", middle, stream.name, "middle.brd"}, "",
                               scratch.dir);
        shown = runWithInput({KARVELO_BINARY, "--show", stream.name}, "", scratch.dir);
    }
    state.SetLabel(stream.name);
    state.counters["rows"] = static_cast<double>(height);
    state.counters["peak_KiB"] = static_cast<double>(plain);
    state.counters["top_1_peak_KiB"] = static_cast<double>(first);
    state.counters["top_middle_peak_KiB"] = static_cast<double>(central);
    state.counters["show_pipe_peak_KiB"] = static_cast<double>(shown);
}
BENCHMARK(BM_StreamPeakMemory)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
