// State that mascot making keeps beside the window's members.
#pragma once

#include <cstdint>
#include <unordered_map>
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

// What the region scan remembers while it runs, to skip work whose outcome it already knows.
// Both memories hold only while the canvas is unchanged, that is until the next inversion.
struct ScanMemory {
    bool active = false;           // set only while MakeRegions runs
    std::uint64_t inversions = 0;  // polygons inverted since the scan began
    // Starts whose walk was abandoned, keyed by trace colour and pixel, with the value of
    // `inversions` at that time. All of them were abandoned while `inversions` was
    // abandonedInversions: older ones are dropped, since no later walk can use them.
    std::unordered_map<std::uint64_t, std::uint64_t> abandoned;
    std::uint64_t abandonedInversions = 0;
    std::uint64_t lastAbandoned = ~std::uint64_t{0};  // the key of the latest one
    std::uint64_t lastAbandonedInversions = 0;
    // The cycles that abandoned walks ran into, while nothing has been inverted since
    // (`cyclesInversions`) and for the trace colour `cyclesColour`: each walk state on a
    // cycle maps to the cycle's number, and each cycle lists the pixels it steps into, sorted.
    std::unordered_map<std::uint64_t, std::uint32_t> cycleStates;
    std::vector<std::vector<std::uint32_t>> cyclePixels;
    std::uint64_t cyclesInversions = 0;
    Colour cyclesColour = 0;
    // The last walk down: from (walkX, walkFrom) it first met its stop colour at walkStop
    // (or left the canvas there), with `inversions` at walkInversions.
    int walkX = -1, walkFrom = 0, walkStop = 0;
    Colour walkStopColour = 0;
    bool walkLeft = false;
    std::uint64_t walkInversions = 0;
    // The vertices of the walk in progress, x and y interleaved; reused from trace to trace.
    std::vector<std::int32_t> vertices;

    static std::uint64_t StartKey(int x, int y, Colour colour) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(colour)) << 32) |
               (static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 16) |
               static_cast<std::uint64_t>(static_cast<std::uint16_t>(y));
    }
    // Whether a walk from (x, y) in `colour` was abandoned with nothing inverted since.
    bool Abandoned(int x, int y, Colour colour) const {
        if (!active) return false;
        const std::uint64_t key = StartKey(x, y, colour);
        if (key == lastAbandoned) return lastAbandonedInversions == inversions;
        if (abandonedInversions != inversions || abandoned.empty()) return false;
        const auto it = abandoned.find(key);
        return it != abandoned.end() && it->second == inversions;
    }
    void Abandon(int x, int y, Colour colour) {
        if (!active) return;
        if (abandonedInversions != inversions) {
            // A table grown by a long run of abandoned walks is given back rather than kept
            // for clearing, which costs its bucket count.
            if (abandoned.bucket_count() > 4 * abandoned.size() + 64)
                abandoned = {};
            else
                abandoned.clear();
            abandonedInversions = inversions;
        }
        lastAbandoned = StartKey(x, y, colour);
        lastAbandonedInversions = inversions;
        abandoned[lastAbandoned] = inversions;
    }
};

struct MakingState {
    // The correction presses that can be undone, oldest first (Ctrl+Z in mode 10).
    std::vector<CorrectionStep> undoSteps;
    // The region scan's memory (making/scan.cpp, making/tracer.cpp).
    ScanMemory scan;
};

}  // namespace kirlo
