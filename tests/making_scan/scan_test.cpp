// The region scan on canvases reduced by the pattern check: the regions it meets, in order,
// the status texts, the pointer, and the save question.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/making_scan/scan_session.h"

namespace kirlo::testing {
namespace {

// One black rectangle x = 10 ... 13, y = 20 ... 22 on white.
Picture Rectangle() { return Place({"####", "####", "####"}, 10, 20, 20, 26); }

// Black pixels left inside the picture.
int BlackPixels(const RgnMake& w) {
    int n = 0;
    for (int x = 0; x < w.picW; ++x)
        for (int y = 0; y < w.picH; ++y) n += w.canvas.Point(x, y) == kBlack;
    return n;
}

TEST(MakeRegions, TracesARectangleAndTheCornerItsPolygonLeavesOut) {
    ScanSession s;
    // Yes, Yes to the pattern check; then No to the save question and Yes to leaving.
    s.Check("cat.bmp", Rectangle(), {vbYes, vbYes, vbNo, vbYes});

    ASSERT_EQ(s.w.rgnCount, 2);
    ASSERT_EQ(s.w.regions.Entries(), 3u);
    EXPECT_EQ(s.Entry(1), (Vertices{{10, 22}, {14, 23}, {14, 20}, {10, 20}}));
    EXPECT_EQ(s.Entry(2), (Vertices{{10, 22}, {12, 23}, {12, 22}}));
    // Only the start pixel, outside both polygons, is still black.
    EXPECT_EQ(s.w.canvas.Point(10, 22), kBlack);
    EXPECT_EQ(BlackPixels(s.w), 1);

    // The pass-1 count shows at the repaint after pass 1, the final count with the question.
    ASSERT_FALSE(s.host.statusAtRefresh.empty());
    EXPECT_EQ(s.host.statusAtRefresh.back(), "Inner Pattern finish (0)");
    EXPECT_EQ(s.w.ctl.Label5, "All Pattern finish (2)");
    ASSERT_EQ(s.host.boxes.size(), 4u);
    EXPECT_EQ(s.host.statusAtBox[2], "All Pattern finish (2)");
    // Hourglass for the check, then for the scan, and the default pointer before each question.
    EXPECT_EQ(s.host.screenPointers, (std::vector<int>{vbHourglass, vbDefault, vbHourglass, vbDefault}));
}

TEST(MakeRegions, ASecondScanStartsFromAnEmptyList) {
    ScanSession s;
    s.Check("cat.bmp", Place({"#", "#", "#"}, 3, 3, 8, 9), {vbYes, vbYes, vbNo, vbYes});
    ASSERT_EQ(s.w.rgnCount, 1);
    s.Check("cat.bmp", Rectangle(), {vbYes, vbYes, vbNo, vbYes});
    ASSERT_EQ(s.w.rgnCount, 2);
    EXPECT_EQ(s.w.regions.Entries(), 3u);
    EXPECT_EQ(s.Entry(1), (Vertices{{10, 22}, {14, 23}, {14, 20}, {10, 20}}));
}

TEST(MakeRegions, TracesTheHoleThenTheIslandItTurnedWhiteThenTheFigure) {
    ScanSession s;
    s.Reduce("ring.bmp", Draw({
                             "............",
                             "............",
                             "..#######...",
                             "..#.....#...",
                             "..#.....#...",
                             "..#..#..#...",
                             "..#.....#...",
                             "..#.....#...",
                             "..#######...",
                             "............",
                         }));
    s.host.answers = {vbNo, vbYes};
    MakeRegions(s.w);

    // Pass 1: the hole, from the bottom of its left column, then the corner its polygon left
    // out; then the island, which the hole's inversion turned white, as a hole of its own.
    // Pass 2: the figure, with the former hole black inside it, along its outer outline, and
    // the corner that polygon left out.
    ASSERT_EQ(s.w.rgnCount, 5);
    EXPECT_EQ(s.Entry(1), (Vertices{{3, 7}, {8, 8}, {8, 3}, {3, 3}}));
    EXPECT_EQ(s.Entry(2), (Vertices{{3, 7}, {5, 8}, {5, 7}}));
    EXPECT_EQ(s.Entry(3), (Vertices{{5, 5}, {6, 6}, {6, 5}, {4, 5}, {4, 6}}));
    EXPECT_EQ(s.Entry(4), (Vertices{{2, 8}, {9, 9}, {9, 2}, {2, 2}}));
    EXPECT_EQ(s.Entry(5), (Vertices{{2, 8}, {5, 9}, {5, 8}, {4, 8}, {4, 7}, {3, 7}, {3, 8}}));
    EXPECT_EQ(s.host.statusAtRefresh.back(), "Inner Pattern finish (3)");
    EXPECT_EQ(s.w.ctl.Label5, "All Pattern finish (5)");
}

TEST(MakeRegions, EndsOnAFigureStandingOnTheBottomEdgeWithAGapBetweenItsLegs) {
    ScanSession s;
    s.Reduce("legs.bmp", Draw({
                             "..........",
                             "..######..",
                             "..######..",
                             "..##..##..",
                             "..##..##..",
                             "..##..##..",
                             "..##..##..",
                             "..##..##..",
                         }));
    // The gap between the legs is cut off by the ring and kept white.
    ASSERT_EQ(s.w.canvas.Point(4, 5), kWhite);
    ASSERT_EQ(s.w.canvas.Point(4, 7), kRed);
    s.host.answers = {vbNo, vbYes};
    MakeRegions(s.w);

    // Every walk from the gap (and from the strip right of the figure, cut off as well)
    // starts on the red ring below it and circles the gap without coming back: pass 1 keeps
    // no region, and both stay white.
    EXPECT_EQ(s.host.statusAtRefresh.back(), "Inner Pattern finish (0)");
    for (int y = 1; y <= 6; ++y) {
        EXPECT_EQ(s.w.canvas.Point(8, y), kWhite) << "strip at y = " << y;
        if (y >= 3) {
            EXPECT_EQ(s.w.canvas.Point(4, y), kWhite) << "gap at y = " << y;
            EXPECT_EQ(s.w.canvas.Point(5, y), kWhite) << "gap at y = " << y;
        }
    }
    // Pass 2 traces the figure along its outer outline, round the gap, and then the lone
    // start pixel that polygon left out.
    ASSERT_EQ(s.w.rgnCount, 2);
    EXPECT_EQ(s.Entry(1), (Vertices{{2, 6}, {4, 7}, {4, 3}, {6, 3}, {6, 7}, {8, 7}, {8, 1}, {2, 1}}));
    EXPECT_EQ(s.Entry(2), (Vertices{{2, 6}, {3, 7}, {3, 6}, {1, 6}, {1, 7}}));
    EXPECT_EQ(s.w.ctl.Label5, "All Pattern finish (2)");
}

TEST(MakeRegions, FindsNothingOnACanvasWithoutHolesOrFigure) {
    ScanSession s;
    s.Reduce("plain.bmp", Plain(8, 8, kWhite));
    s.host.answers = {vbNo, vbYes};
    MakeRegions(s.w);
    EXPECT_EQ(s.w.rgnCount, 0);
    EXPECT_EQ(s.w.regions.Entries(), 1u);
    EXPECT_EQ(s.host.statusAtRefresh.back(), "Inner Pattern finish (0)");
    EXPECT_EQ(s.w.ctl.Label5, "All Pattern finish (0)");
    EXPECT_EQ(s.Prompts(), (std::vector<std::string>{kSaveQuestion, kLeaveQuestion}));
}

TEST(MakeRegions, DropsARegionWhoseWalkDownLeavesTheCanvas) {
    // An unreduced canvas: no black below the white picture, so every walk of pass 1 runs off
    // the bottom edge.
    ScanSession s;
    s.w.canvas.SetPicture(Plain(3, 3, kWhite));
    s.w.picW = 3;
    s.w.picH = 3;
    s.w.bgColor = kWhite;
    s.host.answers = {vbNo, vbYes};
    MakeRegions(s.w);
    EXPECT_EQ(s.w.rgnCount, 0);
    EXPECT_EQ(s.w.regions.Entries(), 1u);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_EQ(s.w.canvas.Point(x, y), kWhite);
    EXPECT_EQ(s.w.ctl.Label5, "All Pattern finish (0)");
}

struct SaveLoopCase {
    const char* name;
    std::vector<int> answers;
    std::vector<std::string> prompts;
    bool written;
};

void PrintTo(const SaveLoopCase& c, std::ostream* os) { *os << c.name; }

class SaveQuestion : public ::testing::TestWithParam<SaveLoopCase> {};

TEST_P(SaveQuestion, IsAskedUntilTheUserSavesOrLeaves) {
    const SaveLoopCase& c = GetParam();
    ScanSession s;
    s.Reduce("cat.bmp", Rectangle());
    s.host.answers.assign(c.answers.begin(), c.answers.end());
    MakeRegions(s.w);

    EXPECT_EQ(s.Prompts(), c.prompts);
    for (const auto& box : s.host.boxes) {
        if (box.prompt == kSaveQuestion || box.prompt == kLeaveQuestion) {
            EXPECT_EQ(box.style, vbYesNo);
            EXPECT_EQ(box.title, "Make");
        }
    }
    EXPECT_EQ(std::filesystem::exists(s.folder / "cat.dat"), c.written);
    // The questions change nothing the scan left.
    EXPECT_EQ(s.w.rgnCount, 2);
    EXPECT_EQ(s.w.canvas.Point(10, 22), kBlack);
    EXPECT_EQ(s.w.ctl.Label5, c.written ? "Finish" : "All Pattern finish (2)");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SaveQuestion,
    ::testing::Values(SaveLoopCase{"NoThenLeave", {vbNo, vbYes}, {kSaveQuestion, kLeaveQuestion}, false},
                      SaveLoopCase{"AskedAgainUntilLeft",
                                   {vbNo, vbNo, vbNo, vbYes},
                                   {kSaveQuestion, kLeaveQuestion, kSaveQuestion, kLeaveQuestion},
                                   false},
                      SaveLoopCase{"AskedAgainThenSaved",
                                   {vbNo, vbNo, vbYes, vbYes},
                                   {kSaveQuestion, kLeaveQuestion, kSaveQuestion, kNewFileQuestion, kSavedNotice},
                                   true},
                      SaveLoopCase{"SavedButNotCreated", {vbYes, vbNo}, {kSaveQuestion, kNewFileQuestion}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeRegions, PocketsOnARedBackgroundGiveWhatThePlainRuleGives) {
    // A canvas of red background with small pockets of other colours: many traces are
    // abandoned, and each inversion changes what the walks after it meet. The plain rule,
    // every start walked and traced afresh, gives 14 regions. The pattern check refuses a
    // red background now, so the canvas is reduced here by the check's own steps.
    ScanSession s;
    const Picture picture = Draw({
        "#r#rrrr#g",
        "rr#rr#rrr",
        "rc##rr##r",
        "rrrrrrrr#",
        "rr.rrr#rr",
        "#rrr#cr.r",
        "rrrr##rrr",
        "rrr#rr.r#",
        "rr#..rrrc",
        "rrrr##rrc",
        "r#rrr#r#r",
        "rr#rr#rrr",
        "rrr##rrr#",
        "rrr#rrrrr",
    });
    s.w.canvas.SetPicture(picture);
    s.w.picW = static_cast<std::int16_t>(picture.width);
    s.w.picH = static_cast<std::int16_t>(picture.height);
    s.w.bgColor = s.w.canvas.Point(1, 1);
    ASSERT_EQ(s.w.bgColor, kRed);
    s.w.canvas.Box(0, 0, s.w.picW - 1, s.w.picH - 1, kBlack);
    s.w.canvas.BlackenAllBut(1, 1, s.w.picW, s.w.picH, s.w.bgColor);
    s.w.canvas.PaintArea(255, 1, 1);
    s.w.canvas.Box(0, 0, s.w.picW - 1, s.w.picH - 1, kRed);
    s.host.answers = {vbNo, vbYes};
    MakeRegions(s.w);
    EXPECT_EQ(s.w.rgnCount, 14);
    EXPECT_EQ(s.w.ctl.Label5, "All Pattern finish (14)");
}

TEST(MakeRegions, PassesEachPocketOfACombOnTheBottomEdgeAtOnce) {
    // Teeth of one pixel on every other column, hanging from a spine and standing on the
    // bottom edge: each gap is a pocket whose walk down ends below the picture, so its trace
    // is given up, and so would be the trace from every pixel of the gap below the first. The
    // scan meets each gap once, not once a pixel: the pixels it meets grow with the picture's
    // sides, not with its area.
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{64, 64}, Size{200, 120}, Size{120, 300}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Picture comb = Plain(size.width, size.height, kWhite);
        const int spine = size.height / 8;
        for (int y = spine; y < size.height; ++y)
            for (int x = 4; x < size.width - 4; ++x)
                if (y < spine + 4 || x % 2 == 0) comb.pixels[static_cast<std::size_t>(y) * size.width + x] = kBlack;
        ScanSession s;
        s.Reduce("comb.bmp", comb);
        s.host.answers = {vbNo, vbYes};
        MakeRegions(s.w);
        const std::uint64_t gaps = static_cast<std::uint64_t>(size.width - 9) / 2;
        EXPECT_GE(s.w.making.scan.met, gaps);
        EXPECT_LT(s.w.making.scan.met, 2u * static_cast<std::uint64_t>(size.width + size.height));
    }
}

}  // namespace
}  // namespace kirlo::testing
