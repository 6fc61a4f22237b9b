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
    // An answer is echoed while it is edited: a byte-stream display whose
    // keys come from the terminal.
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

// The screen of a run and what draws on it, the open files, and the
// commands' side of the screen.
struct SessionParts {
    SessionParts(FileServices& services, const SessionForm& form)
        : output(screen, form.printed),
          files(services),
          commands(screen, driver, output, form.terminal) {}

    TextScreen screen;
    ConsoleDriver driver{screen};
    ConsoleOutput output;
    ByteFiles files;
    CommandScreen commands;
};

// The end's steps on the run's screen and terminal, or in the bytes it
// prints.
EndHooks screenEnd(SessionParts& parts, const SessionForm& form, SessionPorts& ports) {
    Terminal* terminal = form.terminal;
    EndHooks hooks;
    hooks.closeAllFiles = [&parts] { parts.files.closeAll(); };
    hooks.writeConsole = [&parts, &form, terminal](std::string_view bytes) {
        parts.output.flush();
        if (form.printed) {
            form.printed(bytes);
            return;
        }
        // Direct console output starts at the screen's cursor, and the screen
        // keeps the cursor where the console driver left it.
        TextScreen& screen = parts.screen;
        screen.placeDisplayCursor();
        parts.driver.writeDirect(bytes);
        screen.setCursor(screen.displayCursor().row, screen.displayCursor().column);
        if (terminal != nullptr) terminal->present(screen);
    };
    hooks.flushKeys = [terminal] {
        if (terminal != nullptr) terminal->flushKeys();
    };
    hooks.waitForKey = [terminal] {
        if (terminal != nullptr) terminal->readKey(true);
    };
    hooks.giveBackDisplay = [&screen = parts.screen, terminal] {
        // The last screen stays; the display cursor is shown at the cursor,
        // as when the screen is handed to a command.
        if (screen.functionKeyLine()) screen.setFunctionKeyLine(false);
        screen.releaseScreen();
        if (terminal != nullptr) terminal->endWithScreen(screen);
    };
    hooks.terminate = [&parts, &ports](int status) {
        parts.output.flush();
        ports.terminate(status);
    };
    return hooks;
}

// The command-line form's failures: one line each, with the file that the
// failing step worked on and what the system said of it, and exit status 1.
// An interrupted run ends as the interrupt would have ended it, so that a
// shell running it stops too.
class FailureLines {
public:
    explicit FailureLines(SessionPorts& ports) : ports_(ports) {}

    // Makes `hooks` the command-line form's end, which shows nothing; the
    // only file open at the end is `board`.
    void takeOverEnd(EndHooks& hooks, SessionParts& parts, const std::string& board) {
        hooks.closeAllFiles = [&parts, &board] {
            concerning(board, [&parts] { parts.files.closeAll(); });
        };
        hooks.writeConsole = [&parts](std::string_view) { parts.output.flush(); };
        hooks.report = [this](std::uint16_t errorCode, ErrorLocation) {
            report(errorCode, runtime_->currentConcerned());
        };
        hooks.terminate = [this, &parts](int status) {
            parts.output.flush();
            if (runtime_->currentErrorCode() == code::kBreak) ports_.endBySignal(SIGINT);
            ports_.terminate(failed_ ? 1 : status);
        };
    }
    // The run whose failures these are, once it is made.
    void setRuntime(const Runtime& runtime) { runtime_ = &runtime; }

    void report(std::uint16_t errorCode, const std::string& name) {
        failed_ = true;
        ports_.reportFileFailure(name, errorCode, runtime_->currentHostError(),
                                 runtime_->currentReason());
    }

private:
    SessionPorts& ports_;
    const Runtime* runtime_ = nullptr;
    bool failed_ = false;
};

}  // namespace

void runSession(SessionPorts& ports) {
    const SessionForm form = sessionForm(ports);
    SessionParts parts(ports.fileServices, form);
    EndHooks hooks = screenEnd(parts, form, ports);
    FailureLines failures(ports);
    if (form.namedFiles != nullptr) failures.takeOverEnd(hooks, parts, form.namedFiles->board);
    Runtime runtime(std::move(hooks), form.redirection);
    failures.setRuntime(runtime);

    LineInputPorts inputPorts;
    inputPorts.terminal = form.terminal;
    if (form.redirection.standardInput) inputPorts.readByte = ports.readStandardInput;
    inputPorts.onBreak = [&runtime] { runtime.endOnBreak(); };
    inputPorts.echoWhileEditing = form.echoWhileEditing;
    LineInput input(parts.output, std::move(inputPorts));

    Conversion conversion{parts.output,
                          input,
                          parts.files,
                          runtime,
                          parts.commands,
                          parts.driver,
                          interpreterPath(ports.environment, ports.defaultInterpreter),
                          ports.installedTemplate};
    if (form.namedFiles == nullptr) runConversion(conversion);

    if (ports.noteWaiting) {
        conversion.noteWaiting = [&ports](const std::string& name) { ports.noteWaiting(name); };
    }
    runFileConversion(conversion, *form.namedFiles,
                      [&failures](std::uint16_t errorCode, const std::string& name) {
                          failures.report(errorCode, name);
                      });
}

}  // namespace karvelo
