// The pattern check: the reduced canvas, the questions and what each answer leaves behind,
// and pictures that cannot be loaded.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/picture_reader.h"
#include "tests/canvas/bmp_writer.h"
#include "tests/making_check/session.h"

namespace kirlo::testing {
namespace {

const std::string kStartQuestion = "まず領域の識別から始めます。複雑な図形では、かなり時間がかかることがあります。";
const std::string kGoOnQuestion =
    "背景部が赤、くり抜きで透明にしたい部分が白になっていればＯＫです。\n"
    "もし、元画像内部に白が使われていると、そこも白くなっています。\n"
    "そのような場合は、「いいえ」ボタンを押して修正モードにしてください。\n"
    "修正がなければ、「はい」ボタンを押して次に進んでください。\n"
    "「キャンセル」を押せば何もしないで元に戻ります。\n\r\n\r"
    "次に進みますか？";
const std::string kCorrectHint = "くり抜き部以外の白色部にカーソルを当ててクリックすると修正（黒色化）できます。";

// A ring with a hole in the middle; one figure pixel is blue.
const std::vector<std::string> kRing = {
    "........", "........", "..####..", "..#..b..", "..####..", "........", "........",
};

struct CanvasCase {
    const char* name;
    std::vector<std::string> picture;
    std::vector<std::string> canvas;  // the picture, one more column and row, then grey
    Colour bgColor;
};

void PrintTo(const CanvasCase& c, std::ostream* os) { *os << c.name; }

class CheckedCanvas : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(CheckedCanvas, IsReducedToBackgroundFigureAndHoles) {
    const CanvasCase& c = GetParam();
    Session s;
    s.Correct(Draw(c.picture));
    EXPECT_EQ(s.w.bgColor, c.bgColor);
    ExpectCanvas(s.w.canvas, c.canvas);
}

INSTANTIATE_TEST_SUITE_P(Pictures, CheckedCanvas,
                         ::testing::Values(
                             // The hole keeps white; a black line runs right of and below the picture.
                             CanvasCase{"ring_with_hole",
                                        kRing,
                                        {
                                            "rrrrrrrrgg",
                                            "rrrrrrrr#g",
                                            "rr####rr#g",
                                            "rr#..#rr#g",
                                            "rr####rr#g",
                                            "rrrrrrrr#g",
                                            "rrrrrrrr#g",
                                            "g########g",
                                            "gggggggggg",
                                        },
                                        kWhite},
                             // On the window's grey the column and row outside the picture keep the grey.
                             CanvasCase{"grey_background",
                                        {
                                            "gggggggg",
                                            "gggggggg",
                                            "gg####gg",
                                            "gg#gg#gg",
                                            "gg####gg",
                                            "gggggggg",
                                        },
                                        {
                                            "rrrrrrrrgg",
                                            "rrrrrrrrgg",
                                            "rr####rrgg",
                                            "rr#gg#rrgg",
                                            "rr####rrgg",
                                            "rrrrrrrrgg",
                                            "gggggggggg",
                                        },
                                        kGrey},
                             // The figure touches the edge: its pixels on the ring turn red, and the pocket it
                             // cuts off from (1, 1) stays white.
                             CanvasCase{"figure_touching_edge",
                                        {
                                            "........",
                                            "........",
                                            "#####...",
                                            "....#...",
                                            "....#...",
                                            "....#...",
                                        },
                                        {
                                            "rrrrrrrrgg",
                                            "rrrrrrrr#g",
                                            "r####rrr#g",
                                            "r...#rrr#g",
                                            "r...#rrr#g",
                                            "rrrrrrrr#g",
                                            "g########g",
                                            "gggggggggg",
                                        },
                                        kWhite}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckPattern, PictureLargerThanTheDrawingAreaIsReducedWhole) {
    Session s;
    Picture p = Plain(500, 400, kWhite);
    for (int x = 200; x < 300; ++x) p.pixels[static_cast<std::size_t>(350) * 500 + x] = kBlack;
    s.Correct(p);
    EXPECT_EQ(s.w.picW, 500);
    EXPECT_EQ(s.w.picH, 400);
    EXPECT_EQ(s.w.canvas.Point(499, 399), kRed);  // the ring's far corner
    EXPECT_EQ(s.w.canvas.Point(250, 350), kBlack);
    EXPECT_EQ(s.w.canvas.Point(498, 398), kRed);
    EXPECT_EQ(s.w.canvas.Point(500, 200), kBlack);  // the line outside the picture
    EXPECT_EQ(s.w.canvas.Point(200, 400), kBlack);
}

TEST(CheckPattern, PictureOfManyColoursEndsInOneBytePerPixel) {
    // Every pixel of its own colour but a white background with a white pocket in a black
    // frame, on edges of many colours: the check leaves four colours, kept a byte a pixel,
    // exactly as a picture of few colours would be reduced.
    const int w = 420, h = 360;
    auto draw = [&](bool many) {
        Picture p = Plain(w, h, kWhite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                const bool frame = x >= 100 && x < 200 && y >= 100 && y < 200 &&
                                   !(x >= 110 && x < 190 && y >= 110 && y < 190);
                const bool speck = (x * 7 + y * 13) % 11 == 0 && x > 250;
                if (edge || frame || speck)
                    p.pixels[static_cast<std::size_t>(y) * w + x] = many ? MakeColour(x % 256, y % 256, (x + y) % 200)
                                                                         : kBlack;
            }
        return p;
    };
    Session many, few;
    many.Correct(draw(true));
    few.Correct(draw(false));
    EXPECT_TRUE(many.w.canvas.Indexed());
    EXPECT_EQ(AllPixels(many.w.canvas), AllPixels(few.w.canvas));
    EXPECT_EQ(many.w.canvas.Point(150, 150), kWhite);  // the pocket
    EXPECT_EQ(many.w.canvas.Point(105, 150), kBlack);
}

TEST(CheckPattern, AsksTheTwoQuestionsWithTheirExactTexts) {
    Session s;
    s.pictures["ring.bmp"] = Draw(kRing);
    s.Click("ring.bmp", {vbYes, vbNo});
    ASSERT_EQ(s.host.boxes.size(), 3u);
    EXPECT_EQ(s.host.boxes[0].prompt, kStartQuestion);
    EXPECT_EQ(s.host.boxes[0].style, vbYesNo);
    EXPECT_EQ(s.host.boxes[0].title, "Make");
    EXPECT_EQ(s.host.boxes[1].prompt, kGoOnQuestion);
    EXPECT_EQ(s.host.boxes[1].style, vbYesNoCancel);
    EXPECT_EQ(s.host.boxes[1].title, "Make");
    EXPECT_EQ(s.host.boxes[2].prompt, kCorrectHint);
    EXPECT_EQ(s.host.boxes[2].style, vbOKOnly);
    EXPECT_EQ(s.host.boxes[2].title, "Correct");
    // The hourglass shows from the start of the work until the second question, and the
    // picture is shown once before the long loop.
    EXPECT_EQ(s.host.screenPointers, (std::vector<int>{vbHourglass, vbDefault}));
    EXPECT_EQ(s.host.refreshes, 1);
    EXPECT_EQ(s.opened, (std::vector<std::filesystem::path>{"ring.bmp"}));
}

// What the window shows behind each box of the check, in the order the boxes open (the
// status line, the pointer, whether the canvas is reduced yet, the mode and "修正終了"),
// and at the repaint before the long loop.
TEST(CheckPattern, EachBoxAndTheRepaintShowTheStateOfTheirStep) {
    struct Behind {
        std::string status;
        int pointer;
        Colour corner;  // canvas pixel (0, 0): white while unreduced, red once reduced
        std::int16_t mode;
        bool finishShown;
        std::string text1;
    };
    Session s;
    s.pictures["ring.bmp"] = Draw(kRing);
    std::vector<Behind> seen;
    s.host.onBox = [&](std::string_view) {
        seen.push_back({s.w.ctl.Label5, s.host.ScreenPointer(), s.w.canvas.Point(0, 0), s.w.mode,
                        s.w.ctl.Command2.Visible && s.w.ctl.Command2.Caption == "修正終了", s.w.Text1});
    };
    // The one repaint before the long loop shows the picture unreduced under the hourglass.
    s.host.onRefresh = [&] {
        EXPECT_EQ(s.w.ctl.Label5, "Pattern checking ----wait !");
        EXPECT_EQ(s.host.ScreenPointer(), vbHourglass);
        EXPECT_EQ(s.w.canvas.Point(0, 0), kWhite);
    };
    s.Click("ring.bmp", {vbYes, vbNo});
    EXPECT_EQ(s.host.refreshes, 1);

    const std::vector<Behind> expected{
        {"Ready for making", vbDefault, kWhite, 0, false, "ring.bmp"},    // may we start?
        {"Pattern check finish", vbDefault, kRed, 0, false, "ring.bmp"},  // how to go on?
        {"Pattern check finish", vbDefault, kRed, 10, true, "ring.bmp"},  // the correction hint
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("box " + std::to_string(i) + ": " + s.host.boxes[i].prompt);
        EXPECT_EQ(seen[i].status, expected[i].status);
        EXPECT_EQ(seen[i].pointer, expected[i].pointer);
        EXPECT_EQ(seen[i].corner, expected[i].corner);
        EXPECT_EQ(seen[i].mode, expected[i].mode);
        EXPECT_EQ(seen[i].finishShown, expected[i].finishShown);
        EXPECT_EQ(seen[i].text1, expected[i].text1);
    }
}

// The state that each way through the questions leaves.
struct AnswerCase {
    const char* name;
    std::vector<int> answers;
    std::int16_t mode;
    const char* status;  // nullptr: set by the scan
    bool canvasCleared;
    bool reduced;
    const char* text1;
    bool finishShown;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, LeaveTheirState) {
    const AnswerCase& c = GetParam();
    Session s;
    // Leftovers of an earlier, scanned picture.
    s.w.bgColor = MakeColour(1, 2, 3);
    s.w.Text2 = "old.dat";
    s.w.dragMode = 2;
    s.w.regions = {{{7, 8}}, {{1, 3}, {2, 4}}};
    s.w.rgnCount = 1;
    s.pictures["ring.bmp"] = Draw(kRing);
    s.Click("ring.bmp", c.answers);

    EXPECT_EQ(s.w.bmpPath, "ring.bmp");
    EXPECT_EQ(s.w.picW, 8);
    EXPECT_EQ(s.w.picH, 7);
    EXPECT_EQ(s.w.mode, c.mode);
    EXPECT_EQ(s.w.dragMode, 0);
    EXPECT_EQ(s.w.Text1, c.text1);
    if (c.status) {
        EXPECT_EQ(s.w.ctl.Label5, c.status);
        EXPECT_EQ(s.w.Text2, "");
    }
    EXPECT_EQ(CanvasCleared(s.w.canvas), c.canvasCleared);
    if (!c.canvasCleared) {
        EXPECT_EQ(s.w.canvas.Point(0, 0), c.reduced ? kRed : kWhite);
        EXPECT_EQ(s.w.bgColor, c.reduced ? kWhite : MakeColour(1, 2, 3));
    }
    EXPECT_EQ(s.w.regions.Size(0), 0u);
    EXPECT_EQ(s.w.ctl.Command2.Visible, c.finishShown);
    if (c.finishShown) {
        EXPECT_EQ(s.w.ctl.Command2.Caption, "修正終了");
    }
    if (std::string(c.name) == "cancel") {
        EXPECT_EQ(s.w.rgnCount, 0);
        EXPECT_EQ(s.w.regions.Entries(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CheckPattern, Answers,
    ::testing::Values(
        AnswerCase{"no_to_start", {vbNo}, 0, "Ready for making", false, false, "ring.bmp", false},
        AnswerCase{"cancel", {vbYes, vbCancel}, 0, "wait", true, false, "", false},
        AnswerCase{"no_corrects", {vbYes, vbNo}, 10, "Pattern check finish", false, true, "ring.bmp", true},
        AnswerCase{"yes_scans", {vbYes, vbYes, vbNo, vbYes}, 0, nullptr, false, true, "ring.bmp", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckPattern, YesRunsTheScanOnTheReducedCanvas) {
    Session s;
    s.pictures["ring.bmp"] = Draw(kRing);
    s.Click("ring.bmp", {vbYes, vbYes, vbNo, vbYes});  // the scan ends without saving
    EXPECT_GT(s.w.rgnCount, 0);
    EXPECT_EQ(s.w.ctl.Label5.rfind("All Pattern finish (", 0), 0u) << s.w.ctl.Label5;
    ASSERT_GE(s.host.boxes.size(), 3u);
    EXPECT_EQ(s.host.boxes[2].prompt.rfind("終了しました。", 0), 0u);
}

// Pictures that cannot be used: each reason gets its message, and nothing but the cleared
// canvas changes.
struct FailureCase {
    const char* name;
    PictureError error;
    Picture decoded;  // what a decoder that reports success delivers
    const char* reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LoadFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailures, ShowAMessageAndChangeNothing) {
    const FailureCase& c = GetParam();
    Session s;
    s.pictures["ring.bmp"] = Draw(kRing);
    s.Click("ring.bmp", {vbYes, vbNo});                // an earlier picture, in correction
    s.Click("ring.bmp", {vbYes, vbYes, vbNo, vbYes});  // and scanned
    s.w.Text2 = "ring.dat";
    s.w.ctl.Label5 = "All Pattern finish (2)";
    const RgnMake before = s.w;
    s.host.boxes.clear();

    if (c.error == PictureError::None) s.pictures["bad.bmp"] = c.decoded;
    else s.failures["bad.bmp"] = c.error;
    s.Click("bad.bmp", {});

    ASSERT_EQ(s.host.boxes.size(), 1u);
    EXPECT_EQ(s.host.boxes[0].prompt, std::string("画像「bad.bmp」を読み込めません。\n") + c.reason);
    EXPECT_EQ(s.host.boxes[0].style, vbOKOnly + vbInformation);
    EXPECT_EQ(s.host.boxes[0].title, "Error");
    EXPECT_TRUE(CanvasCleared(s.w.canvas));
    EXPECT_EQ(s.w.mode, 0);
    EXPECT_EQ(s.w.bmpPath, before.bmpPath);
    EXPECT_EQ(s.w.picW, before.picW);
    EXPECT_EQ(s.w.picH, before.picH);
    EXPECT_EQ(s.w.bgColor, before.bgColor);
    EXPECT_EQ(s.w.dragMode, before.dragMode);
    EXPECT_EQ(s.w.Text1, before.Text1);
    EXPECT_EQ(s.w.Text2, before.Text2);
    EXPECT_EQ(s.w.ctl.Label5, before.ctl.Label5);
    EXPECT_EQ(s.w.rgnCount, before.rgnCount);
    EXPECT_EQ(s.w.regions, before.regions);
    EXPECT_EQ(s.w.ctl.Command2.Visible, before.ctl.Command2.Visible);
    EXPECT_TRUE(s.host.screenPointers.empty() || s.host.ScreenPointer() == vbDefault);
}

Picture Sized(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<std::size_t>(width) * height, kWhite);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    CheckPattern, LoadFailures,
    ::testing::Values(
        FailureCase{"missing",
                    PictureError::Missing,
                    {},
                    "ファイルがありません。一覧を作った後に削除されたか、移動された可能性があります。"},
        FailureCase{"unreadable", PictureError::Unreadable, {}, "ファイルを開けません。"},
        FailureCase{"not_bitmap", PictureError::NotBitmap, {}, "ビットマップ画像（BMP）ではありません。"},
        FailureCase{"unsupported", PictureError::Unsupported, {}, "この形式のビットマップには対応していません。"},
        FailureCase{"too_large",
                    PictureError::TooLarge,
                    {},
                    "画像の大きさが扱える範囲（幅・高さとも1～8192ピクセル）を超えています。"},
        FailureCase{"damaged", PictureError::Damaged, {}, "画像のデータが壊れています。"},
        // A decoder that delivers what the canvas cannot take whole.
        FailureCase{"decoded_too_wide", PictureError::None, Sized(8193, 1),
                    "画像の大きさが扱える範囲（幅・高さとも1～8192ピクセル）を超えています。"},
        FailureCase{"decoded_empty", PictureError::None, Sized(0, 0),
                    "画像の大きさが扱える範囲（幅・高さとも1～8192ピクセル）を超えています。"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file's bytes, for the decoder.
struct BytesSource final : PictureSource {
    explicit BytesSource(Bytes b) : bytes(std::move(b)) {}
    std::int64_t ReadAt(std::int64_t offset, unsigned char* to, std::size_t want) override {
        if (offset >= static_cast<std::int64_t>(bytes.size())) return 0;
        const std::size_t n = std::min(want, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(to, bytes.data() + offset, n);
        return static_cast<std::int64_t>(n);
    }
    Bytes bytes;
};

// The window's way in, a file decoded straight onto the canvas, makes the same check as its
// decoded picture handed over whole: few colours and many, in several encodings; a file found
// damaged only in its last rows is refused as one refused at once, the canvas cleared.
TEST(CheckPattern, PicturesDecodedOntoTheCanvasGiveTheSameCheck) {
    Picture many{300, 200, std::vector<Colour>(300 * 200, kWhite)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if ((x - 150) * (x - 150) + (y - 100) * (y - 100) < 80 * 80)
                many.pixels[static_cast<std::size_t>(y) * 300 + x] = MakeColour(x % 256, y, 40);
    BmpFields bad;
    bad.width = 8192;
    bad.height = 70;  // more rows than one read of the file takes
    bad.bits = 8;
    bad.palette = {kWhite, kBlack};
    bad.colorsUsed = 2;
    Bytes badRows(8192 * 70, '\0');
    badRows[8192 * 69 + 2] = '\5';  // the top row, decoded last
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"ring, 8 bits", EncodeBmp(Draw(kRing), Encoding::Pal8)},
        {"ring, run-length", EncodeBmp(Draw(kRing), Encoding::Rle4)},
        {"ring, 24 bits top-down", EncodeBmp(Draw(kRing), Encoding::TopDown24)},
        {"many colours", EncodeBmp(many, Encoding::Rgb24)},
        {"damaged in its last row", BuildBmp(bad, badRows)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session whole, onto;
        BytesSource source(c.file);
        Picture decoded;
        const PictureError error = DecodePicture(source, static_cast<std::int64_t>(c.file.size()), decoded);
        if (error == PictureError::None) whole.pictures["pic.bmp"] = decoded;
        else whole.failures["pic.bmp"] = error;
        onto.w.loadPicture = [&c](const std::filesystem::path& file, Canvas& canvas, int& width, int& height) {
            BytesSource bytes(file == "pic.bmp" ? c.file : EncodeBmp(Draw(kRing), Encoding::Rgb24));
            return DecodePicture(bytes, static_cast<std::int64_t>(bytes.bytes.size()), canvas, width, height);
        };
        for (Session* s : {&whole, &onto}) {
            s->pictures["ring.bmp"] = Draw(kRing);
            s->Click("ring.bmp", {vbYes, vbNo});  // an earlier picture, in correction
            s->host.boxes.clear();
            s->Click("pic.bmp", {vbYes, vbNo});
        }
        ASSERT_EQ(onto.host.boxes.size(), whole.host.boxes.size());
        for (std::size_t i = 0; i < whole.host.boxes.size(); ++i)
            EXPECT_EQ(onto.host.boxes[i].prompt, whole.host.boxes[i].prompt);
        EXPECT_EQ(onto.w.canvas.Width(), whole.w.canvas.Width());
        EXPECT_EQ(onto.w.canvas.Height(), whole.w.canvas.Height());
        EXPECT_TRUE(AllPixels(onto.w.canvas) == AllPixels(whole.w.canvas));
        EXPECT_EQ(onto.w.picW, whole.w.picW);
        EXPECT_EQ(onto.w.picH, whole.w.picH);
        EXPECT_EQ(onto.w.bgColor, whole.w.bgColor);
        EXPECT_EQ(onto.w.bmpPath, whole.w.bmpPath);
        EXPECT_EQ(onto.w.mode, whole.w.mode);
        EXPECT_EQ(onto.w.ctl.Label5, whole.w.ctl.Label5);
        if (error != PictureError::None) {
            EXPECT_TRUE(CanvasCleared(onto.w.canvas));
        }
    }
}

TEST(CheckPattern, LargestPictureIsAccepted) {
    Session s;
    s.pictures["tall.bmp"] = Sized(1, kMaxPictureSide);
    s.Click("tall.bmp", {vbNo});
    EXPECT_TRUE(s.host.boxes.size() == 1u && s.host.boxes[0].title == "Make");
    EXPECT_EQ(s.w.picH, kMaxPictureSide);
    EXPECT_EQ(s.w.canvas.Height(), kMaxPictureSide + 1);
}

TEST(CheckPattern, NoAtTheStartKeepsTheEarlierBackgroundColour) {
    Session s;
    s.pictures["a.bmp"] = Draw(kRing);
    s.pictures["b.bmp"] = Draw({"ggg", "ggg"});
    s.Click("a.bmp", {vbYes, vbCancel});
    s.Click("b.bmp", {vbNo});
    EXPECT_EQ(s.w.bgColor, kWhite);
    EXPECT_EQ(s.w.bmpPath, "b.bmp");
    ExpectCanvas(s.w.canvas, {"gggg", "gggg", "gggg"});
}

}  // namespace
}  // namespace kirlo::testing
