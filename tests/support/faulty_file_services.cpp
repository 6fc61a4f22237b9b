/*
 * Puts a counting layer in front of a real file-services object so that chosen calls can be
 * refused. Each operation first asks failing(), which counts the call and looks for a fault due on
 * it; without one, the call goes on to real_ with its arguments unchanged. A refused call returns
 * the fault's host error in the form that operation reports errors, and real_ is not reached. The
 * counts last as long as the object, so a test's faults are placed by the order of calls made on
 * that one object.
 */
#include "support/faulty_file_services.h"

#include <unistd.h>

#include <utility>

namespace karvelo::testing {

// An empty optional becomes an empty list: every call then reaches real_, but is still counted for
// calls().
FaultyFileServices::FaultyFileServices(std::optional<Fault> fault)
    : FaultyFileServices(fault ? std::vector<Fault>{*fault} : std::vector<Fault>{}) {}

FaultyFileServices::FaultyFileServices(std::vector<Fault> faults)
    : real_(makePosixFileServices()), faults_(std::move(faults)) {}

// Gives a pointer into faults_, which stays valid because the list is not changed after
// construction. When two faults match the same call, the one listed first wins.
const Fault* FaultyFileServices::failing(Call call) {
    // Counted before the comparison, so the first call is number 1, and refused calls count too.
    const int count = ++counts_[static_cast<std::size_t>(call)];
    for (const Fault& fault : faults_) {
        if (fault.call != call) continue;
        // With nth 2, call 1 passes and call 2 fails; call 3 fails only if the fault is sticky, as
        // 3 > 2.
        if (count == fault.nth || (fault.sticky && count > fault.nth)) return &fault;
    }
    return nullptr;
}

HostResult FaultyFileServices::open(const std::string& path, FileAccess access,
                                    OpenOptions options) {
    if (const Fault* fault = failing(Call::Open)) return {-1, fault->errnum};
    return real_->open(path, access, options);
}

HostResult FaultyFileServices::create(const std::string& path) {
    if (const Fault* fault = failing(Call::Create)) return {-1, fault->errnum};
    return real_->create(path);
}

HostResult FaultyFileServices::createNew(const std::string& path, std::uint32_t permissions) {
    if (const Fault* fault = failing(Call::CreateNew)) return {-1, fault->errnum};
    return real_->createNew(path, permissions);
}

HostResult FaultyFileServices::createUnnamed(const std::string& folder, std::uint32_t permissions) {
    if (const Fault* fault = failing(Call::CreateUnnamed)) return {-1, fault->errnum};
    return real_->createUnnamed(folder, permissions);
}

// A refused link leaves the file without a name and the handle still open, so the caller still has
// to close it.
int FaultyFileServices::linkUnnamed(int handle, const std::string& path) {
    if (const Fault* fault = failing(Call::LinkUnnamed)) return fault->errnum;
    return real_->linkUnnamed(handle, path);
}

// The one refusal that still has an effect. The result of ::close is ignored, so the caller gets
// the fault's error whatever the host says; without that call each injected failure would leak a
// descriptor.
int FaultyFileServices::closeHandle(int handle) {
    if (const Fault* fault = failing(Call::Close)) {
        ::close(handle);  // a refused close still releases the descriptor on Linux
        return fault->errnum;
    }
    return real_->close(handle);
}

int FaultyFileServices::seek(int handle, std::int64_t offset) {
    if (const Fault* fault = failing(Call::Seek)) return fault->errnum;
    return real_->seek(handle, offset);
}

HostResult FaultyFileServices::write(int handle, std::span<const std::uint8_t> bytes) {
    if (const Fault* fault = failing(Call::Write)) {
        // Error 5 gives {-1, 5}; error 0 gives {0, 0}, a success that took none of the bytes.
        return fault->errnum == 0 ? HostResult{0, 0} : HostResult{-1, fault->errnum};
    }
    return real_->write(handle, bytes);
}

HostResult FaultyFileServices::read(int handle, std::int64_t offset,
                                    std::span<std::uint8_t> bytes) {
    // The caller's buffer is left untouched in both forms of the fault.
    if (const Fault* fault = failing(Call::Read)) {
        return fault->errnum == 0 ? HostResult{0, 0} : HostResult{-1, fault->errnum};
    }
    return real_->read(handle, offset, bytes);
}

// Counted as its own kind: a transfer does not move the Read or Write counts, so faults on those
// are not brought nearer by it.
HostResult FaultyFileServices::transfer(int from, std::int64_t offset, int to, std::size_t count) {
    if (const Fault* fault = failing(Call::Transfer)) return {-1, fault->errnum};
    return real_->transfer(from, offset, to, count);
}

HostResult FaultyFileServices::createAnonymous() {
    if (const Fault* fault = failing(Call::CreateAnonymous)) return {-1, fault->errnum};
    return real_->createAnonymous();
}

HostResult FaultyFileServices::duplicate(int handle) {
    if (const Fault* fault = failing(Call::Duplicate)) return {-1, fault->errnum};
    return real_->duplicate(handle);
}

int FaultyFileServices::truncate(int handle, std::int64_t length) {
    if (const Fault* fault = failing(Call::Truncate)) return fault->errnum;
    return real_->truncate(handle, length);
}

FileStatus FaultyFileServices::status(int handle) {
    // Only the error is set; the other fields keep their defaults and describe no file.
    if (const Fault* fault = failing(Call::Status)) return {.error = fault->errnum};
    return real_->status(handle);
}

FileStatus FaultyFileServices::pathStatus(const std::string& path) {
    if (const Fault* fault = failing(Call::PathStatus)) return {.error = fault->errnum};
    return real_->pathStatus(path);
}

LinkText FaultyFileServices::readLink(const std::string& path) {
    if (const Fault* fault = failing(Call::ReadLink)) return {.error = fault->errnum, .text = {}};
    return real_->readLink(path);
}

int FaultyFileServices::setOwner(int handle, std::uint32_t owner, std::uint32_t group) {
    if (const Fault* fault = failing(Call::SetOwner)) return fault->errnum;
    return real_->setOwner(handle, owner, group);
}

int FaultyFileServices::setPermissions(int handle, std::uint32_t permissions) {
    if (const Fault* fault = failing(Call::SetPermissions)) return fault->errnum;
    return real_->setPermissions(handle, permissions);
}

// Refused before the host is asked, so both paths stay as they were.
int FaultyFileServices::rename(const std::string& from, const std::string& to) {
    if (const Fault* fault = failing(Call::Rename)) return fault->errnum;
    return real_->rename(from, to);
}

int FaultyFileServices::remove(const std::string& path) {
    if (const Fault* fault = failing(Call::Remove)) return fault->errnum;
    return real_->remove(path);
}

std::optional<std::string> FaultyFileServices::currentDirectory() {
    // The return type has no room for an error code, so the fault's errnum is dropped and any
    // fault gives nullopt.
    if (failing(Call::CurrentDirectory) != nullptr) return std::nullopt;
    return real_->currentDirectory();
}

int FaultyFileServices::lock(int handle, FileLock kind, bool wait) {
    // A refusal returns at once and takes no lock, even when `wait` is true.
    if (const Fault* fault = failing(Call::Lock)) return fault->errnum;
    return real_->lock(handle, kind, wait);
}

}  // namespace karvelo::testing
