// The program's byte-mode file operations and its table of open files.
//
// Every byte is handed to the host when it is put, with no buffer of the
// program's own, so an early end keeps every byte written before it. Every
// failure raises its error code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dos/host_errors.h"
#include "os/file_services.h"

namespace karvelo {

inline constexpr int kMaxFileNumber = 255;

// Raises the code that the failure `errnum` of host call `call` maps to,
// with the host's error; the location recorded is the place of the call.
[[noreturn]] void raiseHostFailure(FileCall call, int errnum, DeviceKind device = DeviceKind::Disk,
                                   const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE());

class ByteFiles {
public:
    explicit ByteFiles(FileServices& host) : host_(host) {}

    // The file services the files are opened through.
    FileServices& host() const { return host_; }

    // Opens `name` as file `number` in byte mode: for reading and writing,
    // creating it when it does not exist, falling back to write-only and then
    // read-only access when access is denied. Nothing is truncated. Raises 52
    // (empty name, bad number), 55 (number in use), 64 (refused name), 68, 76,
    // 53, 67, 70, 75, 7 and the critical-error codes, with the host's error.
    void open(int number, std::string_view name);
    // The same for a host path, used as it is (no name rules).
    void openPath(int number, const std::string& path);
    // Makes `handle`, open for writing and owned elsewhere, file `number`:
    // closing the file releases it without closing the handle.
    void adopt(int number, int handle);

    // The host's handle of an open file; raises 52 when it is not open.
    int handle(int number);

    // Position p puts the next byte at offset p - 1; below 1, or refused by
    // the host, raises 63 (75 for a file that cannot be positioned at all,
    // the critical-error codes for a device failure).
    void setPosition(int number, std::int32_t position);

    // Writes one byte at the file position, which advances. A write of
    // nothing (a full disk) closes the file at once and raises 61.
    void putByte(int number, std::uint8_t byte);

    // Closes every open file in turn. A refused close releases the file all
    // the same and then raises.
    void closeAll();

    bool isOpen(int number) const;

private:
    struct OpenFile {
        int handle = -1;
        std::uint32_t position = 1;
        bool characterDevice = false;
        bool owned = true;  // closing the file closes the handle
    };
    OpenFile& entry(int number);
    void makeEntry(int number, int handle, bool owned);
    // Releases file `number`, closing its handle when it is owned; the
    // host's error of that close.
    int release(int number);
    void seekTo(OpenFile& file, std::int64_t offset);
    int openHandle(const std::string& path);
    DeviceKind deviceAt(const std::string& path);

    FileServices& host_;
    std::array<std::optional<OpenFile>, kMaxFileNumber + 1> files_{};
};

}  // namespace karvelo
