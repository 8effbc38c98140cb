// A window state for the tracer, scan and mascot file tests: scripted answers, a program folder
// of its own, pictures built in code, and the status line recorded whenever the user could
// see it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "making/making.h"
#include "tests/support/fixtures.h"

namespace kirlo::testing {

// A scripted host that also notes the status line at every repaint and every box.
class StatusHost : public ScriptedHost {
public:
    const RgnMake* w = nullptr;
    std::vector<std::string> statusAtRefresh;
    std::vector<std::string> statusAtBox;

    int MsgBox(std::string_view prompt, int style, std::string_view title) override {
        statusAtBox.push_back(w ? w->ctl.Label5 : std::string());
        return ScriptedHost::MsgBox(prompt, style, title);
    }
    void Refresh() override {
        statusAtRefresh.push_back(w ? w->ctl.Label5 : std::string());
        ScriptedHost::Refresh();
    }
};

inline constexpr const char* kSaveQuestion =
    "終了しました。画像部分がすべて白色化していれば作成成功です。\n保存しますか？";
inline constexpr const char* kLeaveQuestion = "保存せずに終了してよいですか？";
inline constexpr const char* kOverwriteQuestion = "同じ名前の設定ファイルが存在します。上書きしますか？";
inline constexpr const char* kNewFileQuestion = "新規に設定ファイルを作成します";
inline constexpr const char* kSavedNotice = "Save終了しました。";

using Vertices = std::vector<std::pair<int, int>>;

struct ScanSession {
    TempFolder folder;  // the program folder
    StatusHost host;
    RgnMake w;
    std::map<std::string, Picture> pictures;

    ScanSession() {
        host.w = &w;
        w.host = &host;
        w.programFolder = folder.path();
        w.readPicture = [this](const std::filesystem::path& file, Picture& out) {
            auto p = pictures.find(file.string());
            if (p == pictures.end()) return PictureError::Missing;
            out = p->second;
            return PictureError::None;
        };
    }

    // The pattern check of `picture` as `name`, with `answers` for its two questions and what
    // follows them.
    void Check(const std::string& name, const Picture& picture, std::vector<int> answers) {
        pictures[name] = picture;
        host.answers.assign(answers.begin(), answers.end());
        w.canvas.Clear();
        w.ctl.File1.FileName = name;
        CheckPattern(w);
    }

    // The canvas as the pattern check leaves it for the scan (the answer No to its three-way
    // question stops just before the scan).
    void Reduce(const std::string& name, const Picture& picture) {
        Check(name, picture, {vbYes, vbNo});
        ASSERT_EQ(w.mode, 10) << "the pattern check did not reach its three-way question";
        w.mode = 0;
        host.boxes.clear();
        host.statusAtBox.clear();
        host.statusAtRefresh.clear();
        host.screenPointers.clear();
        host.refreshes = 0;
    }

    // Region list entry k as vertices.
    Vertices Entry(std::size_t k) const {
        Vertices v;
        for (std::size_t i = 0; i < w.regions.Size(k); ++i) v.emplace_back(w.regions.X(k, i), w.regions.Y(k, i));
        return v;
    }

    std::vector<std::string> Prompts() const {
        std::vector<std::string> p;
        for (const auto& b : host.boxes) p.push_back(b.prompt);
        return p;
    }
};

// A white picture of the given size with `rows` drawn at (left, top); '.' in `rows` is white,
// '#' black, other characters as the default palette.
inline Picture Place(const std::vector<std::string>& rows, int left, int top, int width, int height,
                     Colour background = kWhite) {
    Picture p = Plain(width, height, background);
    const Picture shape = Draw(rows);
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            if (rows[y][x] != ' ') p.pixels[static_cast<std::size_t>(top + y) * width + left + x] = shape.At(x, y);
    return p;
}

// INI lines joined with CR LF, each line ended.
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

}  // namespace kirlo::testing
