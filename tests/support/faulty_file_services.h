// File services for tests: the real POSIX ones, except that the Nth call of
// a kind fails with a chosen host error (and, with `sticky`, every later call
// of that kind too). Several faults of different kinds may be set at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_services.h"

namespace karvelo::testing {

enum class Call : std::uint8_t { Open, Create, Close, Seek, Write, CurrentDirectory };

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
    int calls(Call call) const { return counts_[static_cast<int>(call)]; }

    HostResult open(const std::string& path, FileAccess access) override;
    HostResult create(const std::string& path) override;
    int close(int handle) override;
    int seek(int handle, std::int64_t offset) override;
    HostResult write(int handle, std::uint8_t byte) override;
    HostResult isCharacterDevice(int handle) override;
    std::optional<std::string> currentDirectory() override;

private:
    // The host error to report for this call, or 0.
    int failing(Call call);

    std::unique_ptr<FileServices> real_;
    std::vector<Fault> faults_;
    int counts_[6] = {};
};

}  // namespace karvelo::testing
