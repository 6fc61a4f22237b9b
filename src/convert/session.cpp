#include "convert/session.h"

#include <csignal>

#include "console/console_driver.h"
#include "console/console_output.h"
#include "console/cp437.h"
#include "console/line_input.h"
#include "console/text_screen.h"
#include "convert/byte_files.h"
#include "convert/conversion.h"
#include "dos/command_execution.h"

namespace karvelo {

namespace {

// The screen's side of a command: the display cursor goes to the screen's
// cursor and the terminal is handed over; the command's output is drawn
// through the console driver as it arrives, up to its first Ctrl-Z, which
// ends what is drawn of that command's output however the output was split
// into writes; then the screen takes the cursor back.
class CommandScreen final : public CommandConsole {
public:
    CommandScreen(TextScreen& screen, ConsoleDriver& driver, ConsoleOutput& output,
                  Terminal* terminal)
        : screen_(screen), driver_(driver), output_(output), terminal_(terminal) {}

    void releaseScreen() override {
        // The program's own output so far goes out before the command's.
        output_.flush();
        cutAtCtrlZ_ = false;
        screen_.releaseScreen();
        if (terminal_ != nullptr) {
            // Drawn within a frame, with the command's first output: a
            // command that ends sooner shows nothing of the hand-over.
            terminal_->present(screen_, false);
            terminal_->lendToCommand();
        }
    }
    void commandOutput(std::span<const std::uint8_t> bytes) override {
        if (cutAtCtrlZ_) return;
        cutAtCtrlZ_ = driver_.writeCooked(bytes);
        if (terminal_ != nullptr) terminal_->present(screen_, false);
    }
    // A drawing of command output that the terminal held back (it came
    // within a frame of the last one) is made once the output pauses.
    int outputPauseLimit() override { return terminal_ != nullptr ? terminal_->redrawDelay() : -1; }
    void outputPaused() override {
        if (terminal_ != nullptr) terminal_->present(screen_);
    }
    // The dialogue's terminal, in the program's own modes, goes to the
    // command; the command-line form has none, and an interrupt typed at the
    // terminal is the whole run's.
    bool handsTerminalOver() override { return terminal_ != nullptr; }
    void reclaimScreen() override {
        if (terminal_ != nullptr) terminal_->reclaimFromCommand();
        screen_.reclaimScreen();
        if (terminal_ != nullptr) terminal_->present(screen_);
    }

private:
    TextScreen& screen_;
    ConsoleDriver& driver_;
    ConsoleOutput& output_;
    Terminal* terminal_;
    bool cutAtCtrlZ_ = false;
};

// What a session does differently in its two forms, chosen once. The
// command-line form shows nothing: no terminal, no printed text, no direct
// console output and no exit prompt (its output counts as redirected); a
// failure is its one line instead.
struct SessionForm {
    // The files named on the command line; null for the dialogue.
    const ConversionFiles* namedFiles;
    Redirection redirection;
    // The terminal that shows the screen and gives the keys.
    Terminal* terminal;
    // Where the printed text goes as bytes (redirected output, or a
    // terminal that gets the dialogue as a byte stream); unset when it goes
    // to the screen or nowhere.
    ConsoleOutput::Sink printed;
    bool echoWhileEditing;
};

SessionForm sessionForm(SessionPorts& ports) {
    if (ports.fileArguments) return {&*ports.fileArguments, {true, true}, nullptr, {}, false};
    SessionForm form{nullptr, ports.redirection, ports.terminal, {}, false};
    // A terminal that gets the dialogue as a byte stream shows code page 437
    // as its glyphs; redirected output gets the bytes as they are.
    if (ports.streamDisplay) {
        form.printed = [&ports](std::string_view bytes) {
            ports.writeStandardOutput(cp437ToUtf8(bytes));
        };
    } else if (form.redirection.standardOutput) {
        form.printed = ports.writeStandardOutput;
    }
    form.echoWhileEditing = ports.streamDisplay && !form.redirection.standardInput;
    return form;
}

}  // namespace

void runSession(SessionPorts& ports) {
    const SessionForm form = sessionForm(ports);
    Terminal* terminal = form.terminal;

    TextScreen screen;
    ConsoleDriver driver(screen);
    ConsoleOutput output(screen, form.printed);
    ByteFiles files(ports.fileServices);
    CommandScreen commands(screen, driver, output, terminal);

    EndHooks hooks;
    hooks.closeAllFiles = [&files] { files.closeAll(); };
    hooks.writeConsole = [&](std::string_view bytes) {
        output.flush();
        if (form.printed) {
            form.printed(bytes);
            return;
        }
        // Direct console output starts at the screen's cursor, and the screen
        // keeps the cursor where the console driver left it.
        screen.placeDisplayCursor();
        driver.writeDirect(bytes);
        screen.setCursor(screen.displayCursor().row, screen.displayCursor().column);
        if (terminal != nullptr) terminal->present(screen);
    };
    hooks.flushKeys = [terminal] {
        if (terminal != nullptr) terminal->flushKeys();
    };
    hooks.waitForKey = [terminal] {
        if (terminal != nullptr) terminal->readKey(true);
    };
    hooks.giveBackDisplay = [&screen, terminal] {
        // The last screen stays; the display cursor is shown at the cursor,
        // as when the screen is handed to a command.
        if (screen.functionKeyLine()) screen.setFunctionKeyLine(false);
        screen.releaseScreen();
        if (terminal != nullptr) terminal->endWithScreen(screen);
    };
    hooks.terminate = [&](int status) {
        output.flush();
        ports.terminate(status);
    };

    // The command-line form's one line for a failure, with the file that
    // the failing step worked on and what the system said of it; it makes
    // the exit status 1. An interrupted run ends as the interrupt would
    // have ended it, so that a shell running it stops too.
    const Runtime* runtimeOfRun = nullptr;
    bool failed = false;
    const auto reportFailure = [&](std::uint16_t errorCode, const std::string& name) {
        failed = true;
        ports.reportFileFailure(name, errorCode, runtimeOfRun->currentHostError(),
                                runtimeOfRun->currentReason());
    };
    if (form.namedFiles != nullptr) {
        // The only file open at the end is the board.
        hooks.closeAllFiles = [&files, &form] {
            concerning(form.namedFiles->board, [&files] { files.closeAll(); });
        };
        hooks.writeConsole = [&output](std::string_view) { output.flush(); };
        hooks.report = [&](std::uint16_t errorCode, ErrorLocation) {
            reportFailure(errorCode, runtimeOfRun->currentConcerned());
        };
        hooks.terminate = [&](int status) {
            output.flush();
            if (runtimeOfRun->currentErrorCode() == code::kBreak) ports.endBySignal(SIGINT);
            ports.terminate(failed ? 1 : status);
        };
    }
    Runtime runtime(std::move(hooks), form.redirection);
    runtimeOfRun = &runtime;

    LineInputPorts inputPorts;
    inputPorts.terminal = terminal;
    if (form.redirection.standardInput) inputPorts.readByte = ports.readStandardInput;
    inputPorts.onBreak = [&runtime] { runtime.endOnBreak(); };
    inputPorts.echoWhileEditing = form.echoWhileEditing;
    LineInput input(output, std::move(inputPorts));

    Conversion conversion{output,
                          input,
                          files,
                          runtime,
                          commands,
                          driver,
                          interpreterPath(ports.environment, ports.defaultInterpreter),
                          ports.installedTemplate};
    if (form.namedFiles == nullptr) runConversion(conversion);
    if (ports.noteWaiting) {
        conversion.noteWaiting = [&ports](const std::string& name) { ports.noteWaiting(name); };
    }
    runFileConversion(conversion, *form.namedFiles, reportFailure);
}

}  // namespace karvelo
