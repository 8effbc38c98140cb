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

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "window/window.h"
#include "settings/settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_copy.h"

namespace kirlo::testing {

inline constexpr Colour kBlue = MakeColour(0, 0, 255);
// What the stand-in decoder makes of a file that holds "PICTURE": a 4 x 3 blue picture.
inline constexpr const char* kPictureBytes = "PICTURE";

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

// Takes the write permissions from `folder` and every file in it, or gives them back.
inline void SetReadOnly(const std::filesystem::path& folder, bool on) {
    namespace fs = std::filesystem;
    const auto apply = [on](const fs::path& p) {
        std::error_code ec;
        const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if (on) fs::permissions(p, write, fs::perm_options::remove, ec);
        else fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    };
    if (!on) apply(folder);
    for (const auto& entry : fs::directory_iterator(folder)) apply(entry.path());
    if (on) apply(folder);
}

inline constexpr uid_t kNobody = 65534;

// In a forked child: gives up root for the user nobody. Returns false when that fails.
inline bool BecomeNobody() {
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

// Runs `scenario` where the program may not write into `folder`: the folder and every file
// in it lose their write permissions, and when the tests run as root (who ignores them) the
// scenario runs in a child process as the unprivileged user nobody. Returns the scenario's
// result (0 for success by its own measure); permissions come back afterwards. Only for
// scenarios without Qt: a forked child must not run the event loop.
inline int RunWithoutWriteAccess(const std::filesystem::path& folder, const std::function<int()>& scenario) {
    SetReadOnly(folder, true);
    int result = 0;
    if (geteuid() != 0) {
        result = scenario();
    } else {
        const pid_t child = fork();
        if (child == 0) _exit(BecomeNobody() ? scenario() : 100);
        int status = 0;
        waitpid(child, &status, 0);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    }
    SetReadOnly(folder, false);
    return result;
}

// Runs the current test again in a fresh process as the user nobody, and returns its exit
// status (0 when it passed). The process runs a copy of this binary from the copy's folder,
// both of which nobody can reach wherever the build lies.
inline int RerunCurrentTestAsNobody() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const ProgramCopy copy;
    if (!copy.Made()) return 102;
    const std::string folder = copy.Folder().string();
    const std::string program = copy.Program().string();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) == 0 && BecomeNobody())
            execl(program.c_str(), program.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(100);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace kirlo::testing
