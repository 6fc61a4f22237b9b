#include "convert/readable_file.h"

#include <cerrno>

#include "host/dos_names.h"
#include "host/host_errors.h"
#include "host/run_error.h"

namespace karvelo {

std::uint16_t unreadableCode(const ProbedFile& probed) {
    if (probed.error == ENOENT) {
        return probed.folderMissing ? code::kPathNotFound : code::kFileNotFound;
    }
    if (probed.error != 0) return mapHostError(FileCall::Open, probed.error).code;
    if (probed.kind != ProbedKind::Regular) return code::kPathFileAccessError;
    return 0;
}

std::string readablePath(std::string_view name) {
    const ResolvedName resolved = resolveFileName(name, currentDirectory(), NameRules::Lenient);
    if (resolved.error != 0) raiseError(resolved.error);
    return resolved.path;
}

FileIdentity requireReadable(const std::string& path) {
    const ProbedFile probed = probeForReading(path);
    if (const std::uint16_t failure = unreadableCode(probed); failure != 0) raiseError(failure);
    return probed.identity;
}

}  // namespace karvelo
