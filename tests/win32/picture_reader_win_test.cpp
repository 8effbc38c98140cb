// The Windows program's picture reader (the Imaging Component behind the shared header
// checks) on the very files the Qt reader is tested with: the same pixels from every
// encoding, the same reason for every damaged or hostile file.
#include "canvas/picture_reader.h"

#include <windows.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/canvas/bmp_writer.h"
#include "tests/canvas/picture_cases.h"
#include "tests/canvas/picture_reader_cases_test.h"
#include "tests/support/fixtures.h"

namespace kirlo {

namespace {

using namespace kirlo::testing;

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
