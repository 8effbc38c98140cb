#include "profile/profile.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "profile/file_io.h"
#include "profile/syntax.h"

namespace profile {

namespace {

using syntax::FoldName;
using syntax::Trim;

enum class LineEnd : std::uint8_t { None, Cr, Lf, CrLf };

constexpr std::string_view Text(LineEnd end) {
    switch (end) {
        case LineEnd::Cr: return "\r";
        case LineEnd::Lf: return "\n";
        case LineEnd::CrLf: return "\r\n";
        case LineEnd::None: break;
    }
    return {};
}

LineEnd EndOf(std::string_view end) {
    if (end == "\r\n") return LineEnd::CrLf;
    if (end == "\r") return LineEnd::Cr;
    if (end == "\n") return LineEnd::Lf;
    return LineEnd::None;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Whether a write of `value` under `key` of `section` may be made. A CR or LF in any of them,
// or a '=' in the key, would make the line read back as other lines or another key. A key
// that starts with '[' would turn its line into a section header once the line holds a ']',
// hiding the rest of the section.
bool WriteAllowed(std::string_view section, std::string_view key, std::string_view value) {
    auto hasLineEnd = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
    if (hasLineEnd(section) || hasLineEnd(key) || hasLineEnd(value)) return false;
    const std::string_view name = Trim(key);
    if (name.find('=') != name.npos) return false;
    if (name.starts_with('[') &&
        (name.find(']') != name.npos || value.find(']') != value.npos)) {
        return false;
    }
    return true;
}

}  // namespace

struct Document::Index {
    struct Line {
        std::string text;
        LineEnd end = LineEnd::None;
        std::size_t next = kNone;
    };
    // The first section of a name; later copies are invisible to the reader and never written.
    struct Section {
        std::size_t lastNonBlank = kNone;  // where a new key goes after; the header at least
        std::unordered_map<std::string, std::size_t> keys;  // first entry of each folded name
    };

    // Lines in file order are linked through `next`, so that a line inserted into the
    // middle costs nothing for the lines after it.
    std::vector<Line> lines;
    std::size_t head = kNone;
    std::size_t tail = kNone;
    std::unordered_map<std::string, Section> sections;
    bool loadFailed = false;

    std::size_t InsertAfter(std::size_t before, std::string text, LineEnd end) {
        const std::size_t index = lines.size();
        lines.push_back(Line{std::move(text), end, kNone});
        if (before == kNone) {
            lines[index].next = head;
            head = index;
        } else {
            lines[index].next = lines[before].next;
            lines[before].next = index;
        }
        if (lines[index].next == kNone) tail = index;
        return index;
    }

    std::size_t Append(std::string text, LineEnd end) { return InsertAfter(tail, std::move(text), end); }

    void Parse(std::string_view bytes) {
        std::size_t ends = 1;
        for (char c : bytes) ends += syntax::IsLineEnd(c);
        lines.reserve(ends);
        Section* current = nullptr;  // null before the first header and inside a later copy
        std::size_t pos = 0;
        syntax::PhysicalLine line;
        while (syntax::NextLine(bytes, pos, line)) {
            std::string_view text = line.text;
            if (head == kNone && text.starts_with(syntax::kByteOrderMark)) {
                text.remove_prefix(syntax::kByteOrderMark.size());
            }
            const std::size_t index = Append(std::string(line.text), EndOf(line.end));
            const syntax::LineMeaning meaning = syntax::Classify(text);
            switch (meaning.kind) {
                case syntax::LineKind::Blank:
                    break;
                case syntax::LineKind::Header: {
                    auto [it, inserted] = sections.try_emplace(FoldName(meaning.name));
                    current = inserted ? &it->second : nullptr;
                    if (current) current->lastNonBlank = index;
                    break;
                }
                case syntax::LineKind::Entry:
                    if (current) {
                        current->lastNonBlank = index;
                        current->keys.try_emplace(FoldName(meaning.name), index);
                    }
                    break;
            }
        }
    }

    // Ends the last line with CR LF when the document does not end with a line end.
    void EndLastLine(std::size_t line) {
        if (line != kNone && lines[line].end == LineEnd::None) lines[line].end = LineEnd::CrLf;
    }
};

bool Document::Load(const std::filesystem::path& file) {
    index_ = std::make_shared<Index>();
    stale_ = false;
    switch (file_io::ReadWholeFile(file, bytes_)) {
        case file_io::ReadResult::Read:
            index_->Parse(bytes_);
            return true;
        case file_io::ReadResult::Missing:
            return true;
        case file_io::ReadResult::Failed:
            break;
    }
    // Saving an empty document over a file that could not be read would lose it: a failed
    // load refuses every later write and save until a load succeeds.
    bytes_.clear();
    index_->loadFailed = true;
    return false;
}

// Applies the write where the platform's writer would: the value of the first entry of the
// key in the first section of the name is replaced after its first '=' (or gets '=' and the
// value when the line has none); a missing key goes after the section's last non-blank line,
// a missing section at the end of the document. Costs only the lengths of the names, the
// value and the line it edits.
bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!WriteAllowed(section, key, value)) return false;
    if (!index_) index_ = std::make_shared<Index>();
    if (index_->loadFailed) return false;
    if (index_.use_count() > 1) index_ = std::make_shared<Index>(*index_);
    Index& index = *index_;
    stale_ = true;

    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    std::string entry;
    entry.reserve(keyName.size() + 1 + value.size());
    entry.append(keyName).append("=").append(value);

    auto found = index.sections.find(FoldName(sectionName));
    if (found == index.sections.end()) {
        index.EndLastLine(index.tail);
        std::string header;
        header.reserve(sectionName.size() + 2);
        header.append("[").append(sectionName).append("]");
        index.Append(std::move(header), LineEnd::CrLf);
        const std::size_t line = index.Append(std::move(entry), LineEnd::CrLf);
        Index::Section& added = index.sections[FoldName(sectionName)];
        added.lastNonBlank = line;
        added.keys.emplace(FoldName(keyName), line);
        return true;
    }

    Index::Section& target = found->second;
    auto existing = target.keys.find(FoldName(keyName));
    if (existing != target.keys.end()) {
        std::string& text = index.lines[existing->second].text;
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) text.push_back('=');
        else text.resize(equals + 1);
        text.append(value);
        return true;
    }

    index.EndLastLine(target.lastNonBlank);
    const std::size_t line = index.InsertAfter(target.lastNonBlank, std::move(entry), LineEnd::CrLf);
    target.lastNonBlank = line;
    target.keys.emplace(FoldName(keyName), line);
    return true;
}

const std::string& Document::Bytes() const {
    if (stale_ && index_) {
        std::size_t size = 0;
        for (std::size_t i = index_->head; i != kNone; i = index_->lines[i].next) {
            size += index_->lines[i].text.size() + Text(index_->lines[i].end).size();
        }
        bytes_.clear();
        bytes_.reserve(size);
        for (std::size_t i = index_->head; i != kNone; i = index_->lines[i].next) {
            bytes_.append(index_->lines[i].text).append(Text(index_->lines[i].end));
        }
    }
    stale_ = false;
    return bytes_;
}

bool Document::Save(const std::filesystem::path& file) const {
    if (index_ && index_->loadFailed) return false;
    return file_io::ReplaceFile(file, Bytes());
}

bool WriteKey(std::string_view section, std::string_view key, std::string_view value,
              const std::filesystem::path& file) {
    if (!WriteAllowed(section, key, value)) return false;
    Document document;
    return document.Load(file) && document.Set(section, key, value) && document.Save(file);
}

}  // namespace profile
