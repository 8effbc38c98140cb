// The colours the window shows of the canvas (RenderView, canvas/viewport.h).
//
// Scaled down, the canvas is read once, column by column as it is stored: for each window
// column the canvas columns under it, and in each of them the runs of rows under each window
// row, tallied into the block of that window pixel. On the byte storage the runs are
// compared sixteen pixels at a time against the colours the block has met, so that a block of
// one or a few colours costs little more than reading it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/canvas.h"
#include "canvas/viewport.h"

namespace kirlo {

namespace {

constexpr int kMostColours = 4;

// What a block of canvas pixels holds: up to kMostColours values (palette indices or
// colours) with their counts, or `many` once it holds more.
struct Tally {
    std::uint32_t value[kMostColours];
    std::uint32_t count[kMostColours];
    int n = 0;
    bool many = false;
    std::uint64_t red = 0, green = 0, blue = 0, pixels = 0;  // sums, for blocks of many colours
};

// Adds one value; false once the block holds too many.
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

template <class T>
void TallyRun(Tally& t, const T* p, int len) {
    int i = 0;
    while (i < len && !t.many) {
        const T v = p[i];
        int j = i + 1;
        while (j < len && p[j] == v) ++j;
        TallyValue(t, static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(j - i));
        i = j;
    }
}

#if defined(__SSE2__)
// Tallies the lanes `valid` of sixteen bytes.
inline void TallyLanes(Tally& t, __m128i v, const std::uint8_t* bytes, unsigned valid) {
    unsigned covered = 0;
    for (int k = 0; k < t.n; ++k) {
        const unsigned m = static_cast<unsigned>(
                               _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(t.value[k]))))) &
                           valid;
        t.count[k] += static_cast<std::uint32_t>(std::popcount(m));
        covered |= m;
    }
    for (unsigned rest = valid & ~covered; rest != 0;) {
        if (t.n == kMostColours) {
            t.many = true;
            return;
        }
        const std::uint8_t value = bytes[std::countr_zero(rest)];
        const unsigned m =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value))))) &
            valid;
        t.value[t.n] = value;
        t.count[t.n] = static_cast<std::uint32_t>(std::popcount(m));
        ++t.n;
        rest &= ~m;
    }
}

void TallyBytes(Tally& t, const std::uint8_t* p, int len) {
    int i = 0;
    for (; i + 16 <= len && !t.many; i += 16)
        TallyLanes(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), p + i, 0xFFFFu);
    if (i < len && !t.many) {
        alignas(16) std::uint8_t tail[16] = {};
        std::memcpy(tail, p + i, static_cast<std::size_t>(len - i));
        TallyLanes(t, _mm_load_si128(reinterpret_cast<const __m128i*>(tail)), tail, (1u << (len - i)) - 1);
    }
}
#else
void TallyBytes(Tally& t, const std::uint8_t* p, int len) { TallyRun(t, p, len); }
#endif

inline void AddToSums(Tally& t, Colour c) {
    t.red += static_cast<std::uint32_t>(c) & 0xFF;
    t.green += (static_cast<std::uint32_t>(c) >> 8) & 0xFF;
    t.blue += (static_cast<std::uint32_t>(c) >> 16) & 0xFF;
    ++t.pixels;
}

// The colour a block shows: see RenderView.
template <class ColourOf>
Colour Shown(const Tally& t, ColourOf&& colourOf) {
    if (t.many) {
        const std::uint64_t n = t.pixels, half = n / 2;
        return MakeColour(static_cast<int>((t.red + half) / n), static_cast<int>((t.green + half) / n),
                          static_cast<int>((t.blue + half) / n));
    }
    int best = 0;
    Colour bestColour = colourOf(t.value[0]);
    for (int k = 1; k < t.n; ++k) {
        const Colour c = colourOf(t.value[k]);
        if (t.count[k] < t.count[best] || (t.count[k] == t.count[best] && c < bestColour)) {
            best = k;
            bestColour = c;
        }
    }
    return bestColour;
}

struct Span {
    int from, to;  // canvas rows (or columns), half-open, on the canvas; empty when from >= to
};

}  // namespace

void RenderView(const Canvas& canvas, const Viewport& view, int x0, int y0, int width, int height,
                std::int32_t* out) {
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
        // One canvas pixel a window pixel.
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

    std::vector<Tally> tallies(rows.size());
    // Indices of a column whose complement plane holds bits, made plain here.
    std::vector<std::uint8_t> plain;
    const bool indexed = canvas.Indexed();
    const auto indexColumn = [&](int x) -> const std::uint8_t* {
        const std::uint8_t* stored = canvas.StoredIndexColumn(x);
        const std::uint64_t* plane = canvas.ComplementColumn(x);
        if (!plane) return stored;
        plain.resize(static_cast<std::size_t>(ch));
        for (int y = 0; y < ch; ++y)
            plain[y] = static_cast<std::uint8_t>(stored[y] ^ ((plane[y >> 6] >> (y & 63)) & 1));
        return plain.data();
    };
    for (int ox = vx0; ox < vx1; ++ox) {
        const Span c = span(view.BlockX(ox), view.BlockX(ox + 1), cw);
        if (c.from >= c.to) continue;
        for (Tally& t : tallies) t = Tally{};
        if (indexed) {
            for (int x = c.from; x < c.to; ++x) {
                const std::uint8_t* column = indexColumn(x);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const Span& r = rows[i];
                    if (r.from < r.to && !tallies[i].many) TallyBytes(tallies[i], column + r.from, r.to - r.from);
                }
            }
            // Blocks of many colours take their average in a second look.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                Tally& t = tallies[i];
                if (!t.many) continue;
                const Span& r = rows[i];
                for (int x = c.from; x < c.to; ++x) {
                    const std::uint8_t* column = indexColumn(x);
                    for (int y = r.from; y < r.to; ++y) AddToSums(t, canvas.PaletteColour(column[y]));
                }
            }
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].from >= rows[i].to) continue;
                at(ox, vy0 + static_cast<int>(i)) =
                    Shown(tallies[i], [&](std::uint32_t k) { return canvas.PaletteColour(static_cast<std::uint8_t>(k)); });
            }
        } else {
            for (int x = c.from; x < c.to; ++x) {
                const Colour* column = canvas.Column(x);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const Span& r = rows[i];
                    if (r.from >= r.to) continue;
                    Tally& t = tallies[i];
                    for (int y = r.from; y < r.to; ++y) AddToSums(t, column[y]);
                    if (!t.many) TallyRun(t, column + r.from, r.to - r.from);
                }
            }
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].from >= rows[i].to) continue;
                at(ox, vy0 + static_cast<int>(i)) =
                    Shown(tallies[i], [](std::uint32_t v) { return static_cast<Colour>(v); });
            }
        }
    }
}

}  // namespace kirlo
