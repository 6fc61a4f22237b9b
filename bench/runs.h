// Whole runs of programs for the benchmarks that time them side by side:
// started in a folder with their input through a pipe and their output
// thrown away, timed one at a time, and timed in pairs against a peer.
#pragma once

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

extern char** environ;

namespace karvelo::bench {

// Starts a program in `folder` with `input` on standard input (through a
// pipe) and standard output and error thrown away.
inline pid_t start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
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

inline void finish(pid_t child) {
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
}

inline double median(std::vector<double> values) {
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

inline double timed(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                    const std::string& input) {
    const auto begin = std::chrono::steady_clock::now();
    finish(start(arguments, folder, input));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace karvelo::bench
