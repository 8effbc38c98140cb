// The mascot choice on Windows: the name goes into qvt.ini in the ANSI code page, so that the
// launcher's own ANSI reads find the file; a name the code page cannot hold is refused before
// anything is asked or written. The test's Wine prefix runs with code page 932 (Japanese).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "profile/code_page.h"
#include "settings/launcher_name.h"
#include "tests/settings/session.h"

namespace kirlo::testing {
namespace {

constexpr const char* kSaveQuestion = "マスコットを選択画像に変更し、保存します。";
constexpr const char* kSaved = "変更しました。Qtv.exeを再起動すると変更画像に変わります。";
const std::string kSettings = "[pic]\r\n1=old.dat\r\n[win]\r\nx=10\r\n";

struct Selection : SettingsSession {
    Selection() { Command1_Click(w, 2); }
    std::filesystem::path Ini() const { return folder / "qvt.ini"; }
    std::filesystem::path Utf8(const std::string& name) const { return folder.path() / profile::PathFromUtf8(name); }
    // A mascot file `name` and its picture, both named in UTF-8.
    void AddMascot(const std::string& name) {
        WriteBytes(Utf8(name), "[para]\r\nnum=0\r\n");
        WriteBytes(Utf8(name.substr(0, name.find('.') + 1) + "bmp"), kPictureBytes);
    }
};

class AnsiCodePage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::GetACP(), 932u) << "the test's Wine prefix should run with code page 932"; }
};

struct Written {
    const char* name;      // the mascot file's name, UTF-8
    const char* launcher;  // the bytes qvt.ini holds afterwards (code page 932)
};

TEST_F(AnsiCodePage, TheNameIsWrittenAsTheLaunchersAnsiReadsFindIt) {
    for (const Written& c : {Written{"neko.dat", "neko.dat"}, Written{"ねこ.dat", "\x82\xcb\x82\xb1.dat"},
                             Written{"猫ｶ～.a.dat", "\x94\x4c\xb6\x81\x60.a.dat"}}) {
        SCOPED_TRACE(c.name);
        Selection s;
        s.AddMascot(c.name);
        WriteBytes(s.Ini(), kSettings);
        s.Click(c.name);
        ASSERT_TRUE(s.w.ctl.Command4.Enabled) << "the picture was not found";
        Command4_Click(s.w);
        ASSERT_EQ(s.host.boxes.size(), 2u);
        EXPECT_EQ(s.host.boxes[0].prompt, kSaveQuestion);
        EXPECT_EQ(s.host.boxes[1].prompt, kSaved);
        EXPECT_EQ(ReadBytes(s.Ini()), std::string("[pic]\r\n1=") + c.launcher + "\r\n[win]\r\nx=10\r\n");

        // The launcher's way: the ANSI profile function, then the file by that name.
        char value[MAX_PATH] = {};
        const std::string ini = s.Ini().string();
        std::string ansiIni;
        ASSERT_TRUE(profile::ToAnsiCodePage(ini, ansiIni)) << "the test folder's name";
        ::GetPrivateProfileStringA("pic", "1", "", value, sizeof value, ansiIni.c_str());
        EXPECT_EQ(std::string(value), c.launcher);
        std::string ansiFolder;
        ASSERT_TRUE(profile::ToAnsiCodePage(s.folder.path().string(), ansiFolder));
        const HANDLE found = ::CreateFileA((ansiFolder + "\\" + value).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(found, INVALID_HANDLE_VALUE) << "the launcher would not find the mascot file";
        if (found != INVALID_HANDLE_VALUE) ::CloseHandle(found);
    }
}

TEST_F(AnsiCodePage, ANameTheCodePageCannotHoldIsRefusedBeforeAnything) {
    // Accented Latin, Hangul, and a character outside the Basic Multilingual Plane; "é" would
    // become a plain "e" with a best-fit conversion and name another file.
    for (const char* name : {"café.dat", "고양이.dat", "ねこ\xF0\x9F\x90\x88.dat"}) {
        SCOPED_TRACE(name);
        Selection s;
        s.AddMascot(name);
        WriteBytes(s.Ini(), kSettings);
        s.Click(name);
        ASSERT_TRUE(s.w.ctl.Command4.Enabled) << "the picture was not found";
        Command4_Click(s.w);
        ASSERT_EQ(s.host.boxes.size(), 1u) << "asked or told more than the refusal";
        EXPECT_EQ(s.LastBox().prompt, kNameNotForLauncher);
        EXPECT_EQ(s.LastBox().title, "Error");
        EXPECT_EQ(s.LastBox().style, vbOKOnly + vbInformation);
        EXPECT_EQ(ReadBytes(s.Ini()), kSettings);
    }
}

TEST_F(AnsiCodePage, ConversionTakesEveryCharacterExactlyOrNothing) {
    struct Case {
        const char* text;
        bool held;
        const char* bytes;
    };
    for (const Case& c : {Case{"", true, ""}, Case{"plain name.dat", true, "plain name.dat"},
                          Case{"ドルヴィク", true, "\x83\x68\x83\x8b\x83\x94\x83\x42\x83\x4e"},
                          Case{"\xc2\xa5", false, ""},         // the yen sign: only a best fit in 932
                          Case{"a\xcc\x81", false, ""},        // a combining accent
                          Case{"bad\xff.dat", false, ""},      // not UTF-8
                          Case{"\xe2\x82\xac", false, ""}}) {  // the euro sign
        SCOPED_TRACE(c.text);
        std::string bytes = "left over";
        EXPECT_EQ(profile::ToAnsiCodePage(c.text, bytes), c.held);
        EXPECT_EQ(bytes, c.bytes);
    }
}

}  // namespace
}  // namespace kirlo::testing
