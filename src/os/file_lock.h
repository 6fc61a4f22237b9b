// Runs of the program that use one file at once. A run that writes a file
// in place holds an exclusive lock on it while it writes; one that renames a
// new file over it holds that lock through the rename; one that reads it
// holds a shared lock while it reads. The locks are the host's advisory
// ones (FileServices::lock): only runs that take them see them.
#pragma once

#include <functional>
#include <string>

#include "os/file_services.h"

namespace karvelo {

// Takes a lock of `kind` on the open file `handle`, waiting for as long as
// another run holds one that conflicts; `waiting` is called once, before
// the wait, when there is one. Returns 0, or the host error.
int lockWaiting(FileServices& host, int handle, FileLock kind,
                const std::function<void()>& waiting);

// Tries for a lock of `kind` on the open file `handle` for about
// `milliseconds`, at short intervals, and no longer. Returns 0,
// EWOULDBLOCK when another run held a lock that conflicts all that time, or
// the host error.
int lockWithin(FileServices& host, int handle, FileLock kind, int milliseconds);

// Whether the open file `handle` is still the file that `path` names (a
// run that held it may have renamed a new file over the name meanwhile).
bool stillNamed(FileServices& host, int handle, const std::string& path);

// A lock of `kind` on the file that `path` names while the lock is held:
// the file is opened and locked (lockWaiting), and when another run gave
// the name to a new file meanwhile, the lock is taken on that one instead.
// Held until the object goes. A name that names no regular file, one that
// cannot be opened and a file system that keeps no locks leave nothing
// held.
class NamedFileLock {
public:
    NamedFileLock(FileServices& host, const std::string& path, FileLock kind,
                  const std::function<void()>& waiting);
    NamedFileLock(const NamedFileLock&) = delete;
    NamedFileLock& operator=(const NamedFileLock&) = delete;
    ~NamedFileLock();

    bool held() const { return handle_ >= 0; }

private:
    FileServices& host_;
    int handle_ = -1;
};

}  // namespace karvelo
