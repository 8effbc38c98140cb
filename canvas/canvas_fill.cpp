// The border fill: a four-neighbour scanline fill bounded by black pixels and the buffer's
// edge, on either storage.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSE2
#include <emmintrin.h>
#endif

#include "canvas/canvas.h"
#include "canvas/canvas_internal.h"

namespace kirlo {

using namespace canvas_detail;

namespace {

// Marks pixels already reached by a border fill whose fill colour is not the border colour.
// Decoded and drawn colours never have bits above 24; when some pixel might (a caller wrote
// such a value), the fill keeps a separate record of what it reached instead.
constexpr Colour kFillMark = 0x7F000000;

// Which pixels a border fill may still enter: those holding neither of two colours. Where
// SSE2 is there, sixteen pixels are looked at at once, as a mask of the closed ones: on a
// busy picture, a branch per pixel would be mispredicted at every other run.
// Pixels are T: full colours, or palette indices of the byte storage.
template <class T>
struct OpenUnlike {
    using Pixel = T;
    T a, b;
    const T* begin;  // the buffer, which the masks never read beyond
    const T* end;
    bool operator()(const T* p) const { return *p != a && *p != b; }
#if KIRLO_SSE2
    static constexpr bool kMasks = true;
    // Bit k set when pixel p[k] is closed, for k < 16; p ... p + 15 must lie on the buffer.
    unsigned Closed16(const T* p) const {
        if constexpr (sizeof(T) == 1) {
            const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        } else {
            const __m128i va = _mm_set1_epi32(a), vb = _mm_set1_epi32(b);
            __m128i m[4];
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
                m[k] = _mm_or_si128(_mm_cmpeq_epi32(v, va), _mm_cmpeq_epi32(v, vb));
            }
            const __m128i packed = _mm_packs_epi16(_mm_packs_epi32(m[0], m[1]), _mm_packs_epi32(m[2], m[3]));
            return static_cast<unsigned>(_mm_movemask_epi8(packed));
        }
    }
#else
    static constexpr bool kMasks = false;
    unsigned Closed16(const T*) const { return 0; }
#endif
};

// The same for a buffer whose pixels may hold any value: a record beside it says what the
// fill has reached.
struct OpenUnreached {
    using Pixel = Colour;
    Colour border;
    const Colour* data;
    const std::vector<bool>* reached;
    static constexpr bool kMasks = false;
    bool operator()(const Colour* p) const { return *p != border && !(*reached)[static_cast<std::size_t>(p - data)]; }
    unsigned Closed16(const Colour*) const { return 0; }
};

// The bits below k, for 0 <= k <= 16 (for the loops over sixteen pixels, which a build
// without SSE2 leaves out).
[[maybe_unused]] unsigned LowBits(int k) { return (1u << k) - 1; }

// The first row y, lo <= y <= hi, of the column whose pixel is open; hi + 1 when there is none.
// This and the two below are inlined into the fill: a busy picture has about a million runs.
template <class Open>
[[gnu::always_inline]] inline int FindOpen(const typename Open::Pixel* column, int lo, int hi, const Open& open) {
    int y = lo;
    if constexpr (Open::kMasks) {
        for (; y <= hi && open.end - column - y >= 16; y += 16) {
            const unsigned found = ~open.Closed16(column + y) & LowBits(std::min(16, hi + 1 - y));
            if (found != 0) return y + std::countr_zero(found);
        }
    }
    for (; y <= hi; ++y)
        if (open(column + y)) return y;
    return hi + 1;
}

// The first row y, from <= y < end, of the column whose pixel is closed; end when there is none.
template <class Open>
[[gnu::always_inline]] inline int FindClosed(const typename Open::Pixel* column, int from, int end, const Open& open) {
    int y = from;
    if constexpr (Open::kMasks) {
        for (; y < end && open.end - column - y >= 16; y += 16) {
            const unsigned found = open.Closed16(column + y) | ~LowBits(std::min(16, end - y));
            if ((found & 0xFFFF) != 0) return y + std::countr_zero(found);
        }
    }
    for (; y < end; ++y)
        if (!open(column + y)) return y;
    return end;
}

// The first row y, lowest <= y <= from, such that the pixels y ... from of the column are
// open (from itself is taken as open).
template <class Open>
[[gnu::always_inline]] inline int FindClosedUp(const typename Open::Pixel* column, int from, int lowest,
                                               const Open& open) {
    int y = from;  // the rows y ... from are open
    if constexpr (Open::kMasks) {
        for (; y > lowest && column - open.begin + y >= 16; y -= 16) {
            // Bit k: row y - 16 + k; the rows below lowest count as closed.
            unsigned found = open.Closed16(column + y - 16);
            if (y - 16 < lowest) found |= LowBits(lowest - (y - 16));
            if (found != 0) return y - 16 + (32 - std::countl_zero(found));
        }
    }
    for (; y > lowest; --y)
        if (!open(column + y - 1)) return y;
    return y;
}

// A column run of pixels that the fill has reached and whose neighbour columns are still to
// be looked at. The run was found beside the run fromTop <= y <= fromBottom of column `from`
// (from == x for the first run), which the fill had reached already.
struct Span {
    int x, top, bottom;
    int from, fromTop, fromBottom;
};

// Four-neighbour scanline fill from (x, y), an open pixel, over the pixels p for which
// open(p) holds, p pointing into the column-major buffer `data` of height rows;
// mark(x, top, bottom) is called once for each maximal column run reached and must make its
// pixels closed. Pending runs wait in first-in first-out order, each once: the queue holds
// about one front of the fill (a few columns' runs for ordinary pictures) rather than the
// whole area a depth-first order can pile up. A run looks back at the column it was found
// from only beyond the run it was found beside, which is reached already. Before each
// pending run goOn() is asked whether to go on; when it says no, the fill stops there, with
// part of the area marked. Returns the bounding box of what was reached.
struct AlwaysGoOn {
    bool operator()() const { return true; }
};
template <class Open, class Mark, class GoOn = AlwaysGoOn>
DirtyRect SpanFill(typename Open::Pixel* data, int width, int height, int x, int y, const Open& open, Mark mark,
                   GoOn goOn = {}) {
    const std::size_t h = static_cast<std::size_t>(height);
    std::vector<Span> queue;
    std::size_t head = 0;
    {
        const auto* column = data + static_cast<std::size_t>(x) * h;
        const int top = FindClosedUp(column, y, 0, open);
        const int bottom = FindClosed(column, y + 1, height, open) - 1;
        mark(x, top, bottom);
        queue.push_back({x, top, bottom, x, 0, -1});
    }
    int x0 = x, x1 = x, y0 = queue[0].top, y1 = queue[0].bottom;
    while (head < queue.size() && goOn()) {
        const Span s = queue[head++];
        if (head > 4096 && head * 2 > queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        for (const int nx : {s.x - 1, s.x + 1}) {
            if (nx < 0 || nx >= width) continue;
            const auto* column = data + static_cast<std::size_t>(nx) * h;
            // Rows s.top ... s.bottom of column nx, less the run s was found beside.
            int ranges[2][2] = {{s.top, s.bottom}, {0, -1}};
            if (nx == s.from) {
                ranges[0][1] = std::min(s.bottom, s.fromTop - 1);
                ranges[1][0] = std::max(s.top, s.fromBottom + 1);
                ranges[1][1] = s.bottom;
            }
            for (const auto& range : ranges) {
                const int lo = range[0], hi = range[1];
                for (int yy = FindOpen(column, lo, hi, open); yy <= hi; yy = FindOpen(column, yy, hi, open)) {
                    // Above yy the pixels of the range are closed, so only a run met at the
                    // range's first row can reach further up.
                    const int top = yy == lo ? FindClosedUp(column, yy, 0, open) : yy;
                    const int bottom = FindClosed(column, yy + 1, height, open) - 1;
                    mark(nx, top, bottom);
                    queue.push_back({nx, top, bottom, s.x, s.top, s.bottom});
                    x0 = std::min(x0, nx);
                    x1 = std::max(x1, nx);
                    y0 = std::min(y0, top);
                    y1 = std::max(y1, bottom);
                    yy = bottom + 2;  // bottom + 1 is closed or off the buffer
                }
            }
        }
    }
    return {x0, y0, x1 + 1, y1 + 1};
}

// The border fill on a column-major buffer of palette indices, width x height, from (x, y),
// run by run down the columns: b is the border's index, f the fill's, and `mark` marks what
// was reached: f itself when no pixel holds f yet, otherwise a byte that no pixel holds,
// recoloured to f afterwards. Where the runs turn out short, under 32 pixels on average over
// 4096 of them, and the marks are not of the border, it gives up and returns false,
// the pixels it reached marked (still open to a fill by words, which then reaches them
// again); otherwise it returns true and sets `box` to the bounding box of what was reached.
bool FillByRuns(std::uint8_t* const bytes, int width, int height, int x, int y, std::uint8_t b, std::uint8_t f,
                std::uint8_t mark, DirtyRect& box) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool single = mark == f;
    std::vector<int> low, high;
#if KIRLO_SSE2
    const std::uint8_t* const bytesEnd = bytes + size;
    const __m128i kRowsOfBlock = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i markBytes = _mm_set1_epi8(static_cast<char>(mark));
#endif
    if (!single) {
        low.assign(static_cast<std::size_t>(width), INT_MAX);
        high.assign(static_cast<std::size_t>(width), -1);
    }
    std::size_t runs = 0, pixels = 0;
    bool gaveUp = false;
    box = SpanFill(
        bytes, width, height, x, y, OpenUnlike<std::uint8_t>{b, mark, bytes, bytes + size},
        [&](int cx, int top, int bottom) {
            std::uint8_t* column = bytes + static_cast<std::size_t>(cx) * static_cast<std::size_t>(height);
            const int length = bottom - top + 1;
            ++runs;
            pixels += static_cast<std::size_t>(length);
#if KIRLO_SSE2
            // On a busy picture most runs are a few pixels: one blended block of sixteen
            // instead of a call; the pixels past the run are written back unchanged.
            if (length <= 16 && bytesEnd - (column + top) >= 16) {
                std::uint8_t* p = column + top;
                const __m128i inRun = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length)), kRowsOfBlock);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                                 _mm_or_si128(_mm_and_si128(inRun, markBytes), _mm_andnot_si128(inRun, v)));
            } else
#endif
                std::memset(column + top, mark, static_cast<std::size_t>(length));
            if (!single) {
                low[cx] = std::min(low[cx], top);
                high[cx] = std::max(high[cx], bottom);
            }
        },
        [&] {
            if (runs < 4096) return true;
            gaveUp = mark != b && runs * 32 > pixels;
            runs = pixels = 0;
            return !gaveUp;
        });
    if (gaveUp) return false;
    if (!single) {
        for (int cx = box.x0; cx < box.x1; ++cx) {
            std::uint8_t* column = bytes + static_cast<std::size_t>(cx) * static_cast<std::size_t>(height);
            for (int cy = low[cx]; cy <= high[cx]; ++cy)
                if (column[cy] == mark) column[cy] = f;
        }
    }
    return true;
}

// The rows of `open` (bit k: row k of a word of 64) that lie in a run of set bits holding
// some bit of `seeds`, seeds being bits of open: upwards by one addition, whose carry runs
// from the lowest seed of each run to its end and stops in the gap above it (a second seed
// of the same run is passed over by the carry, but the downward part has it); downwards by
// doubling shifts, as no carry runs that way.
[[gnu::always_inline]] inline std::uint64_t SeededRuns(std::uint64_t open, std::uint64_t seeds) {
    const std::uint64_t up = ((open + seeds) ^ open) & open;
    std::uint64_t down = seeds, through = open;
    down |= (down >> 1) & through;
    through &= through >> 1;
    down |= (down >> 2) & through;
    through &= through >> 2;
    down |= (down >> 4) & through;
    through &= through >> 4;
    down |= (down >> 8) & through;
    through &= through >> 8;
    down |= (down >> 16) & through;
    through &= through >> 16;
    down |= (down >> 32) & through;
    return up | down;
}

// Bit k set where column[k] == value, for the `rows` (at most 64) bytes from column; the bytes
// up to `end` may be read (by sixteen at a time, where SSE2 is there).
inline std::uint64_t Equal64(const std::uint8_t* column, int rows, std::uint8_t value,
                             [[maybe_unused]] const std::uint8_t* end) {
    std::uint64_t bits = 0;
    int k = 0;
#if KIRLO_SSE2
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    for (; k < rows && end - (column + k) >= 16; k += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + k));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, v)))) << k;
    }
    if (k > rows) bits &= (std::uint64_t{1} << rows) - 1;  // rows < 64 here
#endif
    for (; k < rows; ++k)
        if (column[k] == value) bits |= std::uint64_t{1} << k;
    return bits;
}

// The border fill on a column-major buffer of palette indices, width x height, from (x, y),
// an open pixel, for areas of short column runs: b is the border's index, f the fill's. Every
// pixel not of the border is open; what the fill reaches takes f. The fill goes 64 rows at a
// time on a plane of bits that says which pixels are open and not yet reached, each word one
// column's 64 rows: a word met with seeds (reached neighbours) takes in at once every run of
// its open bits that holds one, and hands its neighbours their seeds, the words beside it the
// same rows and the words above and below their end rows. A word waits for its turn at most
// once at a time, its seeds gathered beside its open bits, so the list of waiting words never
// outgrows the plane. The bytes are written afterwards in one pass in memory order: the
// reached pixels are the open ones the plane no longer has. Returns the bounding box of what
// was reached.
DirtyRect FillByWords(std::uint8_t* const bytes, int width, int height, int x, int y, std::uint8_t b, std::uint8_t f) {
    const std::size_t h = static_cast<std::size_t>(height);
    const int words = (height + 63) / 64;
    const std::size_t nw = static_cast<std::size_t>(words);
    const std::uint8_t* const end = bytes + static_cast<std::size_t>(width) * h;
    // The open rows of word w of a column.
    auto openRows = [&](const std::uint8_t* column, int w) {
        const int rows = std::min(64, height - 64 * w);
        const std::uint64_t all = rows == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows) - 1;
        return ~Equal64(column + 64 * w, rows, b, end) & all;
    };
    // Word w of column x is plane[w * width + x]: a run along the rows, the way the fill goes
    // longest with one word, walks through memory in order. The open bits are read from the
    // bytes 512 rows of a column at a time, when the fill first comes next to them, and the
    // plane is taken zeroed from the system, so that a fill of a small part of a large buffer
    // touches little memory beyond that part.
    const std::size_t wide = static_cast<std::size_t>(width);
    struct Word {
        std::uint64_t open;   // open and not yet reached
        std::uint64_t seeds;  // reached neighbours handed over, while the word waits
    };
    const std::size_t count = wide * nw;
    const std::unique_ptr<Word, void (*)(void*)> planeMemory(static_cast<Word*>(std::calloc(count, sizeof(Word))),
                                                             std::free);
    // 1 where some pixel of the word was reached: only those are written afterwards.
    const std::unique_ptr<std::uint8_t, void (*)(void*)> reachedMemory(static_cast<std::uint8_t*>(
                                                                           std::calloc(count, 1)),
                                                                       std::free);
    if (!planeMemory || !reachedMemory) throw std::bad_alloc();
    Word* const plane = planeMemory.get();
    std::uint8_t* const reachedWord = reachedMemory.get();
    // Whether the open bits of band k (words 8k ... 8k + 7, 512 rows) of column x are read.
    const int bands = (words + 7) / 8;
    std::vector<std::uint8_t> bandRead(wide * static_cast<std::size_t>(bands), 0);
    // Word w of column cx, plane[i], with its open bits read.
    auto at = [&](std::size_t i, int cx, int w) __attribute__((always_inline))->Word& {
        std::uint8_t& done = bandRead[static_cast<std::size_t>(w >> 3) * wide + static_cast<std::size_t>(cx)];
        if (done == 0) [[unlikely]] {
            const std::uint8_t* column = bytes + static_cast<std::size_t>(cx) * h;
            for (int k = w & ~7; k < std::min(words, (w & ~7) + 8); ++k)
                plane[static_cast<std::size_t>(k) * wide + static_cast<std::size_t>(cx)].open = openRows(column, k);
            done = 1;
        }
        return plane[i];
    };
    struct Waiting {
        std::int32_t x, w;
    };
    std::vector<Waiting> waiting;
    auto hand = [&](Word& word, int cx, int w, std::uint64_t bits) {
        if (word.seeds == 0) waiting.push_back({cx, w});
        word.seeds |= bits;
    };
    {
        const std::size_t i = static_cast<std::size_t>(y >> 6) * wide + static_cast<std::size_t>(x);
        hand(at(i, x, y >> 6), x, y >> 6, std::uint64_t{1} << (y & 63));
    }
    int x0 = INT_MAX, x1 = -1, y0 = INT_MAX, y1 = -1;
    // Takes in the seeded runs of word w of column cx, plane[i], whose open bits are o and seeds
    // s (some of o), and hands the columns beside it their seeds, those on the sides `sides`
    // names (bit 0 the left, bit 1 the right); returns what it reached.
    auto take = [&](int cx, int w, std::size_t i, std::uint64_t o, std::uint64_t s, int sides)
        __attribute__((always_inline)) {
        const std::uint64_t reached = SeededRuns(o, s);
        plane[i].open = o & ~reached;
        reachedWord[i] = 1;
        y0 = std::min(y0, 64 * w + std::countr_zero(reached));
        y1 = std::max(y1, 64 * w + 63 - std::countl_zero(reached));
        if ((sides & 1) != 0 && cx > 0) {
            Word& left = at(i - 1, cx - 1, w);
            if (const std::uint64_t t = reached & left.open; t != 0) hand(left, cx - 1, w, t);
        }
        if ((sides & 2) != 0 && cx + 1 < width) {
            Word& right = at(i + 1, cx + 1, w);
            if (const std::uint64_t t = reached & right.open; t != 0) hand(right, cx + 1, w, t);
        }
        return reached;
    };
    // take, and a run that crosses into the words below or above goes on there straight away,
    // with any seeds those words are waiting with. A word taken so stays on the list if it was
    // there (its seeds are left, and those it took in are no longer open when its turn comes).
    auto takeDown = [&](int cx, int w0, std::size_t i, std::uint64_t o, std::uint64_t s, int sides)
        __attribute__((always_inline)) {
        x0 = std::min(x0, cx);
        x1 = std::max(x1, cx);
        const std::uint64_t reached = take(cx, w0, i, o, s, sides);
        std::uint64_t edge = reached;
        for (int w = w0 + 1; (edge >> 63) != 0 && w < words; ++w) {
            const std::size_t j = static_cast<std::size_t>(w) * wide + static_cast<std::size_t>(cx);
            const Word& below = at(j, cx, w);
            if ((below.open & 1) == 0) break;
            edge = take(cx, w, j, below.open, (below.seeds | 1) & below.open, 3);
        }
        edge = reached;
        for (int w = w0 - 1; (edge & 1) != 0 && w >= 0; --w) {
            const std::size_t j = static_cast<std::size_t>(w) * wide + static_cast<std::size_t>(cx);
            const Word& above = at(j, cx, w);
            if ((above.open >> 63) == 0) break;
            edge = take(cx, w, j, above.open, (above.seeds | std::uint64_t{1} << 63) & above.open, 3);
        }
        return reached;
    };
    std::size_t head = 0;
    while (head < waiting.size()) {
        const Waiting next = waiting[head++];
        if (head > 4096 && head * 2 > waiting.size()) {
            waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        const std::size_t i = static_cast<std::size_t>(next.w) * wide + static_cast<std::size_t>(next.x);
        const std::uint64_t o = plane[i].open;
        const std::uint64_t s = plane[i].seeds & o;
        plane[i].seeds = 0;
        if (s == 0) continue;
        const std::uint64_t reached = takeDown(next.x, next.w, i, o, s, 0);
        // What it reached goes on along the rows to the right and to the left straight away,
        // word after word, each word handing seeds back to the side it was reached from.
        std::uint64_t along = reached;
        for (int cx = next.x + 1; cx < width; ++cx) {
            const std::size_t j = i + static_cast<std::size_t>(cx - next.x);
            const Word& right = at(j, cx, next.w);
            const std::uint64_t t = along & right.open;
            if (t == 0) break;
            along = takeDown(cx, next.w, j, right.open, (right.seeds | t) & right.open, 1);
        }
        along = reached;
        for (int cx = next.x - 1; cx >= 0; --cx) {
            const std::size_t j = i - static_cast<std::size_t>(next.x - cx);
            const Word& left = at(j, cx, next.w);
            const std::uint64_t t = along & left.open;
            if (t == 0) break;
            along = takeDown(cx, next.w, j, left.open, (left.seeds | t) & left.open, 2);
        }
    }
    // The reached pixels: open at first (not of the border), and no longer open in the plane.
#if KIRLO_SSE2
    const __m128i borderBytes = _mm_set1_epi8(static_cast<char>(b));
    const __m128i fillBytes = _mm_set1_epi8(static_cast<char>(f));
    const __m128i bitOfByte = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
#endif
    for (int cx = x0; cx <= x1; ++cx) {
        std::uint8_t* column = bytes + static_cast<std::size_t>(cx) * h;
        for (int w = y0 >> 6; w <= y1 >> 6; ++w) {
            const std::size_t i = static_cast<std::size_t>(w) * wide + static_cast<std::size_t>(cx);
            if (reachedWord[i] == 0) continue;
            const std::uint64_t left = plane[i].open;
            std::uint8_t* p = column + 64 * w;
            const int rows = std::min(64, height - 64 * w);
#if KIRLO_SSE2
            if (rows == 64) {
                __m128i v[4], keep[4];
                for (int k = 0; k < 4; ++k) {
                    v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                    keep[k] = _mm_cmpeq_epi8(v[k], borderBytes);
                    if (const std::uint64_t unreached = (left >> (16 * k)) & 0xFFFF; unreached != 0) {
                        // The sixteen bits as sixteen bytes of all ones or none.
                        const __m128i spread =
                            _mm_set_epi64x(static_cast<long long>((unreached >> 8) * 0x0101010101010101u),
                                           static_cast<long long>((unreached & 0xFF) * 0x0101010101010101u));
                        keep[k] = _mm_or_si128(keep[k], _mm_cmpeq_epi8(_mm_and_si128(spread, bitOfByte), bitOfByte));
                    }
                }
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k),
                                     _mm_or_si128(_mm_and_si128(keep[k], v[k]), _mm_andnot_si128(keep[k], fillBytes)));
                continue;
            }
#endif
            for (int r = 0; r < rows; ++r)
                if (p[r] != b && ((left >> r) & 1) == 0) p[r] = f;
        }
    }
    return {x0, y0, x1 + 1, y1 + 1};
}

}  // namespace

void Canvas::PaintArea(std::int16_t red, std::int16_t x, std::int16_t y) {
    FillStyle = 0;
    FillColor = MakeColour(std::clamp<int>(red, 0, 255), 0, 0);
    ForeColor = kBlack;
    const Colour border = ForeColor;
    const Colour fill = FillColor;

    Settle();
    const Colour start = Point(x, y);
    if (start == kOffCanvas || start == border) {
        FillStyle = 1;
        return;
    }

    DirtyRect box;
    if (std::uint8_t f; IndexFor(fill, f)) {
        // On the byte storage the fill runs over palette indices; a border colour outside the
        // palette (kNoIndex) is on no pixel, and neither is kFillByte.
        const std::uint8_t b = IndexOf(border);
        const bool single = fill == border || std::memchr(bytes_.data(), f, bytes_.size()) == nullptr;
        if (!FillByRuns(bytes_.data(), width_, height_, x, y, b, f, single ? f : kFillByte, box))
            box = FillByWords(bytes_.data(), width_, height_, x, y, b, f);
        Touch(box.x0, box.y0, box.x1, box.y1);
        FillStyle = 1;
        return;
    }
    Colour* const data = data_.data();
    if (fill == border || !Holds(fill)) {
        // What the fill reaches takes a colour no pixel it could reach had before (or the
        // border colour), so it cannot be reached again: one pass does.
        box = SpanFill(data, width_, height_, x, y, OpenUnlike<Colour>{border, fill, data, data + data_.size()},
                       [&](int cx, int top, int bottom) {
                           Colour* column = data + Index(cx, 0);
                           std::fill(column + top, column + bottom + 1, fill);
                       });
    } else if (!foreign_) {
        // Pixels already of the fill colour are passed through like any other, so what the
        // fill reaches is marked first and recoloured afterwards, column run by column run.
        std::vector<int> low(static_cast<std::size_t>(width_), INT_MAX), high(static_cast<std::size_t>(width_), -1);
        box = SpanFill(data, width_, height_, x, y, OpenUnlike<Colour>{border, kFillMark, data, data + data_.size()},
                       [&](int cx, int top, int bottom) {
                           Colour* column = data + Index(cx, 0);
                           std::fill(column + top, column + bottom + 1, kFillMark);
                           low[cx] = std::min(low[cx], top);
                           high[cx] = std::max(high[cx], bottom);
                       });
        for (int cx = box.x0; cx < box.x1; ++cx) {
            Colour* column = data + Index(cx, 0);
            for (int cy = low[cx]; cy <= high[cx]; ++cy)
                if (column[cy] == kFillMark) column[cy] = fill;
        }
    } else {
        // Some pixel may hold any value at all: record what was reached beside the buffer.
        std::vector<bool> reached(data_.size(), false);
        box = SpanFill(data, width_, height_, x, y, OpenUnreached{border, data, &reached},
                       [&](int cx, int top, int bottom) {
                           Colour* column = data + Index(cx, 0);
                           for (int cy = top; cy <= bottom; ++cy) reached[Index(cx, cy)] = true;
                           std::fill(column + top, column + bottom + 1, fill);
                       });
    }
    Touch(box.x0, box.y0, box.x1, box.y1);
    FillStyle = 1;
}

}  // namespace kirlo
