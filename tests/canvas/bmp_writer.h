// A small Windows bitmap writer for the decoder tests: one picture in every encoding the
// reader takes, and the raw header fields, so that damaged and hostile files can be built in
// code instead of being kept as opaque binaries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/picture.h"

namespace kirlo::testing {

using Bytes = std::string;

inline void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The fields of a file header and a BITMAPINFOHEADER (or larger) header, as written.
struct BmpFields {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows top-down
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bitfields
    std::uint32_t sizeImage = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t headerSize = 40;     // 40, 52, 56, 108 or 124
    std::vector<std::uint32_t> masks;  // red, green, blue (bitfields)
    std::uint32_t alphaMask = 0;       // headers of 56 bytes and more
    std::vector<Colour> palette;
    std::int64_t dataOffset = -1;  // -1: right after the headers and palette
};

// Headers, palette and pixel bytes joined into one file.
inline Bytes BuildBmp(const BmpFields& f, const Bytes& data) {
    Bytes info;
    Put32(info, f.headerSize);
    Put32(info, static_cast<std::uint32_t>(f.width));
    Put32(info, static_cast<std::uint32_t>(f.height));
    Put16(info, f.planes);
    Put16(info, f.bits);
    Put32(info, f.compression);
    Put32(info, f.sizeImage ? f.sizeImage : static_cast<std::uint32_t>(data.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, f.colorsUsed);
    Put32(info, 0);
    if (f.headerSize == 52 || f.headerSize == 56) {
        // The masks inside the header, whatever the compression; 56 bytes add the alpha mask.
        for (int i = 0; i < 3; ++i) Put32(info, i < static_cast<int>(f.masks.size()) ? f.masks[i] : 0);
        if (f.headerSize == 56) Put32(info, f.alphaMask);
    } else if (f.headerSize >= 108) {
        for (int i = 0; i < 3; ++i) Put32(info, i < static_cast<int>(f.masks.size()) ? f.masks[i] : 0);
        Put32(info, f.alphaMask);
        Put32(info, 0x73524742);  // "sRGB"
        while (info.size() < f.headerSize) info.push_back('\0');
    } else if (f.compression == 3) {
        for (std::uint32_t m : f.masks) Put32(info, m);
    }
    Bytes pal;
    for (Colour c : f.palette) {
        pal.push_back(static_cast<char>((c >> 16) & 0xFF));
        pal.push_back(static_cast<char>((c >> 8) & 0xFF));
        pal.push_back(static_cast<char>(c & 0xFF));
        pal.push_back('\0');
    }
    const std::size_t natural = 14 + info.size() + pal.size();
    const std::uint32_t offset = f.dataOffset < 0 ? static_cast<std::uint32_t>(natural)
                                                  : static_cast<std::uint32_t>(f.dataOffset);
    Bytes out = "BM";
    Put32(out, static_cast<std::uint32_t>(natural + data.size()));
    Put32(out, 0);
    Put32(out, offset);
    out += info;
    out += pal;
    out += data;
    return out;
}

// The encodings the reader must give identical pixels for.
enum class Encoding {
    Pal1,
    Pal4,
    Pal8,
    Rgb16,
    Rgb24,
    Rgb32,
    Rle4,
    Rle8,
    TopDown24,
    TopDown8,
    Bitfields16,
    Bitfields32,
    V5Header32,
    V5Alpha32,
};

inline const char* Name(Encoding e) {
    switch (e) {
    case Encoding::Pal1:
        return "Pal1";
    case Encoding::Pal4:
        return "Pal4";
    case Encoding::Pal8:
        return "Pal8";
    case Encoding::Rgb16:
        return "Rgb16";
    case Encoding::Rgb24:
        return "Rgb24";
    case Encoding::Rgb32:
        return "Rgb32";
    case Encoding::Rle4:
        return "Rle4";
    case Encoding::Rle8:
        return "Rle8";
    case Encoding::TopDown24:
        return "TopDown24";
    case Encoding::TopDown8:
        return "TopDown8";
    case Encoding::Bitfields16:
        return "Bitfields16";
    case Encoding::Bitfields32:
        return "Bitfields32";
    case Encoding::V5Header32:
        return "V5Header32";
    case Encoding::V5Alpha32:
        return "V5Alpha32";
    }
    return "?";
}

inline int Bits(Encoding e) {
    switch (e) {
    case Encoding::Pal1:
        return 1;
    case Encoding::Pal4:
    case Encoding::Rle4:
        return 4;
    case Encoding::Pal8:
    case Encoding::Rle8:
    case Encoding::TopDown8:
        return 8;
    case Encoding::Rgb16:
    case Encoding::Bitfields16:
        return 16;
    case Encoding::Rgb24:
    case Encoding::TopDown24:
        return 24;
    default:
        return 32;
    }
}

// The distinct colours of the picture, in order of first appearance.
inline std::vector<Colour> PaletteOf(const Picture& p) {
    std::vector<Colour> pal;
    for (Colour c : p.pixels)
        if (std::find(pal.begin(), pal.end(), c) == pal.end()) pal.push_back(c);
    return pal;
}

// One run-length stream (RLE8 or RLE4) of palette indices, rows bottom-up: encoded runs for
// repeats, absolute runs for stretches of different indices, an end of line after each row.
inline Bytes EncodeRle(const std::vector<std::vector<int>>& rowsBottomUp, bool four) {
    Bytes out;
    for (const std::vector<int>& row : rowsBottomUp) {
        std::size_t i = 0;
        while (i < row.size()) {
            std::size_t run = 1;
            // RLE4 runs repeat a pair of indices; keep them single-index runs.
            while (i + run < row.size() && row[i + run] == row[i] && run < 255) ++run;
            if (run >= 3 || row.size() - i < 3) {
                out.push_back(static_cast<char>(run));
                out.push_back(static_cast<char>(four ? (row[i] << 4 | row[i]) : row[i]));
                i += run;
                continue;
            }
            // Absolute run: at least three indices until the next repeat of three.
            std::size_t n = 0;
            while (i + n < row.size() && n < 255) {
                if (i + n + 2 < row.size() && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]) break;
                ++n;
            }
            if (n < 3) n = std::min<std::size_t>(3, row.size() - i);
            out.push_back('\0');
            out.push_back(static_cast<char>(n));
            Bytes body;
            for (std::size_t k = 0; k < n; ++k) {
                if (!four) {
                    body.push_back(static_cast<char>(row[i + k]));
                } else if (k % 2 == 0) {
                    body.push_back(static_cast<char>(row[i + k] << 4));
                } else {
                    body.back() = static_cast<char>(body.back() | row[i + k]);
                }
            }
            if (body.size() % 2) body.push_back('\0');
            out += body;
            i += n;
        }
        out.push_back('\0');
        out.push_back('\0');  // end of line
    }
    out.push_back('\0');
    out.push_back('\1');  // end of bitmap
    return out;
}

// Channel value v of a field `bitsWide` wide, from an 8-bit channel value that is 0 or 255.
inline std::uint32_t Narrow(int c, int bitsWide) { return static_cast<std::uint32_t>(c) >> (8 - bitsWide); }

// The picture encoded as a complete file. Palette encodings need at most 2, 16 or 256
// colours; the 16-bit ones need channels of 0 or 255 to be exact.
inline Bytes EncodeBmp(const Picture& p, Encoding e) {
    BmpFields f;
    f.width = p.width;
    f.height = p.height;
    f.bits = static_cast<std::uint16_t>(Bits(e));
    const bool topDown = e == Encoding::TopDown24 || e == Encoding::TopDown8;
    if (topDown) f.height = -p.height;
    const std::vector<Colour> pal = PaletteOf(p);
    auto index = [&](Colour c) { return static_cast<int>(std::find(pal.begin(), pal.end(), c) - pal.begin()); };
    if (f.bits <= 8) {
        f.palette = pal;
        f.palette.resize(std::size_t{1} << f.bits, MakeColour(1, 2, 3));
        if (pal.size() > f.palette.size()) throw std::invalid_argument("too many colours");
    }
    std::vector<int> rows;
    for (int r = 0; r < p.height; ++r) rows.push_back(topDown ? r : p.height - 1 - r);

    if (e == Encoding::Rle4 || e == Encoding::Rle8) {
        f.compression = e == Encoding::Rle8 ? 1 : 2;
        std::vector<std::vector<int>> idx;
        for (int y : rows) {
            idx.emplace_back();
            for (int x = 0; x < p.width; ++x) idx.back().push_back(index(p.At(x, y)));
        }
        return BuildBmp(f, EncodeRle(idx, e == Encoding::Rle4));
    }
    if (e == Encoding::Bitfields16) {
        f.compression = 3;
        f.masks = {0xF800, 0x07E0, 0x001F};  // 5-6-5
    } else if (e == Encoding::Bitfields32) {
        f.compression = 3;
        f.masks = {0x0000FF00, 0x00FF0000, 0xFF000000};  // not the usual order
    } else if (e == Encoding::V5Header32 || e == Encoding::V5Alpha32) {
        f.headerSize = 124;
        f.compression = 3;
        f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
        if (e == Encoding::V5Alpha32) f.alphaMask = 0xFF000000;  // alpha 0x12: almost transparent
    }
    const std::size_t stride = ((static_cast<std::size_t>(p.width) * f.bits + 31) / 32) * 4;
    Bytes data;
    for (int y : rows) {
        Bytes line(stride, '\0');
        for (int x = 0; x < p.width; ++x) {
            const Colour c = p.At(x, y);
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            switch (f.bits) {
            case 1:
                line[x / 8] = static_cast<char>(line[x / 8] | (index(c) << (7 - x % 8)));
                break;
            case 4:
                line[x / 2] = static_cast<char>(line[x / 2] | (index(c) << (x % 2 ? 0 : 4)));
                break;
            case 8:
                line[x] = static_cast<char>(index(c));
                break;
            case 16: {
                const std::uint32_t v = e == Encoding::Rgb16 ? (Narrow(r, 5) << 10 | Narrow(g, 5) << 5 | Narrow(b, 5))
                                                             : (Narrow(r, 5) << 11 | Narrow(g, 6) << 5 | Narrow(b, 5));
                line[2 * x] = static_cast<char>(v & 0xFF);
                line[2 * x + 1] = static_cast<char>(v >> 8);
                break;
            }
            case 24:
                line[3 * x] = static_cast<char>(b);
                line[3 * x + 1] = static_cast<char>(g);
                line[3 * x + 2] = static_cast<char>(r);
                break;
            case 32: {
                std::uint32_t v;
                if (e == Encoding::Bitfields32)
                    v = static_cast<std::uint32_t>(r) << 8 | static_cast<std::uint32_t>(g) << 16 |
                        static_cast<std::uint32_t>(b) << 24 | 0x5A;  // junk in the unused byte
                else
                    v = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
                        static_cast<std::uint32_t>(b) | 0x12000000u;  // alpha byte, to be ignored
                for (int k = 0; k < 4; ++k) line[4 * x + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
                break;
            }
            }
        }
        data += line;
    }
    return BuildBmp(f, data);
}

// The pixel bytes of a file: everything from its data offset on.
inline Bytes DataOf(const Bytes& file) {
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i)
        offset |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[10 + i])) << (8 * i);
    return file.substr(offset);
}

// A file with the 12-byte OS/2 header: 16-bit sizes, 3-byte palette entries; rows bottom-up.
inline Bytes BuildCoreBmp(int width, int height, int bits, const std::vector<Colour>& palette, const Bytes& data) {
    Bytes info;
    Put32(info, 12);
    Put16(info, static_cast<std::uint32_t>(width));
    Put16(info, static_cast<std::uint32_t>(height));
    Put16(info, 1);
    Put16(info, static_cast<std::uint32_t>(bits));
    for (Colour c : palette) {
        info.push_back(static_cast<char>((c >> 16) & 0xFF));
        info.push_back(static_cast<char>((c >> 8) & 0xFF));
        info.push_back(static_cast<char>(c & 0xFF));
    }
    Bytes out = "BM";
    Put32(out, static_cast<std::uint32_t>(14 + info.size() + data.size()));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(14 + info.size()));
    return out + info + data;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kirlo::testing
