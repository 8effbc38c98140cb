// The buffer and its two storages: reading and writing pixels, pictures, the box outline
// and the blackening of the pattern check. The border fill is in canvas_fill.cpp, the
// inversion of polygons in canvas_invert.cpp.
#include "canvas/canvas.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSE2
#include <emmintrin.h>
#endif

#include "canvas/canvas_internal.h"

namespace kirlo {

using namespace canvas_detail;

namespace {

// Rows of palette indices, kBandRows at most, are taken into the columns of the byte storage
// a band at a time: then each column's part of the band fills whole cache lines at once.
constexpr int kBandRows = 64;

// The `rows` rows of `width` indices at `band` (rows `width` apart) into the columns of
// `bytes` (columns `h` apart) from row y0 on, by blocks of 16 x 16.
void BandIntoColumns(const std::uint8_t* band, int width, int rows, std::uint8_t* bytes, std::size_t h, int y0) {
    const std::size_t pw = static_cast<std::size_t>(width);
    const int whole = rows & ~15;
    int x0 = 0;
#if KIRLO_SSE2
    for (; x0 + 16 <= width; x0 += 16)
        for (int r = 0; r < whole; r += 16)
            Transpose16(band + static_cast<std::size_t>(r) * pw + x0, pw,
                        bytes + static_cast<std::size_t>(x0) * h + static_cast<std::size_t>(y0 + r), h);
#endif
    for (int x = 0; x < width; ++x) {
        std::uint8_t* column = bytes + static_cast<std::size_t>(x) * h + y0;
        for (int r = x < x0 ? whole : 0; r < rows; ++r) column[r] = band[static_cast<std::size_t>(r) * pw + x];
    }
}

// Pixels from <= i <= to of `in` into `out`: keepIndex where the colour is `keep`, blackIndex
// elsewhere; [first, last] widened to the pixels blackened (first < 0 while there is none).
[[gnu::always_inline]] inline void BlackenRun(const Colour* in, std::uint8_t* out, int from, int to, Colour keep,
                                              std::uint8_t keepIndex, std::uint8_t blackIndex, int& first, int& last) {
    int i = from;
#if KIRLO_SSE2
    // Sixteen pixels at a time: their comparisons with `keep` packed into sixteen bytes.
    const __m128i keepLanes = _mm_set1_epi32(keep);
    const __m128i keepBytes = _mm_set1_epi8(static_cast<char>(keepIndex));
    const __m128i blackBytes = _mm_set1_epi8(static_cast<char>(blackIndex));
    for (; i + 16 <= to + 1; i += 16) {
        __m128i kept[4];
        for (int q = 0; q < 4; ++q)
            kept[q] = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4 * q)), keepLanes);
        const __m128i bytes16 = _mm_packs_epi16(_mm_packs_epi32(kept[0], kept[1]), _mm_packs_epi32(kept[2], kept[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_and_si128(bytes16, keepBytes), _mm_andnot_si128(bytes16, blackBytes)));
        const unsigned differs = ~static_cast<unsigned>(_mm_movemask_epi8(bytes16)) & 0xFFFF;
        if (differs == 0) continue;
        if (first < 0) first = i + std::countr_zero(differs);
        last = i + 31 - std::countl_zero(differs);
    }
#endif
    for (; i <= to; ++i) {
        const bool kept = in[i] == keep;
        out[i] = kept ? keepIndex : blackIndex;
        if (!kept) {
            if (first < 0) first = i;
            last = i;
        }
    }
}

// The palette a blackening into the byte storage builds as it meets colours: each plain
// colour with its complement beside it, at most `Max` entries.
template <int Max>
struct GrowingPalette {
    Colour colours[Max];
    int size = 0;
    Colour lastColour = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;

    // The palette index of a plain colour, taking it and its complement in; kNoIndex when
    // the colour is not plain or the palette is full.
    std::uint8_t Index(Colour c) {
        if (haveLast && c == lastColour) return lastIndex;
        if (!IsPlainColour(c)) return Canvas::kNoIndex;
        int i = 0;
        while (i < size && colours[i] != c) ++i;
        if (i == size) {
            if (size + 2 > Max) return Canvas::kNoIndex;
            colours[size] = c;
            colours[size + 1] = c ^ 0xFFFFFF;
            size += 2;
        }
        haveLast = true;
        lastColour = c;
        lastIndex = static_cast<std::uint8_t>(i);
        return lastIndex;
    }
};

}  // namespace

Canvas::Canvas() { Clear(); }

void Canvas::Clear() {
    DropPlane();
    width_ = kAreaWidth;
    height_ = kAreaHeight;
    pictureWidth_ = 0;
    pictureHeight_ = 0;
    ++pictureSerial_;
    std::vector<Colour>().swap(data_);
    std::vector<Colour>().swap(rows_);
    rowMajor_ = false;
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
    Settle();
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
    const bool usable = picture.width >= 0 && picture.height >= 0 && picture.width <= kMaxPictureSide &&
                        picture.height <= kMaxPictureSide &&
                        picture.pixels.size() ==
                            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (!usable) {
        // Not a picture the canvas can hold: the canvas is cleared and shows nothing of it.
        Clear();
        return;
    }
    BeginPicture(picture.width, picture.height);
    PictureRows(0, picture.height, picture.pixels.data());
    EndPicture();
}

// A picture of few colours goes into the byte storage: each band of up to 64 rows is turned
// into palette indices in the order it lies in memory, and transposed into the columns by
// blocks of 16 x 16 (written pixel by pixel, every byte would land in a cache line of its
// own). Colours are looked up in a small table keyed by a hash of the colour, which holds
// each colour met so far at its slot: one multiplication and one comparison that almost
// always agrees, however the colours alternate. Sixteen pixels of the last two colours met
// (most of a drawn picture) are taken at once. The byte storage is allocated once the first
// band has fitted: a picture of many colours never needs it. Once a band does not fit, the
// bands so far go back to full colours and the rest is kept as it comes, row by row.
void Canvas::BeginPicture(int width, int height) {
    DropPlane();
    width_ = std::max(kAreaWidth, width + 1);
    height_ = std::max(kAreaHeight, height + 1);
    pictureWidth_ = width;
    pictureHeight_ = height;
    ++pictureSerial_;
    dirty_ = {0, 0, width_, height_};
    foreign_ = false;
    std::vector<Colour>().swap(data_);
    std::vector<Colour>().swap(rows_);
    rowMajor_ = false;
    rowsWidth_ = width;
    rowsHeight_ = height;
    indexed_ = true;
    paletteSize_ = 0;
    std::vector<std::uint8_t>().swap(bytes_);
    const std::uint8_t grey = Intern(kGrey);
    loading_.fits = true;
    for (Slot& slot : loading_.seen) slot = {kGrey, grey};
    loading_.lastColour = loading_.otherColour = kGrey;
    loading_.lastIndex = loading_.otherIndex = grey;
    loading_.band.assign(kBandRows * static_cast<std::size_t>(width), 0);
    loading_.bands.clear();
    loading_.foreignBits = 0;
}

void Canvas::PictureRows(int y0, int count, const Colour* rows) {
    const std::size_t pw = static_cast<std::size_t>(rowsWidth_);
    int r = 0;
    for (; loading_.fits && r < count; r += kBandRows) {
        if (IndexBand(y0 + r, std::min(kBandRows, count - r), rows + static_cast<std::size_t>(r) * pw)) continue;
        BandsToRows();
        break;
    }
    if (loading_.fits || r >= count) return;
    // The rest as full colours, row by row.
    const Colour* from = rows + static_cast<std::size_t>(r) * pw;
    const std::size_t n = static_cast<std::size_t>(count - r) * pw;
    Colour bits = 0;
    for (std::size_t i = 0; i < n; ++i) bits |= from[i];
    loading_.foreignBits |= bits;
    std::copy(from, from + n, rows_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y0 + r) * pw));
}

void Canvas::EndPicture() {
    std::vector<std::uint8_t>().swap(loading_.band);
    std::vector<std::pair<int, int>>().swap(loading_.bands);
    dirty_ = {0, 0, width_, height_};
    if (!loading_.fits) {
        foreign_ = !IsPlainColour(loading_.foreignBits);
        rowMajor_ = true;
        // The byte storage that the pattern check's blackening will fill, had beforehand: its
        // memory is the canvas's own, as much part of the loading as the rows.
        bytes_.resize(static_cast<std::size_t>(width_) * height_);
        return;
    }
    if (bytes_.empty()) bytes_.assign(static_cast<std::size_t>(width_) * height_, IndexOf(kGrey));  // no rows
    for (int i = 0; i < paletteSize_; ++i) foreign_ |= !IsPlainColour(palette_[i]);
}

bool Canvas::IndexBand(int y0, int rows, const Colour* pixels) {
    Loading& l = loading_;
    auto slotOf = [](Colour c) { return (static_cast<std::uint32_t>(c) * 0x9E3779B1u) >> 24; };
    const std::size_t h = static_cast<std::size_t>(height_);
    const std::size_t pw = static_cast<std::size_t>(rowsWidth_);
    std::uint8_t* const band = l.band.data();
    // The indices of pixels from <= x < to of a row into out; false when a colour has no room.
    auto convert = [&](const Colour* source, std::uint8_t* out, std::size_t from, std::size_t to) {
        for (std::size_t xx = from; xx < to; ++xx) {
            const Colour c = source[xx];
            Slot& slot = l.seen[slotOf(c)];
            if (slot.colour != c) [[unlikely]] {
                const std::uint8_t k = Intern(c);
                if (k == kNoIndex) return false;
                slot = {c, k};
            }
            out[xx] = slot.index;
        }
        if (to == from) return true;
        const Colour last = source[to - 1];
        const std::uint8_t index = out[to - 1];
        std::size_t xx = to - 1;
        while (xx > from && source[xx - 1] == last) --xx;
        if (xx > from) {
            l.otherColour = source[xx - 1];
            l.otherIndex = out[xx - 1];
        } else if (l.lastColour != last) {
            l.otherColour = l.lastColour;
            l.otherIndex = l.lastIndex;
        }
        l.lastColour = last;
        l.lastIndex = index;
        return true;
    };
    for (int r = 0; r < rows; ++r) {
        const Colour* source = pixels + static_cast<std::size_t>(r) * pw;
        std::uint8_t* out = band + static_cast<std::size_t>(r) * pw;
        std::size_t xx = 0;
#if KIRLO_SSE2
        for (; xx + 16 <= pw; xx += 16) {
            const __m128i a = _mm_set1_epi32(l.lastColour), b = _mm_set1_epi32(l.otherColour);
            const Colour* at = source + xx;
            __m128i isA[4], known = _mm_set1_epi32(-1);
            for (int q = 0; q < 4; ++q) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4 * q));
                isA[q] = _mm_cmpeq_epi32(v, a);
                known = _mm_and_si128(known, _mm_or_si128(isA[q], _mm_cmpeq_epi32(v, b)));
            }
            if (_mm_movemask_epi8(known) == 0xFFFF) {
                // Only the two colours: each index picked by the byte mask of the first.
                const __m128i maskA = _mm_packs_epi16(_mm_packs_epi32(isA[0], isA[1]), _mm_packs_epi32(isA[2], isA[3]));
                const __m128i indices =
                    _mm_or_si128(_mm_and_si128(maskA, _mm_set1_epi8(static_cast<char>(l.lastIndex))),
                                 _mm_andnot_si128(maskA, _mm_set1_epi8(static_cast<char>(l.otherIndex))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + xx), indices);
            } else if (!convert(source, out, xx, xx + 16)) {
                return false;
            }
        }
#endif
        if (!convert(source, out, xx, pw)) return false;
    }
    if (bytes_.empty()) bytes_.assign(static_cast<std::size_t>(width_) * h, IndexOf(kGrey));
    BandIntoColumns(band, rowsWidth_, rows, bytes_.data(), h, y0);
    l.bands.emplace_back(y0, rows);
    return true;
}

void Canvas::BandsToRows() {
    const std::size_t pw = static_cast<std::size_t>(rowsWidth_);
    const std::size_t h = static_cast<std::size_t>(height_);
    rows_.assign(pw * static_cast<std::size_t>(rowsHeight_), kGrey);
    Colour bits = 0;
    for (const auto& [y0, rows] : loading_.bands)
        for (std::size_t x = 0; x < pw; ++x) {
            const std::uint8_t* column = bytes_.data() + x * h;
            for (int y = y0; y < y0 + rows; ++y) {
                const Colour c = palette_[column[y]];
                rows_[static_cast<std::size_t>(y) * pw + x] = c;
                bits |= c;
            }
        }
    loading_.foreignBits |= bits;
    loading_.fits = false;
    indexed_ = false;  // bytes_ is kept for the blackening (EndPicture)
    paletteSize_ = 0;
}

void Canvas::ToColumns() const {
    if (!rowMajor_) return;
    data_.assign(static_cast<std::size_t>(width_) * height_, kGrey);
    // Row-major into column-major by blocks of 4 x 4 transposed in registers, in strips of 64
    // columns: down a strip, four rows at a time, the reads take whole cache lines and the
    // writes run down 64 columns, each in the order it lies in memory.
    const std::size_t h = static_cast<std::size_t>(height_);
    const std::size_t pw = static_cast<std::size_t>(rowsWidth_);
    const Colour* const pixels = rows_.data();
    Colour* const data = data_.data();
    const int rowsInFours = rowsHeight_ & ~3;
    int y0 = rowsInFours;
#if KIRLO_SSE2
    constexpr int kStrip = 64;
    const int columnsInFours = rowsWidth_ & ~3;
    for (int s0 = 0; s0 < columnsInFours; s0 += kStrip) {
        const int s1 = std::min(s0 + kStrip, columnsInFours);
        for (int yy = 0; yy < rowsInFours; yy += 4) {
            const Colour* source = pixels + static_cast<std::size_t>(yy) * pw;
            for (int x0 = s0; x0 < s1; x0 += 4) {
                __m128i r[4];
                for (int k = 0; k < 4; ++k)
                    r[k] = _mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(source + static_cast<std::size_t>(k) * pw + x0));
                const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpackhi_epi32(r[0], r[1]);
                const __m128i t2 = _mm_unpacklo_epi32(r[2], r[3]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
                const __m128i c[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2),
                                      _mm_unpacklo_epi64(t1, t3), _mm_unpackhi_epi64(t1, t3)};
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + static_cast<std::size_t>(x0 + k) * h + yy),
                                     c[k]);
            }
        }
    }
    // The columns past the last whole block, over the rows of the blocks.
    for (int yy = 0; yy < rowsInFours; ++yy) {
        const Colour* source = pixels + static_cast<std::size_t>(yy) * pw;
        for (int xx = columnsInFours; xx < rowsWidth_; ++xx)
            data[static_cast<std::size_t>(xx) * h + static_cast<std::size_t>(yy)] = source[xx];
    }
#else
    y0 = 0;
#endif
    for (int yy = y0; yy < rowsHeight_; ++yy) {
        const Colour* source = pixels + static_cast<std::size_t>(yy) * pw;
        for (std::size_t xx = 0; xx < pw; ++xx) data[xx * h + static_cast<std::size_t>(yy)] = source[xx];
    }
    std::vector<Colour>().swap(rows_);
    std::vector<std::uint8_t>().swap(bytes_);
    rowMajor_ = false;
}

void Canvas::DropPlane() {
    std::vector<std::uint64_t>().swap(plane_);
    planeUsed_ = false;
    planeWords_ = 0;
    largeBox_ = DirtyRect{};
}

void Canvas::SettleWord(int x, int w) const {
    std::uint64_t& word = plane_[static_cast<std::size_t>(x) * planeWords_ + static_cast<std::size_t>(w)];
    if (word == 0) return;
    std::uint8_t* column = bytes_.data() + Index(x, 0) + static_cast<std::size_t>(w) * 64;
    FlipMaskedRows(column, word, std::min(64, height_ - 64 * w));
    word = 0;
}

void Canvas::SettleColumn(int x) const {
    for (int w = 0; w < planeWords_; ++w) SettleWord(x, w);
}

void Canvas::Settle() const {
    ToColumns();
    if (!planeUsed_) return;
    for (int x = 0; x < width_; ++x) SettleColumn(x);
    std::vector<std::uint64_t>().swap(plane_);
    planeUsed_ = false;
}

DirtyRect Canvas::TakeDirty() { return std::exchange(dirty_, DirtyRect{}); }

void Canvas::PSet(int x, int y, Colour colour) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
        return;
    if (rowMajor_) {
        if (x < rowsWidth_ && y < rowsHeight_) {
            rows_[static_cast<std::size_t>(y) * rowsWidth_ + x] = colour;
            if (!IsPlainColour(colour)) foreign_ = true;
            Touch(x, y, x + 1, y + 1);
            return;
        }
        ToColumns();
    }
    if (planeUsed_) SettleWord(x, y >> 6);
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
    if (rowMajor_ && BlackenRowsIntoBytes(x0, y0, x1, y1, keep)) return;
    Settle();
    if (std::uint8_t black; IndexFor(kBlack, black)) {
        BlackenIndexed(x0, y0, x1, y1, IndexOf(keep), black);
        return;
    }
    if (BlackenIntoBytes(x0, y0, x1, y1, keep)) return;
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
                // Lanes of a pixel that differs and lies above (below) the lowest (highest)
                // such row met take its row.
                const Lanes lower = differs[q] & (rows < lowLanes);
                const Lanes higher = differs[q] & (rows > highLanes);
                lowLanes = (rows & lower) | (lowLanes & ~lower);
                highLanes = (rows & higher) | (highLanes & ~higher);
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

// A picture of many colours keeps full colours until the blackening leaves two inside the
// rectangle; when the pixels outside it have few colours too (the pattern check blackens
// all of the picture but its top row and left column, whose colours the ring then covers,
// or leaves the window's grey), the blackening writes the byte storage straight away.
bool Canvas::BlackenIntoBytes(int x0, int y0, int x1, int y1, Colour keep) {
    if (!IsPlainColour(keep)) return false;
    GrowingPalette<kPaletteMax> palette;
    auto index = [&palette](Colour c) { return palette.Index(c); };
    const std::uint8_t keepIndex = index(keep), blackIndex = index(kBlack);
    const std::size_t h = static_cast<std::size_t>(height_);
    // First only the pixels outside the rectangle: do their colours fit?
    for (int x = 0; x < width_; ++x) {
        const Colour* column = data_.data() + static_cast<std::size_t>(x) * h;
        const bool across = x < x0 || x > x1;
        for (int y = 0; y < height_; ++y) {
            if (!across && y == y0) y = y1 + 1;
            if (y >= height_) break;
            if (index(column[y]) == kNoIndex) return false;
        }
    }
    std::vector<std::uint8_t> bytes(data_.size());
    int low = INT_MAX, high = -1, left = INT_MAX, right = -1;
    for (int x = 0; x < width_; ++x) {
        const Colour* column = data_.data() + static_cast<std::size_t>(x) * h;
        std::uint8_t* out = bytes.data() + static_cast<std::size_t>(x) * h;
        const bool across = x < x0 || x > x1;
        if (across) {
            for (int y = 0; y < height_; ++y) out[y] = index(column[y]);
            continue;
        }
        for (int y = 0; y < y0; ++y) out[y] = index(column[y]);
        int first = -1, last = -1;
        BlackenRun(column, out, y0, y1, keep, keepIndex, blackIndex, first, last);
        for (int y = y1 + 1; y < height_; ++y) out[y] = index(column[y]);
        if (first >= 0) {
            low = std::min(low, first);
            high = std::max(high, last);
            left = std::min(left, x);
            right = x;
        }
    }
    std::vector<Colour>().swap(data_);
    bytes_.swap(bytes);
    indexed_ = true;
    std::copy(palette.colours, palette.colours + palette.size, palette_);
    paletteSize_ = palette.size;
    lastIndex_ = 0;
    foreign_ = false;
    if (left <= right) Touch(left, low, right + 1, high + 1);
    return true;
}

// BlackenIntoBytes for full colours kept row by row: the same pixels and changed area, the
// picture taken 64 rows at a time and transposed into the columns of the byte storage,
// the grey around the picture column by column. No full colour is ever put into columns.
bool Canvas::BlackenRowsIntoBytes(int x0, int y0, int x1, int y1, Colour keep) {
    if (!IsPlainColour(keep)) return false;
    GrowingPalette<kPaletteMax> palette;
    auto index = [&palette](Colour c) { return palette.Index(c); };
    const std::uint8_t keepIndex = index(keep), blackIndex = index(kBlack);
    const int pw = rowsWidth_, ph = rowsHeight_;
    const std::size_t h = static_cast<std::size_t>(height_);
    // First only the pixels outside the rectangle: do their colours fit? The picture's ...
    for (int y = 0; y < ph; ++y) {
        const Colour* row = rows_.data() + static_cast<std::size_t>(y) * pw;
        const bool across = y < y0 || y > y1;
        for (int x = 0; x < pw; ++x) {
            if (!across && x == x0) x = x1 + 1;
            if (x >= pw) break;
            if (index(row[x]) == kNoIndex) return false;
        }
    }
    // ... and the grey beyond it, where some of it lies outside the rectangle.
    auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0) + 1);
    };
    const std::int64_t rectArea = std::int64_t{x1 - x0 + 1} * (y1 - y0 + 1);
    const std::int64_t rectOnPicture = overlap(x0, x1, 0, pw - 1) * overlap(y0, y1, 0, ph - 1);
    const std::int64_t greyOutside = std::int64_t{width_} * height_ - std::int64_t{pw} * ph -
                                     (rectArea - rectOnPicture);
    std::uint8_t greyIndex = 0;
    if (greyOutside > 0 && (greyIndex = index(kGrey)) == kNoIndex) return false;

    // Every byte is written below.
    std::vector<std::uint8_t> bytes;
    bytes.swap(bytes_);
    bytes.resize(static_cast<std::size_t>(width_) * h);
    int low = INT_MAX, high = -1, left = INT_MAX, right = -1;
    auto touch = [&](int xa, int xb, int ya, int yb) {
        left = std::min(left, xa);
        right = std::max(right, xb);
        low = std::min(low, ya);
        high = std::max(high, yb);
    };
    // The grey around the picture: columns from pw on, and the rows from ph on below it.
    const std::uint8_t greyInside = kGrey == keep ? keepIndex : blackIndex;
    for (int x = 0; x < width_; ++x) {
        const int from = x < pw ? ph : 0;
        if (from >= height_) continue;
        std::uint8_t* column = bytes.data() + static_cast<std::size_t>(x) * h;
        std::fill(column + from, column + h, greyIndex);
        if (x < x0 || x > x1) continue;
        const int a = std::max(from, y0), b = y1;
        if (a > b) continue;
        std::fill(column + a, column + b + 1, greyInside);
        if (kGrey != keep) touch(x, x, a, b);
    }
    // The picture, a band of rows at a time.
    std::vector<std::uint8_t> band(kBandRows * static_cast<std::size_t>(pw));
    const int xa = std::max(x0, 0), xb = std::min(x1, pw - 1);  // the rectangle's columns on the picture
    for (int b0 = 0; b0 < ph; b0 += kBandRows) {
        const int rows = std::min(kBandRows, ph - b0);
        for (int r = 0; r < rows; ++r) {
            const int y = b0 + r;
            const Colour* row = rows_.data() + static_cast<std::size_t>(y) * pw;
            std::uint8_t* out = band.data() + static_cast<std::size_t>(r) * pw;
            if (y < y0 || y > y1 || xa > xb) {
                for (int x = 0; x < pw; ++x) out[x] = index(row[x]);
                continue;
            }
            for (int x = 0; x < xa; ++x) out[x] = index(row[x]);
            for (int x = xb + 1; x < pw; ++x) out[x] = index(row[x]);
            int first = -1, last = -1;
            BlackenRun(row, out, xa, xb, keep, keepIndex, blackIndex, first, last);
            if (first >= 0) touch(first, last, y, y);
        }
        BandIntoColumns(band.data(), pw, rows, bytes.data(), h, b0);
    }
    std::vector<Colour>().swap(rows_);
    rowMajor_ = false;
    std::vector<Colour>().swap(data_);
    bytes_.swap(bytes);
    indexed_ = true;
    std::copy(palette.colours, palette.colours + palette.size, palette_);
    paletteSize_ = palette.size;
    lastIndex_ = 0;
    foreign_ = false;
    if (left <= right) Touch(left, low, right + 1, high + 1);
    return true;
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
#if KIRLO_SSE2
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
        Settle();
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

}  // namespace kirlo
