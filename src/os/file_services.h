// The host's file services, as thin calls behind one small interface, so
// that tests can make any call fail with any host error. Every call returns
// the host's error number as a value (0 for success); nothing here raises.
//
// The converter's byte-mode files and the command interpreter's TYPE and
// COPY both work through it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace karvelo {

enum class FileAccess : std::uint8_t { ReadWrite, WriteOnly, ReadOnly };

struct OpenOptions {
    // Creates the file empty when it does not exist (never truncates one
    // that does).
    bool createMissing = false;
    // Neither the open nor later writes wait: a FIFO without a writer or a
    // device that is not ready answers at once. (A stream's reads wait for
    // its bytes all the same: see read().)
    bool noWait = false;
};

struct HostResult {
    int value = -1;  // a handle, or a count of bytes
    int error = 0;   // errno, 0 when the call succeeded
    bool ok() const { return error == 0; }
};

// A stream is a pipe or a socket: bytes that come as they are written, read
// once from its start to its end, with no offsets.
enum class FileKind : std::uint8_t { Regular, Directory, CharacterDevice, Stream, Other };

// A lock between runs of the program on one file: any number of shared
// locks (runs that read it) together, or one exclusive lock (a run that
// writes it) alone.
enum class FileLock : std::uint8_t { Shared, Exclusive };

// What the host knows of a file: its kind and its identity (two names of
// one file have the same device and inode).
struct FileStatus {
    int error = 0;
    FileKind kind = FileKind::Other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t permissions = 0;  // the mode's permission bits (07777)
    std::int64_t size = 0;
    std::uint32_t owner = 0;  // the user and the group that own it
    std::uint32_t group = 0;
    bool ok() const { return error == 0; }
    bool sameFile(const FileStatus& other) const {
        return device == other.device && inode == other.inode;
    }
};

// What a name holds when it may be a symbolic link.
struct LinkText {
    // EINVAL when the name is no link, ENOENT when nothing has that name.
    int error = 0;
    std::string text;  // the name the link holds
    // A link of the process table (/proc/PID/fd/N and its like) stands for
    // an open file or folder, not for the name it shows.
    bool openFile = false;
    bool ok() const { return error == 0; }
};

// Host errors from transfer() that mean only "not this way": the bytes are
// to be read and written instead.
bool transferUnsupported(int errnum);

// Host errors from createUnnamed() that mean only "no file without a name
// here": a named file is to be made instead.
bool unnamedUnsupported(int errnum);

class FileServices {
public:
    virtual ~FileServices() = default;
    // Opens a file, creating it only under `options.createMissing`; never
    // truncates.
    virtual HostResult open(const std::string& path, FileAccess access, OpenOptions options) = 0;
    // Creates the file empty with normal permissions (truncating one that
    // exists) and returns a handle open for writing.
    virtual HostResult create(const std::string& path) = 0;
    // Creates a new file, for reading and writing, with `permissions` (less
    // the process's umask); EEXIST when the name is taken, by a file or a
    // link, so that nothing that exists is ever opened this way.
    virtual HostResult createNew(const std::string& path, std::uint32_t permissions) = 0;
    // Creates a file with no name in `folder`, for reading and writing, with
    // `permissions` (less the process's umask): it is gone when its last
    // handle is closed, unless linkUnnamed() names it. EOPNOTSUPP, EISDIR or
    // EINVAL (unnamedUnsupported()) when the file system or the host makes
    // no such file, or none that linkUnnamed() could name.
    virtual HostResult createUnnamed(const std::string& folder, std::uint32_t permissions) = 0;
    // Gives the file that createUnnamed() made the name `path`; EEXIST when
    // the name is taken.
    virtual int linkUnnamed(int handle, const std::string& path) = 0;
    // Closes a handle. Linux releases it even when the close fails, so a
    // close is never retried; an interrupted close (EINTR) has closed the
    // file with its data written, and is success.
    int close(int handle) {
        const int error = closeHandle(handle);
        return error == EINTR ? 0 : error;
    }
    // Moves the file pointer to a byte offset from the start of the file.
    virtual int seek(int handle, std::int64_t offset) = 0;
    // Writes at the file pointer; value is the count written, which may be
    // short (0 when the disk is full).
    virtual HostResult write(int handle, std::span<const std::uint8_t> bytes) = 0;
    // Reads up to bytes.size() bytes at `offset`, leaving the file pointer;
    // value is the count read, 0 at the end of the file. A stream, which has
    // no offsets, gives its next bytes, waiting for them as a reader of a
    // pipe does, and at its start (`offset` 0) for a writer of a FIFO that
    // has none yet; its end is its last writer's close.
    virtual HostResult read(int handle, std::int64_t offset, std::span<std::uint8_t> bytes) = 0;
    // Moves up to `count` bytes from `offset` of file `from` to the file
    // pointer of `to` inside the host, without copying them through the
    // program (into a pipe, or to a file); value is the count moved. An
    // error for which transferUnsupported() holds means nothing was moved
    // and this pair of files cannot be served this way.
    virtual HostResult transfer(int from, std::int64_t offset, int to, std::size_t count) = 0;
    // A new file with no name, for reading and writing, held in memory and
    // gone with its last handle.
    virtual HostResult createAnonymous() = 0;
    // A second handle of the open file `handle` (the same file position and
    // status flags), closed on its own.
    virtual HostResult duplicate(int handle) = 0;
    // Cuts or extends the file to `length` bytes.
    virtual int truncate(int handle, std::int64_t length) = 0;
    virtual FileStatus status(int handle) = 0;
    // The status of the file a path names, links followed.
    virtual FileStatus pathStatus(const std::string& path) = 0;
    // What `path` holds when it is a symbolic link (the link itself, not
    // followed).
    virtual LinkText readLink(const std::string& path) = 0;
    // Sets the permission bits of an open file.
    virtual int setPermissions(int handle, std::uint32_t permissions) = 0;
    // Gives an open file the owner and group of the given numbers.
    virtual int setOwner(int handle, std::uint32_t owner, std::uint32_t group) = 0;
    // Gives the file named `from` the name `to` in one step, replacing what
    // `to` named: anyone who opens `to` finds the old file or the new one.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // Removes a name (never a folder).
    virtual int remove(const std::string& path) = 0;
    // The current folder, or nothing when it cannot be read.
    virtual std::optional<std::string> currentDirectory() = 0;
    // Takes a lock of `kind` on the open file; with `wait`, waiting while
    // another open of it holds a lock that conflicts, else answering
    // EWOULDBLOCK at once. The lock goes with the open, to every copy of the
    // handle, and ends when the last of them is closed; a second lock taken
    // on the same open replaces the first. Returns 0, or the host error (a
    // file system that keeps no locks).
    virtual int lock(int handle, FileLock kind, bool wait) = 0;

protected:
    // The host's own close: its error as it reports it.
    virtual int closeHandle(int handle) = 0;
};

// Writes all of `bytes` at the file pointer of `handle`, as many writes as
// it takes; returns 0, the host's error, or ENOSPC for a write that wrote
// nothing.
int writeAll(FileServices& host, int handle, std::span<const std::uint8_t> bytes);

// The folder that holds `path`: "." for a bare name, "/" for a name at the
// root.
std::string folderOf(const std::string& path);
// The path of `name` in `folder` (a name of folderOf()'s).
std::string pathIn(const std::string& folder, const std::string& name);

// Whether the folder that would hold `path` is missing or is no folder (the
// folder of a bare name is the current one).
bool folderMissing(FileServices& host, const std::string& path);

// The POSIX file services of the running process.
std::unique_ptr<FileServices> makePosixFileServices();

}  // namespace karvelo
