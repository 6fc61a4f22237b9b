/*
 * Builds the RunError values that the runtime throws and gives the message for an error code. Each
 * error carries a location made by locationOf(), a 16-bit number for the source file and the line,
 * so no path text travels with it. The raise functions differ only in what they add: nothing, a
 * host error or a reason in words. errorText() is separate and works from the code alone.
 */
#include "runtime/run_error.h"

#include <array>
#include <utility>

namespace karvelo {

namespace {

// FNV-1a over the file's base name, folded to 16 bits: a stable number for a
// source file that does not depend on where the tree was built.
std::uint16_t fileId(std::string_view path) {
    // Only the part after the last '/' counts, so files of the same name in different folders
    // share a number.
    if (const auto slash = path.find_last_of('/'); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    std::uint32_t hash = 2166136261u;
    for (const char c : path) {
        // The cast keeps a byte above 0x7F from being sign-extended, which would flip the upper 24
        // bits of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

// The size must match the entries: with a larger one the spare pairs would be code 0 with an empty
// text, and errorText(0) would return that instead of kUnprintable.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 43> kErrorTable{{
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

constexpr std::string_view kUnprintable = "Unprintable error";

}  // namespace

ErrorLocation locationOf(const char* file, unsigned line) {
    // Lines above 65535 wrap: 70000 is kept as 70000 - 65536 = 4464.
    return {fileId(file), static_cast<std::uint16_t>(line)};
}

// The switch is asked before the table, so its texts win for a code in both; a code in neither
// gets kUnprintable. The views point at string literals and stay valid for the whole run.
std::string_view errorText(std::uint16_t errorCode) {
    switch (errorCode) {
        case code::kStringSpaceCorrupt: return "String space corrupt";
        case code::kOutOfStackSpace: return "Out of stack space";
        case code::kDosMemoryArenaError: return "DOS memory-arena error";
        case code::kFarHeapCorrupt: return "Far heap corrupt";
        case code::kRequiresDos210: return "Requires DOS 2.10 or later";
        default: break;
    }
    for (const auto& [number, text] : kErrorTable) {
        if (number == errorCode) return text;
    }
    return kUnprintable;
}

// Picks three of the five codes that errorText() handles in its switch; kStringSpaceCorrupt and
// kOutOfStackSpace give false.
bool isTextOnlyFatal(std::uint16_t errorCode) {
    return errorCode == code::kDosMemoryArenaError || errorCode == code::kFarHeapCorrupt ||
           errorCode == code::kRequiresDos210;
}

// Returns the error instead of throwing it, so the caller decides when to throw.
RunError outOfStringSpace(const char* file, unsigned line) {
    return {code::kOutOfStringSpace, locationOf(file, line), 0, {}, {}};
}

void raiseError(std::uint16_t errorCode, const char* file, unsigned line) {
    throw RunError{errorCode, locationOf(file, line), 0, {}, {}};
}

// Keeps the host's own error number beside the code; the other functions here leave it 0.
void raiseHostError(std::uint16_t errorCode, int hostError, const char* file, unsigned line) {
    throw RunError{errorCode, locationOf(file, line), hostError, {}, {}};
}

void raiseRefusal(std::uint16_t errorCode, std::string reason, const char* file, unsigned line) {
    // The reason is moved into the error, so it outlives the caller's text while the stack
    // unwinds.
    throw RunError{errorCode, locationOf(file, line), 0, std::move(reason), {}};
}

}  // namespace karvelo
