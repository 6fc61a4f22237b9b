// A picture file read as art tools read it: its own bytes, without the SAUCE
// record at its end, the record's comment block and the end-of-file byte
// before them (console/sauce_record.h). The command-line forms read
// pictures so; the dialogue's display command draws the file as DOS drew
// it, up to its first Ctrl-Z.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "console/sauce_record.h"
#include "convert/readable_file.h"
#include "dos/command_execution.h"
#include "os/file_services.h"

namespace karvelo {

// The SAUCE split of the open regular file `file`, from its last bytes (the
// file is left where it was); a stream, whose end cannot be read first, is
// all picture here (SauceTail splits it as it comes). Raises, for a failed
// read, the code of opening the file with the host's error.
SauceSplit readSauce(FileServices& host, const ReadableFile& file);

// The bytes of a stream passed on as they come but for its last
// kMostSauceBytes, which are held back: only at the stream's end is it
// known which of them are the picture's. end() then splits them as
// splitSauce() splits a file of that many bytes and passes on the
// picture's part, so that the bytes passed on are those a regular file of
// the same bytes gives as its picture, in order.
class SauceTail {
public:
    // `pass` takes the bytes passed on and returns false once it wants no
    // more; the bytes are still taken then, for the record at the end.
    explicit SauceTail(std::function<bool(std::span<const std::uint8_t>)> pass)
        : pass_(std::move(pass)) {}

    // Takes the stream's next bytes.
    void take(std::span<const std::uint8_t> bytes);
    // The stream ended: passes on the picture's part of the bytes held back
    // and gives the split of all the bytes taken (once; later calls give
    // the same split and pass on nothing).
    SauceSplit end();
    // Whether `pass` still wants bytes.
    bool passing() const { return passing_; }

private:
    void pass(std::span<const std::uint8_t> bytes);

    std::function<bool(std::span<const std::uint8_t>)> pass_;
    std::vector<std::uint8_t> held_;
    std::uint64_t taken_ = 0;
    bool passing_ = true;
    std::optional<SauceSplit> split_;
};

// What a consumer of a picture's bytes asks for after a piece.
enum class PictureConsumed : std::uint8_t {
    More,   // the next bytes
    Ended,  // none: the picture ended here (a stream is read on to its end
            // for the record there)
    Stop,   // none, and no more reading
};

// Opens the file named `name` as readReadable() does ("-" standard input,
// a stream taken) and hands its own bytes to `consume`, piece by piece and
// in order, until they end or `consume` asks for no more; gives the split.
// A regular file's record is read from its end first; a stream's bytes are
// passed through a SauceTail, and the stream is read to its end unless
// `consume` asks to stop (the split then holds no record). Raises the
// codes of readReadable().
SauceSplit readPictureFile(
    FileServices& host, std::string_view name,
    const std::function<PictureConsumed(std::span<const std::uint8_t>)>& consume);

// A command's console that passes on the first `limit` bytes of the
// command's output and lets the rest go: the display command, which writes
// the whole file, then draws only the picture's own bytes. Without a limit
// (a stream, whose own bytes are known only at its end) the output goes
// through a SauceTail, ended before the screen is reclaimed: the display
// command stops at the stream's first Ctrl-Z, so a record hidden by a 1Ah
// never reaches it.
class CutCommandOutput final : public CommandConsole {
public:
    CutCommandOutput(CommandConsole& console, std::optional<std::uint64_t> limit);

    void releaseScreen() override { console_.releaseScreen(); }
    void commandOutput(std::span<const std::uint8_t> bytes) override;
    void reclaimScreen() override;
    int outputPauseLimit() override { return console_.outputPauseLimit(); }
    void outputPaused() override { console_.outputPaused(); }
    bool handsTerminalOver() override { return console_.handsTerminalOver(); }

private:
    CommandConsole& console_;
    std::uint64_t left_ = 0;
    std::optional<SauceTail> tail_;
};

}  // namespace karvelo
