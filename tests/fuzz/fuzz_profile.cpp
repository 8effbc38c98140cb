// Arbitrary INI bytes -> reads and writes of a few keys.
//
// An input is a script of writes, a NUL byte, then the file's bytes. The script has one
// write per line, "section|key|value"; an input without a NUL byte is all file and gets a
// few writes of the keys the program uses. For every input:
//   - each read delivers at most capacity - 1 bytes and returns their number;
//   - a refused write leaves the file byte for byte as it was;
//   - an accepted write changes the bytes of at most one line: what it removes holds no line
//     end, so every other line comes out unchanged; writing the same key again changes
//     nothing; a plain value reads back as written; keys the write did not address read as
//     before;
//   - the same writes made through profile::Document give the same bytes as one by one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Write {
    std::string section, key, value;
};

std::vector<Write> ParseScript(std::string_view script) {
    std::vector<Write> writes;
    while (!script.empty() && writes.size() < 4) {
        const std::size_t end = script.find('\n');
        std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
        Write w;
        const std::size_t bar1 = line.find('|');
        w.section = line.substr(0, bar1);
        if (bar1 != std::string_view::npos) {
            line = line.substr(bar1 + 1);
            const std::size_t bar2 = line.find('|');
            w.key = line.substr(0, bar2);
            if (bar2 != std::string_view::npos) w.value = line.substr(bar2 + 1);
        }
        writes.push_back(std::move(w));
    }
    return writes;
}

bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }
bool IsBlankByte(char c) { return (c >= '\x09' && c <= '\x0D') || c == '\x1A' || c == ' '; }

// A value that every INI reader gives back as written: no line end, no blank at either end,
// no enclosing quotes.
bool IsPlain(std::string_view v) {
    for (char c : v)
        if (IsLineEndByte(c) || c == '\0') return false;
    if (!v.empty() && (IsBlankByte(v.front()) || IsBlankByte(v.back()))) return false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return false;
    return true;
}

std::string_view TrimBlanks(std::string_view v) {
    while (!v.empty() && IsBlankByte(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsBlankByte(v.back())) v.remove_suffix(1);
    return v;
}

// Whether two names address the same entry: equal after trimming, A-Z matched to a-z.
bool SameName(std::string_view a, std::string_view b) {
    a = TrimBlanks(a);
    b = TrimBlanks(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string Describe(const Write& w) {
    return "write [" + kirlo::fuzz::Show(w.section) + "] " + kirlo::fuzz::Show(w.key) + "=" +
           kirlo::fuzz::Show(w.value);
}

// The bytes a write removed and added, after cutting the common start and end.
void Difference(const std::string& before, const std::string& after, std::string_view& removed,
                std::string_view& added) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    removed = std::string_view(before).substr(prefix, before.size() - prefix - suffix);
    added = std::string_view(after).substr(prefix, after.size() - prefix - suffix);
}

std::string Read(const Write& w, int capacity, const std::filesystem::path& file, int* count) {
    std::string out = "<not set>";
    *count = profile::ReadKey(w.section, w.key, "<default>", capacity, file, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kirlo::fuzz::Show;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    std::vector<Write> writes;
    std::string body;
    if (nul == std::string_view::npos) {
        body = input;
        writes = {{"para", "num", "7"}, {"Click", "3", "45"}, {"pic", "1", "neko.dat"}, {"para", "0", "12"}};
    } else {
        writes = ParseScript(input.substr(0, nul));
        body = input.substr(nul + 1);
    }

    const auto& folder = kirlo::fuzz::Scratch();
    const auto one = folder / "one.ini";
    const auto batch = folder / "batch.ini";
    kirlo::fuzz::WriteBytes(one, body);

    // Reads of every scripted key, at a roomy and at a tight capacity.
    std::vector<std::string> valuesBefore;
    for (const Write& w : writes) {
        for (int capacity : {256, 3, 1}) {
            int count = 0;
            const std::string value = Read(w, capacity, one, &count);
            KIRLO_FUZZ_CHECK(count == static_cast<int>(value.size()), "read " + Show(w.section) + "/" + Show(w.key) +
                                                                          " gave " + Show(value) + " counted " +
                                                                          std::to_string(count));
            KIRLO_FUZZ_CHECK(count <= capacity - 1,
                             "read gave " + std::to_string(count) + " bytes at capacity " + std::to_string(capacity));
            if (capacity == 256) valuesBefore.push_back(value);
        }
    }
    KIRLO_FUZZ_CHECK(kirlo::fuzz::ReadBytes(one) == body, "a read changed the file");

    // The writes one by one.
    std::vector<bool> accepted;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Write& w = writes[i];
        const std::string before = kirlo::fuzz::ReadBytes(one);
        const bool ok = profile::WriteKey(w.section, w.key, w.value, one);
        accepted.push_back(ok);
        const std::string after = kirlo::fuzz::ReadBytes(one);
        if (!ok) {
            KIRLO_FUZZ_CHECK(after == before, Describe(w) + " was refused but changed the file");
            continue;
        }
        std::string_view removed, added;
        Difference(before, after, removed, added);
        bool removedLineEnd = false;
        for (char c : removed) removedLineEnd = removedLineEnd || IsLineEndByte(c);
        KIRLO_FUZZ_CHECK(!removedLineEnd, Describe(w) + " touched more than one line: removed " + Show(removed) +
                                              ", added " + Show(added));

        if (IsPlain(w.value) && w.value.size() < 256) {
            int count = 0;
            const std::string back = Read(w, 256, one, &count);
            KIRLO_FUZZ_CHECK(back == w.value, Describe(w) + " reads back as " + Show(back));
        }
        // Keys this write did not address read as before (unless an earlier write set them).
        for (std::size_t j = 0; j < writes.size(); ++j) {
            const Write& other = writes[j];
            bool addressed = false;
            for (std::size_t k = 0; k <= i; ++k)
                addressed = addressed || (accepted[k] && SameName(writes[k].section, other.section) &&
                                          SameName(writes[k].key, other.key));
            if (addressed) continue;
            int count = 0;
            KIRLO_FUZZ_CHECK(Read(other, 256, one, &count) == valuesBefore[j],
                             Describe(w) + " changed the value of " + Show(other.section) + "/" + Show(other.key));
        }
        KIRLO_FUZZ_CHECK(profile::WriteKey(w.section, w.key, w.value, one),
                         Describe(w) + " was accepted once and refused the second time");
        KIRLO_FUZZ_CHECK(kirlo::fuzz::ReadBytes(one) == after, Describe(w) + " made twice changed the file again");
    }

    // The same writes in one document.
    kirlo::fuzz::WriteBytes(batch, body);
    profile::Document document;
    KIRLO_FUZZ_CHECK(document.Load(batch), "the document did not load");
    KIRLO_FUZZ_CHECK(document.Bytes() == body, "the document did not load the file's bytes");
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const bool ok = document.Set(writes[i].section, writes[i].key, writes[i].value);
        KIRLO_FUZZ_CHECK(ok == accepted[i],
                         Describe(writes[i]) + ": the document " + (ok ? "accepted" : "refused") + " it, WriteKey not");
    }
    const std::string expected = kirlo::fuzz::ReadBytes(one);
    KIRLO_FUZZ_CHECK(document.Bytes() == expected,
                     "document " + Show(document.Bytes()) + " against one by one " + Show(expected));
    KIRLO_FUZZ_CHECK(document.Save(batch), "the document could not save");
    KIRLO_FUZZ_CHECK(kirlo::fuzz::ReadBytes(batch) == expected, "the saved document differs");
    return 0;
}
