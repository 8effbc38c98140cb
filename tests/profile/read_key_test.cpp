// Reading a key as the launcher's platform reads it: line ends, trimming, headers, entries,
// duplicates, case, quotes, the default and the capacity of the buffer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/profile.h"
#include "profile/profile_files.h"
#include "support/fixtures.h"

using namespace std::string_literals;

namespace {

using kirlo::testing::Escaped;
using kirlo::testing::ReadBytes;
using kirlo::testing::TempFolder;
using kirlo::testing::WriteBytes;

// Checks profile::ReadKey against a table in which each row gives a file, the arguments of one
// call and the text that must come out. ReadCases builds the rows, and the parameterized test
// writes the row's file into a fresh folder, reads once, and compares the text, the returned count
// and the untouched file. A separate test covers paths where no file can be read, which the table
// cannot express because its test first writes a file.
struct ReadCase {
    std::string name;
    std::string file;
    std::string section;
    std::string key;
    std::string defaultValue;
    // At most capacity - 1 bytes are delivered, so 4 is the smallest capacity that returns abc
    // whole; zero and negative capacities deliver nothing.
    int capacity;
    std::string delivered;
};

// Escapes keep the line ends, NULs and other unprintable bytes of the file visible in a failure
// message.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name << ": " << Escaped(c.file); }

// 1572864 bytes, which fits whole in the capacity of 2097152 that the LongLine row passes.
const std::string kBig(1536 * 1024, 'q');

// Most rows use the default "d", which tells the outcomes apart: "d" means that no value was
// found, while "" with a large capacity means that an empty value was found. Rows holding NUL
// bytes need the s suffix, since a std::string built from a plain literal ends at the first NUL.
std::vector<ReadCase> ReadCases() {
    // The order of the steps decides several rows. In BareLineHidesLaterEntry the search stops at
    // the first line named k, which has no '=', so the default comes back although k=v follows. In
    // CapacityCutsAfterUnquoting the quotes go first and abc is then cut to ab; cutting first
    // would leave an opening quote and one letter. A default loses its trailing spaces before its
    // quotes, so "d" followed by two spaces gives d, but its leading spaces and its tabs stay,
    // unlike those of a value from the file.
    return {
        // Line ends: any run of CR and LF ends a line.
        {"CrLf", "[a]\r\nk=v\r\n", "a", "k", "d", 256, "v"},
        {"LfOnly", "[a]\nk=v\n", "a", "k", "d", 256, "v"},
        {"CrOnly", "[a]\rk=v\r", "a", "k", "d", 256, "v"},
        {"MixedEnds", "[a]\n\r\n\rx=1\r\r\nk=v\n\r", "a", "k", "d", 256, "v"},
        {"NoFinalLineEnd", "[a]\r\nk=v", "a", "k", "d", 256, "v"},
        // Trimming of lines, names and values, and of the arguments.
        {"TrimmedEverywhere", " \t[ a ]\x1A \r\n\x0B k \t= \x0C v w \x1A\r\n", "a", "k", "d", 256, "v w"},
        {"ArgumentsTrimmed", "[a]\r\nk=v\r\n", " a\t", "\x1A k ", "d", 256, "v"},
        {"ByteOrderMark", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "d", 256, "v"},
        {"ByteOrderMarkOnlyAtStart", "[a]\r\n\xEF\xBB\xBFk=v\r\n", "a", "k", "d", 256, "d"},
        // Headers.
        {"NameUpToLastBracket", "[a]b]\r\nk=v\r\n", "a]b", "k", "d", 256, "v"},
        {"TextAfterHeader", "[a] ; note\r\nk=v\r\n", "a", "k", "d", 256, "v"},
        {"HeaderWithoutBracketIsOrdinary", "[a]\r\n[b\r\nk=v\r\n", "a", "k", "d", 256, "v"},
        {"UnclosedHeaderIsNoSection", "[b\r\nk=v\r\n", "b", "k", "d", 256, "d"},
        {"UnclosedHeaderAsKey", "[a]\r\n[b=1\r\n", "a", "[b", "d", 256, "1"},
        {"LinesBeforeFirstHeader", "k=v\r\n[a]\r\n", "a", "k", "d", 256, "d"},
        {"NoSectionIsNotEmptyName", "k=v\r\n[a]\r\n", "", "k", "d", 256, "d"},
        {"EmptySectionName", "[]\r\nk=v\r\n", "", "k", "d", 256, "v"},
        {"SectionEndsAtNextHeader", "[a]\r\n[b]\r\nk=v\r\n", "a", "k", "d", 256, "d"},
        {"BracketsInValueIsNoHeader", "[a]\r\nk=[x]\r\nj=2\r\n", "a", "j", "d", 256, "2"},
        // Entries.
        {"SplitAtFirstEquals", "[a]\r\nk=v=w\r\n", "a", "k", "d", 256, "v=w"},
        {"BareLineGivesDefault", "[a]\r\nk\r\n", "a", "k", "d", 256, "d"},
        {"BareLineHidesLaterEntry", "[a]\r\nk\r\nk=v\r\n", "a", "k", "d", 256, "d"},
        {"EmptyValueIsNotDefault", "[a]\r\nk=\r\n", "a", "k", "d", 256, ""},
        {"EmptyKeyName", "[a]\r\n = v\r\n", "a", "", "d", 256, "v"},
        {"SemicolonLineIsOrdinary", "[a]\r\n;x=1\r\n", "a", ";x", "d", 256, "1"},
        {"HashLineIsOrdinary", "[a]\r\n#y=2\r\n", "a", "#y", "d", 256, "2"},
        {"SemicolonInValue", "[a]\r\nk=v ; note\r\n", "a", "k", "d", 256, "v ; note"},
        {"NulBytesAreOrdinary", "[a]\r\n\0x\0\r\nk\0=v\0w\r\n"s, "a", "k\0"s, "d", 256, "v\0w"s},
        {"LongLine", "[a]\r\nbig=" + kBig + "\r\nk=v", "a", "big", "d", 2 * 1024 * 1024, kBig},
        {"AfterLongLine", "[a]\r\nbig=" + kBig + "\r\nk=v", "a", "k", "d", 256, "v"},
        // Duplicates and case.
        {"FirstSectionOnly", "[a]\r\nx=1\r\n[a]\r\nk=v\r\n", "a", "k", "d", 256, "d"},
        {"FirstSectionOfAnyCase", "[a]\r\nk=1\r\n[A]\r\nk=2\r\n", "A", "k", "d", 256, "1"},
        {"FirstEntryOnly", "[a]\r\nk=1\r\nK=2\r\n", "a", "k", "d", 256, "1"},
        {"CaseOfAtoZ", "[PaRa]\r\nNuM=3\r\n", "pArA", "nUm", "d", 256, "3"},
        {"OtherBytesNotFolded", "[\xC3\x80]\r\nk=v\r\n", "\xC3\xA0", "k", "d", 256, "d"},
        {"OtherBytesExact", "[\xC3\x80]\r\n\xE9=v\r\n", "\xC3\x80", "\xE9", "d", 256, "v"},
        // Quotes.
        {"DoubleQuotes", "[a]\r\nk= \"v\" \r\n", "a", "k", "d", 256, "v"},
        {"SingleQuotesKeepInnerBlanks", "[a]\r\nk=' v '\r\n", "a", "k", "d", 256, " v "},
        {"UnequalQuotes", "[a]\r\nk=\"v'\r\n", "a", "k", "d", 256, "\"v'"},
        {"LoneQuote", "[a]\r\nk=\"\r\n", "a", "k", "d", 256, "\""},
        {"EmptyQuotes", "[a]\r\nk=\"\"\r\n", "a", "k", "d", 256, ""},
        {"OnePairOnly", "[a]\r\nk=\"\"v\"\"\r\n", "a", "k", "d", 256, "\"v\""},
        // The default.
        {"MissingSection", "[a]\r\nk=v\r\n", "b", "k", "end", 256, "end"},
        {"MissingKey", "[a]\r\nk=v\r\n", "a", "j", "end", 256, "end"},
        {"DefaultTrailingSpaces", "", "a", "k", " d  ", 256, " d"},
        {"DefaultOnlySpacesRemoved", "", "a", "k", "d\t ", 256, "d\t"},
        {"DefaultQuotes", "", "a", "k", "\"d\"  ", 256, "d"},
        // Capacity.
        {"Capacity0", "[a]\r\nk=abc\r\n", "a", "k", "d", 0, ""},
        {"CapacityNegative", "[a]\r\nk=abc\r\n", "a", "k", "d", -5, ""},
        {"Capacity1", "[a]\r\nk=abc\r\n", "a", "k", "d", 1, ""},
        {"Capacity2", "[a]\r\nk=abc\r\n", "a", "k", "d", 2, "a"},
        {"CapacityLength", "[a]\r\nk=abc\r\n", "a", "k", "d", 3, "ab"},
        {"CapacityLengthPlus1", "[a]\r\nk=abc\r\n", "a", "k", "d", 4, "abc"},
        {"CapacityCutsDefault", "", "a", "k", "xyz", 3, "xy"},
        {"CapacityCutsAfterUnquoting", "[a]\r\nk=\"abc\"\r\n", "a", "k", "d", 3, "ab"},
    };
}

class ReadKeyTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadKeyTable, DeliversValueOrDefault) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    const auto file = folder / "test.ini";
    WriteBytes(file, c.file);
    // Text already in the output must be replaced, not kept or added to; this matters most for
    // rows that deliver an empty string.
    std::string out = "left over";
    const int count = profile::ReadKey(c.section, c.key, c.defaultValue, c.capacity, file, out);
    // The first 200 bytes are compared with escapes for a readable message; the full comparison
    // after it catches a difference further on in a long value.
    EXPECT_EQ(Escaped(out.substr(0, 200)), Escaped(c.delivered.substr(0, 200)));
    EXPECT_EQ(out, c.delivered);
    // The count is the length after cutting, not the length of the stored value: Capacity2
    // delivers a from abc and returns 1.
    EXPECT_EQ(count, static_cast<int>(c.delivered.size()));
    EXPECT_EQ(ReadBytes(file), c.file) << "a read changed the file";
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ReadKeyTable, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return info.param.name; });

// Where there is no file to read, the default comes back and nothing is created.
TEST(ReadKey, NoReadableFileGivesDefaultAndCreatesNothing) {
    TempFolder folder;
    // A folder in the file's place exists but cannot be read as a file, which differs from a
    // missing path.
    std::filesystem::create_directory(folder / "dir.ini");
    struct Place {
        const char* what;
        std::filesystem::path file;
    };
    for (const Place& place :
         {Place{"missing file", folder / "none.ini"}, Place{"missing folder", folder / "none" / "x.ini"},
          Place{"a folder", folder / "dir.ini"}}) {
        SCOPED_TRACE(place.what);
        std::string out;
        // The count is 3, the length of "end", so a default is counted like a value from a file.
        EXPECT_EQ(profile::ReadKey("click", "1", "end", 256, place.file, out), 3);
        EXPECT_EQ(out, "end");
    }
    // The listing also shows that the missing folder "none" was not created on the way to x.ini.
    EXPECT_EQ(kirlo::testing::Entries(folder.path()), std::set<std::string>{"dir.ini"});
    EXPECT_TRUE(std::filesystem::is_empty(folder / "dir.ini"));
}

}  // namespace
