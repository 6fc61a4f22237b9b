#include "convert/conversion.h"

#include <cerrno>
#include <string_view>

#include "convert/error_trap.h"
#include "convert/readable_file.h"
#include "convert/tile_writer.h"
#include "dos/dos_names.h"
#include "os/program_location.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::string_view kCornerMark = "( )";
constexpr char kFlorin = static_cast<char>(159);
constexpr std::string_view kBanner = "KARVELO v1.0";
constexpr std::string_view kNotice =
    "You must have ANSI.SYS installed for this to run properly with .ANS files.";
constexpr std::string_view kSourcePrompt = "File to load (generally an .ANS or .TXT)? ";
constexpr std::string_view kBoardPrompt = ".BRD file to write to? ";
constexpr std::string_view kSuccess = "Conversion successful.";
constexpr std::string_view kCredits[] = {
    "KARVELO turns a text or ANSI picture into a game board.",
    "Each cell of the picture's first 60 columns becomes one tile.",
    "To see a board: karvelo --show BOARD.BRD",
};
constexpr std::string_view kTemplateBoard = "out.brd";

struct TemplateBoard {
    std::string name;      // as the user knows it
    std::string argument;  // as the copy command names it
    FileStatus identity;
};

// The template: the one named, else out.brd in the current folder when
// there is one, else the one installed with the program. Its name is the
// file concerned while it is looked for.
TemplateBoard findTemplate(Conversion& run, const std::optional<std::string>& named) {
    FileServices& host = run.files.host();
    if (named) {
        run.concerned = *named;
        return {*named, quoteArgument(*named), requireReadable(host, readablePath(host, *named))};
    }
    run.concerned = kTemplateBoard;
    const ProbedFile local = probeForReading(host, readablePath(host, kTemplateBoard));
    if (local.error != ENOENT) {
        if (const std::uint16_t failure = unreadableCode(local); failure != 0) raiseError(failure);
        // Named as it always was, so that the copy command is unchanged.
        return {std::string(kTemplateBoard), std::string(kTemplateBoard), local.status};
    }
    // No template at all: neither here nor installed (nor its folder).
    if (run.installedTemplate.empty() || !host.pathStatus(run.installedTemplate).ok()) {
        raiseError(code::kFileNotFound);
    }
    // The shortest form of its path, since it takes room in the copy
    // command's 124 characters; a path too long for them fails that command
    // with code 5, like a board name that is too long.
    const std::string installed = canonicalPath(run.installedTemplate);
    return {installed, quoteArgument(installed), requireReadable(host, installed)};
}

// A board that is the picture or the template would destroy it: refused
// before any file is written.
void refuseSameFile(FileServices& host, std::string_view board, const FileStatus& picture,
                    const FileStatus& templateBoard) {
    const ResolvedName resolved = resolveFileName(board, host.currentDirectory());
    // A name the file operations refuse is refused when the board is opened.
    if (resolved.error != 0) return;
    const FileStatus existing = host.pathStatus(resolved.path);
    if (existing.ok() && (existing.sameFile(picture) || existing.sameFile(templateBoard))) {
        raiseError(code::kFileAlreadyOpen);
    }
}

// Runs a command; the file concerned is the one named in it when the text is
// too long for a command, else the interpreter, which is all that can fail.
void runStep(Conversion& run, const std::string& commandText, std::string_view named,
             CommandConsole& console) {
    run.concerned = commandText.size() > kMaxCommandText ? std::string(named) : run.interpreter;
    runCommand(commandText, console, run.interpreter);
}

void runStep(Conversion& run, const std::string& commandText, std::string_view named) {
    runStep(run, commandText, named, run.commands);
}

// The display command's console when the drawn picture is asked for: the
// run's own, with the picture's rows handed to `rows` as the driver scrolls
// them off, and the last screen's before the screen is taken back.
class DrawingConsole final : public CommandConsole {
public:
    DrawingConsole(Conversion& run, PictureRows& rows, bool lineFeedReturns)
        : run_(run), drawing_(run.driver, run.output.screen(), rows, lineFeedReturns) {}

    void releaseScreen() override { run_.commands.releaseScreen(); }
    void commandOutput(std::span<const std::uint8_t> bytes) override {
        run_.commands.commandOutput(bytes);
    }
    int outputPauseLimit() override { return run_.commands.outputPauseLimit(); }
    void outputPaused() override { run_.commands.outputPaused(); }
    void reclaimScreen() override {
        if (!picture_) picture_ = drawing_.finish();
        run_.commands.reclaimScreen();
    }
    // The picture as drawn, once the command has ended.
    const std::optional<DrawnPicture>& picture() const { return picture_; }

private:
    Conversion& run_;
    PictureDrawing drawing_;
    std::optional<DrawnPicture> picture_;
};

// Where the board is read from: a screen and its first column.
struct BoardArea {
    const TextScreen& screen;
    int left;
};

// The display command. With --top the rows of the chosen window are kept as
// the picture is drawn and the board is read from them; a window past the
// picture's last row ends the run here, before the board is touched.
// Without it the board is read from the screen the picture leaves, as in the
// dialogue, from the column chosen.
BoardArea drawPicture(Conversion& run, const ConversionFiles& files, WindowRows& window) {
    const PictureChoice& choice = files.choice;
    if (!choice.top && !choice.lineFeedReturns) {
        runStep(run, displayCommand(files.picture), files.picture);
        return {run.output.screen(), choice.left};
    }
    DrawingConsole console(run, window, choice.lineFeedReturns);
    runStep(run, displayCommand(files.picture), files.picture, console);
    if (!choice.top) return {run.output.screen(), choice.left};
    const std::int64_t height = console.picture() ? console.picture()->height : 0;
    if (const std::optional<std::string> problem = windowProblem(choice, height)) {
        run.concerned = files.picture;
        run.problem = *problem;
        raiseError(code::kIllegalFunctionCall);
    }
    return {window.screen(), choice.left};
}

}  // namespace

void showStartUpScreen(ConsoleOutput& output) {
    output.screen().clearScreen();
    output.locateCursor(25, 77);
    output.setColor(15);
    output.printText(kCornerMark, false);
    output.locateCursor(25, 78);
    output.setColor(12);
    output.printText(std::string_view(&kFlorin, 1), false);
    output.setColor(7, 0);
    output.printText(kBanner, true);
    output.printText(kNotice, true);
    output.printText("", true);
}

void showClosingScreen(ConsoleOutput& output) {
    output.setColor(7, 0);
    output.screen().clearScreen();
    output.printText(kSuccess, true);
    output.printText("", true);
    for (const std::string_view line : kCredits) output.printText(line, true);
    output.printText(std::string(43, '-'), true);
    output.printText("", true);
}

std::string displayCommand(std::string_view sourceFileName) {
    return joinTexts("TYPE ", quoteArgument(sourceFileName));
}

std::string copyCommand(std::string_view boardFileName, std::string_view templateArgument) {
    const std::string head = joinTexts(joinTexts("COPY ", templateArgument), " ");
    return joinTexts(joinTexts(head, quoteArgument(boardFileName)), " >NUL");
}

void runConversion(Conversion& run) {
    run.runtime.execute([&run] {
        ConsoleOutput& output = run.output;
        showStartUpScreen(output);

        std::string sourceFileName;
        run.input.readLine(kSourcePrompt, sourceFileName);
        if (sourceFileName.empty()) {
            output.screen().clearScreen();
            run.runtime.endProgram();
        }
        std::string boardFileName;
        run.input.readLine(kBoardPrompt, boardFileName);
        if (boardFileName.empty()) {
            output.screen().clearScreen();
            run.runtime.endProgram();
        }

        convertFiles(run, {sourceFileName, boardFileName, std::nullopt}, [&run] {
            printErrorLine(run.output, run.runtime.currentErrorCode());
            run.runtime.endProgram();
        });
        showClosingScreen(output);
        run.runtime.endProgram();
    });
}

void convertFiles(Conversion& run, const ConversionFiles& files, std::function<void()> trap) {
    run.output.screen().clearScreen();
    run.runtime.armErrorTrap(std::move(trap));
    run.concerned = files.picture;
    const FileStatus picture =
        requireReadable(run.files.host(), readablePath(run.files.host(), files.picture));
    const TemplateBoard templateBoard = findTemplate(run, files.templateBoard);
    run.concerned = files.board;
    refuseSameFile(run.files.host(), files.board, picture, templateBoard.identity);

    WindowRows window(files.choice.top.value_or(1));
    const BoardArea area = drawPicture(run, files, window);
    // The file concerned by a copy command too long to run is the board,
    // unless the board's name alone would fit.
    const bool boardTooLong = copyCommand(files.board).size() > kMaxCommandText;
    runStep(run, copyCommand(files.board, templateBoard.argument),
            boardTooLong ? files.board : templateBoard.name);
    run.concerned = files.board;
    writeTileData(run.files, area.screen, files.board, area.left);
    run.files.closeAll();
}

void runFileConversion(
    Conversion& run, const ConversionFiles& files,
    const std::function<void(std::uint16_t code, const std::string& concerned)>& reportFailure) {
    run.runtime.execute([&] {
        convertFiles(run, files, [&run, &reportFailure] {
            reportFailure(run.runtime.currentErrorCode(), run.concerned);
            run.runtime.endProgram();
        });
        run.runtime.endProgram();
    });
}

std::string failureLine(std::string_view name, std::string_view message) {
    std::string line = "karvelo: ";
    line.append(name);
    line += ": ";
    line.append(message);
    line += '\n';
    return line;
}

std::string failureLine(std::string_view name, std::uint16_t errorCode) {
    return failureLine(name, errorText(errorCode));
}

}  // namespace karvelo
