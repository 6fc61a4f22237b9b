// A real terminal for tests: a detached tmux session of a given size,
// typed into with send-keys and read back with capture-pane.
#pragma once

#include <string>
#include <vector>

namespace karvelo::testing {

class TmuxSession {
public:
    // Nothing runs when tmux is missing; available() tells.
    TmuxSession(const std::string& shellCommand, int columns, int rows);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    static bool installed();
    bool available() const { return started_; }

    // Keys in tmux's send-keys notation ("Enter", "C-c", "Left"), or literal text.
    void sendKeys(const std::string& keys);
    void typeText(const std::string& text);
    // Gives the terminal a new size, as a user dragging its window would.
    void resize(int columns, int rows);
    // The screen's rows as text.
    std::vector<std::string> capture() const;
    std::string captureText() const;
    // The screen's text with the colours and attributes it is drawn in, as
    // escape sequences.
    std::string captureColoured() const;
    // A tmux format expanded for the pane ("#{cursor_flag}"), as it stands.
    std::string paneFormat(const std::string& format) const;
    // True once the program in the session has rung the terminal's bell.
    bool bellRung() const;
    // Waits until the screen shows `text`; false after the time limit.
    bool waitFor(const std::string& text, int milliseconds = 10000) const;

private:
    std::string tmux(const std::string& arguments) const;
    std::string socket_;
    bool started_ = false;
};

}  // namespace karvelo::testing
