/*
 * Converts between canvas and window coordinates for a zoomed and panned picture. The scale is a
 * reduced fraction and the pan is counted in window pixels, so window = canvas * num / den - pan.
 * Follow takes in a new picture and resets the view; zooming, panning and fitting then go through
 * Set, which limits the pan and raises serial_ when the view changes. ZoomAt also reads serial_ to
 * learn whether its remembered anchor still holds.
 */
#include "canvas/viewport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "canvas/canvas.h"

namespace kirlo {

namespace {

// Rounded down and up, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Negating twice turns floor into ceiling: 5 over 4 becomes -FloorDiv(-5, 4) = 2.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Lowest terms let Plain and Set compare num and den directly, without cross-multiplying.
ViewScale Reduced(ViewScale s) {
    const std::int64_t g = std::gcd(s.num, s.den);
    return g > 1 ? ViewScale{s.num / g, s.den / g} : s;
}

// ZoomIn and ZoomOut treat the fit scale as one more step among these.
constexpr std::array<ViewScale, 6> kSteps{{{1, 4}, {1, 2}, {1, 1}, {2, 1}, {4, 1}, {8, 1}}};

}  // namespace

void Viewport::Follow(const Canvas& canvas) {
    if (canvas.PictureSerial() == seenPicture_) return;
    // An unchanged serial returns above, which keeps the user's zoom and pan. The sizes must be
    // stored before Set, since FitScale and the pan limits read them.
    seenPicture_ = canvas.PictureSerial();
    pictureW_ = canvas.PictureWidth();
    pictureH_ = canvas.PictureHeight();
    panning = false;
    wheelZoom = 0;
    Set(FitScale(), 0, 0);
    // Raised even if Set found the same scale and pan, so a zoom anchor from the previous picture
    // can't match.
    ++serial_;
}

ViewScale Viewport::FitScale() const {
    if (!HasPicture() || (pictureW_ <= kFreeWidth && pictureH_ <= kFreeHeight)) return {1, 1};
    // The side that fills its length of the free area decides.
    if (std::int64_t{kFreeWidth} * pictureH_ <= std::int64_t{kFreeHeight} * pictureW_)
        return Reduced({kFreeWidth, pictureW_});
    // Either ratio keeps both scaled sides within the free area, so a fitted view has pan 0. A
    // picture that already fits is never enlarged.
    return Reduced({kFreeHeight, pictureH_});
}

bool Viewport::Plain() const { return scale_.num == scale_.den; }

bool Viewport::CanPan() const { return ExtentX() > kFreeWidth || ExtentY() > kFreeHeight; }

bool Viewport::Shows(double wx, double wy) const {
    return Plain() || (wx >= 0 && wx < kFreeWidth && wy >= 0 && wy < kFreeHeight);
}

double Viewport::CanvasX(double wx) const {
    return (wx + panX_) * static_cast<double>(scale_.den) / static_cast<double>(scale_.num);
}
double Viewport::CanvasY(double wy) const {
    return (wy + panY_) * static_cast<double>(scale_.den) / static_cast<double>(scale_.num);
}
double Viewport::WindowX(double cx) const {
    return cx * static_cast<double>(scale_.num) / static_cast<double>(scale_.den) - panX_;
}
double Viewport::WindowY(double cy) const {
    return cy * static_cast<double>(scale_.num) / static_cast<double>(scale_.den) - panY_;
}

// Flooring keeps positions left of the canvas out of block 0: at scale 4/1 with pan 0, ox = -1
// gives -1, where plain division would give 0.
std::int64_t Viewport::BlockX(std::int64_t ox) const { return FloorDiv((ox + panX_) * scale_.den, scale_.num); }
std::int64_t Viewport::BlockY(std::int64_t oy) const { return FloorDiv((oy + panY_) * scale_.den, scale_.num); }

// Converts a distance, not a position, so the pan is left out.
std::int64_t Viewport::CanvasSteps(std::int32_t screen) const {
    return FloorDiv(std::int64_t{screen} * scale_.den, scale_.num);
}

// Rounded up so a partly covered last pixel counts: width 5 at 1/4 takes 2 pixels.
std::int64_t Viewport::ExtentX() const { return CeilDiv(std::int64_t{pictureW_} * scale_.num, scale_.den); }
std::int64_t Viewport::ExtentY() const { return CeilDiv(std::int64_t{pictureH_} * scale_.num, scale_.den); }

void Viewport::Set(ViewScale scale, std::int64_t panX, std::int64_t panY) {
    const ViewScale oldScale = scale_;
    const int oldX = panX_, oldY = panY_;
    scale_ = Reduced(scale);
    // Along a side where the picture fits the free area it stays at the top or left edge;
    // along a longer one the pan goes at most a margin past either end.
    const auto clamp = [](std::int64_t pan, std::int64_t extent, int free) {
        if (extent <= free) return 0;
        return static_cast<int>(std::clamp<std::int64_t>(pan, -kMargin, extent - free + kMargin));
    };
    // scale_ is already the new one here, so the extents that limit the pan belong to the new
    // view.
    panX_ = clamp(panX, ExtentX(), kFreeWidth);
    panY_ = clamp(panY, ExtentY(), kFreeHeight);
    if (!(oldScale.num == scale_.num && oldScale.den == scale_.den) || oldX != panX_ || oldY != panY_) ++serial_;
}

void Viewport::ZoomAt(ViewScale scale, double wx, double wy) {
    double cx = CanvasX(wx), cy = CanvasY(wy);
    // Zooming on at the same point: around the canvas point the first zoom was asked for,
    // which the margin may have moved away from the pointer at a step between.
    if (anchorSerial_ == serial_ && anchorWx_ == wx && anchorWy_ == wy) {
        cx = anchorCx_;
        cy = anchorCy_;
    }
    // The pan is chosen to keep the canvas point under the pointer: from 1/1 with pan 0, zooming
    // to 2/1 at wx = 100 gives pan 200 - 100 = 100, before Set limits it.
    const double k = static_cast<double>(scale.num) / static_cast<double>(scale.den);
    Set(scale, std::llround(cx * k - wx), std::llround(cy * k - wy));
    anchorWx_ = wx;
    anchorWy_ = wy;
    anchorCx_ = cx;
    anchorCy_ = cy;
    // Read after Set, so the anchor matches the view just made; any later pan or other view change
    // raises serial_ and drops it.
    anchorSerial_ = serial_;
}

bool Viewport::ZoomIn(double wx, double wy) {
    if (!HasPicture()) return false;
    const ViewScale fit = FitScale();
    const ViewScale* next = scale_ < fit ? &fit : nullptr;
    // Finds the smallest scale above the current one. With a fit of 1/3, zooming in from 1/4 stops
    // at 1/3 before 1/2.
    for (const ViewScale& s : kSteps)
        if (scale_ < s && (!next || s < *next)) next = &s;
    if (!next) return false;
    ZoomAt(*next, wx, wy);
    return true;
}

bool Viewport::ZoomOut(double wx, double wy) {
    if (!HasPicture()) return false;
    const ViewScale fit = FitScale();
    const ViewScale* next = fit < scale_ ? &fit : nullptr;
    // The mirror of ZoomIn: the largest scale below the current one, which may be a fit smaller
    // than every fixed step.
    for (const ViewScale& s : kSteps)
        if (s < scale_ && (!next || *next < s)) next = &s;
    if (!next) return false;
    ZoomAt(*next, wx, wy);
    return true;
}

void Viewport::Fit() { Set(FitScale(), 0, 0); }

void Viewport::Actual() { Set({1, 1}, 0, 0); }

// Widened before adding, so the sum can't overflow int before Set limits it.
void Viewport::PanBy(int dx, int dy) { Set(scale_, std::int64_t{panX_} + dx, std::int64_t{panY_} + dy); }

std::string Viewport::ScaleText() const {
    if (scale_.num == scale_.den) return {};
    // Rounds to the nearest percent, at least 1: 2/3 gives (400 + 3) / 6 = 67.
    std::int64_t percent = std::max<std::int64_t>(1, (scale_.num * 200 + scale_.den) / (2 * scale_.den));
    // Never "100%" for a scale that is not.
    if (percent == 100) percent = scale_.num < scale_.den ? 99 : 101;
    return std::to_string(percent) + "%";
}

// Rounds outward and adds a pixel on each side, so the result covers the whole scaled rectangle: x
// from 3 to 5 at 1/2 with pan 0 becomes 0 to 4. Clamping comes before the cast, so far-off edges
// still fit an int.
void Viewport::WindowRect(int x0, int y0, int x1, int y1, int& wx0, int& wy0, int& wx1, int& wy1) const {
    const auto lo = [this](std::int64_t c, int pan) {
        return static_cast<int>(
            std::clamp<std::int64_t>(FloorDiv(c * scale_.num, scale_.den) - pan - 1, -1 << 20, 1 << 20));
    };
    const auto hi = [this](std::int64_t c, int pan) {
        return static_cast<int>(
            std::clamp<std::int64_t>(CeilDiv(c * scale_.num, scale_.den) - pan + 1, -1 << 20, 1 << 20));
    };
    wx0 = lo(x0, panX_);
    wy0 = lo(y0, panY_);
    wx1 = hi(x1, panX_);
    wy1 = hi(y1, panY_);
}

}  // namespace kirlo
