// File names as the program's file operations and the command interpreter
// resolve them, so that both act on the same file. Names are used as typed
// (this host has no short names): no upper-casing, no shortening; '/' and
// '\' both separate folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karvelo {

enum class NameRules : std::uint8_t {
    Strict,   // the refusal rules of file names (wildcards, reserved characters, ...)
    Lenient,  // resolution only: any name the host can hold
};

struct ResolvedName {
    std::uint16_t error = 0;  // 0, or kBadFileNameOrNumber (empty), kBadFileName (refused),
                              // kDeviceUnavailable (no current folder)
    std::string path;         // the full host path when error is 0
};

// Longest full path accepted.
inline constexpr std::size_t kMaxFullPath = 4095;

// Makes `name` a full path: a leading drive letter and colon are dropped (the
// host has one drive), a relative name is joined to `currentDirectory`
// (nothing when it cannot be read), the components "." and ".." are resolved.
// Under the strict rules a name is refused (64) when it holds a wildcard, a
// character below 32, a double quote or one of + , : ; < = > [ ] |, a second
// dot in one name part, a part that begins with a dot (other than "." and
// ".."), a ".." that would climb above the root, or when the full path is
// longer than kMaxFullPath; ".." above the root and an over-long path are
// refused under both rules.
ResolvedName resolveFileName(std::string_view name,
                             const std::optional<std::string>& currentDirectory,
                             NameRules rules = NameRules::Strict);

}  // namespace karvelo
