// The view of the canvas in the real window: a picture larger than the free area in view at
// the questions, corrections and the action-box frame through the fitted and the zoomed view,
// and the wheel, the keys and the middle button that zoom and pan.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/rgn_make.h"
#include "canvas/canvas_view.h"
#include "canvas/qt_colour.h"
#include "canvas/viewport.h"
#include "tests/app/bitmap_file.h"
#include "tests/app/window_fixture.h"

namespace kirlo::testing {
namespace {

constexpr const char* kThreeWay = "背景部が赤";

// A cartoon face of 490 x 420 on white: a black head, two white eyes with black pupils (the
// right one lies under the file list at 100 %), and one white pixel in the chin.
constexpr int kFaceW = 490, kFaceH = 420;
constexpr int kRightEyeX = 330, kEyeY = 160, kLeftEyeX = 160;
constexpr int kSpeckX = 245, kSpeckY = 330;

bool InDisc(int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; }
// The white ring of an eye around its pupil.
bool InEye(int x, int y, int cx) { return InDisc(x, y, cx, kEyeY, 36) && !InDisc(x, y, cx, kEyeY, 10); }

Picture Face() {
    Picture p = Plain(kFaceW, kFaceH, kWhite);
    for (int y = 0; y < kFaceH; ++y)
        for (int x = 0; x < kFaceW; ++x) {
            const double ex = (x - 245) / 225.0, ey = (y - 215) / 195.0;
            const bool head = ex * ex + ey * ey < 1;
            if (head && !InEye(x, y, kLeftEyeX) && !InEye(x, y, kRightEyeX))
                p.pixels[static_cast<std::size_t>(y) * kFaceW + x] = kBlack;
        }
    p.pixels[static_cast<std::size_t>(kSpeckY) * kFaceW + kSpeckX] = kWhite;
    return p;
}

std::int32_t ScreenPos(int x, int y) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(x & 0xFFFF));
}

class ViewWindow : public WindowTest {
protected:
    ViewWindow() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    const Viewport& View() const { return window->w.view; }

    void ClickFile(const std::string& name) {
        const auto found = window->File1->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        QListWidget* list = window->File1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }

    // Picks the face in mascot making, answering the questions with `answers`.
    void PickFace(std::vector<int> answers) {
        WriteBitmap(folder / "face.bmp", Face());
        QTest::mouseClick(window->Command1[0], Qt::LeftButton);
        host.answers.assign(answers.begin(), answers.end());
        ClickFile("face.bmp");
    }

    // The window point over the middle of canvas pixel (x, y).
    QPoint At(int x, int y) const {
        return QPoint(static_cast<int>(std::floor(View().WindowX(x + 0.5))),
                      static_cast<int>(std::floor(View().WindowY(y + 0.5))));
    }

    void Press(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(window->surface, button, {}, p);
        QTest::mouseRelease(window->surface, button, {}, p);
    }

    void Wheel(QPoint p, int delta, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent event(QPointF(p), QPointF(window->surface->mapToGlobal(p)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->surface, &event);
    }

    // What the screen shows of the free area: the real screen's pixels where there is one,
    // the widgets drawn as they are on the offscreen platform.
    QImage FreeAreaOnScreen() {
        window->Sync();
        window->repaint();
        QApplication::processEvents();
        const QRect r(0, 0, Viewport::kFreeWidth, Viewport::kFreeHeight);
        if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return window->surface->grab(r).toImage();
        const QPoint g = window->surface->mapToGlobal(QPoint(0, 0));
        return window->screen()->grabWindow(0, g.x(), g.y(), r.width(), r.height()).toImage();
    }

    // Expects the free area on the screen to be the view's displayed pixels, exactly.
    void ExpectScreenShowsTheView() {
        const QImage shot = FreeAreaOnScreen();
        ASSERT_EQ(shot.size(), QSize(Viewport::kFreeWidth, Viewport::kFreeHeight));
        std::vector<std::int32_t> shown(static_cast<std::size_t>(Viewport::kFreeWidth) * Viewport::kFreeHeight);
        RenderView(window->w.canvas, View(), 0, 0, Viewport::kFreeWidth, Viewport::kFreeHeight, shown.data());
        int wrong = 0;
        for (int y = 0; y < Viewport::kFreeHeight; ++y)
            for (int x = 0; x < Viewport::kFreeWidth; ++x)
                wrong += FromQRgb(shot.pixel(x, y)) != shown[static_cast<std::size_t>(y) * Viewport::kFreeWidth + x];
        EXPECT_EQ(wrong, 0);
    }
};

// At the three-way question the whole face is in the free area, and what the screen shows
// there is exactly the core's displayed pixels, its right eye white among the black.
TEST_F(ViewWindow, AFaceLargerThanTheFreeAreaIsWhollyInViewAtTheQuestion) {
    bool asked = false;
    host.onBox = [&](std::string_view prompt) {
        if (prompt.rfind(kThreeWay, 0) != 0) return;
        asked = true;
        window->Sync();  // as the window's own boxes do before they open
        EXPECT_LE(View().WindowX(kFaceW), Viewport::kFreeWidth);
        EXPECT_LE(View().WindowY(kFaceH), Viewport::kFreeHeight);
        ExpectScreenShowsTheView();
        const QImage shot = FreeAreaOnScreen();
        const QPoint eye = At(kRightEyeX, kEyeY - 25), pupil = At(kRightEyeX, kEyeY);
        EXPECT_EQ(FromQRgb(shot.pixel(eye)), kWhite);
        EXPECT_EQ(FromQRgb(shot.pixel(pupil)), kBlack);
        EXPECT_EQ(FromQRgb(shot.pixel(At(kSpeckX, kSpeckY))), kWhite) << "the 1-pixel hole shows";
        EXPECT_EQ(FromQRgb(shot.pixel(At(3, 3))), kRed);
        // A Ctrl + wheel while the question is open changes nothing.
        const ViewScale before = View().Scale();
        Wheel(eye, 120, Qt::ControlModifier);
        EXPECT_EQ(View().Scale(), before);
        // The scale stands beside the status line, over nothing of the picture.
        EXPECT_EQ(window->scaleLabel->text(), QStringLiteral("53%"));
        EXPECT_TRUE(window->scaleLabel->isVisible());
        EXPECT_FALSE(
            window->scaleLabel->geometry().intersects(QRect(0, 0, Viewport::kFreeWidth, Viewport::kFreeHeight)));
        EXPECT_FALSE(window->scaleLabel->geometry().intersects(window->Label5->geometry()));
        EXPECT_EQ(window->Label5->text(), QStringLiteral("Pattern check finish"));
    };
    PickFace({vbYes, vbCancel});
    EXPECT_TRUE(asked);
    // Cancel drops the picture: the canvas as it is, and no scale.
    EXPECT_EQ(View().Scale(), (ViewScale{1, 1}));
    EXPECT_FALSE(window->scaleLabel->isVisible());
}

// In correction a press on the right eye through the fitted view blackens exactly that eye;
// zoomed to 400 % by Ctrl + wheel over it, a press on the 1-pixel white pixel blackens it.
TEST_F(ViewWindow, CorrectionReachesEveryPixelThroughTheView) {
    PickFace({vbYes, vbNo});
    ASSERT_EQ(window->w.mode, 10);
    const Canvas& canvas = window->w.canvas;
    std::vector<Colour> before;
    for (int y = 0; y < kFaceH; ++y)
        for (int x = 0; x < kFaceW; ++x) before.push_back(canvas.Point(x, y));
    const QPoint eye = At(kRightEyeX, kEyeY - 25);
    QTest::mouseMove(window->surface, eye + QPoint(1, 0));
    QTest::mouseMove(window->surface, eye);
    EXPECT_EQ(window->surface->cursor().shape(), Qt::CrossCursor);
    Press(eye);
    int changed = 0, wrong = 0;
    for (int y = 0; y < kFaceH; ++y)
        for (int x = 0; x < kFaceW; ++x) {
            const Colour was = before[static_cast<std::size_t>(y) * kFaceW + x];
            const bool eyePixel = InEye(x, y, kRightEyeX);
            changed += canvas.Point(x, y) != was;
            wrong += eyePixel ? canvas.Point(x, y) != kBlack : canvas.Point(x, y) != was;
        }
    EXPECT_GT(changed, 3000);
    EXPECT_EQ(wrong, 0) << "only the right eye turns black";
    EXPECT_EQ(canvas.Point(kLeftEyeX, kEyeY - 25), kWhite);

    // Ctrl + wheel over the white pixel: fit, 100 %, 200 %, 400 %, zoomed around it.
    for (int notch = 0; notch < 3; ++notch) Wheel(At(kSpeckX, kSpeckY), 120, Qt::ControlModifier);
    ASSERT_EQ(View().Scale(), (ViewScale{4, 1}));
    window->Sync();
    EXPECT_EQ(window->scaleLabel->text(), QStringLiteral("400%"));
    const QPoint speck = At(kSpeckX, kSpeckY);
    ASSERT_TRUE(QRect(0, 0, Viewport::kFreeWidth, Viewport::kFreeHeight).contains(speck));
    ExpectScreenShowsTheView();
    const QImage shot = FreeAreaOnScreen();
    // A sharp 4 x 4 square of white among the black.
    const QPoint corner(static_cast<int>(View().WindowX(kSpeckX)), static_cast<int>(View().WindowY(kSpeckY)));
    for (int dy = -1; dy <= 4; ++dy)
        for (int dx = -1; dx <= 4; ++dx) {
            const bool inside = dx >= 0 && dx < 4 && dy >= 0 && dy < 4;
            EXPECT_EQ(FromQRgb(shot.pixel(corner + QPoint(dx, dy))), inside ? kWhite : kBlack) << dx << ", " << dy;
        }
    Press(speck);
    EXPECT_EQ(canvas.Point(kSpeckX, kSpeckY), kBlack);
    EXPECT_EQ(canvas.Point(kLeftEyeX, kEyeY - 25), kWhite);
    // Ctrl+0 fits again, Ctrl+1 shows 100 % from the top-left corner.
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(View().Scale(), (ViewScale{129, 245}));
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(View().Scale(), (ViewScale{1, 1}));
    EXPECT_EQ(View().PanX(), 0);
    window->Sync();
    EXPECT_FALSE(window->scaleLabel->isVisible());
}

// The wheel scrolls, Shift + wheel scrolls sideways, the middle button drags the picture
// while it is larger than the free area (and corrects, as every button does, while it is not).
TEST_F(ViewWindow, WheelAndMiddleButtonPan) {
    PickFace({vbYes, vbNo});
    ASSERT_EQ(window->w.mode, 10);
    Press(At(3, 3), Qt::MiddleButton);  // on red: nothing to correct, and nothing to pan at fit
    EXPECT_EQ(View().PanX(), 0);
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);  // 100 %
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);  // 200 %
    ASSERT_EQ(View().Scale(), (ViewScale{2, 1}));
    const int x0 = View().PanX(), y0 = View().PanY();
    Wheel(QPoint(100, 100), -120);
    EXPECT_EQ(View().PanY(), y0 + 40);
    Wheel(QPoint(100, 100), -120, Qt::ShiftModifier);
    EXPECT_EQ(View().PanX(), x0 + 40);
    const Colour speck = window->w.canvas.Point(kSpeckX, kSpeckY);
    QTest::mousePress(window->surface, Qt::MiddleButton, {}, QPoint(150, 150));
    QTest::mouseMove(window->surface, QPoint(130, 120));
    QTest::mouseRelease(window->surface, Qt::MiddleButton, {}, QPoint(130, 120));
    EXPECT_EQ(View().PanX(), x0 + 40 + 20);
    EXPECT_EQ(View().PanY(), y0 + 40 + 30);
    EXPECT_EQ(window->w.canvas.Point(kSpeckX, kSpeckY), speck) << "a pan corrects nothing";
    // Never more than the margin past the picture.
    for (int i = 0; i < 40; ++i) Wheel(QPoint(100, 100), 120);
    EXPECT_EQ(View().PanY(), -Viewport::kMargin);
}

// Mode 1 on a 600 x 500 mascot: the frame is dragged through the fitted view to the picture's
// bottom-right corner and SAVE stores its picture coordinates; the keys still nudge it one
// picture pixel; at 400 % it follows the pointer a quarter of its travel.
TEST_F(ViewWindow, TheFrameIsPlacedInPicturePixelsAtAnyScale) {
    Picture mascot = Plain(600, 500, kBlack);
    WriteBitmap(folder / "big.bmp", mascot);
    WriteBytes(folder / "big.dat", "[para]\r\nrgn=0\r\n");
    QTest::mouseClick(window->Command1[1], Qt::LeftButton);
    ClickFile("big.dat");
    QTest::mouseClick(window->Label1[0], Qt::LeftButton);
    QLabel* frame = window->Label8;
    ASSERT_TRUE(frame->isVisible());
    ASSERT_EQ(View().Scale(), (ViewScale{43, 100}));
    // The frame at its box as the view shows it: (182, 234, 45, 45) at 43 %.
    EXPECT_EQ(frame->geometry(), QRect(78, 101, 20, 19));

    // A drag by (160, 95) screen pixels: 372 and 221 picture pixels.
    host.messagePos = ScreenPos(500, 500);
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(window->w.dragMode, 1);
    host.messagePos = ScreenPos(660, 595);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->w.ctl.Label8.Left == 554; }, 5000));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(10, 10));
    const BoxFrameState& f = window->w.ctl.Label8;
    EXPECT_EQ(f.Left, 554);
    EXPECT_EQ(f.Top, 455);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("554   455   45   45"));
    // Its bottom-right corner is the picture's, on the screen.
    EXPECT_EQ(frame->geometry(), QRect(238, 196, 20, 19));
    host.answers = {vbYes};
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(folder / "big.dat"), "[para]\r\nrgn=0\r\n[Click]\r\n1=554\r\n2=455\r\n3=45\r\n4=45\r\n");

    // One picture pixel a key.
    frame->setFocus();
    QTest::keyClick(frame, Qt::Key_Right);
    EXPECT_EQ(f.Left, 555);
    host.answers = {vbYes};
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(folder / "big.dat"), "[para]\r\nrgn=0\r\n[Click]\r\n1=555\r\n2=455\r\n3=45\r\n4=45\r\n");
    EXPECT_EQ(window->w.boxVals, (std::array<std::int16_t, 4>{182, 234, 45, 45}));

    // Sized at its corner through the fitted view: the corner follows the pointer in picture
    // pixels.
    ASSERT_EQ(frame->geometry(), QRect(239, 196, 19, 19));
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(18, 18));
    ASSERT_EQ(window->w.dragMode, 2);
    const int grabX = window->w.grabX;
    QTest::mouseMove(frame, QPoint(8, 18));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_EQ(f.Width, 45 + window->w.grabX - grabX);
    EXPECT_NEAR(f.Width, 45 - 10 * 100 / 43.0, 1.5);
    EXPECT_EQ(window->w.boxVals[2], f.Width);

    // At 400 % a drag of 40 screen pixels moves the frame 10 picture pixels.
    for (int i = 0; i < 4; ++i) QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    ASSERT_EQ(View().Scale(), (ViewScale{4, 1}));
    window->Sync();
    const double left = f.Left;
    host.messagePos = ScreenPos(300, 300);
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(window->w.dragMode, 1);
    host.messagePos = ScreenPos(260, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Left == left - 10; }, 5000));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(f.Left, left - 10);
}

}  // namespace
}  // namespace kirlo::testing
