#include "os/replacement_file.h"

#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "os/file_lock.h"

namespace karvelo {

namespace {

constexpr std::string_view kPrefix = ".karvelo-";
constexpr int kRandomLetters = 6;
constexpr int kAttempts = 100;
constexpr std::uint32_t kNewFilePermissions = 0666;

// The temporaries not yet committed or discarded, for the signal handler:
// the run-wide record of files to remove should the program be killed.
struct Slot {
    std::atomic<bool> live{false};
    std::array<char, PATH_MAX> path{};
};
std::array<Slot, 4> temporaries;

// Holds every signal that can be caught off for the scope, so that a
// temporary is never made without being recorded, nor renamed without being
// struck off.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_{};
};

int record(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        Slot& slot = temporaries[i];
        if (slot.live.load()) continue;
        std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
        slot.live.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void strikeOff(int slot) {
    if (slot >= 0) temporaries[static_cast<std::size_t>(slot)].live.store(false);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string randomLetters() {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, kRandomLetters> noise{};
    if (getrandom(noise.data(), noise.size(), GRND_NONBLOCK) !=
        static_cast<ssize_t>(noise.size())) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        auto mixed =
            static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 20);
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(mixed);
            mixed = mixed * 6364136223846793005UL + 1442695040888963407UL;
        }
    }
    std::string letters;
    for (const unsigned char byte : noise) letters += kLetters[byte % kLetters.size()];
    return letters;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
    discard();
}

int ReplacementFile::create(const std::string& target) {
    discard();
    target_ = target;
    const FileStatus existing = host_.pathStatus(target);
    const bool keepPermissions = existing.ok() && existing.kind == FileKind::Regular;
    const std::string folder = folderOf(target);
    int error = EEXIST;
    for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
        const std::string candidate = folder + std::string(kPrefix) + randomLetters();
        const SignalsHeld held;
        const HostResult made = host_.createNew(candidate, kNewFilePermissions);
        error = made.error;
        if (made.ok()) {
            handle_ = made.value;
            temporary_ = candidate;
            slot_ = record(candidate);
        }
    }
    if (error != 0) return error;
    if (keepPermissions) {
        if (const int refused = host_.setPermissions(handle_, existing.permissions); refused != 0) {
            discard();
            return refused;
        }
    }
    return 0;
}

int ReplacementFile::commit(const std::function<void()>& waiting) {
    if (handle_ < 0) return EBADF;
    const int handle = handle_;
    handle_ = -1;
    int error = host_.close(handle);
    const NamedFileLock target(host_, target_, FileLock::Exclusive, waiting);
    if (error == 0) {
        const SignalsHeld held;
        error = host_.rename(temporary_, target_);
        if (error == 0) {
            strikeOff(slot_);
            slot_ = -1;
            temporary_.clear();
        }
    }
    if (error != 0) discard();
    return error;
}

void ReplacementFile::discard() {
    if (handle_ >= 0) host_.close(handle_);
    handle_ = -1;
    if (!temporary_.empty()) {
        host_.remove(temporary_);
        temporary_.clear();
    }
    strikeOff(slot_);
    slot_ = -1;
}

void removeTemporariesFromSignal() noexcept {
    const int savedErrno = errno;
    for (Slot& slot : temporaries) {
        if (slot.live.load()) ::unlink(slot.path.data());
    }
    errno = savedErrno;
}

}  // namespace karvelo
