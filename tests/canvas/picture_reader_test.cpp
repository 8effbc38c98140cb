// Decoding bitmap files: one picture in every encoding gives the same pixels, and damaged or
// hostile files are refused with their reason (or decoded without garbage), never crash,
// hang or take unbounded memory. Every file is written by the test into its own folder.
#include "canvas/picture_reader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <iostream>
#include <string>
#include <vector>


#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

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
        {1, 1, 24, false, 0, 0},  {2, 3, 24, false, 0, 0},   {3, 2, 24, true, 0, 0},    {4, 5, 24, false, 7, 0},
        {5, 4, 24, false, 0, 9},  {7, 3, 32, false, 0, 0},   {6, 6, 32, true, 2, 3},    {33, 17, 24, true, 0, 0},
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
    for (const Bytes& stream : {Bytes{'\xFF', '\x01', '\0', '\1'}, Bytes{'\0', '\x02', '\xFF', '\xFF', '\x03', '\x01'}}) {
        Picture got;
        ASSERT_EQ(ReadBytes(folder, Rle8(stream), got), PictureError::None);
        for (Colour c : got.pixels) EXPECT_TRUE(c == kBlack || c == kWhite) << c;
    }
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
