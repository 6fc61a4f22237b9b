#include "convert/byte_files.h"

#include <new>
#include <string>

#include "dos/dos_names.h"
#include "dos/host_errors.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

[[noreturn]] void raiseHostError(FileCall call, int errnum, DeviceKind device = DeviceKind::Disk) {
    raiseError(mapHostError(call, errnum, device).code);
}

DeviceKind deviceKind(bool characterDevice) {
    return characterDevice ? DeviceKind::Character : DeviceKind::Disk;
}

}  // namespace

bool ByteFiles::isOpen(int number) const {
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
        if (!created.ok()) raiseError(failure(FileCall::Create, created.error).code);
        if (const int closeError = host_.close(created.value); closeError != 0) {
            raiseHostError(FileCall::Close, closeError);
        }
        opened = host_.open(path, FileAccess::ReadWrite, {});
        if (opened.ok()) return opened.value;
        mapped = failure(FileCall::Open, opened.error);
        if (mapped.failure == HostFailure::NotFound) raiseError(code::kFileNotFound);
    }
    for (const FileAccess fallback : {FileAccess::WriteOnly, FileAccess::ReadOnly}) {
        if (mapped.failure != HostFailure::AccessDenied) break;
        opened = host_.open(path, fallback, {});
        if (opened.ok()) return opened.value;
        mapped = failure(FileCall::Open, opened.error);
    }
    raiseError(mapped.code);
}

void ByteFiles::open(int number, std::string_view name) {
    if (name.empty()) raiseError(code::kBadFileNameOrNumber);
    const ResolvedName resolved = resolveFileName(name, host_.currentDirectory());
    if (resolved.error != 0) raiseError(resolved.error);
    if (number < 1 || number > kMaxFileNumber) raiseError(code::kBadFileNameOrNumber);
    if (files_[number]) raiseError(code::kFileAlreadyOpen);

    const int handle = openHandle(resolved.path);
    try {
        files_[number] = OpenFile{handle, 1, false};
    } catch (const std::bad_alloc&) {
        host_.close(handle);
        raiseError(code::kOutOfMemory);
    }
    const FileStatus status = host_.status(handle);
    files_[number]->characterDevice = status.ok() && status.kind == FileKind::CharacterDevice;
}

void ByteFiles::setPosition(int number, std::int32_t position) {
    OpenFile& file = entry(number);
    if (position < 1) raiseError(code::kBadRecordNumber);
    file.position = static_cast<std::uint32_t>(position);
    if (host_.seek(file.handle, position - 1) != 0) raiseError(code::kBadRecordNumber);
}

void ByteFiles::putByte(int number, std::uint8_t byte) {
    OpenFile& file = entry(number);
    if (host_.seek(file.handle, static_cast<std::int64_t>(file.position) - 1) != 0) {
        raiseError(code::kBadRecordNumber);
    }
    const HostResult written = host_.write(file.handle, std::span(&byte, 1));
    bool shortWrite = written.ok() && written.value < 1;
    if (!written.ok()) {
        const MappedError mapped =
            mapHostError(FileCall::Write, written.error, deviceKind(file.characterDevice));
        if (mapped.failure != HostFailure::ShortWrite) raiseError(mapped.code);
        shortWrite = true;
    }
    if (shortWrite) {
        host_.close(file.handle);
        files_[number].reset();
        raiseError(code::kDiskFull);
    }
    file.position += static_cast<std::uint32_t>(written.value);
}

void ByteFiles::closeAll() {
    for (int number = 1; number <= kMaxFileNumber; ++number) {
        if (!files_[number]) continue;
        const int handle = files_[number]->handle;
        const DeviceKind device = deviceKind(files_[number]->characterDevice);
        files_[number].reset();
        if (const int error = host_.close(handle); error != 0) {
            raiseHostError(FileCall::Close, error, device);
        }
    }
}

}  // namespace karvelo
