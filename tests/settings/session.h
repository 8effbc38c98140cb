// A window state in a temporary program folder, driven through the window's procedures with
// scripted answers. Picture files hold a short text that the stand-in decoder understands.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/rgn.h"
#include "app/scripted_host.h"
#include "app/window.h"
#include "settings/settings.h"
#include "tests/support/fixtures.h"

namespace kirlo::testing {

inline constexpr Colour kBlue = MakeColour(0, 0, 255);
// What the stand-in decoder makes of a file that holds "PICTURE": a 4 x 3 blue picture.
inline constexpr const char* kPictureBytes = "PICTURE";

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes "PICTURE" files into a plain blue 4 x 3 picture; anything else is damaged.
inline PictureError DecodeStandIn(const std::filesystem::path& file, Picture& out) {
    out = Picture{};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return PictureError::Missing;
    if (ReadBytes(file) != kPictureBytes) return PictureError::Damaged;
    out = Plain(4, 3, kBlue);
    return PictureError::None;
}

struct SettingsSession {
    TempFolder folder;  // the program folder
    ScriptedHost host;
    RgnMake w;

    SettingsSession() {
        w.host = &host;
        w.programFolder = folder.path();
        w.readPicture = DecodeStandIn;
        Form_Load(w);
    }

    std::filesystem::path operator/(const std::string& name) const { return folder / name; }

    void AddPicture(const std::string& name) { WriteBytes(folder / name, kPictureBytes); }

    // A click on `name` in the file list.
    void Click(const std::string& name) {
        w.ctl.File1.FileName = name;
        File1_Click(w);
    }

    // Enters mode 1 and chooses `mascot`, whose picture is made beside it.
    void ChooseWithPicture(const std::string& mascot) {
        AddPicture(mascot.substr(0, mascot.find('.') + 1) + "bmp");
        Command1_Click(w, 1);
        Click(mascot);
    }

    const ScriptedHost::Box& LastBox() const { return host.boxes.back(); }
};

// Runs `scenario` where the program may not write into `folder`: the folder and every file
// in it lose their write permissions, and when the tests run as root (who ignores them) the
// scenario runs in a child process as the unprivileged user nobody. Returns the scenario's
// result (0 for success by its own measure); permissions come back afterwards.
inline int RunWithoutWriteAccess(const std::filesystem::path& folder, const std::function<int()>& scenario) {
    namespace fs = std::filesystem;
    const auto readOnly = [](const fs::path& p, bool on) {
        std::error_code ec;
        const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(p, write, on ? fs::perm_options::remove : fs::perm_options::add, ec);
        if (!on) fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    };
    for (const auto& entry : fs::directory_iterator(folder)) readOnly(entry.path(), true);
    readOnly(folder, true);
    int result = 0;
    if (geteuid() != 0) {
        result = scenario();
    } else {
        const pid_t child = fork();
        if (child == 0) {
            const gid_t gid = 65534;
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(65534, 65534, 65534) != 0)
                _exit(100);
            _exit(scenario());
        }
        int status = 0;
        waitpid(child, &status, 0);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    }
    readOnly(folder, false);
    for (const auto& entry : fs::directory_iterator(folder)) readOnly(entry.path(), false);
    return result;
}

}  // namespace kirlo::testing
