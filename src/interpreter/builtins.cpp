#include "interpreter/builtins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/descriptors.h"
#include "host/dos_names.h"
#include "host/run_error.h"

namespace karvelo {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kInvalidFilename = "Invalid filename";
constexpr std::string_view kOntoItself = "File cannot be copied onto itself";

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

std::string_view parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return std::string_view(path).substr(0, slash);
}

// The DOS message for a file that cannot be opened.
std::string_view openFailureMessage(int errnum, const std::string& path) {
    switch (errnum) {
        case ENOENT: {
            struct stat folder {};
            const std::string parent(parentFolder(path));
            if (::stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
                return "File not found";
            }
            return "Path not found";
        }
        case ENOTDIR:
        case ELOOP: return "Path not found";
        case ENAMETOOLONG: return kInvalidFilename;
        case EMFILE:
        case ENFILE: return "Too many open files";
        case ENOSPC:
        case EDQUOT: return "Insufficient disk space";
        default: return "Access denied";
    }
}

std::string_view writeFailureMessage(int errnum) {
    return errnum == ENOSPC || errnum == EDQUOT ? "Insufficient disk space" : "Write fault";
}

// The outcome of opening a file: the descriptor, or the message line that
// tells why not.
struct Opened {
    int fd = -1;
    std::string message;
};

// Opens a regular file for reading. Anything else (a folder, a device, a
// pipe) is refused, so that reading it can neither block nor read the
// standard input.
Opened openForReading(std::string_view name, NameRules rules) {
    const ResolvedName resolved = resolveFileName(name, currentDirectory(), rules);
    if (resolved.error == code::kDeviceUnavailable) return {-1, withName("Path not found", name)};
    if (resolved.error != 0) return {-1, std::string(kInvalidFilename)};
    const int fd = ::open(resolved.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {-1, withName(openFailureMessage(errno, resolved.path), name)};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {-1, withName("Access denied", name)};
    }
    return {fd, {}};
}

// Opens a file for writing under the strict rules, creating it when missing;
// `truncate` empties it at once.
Opened openForWriting(std::string_view name, bool truncate) {
    const ResolvedName resolved = resolveFileName(name, currentDirectory(), NameRules::Strict);
    if (resolved.error == code::kDeviceUnavailable) return {-1, withName("Path not found", name)};
    if (resolved.error != 0) return {-1, std::string(kInvalidFilename)};
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (truncate) flags |= O_TRUNC;
    const int fd = ::open(resolved.path.c_str(), flags, 0666);
    if (fd < 0) return {-1, withName(openFailureMessage(errno, resolved.path), name)};
    return {fd, {}};
}

ssize_t readSome(int fd, std::vector<char>& buffer) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::string countLine(int copied) {
    char line[32];
    std::snprintf(line, sizeof line, "%9d File(s) copied", copied);
    return line;
}

}  // namespace

int typeFile(std::string_view name, const CommandStreams& streams) {
    const Opened opened = openForReading(name, NameRules::Lenient);
    if (opened.fd < 0) {
        writeLine(streams.error, opened.message);
        return kCommandFailed;
    }
    OwnedFd file(opened.fd);
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t got = readSome(file.get(), buffer);
        if (got < 0) {
            writeLine(streams.error, withName("Read fault", name));
            return kCommandFailed;
        }
        if (got == 0) return kCommandSucceeded;
        const auto size = static_cast<std::size_t>(got);
        const void* stop = std::memchr(buffer.data(), kCtrlZ, size);
        const std::size_t shown =
            stop == nullptr
                ? size
                : static_cast<std::size_t>(static_cast<const char*>(stop) - buffer.data());
        if (!writeAll(streams.output, std::string_view(buffer.data(), shown)))
            return kCommandFailed;
        if (stop != nullptr) return kCommandSucceeded;
    }
}

int copyFile(std::string_view source, std::string_view destination, const CommandStreams& streams) {
    const auto fail = [&](std::string_view message) {
        writeLine(streams.output, message);
        writeLine(streams.output, countLine(0));
        return kCommandFailed;
    };

    // The destination's name is checked first of all, so that a refused
    // name leaves every file as it was.
    const std::uint16_t refusal =
        resolveFileName(destination, currentDirectory(), NameRules::Strict).error;
    if (refusal == code::kBadFileNameOrNumber || refusal == code::kBadFileName)
        return fail(kInvalidFilename);
    const Opened from = openForReading(source, NameRules::Lenient);
    if (from.fd < 0) return fail(from.message);
    OwnedFd input(from.fd);

    // Opened without truncating: only once it is known to be another file
    // than the source may it be emptied.
    const Opened to = openForWriting(destination, false);
    if (to.fd < 0) return fail(to.message);
    OwnedFd output(to.fd);
    struct stat inputStatus {};
    struct stat outputStatus {};
    if (::fstat(input.get(), &inputStatus) != 0 || ::fstat(output.get(), &outputStatus) != 0) {
        return fail(withName("Access denied", destination));
    }
    if (inputStatus.st_dev == outputStatus.st_dev && inputStatus.st_ino == outputStatus.st_ino) {
        return fail(kOntoItself);
    }
    if (S_ISREG(outputStatus.st_mode) && ::ftruncate(output.get(), 0) != 0) {
        return fail(withName(writeFailureMessage(errno), destination));
    }

    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t got = readSome(input.get(), buffer);
        if (got < 0) return fail(withName("Read fault", source));
        if (got == 0) break;
        if (!writeAll(output.get(),
                      std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return fail(withName(writeFailureMessage(errno), destination));
        }
    }
    if (!output.close()) return fail(withName(writeFailureMessage(errno), destination));
    writeLine(streams.output, countLine(1));
    return kCommandSucceeded;
}

int runCommandText(std::string_view text, const CommandStreams& streams) {
    const ParsedCommand parsed = parseCommandText(text);
    if (parsed.error != ParseError::None) {
        writeLine(streams.error, parseErrorMessage(parsed.error));
        return kCommandFailed;
    }
    const CommandLine& command = parsed.command;
    if (command.builtin == Builtin::None) return kCommandSucceeded;

    CommandStreams used = streams;
    std::optional<OwnedFd> redirection;
    if (command.output == OutputTarget::Null) {
        const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            writeLine(streams.error, withName("Access denied", "NUL"));
            return kCommandFailed;
        }
        redirection.emplace(fd);
    } else if (command.output == OutputTarget::File) {
        const Opened opened = openForWriting(command.outputName, true);
        if (opened.fd < 0) {
            writeLine(streams.error, opened.message);
            return kCommandFailed;
        }
        redirection.emplace(opened.fd);
    }
    if (redirection) used.output = redirection->get();

    if (command.builtin == Builtin::Type) return typeFile(command.names[0], used);
    return copyFile(command.names[0], command.names[1], used);
}

}  // namespace karvelo
