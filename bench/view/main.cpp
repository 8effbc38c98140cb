// kirlo-bench-view PICTURE.bmp [ROUNDS]
//
// Decodes the picture with the window's reader and runs the pattern check through the
// scripted host, as the window does. At the first question (the picture as loaded) and at the
// three-way question (the reduced canvas) it times, in turns, round by round:
//   read      one plain read of the canvas's storage (every pixel's byte or colour summed,
//             column by column as it is stored);
//   fit       the whole surface (386 x 336) of the fitted view, as a repaint computes it;
//   zoom      the same after one zoom step up from fit (Ctrl + "+"), around the free area's centre;
//   pan       the same after one notch of the wheel at that zoom.
// and prints one JSON line per question with the medians in milliseconds, the ratios to the
// read, and the bytes the view holds while it repaints beside the canvas.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/picture_reader.h"
#include "canvas/viewport.h"
#include "making/making.h"
#include "window/scripted_host.h"
#include "window/view_input.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

volatile std::uint64_t sink;

// One plain read of the storage: every pixel's stored value, summed.
void PlainRead(const kirlo::Canvas& canvas) {
    std::uint64_t sum = 0;
    if (canvas.RowMajor()) {
        // Full colours as loaded, row by row (the rest of the buffer is no storage).
        for (int y = 0; y < canvas.RowsHeight(); ++y) {
            const kirlo::Colour* row = canvas.Row(y);
            for (int x = 0; x < canvas.RowsWidth(); ++x) sum += static_cast<std::uint32_t>(row[x]);
        }
        sink = sum;
        return;
    }
    const int h = canvas.Height();
    for (int x = 0; x < canvas.Width(); ++x) {
        if (canvas.Indexed()) {
            const std::uint8_t* column = canvas.StoredIndexColumn(x);
            for (int y = 0; y < h; ++y) sum += column[y];
        } else {
            const kirlo::Colour* column = canvas.Column(x);
            for (int y = 0; y < h; ++y) sum += static_cast<std::uint32_t>(column[y]);
        }
    }
    sink = sum;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F>
double Time(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Measure(kirlo::RgnMake& w, const char* at, int rounds) {
    const kirlo::Canvas& canvas = w.canvas;
    std::vector<std::int32_t> shown(static_cast<std::size_t>(kirlo::Canvas::kAreaWidth) * kirlo::Canvas::kAreaHeight);
    const auto render = [&](const kirlo::Viewport& view) {
        kirlo::RenderView(canvas, view, 0, 0, kirlo::Canvas::kAreaWidth, kirlo::Canvas::kAreaHeight, shown.data());
    };
    kirlo::Viewport fit;
    fit.Follow(canvas);
    kirlo::Viewport zoom = fit;
    zoom.ZoomIn(kirlo::Viewport::kFreeWidth / 2, kirlo::Viewport::kFreeHeight / 2);
    kirlo::Viewport pan = zoom;
    pan.PanBy(0, 40);
    // A digest of what the window shows at each of the three views: a faster build must give
    // the same.
    std::uint64_t shownFnv = 1469598103934665603ull;
    for (const kirlo::Viewport* view : {&fit, &zoom, &pan}) {
        render(*view);
        for (const std::int32_t c : shown)
            for (int b = 0; b < 4; ++b)
                shownFnv = (shownFnv ^ ((static_cast<std::uint32_t>(c) >> (8 * b)) & 0xFF)) * 1099511628211ull;
    }
    std::vector<double> read, fitted, zoomed, panned;
    for (int r = 0; r < rounds; ++r) {
        read.push_back(Time([&] { PlainRead(canvas); }));
        fitted.push_back(Time([&] { render(fit); }));
        zoomed.push_back(Time([&] { render(zoom); }));
        panned.push_back(Time([&] { render(pan); }));
    }
    const double mr = Median(read), mf = Median(fitted), mz = Median(zoomed), mp = Median(panned);
    // What a repaint holds beside the canvas: the surface's colours, the rows under the
    // window rows, a block's tally a row, and one column of indices made plain.
    const std::size_t viewBytes = shown.size() * sizeof(std::int32_t) + kirlo::Viewport::kFreeHeight * 72 +
                                  static_cast<std::size_t>(canvas.Height());
    std::printf(
        "{\"at\":\"%s\",\"canvasW\":%d,\"canvasH\":%d,\"indexed\":%s,\"rows\":%s,\"scale\":\"%s\",\"zoom_scale\":\"%s\","
        "\"read_ms\":%.3f,\"fit_ms\":%.3f,\"zoom_ms\":%.3f,\"pan_ms\":%.3f,"
        "\"fit_ratio\":%.3f,\"zoom_ratio\":%.3f,\"pan_ratio\":%.3f,\"storage_mib\":%.1f,\"view_kib\":%.1f,"
        "\"shown_fnv\":\"%016llx\"}\n",
        at, canvas.Width(), canvas.Height(), canvas.Indexed() ? "true" : "false", canvas.RowMajor() ? "true" : "false",
        fit.ScaleText().c_str(), zoom.ScaleText().c_str(), mr, mf, mz, mp, mf / mr, mz / mr, mp / mr,
        static_cast<double>(canvas.Width()) * canvas.Height() * (canvas.Indexed() ? 1 : 4) / 1048576.0,
        static_cast<double>(viewBytes) / 1024.0, static_cast<unsigned long long>(shownFnv));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kirlo-bench-view PICTURE.bmp [ROUNDS]\n");
        return 2;
    }
    const fs::path picture = fs::absolute(argv[1]);
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 15;
    std::error_code ec;
    fs::current_path(picture.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "kirlo-bench-view: %s\n", ec.message().c_str());
        return 1;
    }
    kirlo::ScriptedHost host;
    kirlo::RgnMake w;
    w.host = &host;
    w.readPicture = kirlo::ReadPicture;
    w.programFolder = picture.parent_path();
    host.answers = {kirlo::vbYes, kirlo::vbCancel};
    int questions = 0;
    host.onBox = [&](std::string_view) {
        ++questions;
        if (questions == 1) Measure(w, "loaded", rounds);
        if (questions == 2) Measure(w, "checked", rounds);
    };
    w.ctl.File1.FileName = picture.filename().string();
    kirlo::CheckPattern(w);
    return questions >= 2 ? 0 : 3;
}
