/*
 * Draws a picture, then repeats layout, display and one key press until the user writes, quits or
 * interrupts. The picture and the starting window are checked before the terminal is opened, and
 * the outcome goes back with the choice made, not with a board. A separate function spells such a
 * choice as a shell command, leaving out the options that were not set.
 */
#include "forms/pick.h"

#include "forms/failure_line.h"
#include "forms/pick_view.h"
#include "forms/picture_file.h"
#include "forms/picture_view.h"
#include "forms/window_pick.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

// pickWindow() leaves its loop only for an outcome other than Going, so that case just completes
// the switch and falls through to Failed.
Picked::End endOf(WindowPick::Outcome outcome) {
    switch (outcome) {
        case WindowPick::Outcome::Write: return Picked::End::Write;
        case WindowPick::Outcome::Quit: return Picked::End::Quit;
        case WindowPick::Outcome::Interrupted: return Picked::End::Interrupted;
        case WindowPick::Outcome::Going: break;
    }
    return Picked::End::Failed;
}

// A lone "-" is an operand, so a name needs two characters to count: "-a.ans" does, "-" does not.
bool needsOptionsEnd(std::string_view name) {
    return name.size() >= 2 && name.front() == '-';
}

}  // namespace

Picked pickWindow(std::string_view picture, const PictureChoice& start, PickPorts& ports) {
    // Must outlive the view below, which reads these rows through a span at each layout.
    KeptRows kept(firstKeptRow(start));
    DrawnPictureFile drawn;
    try {
        // The picture is drawn whole before the terminal is taken, so that a
        // failure is told on a terminal as the program found it.
        drawn = drawPictureFile(ports.files, picture, start, kept);
        requireWindowOnPicture(start, drawn.picture.height);
    } catch (const RunError& error) {
        ports.writeError(failureLine(picture, error));
        return {};
    }
    Terminal* terminal = ports.openTerminal();
    if (terminal == nullptr) {
        ports.writeError(failureLine(picture, "the terminal cannot show the picture"));
        return {};
    }
    WindowPick pick(drawn.picture.height, drawn.window, start);
    PictureLabels labels;
    if (drawn.record) labels = {drawn.record->title, drawn.record->author, drawn.record->group};
    PickView view(kept.lines(), labels);
    for (;;) {
        view.layOut(pick, terminal->size());
        terminal->presentView(view.lines(), view.status());
        const std::optional<Key> key = terminal->readKey(true);
        // No key counts as quitting, so the loop cannot spin on input that gives nothing more.
        const WindowPick::Outcome outcome = key ? pick.press(*key) : WindowPick::Outcome::Quit;
        if (outcome != WindowPick::Outcome::Going) {
            terminal->endWithScreen(TextScreen());
            return {endOf(outcome), pick.choice()};
        }
    }
}

std::string pickedCommandLine(const PictureChoice& choice, std::string_view picture,
                              std::string_view board,
                              const std::optional<std::string>& templateBoard) {
    std::string line = "karvelo";
    if (templateBoard) line += " --template " + quotedName(*templateBoard);
    if (choice.top) line += " --top " + std::to_string(*choice.top);
    if (choice.left != 1) line += " --left " + std::to_string(choice.left);
    if (choice.lineFeedReturns) line += " --lf";
    // One "--" ahead of both names covers whichever of them needs it.
    if (needsOptionsEnd(picture) || needsOptionsEnd(board)) line += " --";
    line += ' ' + quotedName(picture) + ' ' + quotedName(board) + '\n';
    return line;
}

}  // namespace karvelo
