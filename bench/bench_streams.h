// The three 30 MB streams the benchmarks share: the art-like stream, plain
// text lines and the escape-dense stream, made by the generators of the
// shared bench folder the first time they are asked for and kept in the
// build folder (never in the project).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace karvelo::bench {

struct Stream {
    const char* name;     // also the file's name in the streams folder
    const char* command;  // the generator and its arguments, OUT last
};

inline constexpr Stream kStreams[] = {
    {"art.bin", "synth.py"},
    {"plain.bin", "streams.py plain"},
    {"dense.bin", "streams.py dense"},
};

// The path of a stream, generating it when missing; empty when the shared
// bench folder or python3 is not there.
inline std::string streamPath(const Stream& stream) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(KARVELO_STREAMS_DIR) / stream.name;
    if (fs::exists(path)) return path.string();
    const std::string command(stream.command);
    const fs::path script =
        fs::path(KARVELO_SHARED_BENCH_DIR) / command.substr(0, command.find(' '));
    if (!fs::exists(script)) return {};
    fs::create_directories(KARVELO_STREAMS_DIR);
    const fs::path partial = path.string() + ".partial";
    const std::string run = "python3 '" + script.string() + "'" +
                            command.substr(std::min(command.size(), command.find(' '))) + " '" +
                            partial.string() + "'";
    if (std::system(run.c_str()) != 0 || !fs::exists(partial)) return {};
    fs::rename(partial, path);
    return path.string();
}

// The path of a stream, or, when it cannot be had, empty after the
// benchmark is marked skipped with the reason.
inline std::string streamOrSkip(benchmark::State& state, const Stream& stream) {
    std::string path = streamPath(stream);
    if (path.empty()) {
        state.SkipWithError("the shared bench folder (stream generators) or python3 is absent");
    }
    return path;
}

}  // namespace karvelo::bench
