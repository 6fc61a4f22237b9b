// File services for tests: the real POSIX ones, except that the Nth call of
// a kind fails with a chosen host error (and, with `sticky`, every later call
// of that kind too). Several faults of different kinds may be set at once.
// A fault with host error 0 makes a write or a read succeed with a count of
// 0 (a full disk, an early end of file) instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/file_services.h"

namespace karvelo::testing {

enum class Call : std::uint8_t {
    Open,
    Create,
    Close,
    Seek,
    Write,
    Read,
    Transfer,
    Truncate,
    Status,
    PathStatus,
    CurrentDirectory,
    CreateNew,
    SetPermissions,
    Rename,
    Remove,
    Lock,
    CreateUnnamed,
    LinkUnnamed,
    ReadLink,
    SetOwner,
    CreateAnonymous,
    Duplicate,
};
inline constexpr std::size_t kCallKinds = 22;

struct Fault {
    Call call;
    int nth = 1;  // 1 for the first call of that kind
    int errnum = 0;
    bool sticky = false;
};

class FaultyFileServices final : public FileServices {
public:
    explicit FaultyFileServices(std::optional<Fault> fault = std::nullopt);
    explicit FaultyFileServices(std::vector<Fault> faults);
    int calls(Call call) const { return counts_[static_cast<std::size_t>(call)]; }

    HostResult open(const std::string& path, FileAccess access, OpenOptions options) override;
    HostResult create(const std::string& path) override;
    HostResult createNew(const std::string& path, std::uint32_t permissions) override;
    HostResult createUnnamed(const std::string& folder, std::uint32_t permissions) override;
    int linkUnnamed(int handle, const std::string& path) override;
    int seek(int handle, std::int64_t offset) override;
    HostResult write(int handle, std::span<const std::uint8_t> bytes) override;
    HostResult read(int handle, std::int64_t offset, std::span<std::uint8_t> bytes) override;
    HostResult transfer(int from, std::int64_t offset, int to, std::size_t count) override;
    HostResult createAnonymous() override;
    HostResult duplicate(int handle) override;
    int truncate(int handle, std::int64_t length) override;
    FileStatus status(int handle) override;
    FileStatus pathStatus(const std::string& path) override;
    LinkText readLink(const std::string& path) override;
    int setPermissions(int handle, std::uint32_t permissions) override;
    int setOwner(int handle, std::uint32_t owner, std::uint32_t group) override;
    int rename(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    std::optional<std::string> currentDirectory() override;
    int lock(int handle, FileLock kind, bool wait) override;

protected:
    int closeHandle(int handle) override;

private:
    // The fault that applies to this call, if any.
    const Fault* failing(Call call);

    std::unique_ptr<FileServices> real_;
    std::vector<Fault> faults_;
    std::array<int, kCallKinds> counts_{};
};

}  // namespace karvelo::testing
