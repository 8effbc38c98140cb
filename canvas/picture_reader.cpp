#include "canvas/picture_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSE2
#include <emmintrin.h>
#endif
#if KIRLO_SSSE3_AT_RUN_TIME
#include <tmmintrin.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "canvas/bmp_header.h"
#include "canvas/qt_colour.h"

namespace kirlo {

namespace {

// Enough for the largest picture (8192 x 8192 at 4 bytes a pixel) and Qt's own bookkeeping.
// Qt lets QT_IMAGEIO_MAXALLOC override this; it does not matter here, because the image that
// the reader fills is allocated beforehand, after the size has been checked.
constexpr int kAllocationLimitMiB = 1024;

using Header = BmpHeader;

// A colour channel given by a bit mask: how to undo Qt's scaling of narrow channels.
// Qt widens a channel of w < 8 bits by shifting (31 of 5 bits becomes 248); the file means
// the full range, so 31 must become 255. The table maps Qt's value to the exact one.
std::array<std::uint8_t, 256> ChannelTable(std::uint32_t mask) {
    std::array<std::uint8_t, 256> table{};
    const int width = std::popcount(mask);
    for (int q = 0; q < 256; ++q) {
        if (width == 0 || width >= 8) {
            table[q] = static_cast<std::uint8_t>(q);
        } else {
            table[q] = WidenChannel(static_cast<std::uint32_t>(q) >> (8 - width), width);
        }
    }
    return table;
}

// Checks the headers at the start of `file` (already open) with the shared checks; leaves
// the file position where it was found. The announced sizes are checked before Qt sees the
// file: Qt trusts them, allocates what they ask, and reports success on short data.
PictureError CheckHeader(QFile& file, Header& h) {
    unsigned char head[kBmpHeadBytes] = {};
    const qint64 got = file.peek(reinterpret_cast<char*>(head), sizeof head);
    return CheckBmpHeader(head, got < 0 ? 0 : static_cast<std::size_t>(got), file.size(), h);
}

// Copies Qt's decoded indexed image into `out` as plain colours. An indexed pixel whose index
// lies past the file's palette has no colour the file defines: the picture counts as damaged.
PictureError FromIndexed(const QImage& image, const Header& h, Picture& out) {
    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(static_cast<std::size_t>(h.width) * h.height);
    Colour* dst = out.pixels.data();
    const QList<QRgb> table = image.colorTable();
    std::array<Colour, 256> colours{};
    for (qsizetype i = 0; i < table.size() && i < 256; ++i)
        colours[i] = FromQRgb(table[i]);
    const int count = static_cast<int>(table.size());
    const bool mono = image.format() == QImage::Format_Mono;
    for (int y = 0; y < h.height; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < h.width; ++x) {
            const int index = mono ? (line[x >> 3] >> (7 - (x & 7))) & 1 : line[x];
            if (index >= count) {
                out = Picture{};
                return PictureError::Damaged;
            }
            *dst++ = colours[index];
        }
    }
    return PictureError::None;
}

// Turns Qt's 0xAARRGGBB words, which the reader wrote into `out.pixels` itself, into colours
// in place. The alpha byte is ignored: the stored colour is kept.
void ToColoursInPlace(const Header& h, Picture& out) {
    Colour* p = out.pixels.data();
    const std::size_t n = out.pixels.size();
    if (h.bits == 16 || h.compression == kCompressionBitfields) {
        const std::array<std::uint8_t, 256> red = ChannelTable(h.masks[0]);
        const std::array<std::uint8_t, 256> green = ChannelTable(h.masks[1]);
        const std::array<std::uint8_t, 256> blue = ChannelTable(h.masks[2]);
        for (std::size_t i = 0; i < n; ++i) {
            const QRgb c = static_cast<QRgb>(p[i]);
            p[i] = MakeColour(red[qRed(c)], green[qGreen(c)], blue[qBlue(c)]);
        }
        return;
    }
    // 0xAARRGGBB to red + 256 green + 65536 blue: the outer bytes swap places.
    std::size_t i = 0;
#if KIRLO_SSE2
    const __m128i low = _mm_set1_epi32(0xFF), middle = _mm_set1_epi32(0xFF00);
    for (; i + 4 <= n; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(p + i);
        const __m128i c = _mm_loadu_si128(at);
        const __m128i red = _mm_and_si128(_mm_srli_epi32(c, 16), low);
        const __m128i blue = _mm_slli_epi32(_mm_and_si128(c, low), 16);
        _mm_storeu_si128(at, _mm_or_si128(_mm_or_si128(red, blue), _mm_and_si128(c, middle)));
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t c = static_cast<std::uint32_t>(p[i]);
        p[i] = static_cast<Colour>(((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16));
    }
}

// Whether the pixels are plain rows that this file decodes itself: 24 or 32 bits a pixel
// (blue, green, red[, a byte that is not looked at]), uncompressed, behind the 40-byte info
// header, the headers checked. Qt's reader gives exactly these colours for such a file (the
// rows from the data offset on, every one present); the other kinds are left to it.
bool PlainRows(const Header& h) {
    return h.compression == kCompressionNone && (h.bits == 24 || h.bits == 32) && h.paletteOffset == 14 + 40;
}

// Reads `want` bytes at `offset` of the file into `to`; false when fewer are there.
bool ReadAt(int fd, unsigned char* to, std::size_t want, std::int64_t offset, bool& failed) {
    std::size_t done = 0;
    while (done < want) {
        const ssize_t got = ::pread(fd, to + done, want - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            failed = true;
            return false;
        }
        if (got == 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Turns one plain row of `width` pixels, `step` (3 or 4) bytes each, into colours. Every
// pixel is read as a 32-bit word, the last one too: four bytes past the row must be readable.
using RowConverter = void (*)(const unsigned char* from, Colour* to, std::size_t width, std::size_t step);

void ConvertRow(const unsigned char* from, Colour* to, std::size_t width, std::size_t step) {
    for (std::size_t x = 0; x < width; ++x, from += step) {
        std::uint32_t v;
        std::memcpy(&v, from, 4);
        // Blue, green, red to red + 256 green + 65536 blue: the outer bytes swap places.
        to[x] = static_cast<Colour>(((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu));
    }
}

#if KIRLO_SSSE3_AT_RUN_TIME
// ConvertRow four pixels at a time, by one byte shuffle (SSSE3): 16 bytes are read for the 12
// or 16 of four pixels, which the four bytes past the row allow.
__attribute__((target("ssse3"))) void ConvertRowSsse3(const unsigned char* from, Colour* to, std::size_t width,
                                                       std::size_t step) {
    const __m128i order = step == 3 ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                    : _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4, from += 4 * step) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_shuffle_epi8(v, order));
    }
    ConvertRow(from, to + x, width - x, step);
}
#endif

RowConverter PlainRowConverter() {
#if KIRLO_SSSE3_AT_RUN_TIME
    if (__builtin_cpu_supports("ssse3")) return ConvertRowSsse3;
#endif
    return ConvertRow;
}

// Decodes plain rows (see PlainRows) into `out`: a few hundred KiB of rows at a time, each row
// turned into colours as it lands in the picture.
PictureError ReadPlainRows(int fd, const Header& h, Picture& out) {
    const std::size_t stride = (static_cast<std::size_t>(h.width) * h.bits + 31) / 32 * 4;
    const std::size_t step = static_cast<std::size_t>(h.bits / 8);
    const std::size_t width = static_cast<std::size_t>(h.width);
    // Memory that cannot be had is not a fault of the file: std::bad_alloc goes on to the
    // caller, which reports that memory ran out.
    out.pixels.resize(width * static_cast<std::size_t>(h.height));
    out.width = h.width;
    out.height = h.height;
    const RowConverter convert = PlainRowConverter();
    const int chunkRows = static_cast<int>(std::max<std::size_t>(1, (std::size_t{1} << 18) / stride));
    // Four bytes more than the rows: a pixel is read as one 32-bit word, the last one too.
    std::vector<unsigned char> chunk(static_cast<std::size_t>(chunkRows) * stride + 4);
    for (int done = 0; done < h.height;) {
        const int rows = std::min(chunkRows, h.height - done);
        bool failed = false;
        if (!ReadAt(fd, chunk.data(), static_cast<std::size_t>(rows) * stride,
                    h.dataOffset + static_cast<std::int64_t>(done) * static_cast<std::int64_t>(stride), failed)) {
            // The size was checked: the file has changed since, or cannot be read.
            out = Picture{};
            return failed ? PictureError::Unreadable : PictureError::Damaged;
        }
        for (int r = 0; r < rows; ++r) {
            const int fileRow = done + r;  // the file's rows run bottom-up unless it says otherwise
            const int y = h.topDown ? fileRow : h.height - 1 - fileRow;
            convert(chunk.data() + static_cast<std::size_t>(r) * stride,
                    out.pixels.data() + static_cast<std::size_t>(y) * width, width, step);
        }
        done += rows;
    }
    return PictureError::None;
}

}  // namespace

PictureError ReadPicture(const std::filesystem::path& file, Picture& out) {
    out = Picture{};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return PictureError::Missing;

    // Opened by the name's own bytes: a name that is not valid in the local encoding of file
    // names has no QString that would find it again.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? PictureError::Missing : PictureError::Unreadable;
    QFile device;
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return PictureError::Unreadable;
    }
    Header h;
    if (const PictureError e = CheckHeader(device, h); e != PictureError::None) return e;
    if (PlainRows(h)) return ReadPlainRows(fd, h, out);

    QImageReader::setAllocationLimit(kAllocationLimitMiB);
    QImageReader reader(&device, "bmp");
    reader.setAutoDetectImageFormat(false);  // a BM file that Qt refuses is not tried as another kind
    reader.setDecideFormatFromContent(false);
    const QSize announced = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (announced.width() <= 0) return PictureError::Unsupported;  // Qt cannot parse the headers
    if (announced.width() != h.width || std::abs(announced.height()) != h.height)
        return PictureError::Damaged;
    if (format != QImage::Format_Mono && format != QImage::Format_Indexed8 &&
        format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
        return PictureError::Unsupported;

    const bool indexed = format == QImage::Format_Mono || format == QImage::Format_Indexed8;
    if (!indexed) {
        // Words of 32 bits, as many as the picture has pixels: the reader writes them straight
        // into the picture's own memory (rows of exactly `width` words, top to bottom), where
        // they are then turned into colours in place. Every row is there (the header check
        // saw to that) and the reader writes it whole or reports failing.
        out.width = h.width;
        out.height = h.height;
        out.pixels.resize(static_cast<std::size_t>(h.width) * h.height);  // std::bad_alloc goes on
        uchar* const bits = reinterpret_cast<uchar*>(out.pixels.data());
        bool ok;
        {
            QImage image(bits, h.width, h.height, static_cast<qsizetype>(h.width) * 4, format);
            if (image.isNull()) {
                out = Picture{};
                return PictureError::TooLarge;
            }
            ok = reader.read(&image) && !image.isNull() && image.constBits() == bits &&
                 image.format() == format && image.width() == h.width && image.height() == h.height;
        }
        if (!ok) {
            out = Picture{};
            return PictureError::Damaged;
        }
        ToColoursInPlace(h, out);
        return PictureError::None;
    }

    // The reader writes into this image when it has the announced size and format, so any
    // pixel a short run-length stream never reaches keeps the fill (palette entry 0) instead
    // of whatever the heap held before.
    QImage image(h.width, h.height, format);
    if (image.isNull()) return PictureError::TooLarge;
    // Only a run-length stream can leave pixels unwritten; the other kinds have been checked
    // to hold every row, which the reader writes whole or reports failing.
    if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) image.fill(0);
    const uchar* filled = image.constBits();
    const bool ok = reader.read(&image);
    if (!ok || image.isNull() || image.constBits() != filled || image.format() != format ||
        image.width() != h.width || image.height() != h.height)
        return PictureError::Damaged;
    return FromIndexed(image, h, out);
}

}  // namespace kirlo
