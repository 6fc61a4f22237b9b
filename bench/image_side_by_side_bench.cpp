// karvelo --png side by side with ansilove, the ANSI-art renderer that
// users of such art know (Debian's ansilove; KARVELO_WITH_BENCH_PEERS=1
// tools/deps installs it):
// - the time of `karvelo --png OUT.png FILE` against `ansilove FILE -o
//   OUT.png`, as whole processes, on a real 22 KB picture and on a 2 MB one
//   (the first 2 MiB of the shared art-like stream, to a line's end); each
//   iteration times one run of each, "ratio" is the median of karvelo's
//   time over ansilove's and "size_ratio" the size of karvelo's PNG over
//   ansilove's;
// - every picture of the corpus, both ways: the time of each run as
//   above ("time_ratio", the median over the pictures of each picture's
//   median ratio over the rounds, and the worst picture's) and the size of
//   the two PNG files ("size_ratio", the median over the pictures of ours
//   over ansilove's, and the worst);
// - how far the two images agree on the pictures of the corpus that never
//   scroll (where both draw the same cells): the share of equal pixels over
//   the rows both drew, and the characters of the cells that differ.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "forms/show_image.h"
#include "os/file_services.h"
#include "runs.h"
#include "scratch_folder.h"
#include "support/png_image.h"

namespace {

namespace fs = std::filesystem;
using karvelo::bench::timed;
using karvelo::bench::timePairs;

constexpr const char* kSmallPicture = "imp-8yl.ans";  // 22,593 bytes of real ANSI art
constexpr std::size_t kLargeBytes = 2 * 1024 * 1024;

std::string ansilove() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const fs::path candidate = fs::path(folders.substr(at, end - at)) / "ansilove";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return {};
}

// The pictures of the shared corpus, in the order of their names; none
// without it.
std::vector<fs::path> corpusPictures() {
    std::vector<fs::path> pictures;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(KARVELO_CORPUS_DIR, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".ans" || extension == ".asc" || extension == ".txt") {
            pictures.push_back(entry.path());
        }
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 2 MB picture, made once in the streams folder; empty without the
// shared bench folder.
std::string largePicture() {
    const fs::path path = fs::path(KARVELO_STREAMS_DIR) / "art-2mb.ans";
    if (fs::exists(path)) return path.string();
    const std::string stream = karvelo::bench::streamPath(karvelo::bench::kStreams[0]);
    if (stream.empty()) return {};
    std::vector<char> bytes(kLargeBytes);
    std::ifstream in(stream, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    while (!bytes.empty() && bytes.back() != '\n') bytes.pop_back();
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

void BM_ImageVsAnsilove(benchmark::State& state) {
    const std::string picture = state.range(0) == 0
                                    ? (fs::path(KARVELO_CORPUS_DIR) / kSmallPicture).string()
                                    : largePicture();
    if (picture.empty() || !fs::exists(picture)) {
        state.SkipWithError("the shared picture corpus or bench folder is absent");
        return;
    }
    const std::string peer = ansilove();
    state.SetLabel(fs::path(picture).filename().string() +
                   (peer.empty() ? ", ansilove absent" : " vs ansilove"));
    karvelo::bench::ScratchFolder scratch;
    timePairs(
        state,
        [&] {
            return timed({KARVELO_BINARY, "--png", "k.png", picture}, scratch.dir, "");
        },
        [&] {
            return timed({peer, picture, "-o", "a.png"}, scratch.dir, "");
        },
        !peer.empty());
    state.counters["bytes"] = static_cast<double>(fs::file_size(picture));
    const auto rows = [&](const char* name) {
        const auto image = karvelo::testing::decodePng(bytesOf(scratch.dir / name), true);
        return image ? image->height / karvelo::kCellHeight : 0;
    };
    state.counters["karvelo_rows"] = rows("k.png");
    if (!peer.empty()) {
        state.counters["ansilove_rows"] = rows("a.png");
        state.counters["size_ratio"] = static_cast<double>(fs::file_size(scratch.dir / "k.png")) /
                                       static_cast<double>(fs::file_size(scratch.dir / "a.png"));
    }
}
BENCHMARK(BM_ImageVsAnsilove)
    ->DenseRange(0, 1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Each iteration is one round over the corpus: each picture drawn by both,
// the one that goes first taking turns from round to round.
void BM_CorpusVsAnsilove(benchmark::State& state) {
    const std::string peer = ansilove();
    const std::vector<fs::path> pictures = corpusPictures();
    if (peer.empty() || pictures.empty()) {
        state.SkipWithError("ansilove or the shared picture corpus is absent");
        return;
    }
    karvelo::bench::ScratchFolder scratch;
    std::vector<std::vector<double>> ratios(pictures.size());
    bool oursFirst = true;
    for (auto _ : state) {
        double ourTotal = 0;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const auto ours = [&] {
                return timed({KARVELO_BINARY, "--png", "k.png", pictures[i].string()}, scratch.dir,
                             "");
            };
            const auto theirs = [&] {
                return timed({peer, pictures[i].string(), "-o", "a.png"}, scratch.dir, "");
            };
            double mine = 0;
            double other = 0;
            if (oursFirst) {
                mine = ours();
                other = theirs();
            } else {
                other = theirs();
                mine = ours();
            }
            ourTotal += mine;
            ratios[i].push_back(mine / other);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ourTotal);
    }
    std::vector<double> timeRatios;
    std::vector<double> sizeRatios;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        timeRatios.push_back(karvelo::bench::median(ratios[i]));
        timed({KARVELO_BINARY, "--png", "k.png", pictures[i].string()}, scratch.dir, "");
        timed({peer, pictures[i].string(), "-o", "a.png"}, scratch.dir, "");
        std::error_code error;
        const auto ours = fs::file_size(scratch.dir / "k.png", error);
        const auto theirs = fs::file_size(scratch.dir / "a.png", error);
        if (!error && theirs > 0) {
            sizeRatios.push_back(static_cast<double>(ours) / static_cast<double>(theirs));
        }
    }
    state.counters["pictures"] = static_cast<double>(pictures.size());
    state.counters["time_ratio"] = karvelo::bench::median(timeRatios);
    state.counters["time_ratio_worst"] = *std::max_element(timeRatios.begin(), timeRatios.end());
    if (!sizeRatios.empty()) {
        state.counters["size_ratio"] = karvelo::bench::median(sizeRatios);
        state.counters["size_ratio_worst"] =
            *std::max_element(sizeRatios.begin(), sizeRatios.end());
    }
    state.SetLabel("the corpus vs ansilove");
}
BENCHMARK(BM_CorpusVsAnsilove)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The pixels of the cell at `column`, `row` (from 0, 8 dots across) in
// which two images differ; one that `theirs` does not reach differs.
int differingPixels(const karvelo::testing::DecodedImage& ours,
                    const karvelo::testing::DecodedImage& theirs, int column, int row) {
    int pixels = 0;
    for (int y = 0; y < karvelo::kCellHeight; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int px = column * 8 + x;
            const int py = row * karvelo::kCellHeight + y;
            if (py >= theirs.height || ours.at(px, py) != theirs.at(px, py)) ++pixels;
        }
    }
    return pixels;
}

struct Agreement {
    int pictures = 0;
    long long pixels = 0;
    long long equal = 0;
    double worst = 1;
    std::string worstPicture;
    std::map<int, int> differingCharacters;  // our cell's character: cells
};

// Compares the two images of one picture over the cells both drew.
void compare(const fs::path& picture, const fs::path& folder, const std::string& peer,
             Agreement& agreement) {
    const std::string ours = (folder / "k.png").string();
    const std::string theirs = (folder / "a.png").string();
    fs::remove(ours);
    fs::remove(theirs);
    timed({KARVELO_BINARY, "--png", ours, picture.string()}, folder, "");
    timed({peer, picture.string(), "-o", theirs}, folder, "");
    const auto mine = karvelo::testing::decodePng(bytesOf(ours));
    const auto other = karvelo::testing::decodePng(bytesOf(theirs));
    const std::unique_ptr<karvelo::FileServices> host = karvelo::makePosixFileServices();
    const auto shown = karvelo::shownCells(*host, picture.string(), karvelo::kMostImageRows);
    // Pictures that scroll, or that ansilove draws taller or wider, are not
    // the same cells.
    if (!mine || !other || !shown || shown->height != karvelo::kScreenRows ||
        other->width != mine->width || other->height > mine->height) {
        return;
    }
    long long equal = 0;
    const int rows = other->height / karvelo::kCellHeight;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < karvelo::kScreenColumns; ++column) {
            const int differing = differingPixels(*mine, *other, column, row);
            equal += 8 * karvelo::kCellHeight - differing;
            if (differing != 0) ++agreement.differingCharacters[shown->row(row)[column].character];
        }
    }
    const long long pixels =
        static_cast<long long>(rows) * karvelo::kScreenColumns * 8 * karvelo::kCellHeight;
    ++agreement.pictures;
    agreement.pixels += pixels;
    agreement.equal += equal;
    const double share = pixels == 0 ? 1 : static_cast<double>(equal) / static_cast<double>(pixels);
    std::fprintf(stderr, "%s: %d rows, %.4f%% of the pixels agree\n", picture.filename().c_str(),
                 rows, 100 * share);
    if (share < agreement.worst) {
        agreement.worst = share;
        agreement.worstPicture = picture.filename().string();
    }
}

void BM_ImageAgreementWithAnsilove(benchmark::State& state) {
    const std::string peer = ansilove();
    if (peer.empty() || !fs::exists(KARVELO_CORPUS_DIR)) {
        state.SkipWithError("ansilove or the shared picture corpus is absent");
        return;
    }
    const std::vector<fs::path> pictures = corpusPictures();
    Agreement agreement;
    karvelo::bench::ScratchFolder scratch;
    for (auto _ : state) {
        agreement = {};
        for (const fs::path& picture : pictures) compare(picture, scratch.dir, peer, agreement);
    }
    state.counters["pictures"] = agreement.pictures;
    state.counters["agreement_pct"] =
        agreement.pixels == 0
            ? 0
            : 100.0 * static_cast<double>(agreement.equal) / static_cast<double>(agreement.pixels);
    state.counters["worst_pct"] = 100.0 * agreement.worst;
    state.SetLabel("worst: " + agreement.worstPicture);
    std::string characters;
    for (const auto& [character, cells] : agreement.differingCharacters) {
        char entry[32];
        std::snprintf(entry, sizeof entry, " %02X:%d", character, cells);
        characters += entry;
    }
    std::fprintf(stderr, "cells that differ, by character (hex: cells):%s\n", characters.c_str());
}
BENCHMARK(BM_ImageAgreementWithAnsilove)->Iterations(1)->Unit(benchmark::kMillisecond);

// The glyphs alone: a picture of every character that DOS draws as a glyph
// (all but BEL, BS, TAB, LF, CR, Ctrl-Z and ESC), light grey on black, 32
// to a row, drawn by both; "differing" counts the characters whose cells
// differ, and standard error names them.
void BM_GlyphsAgainstAnsilove(benchmark::State& state) {
    const std::string peer = ansilove();
    if (peer.empty()) {
        state.SkipWithError("ansilove is not installed");
        return;
    }
    karvelo::bench::ScratchFolder scratch;
    std::string picture;
    std::vector<int> characters;
    for (int c = 0; c < 256; ++c) {
        if (c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 26 || c == 27) continue;
        characters.push_back(c);
        picture += static_cast<char>(c);
        if (characters.size() % 32 == 0) picture += "\r\n";
    }
    std::ofstream(scratch.dir / "glyphs.ans", std::ios::binary) << picture;
    std::string differing;
    int count = 0;
    for (auto _ : state) {
        timed({KARVELO_BINARY, "--png", "k.png", "glyphs.ans"}, scratch.dir, "");
        timed({peer, "glyphs.ans", "-o", "a.png"}, scratch.dir, "");
        const auto mine = karvelo::testing::decodePng(bytesOf(scratch.dir / "k.png"));
        const auto other = karvelo::testing::decodePng(bytesOf(scratch.dir / "a.png"));
        if (!mine || !other || other->width != mine->width) {
            state.SkipWithError("the images cannot be compared");
            return;
        }
        differing.clear();
        count = 0;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const int row = static_cast<int>(i) / 32;
            const int column = static_cast<int>(i) % 32;
            const int pixels = differingPixels(*mine, *other, column, row);
            if (pixels == 0) continue;
            ++count;
            char entry[24];
            std::snprintf(entry, sizeof entry, " %02X:%d", characters[i], pixels);
            differing += entry;
        }
    }
    state.counters["characters"] = static_cast<double>(characters.size());
    state.counters["differing"] = count;
    std::fprintf(stderr, "glyphs that differ from ansilove's (hex: pixels):%s\n",
                 differing.c_str());
}
BENCHMARK(BM_GlyphsAgainstAnsilove)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
