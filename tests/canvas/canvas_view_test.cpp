// The widget that shows the canvas, on the offscreen platform.
#include "canvas/canvas_view.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "canvas/canvas.h"
#include "canvas/qt_colour.h"
#include "tests/support/fixtures.h"

namespace kirlo {
namespace {

// Shows a 3 x 2 picture in a wider view, then writes one more pixel and refreshes, so the grabbed
// image must hold (1, 2, 3) at (2, 1), not the drawn yellow. Points beside the picture and beyond
// the buffer must be grey.
TEST(CanvasViewTest, ShowsTheBufferTopLeftWithItsExactColours) {
    Canvas canvas;
    canvas.SetPicture(testing::Draw({"#.r", "bgy"}));
    CanvasView view(canvas);
    view.resize(Canvas::kAreaWidth + 20, 10);  // wider than the buffer
    view.ShowChanges();
    canvas.PSet(2, 1, MakeColour(1, 2, 3));
    view.Refresh();
    const QImage shown = view.grab().toImage();
    const struct {
        int x, y;
        Colour colour;
    } expected[] = {
        {0, 0, kBlack},
        {1, 0, kWhite},
        {2, 0, kRed},
        {0, 1, MakeColour(0, 0, 255)},
        {1, 1, kGrey},
        {2, 1, MakeColour(1, 2, 3)},
        {3, 0, kGrey},
        {0, 2, kGrey},
        {Canvas::kAreaWidth + 5, 3, kGrey},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(::testing::Message() << "(" << e.x << ", " << e.y << ")");
        EXPECT_EQ(FromQRgb(shown.pixel(e.x, e.y)), e.colour);
    }
}

TEST(CanvasViewTest, ColourConversionsAreInverse) {
    for (Colour c : {kBlack, kWhite, kRed, kGrey, MakeColour(1, 2, 3), MakeColour(200, 100, 50)}) {
        EXPECT_EQ(FromQRgb(ToQRgb(c)), c);
        EXPECT_EQ(qAlpha(ToQRgb(c)), 255);
    }
    // The round trips above would still pass if both functions swapped red and blue; this
    // comparison with Qt's own packing fixes the channel order.
    EXPECT_EQ(ToQRgb(MakeColour(10, 20, 30)), qRgb(10, 20, 30));
}

}  // namespace
}  // namespace kirlo

int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so the variable must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
