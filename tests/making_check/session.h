// A window state driven through the procedures with scripted answers, and pictures built in
// code that the clicked file names decode to.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "window/window.h"
#include "making/making.h"
#include "tests/support/canvas_rows.h"
#include "tests/support/fixtures.h"

namespace kirlo::testing {

struct Session {
    TempFolder folder;  // the program folder: a scan's save writes the mascot file here
    ScriptedHost host;
    RgnMake w;
    // What each file name decodes to; a name found in neither map is missing.
    std::map<std::string, Picture> pictures;
    std::map<std::string, PictureError> failures;
    std::vector<std::filesystem::path> opened;  // the paths handed to the decoder

    Session() {
        w.host = &host;
        w.readPicture = [this](const std::filesystem::path& file, Picture& out) {
            opened.push_back(file);
            out = Picture{};
            const std::string name = file.string();
            if (auto f = failures.find(name); f != failures.end()) return f->second;
            auto p = pictures.find(name);
            if (p == pictures.end()) return PictureError::Missing;
            out = p->second;
            return PictureError::None;
        };
        w.programFolder = folder.path();
        Form_Load(w);
        Command1_Click(w, 0);  // the making screen, mode 0
    }

    // A click on `name` in the file list, answered by `answers` in order.
    void Click(const std::string& name, std::vector<int> answers) {
        host.answers.assign(answers.begin(), answers.end());
        w.ctl.File1.FileName = name;
        File1_Click(w);
    }

    // Checks `picture` and enters correction mode on the reduced canvas.
    void Correct(const Picture& picture, const std::string& name = "pic.bmp") {
        pictures[name] = picture;
        Click(name, {vbYes, vbNo});
        ASSERT_EQ(w.mode, 10);
    }
};

// Compares the canvas's top-left part with `rows`.
inline void ExpectCanvas(const Canvas& canvas, const std::vector<std::string>& rows) {
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(CanvasRows(canvas, static_cast<int>(rows[0].size()), static_cast<int>(rows.size())), rows);
}

// Whether every pixel of the canvas is the window's grey, at the drawing area's size.
inline bool CanvasCleared(const Canvas& canvas) {
    if (canvas.Width() != Canvas::kAreaWidth || canvas.Height() != Canvas::kAreaHeight) return false;
    for (int x = 0; x < canvas.Width(); ++x)
        for (int y = 0; y < canvas.Height(); ++y)
            if (canvas.Point(x, y) != kGrey) return false;
    return true;
}

}  // namespace kirlo::testing
