/*
 * Turns a typed file name into an absolute host path by text work alone, without asking the file
 * system, so ".." drops the previous part even where that is a symbolic link. resolveFileName
 * splits the name, vets each part, stacks the parts on the current folder's and joins them again.
 * Failures come back as a code with an empty path; nothing is raised here.
 */
#include "dos/dos_names.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <utility>
#include <vector>

#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::string_view kReserved = "*?\"+,:;<=>[]|";

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool hasDriveLetter(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// One name part ("board.brd") under the refusal rules.
bool partAllowed(std::string_view part) {
    // Has to come before the leading-dot test, which would refuse both.
    if (part == "." || part == "..") return true;
    if (!part.empty() && part.front() == '.') return false;
    bool dotSeen = false;
    for (const char c : part) {
        if (static_cast<unsigned char>(c) < 32 || kReserved.find(c) != std::string_view::npos) {
            return false;
        }
        if (c == '.') {
            if (dotSeen) return false;
            dotSeen = true;
        }
    }
    return true;
}

}  // namespace

ResolvedName resolveFileName(std::string_view name,
                             const std::optional<std::string>& currentDirectory, NameRules rules) {
    if (name.empty()) return {code::kBadFileNameOrNumber, {}};
    const ResolvedName kRefused{code::kBadFileName, {}};
    // Dropped before the parts are checked, because ':' is itself reserved. "C:\a.txt" stays
    // absolute, while "C:a.txt" becomes relative to currentDirectory.
    if (hasDriveLetter(name)) name.remove_prefix(2);

    std::vector<std::string_view> parts;
    const bool absolute = !name.empty() && isSeparator(name.front());
    std::size_t start = 0;
    // With <=, a name that is empty or ends in a separator yields a final empty part, which is
    // skipped below; "a//b/" gives just "a" and "b".
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        if (rules == NameRules::Strict && !partAllowed(part)) return kRefused;
        if (rules == NameRules::Lenient && part.find('\0') != std::string_view::npos) {
            return kRefused;
        }
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }

    std::vector<std::string> resolved;
    if (!absolute) {
        if (!currentDirectory) return {code::kDeviceUnavailable, {}};
        std::string_view base = *currentDirectory;
        std::size_t from = 0;
        // The current folder's parts bypass partAllowed, so a folder such as ".config" works here
        // although Strict refuses it when typed.
        while (from < base.size()) {
            std::size_t end = base.find('/', from);
            if (end == std::string_view::npos) end = base.size();
            if (end > from) resolved.emplace_back(base.substr(from, end - from));
            from = end + 1;
        }
    }
    for (const std::string_view part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            // The stack includes the current folder: "../x" from "/home" gives "/x", but from "/"
            // it is refused.
            if (resolved.empty()) return kRefused;
            resolved.pop_back();
            continue;
        }
        resolved.emplace_back(part);
    }

    std::string path;
    for (const std::string& part : resolved) {
        path += '/';
        path += part;
    }
    if (path.size() > kMaxFullPath) return kRefused;
    return {0, path.empty() ? std::string(1, '/') : std::move(path)};
}

}  // namespace karvelo
