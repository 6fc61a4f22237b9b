// A picture file read as art tools read it, without the SAUCE record at its
// end: the reading of the record through the file services, the display
// command's output cut to the picture's own bytes, and the boards of both
// forms, on records made here and on the shared pictures that end in one.
#include "convert/picture_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/faulty_file_services.h"
#include "support/program_folder.h"
#include "support/raised_code.h"
#include "support/sauce_bytes.h"

namespace karvelo {
namespace {

using testing::Call;
using testing::ProgramResult;
using testing::ProgramRun;
using Bytes = std::vector<std::uint8_t>;

class Recorded final : public CommandConsole {
public:
    void releaseScreen() override {}
    void commandOutput(std::span<const std::uint8_t> bytes) override {
        output.insert(output.end(), bytes.begin(), bytes.end());
        ++pieces;
    }
    void reclaimScreen() override {}
    Bytes output;
    int pieces = 0;
};

TEST(CutCommandOutput, PassesTheFirstBytesAndLetsTheRestGo) {
    const Bytes bytes = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    struct Row {
        std::uint64_t limit;
        std::size_t passed;
        int pieces;
    };
    const Row rows[] = {{0, 0, 0}, {2, 2, 1}, {3, 3, 1}, {5, 5, 2}, {7, 7, 3}, {100, 7, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit);
        Recorded recorded;
        CutCommandOutput cut(recorded, row.limit);
        for (std::size_t at = 0; at < bytes.size(); at += 3) {
            cut.commandOutput(std::span(bytes).subspan(at, std::min<std::size_t>(3, 7 - at)));
        }
        EXPECT_EQ(recorded.output, Bytes(bytes.begin(), bytes.begin() + row.passed));
        EXPECT_EQ(recorded.pieces, row.pieces);
    }
}

// The files a stream may bring: records with and without a 1Ah, with
// comments, a wrong signature, fewer bytes than a record, and a picture
// longer than the bytes held back, whole or cut by a Ctrl-Z.
std::vector<std::pair<std::string, Bytes>> recordBearingFiles(const std::string& picture) {
    testing::MadeSauce wrong;
    wrong.signature = "SAUCE01";
    std::string numbered;
    for (int row = 1; row <= 2000; ++row) numbered += "row " + std::to_string(row) + "\r\n";
    const std::string shortSigned = "SAUCE00 less than a record";
    return {
        {"plain", Bytes(picture.begin(), picture.end())},
        {"hidden", testing::withSauce(picture, {}, true)},
        {"shown", testing::withSauce(picture, {}, false)},
        {"commented", testing::withSauce(picture, {}, false, {"one", "two"})},
        {"commented and hidden", testing::withSauce(picture, {}, true, {"a comment"})},
        {"wrong signature", testing::withSauce(picture, wrong, false)},
        {"shorter than a record", Bytes(shortSigned.begin(), shortSigned.end())},
        {"long", testing::withSauce(numbered, {}, false, {"long"})},
        {"cut by a Ctrl-Z long before its record",
         testing::withSauce(picture + "\x1a" + numbered, {}, false)},
    };
}

// A picture whose last row the record would run on: drawn, the record's
// bytes become tiles of the board's row 6.
const std::string kPicture = "\x1b[1;33mrow 1\r\nrow 2\r\nrow 3\r\nrow 4\r\nrow 5\r\n\x1b[0;44mend";

// Whatever the pieces a stream comes in, the bytes passed on are the
// picture's own bytes of a file that holds the same, in order, and the
// split is the file's.
TEST(SauceTail, PassesWhatAFileOfTheSameBytesHoldsAsItsPicture) {
    for (const auto& [name, file] : recordBearingFiles(kPicture)) {
        const SauceSplit expected = splitSauce(file, file.size());
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{127},
                                        std::size_t{4096}, kMostSauceBytes, file.size()}) {
            SCOPED_TRACE(name + ", pieces of " + std::to_string(piece));
            Bytes passed;
            SauceTail tail([&](std::span<const std::uint8_t> bytes) {
                EXPECT_FALSE(bytes.empty());
                passed.insert(passed.end(), bytes.begin(), bytes.end());
                return true;
            });
            for (std::size_t at = 0; at < file.size(); at += piece) {
                tail.take(std::span(file).subspan(at, std::min(piece, file.size() - at)));
                // Only the bytes that can be no part of a record have gone.
                EXPECT_EQ(passed.size(),
                          (at + std::min(piece, file.size() - at)) -
                              std::min(at + std::min(piece, file.size() - at), kMostSauceBytes));
            }
            const SauceSplit split = tail.end();
            EXPECT_EQ(passed, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                                                     expected.pictureBytes)));
            EXPECT_EQ(split.pictureBytes, expected.pictureBytes);
            EXPECT_EQ(split.endOfFileByte, expected.endOfFileByte);
            ASSERT_EQ(split.record.has_value(), expected.record.has_value());
            if (split.record) {
                EXPECT_EQ(split.record->title, expected.record->title);
                EXPECT_EQ(split.record->comments, expected.record->comments);
            }
            EXPECT_EQ(tail.end().pictureBytes, expected.pictureBytes);
            EXPECT_EQ(passed.size(), expected.pictureBytes);
        }
    }
}

// A consumer that wants no more is handed nothing more, while the stream
// is still taken to its end for its record.
TEST(SauceTail, TakesTheStreamOnAfterItsConsumerHasEnough) {
    const Bytes file = recordBearingFiles(kPicture)[7].second;
    int calls = 0;
    SauceTail tail([&](std::span<const std::uint8_t>) {
        ++calls;
        return false;
    });
    for (std::size_t at = 0; at < file.size(); at += 1000) {
        tail.take(std::span(file).subspan(at, std::min<std::size_t>(1000, file.size() - at)));
    }
    EXPECT_FALSE(tail.passing());
    EXPECT_EQ(calls, 1);
    const SauceSplit split = tail.end();
    ASSERT_TRUE(split.record);
    EXPECT_EQ(split.record->comments, std::vector<std::string>{"long"});
    EXPECT_EQ(calls, 1);
}

// Without a limit the command's output is a stream: the picture's part of
// what is held back is passed on before the screen is reclaimed.
TEST(CutCommandOutput, AStreamIsSplitAtItsEndBeforeTheScreenIsReclaimed) {
    class Ordered final : public CommandConsole {
    public:
        void releaseScreen() override {}
        void commandOutput(std::span<const std::uint8_t> bytes) override {
            EXPECT_FALSE(reclaimed);
            output.insert(output.end(), bytes.begin(), bytes.end());
        }
        void reclaimScreen() override { reclaimed = true; }
        Bytes output;
        bool reclaimed = false;
    };
    for (const auto& [name, file] : recordBearingFiles(kPicture)) {
        SCOPED_TRACE(name);
        Ordered console;
        CutCommandOutput cut(console, std::nullopt);
        for (std::size_t at = 0; at < file.size(); at += 5000) {
            cut.commandOutput(
                std::span(file).subspan(at, std::min<std::size_t>(5000, file.size() - at)));
        }
        cut.reclaimScreen();
        EXPECT_TRUE(console.reclaimed);
        const std::uint64_t own = splitSauce(file, file.size()).pictureBytes;
        EXPECT_EQ(console.output,
                  Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(own)));
    }
}

// The record is read from the file's end, whatever came before; a failed
// read is the code of opening the file.
TEST(ReadSauce, FromTheEndOfTheOpenFile) {
    testing::TempDir dir;
    const std::string picture(100'000, 'x');
    testing::writeBytes(dir.file("signed.ans"),
                        testing::withSauce(picture, {}, true, {"a comment"}));
    testing::FaultyFileServices host;
    const ReadableFile file = openReadable(host, dir.file("signed.ans"));
    const SauceSplit split = readSauce(host, file);
    EXPECT_EQ(split.pictureBytes, picture.size());
    ASSERT_TRUE(split.record);
    EXPECT_EQ(split.record->comments, std::vector<std::string>{"a comment"});

    testing::FaultyFileServices failing(testing::Fault{Call::Read, 1, EIO});
    const ReadableFile again = openReadable(failing, dir.file("signed.ans"));
    EXPECT_EQ(testing::raisedCode([&] { readSauce(failing, again); }), 57);
}

class SauceProgram : public testing::ProgramFolder {
protected:
    ProgramResult named(const std::vector<std::string>& options, const std::string& picture,
                        const std::string& board) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {picture, board});
        return convertNamed(arguments);
    }
    Bytes board(const std::string& name) const { return testing::readBytes(dir_.file(name)); }
};

// Without a 1Ah before the record, DOS's TYPE draws it: the dialogue's
// board holds it as tiles. The argument form draws the picture alone, with
// or without --top and --lf; where a 1Ah hides the record, its board is the
// dialogue's.
TEST_F(SauceProgram, TheArgumentFormDrawsThePictureAlone) {
    testing::writeText(dir_.file("plain.ans"), kPicture);
    testing::writeBytes(dir_.file("hidden.ans"), testing::withSauce(kPicture, {}, true));
    testing::writeBytes(dir_.file("shown.ans"), testing::withSauce(kPicture, {}, false));
    testing::writeBytes(dir_.file("commented.ans"),
                        testing::withSauce(kPicture, {}, false, {"one", "two"}));
    testing::MadeSauce wrong;
    wrong.signature = "SAUCE01";
    testing::writeBytes(dir_.file("wrong.ans"), testing::withSauce(kPicture, wrong, false));

    const std::vector<std::vector<std::string>> choices = {{}, {"--top", "1"}, {"--lf"}};
    for (const std::vector<std::string>& options : choices) {
        SCOPED_TRACE(options.empty() ? "no options" : options[0]);
        ASSERT_EQ(named(options, "plain.ans", "plain.brd").exitStatus, 0);
        for (const char* picture : {"hidden.ans", "shown.ans", "commented.ans"}) {
            SCOPED_TRACE(picture);
            const ProgramResult result = named(options, picture, "signed.brd");
            ASSERT_EQ(result.exitStatus, 0) << result.errors;
            EXPECT_EQ(result.errors, "");
            EXPECT_EQ(board("signed.brd"), board("plain.brd"));
        }
        // A wrong signature is no record: drawn as the picture's bytes.
        ASSERT_EQ(named(options, "wrong.ans", "wrong.brd").exitStatus, 0);
        EXPECT_NE(board("wrong.brd"), board("plain.brd"));
    }

    ASSERT_EQ(convert("plain.ans\nplain.brd\n").exitStatus, 0);
    ASSERT_EQ(convert("hidden.ans\nhidden.brd\n").exitStatus, 0);
    ASSERT_EQ(convert("shown.ans\nshown.brd\n").exitStatus, 0);
    EXPECT_EQ(board("hidden.brd"), board("plain.brd"));
    EXPECT_NE(board("shown.brd"), board("plain.brd"));
    ASSERT_EQ(named({}, "hidden.ans", "named.brd").exitStatus, 0);
    EXPECT_EQ(board("named.brd"), board("hidden.brd"));
}

// --show into a pipe and --png show the picture alone, as the argument
// form converts it.
TEST_F(SauceProgram, ShowAndImageShowThePictureAlone) {
    testing::writeText(dir_.file("plain.ans"), kPicture);
    testing::writeBytes(dir_.file("shown.ans"),
                        testing::withSauce(kPicture, {}, false, {"a comment"}));
    const auto output = [this](const std::vector<std::string>& arguments) {
        const ProgramResult result = convertNamed(arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        return result.output;
    };
    const std::string shown = output({"--show", "plain.ans"});
    EXPECT_EQ(output({"--show", "shown.ans"}), shown);
    EXPECT_EQ(shown.find("SAUCE"), std::string::npos);
    EXPECT_EQ(output({"--png", "-", "shown.ans"}), output({"--png", "-", "plain.ans"}));
}

// The same bytes from a pipe ("-"), a pipe written in pieces with pauses
// that cut the record, a FIFO and a process substitution give the board,
// the --show output and the --info output they give from a regular file.
TEST_F(SauceProgram, StreamsGiveWhatTheirFilesGive) {
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    const auto shell = [this](const std::string& commandLine) {
        ProgramRun run;
        run.arguments = {"/bin/bash", "-c", "K=\"$0\"; " + commandLine, KARVELO_BINARY};
        run.separateErrors = true;
        return start(std::move(run));
    };
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"the argument form", " b.brd"}, {"--show", ""}, {"--info", ""}};
    for (const auto& [name, file] : recordBearingFiles(kPicture)) {
        testing::writeBytes(dir_.file("p.ans"), file);
        // The pieces cut the record, or the short file.
        const std::size_t cut = file.size() > 60 ? file.size() - 60 : 1;
        const std::vector<std::pair<std::string, std::string>> sources = {
            {"a regular file", "p.ans"},
            {"'-', a pipe", "- < <(cat p.ans)"},
            {"'-', a pipe written in pieces",
             "- < <(head -c " + std::to_string(cut) + " p.ans; sleep 0.05; tail -c +" +
                 std::to_string(cut + 1) + " p.ans | head -c 30; sleep 0.05; tail -c +" +
                 std::to_string(cut + 31) + " p.ans)"},
            {"a FIFO", "fifo"},
            {"a process substitution", "<(cat p.ans)"},
        };
        for (const auto& [form, after] : forms) {
            const std::string option = form == "the argument form" ? "" : form + " ";
            std::string board;
            std::string output;
            for (const auto& [source, argument] : sources) {
                SCOPED_TRACE(name + ", " + form + ", " + source);
                std::filesystem::remove(dir_.file("b.brd"));
                std::string commandLine = "\"$K\" " + option + argument + after;
                if (source == "a FIFO") {
                    commandLine = "timeout 10 sh -c 'cat p.ans > fifo' & " + commandLine +
                                  "; status=$?; wait; exit $status";
                }
                const ProgramResult result = shell(commandLine);
                ASSERT_EQ(result.exitStatus, 0) << result.errors;
                EXPECT_EQ(result.errors, "");
                const Bytes made = after.empty() ? Bytes{} : this->board("b.brd");
                const std::string madeText(made.begin(), made.end());
                if (source == "a regular file") {
                    board = madeText;
                    output = result.output;
                    if (form == "--info" && name.starts_with("c")) {
                        EXPECT_NE(output.find("title: Castle\n"), std::string::npos) << output;
                    }
                    continue;
                }
                EXPECT_TRUE(madeText == board) << "the boards differ";
                EXPECT_EQ(result.output, output);
            }
        }
    }
}

// Where the picture's own bytes end, told here without the unit that
// reads the record: before the comment block that the record counts, or
// before the record, and before a 1Ah just in front of them.
std::size_t ownBytes(const Bytes& file) {
    std::size_t start = file.size() - 128;
    const std::size_t lines = file[start + 104];
    const std::size_t block = 5 + 64 * lines;
    if (lines > 0 && start >= block &&
        std::string(file.begin() + static_cast<long>(start - block),
                    file.begin() + static_cast<long>(start - block + 5)) == "COMNT") {
        start -= block;
    }
    if (start > 0 && file[start - 1] == 0x1A) --start;
    return start;
}

// The shared pictures that end in a record: where a 1Ah hides it, the
// argument form's board is the dialogue's, as before; where none does, it
// is the board of the picture without the record.
TEST_F(SauceProgram, SharedPicturesThatEndInARecord) {
    const std::vector<std::filesystem::path> pictures = testing::corpusPictures();
    if (pictures.empty()) GTEST_SKIP() << "the shared picture corpus is absent";
    int signedCount = 0;
    int shownCount = 0;
    for (const std::filesystem::path& path : pictures) {
        const Bytes file = testing::readBytes(path.string());
        if (file.size() < 128 || std::string(file.end() - 128, file.end() - 121) != "SAUCE00") {
            continue;
        }
        SCOPED_TRACE(path.filename().string());
        ++signedCount;
        const std::size_t own = ownBytes(file);
        const bool hidden = own < file.size() - 128 && file[own] == 0x1A;
        testing::writeBytes(dir_.file("signed.ans"), file);
        ASSERT_EQ(named({}, "signed.ans", "named.brd").exitStatus, 0);
        if (hidden) {
            ASSERT_EQ(convert("signed.ans\ndialogue.brd\n").exitStatus, 0);
            EXPECT_EQ(board("named.brd"), board("dialogue.brd"));
        } else {
            ++shownCount;
            testing::writeBytes(dir_.file("alone.ans"),
                                Bytes(file.begin(), file.begin() + static_cast<long>(own)));
            ASSERT_EQ(convert("alone.ans\nalone.brd\n").exitStatus, 0);
            EXPECT_EQ(board("named.brd"), board("alone.brd"));
            ASSERT_EQ(convert("signed.ans\ndialogue.brd\n").exitStatus, 0);
            EXPECT_NE(board("dialogue.brd"), board("alone.brd"));
        }
    }
    EXPECT_GT(signedCount, 0);
    EXPECT_GT(shownCount, 0);
}

}  // namespace
}  // namespace karvelo
