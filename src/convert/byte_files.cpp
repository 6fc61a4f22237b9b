/*
 * Keeps a table of numbered open files and writes to them byte by byte through the host's file
 * services, turning host errors into the program's error codes. A file enters the table by open or
 * openPath, which get a handle from the host, or by adopt, which borrows one; the owned flag then
 * decides whether release closes it. Each entry holds its own position, counted from 1, which
 * setPosition sets and putByte uses and advances.
 */
#include "convert/byte_files.h"

#include <cerrno>
#include <new>
#include <string>

#include "dos/dos_names.h"
#include "dos/host_errors.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

DeviceKind deviceKind(bool characterDevice) {
    return characterDevice ? DeviceKind::Character : DeviceKind::Disk;
}

}  // namespace

void raiseHostFailure(FileCall call, int errnum, DeviceKind device, const char* file,
                      unsigned line) {
    raiseHostError(mapHostError(call, errnum, device).code, errnum, file, line);
}

bool ByteFiles::isOpen(int number) const {
    // The range is tested first because it guards the index. The array has 256 slots and slot 0
    // stays unused, so numbers index it directly.
    return number >= 1 && number <= kMaxFileNumber && files_[number].has_value();
}

ByteFiles::OpenFile& ByteFiles::entry(int number) {
    if (!isOpen(number)) raiseError(code::kBadFileNameOrNumber);
    return *files_[number];
}

DeviceKind ByteFiles::deviceAt(const std::string& path) {
    return deviceKind(host_.pathStatus(path).kind == FileKind::CharacterDevice);
}

int ByteFiles::openHandle(const std::string& path) {
    // What failed to open is asked for only when it matters: a device that
    // is not ready is a disk or a character device by what the name holds.
    const auto failure = [&](FileCall call, int errnum) {
        const MappedError mapped = mapHostError(call, errnum);
        if (mapHostError(call, errnum, DeviceKind::Character).code == mapped.code) return mapped;
        return mapHostError(call, errnum, deviceAt(path));
    };
    HostResult opened = host_.open(path, FileAccess::ReadWrite, {});
    if (opened.ok()) return opened.value;

    MappedError mapped = failure(FileCall::Open, opened.error);
    if (mapped.failure == HostFailure::NotFound) {
        const HostResult created = host_.create(path);
        if (!created.ok()) {
            raiseHostError(failure(FileCall::Create, created.error).code, created.error);
        }
        // The new file is closed and opened again, so its handle comes from the same read-write
        // open as that of an existing file.
        if (const int closeError = host_.close(created.value); closeError != 0) {
            raiseHostFailure(FileCall::Close, closeError);
        }
        opened = host_.open(path, FileAccess::ReadWrite, {});
        if (opened.ok()) return opened.value;
        mapped = failure(FileCall::Open, opened.error);
        // Still not found after being created: this raises at once, with no second attempt to
        // create it.
        if (mapped.failure == HostFailure::NotFound) {
            raiseHostError(code::kFileNotFound, opened.error);
        }
    }
    // Write-only is tried first, then read-only, and only while the latest failure is a denied
    // access. Any other failure ends the loop, and its own code is raised below.
    for (const FileAccess fallback : {FileAccess::WriteOnly, FileAccess::ReadOnly}) {
        if (mapped.failure != HostFailure::AccessDenied) break;
        opened = host_.open(path, fallback, {});
        if (opened.ok()) return opened.value;
        mapped = failure(FileCall::Open, opened.error);
    }
    raiseHostError(mapped.code, opened.error);
}

void ByteFiles::open(int number, std::string_view name) {
    if (name.empty()) raiseError(code::kBadFileNameOrNumber);
    const ResolvedName resolved = resolveFileName(name, host_.currentDirectory());
    if (resolved.error != 0) raiseError(resolved.error);
    openPath(number, resolved.path);
}

void ByteFiles::openPath(int number, const std::string& path) {
    if (number < 1 || number > kMaxFileNumber) raiseError(code::kBadFileNameOrNumber);
    // Both checks come before openHandle, which could otherwise create a file for a number that
    // cannot be used.
    if (files_[number]) raiseError(code::kFileAlreadyOpen);
    makeEntry(number, openHandle(path), true);
}

void ByteFiles::adopt(int number, int handle) {
    if (number < 1 || number > kMaxFileNumber) raiseError(code::kBadFileNameOrNumber);
    if (files_[number]) raiseError(code::kFileAlreadyOpen);
    makeEntry(number, handle, false);
}

void ByteFiles::makeEntry(int number, int handle, bool owned) {
    try {
        files_[number] = OpenFile{handle, 1, false, owned};
    } catch (const std::bad_alloc&) {
        // An owned handle has no table entry to close it later, so it is closed here; an adopted
        // one stays with its owner.
        if (owned) host_.close(handle);
        raiseError(code::kOutOfMemory);
    }
    const FileStatus status = host_.status(handle);
    // When the status cannot be read, the file counts as a disk file.
    files_[number]->characterDevice = status.ok() && status.kind == FileKind::CharacterDevice;
}

int ByteFiles::handle(int number) {
    return entry(number).handle;
}

int ByteFiles::release(int number) {
    // Copied before the reset, which destroys the entry. The number is free before the host closes
    // the handle, so a refused close does not keep it in use. The file must be open.
    const OpenFile file = *files_[number];
    files_[number].reset();
    return file.owned ? host_.close(file.handle) : 0;
}

void ByteFiles::seekTo(OpenFile& file, std::int64_t offset) {
    if (const int error = host_.seek(file.handle, offset); error != 0) {
        raiseHostFailure(FileCall::Seek, error, deviceKind(file.characterDevice));
    }
}

void ByteFiles::setPosition(int number, std::int32_t position) {
    OpenFile& file = entry(number);
    if (position < 1) raiseError(code::kBadRecordNumber);
    // Stored before the seek, so the table has the new position even if the host refuses it.
    file.position = static_cast<std::uint32_t>(position);
    seekTo(file, position - 1);
}

void ByteFiles::putByte(int number, std::uint8_t byte) {
    OpenFile& file = entry(number);
    // Seeks before each byte, so the table's position decides where it lands, wherever the handle
    // was left.
    seekTo(file, static_cast<std::int64_t>(file.position) - 1);
    const HostResult written = host_.write(file.handle, std::span(&byte, 1));
    bool shortWrite = written.ok() && written.value < 1;
    if (!written.ok()) {
        const MappedError mapped =
            mapHostError(FileCall::Write, written.error, deviceKind(file.characterDevice));
        if (mapped.failure != HostFailure::ShortWrite) raiseHostError(mapped.code, written.error);
        shortWrite = true;
    }
    // A write of zero bytes and a host error that maps to ShortWrite both end here as a full disk.
    // After release the reference `file` is no longer valid. A zero write brings no host error, so
    // ENOSPC is given.
    if (shortWrite) {
        release(number);
        raiseHostError(code::kDiskFull, written.ok() ? ENOSPC : written.error);
    }
    file.position += static_cast<std::uint32_t>(written.value);
}

void ByteFiles::closeAll() {
    for (int number = 1; number <= kMaxFileNumber; ++number) {
        if (!files_[number]) continue;
        // Read before release, which empties the entry. A refused close raises and ends the loop;
        // calling again goes on with the files still open.
        const DeviceKind device = deviceKind(files_[number]->characterDevice);
        if (const int error = release(number); error != 0)
            raiseHostFailure(FileCall::Close, error, device);
    }
}

}  // namespace karvelo
