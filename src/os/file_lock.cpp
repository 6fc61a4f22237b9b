/*
 * Takes the host's advisory locks through FileServices, either waiting without limit or trying for
 * a bounded time, and ties a lock to a name instead of to one open file. For the named lock, the
 * file is opened, locked and then compared with what the name leads to now. When they differ, the
 * handle is closed, which drops the lock, and the round starts again with the new file.
 */
#include "os/file_lock.h"

#include <cerrno>
#include <ctime>

namespace karvelo {

namespace {

constexpr int kTryIntervalMilliseconds = 50;
// A name given to another file at every try is given up on after these.
constexpr int kMostRenamesFollowed = 100;

void pause(int milliseconds) {
    const timespec step{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    ::nanosleep(&step, nullptr);
}

// The file `path` names, open for reading, else for writing; -1 when it
// names no regular file or cannot be opened either way.
int openToLock(FileServices& host, const std::string& path) {
    const FileStatus named = host.pathStatus(path);
    if (!named.ok() || named.kind != FileKind::Regular) return -1;
    // A lock needs no particular access, so a file that may only be written can still be locked.
    // The name could have become a FIFO since its status was read; noWait keeps the open from
    // hanging on it.
    for (const FileAccess access : {FileAccess::ReadOnly, FileAccess::WriteOnly}) {
        const HostResult opened = host.open(path, access, {.noWait = true});
        if (opened.ok()) return opened.value;
    }
    return -1;
}

}  // namespace

int lockWaiting(FileServices& host, int handle, FileLock kind,
                const std::function<void()>& waiting) {
    const int error = host.lock(handle, kind, false);
    if (error != EWOULDBLOCK) return error;
    if (waiting) waiting();
    return host.lock(handle, kind, true);
}

int lockWithin(FileServices& host, int handle, FileLock kind, int milliseconds) {
    for (int waited = 0;; waited += kTryIntervalMilliseconds) {
        const int error = host.lock(handle, kind, false);
        // The limit is tested after a try, so even 0 milliseconds gives one. With 120, the tries
        // come at about 0, 50, 100 and 150.
        if (error != EWOULDBLOCK || waited >= milliseconds) return error;
        pause(kTryIntervalMilliseconds);
    }
}

bool stillNamed(FileServices& host, int handle, const std::string& path) {
    const FileStatus open = host.status(handle);
    const FileStatus named = host.pathStatus(path);
    // Both must be ok first: two failed statuses hold device and inode 0 and would compare equal.
    return open.ok() && named.ok() && open.sameFile(named);
}

NamedFileLock::NamedFileLock(FileServices& host, const std::string& path, FileLock kind,
                             const std::function<void()>& waiting)
    : host_(host) {
    bool told = false;
    // Shared by all attempts, so following several renames still calls `waiting` at most once.
    const std::function<void()> once = [&] {
        if (!told && waiting) waiting();
        told = true;
    };
    for (int attempt = 0; attempt < kMostRenamesFollowed; ++attempt) {
        const int handle = openToLock(host, path);
        if (handle < 0) return;
        if (lockWaiting(host, handle, kind, once) != 0) {
            host.close(handle);
            return;
        }
        // Checked only once the lock is held: a run holding it before could have renamed another
        // file over the name during the wait.
        if (stillNamed(host, handle, path)) {
            handle_ = handle;
            return;
        }
        host.close(handle);
    }
}

NamedFileLock::~NamedFileLock() {
    if (handle_ >= 0) host_.close(handle_);
}

}  // namespace karvelo
