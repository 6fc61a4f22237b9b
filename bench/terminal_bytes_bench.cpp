// The bytes the built karvelo writes to a terminal (a pseudo-terminal of
// 80 x 25, TERM=xterm-256color), against the least it could write:
// - a picture's whole dialogue run (start-up screen, prompts, the picture
//   drawn as it arrives, the closing screen) against that picture's screen
//   drawn once on a blank terminal by the front end ("least"), and against
//   the front end's whole session for that one drawing, the terminal taken
//   and given back around it ("leastSession", "sessionRatio");
// - `--show BOARD` against the same command's output into a pipe;
// - the view of `--show PICTURE` scrolled a line (Down) and a page (Page
//   Down) at a time, against `less -R` on that command's output into a
//   pipe, on the same pseudo-terminal: the bytes per key after the first
//   screen (the peer's as "least");
// - `--show` of the art stream into a pipe: its bytes per byte read
//   ("least" the stream's size).
// Bytes, not time: each benchmark runs once and gives "bytes", "least" and
// "ratio" (bytes over least) as counters. The pictures are the project's
// sample and, when the shared corpus is there, two real 22 KB ones and, for
// the view, the corpus's tallest.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_streams.h"
#include "console/console_driver.h"
#include "console/text_screen.h"
#include "runs.h"
#include "scratch_folder.h"
#include "terminal/terminal_front_end.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Scratch = karvelo::bench::ScratchFolder;

struct Picture {
    const char* name;
    fs::path path;
};

const Picture kPictures[] = {
    {"sample.ans", fs::path(KARVELO_SOURCE_DIR) / "examples" / "sample.ans"},
    {"imp-8yl.ans", fs::path(KARVELO_CORPUS_DIR) / "imp-8yl.ans"},  // 22,593 bytes, 39 rows
    {"ld-af1.ans", fs::path(KARVELO_CORPUS_DIR) / "ld-af1.ans"},    // 22,540 bytes, 93 rows
    // The tallest of the corpus: 390,908 bytes, about 3,060 rows.
    {"fil-farm.ans", fs::path(KARVELO_CORPUS_DIR) / "fil-farm.ans"},
};

std::string fileBytes(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A pseudo-terminal of 80 x 25 whose master side a thread reads all along,
// as a terminal would.
class Pty {
public:
    Pty() {
        winsize size{25, 80, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        reader_ = std::thread([this] {
            char buffer[65536];
            while (!stop_) {
                pollfd ready{master_, POLLIN, 0};
                if (::poll(&ready, 1, 10) <= 0) continue;
                const ssize_t got = ::read(master_, buffer, sizeof buffer);
                if (got <= 0) {
                    if (got < 0 && errno == EIO) std::this_thread::sleep_for(1ms);
                    continue;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buffer, static_cast<std::size_t>(got));
            }
        });
    }
    ~Pty() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    int slave() const { return slave_; }
    void closeSlave() {
        ::close(slave_);
        slave_ = -1;
    }
    void type(std::string_view keys) const {
        if (::write(master_, keys.data(), keys.size()) < 0) {
        }
    }
    std::string received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    bool waitFor(std::string_view text, std::size_t from = 0) const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string got = received();
            if (got.size() > from && got.find(text, from) != std::string::npos) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Waits until nothing more has come for `quiet`.
    void settle(std::chrono::milliseconds quiet = 300ms) const {
        std::size_t size = received().size();
        for (;;) {
            std::this_thread::sleep_for(quiet);
            const std::size_t now = received().size();
            if (now == size) return;
            size = now;
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string received_;
};

// Starts a program (a path, or a name found on PATH) on the pty as its
// controlling terminal, in `folder`.
pid_t startProgramOn(Pty& pty, const fs::path& folder, const std::vector<std::string>& command) {
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("COMSPEC");
    ::unsetenv("LESS");
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(pty.slave(), TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(pty.slave(), fd);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// Starts karvelo on the pty as its controlling terminal, in `folder`.
pid_t startOn(Pty& pty, const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{KARVELO_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return startProgramOn(pty, folder, command);
}

// The picture's screen as the conversion draws it, presented once by the
// front end on a blank terminal: the bytes that screen costs at the least,
// the drawing alone and with the front end's taking and giving back of the
// terminal around it (which every run of the program pays too).
struct DrawnOnce {
    std::size_t drawing = 0;
    std::size_t session = 0;
};

DrawnOnce screenDrawnOnce(const std::string& picture) {
    karvelo::TextScreen screen;
    karvelo::ConsoleDriver driver(screen);
    screen.releaseScreen();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.data());
    driver.writeCooked(std::span(bytes, picture.size()));
    screen.reclaimScreen();
    Pty pty;
    if (!pty.ok()) return {};
    ::setenv("TERM", "xterm-256color", 1);
    auto frontEnd = karvelo::TerminalFrontEnd::open(pty.slave(), pty.slave(), true);
    if (!frontEnd) return {};
    const std::size_t before = (pty.settle(50ms), pty.received().size());
    frontEnd->present(screen);
    pty.settle(100ms);
    const std::size_t drawn = pty.received().size() - before;
    frontEnd->endWithScreen(screen);
    pty.settle(50ms);
    return {drawn, pty.received().size()};
}

void setCounters(benchmark::State& state, std::size_t bytes, std::size_t least) {
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["least"] = static_cast<double>(least);
    state.counters["ratio"] =
        least > 0 ? static_cast<double>(bytes) / static_cast<double>(least) : 0.0;
}

// The benchmark's picture, copied as pic.ans into `scratch`; null (the
// benchmark skipped) when it is absent.
const Picture* pictureIn(benchmark::State& state, const Scratch& scratch) {
    const Picture& picture = kPictures[state.range(0)];
    state.SetLabel(picture.name);
    if (!fs::exists(picture.path)) {
        state.SkipWithError("the shared picture corpus is absent");
        return nullptr;
    }
    fs::copy_file(picture.path, scratch.dir / "pic.ans");
    return &picture;
}

void BM_DialogueRunBytes(benchmark::State& state) {
    Scratch scratch;
    const Picture* picture = pictureIn(state, scratch);
    if (picture == nullptr) return;
    for (auto _ : state) {
        Pty pty;
        const pid_t child = startOn(pty, scratch.dir, {});
        if (!pty.waitFor("File to load")) state.SkipWithError("no first prompt");
        pty.type("pic.ans\r");
        if (!pty.waitFor("write to?")) state.SkipWithError("no second prompt");
        pty.type("pic.brd\r");
        pty.waitFor("Conversion successful.");
        karvelo::bench::finish(child);
        pty.settle(100ms);
        const DrawnOnce least = screenDrawnOnce(fileBytes(picture->path));
        setCounters(state, pty.received().size(), least.drawing);
        state.counters["leastSession"] = static_cast<double>(least.session);
        state.counters["sessionRatio"] =
            least.session > 0
                ? static_cast<double>(pty.received().size()) / static_cast<double>(least.session)
                : 0.0;
    }
}
BENCHMARK(BM_DialogueRunBytes)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShowBoardBytes(benchmark::State& state) {
    Scratch scratch;
    if (pictureIn(state, scratch) == nullptr) return;
    const std::string convert = std::string("cd '") + scratch.dir.string() + "' && '" +
                                KARVELO_BINARY + "' pic.ans pic.brd && '" + KARVELO_BINARY +
                                "' --show pic.brd > piped";
    if (std::system(convert.c_str()) != 0) {
        state.SkipWithError("the board could not be made");
        return;
    }
    const std::size_t piped = fs::file_size(scratch.dir / "piped");
    for (auto _ : state) {
        Pty pty;
        const pid_t child = startOn(pty, scratch.dir, {"--show", "pic.brd"});
        pty.settle();
        pty.type("q");
        karvelo::bench::finish(child);
        pty.settle(100ms);
        setCounters(state, pty.received().size(), piped);
    }
}
BENCHMARK(BM_ShowBoardBytes)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bytes a viewer on the pty writes for each of `presses` presses of
// `key` after its first screen: the mean over the presses.
double bytesPerKey(const fs::path& folder, const std::vector<std::string>& command,
                   std::string_view key, int presses) {
    Pty pty;
    if (!pty.ok()) return 0;
    const pid_t child = startProgramOn(pty, folder, command);
    pty.settle(500ms);
    const std::size_t first = pty.received().size();
    for (int i = 0; i < presses; ++i) {
        pty.type(key);
        pty.settle(150ms);
    }
    const std::size_t total = pty.received().size() - first;
    pty.type("q");
    karvelo::bench::finish(child);
    return static_cast<double>(total) / presses;
}

// The view scrolled on an 80 x 25 terminal, against less -R on the same
// picture's text: a line at a time (Down, from the top: the keys the
// terminal sends once the viewer has its keypad transmit) and a page at a
// time (Page Down).
void BM_ViewBytes(benchmark::State& state) {
    Scratch scratch;
    if (pictureIn(state, scratch) == nullptr) return;
    const bool pages = state.range(1) != 0;
    state.SetLabel(std::string(kPictures[state.range(0)].name) +
                   (pages ? " per page" : " per line"));
    const std::string piped = std::string("cd '") + scratch.dir.string() + "' && '" +
                              KARVELO_BINARY + "' --show pic.ans > pic.txt";
    if (std::system(piped.c_str()) != 0) {
        state.SkipWithError("the picture could not be shown into a pipe");
        return;
    }
    if (std::system("command -v less > /dev/null") != 0) {
        state.SkipWithError("less is not installed");
        return;
    }
    const std::string key = pages ? "\x1b[6~" : "\x1bOB";
    const int presses = pages ? 4 : 12;
    for (auto _ : state) {
        const double ours =
            bytesPerKey(scratch.dir, {KARVELO_BINARY, "--show", "pic.ans"}, key, presses);
        const double less = bytesPerKey(scratch.dir, {"less", "-R", "pic.txt"}, key, presses);
        state.counters["bytes"] = ours;
        state.counters["least"] = less;
        state.counters["ratio"] = less > 0 ? ours / less : 0.0;
    }
}
BENCHMARK(BM_ViewBytes)
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// `--show` of the art stream into a file: the bytes written for each byte
// of the stream.
void BM_ShowArtStreamIntoAPipe(benchmark::State& state) {
    const std::string stream = karvelo::bench::streamOrSkip(state, karvelo::bench::kStreams[0]);
    if (stream.empty()) return;
    Scratch scratch;
    const fs::path out = scratch.dir / "art.txt";
    for (auto _ : state) {
        const std::string show = std::string("'") + KARVELO_BINARY + "' --show '" + stream +
                                 "' > '" + out.string() + "'";
        if (std::system(show.c_str()) != 0) {
            state.SkipWithError("--show of the art stream failed");
            return;
        }
        setCounters(state, fs::file_size(out), fs::file_size(stream));
    }
}
BENCHMARK(BM_ShowArtStreamIntoAPipe)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
