#include "dos/host_errors.h"

#include <cerrno>
#include <span>

#include "runtime/run_error.h"

namespace karvelo {

namespace {

struct Row {
    int errnum;
    MappedError mapped;
};

constexpr MappedError fail(std::uint16_t errorCode) {
    return {HostFailure::Code, errorCode};
}

// Critical errors, whatever the call, as they are for a disk.
constexpr Row kCritical[] = {
    {EROFS, fail(code::kPermissionDenied)},      // write-protected disk
    {EAGAIN, fail(code::kPermissionDenied)},     // lock violation
    {EDEADLK, fail(code::kPermissionDenied)},    // lock violation
    {ETXTBSY, fail(code::kPermissionDenied)},    // sharing violation
    {EBUSY, fail(code::kPermissionDenied)},      // sharing violation
    {ENXIO, fail(code::kDiskNotReady)},          // the device went away
    {ENODEV, fail(code::kDiskNotReady)},         // the device went away
    {ENOMEDIUM, fail(code::kDiskNotReady)},      // no disk in the drive
    {ESTALE, fail(code::kDiskNotReady)},         // the file system went away
    {EMEDIUMTYPE, fail(code::kDiskMediaError)},  // media type not recognised
    {ETIMEDOUT, fail(code::kDiskNotReady)},      // the device did not answer in time
    {EIO, fail(code::kDeviceIoError)},           // device I/O error
    {EREMOTEIO, fail(code::kDeviceIoError)},     // device I/O error
};

constexpr Row kOpen[] = {
    {ENOENT, {HostFailure::NotFound, code::kFileNotFound}},
    {EACCES, {HostFailure::AccessDenied, code::kPathFileAccessError}},
    {EPERM, {HostFailure::AccessDenied, code::kPathFileAccessError}},
    {EISDIR, {HostFailure::AccessDenied, code::kPathFileAccessError}},
    {ENOTDIR, fail(code::kPathNotFound)},
    {ELOOP, fail(code::kPathNotFound)},
    {ENAMETOOLONG, fail(code::kBadFileName)},
    {ENOMEM, fail(code::kOutOfMemory)},
};

constexpr Row kCreate[] = {
    {ENOENT, fail(code::kPathNotFound)}, {ENOTDIR, fail(code::kPathNotFound)},
    {ELOOP, fail(code::kPathNotFound)},  {ENAMETOOLONG, fail(code::kBadFileName)},
    {ENOSPC, fail(code::kTooManyFiles)},  // no room for another folder entry
    {EDQUOT, fail(code::kTooManyFiles)}, {ENOMEM, fail(code::kOutOfMemory)},
};

constexpr Row kWrite[] = {
    {ENOSPC, {HostFailure::ShortWrite, code::kDiskFull}},
    {EDQUOT, {HostFailure::ShortWrite, code::kDiskFull}},
    {EFBIG, {HostFailure::ShortWrite, code::kDiskFull}},
};

constexpr Row kSeek[] = {
    {ESPIPE, fail(code::kPathFileAccessError)},  // a pipe, a socket, a terminal
};

constexpr Row kClose[] = {
    {ENOSPC, fail(code::kDiskFull)},  // data the host held back could not be written
    {EDQUOT, fail(code::kDiskFull)},
};

std::span<const Row> rowsFor(FileCall call) {
    switch (call) {
        case FileCall::Open: return kOpen;
        case FileCall::Create: return kCreate;
        case FileCall::Write: return kWrite;
        case FileCall::Close: return kClose;
        case FileCall::Seek: return kSeek;
        case FileCall::Read: return {};
    }
    return {};
}

// What is left when no row matches.
std::uint16_t otherwise(FileCall call) {
    return call == FileCall::Seek ? code::kBadRecordNumber : code::kPathFileAccessError;
}

}  // namespace

MappedError mapHostError(FileCall call, int errnum, DeviceKind device) {
    for (const Row& row : kCritical) {
        if (row.errnum != errnum) continue;
        if (device == DeviceKind::Character) {
            if (row.mapped.code == code::kDiskNotReady) return fail(code::kDeviceTimeout);
            if (row.mapped.code == code::kDiskMediaError) return fail(code::kDeviceIoError);
        }
        return row.mapped;
    }
    for (const Row& row : rowsFor(call)) {
        if (row.errnum == errnum) return row.mapped;
    }
    return fail(otherwise(call));
}

std::uint16_t unreadableFileCode(int errnum, bool folderMissing) {
    if (errnum == ENOENT) return folderMissing ? code::kPathNotFound : code::kFileNotFound;
    if (errnum != 0) return mapHostError(FileCall::Open, errnum).code;
    return code::kPathFileAccessError;
}

}  // namespace karvelo
