// A picture whose name is not ASCII (UTF-8, as the file list gives it) is read by that name
// and its mascot file written beside the program by the same name with ".dat".
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "profile/code_page.h"
#include "profile/profile.h"
#include "tests/making_scan/scan_session.h"

namespace kirlo::testing {
namespace {

TEST(NonAsciiNames, TheMascotFileOfAJapanesePictureIsWrittenByItsName) {
    ScanSession s;
    s.Check("ねこ.bmp", Draw({"......", ".##...", ".##...", "......"}), {vbYes, vbYes, vbYes, vbYes});
    EXPECT_EQ(s.w.Text2, "ねこ.dat");
    EXPECT_EQ(s.w.ctl.Label5, "Finish");
    ASSERT_FALSE(s.host.boxes.empty());
    EXPECT_EQ(s.host.boxes.back().prompt, kSavedNotice);
    const std::filesystem::path file = s.folder.path() / profile::PathFromUtf8("ねこ.dat");
    EXPECT_EQ(s.w.datPath, file.string());
    std::string value;
    profile::ReadKey("para", "num", "", 16, file, value);
    EXPECT_EQ(value, "1");
}

}  // namespace
}  // namespace kirlo::testing
