// The host's file services, as thin calls behind one small interface, so
// that tests can make any call fail with any host error. Every call returns
// the host's error number as a value (0 for success); nothing here raises.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace karvelo {

enum class FileAccess : std::uint8_t { ReadWrite, WriteOnly, ReadOnly };

struct HostResult {
    int value = -1;  // a handle, or a count of bytes
    int error = 0;   // errno, 0 when the call succeeded
    bool ok() const { return error == 0; }
};

class FileServices {
public:
    virtual ~FileServices() = default;
    // Opens an existing file; never creates or truncates.
    virtual HostResult open(const std::string& path, FileAccess access) = 0;
    // Creates the file empty with normal permissions (truncating one that
    // exists) and returns a handle open for writing.
    virtual HostResult create(const std::string& path) = 0;
    virtual int close(int handle) = 0;
    // Moves the file pointer to a byte offset from the start of the file.
    virtual int seek(int handle, std::int64_t offset) = 0;
    // Writes one byte; value is the count written (0 when the disk is full).
    virtual HostResult write(int handle, std::uint8_t byte) = 0;
    // value 1 when the handle is a character device, 0 otherwise.
    virtual HostResult isCharacterDevice(int handle) = 0;
    // The current folder, or nothing when it cannot be read.
    virtual std::optional<std::string> currentDirectory() = 0;
};

// The POSIX file services of the running process.
std::unique_ptr<FileServices> makePosixFileServices();

}  // namespace karvelo
