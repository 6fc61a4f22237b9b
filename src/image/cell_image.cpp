/*
 * Draws cells as palette indices and streams them out as an indexed PNG. writeCellImage sets up
 * the encoder, then for each cell row fetches the cells, has drawCellRow fill a reused pixel
 * buffer and passes its 16 pixel rows to libspng. The encoder's bytes come back through
 * writeToSink, which gathers them in Output and hands them to the caller's sink in larger pieces.
 * A sink error is kept in Output and takes precedence over the encoder's status.
 */
#include "image/cell_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "image/image_library_calls.h"
#include "image/vga_palette.h"

namespace karvelo {

namespace {

// The zlib level of the image data: on a tall picture level 3 is as fast as
// levels 1 and 2 and a third smaller than level 1; the default (6) is three
// times slower for a quarter less (bench/cell_image_bench).
constexpr int kCompressionLevel = 3;
// The encoder's output is gathered into pieces of this size for the sink.
constexpr std::size_t kSinkPiece = 64 * 1024;

// For each row of 8 dots, the 8 pixels as a mask: 0xFF where the dot is
// set, the leftmost dot (bit 7) in the pixel with the lowest address.
constexpr std::array<std::uint64_t, 256> kDotMasks = [] {
    // Building the bytes in memory order and then casting them keeps the leftmost pixel at the
    // lowest address on any byte order. Dots 0x81 set the first and last bytes to 0xFF and leave
    // the six between at 0.
    std::array<std::uint64_t, 256> masks{};
    for (int dots = 0; dots < 256; ++dots) {
        std::array<std::uint8_t, 8> pixels{};
        for (int x = 0; x < 8; ++x) pixels[x] = ((dots >> (7 - x)) & 1) != 0 ? 0xFF : 0x00;
        masks[static_cast<std::size_t>(dots)] = std::bit_cast<std::uint64_t>(pixels);
    }
    return masks;
}();

// Multiplying a byte by this copies it into all eight bytes: 0x1E becomes 0x1E1E1E1E1E1E1E1E. No
// carry arises, as the factor is below 256.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// Collects encoded bytes for the sink. The first host error sticks: after it flush calls the sink
// no more and drops what is pending.
struct Output {
    const ImageSink& sink;
    std::vector<std::uint8_t> pending;
    int hostError = 0;

    bool flush() {
        if (hostError == 0 && !pending.empty()) hostError = sink(pending);
        pending.clear();
        return hostError == 0;
    }
};

// The stream callback of libspng. With nothing pending, 70000 bytes go out as one piece of 65536,
// and 4464 stay for later. A full buffer is flushed at once, so `room` is above 0 at each pass and
// the loop always advances. The error code returned makes the encoder stop.
int writeToSink(spng_ctx*, void* user, void* bytes, std::size_t length) {
    auto& out = *static_cast<Output*>(user);
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (length > 0) {
        const std::size_t room = kSinkPiece - out.pending.size();
        const std::size_t taken = std::min(room, length);
        out.pending.insert(out.pending.end(), from, from + taken);
        from += taken;
        length -= taken;
        if (out.pending.size() == kSinkPiece && !out.flush()) return SPNG_IO_ERROR;
    }
    return 0;
}

}  // namespace

// Goes cell by cell, writing each from top to bottom: `row` moves down by a whole pixel row, `out`
// right by one cell. `pixels` must hold at least cells x width x 16 bytes, as nothing here checks
// it.
void drawCellRow(const CellFont& font, std::span<const ImageCell> cells,
                 std::span<std::uint8_t> pixels) {
    const bool nine = font.width == CellWidth::Nine;
    const std::size_t across = static_cast<std::size_t>(dotsAcross(font.width));
    const std::size_t stride = cells.size() * across;
    std::uint8_t* out = pixels.data();
    for (const ImageCell& cell : cells) {
        const int shift = cell.dimmed ? kDimmedColours : 0;
        // Attribute 0x1E gives foreground 14 and background 1, or 30 and 17 when dimmed. The mask
        // 0x07 drops the blink bit, so 0x9E gives the same colours.
        const auto foreground = static_cast<std::uint8_t>((cell.attribute & 0x0F) + shift);
        const auto background = static_cast<std::uint8_t>(((cell.attribute >> 4) & 0x07) + shift);
        const std::uint64_t fore = foreground * kEveryByte;
        const std::uint64_t back = background * kEveryByte;
        const auto& glyph = font.glyphs[cell.character];
        const bool repeats = nine && ninthDotRepeats(cell.character);
        std::uint8_t* row = out;
        for (int y = 0; y < kCellHeight; ++y, row += stride) {
            const std::uint8_t dots = glyph[static_cast<std::size_t>(y)];
            const std::uint64_t mask = kDotMasks[dots];
            // Picks the foreground where the mask is 0xFF and the background elsewhere, eight
            // pixels at a time.
            const std::uint64_t eight = (mask & fore) | (~mask & back);
            // A 9-dot cell may start at any address, so the eight bytes are copied rather than
            // stored through a 64-bit pointer.
            std::memcpy(row, &eight, sizeof eight);
            if (nine) row[8] = repeats && (dots & 1) != 0 ? foreground : background;
        }
        out += across;
    }
}

ImageStatus writeCellImage(const ImageLibraries& libraries, const CellFont& font, int columns,
                           int rows,
                           const std::function<std::span<const ImageCell>(int row)>& rowAt,
                           const ImageSink& sink) {
    // These limits keep the int products below from overflowing: the most rows, 134217727, times
    // 16 is 2147483632, just under 2^31. Dividing the column limit by the cell width avoids a
    // multiplication that could itself overflow.
    if (columns < 1 || rows < 1 || rows > kMostCellRows ||
        columns > kMostCellRows / dotsAcross(font.width)) {
        return {0, "an image of " + std::to_string(columns) + " x " + std::to_string(rows) +
                       " cells cannot be made"};
    }
    const ImageLibraryCalls& spng = libraries.calls();
    const std::unique_ptr<spng_ctx, decltype(spng.freeContext)> context(
        spng.newContext(SPNG_CTX_ENCODER), spng.freeContext);
    if (!context) return {0, "out of memory"};
    spng_ctx* png = context.get();
    Output output{sink, {}, 0};
    output.pending.reserve(kSinkPiece);

    const std::size_t width = static_cast<std::size_t>(columns * dotsAcross(font.width));
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(rows * kCellHeight);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_plte palette{};
    palette.n_entries = kImageColours;
    for (int i = 0; i < kImageColours; ++i) {
        // Entry 20 is colour 4 at half brightness, matching the shift of 16 that drawCellRow adds.
        const Rgb base = kVgaPalette[static_cast<std::size_t>(i % kDimmedColours)];
        const Rgb colour = i < kDimmedColours ? base : dimmed(base);
        palette.entries[i] = {colour.red, colour.green, colour.blue, 0};
    }

    std::vector<std::uint8_t> pixels(width * kCellHeight);
    // The encoder keeps the address of `output`, which must therefore outlive the encoding. From
    // here a nonzero status skips every later step.
    int status = spng.setStream(png, writeToSink, &output);
    if (status == 0) status = spng.setHeader(png, &header);
    if (status == 0) status = spng.setPalette(png, &palette);
    // Neighbouring palette indices are not close in value as colour samples are, so PNG's filters
    // would seldom help.
    if (status == 0) status = spng.setOption(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    if (status == 0) status = spng.setOption(png, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
    if (status == 0) {
        // Progressive mode writes no pixels yet, they follow row by row; the finalize flag has the
        // file's end written after the last row.
        status = spng.encodeImage(png, nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    }
    for (int row = 0; row < rows && status == 0; ++row) {
        const std::span<const ImageCell> cells = rowAt(row);
        std::vector<ImageCell> padded;
        if (cells.size() != static_cast<std::size_t>(columns)) {
            // A short row is blank to the right; a long one is cut.
            padded.assign(cells.begin(),
                          cells.begin() + std::min<std::ptrdiff_t>(
                                              static_cast<std::ptrdiff_t>(cells.size()), columns));
            // The added cells are default ones: a space with attribute 0x07, not dimmed.
            padded.resize(static_cast<std::size_t>(columns));
        }
        // `padded` is empty only when the row already had the right length, since `columns` is at
        // least 1; even an empty row gets padded.
        drawCellRow(font, padded.empty() ? cells : std::span<const ImageCell>(padded), pixels);
        for (int y = 0; y < kCellHeight && status == 0; ++y) {
            status =
                spng.encodeRow(png, pixels.data() + static_cast<std::size_t>(y) * width, width);
        }
    }
    // libspng answers the last row with SPNG_EOI, which here means success.
    if (status == SPNG_EOI) status = 0;
    // The last piece is usually shorter than kSinkPiece, so writeToSink has not sent it yet. A
    // failure here shows in hostError, checked next.
    if (status == 0) output.flush();
    if (output.hostError != 0) return {output.hostError, {}};
    if (status != 0) return {0, spng.errorText(status)};
    return {};
}

}  // namespace karvelo
