// The mascot file: the Region list written as polygons into "<base>dat" in the program folder.
#include "making/making.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "profile/file_io.h"
#include "profile/profile.h"
#include "profile/code_page.h"

namespace kirlo {

namespace {

// Plain decimal text of a number, without allocating.
class Decimal {
public:
    explicit Decimal(std::int64_t value) {
        const auto result = std::to_chars(buffer_, buffer_ + sizeof buffer_, value);
        length_ = static_cast<std::size_t>(result.ptr - buffer_);
    }
    std::string_view View() const { return {buffer_, length_}; }

private:
    char buffer_[24];
    std::size_t length_ = 0;
};

bool IsExistingFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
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

// Makes room in the document for the keys SetRegionKeys writes into a new file: a section and
// a count per region and two lines per vertex, the values at most six characters ("-32768").
// Room that an older file's keys leave unused is never touched.
void ReserveRegionKeys(const RgnMake& w, profile::Document& doc) {
    const std::int32_t count = w.rgnCount;
    std::size_t lines = 2;
    std::size_t bytes = 16;
    for (std::int32_t k = 1; k <= count; ++k) {
        const std::size_t n = w.List1[static_cast<std::size_t>(k)].size();
        const std::size_t name = Digits(static_cast<std::uint64_t>(k - 1));
        lines += 2 + 2 * n;
        bytes += (name + 8) + (name + 3 + 2 * 6) + 2 * n * (Digits(2 * n) + 7);
    }
    doc.Reserve(static_cast<std::size_t>(count > 0 ? count : 0) + 1, lines, bytes);
}

// Writes every key of the mascot file into the loaded document, in the order the file has
// always been written key by key: para/num, then for each region its count under para and
// its vertices under rgn<k-1>, x under the odd and y under the even keys.
bool SetRegionKeys(const RgnMake& w, profile::Document& doc) {
    const std::int32_t count = w.rgnCount;
    ReserveRegionKeys(w, doc);
    bool ok = doc.Set("para", "num", Decimal(w.rgnCount).View());
    std::string section;
    for (std::int32_t k = 1; k <= count; ++k) {
        const auto& xs = w.List1[static_cast<std::size_t>(k)];
        const auto& ys = w.List2[static_cast<std::size_t>(k)];
        const auto n = static_cast<std::int32_t>(xs.size());
        ok = doc.Set("para", Decimal(k - 1).View(), Decimal(2 * std::int64_t{n}).View()) && ok;
        section = "rgn";
        section += Decimal(k - 1).View();
        for (std::int32_t j = 0; j < n; ++j) {
            const auto i = static_cast<std::size_t>(j);
            const std::int32_t y = i < ys.size() ? ys[i] : 0;
            ok = doc.Set(section, Decimal(2 * std::int64_t{j} + 1).View(), Decimal(xs[i]).View()) && ok;
            ok = doc.Set(section, Decimal(2 * std::int64_t{j} + 2).View(), Decimal(y).View()) && ok;
        }
    }
    return ok;
}

}  // namespace

// Derives the mascot file's name from bmpPath (up to and including its first "."), asks before
// writing, and writes the Region list into it. All keys go into one loaded copy of the file
// that replaces it at once, so the cost grows with the file's size, an older file keeps every
// key and section this save does not write, and a failed save leaves the file as it was; the
// failure is reported instead of the completion notice.
void SaveMascotFile(RgnMake& w) {
    const std::size_t dot = w.bmpPath.find('.');
    const std::size_t keep = (dot == std::string::npos) ? 0 : dot + 1;
    w.Text2 = w.bmpPath.substr(0, keep) + "dat";
    const std::filesystem::path file = w.programFolder / profile::PathFromUtf8(w.Text2);
    w.datPath = file.string();

    const char* question = IsExistingFile(file)
                               ? "同じ名前の設定ファイルが存在します。上書きしますか？"
                               : "新規に設定ファイルを作成します";
    if (w.host->MsgBox(question, vbYesNo, "Save File") == vbNo) return;

    bool saved;
    {
        Hourglass hourglass(*w.host);
        // Another process's save of this file (an action box, say) waits and is kept.
        const profile::file_io::FileLock lock(file);
        profile::Document doc;
        saved = lock.Held() && doc.Load(file) && SetRegionKeys(w, doc) && doc.Save(file);
        if (saved) w.ctl.Label5 = "Finish";
    }
    if (saved) {
        w.host->MsgBox("Save終了しました。", vbOKOnly + vbInformation, "Save File");
        return;
    }
    w.ctl.Label5 = "Save failed";
    w.host->MsgBox("設定ファイル「" + w.Text2 +
                       "」を保存できませんでした。\n書き込みが許可されていないか、同じ名前のフォルダーが"
                       "あります。元のファイルは変更されていません。",
                   vbOKOnly + vbInformation, "Save File");
}

}  // namespace kirlo
