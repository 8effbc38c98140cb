// Saves on a full disk: all three writers (the mascot file, an action box, qvt.ini) say that
// the disk is full instead of the usual reason, and leave the file as it was. The disk is a
// small tmpfs filled to its last byte, mounted in a mount namespace of a child process of its
// own, so nothing outside the child ever sees it.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "making/making.h"
#include "tests/settings/session.h"

namespace kirlo::testing {
namespace {

constexpr int kSkip = 77;

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

// Makes `folder` a 64 KiB tmpfs in a mount namespace of this (child) process. Unprivileged,
// a user namespace of its own makes the mount possible where the system allows it.
bool MountSmallDisk(const std::filesystem::path& folder) {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteFile("/proc/self/setgroups", "deny");
        if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount("kirlo-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") == 0;
}

// Fills the file system of `folder` until a write fails for lack of space.
bool FillUp(const std::filesystem::path& folder) {
    FILE* f = std::fopen((folder / "filler").c_str(), "wb");
    if (!f) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::vector<char> block(512, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    const bool full = errno == ENOSPC;
    std::fclose(f);
    // Smaller pieces take the last partial page.
    FILE* g = std::fopen((folder / "filler2").c_str(), "wb");
    if (g) {
        std::setvbuf(g, nullptr, _IONBF, 0);
        while (std::fputc('x', g) != EOF) {
        }
        std::fclose(g);
    }
    return full;
}

struct DiskCase {
    const char* name;
    // Makes the files the save starts from, before the disk fills.
    std::function<void(RgnMake&, const std::filesystem::path&)> prepare;
    // The save, on the full disk.
    std::function<void(RgnMake&)> save;
    std::string file;     // the file the save writes
    std::string before;   // its bytes before, which it keeps ("" and absent: still absent)
    std::string message;  // the error the user reads
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FullDisk, SaveSaysTheDiskIsFullAndKeepsTheFile) {
    const DiskCase& c = GetParam();
    TempFolder folder;
    const pid_t child = fork();
    if (child == 0) {
        if (!MountSmallDisk(folder.path())) _exit(kSkip);
        ScriptedHost host;
        RgnMake w;
        w.host = &host;
        w.programFolder = folder.path();
        w.readPicture = DecodeStandIn;
        Form_Load(w);
        c.prepare(w, folder.path());
        if (!FillUp(folder.path())) _exit(2);
        host.boxes.clear();
        c.save(w);
        int failures = 0;
        const auto check = [&](bool ok, const std::string& what) {
            if (!ok) {
                std::fprintf(stderr, "%s\n", what.c_str());
                ++failures;
            }
        };
        check(!host.boxes.empty(), "no box");
        if (!host.boxes.empty()) {
            check(host.boxes.back().prompt == c.message, "the message was: " + host.boxes.back().prompt);
            check(host.boxes.back().style == vbOKOnly + vbInformation, "not an information notice");
            check(host.boxes.back().title == "Save File", "title " + host.boxes.back().title);
        }
        const std::filesystem::path file = folder.path() / c.file;
        if (c.before.empty()) check(!std::filesystem::exists(file), "the file was created");
        else check(ReadBytes(file) == c.before, "the file changed: " + ReadBytes(file));
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            check(entry.path().filename().string().rfind(".kirlo-", 0) != 0, "a temporary file was left behind");
        _exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's messages above";
}

const std::string kNeko = "[Click]\r\n1=1\r\n";
const std::string kIni = "[pic]\r\n1=old.dat\r\n";

INSTANTIATE_TEST_SUITE_P(
    Writers, FullDisk,
    ::testing::Values(
        DiskCase{"mascot_file",
                 [](RgnMake& w, const std::filesystem::path&) {
                     w.bmpPath = "pic.bmp";
                     w.regions.Resize(2);
                     for (const auto [x, y] : {std::pair{1, 1}, {5, 1}, {5, 4}}) w.regions.Append(1, x, y);
                     w.rgnCount = 1;
                 },
                 [](RgnMake& w) { SaveMascotFile(w); }, "pic.dat", "",
                 "設定ファイル「pic.dat」を作成できませんでした。\nディスクの空き容量が足りません。"},
        DiskCase{"action_box",
                 [](RgnMake& w, const std::filesystem::path& folder) {
                     WriteBytes(folder / "neko.dat", kNeko);
                     WriteBytes(folder / "neko.bmp", kPictureBytes);
                     Command1_Click(w, 1);
                     w.ctl.File1.FileName = "neko.dat";
                     File1_Click(w);
                     Label1_Click(w, 0);
                 },
                 [](RgnMake& w) { Command4_Click(w); }, "neko.dat", kNeko,
                 "[Time Speak Box]を保存できませんでした。ディスクの空き容量が足りません。"},
        DiskCase{"launcher_settings",
                 [](RgnMake& w, const std::filesystem::path& folder) {
                     WriteBytes(folder / "qvt.ini", kIni);
                     WriteBytes(folder / "neko.dat", "");
                     WriteBytes(folder / "neko.bmp", kPictureBytes);
                     Command1_Click(w, 2);
                     w.ctl.File1.FileName = "neko.dat";
                     File1_Click(w);
                 },
                 [](RgnMake& w) { Command4_Click(w); }, "qvt.ini", kIni,
                 "qvt.iniに書き込めませんでした。ディスクの空き容量が足りません。設定は変更されていません。"},
        DiskCase{"launcher_default",
                 [](RgnMake& w, const std::filesystem::path& folder) {
                     WriteBytes(folder / "qvt.ini", kIni);
                     Command1_Click(w, 2);
                 },
                 [](RgnMake& w) { Command2_Click(w); }, "qvt.ini", kIni,
                 "qvt.iniに書き込めませんでした。ディスクの空き容量が足りません。設定は変更されていません。"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kirlo::testing
