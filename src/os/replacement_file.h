// A file made whole or not at all: written under a temporary name in the
// folder of the file it replaces and renamed over it only when complete, so
// that anyone who opens the target finds the old file or the new one, never
// a part of it.
//
// The temporary is a new file (created exclusively, so that no file or link
// that is already there is ever opened), named ".karvelo-XXXXXX" beside the
// target, with the permission bits of the target when that is a regular
// file already (those of a new file otherwise). It is removed on every path
// that does not commit: a failure, an exception, the destructor, and a fatal
// signal (removeTemporariesFromSignal).
//
// The target is used as named: a target that is a symbolic link has the
// link replaced, and a target that exists but is not a regular file (a
// device, a FIFO) is the caller's to refuse or to write in place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "os/file_services.h"

namespace karvelo {

class ReplacementFile {
public:
    explicit ReplacementFile(FileServices& host) : host_(host) {}
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary when it was not committed.
    ~ReplacementFile();

    // Creates the temporary for `target` (a path with its folder, or a name
    // in the current folder). Returns 0, or the host error that kept it from
    // being made (ENOENT for a missing folder, EACCES for one that may not be
    // written to, ...).
    int create(const std::string& target);

    // The temporary's handle, open for reading and writing; -1 before
    // create() and after commit() or discard().
    int handle() const { return handle_; }
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& target() const { return target_; }

    // Closes the temporary and renames it over the target. The rename waits
    // for a run that holds the target (file_lock.h), holding its lock on the
    // target until the rename is done; `waiting` is called once, before the
    // wait, when there is one. Returns 0, or the host error of the close or
    // the rename, after which the temporary is removed and the target is as
    // it was.
    int commit(const std::function<void()>& waiting = {});

    // Closes and removes the temporary; the target stays as it was.
    void discard();

private:
    FileServices& host_;
    std::string target_;
    std::string temporary_;
    int handle_ = -1;
    int slot_ = -1;
};

// Removes every temporary that is not yet committed or discarded. Only
// async-signal-safe calls: for a fatal signal's handler.
void removeTemporariesFromSignal() noexcept;

}  // namespace karvelo
