// Files the program reads (the picture, the template, a file to show),
// checked before use: each must be a regular file that can be opened for
// reading. Names resolve as the interpreter's TYPE and COPY resolve a file
// to read, so that the check and the command meet the same file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_probe.h"

namespace karvelo {

// The error code for a probed file that cannot be read, or 0: 53 when it is
// missing, 76 when its folder is missing too, 75 for a folder or a device
// (access denied, as DOS denied opening a directory), the codes of opening a
// file for any other host error.
std::uint16_t unreadableCode(const ProbedFile& probed);

// The host path of `name`; raises the code of a name that does not resolve
// (64 refused, 68 no current folder, 52 empty).
std::string readablePath(std::string_view name);

// Checks that `path` can be read as a regular file and returns which file
// it is; raises unreadableCode otherwise.
FileIdentity requireReadable(const std::string& path);

}  // namespace karvelo
