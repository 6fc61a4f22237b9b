/*
 * The ReplacementFile tests work on real files in a temporary folder: they call create, often
 * write through the handle, then commit or end early, and read the folder back to check the
 * target's text and that no other name is left. Most of them loop over ways(folder), so the same
 * expectations are put to a file made without a name and to one made under a temporary name, which
 * a fault in FaultyFileServices forces. Tests that die by a signal or change user do so in a
 * forked child, and the parent checks the files afterwards. The last test covers writeTarget,
 * which turns a name into a path and a way to write it.
 */
#include "os/replacement_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iostream>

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

// An ASSERT returns from this helper only, so a failed write marks the test as failed while the
// caller goes on. A short write is a failure too, since nothing here writes the rest.
void writeThrough(FileServices& host, int handle, std::string_view text) {
    const HostResult written = host.write(
        handle, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_EQ(written.error, 0);
    ASSERT_EQ(written.value, static_cast<int>(text.size()));
}

// The mask drops the file type bits of st_mode and keeps the permission, set-ID and sticky bits: a
// regular file's 0100604 comes back as 0604.
mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// The two ways a new file is made: with no name, where the file system of
// `folder` makes such files, and under a temporary name, where the host
// says it makes none.
struct NewFileWay {
    const char* name;
    // Put into the host to force this way; empty where the host takes it unprompted.
    std::vector<testing::Fault> faults;
    // Tells the tests which call gives the new file its name, LinkUnnamed or CreateNew, and how
    // many names the folder shows before the commit.
    bool unnamed;
};

std::vector<NewFileWay> ways(const TempDir& folder) {
    std::vector<NewFileWay> all;
    // Where the file system makes no nameless files this way has to be left out, because its
    // expectation of one single name before the commit could not hold.
    if (testing::makesUnnamedFiles(folder.path())) {
        all.push_back({"with no name", {}, true});
    } else {
        std::cout << "[ NOTE     ] left out: this file system makes no file without a name\n";
    }
    // Refusing CreateUnnamed with EOPNOTSUPP sends create down the named path on any file system.
    // This entry is always added, so a loop over the ways never runs empty.
    all.push_back({"under a temporary name", {{Call::CreateUnnamed, 1, EOPNOTSUPP, true}}, false});
    return all;
}

// The list of faults is taken by value, so adding the way's faults leaves the caller's table as it
// was, ready for the next way.
std::vector<testing::Fault> with(const NewFileWay& way, std::vector<testing::Fault> faults) {
    faults.insert(faults.end(), way.faults.begin(), way.faults.end());
    return faults;
}

TEST(ReplacementFile, CommitPutsTheWholeFileInPlaceWithTheOldPermissions) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    for (const NewFileWay& way : ways(folder)) {
        SCOPED_TRACE(way.name);
        // Written again for each way, because the pass before has left "new" in the target.
        writeText(target, "old board");
        // In 0604 others may read but the group may not, which the usual creation masks do not
        // produce, so finding it after the commit shows that the mode was taken from the old file.
        ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
        FaultyFileServices host(way.faults);
        ReplacementFile file(host);
        ASSERT_EQ(file.create(target), 0);
        writeThrough(host, file.handle(), "new");
        // Until the commit, the target is the old file, and the new one has
        // no name or a temporary one beside it.
        EXPECT_EQ(readText(target), "old board");
        EXPECT_EQ(fileNames(folder.path()).size(), way.unnamed ? 1u : 2u);
        EXPECT_EQ(file.commit(), 0);
        EXPECT_EQ(readText(target), "new");
        EXPECT_EQ(permissionsOf(target), 0604u);
        EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
    }
}

TEST(ReplacementFile, EveryEndWithoutACommitLeavesTheTargetAndNoTemporary) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    writeText(target, "old board");
    struct Case {
        const char* name;
        std::vector<testing::Fault> faults;
        // True where commit is called and has to fail; false where the object is simply destroyed.
        bool commits;
    };
    // Each fault stops the commit at a different step. Whichever step it is, the old text must
    // still be in place and the new file gone.
    const Case cases[] = {
        {"discarded", {}, false},
        {"the naming fails", {{Call::LinkUnnamed, 1, ENOSPC}}, true},
        {"the close fails", {{Call::Close, 1, EIO}}, true},
        {"the rename fails", {{Call::Rename, 1, EXDEV}}, true},
    };
    for (const NewFileWay& way : ways(folder)) {
        for (const Case& c : cases) {
            // A file made under a name is never named again.
            if (!way.unnamed && c.faults.size() == 1 && c.faults[0].call == Call::LinkUnnamed) {
                continue;
            }
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            FaultyFileServices host(with(way, c.faults));
            {
                // The inner scope runs the destructor before the folder is read. In the discarded
                // case nothing else could get rid of the new file.
                ReplacementFile file(host);
                ASSERT_EQ(file.create(target), 0);
                writeThrough(host, file.handle(), "half a bo");
                if (c.commits) {
                    EXPECT_NE(file.commit(), 0);
                    // A failed commit gives up the handle itself, before the destructor runs, so a
                    // caller is not left with a descriptor to write to.
                    EXPECT_EQ(file.handle(), -1);
                }
            }
            EXPECT_EQ(readText(target), "old board");
            EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
        }
    }
}

// A temporary name that is taken (by a file or a link made meanwhile) is
// passed over for another.
TEST(ReplacementFile, ATakenTemporaryNameIsPassedOver) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    for (const NewFileWay& way : ways(folder)) {
        SCOPED_TRACE(way.name);
        writeText(target, "old board");
        // The two ways meet a taken name at different moments: a nameless file is named during the
        // commit, by LinkUnnamed, and a named one during create, by CreateNew. EEXIST is put on
        // whichever call this way uses.
        FaultyFileServices host(
            with(way, {{way.unnamed ? Call::LinkUnnamed : Call::CreateNew, 1, EEXIST}}));
        ReplacementFile file(host);
        ASSERT_EQ(file.create(target), 0);
        writeThrough(host, file.handle(), "new");
        EXPECT_EQ(file.commit(), 0);
        // The count includes the call that was made to fail: one refused name and one that was
        // free make 2.
        EXPECT_EQ(host.calls(way.unnamed ? Call::LinkUnnamed : Call::CreateNew), 2);
        EXPECT_EQ(readText(target), "new");
        EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
    }
}

TEST(ReplacementFile, ANewTargetIsCreatedAndAMissingFolderIsTheHostsError) {
    const TempDir folder;
    for (const NewFileWay& way : ways(folder)) {
        SCOPED_TRACE(way.name);
        FaultyFileServices host(way.faults);
        ReplacementFile made(host);
        ASSERT_EQ(made.create(folder.file("new.brd")), 0);
        // Nothing was written, so what is put in place is an empty file; a commit does not need
        // any bytes.
        EXPECT_EQ(made.commit(), 0);
        EXPECT_EQ(readText(folder.file("new.brd")), "");
        // Without this the second way would find the target already there and would no longer test
        // a new one.
        std::filesystem::remove(folder.file("new.brd"));
        ReplacementFile nowhere(host);
        // The folder is not made on the caller's behalf. In the named way too, the caller gets
        // ENOENT and not the EOPNOTSUPP of the nameless attempt.
        EXPECT_EQ(nowhere.create(folder.file("missing/new.brd")), ENOENT);
        EXPECT_EQ(nowhere.handle(), -1);
    }
}

TEST(ReplacementFile, AFailedPermissionChangeLeavesNoTemporary) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    writeText(target, "old");
    for (const NewFileWay& way : ways(folder)) {
        SCOPED_TRACE(way.name);
        // The old file's mode is put on the new one inside create, not at the commit, so the
        // refusal comes back from create.
        FaultyFileServices host(with(way, {{Call::SetPermissions, 1, EPERM}}));
        ReplacementFile file(host);
        EXPECT_EQ(file.create(target), EPERM);
        EXPECT_EQ(file.handle(), -1);
        // Read while `file` is still alive, so it is the failed create that has to clean up, not
        // the destructor.
        EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
    }
}

// Runs `body` in a child process, which is to end by `signal`.
void expectEndBySignal(int signal, const std::function<void()>& body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        // _exit ends the child without running exit handlers or the rest of the tests a second
        // time. Status 2 marks a body that returned instead of dying.
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WTERMSIG means something only if WIFSIGNALED holds, so a child that exited with 1 or 2 must
    // stop the check here.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
}

TEST(ReplacementFile, AFatalSignalRemovesTheTemporary) {
    const TempDir folder;
    const std::string target = folder.file("board.brd");
    writeText(target, "old");
    for (const NewFileWay& way : ways(folder)) {
        SCOPED_TRACE(way.name);
        expectEndBySignal(SIGTERM, [&] {
            struct sigaction action {};
            // A lambda without captures converts to the plain function pointer that sa_handler
            // takes. It cannot reach `file`, so removeTemporariesFromSignal has to find the
            // temporaries through state of its own.
            action.sa_handler = [](int signal) {
                removeTemporariesFromSignal();
                // Going back to the default action and raising again makes the child die by the
                // signal, as the parent expects. SIGTERM is blocked while its handler runs, so the
                // second one takes effect when the handler returns.
                std::signal(signal, SIG_DFL);
                std::raise(signal);
            };
            sigaction(SIGTERM, &action, nullptr);
            FaultyFileServices host(way.faults);
            ReplacementFile file(host);
            if (file.create(target) != 0) _exit(1);
            // Death by a signal runs no destructors, so under a temporary name it is the handler
            // that must have removed the file.
            std::raise(SIGTERM);
        });
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
    }
}

// A process killed outright removes nothing: a new file with no name leaves
// nothing behind it all the same.
TEST(ReplacementFile, AKilledProcessLeavesNoName) {
    const TempDir folder;
    // SIGKILL cannot be caught, so a file under a temporary name would stay behind; the
    // expectation below holds only for a nameless file, which the system frees once its last
    // descriptor is closed.
    if (!testing::makesUnnamedFiles(folder.path())) {
        GTEST_SKIP() << "this file system makes no file without a name";
    }
    const std::string target = folder.file("board.brd");
    writeText(target, "old");
    expectEndBySignal(SIGKILL, [&] {
        const auto host = makePosixFileServices();
        ReplacementFile file(*host);
        if (file.create(target) != 0) _exit(1);
        writeThrough(*host, file.handle(), "half a bo");
        std::raise(SIGKILL);
    });
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
}

struct Owner {
    uid_t user;
    gid_t group;
};

Owner ownerOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return {info.st_uid, info.st_gid};
}

// Root gives the new file the old one's owner and group; a user who is not
// root keeps the group where the user belongs to it, and otherwise makes
// the file the user's own, without failing. A root whose change of owner is
// refused fails, and leaves the old file.
TEST(ReplacementFile, TheOwnerAndGroupAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody";
    // Copied out at once, because getpwnam returns storage that a later lookup may overwrite.
    const Owner other{nobody->pw_uid, nobody->pw_gid};
    // The group needs no entry in the group database, since chown and setgroups take plain
    // numbers. It has to differ from nobody's own group, or a kept group could not be told from a
    // new one.
    constexpr gid_t kSharedGroup = 4242;
    const TempDir folder;
    // The child that becomes nobody has to make and rename files in this folder, which root
    // created.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string target = folder.file("board.brd");
    struct Case {
        const char* name;
        Owner before;
        std::vector<gid_t> userGroups;  // the run is nobody's with these groups; root's without
        Owner after;
    };
    // A user who is not root cannot give files away, so the owner becomes nobody in both user
    // cases. Only the group differs: 0:0 turns into nobody's own pair, while 0:4242 keeps 4242
    // because nobody is in that group.
    const Case cases[] = {
        {"root over another user's file",
         {other.user, kSharedGroup},
         {},
         {other.user, kSharedGroup}},
        {"a user over root's file", {0, 0}, {other.group}, other},
        {"a user in the file's group",
         {0, kSharedGroup},
         {kSharedGroup},
         {other.user, kSharedGroup}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(target, "old");
        ASSERT_EQ(::chown(target.c_str(), c.before.user, c.before.group), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The order matters: setgroups and setgid need root's rights, which setuid gives up
            // for good. With no groups listed the child stays root.
            if (!c.userGroups.empty() &&
                (::setgroups(c.userGroups.size(), c.userGroups.data()) != 0 ||
                 ::setgid(other.group) != 0 || ::setuid(other.user) != 0)) {
                _exit(3);
            }
            const auto host = makePosixFileServices();
            ReplacementFile file(*host);
            if (file.create(target) != 0) _exit(1);
            // The status tells which step failed: 1 for create, 2 for commit, 3 for the change of
            // user. _exit also keeps the child from destroying its copy of `folder` while the
            // parent still needs the files.
            _exit(file.commit() == 0 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // Nothing was written, so the empty text shows that the file was replaced and not merely
        // given a new owner.
        EXPECT_EQ(readText(target), "");
        const Owner after = ownerOf(target);
        EXPECT_EQ(after.user, c.after.user);
        EXPECT_EQ(after.group, c.after.group);
        EXPECT_EQ(permissionsOf(target), 0666u);
    }

    writeText(target, "old");
    // The target belongs to another user, so the new file, made by root, needs the change of owner
    // that the host then refuses.
    ASSERT_EQ(::chown(target.c_str(), other.user, other.group), 0);
    FaultyFileServices refusing(testing::Fault{Call::SetOwner, 1, EPERM});
    ReplacementFile file(refusing);
    EXPECT_EQ(file.create(target), EPERM);
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(ownerOf(target).user, other.user);
    EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"board.brd"}));
}

// A name is followed through its links to the file that is replaced; what
// is no regular file, or an open file of the process table, is written in
// place by the name given; a link to nothing is not written through.
TEST(WriteTarget, LinksAreFollowedToTheFileTheyName) {
    const TempDir folder;
    const std::filesystem::path root = folder.path();
    std::filesystem::create_directory(root / "sub");
    writeText(folder.file("sub/real.brd"), "board");
    std::filesystem::create_symlink("sub/real.brd", root / "link.brd");
    std::filesystem::create_symlink("real.brd", root / "sub/near.brd");
    // This takes two steps, and a relative link is read from its own folder: chain.brd leads to
    // sub/near.brd, whose text real.brd then means sub/real.brd.
    std::filesystem::create_symlink("sub/near.brd", root / "chain.brd");
    std::filesystem::create_symlink(root / "sub/real.brd", root / "absolute.brd");
    std::filesystem::create_symlink("missing.brd", root / "dangling.brd");
    std::filesystem::create_symlink("nowhere/missing.brd", root / "nowhere.brd");
    std::filesystem::create_symlink("/dev/null", root / "null.brd");
    std::filesystem::create_symlink("loop2.brd", root / "loop1.brd");
    std::filesystem::create_symlink("loop1.brd", root / "loop2.brd");
    using Way = WriteTarget::Way;
    struct Case {
        std::string name;
        Way way;
        std::string path;
        int error = 0;
    };
    const std::string real = folder.file("sub/real.brd");
    const Case cases[] = {
        {folder.file("sub/real.brd"), Way::Replace, real},
        {folder.file("new.brd"), Way::Replace, folder.file("new.brd")},
        {folder.file("link.brd"), Way::Replace, real},
        {folder.file("chain.brd"), Way::Replace, real},
        {folder.file("absolute.brd"), Way::Replace, real},
        {folder.file("dangling.brd"), Way::Dangling, folder.file("missing.brd")},
        {folder.file("nowhere.brd"), Way::Dangling, folder.file("nowhere/missing.brd")},
        {folder.file("null.brd"), Way::InPlace, folder.file("null.brd")},
        {folder.file("sub"), Way::InPlace, folder.file("sub")},
        {"/dev/stdout", Way::InPlace, "/dev/stdout"},
        {"/proc/self/fd/2", Way::InPlace, "/proc/self/fd/2"},
        {"/dev/fd/2", Way::InPlace, "/dev/fd/2"},
        {folder.file("loop1.brd"), Way::Replace, "", ELOOP},
    };
    const auto host = makePosixFileServices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteTarget target = writeTarget(*host, c.name);
        EXPECT_EQ(target.error, c.error);
        // The loop row's way and path only fill the table; with an error, neither is compared.
        if (c.error != 0) continue;
        EXPECT_EQ(target.way, c.way);
        // Normalising evens out spellings such as "sub/./real.brd" but follows no links, so a path
        // that still went through a link would not match.
        EXPECT_EQ(std::filesystem::path(target.path).lexically_normal(),
                  std::filesystem::path(c.path).lexically_normal());
    }
}

}  // namespace
}  // namespace karvelo
