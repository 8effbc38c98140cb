#include "canvas/canvas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kirlo {

namespace {

// Marks pixels already reached by a border fill whose fill colour is not the border colour.
// Decoded and drawn colours never have bits above 24; when some pixel might (a caller wrote
// such a value), the fill keeps a separate record of what it reached instead.
constexpr Colour kFillMark = 0x7F000000;

bool IsPlainColour(Colour c) { return (c & ~0xFFFFFF) == 0; }

__extension__ typedef __int128 Wide;

// Ceiling of a / b for b > 0, for any sign of a.
Wide CeilDiv(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

// Four lanes of pixels, for the loops that look at every pixel of a column.
typedef Colour Lanes __attribute__((vector_size(16)));
constexpr int kLanes = 4;

Lanes LoadLanes(const Colour* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreLanes(Colour* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

bool AnyLane(Lanes m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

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
#if defined(__SSE2__)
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
    bool operator()(const Colour* p) const {
        return *p != border && !(*reached)[static_cast<std::size_t>(p - data)];
    }
    unsigned Closed16(const Colour*) const { return 0; }
};

// The bits below k, for 0 <= k <= 16.
unsigned LowBits(int k) { return (1u << k) - 1; }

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
[[gnu::always_inline]] inline int FindClosedUp(const typename Open::Pixel* column, int from, int lowest, const Open& open) {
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
// from only beyond the run it was found beside, which is reached already. Returns the
// bounding box of what was reached.
template <class Open, class Mark>
DirtyRect SpanFill(typename Open::Pixel* data, int width, int height, int x, int y, const Open& open, Mark mark) {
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
    while (head < queue.size()) {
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

}  // namespace

Canvas::Canvas() { Clear(); }

void Canvas::Clear() {
    width_ = kAreaWidth;
    height_ = kAreaHeight;
    std::vector<Colour>().swap(data_);
    indexed_ = true;
    paletteSize_ = 0;
    bytes_.assign(static_cast<std::size_t>(width_) * height_, Intern(kGrey));
    dirty_ = {0, 0, width_, height_};
    foreign_ = false;
}

std::uint8_t Canvas::SearchIndex(Colour colour) const {
    if (!indexed_) return kNoIndex;
    for (int i = 0; i < paletteSize_; ++i) {
        if (palette_[i] == colour) {
            lastIndex_ = static_cast<std::uint8_t>(i);
            return lastIndex_;
        }
    }
    return kNoIndex;
}

std::uint8_t Canvas::Intern(Colour colour) {
    const std::uint8_t known = IndexOf(colour);
    if (known != kNoIndex || paletteSize_ + 2 > kPaletteMax) return known;
    // The complement of any 32-bit value differs from it, so a pair is two entries.
    palette_[paletteSize_] = colour;
    palette_[paletteSize_ + 1] = colour ^ 0xFFFFFF;
    paletteSize_ += 2;
    lastIndex_ = static_cast<std::uint8_t>(paletteSize_ - 2);
    return lastIndex_;
}

void Canvas::Widen() {
    data_.resize(bytes_.size());
    for (std::size_t i = 0; i < bytes_.size(); ++i) data_[i] = palette_[bytes_[i]];
    std::vector<std::uint8_t>().swap(bytes_);
    indexed_ = false;
    // A complement has high bits exactly when its colour has: the palette tells.
    foreign_ = false;
    for (int i = 0; i < paletteSize_; ++i) foreign_ |= !IsPlainColour(palette_[i]);
    paletteSize_ = 0;
}

bool Canvas::IndexFor(Colour colour, std::uint8_t& index) {
    if (!indexed_) return false;
    index = Intern(colour);
    if (index != kNoIndex) return true;
    Widen();
    return false;
}

void Canvas::SetPicture(const Picture& picture) {
    const bool usable = picture.width >= 0 && picture.height >= 0 &&
                        picture.width <= kMaxPictureSide && picture.height <= kMaxPictureSide &&
                        picture.pixels.size() ==
                            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (!usable) {
        // Not a picture the canvas can hold: the canvas is cleared and shows nothing of it.
        Clear();
        return;
    }
    width_ = std::max(kAreaWidth, picture.width + 1);
    height_ = std::max(kAreaHeight, picture.height + 1);
    constexpr int kTile = 64;
    dirty_ = {0, 0, width_, height_};
    foreign_ = false;
    // A picture of few colours goes into the byte storage; a run of equal pixels (the
    // common case in drawn pictures) costs one comparison a pixel.
    std::vector<Colour>().swap(data_);
    indexed_ = true;
    paletteSize_ = 0;
    bytes_.assign(static_cast<std::size_t>(width_) * height_, Intern(kGrey));
    {
        bool fits = true;
        Colour last = kGrey;
        std::uint8_t lastByte = 0;
        for (int y0 = 0; fits && y0 < picture.height; y0 += kTile) {
            const int y1 = std::min(picture.height, y0 + kTile);
            for (int x0 = 0; fits && x0 < picture.width; x0 += kTile) {
                const int x1 = std::min(picture.width, x0 + kTile);
                for (int xx = x0; fits && xx < x1; ++xx) {
                    std::uint8_t* column = bytes_.data() + Index(xx, 0);
                    const Colour* source = picture.pixels.data() + xx;
                    for (int yy = y0; yy < y1; ++yy) {
                        const Colour c = source[static_cast<std::size_t>(yy) * picture.width];
                        if (c != last) {
                            const std::uint8_t k = Intern(c);
                            if (k == kNoIndex) {
                                fits = false;
                                break;
                            }
                            last = c;
                            lastByte = k;
                        }
                        column[yy] = lastByte;
                    }
                }
            }
        }
        if (fits) {
            for (int i = 0; i < paletteSize_; ++i) foreign_ |= !IsPlainColour(palette_[i]);
            return;
        }
    }
    std::vector<std::uint8_t>().swap(bytes_);
    indexed_ = false;
    paletteSize_ = 0;
    data_.assign(static_cast<std::size_t>(width_) * height_, kGrey);
    // Row-major into column-major, in tiles so that both sides stay in the cache.
    Colour foreignBits = 0;
    for (int y0 = 0; y0 < picture.height; y0 += kTile) {
        const int y1 = std::min(picture.height, y0 + kTile);
        for (int x0 = 0; x0 < picture.width; x0 += kTile) {
            const int x1 = std::min(picture.width, x0 + kTile);
            for (int xx = x0; xx < x1; ++xx) {
                Colour* column = data_.data() + Index(xx, 0);
                for (int yy = y0; yy < y1; ++yy) {
                    const Colour c = picture.pixels[static_cast<std::size_t>(yy) * picture.width + xx];
                    column[yy] = c;
                    foreignBits |= c;
                }
            }
        }
    }
    foreign_ = !IsPlainColour(foreignBits);
    dirty_ = {0, 0, width_, height_};
}

DirtyRect Canvas::TakeDirty() { return std::exchange(dirty_, DirtyRect{}); }

void Canvas::PSet(int x, int y, Colour colour) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
        return;
    if (std::uint8_t k; IndexFor(colour, k)) {
        bytes_[Index(x, y)] = k;
        Touch(x, y, x + 1, y + 1);
        return;
    }
    data_[Index(x, y)] = colour;
    if (!IsPlainColour(colour)) foreign_ = true;
    Touch(x, y, x + 1, y + 1);
}

void Canvas::Box(int x1, int y1, int x2, int y2, Colour colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Only the part of the outline on the buffer is walked, so far-off corners cost nothing.
    const int xa = std::max(x1, 0), xb = std::min(x2, width_ - 1);
    const int ya = std::max(y1, 0), yb = std::min(y2, height_ - 1);
    if (xa > xb || ya > yb) return;
    for (int x = xa; x <= xb; ++x) {
        PSet(x, y1, colour);
        PSet(x, y2, colour);
    }
    for (int y = ya; y <= yb; ++y) {
        PSet(x1, y, colour);
        PSet(x2, y, colour);
    }
}

void Canvas::BlackenAllBut(int x0, int y0, int x1, int y1, Colour keep) {
    static_assert(kBlack == 0, "blackening clears the bits of a pixel");
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_ - 1);
    y1 = std::min(y1, height_ - 1);
    if (x0 > x1 || y0 > y1) return;
    if (std::uint8_t black; IndexFor(kBlack, black)) {
        BlackenIndexed(x0, y0, x1, y1, IndexOf(keep), black);
        return;
    }
    // The pixels that differ from `keep` are the ones PSet would have touched; their bounding
    // box is kept lane by lane.
    const Lanes keepLanes = {keep, keep, keep, keep};
    const Lanes step = {kLanes, kLanes, kLanes, kLanes};
    Lanes lowLanes = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    Lanes highLanes = {-1, -1, -1, -1};
    int low = INT_MAX, high = -1;
    int left = INT_MAX, right = -1;
    const int count = y1 - y0 + 1;
    for (int x = x0; x <= x1; ++x) {
        Colour* column = data_.data() + Index(x, y0);
        Lanes any = {0, 0, 0, 0};
        Lanes rows = {y0, y0 + 1, y0 + 2, y0 + 3};
        int k = 0;
        // Sixteen pixels at a time; a block that keeps all its pixels is not written back, so
        // that the background's cache lines stay clean.
        for (; k + 4 * kLanes <= count; k += 4 * kLanes) {
            Lanes v[4], differs[4];
            for (int q = 0; q < 4; ++q) {
                v[q] = LoadLanes(column + k + q * kLanes);
                differs[q] = v[q] != keepLanes;  // all bits set where the pixel differs
            }
            const Lanes block = differs[0] | differs[1] | differs[2] | differs[3];
            if (!AnyLane(block)) {
                rows += 4 * step;
                continue;
            }
            any |= block;
            for (int q = 0; q < 4; ++q) {
                StoreLanes(column + k + q * kLanes, v[q] & ~differs[q]);
                lowLanes = differs[q] & (rows < lowLanes) ? rows : lowLanes;
                highLanes = differs[q] & (rows > highLanes) ? rows : highLanes;
                rows += step;
            }
        }
        bool touched = AnyLane(any);
        for (; k < count; ++k) {
            if (column[k] == keep) continue;
            column[k] = kBlack;
            low = std::min(low, y0 + k);
            high = std::max(high, y0 + k);
            touched = true;
        }
        if (touched) {
            left = std::min(left, x);
            right = x;
        }
    }
    for (int lane = 0; lane < kLanes; ++lane) {
        low = std::min(low, lowLanes[lane]);
        high = std::max(high, highLanes[lane]);
    }
    if (left <= right) Touch(left, low, right + 1, high + 1);
}

// BlackenAllBut on the byte storage, the rectangle already clipped; keep may be kNoIndex.
void Canvas::BlackenIndexed(int x0, int y0, int x1, int y1, std::uint8_t keep, std::uint8_t black) {
    int low = INT_MAX, high = -1;
    int left = INT_MAX, right = -1;
    const int count = y1 - y0 + 1;
    for (int x = x0; x <= x1; ++x) {
        std::uint8_t* column = bytes_.data() + Index(x, y0);
        int first = -1, last = -1;  // the rows, relative to y0, of the first and last change
        int k = 0;
#if defined(__SSE2__)
        const __m128i keepBytes = _mm_set1_epi8(static_cast<char>(keep));
        const __m128i blackBytes = _mm_set1_epi8(static_cast<char>(black));
        // A block that keeps all its pixels is not written back, so that the background's
        // cache lines stay clean.
        for (; k + 16 <= count; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + k));
            const __m128i kept = _mm_cmpeq_epi8(v, keepBytes);
            const unsigned differs = ~static_cast<unsigned>(_mm_movemask_epi8(kept)) & 0xFFFF;
            if (differs == 0) continue;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(column + k),
                             _mm_or_si128(_mm_and_si128(kept, v), _mm_andnot_si128(kept, blackBytes)));
            if (first < 0) first = k + std::countr_zero(differs);
            last = k + 31 - std::countl_zero(differs);
        }
#endif
        for (; k < count; ++k) {
            if (column[k] == keep) continue;
            column[k] = black;
            if (first < 0) first = k;
            last = k;
        }
        if (first >= 0) {
            low = std::min(low, y0 + first);
            high = std::max(high, y0 + last);
            left = std::min(left, x);
            right = x;
        }
    }
    if (left <= right) Touch(left, low, right + 1, high + 1);
}

bool Canvas::Holds(Colour colour) const {
    if (indexed_) {
        const std::uint8_t k = IndexOf(colour);
        return k != kNoIndex && std::memchr(bytes_.data(), k, bytes_.size()) != nullptr;
    }
    const Colour* p = data_.data();
    const std::size_t n = data_.size();
    const Lanes sought = {colour, colour, colour, colour};
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        Lanes met = {0, 0, 0, 0};
        for (std::size_t k = 0; k < kBlock; k += kLanes) met |= LoadLanes(p + i + k) == sought;
        if (AnyLane(met)) return true;
    }
    for (; i < n; ++i)
        if (p[i] == colour) return true;
    return false;
}

void Canvas::PaintArea(std::int16_t red, std::int16_t x, std::int16_t y) {
    FillStyle = 0;
    FillColor = MakeColour(std::clamp<int>(red, 0, 255), 0, 0);
    ForeColor = kBlack;
    const Colour border = ForeColor;
    const Colour fill = FillColor;

    const Colour start = Point(x, y);
    if (start == kOffCanvas || start == border) {
        FillStyle = 1;
        return;
    }

    DirtyRect box;
    if (std::uint8_t f; IndexFor(fill, f)) {
        // The same on the byte storage. A colour outside the palette is on no pixel, and no
        // pixel holds kFillByte, which therefore marks what the fill reached.
        std::uint8_t* const bytes = bytes_.data();
        const std::uint8_t b = IndexOf(border);
        const bool single = fill == border || std::memchr(bytes, f, bytes_.size()) == nullptr;
        const std::uint8_t mark = single ? f : kFillByte;
        std::vector<int> low, high;
        const std::uint8_t* const bytesEnd = bytes + bytes_.size();
#if defined(__SSE2__)
        const __m128i kRowsOfBlock = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i markBytes = _mm_set1_epi8(static_cast<char>(mark));
#endif
        if (!single) {
            low.assign(static_cast<std::size_t>(width_), INT_MAX);
            high.assign(static_cast<std::size_t>(width_), -1);
        }
        box = SpanFill(
            bytes, width_, height_, x, y, OpenUnlike<std::uint8_t>{b, mark, bytes, bytes + bytes_.size()},
            [&](int cx, int top, int bottom) {
                std::uint8_t* column = bytes + Index(cx, 0);
                const int length = bottom - top + 1;
#if defined(__SSE2__)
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
            });
        if (!single) {
            for (int cx = box.x0; cx < box.x1; ++cx) {
                std::uint8_t* column = bytes + Index(cx, 0);
                for (int cy = low[cx]; cy <= high[cx]; ++cy)
                    if (column[cy] == kFillByte) column[cy] = f;
            }
        }
        Touch(box.x0, box.y0, box.x1, box.y1);
        FillStyle = 1;
        return;
    }
    Colour* const data = data_.data();
    if (fill == border || !Holds(fill)) {
        // What the fill reaches takes a colour no pixel it could reach had before (or the
        // border colour), so it cannot be reached again: one pass does.
        box = SpanFill(
            data, width_, height_, x, y, OpenUnlike<Colour>{border, fill, data, data + data_.size()},
            [&](int cx, int top, int bottom) {
                Colour* column = data + Index(cx, 0);
                std::fill(column + top, column + bottom + 1, fill);
            });
    } else if (!foreign_) {
        // Pixels already of the fill colour are passed through like any other, so what the
        // fill reaches is marked first and recoloured afterwards, column run by column run.
        std::vector<int> low(static_cast<std::size_t>(width_), INT_MAX), high(static_cast<std::size_t>(width_), -1);
        box = SpanFill(
            data, width_, height_, x, y, OpenUnlike<Colour>{border, kFillMark, data, data + data_.size()},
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
        box = SpanFill(
            data, width_, height_, x, y,
            OpenUnreached{border, data, &reached},
            [&](int cx, int top, int bottom) {
                Colour* column = data + Index(cx, 0);
                for (int cy = top; cy <= bottom; ++cy) reached[Index(cx, cy)] = true;
                std::fill(column + top, column + bottom + 1, fill);
            });
    }
    Touch(box.x0, box.y0, box.x1, box.y1);
    FillStyle = 1;
}

// Pixel (x, y) is inside when its centre (x + 1/2, y + 1/2) has an odd number of edges
// (xi, yi)-(xj, yj) with (yi > cy) != (yj > cy) and cx < xi + (xj - xi)(cy - yi)/(yj - yi).
// In doubled coordinates and with ya < yb for the edge's ends, the crossing on row y lies at
// X = N / d, d = yb - ya, N = 2 xa d + (xb - xa)(2y + 1 - 2ya), and pixel x counts it when
// 2x + 1 < X, that is x < T = ceil((N - d) / 2d). Exact in 128-bit integers, so centres on
// a diagonal edge are decided by the same strict inequality; when every vertex lies within
// kNarrow of the origin, N fits in 64 bits and the division is done there.
// A row's crossings come in pairs; with their thresholds sorted, the pixels in [T1, T2),
// [T3, T4), ... are inside.
//
// The edges are swept row by row (an active edge list), so the work is the rows each edge
// spans on the buffer plus the pixels inverted, and the memory is a few words per edge.
// A polygon within 64 x 64 pixels of the buffer goes without the sweep (InvertSmallPolygon).
namespace {

constexpr std::int64_t kNarrow = std::int64_t{1} << 28;

// kSpread[b]: bit k of b as byte k (0 or 1) of a little-endian word, for flipping eight
// palette indices at once.
constexpr auto kSpread = [] {
    std::array<std::uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b & (1u << k)) t[b] |= std::uint64_t{1} << (8 * k);
    return t;
}();

// Transposes the side x side bit matrix whose row r is a[r] (bit c is column c), side a power
// of two from 2 to 64 and no bit at column side or beyond: afterwards a[c] bit r is the old
// a[r] bit c. Swaps ever smaller off-diagonal blocks.
void Transpose(std::uint64_t* a, int side) {
    // The low j bits of every 2j-bit block, for j = 32, 16, ..., 1.
    static constexpr std::uint64_t kLow[] = {0x00000000FFFFFFFFu, 0x0000FFFF0000FFFFu, 0x00FF00FF00FF00FFu,
                                             0x0F0F0F0F0F0F0F0Fu, 0x3333333333333333u, 0x5555555555555555u};
    int level = 6 - std::countr_zero(static_cast<unsigned>(side));
    for (int j = side / 2; j != 0; j >>= 1, ++level) {
        const std::uint64_t m = kLow[level];
        for (int k = 0; k < side; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k | j] ^= t;
            a[k] ^= t << j;
        }
    }
}

// Ceiling of a / b for b > 0, for any sign of a.
std::int64_t CeilDiv64(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

// Threshold T of the edge (xa, ya)-(xb, yb), ya < yb, on row `row`.
template <bool kWide>
std::int64_t Threshold(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t row) {
    if (xa == xb) return xa;
    // An edge across one row (most of the slanted edges of the tracer's outlines) has d = 1
    // and row = ya, so T = ceil((xa + xb - 1) / 2) = floor((xa + xb) / 2): no division.
    if (yb - ya == 1) return (xa + xb) >> 1;
    if constexpr (kWide) {
        const Wide d = yb - ya;
        const Wide num = 2 * Wide{xa} * d + Wide{xb - xa} * (2 * Wide{row} + 1 - 2 * Wide{ya});
        return static_cast<std::int64_t>(CeilDiv(num - d, 2 * d));
    } else {
        const std::int64_t d = yb - ya;
        const std::int64_t num = 2 * xa * d + (xb - xa) * (2 * row + 1 - 2 * ya);
        return CeilDiv64(num - d, 2 * d);
    }
}

// Calls visit(xa, ya, xb, yb, lo, hi) for each edge of the n points (point i to the next, the
// last to the first) that crosses a row of a buffer `height` rows high: its ends ordered so
// that ya < yb, and the rows lo <= y < hi it crosses. Horizontal edges are skipped.
template <typename Visit>
inline void ForEachEdgeInRows(const std::int32_t* pts, std::size_t n, std::int64_t height, Visit&& visit) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        std::int64_t xa = pts[2 * i], ya = pts[2 * i + 1];
        std::int64_t xb = pts[2 * j], yb = pts[2 * j + 1];
        if (ya == yb) continue;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        const std::int64_t lo = std::max<std::int64_t>(ya, 0);
        const std::int64_t hi = std::min<std::int64_t>(yb, height);
        if (lo >= hi) continue;
        visit(xa, ya, xb, yb, lo, hi);
    }
}

}  // namespace

void Canvas::InvertPolygon(const std::int32_t* pts, std::int32_t n) {
    if (n < 3 || pts == nullptr) return;
    const std::size_t count = static_cast<std::size_t>(n);

    std::int64_t minX = pts[0], maxX = pts[0], minY = pts[1], maxY = pts[1];
    for (std::size_t i = 1; i < count; ++i) {
        minX = std::min<std::int64_t>(minX, pts[2 * i]);
        maxX = std::max<std::int64_t>(maxX, pts[2 * i]);
        minY = std::min<std::int64_t>(minY, pts[2 * i + 1]);
        maxY = std::max<std::int64_t>(maxY, pts[2 * i + 1]);
    }
    // Only pixels x with minX <= x < maxX and rows minY <= y < maxY can be inside.
    const std::int64_t cx0 = std::max<std::int64_t>(minX, 0), cx1 = std::min<std::int64_t>(maxX, width_);
    const std::int64_t cy0 = std::max<std::int64_t>(minY, 0), cy1 = std::min<std::int64_t>(maxY, height_);
    if (cx0 >= cx1 || cy0 >= cy1) return;
    // An axis-parallel rectangle (most regions of a busy picture are a pixel or two) has
    // exactly the pixels of its box inside.
    if (count == 4 && ((pts[0] == pts[2] && pts[3] == pts[5] && pts[4] == pts[6] && pts[7] == pts[1]) ||
                       (pts[1] == pts[3] && pts[2] == pts[4] && pts[5] == pts[7] && pts[6] == pts[0]))) {
        const std::size_t h = static_cast<std::size_t>(height_);
        for (std::int64_t x = cx0; x < cx1; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * h;
            if (indexed_) {
                for (std::int64_t y = cy0; y < cy1; ++y) bytes_[at + static_cast<std::size_t>(y)] ^= 1;
            } else {
                for (std::int64_t y = cy0; y < cy1; ++y) data_[at + static_cast<std::size_t>(y)] ^= 0xFFFFFF;
            }
        }
        Touch(static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1), static_cast<int>(cy1));
        return;
    }
    if (cx1 - cx0 <= 64 && cy1 - cy0 <= 64) {
        InvertSmallPolygon(pts, count, minX, maxX, minY, maxY);
        return;
    }
    const bool wide = minX < -kNarrow || maxX > kNarrow || minY < -kNarrow || maxY > kNarrow;

    std::vector<Edge>& edges = edges_;
    edges.clear();
    ForEachEdgeInRows(pts, count, height_,
                      [&](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t lo,
                          std::int64_t hi) { edges.push_back({lo, hi, xa, ya, xb, yb, xa, xa == xb}); });
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.rowLo < b.rowLo; });

    auto threshold = [wide](const Edge& e, std::int64_t row) -> std::int64_t {
        if (e.vertical) return e.xa;
        return wide ? Threshold<true>(e.xa, e.ya, e.xb, e.yb, row) : Threshold<false>(e.xa, e.ya, e.xb, e.yb, row);
    };

    // The inside runs of a band of kBand rows are collected and then inverted column by
    // column, where the buffer is contiguous: row by row, every pixel would be a cache miss.
    constexpr int kBand = 32;
    std::vector<Toggle>& toggles = toggles_;
    toggles.clear();
    std::size_t previous = 0;  // where the toggles of the last row with runs begin
    std::vector<std::int64_t>& runs = runs_;
    std::int64_t bandStart = -1;
    Colour* const data = data_.data();
    std::uint8_t* const bytes = bytes_.data();
    const bool indexed = indexed_;
    const std::size_t h = static_cast<std::size_t>(height_);
    auto flushBand = [&] {
        if (toggles.empty()) return;
        std::sort(toggles.begin(), toggles.end(), [](const Toggle& a, const Toggle& b) { return a.x < b.x; });
        std::uint32_t inside = 0;
        for (std::size_t k = 0; k < toggles.size(); ++k) {
            inside ^= toggles[k].rows;
            if (inside == 0 || k + 1 == toggles.size()) continue;
            for (std::int64_t x = toggles[k].x; x < toggles[k + 1].x; ++x) {
                const std::size_t at = static_cast<std::size_t>(x) * h + static_cast<std::size_t>(bandStart);
                if (indexed) {
                    std::uint8_t* column = bytes + at;
                    if (inside == ~std::uint32_t{0}) {
                        // A whole band: 32 bytes, flipped four words at a time.
                        for (int q = 0; q < 4; ++q) {
                            std::uint64_t word;
                            std::memcpy(&word, column + 8 * q, 8);
                            word ^= 0x0101010101010101u;
                            std::memcpy(column + 8 * q, &word, 8);
                        }
                    } else {
                        for (std::uint32_t m = inside; m != 0; m &= m - 1) column[std::countr_zero(m)] ^= 1;
                    }
                } else {
                    Colour* column = data + at;
                    for (std::uint32_t m = inside; m != 0; m &= m - 1) column[std::countr_zero(m)] ^= 0xFFFFFF;
                }
            }
        }
        toggles.clear();
        previous = 0;
    };

    std::vector<Edge*>& active = active_;
    active.clear();
    std::size_t next = 0;
    int dx0 = width_, dx1 = 0;
    const std::int64_t firstRow = edges.front().rowLo;
    std::int64_t lastRow = firstRow;
    for (std::int64_t row = firstRow; row < height_; ++row) {
        active.erase(std::remove_if(active.begin(), active.end(), [&](Edge* e) { return e->rowHi <= row; }),
                     active.end());
        while (next < edges.size() && edges[next].rowLo == row) active.push_back(&edges[next++]);
        if (active.empty()) {
            if (next == edges.size()) break;
            row = edges[next].rowLo - 1;
            continue;
        }
        // Thresholds change little from row to row: insertion sort is about linear here.
        for (Edge* e : active) e->t = threshold(*e, row);
        for (std::size_t k = 1; k < active.size(); ++k) {
            Edge* e = active[k];
            std::size_t m = k;
            for (; m > 0 && active[m - 1]->t > e->t; --m) active[m] = active[m - 1];
            active[m] = e;
        }
        if (row - row % kBand != bandStart) {
            flushBand();
            bandStart = row - row % kBand;
        }
        const std::uint32_t bit = std::uint32_t{1} << (row - bandStart);
        runs.clear();
        for (std::size_t k = 0; k + 1 < active.size(); k += 2) {
            const std::int64_t a = std::max<std::int64_t>(active[k]->t, 0);
            const std::int64_t b = std::min<std::int64_t>(active[k + 1]->t, width_);
            if (a >= b) continue;
            runs.push_back(a);
            runs.push_back(b);
            dx0 = std::min(dx0, static_cast<int>(a));
            dx1 = std::max(dx1, static_cast<int>(b));
        }
        // Outlines of pixel regions have mostly vertical edges: a row that repeats the runs of
        // the row before joins its toggles instead of adding its own.
        bool same = previous < toggles.size() && toggles.size() - previous == runs.size();
        for (std::size_t k = 0; same && k < runs.size(); ++k) same = toggles[previous + k].x == runs[k];
        if (same) {
            for (std::size_t k = previous; k < toggles.size(); ++k) toggles[k].rows |= bit;
        } else {
            previous = toggles.size();
            for (std::int64_t x : runs) toggles.push_back({x, bit});
        }
        lastRow = row;
    }
    flushBand();
    if (dx0 < dx1) Touch(dx0, static_cast<int>(firstRow), dx1, static_cast<int>(lastRow) + 1);
}

// The crossing rule applied edge by edge: pixel x of a row is inside when an odd number of
// the edges crossing the row have x < T, so each such edge toggles the pixels left of its
// threshold in the row's 64-bit mask of the box's columns. No sorting and no active list;
// the work is the rows the edges span plus the pixels inverted. The changed area is recorded
// as the sweep would: the columns of the pixels inverted, the rows the edges cross.
void Canvas::InvertSmallPolygon(const std::int32_t* pts, std::size_t n, std::int64_t minX, std::int64_t maxX,
                                std::int64_t minY, std::int64_t maxY) {
    const std::int64_t cx0 = std::max<std::int64_t>(minX, 0), cx1 = std::min<std::int64_t>(maxX, width_);
    const std::int64_t cy0 = std::max<std::int64_t>(minY, 0);
    const bool wide = minX < -kNarrow || maxX > kNarrow || minY < -kNarrow || maxY > kNarrow;
    // Rows cy0 + r, r < boxRows, of the box can be inside; only their masks are cleared.
    const int boxRows = static_cast<int>(std::min<std::int64_t>(maxY, height_) - cy0);
    const int boxCols = static_cast<int>(cx1 - cx0);
    std::uint64_t masks[64];
    std::fill(masks, masks + boxRows, std::uint64_t{0});
    std::int64_t rowLo = height_, rowHi = -1;
    ForEachEdgeInRows(pts, n, height_, [&](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb,
                                           std::int64_t lo, std::int64_t hi) {
        rowLo = std::min(rowLo, lo);
        rowHi = std::max(rowHi, hi);
        auto toggle = [&](std::int64_t t) {
            const std::int64_t bits = std::clamp(t, cx0, cx1) - cx0;
            return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        };
        if (xa == xb) {
            // The outlines the tracer makes have only such edges: one mask for all its rows.
            const std::uint64_t m = toggle(xa);
            for (std::int64_t row = lo; row < hi; ++row) masks[row - cy0] ^= m;
            return;
        }
        for (std::int64_t row = lo; row < hi; ++row)
            masks[row - cy0] ^= toggle(wide ? Threshold<true>(xa, ya, xb, yb, row) : Threshold<false>(xa, ya, xb, yb, row));
    });
    if (rowHi < 0) return;
    const std::size_t first = static_cast<std::size_t>(cx0) * static_cast<std::size_t>(height_);
    const std::size_t h = static_cast<std::size_t>(height_);
    std::uint64_t all = 0;
    // A box of at most 128 pixels cannot hold more inside: the count is skipped (most
    // regions of a busy picture are that small).
    int pixels = 0;
    if (static_cast<std::int64_t>(boxCols) * (rowHi - rowLo) > 128)
        for (std::int64_t row = rowLo; row < rowHi; ++row) pixels += std::popcount(masks[row - cy0]);
    if (indexed_ && pixels > 128 && std::endian::native == std::endian::little) {
        // Turned into column masks, a column's inside rows flip eight bytes at a time, where
        // the buffer is contiguous.
        for (std::int64_t row = rowLo; row < rowHi; ++row) all |= masks[row - cy0];
        const int side = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max({boxRows, boxCols, 2}))));
        std::fill(masks + boxRows, masks + side, std::uint64_t{0});
        Transpose(masks, side);
        std::uint8_t* const bytes = bytes_.data() + first + static_cast<std::size_t>(cy0);
        const std::int64_t rows = height_ - cy0;
        for (int c = 0; c < boxCols; ++c) {
            const std::uint64_t m = masks[c];
            if (m == 0) continue;
            std::uint8_t* column = bytes + static_cast<std::size_t>(c) * h;
            for (int j = 0; j < 8; ++j) {
                const unsigned eight = static_cast<unsigned>(m >> (8 * j)) & 0xFF;
                if (eight == 0) continue;
                if (8 * j + 8 <= rows) {
                    std::uint64_t word;
                    std::memcpy(&word, column + 8 * j, 8);
                    word ^= kSpread[eight];
                    std::memcpy(column + 8 * j, &word, 8);
                } else {
                    for (unsigned bits = eight; bits != 0; bits &= bits - 1) column[8 * j + std::countr_zero(bits)] ^= 1;
                }
            }
        }
    } else if (indexed_) {
        std::uint8_t* const bytes = bytes_.data() + first;
        for (std::int64_t row = rowLo; row < rowHi; ++row) {
            const std::uint64_t m = masks[row - cy0];
            all |= m;
            for (std::uint64_t bits = m; bits != 0; bits &= bits - 1)
                bytes[static_cast<std::size_t>(std::countr_zero(bits)) * h + static_cast<std::size_t>(row)] ^= 1;
        }
    } else {
        Colour* const data = data_.data() + first;
        for (std::int64_t row = rowLo; row < rowHi; ++row) {
            const std::uint64_t m = masks[row - cy0];
            all |= m;
            for (std::uint64_t bits = m; bits != 0; bits &= bits - 1)
                data[static_cast<std::size_t>(std::countr_zero(bits)) * h + static_cast<std::size_t>(row)] ^= 0xFFFFFF;
        }
    }
    if (all == 0) return;
    const int dx0 = static_cast<int>(cx0) + std::countr_zero(all);
    const int dx1 = static_cast<int>(cx0) + 64 - std::countl_zero(all);
    Touch(dx0, static_cast<int>(rowLo), dx1, static_cast<int>(rowHi));
}

}  // namespace kirlo
