#include "profile/batch.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "profile/simd.h"
#if KIRLO_SSE2
#include <emmintrin.h>
#endif

#include "profile/syntax.h"

namespace profile {

namespace {

// A read of the file that failed half way: the save stops, leaving the file as it was.
struct ReadFailed {};

// The first byte from `pos` on that is a line end, or `size`.
inline std::size_t LineEnd(const char* data, std::size_t pos, std::size_t size) {
#if KIRLO_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; pos + 16 <= size; pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (mask != 0) return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (pos < size && !syntax::IsLineEnd(data[pos])) ++pos;
    return pos;
}

// The first byte from `pos` on that is a '=' or a line end, or `size`.
inline std::size_t EqualsOrLineEnd(const char* data, std::size_t pos, std::size_t size) {
#if KIRLO_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eq = _mm_set1_epi8('=');
    for (; pos + 16 <= size; pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, eq));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (pos < size && data[pos] != '=' && !syntax::IsLineEnd(data[pos])) ++pos;
    return pos;
}

// A set of key numbers below a bound, a bit each; its words are kept for the next set.
class Bits {
public:
    void Reset(std::size_t size) {
        const std::size_t words = (size + 63) / 64;
        if (words_.size() < words) words_.resize(words);
        std::fill_n(words_.begin(), words, std::uint64_t{0});
    }
    bool Has(std::size_t i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }
    void Add(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }

private:
    std::vector<std::uint64_t> words_;
};

// Writes the file's bytes with the batch applied, in one pass over them: the first section of
// each name that the batch writes to gets the new value of each first entry of a written key
// after its first '=' (or '=' and the value when it has none), and the keys it lacks after its
// last non-blank line, in order; the sections the file lacks follow at the end in order. A last
// line without a line end gets CR LF when anything follows it. Bytes that stay as they were
// are put in runs as long as they go.
class Merge {
public:
    Merge(file_io::FileReader& reader, const Batch& batch, const BatchProgress& progress)
        : reader_(reader),
          block_(file_io::ReadBlock()),
          batch_(batch),
          progress_(progress),
          total_(progress ? BatchKeys(batch) : 0),
          found_(batch.Sections(), false),
          ahead_(std::min(kAhead, block_)) {}

    // Reads the lines by the rules of syntax::NextLine and syntax::Classify, written out here
    // because the merge needs only a line's name and where its value starts: classifying each
    // line in full (trimmed value, a second search for '=') costs a save over a large file a
    // quarter more instructions. The lines of a section being written are nearly all its
    // entries, found through the masks of ShortLine; those that the batch would write itself
    // are taken into runs (Extend, RunOn) and put as the batch's own lines.
    //
    // The file is read in pieces into a window of its bytes, [base_, end_): the bytes from
    // copied_ on, which are still to be put, and those read ahead. Lines are taken whole from
    // the window; one that reaches its end is read on before it is looked at.
    void Write(file_io::Output& out) {
        std::size_t pos = 0;
        for (;;) {
            const std::size_t start = pos;
            if (!eof_ && start + ahead_ > end_) Fill(start, start + ahead_, out);
            if (start >= end_) break;
            // (The first line may start with the byte order mark, which the lines below skip.)
            if (active_ != Batch::kNone && start != 0 && !syntax::IsBlank(B(start)) && B(start) != '[') {
                std::size_t equals, textEnd;
                if (!ShortLine(start, equals, textEnd, pos)) {
                    equals = EqualsOrLineEndAt(start);
                    textEnd = (equals < end_ && B(equals) == '=') ? LineEndAt(equals + 1) : equals;
                    if (!eof_ && textEnd + 1 >= end_) {
                        Fill(start, end_ + 1, out);
                        pos = start;
                        continue;
                    }
                    pos = After(textEnd);
                }
                if (equals < textEnd && pos == textEnd + 2 && Extend(start, equals, pos, out)) {
                    pos = RunOn(pos);
                    continue;
                }
                Entry(start, equals, textEnd, pos, out);
                continue;
            }
            // One physical line: [start, textEnd) and its line end up to `pos`.
            const std::size_t textEnd = LineEndAt(start);
            if (!eof_ && textEnd + 1 >= end_) {
                Fill(start, end_ + 1, out);
                continue;
            }
            pos = After(textEnd);

            std::size_t first = start;
            if (start == 0 && View(0, end_).starts_with(syntax::kByteOrderMark)) first = syntax::kByteOrderMark.size();
            while (first < textEnd && syntax::IsBlank(B(first))) ++first;
            if (first == textEnd) continue;  // a blank line
            if (B(first) == '[') {
                std::size_t last = textEnd;
                while (last > first && syntax::IsBlank(B(last - 1))) --last;
                const std::string_view line(P(first), last - first);
                const std::size_t close = line.rfind(']');
                if (close != std::string_view::npos) {
                    EndSection(out);
                    BeginSection(syntax::Trim(line.substr(1, close - 1)), pos);
                    continue;
                }
            }
            if (active_ != Batch::kNone) Entry(first, EqualsOrLineEndAt(first, textEnd), textEnd, pos, out);
        }
        reader_.Close();
        EndSection(out);
        out.Put(View(copied_, end_ - copied_));
        bool open = !closedEnd_ && read_ && !syntax::IsLineEnd(lastByte_);
        std::string name;
        for (std::size_t s = 0; s < found_.size(); ++s) {
            if (found_[s]) continue;
            const std::size_t keys = batch_.Keys(s);
            if (keys == 0) continue;
            if (open) out.Put("\r\n");
            open = false;
            name.clear();
            batch_.SectionName(s, name);
            out.Put("[");
            out.Put(name);
            out.Put("]\r\n");
            PutKeys(s, 0, keys, out);
        }
        if (progress_) progress_(done_, total_);
    }

private:
    // The window's bytes, by their places in the file.
    char B(std::size_t at) const { return window_[at - base_]; }
    const char* P(std::size_t at) const { return window_.get() + (at - base_); }
    std::string_view View(std::size_t at, std::size_t length) const { return {P(at), length}; }
    std::size_t LineEndAt(std::size_t at) const { return base_ + LineEnd(window_.get(), at - base_, end_ - base_); }
    std::size_t EqualsOrLineEndAt(std::size_t at, std::size_t limit = kNoLimit) const {
        return base_ + EqualsOrLineEnd(window_.get(), at - base_, std::min(limit, end_) - base_);
    }

    // How far ahead of a line's start the window reaches when it can (ahead_: no further
    // than a piece, so that small pieces in tests reach the reading on of long lines too).
    static constexpr std::size_t kAhead = 256;
    static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

    // Reads on until the window reaches `want` or the file's end. The bytes before `start`
    // that are final are put first (all of them outside a section being written; there, those
    // up to where its missing keys would go, and the run taken so far), and the window keeps
    // only the bytes from copied_ on.
    void Fill(std::size_t start, std::size_t want, file_io::Output& out) {
        if (active_ == Batch::kNone) {
            out.Put(View(copied_, start - copied_));
            copied_ = start;
        } else {
            PutRun(out);
            if (insertAt_ > copied_) {
                out.Put(View(copied_, insertAt_ - copied_));
                copied_ = insertAt_;
            }
        }
        if (copied_ > base_) {
            std::memmove(window_.get(), P(copied_), end_ - copied_);
            base_ = copied_;
        }
        while (!eof_ && end_ < want) {
            const std::size_t have = end_ - base_;
            if (room_ - have < block_) {
                const std::size_t room = std::max(room_ * 2, have + block_);
                auto grown = std::make_unique_for_overwrite<char[]>(room);
                if (have > 0) std::memcpy(grown.get(), window_.get(), have);
                window_ = std::move(grown);
                room_ = room;
            }
            std::size_t got = 0;
            if (!reader_.Read(window_.get() + have, block_, got)) throw ReadFailed{};
            if (got == 0) {
                eof_ = true;
                break;
            }
            end_ += got;
            lastByte_ = window_[have + got - 1];
            read_ = true;
        }
    }

    // Finds the first '=' (or `textEnd` when there is none), the line end and the next line
    // of a line that starts at `start` and ends within the 64 bytes looked at last or within
    // the 64 bytes from `start`; false for a longer line or one too near the end of the file.
    // The bytes looked at are kept as masks of their CRs, LFs and '='s, so that line after
    // line is found with a few operations on them.
    bool ShortLine(std::size_t start, std::size_t& equals, std::size_t& textEnd, std::size_t& next) {
        if (start - blockStart_ < 64 && InBlock(start, equals, textEnd, next)) return true;
        return LoadBlock(start) && InBlock(start, equals, textEnd, next);
    }

    bool InBlock(std::size_t start, std::size_t& equals, std::size_t& textEnd, std::size_t& next) const {
        const auto at = static_cast<unsigned>(start - blockStart_);
        const std::uint64_t ends = (cr_ | lf_) >> at;
        if (ends == 0) return false;
        const auto end = static_cast<unsigned>(std::countr_zero(ends));
        const unsigned lineEnd = at + end;
        if (lineEnd >= 63) return false;  // whether LF follows is not in the masks
        const std::uint64_t before = (eq_ >> at) & ((std::uint64_t{1} << end) - 1);
        textEnd = start + end;
        equals = before != 0 ? start + static_cast<std::size_t>(std::countr_zero(before)) : textEnd;
        // A CR followed by LF is one line end.
        next = textEnd + 1 + static_cast<std::size_t>((cr_ >> lineEnd) & (lf_ >> (lineEnd + 1)) & 1);
        return true;
    }

    bool LoadBlock(std::size_t start) {
        if (start + 64 > end_) return false;
        blockStart_ = start;
        const char* p = P(start);
        std::uint64_t cr = 0, lf = 0, eq = 0;
#if KIRLO_SSE2
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const auto bits = [&v](char c) {
                return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))};
            };
            cr |= bits('\r') << (16 * k);
            lf |= bits('\n') << (16 * k);
            eq |= bits('=') << (16 * k);
        }
#else
        for (unsigned k = 0; k < 64; ++k) {
            cr |= std::uint64_t{p[k] == '\r'} << k;
            lf |= std::uint64_t{p[k] == '\n'} << k;
            eq |= std::uint64_t{p[k] == '='} << k;
        }
#endif
        cr_ = cr;
        lf_ = lf;
        eq_ = eq;
        return true;
    }

    // Where the line whose text ends at `textEnd` ends: after its CR LF, CR or LF.
    std::size_t After(std::size_t textEnd) const {
        if (textEnd >= end_) return textEnd;
        const bool crLf = B(textEnd) == '\r' && textEnd + 1 < end_ && B(textEnd + 1) == '\n';
        return textEnd + (crLf ? 2 : 1);
    }

    // The bytes [from, to) before a replaced value: mostly the line end before and the key, a
    // few bytes, copied as one fixed block where the file has that many bytes left.
    void PutShort(std::size_t from, std::size_t to, file_io::Output& out) const {
        constexpr std::size_t kShort = 32;
        const std::size_t length = to - from;
        if (length > kShort || from + kShort > end_) {
            out.Put(View(from, length));
            return;
        }
        char* p = out.Room(kShort);
        std::memcpy(p, P(from), kShort);
        out.Took(p + length);
    }

    // Keys are put in runs of this many at most, so that progress is told often enough.
    static constexpr std::size_t kRun = std::size_t{1} << 16;

    void Advance(std::uint64_t keys) {
        const std::uint64_t before = done_;
        done_ += keys;
        if (progress_ && (before / kRun) != (done_ / kRun)) progress_(done_, total_);
    }

    void PutKeys(std::size_t s, std::size_t first, std::size_t last, file_io::Output& out) {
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
        numbered_ = batch_.NumberedKeys(s);
        if (numbered_.first >= keys_ || numbered_.number < 0) numbered_.count = 0;
        numbered_.count = std::min(numbered_.count, keys_ - std::min(numbered_.first, keys_));
        present_ = 0;
        seen_.Reset(keys_);
        insertAt_ = next;
    }

    // The key of the section being written that the bytes [first, end) name as a count of
    // its numbered range, or kNone.
    std::size_t CountedKey(std::size_t first, std::size_t end) const {
        const std::size_t length = end - first;
        if (numbered_.count == 0 || length - 1 >= 18 || (length > 1 && B(first) == '0')) return Batch::kNone;
        std::uint64_t value = 0;
        for (std::size_t k = first; k < end; ++k) {
            const unsigned digit = static_cast<unsigned char>(B(k)) - unsigned{'0'};
            if (digit > 9) return Batch::kNone;
            value = value * 10 + digit;
        }
        const auto number = static_cast<std::uint64_t>(numbered_.number);
        if (value < number || value - number >= numbered_.count) return Batch::kNone;
        return numbered_.first + static_cast<std::size_t>(value - number);
    }

    // The key of the section being written named by the bytes [first, end), or kNone.
    std::size_t FindKey(std::size_t first, std::size_t end) const {
        const std::size_t i = CountedKey(first, end);
        return i != Batch::kNone ? i : batch_.FindKey(active_, View(first, end - first));
    }

    // Lines that the batch would write itself, unchanged but for their values: a numbered
    // key not yet written, named as the batch names it from the line's first byte to its '=',
    // the line ending in CR LF. Consecutive keys on consecutive lines are put as one run of
    // the batch's own lines, which gives the same bytes as replacing each value in turn.
    // Takes the line [start, next) with its '=' at `equals` into the run when it can, or
    // returns false.
    bool Extend(std::size_t start, std::size_t equals, std::size_t next, file_io::Output& out) {
        const std::size_t length = equals - start;
        std::size_t i = runFirst_ + runKeys_;
        if (runKeys_ == 0 || start != runEnd_ || runKeys_ == kRun || !NamesNext(start, length)) {
            i = CountedKey(start, equals);
            if (i == Batch::kNone || seen_.Has(i)) return false;
            PutRun(out);
            out.Put(View(copied_, start - copied_));
            copied_ = start;
            runFirst_ = i;
            // The name just read, to be counted on.
            nextLength_ = length;
            nextWord_ = length <= 8 ? Word(start, length) : 0;
        } else if (seen_.Has(i)) {
            return false;
        }
        ++runKeys_;
        runEnd_ = next;
        seen_.Add(i);
        ++present_;
        insertAt_ = next;
        // The name of the key after this one, which the next line most likely has.
        if (i + 1 >= numbered_.first + numbered_.count) {
            nextLength_ = 0;
        } else if (nextLength_ > 8 || !CountOn()) {
            const auto number = static_cast<std::uint64_t>(numbered_.number) + (i + 1 - numbered_.first);
            nextLength_ = static_cast<std::size_t>(std::to_chars(next_, next_ + sizeof next_, number).ptr - next_);
            std::memcpy(&nextWord_, next_, 8);
            if (nextLength_ < 8) nextWord_ &= (std::uint64_t{1} << (8 * nextLength_)) - 1;
        }
        return true;
    }

    // Takes the lines from `pos` on into the run while each is the next key's line as Extend
    // takes it: the name kept for it, '=', the value and CR LF. Returns where the first line
    // it did not take starts. The same as Extend line by line, with what it keeps in hand.
    std::size_t RunOn(std::size_t pos) {
        const std::size_t limit = numbered_.first + numbered_.count;
        const std::size_t length = nextLength_;
        std::uint64_t word = nextWord_;
        std::size_t i = runFirst_ + runKeys_;
        std::size_t keys = runKeys_;
        bool counted = true;  // word names key i
        if (length == 0 || length > 8) return pos;
        while (keys < kRun && i < limit && pos + 8 <= end_) {
            // (The masks then reach past the name, its '=' and the start of its value.)
            if (pos - blockStart_ >= 48 && !LoadBlock(pos)) break;
            const auto at = static_cast<unsigned>(pos - blockStart_);
            const unsigned afterName = at + static_cast<unsigned>(length);
            if (Word(pos, length) != word || (eq_ >> afterName & 1) == 0) break;
            const std::uint64_t ends = (cr_ | lf_) >> (afterName + 1);
            if (ends == 0) break;
            const unsigned lineEnd = afterName + 1 + static_cast<unsigned>(std::countr_zero(ends));
            if (lineEnd >= 63 || (cr_ >> lineEnd & lf_ >> (lineEnd + 1) & 1) == 0) break;
            if (seen_.Has(i)) break;
            seen_.Add(i);
            ++keys;
            ++i;
            pos = blockStart_ + lineEnd + 2;
            nextWord_ = word;
            if (!CountOn()) {
                counted = false;
                break;
            }
            word = nextWord_;
        }
        present_ += keys - runKeys_;
        runKeys_ = keys;
        runEnd_ = pos;
        insertAt_ = pos;
        if (!counted || i >= limit) {
            if (i >= limit) {
                nextLength_ = 0;
            } else {
                const auto number = static_cast<std::uint64_t>(numbered_.number) + (i - numbered_.first);
                nextLength_ = static_cast<std::size_t>(std::to_chars(next_, next_ + sizeof next_, number).ptr - next_);
                std::memcpy(&nextWord_, next_, 8);
                if (nextLength_ < 8) nextWord_ &= (std::uint64_t{1} << (8 * nextLength_)) - 1;
            }
        } else {
            nextWord_ = word;
        }
        return pos;
    }

    // The `length` (up to 8) bytes from `start` as a word, the bytes after them 0.
    std::uint64_t Word(std::size_t start, std::size_t length) const {
        std::uint64_t word = 0;
        if (start + 8 <= end_) {
            std::memcpy(&word, P(start), 8);
        } else {
            for (std::size_t k = 0; k < length; ++k)
                word |= std::uint64_t{static_cast<unsigned char>(B(start + k))} << (8 * k);
        }
        return length == 8 ? word : word & ((std::uint64_t{1} << (8 * length)) - 1);
    }

    // Adds one to the name kept as a word: trailing 9s become 0s and the digit before them
    // goes up. False, with the word unchanged, when all are 9s and the name grows a digit.
    bool CountOn() {
        std::uint64_t word = nextWord_;
        for (std::size_t k = nextLength_; k > 0; --k) {
            const unsigned shift = static_cast<unsigned>(8 * (k - 1));
            if ((word >> shift & 0xFF) != '9') {
                nextWord_ = word + (std::uint64_t{1} << shift);
                return true;
            }
            word ^= std::uint64_t{'9' ^ '0'} << shift;
        }
        return false;
    }

    // Whether the `length` bytes from `start` name the key after the run.
    bool NamesNext(std::size_t start, std::size_t length) const {
        if (length != nextLength_ || length == 0) return false;
        if (length > 8) return std::memcmp(P(start), next_, length) == 0;
        return Word(start, length) == nextWord_;
    }

    // Puts the run of lines taken so far, if any.
    void PutRun(file_io::Output& out) {
        if (runKeys_ == 0) return;
        batch_.PutLines(active_, runFirst_, runFirst_ + runKeys_, out);
        Advance(runKeys_);
        copied_ = runEnd_;
        runKeys_ = 0;
    }

    // An entry line of the section being written: its first non-blank byte at `first`, its
    // first '=' at `equals` (`textEnd` when it has none), its text ending at `textEnd` and its
    // line end at `next`.
    void Entry(std::size_t first, std::size_t equals, std::size_t textEnd, std::size_t next, file_io::Output& out) {
        PutRun(out);
        insertAt_ = next;
        std::size_t nameEnd = equals;
        while (nameEnd > first && syntax::IsBlank(B(nameEnd - 1))) --nameEnd;
        const std::size_t i = FindKey(first, nameEnd);
        if (i == Batch::kNone || seen_.Has(i)) return;
        seen_.Add(i);
        ++present_;
        if (equals < textEnd) {
            PutShort(copied_, equals + 1, out);
        } else {
            out.Put(View(copied_, textEnd - copied_));
            out.Put("=");
        }
        batch_.PutValue(active_, i, out);
        copied_ = textEnd;  // the line end goes with the bytes that follow
        Advance(1);
    }

    // Puts the keys the section being written lacks after its last non-blank line.
    void EndSection(file_io::Output& out) {
        if (active_ == Batch::kNone) return;
        PutRun(out);
        const std::size_t s = active_;
        active_ = Batch::kNone;
        if (present_ == keys_) return;
        out.Put(View(copied_, insertAt_ - copied_));
        copied_ = insertAt_;
        if (eof_ && insertAt_ == end_ && read_ && !syntax::IsLineEnd(lastByte_)) {
            out.Put("\r\n");
            closedEnd_ = true;
        }
        for (std::size_t first = 0; first < keys_;) {
            while (first < keys_ && seen_.Has(first)) ++first;
            std::size_t last = first;
            while (last < keys_ && !seen_.Has(last)) ++last;
            PutKeys(s, first, last, out);
            first = last;
        }
    }

    file_io::FileReader& reader_;
    const std::size_t block_;
    // The window: the file's bytes [base_, end_) in window_, which has room_ bytes; whether
    // the file's end was reached, whether it had any byte and its last byte read.
    std::unique_ptr<char[]> window_;
    std::size_t room_ = 0;
    std::size_t base_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool read_ = false;
    char lastByte_ = 0;
    const Batch& batch_;
    const BatchProgress& progress_;
    const std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::vector<bool> found_;  // the batch's sections the file has
    std::size_t copied_ = 0;   // the bytes before this are put
    bool closedEnd_ = false;   // the file's last line, without a line end, got one
    const std::size_t ahead_;
    // The section being written, its count of keys, how many of them it has, which, and where
    // its missing keys go: after its last non-blank line.
    std::size_t active_ = Batch::kNone;
    Batch::Numbered numbered_;
    std::size_t keys_ = 0;
    std::size_t present_ = 0;
    Bits seen_;
    std::size_t insertAt_ = 0;
    // The run of the batch's own lines taken and not yet put: keys runFirst_ ... runFirst_ +
    // runKeys_ - 1, from copied_ to runEnd_ in the file.
    std::size_t runFirst_ = 0;
    std::size_t runKeys_ = 0;
    std::size_t runEnd_ = 0;
    // The length of the name of the key after the run; the name itself as a word when it is
    // up to 8 bytes long, in next_ when longer.
    std::size_t nextLength_ = 0;
    std::uint64_t nextWord_ = 0;
    char next_[24] = {};
    // The 64 bytes from blockStart_ looked at last: which are CRs, LFs and '='s.
    std::size_t blockStart_ = static_cast<std::size_t>(-1) / 2;
    std::uint64_t cr_ = 0;
    std::uint64_t lf_ = 0;
    std::uint64_t eq_ = 0;
};

}  // namespace

std::uint64_t BatchKeys(const Batch& batch) {
    std::uint64_t keys = 0;
    for (std::size_t s = 0; s < batch.Sections(); ++s) keys += batch.Keys(s);
    return keys;
}

// The file is read in pieces and streamed, with the batch applied, to the temporary file that
// replaces it, so that besides a window of the file's bytes (a few pieces, more only for lines
// that are longer or blank lines where a section's missing keys may go) only a bit per section
// of the batch and per key of the section at hand are held. It is read to its end, and closed,
// before the replacement.
bool SaveBatch(const std::filesystem::path& file, const Batch& batch, const BatchProgress& progress) {
    file_io::FileReader reader;
    if (reader.Open(file) == file_io::ReadResult::Failed) return false;
    Merge merge(reader, batch, progress);
    try {
        return file_io::ReplaceFile(file, [&merge](file_io::Output& out) { merge.Write(out); });
    } catch (const ReadFailed&) {
        return false;
    }
}

}  // namespace profile
