// A save that is ended at any moment must leave the mascot file either as it was or as the
// finished save writes it, never a mix or a stump; a save that ends normally leaves nothing
// but the file behind. The save runs in a child process, this test program started again,
// which TerminateProcess ends at a chosen moment after the child says it begins.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "making/making.h"
#include "profile/profile.h"
#include "settings/settings.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// What the child is told, through its environment.
constexpr const char* kChildCase = "KIRLO_SAVE_CASE";
constexpr const char* kChildFolder = "KIRLO_SAVE_FOLDER";
constexpr const char* kChildEvent = "KIRLO_SAVE_EVENT";
constexpr const char* kChildTest = "InterruptedSaveChild.Save";

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `regions` outlines of `vertices` corners each, with coordinates that differ from region to
// region, in the Region list of `w`.
void FillRegions(RgnMake& w, int regions, int vertices, int seed) {
    EmptyRegionList(w);
    for (int k = 1; k <= regions; ++k) {
        w.regions.Resize(static_cast<std::size_t>(k) + 1);
        for (int j = 0; j < vertices; ++j) {
            w.regions.Append(static_cast<std::size_t>(k), (k * 7 + j * 13 + seed) % 8193, (k * 11 + j * 5 + seed) % 8193);
        }
    }
    w.rgnCount = regions;
}

void PrepareMascot(RgnMake& w, ScriptedHost& host, const fs::path& folder) {
    w.host = &host;
    w.programFolder = folder;
    w.bmpPath = "big.bmp";
}

// The older file: a complete earlier save of other regions, with action boxes.
std::string OldMascotFile() {
    TempFolder folder;
    ScriptedHost host;
    RgnMake w;
    PrepareMascot(w, host, folder.path());
    FillRegions(w, 1000, 30, 3);
    SaveMascotFile(w);
    EXPECT_EQ(w.ctl.Label5, "Finish");
    profile::WriteKey("Click", "1", "182", folder / "big.dat");
    profile::WriteKey("Click", "2", "234", folder / "big.dat");
    return ReadAll(folder / "big.dat");
}

void SaveManyRegions(const fs::path& folder) {
    ScriptedHost host;
    RgnMake w;
    PrepareMascot(w, host, folder);
    FillRegions(w, 1500, 40, 5);
    SaveMascotFile(w);
}

void SaveOneBox(const fs::path& folder) {
    ScriptedHost host;
    RgnMake w;
    PrepareMascot(w, host, folder);
    w.readPicture = [](const fs::path&, Picture& out) {
        out = testing::Plain(4, 4, kWhite);
        return PictureError::None;
    };
    w.ctl.File1.FileName = "big.dat";
    ChooseBoxMascot(w);
    Label1_Click(w, 1);
    w.ctl.Label8.Left = 17;
    w.ctl.Label8.Top = -4;
    w.ctl.Label8.Width = 60;
    w.ctl.Label8.Height = 33;
    SaveActionBox(w);
}

// One kind of save, run on a window whose program folder is `folder`. Every child is a new
// process, slower to start than a fork, so there are fewer kill points than on POSIX.
struct SaveCase {
    const char* name;
    const char* file;  // the file the save replaces
    int killPoints;
    void (*run)(const fs::path& folder);
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const SaveCase kCases[] = {
    {"MascotFileOfManyRegions", "big.dat", 40, SaveManyRegions},
    {"ActionBoxIntoLargeMascotFile", "big.dat", 24, SaveOneBox},
};

std::wstring Wide(const std::string& utf8) { return fs::u8path(utf8).wstring(); }

// The child's part: signals the event, then saves, and ends with the save.
TEST(InterruptedSaveChild, Save) {
    const char* name = std::getenv(kChildCase);
    const char* folder = std::getenv(kChildFolder);
    const char* event = std::getenv(kChildEvent);
    if (!name || !folder || !event) GTEST_SKIP() << "only run as the child of InterruptedSave";
    for (const SaveCase& c : kCases) {
        if (std::string(c.name) != name) continue;
        const HANDLE started = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, Wide(event).c_str());
        if (started) ::SetEvent(started);
        c.run(fs::u8path(folder));
        std::fflush(nullptr);
        ::ExitProcess(0);
    }
    ::ExitProcess(3);
}

// A running save in a child process.
class Child {
public:
    Child(const SaveCase& c, const fs::path& folder, int serial) {
        const std::string event = "Local\\kirlo-save-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(serial);
        started_ = ::CreateEventW(nullptr, FALSE, FALSE, Wide(event).c_str());
        ::SetEnvironmentVariableW(Wide(kChildCase).c_str(), Wide(c.name).c_str());
        ::SetEnvironmentVariableW(Wide(kChildFolder).c_str(), folder.wstring().c_str());
        ::SetEnvironmentVariableW(Wide(kChildEvent).c_str(), Wide(event).c_str());
        wchar_t self[MAX_PATH * 4];
        const DWORD n = ::GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
        std::wstring command = L"\"" + std::wstring(self, n) + L"\" --gtest_filter=" + Wide(kChildTest);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ok_ = started_ && ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                           nullptr, nullptr, &startup, &process_);
        for (const char* variable : {kChildCase, kChildFolder, kChildEvent})
            ::SetEnvironmentVariableW(Wide(variable).c_str(), nullptr);
        if (ok_) ::CloseHandle(process_.hThread);
    }
    ~Child() {
        if (ok_) {
            ::TerminateProcess(process_.hProcess, 1);
            ::WaitForSingleObject(process_.hProcess, INFINITE);
            ::CloseHandle(process_.hProcess);
        }
        if (started_) ::CloseHandle(started_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits until the child is about to save; false when it does not get there.
    bool WaitForTheSave() {
        if (!ok_) return false;
        const HANDLE both[2] = {started_, process_.hProcess};
        return ::WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
    }
    // Waits for the end and gives the exit code (or -1).
    int Wait() {
        if (!ok_ || ::WaitForSingleObject(process_.hProcess, 120000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        return ::GetExitCodeProcess(process_.hProcess, &code) ? static_cast<int>(code) : -1;
    }
    void Terminate() {
        ::TerminateProcess(process_.hProcess, 1);
        ::WaitForSingleObject(process_.hProcess, INFINITE);
    }

private:
    HANDLE started_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool ok_ = false;
};

class InterruptedSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(InterruptedSave, LeavesTheOldOrTheNewFileWhereverItIsEnded) {
    const SaveCase c = GetParam();
    const std::string oldBytes = OldMascotFile();
    ASSERT_GT(oldBytes.size(), 300000u);

    // The finished save, in a folder of its own, gives the new bytes and shows that a normal
    // save leaves no temporary file.
    TempFolder reference;
    WriteAll(reference / c.file, oldBytes);
    WriteAll(reference / "big.bmp", "BM");
    c.run(reference.path());
    const std::string newBytes = ReadAll(reference / c.file);
    ASSERT_NE(newBytes, oldBytes) << "the save changed nothing";
    EXPECT_EQ(Names(reference.path()), (std::vector<std::string>{"big.bmp", c.file}));

    TempFolder folder;
    const fs::path target = folder / c.file;
    WriteAll(folder / "big.bmp", "BM");
    int serial = 0;

    // How long a whole save takes in a child, from its signal to its end.
    WriteAll(target, oldBytes);
    std::chrono::steady_clock::duration whole{};
    {
        Child timed(c, folder.path(), serial++);
        ASSERT_TRUE(timed.WaitForTheSave()) << "the child did not start its save";
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(timed.Wait(), 0);
        whole = std::chrono::steady_clock::now() - begin;
    }
    ASSERT_EQ(ReadAll(target), newBytes);
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"big.bmp", c.file}));

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    int keptOld = 0, gotNew = 0, midWrite = 0;
    for (int i = 0; i < c.killPoints; ++i) {
        SCOPED_TRACE("kill point " + std::to_string(i));
        for (const std::string& name : Names(folder.path()))
            if (name != c.file && name != "big.bmp") fs::remove(folder / name);  // left by an ended save
        WriteAll(target, oldBytes);

        // Half the kill points spread over the whole save, half over its last part, where
        // the file is written and replaced.
        const int half = c.killPoints / 2;
        const double at = i < half ? 1.15 * (i + jitter(random)) / half
                                   : 0.6 + 0.5 * (i - half + jitter(random)) / (c.killPoints - half);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * at);
        {
            Child child(c, folder.path(), serial++);
            ASSERT_TRUE(child.WaitForTheSave()) << "the child did not start its save";
            std::this_thread::sleep_for(delay);
            child.Terminate();
        }
        if (Names(folder.path()).size() > 2) ++midWrite;

        const std::string after = ReadAll(target);
        if (after == oldBytes) {
            ++keptOld;
        } else if (after == newBytes) {
            ++gotNew;
        } else {
            ADD_FAILURE() << "after ending the save " << delay.count() << " us in, the file holds "
                          << after.size() << " bytes, neither the old " << oldBytes.size()
                          << " nor the new " << newBytes.size();
        }
    }
    std::printf("%s: %d kill points over %lld ms: %d old, %d new, %d while a temporary file existed\n",
                c.name, c.killPoints,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()),
                keptOld, gotNew, midWrite);
    EXPECT_EQ(keptOld + gotNew, c.killPoints);
}

INSTANTIATE_TEST_SUITE_P(Saves, InterruptedSave, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kirlo
