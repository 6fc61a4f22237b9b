#include "image/cell_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/image_library_calls.h"
#include "image/vga_palette.h"

namespace karvelo {

namespace {

// How the image data is compressed, chosen on the pictures of a corpus of
// real art and on a 2 MB picture drawn by --png
// (bench/image_side_by_side_bench): unfiltered rows come out smallest at
// every level, a seventh smaller than with the best filter or with the
// encoder choosing one row by row. zlib's level 7 makes the files a
// twentieth smaller than its default level 6 for a tenth more time, and
// keeps within half the peer's time up to the tallest pictures of the
// corpus (some 3,000 rows of cells); past kTallImageRows rows its time
// grows to three quarters of the peer's, and level 6 with a 2 KiB window
// and a memory level of 6 takes three fifths of level 7's time for files a
// thirtieth larger, still no larger than the peer's (a wider window or more
// memory is slower and hardly smaller, level 5 and below are larger than
// the peer's).
struct Compression {
    int level;
    int windowBits;
    int memoryLevel;
};
constexpr int kTallImageRows = 4096;
constexpr Compression kCompression{7, 15, 8};
constexpr Compression kTallCompression{6, 11, 6};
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

// The image's palette: its colours in order, and the index of each of the
// 32 there (kAbsent for those it lacks).
constexpr std::uint8_t kAbsent = 0x80;

struct Palette {
    std::array<std::uint8_t, kImageColours> index{};
    int entries = 0;
    int bitDepth = 8;
};

Palette paletteOf(const ImageColours& colours) {
    Palette palette;
    palette.index.fill(kAbsent);
    for (std::size_t colour = 0; colour < kImageColours; ++colour) {
        if (colours[colour]) palette.index[colour] = static_cast<std::uint8_t>(palette.entries++);
    }
    palette.bitDepth = palette.entries <= 2    ? 1
                       : palette.entries <= 4  ? 2
                       : palette.entries <= 16 ? 4
                                               : 8;
    return palette;
}

int foregroundOf(const ImageCell& cell) {
    return (cell.attribute & 0x0F) + (cell.dimmed ? kDimmedColours : 0);
}
int backgroundOf(const ImageCell& cell) {
    return ((cell.attribute >> 4) & 0x07) + (cell.dimmed ? kDimmedColours : 0);
}

// Draws one row of cells into `pixels`: kCellHeight pixel rows, each
// `cells.size()` x the font's width palette indices, one a byte.
void drawCellRow(const CellFont& font, const Palette& palette, std::span<const ImageCell> cells,
                 std::span<std::uint8_t> pixels) {
    const bool nine = font.width == CellWidth::Nine;
    const std::size_t across = static_cast<std::size_t>(dotsAcross(font.width));
    const std::size_t stride = cells.size() * across;
    std::uint8_t* out = pixels.data();
    for (const ImageCell& cell : cells) {
        const std::uint8_t foreground = palette.index[static_cast<std::size_t>(foregroundOf(cell))];
        const std::uint8_t background = palette.index[static_cast<std::size_t>(backgroundOf(cell))];
        const std::uint64_t fore = foreground * kEveryByte;
        const std::uint64_t back = background * kEveryByte;
        const auto& glyph = font.glyphs[cell.character];
        const bool repeats = nine && ninthDotRepeats(cell.character);
        std::uint8_t* row = out;
        for (int y = 0; y < kCellHeight; ++y, row += stride) {
            const std::uint8_t dots = glyph[static_cast<std::size_t>(y)];
            const std::uint64_t mask = kDotMasks[dots];
            const std::uint64_t eight = (mask & fore) | (~mask & back);
            std::memcpy(row, &eight, sizeof eight);
            if (nine) row[8] = repeats && (dots & 1) != 0 ? foreground : background;
        }
        out += across;
    }
}

// Packs a row of pixels, one a byte, `Depth` bits each into `packed`, the
// leftmost in the high bits; returns every pixel's bits or'ed together, so
// that kAbsent shows.
template <int Depth>
std::uint8_t packRow(std::span<const std::uint8_t> pixels, std::uint8_t* packed) {
    std::uint8_t seen = 0;
    for (const std::uint8_t pixel : pixels) seen |= pixel;
    if constexpr (Depth == 8) {
        std::memcpy(packed, pixels.data(), pixels.size());
    } else {
        constexpr std::size_t kPerByte = 8 / Depth;
        const std::size_t whole = pixels.size() / kPerByte;
        const std::uint8_t* from = pixels.data();
        for (std::size_t i = 0; i < whole; ++i, from += kPerByte) {
            unsigned byte = 0;
            for (std::size_t k = 0; k < kPerByte; ++k) byte = byte << Depth | from[k];
            packed[i] = static_cast<std::uint8_t>(byte);
        }
        if (const std::size_t left = pixels.size() - whole * kPerByte; left != 0) {
            unsigned byte = 0;
            for (std::size_t k = 0; k < kPerByte; ++k)
                byte = byte << Depth | (k < left ? from[k] : 0);
            packed[whole] = static_cast<std::uint8_t>(byte);
        }
    }
    return seen;
}

std::uint8_t packRow(int depth, std::span<const std::uint8_t> pixels, std::uint8_t* packed) {
    switch (depth) {
        case 1: return packRow<1>(pixels, packed);
        case 2: return packRow<2>(pixels, packed);
        case 4: return packRow<4>(pixels, packed);
        default: return packRow<8>(pixels, packed);
    }
}

}  // namespace

ShownColours::ShownColours(const CellFont& font) {
    const bool nine = font.width == CellWidth::Nine;
    for (std::size_t c = 0; c < 256; ++c) {
        for (const std::uint8_t dots : font.glyphs[c]) {
            if (dots != 0) dotted_.set(c);
            if (dots != 0xFF) gapped_.set(c);
        }
        if (nine && !ninthDotRepeats(static_cast<std::uint8_t>(c))) gapped_.set(c);
    }
}

void ShownColours::add(std::span<const ImageCell> cells) {
    for (const ImageCell& cell : cells) {
        if (dotted_[cell.character]) colours_.set(static_cast<std::size_t>(foregroundOf(cell)));
        if (gapped_[cell.character]) colours_.set(static_cast<std::size_t>(backgroundOf(cell)));
    }
}

ImageStatus writeCellImage(const ImageLibraries& libraries, const CellFont& font, int columns,
                           int rows, const ImageColours& colours,
                           const std::function<std::span<const ImageCell>(int row)>& rowAt,
                           const ImageSink& sink) {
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
    const Palette palette = paletteOf(colours);
    header.bit_depth = static_cast<std::uint8_t>(palette.bitDepth);
    header.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_plte entries{};
    entries.n_entries = static_cast<std::uint32_t>(std::max(palette.entries, 1));
    for (std::size_t i = 0; i < kImageColours; ++i) {
        if (palette.index[i] == kAbsent) continue;
        const Rgb base = kVgaPalette[i % kDimmedColours];
        const Rgb colour = i < kDimmedColours ? base : dimmed(base);
        entries.entries[palette.index[i]] = {colour.red, colour.green, colour.blue, 0};
    }

    std::vector<std::uint8_t> pixels(width * kCellHeight);
    std::vector<std::uint8_t> packed(width);
    const std::size_t packedWidth = (width * static_cast<std::size_t>(palette.bitDepth) + 7) / 8;
    int status = spng.setStream(png, writeToSink, &output);
    if (status == 0) status = spng.setHeader(png, &header);
    if (status == 0) status = spng.setPalette(png, &entries);
    if (status == 0) status = spng.setOption(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    const Compression& compression = rows > kTallImageRows ? kTallCompression : kCompression;
    if (status == 0) status = spng.setOption(png, SPNG_IMG_COMPRESSION_LEVEL, compression.level);
    if (status == 0) status = spng.setOption(png, SPNG_IMG_WINDOW_BITS, compression.windowBits);
    if (status == 0) status = spng.setOption(png, SPNG_IMG_MEM_LEVEL, compression.memoryLevel);
    if (status == 0) {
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
            padded.resize(static_cast<std::size_t>(columns));
        }
        drawCellRow(font, palette, padded.empty() ? cells : std::span<const ImageCell>(padded),
                    pixels);
        for (int y = 0; y < kCellHeight && status == 0; ++y) {
            const std::span<const std::uint8_t> line(
                pixels.data() + static_cast<std::size_t>(y) * width, width);
            if ((packRow(palette.bitDepth, line, packed.data()) & kAbsent) != 0) {
                return {0, "a cell shows a colour that is not in the image's palette"};
            }
            status = spng.encodeRow(png, packed.data(), packedWidth);
        }
    }
    if (status == SPNG_EOI) status = 0;
    if (status == 0) output.flush();
    if (output.hostError != 0) return {output.hostError, {}};
    if (status != 0) return {0, spng.errorText(status)};
    return {};
}

}  // namespace karvelo
