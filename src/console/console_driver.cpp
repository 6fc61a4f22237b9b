#include "console/console_driver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "console/ansi_parser.h"
#include "console/byte_blocks.h"
#include "console/control_codes.h"
#include "console/sequence_cache.h"

namespace karvelo {

namespace {

constexpr std::uint8_t kVideoModeAttribute = 0x07;
constexpr std::array<std::uint8_t, 8> kTabSpaces{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (blue in bit 0, red in bit 2).
constexpr std::array<std::uint8_t, 8> kPcColour{0, 4, 2, 6, 1, 5, 3, 7};

// Each SGR code as the ANSI.SYS pair ATTR := (ATTR AND mask) OR value. Bold
// and blink are only ever set, never cleared but by 0; 4 is blue text and 7
// black on grey keeping bold and blink, as DOS had them. Codes not listed
// leave ATTR alone.
struct Rendition {
    std::uint8_t mask = 0xFF;
    std::uint8_t value = 0x00;
};

constexpr std::array<Rendition, 256> makeRenditions() {
    std::array<Rendition, 256> table{};
    table[0] = {0x00, 0x07};
    table[1] = {0xFF, 0x08};
    table[4] = {0xF8, 0x01};
    table[5] = {0xFF, 0x80};
    table[7] = {0xF8, 0x70};
    table[8] = {0x88, 0x00};
    for (int colour = 0; colour < 8; ++colour) {
        table[30 + colour] = {0xF8, kPcColour[colour]};
        table[40 + colour] = {0x8F, static_cast<std::uint8_t>(kPcColour[colour] << 4)};
    }
    return table;
}

constexpr std::array<Rendition, 256> kRenditions = makeRenditions();

bool isVideoMode(int mode) {
    return (mode >= 0 && mode <= 6) || (mode >= 13 && mode <= 19);
}

// The kernel's carriage-position counter after `bytes`: CR zeroes it, BS
// steps it back, every byte from 20h up except 7Fh advances it; it is one
// byte wide, so the sum is kept modulo 256.
std::uint8_t advanceCarriage(std::uint8_t counter, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* from = bytes.data();
    const std::uint8_t* const end = from + bytes.size();
    if (bytes.empty()) return counter;
    if (const void* cr = memrchr(from, '\r', bytes.size())) {
        counter = 0;
        from = static_cast<const std::uint8_t*>(cr) + 1;
    }
    for (; from != end; ++from) {
        const std::uint8_t c = *from;
        counter = static_cast<std::uint8_t>(counter + (c >= 0x20 && c != 0x7F) - (c == 0x08));
    }
    return counter;
}

// ---------------------------------------------------------------------------
// The fast path: why it draws what the parser would
//
// While the parser is idle and more than kTail (80) bytes of a write remain,
// the bytes do not go through the parser one by one. A window of up to 64
// blocks of 64 bytes is classified first (byte_blocks::classifyWindow): a
// stop bit for every byte below 20h, a start bit for every ESC followed by
// '[', and a final bit for the first byte that is not 30h-3Fh from two bytes
// after each ESC [ (one addition carries through the parameter bytes, on
// from one block into the next). Then the set stop and final bits are walked
// in order, with no search between them:
// - the bytes between two positions are glyphs, stored straight into the
//   row's cells; a final met as text (its ESC [ was drawn) is one of them;
// - a stop is CR, LF, BS or BEL, acted on as the parser would hand it over;
//   ESC; or any other byte below 20h, which is drawn with the next run;
// - after an ESC [ the next position is its sequence's final (every byte
//   between is a parameter byte, or that byte would be a position), and the
//   sequence's effect comes from the sequence cache.
//
// What goes back to the parser: the fast path stops at an ESC it cannot
// carry out and the parser takes that escape whole, and the walk then goes
// on in the same window. That is an ESC not followed by '['; a sequence of
// more than 16 bytes after ESC [ (longer than a key), or whose final lies
// beyond the window; a sequence holding ':', '<' or '>' (30h-3Fh for the
// classifier, but the parser ends the sequence there) or ended by a quote,
// which opens a quoted string: the cache marks both "Parser". And the last
// 80 bytes of every write, so that no 16-byte load (a key, a block of
// glyphs) reads past its end.
//
// Why a cached sequence needs no length in its key: the key is the bytes
// after ESC [ up to and including the final, padded with zeros to 16. Every
// one of them but the last is 30h-3Fh, the last is not (that is where the
// classifier put the final), so the first byte outside 30h-3Fh ends the key,
// and keys of different lengths differ in their bytes, a NUL final included.
// The classifier is what makes it hold: a final it failed to mark would take
// the walk on to the next stop, and "40m" followed by a NUL would read as
// the key of "40m" (the tests place sequences so, at every position of a
// block).
//
// The slack cells: a block store writes 16 cells whatever the length of the
// run, storing back the cells past the run as it read them. A run that fits
// on its row ends before column 80 (an empty one may stand at column 80),
// so a store touches up to 15 cells after the row's 80: the first cells of
// the row stored after it in the screen's ring, or the TextScreen::kRowSlack
// cells after the last one. They are read and stored back within one call,
// so what they hold is unchanged.
// ---------------------------------------------------------------------------

// What a complete sequence does, worked out once from its bytes and kept in
// the sequence cache. Most sequences of a picture are "uniform": ATTR :=
// (ATTR AND mask) OR value, and each cursor coordinate := (coordinate AND
// keep) + step, kept on the screen; SGR, the cursor moves and positions and
// the ignored commands are all of that form, applied with no branch on which
// they are. (A separate branch for SGR alone saves its cursor arithmetic but
// is taken or not at random where colour changes and cursor moves mix, and
// the mispredictions cost more than the arithmetic.) The rest are carried
// out by the command they name, or are a final byte to draw. "Parser" marks
// the bytes of a sequence the fast path leaves to the parser: one ended
// early by ':', '<' or '>' (which the first stage counts among the parameter
// bytes), or one opening a quoted string.
struct Effect {
    enum class Kind : std::uint8_t { Uniform, Command, Draw, Parser };
    Kind kind = Kind::Uniform;
    Rendition rendition{};
    std::int16_t keepColumn = -1;  // all ones, or 0 for a new position
    std::int16_t keepRow = -1;
    std::int16_t columnStep = 0;
    std::int16_t rowStep = 0;
    std::uint8_t final = 0;
    // A command's first two parameters, as the parser holds them.
    std::uint8_t firstParameter = 0;
    std::uint8_t secondParameter = 0;
};

// Collects the event of one complete sequence from the parser.
struct SequenceCapture {
    void text(std::span<const std::uint8_t> run) {
        effect.kind = Effect::Kind::Draw;
        effect.final = run.front();
    }
    void control(std::uint8_t code) {
        effect.kind = Effect::Kind::Draw;
        effect.final = code;
    }
    void sequence(std::uint8_t final, const AnsiParser& parameters);

    Effect effect{};
};

Rendition composedRendition(const AnsiParser& parameters) {
    Rendition composed{};
    const int count = parameters.parameterCount();
    for (int i = 0; i < count; ++i) {
        const Rendition& code = kRenditions[parameters.parameter(i)];
        composed.mask = static_cast<std::uint8_t>(composed.mask & code.mask);
        composed.value = static_cast<std::uint8_t>((composed.value & code.mask) | code.value);
    }
    return composed;
}

void SequenceCapture::sequence(std::uint8_t final, const AnsiParser& parameters) {
    const int first = parameters.parameter(0);
    const auto n = static_cast<std::int16_t>(first == 0 ? 1 : first);
    effect = {};
    switch (final) {
        case 'm': effect.rendition = composedRendition(parameters); return;
        case 'A': effect.rowStep = static_cast<std::int16_t>(-n); return;
        case 'B': effect.rowStep = n; return;
        case 'C': effect.columnStep = n; return;
        case 'D': effect.columnStep = static_cast<std::int16_t>(-n); return;
        case 'H':
        case 'f': {
            // A row past 25 drops the whole sequence (DOS).
            if (n > kScreenRows) return;
            const int second = parameters.parameter(1);
            effect.keepRow = 0;
            effect.keepColumn = 0;
            effect.rowStep = n;
            effect.columnStep = static_cast<std::int16_t>(second == 0 ? 1 : second);
            return;
        }
        case 'h':
        case 'l':
            if (first != 7 && !isVideoMode(first)) return;
            break;
        case 'n':
        case 'R':
        case 'p':
        case 'q': return;
        default: break;
    }
    effect.kind = Effect::Kind::Command;
    effect.final = final;
    effect.firstParameter = static_cast<std::uint8_t>(first);
    effect.secondParameter = parameters.parameter(1);
}

bool isParameterByte(std::uint8_t b) {
    return (b >= '0' && b <= '9') || b == ';' || b == '=' || b == '?';
}

// The effect of the sequence whose bytes after ESC [ are the `length` at
// `bytes`, the last one its final, as the parser carries it out.
Effect effectOf(const std::uint8_t* bytes, int length) {
    const std::uint8_t last = bytes[length - 1];
    if (!std::all_of(bytes, bytes + length - 1, isParameterByte) || last == '"' || last == '\'') {
        Effect leave;
        leave.kind = Effect::Kind::Parser;
        return leave;
    }
    static constexpr std::array<std::uint8_t, 2> kIntroducer{kEscape, '['};
    AnsiParser parser;
    SequenceCapture capture;
    parser.parse(std::span(kIntroducer), capture);
    parser.parse(std::span(bytes, static_cast<std::size_t>(length)), capture);
    return capture.effect;
}

// The effect of a sequence depends on its bytes alone, so one cache serves
// every driver of a thread, and making a driver costs nothing. It is found
// again on each write: a driver written to from another thread than the one
// that made it uses that thread's cache.
using EffectCache = SequenceCache<Effect>;

EffectCache& effectCache() {
    thread_local EffectCache cache;
    return cache;
}

}  // namespace

struct ConsoleDriver::State {
    explicit State(TextScreen& target) : screen(target) {}

    void feed(std::span<const std::uint8_t> bytes);
    const std::uint8_t* fastPath(const std::uint8_t* p, const std::uint8_t* end,
                                 EffectCache& cache);

    // How far the fast path looks ahead, and the bytes at the end of a write
    // it leaves to the general parser, so that it never reads past the end.
    static constexpr int kWindowBlocks = 64;
    static constexpr std::ptrdiff_t kTail = 80;

    // The parser's handler, the general path for everything.
    void text(std::span<const std::uint8_t> run);
    void control(std::uint8_t code);
    void sequence(std::uint8_t final, const AnsiParser& parameters);

    void command(std::uint8_t final, int first, int second);
    // A cached effect that is not uniform: a command, or a final to draw.
    void apply(const Effect& effect);
    void lineFeed();
    void findRows();
    // The row leaving the top, to the receiver: out of the line feed's way.
    [[gnu::noinline, gnu::cold]] void handOverTopRow();
    void clearScreen(std::uint8_t fill);
    // The kernel's part for one piece without TAB: the counter, then the
    // driver; with line feeds returning, a CR before each bare LF.
    void cooked(std::span<const std::uint8_t> piece);
    void cookedAsIs(std::span<const std::uint8_t> piece);

    TextScreen& screen;
    AnsiParser parser;
    // The fast path's classified window, valid within one call of feed.
    std::array<byte_blocks::BlockMasks, kWindowBlocks + 2> window{};
    const std::uint8_t* windowBase = nullptr;
    std::ptrdiff_t windowWalk = 0;
    int windowBlocks = 0;
    // Where each row (1 to 25) starts in the screen's ring, rowStarts[row]:
    // found when a write first takes the fast path, and moved on by one with
    // each scroll along two turns of the ring.
    std::array<ScreenCell*, 2 * kScreenRows> rowRing{};
    ScreenCell** rowStarts = rowRing.data();
    bool rowsFound = false;
    std::uint8_t attribute = kStartAttribute;
    bool wrap = true;
    int savedRow = 1;
    int savedColumn = 1;
    std::uint8_t carriage = 0;
    // The cursor while a write runs; the screen's display cursor otherwise.
    int row = 1;
    int column = 1;
    ScrolledRows* scrolledRows = nullptr;
    bool lineFeedReturns = false;
    // The last byte of the cooked input (a TAB counts as itself).
    std::uint8_t lastCooked = 0;
};

void ConsoleDriver::State::handOverTopRow() {
    scrolledRows->rowScrolledOff(
        std::span<const ScreenCell, kScreenColumns>(screen.rowCells(1), kScreenColumns));
}

void ConsoleDriver::State::findRows() {
    for (int r = 1; r <= kScreenRows; ++r) {
        rowRing[static_cast<std::size_t>(r)] = screen.rowCells(r);
    }
    std::copy_n(&rowRing[1], kScreenRows - 1, &rowRing[kScreenRows + 1]);
    rowStarts = rowRing.data();
    rowsFound = true;
}

void ConsoleDriver::State::lineFeed() {
    if (row == kScreenRows) {
        if (scrolledRows != nullptr) [[unlikely]] {
            handOverTopRow();
        }
        screen.scrollUp(1, kScreenRows, attribute);
        // The rows form a ring and only its top moves: each row now lies
        // where the one below it lay, and the last where the first lay.
        rowStarts = rowStarts == &rowRing[kScreenRows - 1] ? rowRing.data() : rowStarts + 1;
    } else {
        ++row;
    }
}

void ConsoleDriver::State::text(std::span<const std::uint8_t> run) {
    if (!wrap) {
        // The cursor stops on column 80 and the bytes beyond overwrite it, so
        // only the last of them stays.
        const auto room = static_cast<std::size_t>(kScreenColumns - column);
        if (run.size() > room) {
            if (room > 0) screen.writeCells(row, column, run.first(room), attribute);
            screen.writeCells(row, kScreenColumns, run.last(1), attribute);
            column = kScreenColumns;
        } else {
            screen.writeCells(row, column, run, attribute);
            column += static_cast<int>(run.size());
        }
        return;
    }
    // Immediate wrap: writing column 80 moves the cursor to the next row at
    // once (DOS; there is no pending state at the end of a row).
    while (!run.empty()) {
        const std::size_t room = static_cast<std::size_t>(kScreenColumns - column + 1);
        const std::size_t count = std::min(room, run.size());
        screen.writeCells(row, column, run.first(count), attribute);
        run = run.subspan(count);
        if (count == room) {
            column = 1;
            lineFeed();
        } else {
            column += static_cast<int>(count);
        }
    }
}

void ConsoleDriver::State::control(std::uint8_t code) {
    switch (code) {
        case kCarriageReturn: column = 1; break;
        case kLineFeed: lineFeed(); break;
        case kBackspace:
            if (column > 1) --column;
            break;
        case kBell: screen.ringBell(); break;
        default: break;
    }
}

void ConsoleDriver::State::clearScreen(std::uint8_t fill) {
    screen.fillScreen(fill);
    row = 1;
    column = 1;
}

void ConsoleDriver::State::sequence(std::uint8_t final, const AnsiParser& parameters) {
    if (final == 'm') {
        const Rendition code = composedRendition(parameters);
        attribute = static_cast<std::uint8_t>((attribute & code.mask) | code.value);
        return;
    }
    command(final, parameters.parameter(0), parameters.parameter(1));
}

// Every command but SGR, from its final byte and first two parameters.
void ConsoleDriver::State::command(std::uint8_t final, int first, int second) {
    const int n = first == 0 ? 1 : first;
    switch (final) {
        case 'H':
        case 'f': {
            // A row past 25 drops the whole sequence (DOS); a column past 80
            // is taken as 80.
            if (n > kScreenRows) break;
            row = n;
            column = std::min(second == 0 ? 1 : second, kScreenColumns);
            break;
        }
        case 'A': row = std::max(row - n, 1); break;
        // On the bottom row cursor down stays there (the documented
        // behaviour; DOS 4.0 code let the cursor reach an invisible row 26).
        case 'B': row = std::min(row + n, kScreenRows); break;
        case 'C': column = std::min(column + n, kScreenColumns); break;
        case 'D': column = std::max(column - n, 1); break;
        case 's':
            savedRow = row;
            savedColumn = column;
            break;
        case 'u':
            row = savedRow;
            column = savedColumn;
            break;
        // Every form of erase display clears the whole screen and homes the
        // cursor, and every form of erase line clears to its end (DOS).
        case 'J': clearScreen(attribute); break;
        case 'K': screen.fillRow(row, column, kScreenColumns, attribute); break;
        case 'h':
        case 'l':
            // A video-mode number cannot change the display here; like the
            // BIOS mode set it clears the screen to 07h and homes the cursor,
            // leaving the driver's attribute alone.
            if (first == 7) {
                wrap = final == 'h';
            } else if (isVideoMode(first)) {
                clearScreen(kVideoModeAttribute);
            }
            break;
        // The status report, the report itself, key reassignment and the
        // extended-key switch are consumed and ignored: nothing written ever
        // becomes keyboard input.
        default: break;
    }
}

void ConsoleDriver::State::apply(const Effect& effect) {
    if (effect.kind == Effect::Kind::Command) {
        command(effect.final, effect.firstParameter, effect.secondParameter);
    } else if (ansi_detail::kByteClasses[effect.final] == ansi_detail::kControl) {
        control(effect.final);
    } else {
        text(std::span(&effect.final, 1));
    }
}

// The walk of the fast path (see its description above), while the parser is
// idle and more than kTail bytes remain. Gives where it stopped: near the end
// of the input, or at an escape the parser must take.
const std::uint8_t* ConsoleDriver::State::fastPath(const std::uint8_t* p,
                                                   const std::uint8_t* const end,
                                                   EffectCache& cache) {
    using byte_blocks::kBlock;
    if (end - p <= kTail) return p;
    const std::uint8_t* const limit = end - kTail;
    if (!rowsFound) findRows();
    ScreenCell* line = rowStarts[row];

    // The glyphs from `from` up to `to`; inlined, as it runs before every
    // sequence.
    auto glyphs = [&](const std::uint8_t* from, const std::uint8_t* to)
        __attribute__((always_inline)) {
        const int run = static_cast<int>(to - from);
        if (column + run <= kScreenColumns) {
            // The first block is stored even when empty: no branch on
            // whether a sequence follows a sequence.
            ScreenCell* cells = line + (column - 1);
            byte_blocks::storeGlyphs(cells, from, std::min(kBlock, run), attribute);
            for (int done = kBlock; done < run; done += kBlock) {
                byte_blocks::storeGlyphs(cells + done, from + done, std::min(kBlock, run - done),
                                         attribute);
            }
            column += run;
        } else {
            text(std::span(from, to));
            line = rowStarts[row];
        }
    };

    while (p < limit) {
        // Back from the general parser inside the window classified last:
        // its positions still hold, the walk goes on from `p`.
        if (windowBase == nullptr || p < windowBase || p >= windowBase + windowWalk) {
            windowBase = p;
            windowWalk = std::min<std::ptrdiff_t>(limit - p, kWindowBlocks * 64);
            windowBlocks = static_cast<int>((windowWalk + 63) / 64) + 1;
            byte_blocks::classifyWindow(p, end, windowBlocks, window.data());
        }
        const std::uint8_t* const base = windowBase;
        const std::ptrdiff_t walk = windowWalk;
        const int blocks = windowBlocks;
        std::ptrdiff_t textFrom = p - base;
        for (int block = static_cast<int>(textFrom >> 6); block < blocks; ++block) {
            const byte_blocks::BlockMasks* masks = &window[static_cast<std::size_t>(block)];
            std::uint64_t positions = masks->stops | masks->finals;
            if (block == textFrom >> 6) positions &= ~std::uint64_t{0} << (textFrom & 63);
            while (positions != 0) {
                const std::ptrdiff_t at = block * 64 + std::countr_zero(positions);
                const std::uint64_t bit = positions & (0 - positions);
                positions ^= bit;
                if (at >= walk) goto windowDone;
                glyphs(base + textFrom, base + at);
                textFrom = at;
                if ((masks->stops & bit) == 0) continue;  // a final outside a sequence
                const std::uint8_t code = base[at];
                textFrom = at + 1;
                if (code != kEscape) {
                    if (code == kCarriageReturn) {
                        column = 1;
                    } else if (ansi_detail::kByteClasses[code] == ansi_detail::kControl) {
                        control(code);
                        line = rowStarts[row];
                    } else {
                        textFrom = at;  // a control code drawn as its glyph, with the next run
                    }
                    continue;
                }
                if ((masks->csiStarts & bit) == 0) return base + at;
                // The sequence's final is the next position, in this block
                // or a later one of the window.
                while (positions == 0) {
                    if (++block == blocks) return base + at;
                    masks = &window[static_cast<std::size_t>(block)];
                    positions = masks->stops | masks->finals;
                }
                const std::ptrdiff_t final = block * 64 + std::countr_zero(positions);
                positions &= positions - 1;
                const std::ptrdiff_t length = final - at - 1;
                if (length > EffectCache::kLongestKey) return base + at;
                const Effect& effect =
                    cache.find(base + at + 2, static_cast<int>(length), effectOf);
                textFrom = final + 1;
                if (effect.kind == Effect::Kind::Uniform) {
                    attribute = static_cast<std::uint8_t>((attribute & effect.rendition.mask) |
                                                          effect.rendition.value);
                    column = std::clamp((column & effect.keepColumn) + effect.columnStep, 1,
                                        kScreenColumns);
                    row = std::clamp((row & effect.keepRow) + effect.rowStep, 1, kScreenRows);
                } else if (effect.kind == Effect::Kind::Parser) {
                    return base + at;
                } else {
                    apply(effect);
                }
                line = rowStarts[row];
                if (textFrom >= walk) goto windowDone;
            }
        }
    windowDone:
        if (textFrom < walk) {
            glyphs(base + textFrom, base + walk);
            textFrom = walk;
        }
        p = base + textFrom;
    }
    return p;
}

void ConsoleDriver::State::feed(std::span<const std::uint8_t> bytes) {
    DisplayCursor& cursor = screen.displayCursor();
    row = std::clamp(cursor.row, 1, kScreenRows);
    column = std::clamp(cursor.column, 1, kScreenColumns);
    rowsFound = false;
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    EffectCache& cache = effectCache();
    windowBase = nullptr;
    while (p != end) {
        if (!parser.idle()) {
            p = parser.parseEscape(p, end, *this);
            continue;
        }
        const std::uint8_t* const stopped = fastPath(p, end, cache);
        if (stopped != p) {
            p = stopped;
        } else if (*p == kEscape) {
            // An escape the fast path leaves to the general parser.
            p = parser.parseEscape(p, end, *this);
        } else {
            // Too near the end for the fast path.
            parser.parse(std::span(p, end), *this);
            p = end;
        }
    }
    cursor.row = row;
    cursor.column = column;
}

void ConsoleDriver::State::cookedAsIs(std::span<const std::uint8_t> piece) {
    carriage = advanceCarriage(carriage, piece);
    feed(piece);
}

void ConsoleDriver::State::cooked(std::span<const std::uint8_t> piece) {
    if (piece.empty()) return;
    if (lineFeedReturns) {
        static constexpr std::array<std::uint8_t, 1> kReturn{kCarriageReturn};
        std::size_t from = 0;
        std::size_t search = 0;
        while (const void* found =
                   std::memchr(piece.data() + search, kLineFeed, piece.size() - search)) {
            const auto at =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - piece.data());
            search = at + 1;
            if ((at > 0 ? piece[at - 1] : lastCooked) == kCarriageReturn) continue;
            cookedAsIs(piece.subspan(from, at - from));
            cookedAsIs(kReturn);
            from = at;
        }
        piece = piece.subspan(from);
    }
    lastCooked = piece.back();
    cookedAsIs(piece);
}

ConsoleDriver::ConsoleDriver(TextScreen& screen) : state_(std::make_unique<State>(screen)) {}

ConsoleDriver::~ConsoleDriver() = default;

bool ConsoleDriver::writeCooked(std::span<const std::uint8_t> bytes) {
    State& state = *state_;
    if (bytes.empty()) return false;
    const void* stop = std::memchr(bytes.data(), kCtrlZ, bytes.size());
    if (stop != nullptr) {
        bytes = bytes.first(
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - bytes.data()));
    }
    while (!bytes.empty()) {
        const void* tab = std::memchr(bytes.data(), kTab, bytes.size());
        const std::size_t length =
            tab == nullptr
                ? bytes.size()
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(tab) - bytes.data());
        state.cooked(bytes.first(length));
        if (tab == nullptr) break;
        const auto spaces = static_cast<std::size_t>(8 - state.carriage % 8);
        state.carriage = static_cast<std::uint8_t>(state.carriage + spaces);
        state.feed(std::span(kTabSpaces).first(spaces));
        state.lastCooked = kTab;
        bytes = bytes.subspan(length + 1);
    }
    return stop != nullptr;
}

bool ConsoleDriver::writeCooked(std::string_view bytes) {
    return writeCooked(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void ConsoleDriver::writeDirect(std::span<const std::uint8_t> bytes) {
    state_->feed(bytes);
}

void ConsoleDriver::writeDirect(std::string_view bytes) {
    writeDirect(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void ConsoleDriver::setScrolledRows(ScrolledRows* rows) {
    state_->scrolledRows = rows;
}

void ConsoleDriver::setLineFeedReturns(bool on) {
    state_->lineFeedReturns = on;
}

}  // namespace karvelo
