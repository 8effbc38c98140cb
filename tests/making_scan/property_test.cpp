// Seeded random pictures through the pattern check, the scan and the save: every scan ends,
// it finds what a plain replay of the column-by-column search finds, and the mascot file
// agrees with the Region list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/making_scan/scan_session.h"
#include "tests/support/canvas_rows.h"

namespace kirlo::testing {
namespace {

const Colour kBackgrounds[] = {kWhite, kGrey, MakeColour(0, 0, 255), kBlack, MakeColour(255, 0, 0)};
const Colour kInks[] = {kBlack, MakeColour(10, 200, 30), kWhite, MakeColour(0, 0, 255), kGrey};

enum class Kind { Blobs, Noise, Lines, EdgeShapes };

// A random picture of one kind on one background; inks may include the background colour,
// which makes holes.
Picture RandomPicture(std::mt19937& rng, Kind kind, Colour background) {
    std::uniform_int_distribution<int> side(3, 36);
    const int width = side(rng), height = side(rng);
    Picture p = Plain(width, height, background);
    auto ink = [&] { return kInks[std::uniform_int_distribution<int>(0, 4)(rng)]; };
    auto set = [&](int x, int y, Colour c) {
        if (x >= 0 && y >= 0 && x < width && y < height) p.pixels[static_cast<std::size_t>(y) * width + x] = c;
    };
    std::uniform_int_distribution<int> anyX(-3, width + 2), anyY(-3, height + 2);
    switch (kind) {
    case Kind::Blobs: {
        const int blobs = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int b = 0; b < blobs; ++b) {
            const int cx = anyX(rng), cy = anyY(rng);
            const int r = std::uniform_int_distribution<int>(1, 8)(rng);
            const Colour c = (b % 3 == 2) ? background : ink();
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
        }
        break;
    }
    case Kind::Noise: {
        const double density = std::uniform_real_distribution<double>(0.1, 0.6)(rng);
        std::bernoulli_distribution on(density);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (on(rng)) set(x, y, ink());
        break;
    }
    case Kind::Lines: {
        const int lines = std::uniform_int_distribution<int>(1, 8)(rng);
        for (int l = 0; l < lines; ++l) {
            int x = anyX(rng), y = anyY(rng);
            const int dx = std::uniform_int_distribution<int>(-1, 1)(rng);
            const int dy = std::uniform_int_distribution<int>(-1, 1)(rng);
            const Colour c = ink();
            for (int i = 0; i < 40; ++i, x += dx, y += dy) set(x, y, c);
        }
        break;
    }
    case Kind::EdgeShapes: {
        const int shapes = std::uniform_int_distribution<int>(1, 5)(rng);
        for (int r = 0; r < shapes; ++r) {
            // Rectangles and frames that run over the picture's edges.
            int x0 = anyX(rng), x1 = anyX(rng), y0 = anyY(rng), y1 = anyY(rng);
            if (x0 > x1) std::swap(x0, x1);
            if (y0 > y1) std::swap(y0, y1);
            const bool frame = std::bernoulli_distribution(0.5)(rng);
            const Colour c = ink();
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (!frame || x == x0 || x == x1 || y == y0 || y == y1) set(x, y, c);
        }
        break;
    }
    }
    return p;
}

// The column-by-column search replayed plainly, one trace per met pixel: the Region list it
// should give and each region's start pixel.
std::vector<std::pair<int, int>> ReplayScan(RgnMake& w) {
    std::vector<std::pair<int, int>> starts;
    EmptyRegionList(w);
    const std::pair<Colour, Colour> passes[] = {{w.bgColor, kBlack}, {kBlack, kRed}};
    for (const auto& [sought, stop] : passes) {
        for (int x = 0; x < w.picW; ++x) {
            for (int y = 0; y < w.picH; ++y) {
                if (w.canvas.Point(x, y) != sought) continue;
                int sy = y;
                Colour c;
                do c = w.canvas.Point(x, ++sy);
                while (c != stop && c != kOffCanvas);
                if (c != stop) continue;  // the walk down left the canvas
                ++w.rgnCount;
                w.regions.Resize(w.regions.Entries() + 1);
                w.curX = static_cast<std::int16_t>(x);
                w.curY = static_cast<std::int16_t>(sy - 1);
                w.traceColor = sought;  // bgColor in pass 1, black in pass 2
                const std::int32_t before = w.rgnCount;
                TraceOutline(w);
                if (w.rgnCount == before) starts.emplace_back(x, sy - 1);
            }
        }
    }
    return starts;
}

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// A plain reading of the mascot file: every line must end in CR LF.
Ini ParseIni(const std::string& bytes) {
    Ini ini;
    std::string section;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        const std::string line = bytes.substr(at, end - at);
        at = end + 2;
        if (!line.empty() && line.front() == '[') {
            section = line.substr(1, line.size() - 2);
        } else {
            const std::size_t eq = line.find('=');
            EXPECT_NE(eq, std::string::npos) << line;
            if (eq != std::string::npos) ini[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return ini;
}

TEST(MakingProperty, EveryScanEndsAndItsFileAgreesWithItself) {
    constexpr int kPictures = 400;
    for (int seed = 1; seed <= kPictures; ++seed) {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        const Kind kind = static_cast<Kind>(seed % 4);
        const Colour background = kBackgrounds[(seed / 4) % 5];
        const Picture picture = RandomPicture(rng, kind, background);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(picture.width) + " x " +
                     std::to_string(picture.height));

        // The check refuses a picture drawn on its own marks, red or black: nothing to scan.
        if (picture.At(1, 1) == kBlack || picture.At(1, 1) == kRed) continue;
        ScanSession s;
        s.Reduce("pic.bmp", picture);
        if (HasFatalFailure()) return;

        RgnMake replay;
        replay.canvas = s.w.canvas;
        replay.picW = s.w.picW;
        replay.picH = s.w.picH;
        replay.bgColor = s.w.bgColor;
        const auto starts = ReplayScan(replay);

        s.host.answers = {vbYes, vbYes};
        MakeRegions(s.w);

        const std::int32_t regions = s.w.rgnCount;
        ASSERT_EQ(regions, replay.rgnCount);
        ASSERT_EQ(s.w.regions, replay.regions);
        ASSERT_EQ(AllPixels(s.w.canvas), AllPixels(replay.canvas));
        ASSERT_EQ(s.w.ctl.Label5, "Finish");

        Ini ini = ParseIni(ReadBytes(s.folder / "pic.dat"));
        ASSERT_EQ(ini["para"]["num"], std::to_string(regions));
        ASSERT_EQ(ini["para"].size(), static_cast<std::size_t>(regions) + 1);
        for (std::int32_t k = 0; k < regions; ++k) {
            const auto entry = s.w.regions.Entry(k + 1);
            ASSERT_EQ(ini["para"][std::to_string(k)], std::to_string(2 * entry.size()));
            auto& rgn = ini["rgn" + std::to_string(k)];
            ASSERT_EQ(rgn.size(), 2 * entry.size());
            for (std::size_t j = 0; j < entry.size(); ++j) {
                ASSERT_EQ(rgn[std::to_string(2 * j + 1)], std::to_string(entry[j].x));
                ASSERT_EQ(rgn[std::to_string(2 * j + 2)], std::to_string(entry[j].y));
            }
            ASSERT_EQ(rgn["1"], std::to_string(starts[k].first));
            ASSERT_EQ(rgn["2"], std::to_string(starts[k].second));
        }
        ASSERT_EQ(ini.size(), static_cast<std::size_t>(regions) + 1);
    }
}

// The scan reads the canvas whichever way it keeps its pixels: the same pictures, once on a
// canvas that has switched to full colours (more colours were written into one pixel than
// its byte storage takes, and the pixel's colour put back), find the same regions.
TEST(MakingProperty, ScanFindsTheSameOnFullColourStorage) {
    constexpr int kPictures = 150;
    for (int seed = 1; seed <= kPictures; ++seed) {
        std::mt19937 rng(static_cast<std::uint32_t>(1000 + seed));
        const Kind kind = static_cast<Kind>(seed % 4);
        const Colour background = kBackgrounds[(seed / 4) % 5];
        const Picture picture = RandomPicture(rng, kind, background);
        SCOPED_TRACE("seed " + std::to_string(seed));

        if (picture.At(1, 1) == kBlack || picture.At(1, 1) == kRed) continue;  // refused by the check
        ScanSession bytes, full;
        bytes.Reduce("pic.bmp", picture);
        full.Reduce("pic.bmp", picture);
        if (HasFatalFailure()) return;
        Canvas& canvas = full.w.canvas;
        const Colour old = canvas.Point(0, 0);
        for (int i = 0; i < 300; ++i) canvas.PSet(0, 0, MakeColour(i % 256, i / 256, 77));
        canvas.PSet(0, 0, old);
        ASSERT_FALSE(canvas.Indexed());
        ASSERT_EQ(AllPixels(bytes.w.canvas), AllPixels(full.w.canvas));

        bytes.host.answers = {vbNo, vbYes};
        full.host.answers = {vbNo, vbYes};
        MakeRegions(bytes.w);
        MakeRegions(full.w);
        ASSERT_EQ(bytes.w.rgnCount, full.w.rgnCount);
        ASSERT_EQ(bytes.w.regions, full.w.regions);
        ASSERT_EQ(AllPixels(bytes.w.canvas), AllPixels(full.w.canvas));
    }
}

// Scans the reduced picture of `s` twice: the plain replay on a copy of its canvas whose
// storage holds full colours (a pixel set to 300 colours and back), and MakeRegions on the
// window's own byte storage. Both must find the same regions and end on the same canvas.
void ExpectTheScanOfThePlainReplay(ScanSession& s) {
    RgnMake replay;
    replay.canvas = s.w.canvas;
    Canvas& full = replay.canvas;
    const Colour old = full.Point(0, 0);
    for (int i = 0; i < 300; ++i) full.PSet(0, 0, MakeColour(i % 256, i / 256, 77));
    full.PSet(0, 0, old);
    ASSERT_FALSE(full.Indexed());
    replay.picW = s.w.picW;
    replay.picH = s.w.picH;
    replay.bgColor = s.w.bgColor;
    ReplayScan(replay);

    s.host.answers = {vbNo, vbYes};
    MakeRegions(s.w);
    ASSERT_TRUE(s.w.canvas.Indexed());
    ASSERT_EQ(s.w.rgnCount, replay.rgnCount);
    ASSERT_EQ(s.w.regions, replay.regions);
    ASSERT_EQ(AllPixels(s.w.canvas), AllPixels(replay.canvas));
}

// Large nested figures (rings in rings, a spiral, frames in frames, over 256 pixels a side)
// make the scan invert large polygons, which the byte storage takes in its complement plane,
// read beside the bytes by the column search and the tracer. The plain replay on a canvas of
// full colours, which has no plane, must find the same regions and end on the same canvas.
TEST(MakingProperty, LargeNestedFiguresScanAsThePlainReplayOnFullColours) {
    for (int seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(static_cast<std::uint32_t>(500 + seed));
        const int side = 260 + static_cast<int>(rng() % 140);
        Picture picture = Plain(side, side, kWhite);
        const double c = side / 2.0 + static_cast<double>(rng() % 7) - 3;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c;
                const double r = std::sqrt(dx * dx + dy * dy);
                bool black = false;
                switch (seed % 3) {
                case 0:  // concentric rings, 2 pixels black and 2 white
                    black = r < side / 2.0 - 4 && static_cast<int>(r / 2) % 2 == 1;
                    break;
                case 1: {  // a spiral of 3-pixel stroke every 8 pixels
                    const double turn = (std::atan2(dy, dx) + 3.141592653589793) / 6.283185307179586;
                    const double along = r / 8 - turn, arm = std::floor(along + 0.5);
                    black = r < side / 2.0 - 6 && arm >= 0 && std::abs(along - arm) * 8 < 1.5;
                    break;
                }
                default: {  // square frames in frames, some broken open
                    const int d = static_cast<int>(std::max(std::abs(dx), std::abs(dy)));
                    black = d < side / 2 - 4 && d % 5 < 2 && !(d % 15 == 0 && x > c && std::abs(dy) < 3);
                    break;
                }
                }
                if (black) picture.pixels[static_cast<std::size_t>(y) * side + x] = kBlack;
            }
        SCOPED_TRACE("seed " + std::to_string(seed));

        ScanSession s;
        s.Reduce("pic.bmp", picture);
        if (HasFatalFailure()) return;
        ExpectTheScanOfThePlainReplay(s);
        if (HasFatalFailure()) return;
        EXPECT_EQ(s.w.canvas.ComplementColumn(0), nullptr);  // settled when the scan ends
        EXPECT_GT(s.w.rgnCount, 10);
    }
}

// Walks that go a long way along rows (around the teeth of combs lying on their side) read
// the rows as bits once they have gone far enough: the plain replay on full colours, whose
// walks read pixel by pixel, must find the same regions and end on the same canvas.
TEST(MakingProperty, LongWalksAlongRowsScanAsThePlainReplayOnFullColours) {
    struct Case {
        const char* name;
        int width, height;
        bool closed;  // a bar on the right closes the gaps between the teeth: long holes
        int seed;     // teeth of random lengths, or all alike (0)
        bool bumps;   // black pixels hanging from the teeth here and there
        bool frames;  // two frames around the comb, inverted before the comb is walked
    };
    const Case cases[] = {
        {"comb open on the right", 300, 140, false, 0, false, false},
        {"comb closed on the right", 250, 161, true, 0, false, false},
        {"teeth of random lengths", 333, 150, false, 7, false, false},
        {"teeth of random lengths, closed", 290, 133, true, 11, false, false},
        {"bumps under the teeth", 310, 120, false, 3, true, false},
        {"bumps under the teeth, closed", 280, 141, true, 5, true, false},
        {"comb inside two frames", 360, 350, true, 9, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(static_cast<std::uint32_t>(c.seed));
        Picture picture = Plain(c.width, c.height, kWhite);
        auto black = [&](int x, int y) { picture.pixels[static_cast<std::size_t>(y) * c.width + x] = kBlack; };
        const int margin = c.frames ? 15 : 4;  // inside the frames, the comb touches the inner one
        if (c.frames) {
            // Frames 3 pixels wide, 4 and 12 pixels in from the edge.
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const int d = std::min({x, y, c.width - 1 - x, c.height - 1 - y});
                    if ((d >= 4 && d < 7) || (d >= 12 && d < 15)) black(x, y);
                }
        }
        const int right = c.width - margin - 1;
        for (int y = margin; y < c.height - margin; ++y) {
            const int end = c.seed == 0 || y % 2 == 1 ? right
                                                      : margin + 4 + static_cast<int>(rng() % (right - margin - 4));
            for (int x = margin; x < margin + 4; ++x) black(x, y);
            if (y % 2 == 0)
                for (int x = margin + 4; x < end; ++x) {
                    black(x, y);
                    if (c.bumps && y + 1 < c.height - margin && rng() % 9 == 0) black(x, y + 1);
                }
            if (c.closed)
                for (int x = right; x < right + 2; ++x) black(x, y);
        }
        ScanSession s;
        s.Reduce("comb.bmp", picture);
        if (HasFatalFailure()) return;
        ExpectTheScanOfThePlainReplay(s);
        if (HasFatalFailure()) return;
        EXPECT_GT(s.w.regions.TotalVertices(), 200u);
    }
}

}  // namespace
}  // namespace kirlo::testing
