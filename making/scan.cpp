// The region scan: meets every hole and then every figure part of the reduced canvas column
// by column, hands each to the contour tracer, and asks whether to save.
#include "making/making.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSE2
#include <emmintrin.h>
#endif

namespace kirlo {

namespace {

// Keeps the scan's memory switched on, and empty, for as long as one scan runs; when the scan
// ends, what it kept is given back, not only emptied.
class ScanMemoryScope {
public:
    explicit ScanMemoryScope(ScanMemory& memory) : memory_(memory) {
        Reset(true);
        memory_.met = 0;
    }
    ~ScanMemoryScope() { Reset(false); }
    ScanMemoryScope(const ScanMemoryScope&) = delete;
    ScanMemoryScope& operator=(const ScanMemoryScope&) = delete;

private:
    void Reset(bool active) {
        memory_.active = active;
        memory_.inversions = 0;
        memory_.Forget();
        std::vector<std::int32_t>().swap(memory_.vertices);
    }
    ScanMemory& memory_;
};

// The first y in [from, end) where column[y] is `a` or `b`, or `end` when there is none.
// Sixteen pixels at a time where SSE2 is there: the scan reads whole columns this way.
int FindInColumn(const Colour* column, int from, int end, Colour a, Colour b) {
    int y = from;
#if KIRLO_SSE2
    const __m128i va = _mm_set1_epi32(a);
    const __m128i vb = _mm_set1_epi32(b);
    auto hits = [&](const Colour* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_or_si128(_mm_cmpeq_epi32(v, va), _mm_cmpeq_epi32(v, vb));
    };
    for (; y + 16 <= end; y += 16) {
        const Colour* p = column + y;
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(p), hits(p + 4)), _mm_or_si128(hits(p + 8), hits(p + 12)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; y + 4 <= end; y += 4) {
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(hits(column + y)));
        if (mask != 0) return y + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; y < end; ++y)
        if (column[y] == a || column[y] == b) return y;
    return end;
}

// The same on a column of palette indices; a == b searches one byte.
int FindInIndexColumn(const std::uint8_t* column, int from, int end, std::uint8_t a, std::uint8_t b) {
    int y = from;
#if KIRLO_SSE2
    // After a region the next one is often near (busy pictures): the first 64 rows are
    // looked at here, the rest of a long column by memchr, which is faster there but costs
    // more to start.
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    for (const int near = std::min(end, from + 64); y + 16 <= near; y += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + y));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (mask != 0) return y + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    if (a == b && y < end) {
        const void* hit = std::memchr(column + y, a, static_cast<std::size_t>(end - y));
        return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit) - column) : end;
    }
#if KIRLO_SSE2
    for (; y + 16 <= end; y += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + y));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (mask != 0) return y + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; y < end; ++y)
        if (column[y] == a || column[y] == b) return y;
    return end;
}

// What a column search looks for: a pixel of colour `a` or `b`, and on the byte storage the
// palette indices they have there (a colour outside the palette is on no pixel, so the other
// one is sought alone). Taken once per pass: traces only invert, which keeps the storage and
// the palette, so the indices hold for the whole scan.
struct ColumnTarget {
    ColumnTarget(const Canvas& canvas, Colour a, Colour b) : a(a), b(b), indexed(canvas.Indexed()) {
        if (!indexed) return;
        ia = canvas.IndexOf(a);
        ib = canvas.IndexOf(b);
        if (ia == Canvas::kNoIndex) ia = ib;
        if (ib == Canvas::kNoIndex) ib = ia;
    }
    Colour a, b;
    bool indexed;
    std::uint8_t ia = Canvas::kNoIndex, ib = Canvas::kNoIndex;
};

// The first y in [from, end) of column x (on the buffer) whose pixel is the target's, or `end`.
int FindInCanvasColumn(const Canvas& canvas, int x, int from, int end, const ColumnTarget& target) {
    if (target.indexed) {
        const std::uint8_t* column = canvas.StoredIndexColumn(x);
        if (canvas.ComplementColumn(x) == nullptr) return FindInIndexColumn(column, from, end, target.ia, target.ib);
        // Where large inversions went into the canvas's complement plane, each block of 512
        // rows is settled as the search reaches it: once per column and pass for the most
        // part, whatever number of inversions reached it since.
        for (int y = from; y < end;) {
            const int blockEnd = std::min(end, (y | 511) + 1);
            canvas.SettleRows(x, y, blockEnd);
            const int found = FindInIndexColumn(column, y, blockEnd, target.ia, target.ib);
            if (found < blockEnd) return found;
            y = blockEnd;
        }
        return end;
    }
    return FindInColumn(canvas.Column(x), from, end, target.a, target.b);
}

// Walks down from curY in column curX to the first pixel of the stop colour and leaves curY
// on the pixel above it; `target` seeks the stop colour and kOffCanvas. Returns false when the walk leaves the canvas first (or meets a
// pixel that reads as off the canvas).
//
// Every pixel of an area that no trace takes away (a pocket whose trace is abandoned) walks
// down to the same stop, so the last walk is remembered: a walk in the same column that starts
// above its stop (and so below its start: a pass meets a column's pixels top to bottom), with
// nothing inverted since, ends at the same stop.
bool WalkDown(RgnMake& w, Colour stop, const ColumnTarget& target) {
    ScanMemory& memory = w.making.scan;
    const int x = w.curX;
    const int from = w.curY;
    if (memory.walkX == x && memory.walkInversions == memory.inversions && from < memory.walkStop) {
        if (memory.walkLeft) return false;
        w.curY = static_cast<std::int16_t>(memory.walkStop - 1);
        w.probeColor = stop;
        return true;
    }
    const Canvas& canvas = w.canvas;
    int y = from + 1;
    if (x >= 0 && x < canvas.Width() && y >= 0 && y < canvas.Height())
        y = FindInCanvasColumn(canvas, x, y, canvas.Height(), target);
    const Colour c = canvas.Point(x, y);
    w.probeColor = c;
    memory.walkX = x;
    memory.walkStop = y;
    memory.walkLeft = (c != stop);
    memory.walkInversions = memory.inversions;
    if (c != stop) return false;
    w.curY = static_cast<std::int16_t>(y - 1);
    return true;
}

// The region met at (x, y): a new entry, the walk down to the start pixel, the trace. A walk
// down that leaves the canvas before it meets its stop colour drops the region again.
void HandleRegion(RgnMake& w, int x, int y, Colour stop, const ColumnTarget& stopTarget, Colour trace) {
    ++w.rgnCount;
    w.curX = static_cast<std::int16_t>(x);
    w.curY = static_cast<std::int16_t>(y);
    if (!WalkDown(w, stop, stopTarget)) {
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
    w.regions.Resize(k + 1);
    w.regions.Clear(k);
    w.traceColor = trace;
    TraceOutline(w);
}

// (Reference: the plain replay of both passes, one Point a pixel and one trace a met pixel,
// `ReplayScan` in tests/making_scan/property_test.cpp.)
//
// One pass over the picture, column by column, top to bottom, meeting every pixel of
// `sought`. The scan goes on below the met pixel, whatever the trace did.
//
// Each column is searched through the buffer; the search starts again below the met pixel
// after each region, since the trace's inversion may have changed the column. (The buffer
// keeps its place and size while the scan runs: traces only invert.) Pixels of the picture
// that lie off the buffer read as kOffCanvas, as through Point.
void ScanPass(RgnMake& w, Colour sought, Colour stop, Colour trace) {
    const int width = w.picW;
    const int height = w.picH;
    const Canvas& canvas = w.canvas;
    const ColumnTarget soughtTarget(canvas, sought, sought), stopTarget(canvas, stop, kOffCanvas);
    w.making.scan.Forget();
    w.canvas.ForgetLargeInversions();
    std::uint64_t met = 0;  // counted here, added to the scan's memory at the end
    for (int x = 0; x < width; ++x) {
        const bool onCanvas = x < canvas.Width();
        const int end = onCanvas ? std::min(height, canvas.Height()) : 0;
        // A colour outside the palette is on no pixel, and traces only invert, which maps the
        // palette onto itself: nothing in the buffer is met.
        const bool absent = soughtTarget.indexed && soughtTarget.ia == Canvas::kNoIndex;
        int y = absent ? end : 0;
        const ScanMemory& memory = w.making.scan;
        while (y < end) {
            y = FindInCanvasColumn(canvas, x, y, end, soughtTarget);
            if (y == end) break;
            ++met;
            HandleRegion(w, x, y, stop, stopTarget, trace);
            // A walk down that met its stop with nothing inverted since: the start above the
            // stop was given up (a trace that closes inverts). Every later pixel of the column
            // above that stop walks down to the same start and is given up there again, as
            // nothing is inverted meanwhile, leaving everything as it is now: a pocket
            // standing on the picture's edge is passed at once, not one pixel after another.
            // (A walk that left the canvas is still taken pixel by pixel: each one leaves its
            // own pixel as the current one.)
            if (memory.walkX == x && !memory.walkLeft && memory.walkInversions == memory.inversions &&
                memory.walkStop > y + 1) {
                y = memory.walkStop;
                continue;
            }
            ++y;
        }
        for (y = std::max(end, 0); y < height; ++y) {
            if (canvas.Point(x, y) == sought) {
                ++met;
                HandleRegion(w, x, y, stop, stopTarget, trace);
            }
        }
    }
    w.making.scan.met += met;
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
        // The inversions' complement plane goes back into the pixels, and their memory with it.
        w.canvas.ReleaseInversionMemory();
    }
    GiveBackMemory(w);

    for (;;) {
        const int answer = w.host->MsgBox(
            "終了しました。画像部分がすべて白色化していれば作成成功です。\n保存しますか？", vbYesNo, "Make");
        if (answer != vbNo) {
            SaveMascotFile(w);
            return;
        }
        if (w.host->MsgBox("保存せずに終了してよいですか？", vbYesNo, "Make") != vbNo) return;
    }
}

}  // namespace kirlo
