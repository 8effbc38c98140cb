// Everything the window rgn_make owns and its procedures read and write, Qt-free: the member
// variables in their declared order, the state of the controls that the procedures touch,
// the hidden storage controls as data, and the canvas. The Qt window (app/rgn_make.h) shows
// this state in its widgets and hands its events to the procedures; tests and the benchmark
// run the same procedures on it with a scripted Host.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "state/host.h"
#include "canvas/canvas.h"
#include "canvas/picture.h"
#include "canvas/viewport.h"
#include "state/making_state.h"
#include "state/region_list.h"
#include "state/settings_state.h"

namespace kirlo {

// The member variables of the window, in their declared order.
struct Members {
    Colour probeColor = 0;
    Colour bgColor = 0;
    Colour traceColor = 0;
    std::int16_t curX = 0, curY = 0;
    std::int16_t picW = 0, picH = 0;
    std::int16_t startX = 0, startY = 0;
    std::int16_t posX = 0, posY = 0;
    std::array<std::int16_t, 4> boxVals{};
    std::int16_t grabX = 0, grabY = 0;
    std::int32_t lastScreenX = 0, lastScreenY = 0;
    std::int16_t dir = 0, prevDir = 0;
    std::int32_t rgnCount = 0;  // 32-bit: a noisy picture holds far more than 32767 regions
    std::int16_t dragMode = 0;
    std::int16_t mode = 0;
    std::string datPath;
    std::string bmpPath;
    std::string datName;
    std::int16_t boxIndex = 0;
};

struct ButtonState {
    std::string Caption;
    bool Visible = true;
    bool Enabled = true;
};

struct FileListState {
    bool Visible = true;
    std::string Pattern = "*.*";
    std::vector<std::string> items;  // the listed file names, as the file system gives them
    std::string FileName;            // the clicked entry
    unsigned serial = 0;             // raised at every listing, so the view shows a fresh list
};

struct FrameState {
    bool Visible = true;
    bool Enabled = true;
};

// The action-box frame: a bordered label whose geometry is in window pixels.
struct BoxFrameState {
    bool Visible = false;
    double Left = 182, Top = 234, Width = 45, Height = 45;
    int MousePointer = vbDefault;
};

struct TextBoxState {
    bool Visible = false;
    std::string Text;
    unsigned serial = 0;  // raised at every assignment of Text, so the view knows to reload it
    void SetText(std::string text) {
        Text = std::move(text);
        ++serial;
    }
};

// The controls' properties that the procedures read and write.
struct Controls {
    std::string Caption;           // window caption
    int MousePointer = vbDefault;  // the pointer over the window's own surface
    std::array<ButtonState, 4> Command1;
    FileListState File1;
    std::string Label3;
    ButtonState Command4;
    ButtonState Command2;
    FrameState Frame1;
    std::array<Colour, 3> Label1BackColor{kGrey, kGrey, kGrey};
    BoxFrameState Label8;
    TextBoxState Text3;
    std::string Label5;  // status line
    bool Timer1Enabled = false;
};

// The window as the procedures see it.
struct RgnMake : Members {
    Controls ctl;
    Canvas canvas;
    // How the window shows the canvas (scale and pan); every pointer position on the surface
    // and on the action-box frame goes through it.
    Viewport view;

    // Region list: entry k holds the vertices of region k, its x values (List1(k)) and its
    // y values (List2(k)). Entry 0 is a scratch pair that never holds a region.
    RegionList regions;
    // Hidden storage text boxes: the picture's and the mascot file's names.
    std::string Text1;
    std::string Text2;
    // The polygon buffer of the tracer; it grows for outlines of any length.
    std::vector<std::int32_t> pts = std::vector<std::int32_t>(2001, 0);

    // The folder of the running program, where mascot files and qvt.ini are written.
    std::filesystem::path programFolder;
    // Decodes a picture file (the window and the benchmark use the program's reader; core
    // tests may supply pictures built in code).
    std::function<PictureError(const std::filesystem::path& file, Picture& out)> readPicture;
    // Decodes a picture file straight onto the canvas, giving the picture's size; on failure
    // the canvas is cleared. The pattern check loads its picture this way where it is set
    // (the window, the benchmark), and by readPicture and Canvas::SetPicture otherwise.
    std::function<PictureError(const std::filesystem::path& file, Canvas& canvas, int& width, int& height)> loadPicture;
    Host* host = nullptr;

    MakingState making;      // state of mascot making beyond the members (making/)
    SettingsState settings;  // state of the settings modes beyond the members (settings/)
};

}  // namespace kirlo
