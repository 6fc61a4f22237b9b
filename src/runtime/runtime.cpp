/*
 * Turns what the program's body raises into a trap run or a report, then ends the process. execute
 * passes errors to handle and a body that returns to endProgram; both paths, like the break end,
 * finish in endAfterReport. They share state_, whose code also decides whether the exit prompt
 * appears, so an error must be recorded before it is reported.
 */
#include "runtime/runtime.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

namespace karvelo {

namespace {

constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kExitPrompt = "Hit any key to return to system";
constexpr std::string_view kBreakText = "*Break*";
// The short pause before the exit prompt waits, so that a key still held
// down from the failing input does not answer it.
constexpr auto kExitPromptPause = std::chrono::milliseconds(100);

std::string hex4(std::uint16_t value) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", value);
    return digits;
}

}  // namespace

Redirection findRedirection() {
    // isatty also answers 0 for a closed descriptor, which therefore counts as redirected.
    return {::isatty(STDIN_FILENO) == 0, ::isatty(STDOUT_FILENO) == 0};
}

std::string defaultErrorReport(std::uint16_t errorCode, ErrorLocation location) {
    std::string report(kNewLine);
    report += errorText(errorCode);
    if (!isTextOnlyFatal(errorCode)) {
        report += " in ";
        report += "line ";
        report += "No line number in ";
        report += "module ";
        report += kModuleName;
        report += " at address ";
        report += hex4(location.segment) + ":" + hex4(location.offset);
    }
    report += kNewLine;
    return report;
}

// closeAllFiles, writeConsole and terminate are called unchecked and must be set; the other hooks
// may be empty.
Runtime::Runtime(EndHooks hooks, Redirection redirection)
    : hooks_(std::move(hooks)), redirection_(redirection) {}

void Runtime::armErrorTrap(std::function<void()> trap) {
    state_.trap = std::move(trap);
}

void Runtime::record(const RunError& error) {
    state_.code = error.code;
    state_.location = error.location;
    state_.hostError = error.hostError;
    state_.reason = error.reason;
    state_.concerned = error.concerned;
}

void Runtime::reportDefault() {
    if (hooks_.report) {
        hooks_.report(state_.code, state_.location);
        return;
    }
    hooks_.writeConsole(defaultErrorReport(state_.code, state_.location));
}

void Runtime::execute(const std::function<void()>& body) {
    try {
        body();
    } catch (const RunError& error) {
        handle(error);
    } catch (const std::bad_alloc&) {
        // The location recorded is this call's, not that of the allocation that failed.
        handle(outOfStringSpace());
    }
    endProgram();
}

void Runtime::handle(const RunError& error) {
    if (error.code == code::kBreak && !state_.handling) endOnBreak();
    record(error);
    const bool trappable = error.code >= 1 && error.code <= 255;
    if (trappable && state_.trap && !state_.handling) {
        // Set before the trap runs. If error 53 starts the trap and the trap raises 61, 61
        // replaces it and is reported; the trap is not run again. A trap that returns ends the run
        // with code 0.
        state_.handling = true;
        try {
            state_.trap();
            endProgram();
        } catch (const RunError& inTrap) {
            record(inTrap);
        } catch (const std::bad_alloc&) {
            record(outOfStringSpace());
        }
    }
    reportDefault();
    endAfterReport();
}

void Runtime::endProgram() {
    // The location may stay stale: only reportDefault reads it, after record has replaced it.
    state_.code = 0;
    state_.hostError = 0;
    state_.reason.clear();
    state_.concerned.clear();
    endAfterReport();
}

void Runtime::endOnBreak() {
    if (hooks_.flushKeys) hooks_.flushKeys();
    state_.code = code::kBreak;
    state_.hostError = 0;
    state_.reason.clear();
    state_.concerned.clear();
    hooks_.writeConsole(kBreakText);
    endAfterReport();
}

void Runtime::endAfterReport() {
    // An error that a later hook lets out can reach handle again through execute; this flag keeps
    // the trap from running then.
    state_.handling = true;
    for (;;) {
        try {
            hooks_.closeAllFiles();
            break;
        } catch (const RunError& error) {
            // The code stays recorded once closing succeeds, so a normal end that began with 0 can
            // still show the exit prompt.
            record(error);
            reportDefault();
        }
    }
    const bool redirected = redirection_.standardInput || redirection_.standardOutput;
    if (state_.code != 0 && !isTextOnlyFatal(state_.code) && !redirected) {
        hooks_.writeConsole(kNewLine);
        hooks_.writeConsole(kExitPrompt);
        std::this_thread::sleep_for(kExitPromptPause);
        if (hooks_.flushKeys) hooks_.flushKeys();
        if (hooks_.waitForKey) hooks_.waitForKey();
        hooks_.writeConsole(kNewLine);
    }
    if (hooks_.giveBackDisplay) hooks_.giveBackDisplay();
    hooks_.terminate(0);
    std::abort();  // terminate must not return
}

}  // namespace karvelo
