#include "convert/conversion.h"

#include <string_view>

#include "convert/error_trap.h"
#include "convert/tile_writer.h"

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
    "Written by the KARVELO developers.",
};
constexpr std::string_view kTemplateBoard = "out.brd";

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

std::string copyCommand(std::string_view boardFileName) {
    const std::string head = joinTexts(joinTexts("COPY ", kTemplateBoard), " ");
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

        output.screen().clearScreen();
        run.runtime.armErrorTrap([&run] {
            printErrorLine(run.output, run.runtime.currentErrorCode());
            run.runtime.endProgram();
        });
        runCommand(displayCommand(sourceFileName), run.commands, run.interpreter);
        runCommand(copyCommand(boardFileName), run.commands, run.interpreter);
        writeTileData(run.files, output.screen(), boardFileName);
        run.files.closeAll();

        showClosingScreen(output);
        run.runtime.endProgram();
    });
}

}  // namespace karvelo
