// The Windows program's picture reader on the very files the Linux program is tested with:
// the same pixels from every encoding, the same reason for every damaged or hostile file; and
// the same pixels as the Windows Imaging Component gives, on the encodings it reads.
#include "canvas/picture_reader.h"

#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/bmp_header.h"
#include "tests/canvas/bmp_writer.h"
#include "tests/canvas/picture_cases.h"
#include "tests/canvas/picture_reader_cases_test.h"
#include "tests/support/fixtures.h"

namespace kirlo {

namespace {

using namespace kirlo::testing;

// Releases a COM interface when it goes.
template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

// The Imaging Component's decode of the file as colours, from the frame's own pixel format:
// palette indices through its palette, 16-bit words of 5-5-5 widened as the program widens
// them, plain bytes as they stand. False when it cannot read the file.
bool WicColours(const std::filesystem::path& file, Picture& out) {
    Com<IWICImagingFactory> factory;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory.p))) ||
        FAILED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  &decoder.p)) ||
        FAILED(decoder->GetFrame(0, &frame.p)))
        return false;
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format))) return false;
    int bits = 0;
    if (format == GUID_WICPixelFormat1bppIndexed) bits = 1;
    else if (format == GUID_WICPixelFormat4bppIndexed) bits = 4;
    else if (format == GUID_WICPixelFormat8bppIndexed) bits = 8;
    else if (format == GUID_WICPixelFormat16bppBGR555) bits = 16;
    else if (format == GUID_WICPixelFormat24bppBGR) bits = 24;
    else if (format == GUID_WICPixelFormat32bppBGR || format == GUID_WICPixelFormat32bppBGRA) bits = 32;
    else return false;
    WICColor palette[256] = {};
    if (bits <= 8) {
        Com<IWICPalette> wicPalette;
        UINT count = 0;
        if (FAILED(factory->CreatePalette(&wicPalette.p)) || FAILED(frame->CopyPalette(wicPalette.p)) ||
            FAILED(wicPalette->GetColors(256, palette, &count)))
            return false;
    }
    const UINT stride = (width * bits + 31) / 32 * 4;
    std::vector<BYTE> rows(static_cast<std::size_t>(stride) * height);
    if (FAILED(frame->CopyPixels(nullptr, stride, static_cast<UINT>(rows.size()), rows.data()))) return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.clear();
    for (UINT y = 0; y < height; ++y) {
        const BYTE* line = rows.data() + static_cast<std::size_t>(y) * stride;
        for (UINT x = 0; x < width; ++x) {
            if (bits <= 8) {
                const int index = bits == 1   ? (line[x >> 3] >> (7 - (x & 7))) & 1
                                  : bits == 4 ? (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF
                                              : line[x];
                const WICColor c = palette[index];
                out.pixels.push_back(MakeColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            } else if (bits == 16) {
                const std::uint32_t v = line[2 * x] | (line[2 * x + 1] << 8);
                out.pixels.push_back(MakeColour(WidenChannel((v >> 10) & 31, 5), WidenChannel((v >> 5) & 31, 5),
                                                WidenChannel(v & 31, 5)));
            } else {
                const BYTE* p = line + (bits / 8) * x;
                out.pixels.push_back(MakeColour(p[2], p[1], p[0]));
            }
        }
    }
    return true;
}

// The decoder against the Imaging Component on the table of encodings it reads (it expands
// run-length data to colours of its own and takes only a few bit masks) and on the
// editor-written files it reads.
TEST(WicReaderTest, GivesWhatTheImagingComponentDecodes) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    TempFolder folder;
    int compared = 0;
    for (const EncodingCase& c : EncodingCases()) {
        if (c.encoding == Encoding::Rle4 || c.encoding == Encoding::Rle8 || c.encoding == Encoding::Bitfields16 ||
            c.encoding == Encoding::Bitfields32 || c.encoding == Encoding::V5Header32 ||
            c.encoding == Encoding::V5Alpha32)
            continue;
        for (const Picture& picture : {Figure(), Primaries(), Rich()}) {
            if (Bits(c.encoding) == 1 && picture.pixels != Figure().pixels) continue;
            if (c.encoding == Encoding::Rgb16 && picture.pixels == Rich().pixels) continue;
            SCOPED_TRACE(Name(c.encoding));
            Picture got, wic;
            ASSERT_EQ(ReadBytes(folder, EncodeBmp(picture, c.encoding), got), PictureError::None);
            ASSERT_TRUE(WicColours(folder / "x.bmp", wic));
            ExpectSamePicture(got, wic);
            ++compared;
        }
    }
    EXPECT_GE(compared, 15);
    for (const EditorCase& c : EditorCases()) {
        SCOPED_TRACE(c.name);
        Picture got, wic;
        if (ReadBytes(folder, c.bytes(), got) != PictureError::None) continue;
        if (c.name.starts_with("Ends") || c.name.find("Bitfields") != std::string::npos) continue;
        if (!WicColours(folder / "x.bmp", wic)) continue;
        ExpectSamePicture(got, wic);
    }
    CoUninitialize();
}

TEST(WicReaderTest, SixteenBitChannelsSpanTheFullRange) {
    // 5 bits: 3 of 31 is 25 of 255 (a shift and repeat of the top bits would give 24).
    TempFolder folder;
    BmpFields f;
    f.width = 2;
    f.height = 1;
    f.bits = 16;
    Bytes data;
    Put16(data, 3 << 10 | 16 << 5 | 31);
    Put16(data, 1 << 10);
    Picture got;
    ASSERT_EQ(ReadBytes(folder, BuildBmp(f, data), got), PictureError::None);
    EXPECT_EQ(got.pixels.at(0), MakeColour(25, 132, 255));
    EXPECT_EQ(got.pixels.at(1), MakeColour(8, 0, 0));
}

// The program expands run-length data itself: pixels a short stream never reaches keep
// palette colour 0, and runs past a row's end or moves past the picture give only colours of
// the palette, never the heap's.
TEST(WicReaderTest, RunLengthStreamsGiveOnlyPaletteColours) {
    TempFolder folder;
    BmpFields f;
    f.width = 6;
    f.height = 4;
    f.bits = 8;
    f.compression = 1;
    f.palette = {MakeColour(10, 20, 30), kBlack, kRed};
    f.colorsUsed = 3;
    Picture got;
    ASSERT_EQ(ReadBytes(folder, BuildBmp(f, {'\x06', '\x02', '\0', '\0', '\x03', '\x01'}), got), PictureError::None);
    EXPECT_EQ(got.At(0, 3), kRed);
    EXPECT_EQ(got.At(5, 3), kRed);
    EXPECT_EQ(got.At(2, 2), kBlack);
    EXPECT_EQ(got.At(3, 2), MakeColour(10, 20, 30));
    EXPECT_EQ(got.At(5, 0), MakeColour(10, 20, 30));

    for (const Bytes& stream : {Bytes{'\xFF', '\x01', '\0', '\1'}, Bytes{'\0', '\x02', '\xFF', '\xFF', '\x03', '\x01'},
                                Bytes{'\0', '\x09', '\1', '\1', '\1', '\1', '\1', '\1', '\1', '\1', '\1', '\0'}}) {
        ASSERT_EQ(ReadBytes(folder, Rle8(stream), got), PictureError::None);
        for (Colour c : got.pixels) EXPECT_TRUE(c == kBlack || c == kWhite) << c;
    }
}

// RLE4: runs alternate the two indices of their byte; absolute runs take one index a nibble.
TEST(WicReaderTest, FourBitRunsAlternateTheirIndices) {
    TempFolder folder;
    BmpFields f;
    f.width = 5;
    f.height = 1;
    f.bits = 4;
    f.compression = 2;
    f.palette = {kWhite, kBlack, kRed};
    f.colorsUsed = 3;
    Picture got;
    ASSERT_EQ(ReadBytes(folder, BuildBmp(f, {'\x03', '\x12', '\0', '\x03', '\x21', '\x00', '\0', '\1'}), got),
              PictureError::None);
    EXPECT_EQ(got.pixels, (std::vector<Colour>{kBlack, kRed, kBlack, kRed, kBlack}));
}

TEST(WicReaderTest, FoldersAndMissingFilesAreMissing) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "x.bmp");
    Picture got;
    EXPECT_EQ(ReadPicture(folder / "x.bmp", got), PictureError::Missing);
    EXPECT_EQ(ReadPicture(folder / "gone.bmp", got), PictureError::Missing);
}

TEST(WicReaderTest, JapaneseFileNamesAreRead) {
    TempFolder folder;
    const auto path = folder.path() / std::filesystem::path(L"\u5e7d\u970a.bmp");
    WriteFile(path, EncodeBmp(Figure(), Encoding::Rgb24));
    Picture got;
    ASSERT_EQ(ReadPicture(path, got), PictureError::None);
    EXPECT_EQ(got.pixels, Figure().pixels);
}

}  // namespace
}  // namespace kirlo
