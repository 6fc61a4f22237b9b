// A picture file read as art tools read it: its own bytes, without the SAUCE
// record at its end, the record's comment block and the end-of-file byte
// before them (console/sauce_record.h). The command-line forms read
// pictures so; the dialogue's display command draws the file as DOS drew
// it, up to its first Ctrl-Z.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "console/sauce_record.h"
#include "convert/readable_file.h"
#include "dos/command_execution.h"
#include "os/file_services.h"

namespace karvelo {

// The SAUCE split of the open file `file`, from its last bytes (the file is
// left where it was); a stream is all picture. Raises, for a failed read, the code of opening the
// file with the host's error.
SauceSplit readSauce(FileServices& host, const ReadableFile& file);

// Opens the file named `name` as readReadable() does ("-" standard input,
// a stream taken, and then drawn whole: its end cannot be looked at first)
// and hands its own bytes to `consume`, piece by piece, until they end or `consume` returns
// false; gives the split. Raises the codes of readReadable().
SauceSplit readPictureFile(FileServices& host, std::string_view name,
                           const std::function<bool(std::span<const std::uint8_t>)>& consume);

// A command's console that passes on the first `limit` bytes of the
// command's output and lets the rest go: the display command, which writes
// the whole file, then draws only the picture's own bytes.
class CutCommandOutput final : public CommandConsole {
public:
    CutCommandOutput(CommandConsole& console, std::uint64_t limit)
        : console_(console), left_(limit) {}

    void releaseScreen() override { console_.releaseScreen(); }
    void commandOutput(std::span<const std::uint8_t> bytes) override;
    void reclaimScreen() override { console_.reclaimScreen(); }
    int outputPauseLimit() override { return console_.outputPauseLimit(); }
    void outputPaused() override { console_.outputPaused(); }
    bool handsTerminalOver() override { return console_.handsTerminalOver(); }

private:
    CommandConsole& console_;
    std::uint64_t left_;
};

}  // namespace karvelo
