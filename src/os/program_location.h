// Where the running program lives, for the files installed beside it.
#pragma once

#include <string>
#include <string_view>

namespace karvelo {

// The folder of the running executable (from /proc/self/exe, links
// resolved), without a trailing '/' ("/" for the root folder); the empty
// text when the host cannot tell.
std::string programFolder();

// `relativePath` taken from the program's folder ("karvelo-command",
// "../share/karvelo/out.brd"); the empty text when the folder is unknown.
std::string besideProgram(std::string_view relativePath);

// `path` with every link, "." and ".." resolved; `path` itself when the host
// cannot resolve it.
std::string canonicalPath(const std::string& path);

}  // namespace karvelo
