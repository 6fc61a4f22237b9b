/*
 * Runs ReplacementFile on real files in a temporary folder and checks what is on disk after a
 * commit, a discard, a failed call or a fatal signal. The calls go in the order create, writes
 * through handle(), commit; without a commit the destructor has to clean up. The file services are
 * either the POSIX ones or a set that makes a chosen call fail, and the folder listing shows
 * whether a temporary stayed behind.
 */
#include "os/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/faulty_file_services.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::Call;
using testing::FaultyFileServices;
using testing::fileNames;
using testing::readText;
using testing::TempDir;
using testing::writeText;

// A short write fails here too, since the count must equal the whole text. A failed ASSERT returns
// from this helper alone, so the calling test still goes on.
void writeThrough(FileServices& host, int handle, std::string_view text) {
    const HostResult written = host.write(
        handle, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_EQ(written.error, 0);
    ASSERT_EQ(written.value, static_cast<int>(text.size()));
}

// The mask drops the file type bits from st_mode, so the result compares directly with a chmod
// value such as 0604.
mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(ReplacementFile, CommitPutsTheWholeFileInPlaceWithTheOldPermissions) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    writeText(target, "old board");
    // 0604 is neither 0644 nor 0600, the modes usual for new files, so finding it after the commit
    // shows that it was carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    const auto host = makePosixFileServices();
    ReplacementFile file(*host);
    ASSERT_EQ(file.create(target), 0);
    writeThrough(*host, file.handle(), "new");
    // Until the commit, the target is the old file and the temporary lies
    // beside it.
    EXPECT_EQ(readText(target), "old board");
    EXPECT_EQ(fileNames(folder.path()).size(), 2u);
    EXPECT_EQ(file.commit(), 0);
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(permissionsOf(target), 0604u);
    EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
}

TEST(ReplacementFile, EveryEndWithoutACommitLeavesTheTargetAndNoTemporary) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    writeText(target, "old board");
    struct Case {
        const char* name;
        std::vector<testing::Fault> faults;
        bool commits;
    };
    const Case cases[] = {
        {"discarded", {}, false},
        {"the close fails", {{Call::Close, 1, EIO}}, true},
        {"the rename fails", {{Call::Rename, 1, EXDEV}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyFileServices host(c.faults);
        {
            // The inner block ends this object's life before the folder is listed. The discarded
            // case depends on that, because nothing but the destructor ends it.
            ReplacementFile file(host);
            ASSERT_EQ(file.create(target), 0);
            writeThrough(host, file.handle(), "half a bo");
            if (c.commits) {
                EXPECT_NE(file.commit(), 0);
            }
        }
        EXPECT_EQ(readText(target), "old board");
        EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
    }
}

TEST(ReplacementFile, ANewTargetIsCreatedAndAMissingFolderIsTheHostsError) {
    const TempDir folder;
    const auto host = makePosixFileServices();
    ReplacementFile made(*host);
    ASSERT_EQ(made.create(folder.file("new.brd")), 0);
    // Nothing was written, so the commit puts an empty file in place.
    EXPECT_EQ(made.commit(), 0);
    EXPECT_EQ(readText(folder.file("new.brd")), "");
    ReplacementFile nowhere(*host);
    EXPECT_EQ(nowhere.create(folder.file("missing/new.brd")), ENOENT);
    EXPECT_EQ(nowhere.handle(), -1);
}

TEST(ReplacementFile, AFailedPermissionChangeLeavesNoTemporary) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    writeText(target, "old");
    FaultyFileServices host(testing::Fault{Call::SetPermissions, 1, EPERM});
    ReplacementFile file(host);
    // The object is still alive when the folder is listed below, so create itself must have
    // removed the temporary before returning the error.
    EXPECT_EQ(file.create(target), EPERM);
    EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
}

TEST(ReplacementFile, AFatalSignalRemovesTheTemporary) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    writeText(target, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction action {};
        // SIGTERM is blocked while its handler runs, so the raised signal stays pending until the
        // handler returns and then kills the child by the default action. The parent can therefore
        // see a death by signal.
        action.sa_handler = [](int signal) {
            removeTemporariesFromSignal();
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        };
        sigaction(SIGTERM, &action, nullptr);
        const auto host = makePosixFileServices();
        ReplacementFile file(*host);
        // _exit skips destructors and exit handlers in the child. Code 1 means create failed and 2
        // that the signal did not kill; the parent would print them as raw statuses 256 and 512.
        if (file.create(target) != 0) _exit(1);
        std::raise(SIGTERM);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
}

}  // namespace
}  // namespace karvelo
