// Run-time errors: the numbered failures of the program.
//
// Every failure is raised as a RunError, a C++ exception that abandons the
// statement in progress together with everything it called. It is caught only
// where the error trap and the default error report take over (Runtime).
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace karvelo {

// Where the failing statement stands: an id of the source file and its line,
// reported as four and four upper-case hexadecimal digits.
struct ErrorLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

ErrorLocation locationOf(const char* file, unsigned line);

// Codes 1 to 255 are ordinary errors, the only ones an error trap receives.
// Codes from 256 on are fatal errors, reported by their text alone.
namespace code {
inline constexpr std::uint16_t kIllegalFunctionCall = 5;
inline constexpr std::uint16_t kOutOfMemory = 7;
inline constexpr std::uint16_t kOutOfStringSpace = 14;
inline constexpr std::uint16_t kDeviceTimeout = 24;
inline constexpr std::uint16_t kBadFileNameOrNumber = 52;
inline constexpr std::uint16_t kFileNotFound = 53;
inline constexpr std::uint16_t kFileAlreadyOpen = 55;
inline constexpr std::uint16_t kDeviceIoError = 57;
inline constexpr std::uint16_t kDiskFull = 61;
inline constexpr std::uint16_t kInputPastEndOfFile = 62;
inline constexpr std::uint16_t kBadRecordNumber = 63;
inline constexpr std::uint16_t kBadFileName = 64;
inline constexpr std::uint16_t kTooManyFiles = 67;
inline constexpr std::uint16_t kDeviceUnavailable = 68;
inline constexpr std::uint16_t kPermissionDenied = 70;
inline constexpr std::uint16_t kDiskNotReady = 71;
inline constexpr std::uint16_t kDiskMediaError = 72;
inline constexpr std::uint16_t kPathFileAccessError = 75;
inline constexpr std::uint16_t kPathNotFound = 76;

// Fatal errors. Located ones are reported with their location and followed
// by the exit prompt; text-only ones by their text alone.
inline constexpr std::uint16_t kStringSpaceCorrupt = 256;
inline constexpr std::uint16_t kOutOfStackSpace = 257;
inline constexpr std::uint16_t kDosMemoryArenaError = 258;
inline constexpr std::uint16_t kFarHeapCorrupt = 259;
inline constexpr std::uint16_t kRequiresDos210 = 260;
// The break end: not 0 and not 1 to 255, shown nowhere. Raised, it ends
// the run as the break end (Runtime::endOnBreak) wherever it is raised.
inline constexpr std::uint16_t kBreak = 0xFFFF;
}  // namespace code

// The text of an error code: the error table's text for 1 to 255 ("Unprintable
// error" for a code the table does not list), a fatal error's own text.
std::string_view errorText(std::uint16_t errorCode);
bool isTextOnlyFatal(std::uint16_t errorCode);

struct RunError {
    std::uint16_t code;
    ErrorLocation location;
    // The host's error number behind the code, when the failure came from a
    // host call (0 otherwise): the command-line forms tell it in the
    // system's own words.
    int hostError = 0;
    // What is wrong, in the user's words, for a failure that no host error
    // tells (empty otherwise): the command-line forms say it.
    std::string reason;
    // The file that the failing step works on, as the user named it (empty
    // when no step has named one): the command-line forms name it.
    std::string concerned;
};

// "Out of string space" (14), for storage that ran out at the place of the
// call.
RunError outOfStringSpace(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());

// Abandons the statement in progress. Never returns.
// The location recorded is the place of the call.
[[noreturn]] void raiseError(std::uint16_t errorCode, const char* file = __builtin_FILE(),
                             unsigned line = __builtin_LINE());

// The same for a failure of a host call that failed with `hostError`.
[[noreturn]] void raiseHostError(std::uint16_t errorCode, int hostError,
                                 const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE());

// The same for a refusal, or a failure that no host error tells, with what
// is wrong in the user's words.
[[noreturn]] void raiseRefusal(std::uint16_t errorCode, std::string reason,
                               const char* file = __builtin_FILE(),
                               unsigned line = __builtin_LINE());

// Runs `step` and returns what it returns. An error that it raises naming no
// file yet (storage that runs out too, as "Out of string space") goes on
// naming `file`: the file of the innermost step that names one.
template <typename Step>
decltype(auto) concerning(std::string_view file, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (RunError& error) {
        if (error.concerned.empty()) error.concerned = file;
        throw;
    } catch (const std::bad_alloc&) {
        RunError error = outOfStringSpace();
        error.concerned = file;
        throw error;
    }
}

}  // namespace karvelo
