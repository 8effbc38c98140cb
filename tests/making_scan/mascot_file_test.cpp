// The mascot file: its bytes for a new and a re-made mascot, the name rule, the question
// before writing, and saves the file system refuses.
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "profile/file_io.h"
#include "profile/profile.h"
#include "tests/making_scan/scan_session.h"
#include "tests/support/program_copy.h"

namespace kirlo::testing {
namespace {

// The picture of the example: one black rectangle x = 10 ... 13, y = 20 ... 22 on white.
Picture Rectangle() { return Place({"####", "####", "####"}, 10, 20, 20, 26); }
// A one-pixel-wide bar x = 10, y = 20 ... 23, whose polygon covers it whole: one region.
Picture Bar() { return Place({"#", "#", "#", "#"}, 10, 20, 20, 26); }

// The example's mascot file, with the action box 0 stored.
const std::vector<std::string> kCatLines = {
    "[para]", "num=2", "0=8",  "1=6",  "[rgn0]", "1=10", "2=22", "3=14",    "4=23",  "5=14",  "6=20", "7=10", "8=20",
    "[rgn1]", "1=10",  "2=22", "3=12", "4=23",   "5=12", "6=22", "[Click]", "1=182", "2=234", "3=45", "4=45",
};

std::vector<std::string> WithoutClick(std::vector<std::string> lines) {
    lines.resize(lines.size() - 5);
    return lines;
}

// The same save made one key at a time, the way the file has always been written.
void WriteKeyByKey(const RgnMake& w, const std::filesystem::path& file) {
    profile::WriteKey("para", "num", std::to_string(w.rgnCount), file);
    for (int k = 1; k <= w.rgnCount; ++k) {
        const auto entry = w.regions.Entry(k);
        profile::WriteKey("para", std::to_string(k - 1), std::to_string(2 * entry.size()), file);
        const std::string section = "rgn" + std::to_string(k - 1);
        for (std::size_t j = 0; j < entry.size(); ++j) {
            profile::WriteKey(section, std::to_string(2 * j + 1), std::to_string(entry[j].x), file);
            profile::WriteKey(section, std::to_string(2 * j + 2), std::to_string(entry[j].y), file);
        }
    }
}

TEST(SaveMascotFile, WritesTheRegionsOfANewMascot) {
    ScanSession s;
    s.Check("cat.bmp", Rectangle(), {vbYes, vbYes, vbYes, vbYes});

    EXPECT_EQ(ReadBytes(s.folder / "cat.dat"), CrLf(WithoutClick(kCatLines)));
    EXPECT_EQ(s.w.Text2, "cat.dat");
    EXPECT_EQ(s.w.datPath, (s.folder / "cat.dat").string());
    EXPECT_EQ(s.w.ctl.Label5, "Finish");
    ASSERT_GE(s.host.boxes.size(), 2u);
    const auto& question = s.host.boxes[s.host.boxes.size() - 2];
    EXPECT_EQ(question.prompt, kNewFileQuestion);
    EXPECT_EQ(question.style, vbYesNo);
    EXPECT_EQ(question.title, "Save File");
    const auto& notice = s.host.boxes.back();
    EXPECT_EQ(notice.prompt, kSavedNotice);
    EXPECT_EQ(notice.style, vbOKOnly + vbInformation);
    EXPECT_EQ(notice.title, "Save File");
    EXPECT_EQ(s.host.ScreenPointer(), vbDefault);

    // The same bytes as writing key by key.
    WriteKeyByKey(s.w, s.folder / "keys.dat");
    EXPECT_EQ(ReadBytes(s.folder / "keys.dat"), ReadBytes(s.folder / "cat.dat"));
}

TEST(SaveMascotFile, ReMakingKeepsStaleKeysAndTheActionBoxes) {
    ScanSession s;
    std::vector<std::string> old = kCatLines;
    old.insert(old.begin() + 13, "9=77");  // a key above the counts in rgn0
    WriteBytes(s.folder / "cat.dat", CrLf(old));
    WriteBytes(s.folder / "keys.dat", CrLf(old));

    s.Check("cat.bmp", Bar(), {vbYes, vbYes, vbYes, vbYes});
    ASSERT_EQ(s.w.rgnCount, 1);
    EXPECT_EQ(s.host.boxes[s.host.boxes.size() - 2].prompt, kOverwriteQuestion);
    EXPECT_EQ(ReadBytes(s.folder / "cat.dat"),
              CrLf({"[para]", "num=1", "0=8",  "1=6",     "[rgn0]", "1=10",   "2=23", "3=11", "4=24",
                    "5=11",   "6=20",  "7=10", "8=20",    "9=77",   "[rgn1]", "1=10", "2=22", "3=12",
                    "4=23",   "5=12",  "6=22", "[Click]", "1=182",  "2=234",  "3=45", "4=45"}));
    WriteKeyByKey(s.w, s.folder / "keys.dat");
    EXPECT_EQ(ReadBytes(s.folder / "keys.dat"), ReadBytes(s.folder / "cat.dat"));
}

TEST(SaveMascotFile, NoAtTheOverwriteQuestionLeavesTheFileAlone) {
    ScanSession s;
    // An older file with LF line ends and text the writer would never produce.
    const std::string old = "; mine\n[Click]\n1=182\n[para]\nnum=7\n";
    WriteBytes(s.folder / "cat.dat", old);
    s.Check("cat.bmp", Rectangle(), {vbYes, vbYes, vbYes, vbNo});

    EXPECT_EQ(s.host.boxes.back().prompt, kOverwriteQuestion);
    EXPECT_EQ(ReadBytes(s.folder / "cat.dat"), old);
    EXPECT_EQ(s.w.Text2, "cat.dat");
    EXPECT_EQ(s.w.datPath, (s.folder / "cat.dat").string());
    EXPECT_EQ(s.w.ctl.Label5, "All Pattern finish (2)");
}

// Keys count on past 9 in the order they are written, and coordinates left of or above the
// picture keep their sign.
TEST(SaveMascotFile, WritesKeysInNumericOrderAndNegativeCoordinates) {
    ScanSession s;
    s.w.bmpPath = "dot.bmp";
    s.w.rgnCount = 2;
    s.w.regions = {{}, {{0, 0}, {1, 1}, {1, 0}, {-1, 0}, {-1, 1}}, {{3, -2}}};
    s.host.answers = {vbYes};
    SaveMascotFile(s.w);
    EXPECT_EQ(ReadBytes(s.folder / "dot.dat"),
              CrLf({"[para]", "num=2", "0=10", "1=2", "[rgn0]", "1=0", "2=0", "3=1", "4=1", "5=1", "6=0", "7=-1", "8=0",
                    "9=-1", "10=1", "[rgn1]", "1=3", "2=-2"}));
    WriteKeyByKey(s.w, s.folder / "keys.dat");
    EXPECT_EQ(ReadBytes(s.folder / "keys.dat"), ReadBytes(s.folder / "dot.dat"));
}

// Region lists as vertex lists, region 1 first.
using RegionVertices = std::vector<std::vector<std::pair<int, int>>>;

void SetRegions(RgnMake& w, const RegionVertices& regions) {
    EmptyRegionList(w);
    for (const auto& vertices : regions) {
        const std::size_t k = w.regions.Entries();
        w.regions.Resize(k + 1);
        for (const auto& [x, y] : vertices) w.regions.Append(k, x, y);
    }
    w.rgnCount = static_cast<std::int32_t>(regions.size());
}

// The save against the same keys written one by one, over older files of every shape the
// writer must keep, and Region lists longer, shorter and otherwise different from the
// file's: every pair must give the same bytes.
TEST(SaveMascotFile, EverySaveEqualsTheKeysWrittenOneByOne) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> files = {
        {"new file", std::nullopt},
        {"empty file", ""},
        {"example with boxes", CrLf(kCatLines)},
        {"other sections only", "; mine\r\n[Click]\r\n1=182\r\n2=234\r\n\r\n[extra]\r\nk=v\r\n"},
        {"LF mascot with more regions",
         "[para]\nnum=4\n0=4\n1=2\n2=2\n3=6\n[rgn0]\n1=1\n2=1\n3=2\n4=2\n[rgn1]\n1=5\n2=5\n"
         "[rgn2]\n1=7\n2=7\n[rgn3]\n1=9\n2=9\n3=9\n4=9\n5=9\n6=9\n[Click]\n1=3\n"},
        {"CR only without a final line end", "[para]\rnum=1\r0=2\r[rgn0]\r1=4\r2=4"},
        {"header last without a line end", "[Click]\r\n1=1\r\n[rgn1]"},
        {"case, spaces and byte order mark",
         "\xEF\xBB\xBF[ PARA ]\r\n NUM = 9 \r\n0\r\n[RGN0]\r\n 2 =old\r\n1=a=b\r\n\r\n; note\r\n\r\n"},
        {"duplicates and near names",
         "[rgn0]\r\n1=5\r\n1=6\r\n01=7\r\n+2=8\r\n[rgn00]\r\n1=9\r\n[para]\r\nnum=3\r\n[rgn0]\r\n3=1\r\n"
         "[para]\r\n0=12\r\n"},
        {"blank lines between sections", "[para]\r\nnum=2\r\n\r\n\r\n[rgn0]\r\n1=1\r\n\t\r\n[rgn1]\r\n\r\n"},
        {"sections out of order", "[rgn2]\r\n1=0\r\n[rgn0]\r\n7=7\r\n[para]\r\n2=4\r\n"},
    };
    const std::vector<std::pair<const char*, RegionVertices>> lists = {
        {"no region", {}},
        {"one region", {{{10, 22}, {14, 23}, {14, 20}, {10, 20}}}},
        {"two regions", {{{10, 22}, {14, 23}, {14, 20}, {10, 20}}, {{10, 22}, {12, 23}, {12, 22}}}},
        {"five regions, one without vertices",
         {{{0, 0}, {-1, 3}},
          {},
          {{8192, 8192}, {0, 8193}, {5, 5}},
          {{1, 2}},
          {{3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}}},
        {"coordinates at every count of digits",
         {{{0, 9}, {10, 99}, {100, 999}, {1000, 9999}, {10000, 99999}, {123456, 2147483647}},
          {{-1, -9}, {-10, -99}, {-100, -999}, {-1000, -9999}, {-10000, -2147483647 - 1}}}},
        {"a long outline", {[] {
             std::vector<std::pair<int, int>> v;
             for (int j = 0; j < 120; ++j) v.emplace_back(j % 37, 3 * j);
             return v;
         }()}},
    };
    for (const auto& [fileName, bytes] : files) {
        for (const auto& [listName, regions] : lists) {
            SCOPED_TRACE(std::string(fileName) + ", " + listName);
            ScanSession s;
            s.w.bmpPath = "cat.bmp";
            SetRegions(s.w, regions);
            if (bytes) {
                WriteBytes(s.folder / "cat.dat", *bytes);
                WriteBytes(s.folder / "keys.dat", *bytes);
            }
            s.host.answers = {vbYes};
            SaveMascotFile(s.w);
            ASSERT_EQ(s.host.boxes.back().prompt, kSavedNotice);
            WriteKeyByKey(s.w, s.folder / "keys.dat");
            ASSERT_EQ(ReadBytes(s.folder / "cat.dat"), ReadBytes(s.folder / "keys.dat"));
        }
    }
}

// Outlines long enough that a section's lines run over many 64-byte stretches of the file,
// with coordinates of one to five digits and signs.
RegionVertices LongOutlines(int first, int second, int shift) {
    RegionVertices regions(2);
    for (int j = 0; j < first; ++j) regions[0].emplace_back((j * 37 + shift) % 2000 - 50, (j * j + shift) % 12000);
    for (int j = 0; j < second; ++j) regions[1].emplace_back(j + shift, -j * 311);
    return regions;
}

std::string Replaced(std::string text, std::string_view from, std::string_view to, int every = 1) {
    int seen = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        if (++seen % every == 0) {
            text.replace(at, from.size(), to);
            at += to.size();
        } else {
            at += from.size();
        }
    }
    return text;
}

std::string ReplacedOnce(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A save over a mascot file in the writer's own form, and over the same file changed in the
// ways a hand or another program changes it: every save must give the bytes of the keys
// written one by one over that file.
TEST(SaveMascotFile, SavesOverItsOwnFileAndEditedCopiesEqualTheKeysWrittenOneByOne) {
    std::string own;
    {
        ScanSession s;
        s.w.bmpPath = "cat.bmp";
        SetRegions(s.w, LongOutlines(30, 7, 0));
        s.host.answers = {vbYes};
        SaveMascotFile(s.w);
        own = ReadBytes(s.folder / "cat.dat");
    }
    ASSERT_GT(own.size(), 300u);
    const std::string longValue(90, '7');
    const std::vector<std::pair<const char*, std::string>> files = {
        {"as written", own},
        {"LF", Replaced(own, "\r\n", "\n")},
        {"CR only", Replaced(own, "\r\n", "\r")},
        {"every seventh line end LF", Replaced(own, "\r\n", "\n", 7)},
        {"every fifth line end CR", Replaced(own, "\r\n", "\r", 5)},
        {"sections in other case", Replaced(Replaced(own, "[rgn", "[RGN"), "[para]", "[Para]")},
        {"a key twice", ReplacedOnce(own, "\r\n3=", "\r\n3=7\r\n3=")},
        {"a key written again later", ReplacedOnce(own, "[rgn1]", "5=55\r\n[rgn1]")},
        {"a key ahead of its place", ReplacedOnce(own, "[rgn0]\r\n", "[rgn0]\r\n5=1\r\n")},
        {"blanks around a name", ReplacedOnce(own, "\r\n4=", "\r\n 4 =")},
        {"a tab before '='", ReplacedOnce(own, "\r\n12=", "\r\n12\t=")},
        {"a leading zero", ReplacedOnce(own, "\r\n6=", "\r\n06=")},
        {"a name without '='", ReplacedOnce(own, "\r\n7=", "\r\n7\r\n7=")},
        {"a long comment line", ReplacedOnce(own, "\r\n9=", "\r\n; " + longValue + longValue + "\r\n9=")},
        {"a long old value", ReplacedOnce(own, "\r\n8=", "\r\n8=" + longValue)},
        {"a blank line inside a section", ReplacedOnce(own, "\r\n10=", "\r\n\r\n10=")},
        {"keys out of order", ReplacedOnce(ReplacedOnce(own, "\r\n15=", "\r\n15x="), "\r\n16=", "\r\n15=")},
        {"boxes between the sections", ReplacedOnce(own, "[rgn1]", "[Click]\r\n1=3\r\n2=4\r\n[rgn1]")},
        {"a section twice", own + "[rgn0]\r\n1=5\r\n"},
        {"without the final line end", own.substr(0, own.size() - 2)},
        {"cut inside the last line", own.substr(0, own.size() - 4)},
        {"byte order mark", "\xEF\xBB\xBF" + own},
        {"a key past the outline", ReplacedOnce(own, "[rgn1]", "61=1\r\n62=2\r\n[rgn1]")},
        {"a count past the regions", ReplacedOnce(own, "[rgn0]", "2=8\r\n[rgn0]")},
    };
    const std::vector<std::pair<const char*, RegionVertices>> lists = {
        {"the same outlines", LongOutlines(30, 7, 0)},
        {"other coordinates", LongOutlines(30, 7, 999)},
        {"longer and shorter", LongOutlines(45, 2, 3)},
        {"one region", {LongOutlines(12, 0, 5)[0]}},
        {"three regions",
         [] {
             RegionVertices regions = LongOutlines(30, 7, 1);
             regions.push_back({{1, 2}, {3, 4}});
             return regions;
         }()},
    };
    // The save over the file against the same keys written one by one over a copy of it.
    auto saveOver = [](const std::string& bytes, const RegionVertices& regions) {
        ScanSession s;
        s.w.bmpPath = "cat.bmp";
        SetRegions(s.w, regions);
        WriteBytes(s.folder / "cat.dat", bytes);
        WriteBytes(s.folder / "keys.dat", bytes);
        s.host.answers = {vbYes};
        SaveMascotFile(s.w);
        ASSERT_EQ(s.host.boxes.back().prompt, kSavedNotice);
        WriteKeyByKey(s.w, s.folder / "keys.dat");
        ASSERT_EQ(ReadBytes(s.folder / "cat.dat"), ReadBytes(s.folder / "keys.dat"));
    };
    for (const auto& [fileName, bytes] : files) {
        for (const auto& [listName, regions] : lists) {
            SCOPED_TRACE(std::string(fileName) + ", " + listName);
            saveOver(bytes, regions);
        }
    }
    // The older file read in pieces of a few bytes: pieces that end inside a name, a value, a
    // header, between CR and LF, and lines longer than a piece.
    struct Restore {
        std::size_t block = profile::file_io::SetReadBlock(1);
        ~Restore() { profile::file_io::SetReadBlock(block); }
    } restore;
    for (const std::size_t block : {2, 65}) {
        profile::file_io::SetReadBlock(block);
        for (const auto& [fileName, bytes] : files) {
            const auto& [listName, regions] = lists[2];
            SCOPED_TRACE(std::string(fileName) + ", " + listName + ", pieces of " + std::to_string(block) + " bytes");
            saveOver(bytes, regions);
        }
    }
}

// A Region list of `regions` outlines of five vertices each, as a noisy picture leaves it:
// about 12 bytes per vertex in the file.
void ManyRegions(RgnMake& w, int regions) {
    EmptyRegionList(w);
    for (int k = 1; k <= regions; ++k) {
        w.regions.Resize(static_cast<std::size_t>(k) + 1);
        const int x = (k * 37) % 4096, y = (k * 101) % 4096;
        const std::int32_t xy[10] = {x, y, x, y + 1, x + 1, y + 1, x + 1, y, x, y};
        w.regions.Append(static_cast<std::size_t>(k), xy, 5);
    }
    w.rgnCount = regions;
}

// A save of more than 50 MB shows its progress in percent while it writes, under the
// hourglass, then the texts it sets as always; a short save shows none.
TEST(SaveMascotFile, ALongSaveShowsItsProgress) {
    ScanSession s;
    s.w.bmpPath = "noise.bmp";
    ManyRegions(s.w, 900000);
    std::vector<int> pointers;
    s.host.onRefresh = [&] { pointers.push_back(s.host.ScreenPointer()); };
    s.host.answers = {vbYes};
    SaveMascotFile(s.w);

    EXPECT_GT(std::filesystem::file_size(s.folder / "noise.dat"), 50'000'000u);
    const auto& shown = s.host.statusAtRefresh;
    ASSERT_GE(shown.size(), 10u);
    int last = -1;
    for (const std::string& text : shown) {
        ASSERT_TRUE(text.starts_with("Saving ----") && text.ends_with("%")) << text;
        const int percent = std::stoi(text.substr(11));
        EXPECT_GT(percent, last) << text;
        last = percent;
    }
    EXPECT_EQ(shown.back(), "Saving ----100%");
    for (const int pointer : pointers) EXPECT_EQ(pointer, vbHourglass);
    EXPECT_EQ(s.w.ctl.Label5, "Finish");
    EXPECT_EQ(s.host.boxes.back().prompt, kSavedNotice);
    EXPECT_EQ(s.host.ScreenPointer(), vbDefault);

    // Saved again over that file, with one region fewer: the same progress, up to 100%.
    s.host.statusAtRefresh.clear();
    s.w.rgnCount -= 1;
    s.host.answers = {vbYes};
    SaveMascotFile(s.w);
    EXPECT_EQ(s.host.boxes[s.host.boxes.size() - 2].prompt, kOverwriteQuestion);
    EXPECT_TRUE(ReadBytes(s.folder / "noise.dat").starts_with("[para]\r\nnum=899999\r\n"));
    ASSERT_GE(shown.size(), 10u);
    last = -1;
    for (const std::string& text : shown) {
        ASSERT_TRUE(text.starts_with("Saving ----") && text.ends_with("%")) << text;
        const int percent = std::stoi(text.substr(11));
        EXPECT_GT(percent, last) << text;
        last = percent;
    }
    EXPECT_EQ(shown.back(), "Saving ----100%");
    EXPECT_EQ(s.w.ctl.Label5, "Finish");
    EXPECT_EQ(s.host.boxes.back().prompt, kSavedNotice);

    ScanSession small;
    small.w.bmpPath = "dots.bmp";
    ManyRegions(small.w, 1000);
    small.host.answers = {vbYes};
    SaveMascotFile(small.w);
    EXPECT_TRUE(small.host.statusAtRefresh.empty());
    EXPECT_EQ(small.w.ctl.Label5, "Finish");
}

// Memory that runs out while the bytes are written (here at the third repaint of the
// progress) ends the save with the error: the older file stays, no temporary file is left.
TEST(SaveMascotFile, RunningOutOfMemoryWhileWritingLeavesTheFile) {
    ScanSession s;
    s.w.bmpPath = "noise.bmp";
    const std::string old = CrLf(kCatLines);
    WriteBytes(s.folder / "noise.dat", old);
    ManyRegions(s.w, 900000);
    int refreshes = 0;
    s.host.onRefresh = [&] {
        if (++refreshes == 3) throw std::bad_alloc();
    };
    s.host.answers = {vbYes};
    SaveMascotFile(s.w);

    EXPECT_EQ(ReadBytes(s.folder / "noise.dat"), old);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(s.folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"noise.dat"});
    ASSERT_EQ(s.host.boxes.size(), 2u);
    EXPECT_EQ(s.host.boxes.back().prompt, kOutOfMemoryMessage);
    EXPECT_EQ(s.host.boxes.back().title, "Error");
    EXPECT_EQ(s.host.boxes.back().style, vbOKOnly + vbInformation);
    EXPECT_EQ(s.w.rgnCount, 0);
    EXPECT_EQ(s.w.regions.Entries(), 1u);
    EXPECT_NE(s.w.ctl.Label5, "Finish");
    EXPECT_EQ(s.host.ScreenPointer(), vbDefault);
}

struct NameCase {
    const char* picture;
    const char* mascot;
};

class MascotFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MascotFileName, IsThePictureNameUpToItsFirstDotAndDat) {
    ScanSession s;
    s.w.bmpPath = GetParam().picture;
    s.host.answers = {vbYes};
    SaveMascotFile(s.w);  // an empty Region list
    EXPECT_EQ(s.w.Text2, GetParam().mascot);
    EXPECT_EQ(s.w.datPath, (s.folder / GetParam().mascot).string());
    EXPECT_EQ(ReadBytes(s.folder / GetParam().mascot), CrLf({"[para]", "num=0"}));
    EXPECT_EQ(s.host.boxes.front().prompt, kNewFileQuestion);
}

INSTANTIATE_TEST_SUITE_P(Names, MascotFileName,
                         ::testing::Values(NameCase{"cat.bmp", "cat.dat"}, NameCase{"my.cat.bmp", "my.dat"},
                                           NameCase{".x.bmp", ".dat"}, NameCase{"CAT.BMP", "CAT.dat"},
                                           NameCase{"noext", "dat"}));

// The error shown instead of the completion notice.
void ExpectRefused(const ScanSession& s) {
    ASSERT_FALSE(s.host.boxes.empty());
    const auto& box = s.host.boxes.back();
    EXPECT_NE(box.prompt, kSavedNotice);
    EXPECT_NE(box.prompt.find("cat.dat"), std::string::npos) << box.prompt;
    EXPECT_EQ(box.style, vbOKOnly + vbInformation);
    EXPECT_EQ(box.title, "Save File");
    for (const auto& b : s.host.boxes) EXPECT_NE(b.prompt, kSavedNotice);
    EXPECT_NE(s.w.ctl.Label5, "Finish");
    EXPECT_EQ(s.host.ScreenPointer(), vbDefault);
}

TEST(SaveMascotFile, AFolderInThePlaceOfTheFileIsReported) {
    ScanSession s;
    std::filesystem::create_directory(s.folder / "cat.dat");
    WriteBytes(s.folder / "cat.dat" / "inside.txt", "kept");
    s.Check("cat.bmp", Rectangle(), {vbYes, vbYes, vbYes, vbYes});
    ExpectRefused(s);
    EXPECT_TRUE(std::filesystem::is_directory(s.folder / "cat.dat"));
    EXPECT_EQ(ReadBytes(s.folder / "cat.dat" / "inside.txt"), "kept");
}

constexpr const char* kChildFolder = "KIRLO_SCAN_READ_ONLY_FOLDER";

// The save into a read-only cat.dat, in `folder`; the file must be refused and kept.
void SaveIntoReadOnlyFile(const std::filesystem::path& folder) {
    ScanSession s;
    s.w.programFolder = folder;
    s.Check("cat.bmp", Rectangle(), {vbYes, vbYes, vbYes, vbYes});
    EXPECT_EQ(s.host.boxes[s.host.boxes.size() - 2].prompt, kOverwriteQuestion);
    ExpectRefused(s);
}

TEST(SaveMascotFile, AReadOnlyFileIsReportedAndKept) {
    if (const char* child = std::getenv(kChildFolder)) {
        // This run is the unprivileged one started below.
        SaveIntoReadOnlyFile(child);
        return;
    }
    TempFolder folder;
    const std::string old = CrLf(kCatLines);
    WriteBytes(folder / "cat.dat", old);
    ::chmod((folder / "cat.dat").c_str(), 0444);

    if (::geteuid() != 0) {
        SaveIntoReadOnlyFile(folder.path());
    } else {
        // Root writes any file: the save runs again as an unprivileged user.
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not available";
        ::chmod(folder.path().c_str(), 0777);
        // A copy of this program, which the user can reach wherever the build lies.
        const ProgramCopy copy;
        ASSERT_TRUE(copy.Made());
        const std::string command = "cd '" + copy.Folder().string() +
                                    "' && /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + "env " +
                                    kChildFolder + "='" + folder.path().string() + "' '" + copy.Program().string() +
                                    "' --gtest_filter=SaveMascotFile.AReadOnlyFileIsReportedAndKept >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)
            GTEST_SKIP() << "cannot run as an unprivileged user here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged save was not refused as it should be";
    }
    EXPECT_EQ(ReadBytes(folder / "cat.dat"), old);
}

}  // namespace
}  // namespace kirlo::testing
