// How the host's error numbers become the program's error codes: one table,
// in one place.
#pragma once

#include <cstdint>

namespace karvelo {

enum class FileCall : std::uint8_t { Open, Create, Close, Seek, Write, Read };

// What a host error means for a file operation.
enum class HostFailure : std::uint8_t {
    Code,          // fail with the code
    NotFound,      // the file does not exist (opening creates it)
    AccessDenied,  // opening tries the next access mode
    ShortWrite,    // nothing was written: the disk is full
};

struct MappedError {
    HostFailure failure;
    std::uint16_t code;
};

// What the failing call was working on. A device failure counts as a disk
// failure unless it happened on a file that is a character device.
enum class DeviceKind : std::uint8_t { Disk, Character };

// The device failures that DOS reported through its critical-error handler
// (write-protected disk, drive not ready, media error, sharing violation,
// device I/O error) arrive here as host errors of any file call; they map the
// same whatever the call, except that, as on DOS, a device that is not ready
// is 71 for a disk and 24 for a character device, and an unrecognised medium
// is 72 for a disk and 57 for a character device. Everything else maps by the
// call: a position the host refuses is 63, but a file that cannot be
// positioned at all (a pipe, a terminal) is 75, as a file that cannot be used
// so.
MappedError mapHostError(FileCall call, int errnum, DeviceKind device = DeviceKind::Disk);

// The code for a file that could not be opened for reading with `errnum`,
// or that opened but is no regular file (errnum 0): 53 when it is missing,
// 76 when the folder that would hold it is missing too, 75 for a folder, a
// device or a pipe, and the codes of opening a file for any other error.
std::uint16_t unreadableFileCode(int errnum, bool folderMissing);

}  // namespace karvelo
