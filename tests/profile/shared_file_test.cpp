// Files that several processes write at once: each write of a key works on the result of the
// writes before it, whichever process made them; a writer that cannot have the file's lock
// reports failure and changes nothing; a writer that dies leaves nothing that the next save
// does not remove, and a save never removes what a live writer is writing.
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <cerrno>
#include <cstddef>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <gtest/gtest.h>

#include "profile/file_io.h"
#include "profile/profile.h"
#include "profile/profile_files.h"
#include "support/child_process.h"
#include "support/file_layer.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using kirlo::testing::Channel;
using kirlo::testing::Child;
using kirlo::testing::ChildPart;
using kirlo::testing::ChildValues;
using kirlo::testing::Entries;
using kirlo::testing::LockWaitOf;
using kirlo::testing::PathOf;
using kirlo::testing::PathValue;
using kirlo::testing::ReadBytes;
using kirlo::testing::TempFolder;
using kirlo::testing::UnnamedTemporaries;
using kirlo::testing::WriteBytes;
using profile::file_io::FileLock;

std::string Read(const fs::path& file, const std::string& section, const std::string& key) {
    return kirlo::testing::KeyValue(file, section, key);
}

// Each write under Wine takes far longer than on Linux: fewer of them keep the tests' length
// in bounds. How long a writer waits for the lock of a process that was just ended: Wine lets
// go of it a moment later.
#ifdef _WIN32
constexpr int kWrites = 60;
constexpr std::chrono::milliseconds kWaitAfterAnEnd{2000};
#else
constexpr int kWrites = 150;
constexpr std::chrono::milliseconds kWaitAfterAnEnd{300};
#endif

// The two ways a program writes a key: WriteKey, or a document loaded, set and saved while
// the program holds the file's lock.
enum class Way { WriteKey, Document };

bool SetKey(Way way, const std::string& section, const std::string& key, const std::string& value,
            const fs::path& file) {
    if (way == Way::WriteKey) return profile::WriteKey(section, key, value, file);
    const profile::file_io::FileLock lock(file);
    profile::Document document;
    return lock.Held() && document.Load(file) && document.Set(section, key, value) && document.Save(file);
}

// A launcher settings file with enough lines that a save takes a while.
std::string SettingsFile() {
    std::string bytes = "[pic]\r\n1=a.dat\r\n[other]\r\nkeep=1\r\n[padding]\r\n";
    for (int i = 0; i < 2000; ++i) bytes += "line" + std::to_string(i) + "=some text to read and write\r\n";
    return bytes;
}

// Writes its own key `key` of `file` kWrites times once told to go, and before each write
// checks that the file still holds its previous value: a save of another process made from a
// copy read before that write would have put an older value back.
const ChildPart kWriter("SharedFile.Writer", [](const Channel& talk, const ChildValues& values) {
    profile::file_io::SetLockWait(std::chrono::seconds(60));
    const fs::path file = PathOf(values.at("file"));
    const std::string& key = values.at("key");
    const Way way = values.at("way") == "document" ? Way::Document : Way::WriteKey;
    talk.Receive();  // both start together
    int failed = 0, undone = 0;
    for (int i = 0; i < kWrites; ++i) {
        const std::string previous = i == 0 ? "<missing>" : std::to_string(i - 1);
        if (Read(file, "shared", key) != previous) ++undone;
        if (!SetKey(way, "shared", key, std::to_string(i), file)) ++failed;
    }
    return std::to_string(failed) + " " + std::to_string(undone);
});

class TwoWriters : public ::testing::TestWithParam<Way> {};

// Two processes write a key each of one section, over and over.
TEST_P(TwoWriters, KeepEachOthersKeys) {
    const std::string way = GetParam() == Way::Document ? "document" : "writekey";
    TempFolder folder;
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, SettingsFile());

    Child first(kWriter, {{"file", PathValue(file)}, {"key", "k0"}, {"way", way}});
    Child second(kWriter, {{"file", PathValue(file)}, {"key", "k1"}, {"way", way}});
    ASSERT_TRUE(first.Started() && second.Started());
    first.Talk().Send("go");
    second.Talk().Send("go");
    for (Child* child : {&first, &second}) {
        const auto result = child->Finish();
        ASSERT_TRUE(result.exited && result.code == 0);
        EXPECT_EQ(result.output, "0 0") << "writes failed, writes undone";
    }
    EXPECT_EQ(Read(file, "shared", "k0"), std::to_string(kWrites - 1));
    EXPECT_EQ(Read(file, "shared", "k1"), std::to_string(kWrites - 1));
    EXPECT_EQ(Read(file, "other", "keep"), "1");
    EXPECT_EQ(Read(file, "padding", "line1999"), "some text to read and write");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, TwoWriters, ::testing::Values(Way::WriteKey, Way::Document),
                         [](const auto& info) { return info.param == Way::WriteKey ? "WriteKey" : "Document"; });

const std::string kBefore = "[pic]\r\n1=old.dat\r\n[other]\r\nkeep=1\r\n";

// Takes the lock of `file` (and, when `replace` is "yes", replaces the file under it), says
// so, and keeps it until told to let go.
const ChildPart kHolder("SharedFile.Holder", [](const Channel& talk, const ChildValues& values) {
    const fs::path file = PathOf(values.at("file"));
    FileLock lock(file);
    bool ok = lock.Held();
    if (ok && values.count("replace")) ok = profile::file_io::ReplaceFile(file, kBefore);
    talk.Send(ok ? "held" : "not held");
    talk.Receive();
    return std::string();
});

// A third process holds the lock (and has replaced the file under it, so the lock outlives
// the replacement): every writer gives up after the wait, reports failure and changes
// nothing; once the holder lets go the same write goes through.
TEST(SharedFile, WriterRefusedWhileAnotherProcessHoldsTheLock) {
    TempFolder folder;
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, "[pic]\r\n1=first.dat\r\n");
    Child holder(kHolder, {{"file", PathValue(file)}, {"replace", "yes"}});
    ASSERT_EQ(holder.Talk().Receive(), "held");
    ASSERT_EQ(ReadBytes(file), kBefore);

    {
        const LockWaitOf wait(std::chrono::milliseconds(300));
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_FALSE(profile::WriteKey("pic", "1", "new.dat", file));
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300)) << "gave up early";
        EXPECT_FALSE(SetKey(Way::Document, "pic", "1", "new.dat", file));
        profile::Document document;
        EXPECT_TRUE(document.Load(file));  // reading needs no lock
        EXPECT_TRUE(document.Set("pic", "1", "new.dat"));
        EXPECT_FALSE(document.Save(file));
        EXPECT_FALSE(profile::file_io::ReplaceFile(file, "whatever"));
        const FileLock refused(file);
        EXPECT_FALSE(refused.Held());
        EXPECT_TRUE(refused.Contended());
        std::string value;
        EXPECT_EQ(profile::ReadKey("pic", "1", "", 64, file, value), 7);
        EXPECT_EQ(value, "old.dat");
    }
    EXPECT_EQ(ReadBytes(file), kBefore);

    holder.Talk().Send("release");
    EXPECT_EQ(holder.Finish().code, 0);
    const LockWaitOf wait(std::chrono::milliseconds(300));
    EXPECT_TRUE(profile::WriteKey("pic", "1", "new.dat", file));
    EXPECT_EQ(ReadBytes(file), "[pic]\r\n1=new.dat\r\n[other]\r\nkeep=1\r\n");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini"}));
}

// The system releases the lock of a process that dies; the next write removes its lock file.
TEST(SharedFile, LockOfAKilledProcessIsReleased) {
    TempFolder folder;
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, kBefore);
    Child holder(kHolder, {{"file", PathValue(file)}});
    ASSERT_EQ(holder.Talk().Receive(), "held");
    EXPECT_GT(Entries(folder.path()).size(), 1u) << "the lock lives in a file beside the one it guards";
    holder.Kill();

    const LockWaitOf wait(kWaitAfterAnEnd);
    EXPECT_TRUE(profile::WriteKey("pic", "1", "new.dat", file));
    EXPECT_EQ(Read(file, "pic", "1"), "new.dat");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini"}));
}

// A thread that holds a file's lock writes the file under it, whatever path names the file
// (on Windows names that differ in case only are spellings of one file; POSIX has symbolic
// links); another thread waits as another process would.
TEST(SharedFile, HolderWritesUnderItsOwnLockOtherThreadsWait) {
    TempFolder folder;
    fs::create_directory(folder / "sub");
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, kBefore);
#ifndef _WIN32
    fs::create_symlink("qvt.ini", folder / "link.ini");
#endif
    const LockWaitOf wait(std::chrono::milliseconds(300));
    {
        const FileLock lock(file);
        ASSERT_TRUE(lock.Held());
        EXPECT_TRUE(profile::WriteKey("pic", "1", "a.dat", file));
        EXPECT_TRUE(profile::WriteKey("pic", "2", "b.dat", folder / "sub" / ".." / "qvt.ini"));
#ifdef _WIN32
        EXPECT_TRUE(profile::WriteKey("pic", "3", "c.dat", folder / "QVT.INI"));
#else
        EXPECT_TRUE(profile::WriteKey("pic", "3", "c.dat", folder / "link.ini"));
        EXPECT_TRUE(profile::WriteKey("pic", "4", "d.dat", folder / "QVT.INI"))
            << "names that differ only in case share one lock";
#endif
        bool otherThread = true;
        std::thread([&] { otherThread = profile::WriteKey("pic", "1", "other.dat", file); }).join();
        EXPECT_FALSE(otherThread);
    }
    EXPECT_EQ(Read(file, "pic", "1"), "a.dat");
    EXPECT_EQ(Read(file, "pic", "2"), "b.dat");
    EXPECT_EQ(Read(file, "pic", "3"), "c.dat");
#ifdef _WIN32
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini", "sub"}));
#else
    EXPECT_TRUE(fs::is_symlink(folder / "link.ini"));
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"QVT.INI", "link.ini", "qvt.ini", "sub"}));
#endif
}

// Whether this folder's file system has unnamed temporary files.
bool HasUnnamedTemporaries(const fs::path& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    (void)folder;
    return false;
#endif
}

// The names of `names` that are not in `gone`.
std::set<std::string> Without(std::set<std::string> names, const std::set<std::string>& gone) {
    for (const std::string& name : gone) names.erase(name);
    return names;
}

// Writes a large `file` half way, with unnamed temporary files allowed or not, says so, and
// finishes when told to.
const ChildPart kStoppedWriter("SharedFile.StoppedWriter", [](const Channel& talk, const ChildValues& values) {
    const UnnamedTemporaries setting(values.at("unnamed") == "yes");
    const std::string big(300000, 'x');
    const bool saved = profile::file_io::ReplaceFile(PathOf(values.at("file")), [&](profile::file_io::Output& out) {
        out.Put("[a]\r\nbig=");
        out.Put(big);
        out.Flush();
        talk.Send("writing");
        talk.Receive();
        out.Put("\r\n");
    });
    return std::string(saved ? "saved" : "failed");
});

class LeftBehind : public ::testing::TestWithParam<bool> {};

// One writer is stopped half way through its save and stays alive; another is killed half
// way. A save of a third file into the folder removes what the dead one left and nothing of
// the live one's, which then completes its save.
TEST_P(LeftBehind, RemovedWhenItsWriterIsGoneKeptWhileItWrites) {
    const bool unnamed = GetParam();
    TempFolder folder;
    const UnnamedTemporaries setting(unnamed);
    const LockWaitOf wait(kWaitAfterAnEnd);
    const std::string big(300000, 'x');
    WriteBytes(folder / "dead.ini", kBefore);

    auto stoppedWriter = [&](const std::string& name) {
        return ChildValues{{"file", PathValue(folder / name)}, {"unnamed", unnamed ? "yes" : "no"}};
    };
    const std::set<std::string> before = Entries(folder.path());
    Child live(kStoppedWriter, stoppedWriter("live.ini"));
    ASSERT_EQ(live.Talk().Receive(), "writing");
    const std::set<std::string> liveFiles = Without(Entries(folder.path()), before);
    EXPECT_EQ(liveFiles.size(), unnamed && HasUnnamedTemporaries(folder.path()) ? 1u : 2u)
        << "the lock file, and a named temporary file only where there are no unnamed ones";

    Child dead(kStoppedWriter, stoppedWriter("dead.ini"));
    ASSERT_EQ(dead.Talk().Receive(), "writing");
    dead.Kill();
    EXPECT_GE(Without(Entries(folder.path()), before).size(), liveFiles.size() + 1);

    EXPECT_TRUE(profile::WriteKey("pic", "1", "x.dat", folder / "third.ini"));
    std::set<std::string> expected = before;
    expected.insert("third.ini");
    expected.insert(liveFiles.begin(), liveFiles.end());
    EXPECT_EQ(Entries(folder.path()), expected) << "the dead writer's files go, the live one's stay";
    EXPECT_EQ(ReadBytes(folder / "dead.ini"), kBefore);

    live.Talk().Send("go on");
    EXPECT_EQ(live.Finish().output, "saved");
    EXPECT_EQ(ReadBytes(folder / "live.ini"), "[a]\r\nbig=" + big + "\r\n");
    expected = before;
    expected.insert({"third.ini", "live.ini"});
    EXPECT_EQ(Entries(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, LeftBehind, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

#ifdef __linux__
// Makes every later linkat() of this process fail, as on a system that cannot give an unnamed
// file a name (no /proc, no privilege to name it by its descriptor). False when not possible.
bool RefuseNamingUnnamedFiles() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Two saves of `file` in a process that cannot name unnamed files.
const ChildPart kUnnamedRefused("SharedFile.UnnamedRefused", [](const Channel&, const ChildValues& values) {
    const fs::path file = PathOf(values.at("file"));
    if (!RefuseNamingUnnamedFiles()) return std::string("no filter");
    const bool first = profile::WriteKey("pic", "1", "a.dat", file);
    const bool second = profile::WriteKey("pic", "2", "b.dat", file);
    return std::string(first && second ? "saved" : "failed");
});

// Where a finished unnamed temporary file cannot be named, its bytes go into a named one: the
// saves still succeed, keep the file's mode and leave nothing behind.
TEST(SharedFile, SavesWhereUnnamedFilesCannotBeNamed) {
    TempFolder folder;
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, kBefore);
    ::chmod(file.c_str(), 0640);
    Child child(kUnnamedRefused, {{"file", PathValue(file)}});
    const std::string result = child.Finish().output;
    if (result == "no filter") GTEST_SKIP() << "system calls cannot be filtered here";
    EXPECT_EQ(result, "saved");
    EXPECT_EQ(ReadBytes(file), "[pic]\r\n1=a.dat\r\n2=b.dat\r\n[other]\r\nkeep=1\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini"}));
}
#endif

}  // namespace
