// kirlo-bench-gen KIND SIZE OUT.bmp [SEED]
//
// Writes a SIZE x SIZE 24-bit bitmap of black figures on a white background for the
// benchmark. Kinds:
//   blobs   many random blobs (unions of discs), most with one or two holes
//   rings   a regular grid of rings
//   noise   every pixel black with probability 0.2
//   figure  one large irregular figure with a few large holes
// The same KIND, SIZE and SEED always give the same bytes. Figures keep the number of
// regions per pixel the same at every size (blobs, rings, noise), or stay one figure that
// grows with the picture (figure), so that the cost of making a mascot should grow
// linearly with the number of pixels.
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

// A square picture of black (true) and white (false) pixels.
struct Mask {
    int size;
    std::vector<std::uint8_t> black;
    explicit Mask(int s) : size(s), black(static_cast<std::size_t>(s) * s, 0) {}
    void Set(int x, int y, bool value) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        black[static_cast<std::size_t>(y) * size + x] = value ? 1 : 0;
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
            m.Disc(cx + std::cos(a) * r * 0.8, cy + std::sin(a) * r * 0.8,
                   r * (0.4 + 0.4 * rnd.Unit()), true, 2);
        }
        // One or two holes well inside the main disc; some blobs stay solid.
        const int holes = rnd.Between(0, 2);
        for (int k = 0; k < holes; ++k) {
            const double a = rnd.Unit() * 6.283185307179586;
            const double d = r * 0.35 * rnd.Unit();
            m.Disc(cx + std::cos(a) * d, cy + std::sin(a) * d, r * (0.2 + 0.15 * rnd.Unit()),
                   false, 2);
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
    for (auto& p : m.black) p = (rnd.Next() % 5 == 0) ? 1 : 0;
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
            const double r = base * (1.0 + 0.08 * std::sin(3 * a + phase[0]) +
                                     0.05 * std::sin(7 * a + phase[1]) +
                                     0.02 * std::sin(17 * a + phase[2]));
            if (dx * dx + dy * dy <= r * r) m.Set(x, y, true);
        }
    const double holes[4][3] = {
        {-0.18, -0.16, 0.10}, {0.17, -0.14, 0.08}, {-0.12, 0.18, 0.07}, {0.16, 0.15, 0.11}};
    for (const auto& h : holes)
        m.Disc(c + h[0] * m.size, c + h[1] * m.size, h[2] * m.size, false, 2);
}

void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A bottom-up 24-bit BI_RGB bitmap, rows padded to four bytes.
std::string EncodeBitmap(const Mask& m) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(m.size) * 3 + 3) & ~3u;
    const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(m.size);
    std::string out;
    out.reserve(54 + dataBytes);
    out += "BM";
    Put32(out, 54 + dataBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(m.size));
    Put32(out, static_cast<std::uint32_t>(m.size));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // BI_RGB
    Put32(out, dataBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = m.size - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < m.size; ++x) {
            const char v = m.black[static_cast<std::size_t>(y) * m.size + x] ? 0 : '\xFF';
            out.append(3, v);
        }
        out.append(rowBytes - (out.size() - start), '\0');
    }
    return out;
}

int Usage() {
    std::cerr << "使い方: kirlo-bench-gen blobs|rings|noise|figure SIZE OUT.bmp [SEED]"
                 "（SIZE は 512 から 4096）\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) return Usage();
    const std::string_view kind = argv[1];
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || size < 512 || size > 4096) return Usage();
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
    else return Usage();
    // The background colour is read at pixel (1, 1); keep it white on every kind.
    mask.Set(1, 1, false);

    // Written beside the target and renamed over it, so that a failed write leaves an
    // existing file as it was.
    const std::string bytes = EncodeBitmap(mask);
    const std::string target = argv[3];
    const std::string temp = target + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        std::cerr << "kirlo-bench-gen: 画像を書き込めません: " << target << "\n";
        return 1;
    }
    return 0;
}
