/*
 * Puts a new file in place of an old one in a single step. create() makes an unnamed file, or a
 * temporary name beside the target where that is unsupported, and the caller writes through
 * handle(). commit() then locks the target, names the file if need be, closes it and renames it
 * over. A failure on the way ends in discard(). Each temporary name is also held in the static
 * slots, which removeTemporariesFromSignal() reads, so names are made and renamed with signals
 * blocked.
 */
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
// Links followed to the file a name stands for, as the host follows them.
constexpr int kMostLinks = 40;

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

// Returns the slot taken, or -1 when the path with its closing null does not fit or no slot is
// free; strikeOff() ignores -1.
int record(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        Slot& slot = temporaries[i];
        if (slot.live.load()) continue;
        std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
        // Set only after the copy, so that the handler never reads half a path.
        slot.live.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void strikeOff(int slot) {
    if (slot >= 0) temporaries[static_cast<std::size_t>(slot)].live.store(false);
}

std::string randomLetters() {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, kRandomLetters> noise{};
    // GRND_NONBLOCK makes the call fail rather than wait for the random pool; the clock then
    // serves, since a name already taken costs only another attempt.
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
    // The remainder picks one of 62 letters: byte 200 gives 200 - 186 = 14, the letter 'O'.
    for (const unsigned char byte : noise) letters += kLetters[byte % kLetters.size()];
    return letters;
}

}  // namespace

WriteTarget writeTarget(FileServices& host, const std::string& name) {
    WriteTarget target;
    target.path = name;
    bool openFile = false;
    for (int links = 0; !openFile; ++links) {
        const LinkText link = host.readLink(target.path);
        // EINVAL is the host's answer for a path that is no link, so the chain ends here with a
        // file that exists.
        if (link.error == EINVAL) break;
        if (link.error == ENOENT) {
            target.way = links == 0 ? WriteTarget::Way::Replace : WriteTarget::Way::Dangling;
            target.status.error = ENOENT;
            return target;
        }
        // Forty links are followed; if the path is still a link when `links` reaches 40, the
        // answer is ELOOP.
        if (!link.ok() || links == kMostLinks) {
            target.error = link.ok() ? ELOOP : link.error;
            return target;
        }
        openFile = link.openFile;
        if (!openFile) {
            // A relative link counts from the folder of the link itself, not from the current one:
            // "b" read from "a/link" leads to "a/b".
            target.path =
                link.text.starts_with('/') ? link.text : pathIn(folderOf(target.path), link.text);
        }
    }
    target.status = host.pathStatus(target.path);
    // The file vanished after its link was read; it counts as not there yet, and `way` is still
    // Replace.
    if (target.status.error == ENOENT && !openFile) return target;
    if (!target.status.ok()) {
        target.error = target.status.error;
    } else if (openFile || target.status.kind != FileKind::Regular) {
        target.way = WriteTarget::Way::InPlace;
        target.path = name;
    }
    return target;
}

std::optional<std::string> refusingFolder(const std::string& target, int error) {
    if (error != EACCES && error != EROFS) return std::nullopt;
    return folderOf(target);
}

ReplacementFile::~ReplacementFile() {
    discard();
}

template <typename Make>
int ReplacementFile::underTemporaryName(Make make) {
    const std::string folder = folderOf(target_);
    // Starting from EEXIST lets the first attempt run. Only a taken name is tried again; any other
    // error ends the loop, and a hundred taken names return EEXIST.
    int error = EEXIST;
    for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
        const std::string candidate = pathIn(folder, std::string(kPrefix) + randomLetters());
        // Held from before the file exists until it is recorded, and released between attempts so
        // that a pending signal can get through.
        const SignalsHeld held;
        error = make(candidate);
        if (error == 0) {
            temporary_ = candidate;
            slot_ = record(candidate);
        }
    }
    return error;
}

int ReplacementFile::create(const std::string& target) {
    // A second create() drops the uncommitted file of the first.
    discard();
    target_ = target;
    const FileStatus existing = host_.pathStatus(target);
    const HostResult unnamed = host_.createUnnamed(folderOf(target), kNewFilePermissions);
    if (unnamed.ok()) {
        handle_ = unnamed.value;
    } else if (!unnamedUnsupported(unnamed.error)) {
        return unnamed.error;
    } else if (const int error = underTemporaryName([this](const std::string& name) {
                   const HostResult made = host_.createNew(name, kNewFilePermissions);
                   if (made.ok()) handle_ = made.value;
                   return made.error;
               });
               error != 0) {
        return error;
    }
    if (existing.ok() && existing.kind == FileKind::Regular) {
        if (const int refused = keepOwnerAndPermissions(existing); refused != 0) {
            discard();
            return refused;
        }
    }
    return 0;
}

// The owner and group first: a change of owner may clear the set-id bits.
int ReplacementFile::keepOwnerAndPermissions(const FileStatus& existing) {
    const FileStatus made = host_.status(handle_);
    if (!made.ok()) return made.error;
    if (made.owner != existing.owner || made.group != existing.group) {
        if (const int refused = host_.setOwner(handle_, existing.owner, existing.group);
            refused != 0) {
            // Without root, the usual refusal is over the owner, so the group is tried alone. If
            // only one of the two differed, the refused call had already asked for just that, and
            // a second would gain nothing.
            if (::geteuid() == 0) return refused;
            if (made.owner != existing.owner && made.group != existing.group) {
                (void)host_.setOwner(handle_, made.owner, existing.group);
            }
        }
    }
    return host_.setPermissions(handle_, existing.permissions);
}

int ReplacementFile::commit(const std::function<void()>& waiting) {
    if (handle_ < 0) return EBADF;
    // The wait for a run that holds the target comes first, so that a new
    // file without a name is given one only to be renamed at once.
    const NamedFileLock target(host_, target_, FileLock::Exclusive, waiting);
    if (temporary_.empty()) {
        const int error = underTemporaryName(
            [this](const std::string& name) { return host_.linkUnnamed(handle_, name); });
        if (error != 0) {
            discard();
            return error;
        }
    }
    const int handle = handle_;
    // Forgotten before the close, so that discard() does not close the same handle again when the
    // close or the rename fails.
    handle_ = -1;
    int error = host_.close(handle);
    // A failed close may mean that written data was lost, so the rename happens only after a good
    // one.
    if (error == 0) {
        const SignalsHeld held;
        error = host_.rename(temporary_, target_);
        if (error == 0) {
            // After the rename the temporary name is no longer ours; clearing the slot and the
            // name keeps the handler and the destructor from removing a file there.
            strikeOff(slot_);
            slot_ = -1;
            temporary_.clear();
        }
    }
    if (error != 0) discard();
    return error;
}

// May be called at any time and more than once: each part is skipped when there is nothing to
// undo, as after a successful commit().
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
    // unlink() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    for (Slot& slot : temporaries) {
        if (slot.live.load()) ::unlink(slot.path.data());
    }
    errno = savedErrno;
}

}  // namespace karvelo
