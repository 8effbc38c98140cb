// How the window shows the canvas: at what scale, and which part of it. Qt-free, shared by
// both shells, so that Linux and Windows show the same pixels and map the pointer alike.
//
// Window points are the surface's pixels from its top-left corner (the view's 100 % is one
// window pixel to a canvas pixel); canvas coordinates are the canvas's pixels. A picture that
// fits the free area (left of the file list, above the separator) is shown 1 : 1 at the
// top-left, exactly as the canvas is; a larger one is fitted into that area, and the user can
// zoom through fixed steps and pan, never further than a small margin past the picture.
#pragma once

#include <cstdint>
#include <string>

namespace kirlo {

class Canvas;

// A scale as the fraction num / den of window pixels to canvas pixels, so that the mapping
// is exact in integers on every platform.
struct ViewScale {
    std::int64_t num = 1, den = 1;
    friend bool operator<(ViewScale a, ViewScale b) { return a.num * b.den < b.num * a.den; }
    friend bool operator==(ViewScale a, ViewScale b) { return a.num * b.den == b.num * a.den; }
    double Value() const { return static_cast<double>(num) / static_cast<double>(den); }
};

class Viewport {
public:
    // The part of the surface that no control of a working screen covers: left of x = 3870
    // twips (the file list and the buttons) and above the separator at y = 4530 twips.
    static constexpr int kFreeWidth = 258;
    static constexpr int kFreeHeight = 302;
    // How far past the picture's edges, in window pixels, panning may go.
    static constexpr int kMargin = 16;

    // Catches up with the canvas: after a new picture (or a clear) the view fits it. Every
    // user of the view calls this first; it changes nothing while the picture stays.
    void Follow(const Canvas& canvas);

    ViewScale Scale() const { return scale_; }
    // The window point at which canvas point (0, 0) appears is (-PanX(), -PanY()).
    int PanX() const { return panX_; }
    int PanY() const { return panY_; }
    // Raised at every change of scale or pan, so a shell knows to repaint the whole surface.
    unsigned Serial() const { return serial_; }

    // The scale that shows the whole picture in the free area: 1 : 1 for a picture that fits
    // (and for none), otherwise the largest that fits, keeping the aspect ratio.
    ViewScale FitScale() const;
    // Whether the view shows the canvas at 100 %: as it is, shifted by the pan, over the whole
    // surface (under the controls too, as the window always showed it). At any other scale
    // the surface outside the free area shows only the window's grey and takes no press.
    bool Plain() const;
    // Whether the picture is larger than the free area at the current scale, so that panning
    // moves it.
    bool CanPan() const;
    // Whether the window point shows the canvas (inside the free area unless Plain()).
    bool Shows(double wx, double wy) const;

    // Window point -> canvas coordinates (real: the pixel is their floor) and back.
    double CanvasX(double wx) const;
    double CanvasY(double wy) const;
    double WindowX(double cx) const;
    double WindowY(double cy) const;
    // The first canvas column (row) that window pixel column ox (row oy) shows: the canvas
    // pixels of window pixel (ox, oy) are the columns BlockX(ox) ... max(BlockX(ox + 1),
    // BlockX(ox) + 1) - 1, and the rows likewise.
    std::int64_t BlockX(std::int64_t ox) const;
    std::int64_t BlockY(std::int64_t oy) const;
    // A screen coordinate in canvas pixels (rounded down) at the current scale: its changes
    // are the pointer's travel over the canvas, whatever the window's place.
    std::int64_t CanvasSteps(std::int32_t screen) const;

    // Zoom to `scale` keeping the canvas point under window point (wx, wy) where it is (as far
    // as the margin lets the pan go).
    void ZoomAt(ViewScale scale, double wx, double wy);
    // One step up or down the zoom steps (fit, 25 %, 50 %, 100 %, 200 %, 400 %, 800 %) around
    // window point (wx, wy); false when there is no step further that way.
    bool ZoomIn(double wx, double wy);
    bool ZoomOut(double wx, double wy);
    void Fit();
    void Actual();  // 100 % from the canvas's top-left corner: the canvas as the window always showed it
    // Pans by (dx, dy) window pixels (positive: the canvas moves left and up), within the margin.
    void PanBy(int dx, int dy);

    // The scale as the window shows it, e.g. "50%"; empty at 100 %.
    std::string ScaleText() const;

    // The window pixels whose colours depend on canvas pixels x0 <= x < x1, y0 <= y < y1, as
    // the half-open rectangle wx0 <= x < wx1, wy0 <= y < wy1 (possibly off the surface).
    void WindowRect(int x0, int y0, int x1, int y1, int& wx0, int& wy0, int& wx1, int& wy1) const;

    // The picture's size as the view last saw it.
    int PictureWidth() const { return pictureW_; }
    int PictureHeight() const { return pictureH_; }
    bool HasPicture() const { return pictureW_ > 0 && pictureH_ > 0; }

    // Middle-button panning in progress, and the window point it last reached; the wheel's
    // turn towards the next zoom step (120 a notch).
    bool panning = false;
    double panFromX = 0, panFromY = 0;
    int wheelZoom = 0;

private:
    // Sets the scale and pan, the pan kept within the margin.
    void Set(ViewScale scale, std::int64_t panX, std::int64_t panY);
    // The picture's extent in window pixels at the current scale.
    std::int64_t ExtentX() const;
    std::int64_t ExtentY() const;

    ViewScale scale_{};
    int panX_ = 0, panY_ = 0;
    int pictureW_ = 0, pictureH_ = 0;
    unsigned seenPicture_ = ~0u;
    unsigned serial_ = 0;
    // The last zoom's window point and the canvas point it was around, while nothing else
    // has changed the view since.
    double anchorWx_ = 0, anchorWy_ = 0, anchorCx_ = 0, anchorCy_ = 0;
    unsigned anchorSerial_ = ~0u;
};

// The colours the window shows at window pixels x0 <= x < x0 + width, y0 <= y < y0 + height
// of its surface, row by row into out (width * height entries). At 100 % and above each
// window pixel shows the one canvas pixel under it (sharp squares). Scaled down, each shows
// the block of canvas pixels under it, so that nothing drawn vanishes: a block of one colour
// shows it; a block of at most four colours shows the one with the fewest pixels (a 1-pixel
// hole or speck among a block of another colour stays visible), the smaller colour value on
// a tie; a block of more colours (a photograph) shows their average. Where no canvas pixel
// lies, and outside the free area unless the view is Plain(), the window's grey.
// (A display of more dots per inch shows each window pixel over the device pixels it covers.)
void RenderView(const Canvas& canvas, const Viewport& view, int x0, int y0, int width, int height, std::int32_t* out);

}  // namespace kirlo
