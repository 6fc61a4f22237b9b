// Files the program only reads. Looking at one before it is used: can it
// be read as a regular file, and which file is it (device and inode), so
// that two names of one file (a link, "./name", a hard link) are known to be
// the same. And reading one from its start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace karvelo {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class ProbedKind : std::uint8_t { Regular, Folder, Other };

struct ProbedFile {
    int error = 0;               // the host error of opening it for reading; 0 when it opened
    bool folderMissing = false;  // with ENOENT: the folder that would hold it is missing too
    ProbedKind kind = ProbedKind::Regular;
    FileIdentity identity{};  // when it opened
};

// Opens `path` for reading (without waiting on a device or a pipe), looks
// at what it is and closes it again. Nothing is read.
ProbedFile probeForReading(const std::string& path);

// The identity of the file that `path` names, links followed; nothing when
// there is no such file.
std::optional<FileIdentity> identityOf(const std::string& path);

// Reads `path` from its start and hands each piece to `consume`, until the
// end of the file or until `consume` returns false. Returns 0, or the host
// error of opening or reading it.
int readFile(const std::string& path,
             const std::function<bool(std::span<const std::uint8_t>)>& consume);

// `path` with every link, "." and ".." resolved; `path` itself when the
// host cannot resolve it.
std::string canonicalPath(const std::string& path);

}  // namespace karvelo
