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
#include "tests/support/fixtures.h"

namespace kirlo {

std::ostream& operator<<(std::ostream& os, PictureError e) {
    const char* names[] = {"None", "Missing", "Unreadable", "NotBitmap", "Unsupported", "TooLarge", "Damaged"};
    return os << names[static_cast<int>(e)];
}

namespace {

using namespace kirlo::testing;

PictureError ReadBytes(const TempFolder& folder, const Bytes& bytes, Picture& out) {
    const auto path = folder / "x.bmp";
    WriteFile(path, bytes);
    return ReadPicture(path, out);
}

class WicEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(WicEncodingTest, GivesExactlyTheEncodedColours) {
    const EncodingCase c = GetParam();
    TempFolder folder;
    std::vector<Picture> pictures{Figure()};
    if (Bits(c.encoding) > 1) pictures.push_back(Primaries());
    if (c.rich) pictures.push_back(Rich());
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.width);
        Picture got;
        ASSERT_EQ(ReadBytes(folder, EncodeBmp(picture, c.encoding), got), PictureError::None);
        ASSERT_EQ(got.width, picture.width);
        ASSERT_EQ(got.height, picture.height);
        EXPECT_EQ(got.pixels, picture.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, WicEncodingTest, ::testing::ValuesIn(EncodingCases()),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                             return std::string(Name(info.param.encoding));
                         });

class WicHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(WicHostileTest, IsRefusedWithItsReason) {
    const HostileCase& c = GetParam();
    TempFolder folder;
    Picture got;
    got.width = 99;
    got.pixels.assign(3, kRed);
    EXPECT_EQ(ReadBytes(folder, c.bytes(), got), c.expected);
    if (c.expected != PictureError::None) {
        EXPECT_EQ(got.width, 0);
        EXPECT_TRUE(got.pixels.empty());
    } else {
        EXPECT_EQ(got.pixels.size(), static_cast<std::size_t>(got.width) * got.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WicHostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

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
