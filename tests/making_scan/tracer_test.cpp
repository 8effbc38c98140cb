// The contour tracer on small black shapes drawn on white: the vertices it records, what it
// inverts, and the walks that never come back.
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/making_scan/scan_session.h"
#include "tests/support/canvas_rows.h"

namespace kirlo::testing {
namespace {

// Traces the black region of `picture` from (x, y) into entry 1.
void TraceAt(RgnMake& w, const Picture& picture, int x, int y) {
    w.canvas.SetPicture(picture);
    EmptyRegionList(w);
    w.rgnCount = 1;
    w.regions.Resize(2);
    w.traceColor = kBlack;
    w.curX = static_cast<std::int16_t>(x);
    w.curY = static_cast<std::int16_t>(y);
    TraceOutline(w);
}

struct TraceCase {
    const char* name;
    std::vector<std::string> rows;  // drawn with their top-left pixel at (10, 20)
    int startX, startY;
    Vertices vertices;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class TraceOutlineCases : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceOutlineCases, RecordsTheCornersWhereTheOutlineTurns) {
    const TraceCase& c = GetParam();
    ScanSession s;
    TraceAt(s.w, Place(c.rows, 10, 20, 24, 30), c.startX, c.startY);

    ASSERT_EQ(s.w.rgnCount, 1);
    EXPECT_EQ(s.Entry(1), c.vertices);
    // The polygon handed to the inversion is the entry's vertex list.
    const auto n = s.w.regions.Size(1);
    ASSERT_GE(s.w.pts.size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(s.w.pts[2 * i], s.w.regions.X(1, i));
        EXPECT_EQ(s.w.pts[2 * i + 1], s.w.regions.Y(1, i));
    }
    // The walk rests on the start pixel.
    EXPECT_EQ(s.w.startX, c.startX);
    EXPECT_EQ(s.w.startY, c.startY);
    EXPECT_EQ(s.w.posX, c.startX);
    EXPECT_EQ(s.w.posY, c.startY);
    EXPECT_EQ(s.w.curX, c.startX);
    EXPECT_EQ(s.w.curY, c.startY);
}

// The shapes of the tracer's documented behaviour.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TraceOutlineCases,
    ::testing::Values(
        TraceCase{"Rectangle", {"####", "####", "####"}, 10, 22, {{10, 22}, {14, 23}, {14, 20}, {10, 20}}},
        TraceCase{"Square", {"##", "##"}, 10, 21, {{10, 21}, {12, 22}, {12, 20}, {10, 20}}},
        TraceCase{"VerticalBar", {"#", "#", "#", "#"}, 10, 23, {{10, 23}, {11, 24}, {11, 20}, {10, 20}}},
        TraceCase{"HorizontalBar", {"####"}, 10, 20, {{10, 20}, {14, 21}, {14, 20}}},
        TraceCase{"SinglePixel", {"#"}, 10, 20, {{10, 20}, {11, 21}, {11, 20}, {9, 20}, {9, 21}}},
        TraceCase{"L", {"#..", "#..", "#..", "###"}, 10, 23, {{10, 23}, {13, 24}, {13, 23}}},
        TraceCase{"MirroredL",
                  {"..#", "..#", "..#", "###"},
                  10,
                  23,
                  {{10, 23}, {13, 24}, {13, 20}, {12, 20}, {12, 23}}},
        TraceCase{"U", {"#.#", "#.#", "###"}, 10, 22, {{10, 22}, {13, 23}, {13, 20}, {12, 20}, {12, 22}}},
        TraceCase{"Arch",
                  {"###", "#.#", "#.#"},
                  10,
                  22,
                  {{10, 22}, {11, 23}, {11, 21}, {12, 21}, {12, 23}, {13, 23}, {13, 20}, {10, 20}}},
        TraceCase{"T",
                  {"###", ".#.", ".#."},
                  10,
                  20,
                  {{10, 20}, {11, 21}, {11, 23}, {12, 23}, {12, 21}, {13, 21}, {13, 20}}},
        TraceCase{"Plus",
                  {".#.", "###", ".#."},
                  10,
                  21,
                  {{10, 21},
                   {11, 22},
                   {11, 23},
                   {12, 23},
                   {12, 22},
                   {13, 22},
                   {13, 21},
                   {12, 21},
                   {12, 20},
                   {11, 20},
                   {11, 21}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every change of direction (prevDir -> dir, 1 up, 2 right, 3 down, 4 left) with the corners
// it appends. Together with the shapes above each of the twelve pairs occurs:
//   1->2 UpThenRight, Arch   1->3 UpThenBack       1->4 Square, Rectangle
//   2->1 UpThenBack, ...     2->3 Staircase, T     2->4 HorizontalBar, SinglePixel
//   3->1 DownThenBack, T     3->2 Staircase        3->4 MirroredL, U, Plus
//   4->1 Staircase, Plus     4->2 SinglePixel      4->3 Square, Arch
INSTANTIATE_TEST_SUITE_P(
    Turns, TraceOutlineCases,
    ::testing::Values(
        // 2->1 (x+1, y+1); 1->3 (x+1, y), (x, y).
        TraceCase{"UpThenBack", {"#", "#"}, 10, 21, {{10, 21}, {11, 22}, {11, 20}, {10, 20}}},
        // 2->3 (x, y+1); 3->1 (x, y+1), (x+1, y+1).
        TraceCase{"DownThenBack", {"#", "#"}, 10, 20, {{10, 20}, {10, 21}, {10, 22}, {11, 22}}},
        // 2->3 (x, y+1); 3->2 (x, y+1); 2->4 (x+1, y+1), (x+1, y); 4->1 (x+1, y).
        TraceCase{"Staircase", {"#.", "##"}, 10, 20, {{10, 20}, {10, 21}, {10, 22}, {12, 22}, {12, 21}, {11, 21}}},
        // 2->1; 1->2 (x+1, y+1); 2->4; 4->3 (x, y).
        TraceCase{"UpThenRight", {"##", "#."}, 10, 21, {{10, 21}, {11, 22}, {11, 21}, {12, 21}, {12, 20}, {10, 20}}},
        // A white start under a lone black pixel: up, and straight back into the start.
        TraceCase{"WhiteStartUnderALonePixel", {"#", "."}, 10, 21, {{10, 21}, {11, 22}, {11, 20}, {10, 20}}},
        // A white start whose only black neighbour is on its left (it arrives moving right):
        // back to the left, and back again into the start.
        TraceCase{"WhiteStartRightOfALonePixel", {"#."}, 11, 20, {{11, 20}, {12, 21}, {12, 20}, {10, 20}, {10, 21}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceOutline, InvertsThePolygonByPixelCentres) {
    ScanSession s;
    TraceAt(s.w, Place({"####", "####", "####"}, 10, 20, 24, 30), 10, 22);
    // Rows 20 and 21 turn whole; of row 22, left of the diagonal first edge, only the right
    // half. Nothing outside the rectangle changes.
    for (int y = 18; y < 25; ++y) {
        for (int x = 8; x < 16; ++x) {
            SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            const bool inRectangle = x >= 10 && x <= 13 && y >= 20 && y <= 22;
            const bool kept = y == 22 && (x == 10 || x == 11);
            EXPECT_EQ(s.w.canvas.Point(x, y), inRectangle && kept ? kBlack : kWhite);
        }
    }
}

TEST(StepAndSample, LooksOnePixelAheadAndMovesOnlyTheLookingPixel) {
    ScanSession s;
    s.w.canvas.SetPicture(Draw({".b.", "oyc", ".#."}));
    struct Step {
        std::int16_t direction;
        int x, y;
        Colour colour;
    };
    for (const Step& step : {Step{1, 1, 0, MakeColour(0, 0, 255)}, Step{2, 2, 1, MakeColour(0, 255, 255)},
                             Step{3, 1, 2, kBlack}, Step{4, 0, 1, MakeColour(255, 128, 0)}}) {
        SCOPED_TRACE(step.direction);
        s.w.posX = 1;
        s.w.posY = 1;
        Colour colour = 12345;
        StepAndSample(s.w, step.direction, colour);
        EXPECT_EQ(s.w.curX, step.x);
        EXPECT_EQ(s.w.curY, step.y);
        EXPECT_EQ(colour, step.colour);
        EXPECT_EQ(s.w.posX, 1);
        EXPECT_EQ(s.w.posY, 1);
    }
    // Off the canvas the colour is -1.
    s.w.posX = 0;
    s.w.posY = 0;
    Colour colour = 0;
    StepAndSample(s.w, 4, colour);
    EXPECT_EQ(colour, kOffCanvas);
    StepAndSample(s.w, 1, colour);
    EXPECT_EQ(colour, kOffCanvas);
}

TEST(TraceOutline, InvertsOutlinesOfMoreThanAThousandVertices) {
    // A comb of 300 one-pixel teeth on a base row; the walk goes round every tooth but the
    // first, which stands on the start pixel.
    constexpr int kTeeth = 300;
    const int width = 2 * kTeeth + 3;
    std::vector<std::string> rows(14, std::string(width, '.'));
    for (int t = 1; t <= kTeeth; ++t)
        for (int y = 2; y <= 10; ++y) rows[y][2 * t] = '#';
    for (int x = 2; x <= 2 * kTeeth; ++x) rows[11][x] = '#';
    ScanSession s;
    TraceAt(s.w, Draw(rows), 2, 11);

    const auto n = s.w.regions.Size(1);
    EXPECT_EQ(n, static_cast<std::size_t>(4 * kTeeth - 3));
    ASSERT_GE(s.w.pts.size(), 2 * n);
    EXPECT_EQ(s.w.pts[2 * n - 2], s.w.regions.X(1, n - 1));
    EXPECT_EQ(s.w.pts[2 * n - 1], s.w.regions.Y(1, n - 1));
    for (int t = 1; t <= kTeeth; ++t) {
        SCOPED_TRACE("tooth " + std::to_string(t));
        EXPECT_EQ(s.w.canvas.Point(2 * t, 5), t == 1 ? kBlack : kWhite);
    }
}

struct EdgeShape {
    const char* name;
    std::vector<std::string> rows;
    int startX, startY;  // within the rows
};

void PrintTo(const EdgeShape& c, std::ostream* os) { *os << c.name; }

class TraceAtTheCanvasEdges : public ::testing::TestWithParam<EdgeShape> {};

// Off the canvas reads as a colour that is never black, so a shape touching the canvas's
// edges or corners traces and inverts as it does in the middle of the canvas, shifted.
TEST_P(TraceAtTheCanvasEdges, GivesTheOutlineItHasInsideTheCanvas) {
    const EdgeShape& c = GetParam();
    const int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
    // Trace the shape drawn with its top-left pixel at (left, top) on a cleared canvas.
    auto traceAt = [&](ScanSession& s, int left, int top) {
        s.w.canvas.Clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (c.rows[y][x] == '#') s.w.canvas.PSet(left + x, top + y, kBlack);
        EmptyRegionList(s.w);
        s.w.rgnCount = 1;
        s.w.regions.Resize(2);
        s.w.traceColor = kBlack;
        s.w.curX = static_cast<std::int16_t>(left + c.startX);
        s.w.curY = static_cast<std::int16_t>(top + c.startY);
        TraceOutline(s.w);
    };
    ScanSession middle;
    traceAt(middle, 20, 30);
    ASSERT_EQ(middle.w.rgnCount, 1);
    const int right = Canvas::kAreaWidth - w, bottom = Canvas::kAreaHeight - h;
    for (const auto& [left, top] : {std::pair{0, 0}, std::pair{right, 0}, std::pair{0, bottom},
                                    std::pair{right, bottom}, std::pair{0, 100}, std::pair{100, bottom}}) {
        SCOPED_TRACE("at (" + std::to_string(left) + ", " + std::to_string(top) + ")");
        ScanSession edge;
        traceAt(edge, left, top);
        ASSERT_EQ(edge.w.rgnCount, 1);
        Vertices shifted;
        for (const auto& [x, y] : middle.Entry(1)) shifted.emplace_back(x - 20 + left, y - 30 + top);
        EXPECT_EQ(edge.Entry(1), shifted);
        EXPECT_EQ(edge.w.curX, left + c.startX);
        EXPECT_EQ(edge.w.curY, top + c.startY);
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x) {
                if (edge.w.canvas.Point(left + x, top + y) == kOffCanvas) continue;
                ASSERT_EQ(edge.w.canvas.Point(left + x, top + y), middle.w.canvas.Point(20 + x, 30 + y))
                    << "pixel " << x << ", " << y << " of the shape";
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TraceAtTheCanvasEdges,
    ::testing::Values(EdgeShape{"SinglePixel", {"#"}, 0, 0}, EdgeShape{"Plus", {".#.", "###", ".#."}, 0, 1},
                      EdgeShape{"Arch", {"###", "#.#", "#.#"}, 0, 2},
                      EdgeShape{"MirroredL", {"..#", "..#", "..#", "###"}, 0, 3},
                      EdgeShape{"FrameWithSpurs", {"#####.", "#...##", "#.#.#.", "#...#.", "#####."}, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndlessCase {
    const char* name;
    std::vector<std::string> rows;  // drawn at (0, 0)
    Colour traceColour;
    int startX, startY;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessWalks : public ::testing::TestWithParam<EndlessCase> {};

// A walk that circles pixels not joined to its start would never step into the start again:
// the trace gives up, its entry goes, the count goes back and the canvas stays as it was.
TEST_P(EndlessWalks, AreAbandonedLeavingTheCanvasAsItWas) {
    const EndlessCase& c = GetParam();
    ScanSession s;
    s.w.canvas.SetPicture(Draw(c.rows));
    const std::vector<Colour> before = AllPixels(s.w.canvas);
    s.w.rgnCount = 1;
    s.w.regions.Resize(2);
    s.w.traceColor = c.traceColour;
    s.w.curX = static_cast<std::int16_t>(c.startX);
    s.w.curY = static_cast<std::int16_t>(c.startY);
    TraceOutline(s.w);

    EXPECT_EQ(s.w.rgnCount, 0);
    EXPECT_EQ(s.w.regions.Entries(), 1u);
    EXPECT_EQ(AllPixels(s.w.canvas), before);
    EXPECT_EQ(s.w.curX, c.startX);
    EXPECT_EQ(s.w.curY, c.startY);
    EXPECT_EQ(s.w.posX, c.startX);
    EXPECT_EQ(s.w.posY, c.startY);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, EndlessWalks,
    ::testing::Values(
        // A start without the trace colour, whose left neighbour touches a black pixel above.
        EndlessCase{"LoneNeighbourAbove", {"......", "..#...", "......", "......"}, kBlack, 3, 2},
        // The same with a larger block to circle on the left.
        EndlessCase{"BlockOnTheLeft",
                    {"..........", ".#####....", ".#####....", ".#####....", ".#####....", ".........."},
                    kBlack,
                    7,
                    3},
        // A red ring pixel under a white pocket: the walk climbs into the pocket and circles it.
        EndlessCase{"PocketAboveTheStart", {"#...#", "#...#", "#...#", "rrrrr", "#####"}, kWhite, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The same for a walk that circles a long outline before it comes round: a bar with 1200
// teeth on top, its bottom-right corner touching the start diagonally, thousands of corners
// recorded before the walk is given up. The list keeps the entries it had, whether entry
// rgnCount was there before or not.
TEST(TraceOutline, AbandonsALongWalkLeavingTheListAsItWas) {
    const int width = 2405, height = 7, end = 2400;
    Picture picture = Plain(width, height, kWhite);
    auto black = [&](int x, int y) { picture.pixels[static_cast<std::size_t>(y) * width + x] = kBlack; };
    for (int x = 1; x <= end; ++x) {
        black(x, 2);
        black(x, 3);
        if (x % 2 == 0 && x < end) black(x, 1);
    }
    black(end + 1, 4);  // the start: black, no black neighbour; on its left the bar's corner above
    struct Setup {
        const char* name;
        std::size_t entries;  // of the list before the trace
        std::int16_t count;   // rgnCount
    };
    for (const Setup setup :
         {Setup{"entry made beforehand", 2, 1}, Setup{"no entry yet", 1, 1}, Setup{"entries missing below it", 2, 4}}) {
        SCOPED_TRACE(setup.name);
        ScanSession s;
        s.w.canvas.SetPicture(picture);
        const std::vector<Colour> before = AllPixels(s.w.canvas);
        s.w.regions.Resize(setup.entries);
        s.w.regions.Append(setup.entries - 1, 7, 8);
        const RegionList list = s.w.regions;
        s.w.rgnCount = setup.count;
        s.w.traceColor = kBlack;
        s.w.curX = end + 1;
        s.w.curY = 4;
        TraceOutline(s.w);

        EXPECT_EQ(s.w.rgnCount, setup.count - 1);
        if (setup.entries > static_cast<std::size_t>(setup.count)) {
            // The trace's own entry goes.
            RegionList expected = list;
            expected.Erase(static_cast<std::size_t>(setup.count));
            EXPECT_EQ(s.w.regions, expected);
        } else {
            EXPECT_EQ(s.w.regions, list);
        }
        EXPECT_EQ(AllPixels(s.w.canvas), before);
        EXPECT_EQ(s.w.curX, end + 1);
        EXPECT_EQ(s.w.curY, 4);
    }
}

// The walk by its plain rule, on Point, every state it passes kept: whether it steps into the
// start again before any state recurs, and the corners it records on the way (where the
// direction changes, as the cases above show them).
struct PlainWalk {
    bool closes = false;
    Vertices vertices;
};
PlainWalk WalkPlainly(const Canvas& canvas, Colour colour, int sx, int sy) {
    static constexpr int kDx[5] = {0, 0, 1, 0, -1}, kDy[5] = {0, -1, 0, 1, 0};
    // The corners a change from one direction to another appends, from the pixel's top-left.
    struct Corners {
        int count, dx0, dy0, dx1, dy1;
    };
    static constexpr Corners kCorners[5][5] = {
        {},
        {{}, {}, {1, 1, 1, 0, 0}, {2, 1, 0, 0, 0}, {1, 1, 0, 0, 0}},
        {{}, {1, 1, 1, 0, 0}, {}, {1, 0, 1, 0, 0}, {2, 1, 1, 1, 0}},
        {{}, {2, 0, 1, 1, 1}, {1, 0, 1, 0, 0}, {}, {1, 0, 0, 0, 0}},
        {{}, {1, 1, 0, 0, 0}, {2, 0, 0, 0, 1}, {1, 0, 0, 0, 0}, {}},
    };
    PlainWalk walk;
    walk.vertices.push_back({sx, sy});
    std::set<std::tuple<int, int, int>> seen;
    int x = sx, y = sy, dir = 2;
    for (;;) {
        const int right = dir == 4 ? 1 : dir + 1, left = dir == 1 ? 4 : dir - 1;
        const int back = left == 1 ? 4 : left - 1;
        auto has = [&](int d) { return canvas.Point(x + kDx[d], y + kDy[d]) == colour; };
        const int next = has(right) ? right : has(dir) ? dir : has(left) ? left : back;
        if (next != dir) {
            const Corners& c = kCorners[dir][next];
            walk.vertices.push_back({x + c.dx0, y + c.dy0});
            if (c.count == 2) walk.vertices.push_back({x + c.dx1, y + c.dy1});
        }
        dir = next;
        x += kDx[dir];
        y += kDy[dir];
        if (x == sx && y == sy) {
            walk.closes = true;
            return walk;
        }
        if (!seen.insert({x, y, dir}).second) return walk;
    }
}

// Starts of every colour on random pictures of mostly vertical or mostly horizontal strokes
// (long straight walks), with starts inside them as well as at their ends, the buffer's top and left
// edges included: the tracer keeps exactly the walks that the plain rule closes, with the
// plain rule's corners, and inverts only for those.
TEST(TraceOutline, ClosesExactlyTheWalksThatThePlainRuleCloses) {
    std::mt19937 gen(7);
    const Colour colours[] = {kBlack, kWhite, kRed};
    int closedFromOtherColours = 0, abandoned = 0, closedInside = 0, closedInsideARow = 0;
    for (int round = 0; round < 800; ++round) {
        // Vertical strokes, or horizontal ones every other time.
        const bool across = round % 4 >= 2;
        const int width = std::uniform_int_distribution<int>(1, across && round % 2 ? 60 : 9)(gen);
        const int height = std::uniform_int_distribution<int>(1, !across && round % 2 ? 60 : 9)(gen);
        std::vector<std::string> rows(static_cast<std::size_t>(height),
                                      std::string(static_cast<std::size_t>(width), '.'));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool repeat = (across ? x > 0 : y > 0) && std::bernoulli_distribution(0.85)(gen);
                rows[y][x] = repeat ? (across ? rows[y][x - 1] : rows[y - 1][x])
                                    : ".#r"[std::uniform_int_distribution<int>(0, 2)(gen)];
            }
        ScanSession s;
        s.w.canvas.SetPicture(Draw(rows));
        const Colour colour = colours[round % 3];
        // On the picture or next to it (the buffer's grey around it closes every walk at once).
        const int sx = std::uniform_int_distribution<int>(0, width)(gen);
        const int sy = std::uniform_int_distribution<int>(0, height)(gen);
        const PlainWalk plain = WalkPlainly(s.w.canvas, colour, sx, sy);
        const bool onColour = s.w.canvas.Point(sx, sy) == colour;
        if (plain.closes && !onColour) ++closedFromOtherColours;
        if (plain.closes && onColour && s.w.canvas.Point(sx, sy + 1) == colour) ++closedInside;
        if (plain.closes && onColour && s.w.canvas.Point(sx - 1, sy) == colour &&
            s.w.canvas.Point(sx + 1, sy) == colour)
            ++closedInsideARow;
        if (!plain.closes) ++abandoned;
        const std::vector<Colour> before = AllPixels(s.w.canvas);

        s.w.rgnCount = 1;
        s.w.regions.Resize(2);
        s.w.traceColor = colour;
        s.w.curX = static_cast<std::int16_t>(sx);
        s.w.curY = static_cast<std::int16_t>(sy);
        TraceOutline(s.w);
        SCOPED_TRACE(::testing::Message() << "round " << round << " start " << sx << "," << sy);
        EXPECT_EQ(s.w.curX, sx);
        EXPECT_EQ(s.w.curY, sy);
        if (!plain.closes) {
            EXPECT_EQ(s.w.rgnCount, 0);
            EXPECT_EQ(AllPixels(s.w.canvas), before);
            continue;
        }
        ASSERT_EQ(s.w.rgnCount, 1);
        EXPECT_EQ(s.Entry(1), plain.vertices);
    }
    // The table reaches both ends of a start off the walked colour, starts with the colour
    // below them, and endless walks.
    EXPECT_GT(closedFromOtherColours, 5);
    EXPECT_GT(closedInside, 5);
    EXPECT_GT(closedInsideARow, 5);
    EXPECT_GT(abandoned, 20);
}

// While a scan runs, a start whose walk was just abandoned is given up at once when it comes
// again: only for the same trace colour, and only while nothing has been inverted since
// (inversions are the only changes a scan makes to the canvas).
TEST(TraceOutline, GivesUpAnAbandonedStartAgainOnlyForItsColourAndUntilAnInversion) {
    auto session = [] {
        auto s = std::make_unique<ScanSession>();
        s->w.making.scan.active = true;
        s->w.canvas.SetPicture(Draw({"#...#", "#...#", "#...#", "rrrrr", "#####"}));
        return s;
    };
    auto trace = [](RgnMake& w, Colour colour) {
        w.rgnCount = 1;
        w.regions.Resize(0);
        w.regions.Resize(2);
        w.traceColor = colour;
        w.curX = 1;
        w.curY = 3;
        TraceOutline(w);
        return w.rgnCount == 1;
    };
    {
        auto s = session();
        EXPECT_FALSE(trace(s->w, kWhite));  // the red start under the white pocket
        EXPECT_FALSE(trace(s->w, kWhite));
        // The red row is a region of its own, whatever was abandoned in white there.
        EXPECT_TRUE(trace(s->w, kRed));
    }
    {
        auto s = session();
        EXPECT_FALSE(trace(s->w, kWhite));
        // The start turns white, joined to the pocket, as an inversion could make it.
        s->w.canvas.PSet(1, 3, kWhite);
        ++s->w.making.scan.inversions;
        EXPECT_TRUE(trace(s->w, kWhite));
        EXPECT_EQ(s->Entry(1).size(), 6u);
    }
}

}  // namespace
}  // namespace kirlo::testing
