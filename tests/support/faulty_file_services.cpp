#include "support/faulty_file_services.h"

#include <unistd.h>

#include <utility>

namespace karvelo::testing {

FaultyFileServices::FaultyFileServices(std::optional<Fault> fault)
    : FaultyFileServices(fault ? std::vector<Fault>{*fault} : std::vector<Fault>{}) {}

FaultyFileServices::FaultyFileServices(std::vector<Fault> faults)
    : real_(makePosixFileServices()), faults_(std::move(faults)) {}

int FaultyFileServices::failing(Call call) {
    const int count = ++counts_[static_cast<int>(call)];
    for (const Fault& fault : faults_) {
        if (fault.call != call) continue;
        if (count == fault.nth || (fault.sticky && count > fault.nth)) return fault.errnum;
    }
    return 0;
}

HostResult FaultyFileServices::open(const std::string& path, FileAccess access) {
    if (const int error = failing(Call::Open)) return {-1, error};
    return real_->open(path, access);
}

HostResult FaultyFileServices::create(const std::string& path) {
    if (const int error = failing(Call::Create)) return {-1, error};
    return real_->create(path);
}

int FaultyFileServices::close(int handle) {
    if (const int error = failing(Call::Close)) {
        ::close(handle);  // a refused close still releases the descriptor on Linux
        return error;
    }
    return real_->close(handle);
}

int FaultyFileServices::seek(int handle, std::int64_t offset) {
    if (const int error = failing(Call::Seek)) return error;
    return real_->seek(handle, offset);
}

HostResult FaultyFileServices::write(int handle, std::uint8_t byte) {
    if (const int error = failing(Call::Write)) return {-1, error};
    return real_->write(handle, byte);
}

HostResult FaultyFileServices::isCharacterDevice(int handle) {
    return real_->isCharacterDevice(handle);
}

std::optional<std::string> FaultyFileServices::currentDirectory() {
    if (failing(Call::CurrentDirectory) != 0) return std::nullopt;
    return real_->currentDirectory();
}

}  // namespace karvelo::testing
