#include "interpreter/builtins.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "dos/dos_names.h"
#include "os/descriptors.h"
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

std::string withName(std::string_view message, std::string_view name) {
    std::string line(message);
    line += " - ";
    line.append(name);
    return line;
}

std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return path.substr(0, slash);
}

// The DOS message for a file that cannot be opened.
std::string_view openFailureMessage(FileServices& host, int errnum, const std::string& path) {
    switch (errnum) {
        case ENOENT: {
            const FileStatus folder = host.pathStatus(parentFolder(path));
            return folder.ok() && folder.kind == FileKind::Directory ? "File not found"
                                                                     : kPathNotFound;
        }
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

std::string_view writeFailureMessage(int errnum) {
    return errnum == ENOSPC || errnum == EDQUOT || errnum == EFBIG ? "Insufficient disk space"
                                                                   : "Write fault";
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

// The outcome of opening a file: the handle, or the message line that tells
// why not.
struct Opened {
    std::optional<HostFile> file;
    std::string message;
};

// The message for a name that resolveFileName refused, or nothing.
std::optional<std::string> refusedName(const ResolvedName& resolved, std::string_view name) {
    if (resolved.error == 0) return std::nullopt;
    if (resolved.error == code::kDeviceUnavailable) return withName(kPathNotFound, name);
    return std::string(kInvalidFilename);
}

// Resolves `name` under `rules` and opens it; without a file, `opened`
// holds the message that tells why not.
void openNamed(FileServices& host, std::string_view name, NameRules rules, FileAccess access,
               OpenOptions options, Opened& opened) {
    const ResolvedName resolved = resolveFileName(name, host.currentDirectory(), rules);
    if (auto refusal = refusedName(resolved, name)) {
        opened.message = std::move(*refusal);
        return;
    }
    const HostResult result = host.open(resolved.path, access, options);
    if (!result.ok()) {
        opened.message = withName(openFailureMessage(host, result.error, resolved.path), name);
        return;
    }
    opened.file.emplace(host, result.value);
}

// Opens a regular file for reading. Anything else (a folder, a device, a
// pipe) is refused, so that reading it can neither block nor read the
// standard input.
void openForReading(FileServices& host, std::string_view name, NameRules rules, Opened& opened) {
    openNamed(host, name, rules, FileAccess::ReadOnly, {.createMissing = false, .noWait = true},
              opened);
    if (!opened.file) return;
    const FileStatus status = host.status(opened.file->get());
    if (!status.ok() || status.kind != FileKind::Regular) {
        opened.file.reset();
        opened.message = withName(kAccessDenied, name);
    }
}

// Opens a file for writing under the strict rules, creating it when missing;
// nothing is truncated here.
void openForWriting(FileServices& host, std::string_view name, Opened& opened) {
    openNamed(host, name, NameRules::Strict, FileAccess::WriteOnly,
              {.createMissing = true, .noWait = true}, opened);
}

// Empties a file that is a regular one (a device such as NUL has nothing to
// cut); the host's error, 0 on success.
int emptyRegularFile(FileServices& host, int handle) {
    const FileStatus status = host.status(handle);
    if (!status.ok()) return status.error;
    return status.kind == FileKind::Regular ? host.truncate(handle, 0) : 0;
}

// Sends `count` bytes from `offset` of `from` to `to`: inside the host where
// it can (`inHost` is cleared the first time it cannot), else by writing
// `bytes`, the same bytes already read. The host's error, 0 on success.
int sendRange(FileServices& host, int from, std::int64_t offset, int to,
              std::span<const std::uint8_t> bytes, bool& inHost) {
    std::size_t sent = 0;
    while (inHost && sent < bytes.size()) {
        const HostResult moved =
            host.transfer(from, offset + static_cast<std::int64_t>(sent), to, bytes.size() - sent);
        if (!moved.ok() && transferUnsupported(moved.error) && sent == 0) {
            inHost = false;
            break;
        }
        if (!moved.ok()) return moved.error;
        // The file got shorter since it was read: the bytes read are sent.
        if (moved.value <= 0) break;
        sent += static_cast<std::size_t>(moved.value);
    }
    return writeAll(host, to, bytes.subspan(sent));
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

}  // namespace

int typeFile(FileServices& host, std::string_view name, const CommandStreams& streams) {
    Opened opened;
    openForReading(host, name, NameRules::Lenient, opened);
    if (!opened.file) {
        writeLine(streams.error, opened.message);
        return kCommandFailed;
    }
    const int file = opened.file->get();
    // Each piece is read to find the Ctrl-Z cut, then sent on from the file
    // itself, so that the bytes are not copied through the interpreter.
    const PieceBuffer piece;
    const std::span<std::uint8_t> buffer = piece.bytes();
    bool inHost = true;
    for (std::int64_t offset = 0;;) {
        const HostResult got = host.read(file, offset, buffer);
        if (!got.ok()) {
            writeLine(streams.error, withName("Read fault", name));
            return kCommandFailed;
        }
        if (got.value == 0) return kCommandSucceeded;
        const auto size = static_cast<std::size_t>(got.value);
        const void* stop = std::memchr(buffer.data(), kCtrlZ, size);
        const std::size_t shown =
            stop == nullptr
                ? size
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - buffer.data());
        if (const int error = sendRange(host, file, offset, streams.output,
                                        std::span(buffer.data(), shown), inHost);
            error != 0) {
            writeLine(streams.error, writeFailureMessage(error));
            return kCommandFailed;
        }
        if (stop != nullptr) return kCommandSucceeded;
        offset += got.value;
    }
}

int copyFile(FileServices& host, std::string_view source, std::string_view destination,
             const CommandStreams& streams) {
    const auto fail = [&](std::string_view message) {
        writeLine(streams.output, message);
        writeLine(streams.output, countLine(0));
        return kCommandFailed;
    };

    // The destination's name is checked first of all, so that a refused
    // name leaves every file as it was.
    const std::uint16_t refusal =
        resolveFileName(destination, host.currentDirectory(), NameRules::Strict).error;
    if (refusal == code::kBadFileNameOrNumber || refusal == code::kBadFileName) {
        return fail(kInvalidFilename);
    }
    Opened from;
    openForReading(host, source, NameRules::Lenient, from);
    if (!from.file) return fail(from.message);

    // Opened without truncating: only once it is known to be another file
    // than the source may it be emptied.
    Opened to;
    openForWriting(host, destination, to);
    if (!to.file) return fail(to.message);
    const FileStatus inputStatus = host.status(from.file->get());
    const FileStatus outputStatus = host.status(to.file->get());
    if (!inputStatus.ok() || !outputStatus.ok()) return fail(withName(kAccessDenied, destination));
    if (inputStatus.sameFile(outputStatus)) return fail(kOntoItself);
    if (outputStatus.kind == FileKind::Regular) {
        if (const int error = host.truncate(to.file->get(), 0); error != 0) {
            return fail(withName(writeFailureMessage(error), destination));
        }
    }

    const PieceBuffer piece;
    const std::span<std::uint8_t> buffer = piece.bytes();
    for (std::int64_t offset = 0;;) {
        const HostResult got = host.read(from.file->get(), offset, buffer);
        if (!got.ok()) return fail(withName("Read fault", source));
        if (got.value == 0) break;
        const auto size = static_cast<std::size_t>(got.value);
        if (const int error = writeAll(host, to.file->get(), std::span(buffer.data(), size));
            error != 0) {
            return fail(withName(writeFailureMessage(error), destination));
        }
        offset += got.value;
    }
    if (const int error = to.file->close(); error != 0) {
        return fail(withName(writeFailureMessage(error), destination));
    }
    writeLine(streams.output, countLine(1));
    return kCommandSucceeded;
}

int runCommandText(FileServices& host, std::string_view text, const CommandStreams& streams) {
    const ParsedCommand parsed = parseCommandText(text);
    if (parsed.error != ParseError::None) {
        writeLine(streams.error, parseErrorMessage(parsed.error));
        return kCommandFailed;
    }
    const CommandLine& command = parsed.command;
    if (command.builtin == Builtin::None) return kCommandSucceeded;

    CommandStreams used = streams;
    Opened redirection;
    if (command.output == OutputTarget::Null) {
        const HostResult result = host.open("/dev/null", FileAccess::WriteOnly, {});
        if (!result.ok()) {
            writeLine(streams.error, withName(kAccessDenied, "NUL"));
            return kCommandFailed;
        }
        redirection.file.emplace(host, result.value);
    } else if (command.output == OutputTarget::File) {
        openForWriting(host, command.outputName, redirection);
        if (!redirection.file) {
            writeLine(streams.error, redirection.message);
            return kCommandFailed;
        }
        if (const int error = emptyRegularFile(host, redirection.file->get()); error != 0) {
            writeLine(streams.error, withName(writeFailureMessage(error), command.outputName));
            return kCommandFailed;
        }
    }
    if (redirection.file) used.output = redirection.file->get();

    if (command.builtin == Builtin::Type) return typeFile(host, command.names[0], used);
    return copyFile(host, command.names[0], command.names[1], used);
}

}  // namespace karvelo
