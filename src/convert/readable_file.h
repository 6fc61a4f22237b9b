// Files the program reads (the picture, the template, a file to show),
// checked before use through the host's file services: each must be a
// regular file that can be opened for reading, or, where the caller takes
// one, a stream (a pipe, a FIFO, a socket), read once as it comes. The file is opened once and
// checked on its descriptor, which is what the commands are then handed, so
// that the file checked is the file used. Names resolve as the interpreter's
// TYPE and COPY resolve a file to read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/file_services.h"

namespace karvelo {

// A file open for reading that is a regular file; closed with the object.
class ReadableFile {
public:
    ReadableFile(FileServices& host, int handle, const FileStatus& status)
        : host_(&host), handle_(handle), status_(status) {}
    ReadableFile(ReadableFile&& other) noexcept
        : host_(other.host_), handle_(other.handle_), status_(other.status_) {
        other.handle_ = -1;
    }
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ReadableFile& operator=(ReadableFile&&) = delete;
    ~ReadableFile() {
        if (handle_ >= 0) host_->close(handle_);
    }

    int handle() const { return handle_; }
    // Which file it is.
    const FileStatus& status() const { return status_; }

private:
    FileServices* host_;
    int handle_;
    FileStatus status_;
};

// Whether a stream is taken as well as a regular file.
enum class Streams : std::uint8_t { Refused, Taken };

// Opens `path` for reading without waiting on a device or a FIFO and checks
// that it is a regular file, or a stream when `streams` takes one (its
// reads then wait for its bytes, and a FIFO's first read for its writer).
// Raises, with the host's error where there is one, 53 for a missing file,
// 76 when its folder is missing too, 75 for a folder, a device or a stream
// that is refused (access denied, as DOS denied opening a directory), and
// the codes of opening a file for any other host error.
ReadableFile openReadable(FileServices& host, const std::string& path,
                          Streams streams = Streams::Refused);

// The same, but a file that is missing (with its folder there or not) is
// nothing rather than a failure.
std::optional<ReadableFile> openReadableIfPresent(FileServices& host, const std::string& path);

// The name that stands for a standard stream in the command-line forms:
// standard input as a file to read (standard output as one to write).
inline constexpr std::string_view kStandardStreamName = "-";

// Standard input, checked as openReadable() checks a file with streams
// taken: a regular file (read from its start) or a stream; a terminal or
// another device is refused with 75.
ReadableFile openStandardInput(FileServices& host);

// The file named `name` as the command-line forms read a picture: "-" is
// standard input (openStandardInput), any other name is opened by its host
// path (readablePath) with streams taken.
ReadableFile openPictureReadable(FileServices& host, std::string_view name);

// The host path of `name`; raises the code of a name that does not resolve
// (64 refused, 68 no current folder, 52 empty).
std::string readablePath(FileServices& host, std::string_view name);

// Reads `file` from its start and hands each piece to `consume` until the end
// of the file or until `consume` returns false. Returns 0, or the host error
// of reading it.
int readFile(FileServices& host, const ReadableFile& file,
             const std::function<bool(std::span<const std::uint8_t>)>& consume);

// Reads the open file `handle` from its start as readFile() does, and
// leaves it open; 0 or the host error of reading it.
int readOpenFile(FileServices& host, int handle,
                 const std::function<bool(std::span<const std::uint8_t>)>& consume);

// Up to `most` of the first bytes of the open file `handle`, read without
// moving its file pointer; fewer when the file is shorter or a read fails.
std::vector<std::uint8_t> readHead(FileServices& host, int handle, std::size_t most);

// Opens the file named `name` as openReadable() does with streams taken
// (its host path as readablePath() gives it; "-" is standard input) and
// reads it as readFile() does. Raises the codes of openReadable(), and for
// a failed read the code of opening the file, with the host's error.
void readReadable(FileServices& host, std::string_view name,
                  const std::function<bool(std::span<const std::uint8_t>)>& consume);

// The same, read under a shared lock (os/file_lock.h), so that a file that
// another run is writing in place is read once it is written, whole;
// `waiting` is called once, before the wait, when there is one. A file
// system that keeps no locks has the file read as it is.
void readReadableLocked(FileServices& host, std::string_view name,
                        const std::function<bool(std::span<const std::uint8_t>)>& consume,
                        const std::function<void()>& waiting);

}  // namespace karvelo
