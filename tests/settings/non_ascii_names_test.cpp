// Mascot files and pictures whose names are not ASCII (Japanese names, as the launcher's users
// give them): both settings modes find the picture beside the mascot file and write the file
// by its own name. The names are UTF-8, as the file list gives them.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "profile/code_page.h"
#include "tests/settings/session.h"

namespace kirlo::testing {
namespace {

const std::string kMascot = "[para]\r\nrgn=1\r\n[Click]\r\n1=10\r\n2=20\r\n3=30\r\n4=40\r\n";

struct Named : SettingsSession {
    std::filesystem::path Utf8(const std::string& name) const { return folder.path() / profile::PathFromUtf8(name); }
};

TEST(NonAsciiNames, TheBoxModeFindsThePictureAndSavesIntoTheMascotFile) {
    for (const char* name : {"ねこ.dat", "Ｋｉｒｌｏの猫.v2.dat"}) {
        SCOPED_TRACE(name);
        Named s;
        const std::string base = std::string(name).substr(0, std::string(name).find('.') + 1);
        WriteBytes(s.Utf8(name), kMascot);
        WriteBytes(s.Utf8(base + "bmp"), kPictureBytes);
        Command1_Click(s.w, 1);
        s.Click(name);
        EXPECT_TRUE(s.host.boxes.empty()) << s.LastBox().prompt;
        ASSERT_TRUE(s.w.ctl.Frame1.Enabled);
        EXPECT_EQ(s.w.canvas.Point(0, 0), kBlue);
        Label1_Click(s.w, 0);
        EXPECT_EQ(s.w.ctl.Label8.Left, 10);
        s.w.ctl.Label8.Left = 51;
        Command4_Click(s.w);
        ASSERT_EQ(s.host.boxes.size(), 2u);
        EXPECT_EQ(s.host.boxes[1].prompt, "[Time Speak Box]を保存しました。");
        EXPECT_EQ(ReadBytes(s.Utf8(name)), "[para]\r\nrgn=1\r\n[Click]\r\n1=51\r\n2=20\r\n3=30\r\n4=40\r\n");
    }
}

TEST(NonAsciiNames, TheChoiceModeFindsThePicture) {
    Named s;
    WriteBytes(s.Utf8("ねこ.dat"), kMascot);
    WriteBytes(s.Utf8("ねこ.bmp"), kPictureBytes);
    Command1_Click(s.w, 2);
    s.Click("ねこ.dat");
    EXPECT_TRUE(s.host.boxes.empty()) << s.LastBox().prompt;
    EXPECT_TRUE(s.w.ctl.Command4.Enabled);
    EXPECT_EQ(s.w.canvas.Point(0, 0), kBlue);
    EXPECT_EQ(s.w.bmpPath, s.Utf8("ねこ.bmp").string());
}

}  // namespace
}  // namespace kirlo::testing
