// A save that is killed at any moment must leave the mascot file either as it was or as the
// finished save writes it, never a mix or a stump; a save that ends normally leaves nothing
// but the file behind.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "making/making.h"
#include "profile/profile.h"
#include "settings/settings.h"
#include "tests/robust/child.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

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
        for (int j = 0; j < vertices; ++j)
            w.regions.Append(static_cast<std::size_t>(k), (k * 7 + j * 13 + seed) % 8193, (k * 11 + j * 5 + seed) % 8193);
    }
    w.rgnCount = regions;
}

// Under the sanitizers every save takes several times as long; fewer kill points keep the
// test's length in bounds there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKillPointScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kKillPointScale = 4;
#else
constexpr int kKillPointScale = 1;
#endif
#else
constexpr int kKillPointScale = 1;
#endif

// One kind of save, run on a window whose program folder is `folder`.
struct SaveCase {
    const char* name;
    const char* file;  // the file the save replaces
    int killPoints;
    void (*run)(const fs::path& folder);
};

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

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const SaveCase kCases[] = {
    {"MascotFileOfManyRegions", "big.dat", 120, SaveManyRegions},
    {"ActionBoxIntoLargeMascotFile", "big.dat", 60, SaveOneBox},
};

class InterruptedSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(InterruptedSave, LeavesTheOldOrTheNewFileWhereverItIsKilled) {
    SaveCase c = GetParam();
    c.killPoints /= kKillPointScale;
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
    auto startSave = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            c.run(folder.path());
            ::_exit(0);
        }
        return pid;
    };

    // How long a whole save takes here, from the fork to the end.
    WriteAll(target, oldBytes);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t timed = startSave();
    ASSERT_GT(timed, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(timed, &status, 0), timed);
    const auto whole = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadAll(target), newBytes);

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    int keptOld = 0, gotNew = 0, midWrite = 0;
    for (int i = 0; i < c.killPoints; ++i) {
        SCOPED_TRACE("kill point " + std::to_string(i));
        for (const std::string& name : Names(folder.path()))
            if (name != c.file && name != "big.bmp") fs::remove(folder / name);  // left by a killed save
        WriteAll(target, oldBytes);

        // Half the kill points spread over the whole save, half over its last part, where
        // the file is written and replaced.
        const int half = c.killPoints / 2;
        const double at = i < half ? 1.15 * (i + jitter(random)) / half
                                   : 0.6 + 0.5 * (i - half + jitter(random)) / (c.killPoints - half);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * at);
        const pid_t pid = startSave();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (Names(folder.path()).size() > 2) ++midWrite;

        const std::string after = ReadAll(target);
        if (after == oldBytes) {
            ++keptOld;
        } else if (after == newBytes) {
            ++gotNew;
        } else {
            ADD_FAILURE() << "after a kill " << delay.count() << " us into the save the file holds "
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
