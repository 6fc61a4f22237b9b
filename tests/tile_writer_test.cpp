/*
 * Checks how a text screen becomes tile bytes in a board file, and the error codes raised by
 * refusals and host failures. A typical test puts a known template on disk, lets writeTileData
 * open the board and write into it, then compares raw bytes. FaultyFileServices sits under
 * ByteFiles and can make the nth host call of one kind fail with a chosen errno, which stops a
 * write at an exact byte. The file stays open after a successful write, so tests call closeAll
 * before reading it back.
 */
#include "convert/tile_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "convert/cell_classifier.h"
#include "runtime/run_error.h"
#include "support/faulty_file_services.h"
#include "support/raised_code.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::Call;
using testing::Fault;
using testing::FaultyFileServices;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Zero-based offset just past the last tile byte. The 1,498 cells of 3 bytes are 24 full rows of
// 60 and then columns 1 to 58 of row 25.
constexpr std::size_t kTileDataEnd = 53 + 3 * kBoardCells;  // 4,547

// Rows and columns count from 1, so 25, 80 is the last cell and 0 is as wrong as 26 or 81.
// raisedCode gives 0 when nothing is raised.
TEST(ReadCell, RefusesCellsOutsideTheScreenWithCode5) {
    struct Case {
        int row, column, part, error;
    };
    const Case cases[] = {
        {25, 80, 0, 0}, {1, 1, 1, 0},  {1, 1, 2, 0},  {26, 1, 0, 5},  {0, 1, 0, 5},
        {1, 0, 0, 5},   {1, 81, 0, 5}, {-1, 1, 0, 5}, {1, 256, 0, 5}, {300, 1, 0, 5},
    };
    TextScreen screen;
    for (const Case& c : cases) {
        EXPECT_EQ(testing::raisedCode([&] { readCell(screen, c.row, c.column, c.part); }), c.error)
            << "readCell(" << c.row << ", " << c.column << ", " << c.part << ")";
    }
}

// Part 0 asks for the character; 1, 2 and even -7 give the attribute. A stored 0 comes back as 32,
// but its attribute is kept.
TEST(ReadCell, GivesCharacterZeroAsBlankAndAnyOtherPartAsAttribute) {
    TextScreen screen;
    screen.setCell(4, 4, {0, 0x8C});
    EXPECT_EQ(readCell(screen, 4, 4, 0), 32);
    EXPECT_EQ(readCell(screen, 4, 4, 1), 0x8C);
    EXPECT_EQ(readCell(screen, 4, 4, 2), 0x8C);
    EXPECT_EQ(readCell(screen, 4, 4, -7), 0x8C);
}

// A screen whose every board cell is different enough to tell apart: the
// character follows the column and the attribute the row.
TextScreen patternedScreen() {
    TextScreen screen;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            // Characters stay within 64 to 95: column 1 gives 65, column 32 gives 64. A text
            // character ends up in the third byte of its triplet, so a write that is off by one
            // column shows in the file.
            screen.setCell(
                row, column,
                {static_cast<std::uint8_t>(64 + column % 32), static_cast<std::uint8_t>(row)});
        }
    }
    return screen;
}

// Fills with 200 to 249, repeating after 50 bytes, so byte 53 is 203. The count 1 and the tile
// codes expected here, 0 to 53, lie below that range, which tells written bytes from template
// bytes.
std::vector<std::uint8_t> templateOf(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(200 + i % 50);
    return bytes;
}

// Opens the board file named `name` as file number 1, as the conversion
// opens it, and writes the tiles into it; the file stays open.
void writeTileData(ByteFiles& files, const TextScreen& screen, const std::string& name) {
    files.open(kBoardFileNumber, name);
    // writeTiles is given no file number: it relies on the board being open already, so the open
    // must come first.
    writeTiles(files, screen);
}

// Gives the code raised by opening or writing, or 0. After 0 the file is still open and a failure
// at the close has not been seen yet.
int writeAndCatch(ByteFiles& files, const TextScreen& screen, const std::string& name) {
    return testing::raisedCode([&] { writeTileData(files, screen, name); });
}

// Blanks, blocks and line characters map to a fixed tile and keep the attribute. Other characters
// become tile 53 with the character in the attribute's place, so 65 with attribute 30 gives {53,
// 65}. The rows sit on the edges: 179 and 218 are the ends of the line characters, 175 and 220 lie
// just outside the blocks and lines, and 1 and 33 are the neighbours of the blanks 0 and 32.
TEST(CellClassifier, Table) {
    struct Case {
        std::int16_t character, attribute;
        Tile tile;
    };
    const Case cases[] = {
        {219, 0x1E, {21, 0x1E}}, {178, 7, {22, 7}},    {177, 7, {23, 7}},   {176, 7, {19, 7}},
        {32, 0x4F, {0, 0x4F}},   {0, 0x4F, {0, 0x4F}}, {179, 9, {31, 9}},   {218, 9, {31, 9}},
        {196, 143, {31, 143}},   {65, 30, {53, 65}},   {220, 7, {53, 220}}, {255, 7, {53, 255}},
        {175, 7, {53, 175}},     {1, 0x70, {53, 1}},   {33, 7, {53, 33}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyCell(c.character, c.attribute), c.tile)
            << "character " << c.character << " attribute " << c.attribute;
    }
}

TEST(TileWriter, WritesOneTripletPerBoardCellAndKeepsTheTemplateAroundThem) {
    TempDir dir;
    const std::string board = dir.file("board.brd");
    // Longer than the tile data, so 453 bytes behind it must survive as well as the 53 in front.
    const std::vector<std::uint8_t> original = templateOf(5000);
    writeBytes(board, original);
    FaultyFileServices host;
    ByteFiles files(host);
    TextScreen screen = patternedScreen();
    screen.setCell(1, 1, {219, 0x1E});
    screen.setCell(2, 1, {0, 0x42});
    screen.setCell(25, 58, {'Z', 3});
    screen.setCell(25, 59, {219, 0x11});  // outside the board area
    writeTileData(files, screen, board);
    EXPECT_TRUE(files.isOpen(kBoardFileNumber));
    files.closeAll();

    const std::vector<std::uint8_t> bytes = readBytes(board);
    ASSERT_EQ(bytes.size(), original.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 53, original.begin()));
    // This also covers cell 25, 59: its triplet would begin at offset 4547, the first byte
    // compared here.
    EXPECT_TRUE(
        std::equal(bytes.begin() + kTileDataEnd, bytes.end(), original.begin() + kTileDataEnd));
    // A triplet is a count, a tile and a colour, at offset 53 + 3 * (60 * (row - 1) + column - 1).
    // Cell 2, 1 is therefore at 233 and cell 25, 58 at 4544.
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 53, bytes.begin() + 56)),
              (std::vector<std::uint8_t>{1, 21, 0x1E}));
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 233, bytes.begin() + 236)),
              (std::vector<std::uint8_t>{1, 0, 0x42}));
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 4544, bytes.begin() + 4547)),
              (std::vector<std::uint8_t>{1, 53, 'Z'}));
    // The fixed offsets above hold only while each count is 1; merging equal cells into longer
    // runs would move the triplets after them.
    for (int k = 0; k < kBoardCells; ++k) {
        ASSERT_EQ(bytes[53 + 3 * static_cast<std::size_t>(k)], 1) << "count of triplet " << k;
    }
}

TEST(TileWriter, ExtendsAShortBoardFileAndCreatesAMissingOne) {
    TempDir dir;
    FaultyFileServices host;
    const TextScreen screen = patternedScreen();
    // Sizes 0, 10 and 52 end before the tile data begins, so the first write lands beyond the end
    // of the file. 4547 ends exactly with it, so the file must not grow.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{10}, std::size_t{52}, std::size_t{4547}}) {
        const std::string board = dir.file("short" + std::to_string(size) + ".brd");
        const std::vector<std::uint8_t> original = templateOf(size);
        writeBytes(board, original);
        ByteFiles files(host);
        writeTileData(files, screen, board);
        files.closeAll();
        const std::vector<std::uint8_t> bytes = readBytes(board);
        EXPECT_EQ(bytes.size(), kTileDataEnd) << size;
        // The comparison stops at the old end of the file or at offset 53, where tile bytes
        // replace the template.
        EXPECT_TRUE(std::equal(
            original.begin(), original.begin() + static_cast<long>(std::min<std::size_t>(size, 53)),
            bytes.begin()))
            << size;
    }
    const std::string missing = dir.file("new.brd");
    ByteFiles files(host);
    writeTileData(files, screen, missing);
    files.closeAll();
    EXPECT_EQ(readBytes(missing).size(), kTileDataEnd);
}

TEST(TileWriter, RefusedNames) {
    TempDir dir;
    FaultyFileServices host;
    const TextScreen screen;
    struct Case {
        std::string name;
        int error;
    };
    const Case cases[] = {
        {"", 52},
        {dir.file("a*b.brd"), 64},
        {dir.file("a?.brd"), 64},
        {dir.file("a|b.brd"), 64},
        {dir.file("a;b.brd"), 64},
        {dir.file("a<b.brd"), 64},
        {dir.file("a\"b.brd"), 64},
        {dir.file("a+b.brd"), 64},
        {dir.file("a,b.brd"), 64},
        {dir.file("a=b.brd"), 64},
        {dir.file("a[b].brd"), 64},
        {dir.file("my.board.brd"), 64},
        {dir.file(".hidden"), 64},
        {dir.file("x:y.brd"), 64},
        {std::string("bo\x01rd.brd"), 64},
        {"/../board.brd", 64},
        {"/" + std::string(5000, 'a'), 64},
        {dir.file("missing-folder/board.brd"), 76},
    };
    for (const Case& c : cases) {
        // A fresh ByteFiles keeps the file number free; a number still open would raise 55 and
        // hide the expected code.
        ByteFiles files(host);
        EXPECT_EQ(writeAndCatch(files, screen, c.name), c.error) << c.name;
        EXPECT_FALSE(files.isOpen(kBoardFileNumber)) << c.name;
    }
    // The host itself would accept a name such as a+b.brd, so a check made after the create would
    // leave a file here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TileWriter, AcceptsDriveLettersBackslashesAndDotComponents) {
    TempDir dir;
    FaultyFileServices host;
    testing::ChangeDirectory into(dir.path());
    std::filesystem::create_directory(dir.path() / "sub");
    const TextScreen screen;
    // The drive letter is dropped and a backslash separates folders. The last name swaps the
    // leading slash of an absolute path for a drive: /tmp/t/three.brd is asked for as
    // c:\tmp/t/three.brd and must reach the same file.
    const std::string names[] = {"C:sub\\one.brd", "./sub/../sub/two.brd",
                                 "c:\\" + dir.file("three.brd").substr(1)};
    for (const std::string& name : names) {
        ByteFiles files(host);
        EXPECT_EQ(writeAndCatch(files, screen, name), 0) << name;
        files.closeAll();
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "one.brd"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "two.brd"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "three.brd"));
}

TEST(TileWriter, FullDeviceGivesDiskFullAndClosesTheFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    FaultyFileServices host;
    ByteFiles files(host);
    EXPECT_EQ(writeAndCatch(files, TextScreen(), "/dev/full"), code::kDiskFull);
    EXPECT_FALSE(files.isOpen(kBoardFileNumber));
}

// Opening a read-only board file succeeds for reading only, and the first
// tile byte is refused. Root may write anything, so the check runs as a user
// that is not root.
TEST(TileWriter, ReadOnlyBoardFileGivesAccessErrorWithNoByteWritten) {
    TempDir dir;
    const std::string board = dir.file("locked.brd");
    const std::vector<std::uint8_t> original = templateOf(4674);
    writeBytes(board, original);
    ::chmod(board.c_str(), 0444);
    ::chmod(dir.path().c_str(), 0755);

    // Giving up root cannot be undone, so it happens in a child process, which hands its error
    // code back as the exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because a process that has given up root may no longer change it.
        // Status 99 keeps a failed change of user apart from the expected code, and _exit skips
        // the test program's own exit work in the child.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        FaultyFileServices host;
        ByteFiles files(host);
        const int error = writeAndCatch(files, TextScreen(), board);
        ::_exit(error);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), code::kPathFileAccessError);
    EXPECT_EQ(readBytes(board), original);
}

// Each injected host failure gives its code, and every byte written before it
// stays in the file.
TEST(TileWriter, InjectedHostFailures) {
    struct Case {
        const char* name;
        Fault fault;
        int error;
        std::size_t bytesWritten;  // tile bytes that reached the file
        // Disk full (61) closes the file, while the other write and seek errors leave it open. A
        // failed open leaves the number free.
        bool openAfterwards;
    };
    // A fault on write n leaves n - 1 tile bytes. Seeks run one ahead: the first goes to the start
    // of the tile data and then one precedes each byte, so seek 11 comes before byte 10 and leaves
    // 9 bytes, and seek 4 leaves 2.
    const Case cases[] = {
        {"disk full at byte 100", {Call::Write, 100, ENOSPC}, 61, 99, false},
        {"quota at the first byte", {Call::Write, 1, EDQUOT}, 61, 0, false},
        {"I/O error at byte 7", {Call::Write, 7, EIO}, 57, 6, true},
        {"write-protected at byte 3", {Call::Write, 3, EROFS}, 70, 2, true},
        {"lock violation on a write", {Call::Write, 5, EAGAIN}, 70, 4, true},
        {"device gone on a write", {Call::Write, 2, ENXIO}, 71, 1, true},
        {"no answer in time on a write", {Call::Write, 6, ETIMEDOUT}, 71, 5, true},
        {"media error on a write", {Call::Write, 9, EMEDIUMTYPE}, 72, 8, true},
        {"refused write", {Call::Write, 4, EBADF}, 75, 3, true},
        {"seek refused at the position", {Call::Seek, 1, EINVAL}, 63, 0, true},
        {"seek refused before byte 10", {Call::Seek, 11, EINVAL}, 63, 9, true},
        // Only a refused position is 63: the host's own error where the
        // error table has one.
        {"I/O error on a seek", {Call::Seek, 4, EIO}, 57, 2, true},
        {"device gone on a seek", {Call::Seek, 1, ENXIO}, 71, 0, true},
        {"a file that cannot be positioned", {Call::Seek, 1, ESPIPE}, 75, 0, true},
        {"open: too many open files", {Call::Open, 1, EMFILE}, 75, 0, false},
        {"open: out of memory", {Call::Open, 1, ENOMEM}, 7, 0, false},
        {"open: write-protected", {Call::Open, 1, EROFS}, 70, 0, false},
        {"open: drive not ready", {Call::Open, 1, ENODEV}, 71, 0, false},
        {"open: device not ready", {Call::Open, 1, ENXIO}, 71, 0, false},
        {"open: media type", {Call::Open, 1, EMEDIUMTYPE}, 72, 0, false},
        {"open: access denied every time", {Call::Open, 1, EACCES, true}, 75, 0, false},
        {"open: sharing violation", {Call::Open, 1, ETXTBSY}, 70, 0, false},
        {"no current folder", {Call::CurrentDirectory, 1, ENOENT}, 68, 0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The board is opened by a relative name, so the host is asked for the current folder, the
        // call that the last row makes fail.
        testing::ChangeDirectory into(dir.path());
        const std::vector<std::uint8_t> original = templateOf(4674);
        writeBytes(dir.file("board.brd"), original);
        FaultyFileServices host(c.fault);
        ByteFiles files(host);
        const TextScreen screen = patternedScreen();
        EXPECT_EQ(writeAndCatch(files, screen, "board.brd"), c.error) << c.name;
        EXPECT_EQ(files.isOpen(kBoardFileNumber), c.openAfterwards) << c.name;
        files.closeAll();

        // What a complete write would have made, for comparison.
        TempDir reference;
        writeBytes(reference.file("board.brd"), original);
        FaultyFileServices realHost;
        ByteFiles referenceFiles(realHost);
        writeTileData(referenceFiles, screen, reference.file("board.brd"));
        referenceFiles.closeAll();
        // The template with only the first bytesWritten tile bytes replaced. Disk full at byte 100
        // leaves 99 bytes, 33 whole triplets; a stop after 4 bytes leaves a triplet cut short,
        // which is not taken back.
        std::vector<std::uint8_t> expected = original;
        const std::vector<std::uint8_t> complete = readBytes(reference.file("board.brd"));
        std::copy(complete.begin() + 53, complete.begin() + 53 + static_cast<long>(c.bytesWritten),
                  expected.begin() + 53);
        EXPECT_EQ(readBytes(dir.file("board.brd")), expected) << c.name;
    }
}

// On a board file that is a character device, a device that is not ready is
// a device timeout (24), not a disk that is not ready, and an unrecognised
// medium is a device I/O error, as DOS counted character-device failures.
TEST(TileWriter, DeviceFailuresOnACharacterDevice) {
    if (!std::filesystem::exists("/dev/null")) GTEST_SKIP() << "no /dev/null on this machine";
    struct Case {
        const char* name;
        Fault fault;
        int error;
    };
    // The same errno gives another code than on a disk file: ENXIO is 24 instead of 71 and
    // EMEDIUMTYPE 57 instead of 72, but EROFS is 70 on both.
    const Case cases[] = {
        {"device gone on a write", {Call::Write, 5, ENXIO}, 24},
        {"no medium on a write", {Call::Write, 1, ENOMEDIUM}, 24},
        {"no answer in time on a write", {Call::Write, 4, ETIMEDOUT}, 24},
        {"media type on a write", {Call::Write, 2, EMEDIUMTYPE}, 57},
        {"write-protected on a write", {Call::Write, 3, EROFS}, 70},
        {"device gone on the close", {Call::Close, 1, ENODEV}, 24},
        {"device not ready at the open", {Call::Open, 1, ENXIO}, 24},
        {"no medium at the open", {Call::Open, 1, ENOMEDIUM}, 24},
        {"media type at the open", {Call::Open, 1, EMEDIUMTYPE}, 57},
        {"interrupted close", {Call::Close, 1, EINTR}, 0},
    };
    for (const Case& c : cases) {
        FaultyFileServices host(c.fault);
        ByteFiles files(host);
        int error = writeAndCatch(files, TextScreen(), "/dev/null");
        // A close fault shows only once the write has gone through, so the close is tried only
        // then. An interrupted close counts as done.
        if (error == 0) error = testing::raisedCode([&] { files.closeAll(); });
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(TileWriter, AccessDeniedFallsBackToWriteOnlyAccess) {
    TempDir dir;
    const std::string board = dir.file("board.brd");
    writeBytes(board, templateOf(4674));
    // The fault hits the first open only, so the second attempt goes through; the two counted
    // calls prove the retry.
    FaultyFileServices host(Fault{Call::Open, 1, EACCES});
    ByteFiles files(host);
    EXPECT_EQ(writeAndCatch(files, patternedScreen(), board), 0);
    EXPECT_EQ(host.calls(Call::Open), 2);
    files.closeAll();
    EXPECT_EQ(readBytes(board)[54], 53);
}

TEST(TileWriter, CreateFailuresForAMissingFile) {
    struct Case {
        const char* name;
        Fault fault;
        int error;
    };
    // A missing board takes an open that fails, a create and a second open. The last row therefore
    // faults open 2, as the first fails by itself.
    const Case cases[] = {
        {"no room for a folder entry", {Call::Create, 1, ENOSPC}, 67},
        {"create denied", {Call::Create, 1, EACCES}, 75},
        {"still missing after creating", {Call::Open, 2, ENOENT}, 53},
    };
    for (const Case& c : cases) {
        TempDir dir;
        FaultyFileServices host(c.fault);
        ByteFiles files(host);
        EXPECT_EQ(writeAndCatch(files, TextScreen(), dir.file("new.brd")), c.error) << c.name;
        EXPECT_FALSE(files.isOpen(kBoardFileNumber)) << c.name;
    }
}

TEST(ByteFiles, RefusedCloseReleasesTheFileAndRaises) {
    TempDir dir;
    FaultyFileServices host(Fault{Call::Close, 2, EIO});  // the first close is the create's
    ByteFiles files(host);
    files.open(1, dir.file("a.brd"));
    try {
        files.closeAll();
        FAIL() << "close did not raise";
    } catch (const RunError& error) {
        EXPECT_EQ(error.code, code::kDeviceIoError);
    }
    // The number is given up even though the close failed, so the second closeAll has nothing left
    // to close and cannot raise again.
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_NO_THROW(files.closeAll());
}

TEST(ByteFiles, FileNumberChecksAndPositions) {
    TempDir dir;
    FaultyFileServices host;
    ByteFiles files(host);
    const auto errorOf = [](auto operation) { return testing::raisedCode(operation); };
    EXPECT_EQ(errorOf([&] { files.open(0, dir.file("a")); }), 52);
    EXPECT_EQ(errorOf([&] { files.open(256, dir.file("a")); }), 52);
    files.open(1, dir.file("a"));
    EXPECT_EQ(errorOf([&] { files.open(1, dir.file("b")); }), 55);
    // Positions count from 1, so 0 is refused, and position 10 below is offset 9: one byte there
    // makes the file 10 bytes long.
    EXPECT_EQ(errorOf([&] { files.setPosition(1, 0); }), 63);
    // 256 and -1 are refused rather than cut down to the bytes 0 and 255.
    EXPECT_EQ(errorOf([&] { putTileByte(files, 256); }), 5);
    EXPECT_EQ(errorOf([&] { putTileByte(files, -1); }), 5);
    files.setPosition(1, 10);
    files.putByte(1, 'x');
    files.closeAll();
    const std::vector<std::uint8_t> bytes = readBytes(dir.file("a"));
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[9], 'x');
}

}  // namespace
}  // namespace karvelo
