// Decoding bitmap files: one picture in every encoding gives the same pixels, and damaged or
// hostile files are refused with their reason (or decoded without garbage), never crash,
// hang or take unbounded memory. Every file is written by the test into its own folder.
#include "canvas/picture_reader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <iostream>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include "canvas/bmp_header.h"
#include "tests/canvas/bmp_writer.h"
#include "tests/canvas/picture_cases.h"
#include "tests/canvas/picture_reader_cases_test.h"
#include "tests/support/fixtures.h"

namespace kirlo {

namespace {

using namespace kirlo::testing;

// Plain rows of 24 and 32 bits, of every padding, bottom-up and top-down, with a gap before
// the pixel data and bytes after it, junk in the padding and in the unused fourth byte, and
// more rows than one read takes: every pixel as Qt's own reader decodes the same file.
TEST(PictureReaderTest, PlainRowsGiveWhatQtDecodes) {
    struct Case {
        int width, height, bits;
        bool topDown;
        int gap;       // bytes between the headers and the pixel data
        int trailing;  // bytes after the pixel data
    };
    const Case cases[] = {
        {1, 1, 24, false, 0, 0},     {2, 3, 24, false, 0, 0},    {3, 2, 24, true, 0, 0},     {4, 5, 24, false, 7, 0},
        {5, 4, 24, false, 0, 9},     {7, 3, 32, false, 0, 0},    {6, 6, 32, true, 2, 3},     {33, 17, 24, true, 0, 0},
        {4000, 50, 24, false, 0, 0}, {3001, 60, 32, true, 5, 1}, {4001, 45, 24, true, 0, 0},
    };
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>((seed >> 16) & 0xFF);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.bits) +
                     " bits" + (c.topDown ? ", top-down" : ""));
        BmpFields f;
        f.width = c.width;
        f.height = c.topDown ? -c.height : c.height;
        f.bits = static_cast<std::uint16_t>(c.bits);
        f.dataOffset = 14 + 40 + c.gap;
        const std::size_t stride = (static_cast<std::size_t>(c.width) * c.bits + 31) / 32 * 4;
        Bytes data;
        for (int i = 0; i < c.gap; ++i) data.push_back(next());
        for (std::size_t i = 0; i < stride * c.height; ++i) data.push_back(next());
        for (int i = 0; i < c.trailing; ++i) data.push_back(next());
        TempFolder folder;
        Picture got;
        ASSERT_EQ(ReadBytes(folder, BuildBmp(f, data), got), PictureError::None);
        ASSERT_EQ(got.width, c.width);
        ASSERT_EQ(got.height, c.height);
        ASSERT_EQ(got.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
        QImageReader reader(QString::fromStdString((folder / "x.bmp").string()), "bmp");
        const QImage qt = reader.read();
        ASSERT_FALSE(qt.isNull());
        ASSERT_EQ(qt.width(), c.width);
        ASSERT_EQ(qt.height(), c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const QRgb q = qt.pixel(x, y);
                wrong += got.At(x, y) != MakeColour(qRed(q), qGreen(q), qBlue(q));
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Qt's decode of the file as colours, each channel of `widths` bits (0: 8 bits; 16-bit and
// bit-field files) widened to the full range as the program widens it: Qt keeps a narrow
// field's bits at the top of the byte. False when Qt cannot read the file.
bool QtColours(const std::filesystem::path& file, const std::array<int, 3>& widths, Picture& out) {
    QImageReader reader(QString::fromStdString(file.string()), "bmp");
    // Qt leaves the pixels a run-length stream never reaches as it finds them: palette
    // entry 0 before it reads.
    QImage image(reader.size(), reader.imageFormat());
    image.fill(0);
    if (!reader.read(&image) || image.isNull()) return false;
    out.width = image.width();
    out.height = image.height();
    out.pixels.clear();
    auto widen = [](int q, int w) {
        return w == 0 || w >= 8 ? q : WidenChannel(static_cast<std::uint32_t>(q) >> (8 - w), w);
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb q = image.pixel(x, y);
            out.pixels.push_back(
                MakeColour(widen(qRed(q), widths[0]), widen(qGreen(q), widths[1]), widen(qBlue(q), widths[2])));
        }
    return true;
}

// A random file of every kind the decoder takes: random sizes, headers, palettes, masks,
// pixels, padding and run-length commands (moves, absolute runs, runs past the row's end,
// streams that stop early). `widths` gets the channel widths of 16-bit and bit-field files.
Bytes RandomFile(std::mt19937& rng, int kind, std::array<int, 3>& widths) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    widths = {0, 0, 0};
    const int bits[] = {1, 4, 8, 16, 24, 32, 4, 8, 16, 32};
    const bool rle = kind == 6 || kind == 7, masked = kind == 8 || kind == 9;
    BmpFields f;
    f.width = 1 + pick(pick(4) == 0 ? 300 : 24);
    f.height = 1 + pick(20);
    f.bits = static_cast<std::uint16_t>(bits[kind]);
    const std::uint32_t headers[] = {40, 108, 124};  // the sizes Qt reads
    f.headerSize = headers[pick(3)];
    if (!rle && pick(3) == 0) f.height = -f.height;
    int colours = 0;
    if (f.bits <= 8) {
        const int most = 1 << f.bits;
        colours = 1 + pick(most);
        for (int i = 0; i < colours; ++i) f.palette.push_back(static_cast<Colour>(rng() & 0xFFFFFF));
        f.colorsUsed = pick(2) == 0 && colours == most ? 0 : static_cast<std::uint32_t>(colours);
    }
    if (rle) f.compression = f.bits == 8 ? 1 : 2;
    if (masked) {
        // Contiguous, disjoint masks, in a random order, fields of 1 to 8 bits (Qt makes a
        // wider field 0; the decoder keeps its top 8 bits: WideFieldsKeepTheirTopBits).
        f.compression = 3;
        int order[3] = {0, 1, 2};
        std::shuffle(order, order + 3, rng);
        int at = pick(3);
        f.masks.assign(3, 0);
        for (int k : order) {
            const int room = f.bits - at;
            const int w = std::min(room - 2 * (k != order[2]), 1 + pick(8));
            if (w <= 0) break;
            f.masks[k] = ((1u << w) - 1) << at;
            widths[k] = w;
            at += w + pick(2);
        }
    } else if (f.bits == 16) {
        widths = {5, 5, 5};
    }
    Bytes data;
    if (rle) {
        // Well-formed commands: runs within the row, moves within the picture. (Qt reads a
        // run past the row's end differently from the stream's own framing.)
        const int height = f.height;
        int x = 0, y = 0;  // y counts rows from the bottom
        const int commands = pick(3 * f.width * height / 4 + 4);
        for (int i = 0; i < commands && y < height; ++i) {
            const int what = pick(20);
            if (x >= f.width || what >= 16) {  // end of line
                data += Bytes("\0\0", 2);
                x = 0;
                ++y;
            } else if (what < 10 || f.width - x < 3) {  // a run
                const int n = 1 + pick(std::min(f.width - x, what == 0 ? 255 : 8));
                data.push_back(static_cast<char>(n));
                const int a = pick(colours), b = pick(colours);
                data.push_back(static_cast<char>(f.bits == 8 ? a : (a << 4 | b)));
                x += n;
            } else if (what < 15) {  // absolute
                const int n = 3 + pick(std::min(f.width - x - 2, what == 10 ? 255 - 2 : 8));
                data.push_back('\0');
                data.push_back(static_cast<char>(n));
                const int bytes = f.bits == 8 ? n : (n + 1) / 2;
                for (int k = 0; k < bytes + (bytes & 1); ++k)
                    data.push_back(
                        static_cast<char>(f.bits == 8 ? pick(colours) : (pick(colours) << 4 | pick(colours))));
                x += n;
            } else if (x < f.width - 1) {  // a move
                const int dx = pick(std::min(4, f.width - 1 - x)), dy = pick(std::min(2, height - y));
                data += Bytes("\0\2", 2);
                data.push_back(static_cast<char>(dx));
                data.push_back(static_cast<char>(dy));
                x += dx;
                y += dy;
            }
        }
        if (pick(2)) data += Bytes("\0\1", 2);
        if (data.empty()) data = Bytes("\0\1", 2);
        return BuildBmp(f, data);
    }
    const int height = f.height < 0 ? -f.height : f.height;
    const std::size_t stride = (static_cast<std::size_t>(f.width) * f.bits + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < stride; ++i) {
            const std::size_t bit = i * 8;
            if (f.bits <= 8 && bit < static_cast<std::size_t>(f.width) * f.bits) {
                int byte = 0;
                for (int k = 0; k < 8 / f.bits; ++k) byte = byte << f.bits | pick(colours);
                data.push_back(static_cast<char>(byte));
            } else {
                data.push_back(static_cast<char>(rng()));
            }
        }
    return BuildBmp(f, data);
}

// The decoder against Qt's reader, picture for picture: random files of every kind, the
// shared encodings and the editor-written files Qt reads.
TEST(PictureReaderTest, GivesWhatQtDecodes) {
    TempFolder folder;
    std::mt19937 rng(20270103);
    int compared = 0;
    for (int round = 0; round < 600; ++round) {
        const int kind = round % 10;
        std::array<int, 3> widths{};
        const Bytes file = RandomFile(rng, kind, widths);
        SCOPED_TRACE("round " + std::to_string(round) + ", kind " + std::to_string(kind));
        Picture got, qt;
        const PictureError e = ReadBytes(folder, file, got);
        ASSERT_TRUE(e == PictureError::None || e == PictureError::Damaged) << e;
        if (e != PictureError::None) continue;  // an index past the palette; Qt makes up a colour
        ASSERT_TRUE(QtColours(folder / "x.bmp", widths, qt));
        ExpectSamePicture(got, qt);
        ExpectSameCanvas(folder, e, got);
        if (::testing::Test::HasFailure()) {
            WriteFile("/tmp/read-fail.bmp", file);
            return;
        }
        ++compared;
    }
    EXPECT_GT(compared, 500);
    for (const EncodingCase& c : EncodingCases())
        for (const Picture& picture : {Figure(), Rich()}) {
            if (c.encoding == Encoding::Pal1 || c.encoding == Encoding::Rgb16 || c.encoding == Encoding::Bitfields16)
                continue;
            SCOPED_TRACE(Name(c.encoding));
            Picture got, qt;
            ASSERT_EQ(ReadBytes(folder, EncodeBmp(picture, c.encoding), got), PictureError::None);
            ASSERT_TRUE(QtColours(folder / "x.bmp", {0, 0, 0}, qt));
            ExpectSamePicture(got, qt);
        }
    for (const EditorCase& c : EditorCases()) {
        SCOPED_TRACE(c.name);
        Picture got, qt;
        if (ReadBytes(folder, c.bytes(), got) != PictureError::None) continue;
        if (!QtColours(folder / "x.bmp", {0, 0, 0}, qt)) continue;  // Qt does not take every header size
        // Qt loses the last pixels of a file that ends inside the last row's padding.
        if (c.name.starts_with("Ends")) continue;
        ExpectSamePicture(got, qt);
    }
}

// A picture whose pixels do not fit in the memory left is not called too large (its size is
// fine): the allocation's failure goes on to the caller, which reports that memory ran out.
TEST(PictureReaderTest, MemoryRunningOutWhileDecodingIsNotABadFile) {
    TempFolder folder;
    BmpFields f;
    f.width = 8192;
    f.height = 1024;  // 24 MiB of rows, 32 MiB of colours
    const std::size_t stride = 8192 * 3;
    WriteFile(folder / "x.bmp", BuildBmp(f, Bytes(stride * f.height, '\x40')));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for a few MiB more than the process holds now, not for the picture.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0) _exit(2);
        const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8u << 20);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        Picture got;
        try {
            ReadPicture(folder / "x.bmp", got);
        } catch (const std::bad_alloc&) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PictureReaderTest, SixteenBitChannelsSpanTheFullRange) {
    // 5 bits: 16 of 31 is 132 of 255; 6 bits (the green of 5-6-5): 32 of 63 is 130.
    TempFolder folder;
    const struct {
        Encoding encoding;
        std::uint16_t value;
        Colour expected;
    } cases[] = {
        {Encoding::Rgb16, 16 << 10 | 16 << 5 | 16, MakeColour(132, 132, 132)},
        {Encoding::Rgb16, 31 << 10 | 1 << 5, MakeColour(255, 8, 0)},
        {Encoding::Bitfields16, 16 << 11 | 32 << 5 | 31, MakeColour(132, 130, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        BmpFields f;
        f.width = 1;
        f.height = 1;
        f.bits = 16;
        if (c.encoding == Encoding::Bitfields16) {
            f.compression = 3;
            f.masks = {0xF800, 0x07E0, 0x001F};
        }
        Bytes data;
        Put16(data, c.value);
        Put16(data, 0);
        Picture got;
        ASSERT_EQ(ReadBytes(folder, BuildBmp(f, data), got), PictureError::None);
        EXPECT_EQ(got.pixels.at(0), c.expected);
    }
}

// A run-length stream that stops before the last rows leaves them in palette colour 0; no
// pixel can hold what the memory held before.
TEST(PictureReaderTest, RunLengthStreamThatStopsEarlyLeavesTheFirstPaletteColour) {
    TempFolder folder;
    BmpFields f;
    f.width = 6;
    f.height = 4;
    f.bits = 8;
    f.compression = 1;
    f.palette = {MakeColour(10, 20, 30), kBlack, kRed};
    f.colorsUsed = 3;
    const Bytes stream = {'\x06', '\x02', '\0', '\0', '\x03', '\x01'};  // bottom row red, three black
    Picture got;
    ASSERT_EQ(ReadBytes(folder, BuildBmp(f, stream), got), PictureError::None);
    EXPECT_EQ(got.At(0, 3), kRed);
    EXPECT_EQ(got.At(5, 3), kRed);
    EXPECT_EQ(got.At(0, 2), kBlack);
    EXPECT_EQ(got.At(2, 2), kBlack);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 2}, {5, 2}, {0, 1}, {5, 0}})
        EXPECT_EQ(got.At(x, y), MakeColour(10, 20, 30));
}

TEST(PictureReaderTest, OverrunningRunLengthStreamsGiveOnlyPaletteColours) {
    // What Qt makes of runs past the row end is its own affair; nothing outside the palette
    // may come out of it.
    TempFolder folder;
    for (const Bytes& stream :
         {Bytes{'\xFF', '\x01', '\0', '\1'}, Bytes{'\0', '\x02', '\xFF', '\xFF', '\x03', '\x01'}}) {
        Picture got;
        ASSERT_EQ(ReadBytes(folder, Rle8(stream), got), PictureError::None);
        for (Colour c : got.pixels) EXPECT_TRUE(c == kBlack || c == kWhite) << c;
    }
}

TEST(PictureReaderTest, WideFieldsKeepTheirTopBits) {
    TempFolder folder;
    BmpFields f = Small(32, 2, 1);
    f.compression = 3;
    f.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};  // 10 bits each
    Bytes data;
    Put32(data, 0x3FFu << 20 | 0x200u << 10 | 0x0FFu);
    Put32(data, 0x004u << 20 | 0x3FCu << 10 | 0x001u);
    Picture got;
    ASSERT_EQ(ReadBytes(folder, BuildBmp(f, data), got), PictureError::None);
    EXPECT_EQ(got.pixels, (std::vector<Colour>{MakeColour(255, 128, 63), MakeColour(1, 255, 0)}));
}

TEST(PictureReaderTest, OneMissingMaskGivesThatChannelZero) {
    TempFolder folder;
    BmpFields f = Small(32, 1, 1);
    f.compression = 3;
    f.masks = {0xFF0000, 0xFF00, 0};
    Bytes data;
    Put32(data, 0xFFFFFFFF);
    Picture got;
    ASSERT_EQ(ReadBytes(folder, BuildBmp(f, data), got), PictureError::None);
    EXPECT_EQ(got.pixels.at(0), MakeColour(255, 255, 0));
}

TEST(PictureReaderTest, FoldersAndMissingFilesAreMissing) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "x.bmp");
    Picture got;
    EXPECT_EQ(ReadPicture(folder / "x.bmp", got), PictureError::Missing);
    EXPECT_EQ(ReadPicture(folder / "gone.bmp", got), PictureError::Missing);
    EXPECT_EQ(ReadPicture(folder / "no folder" / "x.bmp", got), PictureError::Missing);
}

TEST(PictureReaderTest, UnreadableFileIsUnreadable) {
    // Read by an unprivileged user: root would open the file whatever its permissions.
    TempFolder folder;
    WriteFile(folder / "x.bmp", Valid24());
    std::filesystem::permissions(folder / "x.bmp", std::filesystem::perms::none);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        Picture got;
        _exit(ReadPicture(folder / "x.bmp", got) == PictureError::Unreadable && got.pixels.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Qt's own allocation limit can be lowered from the environment; the decoder does not depend
// on it. Run in a fresh copy of this program, so that the variable is there before Qt looks.
TEST(PictureReaderTest, DecodesWhateverQtAllocationLimitTheEnvironmentSets) {
    if (std::getenv("QT_IMAGEIO_MAXALLOC") != nullptr) {
        TempFolder folder;
        const Picture picture = Plain(1200, 1000, kRed);  // 4.6 MiB decoded
        Picture got;
        ASSERT_EQ(ReadBytes(folder, EncodeBmp(picture, Encoding::Rgb24), got), PictureError::None);
        ExpectSamePicture(got, picture);
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_IMAGEIO_MAXALLOC", "1", 1);
        execl("/proc/self/exe", "picture-tests",
              "--gtest_filter=PictureReaderTest.DecodesWhateverQtAllocationLimitTheEnvironmentSets", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Peak memory of a child process that reads the files, in kilobytes.
long PeakKilobytes(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

TEST(PictureReaderTest, HostileFilesTakeBoundedMemory) {
    TempFolder folder;
    std::vector<std::filesystem::path> files;
    for (const HostileCase& c : HostileCases()) {
        if (c.name == "RleLargestPictureWithAlmostNoData") continue;  // measured below
        files.push_back(folder / (c.name + ".bmp"));
        WriteFile(files.back(), c.bytes());
    }
    const long hostile = PeakKilobytes([&] {
        for (const auto& f : files) {
            Picture p;
            ReadPicture(f, p);
        }
    });
    ASSERT_GT(hostile, 0);
    std::cout << "peak memory over " << files.size() << " hostile files: " << hostile / 1024 << " MiB\n";
    EXPECT_LT(hostile, 64 * 1024);

    // The largest picture there is, from a file of a few bytes: the decoded image and the
    // picture, and nothing besides.
    const auto big = folder / "big.bmp";
    WriteFile(big, Rle8({'\0', '\1'}, 8192, 8192));
    const long largest = PeakKilobytes([&] {
        Picture p;
        if (ReadPicture(big, p) != PictureError::None) _exit(1);
    });
    ASSERT_GT(largest, 0);
    std::cout << "peak memory for an 8192 x 8192 picture: " << largest / 1024 << " MiB\n";
    EXPECT_LT(largest, 400 * 1024);
}

}  // namespace
}  // namespace kirlo
