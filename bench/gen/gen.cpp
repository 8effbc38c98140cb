// kirlo-bench-gen KIND SIZE OUT.bmp [SEED]
//
// Writes a SIZE x SIZE 24-bit bitmap (SIZE 512 to 8192) for the benchmark: figures on a
// white background. Kinds:
//   blobs     many random blobs (unions of discs), most with one or two holes
//   rings     a regular grid of rings
//   noise     every pixel black with probability 0.2
//   figure    one large irregular figure with a few large holes
//   drawing   a scanned-looking line drawing: anti-aliased strokes of dark inks, thousands
//             of colours, on white paper
//   gradient  a photo-like picture: smooth gradients and soft blobs, a colour on every pixel
//   crings    concentric rings around the centre, 2 pixels black and 2 pixels white
//   spiral    one long spiral, a single connected 3-pixel stroke, its turns 8 pixels apart
//   hatch     hatching: long diagonal strokes 2 pixels wide, 16 pixels apart, at 45 degrees
//             (every step of their outlines turns)
//   hcomb     a comb of 1-pixel horizontal teeth, 1 pixel apart, on a spine at the left
//   vcomb     a comb of 1-pixel vertical teeth, 1 pixel apart, hanging from a spine and
//             standing on the bottom edge
//   checker   a checkerboard of 1-pixel squares, the edges included
// The same KIND, SIZE and SEED always give the same bytes. Figures keep the number of
// regions per pixel the same at every size (blobs, rings, noise, drawing, combs, checker),
// or stay one figure that grows with the picture (figure, crings, spiral, hatch), so that the cost
// of making a mascot should grow linearly with the number of pixels (crings: with the
// nesting as well).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform (unlike the standard
// distributions, whose results the library may choose).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int Between(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

// A square picture, three bytes (red, green, blue) per pixel, row by row from the top.
struct Mask {
    int size;
    std::vector<std::uint8_t> rgb;
    explicit Mask(int s) : size(s), rgb(static_cast<std::size_t>(s) * s * 3, 255) {}  // white
    std::uint8_t* At(int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * size + x) * 3; }
    // Black (true) or white (false).
    void Set(int x, int y, bool value) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        std::uint8_t* p = At(x, y);
        p[0] = p[1] = p[2] = value ? 0 : 255;
    }
    void SetColour(int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        std::uint8_t* p = At(x, y);
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(b);
    }
    // Paints the disc of centre (cx, cy) and radius r, clipped to `margin` pixels inside the
    // picture, so that figures stay off the picture's outermost ring.
    void Disc(double cx, double cy, double r, bool value, int margin) {
        const int x0 = std::max(margin, static_cast<int>(std::floor(cx - r)));
        const int x1 = std::min(size - 1 - margin, static_cast<int>(std::ceil(cx + r)));
        const int y0 = std::max(margin, static_cast<int>(std::floor(cy - r)));
        const int y1 = std::min(size - 1 - margin, static_cast<int>(std::ceil(cy + r)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= r * r) Set(x, y, value);
            }
    }
};

// About one blob per 48 x 48 pixels; radii 5 to 18 pixels, a few discs per blob.
void DrawBlobs(Mask& m, Random& rnd) {
    const long long count = static_cast<long long>(m.size) * m.size / (48 * 48);
    for (long long i = 0; i < count; ++i) {
        const double cx = rnd.Between(20, m.size - 21) + rnd.Unit();
        const double cy = rnd.Between(20, m.size - 21) + rnd.Unit();
        const double r = rnd.Between(6, 16);
        m.Disc(cx, cy, r, true, 2);
        const int lobes = rnd.Between(1, 3);
        for (int k = 0; k < lobes; ++k) {
            const double a = rnd.Unit() * 6.283185307179586;
            m.Disc(cx + std::cos(a) * r * 0.8, cy + std::sin(a) * r * 0.8, r * (0.4 + 0.4 * rnd.Unit()), true, 2);
        }
        // One or two holes well inside the main disc; some blobs stay solid.
        const int holes = rnd.Between(0, 2);
        for (int k = 0; k < holes; ++k) {
            const double a = rnd.Unit() * 6.283185307179586;
            const double d = r * 0.35 * rnd.Unit();
            m.Disc(cx + std::cos(a) * d, cy + std::sin(a) * d, r * (0.2 + 0.15 * rnd.Unit()), false, 2);
        }
    }
}

// Rings of outer radius 11 and inner radius 6 on a 32-pixel grid, slightly jittered.
void DrawRings(Mask& m, Random& rnd) {
    const int cell = 32;
    for (int gy = 0; gy + cell <= m.size; gy += cell)
        for (int gx = 0; gx + cell <= m.size; gx += cell) {
            const double cx = gx + cell / 2.0 + rnd.Between(-2, 2);
            const double cy = gy + cell / 2.0 + rnd.Between(-2, 2);
            m.Disc(cx, cy, 11, true, 2);
            m.Disc(cx, cy, 6, false, 2);
        }
}

// Every pixel black with probability 0.2, the picture's edges included.
void DrawNoise(Mask& m, Random& rnd) {
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x) m.Set(x, y, rnd.Next() % 5 == 0);
}

// One figure whose outline wobbles around a circle of 0.42 x SIZE, with four large holes.
void DrawFigure(Mask& m, Random& rnd) {
    const double c = m.size / 2.0;
    const double base = m.size * 0.42;
    double phase[3];
    for (double& p : phase) p = rnd.Unit() * 6.283185307179586;
    for (int y = 2; y < m.size - 2; ++y)
        for (int x = 2; x < m.size - 2; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double a = std::atan2(dy, dx);
            const double r = base * (1.0 + 0.08 * std::sin(3 * a + phase[0]) + 0.05 * std::sin(7 * a + phase[1]) +
                                     0.02 * std::sin(17 * a + phase[2]));
            if (dx * dx + dy * dy <= r * r) m.Set(x, y, true);
        }
    const double holes[4][3] = {{-0.18, -0.16, 0.10}, {0.17, -0.14, 0.08}, {-0.12, 0.18, 0.07}, {0.16, 0.15, 0.11}};
    for (const auto& h : holes) m.Disc(c + h[0] * m.size, c + h[1] * m.size, h[2] * m.size, false, 2);
}

// One anti-aliased stroke along the cubic Bezier curve p0..p3, of half-width `half` pixels,
// in the ink (r, g, b): each pixel is darkened towards the ink by the share of it the
// stroke covers, keeping the darkest of what earlier strokes left.
void Stroke(Mask& m, const double (&p)[4][2], double half, const int (&ink)[3]) {
    const double length = std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]) +
                          std::hypot(p[2][0] - p[1][0], p[2][1] - p[1][1]) +
                          std::hypot(p[3][0] - p[2][0], p[3][1] - p[2][1]);
    const int steps = std::max(2, static_cast<int>(length * 2));
    const int reach = static_cast<int>(std::ceil(half + 1));
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        const double cx = a * p[0][0] + b * p[1][0] + c * p[2][0] + d * p[3][0];
        const double cy = a * p[0][1] + b * p[1][1] + c * p[2][1] + d * p[3][1];
        // The pen thins and thickens a little along the stroke.
        const double w = half * (0.75 + 0.25 * std::sin(t * 6.283185307179586 * 1.5));
        for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y)
            for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
                if (x < 3 || y < 3 || x >= m.size - 3 || y >= m.size - 3) continue;
                const double dist = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const double cover = std::clamp(w + 0.5 - dist, 0.0, 1.0);
                if (cover <= 0) continue;
                std::uint8_t* px = m.At(x, y);
                for (int k = 0; k < 3; ++k) {
                    const int v = static_cast<int>(std::lround(255 - cover * (255 - ink[k])));
                    if (v < px[k]) px[k] = static_cast<std::uint8_t>(v);
                }
            }
    }
}

// About one stroke per 40 x 40 pixels, curves of 20 to 120 pixels in a few dark inks, each
// stroke's ink a little different, like a scanned pen drawing; a few specks of dust.
void DrawDrawing(Mask& m, Random& rnd) {
    const long long count = static_cast<long long>(m.size) * m.size / (40 * 40);
    for (long long i = 0; i < count; ++i) {
        double p[4][2];
        p[0][0] = rnd.Between(8, m.size - 9) + rnd.Unit();
        p[0][1] = rnd.Between(8, m.size - 9) + rnd.Unit();
        const double reach = 20 + rnd.Unit() * 100;
        for (int k = 1; k < 4; ++k) {
            const double a = rnd.Unit() * 6.283185307179586;
            p[k][0] = p[k - 1][0] + std::cos(a) * reach / 3;
            p[k][1] = p[k - 1][1] + std::sin(a) * reach / 3;
        }
        const int base = rnd.Between(0, 60);
        const int ink[3] = {base + rnd.Between(0, 40), base + rnd.Between(0, 30), base + rnd.Between(0, 50)};
        Stroke(m, p, 0.6 + rnd.Unit() * 1.6, ink);
    }
    const long long specks = static_cast<long long>(m.size) * m.size / (256 * 256);
    for (long long i = 0; i < specks; ++i) {
        const int v = rnd.Between(120, 230);
        m.SetColour(rnd.Between(3, m.size - 4), rnd.Between(3, m.size - 4), v, v, v);
    }
}

// A smooth background of three gradients under a few soft, coloured blobs: almost every
// pixel has a colour of its own, few share the background's.
void DrawGradient(Mask& m, Random& rnd) {
    struct Blob {
        double x, y, r, red, green, blue;
    };
    std::vector<Blob> blobs;
    for (int i = 0; i < 12; ++i)
        blobs.push_back({rnd.Unit() * m.size, rnd.Unit() * m.size, m.size * (0.05 + 0.2 * rnd.Unit()),
                         rnd.Unit() * 160 - 80, rnd.Unit() * 160 - 80, rnd.Unit() * 160 - 80});
    const double s = m.size;
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x) {
            double c[3] = {40 + 180 * x / s, 30 + 200 * y / s, 200 - 150 * (x + y) / (2 * s)};
            for (const Blob& b : blobs) {
                const double dx = x - b.x, dy = y - b.y;
                const double f = std::exp(-(dx * dx + dy * dy) / (b.r * b.r));
                c[0] += b.red * f;
                c[1] += b.green * f;
                c[2] += b.blue * f;
            }
            int v[3];
            for (int k = 0; k < 3; ++k) v[k] = std::clamp(static_cast<int>(std::lround(c[k])), 0, 255);
            m.SetColour(x, y, v[0], v[1], v[2]);
        }
}

// Rings around the centre, 2 pixels black and 2 pixels white, out to 4 pixels from the edge.
void DrawConcentricRings(Mask& m, Random&) {
    const double c = m.size / 2.0;
    const double limit = c - 4;
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            m.Set(x, y, d < limit && static_cast<long>(d / 2) % 2 == 1);
        }
}

// One Archimedean spiral from the centre out to about 6 pixels from the edge: a single
// connected stroke 3 pixels wide, its turns 8 pixels apart. The stroke ends where its centre
// line reaches the limit radius (cutting the pixels at that radius instead would leave
// slivers of the last turn apart from the rest).
void DrawSpiral(Mask& m, Random&) {
    const double c = m.size / 2.0;
    const double pitch = 8;
    const double limit = c - 6;
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double r = std::hypot(dx, dy);
            if (r > limit + 2) continue;
            const double turn = (std::atan2(dy, dx) + 3.141592653589793) / 6.283185307179586;
            // The arm passes radius pitch * (k + turn) for every whole k; the nearest one.
            const double along = r / pitch - turn;
            const double arm = std::floor(along + 0.5);
            m.Set(x, y, arm >= 0 && pitch * (arm + turn) <= limit && std::abs(along - arm) * pitch < 1.5);
        }
}

// Parallel strokes rising to the right at 45 degrees, out to 4 pixels from the edges: pixel
// (x, y) is black where x + y is 0 or 1 modulo 16, two pixels of each row, so that each stroke
// is one region whose outline is a staircase of one-pixel steps.
void DrawHatching(Mask& m, Random&) {
    for (int y = 4; y < m.size - 4; ++y)
        for (int x = 4; x < m.size - 4; ++x) m.Set(x, y, (x + y) % 16 < 2);
}

// A spine 4 pixels wide near the left edge and teeth of one pixel on every other row out to
// 4 pixels from the right edge.
void DrawHorizontalComb(Mask& m, Random&) {
    for (int y = 4; y < m.size - 4; ++y)
        for (int x = 4; x < m.size - 4; ++x) m.Set(x, y, x < 8 || y % 2 == 0);
}

// Teeth of one pixel on every other column, hanging from a spine 4 pixels high at an eighth
// of the height and standing on the bottom edge: the gaps between them are narrow pockets
// that only the picture's edge closes.
void DrawVerticalComb(Mask& m, Random&) {
    const int spine = m.size / 8;
    for (int y = spine; y < m.size; ++y)
        for (int x = 4; x < m.size - 4; ++x) m.Set(x, y, y < spine + 4 || x % 2 == 0);
}

// Squares of one pixel; pixel (x, y) is black where x + y is odd, so (1, 1) is white.
void DrawChecker(Mask& m, Random&) {
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x) m.Set(x, y, (x + y) % 2 == 1);
}

void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Writes a bottom-up 24-bit BI_RGB bitmap, rows padded to four bytes, one row at a time.
bool WriteBitmap(const Mask& m, std::ostream& out) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(m.size) * 3 + 3) & ~3u;
    const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(m.size);
    std::string head;
    head += "BM";
    Put32(head, 54 + dataBytes);
    Put32(head, 0);
    Put32(head, 54);
    Put32(head, 40);
    Put32(head, static_cast<std::uint32_t>(m.size));
    Put32(head, static_cast<std::uint32_t>(m.size));
    Put16(head, 1);
    Put16(head, 24);
    Put32(head, 0);  // BI_RGB
    Put32(head, dataBytes);
    Put32(head, 2835);  // 72 dpi
    Put32(head, 2835);
    Put32(head, 0);
    Put32(head, 0);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    std::string row(rowBytes, '\0');
    for (int y = m.size - 1; y >= 0; --y) {
        const std::uint8_t* p = m.rgb.data() + static_cast<std::size_t>(y) * m.size * 3;
        for (int x = 0; x < m.size; ++x) {
            row[3 * x] = static_cast<char>(p[3 * x + 2]);  // blue, green, red
            row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
            row[3 * x + 2] = static_cast<char>(p[3 * x]);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out);
}

int Usage() {
    std::cerr << "使い方: kirlo-bench-gen "
                 "blobs|rings|noise|figure|drawing|gradient|crings|spiral|hatch|hcomb|vcomb|checker "
                 "SIZE OUT.bmp [SEED]（SIZE は 512 から 8192）\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) return Usage();
    const std::string_view kind = argv[1];
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || size < 512 || size > 8192) return Usage();
    std::uint64_t seed = 1;
    if (argc == 5) {
        seed = std::strtoull(argv[4], &end, 10);
        if (*end != '\0') return Usage();
    }

    Mask mask(static_cast<int>(size));
    Random rnd(seed * 0x100000001B3ULL + static_cast<std::uint64_t>(size));
    if (kind == "blobs") DrawBlobs(mask, rnd);
    else if (kind == "rings") DrawRings(mask, rnd);
    else if (kind == "noise") DrawNoise(mask, rnd);
    else if (kind == "figure") DrawFigure(mask, rnd);
    else if (kind == "drawing") DrawDrawing(mask, rnd);
    else if (kind == "gradient") DrawGradient(mask, rnd);
    else if (kind == "crings") DrawConcentricRings(mask, rnd);
    else if (kind == "spiral") DrawSpiral(mask, rnd);
    else if (kind == "hatch") DrawHatching(mask, rnd);
    else if (kind == "hcomb") DrawHorizontalComb(mask, rnd);
    else if (kind == "vcomb") DrawVerticalComb(mask, rnd);
    else if (kind == "checker") DrawChecker(mask, rnd);
    else return Usage();
    // The background colour is read at pixel (1, 1); keep it white on every kind but the
    // photo-like one, whose background is the colour found there.
    if (kind != "gradient") mask.Set(1, 1, false);

    // Written beside the target and renamed over it, so that a failed write leaves an
    // existing file as it was.
    const std::string target = argv[3];
    const std::string temp = target + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    bool written = out && WriteBitmap(mask, out);
    out.close();
    written = written && static_cast<bool>(out);
    if (!written || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        std::cerr << "kirlo-bench-gen: 画像を書き込めません: " << target << "\n";
        return 1;
    }
    return 0;
}
