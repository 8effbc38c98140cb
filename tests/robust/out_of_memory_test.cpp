// Memory that runs out during a making: the work stops with the error, the Region list is
// emptied, the status line claims nothing, the mascot file stays as it was with no temporary
// file beside it, and the next picture is made as usual. Run in a child process whose address
// space is limited to a little more than it already uses.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "making/making.h"
#include "tests/making_scan/scan_session.h"
#include "tests/robust/child.h"

namespace kirlo::testing {
namespace {

namespace fs = std::filesystem;

// AddressSanitizer's allocator ends the process on a failed allocation instead of throwing,
// and reserves far more address space than any limit here would leave.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space this process uses now, in bytes.
std::uint64_t AddressSpace() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const int got = std::fscanf(f, "%llu", &pages);
    std::fclose(f);
    return got == 1 ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Limits the address space to what is in use now and `headroom` bytes more.
bool LimitAddressSpace(std::uint64_t headroom) {
    const std::uint64_t used = AddressSpace();
    if (used == 0) return false;
    const rlimit limit{used + headroom, used + headroom};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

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

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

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

// The check and scan of a picture whose Region list needs far more than the limit allows,
// with an older mascot file of the same name in place.
TEST(OutOfMemory, DuringTheMakingIsAnErrorAndTheNextPictureIsMade) {
    if (kSanitized) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    TempFolder folder;
    const std::string old = CrLf({"[para]", "num=1", "0=2", "[rgn0]", "1=5", "2=5", "[Click]", "1=182"});
    WriteBytes(folder / "board.dat", old);
    const ChildResult child = RunInChild(
        [&]() -> std::string {
            ScanSession s;
            s.w.programFolder = folder.path();
            s.pictures["board.bmp"] = Checkerboard(2048);
            // Room for the picture and its canvas, not for 2 million regions' outlines.
            if (!LimitAddressSpace(std::uint64_t{48} << 20)) return "cannot limit the address space\n";
            Findings f;
            s.host.answers.assign({vbYes, vbYes, vbYes, vbYes});
            s.w.canvas.Clear();
            s.w.ctl.File1.FileName = "board.bmp";
            CheckPattern(s.w);
            ExpectStoppedCleanly(s, f);
            ExpectNextPictureMade(s, f);
            return f.text;
        },
        false);
    ASSERT_TRUE(child.exited) << "the child was ended by a signal";
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.output, "");
    EXPECT_EQ(ReadBytes(folder / "board.dat"), old);
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"board.dat", "cat.dat"}));
}

// The save of a small Region list over an older file too large to be loaded under the limit.
TEST(OutOfMemory, DuringTheSaveLeavesTheFileAsItWas) {
    if (kSanitized) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    TempFolder folder;
    std::string old = CrLf({"[para]", "num=1", "0=2", "[rgn0]", "1=5", "2=5", "[notes]"});
    old += "text=" + std::string(std::size_t{64} << 20, 'x') + "\r\n";
    WriteBytes(folder / "cat.dat", old);
    const ChildResult child = RunInChild(
        [&]() -> std::string {
            ScanSession s;
            s.w.programFolder = folder.path();
            s.w.bmpPath = "cat.bmp";
            s.w.regions = {{}, {{1, 2}, {3, 4}}};
            s.w.rgnCount = 1;
            if (!LimitAddressSpace(std::uint64_t{32} << 20)) return "cannot limit the address space\n";
            Findings f;
            s.host.answers.assign({vbYes});
            SaveMascotFile(s.w);
            f.Expect(s.host.boxes.size() == 2, std::to_string(s.host.boxes.size()) + " messages");
            ExpectStoppedCleanly(s, f);
            return f.text;
        },
        false);
    ASSERT_TRUE(child.exited) << "the child was ended by a signal";
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(ReadBytes(folder / "cat.dat") == old) << "the mascot file changed";
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"cat.dat"}));
}

}  // namespace
}  // namespace kirlo::testing
