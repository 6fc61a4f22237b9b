// Files the program reads (the picture, the template, a file to show),
// checked before use through the host's file services: each must be a
// regular file that can be opened for reading. Names resolve as the
// interpreter's TYPE and COPY resolve a file to read, so that the check and
// the command meet the same file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "os/file_services.h"

namespace karvelo {

// What opening a file for reading found.
struct ProbedFile {
    int error = 0;               // the host error of opening it; 0 when it opened
    bool folderMissing = false;  // with ENOENT: the folder that would hold it is missing too
    FileStatus status;           // its kind and identity, when it opened
};

// Opens `path` for reading without waiting on a device or a pipe, takes its
// status and closes it again. Nothing is read.
ProbedFile probeForReading(FileServices& host, const std::string& path);

// The error code for a probed file that cannot be read, or 0: 53 when it is
// missing, 76 when its folder is missing too, 75 for a folder or a device
// (access denied, as DOS denied opening a directory), the codes of opening a
// file for any other host error.
std::uint16_t unreadableCode(const ProbedFile& probed);

// The host path of `name`; raises the code of a name that does not resolve
// (64 refused, 68 no current folder, 52 empty).
std::string readablePath(FileServices& host, std::string_view name);

// Checks that `path` can be read as a regular file and returns its status
// (which file it is); raises unreadableCode otherwise.
FileStatus requireReadable(FileServices& host, const std::string& path);

// Reads `path` from its start and hands each piece to `consume` until the end
// of the file or until `consume` returns false. Returns 0, or the host error
// of opening or reading it.
int readFile(FileServices& host, const std::string& path,
             const std::function<bool(std::span<const std::uint8_t>)>& consume);

}  // namespace karvelo
