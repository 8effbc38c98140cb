// The pixel buffer: reads and writes, extent, box outline, border fill and polygon inversion,
// on small pictures drawn as rows of characters.
#include "canvas/canvas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/canvas_rows.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

using testing::AllPixels;
using testing::Draw;
using testing::Plain;

// The characters of the drawn pictures, plus the complement of the window grey.
const std::map<char, Colour>& Palette() {
    static const std::map<char, Colour> palette = [] {
        std::map<char, Colour> p = testing::DefaultPalette();
        p['G'] = MakeColour(31, 31, 31);
        return p;
    }();
    return palette;
}

// The canvas's top-left w x h pixels as rows of the characters of Palette().
std::vector<std::string> Rows(const Canvas& canvas, int w, int h) {
    return testing::CanvasRows(canvas, w, h, Palette());
}

// How many pixels outside the top-left w x h corner do not hold `colour`.
int OthersNot(const Canvas& canvas, int w, int h, Colour colour) {
    int n = 0;
    for (int x = 0; x < canvas.Width(); ++x)
        for (int y = 0; y < canvas.Height(); ++y)
            if ((x >= w || y >= h) && canvas.Point(x, y) != colour) ++n;
    return n;
}

TEST(CanvasTest, ClearedCanvasIsGreyAndReadsMinusOneOffTheBuffer) {
    Canvas canvas;
    canvas.SetPicture(Draw({"#.", ".#"}));
    canvas.Clear();
    ASSERT_EQ(canvas.Width(), Canvas::kAreaWidth);
    ASSERT_EQ(canvas.Height(), Canvas::kAreaHeight);
    EXPECT_EQ(OthersNot(canvas, 0, 0, kGrey), 0);
    const int w = canvas.Width(), h = canvas.Height();
    const struct {
        int x, y;
    } off[] = {
        {-1, 0}, {0, -1}, {w, 0}, {0, h}, {w, h}, {-1, -1}, {INT_MIN, 0}, {0, INT_MAX}, {w - 1, h}, {w, h - 1},
    };
    for (const auto& p : off) {
        SCOPED_TRACE(::testing::Message() << "(" << p.x << ", " << p.y << ")");
        EXPECT_EQ(canvas.Point(p.x, p.y), kOffCanvas);
    }
    EXPECT_EQ(canvas.Point(w - 1, h - 1), kGrey);
}

TEST(CanvasTest, WritesOffTheBufferAreDropped) {
    Canvas canvas;
    canvas.SetPicture(Draw({"#.", ".#"}));
    const std::vector<Colour> before = AllPixels(canvas);
    const int w = canvas.Width(), h = canvas.Height();
    canvas.PSet(-1, 0, kRed);
    canvas.PSet(w, 0, kRed);
    canvas.PSet(0, h, kRed);
    canvas.PSet(INT_MIN, INT_MIN, kRed);
    canvas.Box(w, h, INT_MAX, INT_MAX, kRed);
    canvas.Box(INT_MIN, INT_MIN, -1, -1, kRed);
    canvas.PaintArea(255, -1, 5);
    canvas.PaintArea(255, static_cast<std::int16_t>(w), 5);
    const std::int32_t square[] = {w, 0, w + 5, 0, w + 5, 5, w, 5};
    canvas.InvertPolygon(square, 4);
    EXPECT_EQ(AllPixels(canvas), before);
}

TEST(CanvasTest, ReadReturnsExactlyTheColourWritten) {
    Canvas canvas;
    const Colour colours[] = {kBlack, kRed, MakeColour(1, 2, 3), kWhite, 0x12345678, -1, INT_MIN};
    int x = 0;
    for (Colour c : colours) {
        canvas.PSet(x, 3, c);
        EXPECT_EQ(canvas.Point(x, 3), c);
        ++x;
    }
}

// Pictures up to the drawing area fit in it; a larger one makes the buffer one column and one
// row larger than the picture, so that the column and row beside it exist.
struct ExtentCase {
    int picW, picH;
    int bufW, bufH;
};

class CanvasExtentTest : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(CanvasExtentTest, BufferCoversPictureAndOneMore) {
    const ExtentCase c = GetParam();
    Picture picture = Plain(c.picW, c.picH, kWhite);
    picture.pixels.back() = kBlack;  // bottom-right pixel
    Canvas canvas;
    canvas.SetPicture(picture);
    EXPECT_EQ(canvas.Width(), c.bufW);
    EXPECT_EQ(canvas.Height(), c.bufH);
    EXPECT_EQ(canvas.Point(0, 0), kWhite);
    EXPECT_EQ(canvas.Point(c.picW - 1, c.picH - 1), kBlack);
    EXPECT_EQ(canvas.Point(c.picW, c.picH), kGrey);
    EXPECT_EQ(canvas.Point(c.picW, 0), kGrey);
    EXPECT_EQ(canvas.Point(0, c.picH), kGrey);
    EXPECT_EQ(canvas.Point(c.bufW, 0), kOffCanvas);
    EXPECT_EQ(canvas.Point(0, c.bufH), kOffCanvas);
    canvas.Clear();
    EXPECT_EQ(canvas.Width(), Canvas::kAreaWidth);
    EXPECT_EQ(canvas.Point(0, 0), kGrey);
}

constexpr int kW = Canvas::kAreaWidth, kH = Canvas::kAreaHeight;

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasExtentTest,
                         ::testing::Values(ExtentCase{10, 10, kW, kH}, ExtentCase{kW - 1, kH - 1, kW, kH},
                                           ExtentCase{kW, 5, kW + 1, kH}, ExtentCase{5, kH, kW, kH + 1},
                                           ExtentCase{600, 450, 601, 451}, ExtentCase{1, 2000, kW, 2001}));

TEST(CanvasTest, PictureThatDoesNotMatchItsSizeLeavesTheCanvasCleared) {
    Canvas canvas;
    canvas.SetPicture(Draw({"##", "##"}));
    Picture bad = Plain(3, 3, kBlack);
    bad.pixels.pop_back();
    canvas.SetPicture(bad);
    EXPECT_EQ(canvas.Width(), Canvas::kAreaWidth);
    EXPECT_EQ(OthersNot(canvas, 0, 0, kGrey), 0);
}

// A box outline takes exactly the ring of its corners, whatever order the corners come in,
// and only the part on the buffer.
struct BoxCase {
    int x1, y1, x2, y2;
};

class CanvasBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(CanvasBoxTest, DrawsTheRingOnly) {
    const BoxCase b = GetParam();
    Canvas canvas;
    canvas.SetPicture(Plain(12, 12, kWhite));
    canvas.PaintArea(255, 3, 3);  // the fill settings must not make the box solid afterwards
    const std::vector<Colour> before = AllPixels(canvas);
    canvas.Box(b.x1, b.y1, b.x2, b.y2, kBlack);
    const std::int64_t xl = std::min(b.x1, b.x2), xr = std::max(b.x1, b.x2);
    const std::int64_t yt = std::min(b.y1, b.y2), yb = std::max(b.y1, b.y2);
    int changed = 0, wrong = 0;
    std::size_t i = 0;
    for (int x = 0; x < canvas.Width(); ++x) {
        for (int y = 0; y < canvas.Height(); ++y, ++i) {
            const bool ring = ((x == xl || x == xr) && y >= yt && y <= yb) ||
                              ((y == yt || y == yb) && x >= xl && x <= xr);
            const Colour expected = ring ? kBlack : before[i];
            if (canvas.Point(x, y) != expected) ++wrong;
            if (canvas.Point(x, y) != before[i]) ++changed;
        }
    }
    EXPECT_EQ(wrong, 0);
    if (b.x1 == 0 && b.y1 == 0 && b.x2 == 9 && b.y2 == 9) {
        EXPECT_EQ(changed, 36);
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, CanvasBoxTest,
                         ::testing::Values(BoxCase{0, 0, 9, 9}, BoxCase{9, 9, 0, 0}, BoxCase{2, 5, 2, 5},
                                           BoxCase{-3, -3, 4, 2}, BoxCase{kW - 2, kH - 3, kW + 10, kH + 10},
                                           BoxCase{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, BoxCase{-5, 7, INT_MAX, 7}));

// Border fills on drawn pictures: expected rows for the picture, and the colour that the rest
// of the buffer (window grey outside the picture) must hold afterwards.
struct FillCase {
    const char* name;
    std::vector<std::string> picture;
    int red, x, y;
    std::vector<std::string> expected;
    char rest;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class CanvasFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(CanvasFillTest, FillsWhatFourNeighbourStepsReachWithoutBlack) {
    const FillCase& c = GetParam();
    Canvas canvas;
    canvas.SetPicture(Draw(c.picture, Palette()));
    canvas.PaintArea(static_cast<std::int16_t>(c.red), static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
    const int w = static_cast<int>(c.picture[0].size()), h = static_cast<int>(c.picture.size());
    EXPECT_EQ(Rows(canvas, w, h), c.expected);
    EXPECT_EQ(OthersNot(canvas, w, h, Palette().at(c.rest)), 0);
    EXPECT_EQ(canvas.FillStyle, 1);
    EXPECT_EQ(canvas.ForeColor, kBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Fills, CanvasFillTest,
    ::testing::Values(FillCase{"ClosedRing",
                               {"######", "#..g.#", "#.g..#", "#....#", "######"},
                               255,
                               1,
                               1,
                               {"######", "#rrrr#", "#rrrr#", "#rrrr#", "######"},
                               'g'},
                      FillCase{"GapInRing",
                               {"######", "#....#", "#....#", "#.....", "######"},
                               255,
                               1,
                               1,
                               {"######", "#rrrr#", "#rrrr#", "#rrrrr", "######"},
                               'r'},
                      FillCase{"DiagonalGapHolds",
                               {"####.", "#..#.", "#.#..", "##...", "....."},
                               255,
                               1,
                               1,
                               {"####.", "#rr#.", "#r#..", "##...", "....."},
                               'g'},
                      FillCase{"StartOnBlack", {"###", "#.#", "###"}, 255, 0, 0, {"###", "#.#", "###"}, 'g'},
                      FillCase{"StartOffTheCanvas", {"...", "...", "..."}, 255, -1, 1, {"...", "...", "..."}, 'g'},
                      FillCase{"PassesThroughRed",
                               {"#####", "#rr.#", "#.rr#", "#####"},
                               255,
                               1,
                               1,
                               {"#####", "#rrr#", "#rrr#", "#####"},
                               'g'},
                      FillCase{"BlackFillPassesThroughRed",
                               {"#####", "#r.r#", "#.by#", "#####"},
                               0,
                               2,
                               1,
                               {"#####", "#####", "#####", "#####"},
                               'g'},
                      FillCase{"BlackFillOnBlackChangesNothing",
                               {"#####", "#####", "#####"},
                               0,
                               2,
                               1,
                               {"#####", "#####", "#####"},
                               'g'},
                      FillCase{"NotLimitedToTheStartColour",
                               {"#######", "#.gyc.#", "#bo.r.#", "#######"},
                               255,
                               5,
                               2,
                               {"#######", "#rrrrr#", "#rrrrr#", "#######"},
                               'g'},
                      FillCase{"Maze",
                               {"#########", "#.#...#.#", "#.#.#.#.#", "#...#...#", "#########"},
                               255,
                               1,
                               1,
                               {"#########", "#r#rrr#r#", "#r#r#r#r#", "#rrr#rrr#", "#########"},
                               'g'}));

TEST(CanvasTest, BlackFillRepeatedAtTheSamePixelChangesNothing) {
    Canvas canvas;
    canvas.SetPicture(Draw({"#####", "#...#", "#####"}));
    canvas.PaintArea(0, 2, 1);
    const std::vector<Colour> once = AllPixels(canvas);
    EXPECT_EQ(Rows(canvas, 5, 3), (std::vector<std::string>{"#####", "#####", "#####"}));
    canvas.PaintArea(0, 2, 1);
    EXPECT_EQ(AllPixels(canvas), once);
}

TEST(CanvasTest, FillPassesThroughPixelsHoldingAnyValue) {
    // Values a fill could take for its own marks must not stop it.
    Canvas canvas;
    canvas.SetPicture(Draw({"######", "#....#", "######"}));
    canvas.PSet(2, 1, 0x7F000000);
    canvas.PSet(3, 1, -1);
    canvas.PaintArea(255, 1, 1);
    EXPECT_EQ(Rows(canvas, 6, 3), (std::vector<std::string>{"######", "#rrrr#", "######"}));
}

// A four-neighbour flood fill written out directly, for comparing on larger pictures: every
// pixel reached from (x, y) without crossing black takes the fill colour.
void ReferenceFill(std::vector<Colour>& px, int w, int h, int x, int y, Colour fill) {
    if (px[static_cast<std::size_t>(x) * h + y] == kBlack) return;
    std::vector<bool> seen(px.size(), false);
    std::vector<std::pair<int, int>> todo{{x, y}};
    seen[static_cast<std::size_t>(x) * h + y] = true;
    while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        px[static_cast<std::size_t>(cx) * h + cy] = fill;
        const int nx[] = {cx - 1, cx + 1, cx, cx}, ny[] = {cy, cy, cy - 1, cy + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
            const std::size_t i = static_cast<std::size_t>(nx[k]) * h + ny[k];
            if (seen[i] || px[i] == kBlack) continue;
            seen[i] = true;
            todo.push_back({nx[k], ny[k]});
        }
    }
}

TEST(CanvasTest, FillOfAreasWithLongerRowsThanColumnsReachesWhatAFloodFillReaches) {
    // Horizontal teeth and stripes: the runs are longer along the rows than down the columns,
    // where they are one pixel. Sizes of every remainder by 16, teeth with gaps between them,
    // pixels of the fill colour already there or not, and on full colours too.
    std::mt19937 gen(17);
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE(trial);
        const int w = 64 + trial * 23, h = 64 + (trial * 37) % 300;
        const bool redInside = trial % 3 == 0;
        Picture picture = Plain(w, h, kWhite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Colour& c = picture.pixels[static_cast<std::size_t>(y) * w + x];
                const bool tooth = y % 2 == 0 && x > 3 && x < w - 4 - static_cast<int>(gen() % 3);
                const bool spine = x < 3;
                const bool broken = gen() % 97 == 0;
                if ((tooth || spine) && !broken) c = kBlack;
                else if (redInside && gen() % 13 == 0) c = kRed;
            }
        Canvas canvas;
        canvas.SetPicture(picture);
        if (trial % 4 == 3) {
            const Colour old = canvas.Point(0, 0);
            for (int i = 0; i < 300; ++i) canvas.PSet(0, 0, MakeColour(i % 256, i / 256, 77));
            canvas.PSet(0, 0, old);
            ASSERT_FALSE(canvas.Indexed());
        }
        canvas.TakeDirty();
        std::vector<Colour> expected = AllPixels(canvas);
        const int x = w - 2, y = static_cast<int>(gen() % h);
        const Colour start = canvas.Point(x, y);
        ReferenceFill(expected, canvas.Width(), canvas.Height(), x, y, kRed);
        canvas.PaintArea(255, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        EXPECT_EQ(AllPixels(canvas), expected);
        // The changed area is the box of what the fill reached.
        int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
        const std::vector<Colour> before = [&] {
            Canvas c;
            c.SetPicture(picture);
            return AllPixels(c);
        }();
        std::vector<bool> reached(expected.size(), false);
        if (start != kBlack) {
            std::vector<std::pair<int, int>> stack{{x, y}};
            const int cw = canvas.Width(), ch = canvas.Height();
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                if (px < 0 || py < 0 || px >= cw || py >= ch) continue;
                const std::size_t i = static_cast<std::size_t>(px) * ch + py;
                if (reached[i] || before[i] == kBlack) continue;
                reached[i] = true;
                x0 = std::min(x0, px);
                y0 = std::min(y0, py);
                x1 = std::max(x1, px + 1);
                y1 = std::max(y1, py + 1);
                stack.push_back({px + 1, py});
                stack.push_back({px - 1, py});
                stack.push_back({px, py + 1});
                stack.push_back({px, py - 1});
            }
        }
        const DirtyRect d = canvas.TakeDirty();
        if (x1 >= 0) {
            EXPECT_EQ(d.x0, x0);
            EXPECT_EQ(d.y0, y0);
            EXPECT_EQ(d.x1, x1);
            EXPECT_EQ(d.y1, y1);
        }
    }
}

TEST(CanvasTest, FillOfBusyPicturesReachesWhatAFloodFillReaches) {
    // Black at several densities, with and without pixels of the fill colour already there,
    // so that short and long runs, and pictures taller than the buffer's minimum, are met.
    std::mt19937 gen(11);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const int w = 40 + trial * 17, h = 30 + (trial * 29) % 420;
        const int density = 5 + (trial % 4) * 15;  // percent of black pixels
        const bool redInside = trial % 3 == 0;
        Picture picture = Plain(w, h, kWhite);
        for (Colour& c : picture.pixels) {
            const int r = static_cast<int>(gen() % 100);
            if (r < density) c = kBlack;
            else if (redInside && r < density + 10) c = kRed;
        }
        Canvas canvas;
        canvas.SetPicture(picture);
        std::vector<Colour> expected = AllPixels(canvas);
        const int x = static_cast<int>(gen() % w), y = static_cast<int>(gen() % h);
        ReferenceFill(expected, canvas.Width(), canvas.Height(), x, y, kRed);
        canvas.PaintArea(255, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        EXPECT_EQ(AllPixels(canvas), expected);
    }
}

// The box of the pixels a four-neighbour flood fill from (x, y) reaches without crossing
// black, as the changed area must report it; empty when the start is black.
DirtyRect ReferenceReach(const std::vector<Colour>& px, int w, int h, int x, int y) {
    DirtyRect box{INT_MAX, INT_MAX, -1, -1};
    std::vector<bool> seen(px.size(), false);
    std::vector<std::pair<int, int>> todo{{x, y}};
    while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
        const std::size_t i = static_cast<std::size_t>(cx) * h + cy;
        if (seen[i] || px[i] == kBlack) continue;
        seen[i] = true;
        box = {std::min(box.x0, cx), std::min(box.y0, cy), std::max(box.x1, cx + 1), std::max(box.y1, cy + 1)};
        todo.insert(todo.end(), {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}});
    }
    return box.x1 < 0 ? DirtyRect{} : box;
}

TEST(CanvasTest, FillThroughWindingCorridorsReachesWhatAFloodFillReaches) {
    // Corridors that wind to and fro across the buffer, up and down as well as sideways, so
    // that the fill crosses every boundary between blocks of 64 rows many times, enters the
    // same column many times over, and runs along the buffer's last row and column. Buffer
    // heights on either side of a multiple of 64, walls of one pixel or more, a gap in a wall
    // here and there, pixels of the fill colour on the way or not, the fill's colour the
    // border's (black) too.
    struct Case {
        const char* name;
        int picW, picH;  // the buffer is one pixel more each way
        int wall, corridor;
        bool sideways;  // corridors along the rows, else down the columns
        bool gaps, redInside;
        std::int16_t red;
    };
    const Case cases[] = {
        {"rows, height 64 x 6", 400, 383, 1, 1, true, false, false, 255},
        {"rows, height one more", 400, 384, 1, 2, true, false, true, 255},
        {"rows, height one less", 400, 382, 2, 3, true, true, false, 255},
        {"columns, height 64 x 7", 390, 447, 1, 1, false, false, false, 255},
        {"columns, height one more", 391, 448, 3, 5, false, true, true, 255},
        {"columns, black fill", 387, 446, 1, 2, false, true, false, 0},
        {"rows, black fill, red inside", 450, 511, 2, 1, true, false, true, 0},
        {"rows, wide corridors", 500, 520, 1, 70, true, true, true, 255},
    };
    std::mt19937 gen(29);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture = Plain(c.picW, c.picH, kWhite);
        const int period = c.wall + c.corridor;
        for (int y = 0; y < c.picH; ++y)
            for (int x = 0; x < c.picW; ++x) {
                // Along a corridor the walls alternate in leaving their opening at one end or
                // the other, so the way through winds like a snake.
                const int across = c.sideways ? y : x, along = c.sideways ? x : y;
                const int length = c.sideways ? c.picW : c.picH;
                const int k = across / period;
                const bool inWall = across % period < c.wall;
                const bool opening = k % 2 == 0 ? along >= length - 2 : along < 2;
                Colour& p = picture.pixels[static_cast<std::size_t>(y) * c.picW + x];
                if (inWall && !opening && !(c.gaps && gen() % 211 == 0)) p = kBlack;
                else if (c.redInside && gen() % 17 == 0) p = kRed;
            }
        for (const auto& [x, y] :
             std::vector<std::pair<int, int>>{{1, 1}, {c.picW, c.picH}, {c.picW / 2, c.picH - 1}}) {
            SCOPED_TRACE(::testing::Message() << "from " << x << ", " << y);
            Canvas canvas;
            canvas.SetPicture(picture);
            ASSERT_TRUE(canvas.Indexed());
            canvas.TakeDirty();
            const std::vector<Colour> before = AllPixels(canvas);
            std::vector<Colour> expected = before;
            ReferenceFill(expected, canvas.Width(), canvas.Height(), x, y, MakeColour(c.red, 0, 0));
            canvas.PaintArea(c.red, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
            EXPECT_EQ(AllPixels(canvas), expected);
            const DirtyRect want = ReferenceReach(before, canvas.Width(), canvas.Height(), x, y);
            const DirtyRect d = canvas.TakeDirty();
            EXPECT_EQ(d.Empty(), want.Empty());
            if (!want.Empty()) {
                EXPECT_EQ(d.x0, want.x0);
                EXPECT_EQ(d.y0, want.y0);
                EXPECT_EQ(d.x1, want.x1);
                EXPECT_EQ(d.y1, want.y1);
            }
        }
    }
}

// Recolouring all but one colour: the rectangle's corners are included, the part off the
// buffer is skipped, and the changed part is reported to the view.
struct BlackenCase {
    const char* name;
    int x0, y0, x1, y1;
    char keep;
    std::vector<std::string> expected;  // of the picture {".rg.", "g..r", "...."}
    DirtyRect dirty;
};

void PrintTo(const BlackenCase& c, std::ostream* os) { *os << c.name; }

class CanvasBlackenTest : public ::testing::TestWithParam<BlackenCase> {};

TEST_P(CanvasBlackenTest, BlackensTheOtherColoursInTheRectangle) {
    const BlackenCase& c = GetParam();
    Canvas canvas;
    canvas.SetPicture(Draw({".rg.", "g..r", "...."}, Palette()));
    canvas.TakeDirty();
    canvas.BlackenAllBut(c.x0, c.y0, c.x1, c.y1, Palette().at(c.keep));
    EXPECT_EQ(Rows(canvas, 4, 3), c.expected);
    const DirtyRect d = canvas.TakeDirty();
    EXPECT_EQ(d.Empty(), c.dirty.Empty());
    if (!c.dirty.Empty()) {
        EXPECT_EQ(d.x0, c.dirty.x0);
        EXPECT_EQ(d.y0, c.dirty.y0);
        EXPECT_EQ(d.x1, c.dirty.x1);
        EXPECT_EQ(d.y1, c.dirty.y1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, CanvasBlackenTest,
    ::testing::Values(BlackenCase{"Inner", 1, 0, 2, 1, '.', {".##.", "g..r", "...."}, {1, 0, 3, 1}},
                      BlackenCase{"CornersIncluded", 0, 0, 3, 2, '.', {".##.", "#..#", "...."}, {0, 0, 4, 2}},
                      BlackenCase{"KeepsAnotherColour", 0, 0, 3, 2, 'g', {"##g#", "g###", "####"}, {0, 0, 4, 3}},
                      BlackenCase{"ReachesTheGreyBeside", 3, 2, 4, 3, '.', {".rg.", "g..r", "...."}, {3, 2, 5, 4}},
                      BlackenCase{"OffTheBuffer", -9, -9, -1, 40, '.', {".rg.", "g..r", "...."}, {}},
                      BlackenCase{"NothingToChange", 0, 2, 3, 2, '.', {".rg.", "g..r", "...."}, {}}));

// Inversions: expected rows after inverting the polygon once on the drawn picture.
struct InvertCase {
    const char* name;
    std::vector<std::int32_t> pts;
    std::vector<std::string> expected;  // on a 7 x 6 white picture
};

void PrintTo(const InvertCase& c, std::ostream* os) { *os << c.name; }

class CanvasInvertTest : public ::testing::TestWithParam<InvertCase> {};

TEST_P(CanvasInvertTest, InvertsThePixelsWhoseCentresAreInside) {
    const InvertCase& c = GetParam();
    Canvas canvas;
    canvas.SetPicture(Plain(7, 6, kWhite));
    const std::vector<Colour> before = AllPixels(canvas);
    const auto n = static_cast<std::int32_t>(c.pts.size() / 2);
    canvas.InvertPolygon(c.pts.data(), n);
    EXPECT_EQ(Rows(canvas, 7, 6), c.expected);
    EXPECT_EQ(OthersNot(canvas, 7, 6, kGrey), 0);
    canvas.InvertPolygon(c.pts.data(), n);
    EXPECT_EQ(AllPixels(canvas), before) << "inverting twice restores";
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, CanvasInvertTest,
    ::testing::Values(
        InvertCase{"Rectangle",
                   {2, 2, 5, 2, 5, 4, 2, 4},
                   {".......", ".......", "..###..", "..###..", ".......", "......."}},
        InvertCase{"RectangleOtherWayRound",
                   {2, 2, 2, 4, 5, 4, 5, 2},
                   {".......", ".......", "..###..", "..###..", ".......", "......."}},
        // Twice round the same square: every centre inside is crossed twice as often.
        InvertCase{"AreaEnclosedTwice",
                   {1, 1, 4, 1, 4, 4, 1, 4, 1, 1, 4, 1, 4, 4, 1, 4},
                   {".......", ".......", ".......", ".......", ".......", "......."}},
        // Two overlapping squares in one outline: the overlap is enclosed twice.
        InvertCase{"OverlapEnclosedTwice",
                   {0, 0, 4, 0, 4, 4, 2, 4, 2, 2, 6, 2, 6, 6, 0, 6, 0, 0},
                   {"####...", "####...", "##..##.", "##..##.", "######.", "######."}},
        // A lone pixel's outline as the tracer walks it: (3, 2) lies on diagonal edges as its
        // left neighbour does; by the crossing rule only (3, 2) itself is inside.
        InvertCase{"LonePixel",
                   {3, 2, 4, 3, 4, 2, 2, 2, 2, 3},
                   {".......", ".......", "...#...", ".......", ".......", "......."}},
        // Centres on the diagonal: outside where the polygon lies left of the edge ...
        InvertCase{"TriangleLeft",
                   {0, 0, 4, 0, 0, 4},
                   {"###....", "##.....", "#......", ".......", ".......", "......."}},
        // ... and inside where it lies right of it.
        InvertCase{"TriangleRight",
                   {0, 0, 4, 0, 4, 4},
                   {"####...", ".###...", "..##...", "...#...", ".......", "......."}},
        InvertCase{"PartlyOffTheCanvas",
                   {-3, -3, 3, -3, 3, 2, -3, 2},
                   {"###....", "###....", ".......", ".......", ".......", "......."}},
        InvertCase{"FewerThanThreeVertices",
                   {1, 1, 5, 5},
                   {".......", ".......", ".......", ".......", ".......", "......."}},
        InvertCase{"NoArea", {1, 1, 5, 1, 3, 1}, {".......", ".......", ".......", ".......", ".......", "......."}}));

TEST(CanvasTest, InversionComplementsEachChannel) {
    Canvas canvas;
    canvas.SetPicture(Draw({"#.rg"}));
    const std::int32_t all[] = {0, 0, 5, 0, 5, 1, 0, 1};
    canvas.InvertPolygon(all, 4);
    EXPECT_EQ(canvas.Point(0, 0), kWhite);
    EXPECT_EQ(canvas.Point(1, 0), kBlack);
    EXPECT_EQ(canvas.Point(2, 0), MakeColour(0, 255, 255));
    EXPECT_EQ(canvas.Point(3, 0), MakeColour(31, 31, 31));
    EXPECT_EQ(canvas.Point(4, 0), MakeColour(31, 31, 31));  // background beside the picture
}

TEST(CanvasTest, InversionAtTheFarEdgesOfTheBuffer) {
    Canvas canvas;
    const int w = canvas.Width(), h = canvas.Height();
    const std::int32_t corner[] = {w - 2, h - 1, w + 100, h - 1, w + 100, h + 100, w - 2, h + 100};
    canvas.InvertPolygon(corner, 4);
    EXPECT_EQ(canvas.Point(w - 1, h - 1), MakeColour(31, 31, 31));
    EXPECT_EQ(canvas.Point(w - 2, h - 1), MakeColour(31, 31, 31));
    EXPECT_EQ(canvas.Point(w - 3, h - 1), kGrey);
    EXPECT_EQ(canvas.Point(w - 1, h - 2), kGrey);
}

// Exact even-odd count for one centre, the rule written out directly.
bool Inside(const std::vector<std::int64_t>& p, std::int64_t x, std::int64_t y) {
    const std::size_t n = p.size() / 2;
    bool in = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const std::int64_t xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // cy = y + 1/2 and cx = x + 1/2, all doubled.
        if ((2 * yi > 2 * y + 1) == (2 * yj > 2 * y + 1)) continue;
        // 2cx < 2xi + (xj - xi)(2cy - 2yi)/(yj - yi), multiplied through by (yj - yi).
        __extension__ typedef __int128 Int128;
        Int128 lhs = Int128{2 * x + 1 - 2 * xi} * (yj - yi);
        Int128 rhs = Int128{xj - xi} * (2 * y + 1 - 2 * yi);
        if (yj - yi < 0) {
            lhs = -lhs;
            rhs = -rhs;
        }
        if (lhs < rhs) in = !in;
    }
    return in;
}

TEST(CanvasTest, DiagonalPolygonsMatchTheCrossingRuleAtEveryPixel) {
    std::mt19937 gen(7);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const bool huge = trial % 10 == 9;
        std::uniform_int_distribution<std::int32_t> coord(huge ? INT_MIN : -8, huge ? INT_MAX : 40);
        std::uniform_int_distribution<int> count(3, 9);
        std::vector<std::int32_t> pts;
        for (int k = count(gen); k > 0; --k) pts.push_back(coord(gen));
        if (pts.size() % 2) pts.pop_back();
        if (pts.size() < 6) continue;
        Canvas canvas;
        canvas.SetPicture(Plain(32, 32, kWhite));
        canvas.InvertPolygon(pts.data(), static_cast<std::int32_t>(pts.size() / 2));
        const std::vector<std::int64_t> wide(pts.begin(), pts.end());
        int wrong = 0;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 40; ++y) {
                const Colour base = x < 32 && y < 32 ? kWhite : kGrey;
                const Colour expected = Inside(wide, x, y) ? (base ^ 0xFFFFFF) : base;
                if (canvas.Point(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CanvasTest, PolygonsWithFarVerticesMatchTheCrossingRuleAtEveryPixel) {
    // Vertices up to the ends of the 32-bit range, far beyond what 64-bit products of the
    // crossing rule can hold, with slanted edges that pass the window through pixel centres
    // (the strict inequality decides those) and beside them; in polygons whose clipped box
    // is small, and in large ones, of few and of many edges.
    constexpr std::int64_t kFar = INT32_MAX - 64;
    // The point at (k + 1/2) steps of (p, q) from the centre of pixel (cx, cy): with p and q
    // odd it is a vertex, and the line through it and the centre passes through the centre.
    auto along = [](std::int64_t cx, std::int64_t cy, std::int64_t p, std::int64_t q, std::int64_t k) {
        return std::vector<std::int32_t>{static_cast<std::int32_t>(cx + k * p + (p + 1) / 2),
                                         static_cast<std::int32_t>(cy + k * q + (q + 1) / 2)};
    };
    // A far vertex on the line from pixel (cx, cy)'s centre in direction (p, q), ahead (k > 0)
    // or behind.
    auto far = [&](std::int64_t cx, std::int64_t cy, std::int64_t p, std::int64_t q, bool ahead) {
        const std::int64_t reach = kFar / std::max(std::abs(p), std::abs(q));
        return along(cx, cy, p, q, ahead ? reach - 1 : -reach);
    };
    struct Case {
        const char* name;
        std::vector<std::vector<std::int32_t>> vertices;
    };
    const std::int32_t top = -static_cast<std::int32_t>(kFar), left = top;
    const Case cases[] = {
        // Every vertex left of and above x, y = 48: the box on the buffer is small.
        {"diagonal through centres, small box", {far(10, 10, 1, 1, false), along(10, 10, 1, 1, 30), {left, 40}}},
        {"steep edge through centres, small box", {far(20, 5, 3, 7, false), along(20, 5, 3, 7, 4), {left, 45}}},
        {"shallow edge through centres, small box",
         {{left, 2}, far(40, 30, 9, 1, false), along(40, 30, 9, 1, 0), {left, 44}}},
        {"steep edge at the far left, small box", {{INT32_MIN, INT32_MIN}, {INT32_MIN + 1, 45}, {30, 20}}},
        // Vertices far to the right and below as well: the box is the whole buffer.
        {"diagonal through centres, large box", {far(10, 10, 1, 1, false), far(10, 10, 1, 1, true), {left, 40}}},
        {"steep edge through centres, large box",
         {far(20, 5, 3, 7, false), {40, 40}, far(20, 5, 3, 7, true), {left, 0}}},
        {"shallow edge through centres, large box", {far(7, 20, 9, 1, false), far(7, 20, 9, 1, true), {0, 300}}},
        {"edges beside the centres",
         {{top + 1, top},
          {static_cast<std::int32_t>(kFar), static_cast<std::int32_t>(kFar) - 3},
          {static_cast<std::int32_t>(kFar) - 5, static_cast<std::int32_t>(kFar)}}},
        // Edges from the top to the bottom of the range near its left or right end: their
        // crossings lie some 2^31 pixels away, as far as the rule's products reach.
        {"steep edges at the far left",
         {{INT32_MIN + 20, top}, {INT32_MIN + 31, static_cast<std::int32_t>(kFar)}, {30, 20}}},
        {"steep edges at the far right",
         {{INT32_MAX - 20, top}, {30, 10}, {INT32_MAX - 9, static_cast<std::int32_t>(kFar)}}},
        {"steep edges at both ends",
         {{INT32_MIN + 3, top}, {INT32_MAX - 7, top + 5}, {INT32_MAX, static_cast<std::int32_t>(kFar)}, {25, 30}}},
        {"a star of far vertices",
         {{left, 20},
          {static_cast<std::int32_t>(kFar), 3},
          {30, static_cast<std::int32_t>(kFar)},
          {25, top},
          {static_cast<std::int32_t>(kFar), 36},
          far(15, 15, 5, 3, true),
          far(15, 15, 5, 3, false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> pts;
        for (const auto& v : c.vertices) pts.insert(pts.end(), v.begin(), v.end());
        for (bool small : {true, false}) {
            SCOPED_TRACE(small ? "over a small picture" : "over a large picture");
            Canvas canvas;
            const int side = small ? 32 : 400;
            canvas.SetPicture(Plain(side, side, kWhite));
            canvas.InvertPolygon(pts.data(), static_cast<std::int32_t>(pts.size() / 2));
            const std::vector<std::int64_t> wide(pts.begin(), pts.end());
            int wrong = 0, inside = 0;
            for (int x = 0; x < 48; ++x)
                for (int y = 0; y < 48; ++y) {
                    const Colour base = x < side && y < side ? kWhite : kGrey;
                    const bool in = Inside(wide, x, y);
                    inside += in;
                    if (canvas.Point(x, y) != (in ? (base ^ 0xFFFFFF) : base)) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(inside, 0);
            EXPECT_LT(inside, 48 * 48);
        }
    }
}

TEST(CanvasTest, EdgesAcrossOneRowMatchTheCrossingRule) {
    // Staircases whose slanted edges each cross a single row, by steps of every width to
    // either side, with crossing points on and between pixel centres; small ones and ones
    // wider than 64 pixels, partly off the buffer.
    std::mt19937 gen(13);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const bool large = trial % 4 == 3;
        std::uniform_int_distribution<std::int32_t> step(large ? -40 : -3, large ? 40 : 3);
        std::uniform_int_distribution<std::int32_t> start(-6, large ? 100 : 30);
        std::vector<std::int32_t> pts;
        std::int32_t x = start(gen), y = start(gen) - 4;
        const int rows = 3 + trial % 9;
        for (int k = 0; k < rows; ++k) {  // down the left side, one row per edge
            pts.push_back(x);
            pts.push_back(y);
            if (k % 2) {  // and a flat part
                x += step(gen);
                pts.push_back(x);
                pts.push_back(y);
            }
            x += step(gen);
            ++y;
        }
        const std::int32_t right = x + (large ? 90 : 12);
        pts.push_back(x);
        pts.push_back(y);
        pts.push_back(right);
        pts.push_back(y);
        pts.push_back(right + step(gen));
        pts.push_back(y - 1);  // one slanted edge up on the right
        pts.push_back(right);
        pts.push_back(pts[1]);
        Canvas canvas;
        canvas.SetPicture(Plain(large ? 200 : 40, 40, kWhite));
        canvas.InvertPolygon(pts.data(), static_cast<std::int32_t>(pts.size() / 2));
        const std::vector<std::int64_t> wide(pts.begin(), pts.end());
        int wrong = 0;
        for (int cx = 0; cx < canvas.Width(); ++cx)
            for (int cy = 0; cy < 48; ++cy) {
                const Colour base = cx < (large ? 200 : 40) && cy < 40 ? kWhite : kGrey;
                const Colour expected = Inside(wide, cx, cy) ? (base ^ 0xFFFFFF) : base;
                if (canvas.Point(cx, cy) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CanvasTest, LargePolygonsMatchTheCrossingRuleAtEveryPixel) {
    // Wider and taller than 64 pixels, with edges of every slope and many vertices.
    std::mt19937 gen(5);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        const int lo = trial % 3 == 0 ? -60 : -5, hi = trial % 3 == 1 ? 300 : 150;
        std::uniform_int_distribution<std::int32_t> coord(lo, hi);
        std::vector<std::int32_t> pts;
        for (int k = 3 + trial % 20; k > 0; --k) {
            pts.push_back(coord(gen));
            pts.push_back(trial % 2 ? coord(gen) : pts.size() > 2 ? pts[pts.size() - 2] : coord(gen));
        }
        if (trial % 2 == 0) pts.back() = pts[1];  // mostly vertical and horizontal edges
        Canvas canvas;
        canvas.SetPicture(Plain(140, 140, kWhite));
        canvas.InvertPolygon(pts.data(), static_cast<std::int32_t>(pts.size() / 2));
        const std::vector<std::int64_t> wide(pts.begin(), pts.end());
        int wrong = 0;
        for (int x = 0; x < 150; ++x)
            for (int y = 0; y < 150; ++y) {
                const Colour base = x < 140 && y < 140 ? kWhite : kGrey;
                const Colour expected = Inside(wide, x, y) ? (base ^ 0xFFFFFF) : base;
                if (canvas.Point(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CanvasTest, RectanglesAndTracerOutlinesMatchTheCrossingRule) {
    // Four vertices in either order around, over the buffer's edges, degenerate, four
    // vertices that are not a rectangle, and outlines of vertical and horizontal edges; with
    // the changed area each time.
    struct Case {
        const char* name;
        std::vector<std::int32_t> pts;
    };
    const Case cases[] = {
        {"one pixel", {3, 4, 4, 4, 4, 5, 3, 5}},
        {"one pixel, other way round", {3, 4, 3, 5, 4, 5, 4, 4}},
        {"starting on a vertical edge", {10, 2, 10, 9, 2, 9, 2, 2}},
        {"over the top-left corner", {-5, -3, 6, -3, 6, 7, -5, 7}},
        {"over the far edges", {380, 330, 400, 330, 400, 345, 380, 345}},
        {"wider than 64", {0, 1, 150, 1, 150, 3, 0, 3}},
        {"taller than 64", {5, 0, 7, 0, 7, 200, 5, 200}},
        {"zero width", {4, 1, 4, 1, 4, 9, 4, 9}},
        {"a bow tie", {2, 2, 12, 12, 12, 2, 2, 12}},
        {"three sides and a slant", {1, 1, 20, 1, 20, 10, 3, 10}},
        {"off the buffer", {-9, -9, -2, -9, -2, -2, -9, -2}},
        // Outlines as the tracer makes them, only vertical and horizontal edges.
        {"an L", {2, 2, 5, 2, 5, 8, 9, 8, 9, 11, 2, 11}},
        {"a U over the top edge", {1, -3, 4, -3, 4, 6, 8, 6, 8, -3, 11, -3, 11, 9, 1, 9}},
        {"a ring drawn as one outline", {0, 0, 30, 0, 30, 30, 10, 30, 10, 20, 20, 20, 20, 10, 10, 10, 10, 30, 0, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool many : {false, true}) {
            Canvas canvas;
            Picture picture = Plain(160, 210, kWhite);
            if (many)  // more colours than the byte storage takes
                for (std::size_t i = 0; i < picture.pixels.size(); ++i)
                    picture.pixels[i] = MakeColour(static_cast<int>(i % 251), static_cast<int>(i % 7), 1);
            canvas.SetPicture(picture);
            const std::vector<Colour> before = AllPixels(canvas);
            canvas.TakeDirty();
            canvas.InvertPolygon(c.pts.data(), static_cast<std::int32_t>(c.pts.size() / 2));
            const std::vector<std::int64_t> wide(c.pts.begin(), c.pts.end());
            int wrong = 0, x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
            const int h = canvas.Height();
            for (int x = 0; x < canvas.Width(); ++x)
                for (int y = 0; y < h; ++y) {
                    const Colour base = before[static_cast<std::size_t>(x) * h + y];
                    const bool in = Inside(wide, x, y);
                    wrong += canvas.Point(x, y) != (in ? base ^ 0xFFFFFF : base);
                    if (in) {
                        x0 = std::min(x0, x);
                        y0 = std::min(y0, y);
                        x1 = std::max(x1, x + 1);
                        y1 = std::max(y1, y + 1);
                    }
                }
            EXPECT_EQ(wrong, 0);
            const DirtyRect d = canvas.TakeDirty();
            if (x1 < 0) continue;
            // The changed area covers what changed.
            EXPECT_LE(d.x0, x0);
            EXPECT_LE(d.y0, y0);
            EXPECT_GE(d.x1, x1);
            EXPECT_GE(d.y1, y1);
        }
    }
}

// Polygons of many edges for their box: combs of one-pixel teeth, a square spiral, zigzags
// and random ones with slanted edges, over the buffer's edges too. Inverted one after
// another on the byte storage (boxes of either side of the complement plane's size) and on
// full colours: every pixel as the crossing rule has it, and the changed area exactly the
// box of the pixels each inversion changed.
TEST(CanvasTest, PolygonsOfManyEdgesMatchTheCrossingRule) {
    std::mt19937 gen(11);
    std::vector<std::pair<const char*, std::vector<std::int32_t>>> polygons;
    {
        std::vector<std::int32_t> comb = {4, 4};  // teeth to the right on every other row
        for (int y = 4; y < 260; y += 2) comb.insert(comb.end(), {260, y, 260, y + 1, 8, y + 1, 8, y + 2});
        comb.insert(comb.end(), {4, 262});
        polygons.push_back({"horizontal comb", comb});
        std::vector<std::int32_t> down = {-3, 20};  // teeth hanging below the buffer
        for (int x = -3; x < 280; x += 2) down.insert(down.end(), {x + 1, 20, x + 1, 300, x + 2, 300, x + 2, 20});
        down.insert(down.end(), {281, 20, 281, 10, -3, 10});
        polygons.push_back({"vertical comb over the bottom", down});
        std::vector<std::int32_t> spiral;  // a square spiral, a 2-pixel stroke 4 pixels apart
        int x0 = 130, y0 = 130, len = 4;
        spiral.insert(spiral.end(), {x0, y0});
        for (int k = 0; k < 60; ++k, len += 2) {
            const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
            x0 += dx[k % 4] * len;
            y0 += dy[k % 4] * len;
            spiral.insert(spiral.end(), {x0, y0});
        }
        for (std::size_t i = spiral.size(); i >= 2; i -= 2)
            spiral.insert(spiral.end(), {spiral[i - 2] + 2, spiral[i - 1] + 2});
        polygons.push_back({"square spiral", spiral});
        std::vector<std::int32_t> zigzag;  // slanted edges across a few rows each
        for (int x = 0; x <= 150; x += 3) zigzag.insert(zigzag.end(), {x, 10 + (x % 2 ? 7 : 0)});
        for (int x = 150; x >= 0; x -= 5) zigzag.insert(zigzag.end(), {x, 90 + (x % 3) * 4});
        polygons.push_back({"zigzag band", zigzag});
    }
    for (int trial = 0; trial < 6; ++trial) {
        const int lo = trial % 3 == 0 ? -40 : 0, hi = trial % 2 ? 150 : 300;
        std::uniform_int_distribution<std::int32_t> coord(lo, hi);
        std::vector<std::int32_t> pts = {coord(gen), coord(gen)};
        for (int k = 1; k < 200 + 40 * trial; ++k) {
            const std::int32_t x = pts[pts.size() - 2], y = pts.back();
            if (trial % 2) pts.insert(pts.end(), {coord(gen), coord(gen)});
            else if (k % 2) pts.insert(pts.end(), {coord(gen), y});  // only vertical and horizontal edges
            else pts.insert(pts.end(), {x, coord(gen)});
        }
        if (trial % 2 == 0) pts.insert(pts.end(), {pts[0], pts.back()});
        polygons.push_back({"random", pts});
    }

    for (const bool many : {false, true}) {
        SCOPED_TRACE(many ? "full colours" : "byte storage");
        Canvas canvas;
        Picture picture = Plain(270, 270, kWhite);
        if (many)  // more colours than the byte storage takes
            for (std::size_t i = 0; i < picture.pixels.size(); ++i)
                picture.pixels[i] = MakeColour(static_cast<int>(i % 251), static_cast<int>(i % 7), 1);
        canvas.SetPicture(picture);
        std::vector<Colour> expected = AllPixels(canvas);
        const int w = canvas.Width(), h = canvas.Height();
        for (const auto& [name, pts] : polygons) {
            SCOPED_TRACE(name);
            canvas.TakeDirty();
            canvas.InvertPolygon(pts.data(), static_cast<std::int32_t>(pts.size() / 2));
            const std::vector<std::int64_t> wide(pts.begin(), pts.end());
            int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < h; ++y) {
                    if (!Inside(wide, x, y)) continue;
                    expected[static_cast<std::size_t>(x) * h + y] ^= 0xFFFFFF;
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
            const std::vector<Colour> now = AllPixels(canvas);
            int wrong = 0;
            for (std::size_t i = 0; i < now.size(); ++i) wrong += now[i] != expected[i];
            EXPECT_EQ(wrong, 0);
            const DirtyRect d = canvas.TakeDirty();
            ASSERT_GE(x1, 0) << "a polygon with pixels inside";
            EXPECT_EQ(d.x0, x0);
            EXPECT_EQ(d.y0, y0);
            EXPECT_EQ(d.x1, x1);
            EXPECT_EQ(d.y1, y1);
        }
    }
}

TEST(CanvasTest, ChangesAreCollectedForTheView) {
    Canvas canvas;
    EXPECT_FALSE(canvas.TakeDirty().Empty());  // a cleared canvas is shown whole
    EXPECT_TRUE(canvas.TakeDirty().Empty());
    canvas.PSet(5, 6, kBlack);
    canvas.PSet(9, 2, kBlack);
    const DirtyRect d = canvas.TakeDirty();
    EXPECT_EQ(d.x0, 5);
    EXPECT_EQ(d.y0, 2);
    EXPECT_EQ(d.x1, 10);
    EXPECT_EQ(d.y1, 7);
    const std::int32_t square[] = {20, 20, 23, 20, 23, 22, 20, 22};
    canvas.InvertPolygon(square, 4);
    const DirtyRect e = canvas.TakeDirty();
    EXPECT_EQ(e.x0, 20);
    EXPECT_EQ(e.x1, 23);
    EXPECT_EQ(e.y0, 20);
    EXPECT_EQ(e.y1, 22);
}

}  // namespace
}  // namespace kirlo
