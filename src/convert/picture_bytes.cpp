/*
 * Separates a picture's own bytes from a SAUCE record at the end of the input. For a regular file,
 * readPictureFile() gets the split from readSauce() first and then counts the picture's bytes down
 * as it reads. For a stream it feeds a SauceTail, which withholds the newest bytes until end() can
 * split them. CutCommandOutput does the same to a command's output on its way to the console: a
 * countdown where the limit is known, a SauceTail where it is not.
 */
#include "convert/picture_bytes.h"

#include <algorithm>
#include <vector>

#include "dos/host_errors.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

[[noreturn]] void raiseReadFailure(int error) {
    raiseHostError(mapHostError(FileCall::Open, error).code, error);
}

}  // namespace

SauceSplit readSauce(FileServices& host, const ReadableFile& file) {
    // A stream's end is not there to be read before its bytes are drawn.
    if (file.status().kind != FileKind::Regular) {
        SauceSplit whole;
        whole.pictureBytes = UINT64_MAX;
        return whole;
    }
    // A negative size counts as 0, since the subtraction below is unsigned; a file shorter than
    // kMostSauceBytes is read from offset 0.
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(file.status().size, 0));
    const auto from = size - std::min<std::uint64_t>(size, kMostSauceBytes);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
    std::size_t got = 0;
    while (got < tail.size()) {
        const HostResult read = host.read(file.handle(), static_cast<std::int64_t>(from + got),
                                          std::span(tail).subspan(got));
        if (!read.ok()) raiseReadFailure(read.error);
        // A file cut short since its size was taken ends where it ends.
        if (read.value == 0) break;
        got += static_cast<std::size_t>(read.value);
    }
    return splitSauce(std::span(tail).first(got), from + got);
}

void SauceTail::pass(std::span<const std::uint8_t> bytes) {
    if (passing_ && !bytes.empty()) passing_ = pass_(bytes);
}

void SauceTail::take(std::span<const std::uint8_t> bytes) {
    taken_ += bytes.size();
    if (held_.size() + bytes.size() <= kMostSauceBytes) {
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        return;
    }
    // If the limit were 10, 8 bytes held and 5 arriving would give out = 3: three held bytes go
    // and ten stay. With 25 arriving, out = 23: the 8 held go, then the first 15 new ones. Held
    // bytes go first to keep the stream's order.
    const std::size_t out = held_.size() + bytes.size() - kMostSauceBytes;
    const std::size_t fromHeld = std::min(out, held_.size());
    pass(std::span(held_).first(fromHeld));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(fromHeld));
    pass(bytes.first(out - fromHeld));
    const std::span<const std::uint8_t> kept = bytes.subspan(out - fromHeld);
    held_.insert(held_.end(), kept.begin(), kept.end());
}

SauceSplit SauceTail::end() {
    if (split_) return *split_;
    split_ = splitSauce(held_, taken_);
    const std::uint64_t before = taken_ - held_.size();
    // The bytes before the held ones have already gone, so max() keeps the subtraction from
    // wrapping when the picture ends earlier. With 100 taken, 10 held and a picture of 94, before
    // is 90 and 4 more go.
    const std::uint64_t own = std::max(split_->pictureBytes, before) - before;
    pass(std::span(held_).first(static_cast<std::size_t>(own)));
    held_.clear();
    return *split_;
}

SauceSplit readPictureFile(
    FileServices& host, std::string_view name,
    const std::function<PictureConsumed(std::span<const std::uint8_t>)>& consume) {
    const ReadableFile file = openPictureReadable(host, name);
    if (file.status().kind == FileKind::Regular) {
        const SauceSplit split = readSauce(host, file);
        std::uint64_t left = split.pictureBytes;
        const int error =
            readOpenFile(host, file.handle(), [&](std::span<const std::uint8_t> piece) {
                const std::size_t own =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left));
                left -= own;
                // An empty picture gives own = 0 and consume is not called; left at 0 ends the
                // reading ahead of the record.
                return (own == 0 || consume(piece.first(own)) == PictureConsumed::More) && left > 0;
            });
        if (error != 0) raiseReadFailure(error);
        return split;
    }
    bool stopped = false;
    std::uint64_t passed = 0;
    SauceTail tail([&](std::span<const std::uint8_t> piece) {
        passed += piece.size();
        const PictureConsumed asked = consume(piece);
        // Ended also returns false below, which ends the passing, but it leaves stopped unset, so
        // the stream is still read to its end.
        stopped = asked == PictureConsumed::Stop;
        return asked == PictureConsumed::More;
    });
    const int error = readOpenFile(host, file.handle(), [&](std::span<const std::uint8_t> piece) {
        tail.take(piece);
        return !stopped;
    });
    if (error != 0) raiseReadFailure(error);
    if (stopped) {
        SauceSplit split;
        split.pictureBytes = passed;
        return split;
    }
    return tail.end();
}

CutCommandOutput::CutCommandOutput(CommandConsole& console, std::optional<std::uint64_t> limit)
    : console_(console) {
    if (limit) {
        left_ = *limit;
        return;
    }
    tail_.emplace([this](std::span<const std::uint8_t> bytes) {
        console_.commandOutput(bytes);
        return true;
    });
}

void CutCommandOutput::commandOutput(std::span<const std::uint8_t> bytes) {
    if (tail_) {
        tail_->take(bytes);
        return;
    }
    const auto passed = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left_));
    left_ -= passed;
    if (passed > 0) console_.commandOutput(bytes.first(passed));
}

void CutCommandOutput::reclaimScreen() {
    if (tail_) {
        try {
            // The held bytes are drawn through console_, so this comes before the screen is
            // reclaimed, which happens even when the drawing throws.
            tail_->end();
        } catch (...) {
            console_.reclaimScreen();
            throw;
        }
    }
    console_.reclaimScreen();
}

}  // namespace karvelo
