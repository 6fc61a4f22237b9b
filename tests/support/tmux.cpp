/*
 * Drives a detached tmux session by building shell command lines. The constructor starts a server
 * on a socket of its own, and later calls reach the session, named test, through tmux(), which
 * returns what the command printed. Input goes in with send-keys; the screen is polled with
 * capture-pane, since output appears at its own pace.
 */
#include "support/tmux.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace karvelo::testing {

namespace {

// Quotes a text for the shell that runs the tmux command line.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes, so the quoted part is closed,
            // an escaped quote added and a new part opened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string capturedOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that cannot be opened looks the same to the caller as a command that printed nothing.
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer{};
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    ::pclose(pipe);
    return output;
}

}  // namespace

bool TmuxSession::installed() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// Process id and clock reading together keep the socket name apart from those of other test runs
// and sessions. The empty configuration file keeps the user's tmux settings out.
TmuxSession::TmuxSession(const std::string& shellCommand, int columns, int rows)
    : socket_("karvelo-test-" + std::to_string(::getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())) {
    if (!installed()) return;
    // tmux runs the command through $SHELL, or the account's login shell when
    // that is unset: for a user such as nobody that shell refuses to run
    // anything, so the session names its shell itself.
    const std::string command = "env -u TMUX SHELL=/bin/sh tmux -L " + socket_ +
                                " -f /dev/null new-session -d -s test -x " +
                                std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                                quoted(shellCommand);
    started_ = std::system(command.c_str()) == 0;
    // The status line would otherwise take a row of the screen.
    if (started_) tmux("set-option -t test status off");
}

TmuxSession::~TmuxSession() {
    // Ends only the server on this session's socket; other tmux servers keep running.
    if (started_) tmux("kill-server");
}

std::string TmuxSession::tmux(const std::string& arguments) const {
    return capturedOutput("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

// `keys` reaches the shell unquoted, so "Left Enter" sends two keys.
void TmuxSession::sendKeys(const std::string& keys) {
    tmux("send-keys -t test " + keys);
}

void TmuxSession::typeText(const std::string& text) {
    // With -l the text is typed as it stands, so the word Enter arrives as five letters.
    tmux("send-keys -t test -l " + quoted(text));
}

void TmuxSession::resize(int columns, int rows) {
    tmux("resize-window -t test -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::vector<std::string> TmuxSession::capture() const {
    std::vector<std::string> rows;
    std::istringstream lines(captureText());
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

std::string TmuxSession::captureText() const {
    return tmux("capture-pane -p -t test");
}

std::string TmuxSession::captureColoured() const {
    return tmux("capture-pane -e -p -t test");
}

std::string TmuxSession::paneFormat(const std::string& format) const {
    // tmux ends the value with a newline, which would spoil comparisons such as the one in
    // bellRung().
    std::string value = tmux("display-message -p -t test " + quoted(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

bool TmuxSession::bellRung() const {
    return paneFormat("#{window_bell_flag}") == "1";
}

bool TmuxSession::waitFor(const std::string& text, int milliseconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Rows are separated by newlines in the capture, so a text that runs on over two rows is
        // not found.
        if (captureText().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace karvelo::testing
