// The internal commands of karvelo-command and the running of a whole
// command text.
//
// Every message is one line ended with CR LF: the console that shows it is a
// DOS console, where LF only moves down. File names are resolved with
// resolveFileName against the current folder, like the converter's own file
// operations, so that both act on the same file; a name that stands for a
// descriptor handed over (see dos/command_outcome.h) is not opened at all:
// the command works on that descriptor. Only regular files are read, and a
// stream (a pipe) that TYPE is handed: the interpreter never reads its
// standard input nor waits on a device. Every
// file access goes through the host's FileServices.
//
// Each command returns what became of it (CommandReport): code 0 when it did
// its work, else the run-time error code of its failure, the host's error
// behind it and the position of the name at fault; the program's exit
// status is that code.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "dos/command_outcome.h"
#include "interpreter/command_text.h"
#include "os/file_services.h"

namespace karvelo {

// Where a command writes: its console output and its error output.
struct CommandStreams {
    int output = 1;
    int error = 2;
};

// A file name of a command and the descriptor it stands for (-1 when none:
// the name is opened).
struct NamedFile {
    std::string_view name;
    int handle = -1;
};

// Bytes read and sent on at a time, so that no file is ever held in memory.
inline constexpr std::size_t kTransferChunk = 1024 * 1024;

// TYPE: writes the file's bytes to `streams.output` up to its end or up to
// (not including) its first Ctrl-Z (0x1A), as DOS's TYPE did; a handed
// stream is read as it comes, once. A file that
// cannot be read gives "File not found - NAME", "Path not found - NAME",
// "Access denied - NAME" or the like on `streams.error`, as on DOS. The name
// is resolved under the lenient rules. The bytes go from the file to the
// output inside the host (splice into a pipe, sendfile to a file) where it
// can, and are written otherwise. An output that cannot take them gives
// "Insufficient disk space" or "Write fault" on `streams.error`; the bytes
// before stay sent. The failure's code is the converter's for the same host
// error: 53, 76, 75 for a file that cannot be opened or is no regular file,
// 57 for a read fault, 61 for an output that is full.
CommandReport typeFile(FileServices& host, NamedFile file, const CommandStreams& streams);

// COPY: makes `destination` a byte-for-byte copy of `source` (binary: nothing
// stops at Ctrl-Z, nothing is appended), replacing and truncating an existing
// destination. Reports "        1 File(s) copied" (the count right-aligned in
// nine columns) on success; on failure its message ("File not found - NAME",
// "File cannot be copied onto itself", "Invalid filename", ...) and then
// "        0 File(s) copied". All of it goes to `streams.output`, so that
// discarding the console output discards every message. The source is
// resolved under the lenient rules, the destination under the strict ones;
// a refused destination touches no file. A destination that is a regular
// file is emptied and written from its start. The failure's code is the
// converter's for the same host error (61 for a full disk, 57 for a device
// I/O error, ...), 64 for a refused name, 55 for a copy onto itself.
CommandReport copyFile(FileServices& host, NamedFile source, NamedFile destination,
                       const CommandStreams& streams);

// Parses and runs one command text: the output redirection is opened (the
// null device for NUL; a file under the strict name rules, created or
// truncated), then the command runs, its k-th file name standing for
// `handed[k]` where there is one. A text that is not understood gives a
// short message on `streams.error` and code 5; an empty text does nothing
// and succeeds.
CommandReport runCommandText(FileServices& host, std::string_view text,
                             const CommandStreams& streams, std::span<const int> handed = {});

}  // namespace karvelo
