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
void runStep(Conversion& run, const std::string& commandText, std::string_view named) {
    run.concerned = commandText.size() > kMaxCommandText ? std::string(named) : run.interpreter;
    runCommand(commandText, run.commands, run.interpreter);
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

    runStep(run, displayCommand(files.picture), files.picture);
    // The file concerned by a copy command too long to run is the board,
    // unless the board's name alone would fit.
    const bool boardTooLong = copyCommand(files.board).size() > kMaxCommandText;
    runStep(run, copyCommand(files.board, templateBoard.argument),
            boardTooLong ? files.board : templateBoard.name);
    run.concerned = files.board;
    writeTileData(run.files, run.output.screen(), files.board);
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
