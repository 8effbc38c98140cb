// The tests every picture reader must pass, on the shared pictures and files: each encoding
// gives exactly the encoded colours, and each damaged or hostile file its reason. Included
// once by each reader's test program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/canvas.h"
#include "tests/canvas/picture_cases.h"
#include "tests/support/canvas_rows.h"

namespace kirlo::testing {

// Every pixel the same; a difference counts the wrong pixels rather than listing them.
inline void ExpectSamePicture(const Picture& got, const Picture& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.pixels.size(), want.pixels.size());
    int wrong = 0;
    for (std::size_t i = 0; i < want.pixels.size(); ++i)
        if (got.pixels[i] != want.pixels[i]) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// The file x.bmp in `folder` loaded straight onto a canvas gives what its decoded picture
// gives through SetPicture (`error` is what ReadPicture gave); a file that cannot be loaded
// clears a canvas that held a picture.
inline void ExpectSameCanvas(const TempFolder& folder, PictureError error, const Picture& decoded) {
    Canvas onto, set;
    onto.SetPicture(Plain(500, 400, kRed));
    int width = -1, height = -1;
    ASSERT_EQ(ReadPictureOnto(folder / "x.bmp", onto, width, height), error);
    if (error == PictureError::None) set.SetPicture(decoded);
    EXPECT_EQ(width, decoded.width);
    EXPECT_EQ(height, decoded.height);
    ASSERT_EQ(onto.Width(), set.Width());
    ASSERT_EQ(onto.Height(), set.Height());
    EXPECT_EQ(onto.Indexed(), set.Indexed());
    EXPECT_TRUE(AllPixels(onto) == AllPixels(set));
}

class PictureEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(PictureEncodingTest, GivesExactlyTheEncodedColours) {
    const EncodingCase c = GetParam();
    TempFolder folder;
    std::vector<Picture> pictures{Figure()};
    if (Bits(c.encoding) > 1) pictures.push_back(Primaries());
    if (c.rich) pictures.push_back(Rich());
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.width);
        Picture got;
        ASSERT_EQ(ReadBytes(folder, EncodeBmp(picture, c.encoding), got), PictureError::None);
        ExpectSamePicture(got, picture);
        ExpectSameCanvas(folder, PictureError::None, got);
    }
}

// Pictures of several reads' worth of rows, of few and of many colours, in this encoding
// where it holds them: loaded onto the canvas band by band as their decoded picture is.
TEST_P(PictureEncodingTest, LargePicturesLoadOntoTheCanvasAsDecoded) {
    const EncodingCase c = GetParam();
    TempFolder folder;
    for (const bool many : {false, true}) {
        if (many && Bits(c.encoding) <= 8) continue;
        const int w = 700, h = 450;
        Picture picture = Plain(w, h, kWhite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Colour& p = picture.pixels[static_cast<std::size_t>(y) * w + x];
                if (many)
                    p = MakeColour((x * 7) & 0xF8, (y * 3) & 0xF8, ((x + y) * 5) & 0xF8) |
                        (Bits(c.encoding) == 16 ? 0 : x % 7);
                else if ((x / 13 + y / 9) % 3 == 0) p = kBlack;
                else if ((x * y) % 11 == 0 && Bits(c.encoding) > 1) p = kRed;
            }
        if (many && Bits(c.encoding) == 16) {
            for (Colour& p : picture.pixels)
                p = ((p & 0xFF) >= 128 ? 255 : 0) | (((p >> 8) & 0xFF) >= 128 ? 0xFF00 : 0) |
                    (((p >> 16) & 0xFF) >= 128 ? 0xFF0000 : 0);
        }
        SCOPED_TRACE(many);
        Picture got;
        ASSERT_EQ(ReadBytes(folder, EncodeBmp(picture, c.encoding), got), PictureError::None);
        ExpectSamePicture(got, picture);
        ExpectSameCanvas(folder, PictureError::None, got);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, PictureEncodingTest, ::testing::ValuesIn(EncodingCases()),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                             return std::string(Name(info.param.encoding));
                         });

class PictureHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PictureHostileTest, IsRefusedWithItsReason) {
    const HostileCase& c = GetParam();
    TempFolder folder;
    Picture got;
    got.width = 99;
    got.pixels.assign(3, kRed);
    EXPECT_EQ(ReadBytes(folder, c.bytes(), got), c.expected);
    if (c.expected != PictureError::None) {
        EXPECT_EQ(got.width, 0);
        EXPECT_EQ(got.height, 0);
        EXPECT_TRUE(got.pixels.empty());
    } else {
        EXPECT_EQ(got.pixels.size(), static_cast<std::size_t>(got.width) * got.height);
    }
    ExpectSameCanvas(folder, c.expected, got);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureHostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

class PictureEditorTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(PictureEditorTest, IsReadWhereEveryPixelIsThere) {
    const EditorCase& c = GetParam();
    TempFolder folder;
    Picture got;
    ASSERT_EQ(ReadBytes(folder, c.bytes(), got), c.expected);
    ExpectSameCanvas(folder, c.expected, got);
    if (c.expected != PictureError::None) {
        EXPECT_TRUE(got.pixels.empty());
        return;
    }
    // The 16-bit file holds only full and empty channels.
    ExpectSamePicture(got,
                      c.name == "V3Header16Bitfields" ? Draw({"#.rby", "c#..r", "bbyy#", ".cc.#"}) : EditorPicture());
}

INSTANTIATE_TEST_SUITE_P(Files, PictureEditorTest, ::testing::ValuesIn(EditorCases()),
                         [](const ::testing::TestParamInfo<EditorCase>& info) { return info.param.name; });

}  // namespace kirlo::testing
