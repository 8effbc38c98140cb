#include "canvas/picture_reader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "canvas/qt_colour.h"

namespace kirlo {

namespace {

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitfields = 3;

// Enough for the largest picture (8192 x 8192 at 4 bytes a pixel) and Qt's own bookkeeping.
// Qt lets QT_IMAGEIO_MAXALLOC override this; it does not matter here, because the image that
// the reader fills is allocated beforehand, after the size has been checked.
constexpr int kAllocationLimitMiB = 1024;

std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// What the headers announce, checked against the file before anything is decoded.
struct Header {
    int width = 0;
    int height = 0;  // always positive; top-down files are decoded the right way up by Qt
    int bits = 0;
    std::uint32_t compression = kCompressionNone;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue; used for 16 and 32 bits
};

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
            const int max = (1 << width) - 1;
            const int v = q >> (8 - width);
            table[q] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
        }
    }
    return table;
}

bool Contiguous(std::uint32_t mask) {
    if (mask == 0) return true;
    const std::uint32_t low = mask >> std::countr_zero(mask);
    return (low & (low + 1)) == 0;
}

// Reads and checks the file and info headers at the start of `file` (already open); leaves
// the file position where it was found. The announced sizes are checked before Qt sees the
// file: Qt trusts them, allocates what they ask, and reports success on short data.
PictureError CheckHeader(QFile& file, Header& h) {
    const qint64 fileSize = file.size();
    unsigned char head[14 + 124 + 12] = {};
    const qint64 got = file.peek(reinterpret_cast<char*>(head), sizeof head);
    if (got < 2 || head[0] != 'B' || head[1] != 'M') return PictureError::NotBitmap;
    if (got < 14 + 4) return PictureError::Damaged;

    const std::uint32_t dataOffset = Le32(head + 10);
    const std::uint32_t infoSize = Le32(head + 14);
    const unsigned char* info = head + 14;
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, colorsUsed = 0, paletteEntry = 4;
    std::int64_t headersEnd = 14 + static_cast<std::int64_t>(infoSize);
    if (infoSize == 12) {
        // OS/2 and Windows 2 core header: unsigned 16-bit sizes, 3-byte palette entries.
        if (got < 14 + 12) return PictureError::Damaged;
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        h.bits = static_cast<int>(Le16(info + 10));
        paletteEntry = 3;
    } else if (infoSize == 40 || infoSize == 108 || infoSize == 124) {
        if (got < headersEnd) return PictureError::Damaged;
        width = static_cast<std::int32_t>(Le32(info + 4));
        height = static_cast<std::int32_t>(Le32(info + 8));
        planes = Le16(info + 12);
        h.bits = static_cast<int>(Le16(info + 14));
        h.compression = Le32(info + 16);
        colorsUsed = Le32(info + 32);
        if (h.compression == kCompressionBitfields) {
            const unsigned char* m = info + 40;
            if (infoSize == 40) {
                // The masks follow the 40-byte header.
                headersEnd += 12;
                if (got < headersEnd) return PictureError::Damaged;
            }
            h.masks = {Le32(m), Le32(m + 4), Le32(m + 8)};
        }
    } else {
        return PictureError::Unsupported;
    }

    const bool topDown = height < 0;
    if (topDown) height = -height;  // 64 bits: INT_MIN negates safely
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
        return PictureError::TooLarge;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);

    if (planes != 1) return PictureError::Unsupported;
    switch (h.compression) {
    case kCompressionNone:
        if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
            return PictureError::Unsupported;
        break;
    case kCompressionRle8:
    case kCompressionRle4:
        if (h.bits != (h.compression == kCompressionRle8 ? 8 : 4)) return PictureError::Unsupported;
        if (topDown) return PictureError::Unsupported;  // compressed files are always bottom-up
        break;
    case kCompressionBitfields:
        if (h.bits != 16 && h.bits != 32) return PictureError::Unsupported;
        break;
    default:
        return PictureError::Unsupported;
    }
    if (h.bits == 16 && h.compression == kCompressionNone) h.masks = {0x7C00, 0x03E0, 0x001F};
    if (h.compression == kCompressionBitfields) {
        const std::uint32_t limit = h.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        const auto [r, g, b] = h.masks;
        if ((r | g | b) == 0) return PictureError::Damaged;  // no colour at all
        if ((r & g) || (r & b) || (g & b) || ((r | g | b) & ~limit)) return PictureError::Damaged;
        if (!Contiguous(r) || !Contiguous(g) || !Contiguous(b)) return PictureError::Unsupported;
    }

    // The palette lies between the headers and the pixel data.
    std::int64_t paletteEnd = headersEnd;
    if (h.bits <= 8) {
        const std::uint32_t most = 1u << h.bits;
        if (colorsUsed > most) return PictureError::Damaged;
        paletteEnd += static_cast<std::int64_t>(colorsUsed ? colorsUsed : most) * paletteEntry;
    }
    if (dataOffset < paletteEnd || dataOffset > fileSize) return PictureError::Damaged;
    if (h.compression == kCompressionNone || h.compression == kCompressionBitfields) {
        const std::int64_t stride = (width * h.bits + 31) / 32 * 4;
        if (fileSize - dataOffset < stride * height) return PictureError::Damaged;
    }
    return PictureError::None;
}

// Copies Qt's decoded image into `out` as plain colours. An indexed pixel whose index lies
// past the file's palette has no colour the file defines: the picture counts as damaged.
PictureError ToPicture(const QImage& image, const Header& h, Picture& out) {
    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(static_cast<std::size_t>(h.width) * h.height);
    Colour* dst = out.pixels.data();
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono) {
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
    const std::array<std::uint8_t, 256> red = ChannelTable(h.masks[0]);
    const std::array<std::uint8_t, 256> green = ChannelTable(h.masks[1]);
    const std::array<std::uint8_t, 256> blue = ChannelTable(h.masks[2]);
    const bool widen = h.bits == 16 || h.compression == kCompressionBitfields;
    for (int y = 0; y < h.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The alpha byte is ignored: the stored colour is kept.
        if (widen) {
            for (int x = 0; x < h.width; ++x) {
                const QRgb c = line[x];
                *dst++ = MakeColour(red[qRed(c)], green[qGreen(c)], blue[qBlue(c)]);
            }
        } else {
            // 0xAARRGGBB to red + 256 green + 65536 blue: the outer bytes swap places.
            for (int x = 0; x < h.width; ++x) {
                const std::uint32_t c = line[x];
                dst[x] = static_cast<Colour>(((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16));
            }
            dst += h.width;
        }
    }
    return PictureError::None;
}

}  // namespace

PictureError ReadPicture(const std::filesystem::path& file, Picture& out) {
    out = Picture{};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return PictureError::Missing;

    QFile device(QString::fromStdString(file.string()));
    if (!device.open(QIODevice::ReadOnly)) {
        return device.exists() ? PictureError::Unreadable : PictureError::Missing;
    }
    Header h;
    if (const PictureError e = CheckHeader(device, h); e != PictureError::None) return e;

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

    // The reader writes into this image when it has the announced size and format, so any
    // pixel a short run-length stream never reaches keeps the fill (palette entry 0, or black)
    // instead of whatever the heap held before.
    QImage image(h.width, h.height, format);
    if (image.isNull()) return PictureError::TooLarge;
    // Only a run-length stream can leave pixels unwritten; the other kinds have been checked
    // to hold every row, which the reader writes whole or reports failing.
    if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) {
        if (format == QImage::Format_Mono || format == QImage::Format_Indexed8)
            image.fill(0);
        else
            image.fill(qRgb(0, 0, 0));
    }
    const uchar* filled = image.constBits();
    const bool ok = reader.read(&image);
    if (!ok || image.isNull() || image.constBits() != filled || image.format() != format ||
        image.width() != h.width || image.height() != h.height)
        return PictureError::Damaged;
    return ToPicture(image, h, out);
}

}  // namespace kirlo
