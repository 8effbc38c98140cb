#include "profile/batch.h"

#include <algorithm>
#include <vector>

#include "profile/syntax.h"

namespace profile {

namespace {

// Writes the file's bytes with the batch applied, in one pass over them: the first section of
// each name that the batch writes to gets the new value of each first entry of a written key
// after its first '=' (or '=' and the value when it has none), and the keys it lacks after its
// last non-blank line, in order; the sections the file lacks follow at the end in order. A last
// line without a line end gets CR LF when anything follows it. Bytes that stay as they were
// are put in runs as long as they go.
class Merge {
public:
    Merge(std::string_view bytes, const Batch& batch, const BatchProgress& progress)
        : bytes_(bytes), batch_(batch), progress_(progress), total_(BatchKeys(batch)),
          found_(batch.Sections(), false) {}

    // Reads the lines by the rules of syntax::NextLine and syntax::Classify, written out here
    // because the merge needs only a line's name and where its value starts: classifying each
    // line in full (trimmed value, a second search for '=') costs a save over a large file a
    // quarter more instructions.
    void Write(file_io::Output& out) {
        const char* const data = bytes_.data();
        const std::size_t size = bytes_.size();
        std::size_t pos = 0;
        while (pos < size) {
            // One physical line: [start, textEnd) and its line end up to `pos`.
            const std::size_t start = pos;
            std::size_t textEnd = start;
            while (textEnd < size && !syntax::IsLineEnd(data[textEnd])) ++textEnd;
            pos = textEnd;
            if (pos < size) pos += (data[pos] == '\r' && pos + 1 < size && data[pos + 1] == '\n') ? 2 : 1;

            std::size_t first = start;
            if (start == 0 && bytes_.starts_with(syntax::kByteOrderMark)) first = syntax::kByteOrderMark.size();
            while (first < textEnd && syntax::IsBlank(data[first])) ++first;
            if (first == textEnd) continue;  // a blank line
            if (data[first] == '[') {
                std::size_t last = textEnd;
                while (last > first && syntax::IsBlank(data[last - 1])) --last;
                const std::string_view line(data + first, last - first);
                const std::size_t close = line.rfind(']');
                if (close != std::string_view::npos) {
                    EndSection(out);
                    BeginSection(syntax::Trim(line.substr(1, close - 1)), pos);
                    continue;
                }
            }
            if (active_ != Batch::kNone) Entry(first, textEnd, pos, out);
        }
        EndSection(out);
        out.Put(bytes_.substr(copied_));
        bool open = !closedEnd_ && size > 0 && !syntax::IsLineEnd(data[size - 1]);
        std::string name;
        for (std::size_t s = 0; s < found_.size(); ++s) {
            const std::size_t keys = batch_.Keys(s);
            if (found_[s] || keys == 0) continue;
            if (open) out.Put("\r\n");
            open = false;
            name.clear();
            batch_.SectionName(s, name);
            out.Put("[");
            out.Put(name);
            out.Put("]\r\n");
            PutRun(s, 0, keys, out);
        }
        if (progress_) progress_(done_, total_);
    }

private:
    // The bytes before a replaced value: mostly the line end before and the key, a few bytes,
    // copied in place rather than by a call.
    static void PutShort(std::string_view bytes, file_io::Output& out) {
        if (bytes.size() > 32) {
            out.Put(bytes);
            return;
        }
        char* p = out.Room(32);
        for (const char c : bytes) *p++ = c;
        out.Took(p);
    }

    // Keys are put in runs of this many at most, so that progress is told often enough.
    static constexpr std::size_t kRun = std::size_t{1} << 16;

    void Advance(std::uint64_t keys) {
        const std::uint64_t before = done_;
        done_ += keys;
        if (progress_ && (before / kRun) != (done_ / kRun)) progress_(done_, total_);
    }

    void PutRun(std::size_t s, std::size_t first, std::size_t last, file_io::Output& out) {
        while (first < last) {
            const std::size_t end = std::min(last, first + kRun);
            batch_.PutLines(s, first, end, out);
            Advance(end - first);
            first = end;
        }
    }

    // A header line that ends at `next`: the section it opens is written to when the batch has
    // it, with keys, and no earlier header had its name (later ones are invisible to the reader).
    void BeginSection(std::string_view name, std::size_t next) {
        const std::size_t s = batch_.FindSection(name);
        if (s == Batch::kNone || found_[s]) return;
        found_[s] = true;
        keys_ = batch_.Keys(s);
        if (keys_ == 0) return;
        active_ = s;
        present_ = 0;
        seen_.clear();  // (assign would clear all the capacity, kept from the largest section)
        seen_.resize(keys_, false);
        insertAt_ = next;
    }

    // An entry line of the section being written: its first non-blank byte at `first`, its text
    // ending at `textEnd` and its line end at `next`.
    void Entry(std::size_t first, std::size_t textEnd, std::size_t next, file_io::Output& out) {
        insertAt_ = next;
        std::size_t equals = first;
        while (equals < textEnd && bytes_[equals] != '=') ++equals;
        std::size_t nameEnd = equals;
        while (nameEnd > first && syntax::IsBlank(bytes_[nameEnd - 1])) --nameEnd;
        const std::size_t i = batch_.FindKey(active_, bytes_.substr(first, nameEnd - first));
        if (i == Batch::kNone || seen_[i]) return;
        seen_[i] = true;
        ++present_;
        if (equals < textEnd) {
            PutShort(bytes_.substr(copied_, equals + 1 - copied_), out);
        } else {
            out.Put(bytes_.substr(copied_, textEnd - copied_));
            out.Put("=");
        }
        batch_.PutValue(active_, i, out);
        copied_ = textEnd;  // the line end goes with the bytes that follow
        Advance(1);
    }

    // Puts the keys the section being written lacks after its last non-blank line.
    void EndSection(file_io::Output& out) {
        if (active_ == Batch::kNone) return;
        const std::size_t s = active_;
        active_ = Batch::kNone;
        if (present_ == keys_) return;
        out.Put(bytes_.substr(copied_, insertAt_ - copied_));
        copied_ = insertAt_;
        if (insertAt_ == bytes_.size() && !syntax::IsLineEnd(bytes_.back())) {
            out.Put("\r\n");
            closedEnd_ = true;
        }
        for (std::size_t first = 0; first < keys_;) {
            while (first < keys_ && seen_[first]) ++first;
            std::size_t last = first;
            while (last < keys_ && !seen_[last]) ++last;
            PutRun(s, first, last, out);
            first = last;
        }
    }

    std::string_view bytes_;
    const Batch& batch_;
    const BatchProgress& progress_;
    const std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::vector<bool> found_;  // the batch's sections the file has
    std::size_t copied_ = 0;   // the bytes before this are put
    bool closedEnd_ = false;   // the file's last line, without a line end, got one
    // The section being written, its count of keys, how many of them it has, which, and where
    // its missing keys go: after its last non-blank line.
    std::size_t active_ = Batch::kNone;
    std::size_t keys_ = 0;
    std::size_t present_ = 0;
    std::vector<bool> seen_;
    std::size_t insertAt_ = 0;
};

}  // namespace

std::uint64_t BatchKeys(const Batch& batch) {
    std::uint64_t keys = 0;
    for (std::size_t s = 0; s < batch.Sections(); ++s) keys += batch.Keys(s);
    return keys;
}

// The file is read once and streamed, with the batch applied, to the temporary file that
// replaces it, so that besides the file's bytes only a bit per section of the batch and per key
// of the section at hand are held.
bool SaveBatch(const std::filesystem::path& file, const Batch& batch, const BatchProgress& progress) {
    std::string bytes;
    if (file_io::ReadWholeFile(file, bytes) == file_io::ReadResult::Failed) return false;
    Merge merge(bytes, batch, progress);
    return file_io::ReplaceFile(file, [&merge](file_io::Output& out) { merge.Write(out); });
}

}  // namespace profile
