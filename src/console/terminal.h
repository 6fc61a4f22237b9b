// What the program needs of the user's terminal. The ncurses front end
// implements it; tests drive the program through scripted implementations.
#pragma once

#include <bitset>
#include <optional>
#include <span>
#include <string_view>

#include "console/keys.h"
#include "console/text_screen.h"

namespace karvelo {

// The terminal's size in lines and columns.
struct TerminalSize {
    int lines = kScreenRows;
    int columns = kScreenColumns;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// One line of a view that scrolls over more rows than a screen holds (the
// view of a whole picture): its cells from the terminal's first column
// (none for a blank line), each with the terminal's dim attribute where its
// bit in `dim` is set (bit c for the line's cell c, from 0).
struct ViewLine {
    std::span<const ScreenCell> cells;
    std::bitset<kScreenColumns> dim;
};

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

    // Around a command: lendToCommand() puts the terminal in the mode it had
    // at the program's start but without echo (so Ctrl-C reaches the
    // command); reclaimFromCommand() puts it back in the program's own raw
    // mode.
    virtual void lendToCommand() = 0;
    virtual void reclaimFromCommand() = 0;

    // The end of the run on the screen: the last screen stays visible, the
    // cursor where the screen's display cursor is, and the terminal's own
    // modes back.
    virtual void endWithScreen(const TextScreen& screen) = 0;

    // A view in place of the screen. size(): as the terminal is now, after
    // any resize. presentView(): `lines` from the top line, as many as fit
    // above the last line, and `status` on the last line (with an empty
    // `status`, the lines take the last line too); what a line leaves is
    // blank, and the cursor is hidden. While a view is shown, readKey
    // hands a resize of the terminal back as a key that does nothing, so
    // that the caller draws the view again at the new size; the screen's
    // next present() draws the whole terminal anew. endWithView(): the end
    // of a view that stays on the terminal: the status line blanked, the
    // cursor at its start, the terminal's own modes back. A terminal that
    // shows no view keeps the defaults: the size of the screen, nothing
    // drawn.
    virtual TerminalSize size() { return {}; }
    virtual void presentView(std::span<const ViewLine> /*lines*/, std::string_view /*status*/) {}
    virtual void endWithView() {}
};

}  // namespace karvelo
