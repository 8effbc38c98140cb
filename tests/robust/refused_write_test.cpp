// Saves that the file system refuses: a read-only mascot file or launcher settings file, a
// read-only program folder, and a folder standing where the file should be. Each save shows
// its error instead of its completion notice, and every file on disk stays as it was. The
// read-only cases run as an unprivileged user, since root ignores file permissions. Then the
// refusals whose cause the user can act on, each with the message that names it: a new file
// that the folder does not take, and a file that another program is using (its lock held by
// another writer for the whole wait, or, on Windows, the file held open).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "making/making.h"
#include "profile/file_io.h"
#include "settings/settings.h"
#include "state/messages.h"
#include "tests/robust/child.h"
#include "tests/robust/hold_open.h"
#include "tests/robust/save_files.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

namespace fs = std::filesystem;
using testing::HoldOpen;
using testing::NameOf;
using testing::ReadBytes;
using testing::Save;
using testing::TargetOf;
using testing::TempFolder;
using testing::WriteBytes;

// Ways a save can be refused, set up by the test body. ReadOnlyFile gives the target mode 0444 in
// a writable folder. ReadOnlyFolder gives the folder mode 0555 with the target in place, and
// ReadOnlyFolderNewFile does the same after removing the target, so the save would have to create
// it. FolderInstead puts a folder at the target's path; it is the one case that does not depend on
// permission bits.
enum class Refusal { ReadOnlyFile, ReadOnlyFolder, ReadOnlyFolderNewFile, FolderInstead };

const char* NameOf(Refusal r) {
    switch (r) {
    case Refusal::ReadOnlyFile:
        return "ReadOnlyFile";
    case Refusal::ReadOnlyFolder:
        return "ReadOnlyFolder";
    case Refusal::ReadOnlyFolderNewFile:
        return "ReadOnlyFolderNewFile";
    case Refusal::FolderInstead:
        return "FolderInstead";
    }
    return "?";
}

// The notice each save shows when the write went through.
std::string SuccessNotice(Save s) {
    switch (s) {
    case Save::MascotFile:
        return "Save終了しました。";
    case Save::ActionBox:
        return "[Time Speak Box]を保存しました。";
    case Save::MascotChoice:
        return "変更しました。Qtv.exeを再起動すると変更画像に変わります。";
    }
    return {};
}

// Keys 1 to 4 of [Click] hold box 0 as 182, 234, 45, 45. RunSave saves 5, 6, 70, 80 instead, so a
// write that got through would change the bytes.
constexpr const char* kMascotFile =
    "[para]\r\nnum=1\r\n0=6\r\n[rgn0]\r\n1=1\r\n2=1\r\n3=4\r\n4=1\r\n5=4\r\n6=4\r\n"
    "[Click]\r\n1=182\r\n2=234\r\n3=45\r\n4=45\r\n";
// Names old.dat while RunSave picks m.dat, so a choice that was written after all shows up as a
// difference.
constexpr const char* kLauncherSettings = "[pic]\r\n1=old.dat\r\n[other]\r\nkeep=1\r\n";

// Everything under `folder`: each entry's path, kind, permission bits and bytes.
std::vector<std::string> Snapshot(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // lstat describes a symbolic link itself instead of following it.
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // The mask keeps the file type and the nine permission bits and drops setuid, setgid and
        // sticky. The number is printed in decimal: a regular file of mode 0444 is 0100444, shown
        // as 33060.
        std::string line = fs::relative(entry.path(), folder).string() + " mode " +
                           std::to_string(st.st_mode & 0170777);
        if (S_ISREG(st.st_mode)) line += " bytes " + ReadBytes(entry.path());
        entries.push_back(line);
    }
    // Directory iteration has no fixed order, so two snapshots can be compared only after sorting.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Runs the save in a window whose program folder is `folder`, every question answered Yes,
// and returns the status line and the boxes shown, one per line part.
std::string RunSave(Save save, const fs::path& folder) {
    ScriptedHost host;
    RgnMake w;
    w.host = &host;
    w.programFolder = folder;
    w.readPicture = [](const fs::path&, Picture& out) {
        out = testing::Plain(4, 4, kWhite);
        return PictureError::None;
    };
    switch (save) {
    case Save::MascotFile:
        w.bmpPath = "m.bmp";
        w.regions = {{}, {{0, 0}, {3, 0}, {3, 2}}};
        w.rgnCount = 1;
        SaveMascotFile(w);
        break;
    case Save::ActionBox:
        w.ctl.File1.FileName = "m.dat";
        ChooseBoxMascot(w);
        Label1_Click(w, 0);
        w.ctl.Label8.Left = 5;
        w.ctl.Label8.Top = 6;
        w.ctl.Label8.Width = 70;
        w.ctl.Label8.Height = 80;
        SaveActionBox(w);
        break;
    case Save::MascotChoice:
        w.ctl.File1.FileName = "m.dat";
        PickMascot(w);
        SaveMascotChoice(w);
        break;
    }
    std::string report = w.ctl.Label5 + '\x1e';
    for (const auto& box : host.boxes)
        report += box.title + '\x1f' + std::to_string(box.style) + '\x1f' + box.prompt + '\x1e';
    return report;
}

// One message box as Parse rebuilds it from the child's report.
struct Shown {
    std::string title;
    int style = 0;
    std::string prompt;
};

// Undoes the format of RunSave. Writing | for 0x1e and ~ for 0x1f, "A|T~64~P|" gives status "A" at
// pos 1, then the part "T~64~P" up to position 8; pos + 1 is then 9, the size, and the loop ends.
// An empty status works the same way, and a report without any separator becomes the status with
// no boxes.
void Parse(const std::string& report, std::string& status, std::vector<Shown>& boxes) {
    std::size_t pos = report.find('\x1e');
    status = report.substr(0, pos);
    while (pos != std::string::npos && pos + 1 < report.size()) {
        const std::size_t end = report.find('\x1e', pos + 1);
        const std::string part = report.substr(pos + 1, end - pos - 1);
        const std::size_t a = part.find('\x1f');
        const std::size_t b = part.find('\x1f', a + 1);
        boxes.push_back({part.substr(0, a), std::stoi(part.substr(a + 1, b - a - 1)), part.substr(b + 1)});
        pos = end;
    }
}

using Param = std::tuple<Save, Refusal>;

class RefusedWrite : public ::testing::TestWithParam<Param> {};

TEST_P(RefusedWrite, ShowsItsErrorAndKeepsEveryFile) {
    const auto [save, refusal] = GetParam();
    const bool asRoot = ::geteuid() == 0;
    const bool needsPermissions = refusal != Refusal::FolderInstead;

    TempFolder temp;
    const fs::path folder = temp / "Program";
    fs::create_directory(folder);
    WriteBytes(folder / "m.bmp", "BM");
    WriteBytes(folder / "m.dat", kMascotFile);
    WriteBytes(folder / "qvt.ini", kLauncherSettings);
    const fs::path target = folder / TargetOf(save);
    if (refusal == Refusal::FolderInstead) {
        fs::remove(target);
        fs::create_directory(target);
        WriteBytes(target / "inside.txt", "keep me");
    }
    if (refusal == Refusal::ReadOnlyFolderNewFile) fs::remove(target);
    if (asRoot && needsPermissions) {
        // The unprivileged user owns the folder, so that only the permission bits refuse.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            ASSERT_EQ(::lchown(entry.path().c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0);
        ASSERT_EQ(::chown(folder.c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0);
    }
    if (refusal == Refusal::ReadOnlyFile) fs::permissions(target, fs::perms(0444));
    if (refusal == Refusal::ReadOnlyFolder || refusal == Refusal::ReadOnlyFolderNewFile)
        fs::permissions(folder, fs::perms(0555));

    const std::vector<std::string> before = Snapshot(folder);
    const testing::ChildResult child = testing::RunInChild([&, save = save] { return RunSave(save, folder); },
                                                           needsPermissions);
    if (child.exited && child.code == testing::kCannotDrop) GTEST_SKIP() << "cannot run as an unprivileged user";
    ASSERT_TRUE(child.exited && child.code == 0) << "the save did not end normally: code " << child.code;

    std::string status;
    std::vector<Shown> boxes;
    Parse(child.output, status, boxes);
    ASSERT_FALSE(boxes.empty());
    const Shown& last = boxes.back();
    EXPECT_EQ(last.title, "Save File");
    EXPECT_EQ(last.style, vbOKOnly + vbInformation);
    EXPECT_NE(last.prompt, SuccessNotice(save)) << "a refused write was reported as saved";
    EXPECT_FALSE(last.prompt.empty());
    if (save == Save::MascotFile) {
        EXPECT_NE(status, "Finish");
    }
    EXPECT_EQ(Snapshot(folder), before);

    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(Saves, RefusedWrite,
                         ::testing::Combine(::testing::Values(Save::MascotFile, Save::ActionBox, Save::MascotChoice),
                                            ::testing::Values(Refusal::ReadOnlyFile, Refusal::ReadOnlyFolder,
                                                              Refusal::ReadOnlyFolderNewFile, Refusal::FolderInstead)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                    NameOf(std::get<1>(info.param));
                         });

// The lock of a file held by another writer: taken on a thread of its own (a thread's locks
// are its own, as another process's are) and kept until the object goes.
class LockHolder {
public:
    explicit LockHolder(const fs::path& file) {
        std::promise<bool> taken;
        std::future<bool> held = taken.get_future();
        thread_ = std::thread([this, file, taken = std::move(taken)]() mutable {
            const profile::file_io::FileLock lock(file);
            taken.set_value(lock.Held());
            release_.get_future().wait();
        });
        held_ = held.get();
    }
    ~LockHolder() {
        release_.set_value();
        thread_.join();
    }
    bool Held() const { return held_; }

private:
    std::promise<void> release_;
    std::thread thread_;
    bool held_ = false;
};

enum class Cause { ReadOnlyFolderNewFile, LockHeld, HeldOpen, HeldOpenExclusively };

const char* NameOf(Cause c) {
    switch (c) {
    case Cause::ReadOnlyFolderNewFile:
        return "ReadOnlyFolderNewFile";
    case Cause::LockHeld:
        return "LockHeld";
    case Cause::HeldOpen:
        return "HeldOpen";
    case Cause::HeldOpenExclusively:
        return "HeldOpenExclusively";
    }
    return "?";
}

// What the user reads after the refused save, in the program folder `folder`.
std::string Expected(Save save, Cause cause, const fs::path& folder) {
    const std::string created = CannotCreateIn(folder.string());
    const std::string inUse(kFileInUse);
    if (cause == Cause::ReadOnlyFolderNewFile) {
        switch (save) {
        case Save::MascotFile:
            return "設定ファイル「m.dat」を作成できませんでした。\n" + created;
        case Save::ActionBox:
            return "[Time Speak Box]を保存できませんでした。設定ファイル「m.dat」を作成できませんでした。" + created;
        case Save::MascotChoice:
            return "qvt.iniを作成できませんでした。" + created + "設定は変更されていません。";
        }
    }
    switch (save) {
    case Save::MascotFile:
        return "設定ファイル「m.dat」を保存できませんでした。\n" + inUse + "元のファイルは変更されていません。";
    case Save::ActionBox:
        return "[Time Speak Box]を保存できませんでした。" + inUse;
    case Save::MascotChoice:
        return "qvt.iniに書き込めませんでした。" + inUse + "設定は変更されていません。";
    }
    return {};
}

using CauseParam = std::tuple<Save, Cause>;

class RefusedSave : public ::testing::TestWithParam<CauseParam> {};

TEST_P(RefusedSave, SaysWhatHappenedAndKeepsEveryFile) {
    const auto [save, cause] = GetParam();
    TempFolder temp;
    const fs::path folder = temp / "Program";
    fs::create_directory(folder);
    WriteBytes(folder / "m.bmp", "BM");
    WriteBytes(folder / "m.dat", kMascotFile);
    WriteBytes(folder / "qvt.ini", kLauncherSettings);
    const fs::path target = folder / TargetOf(save);

    const bool asRoot = ::geteuid() == 0;
    std::unique_ptr<LockHolder> lockHolder;
    std::unique_ptr<HoldOpen> holdOpen;
    switch (cause) {
    case Cause::ReadOnlyFolderNewFile:
        fs::remove(target);
        if (asRoot) {
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                ASSERT_EQ(::lchown(entry.path().c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0);
            ASSERT_EQ(::chown(folder.c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0);
        }
        fs::permissions(folder, fs::perms(0555));
        break;
    case Cause::LockHeld:
        lockHolder = std::make_unique<LockHolder>(target);
        ASSERT_TRUE(lockHolder->Held());
        break;
    case Cause::HeldOpen:
    case Cause::HeldOpenExclusively:
        holdOpen = std::make_unique<HoldOpen>(target, cause == Cause::HeldOpenExclusively);
        ASSERT_TRUE(holdOpen->Held());
        break;
    }
    // The wait for another writer's lock, shortened from its 5 seconds.
    const auto wait = profile::file_io::SetLockWait(std::chrono::milliseconds(300));

    const std::vector<std::string> before = Snapshot(folder);
    const testing::ChildResult child = testing::RunInChild([&, save = save] { return RunSave(save, folder); },
                                                           cause == Cause::ReadOnlyFolderNewFile);
    profile::file_io::SetLockWait(wait);
    if (child.exited && child.code == testing::kCannotDrop) GTEST_SKIP() << "cannot run as an unprivileged user";
    ASSERT_TRUE(child.exited && child.code == 0) << "the save did not end normally: code " << child.code;

    std::string status;
    std::vector<Shown> boxes;
    Parse(child.output, status, boxes);
    ASSERT_FALSE(boxes.empty());
    const Shown& last = boxes.back();
    EXPECT_EQ(last.prompt, Expected(save, cause, folder));
    EXPECT_EQ(last.title, "Save File");
    EXPECT_EQ(last.style, vbOKOnly + vbInformation);
    if (save == Save::MascotFile) {
        EXPECT_EQ(status, "Save failed");
    }
    EXPECT_EQ(Snapshot(folder), before);

    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

// Every save with every cause this system can show: a file held open (readable, or not even
// that) only where the system has such holds.
std::vector<CauseParam> CauseRows() {
    std::vector<CauseParam> rows;
    for (Save save : {Save::MascotFile, Save::ActionBox, Save::MascotChoice}) {
        rows.emplace_back(save, Cause::ReadOnlyFolderNewFile);
        rows.emplace_back(save, Cause::LockHeld);
        if (HoldOpen::Possible()) {
            rows.emplace_back(save, Cause::HeldOpen);
            rows.emplace_back(save, Cause::HeldOpenExclusively);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Saves, RefusedSave, ::testing::ValuesIn(CauseRows()),
                         [](const ::testing::TestParamInfo<CauseParam>& info) {
                             return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                    NameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace kirlo
