// The INI layer against a second, deliberately plain model of the same reading and writing
// rules: the file as a list of lines that keep their own line-end bytes, searched from the top
// on every call. Thousands of seeded writes over files of many shapes must give the same bytes
// from the document, from WriteKey on a real file and from the model; a sample of reads must
// deliver the same text and count as the model's reader.
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "profile/batch.h"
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

// ---------------------------------------------------------------------------------------------
// The model. Written for obviousness, not speed: every call splits the whole text again.
namespace model {

bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x09 && u <= 0x0D) || u == 0x1A || u == 0x20;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char FoldAtoZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAtoZ(a[i]) != FoldAtoZ(b[i])) return false;
    }
    return true;
}

bool Contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\r", "\n", or "" for a last line without one
};

// One line per line end: CR LF, a lone CR or a lone LF each end one line.
std::vector<Line> Split(const std::string& bytes) {
    std::vector<Line> lines;
    Line current;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            current.end = "\r\n";
            ++i;
        } else if (c == '\r' || c == '\n') {
            current.end = std::string(1, c);
        } else {
            current.text += c;
            continue;
        }
        lines.push_back(current);
        current = Line{};
    }
    if (!current.text.empty()) lines.push_back(current);
    return lines;
}

std::string Join(const std::vector<Line>& lines) {
    std::string bytes;
    for (const Line& line : lines) bytes += line.text + line.end;
    return bytes;
}

// The line as the reader sees it: the byte order mark skipped on the first line, then trimmed.
std::string_view Content(const std::vector<Line>& lines, std::size_t i) {
    std::string_view text = lines[i].text;
    if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return Trim(text);
}

bool IsHeader(std::string_view content) { return !content.empty() && content.front() == '[' && Contains(content, ']'); }

std::string_view HeaderName(std::string_view content) { return Trim(content.substr(1, content.rfind(']') - 1)); }

// The entry's name: the text before the first '=', or the whole line when there is none.
std::string_view EntryName(std::string_view content) { return Trim(content.substr(0, content.find('='))); }

// The first header of the section's name, and the index after its last line.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::vector<Line>& lines,
                                                               std::string_view section) {
    for (std::size_t h = 0; h < lines.size(); ++h) {
        const auto content = Content(lines, h);
        if (!IsHeader(content) || !SameName(HeaderName(content), section)) continue;
        std::size_t end = h + 1;
        while (end < lines.size() && !IsHeader(Content(lines, end))) ++end;
        return std::make_pair(h, end);
    }
    return std::nullopt;
}

// The first entry of the key's name between the header and the section's end. Blank lines are
// no entries.
std::optional<std::size_t> FindEntry(const std::vector<Line>& lines, std::size_t header, std::size_t end,
                                     std::string_view key) {
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto content = Content(lines, i);
        if (!content.empty() && SameName(EntryName(content), key)) return i;
    }
    return std::nullopt;
}

bool Write(std::string& bytes, std::string_view section, std::string_view key, std::string_view value) {
    for (std::string_view s : {section, key, value}) {
        if (Contains(s, '\r') || Contains(s, '\n')) return false;
    }
    if (Contains(key, '=')) return false;
    const std::string_view s = Trim(section);
    const std::string_view k = Trim(key);
    if (!k.empty() && k.front() == '[' && (Contains(key, ']') || Contains(value, ']'))) return false;

    std::vector<Line> lines = Split(bytes);
    const auto found = FindSection(lines, s);
    if (!found) {
        if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n') bytes += "\r\n";
        bytes += "[" + std::string(s) + "]\r\n" + std::string(k) + "=" + std::string(value) + "\r\n";
        return true;
    }
    const auto [header, end] = *found;
    if (const auto entry = FindEntry(lines, header, end, k)) {
        std::string& text = lines[*entry].text;
        const auto eq = text.find('=');
        if (eq == std::string::npos) {
            text += "=" + std::string(value);
        } else {
            text = text.substr(0, eq + 1) + std::string(value);
        }
    } else {
        std::size_t last = header;
        for (std::size_t i = header + 1; i < end; ++i) {
            if (!Content(lines, i).empty()) last = i;
        }
        if (lines[last].end.empty()) lines[last].end = "\r\n";
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                     Line{std::string(k) + "=" + std::string(value), "\r\n"});
    }
    bytes = Join(lines);
    return true;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// The delivered text; its size is the count returned.
std::string Read(const std::optional<std::string>& bytes, std::string_view section, std::string_view key,
                 std::string_view defaultValue, int capacity) {
    std::string_view d = defaultValue;
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    std::string value(Unquote(d));
    if (bytes) {
        const std::vector<Line> lines = Split(*bytes);
        if (const auto found = FindSection(lines, Trim(section))) {
            if (const auto entry = FindEntry(lines, found->first, found->second, Trim(key))) {
                const auto content = Content(lines, *entry);
                const auto eq = content.find('=');
                if (eq != std::string_view::npos) value = Unquote(Trim(content.substr(eq + 1)));
            }
        }
    }
    if (capacity <= 0) return "";
    if (value.size() > static_cast<std::size_t>(capacity - 1)) value.resize(capacity - 1);
    return value;
}

}  // namespace model

// ---------------------------------------------------------------------------------------------
// The model itself on a few hand-checked cases, so that an agreement below means something.
TEST(ReferenceModel, FollowsTheRulesOnHandCheckedCases) {
    struct Case {
        std::string before, section, key, value;
        bool accepted;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"", "a", "k", "v", true, "[a]\r\nk=v\r\n"},
        {"[a]\rx=1", "b", "k", "v", true, "[a]\rx=1\r\n[b]\r\nk=v\r\n"},
        {"[a]\n\r\nx=1\r\r\n[b]\n", "a", "k", "v", true, "[a]\n\r\nx=1\rk=v\r\n\r\n[b]\n"},
        {"[a]\r\n  K = old \r\n", " A ", "k", "n", true, "[a]\r\n  K =n\r\n"},
        {"[a]\r\n k \r\n", "a", "k", "v", true, "[a]\r\n k =v\r\n"},
        {"[a]", "a", "k", "", true, "[a]\r\nk=\r\n"},
        {"[a]\r\nx=1\r\n\x1A", "a", "k", "v", true, "[a]\r\nx=1\r\nk=v\r\n\x1A"},
        {"[a]\r\n", "a", "[k", "]", false, "[a]\r\n"},
        {"[a]\r\n", "a", "k=", "v", false, "[a]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Escaped(c.before) + " <- [" + c.section + "] " + c.key + "=" + c.value);
        std::string bytes = c.before;
        EXPECT_EQ(model::Write(bytes, c.section, c.key, c.value), c.accepted);
        EXPECT_EQ(Escaped(bytes), Escaped(c.after));
    }
    EXPECT_EQ(model::Read("\xEF\xBB\xBF[a]\r\nk= ' v ' \r\n"s, "a", "K", "d", 256), " v ");
    EXPECT_EQ(model::Read("[a]\r\nk\r\nk=1\r\n"s, "a", "k", "'d'  ", 256), "d");
    EXPECT_EQ(model::Read(std::nullopt, "a", "k", "xyz", 3), "xy");
}

// ---------------------------------------------------------------------------------------------
// Seeded writes and reads over files of many shapes.

struct Start {
    const char* name;
    std::optional<std::string> bytes;  // no file at all when empty
};

std::vector<Start> Starts() {
    return {
        {"missing file", std::nullopt},
        {"empty file", ""},
        {"CR LF mascot file", "[para]\r\nnum=2\r\n0=8\r\n[rgn0]\r\n1=10\r\n2=22\r\n[Click]\r\n1=182\r\n"},
        {"LF with blank lines", "[a]\nk=1\n\n\n[b]\nj=2\n\n"},
        {"CR only, no final line end", "[a]\rk=1\r[B]\rx=2"},
        {"mixed line ends", "[a]\n\r\nx=1\r\r\n[b]\nk=2\r\n\n\r"},
        {"byte order mark", "\xEF\xBB\xBF[a]\r\nk=1\r\n; comment\r\n\r\n[b]\r\n"},
        {"comments and bare lines", "; top\r\nk=0\r\n[a]\r\n; k=5\r\nbare\r\n#h=1\r\n  k  =  spaced  \r\n\r\n"},
        {"duplicates and case", "[a]\r\nk=1\r\nK=2\r\n[b]\r\n[A]\r\nk=3\r\nnew=4\r\n[a]\r\nx=9\r\n"},
        {"unclosed headers", "[b\r\nk=1\r\n[a]\r\n[n=1\r\n[b\r\nj=2\r\n"},
        {"NUL bytes", "[a]\r\n\0junk\0\r\nk=1\0\r\n\0\r\n[b]\0\r\nx=\0y\r\n"s},
        {"end-of-file mark", "[a]\r\nk=1\r\n\x1A"},
        {"foreign bytes and spaced headers",
         "  [ a ] tail\r\n\xC3\x80=1\r\n[\xC3\x80]\r\nk=\xE9\r\n\t\r\n \x0B\r\n   "},
        {"header only", "[a]"},
        {"blank lines only", "  \r\n\r\n\t"},
        {"byte order mark only", "\xEF\xBB\xBF"},
    };
}

const std::vector<std::string> kSections = {
    "a",   "A",   " a\t", "b",  "B", "para",     "PARA",     "rgn0", "Click",    "click",
    "new", "x]y", "q]",   "[b", "",  "\xC3\xA0", "\xC3\x80", "n",    "sec tion",
};
const std::vector<std::string> kBadSections = {"a\r\nb", "c\n", "\ra"};
const std::vector<std::string> kKeys = {
    "k",  "K",   " k ", "x",    "j",    "num", "1",    "0",        ";x",    "; k",    "#h",  "[b",
    "[n", "[z]", "h",   "bare", "BARE", "new", "\xE9", "\xC3\x80", "\x1Ak", "spaced", "k k", "",
};
const std::vector<std::string> kBadKeys = {"k=x", "=", "a\r", "\nb", "[k]", "[b]x"};
const std::vector<std::string> kValues = {
    "",    "1", "v",  "22", " sp ", "\"q\"", "'s'",      "a=b",
    "; c", "]", "[x", "x]", "\x1A", "\t",    "\xE9\xFF", "0123456789abcdefghijklmnopqrstuvwxyz",
};
const std::vector<std::string> kBadValues = {"v\r\nw", "\r", "\n", "x\r[b]"};
const std::vector<std::string> kDefaults = {"", "d", "end", " 'q' ", "\"x\"  ", "\"", "d  ", "long default"};
const std::vector<int> kCapacities = {0, 1, 2, 3, 5, 256};

struct Counts {
    int writes = 0, refused = 0, realFileWrites = 0, reads = 0;
};

template <typename T>
const T& Pick(std::mt19937& rng, const std::vector<T>& pool) {
    return pool[rng() % pool.size()];
}

TEST(ReferenceModel, SeededWritesAndReadsAgreeWithTheModel) {
    constexpr int kWritesPerStart = 250;
    Counts counts;
    const auto starts = Starts();
    for (std::size_t s = 0; s < starts.size(); ++s) {
        const Start& start = starts[s];
        SCOPED_TRACE(std::string("start: ") + start.name);
        std::mt19937 rng(20240 + static_cast<std::uint32_t>(s));
        TempFolder folder;
        const auto docFile = folder / "doc.ini";
        if (start.bytes) WriteBytes(docFile, *start.bytes);

        profile::Document doc;
        ASSERT_TRUE(doc.Load(docFile));
        std::optional<std::string> expected = start.bytes;
        ASSERT_EQ(doc.Bytes(), expected.value_or(""));

        for (int w = 0; w < kWritesPerStart; ++w) {
            // Now and then one argument is one that must be refused.
            const std::string& section = Pick(rng, rng() % 25 == 0 ? kBadSections : kSections);
            const std::string& key = Pick(rng, rng() % 25 == 0 ? kBadKeys : kKeys);
            const std::string& value = Pick(rng, rng() % 25 == 0 ? kBadValues : kValues);
            const std::string before = expected.value_or("");
            SCOPED_TRACE("write " + std::to_string(w) + ": [" + Escaped(section) + "] " + Escaped(key) + " = " +
                         Escaped(value) + " onto " + Escaped(before));

            std::string after = before;
            const bool accepted = model::Write(after, section, key, value);
            ++counts.writes;
            if (!accepted) ++counts.refused;

            ASSERT_EQ(doc.Set(section, key, value), accepted);
            ASSERT_EQ(Escaped(doc.Bytes()), Escaped(after));

            // A sample of the same writes through WriteKey on a real file holding the bytes
            // before the write.
            if (rng() % 6 == 0) {
                ++counts.realFileWrites;
                const auto file = folder / ("one-" + std::to_string(w) + ".ini");
                if (expected) WriteBytes(file, before);
                ASSERT_EQ(profile::WriteKey(section, key, value, file), accepted);
                if (accepted || expected) {
                    ASSERT_EQ(Escaped(ReadBytes(file)), Escaped(after));
                } else {
                    ASSERT_FALSE(std::filesystem::exists(file));
                }
                std::filesystem::remove(file);
            }
            if (accepted) expected = after;

            // A sample of reads of the bytes as they now are.
            if (rng() % 3 == 0) {
                ++counts.reads;
                const std::string& rs = Pick(rng, kSections);
                const std::string& rk = Pick(rng, rng() % 10 == 0 ? kBadKeys : kKeys);
                const std::string& rd = Pick(rng, kDefaults);
                const int capacity = Pick(rng, kCapacities);
                SCOPED_TRACE("read [" + Escaped(rs) + "] " + Escaped(rk) + " default " + Escaped(rd) + " capacity " +
                             std::to_string(capacity));
                const auto file = folder / "read.ini";
                if (expected) WriteBytes(file, *expected);
                std::string out = "left over";
                const int count = profile::ReadKey(rs, rk, rd, capacity, file, out);
                const std::string want = model::Read(expected, rs, rk, rd, capacity);
                ASSERT_EQ(Escaped(out), Escaped(want));
                ASSERT_EQ(count, static_cast<int>(want.size()));
                if (expected) {
                    ASSERT_EQ(ReadBytes(file), *expected) << "a read changed the file";
                } else {
                    ASSERT_FALSE(std::filesystem::exists(file)) << "a read created the file";
                }
                std::filesystem::remove(file);
            }
        }

        // The document's save holds the same bytes as the model after all the writes.
        ASSERT_TRUE(doc.Save(docFile));
        EXPECT_EQ(Escaped(ReadBytes(docFile)), Escaped(expected.value_or("")));
    }
    std::cout << "[ model    ] " << counts.writes << " writes (" << counts.refused << " refused), "
              << counts.realFileWrites << " of them also through WriteKey, " << counts.reads << " reads\n";
}

// ---------------------------------------------------------------------------------------------
// Batches saved at once against the same writes made one by one by the model.

// A batch held as plain lists: sections with their keys and values, in order.
class ListBatch final : public profile::Batch {
public:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<Section> sections;

    std::size_t Sections() const override { return sections.size(); }
    void SectionName(std::size_t s, std::string& name) const override { name += sections[s].name; }
    std::size_t FindSection(std::string_view name) const override {
        for (std::size_t s = 0; s < sections.size(); ++s)
            if (model::SameName(sections[s].name, name)) return s;
        return kNone;
    }
    std::size_t Keys(std::size_t s) const override { return sections[s].keys.size(); }
    std::size_t FindKey(std::size_t s, std::string_view name) const override {
        for (std::size_t i = 0; i < sections[s].keys.size(); ++i)
            if (model::SameName(sections[s].keys[i].first, name)) return i;
        return kNone;
    }
    void PutValue(std::size_t s, std::size_t i, profile::file_io::Output& out) const override {
        out.Put(sections[s].keys[i].second);
    }
    void PutLines(std::size_t s, std::size_t first, std::size_t last, profile::file_io::Output& out) const override {
        for (std::size_t i = first; i < last; ++i) {
            out.Put(sections[s].keys[i].first);
            out.Put("=");
            out.Put(sections[s].keys[i].second);
            out.Put("\r\n");
        }
    }
};

// Names that the writer takes as they are (trimmed, no line end; keys without '=' or a
// leading '['), a few that differ only in case.
const std::vector<std::string> kBatchSections = {"a",   "A",  "b",  "para", "PARA",     "rgn0", "Click",   "new",
                                                 "x]y", "q]", "[b", "",     "\xC3\x80", "n",    "sec tion"};
const std::vector<std::string> kBatchKeys = {"k",  "K", "x",    "j",    "num", "1",    "0",      ";x",  "; k",
                                             "#h", "h", "bare", "BARE", "new", "\xE9", "spaced", "k k", ""};

TEST(ReferenceModel, BatchesSavedAtOnceAgreeWithOneByOneWrites) {
    const auto starts = Starts();
    int batches = 0, writes = 0;
    for (std::size_t st = 0; st < starts.size(); ++st) {
        const Start& start = starts[st];
        SCOPED_TRACE(std::string("start: ") + start.name);
        std::mt19937 rng(7700 + static_cast<std::uint32_t>(st));
        TempFolder folder;
        for (int round = 0; round < 60; ++round) {
            // Distinct sections (without regard to case), each with distinct keys; now and
            // then a section without keys, which is never written.
            ListBatch batch;
            const int sectionCount = 1 + static_cast<int>(rng() % 5);
            for (int t = 0; t < 4 * sectionCount && static_cast<int>(batch.sections.size()) < sectionCount; ++t) {
                const std::string& name = Pick(rng, kBatchSections);
                if (batch.FindSection(name) != profile::Batch::kNone) continue;
                ListBatch::Section section{name, {}};
                const int keyCount = rng() % 7 == 0 ? 0 : 1 + static_cast<int>(rng() % 6);
                for (int u = 0; u < 4 * keyCount && static_cast<int>(section.keys.size()) < keyCount; ++u) {
                    const std::string& key = Pick(rng, kBatchKeys);
                    bool taken = false;
                    for (const auto& kv : section.keys) taken = taken || model::SameName(kv.first, key);
                    if (!taken) section.keys.emplace_back(key, Pick(rng, kValues));
                }
                batch.sections.push_back(std::move(section));
            }
            // The model's writes, with the sections interleaved at random: each section is
            // begun in its order and its keys keep theirs.
            std::string expected = start.bytes.value_or("");
            std::vector<std::size_t> next(batch.sections.size(), 0);
            std::size_t begun = 0;
            for (;;) {
                std::vector<std::size_t> open;
                for (std::size_t s = 0; s < begun; ++s)
                    if (next[s] < batch.sections[s].keys.size()) open.push_back(s);
                while (begun < batch.sections.size() && batch.sections[begun].keys.empty()) ++begun;
                if (begun < batch.sections.size()) open.push_back(begun);
                if (open.empty()) break;
                const std::size_t s = open[rng() % open.size()];
                if (s == begun) ++begun;
                const auto& [key, value] = batch.sections[s].keys[next[s]++];
                ASSERT_TRUE(model::Write(expected, batch.sections[s].name, key, value));
                ++writes;
            }
            const auto file = folder / ("batch-" + std::to_string(round) + ".ini");
            if (start.bytes) WriteBytes(file, *start.bytes);
            std::uint64_t told = 0, total = 0;
            ASSERT_TRUE(profile::SaveBatch(file, batch, [&](std::uint64_t done, std::uint64_t all) {
                told = done;
                total = all;
            }));
            ASSERT_EQ(Escaped(ReadBytes(file)), Escaped(expected));
            EXPECT_EQ(told, profile::BatchKeys(batch));
            EXPECT_EQ(total, profile::BatchKeys(batch));
            ++batches;
        }
        EXPECT_EQ(Entries(folder.path()).size(), 60u) << "a temporary file was left behind";
    }
    std::cout << "[ model    ] " << batches << " batches of " << writes << " writes in all\n";
}

// A batch whose keys are named by counts, as a mascot file's are: in each section perhaps one
// named key first, then the keys named `number`, `number` + 1, ...
class CountedBatch final : public profile::Batch {
public:
    struct Section {
        std::string name;
        bool named = false;  // key 0 is "num"
        std::int64_t number = 0;
        std::vector<std::string> values;
    };
    std::vector<Section> sections;

    std::size_t Sections() const override { return sections.size(); }
    void SectionName(std::size_t s, std::string& name) const override { name += sections[s].name; }
    std::size_t FindSection(std::string_view name) const override {
        for (std::size_t s = 0; s < sections.size(); ++s)
            if (model::SameName(sections[s].name, name)) return s;
        return kNone;
    }
    std::size_t Keys(std::size_t s) const override { return sections[s].values.size(); }
    std::size_t FindKey(std::size_t s, std::string_view name) const override {
        for (std::size_t i = 0; i < Keys(s); ++i)
            if (model::SameName(KeyName(s, i), name)) return i;
        return kNone;
    }
    void PutValue(std::size_t s, std::size_t i, profile::file_io::Output& out) const override {
        out.Put(sections[s].values[i]);
    }
    void PutLines(std::size_t s, std::size_t first, std::size_t last, profile::file_io::Output& out) const override {
        for (std::size_t i = first; i < last; ++i) {
            out.Put(KeyName(s, i));
            out.Put("=");
            out.Put(sections[s].values[i]);
            out.Put("\r\n");
        }
    }
    Numbered NumberedKeys(std::size_t s) const override {
        const Section& section = sections[s];
        const std::size_t first = section.named ? 1 : 0;
        return {first, section.values.size() - std::min(first, section.values.size()), section.number};
    }
    std::string KeyName(std::size_t s, std::size_t i) const {
        const Section& section = sections[s];
        if (section.named && i == 0) return "num";
        return std::to_string(section.number + static_cast<std::int64_t>(i) - (section.named ? 1 : 0));
    }
};

// Batches of counted keys saved one after another over the same file, as a mascot is made
// again and again, with now and then a hand's edit of the file between them; every result
// must equal the same writes made one by one. Returns the number of batches saved.
int SaveCountedBatchesOverAndOver(std::uint32_t seed, int rounds) {
    const std::vector<std::string> names = {"para", "rgn0", "RGN0", "rgn1", "a", "Click"};
    const std::vector<std::string> values = {"1", "22", "-3", "4096", "", "v", "12345678901"};
    // Edits a hand might make: line ends, case, blanks, a duplicate, a stray or long line.
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"\r\n", "\n"},
        {"\r\n", "\r"},
        {"[rgn0]", "[Rgn0]"},
        {"\r\n3=", "\r\n 3 ="},
        {"\r\n2=", "\r\n2=9\r\n2="},
        {"\r\n5=", "\r\n05="},
        {"\r\n4=", "\r\n4\r\n4="},
        {"\r\n7=", "\r\n\r\n7="},
        {"\r\n6=", "\r\n; " + std::string(150, 'x') + "\r\n6="},
        {"[rgn1]", "[Click]\r\n1=1\r\n[rgn1]"},
        {"\r\n9=", "\r\n9=" + std::string(100, '9')},
        {"\r\n1=", "\r\n11=0\r\n1="},
    };
    const auto starts = Starts();
    int batches = 0;
    for (std::size_t st = 0; st < starts.size(); ++st) {
        SCOPED_TRACE(std::string("start: ") + starts[st].name);
        std::mt19937 rng(seed + static_cast<std::uint32_t>(st));
        TempFolder folder;
        const auto file = folder / "counted.ini";
        std::string expected = starts[st].bytes.value_or("");
        if (starts[st].bytes) WriteBytes(file, expected);
        for (int round = 0; round < rounds; ++round) {
            CountedBatch batch;
            for (const std::string& name : names) {
                if (rng() % 3 == 0 || batch.FindSection(name) != profile::Batch::kNone) continue;
                CountedBatch::Section section{name, rng() % 2 == 0, static_cast<std::int64_t>(rng() % 3), {}};
                const std::size_t keys = rng() % 5 == 0 ? 0 : rng() % 40;
                for (std::size_t i = 0; i < keys; ++i) section.values.push_back(Pick(rng, values));
                batch.sections.push_back(std::move(section));
            }
            for (std::size_t s = 0; s < batch.sections.size(); ++s)
                for (std::size_t i = 0; i < batch.Keys(s); ++i)
                    EXPECT_TRUE(model::Write(expected, batch.sections[s].name, batch.KeyName(s, i),
                                             batch.sections[s].values[i]));
            EXPECT_TRUE(profile::SaveBatch(file, batch));
            const std::string saved = ReadBytes(file);
            EXPECT_EQ(Escaped(saved), Escaped(expected)) << "round " << round;
            if (saved != expected) return batches;
            ++batches;
            if (rng() % 6 == 0) {
                // Every line end, or every other one, made LF or CR.
                const std::string end = rng() % 2 == 0 ? "\n" : "\r";
                const std::size_t every = 1 + rng() % 2;
                std::size_t seen = 0;
                for (std::size_t at = expected.find("\r\n"); at != std::string::npos;
                     at = expected.find("\r\n", at + 1))
                    if (++seen % every == 0) expected.replace(at, 2, end);
                WriteBytes(file, expected);
            } else if (rng() % 3 == 0) {
                const auto& [from, to] = Pick(rng, edits);
                const std::size_t at = expected.find(from);
                if (at != std::string::npos) expected.replace(at, from.size(), to);
                WriteBytes(file, expected);
            }
        }
    }
    return batches;
}

TEST(ReferenceModel, CountedBatchesSavedOverAndOverAgreeWithOneByOneWrites) {
    const int batches = SaveCountedBatchesOverAndOver(9100, 30);
    std::cout << "[ model    ] " << batches << " counted batches\n";
}

// The same with the older file read in pieces of a few bytes, so that pieces end everywhere:
// inside a name, between '=' and the value, between CR and LF, inside a header or a long line.
TEST(ReferenceModel, CountedBatchesSavedOverFilesReadInSmallPiecesAgreeWithOneByOneWrites) {
    struct Restore {
        std::size_t block = profile::file_io::SetReadBlock(1);
        ~Restore() { profile::file_io::SetReadBlock(block); }
    } restore;
    for (const std::size_t block : {1, 2, 3, 7, 63, 64, 65, 255, 256, 257}) {
        SCOPED_TRACE("pieces of " + std::to_string(block) + " bytes");
        profile::file_io::SetReadBlock(block);
        SaveCountedBatchesOverAndOver(7300 + static_cast<std::uint32_t>(block), 6);
    }
}

}  // namespace
