// How a write treats the Windows file system: the read-only attribute refuses it, the other
// attributes of a replaced file stay, a reader that shares the file does not stand in the
// way and one that does not share it makes the write fail cleanly, and names outside ASCII
// reach the file system as they are.
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

#include "profile/file_io.h"
#include "profile/profile.h"
#include "profile/profile_files.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using kirlo::testing::Entries;
using kirlo::testing::ReadBytes;
using kirlo::testing::TempFolder;
using kirlo::testing::WriteBytes;

const std::string kBefore = "[pic]\r\n1=old.dat\r\n";
const std::string kAfter = "[pic]\r\n1=x.dat\r\n";

DWORD Attributes(const fs::path& file) { return ::GetFileAttributesW(file.c_str()); }

TEST(FileAttributes, ReadOnlyAttributeRefusesTheWrite) {
    TempFolder folder;
    const auto locked = folder / "qvt.ini";
    WriteBytes(locked, kBefore);
    ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_FALSE(profile::WriteKey("pic", "1", "x.dat", locked));
    profile::Document document;
    ASSERT_TRUE(document.Load(locked));
    ASSERT_TRUE(document.Set("pic", "1", "x.dat"));
    EXPECT_FALSE(document.Save(locked));
    EXPECT_EQ(ReadBytes(locked), kBefore);
    EXPECT_TRUE(Attributes(locked) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"qvt.ini"});

    // Without the attribute the same file is written.
    ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(profile::WriteKey("pic", "1", "x.dat", locked));
    EXPECT_EQ(ReadBytes(locked), kAfter);
}

TEST(FileAttributes, ReplacedFileKeepsItsHiddenAttribute) {
    TempFolder folder;
    const auto file = folder / "cat.dat";
    WriteBytes(file, kBefore);
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(profile::WriteKey("pic", "1", "x.dat", file));
    EXPECT_EQ(ReadBytes(file), kAfter);
    EXPECT_TRUE(Attributes(file) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(Attributes(file) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"cat.dat"});

    // A new file is a plain one.
    ASSERT_TRUE(profile::WriteKey("pic", "1", "x.dat", folder / "new.ini"));
    EXPECT_FALSE(Attributes(folder / "new.ini") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
}

// The launcher reads its settings now and then: a reader that is done in a moment only
// delays the write.
TEST(FileAttributes, AShortReadDelaysTheWriteOnly) {
    TempFolder folder;
    const auto file = folder / "qvt.ini";
    WriteBytes(file, kBefore);
    const HANDLE reader = ::CreateFileW(file.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread done([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::CloseHandle(reader);
    });
    EXPECT_TRUE(profile::WriteKey("pic", "1", "x.dat", file));
    done.join();
    EXPECT_EQ(ReadBytes(file), kAfter);
    EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"qvt.ini"});
}

// One that keeps the file open makes the write fail, with nothing changed or left behind.
TEST(FileAttributes, AHolderThatKeepsTheFileOpenMakesTheWriteFailCleanly) {
    for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        TempFolder folder;
        const auto file = folder / "qvt.ini";
        WriteBytes(file, kBefore);
        const HANDLE holder = ::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(profile::WriteKey("pic", "1", "x.dat", file));
        // Nothing is left behind, and the file is whole while still held.
        EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"qvt.ini"});
        ::CloseHandle(holder);
        EXPECT_EQ(ReadBytes(file), kBefore);
    }
}

// Folder and file names outside ASCII: paths reach the file system as wide strings.
TEST(FileAttributes, NamesOutsideAsciiAreWrittenAndReadAsTheyAre) {
    TempFolder folder;
    const fs::path program = folder.path() / fs::u8path("ドルヴィク");
    ASSERT_TRUE(fs::create_directory(program));
    const fs::path file = program / fs::u8path("ねこ.dat");
    ASSERT_TRUE(profile::WriteKey("para", "num", "1", file));
    EXPECT_EQ(Entries(program), std::set<std::string>{"ねこ.dat"});
    std::string value;
    profile::ReadKey("para", "num", "", 16, file, value);
    EXPECT_EQ(value, "1");
    std::string bytes;
    EXPECT_EQ(profile::file_io::ReadWholeFile(file, bytes), profile::file_io::ReadResult::Read);
    EXPECT_EQ(bytes, "[para]\r\nnum=1\r\n");
    EXPECT_EQ(file.filename().string(), "ねこ.dat");
}

TEST(FileAttributes, ReadingTellsMissingFromFailed) {
    TempFolder folder;
    WriteBytes(folder / "plain", kBefore);
    std::string bytes;
    using profile::file_io::ReadResult;
    using profile::file_io::ReadWholeFile;
    EXPECT_EQ(ReadWholeFile(folder / "none.ini", bytes), ReadResult::Missing);
    EXPECT_EQ(ReadWholeFile(folder / "none" / "qvt.ini", bytes), ReadResult::Missing);
    EXPECT_EQ(ReadWholeFile(folder / "plain" / "qvt.ini", bytes), ReadResult::Missing);
    EXPECT_EQ(ReadWholeFile(folder.path(), bytes), ReadResult::Failed);
    EXPECT_EQ(ReadWholeFile(folder / "plain", bytes), ReadResult::Read);
    EXPECT_EQ(bytes, kBefore);
}

}  // namespace
