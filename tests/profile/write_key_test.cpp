// Writing one key: edits in place, placement of new keys and sections, refused writes, and the
// mascot file built key by key from nothing. Every byte a write does not address stays.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/profile.h"
#include "profile/profile_files.h"
#include "support/fixtures.h"

using namespace std::string_literals;

namespace {

using kirlo::testing::Entries;
using kirlo::testing::Escaped;
using kirlo::testing::ReadBytes;
using kirlo::testing::TempFolder;
using kirlo::testing::WriteBytes;

// One row of the table: the file's bytes, the three arguments of the write, and the whole file
// expected afterwards. `after` is spelled out in full, so a row also proves that the bytes around
// the change survive.
struct WriteCase {
    std::string name;
    // An empty string here is a different case from no value: the file then exists with zero
    // bytes, as in EmptyFile beside NewFile.
    std::optional<std::string> before;  // no file at all when empty
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failing row, so it has to
// stay in the same namespace as WriteCase.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name << ": " << (c.before ? Escaped(*c.before) : "(no file)");
}

// 1,228,800 bytes, used both as a line the write must carry over unchanged and as a value it must
// replace.
const std::string kBig(1200 * 1024, 'w');

// Inserted lines end in CR LF whatever the file uses, while existing line ends stay:
// NewKeyMixedLineEnds puts "k=v\r\n" right after "x=1\r", since the "\r\n" that follows is a blank
// line of its own. A final 0x1A counts as blank for a new key, which goes before it, but a new
// section goes after it. Rows with NUL bytes need the `s` suffix, or the string would end at the
// first NUL. A hex escape takes in every hex digit after it, so split the literal if the next
// character is one.
std::vector<WriteCase> WriteCases() {
    return {
        // A missing file or section.
        {"NewFile", std::nullopt, "para", "num", "2", "[para]\r\nnum=2\r\n"},
        {"EmptyFile", "", "para", "num", "2", "[para]\r\nnum=2\r\n"},
        {"NewSectionAfterLineEnd", "[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"NewSectionNoFinalLineEnd", "[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"NewSectionAfterBlankLines", "[a]\r\nx=1\r\n\r\n", "b", "k", "v", "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        {"NewSectionCrOnlyFile", "[a]\rx=1\r", "b", "k", "v", "[a]\rx=1\r[b]\r\nk=v\r\n"},
        {"NewSectionAfterEofMark", "[a]\r\nx=1\r\n\x1A", "b", "k", "v", "[a]\r\nx=1\r\n\x1A\r\n[b]\r\nk=v\r\n"},
        {"NewSectionNamesTrimmed", "", " b\t", " k ", "v", "[b]\r\nk=v\r\n"},
        {"NoSectionLinesUntouched", "k=1\r\n", "a", "k", "v", "k=1\r\n[a]\r\nk=v\r\n"},
        {"UnclosedHeaderIsNoSection", "[b\r\nk=1\r\n", "b", "k", "v", "[b\r\nk=1\r\n[b]\r\nk=v\r\n"},
        {"OtherBytesNotFolded", "[\xC3\x80]\r\nk=1\r\n", "\xC3\xA0", "k", "2",
         "[\xC3\x80]\r\nk=1\r\n[\xC3\xA0]\r\nk=2\r\n"},
        // Replacing a value where it stands.
        {"ReplaceKeepsRest", "; c\r\n[a]\r\n  k = old ; x \r\nz=1\r\n", "a", "k", "new",
         "; c\r\n[a]\r\n  k =new\r\nz=1\r\n"},
        {"ReplaceInLfFile", "[a]\nk=1\nz=2\n", "a", "k", "9", "[a]\nk=9\nz=2\n"},
        {"ReplaceInCrFile", "[a]\rk=1\rz=2", "a", "k", "9", "[a]\rk=9\rz=2"},
        {"ReplaceLastLineNoLineEnd", "[a]\r\nk=1", "a", "k", "9", "[a]\r\nk=9"},
        {"ReplaceAnyCase", "[A]\r\nK=1\r\n", "a", "k", "9", "[A]\r\nK=9\r\n"},
        {"ReplaceAfterFirstEquals", "[a]\r\nk=1=2\r\n", "a", "k", "9", "[a]\r\nk=9\r\n"},
        {"ReplaceWithEmptyValue", "[a]\r\nk=old\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
        {"ReplaceFirstOfDuplicateKeys", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "9", "[a]\r\nk=9\r\nk=2\r\n"},
        {"ReplaceKeepsByteOrderMark", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "a", "k", "9", "\xEF\xBB\xBF[a]\r\nk=9\r\n"},
        {"ReplaceKeepsNulBytes", "[a]\r\n\0junk\0\r\nk=1\0\r\n"s, "a", "k", "9", "[a]\r\n\0junk\0\r\nk=9\r\n"s},
        {"ReplaceBesideLongLine", "[a]\r\nbig=" + kBig + "\r\nk=1\r\n", "a", "k", "9",
         "[a]\r\nbig=" + kBig + "\r\nk=9\r\n"},
        {"ReplaceLongValue", "[a]\r\nbig=" + kBig + "\r\nk=1\r\n", "a", "big", "s", "[a]\r\nbig=s\r\nk=1\r\n"},
        {"UnclosedHeaderLineIsEntry", "[a]\r\n[b=1\r\n", "a", "[b", "2", "[a]\r\n[b=2\r\n"},
        {"ValueBytesAsGiven", "[a]\r\nk=1\r\n", "a", "k", " \"q\" ; x\xE9\t", "[a]\r\nk= \"q\" ; x\xE9\t\r\n"},
        // A bare line gets '=' and the value.
        {"BareLine", "[a]\r\nk\r\nz=1", "a", "k", "v", "[a]\r\nk=v\r\nz=1"},
        {"BareLineWithBlanks", "[a]\r\n k \r\n", "a", "k", "v", "[a]\r\n k =v\r\n"},
        // A new key goes after the section's last non-blank line.
        {"NewKeyBeforeBlankLines", "[a]\r\nx=1\r\n\r\n  \r\n[b]\r\ny=2\r\n", "a", "k", "v",
         "[a]\r\nx=1\r\nk=v\r\n\r\n  \r\n[b]\r\ny=2\r\n"},
        {"NewKeyAfterComment", "[a]\r\nx=1\r\n; end of a\r\n\r\n[b]\r\n", "a", "k", "v",
         "[a]\r\nx=1\r\n; end of a\r\nk=v\r\n\r\n[b]\r\n"},
        {"NewKeyAfterHeader", "[a]\r\n[b]\r\n", "a", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
        {"NewKeyAfterHeaderAtEnd", "[a]", "a", "k", "v", "[a]\r\nk=v\r\n"},
        {"NewKeyNoFinalLineEnd", "[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
        {"NewKeyInLfFile", "[a]\nx=1\n\n[b]\n", "a", "k", "v", "[a]\nx=1\nk=v\r\n\n[b]\n"},
        {"NewKeyMixedLineEnds", "[a]\n\r\nx=1\r\r\n[b]\n", "a", "k", "v", "[a]\n\r\nx=1\rk=v\r\n\r\n[b]\n"},
        {"NewKeyBeforeEofMark", "[a]\r\nx=1\r\n\x1A", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n\x1A"},
        {"NewKeyEmptyValue", "[a]\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
        {"NewKeyIntoFirstOfDuplicateSections", "[a]\r\nx=1\r\n[b]\r\n[A]\r\nk=old\r\n", "a", "k", "v",
         "[a]\r\nx=1\r\nk=v\r\n[b]\r\n[A]\r\nk=old\r\n"},
        {"NewKeyUnclosedHeaderInSection", "[a]\r\n[b\r\nk=1\r\n", "a", "j", "v", "[a]\r\n[b\r\nk=1\r\nj=v\r\n"},
    };
}

class WriteKeyTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteKeyTable, ChangesOnlyTheAddressedBytes) {
    const WriteCase& c = GetParam();
    TempFolder folder;
    const auto file = folder / "test.ini";
    // Skipped for the row without a file, where WriteKey has to create it.
    if (c.before) WriteBytes(file, *c.before);
    ASSERT_TRUE(profile::WriteKey(c.section, c.key, c.value, file));
    const std::string after = ReadBytes(file);
    // Compares a short, escaped start first, so that most failures are readable. The full
    // comparison below is still needed: in ReplaceBesideLongLine the changed "k=9" lies more than
    // a million bytes past this prefix.
    EXPECT_EQ(Escaped(after.substr(0, 300)), Escaped(c.after.substr(0, 300)));
    EXPECT_EQ(after, c.after);
    // The folder is new for each row, so any other name here is something the write left behind.
    EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"test.ini"});
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Rules, WriteKeyTable, ::testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return info.param.name; });

// Writes that would inject lines, or turn an entry into a section header, are refused and
// leave the file (or its absence) as it was.
TEST(WriteKey, RefusesInjections) {
    struct Refused {
        const char* what;
        std::string section, key, value;
    };
    // The last row is harmless in each part, but together they would form the line "[x=y]", which
    // reads as a header. The table above shows that a key starting with "[" is accepted when
    // nothing closes the bracket: "[b" with "2". Likewise "k=x" with "v" would give "k=x=v", which
    // reads back as key "k".
    const std::vector<Refused> refused = {
        {"CR LF in section", "a\r\nb", "k", "v"},
        {"LF in section", "a\nb", "k", "v"},
        {"CR in key", "a", "k\r", "v"},
        {"LF in key", "a", "\nk", "v"},
        {"equals in key", "a", "k=x", "v"},
        {"CR LF in value", "a", "k", "v\r\n[x]"},
        {"CR in value", "a", "k", "v\rw"},
        {"header as key", "a", "[x]", "v"},
        {"header by key and value", "a", "[x", "y]"},
    };
    // Holds both "k=1" and a bare "[x" line, so the bad values and the split header are aimed at
    // entries that already exist, where the write would be an edit in place.
    const std::string before = "[a]\r\nk=1\r\n[x\r\n";
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        TempFolder folder;
        const auto file = folder / "test.ini";
        WriteBytes(file, before);
        EXPECT_FALSE(profile::WriteKey(r.section, r.key, r.value, file));
        EXPECT_EQ(ReadBytes(file), before);
        // The same write against an absent file takes the creating path; refusal must come before
        // anything is created.
        const auto missing = folder / "new.ini";
        EXPECT_FALSE(profile::WriteKey(r.section, r.key, r.value, missing));
        EXPECT_FALSE(std::filesystem::exists(missing));
        EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"test.ini"});
    }
}

// The mascot file of one black rectangle, written one key at a time in the order the save
// writes it, then the action box; then made again from a single region.
TEST(WriteKey, BuildsMascotFileKeyByKey) {
    TempFolder folder;
    const auto file = folder / "cat.dat";
    // Returns nothing because ASSERT_TRUE needs a void function. A failure leaves only this
    // lambda, and the test goes on to the next write.
    auto write = [&](const char* section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(profile::WriteKey(section, key, value, file)) << section << " " << key;
    };
    // Stores the count of numbers, not of points, under key k of [para], then the numbers in [rgn
    // k] with keys from 1. Eight numbers for region 0 give "0=8" and the keys 1 to 8.
    auto writeRegion = [&](int k, const std::vector<int>& xy) {
        write("para", std::to_string(k), std::to_string(xy.size()));
        for (std::size_t i = 0; i < xy.size(); ++i) {
            write(("rgn" + std::to_string(k)).c_str(), std::to_string(i + 1), std::to_string(xy[i]));
        }
    };
    write("para", "num", "2");
    writeRegion(0, {10, 22, 14, 23, 14, 20, 10, 20});
    // By now [rgn0] follows [para], so "1=6" must be inserted in the middle of the file, at the
    // end of [para], and not appended.
    writeRegion(1, {10, 22, 12, 23, 12, 22});
    const std::vector<std::pair<std::string, std::string>> box = {{"1", "182"}, {"2", "234"}, {"3", "45"}, {"4", "45"}};
    for (const auto& [key, value] : box) write("Click", key, value);
    const std::string made =
        "[para]\r\nnum=2\r\n0=8\r\n1=6\r\n"
        "[rgn0]\r\n1=10\r\n2=22\r\n3=14\r\n4=23\r\n5=14\r\n6=20\r\n7=10\r\n8=20\r\n"
        "[rgn1]\r\n1=10\r\n2=22\r\n3=12\r\n4=23\r\n5=12\r\n6=22\r\n"
        "[Click]\r\n1=182\r\n2=234\r\n3=45\r\n4=45\r\n";
    EXPECT_EQ(Escaped(ReadBytes(file)), Escaped(made));

    std::string out;
    // Section names match in any case. The result 3 is the length of "234", but the fallback "end"
    // is just as long, so the text itself is checked too.
    EXPECT_EQ(profile::ReadKey("click", "2", "end", 256, file, out), 3);
    EXPECT_EQ(out, "234");

    // Writing keys removes nothing: "1=6", [rgn1] and [Click] remain although num is now 1. Region
    // 0 again has eight numbers, so each of its old lines is overwritten where it stands and the
    // order of the file does not change.
    write("para", "num", "1");
    writeRegion(0, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::string remade =
        "[para]\r\nnum=1\r\n0=8\r\n1=6\r\n"
        "[rgn0]\r\n1=1\r\n2=2\r\n3=3\r\n4=4\r\n5=5\r\n6=6\r\n7=7\r\n8=8\r\n"
        "[rgn1]\r\n1=10\r\n2=22\r\n3=12\r\n4=23\r\n5=12\r\n6=22\r\n"
        "[Click]\r\n1=182\r\n2=234\r\n3=45\r\n4=45\r\n";
    EXPECT_EQ(Escaped(ReadBytes(file)), Escaped(remade));
}

}  // namespace
