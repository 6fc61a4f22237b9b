// takeAnswer on arbitrary bytes, the line editor applying arbitrary keys, and
// readLine drawing them on the screen from an arbitrary start cell.
//
// Input: the whole input is a line for takeAnswer. Read as byte pairs (what
// the key does, its character) it is also a key sequence: for the editor
// alone, and for readLine, where the first two bytes pick the start cell and
// the high bit of a key's first byte marks it as typed ahead.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/line_editor.h"
#include "console/line_input.h"
#include "runtime/run_error.h"

namespace {

using karvelo::Key;
using karvelo::KeyAction;

constexpr int kActionCount = static_cast<int>(KeyAction::Silent) + 1;

void check(bool condition) {
    if (!condition) std::abort();
}

Key keyAt(const std::uint8_t* pair) {
    return {static_cast<KeyAction>((pair[0] & 0x7F) % kActionCount), pair[1]};
}

void checkScreen(const karvelo::TextScreen& screen) {
    check(screen.cursorRow() >= 1 && screen.cursorRow() <= karvelo::kScreenRows);
    check(screen.cursorColumn() >= 1 && screen.cursorColumn() <= karvelo::kLineFullColumn);
    const karvelo::DisplayCursor& cursor = screen.displayCursor();
    check(cursor.row >= 1 && cursor.row <= karvelo::kScreenRows);
    check(cursor.column >= 1 && cursor.column <= karvelo::kScreenColumns);
}

class FuzzTerminal : public karvelo::Terminal {
public:
    FuzzTerminal(const std::uint8_t* data, std::size_t pairs) : data_(data), pairs_(pairs) {}

    void present(const karvelo::TextScreen& screen, bool) override { checkScreen(screen); }
    std::optional<Key> readKey(bool wait) override {
        if (next_ >= pairs_) return std::nullopt;
        const std::uint8_t* pair = data_ + 2 * next_;
        if (!wait && (pair[0] & 0x80) == 0) return std::nullopt;
        ++next_;
        return keyAt(pair);
    }
    void flushKeys() override {}
    void lendToCommand() override {}
    void reclaimFromCommand() override {}
    void endWithScreen(const karvelo::TextScreen&) override {}

private:
    const std::uint8_t* data_;
    std::size_t pairs_;
    std::size_t next_ = 0;
};

struct BreakEnded {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const std::optional<std::string> answer = karvelo::takeAnswer(line)) {
        check(answer->size() <= line.size());
        check(line.find(*answer) != std::string_view::npos);
    }

    karvelo::LineState state;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        state = karvelo::applyKey(state, keyAt(data + i)).state;
        check(state.line.size() <= static_cast<std::size_t>(karvelo::kMaxLineLength));
        check(state.position >= 0 && state.position <= static_cast<int>(state.line.size()));
    }

    if (size < 2) return 0;
    karvelo::TextScreen screen;
    karvelo::ConsoleOutput output(screen);
    output.locateCursor(data[0] % karvelo::kScreenRows + 1, data[1] % karvelo::kScreenColumns + 1);
    FuzzTerminal terminal(data + 2, (size - 2) / 2);
    karvelo::LineInput input(output, {&terminal, {}, [] { throw BreakEnded{}; }});
    std::string variable;
    try {
        for (;;) input.readLine("? ", variable);
    } catch (const karvelo::RunError& error) {
        check(error.code == karvelo::code::kInputPastEndOfFile);
    } catch (const BreakEnded&) {
    }
    checkScreen(screen);
    return 0;
}
