#include "convert/conversion.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "convert/error_trap.h"
#include "convert/file_signatures.h"
#include "convert/picture_bytes.h"
#include "convert/readable_file.h"
#include "convert/tile_writer.h"
#include "dos/dos_names.h"
#include "dos/host_errors.h"
#include "os/child_process.h"
#include "os/file_lock.h"
#include "os/program_location.h"
#include "os/replacement_file.h"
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
// How long the dialogue tries for a board that another run holds.
constexpr int kBoardLockMilliseconds = 1000;
// A board renamed over at every opening is written as last opened.
constexpr int kMostBoardReopenings = 10;
constexpr int kStandardOutputHandle = 1;
constexpr std::string_view kSwappedPicture =
    "is a board, not a picture (are PICTURE and BOARD swapped?)";
constexpr std::string_view kSwappedBoard =
    "is not a board, and is not replaced (are PICTURE and BOARD swapped?)";

// The template, open: its name as the user knows it.
struct TemplateBoard {
    std::string name;
    ReadableFile file;
};

// The steps in which the two forms differ, each form's choices made once.
class Form {
public:
    virtual ~Form() = default;
    // The names of the files as failures name them.
    virtual ConversionFiles concernedNames(const ConversionFiles& files) const = 0;
    // The picture named `name`, open for reading.
    virtual ReadableFile openPicture(FileServices& host, const std::string& name) const = 0;
    // The host path of `name`, a file to read.
    virtual std::string pathToRead(FileServices& host, std::string_view name) const = 0;
    // What the board named `board` is, to check before the first command;
    // a status that is not ok for a name that the board's opening refuses.
    virtual FileStatus boardStatus(FileServices& host, const std::string& board) const = 0;
    // Refuses names that look given the wrong way round, `named` being
    // the names as failures name them.
    virtual void refuseSwappedNames(FileServices& host, const ConversionFiles& files,
                                    const ConversionFiles& named,
                                    const ReadableFile& picture) const = 0;
    // The texts of the display command and of the copy command.
    virtual std::string displayText(const ConversionFiles& files) const = 0;
    virtual std::string copyText(const ConversionFiles& files) const = 0;
    // How many bytes from its start the display command draws of `picture`;
    // nothing where they are known only at its end (a stream, whose SAUCE
    // record is left out as it comes).
    virtual std::optional<std::uint64_t> drawnBytes(FileServices& host,
                                                    const ReadableFile& picture) const = 0;
    // Opens the board as file number 1; it is checked after.
    virtual void openBoard(Conversion& run, const std::string& board, const ReadableFile& picture,
                           const TemplateBoard& templateBoard) = 0;
    // Puts the board, closed, where it belongs.
    virtual void placeBoard(Conversion& run, const std::string& board) = 0;
};

// The template: the one named, else out.brd in the current folder when
// there is one, else the one installed with the program. A failure names
// the file looked for: out.brd when there is no template at all.
TemplateBoard openTemplate(Conversion& run, const Form& form,
                           const std::optional<std::string>& named) {
    FileServices& host = run.files.host();
    if (named) {
        return concerning(*named, [&] {
            return TemplateBoard{*named, openReadable(host, form.pathToRead(host, *named))};
        });
    }
    std::optional<ReadableFile> local = concerning(kTemplateBoard, [&] {
        std::optional<ReadableFile> here =
            openReadableIfPresent(host, form.pathToRead(host, kTemplateBoard));
        // No template at all: neither here nor installed (nor its folder).
        if (!here &&
            (run.installedTemplate.empty() || !host.pathStatus(run.installedTemplate).ok())) {
            raiseHostError(code::kFileNotFound, ENOENT);
        }
        return here;
    });
    if (local) return {std::string(kTemplateBoard), std::move(*local)};
    const std::string installed = canonicalPath(run.installedTemplate);
    return concerning(installed, [&] {
        return TemplateBoard{installed, openReadable(host, installed)};
    });
}

// A board that is the picture or the template would destroy it: refused
// before anything is written. `board` is its status.
void refuseSameFile(const FileStatus& board, const ReadableFile& picture,
                    const TemplateBoard& templateBoard) {
    if (!board.ok()) return;
    if (board.sameFile(picture.status())) {
        raiseRefusal(code::kFileAlreadyOpen, "the board would overwrite the picture");
    }
    if (board.sameFile(templateBoard.file.status())) {
        raiseRefusal(code::kFileAlreadyOpen, "the board would overwrite the template");
    }
}

// The board's name, refused before the first command when it names the
// picture or the template, so that no file is touched. (The file that is
// written is checked again once it is open.)
void refuseBoardName(FileServices& host, const Form& form, const std::string& board,
                     const ReadableFile& picture, const TemplateBoard& templateBoard) {
    refuseSameFile(form.boardStatus(host, board), picture, templateBoard);
}

// A BOARD that exists and is plainly no board, by its bytes and by its
// name, refused as a picture given in its place (refuseSwappedNames).
void refuseSwappedBoard(FileServices& host, const ConversionFiles& files) {
    if (isBoardName(files.board) || files.board == kStandardStreamName) return;
    const HostResult opened = host.open(files.board, FileAccess::ReadOnly, {.noWait = true});
    if (!opened.ok()) return;
    const ReadableFile board(host, opened.value, host.status(opened.value));
    const FileStatus& status = board.status();
    if (!status.ok() || status.kind != FileKind::Regular || status.size == 0) return;
    if (!looksLikeBoard(readHead(host, board.handle(), kSignatureBytes), status.size)) {
        raiseRefusal(code::kFileAlreadyOpen, std::string(kSwappedBoard));
    }
}

// The command-line form never replaces a picture because PICTURE and BOARD
// were given the wrong way round: a picture that is a board (by its name or
// by its bytes) or a PNG image is refused, and so is a BOARD that exists
// and is plainly no board, by its bytes and by its name. An empty BOARD, a
// board of any template, a BOARD named as a board and one that cannot be
// read here pass (the last is refused, if at all, when the board is
// opened). A picture read from a stream is not looked at: its bytes are
// the display command's.
void refuseSwappedNames(FileServices& host, const ConversionFiles& files,
                        const ConversionFiles& named, const ReadableFile& picture) {
    concerning(named.picture, [&] {
        if (isBoardName(files.picture) && !isBoardName(files.board)) {
            raiseRefusal(code::kFileAlreadyOpen,
                         "is named as a board, not a picture (are PICTURE and BOARD swapped?)");
        }
        if (picture.status().kind != FileKind::Regular) return;
        const std::vector<std::uint8_t> head = readHead(host, picture.handle(), kSignatureBytes);
        if (looksLikeBoard(head, picture.status().size)) {
            raiseRefusal(code::kFileAlreadyOpen, std::string(kSwappedPicture));
        }
        if (looksLikePng(head)) {
            raiseRefusal(code::kFileAlreadyOpen, "is a PNG image, not a picture");
        }
    });
    concerning(named.board, [&] { refuseSwappedBoard(host, files); });
}

// The open board, file number 1, checked on its descriptor: not the picture
// or the template, no folder, and a file that can be positioned.
void checkBoard(Conversion& run, const ReadableFile& picture, const TemplateBoard& templateBoard) {
    FileServices& host = run.files.host();
    const int handle = run.files.handle(kBoardFileNumber);
    const FileStatus status = host.status(handle);
    if (!status.ok()) raiseHostFailure(FileCall::Open, status.error);
    refuseSameFile(status, picture, templateBoard);
    if (status.kind == FileKind::Directory) raiseHostError(code::kPathFileAccessError, EISDIR);
    run.files.setPosition(kBoardFileNumber, 1);
}

// The command-line form's board, written through BOARD's links as cp
// writes. The file they lead to, when it is a regular file already, must be
// one the user may write; the new board is made in its folder and replaces
// it whole. BOARD that leads to no regular file (a device, standard output)
// is written in place; a dangling link is refused. A folder that refuses the
// new file is the file concerned.
void openNewBoard(Conversion& run, const std::string& board, ReplacementFile& replacement,
                  const ReadableFile& picture, const TemplateBoard& templateBoard) {
    FileServices& host = run.files.host();
    const WriteTarget target = writeTarget(host, board);
    if (target.error != 0) raiseHostFailure(FileCall::Open, target.error);
    if (target.way == WriteTarget::Way::Dangling) raiseRefusal(code::kFileNotFound, kDanglingLink);
    if (target.way == WriteTarget::Way::InPlace) {
        run.files.openPath(kBoardFileNumber, board);
        return;
    }
    if (target.status.ok()) {
        const HostResult writable = host.open(target.path, FileAccess::WriteOnly, {.noWait = true});
        if (!writable.ok()) {
            raiseHostFailure(FileCall::Open, writable.error);
        }
        const FileStatus opened = host.status(writable.value);
        host.close(writable.value);
        refuseSameFile(opened, picture, templateBoard);
    }
    if (const int error = replacement.create(target.path); error != 0) {
        if (const std::optional<std::string> folder = refusingFolder(target.path, error)) {
            concerning(*folder, [error] { raiseHostFailure(FileCall::Create, error); });
        }
        raiseHostFailure(FileCall::Create, error);
    }
    run.files.adopt(kBoardFileNumber, replacement.handle());
}

// The dialogue's board, opened in place with the rules of opening a file and
// locked against other runs until it is closed. A board that another run
// holds is tried for a short while, as DOS retried a sharing violation
// before it failed the call, and then refused with 70, DOS's code for a
// sharing violation: no wait without end, and nothing of it is changed. A
// board that another run renamed a new file over meanwhile is opened again
// by its name. A file system that keeps no locks leaves the board unlocked,
// as a DOS without file sharing did, and so does a board that is a device.
void openLockedBoard(Conversion& run, const std::string& board) {
    FileServices& host = run.files.host();
    const ResolvedName resolved = resolveFileName(board, host.currentDirectory());
    for (int attempt = 0;; ++attempt) {
        run.files.open(kBoardFileNumber, board);
        const int handle = run.files.handle(kBoardFileNumber);
        // A device (NUL, /dev/null) is shared by every program: never held.
        if (host.status(handle).kind != FileKind::Regular) return;
        const int error = lockWithin(host, handle, FileLock::Exclusive, kBoardLockMilliseconds);
        if (error == EWOULDBLOCK) raiseHostError(code::kPermissionDenied, error);
        if (error != 0 || attempt == kMostBoardReopenings ||
            stillNamed(host, handle, resolved.path)) {
            return;
        }
        run.files.closeAll();
    }
}

// The command-line form's board for BOARD "-": made whole in a file with no
// name, then written to standard output once it is complete.
class OutputBoard {
public:
    explicit OutputBoard(FileServices& host) : host_(host) {}
    OutputBoard(const OutputBoard&) = delete;
    OutputBoard& operator=(const OutputBoard&) = delete;
    ~OutputBoard() {
        if (handle_ >= 0) host_.close(handle_);
    }

    bool made() const { return handle_ >= 0; }

    // Makes the file, as file number 1 of `files`.
    void make(ByteFiles& files) {
        const HostResult made = host_.createAnonymous();
        if (!made.ok()) raiseHostFailure(FileCall::Create, made.error);
        handle_ = made.value;
        files.adopt(kBoardFileNumber, handle_);
    }

    // Writes the whole board to standard output; raises the failure of a
    // read or a write.
    void send() {
        int writeError = 0;
        const int readError =
            readOpenFile(host_, handle_, [&](std::span<const std::uint8_t> piece) {
                writeError = writeAll(host_, kStandardOutputHandle, piece);
                return writeError == 0;
            });
        if (writeError != 0) raiseHostFailure(FileCall::Write, writeError);
        if (readError != 0) raiseHostFailure(FileCall::Read, readError);
    }

private:
    FileServices& host_;
    int handle_ = -1;
};

// How a failed command is told: in the interpreter's words when it gave
// any, else by how it ended.
std::string commandFailureReason(std::string_view command, const CommandOutcome& outcome) {
    if (outcome.reported) return std::string(errorText(outcome.failure.code));
    std::string reason(command);
    if (outcome.signal != 0) {
        const char* name = ::strsignal(outcome.signal);
        reason += " terminated by signal " + std::to_string(outcome.signal);
        if (name != nullptr) reason += std::string(" (") + name + ")";
        return reason;
    }
    return reason + " exited with status " + std::to_string(outcome.exitStatus);
}

// Runs a command with `handed` standing for its file names `names`, in
// order. The file concerned is the one named in it when the text is too
// long for a command, else the interpreter, which is all that can fail to
// start. A command that fails fails the run: the file concerned is then the
// one the interpreter names, else the interpreter; an interrupted one ends
// the run as the break end.
void runStep(Conversion& run, std::string_view command, const std::string& commandText,
             std::string_view tooLong, std::span<const int> handed,
             std::span<const std::string_view> names, CommandConsole& console) {
    const std::string_view started =
        commandTextLength(commandText) > kMaxCommandText ? tooLong : run.interpreter;
    const CommandOutcome outcome = concerning(
        started, [&] { return runCommand(commandText, console, run.interpreter, handed); });
    if (outcome.end == CommandEnd::Done) return;
    if (outcome.end == CommandEnd::Interrupted) raiseError(code::kBreak);
    const CommandReport& failure = outcome.failure;
    std::string_view named = run.interpreter;
    if (outcome.reported && failure.nameIndex >= 0 &&
        static_cast<std::size_t>(failure.nameIndex) < names.size()) {
        named = names[static_cast<std::size_t>(failure.nameIndex)];
    }
    concerning(named, [&] {
        if (failure.hostError != 0) raiseHostError(failure.code, failure.hostError);
        raiseRefusal(failure.code, commandFailureReason(command, outcome));
    });
}

// Up to bytes.size() bytes of the open file `handle` from `offset`, as many
// reads as it takes; the count read, short only at the end of the file, or
// nothing when the file cannot be read.
std::optional<std::size_t> readAt(FileServices& host, int handle, std::int64_t offset,
                                  std::span<std::uint8_t> bytes) {
    std::size_t have = 0;
    while (have < bytes.size()) {
        const HostResult got =
            host.read(handle, offset + static_cast<std::int64_t>(have), bytes.subspan(have));
        if (!got.ok()) return std::nullopt;
        if (got.value == 0) break;
        have += static_cast<std::size_t>(got.value);
    }
    return have;
}

// Whether the open board holds the open template's bytes wherever the
// tiles are not; nothing when either cannot be read.
std::optional<bool> holdsTemplate(FileServices& host, int board, int templateFile) {
    constexpr std::int64_t kTilesFrom = kTileDataPosition - 1;
    constexpr std::int64_t kTilesTo = kTilesFrom + 3 * std::int64_t{kBoardCells};
    constexpr std::size_t kPiece = 64 * 1024;
    std::vector<std::uint8_t> copied(kPiece);
    std::vector<std::uint8_t> original(kPiece);
    for (std::int64_t offset = 0;; offset += kPiece) {
        const std::optional<std::size_t> wanted = readAt(host, templateFile, offset, original);
        if (!wanted) return std::nullopt;
        if (*wanted == 0) return true;
        const std::optional<std::size_t> got =
            readAt(host, board, offset, std::span(copied).first(*wanted));
        if (!got) return std::nullopt;
        if (*got != *wanted) return false;
        for (std::size_t i = 0; i < *wanted; ++i) {
            const std::int64_t at = offset + static_cast<std::int64_t>(i);
            if ((at < kTilesFrom || at >= kTilesTo) && copied[i] != original[i]) return false;
        }
    }
}

// A copy command that ended as done but left the board without the
// template (an interpreter that does nothing and exits 0) fails the run as
// a command that could not be carried out does, with 5 (the interpreter is
// the file concerned). A board that cannot be read back (opened for writing
// alone) or is no regular file is taken as it is.
void requireTemplateCopied(Conversion& run, const TemplateBoard& templateBoard) {
    FileServices& host = run.files.host();
    const int board = run.files.handle(kBoardFileNumber);
    const FileStatus status = host.status(board);
    if (!status.ok() || status.kind != FileKind::Regular) return;
    if (holdsTemplate(host, board, templateBoard.file.handle()).value_or(true)) return;
    raiseRefusal(code::kIllegalFunctionCall, "COPY did not copy the template to the board");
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

// The display command, handed the picture, of which it draws the bytes the
// form chooses. With --top the rows of the chosen window are kept as the
// picture is drawn and the board is read from them; a window past the
// picture's last row ends the run here, before the board is touched.
// Without it the board is read from the screen the picture leaves, as in
// the dialogue, from the column chosen.
BoardArea drawPicture(Conversion& run, const Form& form, const ConversionFiles& files,
                      const ReadableFile& picture, WindowRows& window) {
    const std::array<std::string_view, 1> names{files.picture};
    const std::array<int, 1> handles{picture.handle()};
    const std::string text = form.displayText(files);
    const PictureChoice& choice = files.choice;
    const std::optional<std::uint64_t> ownBytes = form.drawnBytes(run.files.host(), picture);
    if (!choice.top && !choice.lineFeedReturns) {
        CutCommandOutput console(run.commands, ownBytes);
        runStep(run, "TYPE", text, files.picture, handles, names, console);
        return {run.output.screen(), choice.left};
    }
    DrawingConsole drawing(run, window, choice.lineFeedReturns);
    CutCommandOutput console(drawing, ownBytes);
    runStep(run, "TYPE", text, files.picture, handles, names, console);
    if (!choice.top) return {run.output.screen(), choice.left};
    const std::int64_t height = drawing.picture() ? drawing.picture()->height : 0;
    requireWindowOnPicture(choice, height);
    return {window.screen(), choice.left};
}

// The dialogue's choices: names by the DOS rules of a file to read, the
// picture a regular file, the commands naming the user's files, the picture
// drawn whole, and the board written in place under a lock.
class DialogueForm final : public Form {
public:
    ConversionFiles concernedNames(const ConversionFiles& files) const override { return files; }
    ReadableFile openPicture(FileServices& host, const std::string& name) const override {
        return openReadable(host, readablePath(host, name), Streams::Refused);
    }
    std::string pathToRead(FileServices& host, std::string_view name) const override {
        return readablePath(host, name);
    }
    FileStatus boardStatus(FileServices& host, const std::string& board) const override {
        const ResolvedName resolved = resolveFileName(board, host.currentDirectory());
        // A name the file operations refuse is refused when the board is
        // opened.
        if (resolved.error != 0) return {.error = ENOENT};
        return host.pathStatus(resolved.path);
    }
    void refuseSwappedNames(FileServices&, const ConversionFiles&, const ConversionFiles&,
                            const ReadableFile&) const override {}
    std::string displayText(const ConversionFiles& files) const override {
        return displayCommand(files.picture);
    }
    std::string copyText(const ConversionFiles& files) const override {
        return copyCommand(files.board);
    }
    std::optional<std::uint64_t> drawnBytes(FileServices&, const ReadableFile&) const override {
        return UINT64_MAX;
    }
    void openBoard(Conversion& run, const std::string& board, const ReadableFile&,
                   const TemplateBoard&) override {
        openLockedBoard(run, board);
    }
    void placeBoard(Conversion&, const std::string&) override {}
};

// The command-line form's choices: names as the file system takes them
// (no DOS name rules) and "-" for a standard stream, a picture that may be
// a stream, names that look swapped refused, the commands naming the
// descriptors they are handed (the template first, then the board) rather
// than the user's names, the picture's own bytes drawn alone, as art tools
// read it (a SAUCE record at its end is no part of it), and the board made
// whole beside BOARD and renamed over it once no other run holds it, or
// for BOARD "-" sent to standard output once complete.
class CommandLineForm final : public Form {
public:
    explicit CommandLineForm(FileServices& host) : replacement_(host), output_(host) {}

    ConversionFiles concernedNames(const ConversionFiles& files) const override {
        ConversionFiles named = files;
        if (files.picture == kStandardStreamName) named.picture = kStandardInputConcerned;
        if (files.board == kStandardStreamName) named.board = kStandardOutputConcerned;
        return named;
    }
    ReadableFile openPicture(FileServices& host, const std::string& name) const override {
        if (name == kStandardStreamName) return openStandardInput(host);
        return openReadable(host, name, Streams::Taken);
    }
    std::string pathToRead(FileServices&, std::string_view name) const override {
        return std::string(name);
    }
    FileStatus boardStatus(FileServices& host, const std::string& board) const override {
        if (board == kStandardStreamName) return host.status(kStandardOutputHandle);
        return host.pathStatus(board);
    }
    void refuseSwappedNames(FileServices& host, const ConversionFiles& files,
                            const ConversionFiles& named,
                            const ReadableFile& picture) const override {
        karvelo::refuseSwappedNames(host, files, named, picture);
    }
    std::string displayText(const ConversionFiles&) const override {
        return displayCommand(handedFileName(0));
    }
    std::string copyText(const ConversionFiles&) const override {
        return copyCommand(handedFileName(1), quoteArgument(handedFileName(0)));
    }
    std::optional<std::uint64_t> drawnBytes(FileServices& host,
                                            const ReadableFile& picture) const override {
        if (picture.status().kind != FileKind::Regular) return std::nullopt;
        return readSauce(host, picture).pictureBytes;
    }
    void openBoard(Conversion& run, const std::string& board, const ReadableFile& picture,
                   const TemplateBoard& templateBoard) override {
        if (board == kStandardStreamName) {
            output_.make(run.files);
            return;
        }
        openNewBoard(run, board, replacement_, picture, templateBoard);
    }
    void placeBoard(Conversion& run, const std::string& board) override {
        if (output_.made()) output_.send();
        if (replacement_.handle() < 0) return;
        const auto waiting = [&run, &board] {
            if (run.noteWaiting) run.noteWaiting(board);
        };
        if (const int error = replacement_.commit(waiting); error != 0) {
            raiseHostFailure(FileCall::Close, error);
        }
    }

private:
    ReplacementFile replacement_;
    OutputBoard output_;
};

// The steps of a conversion in `form`, each failure naming the file of
// its step.
void convertFiles(Conversion& run, Form& form, const ConversionFiles& files,
                  std::function<void()> trap) {
    run.output.screen().clearScreen();
    run.runtime.armErrorTrap(std::move(trap));
    FileServices& host = run.files.host();
    const ConversionFiles named = form.concernedNames(files);
    const ReadableFile picture =
        concerning(named.picture, [&] { return form.openPicture(host, files.picture); });
    const TemplateBoard templateBoard = openTemplate(run, form, files.templateBoard);
    concerning(named.board,
               [&] { refuseBoardName(host, form, files.board, picture, templateBoard); });
    form.refuseSwappedNames(host, files, named, picture);

    // The display command, which draws the picture (and keeps the rows of a
    // chosen window).
    WindowRows window(files.choice.top.value_or(1));
    const BoardArea area =
        concerning(named.picture, [&] { return drawPicture(run, form, named, picture, window); });

    // The board, once the copy command's text is known not to be too long.
    const std::string copyText = form.copyText(files);
    concerning(named.board, [&] {
        if (commandTextLength(copyText) > kMaxCommandText) raiseError(code::kIllegalFunctionCall);
        form.openBoard(run, files.board, picture, templateBoard);
        checkBoard(run, picture, templateBoard);
    });

    // The copy command, handed the template and the board.
    const std::array<std::string_view, 2> copyNames{templateBoard.name, named.board};
    const std::array<int, 2> copyHandles{templateBoard.file.handle(),
                                         run.files.handle(kBoardFileNumber)};
    runStep(run, "COPY", copyText, named.board, copyHandles, copyNames, run.commands);

    concerning(named.board, [&] { writeTiles(run.files, area.screen, area.left); });
    concerning(run.interpreter, [&] { requireTemplateCopied(run, templateBoard); });
    concerning(named.board, [&] {
        run.files.closeAll();
        form.placeBoard(run, files.board);
    });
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

std::string handedFileName(int position) {
    return "/dev/fd/" + std::to_string(kFirstHandedDescriptor + position);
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

        DialogueForm form;
        convertFiles(run, form, {sourceFileName, boardFileName, std::nullopt}, [&run] {
            printErrorLine(run.output, run.runtime.currentErrorCode());
            run.runtime.endProgram();
        });
        showClosingScreen(output);
        run.runtime.endProgram();
    });
}

void runFileConversion(
    Conversion& run, const ConversionFiles& files,
    const std::function<void(std::uint16_t code, const std::string& concerned)>& reportFailure) {
    run.runtime.execute([&] {
        {
            // The board is in place, or nothing of it is left, before the end.
            CommandLineForm form(run.files.host());
            convertFiles(run, form, files, [&run, &reportFailure] {
                reportFailure(run.runtime.currentErrorCode(), run.runtime.currentConcerned());
                run.runtime.endProgram();
            });
        }
        run.runtime.endProgram();
    });
}

}  // namespace karvelo
