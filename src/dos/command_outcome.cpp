/*
 * Encodes and decodes the two short texts exchanged with the command interpreter, the descriptor
 * list and the failure report, and turns a child's wait status into a CommandOutcome. The parsers
 * eat their text from the front with number and skip, and reject all of it at the first mismatch.
 * commandOutcome weighs interruption first, then a killing signal, then the exit status, whose
 * code a valid report replaces.
 */
#include "dos/command_outcome.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>

#include "runtime/run_error.h"

namespace karvelo {

namespace {

// Every code the interpreter's file operations and its own refusals give.
constexpr std::array<std::uint16_t, 17> kFailureCodes = {
    code::kIllegalFunctionCall, code::kOutOfMemory,  code::kDeviceTimeout,
    code::kBadFileNameOrNumber, code::kFileNotFound, code::kFileAlreadyOpen,
    code::kDeviceIoError,       code::kDiskFull,     code::kBadRecordNumber,
    code::kBadFileName,         code::kTooManyFiles, code::kDeviceUnavailable,
    code::kPermissionDenied,    code::kDiskNotReady, code::kDiskMediaError,
    code::kPathFileAccessError, code::kPathNotFound,
};

// Reads one decimal number (with an optional minus sign) from the front of
// `text`, which then starts behind it.
std::optional<int> number(std::string_view& text) {
    int value = 0;
    // from_chars accepts no leading blank or plus sign and reports overflow as an error, so "+5"
    // and a number too large for int both give nothing and leave the text unmoved.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool skip(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

CommandOutcome failed(std::uint16_t errorCode, int hostError = 0) {
    CommandOutcome outcome;
    outcome.end = CommandEnd::Failed;
    outcome.failure = {errorCode, hostError, -1};
    return outcome;
}

}  // namespace

bool isCommandFailureCode(int status) {
    return std::find(kFailureCodes.begin(), kFailureCodes.end(), status) != kFailureCodes.end();
}

std::string formatCommandReport(const CommandReport& report) {
    return std::to_string(report.code) + " " + std::to_string(report.hostError) + " " +
           std::to_string(report.nameIndex) + "\n";
}

std::optional<CommandReport> parseCommandReport(std::string_view text) {
    const std::optional<int> errorCode = number(text);
    // The table check comes before the cast to 16 bits at the end, so an oversized number cannot
    // wrap round into a valid code.
    if (!errorCode || !isCommandFailureCode(*errorCode) || !skip(text, ' ')) return std::nullopt;
    const std::optional<int> hostError = number(text);
    if (!hostError || *hostError < 0 || !skip(text, ' ')) return std::nullopt;
    const std::optional<int> nameIndex = number(text);
    // The newline must be the last byte: "53 2 0\n" is accepted, while a line cut off before its
    // newline counts as no report.
    if (!nameIndex || *nameIndex < -1 || !skip(text, '\n') || !text.empty()) return std::nullopt;
    return CommandReport{static_cast<std::uint16_t>(*errorCode), *hostError, *nameIndex};
}

std::string formatCommandFiles(int first, int count) {
    std::string value;
    for (int i = 0; i < count; ++i) {
        if (i > 0) value += ',';
        value += std::to_string(first + i);
    }
    return value;
}

std::vector<int> parseCommandFiles(std::string_view value) {
    std::vector<int> descriptors;
    if (value.empty()) return descriptors;
    for (;;) {
        const std::optional<int> descriptor = number(value);
        // One bad entry discards the descriptors already read: "3,,4" and "3," both give an empty
        // list, the same result as an empty value.
        if (!descriptor || *descriptor < 0) return {};
        descriptors.push_back(*descriptor);
        if (value.empty()) return descriptors;
        if (!skip(value, ',')) return {};
    }
}

CommandOutcome commandOutcome(int waitStatus, std::string_view report, bool interrupted) {
    const bool signalled = WIFSIGNALED(waitStatus);
    // The flag wins even over exit status 0, so a child that handles SIGINT and exits normally
    // still counts as interrupted; signal then stays 0.
    if (interrupted || (signalled && WTERMSIG(waitStatus) == SIGINT)) {
        CommandOutcome outcome;
        outcome.end = CommandEnd::Interrupted;
        if (signalled) outcome.signal = WTERMSIG(waitStatus);
        return outcome;
    }
    if (signalled) {
        const int signal = WTERMSIG(waitStatus);
        CommandOutcome outcome =
            signal == SIGXFSZ ? failed(code::kDiskFull, EFBIG) : failed(code::kIllegalFunctionCall);
        outcome.signal = signal;
        return outcome;
    }
    // A wait status that is neither an exit nor a signal becomes -1, which is not in the table and
    // so ends as kIllegalFunctionCall.
    const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (status == 0) return {};
    CommandOutcome outcome =
        failed(isCommandFailureCode(status) ? static_cast<std::uint16_t>(status)
                                            : code::kIllegalFunctionCall);
    outcome.exitStatus = status;
    // Status 0 has already returned, so a report matters only beside a nonzero exit. Status 1 with
    // "61 28 0\n" gives failure code 61, while exitStatus keeps the 1.
    if (const std::optional<CommandReport> said = parseCommandReport(report)) {
        outcome.failure = *said;
        outcome.reported = true;
    }
    return outcome;
}

}  // namespace karvelo
