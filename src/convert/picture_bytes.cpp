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
    // A stream's end is not there to be read before its bytes are drawn:
    // it is drawn whole, as DOS drew it.
    if (file.status().kind != FileKind::Regular) {
        SauceSplit whole;
        whole.pictureBytes = UINT64_MAX;
        return whole;
    }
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

SauceSplit readPictureFile(FileServices& host, std::string_view name,
                           const std::function<bool(std::span<const std::uint8_t>)>& consume) {
    const ReadableFile file = openPictureReadable(host, name);
    const SauceSplit split = readSauce(host, file);
    std::uint64_t left = split.pictureBytes;
    const int error = readOpenFile(host, file.handle(), [&](std::span<const std::uint8_t> piece) {
        const std::size_t own =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left));
        left -= own;
        return (own == 0 || consume(piece.first(own))) && left > 0;
    });
    if (error != 0) raiseReadFailure(error);
    return split;
}

void CutCommandOutput::commandOutput(std::span<const std::uint8_t> bytes) {
    const auto passed = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left_));
    left_ -= passed;
    if (passed > 0) console_.commandOutput(bytes.first(passed));
}

}  // namespace karvelo
