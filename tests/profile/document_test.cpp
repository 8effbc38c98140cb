// The document for many writes: its bytes equal the same writes made one by one, on files of
// every shape, and what it writes reads back.
#include <optional>
#include <random>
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

// Applies the same writes to an in-memory profile::Document and, through profile::WriteKey, to a
// file on disk, and requires equal bytes. Each Shape is one starting file. The parameterized test
// makes two copies of it, loads one into the document, changes the other write by write, and saves
// the document only at the end. The plain tests after it cover a refused write, a copy, a missing
// file and a failed load.
struct Shape {
    std::string name;
    // No value means that no file is created at all, while an empty string makes a file of zero
    // bytes.
    std::optional<std::string> bytes;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

std::vector<Shape> Shapes() {
    return {
        {"Missing", std::nullopt},
        {"Empty", ""},
        {"CrLfWithBlanksAndComments", "; top\r\n[a]\r\nk=1\r\n\r\n; a ends\r\n\r\n[b]\r\nx=2\r\n\r\n"},
        {"LfOnly", "[a]\nk=1\n\n[b]\nx = 2\n"},
        {"CrOnlyNoFinalEnd", "[a]\rk=1\r\r[b]\rx=2"},
        {"Mixed", "[a]\r\n\nk=1\r\r\n[b]\n\rx=2\n"},
        {"ByteOrderMark", "\xEF\xBB\xBF[A]\r\nK=1\r\n"},
        {"Duplicates", "[a]\r\nk=1\r\nk=2\r\n[b]\r\n[A]\r\nk=3\r\nnew=4\r\n"},
        {"BareAndUnclosed", "[a]\r\nk\r\n[b\r\n x \r\n[new\r\n"},
        {"NulAndForeignBytes", "[a]\r\n\0\xFF\xFE\r\nk=\0\r\n[\xC3\x80]\r\n1=\xE9"s},
        {"LongLine", "[a]\r\nbig=" + std::string(100 * 1024, 'z') + "\r\nk=1"},
    };
}

class DocumentVersusWriteKey : public ::testing::TestWithParam<Shape> {};

// Random writes over a few sections and keys of every kind, applied both ways; the two files
// stay equal all along, and each accepted write reads back.
TEST_P(DocumentVersusWriteKey, SameBytesAsOneByOne) {
    const Shape& shape = GetParam();
    TempFolder folder;
    const auto single = folder / "single.ini";
    const auto saved = folder / "saved.ini";
    if (shape.bytes) WriteBytes(single, *shape.bytes);
    if (shape.bytes) WriteBytes(saved, *shape.bytes);

    // "a" and "A" name one section and " b " is trimmed to "b", so later steps often hit entries
    // that earlier ones wrote. Key "[u" with value "v]" is the refused pair, because the line
    // [u=v] would read as a header.
    const std::vector<std::string> sections = {"a", "A", " b ", "new", "NEW2", "x]y", "\xC3\x80", ""};
    const std::vector<std::string> keys = {"k", "K", "x", "1", "2", " k\t", "", "[u", ";c", "new"};
    // A read trims blanks and removes one pair of quotes, so the text read can differ from the
    // text written: " padded " comes back without its outer blanks.
    struct Value {
        std::string written, read;
    };
    const std::vector<Value> values = {
        {"", ""},       {"1", "1"},  {"v", "v"}, {"two words", "two words"}, {" padded ", "padded"},
        {"\"q\"", "q"}, {"v]", "v]"}};

    profile::Document document;
    ASSERT_TRUE(document.Load(saved));
    std::mt19937 random(12345);
    for (int step = 0; step < 250; ++step) {
        const std::string& section = sections[random() % sections.size()];
        const std::string& key = keys[random() % keys.size()];
        const Value& value = values[random() % values.size()];
        SCOPED_TRACE("step " + std::to_string(step) + ": [" + section + "] " + key + "=" + value.written);
        const bool set = document.Set(section, key, value.written);
        ASSERT_EQ(set, profile::WriteKey(section, key, value.written, single));
        if (set) {
            std::string out;
            // The default \x01 is in no value of the table, so a missing entry cannot pass for an
            // empty one, and the capacity of 1048576 cuts none of these values.
            profile::ReadKey(section, key, "\x01", 1 << 20, single, out);
            ASSERT_EQ(out, value.read);
        }
        // Compares at steps 0, 37, 74 and so on up to 222; the comparison after the save covers
        // the remaining steps.
        if (step % 37 == 0) {
            ASSERT_EQ(Escaped(document.Bytes()), Escaped(ReadBytes(single)));
        }
    }
    ASSERT_TRUE(document.Save(saved));
    EXPECT_EQ(Escaped(ReadBytes(saved)), Escaped(ReadBytes(single)));
    EXPECT_EQ(document.Bytes(), ReadBytes(single));
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"saved.ini", "single.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, DocumentVersusWriteKey, ::testing::ValuesIn(Shapes()),
                         [](const auto& info) { return info.param.name; });

TEST(Document, RefusedSetChangesNothing) {
    profile::Document document;
    ASSERT_TRUE(document.Set("a", "k", "1"));
    const std::string before = document.Bytes();
    // If accepted, this value would add a second line that reads as the header of section b.
    EXPECT_FALSE(document.Set("a", "k", "1\r\n[b]"));
    // An entry splits at its first '=', so this would read back as key k with value j=1.
    EXPECT_FALSE(document.Set("a", "k=j", "1"));
    EXPECT_EQ(document.Bytes(), before);
    EXPECT_EQ(before, "[a]\r\nk=1\r\n");
}

TEST(Document, CopiesAreIndependent) {
    profile::Document first;
    ASSERT_TRUE(first.Set("a", "k", "1"));
    profile::Document second = first;
    ASSERT_TRUE(second.Set("a", "k", "2"));
    ASSERT_TRUE(first.Set("a", "j", "3"));
    EXPECT_EQ(first.Bytes(), "[a]\r\nk=1\r\nj=3\r\n");
    EXPECT_EQ(second.Bytes(), "[a]\r\nk=2\r\n");
}

// Loading a missing file gives an empty document and creates nothing; the save creates it.
TEST(Document, MissingFileIsEmpty) {
    TempFolder folder;
    const auto file = folder / "cat.dat";
    profile::Document document;
    ASSERT_TRUE(document.Load(file));
    EXPECT_EQ(document.Bytes(), "");
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(document.Set("para", "num", "0"));
    ASSERT_TRUE(document.Save(file));
    EXPECT_EQ(ReadBytes(file), "[para]\r\nnum=0\r\n");
}

// A document whose file could not be read must not save an empty file over it.
TEST(Document, FailedLoadRefusesWritesAndSaves) {
    TempFolder folder;
    const auto dir = folder / "cat.dat";
    std::filesystem::create_directory(dir);
    WriteBytes(dir / "inside", "x");
    profile::Document document;
    EXPECT_FALSE(document.Load(dir));
    EXPECT_FALSE(document.Set("para", "num", "0"));
    EXPECT_FALSE(document.Save(dir));
    // The refusal belongs to the document and not to the path: nothing stands at other.dat, yet
    // the save fails.
    EXPECT_FALSE(document.Save(folder / "other.dat"));
    EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"cat.dat"});
    EXPECT_EQ(Entries(dir), std::set<std::string>{"inside"});

    // A later successful load makes the document usable again.
    ASSERT_TRUE(document.Load(folder / "other.dat"));
    // other.dat still does not exist, so the load above gave an empty document.
    ASSERT_TRUE(document.Set("para", "num", "0"));
    EXPECT_TRUE(document.Save(folder / "other.dat"));
}

}  // namespace
