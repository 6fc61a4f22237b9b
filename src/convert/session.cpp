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

}  // namespace

void runSession(SessionPorts& ports) {
    // The command-line form shows nothing: no terminal, no printed text, no
    // exit prompt.
    const bool dialogue = !ports.fileArguments;
    const Redirection redirection = dialogue ? ports.redirection : Redirection{true, true};
    Terminal* terminal = dialogue ? ports.terminal : nullptr;
    const bool printsBytes = dialogue && (redirection.standardOutput || ports.streamDisplay);

    // A terminal that gets the dialogue as a byte stream shows code page 437
    // as its glyphs; redirected output gets the bytes as they are.
    ConsoleOutput::Sink printed;
    if (ports.streamDisplay) {
        printed = [&ports](std::string_view bytes) {
            ports.writeStandardOutput(cp437ToUtf8(bytes));
        };
    } else if (printsBytes) {
        printed = ports.writeStandardOutput;
    }

    TextScreen screen;
    ConsoleDriver driver(screen);
    ConsoleOutput output(screen, printed);
    ByteFiles files(ports.fileServices);
    CommandScreen commands(screen, driver, output, terminal);

    // The command-line form's one line for a failure, with the file that
    // the failing step worked on and what the system said of it; it makes
    // the exit status 1.
    const std::string* concerned = nullptr;
    const Runtime* runtimeOfRun = nullptr;
    bool failed = false;
    const auto reportFailure = [&](std::uint16_t errorCode, const std::string& name) {
        failed = true;
        ports.reportFileFailure(name, errorCode, runtimeOfRun->currentHostError(),
                                runtimeOfRun->currentReason());
    };

    EndHooks hooks;
    hooks.closeAllFiles = [&files] { files.closeAll(); };
    hooks.writeConsole = [&](std::string_view bytes) {
        output.flush();
        if (!dialogue) return;
        if (printsBytes) {
            printed(bytes);
            return;
        }
        // Direct console output starts at the screen's cursor, and the screen
        // keeps the cursor where the console driver left it.
        screen.placeDisplayCursor();
        driver.writeDirect(bytes);
        screen.setCursor(screen.displayCursor().row, screen.displayCursor().column);
        if (terminal != nullptr) terminal->present(screen);
    };
    if (!dialogue) {
        hooks.report = [&](std::uint16_t errorCode, ErrorLocation) {
            reportFailure(errorCode, concerned != nullptr ? *concerned : std::string());
        };
    }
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
        // The command-line form ends an interrupted run as the interrupt
        // would have ended it, so that a shell running it stops too.
        if (!dialogue && runtimeOfRun->currentErrorCode() == code::kBreak) {
            ports.endBySignal(SIGINT);
        }
        ports.terminate(failed ? 1 : status);
    };
    Runtime runtime(std::move(hooks), redirection);
    runtimeOfRun = &runtime;

    LineInputPorts inputPorts;
    inputPorts.terminal = terminal;
    if (redirection.standardInput) inputPorts.readByte = ports.readStandardInput;
    inputPorts.onBreak = [&runtime] { runtime.endOnBreak(); };
    inputPorts.echoWhileEditing = dialogue && ports.streamDisplay && !redirection.standardInput;
    LineInput input(output, std::move(inputPorts));

    Conversion conversion{output,
                          input,
                          files,
                          runtime,
                          commands,
                          driver,
                          interpreterPath(ports.environment, ports.defaultInterpreter),
                          ports.installedTemplate,
                          {},
                          !dialogue};
    concerned = &conversion.concerned;
    if (!dialogue && ports.noteWaiting) {
        conversion.noteWaiting = [&ports](const std::string& name) { ports.noteWaiting(name); };
    }
    if (dialogue) runConversion(conversion);
    runFileConversion(conversion, *ports.fileArguments, reportFailure);
}

}  // namespace karvelo
