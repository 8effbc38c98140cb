#include "profile/profile.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "profile/ascii.h"
#include "profile/file_io.h"
#include "profile/syntax.h"

namespace profile {

namespace {

using syntax::Trim;

enum class LineEnd : std::uint8_t { None, Cr, Lf, CrLf };

constexpr std::string_view Text(LineEnd end) {
    switch (end) {
    case LineEnd::Cr:
        return "\r";
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::None:
        break;
    }
    return {};
}

LineEnd EndOf(std::string_view end) {
    if (end == "\r\n") return LineEnd::CrLf;
    if (end == "\r") return LineEnd::Cr;
    if (end == "\n") return LineEnd::Lf;
    return LineEnd::None;
}

constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Places and lengths of text are kept in 40 bits.
constexpr std::uint64_t kMaxText = (std::uint64_t{1} << 40) - 1;
// A section of at most this many lines is searched line by line instead of through a table.
constexpr std::uint32_t kScannedLines = 16;

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// A hash of a name that ignores the case of A-Z, as name matching does. A name that ends in a
// decimal number ("12", "rgn7") keeps the number's last three bits, so that names numbered in
// order lie next to each other in a table and a run of them touches few cache lines; the rest
// of the number, its digit count and the text before it are mixed as usual.
std::uint32_t NameHash(std::string_view name) {
    std::size_t digits = 0;
    while (digits < name.size() && digits < 18 && name[name.size() - 1 - digits] >= '0' &&
           name[name.size() - 1 - digits] <= '9') {
        ++digits;
    }
    std::uint64_t number = 0;
    for (std::size_t i = name.size() - digits; i < name.size(); ++i) number = number * 10 + (name[i] - '0');
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < name.size() - digits; ++i) {
        h ^= static_cast<unsigned char>(FoldAscii(name[i]));
        h *= 0x100000001b3ull;
    }
    h = Mix(h ^ Mix((number >> 3) * 64 + digits));
    return static_cast<std::uint32_t>((h << 3) | (number & 7));
}

// The name of an entry line: the trimmed text before its first '=', or the whole trimmed line.
std::string_view EntryName(std::string_view text) {
    std::size_t equals = 0;
    while (equals < text.size() && text[equals] != '=') ++equals;
    return Trim(text.substr(0, equals));
}

bool HasLineEnd(std::string_view text) {
    for (char c : text) {
        if (syntax::IsLineEnd(c)) return true;
    }
    return false;
}

// Whether a write of `value` under `key` of `section` may be made. A CR or LF in any of them,
// or a '=' in the key, would make the line read back as other lines or another key. A key
// that starts with '[' would turn its line into a section header once the line holds a ']',
// hiding the rest of the section.
bool WriteAllowed(std::string_view section, std::string_view key, std::string_view value) {
    if (HasLineEnd(section) || HasLineEnd(key) || HasLineEnd(value)) return false;
    const std::string_view name = Trim(key);
    if (name.find('=') != name.npos) return false;
    if (name.starts_with('[') && (name.find(']') != name.npos || value.find(']') != value.npos)) {
        return false;
    }
    return true;
}

}  // namespace

struct Document::Index {
    // One line: where its text lies (the loaded bytes first, then the added text, as one
    // range of places), its line end, whether it is a section header, and the next line in
    // file order. Places and lengths have 40 bits, split over the four words.
    struct Line {
        std::uint32_t offsetLow = 0;
        std::uint32_t lengthLow = 0;
        std::uint32_t next = kNone;
        std::uint32_t high = 0;  // offset bits 32-39, length bits 32-39, end, header

        std::uint64_t Offset() const { return offsetLow | (std::uint64_t{high & 0xFF} << 32); }
        std::uint64_t Length() const { return lengthLow | (std::uint64_t{(high >> 8) & 0xFF} << 32); }
        LineEnd End() const { return static_cast<LineEnd>((high >> 16) & 3); }
        bool IsHeader() const { return (high >> 18) & 1; }
        void SetText(std::uint64_t offset, std::uint64_t length) {
            offsetLow = static_cast<std::uint32_t>(offset);
            lengthLow = static_cast<std::uint32_t>(length);
            high = (high & ~0xFFFFu) | static_cast<std::uint32_t>((offset >> 32) & 0xFF) |
                   (static_cast<std::uint32_t>((length >> 32) & 0xFF) << 8);
        }
        void SetEnd(LineEnd end) { high = (high & ~(3u << 16)) | (static_cast<std::uint32_t>(end) << 16); }
        void SetHeader() { high |= 1u << 18; }
    };

    // A place of a key table: the entry's line (kNone when free) and the hash of its name.
    struct Slot {
        std::uint32_t line;
        std::uint32_t hash;
    };

    // The first section of a name; later copies are invisible to the reader and never written.
    struct Section {
        std::uint32_t header = kNone;
        std::uint32_t lastNonBlank = kNone;  // where a new key goes after; the header at least
        std::uint32_t hash = 0;
        std::uint32_t lines = 0;     // lines between the header and the next header
        std::uint32_t count = 0;     // entries in `keys`
        std::uint32_t capacity = 0;  // places in `keys`; 0 while the section has no table
        Slot* keys = nullptr;        // first entry of each name, open addressing
    };

    // Key tables come from a few large blocks; a table that grows returns its places for the
    // next table of that size.
    class SlotPool {
    public:
        Slot* Take(std::uint32_t capacity) {
            std::vector<Slot*>& given = free_[std::countr_zero(capacity)];
            if (!given.empty()) {
                Slot* block = given.back();
                given.pop_back();
                return block;
            }
            if (capacity > kChunk / 8) {
                blocks_.emplace_back(new Slot[capacity]);
                return blocks_.back().get();
            }
            if (left_ < capacity) {
                blocks_.emplace_back(new Slot[kChunk]);
                chunk_ = blocks_.back().get();
                left_ = kChunk;
            }
            Slot* block = chunk_;
            chunk_ += capacity;
            left_ -= capacity;
            return block;
        }
        void Give(Slot* block, std::uint32_t capacity) { free_[std::countr_zero(capacity)].push_back(block); }

    private:
        static constexpr std::uint32_t kChunk = 1u << 16;
        std::vector<std::unique_ptr<Slot[]>> blocks_;
        std::vector<Slot*> free_[33];  // the tables given back, by the power of two of their capacity
        Slot* chunk_ = nullptr;
        std::uint32_t left_ = 0;
    };

    // Lines in file order are linked through `next`, so that a line inserted into the
    // middle costs nothing for the lines after it.
    std::vector<Line> lines;
    std::string loaded;  // the file's bytes; edits that fit overwrite them in place
    std::string added;   // text of new and lengthened lines
    std::uint32_t head = kNone;
    std::uint32_t tail = kNone;
    std::vector<Section> sections;
    std::vector<Slot> sectionTable;  // section numbers (as `line`) by name hash, open addressing
    SlotPool pool;
    bool loadFailed = false;
    bool modified = false;
    // The two sections found last, by the exact bytes of their names, so that writes that go
    // to one or alternate between two sections look them up once.
    std::string recentName[2];
    std::uint32_t recentSection[2] = {kNone, kNone};

    Index() = default;
    // A copy shares no key tables; its sections build their own when written.
    Index(const Index& other)
        : lines(other.lines),
          loaded(other.loaded),
          added(other.added),
          head(other.head),
          tail(other.tail),
          sections(other.sections),
          sectionTable(other.sectionTable),
          loadFailed(other.loadFailed),
          modified(other.modified),
          recentName{other.recentName[0], other.recentName[1]},
          recentSection{other.recentSection[0], other.recentSection[1]} {
        for (Section& section : sections) {
            section.count = 0;
            section.capacity = 0;
            section.keys = nullptr;
        }
    }
    Index& operator=(const Index&) = delete;

    std::string_view TextAt(std::uint64_t offset, std::uint64_t length) const {
        if (offset < loaded.size()) return std::string_view(loaded).substr(offset, length);
        return std::string_view(added).substr(offset - loaded.size(), length);
    }
    std::string_view LineText(std::uint32_t line) const { return TextAt(lines[line].Offset(), lines[line].Length()); }
    // The name of a header line; the byte order mark of the first line is not part of it.
    std::string_view HeaderName(std::uint32_t line) const {
        std::string_view text = LineText(line);
        if (line == 0 && text.starts_with(syntax::kByteOrderMark)) {
            text.remove_prefix(syntax::kByteOrderMark.size());
        }
        return syntax::Classify(text).name;
    }

    // Whether `count` more lines holding `bytes` more bytes of text can still be addressed.
    bool Room(std::uint32_t count, std::uint64_t bytes) const {
        return lines.size() + count < kNone && loaded.size() + added.size() + bytes <= kMaxText;
    }

    // Appends the pieces to the added text; returns their place.
    std::uint64_t AddText(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        const std::uint64_t offset = loaded.size() + added.size();
        added.append(a).append(b).append(c);
        return offset;
    }

    std::uint32_t NewLine(std::uint64_t offset, std::uint64_t length, LineEnd end) {
        const auto index = static_cast<std::uint32_t>(lines.size());
        Line& line = lines.emplace_back();
        line.SetText(offset, length);
        line.SetEnd(end);
        return index;
    }

    void InsertAfter(std::uint32_t before, std::uint32_t index) {
        if (before == kNone) {
            lines[index].next = head;
            head = index;
        } else {
            lines[index].next = lines[before].next;
            lines[before].next = index;
        }
        if (lines[index].next == kNone) tail = index;
    }

    // Ends a line with CR LF when it is the last one and has no line end.
    void EndLastLine(std::uint32_t line) {
        if (line != kNone && lines[line].End() == LineEnd::None) lines[line].SetEnd(LineEnd::CrLf);
    }

    std::uint32_t FindSection(std::string_view name, std::uint32_t hash) const {
        if (sectionTable.empty()) return kNone;
        const std::size_t mask = sectionTable.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = sectionTable[i];
            if (slot.line == kNone) return kNone;
            if (slot.hash == hash && syntax::SameName(HeaderName(sections[slot.line].header), name)) {
                return slot.line;
            }
        }
    }

    // Sizes the section table for `count` sections (at most three quarters full).
    void ReserveSections(std::size_t count) {
        std::size_t size = sectionTable.empty() ? 16 : sectionTable.size();
        while (count * 4 > size * 3) size *= 2;
        if (size == sectionTable.size()) return;
        sectionTable.assign(size, Slot{kNone, 0});
        const std::size_t mask = size - 1;
        for (std::uint32_t id = 0; id < sections.size(); ++id) {
            std::size_t i = sections[id].hash & mask;
            while (sectionTable[i].line != kNone) i = (i + 1) & mask;
            sectionTable[i] = Slot{id, sections[id].hash};
        }
    }

    std::uint32_t AddSection(std::uint32_t header, std::uint32_t hash) {
        ReserveSections(sections.size() + 1);
        const auto id = static_cast<std::uint32_t>(sections.size());
        Section& section = sections.emplace_back();
        section.header = header;
        section.lastNonBlank = header;
        section.hash = hash;
        const std::size_t mask = sectionTable.size() - 1;
        std::size_t i = hash & mask;
        while (sectionTable[i].line != kNone) i = (i + 1) & mask;
        sectionTable[i] = Slot{id, hash};
        return id;
    }

    // The first section named `name` (trimmed), or kNone.
    std::uint32_t LookUpSection(std::string_view name) {
        // The same bytes name the same section; a name that differs only in case is looked up.
        if (recentSection[0] != kNone && name == recentName[0]) return recentSection[0];
        if (recentSection[1] != kNone && name == recentName[1]) {
            std::swap(recentName[0], recentName[1]);
            std::swap(recentSection[0], recentSection[1]);
            return recentSection[0];
        }
        const std::uint32_t id = FindSection(name, NameHash(name));
        if (id != kNone) Remember(name, id);
        return id;
    }
    void Remember(std::string_view name, std::uint32_t id) {
        std::swap(recentName[0], recentName[1]);
        recentSection[1] = recentSection[0];
        recentName[0].assign(name);
        recentSection[0] = id;
    }

    std::uint32_t FindInTable(const Section& section, std::string_view name, std::uint32_t hash) const {
        const std::uint32_t mask = section.capacity - 1;
        for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = section.keys[i];
            if (slot.line == kNone) return kNone;
            if (slot.hash == hash && syntax::SameName(EntryName(LineText(slot.line)), name)) return slot.line;
        }
    }

    void PutInTable(Section& section, std::uint32_t hash, std::uint32_t line) {
        if ((section.count + 1) * std::uint64_t{4} > section.capacity * std::uint64_t{3}) {
            const std::uint32_t capacity = section.capacity * 2;
            Slot* keys = pool.Take(capacity);
            for (std::uint32_t i = 0; i < capacity; ++i) keys[i].line = kNone;
            for (std::uint32_t i = 0; i < section.capacity; ++i) {
                const Slot& slot = section.keys[i];
                if (slot.line == kNone) continue;
                std::uint32_t j = slot.hash & (capacity - 1);
                while (keys[j].line != kNone) j = (j + 1) & (capacity - 1);
                keys[j] = slot;
            }
            pool.Give(section.keys, section.capacity);
            section.keys = keys;
            section.capacity = capacity;
        }
        const std::uint32_t mask = section.capacity - 1;
        std::uint32_t i = hash & mask;
        while (section.keys[i].line != kNone) i = (i + 1) & mask;
        section.keys[i] = Slot{line, hash};
        ++section.count;
    }

    // Gives the section its key table, built from its lines: the first entry of each name.
    void BuildTable(Section& section) {
        section.capacity = 8;
        section.count = 0;
        section.keys = pool.Take(section.capacity);
        for (std::uint32_t i = 0; i < section.capacity; ++i) section.keys[i].line = kNone;
        for (std::uint32_t i = lines[section.header].next; i != kNone && !lines[i].IsHeader(); i = lines[i].next) {
            const syntax::LineMeaning meaning = syntax::Classify(LineText(i));
            if (meaning.kind != syntax::LineKind::Entry) continue;
            const std::uint32_t hash = NameHash(meaning.name);
            if (FindInTable(section, meaning.name, hash) == kNone) PutInTable(section, hash, i);
        }
    }

    // The first entry named `name` (trimmed) in the section, or kNone. A short section is
    // searched line by line; a longer one through its table, built the first time.
    std::uint32_t FindKey(Section& section, std::string_view name, std::uint32_t& hash) {
        if (section.capacity == 0 && section.lines <= kScannedLines) {
            // Lines here are entries or blank; a blank line has the empty name but is no entry.
            for (std::uint32_t i = lines[section.header].next; i != kNone && !lines[i].IsHeader(); i = lines[i].next) {
                const std::string_view text = LineText(i);
                if (syntax::SameName(EntryName(text), name) && (!name.empty() || !Trim(text).empty())) {
                    return i;
                }
            }
            return kNone;
        }
        if (section.capacity == 0) BuildTable(section);
        hash = NameHash(name);
        return FindInTable(section, name, hash);
    }

    // Replaces the line's text after its first '=' with `value`, or appends '=' and `value`
    // when it has none. The new text overwrites the old where it fits.
    void ReplaceValue(std::uint32_t index, std::string_view value) {
        Line& line = lines[index];
        const std::string_view text = LineText(index);
        const std::size_t equals = text.find('=');
        const std::size_t keep = equals == std::string_view::npos ? text.size() : equals + 1;
        const bool addEquals = equals == std::string_view::npos;
        const std::uint64_t length = keep + addEquals + value.size();
        std::uint64_t offset = line.Offset();
        const bool inAdded = offset >= loaded.size();
        if (inAdded && offset - loaded.size() + line.Length() == added.size()) {
            // The last text added: it can grow where it is.
            added.resize(offset - loaded.size() + keep);
            if (addEquals) added.push_back('=');
            added.append(value);
        } else if (length <= line.Length()) {
            char* place = inAdded ? added.data() + (offset - loaded.size()) : loaded.data() + offset;
            if (addEquals) place[keep] = '=';
            std::memmove(place + keep + addEquals, value.data(), value.size());
        } else {
            const std::size_t start = added.size();
            added.resize(start + keep);
            const std::string_view kept = TextAt(offset, keep);  // after the resize: it may move
            std::memcpy(added.data() + start, kept.data(), keep);
            if (addEquals) added.push_back('=');
            added.append(value);
            offset = loaded.size() + start;
        }
        line.SetText(offset, length);
    }

    // Reads the lines of the loaded bytes: their places, the sections and where each section's
    // last non-blank line is. False when the file has more lines or bytes than can be addressed.
    bool Parse() {
        std::size_t ends = 1;
        for (char c : loaded) ends += syntax::IsLineEnd(c);
        if (ends >= kNone || loaded.size() > kMaxText) return false;
        lines.reserve(ends);
        const std::string_view bytes = loaded;
        std::uint32_t current = kNone;  // none before the first header and inside a later copy
        std::size_t pos = 0;
        syntax::PhysicalLine physical;
        while (syntax::NextLine(bytes, pos, physical)) {
            const std::uint32_t index = NewLine(static_cast<std::uint64_t>(physical.text.data() - bytes.data()),
                                                physical.text.size(), EndOf(physical.end));
            if (tail != kNone) lines[tail].next = index;
            else head = index;
            tail = index;
            std::string_view text = physical.text;
            if (index == 0 && text.starts_with(syntax::kByteOrderMark)) {
                text.remove_prefix(syntax::kByteOrderMark.size());
            }
            const syntax::LineMeaning meaning = syntax::Classify(text);
            switch (meaning.kind) {
            case syntax::LineKind::Blank:
                if (current != kNone) ++sections[current].lines;
                break;
            case syntax::LineKind::Header: {
                lines[index].SetHeader();
                const std::uint32_t hash = NameHash(meaning.name);
                current = FindSection(meaning.name, hash) == kNone ? AddSection(index, hash) : kNone;
                break;
            }
            case syntax::LineKind::Entry:
                if (current != kNone) {
                    sections[current].lastNonBlank = index;
                    ++sections[current].lines;
                }
                break;
            }
        }
        return true;
    }
};

bool Document::Load(const std::filesystem::path& file) {
    index_ = std::make_shared<Index>();
    std::string().swap(bytes_);
    stale_ = false;
    switch (file_io::ReadWholeFile(file, index_->loaded)) {
    case file_io::ReadResult::Read:
        if (index_->Parse()) return true;
        break;
    case file_io::ReadResult::Missing:
        return true;
    case file_io::ReadResult::Failed:
        break;
    }
    // Saving an empty document over a file that could not be read would lose it: a failed
    // load refuses every later write and save until a load succeeds.
    index_ = std::make_shared<Index>();
    index_->loadFailed = true;
    return false;
}

// Applies the write where the platform's writer would: the value of the first entry of the
// key in the first section of the name is replaced after its first '=' (or gets '=' and the
// value when the line has none); a missing key goes after the section's last non-blank line,
// a missing section at the end of the document. Costs only the lengths of the names, the
// value and the line it edits (and, once for a section of the loaded file, its lines).
bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!WriteAllowed(section, key, value)) return false;
    if (!index_) index_ = std::make_shared<Index>();
    if (index_->loadFailed) return false;
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    if (!index_->Room(2, sectionName.size() + keyName.size() + value.size() + 3)) return false;
    if (index_.use_count() > 1) index_ = std::make_shared<Index>(*index_);
    Index& index = *index_;
    stale_ = true;
    index.modified = true;

    const std::uint32_t id = index.LookUpSection(sectionName);
    if (id == kNone) {
        index.EndLastLine(index.tail);
        const std::uint64_t headerAt = index.AddText("[", sectionName, "]");
        const std::uint32_t header = index.NewLine(headerAt, sectionName.size() + 2, LineEnd::CrLf);
        index.lines[header].SetHeader();
        index.InsertAfter(index.tail, header);
        const std::uint64_t entryAt = index.AddText(keyName, "=", value);
        const std::uint32_t line = index.NewLine(entryAt, keyName.size() + 1 + value.size(), LineEnd::CrLf);
        index.InsertAfter(index.tail, line);
        const std::uint32_t added = index.AddSection(header, NameHash(sectionName));
        index.sections[added].lastNonBlank = line;
        index.sections[added].lines = 1;
        index.Remember(sectionName, added);
        return true;
    }

    Index::Section& target = index.sections[id];
    std::uint32_t hash = 0;
    const std::uint32_t existing = index.FindKey(target, keyName, hash);
    if (existing != kNone) {
        index.ReplaceValue(existing, value);
        return true;
    }

    index.EndLastLine(target.lastNonBlank);
    const std::uint64_t entryAt = index.AddText(keyName, "=", value);
    const std::uint32_t line = index.NewLine(entryAt, keyName.size() + 1 + value.size(), LineEnd::CrLf);
    index.InsertAfter(target.lastNonBlank, line);
    target.lastNonBlank = line;
    ++target.lines;
    if (target.capacity != 0) {
        index.PutInTable(target, hash, line);
    }
    return true;
}

const std::string& Document::Bytes() const {
    if (!index_) return bytes_;
    if (!index_->modified) return index_->loaded;
    if (stale_) {
        const Index& index = *index_;
        std::size_t size = 0;
        for (const Index::Line& line : index.lines) size += line.Length() + Text(line.End()).size();
        bytes_.clear();
        bytes_.reserve(size);
        for (std::uint32_t i = index.head; i != kNone; i = index.lines[i].next) {
            bytes_.append(index.LineText(i)).append(Text(index.lines[i].End()));
        }
    }
    stale_ = false;
    return bytes_;
}

bool Document::Save(const std::filesystem::path& file) const {
    if (!index_ || !index_->modified || !stale_)
        return !(index_ && index_->loadFailed) && file_io::ReplaceFile(file, Bytes());
    // Streamed line by line: the whole text is never held twice.
    const Index& index = *index_;
    return file_io::ReplaceFile(file, [&index](file_io::Output& out) {
        for (std::uint32_t i = index.head; i != kNone; i = index.lines[i].next) {
            out.Put(index.LineText(i));
            out.Put(Text(index.lines[i].End()));
        }
    });
}

bool WriteKey(std::string_view section, std::string_view key, std::string_view value,
              const std::filesystem::path& file) {
    if (!WriteAllowed(section, key, value)) return false;
    // Held from the load to the save, so that another process's write in between is kept.
    const file_io::FileLock lock(file);
    Document document;
    return lock.Held() && document.Load(file) && document.Set(section, key, value) && document.Save(file);
}

}  // namespace profile
