/*
 * Reads the kernel's link to the running executable, cuts the result down to its folder and joins
 * names onto that; a failed lookup travels on as an empty string.
 */
#include "os/program_location.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace karvelo {

std::string programFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink truncates without an error, so a result that fills the buffer may be incomplete and
    // counts as unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/opt/bin/tool" gives "/opt/bin", but "/tool" has its slash at 0 and must keep it.
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

std::string besideProgram(std::string_view relativePath) {
    std::string path = programFolder();
    if (path.empty()) return path;
    if (path != "/") path += '/';
    path.append(relativePath);
    return path;
}

std::string canonicalPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

}  // namespace karvelo
