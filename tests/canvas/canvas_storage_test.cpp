// The two ways the buffer keeps its pixels (a byte per pixel over a small palette while few
// colours are in use, a full colour per pixel otherwise) read and change alike: pictures of
// many colours, more new colours than the palette takes, inversions of every colour, fills
// of a new colour, and seeded runs of every operation on both storages side by side.
#include "canvas/canvas.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/canvas_rows.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

using testing::AllPixels;
using testing::Plain;

// A picture whose pixel (x, y) is colour(x, y).
template <class F>
Picture Make(int w, int h, F colour) {
    Picture p = Plain(w, h, kWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels[static_cast<std::size_t>(y) * w + x] = colour(x, y);
    return p;
}

// Writes more distinct colours into pixel (0, 0) than any palette of the byte storage holds,
// and puts its colour back: the canvas then keeps full colours, every pixel as before.
void ForceFullColours(Canvas& canvas) {
    const Colour old = canvas.Point(0, 0);
    for (int i = 0; i < 300; ++i) canvas.PSet(0, 0, MakeColour(i % 256, i / 256, 77));
    canvas.PSet(0, 0, old);
}

TEST(CanvasStorageTest, PicturesOfAnyNumberOfColoursReadBackExactly) {
    struct Case {
        const char* name;
        int w, h;
        int colours;  // distinct colours in the picture
    };
    const Case cases[] = {
        {"one colour", 20, 10, 1},       {"two colours", 400, 350, 2},   {"a hundred", 50, 40, 100},
        {"the most pairs", 64, 64, 126}, {"one past them", 64, 64, 127}, {"a photo", 300, 200, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Make(c.w, c.h, [&](int x, int y) {
            const int k = (x * 7 + y * 13) % c.colours;
            return MakeColour(k % 256, (k / 256) % 256, 3);
        });
        Canvas canvas;
        canvas.SetPicture(picture);
        int wrong = 0;
        for (int x = 0; x < canvas.Width(); ++x)
            for (int y = 0; y < canvas.Height(); ++y) {
                const Colour expected = x < c.w && y < c.h ? picture.At(x, y) : kGrey;
                wrong += canvas.Point(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(canvas.Point(-1, 0), kOffCanvas);
        EXPECT_EQ(canvas.Point(canvas.Width(), 0), kOffCanvas);
    }
}

// Runs of one colour a few pixels either side of sixteen long, starting anywhere in a row,
// and a palette that overflows only after the first band of sixteen rows, or in its last row,
// or never: every pixel reads back, beside the grey margin, in the storage the colours need.
TEST(CanvasStorageTest, RunsAndLateNewColoursReadBackExactly) {
    struct Case {
        const char* name;
        int w, h;
        int run;          // pixels of one colour in a row before the next colour
        int manyFromRow;  // from this row on, a new colour on every pixel; -1: never
        bool indexed;     // the storage the picture needs
    };
    const Case cases[] = {
        {"runs of 15", 97, 40, 15, -1, true},
        {"runs of 16", 96, 40, 16, -1, true},
        {"runs of 17", 401, 37, 17, -1, true},
        {"runs of 31", 390, 350, 31, -1, true},
        {"one long run a row", 50, 20, 1000, -1, true},
        {"runs of 1", 35, 18, 1, -1, true},
        {"many colours at row 0", 64, 40, 16, 0, false},
        {"many colours at row 15", 64, 40, 16, 15, false},
        {"many colours at row 16", 70, 40, 16, 16, false},
        {"many colours at row 33", 400, 340, 16, 33, false},
        {"many colours in the last row", 200, 17, 16, 16, false},
        {"two colours by turns", 77, 33, 1, -1, true},
        {"two colours in runs of 3", 64, 20, 3, -1, true},
        {"three colours by turns", 48, 20, 1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Make(c.w, c.h, [&](int x, int y) {
            if (c.manyFromRow >= 0 && y >= c.manyFromRow) return MakeColour(x % 256, y % 256, 200);
            // The runs shift by a few pixels from row to row, so they start at every column; two
            // or three colours take turns, or five.
            const int kinds = std::string_view(c.name).starts_with("two")     ? 2
                              : std::string_view(c.name).starts_with("three") ? 3
                                                                              : 5;
            const int k = ((x + 3 * y) / c.run) % kinds;
            return k == 0 ? kBlack : MakeColour(40 * k, 255 - 40 * k, 7);
        });
        Canvas canvas;
        canvas.SetPicture(picture);
        EXPECT_EQ(canvas.Indexed(), c.indexed);
        int wrong = 0;
        for (int x = 0; x < canvas.Width(); ++x)
            for (int y = 0; y < canvas.Height(); ++y) {
                const Colour expected = x < c.w && y < c.h ? picture.At(x, y) : kGrey;
                wrong += canvas.Point(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CanvasStorageTest, NewColoursBeyondThePaletteKeepEveryPixel) {
    // Each write brings a colour not seen before, with its complement unseen too; every
    // earlier pixel must keep its colour through the switch to full colours.
    for (const bool invertFirst : {false, true}) {
        SCOPED_TRACE(invertFirst);
        Canvas canvas;
        canvas.SetPicture(Plain(40, 30, kWhite));
        if (invertFirst) {
            const std::int32_t square[] = {0, 0, 20, 0, 20, 15, 0, 15};
            canvas.InvertPolygon(square, 4);
        }
        std::vector<Colour> expected = AllPixels(canvas);
        const int h = canvas.Height();
        for (int i = 0; i < 400; ++i) {
            const int x = i % 40, y = i / 40;
            const Colour c = MakeColour(i % 256, 1 + i / 256, 9);
            canvas.PSet(x, y, c);
            expected[static_cast<std::size_t>(x) * h + y] = c;
            ASSERT_EQ(canvas.Point(x, y), c);
            // The whole buffer around the switch (the palette fills after some 125 new
            // colours) and now and then elsewhere.
            if ((i >= 115 && i <= 135) || i % 50 == 0 || i == 399) {
                ASSERT_EQ(AllPixels(canvas), expected) << "after write " << i;
            }
        }
    }
}

TEST(CanvasStorageTest, ValuesOutsideTheColoursReadBackToo) {
    const Colour values[] = {-1, 0x7F000000, static_cast<Colour>(0x80000000u), 0x01FFFFFF, kBlack};
    Canvas canvas;
    canvas.SetPicture(Plain(8, 8, kWhite));
    for (int i = 0; i < 5; ++i) canvas.PSet(i, 1, values[i]);
    const std::int32_t all[] = {0, 0, 8, 0, 8, 8, 0, 8};
    canvas.InvertPolygon(all, 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(canvas.Point(i, 1), values[i] ^ 0xFFFFFF) << i;
    canvas.InvertPolygon(all, 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(canvas.Point(i, 1), values[i]) << i;
}

TEST(CanvasStorageTest, InversionComplementsEveryColourInBothStorages) {
    // Small and large polygons (the two ways of inverting), over pictures of few and of many
    // colours.
    const std::vector<std::int32_t> polygons[] = {
        {1, 1, 30, 1, 30, 25, 1, 25},
        {0, 0, 200, 0, 200, 150, 0, 150},
        {5, 3, 190, 40, 60, 149, 2, 120},
        // Past the last rows and the last column of the buffer (386 x 336 here).
        {356, 299, 391, 299, 391, 345, 356, 345},
        {380, 320, 400, 330, 370, 340},
    };
    for (const int colours : {3, 125, 5000}) {
        for (const auto& poly : polygons) {
            SCOPED_TRACE(colours);
            const Picture picture = Make(200, 150, [&](int x, int y) {
                const int k = (x * 31 + y * 17) % colours;
                return MakeColour(k % 256, k / 256, 200);
            });
            Canvas canvas;
            canvas.SetPicture(picture);
            Canvas reference;
            reference.SetPicture(picture);
            ForceFullColours(reference);
            ASSERT_FALSE(reference.Indexed());
            canvas.InvertPolygon(poly.data(), static_cast<std::int32_t>(poly.size() / 2));
            reference.InvertPolygon(poly.data(), static_cast<std::int32_t>(poly.size() / 2));
            EXPECT_EQ(AllPixels(canvas), AllPixels(reference));
            // Twice is the picture again.
            canvas.InvertPolygon(poly.data(), static_cast<std::int32_t>(poly.size() / 2));
            Canvas original;
            original.SetPicture(picture);
            EXPECT_EQ(AllPixels(canvas), AllPixels(original));
        }
    }
}

TEST(CanvasStorageTest, FillOfANewColourAndOfAColourAlreadyThere) {
    struct Case {
        const char* name;
        std::int16_t red;
        Colour inside;  // the colour of some pixels of the area filled
    };
    const Case cases[] = {
        {"new colour", 77, kWhite},
        {"colour already inside", 255, kRed},
        {"black fill", 0, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Make(60, 50, [&](int x, int y) {
            if (x == 30 || (y == 20 && x < 30)) return kBlack;
            return (x + y) % 5 == 0 ? c.inside : kWhite;
        });
        Canvas canvas;
        canvas.SetPicture(picture);
        Canvas reference;
        reference.SetPicture(picture);
        ForceFullColours(reference);
        canvas.PaintArea(c.red, 3, 3);
        reference.PaintArea(c.red, 3, 3);
        EXPECT_EQ(AllPixels(canvas), AllPixels(reference));
        EXPECT_EQ(canvas.Point(3, 3), c.red == 0 ? kBlack : MakeColour(c.red, 0, 0));
        EXPECT_EQ(canvas.Point(40, 40), picture.At(40, 40));  // beyond the black wall
    }
}

TEST(CanvasStorageTest, FillAfterThePaletteFilledUp) {
    // The fill colour is the one that finds no room: the canvas switches during the fill.
    Canvas canvas;
    canvas.SetPicture(
        Make(40, 40, [](int x, int y) { return x == 0 || y == 0 || x == 39 || y == 39 || x == 20 ? kBlack : kWhite; }));
    // White and black (each the other's complement) take one pair, the grey another; 125
    // more fill the palette's 127 pairs, so the fill colour finds no room.
    for (int i = 0; i < 125; ++i) canvas.PSet(25 + i % 10, 30 + i / 10 % 5, MakeColour(1, 2, 3 + i));
    ASSERT_TRUE(canvas.Indexed());
    std::vector<Colour> expected = AllPixels(canvas);
    const int h = canvas.Height();
    for (int x = 1; x < 20; ++x)
        for (int y = 1; y < 39; ++y) expected[static_cast<std::size_t>(x) * h + y] = MakeColour(9, 0, 0);
    canvas.PaintArea(9, 1, 1);
    EXPECT_FALSE(canvas.Indexed());
    EXPECT_EQ(AllPixels(canvas), expected);
}

TEST(CanvasStorageTest, EveryOperationAgreesOnBothStorages) {
    // Seeded runs of writes, outlines, recolourings, fills and inversions on one picture kept
    // both ways; what is read and what is reported changed must agree after each step.
    std::mt19937 gen(23);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const int w = 20 + static_cast<int>(gen() % 90), h = 20 + static_cast<int>(gen() % 90);
        const int colours = 1 + static_cast<int>(gen() % 6);
        const Colour inks[] = {kBlack, kWhite, kRed, kGrey, MakeColour(0, 0, 255), MakeColour(10, 200, 30)};
        std::vector<Colour> source(static_cast<std::size_t>(w) * h);
        for (Colour& c : source) c = inks[gen() % colours];
        const Picture picture = Make(w, h, [&](int x, int y) { return source[static_cast<std::size_t>(y) * w + x]; });
        Canvas a, b;
        a.SetPicture(picture);
        b.SetPicture(picture);
        ForceFullColours(b);
        ASSERT_FALSE(b.Indexed());
        a.TakeDirty();
        b.TakeDirty();
        auto coord = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n + 20)) - 10; };
        for (int step = 0; step < 25; ++step) {
            SCOPED_TRACE(step);
            const int op = static_cast<int>(gen() % 6);
            const int x0 = coord(w), y0 = coord(h), x1 = coord(w), y1 = coord(h);
            const Colour c = gen() % 4 == 0 ? MakeColour(static_cast<int>(gen() % 256), 5, 6) : inks[gen() % 6];
            switch (op) {
            case 0:
                a.PSet(x0, y0, c);
                b.PSet(x0, y0, c);
                break;
            case 1:
                a.Box(x0, y0, x1, y1, c);
                b.Box(x0, y0, x1, y1, c);
                break;
            case 2:
                a.BlackenAllBut(x0, y0, x1, y1, c);
                b.BlackenAllBut(x0, y0, x1, y1, c);
                break;
            case 3: {
                const auto red = static_cast<std::int16_t>(gen() % 3 == 0 ? 255 : gen() % 256);
                a.PaintArea(red, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0));
                b.PaintArea(red, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0));
                break;
            }
            default: {
                std::vector<std::int32_t> pts;
                const int n = 3 + static_cast<int>(gen() % 6);
                for (int k = 0; k < n; ++k) {
                    pts.push_back(coord(op == 4 ? w : 40));
                    pts.push_back(coord(op == 4 ? h : 40));
                }
                a.InvertPolygon(pts.data(), n);
                b.InvertPolygon(pts.data(), n);
                break;
            }
            }
            ASSERT_EQ(AllPixels(a), AllPixels(b));
            const DirtyRect da = a.TakeDirty(), db = b.TakeDirty();
            ASSERT_EQ(da.Empty(), db.Empty());
            if (!da.Empty()) {
                ASSERT_EQ(da.x0, db.x0);
                ASSERT_EQ(da.y0, db.y0);
                ASSERT_EQ(da.x1, db.x1);
                ASSERT_EQ(da.y1, db.y1);
            }
        }
    }
}

TEST(CanvasStorageTest, LargeInversionsAgreeOnBothStoragesThroughEveryRead) {
    // Polygons large enough for the complement plane of the byte storage, nested and
    // overlapping, slanted and axis-parallel, between other operations that settle the plane
    // again; the byte storage read through Point, the stored bytes with the plane beside them
    // and the stored bytes of a settled column must agree with the full colours after each step.
    std::mt19937 gen(41);
    int planes = 0;  // steps that left the plane in use
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        const int w = 300 + static_cast<int>(gen() % 200), h = 300 + static_cast<int>(gen() % 200);
        const Colour inks[] = {kBlack, kWhite, kRed, MakeColour(10, 200, 30)};
        const Picture picture = Make(w, h, [&](int x, int y) { return inks[(x / 7 + y / 5 + x * y % 3) % 4]; });
        Canvas a, b;
        a.SetPicture(picture);
        b.SetPicture(picture);
        ForceFullColours(b);
        ASSERT_TRUE(a.Indexed());
        auto coord = [&](int n) { return static_cast<std::int32_t>(gen() % static_cast<unsigned>(n + 40)) - 20; };
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE(step);
            const int op = static_cast<int>(gen() % 8);
            if (op == 0) {
                const int x = coord(w), y = coord(h);
                a.PSet(x, y, kBlack);
                b.PSet(x, y, kBlack);
            } else if (op == 1) {
                const auto x = static_cast<std::int16_t>(coord(w)), y = static_cast<std::int16_t>(coord(h));
                a.PaintArea(255, x, y);
                b.PaintArea(255, x, y);
            } else {
                std::vector<std::int32_t> pts;
                const int n = 3 + static_cast<int>(gen() % 40);
                const bool square = op % 2 == 0;
                for (int k = 0; k < n; ++k) {
                    const std::int32_t x = coord(w), y = coord(h);
                    if (square && k > 0) {
                        // Alternately horizontal and vertical edges, closing on the first row.
                        pts.push_back(k % 2 ? x : pts[pts.size() - 2]);
                        pts.push_back(k % 2 ? pts[pts.size() - 2] : y);
                    } else {
                        pts.push_back(x);
                        pts.push_back(y);
                    }
                }
                if (square && n % 2 == 1) pts.back() = pts[1];
                a.InvertPolygon(pts.data(), static_cast<std::int32_t>(pts.size() / 2));
                b.InvertPolygon(pts.data(), static_cast<std::int32_t>(pts.size() / 2));
            }
            ASSERT_EQ(AllPixels(a), AllPixels(b));
            planes += a.ComplementColumn(0) != nullptr;
            // The stored bytes with the plane beside them, and then of columns settled one by one.
            int wrong = 0;
            for (int x = 0; x < a.Width(); ++x) {
                const std::uint8_t* stored = a.StoredIndexColumn(x);
                const std::uint64_t* plane = a.ComplementColumn(x);
                for (int y = 0; y < a.Height(); ++y) {
                    const int bit = plane ? static_cast<int>((plane[y / 64] >> (y % 64)) & 1) : 0;
                    if ((stored[y] ^ bit) != a.IndexOf(b.Point(x, y))) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
            for (int x = 0; x < a.Width(); x += 37) {
                a.SettleRows(x, 0, a.Height());
                const std::uint8_t* column = a.StoredIndexColumn(x);
                for (int y = 0; y < a.Height(); ++y)
                    if (column[y] != a.IndexOf(b.Point(x, y))) ++wrong;
            }
            EXPECT_EQ(wrong, 0);
            ASSERT_EQ(AllPixels(a), AllPixels(b));
        }
        a.Settle();
        EXPECT_EQ(a.ComplementColumn(0), nullptr);
        EXPECT_EQ(AllPixels(a), AllPixels(b));
    }
    EXPECT_GT(planes, 20);
}

TEST(CanvasStorageTest, BlackeningFullColoursIntoTheByteStorage) {
    // A picture of many colours blackened but for one colour: where the pixels left outside
    // the rectangle have few colours, the canvas comes out a byte a pixel; where they have
    // too many, it keeps full colours. Either way every pixel and the changed area are what
    // the full colours give.
    const Picture picture = Make(300, 200, [](int x, int y) {
        return (x + 2 * y) % 5 == 0 ? kWhite : MakeColour(x % 256, y % 256, (x * 3 + y) % 256);
    });
    const struct {
        int x0, y0, x1, y1;
        bool bytes;
    } cases[] = {
        {0, 0, 299, 199, true},    // the whole picture: white, black and the grey beyond
        {-5, -5, 400, 400, true},  // clipped to the buffer
        {1, 1, 300, 200, false},   // the top row and left column keep their many colours
        {0, 0, 299, 180, false},   // so do the rows below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << ", " << c.y0 << ", " << c.x1 << ", " << c.y1);
        Canvas canvas, reference;
        canvas.SetPicture(picture);
        ASSERT_FALSE(canvas.Indexed());
        canvas.TakeDirty();
        std::vector<Colour> expected = AllPixels(canvas);
        const int h = canvas.Height();
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
        for (int x = std::max(c.x0, 0); x <= std::min(c.x1, canvas.Width() - 1); ++x)
            for (int y = std::max(c.y0, 0); y <= std::min(c.y1, h - 1); ++y) {
                Colour& p = expected[static_cast<std::size_t>(x) * h + y];
                if (p == kWhite) continue;
                p = kBlack;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        canvas.BlackenAllBut(c.x0, c.y0, c.x1, c.y1, kWhite);
        EXPECT_EQ(canvas.Indexed(), c.bytes);
        EXPECT_EQ(AllPixels(canvas), expected);
        const DirtyRect d = canvas.TakeDirty();
        EXPECT_EQ(d.x0, x0);
        EXPECT_EQ(d.y0, y0);
        EXPECT_EQ(d.x1, x1);
        EXPECT_EQ(d.y1, y1);
        // And the byte storage goes on like any other: an inversion and a fill.
        const std::int32_t pts[] = {10, 10, 250, 20, 120, 190};
        canvas.InvertPolygon(pts, 3);
        canvas.PaintArea(255, 0, 0);
        Canvas full;
        full.SetPicture(picture);
        ForceFullColours(full);
        full.BlackenAllBut(1, 1, 0, 0, kWhite);  // an empty rectangle: nothing
        for (int x = 0; x < full.Width(); ++x)
            for (int y = 0; y < h; ++y) full.PSet(x, y, expected[static_cast<std::size_t>(x) * h + y]);
        ForceFullColours(full);
        ASSERT_FALSE(full.Indexed());
        full.InvertPolygon(pts, 3);
        full.PaintArea(255, 0, 0);
        EXPECT_EQ(AllPixels(canvas), AllPixels(full));
    }
}

// A picture loaded band by band, in any order and any band sizes, is the picture SetPicture
// gives, in both storages: few colours, many colours, many only from some band on, values
// outside the colours. Then the pattern check's steps agree on it whether the full colours
// are still kept row by row as they came or already in columns: a pixel written inside and
// outside the picture, the black ring, the blackening with its changed area, and the fill.
TEST(CanvasStorageTest, PicturesLoadedBandByBandAgreeWithSetPicture) {
    std::mt19937 gen(7);
    const struct {
        const char* name;
        Picture picture;
    } pictures[] = {
        {"two inks", Make(37, 50, [](int x, int y) { return (x * x + y) % 7 < 3 ? kBlack : kWhite; })},
        {"many colours", Make(45, 40, [](int x, int y) { return MakeColour(x * 5, y * 6, (x + y) % 3); })},
        {"many from row 35 on",
         Make(33, 60, [](int x, int y) { return y < 35 ? (x % 3 ? kWhite : kRed) : MakeColour(x, y, 9); })},
        {"values above the colours",
         Make(20, 17,
              [](int x, int y) { return (x + y) % 2 ? kWhite : static_cast<Colour>(0x7F000000 | (x * 999 + y)); })},
        {"one row", Make(500, 1, [](int x, int) { return MakeColour(x % 256, 1, 2); })},
        {"one column", Make(1, 300, [](int, int y) { return y % 2 ? kBlack : kWhite; })},
        {"larger than the area",
         Make(400, 350, [](int x, int y) { return (x / 9 + y / 7) % 3 ? kWhite : MakeColour(x % 256, y % 256, 5); })},
    };
    for (const auto& [name, picture] : pictures) {
        for (int plan = 0; plan < 4; ++plan) {
            SCOPED_TRACE(::testing::Message() << name << ", plan " << plan);
            const int w = picture.width, h = picture.height;
            // Bands: the whole picture; 16 rows top-down; 16 rows bottom-up; random sizes in a
            // random order.
            std::vector<std::pair<int, int>> bands;
            for (int y = 0; y < h;) {
                const int n = plan == 0 ? h : plan < 3 ? 16 : 1 + static_cast<int>(gen() % 40);
                bands.emplace_back(y, std::min(n, h - y));
                y += bands.back().second;
            }
            if (plan == 2) std::reverse(bands.begin(), bands.end());
            if (plan == 3) std::shuffle(bands.begin(), bands.end(), gen);
            Canvas banded, reference;
            banded.BeginPicture(w, h);
            for (const auto& [y0, n] : bands)
                banded.PictureRows(y0, n, picture.pixels.data() + static_cast<std::size_t>(y0) * w);
            banded.EndPicture();
            reference.SetPicture(picture);
            ASSERT_EQ(banded.Width(), reference.Width());
            ASSERT_EQ(banded.Height(), reference.Height());
            EXPECT_EQ(banded.Indexed(), reference.Indexed());
            ASSERT_EQ(AllPixels(banded), AllPixels(reference));
            EXPECT_EQ(banded.TakeDirty().x1, reference.TakeDirty().x1);

            // The check's steps, the reference's full colours put into columns first.
            if (!reference.Indexed()) reference.Column(0);
            for (Canvas* c : {&banded, &reference}) {
                c->PSet(w / 2, h / 2, kRed);
                c->PSet(w + 1, 0, kRed);  // off the picture, on the buffer
                c->Box(0, 0, w - 1, h - 1, kBlack);
            }
            ASSERT_EQ(AllPixels(banded), AllPixels(reference));
            const Colour keep =
                picture.pixels[std::min<std::size_t>(picture.pixels.size() - 1, static_cast<std::size_t>(w) + 1)];
            for (Canvas* c : {&banded, &reference}) {
                c->TakeDirty();
                c->BlackenAllBut(1, 1, w, h, keep);
            }
            EXPECT_EQ(banded.Indexed(), reference.Indexed());
            ASSERT_EQ(AllPixels(banded), AllPixels(reference));
            const DirtyRect a = banded.TakeDirty(), b = reference.TakeDirty();
            EXPECT_EQ(a.x0, b.x0);
            EXPECT_EQ(a.y0, b.y0);
            EXPECT_EQ(a.x1, b.x1);
            EXPECT_EQ(a.y1, b.y1);
            for (Canvas* c : {&banded, &reference}) {
                c->PaintArea(255, 1, 1);
                c->Box(0, 0, w - 1, h - 1, kRed);
            }
            EXPECT_EQ(AllPixels(banded), AllPixels(reference));
        }
    }
}

// Full colours kept row by row as they came go into columns for whatever needs them there,
// every pixel unchanged: a column read, an inversion, a fill, a pixel off the picture, and a
// blackening whose pixels left outside have too many colours for the byte storage.
TEST(CanvasStorageTest, RowsOfFullColoursGoIntoColumnsWhenNeeded) {
    const Picture picture = Make(70, 50, [](int x, int y) { return (x + y) % 4 ? MakeColour(x, y, 7) : kWhite; });
    const std::int32_t pts[] = {3, 3, 60, 8, 30, 45};
    for (int op = 0; op < 5; ++op) {
        SCOPED_TRACE(op);
        Canvas rows, columns;
        rows.SetPicture(picture);
        columns.SetPicture(picture);
        columns.Column(0);
        ASSERT_EQ(AllPixels(rows), AllPixels(columns));
        for (Canvas* c : {&rows, &columns}) {
            if (op == 0) {
                const Colour* column = c->Column(5);
                EXPECT_EQ(column[7], picture.At(5, 7));
                EXPECT_EQ(column[60], kGrey);
            } else if (op == 1) {
                c->InvertPolygon(pts, 3);
            } else if (op == 2) {
                c->PaintArea(255, 0, 0);
            } else if (op == 3) {
                c->PSet(200, 300, kBlack);
            } else {
                c->BlackenAllBut(10, 10, 20, 20, kWhite);
            }
        }
        EXPECT_FALSE(rows.Indexed());
        EXPECT_EQ(AllPixels(rows), AllPixels(columns));
    }
}

TEST(CanvasStorageTest, ClearAfterFullColoursStartsAfresh) {
    Canvas canvas;
    canvas.SetPicture(Make(300, 200, [](int x, int y) { return MakeColour(x % 256, y % 256, 1); }));
    canvas.Clear();
    EXPECT_EQ(AllPixels(canvas),
              std::vector<Colour>(static_cast<std::size_t>(Canvas::kAreaWidth) * Canvas::kAreaHeight, kGrey));
    canvas.PSet(3, 4, kRed);
    EXPECT_EQ(canvas.Point(3, 4), kRed);
    EXPECT_EQ(canvas.Point(4, 4), kGrey);
}

}  // namespace
}  // namespace kirlo
