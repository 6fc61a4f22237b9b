// File-name resolution on arbitrary names, under both rules, with and
// without a current folder. Besides not crashing: a resolved path is a clean
// absolute path within the length limit, the strict rules never accept what
// the lenient ones refuse, and a resolved path resolves to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_names.h"
#include "runtime/run_error.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkClean(const std::string& path) {
    check(!path.empty() && path.front() == '/');
    check(path.size() <= karvelo::kMaxFullPath);
    if (path == "/") return;
    check(path.back() != '/');
    check(path.find("//") == std::string::npos);
    check(path.find('\\') == std::string::npos);
    check(path.find('\0') == std::string::npos);
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t next = path.find('/', at + 1);
        const std::string_view part = std::string_view(path).substr(
            at + 1, (next == std::string::npos ? path.size() : next) - at - 1);
        check(part != "." && part != "..");
        if (next == std::string::npos) break;
        at = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using karvelo::NameRules;
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> folder = std::string("/home/user/boards");
    const karvelo::ResolvedName strict = karvelo::resolveFileName(name, folder, NameRules::Strict);
    const karvelo::ResolvedName lenient =
        karvelo::resolveFileName(name, folder, NameRules::Lenient);
    for (const karvelo::ResolvedName* resolved : {&strict, &lenient}) {
        check(resolved->error == 0 || resolved->error == karvelo::code::kBadFileNameOrNumber ||
              resolved->error == karvelo::code::kBadFileName);
        if (resolved->error != 0) {
            check(resolved->path.empty());
            continue;
        }
        checkClean(resolved->path);
        const karvelo::ResolvedName again =
            karvelo::resolveFileName(resolved->path, std::nullopt, NameRules::Lenient);
        check(again.error == 0 && again.path == resolved->path);
    }
    if (strict.error == 0) check(lenient.error == 0 && lenient.path == strict.path);
    check((name.empty()) == (strict.error == karvelo::code::kBadFileNameOrNumber));

    // Without a current folder a relative name cannot be resolved; an
    // absolute one resolves as before.
    const karvelo::ResolvedName alone =
        karvelo::resolveFileName(name, std::nullopt, NameRules::Lenient);
    if (alone.error == 0) check(alone.path == lenient.path);
    if (lenient.error == 0 && alone.error != 0) {
        check(alone.error == karvelo::code::kDeviceUnavailable);
    }
    return 0;
}
