// What the program needs of the user's terminal. The ncurses front end
// implements it; tests drive the program through scripted implementations.
#pragma once

#include <optional>

#include "console/keys.h"
#include "console/text_screen.h"

namespace karvelo {

class Terminal {
public:
    virtual ~Terminal() = default;

    // Brings the terminal up to date with the screen: its cells, the display
    // cursor (shown only when its shape is not Hidden) and any bell rung
    // since the last call. The front end works out itself what changed.
    // `urgent` false (command output, which comes in many small writes)
    // lets it hold the drawing back for up to a frame time, so that a burst
    // of output is drawn once.
    virtual void present(const TextScreen& screen, bool urgent = true) = 0;
    // Milliseconds until a drawing that present() held back is due (0 when
    // it is due now), -1 when nothing is held back.
    virtual int redrawDelay() const { return -1; }

    // The next key; with `wait` false, nothing when no key is waiting.
    virtual std::optional<Key> readKey(bool wait) = 0;
    // Discards the keys typed ahead.
    virtual void flushKeys() = 0;

    // Around a command: the terminal in the mode it had at the program's
    // start but without echo (so Ctrl-C reaches the command), then back in
    // the program's own raw mode.
    virtual void handOver() = 0;
    virtual void takeBack() = 0;

    // The end of the run: the last screen stays visible, the cursor where
    // the screen's display cursor is, and the terminal's own modes back.
    virtual void restore(const TextScreen& screen) = 0;
};

}  // namespace karvelo
