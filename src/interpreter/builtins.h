// The internal commands of karvelo-command and the running of a whole
// command text.
//
// Every message is one line ended with CR LF: the console that shows it is a
// DOS console, where LF only moves down. File names are resolved with
// resolveFileName against the current folder, like the converter's own file
// operations, so that both act on the same file. Only regular files are read:
// the interpreter never reads its standard input nor waits on a device. Every
// file access goes through the host's FileServices.
#pragma once

#include <cstddef>
#include <string_view>

#include "interpreter/command_text.h"
#include "os/file_services.h"

namespace karvelo {

// Where a command writes: its console output and its error output.
struct CommandStreams {
    int output = 1;
    int error = 2;
};

// Exit statuses of karvelo-command (the converter never looks at them).
inline constexpr int kCommandSucceeded = 0;
inline constexpr int kCommandFailed = 1;

// Bytes read and sent on at a time, so that no file is ever held in memory.
inline constexpr std::size_t kTransferChunk = 1024 * 1024;

// TYPE: writes the file's bytes to `streams.output` up to its end or up to
// (not including) its first Ctrl-Z (0x1A), as DOS's TYPE did. A file that
// cannot be read gives "File not found - NAME", "Path not found - NAME",
// "Access denied - NAME" or the like on `streams.error`, as on DOS. The name
// is resolved under the lenient rules. The bytes go from the file to the
// output inside the host (splice into a pipe, sendfile to a file) where it
// can, and are written otherwise. An output that cannot take them gives
// "Insufficient disk space" or "Write fault" on `streams.error`; the bytes
// before stay sent.
int typeFile(FileServices& host, std::string_view name, const CommandStreams& streams);

// COPY: makes `destination` a byte-for-byte copy of `source` (binary: nothing
// stops at Ctrl-Z, nothing is appended), replacing and truncating an existing
// destination. Reports "        1 File(s) copied" (the count right-aligned in
// nine columns) on success; on failure its message ("File not found - NAME",
// "File cannot be copied onto itself", "Invalid filename", ...) and then
// "        0 File(s) copied". All of it goes to `streams.output`, so that
// discarding the console output discards every message. The source is
// resolved under the lenient rules, the destination under the strict ones;
// a refused destination touches no file.
int copyFile(FileServices& host, std::string_view source, std::string_view destination,
             const CommandStreams& streams);

// Parses and runs one command text: the output redirection is opened (the
// null device for NUL; a file under the strict name rules, created or
// truncated), then the command runs. A text that is not understood gives a
// short message on `streams.error` and kCommandFailed; an empty text does
// nothing and succeeds.
int runCommandText(FileServices& host, std::string_view text, const CommandStreams& streams);

}  // namespace karvelo
