// Throughput of the console driver's cooked write, fed in pieces of up to
// 1 MiB as the pipe from the command interpreter brings them: the real
// pictures of the corpus, a long synthetic stream of what ANSI art is made
// of, and the three shared 30 MB streams (bench_streams.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "console/console_driver.h"

namespace {

constexpr std::size_t kPipeChunk = 1024 * 1024;

// Every picture of the corpus up to its Ctrl-Z (what TYPE shows), one after
// the other.
std::vector<std::uint8_t> corpusPictures() {
    std::vector<std::uint8_t> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KARVELO_CORPUS_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "README.md" || name == "MANIFEST.tsv") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        all.insert(all.end(), bytes.begin(), std::find(bytes.begin(), bytes.end(), 0x1A));
    }
    return all;
}

// About `size` bytes of colour changes, cursor-forward skips, CP437 block
// characters and CR LF line ends, in rows of 80 cells.
std::vector<std::uint8_t> syntheticArt(std::size_t size) {
    std::vector<std::uint8_t> stream;
    stream.reserve(size + 256);
    const std::string blocks = "\xdb\xb0\xb1\xb2\xdb";
    unsigned colour = 0;
    while (stream.size() < size) {
        std::string line;
        for (int group = 0; group < 7; ++group, ++colour) {
            line += "\x1b[1;3" + std::to_string(colour % 8) + ";4" +
                    std::to_string((colour / 8) % 8) + "m";
            line += blocks;
            line += "\x1b[5C";
        }
        line += "\x1b[0m" + blocks + "\r\n";
        stream.insert(stream.end(), line.begin(), line.end());
    }
    return stream;
}

void writeInPipeChunks(benchmark::State& state, const std::vector<std::uint8_t>& stream) {
    karvelo::TextScreen screen;
    karvelo::ConsoleDriver driver(screen);
    const std::span<const std::uint8_t> bytes(stream);
    for (auto _ : state) {
        for (std::size_t at = 0; at < bytes.size(); at += kPipeChunk) {
            driver.writeCooked(bytes.subspan(at, std::min(kPipeChunk, bytes.size() - at)));
        }
        benchmark::DoNotOptimize(screen.cell(1, 1));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void BM_CookedWriteCorpus(benchmark::State& state) {
    static const std::vector<std::uint8_t> pictures = corpusPictures();
    if (pictures.empty()) {
        state.SkipWithError("no picture corpus");
        return;
    }
    writeInPipeChunks(state, pictures);
}
BENCHMARK(BM_CookedWriteCorpus)->Unit(benchmark::kMillisecond);

void BM_CookedWriteSynthetic(benchmark::State& state) {
    static const std::vector<std::uint8_t> art = syntheticArt(30u << 20);
    writeInPipeChunks(state, art);
}
BENCHMARK(BM_CookedWriteSynthetic)->Unit(benchmark::kMillisecond);

void BM_CookedWriteStream(benchmark::State& state) {
    const karvelo::bench::Stream& stream = karvelo::bench::kStreams[state.range(0)];
    const std::string path = karvelo::bench::streamOrSkip(state, stream);
    if (path.empty()) return;
    state.SetLabel(stream.name);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    writeInPipeChunks(state, bytes);
}
BENCHMARK(BM_CookedWriteStream)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
