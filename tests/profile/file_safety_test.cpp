// How a write treats the file system: refused writes leave everything as it was, a save keeps
// permission bits, follows symbolic links and leaves no temporary file behind.
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "profile/profile.h"
#include "profile/profile_files.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using kirlo::testing::Entries;
using kirlo::testing::ReadBytes;
using kirlo::testing::TempFolder;
using kirlo::testing::WriteBytes;

// Runs profile::WriteKey and Document::Save against a POSIX file system and checks what is left on
// disk: bytes, permission bits, links and folder listings. Each test works in its own TempFolder,
// and the listings at the end would show a stray temporary file. Checks that root would pass
// regardless of permission bits go through AsUnprivileged, which may run them in a child process,
// so only a bool comes back from them.
const std::string kBefore = "[pic]\r\n1=old.dat\r\n";

// Runs `work` as the unprivileged user 65534 in a child process when the tests run as root
// (root ignores permission bits), otherwise directly; returns what `work` returned.
bool AsUnprivileged(const std::function<bool()>& work) {
    if (::geteuid() != 0) return work();
    const pid_t child = ::fork();
    // The child must end in _exit: returning would let it carry on with the remaining tests, and a
    // normal exit could flush output buffers inherited from the parent a second time.
    if (child == 0) {
        // The groups must go before the user, because after setuid the process no longer has the
        // right to change them. Status 2 keeps a failure here apart from the 0 and 1 that report
        // the result of work.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not drop privileges";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
unsigned Mode(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(FileSafety, ReadOnlyFileIsNotReplaced) {
    TempFolder folder;
    fs::permissions(folder.path(), fs::perms::all);  // the unprivileged user may create files here
    const auto locked = folder / "qvt.ini";
    const auto open = folder / "open.ini";
    WriteBytes(locked, kBefore);
    WriteBytes(open, kBefore);
    ::chmod(locked.c_str(), 0444);
    ::chmod(open.c_str(), 0666);

    // Renaming a new file over an old one needs write permission on the folder only, which is
    // granted here, so the file's own 0444 has to be what refuses the write.
    EXPECT_FALSE(AsUnprivileged([&] { return profile::WriteKey("pic", "1", "x.dat", locked); }));
    EXPECT_FALSE(AsUnprivileged([&] {
        profile::Document document;
        return document.Load(locked) && document.Set("pic", "1", "x.dat") && document.Save(locked);
    }));
    EXPECT_EQ(ReadBytes(locked), kBefore);
    EXPECT_EQ(Mode(locked), 0444u);

    // The same user may write a writable file in the same folder, so the refusal above came
    // from the file's own permission.
    EXPECT_TRUE(AsUnprivileged([&] { return profile::WriteKey("pic", "1", "x.dat", open); }));
    EXPECT_EQ(ReadBytes(open), "[pic]\r\n1=x.dat\r\n");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"open.ini", "qvt.ini"}));
}

// Failures that root cannot bypass either: nothing is created, nothing is changed.
TEST(FileSafety, MissingFolderOrFolderInPlaceFails) {
    TempFolder folder;
    fs::create_directory(folder / "qvt.ini");
    WriteBytes(folder / "qvt.ini" / "inside", kBefore);
    WriteBytes(folder / "plain", kBefore);
    struct Place {
        const char* what;
        fs::path file;
    };
    for (const Place& place :
         {Place{"missing folder", folder / "none" / "qvt.ini"}, Place{"folder in the file's place", folder / "qvt.ini"},
          Place{"a file as folder", folder / "plain" / "qvt.ini"}}) {
        SCOPED_TRACE(place.what);
        EXPECT_FALSE(profile::WriteKey("pic", "1", "x.dat", place.file));
        profile::Document document;
        // This document was never loaded, so it starts empty and accepts the write; only the save
        // meets the bad path.
        ASSERT_TRUE(document.Set("pic", "1", "x.dat"));
        EXPECT_FALSE(document.Save(place.file));
    }
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"plain", "qvt.ini"}));
    EXPECT_EQ(Entries(folder / "qvt.ini"), std::set<std::string>{"inside"});
    EXPECT_EQ(ReadBytes(folder / "qvt.ini" / "inside"), kBefore);
    EXPECT_EQ(ReadBytes(folder / "plain"), kBefore);
}

TEST(FileSafety, ReplacedFileKeepsPermissionBits) {
    // With the common umask 0022 a new file would get 0644, which is none of these modes, so a
    // replacement that did not copy the old bits would show. Each mode lets the owner write, so
    // the write is not refused.
    for (unsigned mode : {0600u, 0640u, 0604u, 0755u}) {
        SCOPED_TRACE(mode);
        TempFolder folder;
        const auto file = folder / "cat.dat";
        WriteBytes(file, kBefore);
        ::chmod(file.c_str(), mode);
        ASSERT_TRUE(profile::WriteKey("pic", "1", "new.dat", file));
        EXPECT_EQ(Mode(file), mode);
        EXPECT_EQ(ReadBytes(file), "[pic]\r\n1=new.dat\r\n");
        EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"cat.dat"});
    }
}

TEST(FileSafety, NewFileGetsTheUsualMode) {
    // A new file starts from 0666 less the mask: 0022 leaves 0644 and 0077 leaves 0600.
    for (auto [mask, mode] : {std::pair{0022u, 0644u}, std::pair{0077u, 0600u}}) {
        SCOPED_TRACE(mask);
        TempFolder folder;
        // The mask belongs to the whole process, so it is put back before the assertion, which
        // leaves the test when it fails.
        const mode_t old = ::umask(mask);
        const bool written = profile::WriteKey("pic", "1", "a.dat", folder / "qvt.ini");
        ::umask(old);
        ASSERT_TRUE(written);
        EXPECT_EQ(Mode(folder / "qvt.ini"), mode);
    }
}

TEST(FileSafety, SymbolicLinksAreFollowed) {
    TempFolder folder;
    fs::create_directory(folder / "real");
    WriteBytes(folder / "real" / "qvt.ini", kBefore);
    // A relative target is resolved from the folder that holds the link, not from the current
    // directory.
    fs::create_symlink("real/qvt.ini", folder / "link.ini");
    fs::create_symlink("link.ini", folder / "chain.ini");
    fs::create_symlink("real/new.ini", folder / "dangling.ini");

    ASSERT_TRUE(profile::WriteKey("pic", "1", "a.dat", folder / "chain.ini"));
    EXPECT_EQ(ReadBytes(folder / "real" / "qvt.ini"), "[pic]\r\n1=a.dat\r\n");
    // A rename onto the link's own path would have put a regular file in its place, and
    // read_symlink would fail.
    EXPECT_EQ(fs::read_symlink(folder / "link.ini"), "real/qvt.ini");
    EXPECT_EQ(fs::read_symlink(folder / "chain.ini"), "link.ini");

    ASSERT_TRUE(profile::WriteKey("pic", "1", "b.dat", folder / "dangling.ini"));
    EXPECT_EQ(ReadBytes(folder / "real" / "new.ini"), "[pic]\r\n1=b.dat\r\n");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.ini"));

    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"chain.ini", "dangling.ini", "link.ini", "real"}));
    EXPECT_EQ(Entries(folder / "real"), (std::set<std::string>{"new.ini", "qvt.ini"}));
}

TEST(FileSafety, LinkLoopFails) {
    TempFolder folder;
    fs::create_symlink("b.ini", folder / "a.ini");
    fs::create_symlink("a.ini", folder / "b.ini");
    EXPECT_FALSE(profile::WriteKey("pic", "1", "a.dat", folder / "a.ini"));
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"a.ini", "b.ini"}));
}

}  // namespace
