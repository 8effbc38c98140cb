// Saves into files that other processes save into as well: two windows saving into one
// mascot file or into qvt.ini never undo each other's saves; a save that cannot have the
// file's lock shows its error and changes nothing; saves killed at any moment leave nothing
// that the next save does not remove.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "making/making.h"
#include "profile/file_io.h"
#include "profile/profile.h"
#include "settings/settings.h"
#include "tests/robust/save_files.h"
#include "tests/support/child_process.h"
#include "tests/support/file_layer.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

namespace fs = std::filesystem;
using testing::Channel;
using testing::Child;
using testing::ChildPart;
using testing::ChildValues;
using testing::Entries;
using testing::LockWaitOf;
using testing::NameOf;
using testing::PathOf;
using testing::PathValue;
using testing::ReadBytes;
using testing::Save;
using testing::SaveNamed;
using testing::TargetOf;
using testing::TempFolder;
using testing::UnnamedTemporaries;
using testing::WriteBytes;

std::string Read(const fs::path& file, const std::string& section, const std::string& key) {
    return testing::KeyValue(file, section, key);
}

// A window whose program folder is `folder`, every question answered Yes; each mascot picture
// reads as a small white picture.
struct Window {
    ScriptedHost host;
    RgnMake w;
    explicit Window(const fs::path& folder) {
        w.host = &host;
        w.programFolder = folder;
        w.readPicture = [](const fs::path&, Picture& out) {
            out = testing::Plain(4, 4, kWhite);
            return PictureError::None;
        };
    }
    // The last message shown since the last call.
    std::string LastMessage() {
        const std::string last = host.boxes.empty() ? std::string() : host.boxes.back().prompt;
        host.boxes.clear();
        return last;
    }
};

// The x of vertex 0 of region 1 for a mascot made with `seed`.
std::int32_t FirstX(int seed) { return (7 + seed) % 8193; }

// Makes mascot m.dat of `regions` outlines of `vertices` corners, with coordinates set by
// `seed`; returns the message the save ended with.
std::string MakeMascot(const fs::path& folder, int regions, int vertices, int seed) {
    Window win(folder);
    RgnMake& w = win.w;
    w.bmpPath = "m.bmp";
    testing::FillRegions(w, regions, vertices, seed);
    SaveMascotFile(w);
    return win.LastMessage();
}

const std::string kMascotSaved = "Save終了しました。";
const char* const kBoxNames[] = {"[Time Speak Box]", "[Wall Paper Show Box]", "[Wall Paper Hide Box]"};
const std::string kChoiceSaved = "変更しました。Qtv.exeを再起動すると変更画像に変わります。";

// Saves action box `box` of m.dat at (left, top, 40, 50) through the window's procedures;
// returns the message the save ended with.
std::string SaveBox(Window& win, int box, int left, int top) {
    RgnMake& w = win.w;
    w.ctl.File1.FileName = "m.dat";
    ChooseBoxMascot(w);
    Label1_Click(w, static_cast<std::int16_t>(box));
    w.ctl.Label8.Left = left;
    w.ctl.Label8.Top = top;
    w.ctl.Label8.Width = 40;
    w.ctl.Label8.Height = 50;
    win.LastMessage();
    SaveActionBox(w);
    return win.LastMessage();
}

std::string SaveChoice(Window& win, const std::string& name) {
    win.w.datName = name;
    win.LastMessage();
    SaveMascotChoice(win.w);
    return win.LastMessage();
}

// One of two processes saving into one file over and over: `save(i)` makes save number i and
// tells whether it reported success; `kept(i)` tells whether the file still holds what save
// i - 1 of this process wrote (or, for i = 0, what was there before), which only a save of the
// other process made from an older copy of the file could have undone.
struct Saver {
    int saves;
    std::function<bool(Window&, int)> save;
    std::function<bool(int)> kept;
};

struct RaceCase {
    const char* name;
    // Prepares the folder (in the test's own process).
    std::function<void(const fs::path& folder)> prepare;
    // The two savers on the prepared folder (in each child).
    std::function<std::pair<Saver, Saver>(const fs::path& folder)> savers;
    // Checks the file after both ended.
    std::function<void(const fs::path& folder)> check;
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

constexpr int kBoxSaves = 60;
constexpr int kRemakes = 20;
constexpr int kChoices = 100;

int BoxLeft(int box, int i) { return 100 * box + i; }

Saver BoxSaver(const fs::path& folder, int box, int saves) {
    const fs::path file = folder / "m.dat";
    return Saver{saves,
                 [box](Window& win, int i) {
                     return SaveBox(win, box, BoxLeft(box, i), -box) ==
                            std::string(kBoxNames[box]) + "を保存しました。";
                 },
                 [file, box](int i) {
                     const std::string expected = i == 0 ? "<missing>" : std::to_string(BoxLeft(box, i - 1));
                     return Read(file, "click", std::to_string(4 * box + 1)) == expected;
                 }};
}

const RaceCase kRaces[] = {
    {"TwoActionBoxes", [](const fs::path& folder) { MakeMascot(folder, 300, 30, 1); },
     [](const fs::path& folder) {
         return std::pair{BoxSaver(folder, 0, kBoxSaves), BoxSaver(folder, 2, kBoxSaves)};
     },
     [](const fs::path& folder) {
         const fs::path file = folder / "m.dat";
         EXPECT_EQ(Read(file, "click", "1"), std::to_string(BoxLeft(0, kBoxSaves - 1)));
         EXPECT_EQ(Read(file, "click", "9"), std::to_string(BoxLeft(2, kBoxSaves - 1)));
         EXPECT_EQ(Read(file, "click", "10"), "-2");
         EXPECT_EQ(Read(file, "para", "num"), "300");
     }},
    {"ActionBoxWhileTheMascotIsRemade", [](const fs::path& folder) { MakeMascot(folder, 1000, 40, 0); },
     [](const fs::path& folder) {
         const fs::path file = folder / "m.dat";
         Saver remake{kRemakes,
                      [folder](Window&, int i) { return MakeMascot(folder, 1000, 40, i + 1) == kMascotSaved; },
                      [file](int i) { return Read(file, "rgn0", "1") == std::to_string(FirstX(i)); }};
         return std::pair{remake, BoxSaver(folder, 1, 4 * kRemakes)};
     },
     [](const fs::path& folder) {
         const fs::path file = folder / "m.dat";
         EXPECT_EQ(Read(file, "rgn0", "1"), std::to_string(FirstX(kRemakes)));
         EXPECT_EQ(Read(file, "click", "5"), std::to_string(BoxLeft(1, 4 * kRemakes - 1)));
     }},
    {"MascotChoiceBesideAnotherSection",
     [](const fs::path& folder) {
         std::string settings = "[pic]\r\n1=\r\n[other]\r\n";
         for (int i = 0; i < 1000; ++i) settings += "line" + std::to_string(i) + "=launcher settings\r\n";
         WriteBytes(folder / "qvt.ini", settings);
     },
     [](const fs::path& folder) {
         const fs::path file = folder / "qvt.ini";
         Saver choice{kChoices,
                      [](Window& win, int i) {
                          return SaveChoice(win, "m" + std::to_string(i) + ".dat") == kChoiceSaved;
                      },
                      [file](int i) {
                          return Read(file, "pic", "1") == (i == 0 ? "" : "m" + std::to_string(i - 1) + ".dat");
                      }};
         Saver other{kChoices,
                     [file](Window&, int i) { return profile::WriteKey("other", "count", std::to_string(i), file); },
                     [file](int i) {
                         return Read(file, "other", "count") == (i == 0 ? "<missing>" : std::to_string(i - 1));
                     }};
         return std::pair{choice, other};
     },
     [](const fs::path& folder) {
         const fs::path file = folder / "qvt.ini";
         EXPECT_EQ(Read(file, "pic", "1"), "m" + std::to_string(kChoices - 1) + ".dat");
         EXPECT_EQ(Read(file, "other", "count"), std::to_string(kChoices - 1));
         EXPECT_EQ(Read(file, "other", "line999"), "launcher settings");
     }},
};

// Saver `saver` ("1" or "2") of race `race` on `folder`, once told to go.
const ChildPart kSaver("SharedSave.Saver", [](const Channel& talk, const ChildValues& values) {
    profile::file_io::SetLockWait(std::chrono::seconds(60));
    const fs::path folder = PathOf(values.at("folder"));
    for (const RaceCase& c : kRaces) {
        if (values.at("race") != c.name) continue;
        const auto [first, second] = c.savers(folder);
        const Saver& saver = values.at("saver") == "1" ? first : second;
        talk.Receive();  // both start together
        Window win(folder);
        int failed = 0, undone = 0;
        for (int i = 0; i < saver.saves; ++i) {
            if (!saver.kept(i)) ++undone;
            if (!saver.save(win, i)) ++failed;
        }
        return "failed " + std::to_string(failed) + ", undone " + std::to_string(undone);
    }
    return std::string("no race ") + values.at("race");
});

class SaveRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(SaveRace, NeitherProcessUndoesTheOthersSaves) {
    const RaceCase& c = GetParam();
    TempFolder folder;
    WriteBytes(folder / "m.bmp", "BM");
    c.prepare(folder.path());
    const std::set<std::string> names = Entries(folder.path());

    const ChildValues values{{"folder", PathValue(folder.path())}, {"race", c.name}};
    ChildValues firstValues = values, secondValues = values;
    firstValues["saver"] = "1";
    secondValues["saver"] = "2";
    Child one(kSaver, firstValues);
    Child two(kSaver, secondValues);
    ASSERT_TRUE(one.Started() && two.Started());
    one.Talk().Send("go");
    two.Talk().Send("go");
    for (Child* child : {&one, &two}) {
        const testing::ChildResult result = child->Finish();
        ASSERT_TRUE(result.exited && result.code == 0);
        EXPECT_EQ(result.output, "failed 0, undone 0");
    }
    c.check(folder.path());
    EXPECT_EQ(Entries(folder.path()), names) << "files left beside the saved ones";
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveRace, ::testing::ValuesIn(kRaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs one save in a window on `folder`; returns the message it ended with.
std::string RunSave(Save save, const fs::path& folder) {
    switch (save) {
    case Save::MascotFile:
        return MakeMascot(folder, 1200, 40, 77);
    case Save::ActionBox: {
        Window win(folder);
        return SaveBox(win, 1, 17, -4);
    }
    case Save::MascotChoice: {
        Window win(folder);
        return SaveChoice(win, "new.dat");
    }
    }
    return {};
}

std::string SuccessOf(Save save) {
    switch (save) {
    case Save::MascotFile:
        return kMascotSaved;
    case Save::ActionBox:
        return std::string(kBoxNames[1]) + "を保存しました。";
    case Save::MascotChoice:
        return kChoiceSaved;
    }
    return {};
}

// The folder of a window before its save: a mascot file of other regions with action boxes,
// its picture, and launcher settings with other sections.
void PrepareFolder(const fs::path& folder) {
    WriteBytes(folder / "m.bmp", "BM");
    MakeMascot(folder, 800, 30, 3);
    profile::WriteKey("Click", "1", "182", folder / "m.dat");
    std::string settings = "[pic]\r\n1=old.dat\r\n[other]\r\n";
    for (int i = 0; i < 3000; ++i) settings += "line" + std::to_string(i) + "=launcher settings\r\n";
    WriteBytes(folder / "qvt.ini", settings);
}

// Holds the lock of `file` until told to let go.
const ChildPart kHolder("SharedSave.Holder", [](const Channel& talk, const ChildValues& values) {
    const profile::file_io::FileLock lock(PathOf(values.at("file")));
    talk.Send(lock.Held() ? "held" : "not held");
    talk.Receive();
    return std::string();
});

class HeldElsewhere : public ::testing::TestWithParam<Save> {};

// Another process holds the file's lock for longer than a save waits: the save shows its
// error instead of its completion notice and every file stays as it was; once the other
// process lets go, the same save goes through.
TEST_P(HeldElsewhere, SaveShowsItsErrorAndChangesNothing) {
    const Save save = GetParam();
    TempFolder folder;
    PrepareFolder(folder.path());
    const fs::path target = folder / TargetOf(save);
    const std::string before = ReadBytes(target);
    const std::string other = ReadBytes(folder / (save == Save::MascotChoice ? "m.dat" : "qvt.ini"));

    Child holder(kHolder, {{"file", PathValue(target)}});
    ASSERT_EQ(holder.Talk().Receive(), "held");
    {
        const LockWaitOf wait(std::chrono::milliseconds(300));
        const std::string shown = RunSave(save, folder.path());
        EXPECT_NE(shown, SuccessOf(save)) << "a save that did not happen was reported as done";
        EXPECT_NE(shown.find("ませんでした"), std::string::npos) << shown;
    }
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(ReadBytes(folder / (save == Save::MascotChoice ? "m.dat" : "qvt.ini")), other);

    holder.Talk().Send("release");
    EXPECT_EQ(holder.Finish().code, 0);
    EXPECT_EQ(RunSave(save, folder.path()), SuccessOf(save));
    EXPECT_NE(ReadBytes(target), before);
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"m.bmp", "m.dat", "qvt.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Saves, HeldElsewhere, ::testing::Values(Save::MascotFile, Save::ActionBox, Save::MascotChoice),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Holds the lock of m.dat in `folder` until the test says its save waits for it, then saves
// action box 1 into the file under that lock and lets go.
const ChildPart kBoxUnderLock("SharedSave.BoxUnderLock", [](const Channel& talk, const ChildValues& values) {
    const fs::path folder = PathOf(values.at("folder"));
    const profile::file_io::FileLock lock(folder / "m.dat");
    talk.Send(lock.Held() ? "held" : "not held");
    if (talk.Receive() != "waiting") return std::string("not told that the save waits");
    Window win(folder);
    return SaveBox(win, 1, 23, -5);
});

// The channel to the child whose lock the save below waits for, and how often a save began
// to wait for it.
const Channel* lockHolder = nullptr;
int lockWaits = 0;

// A mascot save over a file whose lock another window holds waits, then works on what that
// window saved meanwhile: an action box saved while it waited is kept.
TEST(SaveWhileLocked, AMascotSaveKeepsTheBoxSavedWhileItWaited) {
    TempFolder folder;
    WriteBytes(folder / "m.bmp", "BM");
    ASSERT_EQ(MakeMascot(folder.path(), 40, 12, 1), kMascotSaved);
    ASSERT_EQ(Read(folder / "m.dat", "click", "5"), "<missing>");

    Child holder(kBoxUnderLock, {{"folder", PathValue(folder.path())}});
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.Talk().Receive(), "held");
    const Channel talk = holder.Talk();
    lockHolder = &talk;
    lockWaits = 0;
    const auto before = profile::file_io::SetLockWaitStarts([] {
        if (lockWaits++ == 0) lockHolder->Send("waiting");
    });
    std::string shown;
    {
        const LockWaitOf wait(std::chrono::seconds(60));
        shown = MakeMascot(folder.path(), 50, 14, 2);
    }
    profile::file_io::SetLockWaitStarts(before);
    lockHolder = nullptr;
    if (lockWaits == 0) {
        ADD_FAILURE() << "the save did not wait for the lock";
        talk.Send("waiting");
    }
    const testing::ChildResult result = holder.Finish();
    ASSERT_TRUE(result.exited && result.code == 0);
    EXPECT_EQ(result.output, std::string(kBoxNames[1]) + "を保存しました。");
    EXPECT_EQ(shown, kMascotSaved);

    const fs::path file = folder / "m.dat";
    EXPECT_EQ(Read(file, "para", "num"), "50");
    EXPECT_EQ(Read(file, "rgn0", "1"), std::to_string(FirstX(2)));
    EXPECT_EQ(Read(file, "click", "5"), "23") << "the action box saved while the save waited was lost";
    EXPECT_EQ(Read(file, "click", "6"), "-5");
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"m.bmp", "m.dat"}));
}

// Says it begins, then runs save `save` in a window on `folder`, with unnamed temporary files
// allowed or not.
const ChildPart kSave("SharedSave.Save", [](const Channel& talk, const ChildValues& values) {
    const UnnamedTemporaries setting(values.at("unnamed") == "yes");
    talk.Send("saving");
    RunSave(SaveNamed(values.at("save")), PathOf(values.at("folder")));
    return std::string();
});

using KillParam = std::tuple<Save, bool>;

class KilledSaves : public ::testing::TestWithParam<KillParam> {};

// Saves killed at random moments, one after another, with nothing cleared in between: after
// each the file is whole, old or new; one normal save afterwards leaves only the files
// themselves, whatever the killed saves left. Where every child is a new process there are
// fewer of them.
TEST_P(KilledSaves, LeaveNothingAfterTheNextSave) {
    const Save save = std::get<0>(GetParam());
    const bool unnamed = std::get<1>(GetParam());
    const UnnamedTemporaries setting(unnamed);
    const int kills = testing::kChildrenStartSlowly ? 16 : 40 / testing::kSanitizerSlowdown;

    TempFolder reference;
    PrepareFolder(reference.path());
    const std::string name = TargetOf(save);
    const std::string oldBytes = ReadBytes(reference / name);
    ASSERT_EQ(RunSave(save, reference.path()), SuccessOf(save));
    const std::string newBytes = ReadBytes(reference / name);
    ASSERT_NE(newBytes, oldBytes);
    const std::set<std::string> names = Entries(reference.path());

    TempFolder folder;
    PrepareFolder(folder.path());
    const fs::path target = folder / name;
    const ChildValues values{{"folder", PathValue(folder.path())},
                             {"save", NameOf(save)},
                             {"unnamed", unnamed ? "yes" : "no"}};
    std::chrono::steady_clock::duration whole{};
    {
        Child timed(kSave, values);
        ASSERT_EQ(timed.Talk().Receive(), "saving");
        const auto begin = std::chrono::steady_clock::now();
        const testing::ChildResult result = timed.Finish();
        whole = std::chrono::steady_clock::now() - begin;
        ASSERT_TRUE(result.exited && result.code == 0);
    }
    ASSERT_EQ(ReadBytes(target), newBytes);

    std::mt19937 random(2024);
    std::uniform_real_distribution<double> at(0.0, 1.3);
    int keptOld = 0, gotNew = 0;
    std::size_t mostLeft = 0;
    for (int i = 0; i < kills; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        WriteBytes(target, oldBytes);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * at(random));
        {
            Child child(kSave, values);
            ASSERT_EQ(child.Talk().Receive(), "saving");
            std::this_thread::sleep_for(delay);
            child.Kill();
        }
        const std::string after = ReadBytes(target);
        if (after == oldBytes) ++keptOld;
        else if (after == newBytes) ++gotNew;
        else ADD_FAILURE() << "the file holds " << after.size() << " bytes, neither the old nor the new";
        // Each save first removes what the killed ones before it left, so no more than one
        // save's files (its lock file and its temporary file) are ever left.
        const std::size_t left = Entries(folder.path()).size() - names.size();
        EXPECT_LE(left, 2u);
        mostLeft = std::max(mostLeft, left);
    }
    WriteBytes(target, oldBytes);
    EXPECT_EQ(RunSave(save, folder.path()), SuccessOf(save));
    EXPECT_EQ(ReadBytes(target), newBytes);
    EXPECT_EQ(Entries(folder.path()), names) << "files left by the killed saves";
    std::printf("%s (%s temporary files): %d kills over %lld ms: %d old, %d new; at most %zu files left by them\n",
                NameOf(save), unnamed ? "unnamed" : "named", kills,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()), keptOld,
                gotNew, mostLeft);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSaves,
                         ::testing::Combine(::testing::Values(Save::MascotFile, Save::ActionBox, Save::MascotChoice),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<KillParam>& info) {
                             return std::string(NameOf(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "_Unnamed" : "_Named");
                         });

}  // namespace
}  // namespace kirlo
