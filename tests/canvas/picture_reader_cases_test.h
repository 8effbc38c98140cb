// The tests every picture reader must pass, on the shared pictures and files: each encoding
// gives exactly the encoded colours, and each damaged or hostile file its reason. Included
// once by each reader's test program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/canvas/picture_cases.h"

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
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, PictureEncodingTest, ::testing::ValuesIn(EncodingCases()),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(Name(info.param.encoding)); });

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
}

INSTANTIATE_TEST_SUITE_P(Files, PictureHostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

class PictureEditorTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(PictureEditorTest, IsReadWhereEveryPixelIsThere) {
    const EditorCase& c = GetParam();
    TempFolder folder;
    Picture got;
    ASSERT_EQ(ReadBytes(folder, c.bytes(), got), c.expected);
    if (c.expected != PictureError::None) {
        EXPECT_TRUE(got.pixels.empty());
        return;
    }
    // The 16-bit file holds only full and empty channels.
    ExpectSamePicture(got, c.name == "V3Header16Bitfields" ? Draw({"#.rby", "c#..r", "bbyy#", ".cc.#"}) : EditorPicture());
}

INSTANTIATE_TEST_SUITE_P(Files, PictureEditorTest, ::testing::ValuesIn(EditorCases()),
                         [](const ::testing::TestParamInfo<EditorCase>& info) { return info.param.name; });

}  // namespace kirlo::testing
