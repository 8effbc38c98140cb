// The region scan: meets every hole and then every figure part of the reduced canvas column
// by column, hands each to the contour tracer, and asks whether to save.
#include "making/making.h"

#include <string>

namespace kirlo {

namespace {

// Keeps the scan's memory switched on, and empty, for as long as one scan runs.
class ScanMemoryScope {
public:
    explicit ScanMemoryScope(ScanMemory& memory) : memory_(memory) { Reset(true); }
    ~ScanMemoryScope() { Reset(false); }
    ScanMemoryScope(const ScanMemoryScope&) = delete;
    ScanMemoryScope& operator=(const ScanMemoryScope&) = delete;

private:
    void Reset(bool active) {
        memory_.active = active;
        memory_.inversions = 0;
        memory_.abandoned.clear();
        memory_.lastAbandoned = ~std::uint64_t{0};
        memory_.cycleStates.clear();
        memory_.cyclePixels.clear();
        memory_.walkX = -1;
    }
    ScanMemory& memory_;
};

// Walks down from curY in column curX to the first pixel of the stop colour and leaves curY
// on the pixel above it. Returns false when the walk leaves the canvas first.
//
// Every pixel of an area that no trace takes away (a pocket whose trace is abandoned) walks
// down to the same stop, so the last walk is remembered: a walk that starts between its start
// and its stop, with nothing inverted since, ends at the same stop.
bool WalkDown(RgnMake& w, Colour stop) {
    ScanMemory& memory = w.making.scan;
    const int x = w.curX;
    const int from = w.curY;
    if (memory.walkX == x && memory.walkStopColour == stop &&
        memory.walkInversions == memory.inversions && memory.walkFrom < from &&
        from < memory.walkStop) {
        if (memory.walkLeft) return false;
        w.curY = static_cast<std::int16_t>(memory.walkStop - 1);
        w.probeColor = stop;
        return true;
    }
    int y = from;
    Colour c;
    do {
        ++y;
        c = w.canvas.Point(x, y);
    } while (c != stop && c != kOffCanvas);
    w.probeColor = c;
    memory.walkX = x;
    memory.walkFrom = from;
    memory.walkStop = y;
    memory.walkStopColour = stop;
    memory.walkLeft = (c != stop);
    memory.walkInversions = memory.inversions;
    if (c != stop) return false;
    w.curY = static_cast<std::int16_t>(y - 1);
    return true;
}

// The region met at (x, y): a new entry, the walk down to the start pixel, the trace. A walk
// down that leaves the canvas before it meets its stop colour drops the region again.
void HandleRegion(RgnMake& w, int x, int y, Colour stop, Colour trace) {
    ++w.rgnCount;
    w.curX = static_cast<std::int16_t>(x);
    w.curY = static_cast<std::int16_t>(y);
    if (!WalkDown(w, stop)) {
        --w.rgnCount;
        return;
    }
    if (w.making.scan.Abandoned(w.curX, w.curY, trace)) {
        // The trace would be given up at once, as before: its entry would come and go.
        w.traceColor = trace;
        w.startX = w.posX = w.curX;
        w.startY = w.posY = w.curY;
        --w.rgnCount;
        return;
    }
    const auto k = static_cast<std::size_t>(w.rgnCount);
    w.List1.resize(k + 1);
    w.List2.resize(k + 1);
    w.List1[k].clear();
    w.List2[k].clear();
    w.traceColor = trace;
    TraceOutline(w);
}

// One pass over the picture, column by column, top to bottom, meeting every pixel of
// `sought`. The scan goes on below the met pixel, whatever the trace did.
void ScanPass(RgnMake& w, Colour sought, Colour stop, Colour trace) {
    const int width = w.picW;
    const int height = w.picH;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (w.canvas.Point(x, y) == sought) HandleRegion(w, x, y, stop, trace);
        }
    }
}

}  // namespace

// Both passes of the region scan on the canvas that the pattern check (and correction) left:
// pass 1 traces the holes (bgColor, walks down to black), pass 2 the figure parts (black,
// walks down to red). Then asks whether to save, until the user settles it.
void MakeRegions(RgnMake& w) {
    {
        Hourglass hourglass(*w.host);
        ScanMemoryScope memory(w.making.scan);
        EmptyRegionList(w);

        ScanPass(w, w.bgColor, kBlack, w.bgColor);
        w.ctl.Label5 = "Inner Pattern finish (" + std::to_string(w.rgnCount) + ")";
        // Shown now, or the count would be overwritten before the window is ever repainted.
        w.host->Refresh();

        ScanPass(w, kBlack, kRed, kBlack);
        w.ctl.Label5 = "All Pattern finish (" + std::to_string(w.rgnCount) + ")";
    }

    for (;;) {
        const int answer = w.host->MsgBox(
            "終了しました。画像部分がすべて白色化していれば作成成功です。\n保存しますか？", vbYesNo,
            "Make");
        if (answer != vbNo) {
            SaveMascotFile(w);
            return;
        }
        if (w.host->MsgBox("保存せずに終了してよいですか？", vbYesNo, "Make") != vbNo) return;
    }
}

}  // namespace kirlo
