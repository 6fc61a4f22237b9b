// How the host's error numbers become the program's error codes: one table,
// in one place.
#pragma once

#include <cstdint>

namespace karvelo {

enum class FileCall : std::uint8_t { Open, Create, Close, Seek, Write };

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

// The device failures that DOS reported through its critical-error handler
// (write-protected disk, drive not ready, media error, sharing violation,
// device I/O error) arrive here as host errors of any file call; they map the
// same whatever the call. Everything else maps by the call.
MappedError mapHostError(FileCall call, int errnum);

}  // namespace karvelo
