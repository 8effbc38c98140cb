// A save that is killed at any moment must leave the mascot file either as it was or as the
// finished save writes it, never a mix or a stump; a save that ends normally leaves nothing
// but the file behind.
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "making/making.h"
#include "profile/profile.h"
#include "settings/settings.h"
#include "tests/robust/save_files.h"
#include "tests/support/child_process.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

namespace fs = std::filesystem;
using testing::Channel;
using testing::Child;
using testing::ChildPart;
using testing::ChildValues;
using testing::Entries;
using testing::FillRegions;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// One kind of save, run on a window whose program folder is `folder`. Under the sanitizers
// every save takes several times as long, and where every child is a new process it is slower
// to start than a fork: fewer kill points keep the test's length in bounds there.
struct SaveCase {
    const char* name;
    const char* file;       // the file the save replaces
    int killPoints;         // where children are forks
    int killPointsStarted;  // where every child is a new process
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
    return ReadBytes(folder / "big.dat");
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
    {"MascotFileOfManyRegions", "big.dat", 120, 40, SaveManyRegions},
    {"ActionBoxIntoLargeMascotFile", "big.dat", 60, 24, SaveOneBox},
};

// Says it begins, then runs save case `case` on `folder`.
const ChildPart kSave("InterruptedSave.Save", [](const Channel& talk, const ChildValues& values) {
    for (const SaveCase& c : kCases) {
        if (values.at("case") != c.name) continue;
        talk.Send("saving");
        c.run(testing::PathOf(values.at("folder")));
        return std::string("saved");
    }
    return std::string("no case ") + values.at("case");
});

class InterruptedSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(InterruptedSave, LeavesTheOldOrTheNewFileWhereverItIsKilled) {
    SaveCase c = GetParam();
    c.killPoints = testing::kChildrenStartSlowly ? c.killPointsStarted : c.killPoints / testing::kSanitizerSlowdown;
    const std::string oldBytes = OldMascotFile();
    ASSERT_GT(oldBytes.size(), 300000u);

    // The finished save, in a folder of its own, gives the new bytes and shows that a normal
    // save leaves no temporary file.
    TempFolder reference;
    WriteBytes(reference / c.file, oldBytes);
    WriteBytes(reference / "big.bmp", "BM");
    c.run(reference.path());
    const std::string newBytes = ReadBytes(reference / c.file);
    ASSERT_NE(newBytes, oldBytes) << "the save changed nothing";
    EXPECT_EQ(Entries(reference.path()), (std::set<std::string>{"big.bmp", c.file}));

    TempFolder folder;
    const fs::path target = folder / c.file;
    WriteBytes(folder / "big.bmp", "BM");
    const ChildValues values{{"case", c.name}, {"folder", testing::PathValue(folder.path())}};

    // How long a whole save takes in a child, from its start to its end.
    WriteBytes(target, oldBytes);
    std::chrono::steady_clock::duration whole{};
    {
        Child timed(kSave, values);
        ASSERT_EQ(timed.Talk().Receive(), "saving") << "the child did not start its save";
        const auto begin = std::chrono::steady_clock::now();
        const testing::ChildResult result = timed.Finish();
        whole = std::chrono::steady_clock::now() - begin;
        ASSERT_TRUE(result.exited && result.code == 0);
        ASSERT_EQ(result.output, "saved");
    }
    ASSERT_EQ(ReadBytes(target), newBytes);
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"big.bmp", c.file}));

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    int keptOld = 0, gotNew = 0, midWrite = 0;
    for (int i = 0; i < c.killPoints; ++i) {
        SCOPED_TRACE("kill point " + std::to_string(i));
        for (const std::string& name : Entries(folder.path()))
            if (name != c.file && name != "big.bmp") fs::remove(folder / name);  // left by a killed save
        WriteBytes(target, oldBytes);

        // Half the kill points spread over the whole save, half over its last part, where
        // the file is written and replaced.
        const int half = c.killPoints / 2;
        const double at = i < half ? 1.15 * (i + jitter(random)) / half
                                   : 0.6 + 0.5 * (i - half + jitter(random)) / (c.killPoints - half);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * at);
        {
            Child child(kSave, values);
            ASSERT_EQ(child.Talk().Receive(), "saving") << "the child did not start its save";
            std::this_thread::sleep_for(delay);
            child.Kill();
        }
        if (Entries(folder.path()).size() > 2) ++midWrite;

        const std::string after = ReadBytes(target);
        if (after == oldBytes) {
            ++keptOld;
        } else if (after == newBytes) {
            ++gotNew;
        } else {
            ADD_FAILURE() << "after a kill " << delay.count() << " us into the save the file holds " << after.size()
                          << " bytes, neither the old " << oldBytes.size() << " nor the new " << newBytes.size();
        }
    }
    std::printf("%s: %d kill points over %lld ms: %d old, %d new, %d while a temporary file existed\n", c.name,
                c.killPoints,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()), keptOld,
                gotNew, midWrite);
    EXPECT_EQ(keptOld + gotNew, c.killPoints);
}

INSTANTIATE_TEST_SUITE_P(Saves, InterruptedSave, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kirlo
