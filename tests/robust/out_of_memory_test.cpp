// Memory that runs out during a making: the work stops with the error, the Region list is
// emptied, the status line claims nothing, the mascot file stays as it was with no temporary
// file beside it, and the next picture is made as usual. Run in a child process whose memory
// is limited to a little more than it already uses (tests/robust/memory_limit.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "making/making.h"
#include "tests/making_scan/scan_session.h"
#include "tests/robust/memory_limit.h"
#include "tests/support/child_process.h"

namespace kirlo::testing {
namespace {

// Black and white squares of one pixel: one region for every black pixel.
Picture Checkerboard(int size) {
    Picture p = Plain(size, size, kWhite);
    for (int y = 0; y < size; ++y)
        for (int x = (y + 1) % 2; x < size; x += 2) p.pixels[static_cast<std::size_t>(y) * size + x] = kBlack;
    return p;
}

// Notes every expectation that fails, for the child to hand back as text.
struct Findings {
    std::string text;
    void Expect(bool ok, const std::string& what) {
        if (!ok) text += what + "\n";
    }
};

// What a making that ran out of memory must leave, whatever step it was in.
void ExpectStoppedCleanly(const ScanSession& s, Findings& f) {
    f.Expect(!s.host.boxes.empty(), "no message was shown");
    if (s.host.boxes.empty()) return;
    const auto& box = s.host.boxes.back();
    f.Expect(box.prompt == kOutOfMemoryMessage, "the last message: " + box.prompt);
    f.Expect(box.title == "Error", "title " + box.title);
    f.Expect(box.style == vbOKOnly + vbInformation, "style " + std::to_string(box.style));
    for (const auto& b : s.host.boxes) f.Expect(b.prompt != kSavedNotice, "the save was reported done");
    f.Expect(s.w.rgnCount == 0, "rgnCount " + std::to_string(s.w.rgnCount));
    f.Expect(s.w.regions.Entries() == 1 && s.w.regions.TotalVertices() == 0, "the Region list was not emptied");
    f.Expect(s.w.ctl.Label5 != "Finish" && s.w.ctl.Label5.find("finish") == std::string::npos,
             "the status line claims success: " + s.w.ctl.Label5);
    f.Expect(s.host.ScreenPointer() == vbDefault, "the hourglass stayed on");
}

// The next picture, made under the same limit, goes as usual.
void ExpectNextPictureMade(ScanSession& s, Findings& f) {
    s.host.boxes.clear();
    s.Check("cat.bmp", Place({"####", "####", "####"}, 10, 20, 20, 26), {vbYes, vbYes, vbYes, vbYes});
    f.Expect(s.w.rgnCount == 2, "the next picture: rgnCount " + std::to_string(s.w.rgnCount));
    f.Expect(s.w.ctl.Label5 == "Finish", "the next picture: status " + s.w.ctl.Label5);
    f.Expect(!s.host.boxes.empty() && s.host.boxes.back().prompt == kSavedNotice, "the next picture was not saved");
    f.Expect(ReadBytes(s.w.programFolder / "cat.dat").starts_with("[para]\r\nnum=2\r\n"), "the next mascot file");
}

// A child's verdict: empty when every expectation held.
void ExpectClean(const ChildResult& child) {
    ASSERT_TRUE(child.exited) << "the child was ended by a signal";
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.output, "");
}

// The limit itself: past it an allocation fails (std::bad_alloc, or null from realloc), within
// it allocations go on, and memory given back may be taken again.
const ChildPart kLimit("OutOfMemory.Limit", [](const Channel&, const ChildValues&) -> std::string {
    if (!LimitMemory(std::uint64_t{16} << 20)) return "cannot limit the memory\n";
    Findings f;
    bool failed = false;
    try {
        std::vector<char> large(std::size_t{64} << 20, 'x');
        // Its address is handed out, so that the compiler cannot leave the block out (clang
        // drops an allocation whose memory is never seen).
        char* volatile seen = large.data();
        f.Expect(seen[large.size() - 1] == 'x', "the large block");
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    f.Expect(failed, "64 MiB were allocated under a limit of 16 MiB more");
    // The Region list grows by realloc: a block that cannot grow stays as it was.
    if (auto* block = static_cast<char*>(std::malloc(std::size_t{1} << 20))) {
        block[0] = 'z';
        void* grown = std::realloc(block, std::size_t{64} << 20);
        f.Expect(grown == nullptr, "a block grew to 64 MiB under a limit of 16 MiB more");
        std::free(grown ? grown : block);
    } else {
        f.Expect(false, "1 MiB failed");
    }
    for (int round = 0; round < 4; ++round) {
        try {
            std::vector<char> small(std::size_t{8} << 20, 'y');
            f.Expect(small.back() == 'y', "the small block");
        } catch (const std::bad_alloc&) {
            f.Expect(false, "8 MiB failed in round " + std::to_string(round));
        }
    }
    return f.text;
});

TEST(OutOfMemory, TheLimitMakesLargeAllocationsFail) {
    if (kMemoryLimitUnavailable) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    Child child(kLimit, {});
    ASSERT_TRUE(child.Started());
    ExpectClean(child.Finish());
}

// Where in a making the memory runs out, by the room left beside the picture (as a child's
// values, the case's name).
struct MakingCase {
    const char* name;
    std::uint64_t headroom;
    int answer;  // to "go on?" after the check: vbYes the scan, vbNo correction, then the scan
    int asked;   // the questions the making asked before the error
};
const MakingCase kMakingCases[] = {
    // The canvas alone (a byte per pixel) needs more.
    {"the way in", std::uint64_t{2} << 20, vbYes, 0},
    // Room for the picture and its canvas, not for 2 million regions' outlines.
    {"the scan", std::uint64_t{48} << 20, vbYes, 2},
    {"the scan after correction", std::uint64_t{48} << 20, vbNo, 2},
};

const MakingCase& MakingCaseNamed(const std::string& name) {
    for (const MakingCase& c : kMakingCases)
        if (name == c.name) return c;
    return kMakingCases[0];
}

// The check and scan of a picture whose Region list needs far more than the limit allows.
const ChildPart kMaking("OutOfMemory.Making", [](const Channel&, const ChildValues& values) -> std::string {
    const MakingCase& c = MakingCaseNamed(values.at("case"));
    ScanSession s;
    s.w.programFolder = PathOf(values.at("folder"));
    s.pictures["board.bmp"] = Checkerboard(2048);
    if (!LimitMemory(c.headroom)) return "cannot limit the memory\n";
    Findings f;
    s.host.answers.assign({vbYes, c.answer, vbOK});
    s.w.canvas.Clear();
    s.w.ctl.File1.FileName = "board.bmp";
    CheckPattern(s.w);
    if (c.answer == vbNo) {
        f.Expect(s.w.mode == 10 && s.host.boxes.size() == 3 && s.host.boxes.back().title == "Correct",
                 "not correcting after the check");
        FinishCorrection(s.w);
        f.Expect(s.w.mode == 10, "correction ended");
    }
    int asked = 0;
    for (const auto& box : s.host.boxes) asked += box.title == "Make";
    f.Expect(asked == c.asked, std::to_string(asked) + " questions before the error");
    ExpectStoppedCleanly(s, f);
    if (s.w.mode == 10) ResetMaking(s.w);
    ExpectNextPictureMade(s, f);
    return f.text;
});

// ... with an older mascot file of the same name in place.
TEST(OutOfMemory, DuringTheMakingIsAnErrorAndTheNextPictureIsMade) {
    if (kMemoryLimitUnavailable) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    for (const MakingCase& c : kMakingCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string old = CrLf({"[para]", "num=1", "0=2", "[rgn0]", "1=5", "2=5", "[Click]", "1=182"});
        WriteBytes(folder / "board.dat", old);
        Child child(kMaking, {{"folder", PathValue(folder.path())}, {"case", c.name}});
        ASSERT_TRUE(child.Started());
        ExpectClean(child.Finish());
        EXPECT_EQ(ReadBytes(folder / "board.dat"), old);
        EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"board.dat", "cat.dat"}));
    }
}

// A picture with two holes: one of 2048 x 2000 pixels, a comb of one-pixel rows joined at
// the left, which a correction press records as about two million runs, and a small one of
// 3 x 3 pixels below it at (12 ... 14, 2020 ... 2022).
Picture CombAndSmallHole() {
    constexpr int kSide = 2048, kCombBottom = 2005;
    Picture p = Plain(kSide, kSide, kWhite);
    auto black = [&p](int x, int y) { p.pixels[static_cast<std::size_t>(y) * kSide + x] = kBlack; };
    for (int x = 2; x <= kSide - 3; ++x) {
        black(x, 2);
        black(x, kCombBottom);
    }
    for (int y = 2; y <= kCombBottom; ++y) {
        black(2, y);
        black(kSide - 3, y);
        if (y % 2 == 0)
            for (int x = 4; x < kSide - 3; ++x) black(x, y);
    }
    for (int y = 2019; y <= 2023; ++y)
        for (int x = 11; x <= 15; ++x)
            if (x == 11 || x == 15 || y == 2019 || y == 2023) black(x, y);
    return p;
}

// A correction press whose fill needs more memory than is left: the error is shown, nothing is
// blackened, and the correction goes on: a press in the small hole corrects it as usual.
const ChildPart kPress("OutOfMemory.Press", [](const Channel&, const ChildValues& values) -> std::string {
    ScanSession s;
    s.w.programFolder = PathOf(values.at("folder"));
    Findings f;
    s.Check("comb.bmp", CombAndSmallHole(), {vbYes, vbNo});
    f.Expect(s.w.mode == 10, "not correcting after the check");
    f.Expect(s.w.canvas.Point(5, 5) == kWhite && s.w.canvas.Point(13, 2021) == kWhite, "the holes are not white");
    s.host.boxes.clear();
    if (!LimitMemory(std::uint64_t{4} << 20)) return "cannot limit the memory\n";
    Form_MouseDown(s.w, 1, 0, 5.5, 5.5);
    f.Expect(s.host.boxes.size() == 1, std::to_string(s.host.boxes.size()) + " messages");
    if (!s.host.boxes.empty()) {
        f.Expect(s.host.boxes[0].prompt == kOutOfMemoryMessage, "the message: " + s.host.boxes[0].prompt);
        f.Expect(s.host.boxes[0].title == "Error", "title " + s.host.boxes[0].title);
    }
    f.Expect(s.w.canvas.Point(5, 5) == kWhite && s.w.canvas.Point(3, 1000) == kWhite, "the failed press blackened");
    f.Expect(s.w.making.undoSteps.empty(), "the failed press can be taken back");
    f.Expect(s.w.mode == 10, "correction ended");

    s.host.boxes.clear();
    Form_MouseDown(s.w, 1, 0, 13.0, 2021.0);
    f.Expect(s.host.boxes.empty(), "the next press showed a message");
    f.Expect(s.w.canvas.Point(12, 2020) == kBlack && s.w.canvas.Point(14, 2022) == kBlack, "the small hole");
    f.Expect(s.w.making.undoSteps.size() == 1, "the next press cannot be taken back");
    UndoCorrection(s.w);
    f.Expect(s.w.canvas.Point(13, 2021) == kWhite, "the next press was not taken back");
    return f.text;
});

TEST(OutOfMemory, DuringACorrectionPressIsAnErrorAndTheCorrectionGoesOn) {
    if (kMemoryLimitUnavailable) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    TempFolder folder;
    Child child(kPress, {{"folder", PathValue(folder.path())}});
    ASSERT_TRUE(child.Started());
    ExpectClean(child.Finish());
    EXPECT_TRUE(Entries(folder.path()).empty());
}

// The save of a small Region list over an older file too large to be loaded under the limit.
const ChildPart kSave("OutOfMemory.Save", [](const Channel&, const ChildValues& values) -> std::string {
    ScanSession s;
    s.w.programFolder = PathOf(values.at("folder"));
    s.w.bmpPath = "cat.bmp";
    s.w.regions = {{}, {{1, 2}, {3, 4}}};
    s.w.rgnCount = 1;
    if (!LimitMemory(std::uint64_t{32} << 20)) return "cannot limit the memory\n";
    Findings f;
    s.host.answers.assign({vbYes});
    SaveMascotFile(s.w);
    f.Expect(s.host.boxes.size() == 2, std::to_string(s.host.boxes.size()) + " messages");
    ExpectStoppedCleanly(s, f);
    return f.text;
});

TEST(OutOfMemory, DuringTheSaveLeavesTheFileAsItWas) {
    if (kMemoryLimitUnavailable) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    TempFolder folder;
    std::string old = CrLf({"[para]", "num=1", "0=2", "[rgn0]", "1=5", "2=5", "[notes]"});
    old += "text=" + std::string(std::size_t{64} << 20, 'x') + "\r\n";
    WriteBytes(folder / "cat.dat", old);
    Child child(kSave, {{"folder", PathValue(folder.path())}});
    ASSERT_TRUE(child.Started());
    ExpectClean(child.Finish());
    EXPECT_TRUE(ReadBytes(folder / "cat.dat") == old) << "the mascot file changed";
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"cat.dat"}));
}

}  // namespace
}  // namespace kirlo::testing
