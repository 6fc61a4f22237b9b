// The interpreter's TYPE and COPY over file services held in memory, with
// one host call failing as the input says. The input: a byte for the call
// that fails, one for which call of that kind, one for the host error, then
// the command text up to the first line feed, then the picture's bytes.
// Besides not crashing: no handle is left open, the picture and the template
// are never changed, a TYPE that succeeds shows exactly the picture up to
// its first Ctrl-Z, a COPY that succeeds leaves an exact copy, a failure is
// one of the codes the converter takes, and without a fault nothing fails
// but what the command text asks for.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/builtins.h"
#include "interpreter/command_text.h"
#include "os/file_services.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void check(bool condition) {
    if (!condition) std::abort();
}

enum Kind : std::uint8_t {
    kOpen,
    kCreate,
    kClose,
    kSeek,
    kWrite,
    kRead,
    kTransfer,
    kTruncate,
    kStatus,
    kPathStatus,
    kCurrentDirectory,
    kKinds
};

constexpr std::array<int, 12> kErrors = {EIO,   ENOSPC, EACCES, EMFILE,  ENOENT,       EINVAL,
                                         EINTR, EDQUOT, EPIPE,  ENOTDIR, ENAMETOOLONG, 0};

constexpr int kConsole = -2;  // the console output, a character device and no descriptor
constexpr const char* kFolder = "/fz";

// Files in memory: regular files by path, the null device, the console.
class MemoryFiles final : public karvelo::FileServices {
public:
    MemoryFiles(Kind failing, int nth, int errnum)
        : failing_(failing), nth_(nth), errnum_(errnum) {}

    std::map<std::string, Bytes> files;
    Bytes console;
    std::size_t openHandles() const { return handles_.size(); }

    karvelo::HostResult open(const std::string& path, karvelo::FileAccess access,
                             karvelo::OpenOptions options) override {
        if (int e = fault(kOpen)) return {-1, e};
        if (path == "/dev/null") return add({path, true, access});
        if (path == kFolder || path == "/") return {-1, EISDIR};
        if (path.rfind(std::string(kFolder) + "/", 0) != 0 ||
            path.find('/', std::strlen(kFolder) + 1) != std::string::npos) {
            return {-1, ENOENT};
        }
        if (files.find(path) == files.end()) {
            if (!options.createMissing) return {-1, ENOENT};
            files[path];
        }
        return add({path, false, access});
    }
    karvelo::HostResult create(const std::string& path) override {
        if (int e = fault(kCreate)) return {-1, e};
        files[path].clear();
        return add({path, false, karvelo::FileAccess::WriteOnly});
    }
    // The interpreter makes no new files by these calls.
    karvelo::HostResult createAnonymous() override { return {-1, ENOSYS}; }
    karvelo::HostResult duplicate(int) override { return {-1, ENOSYS}; }
    karvelo::HostResult createNew(const std::string&, std::uint32_t) override {
        return {-1, ENOSYS};
    }
    karvelo::HostResult createUnnamed(const std::string&, std::uint32_t) override {
        return {-1, ENOSYS};
    }
    int linkUnnamed(int, const std::string&) override { return ENOSYS; }
    karvelo::LinkText readLink(const std::string&) override {
        return {.error = ENOSYS, .text = {}};
    }
    int setPermissions(int, std::uint32_t) override { return ENOSYS; }
    int setOwner(int, std::uint32_t, std::uint32_t) override { return ENOSYS; }
    int rename(const std::string&, const std::string&) override { return ENOSYS; }
    int remove(const std::string&) override { return ENOSYS; }
    int seek(int handle, std::int64_t offset) override {
        if (int e = fault(kSeek)) return e;
        if (!handles_.count(handle)) return EBADF;
        handles_[handle].position = offset;
        return 0;
    }
    karvelo::HostResult write(int handle, std::span<const std::uint8_t> bytes) override {
        if (int e = fault(kWrite)) return {e == 0 ? 0 : -1, e};
        return put(handle, bytes);
    }
    karvelo::HostResult read(int handle, std::int64_t offset,
                             std::span<std::uint8_t> bytes) override {
        if (int e = fault(kRead)) return {e == 0 ? 0 : -1, e};
        const Bytes* file = fileOf(handle);
        if (file == nullptr || handles_[handle].access == karvelo::FileAccess::WriteOnly) {
            return {-1, EBADF};
        }
        const auto at = static_cast<std::size_t>(offset);
        if (at >= file->size()) return {0, 0};
        const std::size_t count = std::min(bytes.size(), file->size() - at);
        std::memcpy(bytes.data(), file->data() + at, count);
        return {static_cast<int>(count), 0};
    }
    karvelo::HostResult transfer(int from, std::int64_t offset, int to,
                                 std::size_t count) override {
        if (int e = fault(kTransfer)) return {-1, e};
        const Bytes* file = fileOf(from);
        if (file == nullptr) return {-1, EBADF};
        const auto at = static_cast<std::size_t>(offset);
        if (at >= file->size()) return {0, 0};
        const Bytes piece(
            file->begin() + static_cast<long>(at),
            file->begin() + static_cast<long>(at + std::min(count, file->size() - at)));
        return put(to, piece);
    }
    int truncate(int handle, std::int64_t length) override {
        if (int e = fault(kTruncate)) return e;
        Bytes* file = fileOf(handle);
        if (file == nullptr) return EINVAL;
        file->resize(static_cast<std::size_t>(length));
        return 0;
    }
    karvelo::FileStatus status(int handle) override {
        if (int e = fault(kStatus)) return {.error = e};
        if (handle == kConsole) return {.kind = karvelo::FileKind::CharacterDevice, .inode = 1};
        if (!handles_.count(handle)) return {.error = EBADF};
        return statusOfPath(handles_[handle].path);
    }
    karvelo::FileStatus pathStatus(const std::string& path) override {
        if (int e = fault(kPathStatus)) return {.error = e};
        if (path == kFolder || path == "/")
            return {.kind = karvelo::FileKind::Directory, .inode = 2};
        if (path != "/dev/null" && files.find(path) == files.end()) return {.error = ENOENT};
        return statusOfPath(path);
    }
    std::optional<std::string> currentDirectory() override {
        if (fault(kCurrentDirectory) != 0) return std::nullopt;
        return std::string(kFolder);
    }
    int lock(int, karvelo::FileLock, bool) override { return 0; }

protected:
    int closeHandle(int handle) override {
        const int e = fault(kClose);
        if (handles_.erase(handle) == 0) return EBADF;
        return e;
    }

private:
    struct Handle {
        std::string path;
        bool device = false;
        karvelo::FileAccess access = karvelo::FileAccess::ReadOnly;
        std::int64_t position = 0;
    };

    int fault(Kind kind) {
        if (kind != failing_ || ++counts_[kind] != nth_) return 0;
        // A count of 0 stands for "wrote or read nothing" where that means
        // something; elsewhere it is an I/O error.
        return errnum_ != 0 || kind == kWrite || kind == kRead ? errnum_ : EIO;
    }
    karvelo::HostResult add(Handle handle) {
        const int number = next_++;
        handles_[number] = std::move(handle);
        return {number, 0};
    }
    Bytes* fileOf(int handle) {
        const auto found = handles_.find(handle);
        if (found == handles_.end() || found->second.device) return nullptr;
        return &files[found->second.path];
    }
    karvelo::FileStatus statusOfPath(const std::string& path) {
        if (path == "/dev/null") return {.kind = karvelo::FileKind::CharacterDevice, .inode = 3};
        // A file keeps the number it was first given, whatever files are
        // made after it, as a file system keeps an inode.
        const auto given = inodes_.try_emplace(path, 10 + inodes_.size()).first;
        return {.kind = karvelo::FileKind::Regular, .inode = given->second};
    }
    karvelo::HostResult put(int handle, std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return {0, 0};
        if (handle == kConsole) {
            console.insert(console.end(), bytes.begin(), bytes.end());
            return {static_cast<int>(bytes.size()), 0};
        }
        const auto found = handles_.find(handle);
        if (found == handles_.end() || found->second.access == karvelo::FileAccess::ReadOnly) {
            return {-1, EBADF};
        }
        if (found->second.device) return {static_cast<int>(bytes.size()), 0};
        Bytes& file = files[found->second.path];
        auto& position = found->second.position;
        const auto at = static_cast<std::size_t>(position);
        if (file.size() < at + bytes.size()) file.resize(at + bytes.size());
        std::memcpy(file.data() + at, bytes.data(), bytes.size());
        position += static_cast<std::int64_t>(bytes.size());
        return {static_cast<int>(bytes.size()), 0};
    }

    Kind failing_;
    int nth_;
    int errnum_;
    std::array<int, kKinds> counts_{};
    std::map<int, Handle> handles_;
    std::map<std::string, std::uint64_t> inodes_;
    int next_ = 10;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool faulted = data[0] < kKinds;
    const auto failing = static_cast<Kind>(faulted ? data[0] : kKinds);
    const int nth = data[1] % 8 + 1;
    const int errnum = kErrors[data[2] % kErrors.size()];
    const std::uint8_t* rest = data + 3;
    const std::size_t restSize = size - 3;
    const void* newline = std::memchr(rest, '\n', restSize);
    const std::size_t textSize =
        newline == nullptr
            ? restSize
            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - rest);
    const std::string text(reinterpret_cast<const char*>(rest), textSize);
    const Bytes picture(rest + std::min(textSize + 1, restSize), rest + restSize);
    const Bytes templateBoard = {'B', 'R', 'D', 0x1A, 0, 0xFF};

    MemoryFiles host(failing, nth, errnum);
    host.files["/fz/pic.ans"] = picture;
    host.files["/fz/out.brd"] = templateBoard;
    // Messages go to a descriptor that is never open, so that none is shown.
    const karvelo::CommandReport report = karvelo::runCommandText(host, text, {kConsole, -1});
    const int status = report.code;
    // A failure is told by a code the converter takes from the interpreter.
    check(status == 0 || karvelo::isCommandFailureCode(status));
    check(report.nameIndex >= -1 && report.nameIndex <= 1);

    check(host.openHandles() == 0);
    // A file that the command does not write to stays as it was.
    const karvelo::ParsedCommand parsed = karvelo::parseCommandText(text);
    std::vector<std::string> written;
    if (parsed.command.builtin == karvelo::Builtin::Copy)
        written.push_back(parsed.command.names[1]);
    if (parsed.command.output == karvelo::OutputTarget::File) {
        written.push_back(parsed.command.outputName);
    }
    const auto writtenTo = [&](const std::string& name) {
        for (const std::string& target : written) {
            if (target.find(name) != std::string::npos) return true;
        }
        return false;
    };
    if (!writtenTo("pic.ans")) check(host.files["/fz/pic.ans"] == picture);
    if (!writtenTo("out.brd")) check(host.files["/fz/out.brd"] == templateBoard);
    const auto cut = std::find(picture.begin(), picture.end(), std::uint8_t{0x1A});
    const auto shown = static_cast<std::size_t>(cut - picture.begin());
    if (text == "TYPE pic.ans") {
        if (status == 0) {
            check(host.console ==
                  Bytes(picture.begin(), picture.begin() + static_cast<long>(shown)));
        }
        if (!faulted) check(status == 0);
    }
    if (text == "COPY pic.ans board.brd >NUL" || text == "COPY out.brd board.brd") {
        const Bytes& source = text[5] == 'p' ? picture : templateBoard;
        if (status == 0) check(host.files["/fz/board.brd"] == source);
        if (!faulted) check(status == 0);
    }
    return 0;
}
