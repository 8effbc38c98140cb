// State that mascot making keeps beside the window's members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/picture.h"

namespace kirlo {

// A vertical run of pixels that one correction press blackened, all of which held `colour`
// before it. Coordinates fit 16 bits, since the canvas is at most 8193 pixels on a side.
struct CorrectionRun {
    std::uint16_t x = 0, y = 0, length = 0;
    Colour colour = 0;
};

// What one correction press changed, enough to take it back: the runs it blackened, on a
// canvas of the given size.
struct CorrectionStep {
    int canvasWidth = 0, canvasHeight = 0;
    std::vector<CorrectionRun> runs;
};

// What the region scan remembers while it runs, to skip work whose outcome it already knows:
// the last walk down and the last abandoned trace. Both hold only while the canvas is
// unchanged, that is until the next inversion, and only within one pass (each pass starts
// them afresh). A few words, whatever the picture.
struct ScanMemory {
    bool active = false;           // set only while MakeRegions runs
    std::uint64_t inversions = 0;  // polygons inverted since the scan began
    // The start of the latest abandoned walk (trace colour and pixel), with `inversions` at
    // that time. Every pixel of a pocket that no trace takes away walks down to the same start,
    // one after the other: each of those traces would be abandoned again.
    std::uint64_t lastAbandoned = ~std::uint64_t{0};
    std::uint64_t lastAbandonedInversions = 0;
    // The last walk down: in column walkX it first met its stop colour at walkStop (or left
    // the canvas there), with `inversions` at walkInversions.
    int walkX = -1, walkStop = 0;
    bool walkLeft = false;
    std::uint64_t walkInversions = 0;
    // The pixels at which the scan met the colour it seeks, each handled as a region's start,
    // since the scan began (kept after it ends, for tests): it shows that the scan passes over
    // what it already knows. Each pass counts in a local and adds it here at its end.
    std::uint64_t met = 0;
    // The vertices of the walk in progress, x and y interleaved; reused from trace to trace.
    std::vector<std::int32_t> vertices;

    static std::uint64_t StartKey(int x, int y, Colour colour) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(colour)) << 32) |
               (static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 16) |
               static_cast<std::uint64_t>(static_cast<std::uint16_t>(y));
    }
    // Whether a walk from (x, y) in `colour` was the last abandoned, with nothing inverted since.
    bool Abandoned(int x, int y, Colour colour) const {
        return active && StartKey(x, y, colour) == lastAbandoned && lastAbandonedInversions == inversions;
    }
    void Abandon(int x, int y, Colour colour) {
        if (!active) return;
        lastAbandoned = StartKey(x, y, colour);
        lastAbandonedInversions = inversions;
    }
    // Forgets both memories (a pass begins).
    void Forget() {
        lastAbandoned = ~std::uint64_t{0};
        walkX = -1;
    }
};

struct MakingState {
    // The correction presses that can be undone, oldest first (Ctrl+Z in mode 10).
    std::vector<CorrectionStep> undoSteps;
    // The region scan's memory (making/scan.cpp, making/tracer.cpp).
    ScanMemory scan;
};

}  // namespace kirlo
