// The colours the window shows of the canvas (RenderView, canvas/viewport.h).
//
// Scaled down, the canvas is read once, column by column as it is stored: for each window
// column the canvas columns under it, and in each of them the runs of rows under each window
// row, tallied into the block of that window pixel. On the byte storage the runs are
// compared sixteen pixels at a time against the colours the block has met, so that a block of
// one or a few colours costs little more than reading it. Full colours (a picture of many
// colours as loaded, row by row, or in columns) are read block by block, each block's runs
// once: four pixels at a time against each colour the block has met, its colours and counts
// in registers from run to run, and once it turns out to hold more than four, its pixels
// straight into the sums of its channels.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSE2
#include <emmintrin.h>
#endif

#include "canvas/canvas.h"
#include "canvas/viewport.h"

namespace kirlo {

namespace {

constexpr int kMostColours = 4;
#if KIRLO_SSE2
// How far ahead along a row (in pixels) the rows of a block are asked for.
constexpr int kAhead = 128;
#endif

// What a block of canvas pixels holds: up to kMostColours values (palette indices or
// colours) with their counts, or `many` once it holds more.
struct Tally {
    std::uint32_t value[kMostColours];
    std::uint32_t count[kMostColours];
    int n = 0;
    bool many = false;
    std::uint64_t red = 0, green = 0, blue = 0, pixels = 0;  // sums, for blocks of many colours
};

// Adds `times` pixels of one value; marks the block `many` once it holds too many values.
inline void TallyValue(Tally& t, std::uint32_t v, std::uint32_t times) {
    for (int k = 0; k < t.n; ++k) {
        if (t.value[k] == v) {
            t.count[k] += times;
            return;
        }
    }
    if (t.n == kMostColours) {
        t.many = true;
        return;
    }
    t.value[t.n] = v;
    t.count[t.n] = times;
    ++t.n;
}

// Whether all of p[0] ... p[len - 1] equal v, sixteen (or eight) bytes at a time, the last
// piece overlapping the one before where len is no multiple.
template <class T>
bool AllEqual(const T* p, int len, T v) {
#if KIRLO_SSE2
    // Sixteen bytes at a time where the run is that long.
    constexpr int kWide = 16 / sizeof(T);
    if (len >= kWide) {
        __m128i want;
        if constexpr (sizeof(T) == 1) want = _mm_set1_epi8(static_cast<char>(v));
        else want = _mm_set1_epi32(static_cast<int>(v));
        __m128i differ = _mm_setzero_si128();
        int i = 0;
        for (; i + kWide <= len; i += kWide)
            differ = _mm_or_si128(differ,
                                  _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), want));
        if (i < len)
            differ = _mm_or_si128(differ,
                                  _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + len - kWide)),
                                                want));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    constexpr int kPer = 8 / sizeof(T);
    if (len < kPer) {
        for (int i = 0; i < len; ++i)
            if (p[i] != v) return false;
        return true;
    }
    T lanes[kPer];
    std::fill(lanes, lanes + kPer, v);
    std::uint64_t want;
    std::memcpy(&want, lanes, 8);
    std::uint64_t differ = 0;
    int i = 0;
    for (; i + kPer <= len; i += kPer) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        differ |= word ^ want;
    }
    if (i < len) {
        std::uint64_t word;
        std::memcpy(&word, p + len - kPer, 8);
        differ |= word ^ want;
    }
    return differ == 0;
}

template <class T>
void TallyRun(Tally& t, const T* p, int len) {
    // Most runs of a block hold only its first colour.
    if (t.n > 0 && AllEqual(p, len, static_cast<T>(t.value[0]))) {
        t.count[0] += static_cast<std::uint32_t>(len);
        return;
    }
    int i = 0;
    while (i < len && !t.many) {
        const T v = p[i];
        int j = i + 1;
        while (j < len && p[j] == v) ++j;
        TallyValue(t, static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(j - i));
        i = j;
    }
}

#if KIRLO_SSE2
// The set bits of a 16-bit mask (std::popcount is a library call where the processor's own
// instruction is not assumed).
inline std::uint32_t Bits16(unsigned m) {
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return (m + (m >> 8)) & 0x1Fu;
}

// Tallies the lanes `valid` of sixteen bytes.
inline void TallyLanes(Tally& t, __m128i v, const std::uint8_t* bytes, unsigned valid) {
    unsigned covered = 0;
    for (int k = 0; k < t.n; ++k) {
        const unsigned m = static_cast<unsigned>(
                               _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(t.value[k]))))) &
                           valid;
        t.count[k] += Bits16(m);
        covered |= m;
        if (covered == valid) return;  // most runs hold one colour
    }
    for (unsigned rest = valid & ~covered; rest != 0;) {
        if (t.n == kMostColours) {
            t.many = true;
            return;
        }
        const std::uint8_t value = bytes[std::countr_zero(rest)];
        const unsigned m = static_cast<unsigned>(
                               _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value))))) &
                           valid;
        t.value[t.n] = value;
        t.count[t.n] = Bits16(m);
        ++t.n;
        rest &= ~m;
    }
}

// Tallies p[0] ... p[len - 1]; sixteen bytes are read at a time, past the run's end too as
// far as `limit` (the end of the memory the run lies in) allows.
void TallyBytes(Tally& t, const std::uint8_t* p, int len, const std::uint8_t* limit) {
    for (int i = 0; i < len && !t.many; i += 16) {
        const int lanes = std::min(16, len - i);
        const unsigned valid = lanes == 16 ? 0xFFFFu : (1u << lanes) - 1;
        if (p + i + 16 <= limit) {
            TallyLanes(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), p + i, valid);
        } else {
            alignas(16) std::uint8_t tail[16] = {};
            std::memcpy(tail, p + i, static_cast<std::size_t>(lanes));
            TallyLanes(t, _mm_load_si128(reinterpret_cast<const __m128i*>(tail)), tail, valid);
        }
    }
}
#else
void TallyBytes(Tally& t, const std::uint8_t* p, int len, const std::uint8_t*) { TallyRun(t, p, len); }
#endif

// Adds the colours of a run to the block's sums: red and blue side by side in one word, green
// in another, 256 pixels at a time so that no channel's sum reaches the next.
template <class ColourOf>
void AddToSums(Tally& t, int len, ColourOf&& colourOf) {
    for (int i = 0; i < len;) {
        const int end = std::min(len, i + 256);
        std::uint32_t redBlue = 0, green = 0;
        for (; i < end; ++i) {
            const auto c = static_cast<std::uint32_t>(colourOf(i));
            redBlue += c & 0x00FF00FFu;
            green += c & 0x0000FF00u;
        }
        t.red += redBlue & 0xFFFFu;
        t.blue += redBlue >> 16;
        t.green += green >> 8;
    }
    t.pixels += static_cast<std::uint64_t>(len);
}

// The colour a block shows: see RenderView. `around()` gives the colour of a canvas pixel next
// to the block (kOffCanvas if there is none); it is asked only on a tie.
template <class ColourOf, class Around>
Colour Shown(const Tally& t, ColourOf&& colourOf, Around&& around) {
    if (t.many) {
        const std::uint64_t n = t.pixels, half = n / 2;
        return MakeColour(static_cast<int>((t.red + half) / n), static_cast<int>((t.green + half) / n),
                          static_cast<int>((t.blue + half) / n));
    }
    std::uint32_t fewest = t.count[0];
    int tied = 0;
    for (int k = 0; k < t.n; ++k) {
        if (t.count[k] < fewest) {
            fewest = t.count[k];
            tied = 1;
        } else if (t.count[k] == fewest) {
            ++tied;
        }
    }
    // On a tie (a 1-pixel hole in a block of two pixels, say) the colour around the block is
    // the ground, so another tied colour is the one to show; then the smaller colour value.
    const Colour ground = tied > 1 ? around() : kOffCanvas;
    bool found = false, foundIsGround = false;
    Colour best = 0;
    for (int k = 0; k < t.n; ++k) {
        if (t.count[k] != fewest) continue;
        const Colour c = colourOf(t.value[k]);
        const bool isGround = c == ground;
        if (!found || (foundIsGround && !isGround) || (foundIsGround == isGround && c < best)) {
            best = c;
            foundIsGround = isGround;
            found = true;
        }
    }
    return best;
}

// ---- Blocks of full colours, read in one pass ----
//
// A block's lines (its runs of canvas pixels along the storage's order) come one after the
// other. While the block holds at most four colours they are tallied; once a fifth turns up,
// the pixels tallied so far are exactly the counted colours, so the sums start from them
// and every later pixel goes straight into the sums: each pixel is read once.

#if KIRLO_SSE2
// The set bits of a 4-bit mask.
inline std::uint32_t Bits4(unsigned m) { return (0x4332322132212110ull >> (4 * m)) & 0xF; }

// Colours p[0] ... p[lanes - 1] in the lanes of a vector (the other lanes undefined), read
// past the run as far as `limit` (the end of the memory the run lies in) allows.
inline __m128i LoadColours(const Colour* p, int lanes, const Colour* limit) {
    if (p + 4 <= limit) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) Colour tail[4] = {};
    std::memcpy(tail, p, static_cast<std::size_t>(lanes) * sizeof(Colour));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
}

// The last four of a run of len pixels start at Last(len); its lanes from len - Last(len) on
// lie past the run. Runs of 13 to 16 pixels take the same number of steps, so that the end of
// a loop over them is foreseen.
inline int Last(int len) { return 4 * ((len - 1) / 4); }
inline __m128i FirstLanes(int lanes) { return _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3)); }

// The lanes of v equal to c, as a 4-bit mask.
inline unsigned SameLanes(__m128i v, std::uint32_t c) {
    return static_cast<unsigned>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(c))))));
}
#endif

// A block of full colours being read: its tally and, once it holds many colours, its sums
// (each channel of the pixels in 16-bit lanes, two lanes a channel, taken into the tally's
// sums before they could overflow).
struct ColourBlock {
    Tally t;
#if KIRLO_SSE2
    __m128i channels = _mm_setzero_si128();
    int lanePixels = 0;  // the pixels each lane of `channels` holds at most
#endif
};

#if KIRLO_SSE2
void Gather(ColourBlock& b) {
    alignas(16) std::uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), b.channels);
    b.t.red += static_cast<std::uint64_t>(lanes[0]) + lanes[4];
    b.t.green += static_cast<std::uint64_t>(lanes[1]) + lanes[5];
    b.t.blue += static_cast<std::uint64_t>(lanes[2]) + lanes[6];
    b.channels = _mm_setzero_si128();
    b.lanePixels = 0;
}
#endif

// Adds p[0] ... p[len - 1] to the block's sums.
void SumColours(ColourBlock& b, const Colour* p, int len, const Colour* limit) {
#if KIRLO_SSE2
    const __m128i zero = _mm_setzero_si128();
    b.t.pixels += static_cast<std::uint64_t>(len);
    while (len > 0) {
        // Four pixels add two to each lane; at most 257 between gatherings (257 * 255 fits).
        const int piece = std::min(len, 512);
        const int perLane = 2 * ((piece + 3) / 4);
        if (b.lanePixels + perLane > 257) Gather(b);
        // Whole fours, then the last four with its lanes past the run cleared: the same
        // number of steps for runs of 13 to 16 pixels, so that the loop's end is foreseen.
        const int last = 4 * ((piece - 1) / 4);
        __m128i sum = zero;
        for (int i = 0; i < last; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
        }
        {
            const int lanes = piece - last;
            const __m128i keep = _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3));
            const __m128i v = _mm_and_si128(LoadColours(p + last, lanes, limit), keep);
            sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
        }
        b.channels = _mm_add_epi16(b.channels, sum);
        b.lanePixels += perLane;
        p += piece;
        len -= piece;
    }
#else
    (void)limit;
    AddToSums(b.t, len, [&](int k) { return p[k]; });
#endif
}

#if KIRLO_SSE2
// SumColours of the `rows` rows of `len` <= 512 pixels from p, p + stride, ..., the sums kept
// in a register from row to row.
void SumRows(ColourBlock& b, const Colour* p, std::size_t stride, int rows, int len, const Colour* limit) {
    const __m128i zero = _mm_setzero_si128();
    const int last = Last(len);
    const __m128i lastLanes = FirstLanes(len - last);
    const int perLane = 2 * ((len + 3) / 4);
    b.t.pixels += static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(len);
    __m128i sum = b.channels;
    for (int y = 0; y < rows; ++y, p += stride) {
        if (b.lanePixels + perLane > 257) {
            b.channels = sum;
            Gather(b);
            sum = zero;
        }
        for (int i = 0; i < last; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
        }
        const __m128i v = _mm_and_si128(LoadColours(p + last, len - last, limit), lastLanes);
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
        b.lanePixels += perLane;
    }
    b.channels = sum;
}
#endif

// The block's sums of the pixels tallied so far: each counted colour times its count.
void StartSums(ColourBlock& b) {
    Tally& t = b.t;
    for (int k = 0; k < t.n; ++k) {
        const std::uint32_t c = t.value[k];
        t.red += static_cast<std::uint64_t>(c & 0xFFu) * t.count[k];
        t.green += static_cast<std::uint64_t>((c >> 8) & 0xFFu) * t.count[k];
        t.blue += static_cast<std::uint64_t>((c >> 16) & 0xFFu) * t.count[k];
        t.pixels += t.count[k];
    }
}

#if KIRLO_SSE2
// Counts p[0] ... p[len - 1] into the block's N colours, four at a time against each of them,
// when every pixel is one of those; false (nothing counted) when one is not.
template <int N>
bool CountKnownOf(Tally& t, const Colour* p, int len, const Colour* limit) {
    __m128i want[N], count[4];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) want[k] = _mm_set1_epi32(static_cast<int>(t.value[k]));
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) count[k] = _mm_setzero_si128();
    __m128i missing = _mm_setzero_si128();
    const auto add = [&](__m128i v, __m128i keep) {
        __m128i covered = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(v, want[k]), keep);
            count[k] = _mm_sub_epi32(count[k], same);
            covered = _mm_or_si128(covered, same);
        }
        missing = _mm_or_si128(missing, _mm_andnot_si128(covered, keep));
    };
    const int last = Last(len);
    for (int i = 0; i < last; i += 4) add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), _mm_set1_epi32(-1));
    add(LoadColours(p + last, len - last, limit), FirstLanes(len - last));
    if (_mm_movemask_epi8(missing) != 0) return false;
    // The four colours' lanes added up crosswise, into the four counts at once.
    const __m128i c01 = _mm_add_epi32(_mm_unpacklo_epi32(count[0], count[1]), _mm_unpackhi_epi32(count[0], count[1]));
    const __m128i c23 = _mm_add_epi32(_mm_unpacklo_epi32(count[2], count[3]), _mm_unpackhi_epi32(count[2], count[3]));
    const __m128i totals = _mm_add_epi32(_mm_unpacklo_epi64(c01, c23), _mm_unpackhi_epi64(c01, c23));
    __m128i* counts = reinterpret_cast<__m128i*>(t.count);
    _mm_storeu_si128(counts, _mm_add_epi32(_mm_loadu_si128(counts), totals));
    return true;
}

// Counts the rows of a block, `len` pixels each from p, p + stride, ..., into its N colours,
// from pixel `at` of the first row on, four pixels at a time, until four hold a colour that is
// not one of them; returns the row of those four (`at` their place in it), or `rows` when
// every pixel was counted. The colours and counts stay in registers from row to row.
template <int N>
int CountRowsOf(Tally& t, const Colour* p, std::size_t stride, int rows, int len, const Colour* limit, int& at) {
    // The last colour's count is what the others leave of the pixels counted.
    __m128i want[N], count[4];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) want[k] = _mm_set1_epi32(static_cast<int>(t.value[k]));
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) count[k] = _mm_setzero_si128();
    const int last = Last(len);
    const __m128i lastLanes = FirstLanes(len - last);
    // Counts four pixels (the lanes `keep` of v), or returns false (nothing counted) when one
    // is not a known colour.
    const auto add = [&](__m128i v, const __m128i* keep) {
        __m128i same[N], covered = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            same[k] = _mm_cmpeq_epi32(v, want[k]);
            if (keep) same[k] = _mm_and_si128(same[k], *keep);
            covered = _mm_or_si128(covered, same[k]);
        }
        if (keep ? _mm_movemask_epi8(_mm_cmpeq_epi32(covered, *keep)) != 0xFFFF : _mm_movemask_epi8(covered) != 0xFFFF)
            return false;
#pragma GCC unroll 4
        for (int k = 0; k + 1 < N; ++k) count[k] = _mm_sub_epi32(count[k], same[k]);
        return true;
    };
    const int from = at;
    int y = 0, i = at;
    for (; y < rows; ++y, p += stride, i = 0) {
        for (; i < last; i += 4)
            if (!add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), nullptr)) goto stop;
        if (!add(LoadColours(p + last, len - last, limit), &lastLanes)) goto stop;
    }
stop:
    at = i;
    const __m128i c01 = _mm_add_epi32(_mm_unpacklo_epi32(count[0], count[1]), _mm_unpackhi_epi32(count[0], count[1]));
    const __m128i c23 = _mm_add_epi32(_mm_unpacklo_epi32(count[2], count[3]), _mm_unpackhi_epi32(count[2], count[3]));
    const __m128i totals = _mm_add_epi32(_mm_unpacklo_epi64(c01, c23), _mm_unpackhi_epi64(c01, c23));
    alignas(16) std::uint32_t counted[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(counted), totals);
    // Whole rows counted `len` pixels each, the row stopped in those before `at`.
    std::uint32_t rest = static_cast<std::uint32_t>(y * len + i - from);
#pragma GCC unroll 4
    for (int k = 0; k + 1 < N; ++k) {
        t.count[k] += counted[k];
        rest -= counted[k];
    }
    t.count[N - 1] += rest;
    return y;
}

inline int CountRows(Tally& t, const Colour* p, std::size_t stride, int rows, int len, const Colour* limit, int& at) {
    switch (t.n) {
    case 0:
        return 0;
    case 1:
        return CountRowsOf<1>(t, p, stride, rows, len, limit, at);
    case 2:
        return CountRowsOf<2>(t, p, stride, rows, len, limit, at);
    case 3:
        return CountRowsOf<3>(t, p, stride, rows, len, limit, at);
    default:
        return CountRowsOf<4>(t, p, stride, rows, len, limit, at);
    }
}

// Tallies the `lanes` pixels p[0] ... (up to four), taking their new colours; false (and
// nothing tallied, t.many set) when the block cannot take them all.
bool TallyFour(Tally& t, const Colour* p, int lanes, const Colour* limit) {
    const unsigned valid = (1u << lanes) - 1;
    const __m128i v = LoadColours(p, lanes, limit);
    unsigned same[kMostColours], covered = 0;
    for (int k = 0; k < t.n; ++k) {
        same[k] = SameLanes(v, t.value[k]) & valid;
        covered |= same[k];
    }
    std::uint32_t added[4], addedCount[4];
    int fresh = 0;
    for (unsigned rest = valid & ~covered; rest != 0; ++fresh) {
        if (t.n + fresh == kMostColours) {
            t.many = true;
            return false;
        }
        added[fresh] = static_cast<std::uint32_t>(p[std::countr_zero(rest)]);
        const unsigned m = SameLanes(v, added[fresh]) & valid;
        addedCount[fresh] = Bits4(m);
        rest &= ~m;
    }
    for (int k = 0; k < t.n; ++k) t.count[k] += Bits4(same[k]);
    for (int k = 0; k < fresh; ++k) {
        t.value[t.n] = added[k];
        t.count[t.n] = addedCount[k];
        ++t.n;
    }
    return true;
}

inline bool CountKnown(Tally& t, const Colour* p, int len, const Colour* limit) {
    switch (t.n) {
    case 0:
        return false;
    case 1:
        return CountKnownOf<1>(t, p, len, limit);
    case 2:
        return CountKnownOf<2>(t, p, len, limit);
    case 3:
        return CountKnownOf<3>(t, p, len, limit);
    default:
        return CountKnownOf<4>(t, p, len, limit);
    }
}
#endif

// Tallies p[0] ... p[len - 1] while the block holds at most four colours; returns how many of
// the first pixels were tallied: len, or fewer once a fifth colour turned up (t.many), the
// rest being for the sums.
// `known`: the caller has found that the run holds a colour new to the block.
int TallyColours(Tally& t, const Colour* p, int len, const Colour* limit, bool known = false) {
#if KIRLO_SSE2
    // Most runs hold only colours the block has met.
    if (!known && CountKnown(t, p, len, limit)) return len;
    // Otherwise the run's new colours are found first: the block takes them if they fit, and
    // then counts the run; if they do not, none of the run is tallied.
    std::uint32_t value[kMostColours];
    int n = t.n;
    std::copy(t.value, t.value + n, value);
    const int last = Last(len);
    for (int i = 0; i <= last; i += 4) {
        const int lanes = std::min(4, len - i);
        const __m128i v = LoadColours(p + i, lanes, limit);
        unsigned rest = (1u << lanes) - 1;
        for (int k = 0; k < n; ++k) rest &= ~SameLanes(v, value[k]);
        for (; rest != 0; rest &= ~SameLanes(v, value[n - 1])) {
            if (n == kMostColours) {
                t.many = true;
                return 0;
            }
            value[n++] = static_cast<std::uint32_t>(p[i + std::countr_zero(rest)]);
        }
    }
    for (; t.n < n; ++t.n) {
        t.value[t.n] = value[t.n];
        t.count[t.n] = 0;
    }
    CountKnown(t, p, len, limit);
    return len;
#else
    (void)limit;
    (void)known;
    // Most runs of a block hold only its first colour.
    if (t.n > 0 && AllEqual(p, len, static_cast<Colour>(t.value[0]))) {
        t.count[0] += static_cast<std::uint32_t>(len);
        return len;
    }
    for (int i = 0; i < len;) {
        const Colour v = p[i];
        int j = i + 1;
        while (j < len && p[j] == v) ++j;
        TallyValue(t, static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(j - i));
        if (t.many) return i;
        i = j;
    }
    return len;
#endif
}

// Adds the run p[0] ... p[len - 1] of the block.
inline void AddColours(ColourBlock& b, const Colour* p, int len, const Colour* limit, bool known = false) {
    if (len <= 0) return;
    if (!b.t.many) {
        const int tallied = TallyColours(b.t, p, len, limit, known);
        if (!b.t.many) return;
        StartSums(b);
        p += tallied;
        len -= tallied;
    }
    SumColours(b, p, len, limit);
}

// Adds n pixels of one colour to the block.
inline void AddSame(ColourBlock& b, Colour c, int n) {
    if (n <= 0) return;
    if (!b.t.many) {
        TallyValue(b.t, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(n));
        if (!b.t.many) return;
        StartSums(b);
    }
    AddToSums(b.t, n, [&](int) { return c; });
}

// Adds the `rows` rows of a block, `len` pixels each from p, p + stride, ...
void AddRows(ColourBlock& b, const Colour* p, std::size_t stride, int rows, int len, const Colour* limit) {
    int y = 0;
#if KIRLO_SSE2
    // Row after row of the colours met so far, and one row with a new colour at a time.
    // Pixels of the colours met so far four at a time, row after row; four with a new colour
    // on their own.
    int at = 0;
    if (b.t.n == 0 && rows > 0 && len > 0) {
        // The block's first colour: its first pixel's (counted with the rest).
        b.t.value[0] = static_cast<std::uint32_t>(p[0]);
        b.t.count[0] = 0;
        b.t.n = 1;
    }
    while (y < rows && !b.t.many) {
        y += CountRows(b.t, p + y * stride, stride, rows - y, len, limit, at);
        if (y == rows) break;
        const Colour* row = p + y * stride;
        if (!TallyFour(b.t, row + at, std::min(4, len - at), limit)) {
            StartSums(b);
            SumColours(b, row + at, len - at, limit);
        } else if ((at += 4) < len) {
            continue;
        }
        ++y;
        at = 0;
    }
    if (b.t.many && len <= 512) {
        SumRows(b, p + y * stride, stride, rows - y, len, limit);
        return;
    }
#endif
    for (; y < rows; ++y) AddColours(b, p + y * stride, len, limit);
}

// The block's tally, its sums complete.
inline const Tally& Finished(ColourBlock& b) {
#if KIRLO_SSE2
    if (b.t.many) Gather(b);
#endif
    return b.t;
}

struct Span {
    int from, to;  // canvas rows (or columns), half-open, on the canvas; empty when from >= to
};

}  // namespace

void RenderView(const Canvas& canvas, const Viewport& view, int x0, int y0, int width, int height, std::int32_t* out) {
    if (width <= 0 || height <= 0) return;
    std::fill(out, out + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kGrey);
    int vx0 = x0, vx1 = x0 + width, vy0 = y0, vy1 = y0 + height;
    if (!view.Plain()) {
        vx0 = std::max(vx0, 0);
        vx1 = std::min(vx1, Viewport::kFreeWidth);
        vy0 = std::max(vy0, 0);
        vy1 = std::min(vy1, Viewport::kFreeHeight);
    }
    if (vx0 >= vx1 || vy0 >= vy1) return;
    const int cw = canvas.Width(), ch = canvas.Height();
    // The canvas span under a window pixel, clipped to the canvas.
    const auto span = [](std::int64_t a, std::int64_t b, int size) {
        b = std::max(b, a + 1);
        return Span{static_cast<int>(std::clamp<std::int64_t>(a, 0, size)),
                    static_cast<int>(std::clamp<std::int64_t>(b, 0, size))};
    };
    std::vector<Span> rows(static_cast<std::size_t>(vy1 - vy0));
    for (int oy = vy0; oy < vy1; ++oy) rows[oy - vy0] = span(view.BlockY(oy), view.BlockY(oy + 1), ch);
    const auto at = [&](int ox, int oy) -> std::int32_t& {
        return out[static_cast<std::size_t>(oy - y0) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(ox - x0)];
    };

    const ViewScale scale = view.Scale();
    if (scale.num >= scale.den) {
        // At 100 % and above each window pixel shows the one canvas pixel under it.
        for (int ox = vx0; ox < vx1; ++ox) {
            const Span c = span(view.BlockX(ox), view.BlockX(ox + 1), cw);
            if (c.from >= c.to) continue;
            for (int oy = vy0; oy < vy1; ++oy) {
                const Span& r = rows[oy - vy0];
                if (r.from < r.to) at(ox, oy) = canvas.Point(c.from, r.from);
            }
        }
        return;
    }

    // The pixel just above the block, else just below it, else just left or right of it.
    const auto around = [&](const Span& cols, const Span& r) {
        if (r.from > 0) return canvas.Point(cols.from, r.from - 1);
        if (r.to < ch) return canvas.Point(cols.from, r.to);
        if (cols.from > 0) return canvas.Point(cols.from - 1, r.from);
        return canvas.Point(cols.to, r.from);
    };
    const auto ownColour = [](std::uint32_t v) { return static_cast<Colour>(v); };

    if (canvas.RowMajor()) {
        // Full colours as loaded, row by row: the same blocks, read along the rows in one
        // pass, the buffer's grey beyond the loaded rows and columns counted as such. Along a
        // row, neighbouring blocks of one and the same colour are compared with it in one
        // sweep, and neighbouring blocks of many colours add their pixels to sums kept for
        // each canvas column (taken into the blocks' sums at the end of the window row).
        const int rw = canvas.RowsWidth(), rh = canvas.RowsHeight();
        const Colour* const rowsEnd = rh > 0 && rw > 0 ? canvas.Row(rh - 1) + rw : nullptr;
        std::vector<Span> cols(static_cast<std::size_t>(vx1 - vx0));
        for (int ox = vx0; ox < vx1; ++ox) cols[ox - vx0] = span(view.BlockX(ox), view.BlockX(ox + 1), cw);
        const std::size_t n = cols.size();
        std::vector<ColourBlock> across(n);
        for (int oy = vy0; oy < vy1; ++oy) {
            const Span& r = rows[oy - vy0];
            if (r.from >= r.to) continue;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                const Span& c = cols[i];
                if (c.from >= c.to) continue;
                ColourBlock b;
                if (r.to <= rh && c.to <= rw) {
#if KIRLO_SSE2
                    // The same rows further along, asked for ahead of their turn: the rows of a
                    // block lie far apart, more of them than the processor follows on its own.
                    if (c.to + kAhead <= rw) {
                        const Colour* ahead = canvas.Row(r.from) + c.from + kAhead;
                        for (int y = r.from; y < r.to; ++y, ahead += rw)
                            for (int x = 0; x < c.to - c.from; x += 16)
                                _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
                    }
#endif
                    AddRows(b, canvas.Row(r.from) + c.from, static_cast<std::size_t>(rw), r.to - r.from, c.to - c.from,
                            rowsEnd);
                } else {
                    for (int y = r.from; y < r.to; ++y) {
                        const int loaded = y < rh ? std::max(0, std::min(c.to, rw) - c.from) : 0;
                        if (loaded > 0) AddColours(b, canvas.Row(y) + c.from, loaded, rowsEnd);
                        AddSame(b, kGrey, c.to - c.from - loaded);
                    }
                }
                at(vx0 + static_cast<int>(i), oy) = Shown(Finished(b), ownColour, [&] { return around(c, r); });
            }
        }
        return;
    }

    if (!canvas.Indexed()) {
        // Full colours in columns: each block's columns as the rows of AddRows.
        const Colour* const columnsEnd = canvas.Column(cw - 1) + ch;
        for (int ox = vx0; ox < vx1; ++ox) {
            const Span c = span(view.BlockX(ox), view.BlockX(ox + 1), cw);
            if (c.from >= c.to) continue;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Span& r = rows[i];
                if (r.from >= r.to) continue;
                ColourBlock b;
                AddRows(b, canvas.Column(c.from) + r.from, static_cast<std::size_t>(ch), c.to - c.from, r.to - r.from,
                        columnsEnd);
                at(ox, vy0 + static_cast<int>(i)) = Shown(Finished(b), ownColour, [&] { return around(c, r); });
            }
        }
        return;
    }

    // The byte storage, column by column.
    std::vector<Tally> tallies(rows.size());
    // Indices of a column whose complement plane holds bits, made plain here.
    std::vector<std::uint8_t> plain;
    const std::uint8_t* const storageEnd = canvas.StoredIndexColumn(0) +
                                           static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
    const auto indexColumn = [&](int x) -> const std::uint8_t* {
        const std::uint8_t* stored = canvas.StoredIndexColumn(x);
        const std::uint64_t* plane = canvas.ComplementColumn(x);
        if (!plane) return stored;
        plain.resize(static_cast<std::size_t>(ch) + 16);
        for (int y = 0; y < ch; ++y)
            plain[y] = static_cast<std::uint8_t>(stored[y] ^ ((plane[y >> 6] >> (y & 63)) & 1));
        return plain.data();
    };
    const auto paletteColour = [&](std::uint32_t k) { return canvas.PaletteColour(static_cast<std::uint8_t>(k)); };
    for (int ox = vx0; ox < vx1; ++ox) {
        const Span c = span(view.BlockX(ox), view.BlockX(ox + 1), cw);
        if (c.from >= c.to) continue;
        for (Tally& t : tallies) t = Tally{};
        bool many = false;
        // The colours of each block, as far as there are few.
        for (int x = c.from; x < c.to; ++x) {
            const std::uint8_t* bytes = indexColumn(x);
            const std::uint8_t* limit = bytes == plain.data() ? bytes + plain.size() : storageEnd;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Span& r = rows[i];
                Tally& t = tallies[i];
                if (r.from >= r.to || t.many) continue;
                TallyBytes(t, bytes + r.from, r.to - r.from, limit);
                many |= t.many;
            }
        }
        // Blocks of many colours take their average in a second look.
        for (int x = c.from; many && x < c.to; ++x) {
            const std::uint8_t* bytes = indexColumn(x);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Span& r = rows[i];
                Tally& t = tallies[i];
                if (!t.many) continue;
                AddToSums(t, r.to - r.from, [&](int k) { return canvas.PaletteColour(bytes[r.from + k]); });
            }
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].from >= rows[i].to) continue;
            at(ox, vy0 + static_cast<int>(i)) = Shown(tallies[i], paletteColour, [&] { return around(c, rows[i]); });
        }
    }
}

}  // namespace kirlo
