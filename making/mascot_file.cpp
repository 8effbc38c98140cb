// The mascot file: the Region list written as polygons into "<base>dat" in the program folder.
#include "making/making.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "profile/batch.h"
#include "profile/code_page.h"
#include "profile/file_io.h"
#include "state/messages.h"
#include "profile/syntax.h"

namespace kirlo {

namespace {

bool IsExistingFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A save that writes more than about this many bytes shows its progress.
constexpr std::uint64_t kProgressBytes = 50'000'000;

std::uint64_t FileSize(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Number of decimal digits of a count.
std::size_t Digits(std::uint64_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The decimal digits of 0 ... 99, two by two.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Appends the decimal text of `value` at `p` (at most 20 bytes); returns the end. Coordinates
// and key numbers are mostly below 10,000: those are written without a loop.
inline char* PutDecimal(char* p, std::int64_t value) {
    std::uint64_t u = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *p++ = '-';
        u = 0 - u;
    }
    if (u < 10) {
        *p = static_cast<char>('0' + u);
        return p + 1;
    }
    if (u < 100) {
        std::memcpy(p, kDigitPairs.data() + 2 * u, 2);
        return p + 2;
    }
    if (u < 1000) {
        *p = static_cast<char>('0' + u / 100);
        std::memcpy(p + 1, kDigitPairs.data() + 2 * (u % 100), 2);
        return p + 3;
    }
    if (u < 10000) {
        std::memcpy(p, kDigitPairs.data() + 2 * (u / 100), 2);
        std::memcpy(p + 2, kDigitPairs.data() + 2 * (u % 100), 2);
        return p + 4;
    }
    return std::to_chars(p, p + 20, u).ptr;
}

// The value of a name that is a decimal count as this file writes it (digits, no sign, no
// leading zero), or -1.
std::int64_t CountName(std::string_view name) {
    if (name.empty() || name.size() > 18 || (name.size() > 1 && name[0] == '0')) return -1;
    std::int64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The keys of the mascot file as a batch of writes, read straight from the Region list: section
// 0 is `para` (`num`, then the count of each region), section k the region k as `rgn` k-1 (x of
// vertex j under key 2j+1, y under 2j+2). A region without vertices writes no section.
class MascotKeys final : public profile::Batch {
public:
    explicit MascotKeys(const RgnMake& w) : w_(w), count_(w.rgnCount > 0 ? w.rgnCount : 0) {}

    std::size_t Sections() const override { return static_cast<std::size_t>(count_) + 1; }
    void SectionName(std::size_t s, std::string& name) const override {
        if (s == 0) {
            name += "para";
            return;
        }
        char text[24];
        name.append("rgn").append(text, PutDecimal(text, static_cast<std::int64_t>(s) - 1));
    }
    std::size_t FindSection(std::string_view name) const override {
        if (profile::syntax::SameName(name, "para")) return 0;
        if (name.size() < 4 || !profile::syntax::SameName(name.substr(0, 3), "rgn")) return kNone;
        const std::int64_t k = CountName(name.substr(3));
        return (k >= 0 && k < count_) ? static_cast<std::size_t>(k) + 1 : kNone;
    }
    std::size_t Keys(std::size_t s) const override {
        return s == 0 ? static_cast<std::size_t>(count_) + 1 : 2 * Size(s);
    }
    std::size_t FindKey(std::size_t s, std::string_view name) const override {
        if (s == 0 && profile::syntax::SameName(name, "num")) return 0;
        const std::int64_t j = CountName(name);
        if (s == 0) return (j >= 0 && j < count_) ? static_cast<std::size_t>(j) + 1 : kNone;
        return (j >= 1 && static_cast<std::uint64_t>(j) <= 2 * Size(s)) ? static_cast<std::size_t>(j) - 1 : kNone;
    }
    Numbered NumberedKeys(std::size_t s) const override {
        if (s == 0) return {1, static_cast<std::size_t>(count_), 0};
        return {0, 2 * Size(s), 1};
    }
    // Values and lines are formatted straight into the output's block.
    void PutValue(std::size_t s, std::size_t i, profile::file_io::Output& out) const override {
        out.Took(PutDecimal(out.Room(24), Value(s, i)));
    }
    void PutLines(std::size_t s, std::size_t first, std::size_t last, profile::file_io::Output& out) const override {
        if (s == 0) {
            for (std::size_t i = first; i < last; ++i) {
                char* p = out.Room(48);
                if (i == 0) p = std::copy_n("num", 3, p);
                else p = PutDecimal(p, static_cast<std::int64_t>(i) - 1);
                *p++ = '=';
                p = PutDecimal(p, Value(0, i));
                *p++ = '\r';
                *p++ = '\n';
                out.Took(p);
            }
            return;
        }
        const RegionVertex* vertices = w_.regions.Vertices(s);
        for (std::size_t i = first; i < last; ++i) {
            char* p = PutDecimal(out.Room(48), static_cast<std::int64_t>(i) + 1);
            *p++ = '=';
            const RegionVertex& v = vertices[i / 2];
            p = PutDecimal(p, (i & 1) == 0 ? v.x : v.y);
            *p++ = '\r';
            *p++ = '\n';
            out.Took(p);
        }
    }

    // About the number of bytes of the keys when all are new.
    std::uint64_t NewBytes() const {
        std::uint64_t bytes = 16;
        for (std::size_t s = 1; s < Sections(); ++s) {
            const std::uint64_t keys = 2 * Size(s);
            bytes += 2 * Digits(s) + 12 + keys * (Digits(keys) + 7);
        }
        return bytes;
    }

private:
    std::size_t Size(std::size_t s) const { return w_.regions.Size(s); }
    std::int64_t Value(std::size_t s, std::size_t i) const {
        if (s == 0) return i == 0 ? count_ : 2 * static_cast<std::int64_t>(Size(i));
        const RegionVertex& v = w_.regions.Vertices(s)[i / 2];
        return (i & 1) == 0 ? v.x : v.y;
    }

    const RgnMake& w_;
    const std::int32_t count_;
};

// The error after a failed save, by its cause: a full disk, another program at work on the
// file, or (for a file that did not exist) a folder that takes no new file. Only a file that
// existed can be said to be unchanged.
void ShowNotSaved(RgnMake& w, bool existed, const std::filesystem::path& file) {
    const profile::file_io::WriteFailure failure = profile::file_io::LastWriteFailure();
    std::string text;
    if (failure == profile::file_io::WriteFailure::InUse) {
        text = "設定ファイル「" + w.Text2 + "」を保存できませんでした。\n" + std::string(kFileInUse);
    } else if (failure == profile::file_io::WriteFailure::LackedSpace) {
        text = "設定ファイル「" + w.Text2 + "」を" + (existed ? "保存" : "作成") +
               "できませんでした。\nディスクの空き容量が足りません。";
    } else if (existed) {
        text = "設定ファイル「" + w.Text2 +
               "」を保存できませんでした。\n"
               "書き込みが許可されていないか、同じ名前のフォルダーがあります。";
    } else {
        text = "設定ファイル「" + w.Text2 + "」を作成できませんでした。\n" +
               CannotCreateIn(file.parent_path().string());
    }
    if (existed) text += "元のファイルは変更されていません。";
    w.host->MsgBox(text, vbOKOnly + vbInformation, "Save File");
}

}  // namespace

// Derives the mascot file's name from bmpPath (up to and including its first "."), asks before
// writing, and writes the Region list into it. The keys are written straight from the Region
// list into the copy of the file that replaces it at once, with the bytes that writing them
// key by key would give: an older file keeps every key and section this save does not write,
// and a failed save leaves the file as it was; the failure is reported instead of the
// completion notice.
void SaveMascotFile(RgnMake& w) {
    const std::size_t dot = w.bmpPath.find('.');
    const std::size_t keep = (dot == std::string::npos) ? 0 : dot + 1;
    w.Text2 = w.bmpPath.substr(0, keep) + "dat";
    const std::filesystem::path file = w.programFolder / profile::PathFromUtf8(w.Text2);
    w.datPath = file.string();

    const char* question = IsExistingFile(file) ? "同じ名前の設定ファイルが存在します。上書きしますか？"
                                                : "新規に設定ファイルを作成します";
    const bool existed = NameTaken(file);
    if (w.host->MsgBox(question, vbYesNo, "Save File") == vbNo) return;

    bool saved = false;
    const bool ran = GuardMemory(w, [&] {
        Hourglass hourglass(*w.host);
        // Another process's save of this file (an action box, say) waits and is kept: the
        // file is read and replaced under its lock.
        const profile::file_io::FileLock lock(file);
        const MascotKeys keys(w);
        // A long save shows how far it has come, repainted at each whole percent (a repaint
        // handles no input, so nothing else runs meanwhile).
        profile::BatchProgress progress;
        int shown = -1;
        if (FileSize(file) + keys.NewBytes() > kProgressBytes) {
            progress = [&](std::uint64_t done, std::uint64_t total) {
                const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
                if (percent == shown) return;
                shown = percent;
                w.ctl.Label5 = "Saving ----" + std::to_string(percent) + "%";
                w.host->Refresh();
            };
        }
        saved = lock.Held() && profile::SaveBatch(file, keys, progress);
        if (saved) w.ctl.Label5 = "Finish";
    });
    if (!ran) return;  // reported; the file is as it was
    GiveBackMemory(w);
    if (saved) {
        w.host->MsgBox("Save終了しました。", vbOKOnly + vbInformation, "Save File");
        return;
    }
    w.ctl.Label5 = "Save failed";
    ShowNotSaved(w, existed, file);
}

}  // namespace kirlo
