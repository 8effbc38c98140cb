// Correction mode: presses on the canvas blacken wrongly kept areas of the background
// colour, Ctrl+Z takes presses back, "修正終了" scans the corrected canvas, and RESET drops
// the picture.
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <vector>

#include "making/making.h"

namespace kirlo {

namespace {

// The pixel coordinate under a pointer position: rounded down, kept within 16 bits.
std::int16_t PixelOf(double v) {
    const double f = std::floor(v);
    if (!(f >= std::numeric_limits<std::int16_t>::min())) return std::numeric_limits<std::int16_t>::min();
    if (f > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(f);
}

// Whether a press on (curX, curY) would correct something.
bool Correctable(const RgnMake& w) {
    return w.curX < w.picW && w.curY < w.picH && w.canvas.Point(w.curX, w.curY) == w.bgColor;
}

// The pixels that a black border fill from (x, y) will reach: the four-connected pixels
// that are not black, as vertical runs of one former colour each. Reads the canvas only.
CorrectionStep RecordBlackFill(const Canvas& canvas, int x, int y) {
    CorrectionStep step;
    step.canvasWidth = canvas.Width();
    step.canvasHeight = canvas.Height();
    const Colour start = canvas.Point(x, y);
    if (start == kOffCanvas || start == kBlack) return step;

    const int width = canvas.Width(), height = canvas.Height();
    std::vector<std::uint64_t> seen((static_cast<std::size_t>(width) * height + 63) / 64, 0);
    auto index = [height](int px, int py) {
        return static_cast<std::size_t>(px) * static_cast<std::size_t>(height) + static_cast<std::size_t>(py);
    };
    auto isSeen = [&](int px, int py) {
        const std::size_t i = index(px, py);
        return (seen[i / 64] >> (i % 64)) & 1U;
    };
    auto fillable = [&](int px, int py) { return canvas.Point(px, py) != kBlack; };

    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack{{x, y}};
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        if (!fillable(s.x, s.y) || isSeen(s.x, s.y)) continue;
        // Runs are maximal between black pixels, so a seen pixel is always part of a whole
        // seen run and the run's ends need only the black test.
        int top = s.y, bottom = s.y;
        while (top > 0 && fillable(s.x, top - 1)) --top;
        while (bottom + 1 < height && fillable(s.x, bottom + 1)) ++bottom;
        for (int yy = top; yy <= bottom;) {
            const Colour c = canvas.Point(s.x, yy);
            int end = yy;
            while (end + 1 <= bottom && canvas.Point(s.x, end + 1) == c) ++end;
            step.runs.push_back({static_cast<std::uint16_t>(s.x), static_cast<std::uint16_t>(yy),
                                 static_cast<std::uint16_t>(end - yy + 1), c});
            yy = end + 1;
        }
        for (int yy = top; yy <= bottom; ++yy) {
            const std::size_t i = index(s.x, yy);
            seen[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        for (int nx : {s.x - 1, s.x + 1}) {
            if (nx < 0 || nx >= width) continue;
            bool inRun = false;
            for (int yy = top; yy <= bottom; ++yy) {
                const bool f = fillable(nx, yy);
                if (f && !inRun && !isSeen(nx, yy)) stack.push_back({nx, yy});
                inRun = f;
            }
        }
    }
    return step;
}

// Whether `step` still describes the canvas: every pixel it blackened is still black. After
// a clear (the menu screen) or any other change of the canvas it is not, and restoring it
// would paint a picture that is no longer there.
bool StillApplies(const Canvas& canvas, const CorrectionStep& step) {
    if (canvas.Width() != step.canvasWidth || canvas.Height() != step.canvasHeight) return false;
    for (const CorrectionRun& run : step.runs)
        for (int y = run.y; y < run.y + run.length; ++y)
            if (canvas.Point(run.x, y) != kBlack) return false;
    return true;
}

// Runs one step of RESET; a step that fails is skipped and the next one runs.
template <typename Step>
void ResumeNext(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

// A press of any button over the window's own surface: while correcting, blackens the
// area of the background colour under the pointer and everything connected to it through
// pixels that are not black. The press can be taken back with UndoCorrection.
static void CorrectAt(RgnMake& w, double X, double Y) {
    w.curX = PixelOf(X);
    w.curY = PixelOf(Y);
    if (w.curX >= w.picW || w.curY >= w.picH) return;
    if (w.canvas.Point(w.curX, w.curY) != w.bgColor) return;
    CorrectionStep step = RecordBlackFill(w.canvas, w.curX, w.curY);
    w.canvas.PaintArea(0, w.curX, w.curY);
    // A fill that started on black (a black background colour) changed nothing.
    if (!step.runs.empty()) w.making.undoSteps.push_back(std::move(step));
}

void Form_MouseDown(RgnMake& w, std::int16_t, std::int16_t, double X, double Y) {
    if (w.mode != 10) return;
    GuardMemory(w, [&] { CorrectAt(w, X, Y); });
}

// While correcting, the window's pointer is the crosshair exactly over the pixels a press
// would correct and the default pointer elsewhere.
void Form_MouseMove(RgnMake& w, std::int16_t, std::int16_t, double X, double Y) {
    if (w.mode != 10) return;
    w.curX = PixelOf(X);
    w.curY = PixelOf(Y);
    w.ctl.MousePointer = Correctable(w) ? vbCrosshair : vbDefault;
}

// Ctrl+Z while correcting: the canvas returns to what it was before the last correction
// press still recorded. Nothing but those pixels changes. Steps that no longer describe
// the canvas are dropped instead.
void UndoCorrection(RgnMake& w) {
    if (w.mode != 10 || w.making.undoSteps.empty()) return;
    CorrectionStep step = std::move(w.making.undoSteps.back());
    w.making.undoSteps.pop_back();
    if (!StillApplies(w.canvas, step)) {
        w.making.undoSteps.clear();
        return;
    }
    for (const CorrectionRun& run : step.runs)
        for (int y = run.y; y < run.y + run.length; ++y) w.canvas.PSet(run.x, y, run.colour);
}

// "修正終了": scans the corrected canvas and stays in correction mode afterwards.
void FinishCorrection(RgnMake& w) {
    w.ctl.Command2.Visible = false;
    // The scan inverts what the presses blackened; they cannot be taken back after it.
    w.making.undoSteps.clear();
    GuardMemory(w, [&w] { MakeRegions(w); });
    w.mode = 10;
}

// RESET in modes 0 and 10: drops the picture and everything made from it and returns to
// the start of mode 0. Each step runs even if an earlier one fails. bgColor, picW and picH
// keep their values; Command4 keeps "RESET". The correction's crosshair ends with it: in
// mode 0 no move sets the window's pointer again, and no press corrects.
void ResetMaking(RgnMake& w) {
    ResumeNext([&] { w.ctl.Command2.Visible = false; });
    ResumeNext([&] { w.ctl.MousePointer = vbDefault; });
    ResumeNext([&] { w.canvas.Clear(); });
    ResumeNext([&] { w.making.undoSteps.clear(); });
    ResumeNext([&] { EmptyRegionList(w); });
    ResumeNext([&] { w.ctl.Label5 = "wait"; });
    ResumeNext([&] {
        w.Text1.clear();
        w.Text2.clear();
    });
    ResumeNext([&] {
        w.rgnCount = 0;
        w.dragMode = 0;
        w.mode = 0;
    });
}

}  // namespace kirlo
