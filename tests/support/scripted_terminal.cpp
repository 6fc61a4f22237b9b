/*
 * Stands in for a real terminal by playing back queued keys and storing copies of what it is
 * shown. Scripts written as texts and key actions are flattened by keys() into single keys, which
 * add() appends to one queue. readKey() takes them from the front, while present() and
 * presentView() append to the recorded frames and views.
 */
#include "support/scripted_terminal.h"

namespace karvelo::testing {

std::vector<Key> keys(std::initializer_list<KeyStroke> strokes) {
    std::vector<Key> result;
    for (const KeyStroke& stroke : strokes) {
        if (const auto* text = std::get_if<std::string_view>(&stroke)) {
            for (const char c : *text) result.push_back(typed(static_cast<std::uint8_t>(c)));
        } else {
            result.push_back({std::get<KeyAction>(stroke), 0});
        }
    }
    return result;
}

void ScriptedTerminal::add(const std::vector<Key>& keys, bool typedAhead) {
    for (const Key& key : keys) script_.push_back({key, typedAhead});
}

void ScriptedTerminal::add(std::initializer_list<KeyStroke> strokes, bool typedAhead) {
    add(keys(strokes), typedAhead);
}

void ScriptedTerminal::present(const TextScreen& screen, bool) {
    frames_.push_back(screen);
}

std::optional<Key> ScriptedTerminal::readKey(bool wait) {
    if (script_.empty()) return std::nullopt;
    // A front key that is not typed ahead also holds back the typed-ahead keys behind it, until a
    // waiting read removes it.
    if (!wait && !script_.front().typedAhead) return std::nullopt;
    const Key key = script_.front().key;
    script_.pop_front();
    return key;
}

void ScriptedTerminal::presentView(std::span<const ViewLine> lines, std::string_view status) {
    ViewFrame frame;
    for (const ViewLine& line : lines) {
        std::string text;
        std::string dim;
        for (std::size_t at = 0; at < line.cells.size(); ++at) {
            text += static_cast<char>(line.cells[at].character);
            dim += line.dim[at] ? '.' : '#';
        }
        frame.lines.push_back(text);
        frame.dim.push_back(dim);
    }
    frame.status = status;
    views_.push_back(frame);
}

// Drops the whole rest of the script, including keys not marked as typed ahead.
void ScriptedTerminal::flushKeys() {
    ++flushes_;
    script_.clear();
}

}  // namespace karvelo::testing
