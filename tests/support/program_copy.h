// A copy of the running test program in a folder of its own under the system's temporary
// folder, which every user may enter and whose copy every user may run. A test that runs
// itself again as another user (nobody, when the tests run as root) runs this copy from this
// folder: the build may lie where only its owner can reach it (a clone in root's home folder,
// or in a folder made by mktemp -d). The folder goes with the object.
#pragma once

#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

namespace kirlo::testing {

class ProgramCopy {
public:
    ProgramCopy() {
        namespace fs = std::filesystem;
        const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
        std::error_code ec;
        fs::permissions(folder_.path(), open, ec);
        if (!ec) fs::copy_file("/proc/self/exe", folder_ / "program", ec);
        if (!ec) fs::permissions(folder_ / "program", open, ec);
        made_ = !ec;
        if (!made_) ADD_FAILURE() << "cannot copy the test program into " << folder_.path() << ": " << ec.message();
    }

    bool Made() const { return made_; }
    const std::filesystem::path& Folder() const { return folder_.path(); }
    std::filesystem::path Program() const { return folder_ / "program"; }

private:
    TempFolder folder_;
    bool made_ = false;
};

}  // namespace kirlo::testing
