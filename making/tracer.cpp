// The contour tracer: walks the outline of one region of the trace colour on pixel corners,
// records the corners where the outline turns, and inverts the polygon so that the scan does
// not meet the region again.
#include "making/making.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSE2
#include <emmintrin.h>
#endif

namespace kirlo {

namespace {

// Steps of the four directions: 1 up, 2 right, 3 down, 4 left.
constexpr int kStepX[5] = {0, 0, 1, 0, -1};
constexpr int kStepY[5] = {0, -1, 0, 1, 0};

// The corners of the pixel being left that a change of direction from `prevDir` to `dir`
// appends, as offsets from the pixel's top-left corner: moving right the outline follows the
// bottom edges of the pixels, up their right edges, left their top edges, down their left
// edges, and each vertex is where that edge changes.
struct Turn {
    int count;
    int dx0, dy0, dx1, dy1;
};
constexpr Turn kTurns[5][5] = {
    {},
    // from up: to right, down (back), left
    {{}, {}, {1, 1, 1, 0, 0}, {2, 1, 0, 0, 0}, {1, 1, 0, 0, 0}},
    // from right: to up, down, left (back)
    {{}, {1, 1, 1, 0, 0}, {}, {1, 0, 1, 0, 0}, {2, 1, 1, 1, 0}},
    // from down: to up (back), right, left
    {{}, {2, 0, 1, 1, 1}, {1, 0, 1, 0, 0}, {}, {1, 0, 0, 0, 0}},
    // from left: to up, right (back), down
    {{}, {1, 1, 0, 0, 0}, {2, 0, 0, 0, 1}, {1, 0, 0, 0, 0}, {}},
};

constexpr std::int16_t TurnRight(std::int16_t d) { return d == 4 ? 1 : d + 1; }
constexpr std::int16_t TurnLeft(std::int16_t d) { return d == 1 ? 4 : d - 1; }

// One walk state (pixel and arrival direction) as a single number, for the cycle test.
std::uint64_t StateKey(int x, int y, int dir) {
    return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 24) |
           (static_cast<std::uint64_t>(static_cast<std::uint16_t>(y)) << 8) | static_cast<std::uint64_t>(dir);
}

// Where the walk reads the canvas: straight from the buffer while all four neighbours of the
// pixel it stands on lie on it (one bounds test per step), through Point elsewhere. T is the
// canvas's storage: full colours, or the palette indices of its byte storage.
template <class T>
struct WalkCanvas {
    WalkCanvas(const Canvas& c, Colour colour)
        : canvas(c),
          base(c.Width() > 0 ? Base(c) : nullptr),
          tc(colour),
          pixel(Pixel(c, colour)),
          readsPlane(sizeof(T) == 1 && c.Width() > 0 && c.ComplementColumn(0) != nullptr),
          plane(readsPlane ? c.ComplementColumn(0) : nullptr),
          planeWords(readsPlane && c.Width() > 1 ? c.ComplementColumn(1) - c.ComplementColumn(0) : 0),
          height(c.Height()),
          innerWidth(c.Width() > 2 ? static_cast<unsigned>(c.Width() - 2) : 0),
          innerHeight(c.Height() > 2 ? static_cast<unsigned>(c.Height() - 2) : 0) {
        offset[1] = -1;
        offset[2] = height;
        offset[3] = 1;
        offset[4] = -static_cast<std::ptrdiff_t>(height);
    }
    bool Inside(int x, int y) const {
        return static_cast<unsigned>(x - 1) < innerWidth && static_cast<unsigned>(y - 1) < innerHeight;
    }
    std::ptrdiff_t Index(int x, int y) const { return static_cast<std::ptrdiff_t>(x) * height + y; }

    static const T* Base(const Canvas& c) {
        if constexpr (sizeof(T) == 1) return c.StoredIndexColumn(0);
        else return c.Column(0);
    }
    static T Pixel(const Canvas& c, Colour colour) {
        if constexpr (sizeof(T) == 1) return c.IndexOf(colour);
        else return colour;
    }

    const Canvas& canvas;
    const T* base;
    Colour tc;  // the colour walked on, and how the buffer holds it
    T pixel;
    // The canvas keeps a complement plane: each byte the walk reads is taken with its bit
    // of the plane, which the walk leaves as it is (writing it into the bytes would be undone
    // by the next inversion, and the column search writes every word back once anyway). The
    // walk inverts nothing, so the plane stays where it is while it runs.
    bool readsPlane;
    const std::uint64_t* plane;  // the words of column 0's plane, then column 1's, ...
    std::ptrdiff_t planeWords;
    // Whether the walk reads the bytes through the plane (never on full colours).
    bool ReadsPlane() const {
        if constexpr (sizeof(T) == 1) return readsPlane;
        else return false;
    }
    // The palette index of pixel (x, y) on the buffer, `stored` its byte.
    T IndexAt(T stored, int x, int y) const {
        const std::uint64_t word = plane[x * planeWords + (y >> 6)];
        return static_cast<T>(stored ^ static_cast<T>((word >> (y & 63)) & 1));
    }
    // Whether the plane has no bit set in rows from <= y < end of column x.
    bool PlaneClear(int x, int from, int end) const {
        const std::uint64_t* column = plane + x * planeWords;
        for (int w = from >> 6; w <= (end - 1) >> 6; ++w)
            if (column[w] != 0) return false;
        return true;
    }
    int height;
    unsigned innerWidth, innerHeight;  // x - 1 and y - 1 below these: all neighbours on the buffer
    std::ptrdiff_t offset[5] = {};
};

// One step of the walk from (x, y), buffer index `index`, which it entered moving `prevDir`:
// tries turning right, straight on and turning left, and otherwise turns back untested.
// Appends the corners of a change of direction to `v` when it is given, and moves x, y,
// index and prevDir on.
template <class T>
[[gnu::always_inline]] inline void WalkStep(const WalkCanvas<T>& g, int& x, int& y, std::ptrdiff_t& index,
                                            std::int16_t& prevDir, std::vector<std::int32_t>* v) {
    const std::int16_t right = TurnRight(prevDir), left = TurnLeft(prevDir);
    // Right if that pixel has the colour, else straight on, else left, else back.
    std::int16_t dir;
    if (g.Inside(x, y)) [[likely]] {
        const T* p = g.base + index;
        const T tc = g.pixel;
        if (g.ReadsPlane()) {
            auto has = [&](int d) { return g.IndexAt(p[g.offset[d]], x + kStepX[d], y + kStepY[d]) == tc; };
            dir = has(right) ? right : has(prevDir) ? prevDir : has(left) ? left : TurnLeft(left);
        } else {
            dir = p[g.offset[right]] == tc     ? right
                  : p[g.offset[prevDir]] == tc ? prevDir
                  : p[g.offset[left]] == tc    ? left
                                               : TurnLeft(left);
        }
    } else {
        auto has = [&](int d) { return g.canvas.Point(x + kStepX[d], y + kStepY[d]) == g.tc; };
        dir = has(right) ? right : has(prevDir) ? prevDir : has(left) ? left : TurnLeft(left);
    }
    if (dir != prevDir && v) {
        const Turn& t = kTurns[prevDir][dir];
        v->push_back(x + t.dx0);
        v->push_back(y + t.dy0);
        if (t.count == 2) {
            v->push_back(x + t.dx1);
            v->push_back(y + t.dy1);
        }
    }
    prevDir = dir;
    x += kStepX[dir];
    y += kStepY[dir];
    index += g.offset[dir];
}

// Each of the walk's fast paths below gives the steps and corners of the walk by its plain
// rule, one pixel a test through Point (`WalkPlainly` in tests/making_scan/tracer_test.cpp);
// whole scans are checked against a plain replay on full colours (`ReplayScan` in
// tests/making_scan/property_test.cpp).
//
// Straight steps up or down a column of the byte storage, sixteen tested at once: from (x, y),
// arrived moving `dir` (1 up or 3 down) and with all four neighbours on the buffer, the walk
// goes straight on while the pixel on its right is not of the colour and the one ahead is,
// changing no direction. Moves y to the last pixel reached that way, stopping at the start
// pixel (sx, sy) if it comes first, near the buffer's top and bottom rows and where the
// complement plane has bits among the rows read (WalkStep goes on from there). Returns
// whether it moved.
#if KIRLO_SSE2
bool WalkStraightInColumn(const WalkCanvas<std::uint8_t>& g, int x, int& y, std::ptrdiff_t& index, std::int16_t dir,
                          int sx, int sy) {
    const std::uint8_t* const column = g.base + (index - y);
    const int from = y;
    if (!g.readsPlane) {
        // Most walks in busy pictures turn within a step or two: those are left to WalkStep
        // before anything is loaded sixteen at a time.
        const std::uint8_t* p = g.base + index;
        const std::ptrdiff_t right = dir == 3 ? -g.offset[2] : g.offset[2], ahead = g.offset[dir];
        if (p[right] == g.pixel || p[ahead] != g.pixel || p[ahead + right] == g.pixel || p[2 * ahead] != g.pixel)
            return false;
    }
    const __m128i tc = _mm_set1_epi8(static_cast<char>(g.pixel));
    if (dir == 3) {
        // Right of a walk down is column x - 1; ahead is row y + 1.
        const std::uint8_t* const right = column - g.height;
        while (y + 17 <= g.height) {
            // Bytes with plane bits set are left to WalkStep.
            if (g.readsPlane && !(g.PlaneClear(x - 1, y, y + 16) && g.PlaneClear(x, y + 1, y + 17))) break;
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + y));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + y + 1));
            const unsigned go = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, tc))) &
                                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, tc)));
            int steps = __builtin_ctz(~go);  // up to 16
            if (x == sx && sy > y && sy <= y + steps) steps = sy - y;
            y += steps;
            if (steps < 16 || y == sy) break;
        }
    } else {
        // Right of a walk up is column x + 1; ahead is row y - 1.
        const std::uint8_t* const right = column + g.height;
        while (y >= 16) {
            if (g.readsPlane && !(g.PlaneClear(x + 1, y - 15, y + 1) && g.PlaneClear(x, y - 16, y))) break;
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + y - 15));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + y - 16));
            const unsigned go = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, tc))) &
                                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, tc)));
            // Lane 15 is the first step, lane 0 the sixteenth.
            const unsigned stop = ~go & 0xFFFFu;
            int steps = stop == 0 ? 16 : 15 - (31 - __builtin_clz(stop));
            if (x == sx && sy < y && sy >= y - steps) steps = y - sy;
            y -= steps;
            if (steps < 16 || y == sy) break;
        }
    }
    index += y - from;
    return y != from;
}
#endif

// Straight steps along a row, from (x, y), arrived moving `dir` (2 right or 4 left) with all
// four neighbours on the buffer: the walk goes straight on while the pixel on its right is
// not of the colour and the one ahead is. Each test reads pixels a column further on, none
// waiting for the one before (as WalkStep's do, whose direction decides where they read), so
// a long run costs little more than its memory. Stops at the start pixel if it comes first
// and where the next pixel would have a neighbour off the buffer. Moves x and index; returns
// whether it moved.
template <class T>
bool WalkStraightInRow(const WalkCanvas<T>& g, int& x, int y, std::ptrdiff_t& index, std::int16_t dir, int sx, int sy) {
    const std::ptrdiff_t ahead = g.offset[dir];
    const std::ptrdiff_t right = dir == 2 ? 1 : -1;  // below a walk to the right, above one to the left
    const int step = dir == 2 ? 1 : -1;
    // Steps that keep every neighbour on the buffer, and not past the start.
    int most = dir == 2 ? static_cast<int>(g.innerWidth) - x : x - 1;
    const T* p = g.base + index;
    const T tc = g.pixel;
    // Most walks in busy pictures turn within a step or two: those are left to WalkStep.
    if (most < 2) return false;
    if (!g.readsPlane && (p[right] == tc || p[ahead] != tc || p[ahead + right] == tc || p[2 * ahead] != tc))
        return false;
    if (y == sy && (sx - x) * step > 0 && (sx - x) * step < most) most = (sx - x) * step;
    int k = 0;
    if constexpr (sizeof(T) == 1) {
        if (g.readsPlane) {
            while (k < most && g.IndexAt(p[right], x + k * step, y + static_cast<int>(right)) != tc &&
                   g.IndexAt(p[ahead], x + (k + 1) * step, y) == tc) {
                ++k;
                p += ahead;
            }
            x += k * step;
            index += k * ahead;
            return k != 0;
        }
    }
    while (k < most && p[right] != tc && p[ahead] == tc) {
        ++k;
        p += ahead;
    }
    x += k * step;
    index += k * ahead;
    return k != 0;
}

// The canvas's rows as bits (Canvas::RowBits) of the walked colour, for a walk that goes a
// long way along rows.
struct RowsOfBits {
    std::vector<std::uint64_t> bits;
    std::size_t stride = 0;
    // The 64 bits of row y from pixel p on (bit 0 is pixel p); pixels left of the buffer
    // read as clear.
    std::uint64_t From(int y, int p) const {
        const std::uint64_t* row = bits.data() + static_cast<std::size_t>(y) * stride;
        if (p < 0) return p > -64 ? row[0] << -p : 0;
        const int w = p >> 6, s = p & 63;
        return s == 0 ? row[w] : (row[w] >> s) | (row[w + 1] << (64 - s));
    }
};

[[gnu::noinline, gnu::cold]] std::unique_ptr<RowsOfBits> TakeRows(const Canvas& canvas, std::uint8_t index) {
    auto rows = std::make_unique<RowsOfBits>();
    canvas.RowBits(index, rows->bits, rows->stride);
    return rows;
}

// WalkStraightInRow read from the rows as bits, 64 steps a test: the same steps, the same end.
[[gnu::noinline]] bool WalkStraightInRowBits(const WalkCanvas<std::uint8_t>& g, const RowsOfBits& rows, int& x, int y,
                                             std::ptrdiff_t& index, std::int16_t dir, int sx, int sy) {
    const int step = dir == 2 ? 1 : -1;
    int most = dir == 2 ? static_cast<int>(g.innerWidth) - x : x - 1;
    if (most < 1) return false;
    if (y == sy && (sx - x) * step > 0 && (sx - x) * step < most) most = (sx - x) * step;
    // Step j (from 0) goes on while the pixel on the right of the walk at x + j * step is not
    // of the colour and the one ahead, at x + (j + 1) * step, is: below a walk to the right,
    // above one to the left.
    const int beside = dir == 2 ? y + 1 : y - 1;
    int k = 0;
    while (k < most) {
        int n;
        if (dir == 2) {
            const std::uint64_t go = rows.From(y, x + k + 1) & ~rows.From(beside, x + k);
            n = std::countr_zero(~go);
        } else {
            // Bit 63 is the first step's pixel, bit 0 the 64th's.
            const std::uint64_t go = rows.From(y, x - k - 1 - 63) & ~rows.From(beside, x - k - 63);
            n = std::countl_zero(~go);
        }
        k += n;
        if (n < 64) break;
    }
    k = std::min(k, most);
    x += k * step;
    index += k * g.offset[dir];
    return k != 0;
}

// Asks for the cache line of base[i]: a hint only, nothing is read, and i may lie anywhere.
template <class T>
inline void Prefetch(const T* base, std::ptrdiff_t i) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) +
                                                     static_cast<std::uintptr_t>(i) * sizeof(T)));
}

// Gives up the trace of entry rgnCount: the entry goes, the count goes back by one, nothing
// is inverted, and the walk's members rest on the start pixel.
void AbandonTrace(RgnMake& w) {
    if (w.rgnCount >= 1) {
        const auto k = static_cast<std::size_t>(w.rgnCount);
        if (k < w.regions.Entries()) w.regions.Erase(k);
        --w.rgnCount;
    }
    w.posX = w.curX = w.startX;
    w.posY = w.curY = w.startY;
}

// Corners a walk collects before it hands them on to its Region list entry, x and y counted
// apart: a long outline goes into the list a block at a time, through memory that stays in
// the cache, instead of into a list of its own as long as the outline.
constexpr std::size_t kCornerBlock = 2 * 4096;

// The walk of TraceOutline from the start pixel (curX, curY) on `canvas`, appending corners
// to v, and v to Region list entry rgnCount whenever it holds kCornerBlock values (v is then
// empty again). Returns false when the trace is abandoned (AbandonTrace done).
template <class T>
bool WalkOutline(RgnMake& w, const WalkCanvas<T>& canvas, std::vector<std::int32_t>& v) {
    const std::int16_t sx = w.curX, sy = w.curY;
    const Colour tc = canvas.tc;
    ScanMemory& memory = w.making.scan;
    int x = sx, y = sy;
    std::ptrdiff_t index = canvas.Index(x, y);
    std::int16_t prevDir = 2;

    // Brent's cycle test on the states where the walk turns (each one decides the walk up to
    // the next, and a walk that comes round again must turn): no memory beyond two states.
    std::uint64_t saved = StateKey(x, y, prevDir);
    std::uint64_t power = 1, length = 0;
    bool cycles = false;

    if (canvas.canvas.Point(x, y) != tc) {
        // A start not of the walked colour is entered again only by turning back from the
        // first pixel, which was entered from it: every other step goes to a pixel of the
        // colour, or back to the pixel it came from, and no later step comes from the start.
        // So the walk either closes at its second step or circles elsewhere for good (a
        // pocket above a ring pixel, say), and the cycle need not be walked to be found.
        WalkStep(canvas, x, y, index, prevDir, &v);
        WalkStep(canvas, x, y, index, prevDir, &v);
        cycles = x != sx || y != sy;
    } else {
        // The rows as bits, taken once the walk has gone far enough along them.
        // (Made only then: most walks are a few steps long.)
        std::unique_ptr<RowsOfBits> rows;
        std::uint64_t rowSteps = 0;
        // The buffer indices of the last eight steps, for looking ahead.
        std::ptrdiff_t trail[8];
        unsigned steps = 0;
        for (;;) {
            if ((prevDir & 1) == 0) {
                if (canvas.Inside(x, y)) {
                    const int from = x;
                    bool moved;
                    if constexpr (sizeof(T) == 1) {
                        if (rows) {
                            moved = WalkStraightInRowBits(canvas, *rows, x, y, index, prevDir, sx, sy);
                        } else {
                            moved = WalkStraightInRow(canvas, x, y, index, prevDir, sx, sy);
                            rowSteps += static_cast<std::uint64_t>(x > from ? x - from : from - x);
                            // A walk that has gone a long way along rows (a comb's long teeth)
                            // reads them as bits from here on: the rows cost a pass over the
                            // buffer, which such a walk repays many times over.
                            if (rowSteps > static_cast<std::uint64_t>(canvas.canvas.Width()) *
                                               static_cast<std::uint64_t>(canvas.height) / 32) [[unlikely]]
                                rows = TakeRows(canvas.canvas, canvas.pixel);
                        }
                    } else {
                        moved = WalkStraightInRow(canvas, x, y, index, prevDir, sx, sy);
                    }
                    if (moved && x == sx && y == sy) break;
                }
            }
#if KIRLO_SSE2
            else if constexpr (sizeof(T) == 1) {
                if (canvas.Inside(x, y) && WalkStraightInColumn(canvas, x, y, index, prevDir, sx, sy) && x == sx &&
                    y == sy)
                    break;
            }
#endif
            const std::int16_t arrived = prevDir;
            WalkStep(canvas, x, y, index, prevDir, &v);
            // Across the columns every step reaches a new cache line: ask for the one the walk
            // will reach some steps on if it keeps the course of its last eight steps (along a
            // column, a row or a staircase). A hint only; the address may lie off the buffer,
            // nothing is read there.
            {
                // (Short walks, most of a busy picture's, end before the course is known.)
                std::ptrdiff_t& before = trail[steps & 7];
                if (steps >= 8) Prefetch(canvas.base, index + (index - before));
                before = index;
                ++steps;
            }
            if (x == sx && y == sy) break;
            if (v.size() >= kCornerBlock) {
                const auto k = static_cast<std::size_t>(w.rgnCount);
                if (w.regions.Entries() <= k) w.regions.Resize(k + 1);
                w.regions.Append(k, v.data(), v.size() / 2);
                v.clear();
            }
            if (prevDir == arrived) continue;

            const std::uint64_t state = StateKey(x, y, prevDir);
            if (state == saved) {
                cycles = true;
                break;
            }
            if (++length == power) {
                saved = state;
                power <<= 1;
                length = 0;
            }
        }
    }

    w.dir = prevDir;
    w.prevDir = prevDir;
    w.curX = w.posX = static_cast<std::int16_t>(x);
    w.curY = w.posY = static_cast<std::int16_t>(y);

    if (cycles) {
        memory.Abandon(sx, sy, tc);
        AbandonTrace(w);
        return false;
    }
    return true;
}

}  // namespace

void StepAndSample(RgnMake& w, std::int16_t direction, Colour& colour) {
    w.curX = static_cast<std::int16_t>(w.posX + kStepX[direction]);
    w.curY = static_cast<std::int16_t>(w.posY + kStepY[direction]);
    colour = w.canvas.Point(w.curX, w.curY);
}

// Walks the outline of the region of traceColor that holds (curX, curY), keeping the outside
// on the right, from the start pixel until the walk steps into it again, and appends the
// corners where the direction changes to Region list entry rgnCount; then inverts the polygon
// through the entry's vertices. The first vertex is the start pixel's top-left corner.
//
// The walk is deterministic: after each step its state is the pixel it stands on and the
// direction it came from. A state that recurs before the start pixel is re-entered means the
// walk circles pixels that are not joined to the start and would never end; the trace is then
// abandoned: the entry is removed, rgnCount goes back by one and nothing is inverted.
// Recurrence is found by Brent's method in time proportional to the walk, with no memory per
// step. While a scan runs and nothing has been inverted since, the canvas is the same, so
// a start abandoned before with the same colour is abandoned again at once.
//
// On return posX, posY, curX and curY equal the start pixel.
void TraceOutline(RgnMake& w) {
    const std::int16_t sx = w.curX, sy = w.curY;
    w.startX = w.posX = sx;
    w.startY = w.posY = sy;
    const Colour tc = w.traceColor;
    ScanMemory& memory = w.making.scan;

    if (memory.Abandoned(sx, sy, tc)) {
        AbandonTrace(w);
        return;
    }

    std::vector<std::int32_t>& v = memory.vertices;
    v.clear();
    v.push_back(sx);
    v.push_back(sy);

    // A long walk hands its corners to entry rgnCount as it goes, making the entry if there is
    // none; an abandoned one leaves the list as long as it was.
    const auto k = static_cast<std::size_t>(w.rgnCount);
    const std::size_t entries = w.regions.Entries();
    const bool closed = w.canvas.Indexed() ? WalkOutline(w, WalkCanvas<std::uint8_t>(w.canvas, tc), v)
                                           : WalkOutline(w, WalkCanvas<Colour>(w.canvas, tc), v);
    if (!closed) {
        if (entries <= k && w.regions.Entries() > entries) w.regions.Resize(entries);
        return;
    }

    if (w.regions.Entries() <= k) w.regions.Resize(k + 1);
    w.regions.Append(k, v.data(), v.size() / 2);

    // The polygon buffer grows for long outlines; entries past this outline keep older values.
    const std::size_t n = w.regions.Size(k);
    if (w.pts.size() < 2 * n) w.pts.resize(std::max(2 * n, 2 * w.pts.size()), 0);
    // Filled from the entry even when it is the walk's vertices: a block copy of those,
    // just written four bytes at a time, would wait on every store it reads.
    const RegionVertex* entry = w.regions.Vertices(k);
    for (std::size_t i = 0; i < n; ++i) {
        w.pts[2 * i] = entry[i].x;
        w.pts[2 * i + 1] = entry[i].y;
    }
    w.canvas.InvertPolygon(w.pts.data(), static_cast<std::int32_t>(n));
    ++memory.inversions;
}

}  // namespace kirlo
