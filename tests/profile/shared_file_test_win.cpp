// Files that several processes write at once, on Windows (the lock is LockFileEx on the lock
// file): each write of a key works on the result of the writes before it, whichever process
// made them; a writer that cannot have the file's lock reports failure and changes nothing;
// a writer that is ended leaves nothing that the next save does not remove, and a save never
// removes what a live writer is writing. The other processes are this test program started
// again for one of the child tests below.
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "profile/code_page.h"
#include "profile/file_io.h"
#include "profile/profile.h"
#include "profile/profile_files.h"
#include "support/fixtures.h"
#include "win/child_process.h"

// <windows.h> names ReplaceFileW so; the file layer's own is meant here.
#undef ReplaceFile

namespace {

namespace fs = std::filesystem;
using kirlo::testing::AwaitSignal;
using kirlo::testing::ChildProcess;
using kirlo::testing::ChildValue;
using kirlo::testing::Entries;
using kirlo::testing::IsChild;
using kirlo::testing::ReadBytes;
using kirlo::testing::Signal;
using kirlo::testing::TempFolder;
using kirlo::testing::WriteBytes;
using profile::file_io::FileLock;

// Sets how long writers wait for a lock while the object lives.
class LockWaitOf {
public:
    explicit LockWaitOf(std::chrono::milliseconds wait) : before_(profile::file_io::SetLockWait(wait)) {}
    ~LockWaitOf() { profile::file_io::SetLockWait(before_); }

private:
    std::chrono::milliseconds before_;
};

std::string Read(const fs::path& file, const std::string& section, const std::string& key) {
    std::string value;
    profile::ReadKey(section, key, "<missing>", 256, file, value);
    return value;
}

// The two ways a program writes a key: WriteKey, or a document loaded, set and saved while
// the program holds the file's lock.
enum class Way { WriteKey, Document };

bool SetKey(Way way, const std::string& section, const std::string& key, const std::string& value,
            const fs::path& file) {
    if (way == Way::WriteKey) return profile::WriteKey(section, key, value, file);
    profile::Document document;
    return profile::file_io::WhileLocked(file, [&] {
        return document.Load(file) && document.Set(section, key, value) && document.Save(file);
    });
}

// A launcher settings file with enough lines that a save takes a while.
std::string SettingsFile() {
    std::string bytes = "[pic]\r\n1=a.dat\r\n[other]\r\nkeep=1\r\n[padding]\r\n";
    for (int i = 0; i < 2000; ++i) bytes += "line" + std::to_string(i) + "=some text to read and write\r\n";
    return bytes;
}

const std::string kBefore = "[pic]\r\n1=old.dat\r\n[other]\r\nkeep=1\r\n";
constexpr int kWrites = 60;

fs::path ChildFile() { return profile::PathFromUtf8(ChildValue("KIRLO_FILE")); }

// --- The children's parts; each does nothing unless this program was started for it.

// Writes its own key kWrites times, checking before each write that the file still holds its
// previous value. Exit code: 1 for failed writes, 2 for undone ones, 3 for both.
TEST(SharedFileChild, Writer) {
    if (!IsChild()) GTEST_SKIP() << "a child's part";
    profile::file_io::SetLockWait(std::chrono::seconds(60));
    const fs::path file = ChildFile();
    const std::string key = ChildValue("KIRLO_KEY");
    const Way way = ChildValue("KIRLO_WAY") == "document" ? Way::Document : Way::WriteKey;
    AwaitSignal("go");
    int failed = 0, undone = 0;
    for (int i = 0; i < kWrites; ++i) {
        const std::string previous = i == 0 ? "<missing>" : std::to_string(i - 1);
        if (Read(file, "shared", key) != previous) ++undone;
        if (!SetKey(way, "shared", key, std::to_string(i), file)) ++failed;
    }
    ::ExitProcess((failed ? 1 : 0) | (undone ? 2 : 0));
}

// Takes the file's lock (and, when asked, replaces the file under it), says so, and keeps it
// until told to let go.
TEST(SharedFileChild, Holder) {
    if (!IsChild()) GTEST_SKIP() << "a child's part";
    const fs::path file = ChildFile();
    FileLock lock(file);
    bool ok = lock.Held();
    if (ok && ChildValue("KIRLO_REPLACE") == "yes") ok = profile::file_io::ReplaceFile(file, kBefore);
    Signal(ok ? "held" : "not held");
    AwaitSignal("release");
    ::ExitProcess(ok ? 0 : 1);
}

// Writes a large file half way, says so, and finishes when told to. Exit code 0 when saved.
TEST(SharedFileChild, StoppedWriter) {
    if (!IsChild()) GTEST_SKIP() << "a child's part";
    const std::string big(300000, 'x');
    const bool saved = profile::file_io::ReplaceFile(ChildFile(), [&](profile::file_io::Output& out) {
        out.Put("[a]\r\nbig=");
        out.Put(big);
        out.Flush();
        Signal("writing");
        AwaitSignal("go on");
        out.Put("\r\n");
    });
    ::ExitProcess(saved ? 0 : 1);
}

// --- The tests.

class TwoWriters : public ::testing::TestWithParam<Way> {};

TEST_P(TwoWriters, KeepEachOthersKeys) {
    TempFolder folder;
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, SettingsFile());
    const std::string way = GetParam() == Way::Document ? "document" : "writekey";
    ChildProcess first("SharedFileChild.Writer", {{"KIRLO_FILE", file.string()}, {"KIRLO_KEY", "k0"}, {"KIRLO_WAY", way}});
    ChildProcess second("SharedFileChild.Writer", {{"KIRLO_FILE", file.string()}, {"KIRLO_KEY", "k1"}, {"KIRLO_WAY", way}});
    ASSERT_TRUE(first.Started() && second.Started());
    // Both start writing together, once both are running.
    first.Signal("go");
    second.Signal("go");
    EXPECT_EQ(first.Finish(), 0) << "1: writes failed, 2: writes undone, 3: both";
    EXPECT_EQ(second.Finish(), 0) << "1: writes failed, 2: writes undone, 3: both";
    EXPECT_EQ(Read(file, "shared", "k0"), std::to_string(kWrites - 1));
    EXPECT_EQ(Read(file, "shared", "k1"), std::to_string(kWrites - 1));
    EXPECT_EQ(Read(file, "other", "keep"), "1");
    EXPECT_EQ(Read(file, "padding", "line1999"), "some text to read and write");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, TwoWriters, ::testing::Values(Way::WriteKey, Way::Document),
                         [](const auto& info) { return info.param == Way::WriteKey ? "WriteKey" : "Document"; });

// Another process holds the lock (and has replaced the file under it, so the lock outlives
// the replacement): every writer gives up after the wait, reports failure and changes
// nothing; once the holder lets go the same write goes through.
TEST(SharedFile, WriterRefusedWhileAnotherProcessHoldsTheLock) {
    TempFolder folder;
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, "[pic]\r\n1=first.dat\r\n");
    ChildProcess holder("SharedFileChild.Holder", {{"KIRLO_FILE", file.string()}, {"KIRLO_REPLACE", "yes"}});
    ASSERT_TRUE(holder.AwaitSignal("held"));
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
        EXPECT_EQ(Read(file, "pic", "1"), "old.dat");
    }
    EXPECT_EQ(ReadBytes(file), kBefore);

    holder.Signal("release");
    EXPECT_EQ(holder.Finish(), 0);
    const LockWaitOf wait(std::chrono::milliseconds(300));
    EXPECT_TRUE(profile::WriteKey("pic", "1", "new.dat", file));
    EXPECT_EQ(ReadBytes(file), "[pic]\r\n1=new.dat\r\n[other]\r\nkeep=1\r\n");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini"}));
}

// The system releases the lock of a process that is ended; the next write removes its lock
// file.
TEST(SharedFile, LockOfAnEndedProcessIsReleased) {
    TempFolder folder;
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, kBefore);
    ChildProcess holder("SharedFileChild.Holder", {{"KIRLO_FILE", file.string()}});
    ASSERT_TRUE(holder.AwaitSignal("held"));
    EXPECT_GT(Entries(folder.path()).size(), 1u) << "the lock lives in a file beside the one it guards";
    holder.Kill();

    const LockWaitOf wait(std::chrono::milliseconds(2000));
    EXPECT_TRUE(profile::WriteKey("pic", "1", "new.dat", file));
    EXPECT_EQ(Read(file, "pic", "1"), "new.dat");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini"}));
}

// A thread that holds a file's lock writes the file under it, whatever path names the file
// (Windows names differ in case only as spellings of one file); another thread waits as
// another process would.
TEST(SharedFile, HolderWritesUnderItsOwnLockOtherThreadsWait) {
    TempFolder folder;
    fs::create_directory(folder / "sub");
    const fs::path file = folder / "qvt.ini";
    WriteBytes(file, kBefore);
    const LockWaitOf wait(std::chrono::milliseconds(300));
    {
        const FileLock lock(file);
        ASSERT_TRUE(lock.Held());
        EXPECT_TRUE(profile::WriteKey("pic", "1", "a.dat", file));
        EXPECT_TRUE(profile::WriteKey("pic", "2", "b.dat", folder / "sub" / ".." / "qvt.ini"));
        EXPECT_TRUE(profile::WriteKey("pic", "3", "c.dat", folder / "QVT.INI"));
        bool otherThread = true;
        std::thread([&] { otherThread = profile::WriteKey("pic", "1", "other.dat", file); }).join();
        EXPECT_FALSE(otherThread);
    }
    EXPECT_EQ(Read(file, "pic", "1"), "a.dat");
    EXPECT_EQ(Read(file, "pic", "2"), "b.dat");
    EXPECT_EQ(Read(file, "pic", "3"), "c.dat");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"qvt.ini", "sub"}));
}

// The names of `names` that are not in `gone`.
std::set<std::string> Without(std::set<std::string> names, const std::set<std::string>& gone) {
    for (const std::string& name : gone) names.erase(name);
    return names;
}

// One writer is stopped half way through its save and stays alive; another is ended half
// way. A save of a third file into the folder removes what the ended one left and nothing of
// the live one's, which then completes its save.
TEST(LeftBehind, RemovedWhenItsWriterIsGoneKeptWhileItWrites) {
    TempFolder folder;
    const LockWaitOf wait(std::chrono::milliseconds(2000));
    const std::string big(300000, 'x');
    WriteBytes(folder / "dead.ini", kBefore);

    const std::set<std::string> before = Entries(folder.path());
    ChildProcess live("SharedFileChild.StoppedWriter", {{"KIRLO_FILE", (folder / "live.ini").string()}});
    ASSERT_TRUE(live.AwaitSignal("writing"));
    const std::set<std::string> liveFiles = Without(Entries(folder.path()), before);
    EXPECT_EQ(liveFiles.size(), 2u) << "the lock file and a named temporary file";

    ChildProcess dead("SharedFileChild.StoppedWriter", {{"KIRLO_FILE", (folder / "dead.ini").string()}});
    ASSERT_TRUE(dead.AwaitSignal("writing"));
    dead.Kill();
    EXPECT_GE(Without(Entries(folder.path()), before).size(), liveFiles.size() + 1);

    EXPECT_TRUE(profile::WriteKey("pic", "1", "x.dat", folder / "third.ini"));
    std::set<std::string> expected = before;
    expected.insert("third.ini");
    expected.insert(liveFiles.begin(), liveFiles.end());
    EXPECT_EQ(Entries(folder.path()), expected) << "the ended writer's files go, the live one's stay";
    EXPECT_EQ(ReadBytes(folder / "dead.ini"), kBefore);

    live.Signal("go on");
    EXPECT_EQ(live.Finish(), 0);
    EXPECT_EQ(ReadBytes(folder / "live.ini"), "[a]\r\nbig=" + big + "\r\n");
    expected = before;
    expected.insert({"third.ini", "live.ini"});
    EXPECT_EQ(Entries(folder.path()), expected);
}

}  // namespace
