// A child process whose standard output and standard error go into a pipe
// that is read, piece by piece, while the child runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "os/command_signals.h"

namespace karvelo {

// Where a running child's output goes.
class ChildOutput {
public:
    virtual ~ChildOutput() = default;
    // A piece of the child's output, in the order written.
    virtual void output(std::span<const std::uint8_t> bytes) = 0;
    // How long the output may pause before paused() is called, in
    // milliseconds; -1 waits for more output alone. Asked before each wait.
    virtual int pauseLimit() { return -1; }
    // The output paused for pauseLimit() milliseconds.
    virtual void paused() {}
};

// How a child ended.
struct ChildEnd {
    // The host error that kept the child from starting; 0 when it ran.
    int startError = 0;
    // Its wait status (waitpid), when it ran.
    int waitStatus = 0;
    // What it wrote on its report channel (ChildFiles::report), at most
    // kMaxChildReport bytes.
    std::string report;
    // The host error that kept the program from following the child to its
    // end (reading its output, waiting for it), when it ran: its output is
    // then cut, its wait status unknown. 0 when none did.
    int followError = 0;
};

// Files the child gets besides its standard streams.
struct ChildFiles {
    // Open descriptors of the program's that the child finds as 3, 4, ...
    // in this order (the program's own stay as they are).
    std::vector<int> handed;
    // One more descriptor after them, the writing end of a pipe whose
    // content the child's end brings back (ChildEnd::report).
    bool report = false;
};

// The first descriptor number the child finds its handed files at.
inline constexpr int kFirstHandedDescriptor = 3;
inline constexpr std::size_t kMaxChildReport = 4096;

// Starts `program` with `argv` (null-terminated, argv[0] the program's name)
// and `environment` (null-terminated), standard input inherited, standard
// output and error on a pipe and `files` handed over; the signals the
// program catches, and SIGXFSZ, are at their defaults in the child, which
// runs in a process group of its own that takes the foreground of
// `signals.terminal()` (unless -1) and is killed when the program ends
// before it (even by SIGKILL), so that no command goes on without it.
// Hands all the output to `output` until the last writer has closed the
// pipe, then reaps the child. When `output` throws, the pipe is closed, the
// child reaped and the exception goes on.
ChildEnd runChild(const std::string& program, const std::vector<char*>& argv,
                  char* const* environment, const ChildFiles& files, ChildOutput& output,
                  CommandSignals& signals);

}  // namespace karvelo
