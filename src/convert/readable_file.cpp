/*
 * Turns file names into open, checked handles and reads them piece by piece. A name goes through
 * readablePath() to openReadable(), whose handle is checked and then owned by a ReadableFile that
 * closes it. Reads pass an explicit offset starting at 0, so one handle can serve several readers
 * in turn. readOpenFile() returns a host read error to its caller, while readWhole() raises it for
 * the functions that open and read in one call.
 */
#include "convert/readable_file.h"

#include <cerrno>
#include <vector>

#include "dos/dos_names.h"
#include "dos/host_errors.h"
#include "os/file_lock.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// The open file `handle` checked: a regular file, or a stream when taken.
ReadableFile checked(FileServices& host, int handle, Streams streams) {
    // The handle gets its owner before the checks, so that a refusal below closes it as the
    // exception leaves.
    ReadableFile file(host, handle, host.status(handle));
    const FileStatus& status = file.status();
    if (!status.ok()) raiseHostError(unreadableFileCode(status.error, false), status.error);
    // The host can open a folder for reading without an error, so the error reported is supplied
    // here.
    if (status.kind == FileKind::Directory) {
        raiseHostError(unreadableFileCode(0, false), EISDIR);
    }
    if (status.kind == FileKind::Stream && streams == Streams::Taken) return file;
    if (status.kind != FileKind::Regular) {
        raiseRefusal(unreadableFileCode(0, false), streams == Streams::Taken
                                                       ? "not a regular file or a pipe"
                                                       : "not a regular file");
    }
    return file;
}

// Opens `path` for reading and checks it; nothing when it is missing and
// `missingIsNothing` holds.
std::optional<ReadableFile> openChecked(FileServices& host, const std::string& path,
                                        bool missingIsNothing, Streams streams) {
    // Without noWait, opening a FIFO that has no writer would block before checked() could refuse
    // it.
    const HostResult opened = host.open(path, FileAccess::ReadOnly, {.noWait = true});
    if (!opened.ok()) {
        // Only ENOENT counts as missing: a file that exists but may not be opened raises even when
        // missingIsNothing holds.
        if (opened.error == ENOENT) {
            if (missingIsNothing) return std::nullopt;
            raiseHostError(unreadableFileCode(ENOENT, folderMissing(host, path)), ENOENT);
        }
        raiseHostError(unreadableFileCode(opened.error, false), opened.error);
    }
    return checked(host, opened.value, streams);
}

}  // namespace

int readOpenFile(FileServices& host, int handle,
                 const std::function<bool(std::span<const std::uint8_t>)>& consume) {
    std::vector<std::uint8_t> buffer(kReadChunk);
    std::int64_t offset = 0;
    int error = 0;
    for (;;) {
        const HostResult got = host.read(handle, offset, buffer);
        if (!got.ok()) {
            error = got.error;
            break;
        }
        if (got.value == 0) break;
        // Advances by what was got, not by the buffer's size, so short reads leave no gap. With
        // full reads, 150,000 bytes come as 65,536, 65,536 and 18,928, and a read of 0 ends the
        // loop. The buffer is reused, so a piece is valid only during its consume call.
        offset += got.value;
        if (!consume(std::span<const std::uint8_t>(buffer.data(),
                                                   static_cast<std::size_t>(got.value)))) {
            break;
        }
    }
    return error;
}

namespace {

// Reads the open file from its start; raises the code of opening the file
// for a failed read.
void readWhole(FileServices& host, const ReadableFile& file,
               const std::function<bool(std::span<const std::uint8_t>)>& consume) {
    if (const int error = readOpenFile(host, file.handle(), consume); error != 0) {
        raiseHostError(mapHostError(FileCall::Open, error).code, error);
    }
}

}  // namespace

ReadableFile openPictureReadable(FileServices& host, std::string_view name) {
    return name == kStandardStreamName
               ? openStandardInput(host)
               : openReadable(host, readablePath(host, name), Streams::Taken);
}

ReadableFile openReadable(FileServices& host, const std::string& path, Streams streams) {
    // With missingIsNothing false a missing file raises, so the optional holds a file here.
    return std::move(*openChecked(host, path, false, streams));
}

std::optional<ReadableFile> openReadableIfPresent(FileServices& host, const std::string& path) {
    return openChecked(host, path, true, Streams::Refused);
}

ReadableFile openStandardInput(FileServices& host) {
    // The ReadableFile closes its handle, so it gets a duplicate and descriptor 0 stays open.
    const HostResult input = host.duplicate(0);
    if (!input.ok()) raiseHostError(unreadableFileCode(input.error, false), input.error);
    return checked(host, input.value, Streams::Taken);
}

std::string readablePath(FileServices& host, std::string_view name) {
    const ResolvedName resolved =
        resolveFileName(name, host.currentDirectory(), NameRules::Lenient);
    if (resolved.error != 0) raiseError(resolved.error);
    return resolved.path;
}

int readFile(FileServices& host, const ReadableFile& file,
             const std::function<bool(std::span<const std::uint8_t>)>& consume) {
    return readOpenFile(host, file.handle(), consume);
}

std::vector<std::uint8_t> readHead(FileServices& host, int handle, std::size_t most) {
    std::vector<std::uint8_t> head(most);
    std::size_t got = 0;
    while (got < most) {
        const HostResult read =
            host.read(handle, static_cast<std::int64_t>(got), std::span(head).subspan(got));
        // A failed read ends the loop just as the file's end does; the resize below then drops the
        // unfilled zero bytes.
        if (!read.ok() || read.value <= 0) break;
        got += static_cast<std::size_t>(read.value);
    }
    head.resize(got);
    return head;
}

void readReadable(FileServices& host, std::string_view name,
                  const std::function<bool(std::span<const std::uint8_t>)>& consume) {
    // The temporary ReadableFile lives until this whole statement ends, so the handle stays open
    // throughout the reading.
    readWhole(host, openPictureReadable(host, name), consume);
}

void readReadableLocked(FileServices& host, std::string_view name,
                        const std::function<bool(std::span<const std::uint8_t>)>& consume,
                        const std::function<void()>& waiting) {
    const ReadableFile file = openReadable(host, readablePath(host, name));
    (void)lockWaiting(host, file.handle(), FileLock::Shared, waiting);
    // Reads the handle that was locked, up to the end found now; the size in its status was taken
    // before the wait and may be out of date.
    readWhole(host, file, consume);
}

}  // namespace karvelo
