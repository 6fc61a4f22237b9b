// A file made whole or not at all: written under no name, or a temporary
// one, in the folder of the file it replaces and renamed over it only when
// complete, so that anyone who opens the target finds the old file or the
// new one, never a part of it.
//
// Where the file system makes files without a name, the new file has none
// until commit() links it in under a temporary name and at once renames it
// over the target: a process killed before then (even by SIGKILL) leaves no
// name behind. Elsewhere it is a new file created exclusively (so that no
// file or link that is already there is ever opened), named
// ".karvelo-XXXXXX" beside the target, and removed on every path that does
// not commit: a failure, an exception, the destructor, and a fatal signal
// (removeTemporariesFromSignal).
//
// A target that is a regular file already gives the new file its owner,
// group and permission bits (those of a new file otherwise). Only root may
// give a file to another user: a run that is not root keeps the group where
// the user belongs to it and otherwise makes the file the user's own; a
// root whose change of owner is refused fails.
//
// The target is used as named: writeTarget() follows a name's links to the
// file to replace, and tells apart what is to be written in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "os/file_services.h"

namespace karvelo {

// Where a file that a name stands for is written, through its symbolic
// links as cp writes through them.
struct WriteTarget {
    enum class Way : std::uint8_t {
        // `path` is a regular file, or no file yet: replaced whole.
        Replace,
        // The name leads to no regular file (a device, a FIFO, a folder), or
        // through a link of the process table to an open file (/dev/stdout):
        // written in place, by the name as given.
        InPlace,
        // The last link names nothing: nothing is written.
        Dangling,
    };
    int error = 0;  // a host error on the way (ELOOP for links without end)
    Way way = Way::Replace;
    // The file the links lead to (the name itself when it is no link), and
    // what the host knows of it (ENOENT when there is none yet).
    std::string path;
    FileStatus status;
};
WriteTarget writeTarget(FileServices& host, const std::string& name);

// The refusal of a target that is a dangling link, in the words of cp.
inline constexpr const char* kDanglingLink = "not writing through dangling symlink";

class ReplacementFile {
public:
    explicit ReplacementFile(FileServices& host) : host_(host) {}
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary when it was not committed.
    ~ReplacementFile();

    // Creates the new file for `target` (a path with its folder, or a name
    // in the current folder; not a link: see writeTarget()). Returns 0, or
    // the host error that kept it from being made (ENOENT for a missing
    // folder, EACCES for one that may not be written to, EPERM for a
    // refused change of owner as root, ...).
    int create(const std::string& target);

    // The new file's handle, open for reading and writing; -1 before
    // create() and after commit() or discard().
    int handle() const { return handle_; }

    // Names the new file, closes it and renames it over the target. The
    // rename waits for a run that holds the target (file_lock.h), holding
    // its lock on the target until the rename is done; `waiting` is called
    // once, before the wait, when there is one. Returns 0, or the host error
    // of the naming, the close or the rename, after which the new file is
    // gone and the target is as it was.
    int commit(const std::function<void()>& waiting = {});

    // Closes and removes the new file; the target stays as it was.
    void discard();

private:
    // Makes a file under a fresh temporary name in the target's folder by
    // `make` (given the name; 0 or its host error); records the name for a
    // fatal signal.
    template <typename Make>
    int underTemporaryName(Make make);
    int keepOwnerAndPermissions(const FileStatus& existing);

    FileServices& host_;
    std::string target_;
    std::string temporary_;  // empty while the new file has no name
    int handle_ = -1;
    int slot_ = -1;
};

// The folder a failure of ReplacementFile::create() on `target` with
// `error` concerns: the target's folder when it refused a new file
// (EACCES, EROFS), nothing when the error is the target's.
std::optional<std::string> refusingFolder(const std::string& target, int error);

// Removes every temporary that is not yet committed or discarded. Only
// async-signal-safe calls: for a fatal signal's handler.
void removeTemporariesFromSignal() noexcept;

}  // namespace karvelo
