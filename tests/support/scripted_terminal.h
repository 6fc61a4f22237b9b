// A terminal for tests: hands out a scripted sequence of keys and records
// what it was asked to show.
#pragma once

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/terminal.h"

namespace karvelo::testing {

// A piece of a key script: a text typed character by character, or one key.
using KeyStroke = std::variant<std::string_view, KeyAction>;

// The keys of a script: {"abc", KeyAction::Home, "x", KeyAction::Enter}.
std::vector<Key> keys(std::initializer_list<KeyStroke> strokes);

// A view as it was presented: each line's characters (code page 437 bytes)
// and a mark per cell, '.' dim and '#' as drawn, and the status line.
struct ViewFrame {
    std::vector<std::string> lines;
    std::vector<std::string> dim;
    std::string status;
};

class ScriptedTerminal : public Terminal {
public:
    // Keys to come, in order. Keys added with `typedAhead` are already
    // waiting when the key before them is read, so readKey(false) hands them
    // out; the others arrive only when the program waits (readKey(true)).
    void add(const std::vector<Key>& keys, bool typedAhead = false);
    void add(std::initializer_list<KeyStroke> strokes, bool typedAhead = false);

    // A copy of the screen at every present() call.
    const std::vector<TextScreen>& frames() const { return frames_; }
    std::size_t keysLeft() const { return script_.size(); }
    int flushes() const { return flushes_; }

    void present(const TextScreen& screen, bool urgent = true) override;
    // Gives nothing once the script is used up.
    std::optional<Key> readKey(bool wait) override;
    void flushKeys() override;
    void lendToCommand() override {}
    void reclaimFromCommand() override {}
    // The last screen, kept as the program leaves it.
    void endWithScreen(const TextScreen& screen) override {
        frames_.push_back(screen);
        ++restores_;
    }

    // 80 x 25 unless set.
    void setSize(TerminalSize size) { size_ = size; }
    TerminalSize size() override { return size_; }
    void presentView(std::span<const ViewLine> lines, std::string_view status) override;
    void endWithView() override { ++restores_; }
    const std::vector<ViewFrame>& views() const { return views_; }
    // How often the terminal was given back, either way.
    int restores() const { return restores_; }

private:
    struct Scripted {
        Key key;
        bool typedAhead;
    };
    std::deque<Scripted> script_;
    std::vector<TextScreen> frames_;
    std::vector<ViewFrame> views_;
    TerminalSize size_;
    int flushes_ = 0;
    int restores_ = 0;
};

}  // namespace karvelo::testing
