// The front end: shows the text screen on the user's terminal and decodes
// the terminal's keys. It is the only code that talks to the terminal;
// nothing else but its session includes curses. ncurses reads the keys and
// knows the terminal's strings (terminfo); the front end alone writes to
// the terminal. It puts together parts that each do one job: the session
// (curses_session.h) takes the terminal over, switches its modes and gives
// it back at every end; the painter (frame_painter.h) is the one record of
// what the terminal shows, sends only what differs from it and tells which
// rows would change; the follower (screen_view.h) chooses the rows a small
// terminal shows; the key queue (key_decoding.h) turns the keys typed ahead
// and the terminal's inputs into keys; the restoring (terminal_modes.h)
// keeps the bytes that give the terminal back ready for a fatal signal.
//
// What it shows: each cell's code page 437 glyph as its Unicode character,
// the 16 PC colours as the terminal's (bright colours as bold on a terminal
// with 8 colours; see colour_mapping.h), bit 7 as blinking, the display
// cursor only while its shape is not Hidden (the insert shape as the
// terminal's "very visible" cursor). A terminal smaller than 80 x 25 shows
// the rows the user needs (screen_view.h): the display cursor's, with the
// text just written while it fits; the whole screen again once the
// terminal is large enough. The alternate screen is never used, so the
// last screen stays on the terminal after the run, with the shell's prompt
// at the display cursor.
//
// Keys: the terminal is in raw mode while the program runs, so Ctrl-C is the
// Break key (code 3) and never a signal (unless no key is read from the
// terminal). Keys typed before the program took the terminal over are read
// first, with each Enter that the terminal's line discipline turned into a
// line feed as Enter again. Esc alone is Esc; Esc followed at once (within
// 25 ms) by a printable character or a named key is Alt with that key; Esc
// followed by a control code is two keys; escape sequences that the
// terminal description lacks are read by KeyDecoder. See key_decoding.h for
// the mapping.
//
// One front end is open at a time (the terminal is one per run); open()
// refuses a second.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "console/terminal.h"

namespace karvelo {

class TerminalFrontEnd : public Terminal {
public:
    // `inputFd` and `outputFd` are the terminal's; a test passes the two
    // sides of a pseudo-terminal. Keys (those typed ahead among them) are
    // read from `inputFd` only when it is a terminal: anything else (a pipe
    // of answers) is never read, readKey() gives nothing, and the
    // terminal's Ctrl-C stays the interrupt signal. With
    // `showScreen` false (standard output redirected) nothing is drawn and
    // only keys are read from `inputFd`. A
    // terminal that cannot place its cursor (TERM=dumb) cannot show the
    // screen either: it is opened for keys alone, and showsScreen() says so.
    // Returns nothing when the terminal cannot be set up, or when a front end
    // is already open. The descriptors stay the caller's and must outlive the
    // front end. The terminal type comes from TERM ("xterm-256color" when
    // TERM is unset or unknown). When the program has not chosen a locale,
    // the environment's character type locale is taken (C.UTF-8 without
    // one), since the glyphs and typed characters travel as UTF-8.
    static std::unique_ptr<TerminalFrontEnd> open(int inputFd, int outputFd, bool showScreen);

    // Whether open() with a screen would show it on `outputFd`: a terminal
    // whose description (TERM, as open() takes it) can place the cursor.
    // Sends nothing to the terminal and changes none of its modes.
    static bool canShowScreen(int outputFd);

    // Restores the terminal's own modes from a signal handler: only
    // async-signal-safe calls (write and tcsetattr). Shows the cursor,
    // resets the colours and places the cursor at the display cursor of the
    // last presented screen. Does nothing when no front end is open. The
    // front end is unusable afterwards except for its destruction.
    static void restoreFromSignal() noexcept;

    // False when only keys are read: standard output was redirected, or the
    // terminal cannot place its cursor.
    bool showsScreen() const;

    // Gives the terminal back as endWithScreen() does, when no end was
    // called (the last screen drawn stays).
    ~TerminalFrontEnd() override;

    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    // Brings the terminal to the screen as it stands: the view of it that
    // the terminal's size allows, drawn by sending what differs from what
    // the terminal shows. Sounds each bell rung since the last call (at most
    // 16 a call). With `urgent` false, the drawing waits until a frame time
    // (16 ms) has passed since the first call that held it back, so that a
    // burst of command output is drawn once; redrawDelay() tells when it is
    // due. A resized terminal is drawn whole.
    void present(const TextScreen& screen, bool urgent = true) override;
    int redrawDelay() const override;

    // Every byte written to the terminal so far.
    std::uint64_t bytesWritten() const;

    // With `wait` true, blocks until a key arrives; when the terminal has
    // hung up, returns the Break key, since no key can ever come.
    std::optional<Key> readKey(bool wait) override;
    void flushKeys() override;

    // lendToCommand: the start-up modes without echo (Ctrl-C becomes SIGINT
    // for the command). The screen stays ours: present() keeps drawing.
    // reclaimFromCommand: raw mode again.
    void lendToCommand() override;
    void reclaimFromCommand() override;

    // Draws the final screen, leaves the real cursor at the display cursor in
    // the normal shape, and gives the terminal its start-up modes. After it,
    // every other call does nothing.
    void endWithScreen(const TextScreen& screen) override;

    // The view (see Terminal): each line's cells with the PC's colours, dim
    // where marked, clipped to the terminal's width; the status line in
    // reverse video. Only what differs from the terminal's lines as last
    // drawn is sent. A fatal signal gives the terminal back with the cursor
    // at the start of its last line.
    TerminalSize size() override;
    void presentView(std::span<const ViewLine> lines, std::string_view status) override;
    void endWithView() override;

private:
    struct State;
    // The terminal's start-up modes back, the front end closed.
    void closeSession();
    explicit TerminalFrontEnd(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace karvelo
