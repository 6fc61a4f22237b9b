#include "interpreter/builtins.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "dos/dos_names.h"
#include "dos/host_errors.h"
#include "os/descriptors.h"
#include "os/quoted_name.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::string_view kInvalidFilename = "Invalid filename";
constexpr std::string_view kOntoItself = "File cannot be copied onto itself";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kPathNotFound = "Path not found";

// One message line, ended with CR LF for the DOS console.
void writeLine(int fd, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    writeAll(fd, line);
}

// "MESSAGE - NAME", the name quoted as the converter quotes it, so that no
// byte of it acts on the screen the message is drawn on.
std::string withName(std::string_view message, std::string_view name) {
    std::string line(message);
    line += " - ";
    line += quotedName(name);
    return line;
}

// The DOS message for a file that cannot be opened; `noFolder` when a
// missing file's folder is missing too.
std::string_view openFailureMessage(int errnum, bool noFolder) {
    switch (errnum) {
        case ENOENT: return noFolder ? kPathNotFound : "File not found";
        case ENOTDIR:
        case ELOOP: return kPathNotFound;
        case ENAMETOOLONG: return kInvalidFilename;
        case EMFILE:
        case ENFILE: return "Too many open files";
        case ENOSPC:
        case EDQUOT: return "Insufficient disk space";
        default: return kAccessDenied;
    }
}

// Whether a write that failed with `errnum` found the disk full.
bool diskFull(int errnum) {
    return mapHostError(FileCall::Write, errnum).code == code::kDiskFull;
}

std::string_view writeFailureMessage(int errnum) {
    return diskFull(errnum) ? "Insufficient disk space" : "Write fault";
}

// A handle of the host's, closed once whatever path leaves the scope.
class HostFile {
public:
    HostFile(FileServices& host, int handle) : host_(host), handle_(handle) {}
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile() {
        if (handle_ >= 0) host_.close(handle_);
    }
    int get() const { return handle_; }
    // Closes now; the host's error, 0 on success.
    int close() {
        const int handle = handle_;
        handle_ = -1;
        return host_.close(handle);
    }

private:
    FileServices& host_;
    int handle_;
};

// A failure: the code, the host's error behind it, and which of the
// command's names it concerns.
CommandReport failure(std::uint16_t errorCode, int hostError, int nameIndex) {
    return {errorCode, hostError, nameIndex};
}

// The outcome of opening a file: the handle (and, for a file opened for
// reading, its status), or the message line that tells why not and the
// failure it is.
struct Opened {
    std::optional<HostFile> file;
    FileStatus status;
    std::string message;
    CommandReport failure;
};

// How a file is wanted.
enum class Purpose : std::uint8_t { Reading, Writing };

// The message for a name that resolveFileName refused, or nothing.
std::optional<std::string> refusedName(const ResolvedName& resolved, std::string_view name) {
    if (resolved.error == 0) return std::nullopt;
    if (resolved.error == code::kDeviceUnavailable) return withName(kPathNotFound, name);
    return std::string(kInvalidFilename);
}

// The code of a file that could not be opened with `errnum`, read as the
// converter reads its files, written as it creates them.
std::uint16_t openFailureCode(Purpose purpose, int errnum, bool noFolder) {
    if (purpose == Purpose::Writing) return mapHostError(FileCall::Create, errnum).code;
    return unreadableFileCode(errnum, noFolder);
}

// Opens the file that `file` names, as `purpose` wants it: the descriptor it
// stands for, else the name, resolved under `rules`. Without a file,
// `opened` holds the message and the failure, for the name at `index`.
void openNamed(FileServices& host, NamedFile file, int index, NameRules rules, Purpose purpose,
               Opened& opened) {
    if (file.handle >= 0) {
        opened.file.emplace(host, file.handle);
        return;
    }
    const ResolvedName resolved = resolveFileName(file.name, host.currentDirectory(), rules);
    if (auto refusal = refusedName(resolved, file.name)) {
        opened.message = std::move(*refusal);
        opened.failure = failure(resolved.error, 0, index);
        return;
    }
    const FileAccess access =
        purpose == Purpose::Reading ? FileAccess::ReadOnly : FileAccess::WriteOnly;
    const OpenOptions options{.createMissing = purpose == Purpose::Writing, .noWait = true};
    const HostResult result = host.open(resolved.path, access, options);
    if (!result.ok()) {
        const bool noFolder = result.error == ENOENT && folderMissing(host, resolved.path);
        opened.message = withName(openFailureMessage(result.error, noFolder), file.name);
        opened.failure =
            failure(openFailureCode(purpose, result.error, noFolder), result.error, index);
        return;
    }
    opened.file.emplace(host, result.value);
}

// Opens a regular file for reading. Anything else named (a folder, a
// device, a pipe) is refused, so that reading it can neither block nor read
// the standard input; a stream is read only when `streams` takes one and it
// was handed over, the converter having checked it.
void openForReading(FileServices& host, NamedFile file, int index, NameRules rules, Opened& opened,
                    bool streams = false) {
    openNamed(host, file, index, rules, Purpose::Reading, opened);
    if (!opened.file) return;
    opened.status = host.status(opened.file->get());
    const FileStatus& status = opened.status;
    const bool handedStream = streams && file.handle >= 0 && status.kind == FileKind::Stream;
    if (!status.ok() || (status.kind != FileKind::Regular && !handedStream)) {
        opened.file.reset();
        opened.message = withName(kAccessDenied, file.name);
        opened.failure = status.ok() ? failure(unreadableFileCode(0, false), 0, index)
                                     : failure(mapHostError(FileCall::Open, status.error).code,
                                               status.error, index);
    }
}

// Opens a file for writing under the strict rules, creating it when missing;
// nothing is truncated here.
void openForWriting(FileServices& host, NamedFile file, int index, Opened& opened) {
    openNamed(host, file, index, NameRules::Strict, Purpose::Writing, opened);
}

// The failure of a write (or a truncation, or a move inside the host) that
// failed with `errnum` on the name at `index`.
CommandReport writeFailure(int errnum, int index) {
    return failure(mapHostError(FileCall::Write, errnum).code, errnum, index);
}

// Empties a file that is a regular one (a device such as NUL has nothing to
// cut); the host's error, 0 on success.
int emptyRegularFile(FileServices& host, int handle) {
    const FileStatus status = host.status(handle);
    if (!status.ok()) return status.error;
    return status.kind == FileKind::Regular ? host.truncate(handle, 0) : 0;
}

// The failure of sending a piece: the host's error (0 on success), and
// whether it came from a move inside the host, which reads the file as well
// as writes the output.
struct SendFailure {
    int error = 0;
    bool inTransfer = false;
};

// Sends `count` bytes from `offset` of `from` to `to`: inside the host where
// it can (`inHost` is cleared the first time it cannot), else by writing
// `bytes`, the same bytes already read.
SendFailure sendRange(FileServices& host, int from, std::int64_t offset, int to,
                      std::span<const std::uint8_t> bytes, bool& inHost) {
    std::size_t sent = 0;
    while (inHost && sent < bytes.size()) {
        const HostResult moved =
            host.transfer(from, offset + static_cast<std::int64_t>(sent), to, bytes.size() - sent);
        if (!moved.ok() && transferUnsupported(moved.error) && sent == 0) {
            inHost = false;
            break;
        }
        if (!moved.ok()) return {moved.error, true};
        // The file got shorter since it was read: the bytes read are sent.
        if (moved.value <= 0) break;
        sent += static_cast<std::size_t>(moved.value);
    }
    return {writeAll(host, to, bytes.subspan(sent)), false};
}

// Whether a failed send is the output's: a write, or a move that failed for
// want of room or of a reader; any other failure of a move is the file's.
bool outputAtFault(const SendFailure& failed) {
    return !failed.inTransfer || diskFull(failed.error) || failed.error == EPIPE;
}

// The buffer for one piece, left uninitialised: only the pages that a read
// fills are ever touched, so a small file costs no more than its size.
class PieceBuffer {
public:
    std::span<std::uint8_t> bytes() const { return {storage_.get(), kTransferChunk}; }

private:
    std::unique_ptr<std::uint8_t[]> storage_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(kTransferChunk);
};

std::string countLine(int copied) {
    char line[32];
    std::snprintf(line, sizeof line, "%9d File(s) copied", copied);
    return line;
}

// The positions of COPY's two names in its command.
constexpr int kCopySource = 0;
constexpr int kCopyDestination = 1;

// Why COPY failed: its message line and the failure it is.
struct CopyFailure {
    std::string message;
    CommandReport report;
};

// A destination name that is refused outright, checked before anything is
// opened, so that a refused name leaves every file as it was.
std::optional<CopyFailure> refusedDestinationName(FileServices& host, NamedFile destination) {
    if (destination.handle >= 0) return std::nullopt;
    const std::uint16_t refusal =
        resolveFileName(destination.name, host.currentDirectory(), NameRules::Strict).error;
    if (refusal != code::kBadFileNameOrNumber && refusal != code::kBadFileName) return std::nullopt;
    return CopyFailure{std::string(kInvalidFilename), failure(refusal, 0, kCopyDestination)};
}

// Opens COPY's destination into `to`, without truncating it: only once it
// is known to be another file than the source (`source` its status) is a
// regular file emptied, and put back at its start, since a descriptor
// handed over may stand anywhere in the file.
std::optional<CopyFailure> openDestination(FileServices& host, NamedFile destination,
                                           const FileStatus& source, Opened& to) {
    openForWriting(host, destination, kCopyDestination, to);
    if (!to.file) return CopyFailure{to.message, to.failure};
    const FileStatus status = host.status(to.file->get());
    if (!status.ok()) {
        return CopyFailure{withName(kAccessDenied, destination.name),
                           failure(mapHostError(FileCall::Open, status.error).code, status.error,
                                   kCopyDestination)};
    }
    if (source.sameFile(status)) {
        return CopyFailure{std::string(kOntoItself),
                           failure(code::kFileAlreadyOpen, 0, kCopyDestination)};
    }
    if (status.kind != FileKind::Regular) return std::nullopt;
    int error = host.truncate(to.file->get(), 0);
    if (error == 0) error = host.seek(to.file->get(), 0);
    if (error == 0) return std::nullopt;
    return CopyFailure{withName(writeFailureMessage(error), destination.name),
                       writeFailure(error, kCopyDestination)};
}

// Copies the whole of the open source `from` to the open destination `to`,
// piece by piece.
std::optional<CopyFailure> copyContents(FileServices& host, std::string_view sourceName, int from,
                                        std::string_view destinationName, int to) {
    const PieceBuffer piece;
    const std::span<std::uint8_t> buffer = piece.bytes();
    for (std::int64_t offset = 0;;) {
        const HostResult got = host.read(from, offset, buffer);
        if (!got.ok()) {
            return CopyFailure{
                withName("Read fault", sourceName),
                failure(mapHostError(FileCall::Read, got.error).code, got.error, kCopySource)};
        }
        if (got.value == 0) return std::nullopt;
        const auto size = static_cast<std::size_t>(got.value);
        if (const int error = writeAll(host, to, std::span(buffer.data(), size)); error != 0) {
            return CopyFailure{withName(writeFailureMessage(error), destinationName),
                               writeFailure(error, kCopyDestination)};
        }
        offset += got.value;
    }
}

}  // namespace

CommandReport typeFile(FileServices& host, NamedFile picture, const CommandStreams& streams) {
    const std::string_view name = picture.name;
    Opened opened;
    openForReading(host, picture, 0, NameRules::Lenient, opened, true);
    if (!opened.file) {
        writeLine(streams.error, opened.message);
        return opened.failure;
    }
    const int file = opened.file->get();
    // Each piece is read to find the Ctrl-Z cut, then sent on from the file
    // itself, so that the bytes are not copied through the interpreter.
    const PieceBuffer piece;
    const std::span<std::uint8_t> buffer = piece.bytes();
    // A stream's bytes, once read, are gone from it: they are written.
    bool inHost = opened.status.kind == FileKind::Regular;
    for (std::int64_t offset = 0;;) {
        const HostResult got = host.read(file, offset, buffer);
        if (!got.ok()) {
            writeLine(streams.error, withName("Read fault", name));
            return failure(mapHostError(FileCall::Read, got.error).code, got.error, 0);
        }
        if (got.value == 0) return {};
        const auto size = static_cast<std::size_t>(got.value);
        const void* stop = std::memchr(buffer.data(), kCtrlZ, size);
        const std::size_t shown =
            stop == nullptr
                ? size
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - buffer.data());
        if (const SendFailure failed = sendRange(host, file, offset, streams.output,
                                                 std::span(buffer.data(), shown), inHost);
            failed.error != 0) {
            writeLine(streams.error, writeFailureMessage(failed.error));
            return writeFailure(failed.error, outputAtFault(failed) ? -1 : 0);
        }
        if (stop != nullptr) return {};
        offset += got.value;
    }
}

CommandReport copyFile(FileServices& host, NamedFile source, NamedFile destination,
                       const CommandStreams& streams) {
    const auto fail = [&](const CopyFailure& failed) {
        writeLine(streams.output, failed.message);
        writeLine(streams.output, countLine(0));
        return failed.report;
    };
    if (auto refused = refusedDestinationName(host, destination)) return fail(*refused);
    Opened from;
    openForReading(host, source, kCopySource, NameRules::Lenient, from);
    if (!from.file) return fail({from.message, from.failure});
    Opened to;
    if (auto refused = openDestination(host, destination, from.status, to)) return fail(*refused);
    if (auto failed =
            copyContents(host, source.name, from.file->get(), destination.name, to.file->get())) {
        return fail(*failed);
    }
    if (const int error = to.file->close(); error != 0) {
        return fail({withName(writeFailureMessage(error), destination.name),
                     failure(mapHostError(FileCall::Close, error).code, error, kCopyDestination)});
    }
    writeLine(streams.output, countLine(1));
    return {};
}

CommandReport runCommandText(FileServices& host, std::string_view text,
                             const CommandStreams& streams, std::span<const int> handed) {
    const ParsedCommand parsed = parseCommandText(text);
    if (parsed.error != ParseError::None) {
        writeLine(streams.error, parseErrorMessage(parsed.error));
        return failure(code::kIllegalFunctionCall, 0, -1);
    }
    const CommandLine& command = parsed.command;
    if (command.builtin == Builtin::None) return {};

    CommandStreams used = streams;
    Opened redirection;
    if (command.output == OutputTarget::Null) {
        const HostResult result = host.open("/dev/null", FileAccess::WriteOnly, {});
        if (!result.ok()) {
            writeLine(streams.error, withName(kAccessDenied, "NUL"));
            return failure(mapHostError(FileCall::Open, result.error).code, result.error, -1);
        }
        redirection.file.emplace(host, result.value);
    } else if (command.output == OutputTarget::File) {
        openForWriting(host, {command.outputName}, -1, redirection);
        if (!redirection.file) {
            writeLine(streams.error, redirection.message);
            return redirection.failure;
        }
        if (const int error = emptyRegularFile(host, redirection.file->get()); error != 0) {
            writeLine(streams.error, withName(writeFailureMessage(error), command.outputName));
            return writeFailure(error, -1);
        }
    }
    if (redirection.file) used.output = redirection.file->get();

    const auto named = [&](std::size_t index) {
        return NamedFile{command.names[index], index < handed.size() ? handed[index] : -1};
    };
    if (command.builtin == Builtin::Type) return typeFile(host, named(0), used);
    return copyFile(host, named(0), named(1), used);
}

}  // namespace karvelo
