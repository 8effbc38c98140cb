// The window's drawing surface as an in-memory pixel buffer. Every step of mascot making
// reads and writes these pixels; the window shows the buffer's top-left part.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "canvas/picture.h"

namespace kirlo {

// A rectangle of changed pixels, half-open: x0 <= x < x1, y0 <= y < y1.
struct DirtyRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

class Canvas {
public:
    // The visible drawing area: the window's client area below the menu bar, in pixels.
    static constexpr int kAreaWidth = 386;
    static constexpr int kAreaHeight = 336;

    Canvas();

    // Picture = none: the buffer shrinks back to the drawing area, all of it background grey.
    void Clear();
    // Clear, then draw the picture at (0, 0). The buffer grows to (width + 1) x (height + 1)
    // when the picture is larger than the drawing area. A picture whose pixels do not match
    // its size, or larger than kMaxPictureSide, leaves the canvas cleared.
    void SetPicture(const Picture& picture);
    // SetPicture band by band, as a decoder delivers the rows: BeginPicture clears the canvas
    // and sizes it for a picture of width x height (1 to kMaxPictureSide), PictureRows takes
    // the `count` rows from row y0 on (`width` colours each, one row after the other), bands
    // in any order and every row once, and EndPicture finishes; Point reads nothing of the
    // picture before then. Loading the rows of a decoder's buffer this way, the picture never
    // needs memory of its own.
    void BeginPicture(int width, int height);
    void PictureRows(int y0, int count, const Colour* rows);
    void EndPicture();

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The picture drawn at (0, 0): its size, 0 x 0 when the canvas is cleared, and a number
    // raised every time the picture is set or cleared, by which the view sees a new picture.
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }
    unsigned PictureSerial() const { return pictureSerial_; }

    // The colour of pixel (x, y); kOffCanvas (-1) off the buffer.
    Colour Point(int x, int y) const {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
            return kOffCanvas;
        if (rowMajor_)
            return x < rowsWidth_ && y < rowsHeight_ ? rows_[static_cast<std::size_t>(y) * rowsWidth_ + x] : kGrey;
        const std::size_t i = Index(x, y);
        if (!indexed_) return data_[i];
        std::uint8_t k = bytes_[i];
        if (planeUsed_) k ^= static_cast<std::uint8_t>(ComplementBit(x, y));
        return palette_[k];
    }

    // Storage. While few colours are in use (drawn pictures, and every canvas the pattern
    // check leaves), a pixel is one byte indexing a palette; otherwise a full Colour (kept
    // row by row as loaded until something needs columns). Which one is in use never changes
    // what Point reads.
    bool Indexed() const { return indexed_; }
    // The Height() pixels of column x, top to bottom, for reading; x must lie on the buffer,
    // which must not be Indexed().
    const Colour* Column(int x) const {
        if (rowMajor_) ToColumns();
        return data_.data() + Index(x, 0);
    }
    // While a picture of many colours is kept row by row as it was loaded (RowMajor()): the
    // RowsWidth() colours of row y < RowsHeight(); every other pixel of the buffer is grey.
    // For readers of many pixels that need not put them into columns.
    bool RowMajor() const { return rowMajor_; }
    int RowsWidth() const { return rowsWidth_; }
    int RowsHeight() const { return rowsHeight_; }
    const Colour* Row(int y) const {
        return rows_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowsWidth_);
    }

    // The complement plane. Large polygons inverted on the byte storage flip one bit a pixel
    // in a plane beside the bytes, 64 rows a word, instead of the bytes themselves; the index
    // of pixel (x, y) is then its stored byte with bit 0 flipped where the plane's bit is set.
    // Every operation but the inversion first settles the plane into the bytes; readers that
    // scan many pixels can take both as they are:
    // The words of column x's plane (bit y % 64 of word y / 64 for row y), or nullptr when no
    // bit of the plane is set anywhere. x must lie on the buffer, which must be Indexed().
    const std::uint64_t* ComplementColumn(int x) const {
        return planeUsed_ ? plane_.data() + static_cast<std::size_t>(x) * planeWords_ : nullptr;
    }
    // The bytes of column x as stored, to be read together with ComplementColumn(x).
    const std::uint8_t* StoredIndexColumn(int x) const { return bytes_.data() + Index(x, 0); }
    // Settles the words of column x's plane that hold rows from <= y < end (x on the buffer,
    // 0 <= from < end <= Height()), so that the stored bytes there are the indices.
    void SettleRows(int x, int from, int end) const {
        if (!planeUsed_) return;
        for (int w = from >> 6; w <= (end - 1) >> 6; ++w) SettleWord(x, w);
    }
    // The buffer's rows as bits, for a long walk along them: bit x % 64 of bits[y * stride +
    // x / 64] is set exactly where pixel (x, y) has palette index `index` (its byte read with
    // the complement plane). Each row has stride = Width() / 64 + 2 words, the last ones
    // beyond the buffer clear, so that 64 bits from any pixel on can be read. A snapshot:
    // every change of a pixel afterwards leaves it behind. The buffer must be Indexed().
    void RowBits(std::uint8_t index, std::vector<std::uint64_t>& bits, std::size_t& stride) const;
    // Settles the whole plane into the bytes and gives its memory back.
    void Settle() const;
    // Large inversions go into the plane only where their box overlaps that of an earlier
    // one (nested or overlapping figures flip the same pixels over and over), the first of a
    // place straight into the bytes, which the plane would have to be settled into anyway.
    // This forgets the earlier ones: the next goes into the bytes again (a scan's pass
    // begins, and its column search has settled all the plane's words behind it).
    void ForgetLargeInversions() { largeBox_ = DirtyRect{}; }
    // Settle, and gives back the working lists that inversions keep between calls (a scan's
    // many polygons reuse them).
    void ReleaseInversionMemory();
    // The palette index of the colour while Indexed(); kNoIndex when the colour is not in the
    // palette (then no pixel holds it, nor does any inversion make it) and on full colours.
    // kNoIndex never occurs in the buffer. Inverting a pixel flips bit 0 of its index.
    static constexpr std::uint8_t kNoIndex = 0xFF;
    // The colour of palette index k while Indexed() (k an index that occurs in the buffer).
    Colour PaletteColour(std::uint8_t k) const { return palette_[k]; }
    std::uint8_t IndexOf(Colour colour) const {
        // The scan asks for the same colour or two over and over: the hint answers inline.
        if (indexed_ && lastIndex_ < paletteSize_ && palette_[lastIndex_] == colour) return lastIndex_;
        return SearchIndex(colour);
    }
    // Pixel (x, y) takes the colour; nothing happens off the buffer.
    void PSet(int x, int y, Colour colour);
    // Every pixel of the rectangle x0 <= x <= x1, y0 <= y <= y1 (corners included; the part
    // off the buffer is skipped) whose colour is not `keep` becomes black. The same as PSet
    // of black on each such pixel, column by column.
    void BlackenAllBut(int x0, int y0, int x1, int y1, Colour keep);
    // The one-pixel outline of the rectangle with corners (x1, y1) and (x2, y2), corners
    // included; the inside is untouched.
    void Box(int x1, int y1, int x2, int y2, Colour colour);
    // Border fill from (x, y) with RGB(red, 0, 0), four neighbours, bounded only by black
    // pixels and the buffer edge. A start on black or off the buffer changes nothing.
    // Iterative; besides the buffer it keeps one column run per pending span.
    void PaintArea(std::int16_t red, std::int16_t x, std::int16_t y);
    // Complements every pixel whose centre lies inside the closed polygon through the n
    // pixel-corner vertices pts[2i], pts[2i + 1], by the even-odd rule computed exactly.
    // Costs the rows the edges span plus the pixels inverted; any 32-bit vertices are safe.
    void InvertPolygon(const std::int32_t* pts, std::int32_t n);

    // Fill settings of the window; only the border fill looks at them.
    int FillStyle = 1;  // 0 solid, 1 transparent
    Colour FillColor = 0;
    Colour ForeColor = kGrey;

    // The pixels changed since the last call; the view repaints that part.
    DirtyRect TakeDirty();

private:
    std::size_t Index(int x, int y) const {
        // Column-major: the scan and its walks read columns.
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) + static_cast<std::size_t>(y);
    }
    // Adds the rectangle to the changed area. Inline: every inversion of a scan ends here.
    void Touch(int x0, int y0, int x1, int y1) {
        if (dirty_.Empty()) {
            dirty_ = {x0, y0, x1, y1};
            return;
        }
        dirty_.x0 = x0 < dirty_.x0 ? x0 : dirty_.x0;
        dirty_.y0 = y0 < dirty_.y0 ? y0 : dirty_.y0;
        dirty_.x1 = x1 > dirty_.x1 ? x1 : dirty_.x1;
        dirty_.y1 = y1 > dirty_.y1 ? y1 : dirty_.y1;
    }
    // Gives the plane up unsettled (the pixels are about to be rewritten).
    void DropPlane();
    int ComplementBit(int x, int y) const {
        return static_cast<int>(
            (plane_[static_cast<std::size_t>(x) * planeWords_ + static_cast<std::size_t>(y >> 6)] >> (y & 63)) & 1);
    }
    // Settles word w of column x's plane, or every word of the column.
    void SettleWord(int x, int w) const;
    void SettleColumn(int x) const;
    // Flips rows lo <= y < hi of column x (on the buffer, the rows clipped) in the plane.
    void FlipPlaneRows(int x, int lo, int hi);
    // InvertPolygon column by column (canvas_invert.cpp).
    void InvertByColumns(const std::int32_t* pts, std::size_t n, std::int64_t minX, std::int64_t maxX,
                         std::int64_t minY, std::int64_t maxY);
    // InvertByColumns for pieces_ that lie over few columns each (canvas_invert.cpp).
    void InvertColumnByColumn(std::int64_t cx0, int cols, std::int64_t width, bool usePlane);
    // InvertByColumns by words of rows, for polygons with many edges for their box; the
    // pieces come from forEachPiece(put), put(a, b, y) for each (canvas_invert.cpp).
    template <class ForEachPiece>
    void InvertByRowMasks(ForEachPiece&& forEachPiece, std::int64_t cx0, std::int64_t cx1, std::int64_t cy0,
                          std::int64_t cy1, bool usePlane);
    // IndexOf past its hint.
    std::uint8_t SearchIndex(Colour colour) const;
    // BlackenAllBut on the byte storage, the rectangle clipped; keep may be kNoIndex.
    void BlackenIndexed(int x0, int y0, int x1, int y1, std::uint8_t keep, std::uint8_t black);
    // BlackenAllBut on full colours, the rectangle clipped, into the byte storage; false (and
    // nothing done) when the colours left would not fit its palette.
    bool BlackenIntoBytes(int x0, int y0, int x1, int y1, Colour keep);
    // Whether some pixel of the buffer holds `colour`.
    bool Holds(Colour colour) const;
    // InvertPolygon for a polygon whose pixels lie in a box of at most 64 x 64 pixels.
    void InvertSmallPolygon(const std::int32_t* pts, std::size_t n, std::int64_t minX, std::int64_t maxX,
                            std::int64_t minY, std::int64_t maxY);

    // The palette index of the colour, taking the colour and its complement in when they are
    // new; kNoIndex when the palette is full.
    std::uint8_t Intern(Colour colour);
    // Leaves the byte storage for full colours, every pixel unchanged.
    void Widen();
    // Whether the colour has a palette index, set in `index` (taken in when new). False on full
    // colours, and when the palette had no room: the storage has then just been widened, so
    // a write of the colour goes to data_.
    bool IndexFor(Colour colour, std::uint8_t& index);

    // BeginPicture, PictureRows and EndPicture: a band of up to 64 rows into the byte
    // storage (false, nothing written, when a colour has no room in the palette); the rows
    // loaded so far out of the byte storage into full colours, row by row.
    bool IndexBand(int y0, int count, const Colour* rows);
    void BandsToRows();
    // Full colours kept row by row (a picture of many colours as it was loaded) into the
    // columns of data_. Const: it changes how the pixels are stored, never what they read as.
    void ToColumns() const;
    // The blackening of BlackenAllBut from full colours kept row by row straight into the
    // byte storage, the rectangle clipped; false (nothing done) when the colours left would
    // not fit its palette.
    bool BlackenRowsIntoBytes(int x0, int y0, int x1, int y1, Colour keep);

    int width_ = 0;
    int height_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    unsigned pictureSerial_ = 0;
    mutable std::vector<Colour> data_;  // while !indexed_ and !rowMajor_, column by column
    // A picture of many colours right after it was loaded: its full colours row by row,
    // rowsWidth_ x rowsHeight_, the rest of the buffer grey, while rowMajor_ (then !indexed_,
    // data_ is empty and bytes_ has the buffer's size, its contents meaning nothing). Point
    // reads them; the pattern check's blackening takes them straight into the byte storage;
    // anything else first puts them into data_'s columns.
    mutable std::vector<Colour> rows_;
    mutable bool rowMajor_ = false;
    int rowsWidth_ = 0, rowsHeight_ = 0;
    // While a picture is being loaded: the colours met so far at slots of a small table keyed
    // by a hash of the colour, with their palette indices; the last two colours met; a band
    // of indices; the bands loaded into the byte storage; whether they all fitted so far; the
    // bits of every full colour kept.
    struct Slot {
        Colour colour;
        std::uint8_t index;
    };
    struct Loading {
        Slot seen[256];
        Colour lastColour = 0, otherColour = 0;
        std::uint8_t lastIndex = 0, otherIndex = 0;
        std::vector<std::uint8_t> band;
        std::vector<std::pair<int, int>> bands;  // first row, rows
        bool fits = true;
        Colour foreignBits = 0;
    };
    Loading loading_;
    // While indexed_: pixel i is palette_[bytes_[i]]. Entries come in pairs 2k, 2k + 1 of a
    // colour and its complement (XOR 0xFFFFFF), so an inversion is index ^ 1. At most
    // kPaletteMax entries, so that kNoIndex and kFillByte never name a colour.
    static constexpr int kPaletteMax = 254;
    static constexpr std::uint8_t kFillByte = 0xFE;  // marks pixels a border fill reached
    bool indexed_ = false;
    mutable std::vector<std::uint8_t> bytes_;  // mutable for settling the plane
    Colour palette_[256] = {};
    int paletteSize_ = 0;
    mutable std::uint8_t lastIndex_ = 0;  // the last colour looked up, as a hint
    DirtyRect dirty_;
    // Some pixel may hold a value with bits above 24 (only if a caller wrote one); the border
    // fill then cannot mark pixels in place.
    bool foreign_ = false;

    // The complement plane, width_ * planeWords_ words, while planeUsed_ (some bit may be set).
    // Mutable: settling it changes how the pixels are stored, never what they read as.
    mutable std::vector<std::uint64_t> plane_;
    mutable bool planeUsed_ = false;
    int planeWords_ = 0;
    // The box of the large inversions since ForgetLargeInversions (or since the storage was
    // last set up).
    DirtyRect largeBox_;
    // Working lists of InvertByColumns, kept between calls so that the many polygons of a scan
    // do not allocate each time; their contents mean nothing between calls. The horizontal
    // pieces (columns a <= x < b of the box, at row y), their rows bucketed by the column
    // where they begin or cease to lie over it, and the rows over the current column, sorted.
    struct Piece {
        std::int32_t a, b, y;
    };
    std::vector<Piece> pieces_;
    std::vector<std::uint32_t> bucketStart_;
    std::vector<std::uint32_t> bucketFill_;  // where InvertColumnByColumn fills each bucket
    std::vector<std::int32_t> bucketRows_;
    std::vector<std::int32_t> crossing_;
    std::vector<std::int32_t> merged_;
    // Working memory of InvertByRowMasks: the toggles of the box's words of rows, column by
    // column (all zero between calls), and three columns of row bits.
    std::vector<std::uint64_t> rowToggles_;
    std::vector<std::uint64_t> rowBits_;
};

}  // namespace kirlo
