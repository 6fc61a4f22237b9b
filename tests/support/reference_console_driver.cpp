// The console driver as first written: a byte-at-a-time parser handing
// events to a straightforward interpreter over the text screen. Kept as the
// reference that the program's driver is checked against, cell for cell.
#include "support/reference_console_driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace karvelo::testing {

namespace {

// The final bytes of the commands the console driver carries out or
// deliberately ignores (case-sensitive).
constexpr std::string_view kCommandFinals = "HfABCDsuJKmhlnRpq";

// Bytes that are control codes for the driver outside a sequence; every
// other byte (NUL, TAB and the other controls included) is drawn as a glyph.
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEscape = 0x1B;

namespace parser_detail {

// What a byte is outside a sequence.
enum ByteClass : std::uint8_t { kGlyph = 0, kControl = 1, kStartEscape = 2 };

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    classes[kBell] = kControl;
    classes[kBackspace] = kControl;
    classes[kLineFeed] = kControl;
    classes[kCarriageReturn] = kControl;
    classes[kEscape] = kStartEscape;
    return classes;
}

constexpr std::array<bool, 256> makeCommandFinals() {
    std::array<bool, 256> finals{};
    for (const char c : kCommandFinals) finals[static_cast<unsigned char>(c)] = true;
    return finals;
}

inline constexpr std::array<std::uint8_t, 256> kByteClasses = makeByteClasses();
inline constexpr std::array<bool, 256> kIsCommandFinal = makeCommandFinals();

}  // namespace parser_detail

class Parser {
public:
    static constexpr int kParameterSlots = 256;

    // Parses `input`, handing every event in it to `handler` in order. The
    // parser's state carries over to the next call.
    template <typename Handler>
    void parse(std::span<const std::uint8_t> input, Handler& handler);

    // The parameters of the sequence being handed over: `count` is 1 to 256,
    // slot `i` is read modulo 256.
    int parameterCount() const { return index_ + 1; }
    std::uint8_t parameter(int i) const { return slots_[static_cast<std::uint8_t>(i)]; }

private:
    enum class State : std::uint8_t { Text, Escape, Parameters, Quoted };

    template <typename Handler>
    void endSequence(const std::uint8_t* final, Handler& handler);
    // Zeroes a newly opened slot and the one after it, unless it is the last.
    void openSlot(std::uint8_t index) {
        slots_[index] = 0;
        if (index != kParameterSlots - 1) slots_[index + 1u] = 0;
    }

    std::array<std::uint8_t, kParameterSlots> slots_{};
    std::uint8_t index_ = 0;
    std::uint8_t quote_ = 0;
    State state_ = State::Text;
};

template <typename Handler>
void Parser::endSequence(const std::uint8_t* final, Handler& handler) {
    using namespace parser_detail;
    if (kIsCommandFinal[*final]) {
        handler.sequence(*final, *this);
    } else if (kByteClasses[*final] == kControl) {
        handler.control(*final);
    } else {
        // Unknown final byte: the parameters are dropped and the byte is
        // drawn (DOS behaviour; an ANSI terminal would swallow it). An ESC
        // is drawn as its glyph here, it does not start a new sequence.
        handler.text(std::span(final, 1));
    }
}

template <typename Handler>
void Parser::parse(std::span<const std::uint8_t> input, Handler& handler) {
    using namespace parser_detail;
    const std::uint8_t* p = input.data();
    const std::uint8_t* const end = p + input.size();
    State state = state_;
    while (p != end) {
        switch (state) {
            case State::Text: {
                const std::uint8_t* run = p;
                while (p != end && kByteClasses[*p] == kGlyph) ++p;
                if (p != run) {
                    handler.text(std::span(run, p));
                    if (p == end) break;
                }
                if (*p++ != kEscape) {
                    handler.control(p[-1]);
                    break;
                }
                state = State::Escape;
                if (p == end) break;
            }
                // The common ESC [ goes straight on.
                [[fallthrough]];
            case State::Escape:
                if (*p == kEscape) {
                    ++p;
                    break;
                }
                if (*p != '[') {
                    // ESC dropped; the byte is ordinary text.
                    state = State::Text;
                    break;
                }
                ++p;
                index_ = 0;
                openSlot(0);
                state = State::Parameters;
                [[fallthrough]];
            case State::Parameters: {
                // The current parameter is kept in a register while the loop
                // runs and stored back when it ends.
                std::uint8_t index = index_;
                unsigned value = slots_[index];
                for (;;) {
                    if (p == end) {
                        slots_[index] = static_cast<std::uint8_t>(value);
                        index_ = index;
                        break;
                    }
                    const std::uint8_t b = *p++;
                    const unsigned digit = b - unsigned{'0'};
                    if (digit < 10) {
                        value = (value * 10 + digit) & 0xFFu;
                    } else if (b == ';') {
                        slots_[index] = static_cast<std::uint8_t>(value);
                        ++index;
                        openSlot(index);
                        value = 0;
                    } else if (b == '=' || b == '?') {
                        // skipped wherever they stand
                    } else {
                        slots_[index] = static_cast<std::uint8_t>(value);
                        index_ = index;
                        if (b == '"' || b == '\'') {
                            quote_ = b;
                            state = State::Quoted;
                        } else {
                            endSequence(p - 1, handler);
                            state = State::Text;
                        }
                        break;
                    }
                }
                break;
            }
            case State::Quoted: {
                std::uint8_t index = index_;
                for (;;) {
                    if (p == end) break;
                    const std::uint8_t b = *p++;
                    if (b == quote_) {
                        --index;
                        state = State::Parameters;
                        break;
                    }
                    slots_[index] = b;
                    ++index;
                    openSlot(index);
                }
                index_ = index;
                break;
            }
        }
    }
    state_ = state;
}

}  // namespace

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kTab = 0x09;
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

}  // namespace

struct ReferenceConsoleDriver::State {
    explicit State(TextScreen& target) : screen(target) {}

    void feed(std::span<const std::uint8_t> bytes);
    // The parser's handler.
    void text(std::span<const std::uint8_t> run);
    void control(std::uint8_t code);
    void sequence(std::uint8_t final, const Parser& parameters);
    void lineFeed();
    void clearScreen(std::uint8_t fill);

    TextScreen& screen;
    Parser parser;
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
    bool afterReturn = false;  // the last cooked byte was a CR
};

void ReferenceConsoleDriver::State::lineFeed() {
    if (row == kScreenRows) {
        if (scrolledRows != nullptr) {
            std::array<ScreenCell, kScreenColumns> top;
            for (int at = 1; at <= kScreenColumns; ++at) {
                top[static_cast<std::size_t>(at - 1)] = screen.cell(1, at);
            }
            scrolledRows->rowScrolledOff(top);
        }
        screen.scrollUp(1, kScreenRows, attribute);
    } else {
        ++row;
    }
}

// Inlined into the parser's loop: text runs are the bulk of the work.
inline void ReferenceConsoleDriver::State::text(std::span<const std::uint8_t> run) {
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

void ReferenceConsoleDriver::State::control(std::uint8_t code) {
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

void ReferenceConsoleDriver::State::clearScreen(std::uint8_t fill) {
    screen.fillScreen(fill);
    row = 1;
    column = 1;
}

void ReferenceConsoleDriver::State::sequence(std::uint8_t final, const Parser& parameters) {
    const int first = parameters.parameter(0);
    const int n = first == 0 ? 1 : first;
    switch (final) {
        case 'H':
        case 'f': {
            // A row past 25 drops the whole sequence (DOS); a column past 80
            // is taken as 80.
            const int second = parameters.parameter(1);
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
        case 'm': {
            const int count = parameters.parameterCount();
            std::uint8_t value = attribute;
            for (int i = 0; i < count; ++i) {
                const Rendition& code = kRenditions[parameters.parameter(i)];
                value = static_cast<std::uint8_t>((value & code.mask) | code.value);
            }
            attribute = value;
            break;
        }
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

void ReferenceConsoleDriver::State::feed(std::span<const std::uint8_t> bytes) {
    DisplayCursor& cursor = screen.displayCursor();
    row = std::clamp(cursor.row, 1, kScreenRows);
    column = std::clamp(cursor.column, 1, kScreenColumns);
    parser.parse(bytes, *this);
    cursor.row = row;
    cursor.column = column;
}

ReferenceConsoleDriver::ReferenceConsoleDriver(TextScreen& screen)
    : state_(std::make_unique<State>(screen)) {}

ReferenceConsoleDriver::~ReferenceConsoleDriver() = default;

void ReferenceConsoleDriver::writeCooked(std::span<const std::uint8_t> bytes) {
    State& state = *state_;
    if (bytes.empty()) return;
    if (const void* stop = std::memchr(bytes.data(), kCtrlZ, bytes.size())) {
        bytes = bytes.first(
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - bytes.data()));
    }
    // Line feeds returning: the input rewritten with a CR before each LF
    // that does not follow one.
    std::vector<std::uint8_t> rewritten;
    for (const std::uint8_t byte : bytes) {
        if (byte == kLineFeed && !state.afterReturn && state.lineFeedReturns) {
            rewritten.push_back(kCarriageReturn);
        }
        rewritten.push_back(byte);
        state.afterReturn = byte == kCarriageReturn;
    }
    bytes = rewritten;
    while (!bytes.empty()) {
        const void* tab = std::memchr(bytes.data(), kTab, bytes.size());
        const std::size_t length =
            tab == nullptr
                ? bytes.size()
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(tab) - bytes.data());
        const auto segment = bytes.first(length);
        state.carriage = advanceCarriage(state.carriage, segment);
        state.feed(segment);
        if (tab == nullptr) break;
        const auto spaces = static_cast<std::size_t>(8 - state.carriage % 8);
        state.carriage = static_cast<std::uint8_t>(state.carriage + spaces);
        state.feed(std::span(kTabSpaces).first(spaces));
        bytes = bytes.subspan(length + 1);
    }
}

void ReferenceConsoleDriver::writeDirect(std::span<const std::uint8_t> bytes) {
    state_->feed(bytes);
}

void ReferenceConsoleDriver::setScrolledRows(ScrolledRows* rows) {
    state_->scrolledRows = rows;
}

void ReferenceConsoleDriver::setLineFeedReturns(bool on) {
    state_->lineFeedReturns = on;
}

}  // namespace karvelo::testing
