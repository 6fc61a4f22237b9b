#include "convert/readable_file.h"

#include <cerrno>
#include <vector>

#include "dos/dos_names.h"
#include "dos/host_errors.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

ProbedFile probeForReading(FileServices& host, const std::string& path) {
    ProbedFile probed;
    const HostResult opened = host.open(path, FileAccess::ReadOnly, {.noWait = true});
    if (!opened.ok()) {
        probed.error = opened.error;
        if (opened.error == ENOENT) {
            const FileStatus folder = host.pathStatus(parentOf(path));
            probed.folderMissing = !folder.ok() || folder.kind != FileKind::Directory;
        }
        return probed;
    }
    probed.status = host.status(opened.value);
    probed.error = probed.status.error;
    host.close(opened.value);
    return probed;
}

std::uint16_t unreadableCode(const ProbedFile& probed) {
    if (probed.error == ENOENT) {
        return probed.folderMissing ? code::kPathNotFound : code::kFileNotFound;
    }
    if (probed.error != 0) return mapHostError(FileCall::Open, probed.error).code;
    if (probed.status.kind != FileKind::Regular) return code::kPathFileAccessError;
    return 0;
}

std::string readablePath(FileServices& host, std::string_view name) {
    const ResolvedName resolved =
        resolveFileName(name, host.currentDirectory(), NameRules::Lenient);
    if (resolved.error != 0) raiseError(resolved.error);
    return resolved.path;
}

FileStatus requireReadable(FileServices& host, const std::string& path) {
    const ProbedFile probed = probeForReading(host, path);
    if (const std::uint16_t failure = unreadableCode(probed); failure != 0) raiseError(failure);
    return probed.status;
}

int readFile(FileServices& host, const std::string& path,
             const std::function<bool(std::span<const std::uint8_t>)>& consume) {
    const HostResult opened = host.open(path, FileAccess::ReadOnly, {});
    if (!opened.ok()) return opened.error;
    std::vector<std::uint8_t> buffer(kReadChunk);
    std::int64_t offset = 0;
    int error = 0;
    for (;;) {
        const HostResult got = host.read(opened.value, offset, buffer);
        if (!got.ok()) {
            error = got.error;
            break;
        }
        if (got.value == 0) break;
        offset += got.value;
        if (!consume(std::span<const std::uint8_t>(buffer.data(),
                                                   static_cast<std::size_t>(got.value)))) {
            break;
        }
    }
    host.close(opened.value);
    return error;
}

}  // namespace karvelo
