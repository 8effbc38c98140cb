// The program's bitmap decoder (see picture_reader.h). Rows are read a few hundred KiB at a
// time and each row is turned into colours as it lands in the picture; a run-length stream is
// read through the same small buffer.
#include "canvas/picture_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSSE3_AT_RUN_TIME
#include <tmmintrin.h>
#endif

#include "canvas/bmp_header.h"
#include "canvas/canvas.h"

namespace kirlo {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

// Reads up to `want` bytes at `offset`, as many as the file has; -1 when reading fails.
std::int64_t ReadFully(PictureSource& file, std::int64_t offset, unsigned char* to, std::size_t want) {
    std::size_t done = 0;
    while (done < want) {
        const std::int64_t got = file.ReadAt(offset + static_cast<std::int64_t>(done), to + done, want - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// Where the decoded rows go: a Picture of the program's, or a canvas, band by band.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Begin(int width, int height) = 0;
    // The whole picture, row by row, to decode into; nullptr when the rows are to come by
    // Rows.
    virtual Picture* Whole() = 0;
    Colour* Direct() {
        Picture* whole = Whole();
        return whole ? whole->pixels.data() : nullptr;
    }
    // Rows y0 <= y < y0 + count, one after the other.
    virtual void Rows(int y0, int count, const Colour* rows) = 0;
    virtual void End() = 0;
};

class PictureSink final : public Sink {
public:
    explicit PictureSink(Picture& out) : out_(out) {}
    void Begin(int width, int height) override {
        out_.width = width;
        out_.height = height;
        out_.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    Picture* Whole() override { return &out_; }
    void Rows(int, int, const Colour*) override {}
    void End() override {}

private:
    Picture& out_;
};

class CanvasSink final : public Sink {
public:
    explicit CanvasSink(Canvas& canvas) : canvas_(canvas) {}
    void Begin(int width, int height) override {
        canvas_.BeginPicture(width, height);
        width_ = width;
        height_ = height;
    }
    Picture* Whole() override { return nullptr; }
    void Rows(int y0, int count, const Colour* rows) override { canvas_.PictureRows(y0, count, rows); }
    void End() override { canvas_.EndPicture(); }
    int width_ = 0, height_ = 0;

private:
    Canvas& canvas_;
};

// One colour channel given by a contiguous bit mask: its value widened to 0 ... 255, the
// full range of the field mapping to the full range of the byte (fields of more than 8 bits
// keep their top 8).
struct Channel {
    int shift = 0;
    int width = 0;
    std::array<std::uint8_t, 256> widen{};  // fields of up to 8 bits
    explicit Channel(std::uint32_t mask) : shift(mask ? std::countr_zero(mask) : 0), width(std::popcount(mask)) {
        if (width > 0 && width <= 8)
            for (std::uint32_t v = 0; v < (1u << width); ++v) widen[v] = WidenChannel(v, width);
    }
    int Of(std::uint32_t v) const {
        if (width == 0) return 0;
        if (width <= 8) return widen[(v >> shift) & ((1u << width) - 1)];
        const std::uint32_t field = (v >> shift) & (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        return static_cast<int>(field >> (width - 8));
    }
};

// Turns one row of `width` pixels in the file's coding into colours; a pixel whose index lies
// past the palette becomes kOffCanvas. Rows may be read up to four bytes past their end.
class RowDecoder {
public:
    RowDecoder(const BmpHeader& h, const std::vector<Colour>& palette)
        : h_(h), red_(h.masks[0]), green_(h.masks[1]), blue_(h.masks[2]) {
        table_.fill(kOffCanvas);
        std::copy(palette.begin(), palette.end(), table_.begin());
        if (h.bits == 16) {
            words_.resize(65536);
            for (std::uint32_t v = 0; v < 65536; ++v) words_[v] = MakeColour(red_.Of(v), green_.Of(v), blue_.Of(v));
        }
        plain_ = h.compression == kCompressionNone && (h.bits == 24 || h.bits == 32);
#if KIRLO_SSSE3_AT_RUN_TIME
        ssse3_ = __builtin_cpu_supports("ssse3");
#endif
    }

    // Decodes the row; false when some index lies past the palette.
    bool Decode(const unsigned char* from, Colour* to) const {
        const int width = h_.width;
        if (plain_) {
            PlainRow(from, to, static_cast<std::size_t>(width), static_cast<std::size_t>(h_.bits / 8));
            return true;
        }
        Colour seen = 0;  // every colour ORed: negative when kOffCanvas was met
        switch (h_.bits) {
        case 1:
            for (int x = 0; x < width; ++x) seen |= to[x] = table_[(from[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < width; ++x) seen |= to[x] = table_[(from[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
            break;
        case 8:
            for (int x = 0; x < width; ++x) seen |= to[x] = table_[from[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x) to[x] = words_[from[2 * x] | (from[2 * x + 1] << 8)];
            break;
        default:  // 32-bit words with masks
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = from + 4 * x;
                const std::uint32_t v = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
                                        (static_cast<std::uint32_t>(p[3]) << 24);
                to[x] = MakeColour(red_.Of(v), green_.Of(v), blue_.Of(v));
            }
            break;
        }
        return seen >= 0;
    }

    Colour Index(int index) const { return table_[index]; }

private:
    // Blue, green, red[, a byte that is not looked at] to red + 256 green + 65536 blue.
    void PlainRow(const unsigned char* from, Colour* to, std::size_t width, std::size_t step) const {
        std::size_t x = 0;
#if KIRLO_SSSE3_AT_RUN_TIME
        if (ssse3_) x = PlainRowSsse3(from, to, width, step);
        from += x * step;
#endif
        for (; x < width; ++x, from += step) to[x] = MakeColour(from[2], from[1], from[0]);
    }

#if KIRLO_SSSE3_AT_RUN_TIME
    // PlainRow four pixels at a time, by one byte shuffle: 16 bytes are read for the 12 or 16
    // of four pixels, which the four bytes past the row allow. Returns the pixels done.
    __attribute__((target("ssse3"))) static std::size_t PlainRowSsse3(const unsigned char* from, Colour* to,
                                                                      std::size_t width, std::size_t step) {
        const __m128i order = step == 3 ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                        : _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
        std::size_t x = 0;
        for (; x + 4 <= width; x += 4, from += 4 * step) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_shuffle_epi8(v, order));
        }
        return x;
    }
#endif

    const BmpHeader& h_;
    Channel red_, green_, blue_;
    std::array<Colour, 256> table_{};
    std::vector<Colour> words_;  // 16 bits: the colour of every word
    bool plain_ = false;
#if KIRLO_SSSE3_AT_RUN_TIME
    bool ssse3_ = false;  // the processor has SSSE3
#endif
};

// Uncompressed rows (palette indices, words or plain colours) into the sink, which has
// begun the picture: a chunk of the file's rows at a time, each row decoded as it lands in
// the picture's memory or in a band of the chunk's rows handed on whole. Bands hold a
// multiple of 64 rows but for the last (the canvas takes 64 rows at a time).
PictureError DecodeRows(PictureSource& file, std::int64_t fileSize, const BmpHeader& h, const RowDecoder& decoder,
                        Sink& sink) {
    const std::size_t stride = (static_cast<std::size_t>(h.width) * h.bits + 31) / 32 * 4;
    const std::size_t lastRow = (static_cast<std::size_t>(h.width) * h.bits + 7) / 8;
    const std::size_t width = static_cast<std::size_t>(h.width);
    Colour* const direct = sink.Direct();
    int chunkRows = static_cast<int>(std::max<std::size_t>(1, kChunkBytes / stride));
    if (!direct) chunkRows = std::max(64, chunkRows / 64 * 64);
    // Four bytes more than the rows: a pixel may be read as one 32-bit word, the last one too.
    std::vector<unsigned char> chunk(static_cast<std::size_t>(chunkRows) * stride + 4);
    std::vector<Colour> band(direct ? 0 : static_cast<std::size_t>(std::min(chunkRows, h.height)) * width);
    for (int done = 0; done < h.height;) {
        const int rows = std::min(chunkRows, h.height - done);
        const std::int64_t at = h.dataOffset + static_cast<std::int64_t>(done) * static_cast<std::int64_t>(stride);
        // The last row's padding may lie past the end of the file.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(stride), fileSize - at));
        const std::size_t need = static_cast<std::size_t>(rows - 1) * stride + lastRow;
        const std::int64_t got = ReadFully(file, at, chunk.data(), std::max(want, need));
        if (got < 0) return PictureError::Unreadable;
        // The sizes were checked: the file has changed since.
        if (static_cast<std::size_t>(got) < need) return PictureError::Damaged;
        std::memset(chunk.data() + got, 0, chunk.size() - static_cast<std::size_t>(got));
        // The file's rows run bottom-up unless it says otherwise.
        const int y0 = h.topDown ? done : h.height - done - rows;
        Colour* const to = direct ? direct + static_cast<std::size_t>(y0) * width : band.data();
        for (int r = 0; r < rows; ++r) {
            const int y = h.topDown ? r : rows - 1 - r;  // within the band
            const unsigned char* from = chunk.data() + static_cast<std::size_t>(r) * stride;
            if (!decoder.Decode(from, to + static_cast<std::size_t>(y) * width)) return PictureError::Damaged;
        }
        if (!direct) sink.Rows(y0, rows, band.data());
        done += rows;
    }
    return PictureError::None;
}

// The bytes of a run-length stream, read a chunk at a time.
class StreamBytes {
public:
    StreamBytes(PictureSource& file, std::int64_t from, std::int64_t end) : file_(file), next_(from), end_(end) {}
    // The next byte; false at the end of the stream. `failed` tells a read that failed.
    bool Get(unsigned char& b) {
        if (at_ == buffer_.size() && !Refill()) return false;
        b = buffer_[at_++];
        return true;
    }
    bool failed = false;

private:
    bool Refill() {
        if (next_ >= end_ || failed) return false;
        buffer_.resize(static_cast<std::size_t>(std::min<std::int64_t>(end_ - next_, kChunkBytes)));
        const std::int64_t got = ReadFully(file_, next_, buffer_.data(), buffer_.size());
        if (got < 0) {
            failed = true;
            return false;
        }
        buffer_.resize(static_cast<std::size_t>(got));
        next_ = got == 0 ? end_ : next_ + got;
        at_ = 0;
        return got > 0;
    }

    PictureSource& file_;
    std::int64_t next_, end_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0;
};

// A run-length stream (RLE8, or RLE4) into `out`, rows bottom-up as the file stores them.
// Pixels the stream never reaches keep palette colour 0; runs are cut at the row's end; a move
// or a row past the picture, an end-of-bitmap mark or the end of the data ends it. An empty
// stream, or a pixel left with an index past the palette, is damage.
PictureError DecodeRle(PictureSource& file, std::int64_t fileSize, const BmpHeader& h, const RowDecoder& decoder,
                       Picture& out) {
    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height));
    const bool four = h.compression == kCompressionRle4;
    StreamBytes in(file, h.dataOffset, fileSize);
    std::fill(out.pixels.begin(), out.pixels.end(), decoder.Index(0));
    std::int64_t x = 0, y = h.height - 1;  // y counts rows from the top
    bool pastPalette = false;              // some pixel was given an index past the palette
    auto put = [&](int index) {
        if (x < h.width && y >= 0) {
            const Colour c = decoder.Index(index);
            pastPalette |= c == kOffCanvas;
            out.pixels[static_cast<std::size_t>(y) * h.width + static_cast<std::size_t>(x)] = c;
        }
        ++x;
    };
    bool any = false;
    unsigned char count, value;
    while (y >= 0 && in.Get(count)) {
        any = true;
        if (!in.Get(value)) break;
        if (count > 0) {
            for (int k = 0; k < count && x < h.width; ++k) put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            --y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            unsigned char dx, dy;
            if (!in.Get(dx) || !in.Get(dy)) break;
            x += dx;
            y -= dy;
            if (x >= h.width || y < 0) break;
        } else {  // `value` indices as they stand, padded to a 16-bit boundary
            const int bytes = four ? (value + 1) / 2 : value;
            unsigned char b = 0;
            bool ended = false;
            for (int k = 0; k < bytes + (bytes & 1); ++k) {
                if (!in.Get(b)) {
                    ended = true;
                    break;
                }
                if (four) {
                    if (2 * k < value && x < h.width) put(b >> 4);
                    if (2 * k + 1 < value && x < h.width) put(b & 0xF);
                } else if (k < value && x < h.width) {
                    put(b);
                }
            }
            if (ended) break;
        }
    }
    if (in.failed) return PictureError::Unreadable;
    if (!any) return PictureError::Damaged;
    if (!pastPalette) return PictureError::None;
    // Indices past the palette may have been written over since: only what is left counts.
    for (const Colour c : out.pixels)
        if (c == kOffCanvas) return PictureError::Damaged;
    return PictureError::None;
}

// DecodePicture into either sink; on failure the sink may hold part of the picture.
PictureError Decode(PictureSource& file, std::int64_t fileSize, Sink& sink) {
    unsigned char head[kBmpHeadBytes] = {};
    const std::int64_t got = ReadFully(file, 0, head,
                                       static_cast<std::size_t>(
                                           std::min<std::int64_t>(std::max<std::int64_t>(fileSize, 0), kBmpHeadBytes)));
    if (got < 0) return PictureError::Unreadable;
    BmpHeader h;
    const PictureError checked = CheckBmpHeader(head, static_cast<std::size_t>(got), fileSize, h);
    if (checked != PictureError::None) return checked;

    std::vector<Colour> palette;
    if (h.bits <= 8) {
        std::vector<unsigned char> entries(static_cast<std::size_t>(h.colours) * h.paletteEntry);
        const std::int64_t read = ReadFully(file, h.paletteOffset, entries.data(), entries.size());
        if (read < 0) return PictureError::Unreadable;
        if (static_cast<std::size_t>(read) != entries.size()) return PictureError::Damaged;  // shrank meanwhile
        for (int i = 0; i < h.colours; ++i) {
            const unsigned char* e = entries.data() + static_cast<std::size_t>(i) * h.paletteEntry;
            palette.push_back(MakeColour(e[2], e[1], e[0]));
        }
    }
    const RowDecoder decoder(h, palette);
    sink.Begin(h.width, h.height);
    if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) {
        // Run-length data writes anywhere in the picture: into a whole picture first.
        Picture own;
        Picture& whole = sink.Whole() ? *sink.Whole() : own;
        if (const PictureError e = DecodeRle(file, fileSize, h, decoder, whole); e != PictureError::None) return e;
        if (!sink.Whole()) sink.Rows(0, h.height, whole.pixels.data());
    } else if (const PictureError e = DecodeRows(file, fileSize, h, decoder, sink); e != PictureError::None) {
        return e;
    }
    sink.End();
    return PictureError::None;
}

}  // namespace

PictureError DecodePicture(PictureSource& file, std::int64_t fileSize, Picture& out) {
    out = Picture{};
    PictureSink sink(out);
    const PictureError e = Decode(file, fileSize, sink);
    if (e != PictureError::None) out = Picture{};
    return e;
}

PictureError DecodePicture(PictureSource& file, std::int64_t fileSize, Canvas& canvas, int& width, int& height) {
    width = height = 0;
    CanvasSink sink(canvas);
    PictureError e;
    try {
        e = Decode(file, fileSize, sink);
    } catch (...) {
        canvas.Clear();  // nothing half-loaded stays
        throw;
    }
    if (e != PictureError::None) {
        canvas.Clear();
        return e;
    }
    width = sink.width_;
    height = sink.height_;
    return e;
}

}  // namespace kirlo
