// Mode 2: picking the launcher's mascot, SAVE into qvt.ini and Default.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/settings/session.h"

namespace kirlo::testing {
namespace {

// The prompts are compared byte for byte with what the host recorded, so a change of wording in
// the program has to be repeated here.
constexpr const char* kSaveQuestion = "マスコットを選択画像に変更し、保存します。";
constexpr const char* kSaved = "変更しました。Qtv.exeを再起動すると変更画像に変わります。";
constexpr const char* kDefaultQuestion = "マスコットをDorvikのオリジナル画像に戻します。";
constexpr const char* kNotWritten = "qvt.iniに書き込めませんでした。設定は変更されていません。";

// The launcher's settings with other sections and keys around the choice, LF line ends.
const std::string kSettings = "; launcher\n[win]\nx=10\n[PIC]\n0=keep\n1=neko.dat\n2=keep\n[end]\ny=2\n";

// Construction enters mode 2 through Command1_Click, after the base session has been set up, so a
// test can pick a file at once. Each Selection is a session of its own.
struct Selection : SettingsSession {
    Selection() { Command1_Click(w, 2); }
    std::filesystem::path Ini() const { return folder / "qvt.ini"; }
};

// No x.bmp is added, so the pick itself raises the single notice. The grey pixel at 0,0 shows that
// no picture was drawn.
TEST(PickMascot, MissingPictureShowsTheErrorAndLeavesSaveDisabled) {
    Selection s;
    s.Click("x.dat");
    ASSERT_EQ(s.host.boxes.size(), 1u);
    EXPECT_EQ(s.LastBox().prompt, "マスコット画像がありません。");
    EXPECT_EQ(s.LastBox().title, "Error");
    EXPECT_EQ(s.LastBox().style, vbOKOnly + vbInformation);
    EXPECT_FALSE(s.w.ctl.Command4.Enabled);
    EXPECT_EQ(s.w.canvas.Point(0, 0), kGrey);
    EXPECT_EQ(s.w.ctl.Label5, "wait");
    EXPECT_EQ(s.w.ctl.Caption, "Mascot Select");
}

// SAVE has to follow the latest pick: good, missing, then good again switches it on, off and on.
// An enabled state left from the first pick would let a mascot without a picture be saved.
TEST(PickMascot, MissingPictureAfterAGoodPickDisablesSaveAgain) {
    Selection s;
    s.AddPicture("neko.bmp");
    s.Click("neko.dat");
    EXPECT_TRUE(s.w.ctl.Command4.Enabled);
    s.Click("x.dat");
    EXPECT_FALSE(s.w.ctl.Command4.Enabled);
    EXPECT_EQ(s.w.canvas.Point(0, 0), kGrey);
    s.Click("neko.dat");
    EXPECT_TRUE(s.w.ctl.Command4.Enabled);
}

// Only the presence of the picture file decides whether SAVE is enabled. Undecodable bytes raise
// no notice and leave the canvas grey, yet bmpPath still names the file.
TEST(PickMascot, PictureThatCannotBeDecodedStillEnablesSave) {
    Selection s;
    WriteBytes(s / "neko.bmp", "BM broken");
    s.Click("neko.dat");
    EXPECT_TRUE(s.host.boxes.empty());
    EXPECT_EQ(s.w.canvas.Point(0, 0), kGrey);
    EXPECT_TRUE(s.w.ctl.Command4.Enabled);
    EXPECT_EQ(s.w.bmpPath, (s / "neko.bmp").string());
}

// The picture's name is cut at the first dot, so a.b.dat is matched with a.bmp, while the whole
// name a.b.dat goes into the settings. The section is found as [PIC] whatever its case, and only
// the value of key 1 changes: comment, neighbouring keys and LF line ends stay.
TEST(SaveMascotChoice, YesWritesTheNameAndConfirms) {
    Selection s;
    s.AddPicture("a.bmp");
    WriteBytes(s.Ini(), kSettings);
    s.Click("a.b.dat");
    Command4_Click(s.w);
    // The question comes first and the confirmation second. ASSERT ends the test on another count,
    // so the indexing below stays in range.
    ASSERT_EQ(s.host.boxes.size(), 2u);
    EXPECT_EQ(s.host.boxes[0].prompt, kSaveQuestion);
    EXPECT_EQ(s.host.boxes[0].style, vbYesNo);
    EXPECT_EQ(s.host.boxes[0].title, "Save File");
    EXPECT_EQ(s.host.boxes[1].prompt, kSaved);
    EXPECT_EQ(s.host.boxes[1].style, vbOKOnly + vbInformation);
    EXPECT_EQ(s.host.boxes[1].title, "Save File");
    EXPECT_EQ(ReadBytes(s.Ini()), "; launcher\n[win]\nx=10\n[PIC]\n0=keep\n1=a.b.dat\n2=keep\n[end]\ny=2\n");
}

TEST(SaveMascotChoice, NoWritesNothing) {
    Selection s;
    s.AddPicture("a.bmp");
    s.Click("a.dat");
    // The answer must be queued before the click that asks. As qvt.ini was never created, its
    // absence afterwards proves that nothing was written.
    s.host.answers = {vbNo};
    Command4_Click(s.w);
    EXPECT_EQ(s.host.boxes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(s.Ini()));
}

// Default needs no picked file and, unlike SAVE, shows no confirmation after a successful write.
// The key stays as "1=" with nothing after it.
TEST(RestoreDefaultMascot, YesEmptiesOnlyTheValue) {
    Selection s;
    WriteBytes(s.Ini(), kSettings);
    Command2_Click(s.w);
    ASSERT_EQ(s.host.boxes.size(), 1u);
    EXPECT_EQ(s.LastBox().prompt, kDefaultQuestion);
    EXPECT_EQ(s.LastBox().style, vbYesNo);
    EXPECT_EQ(s.LastBox().title, "Save File");
    EXPECT_EQ(ReadBytes(s.Ini()), "; launcher\n[win]\nx=10\n[PIC]\n0=keep\n1=\n2=keep\n[end]\ny=2\n");
}

TEST(RestoreDefaultMascot, NoChangesNothing) {
    Selection s;
    WriteBytes(s.Ini(), kSettings);
    s.host.answers = {vbNo};
    Command2_Click(s.w);
    EXPECT_EQ(s.host.boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(s.Ini()), kSettings);
}

// A new file gets CRLF line ends and a lower-case [pic], whereas an existing file keeps its own
// style. Default also creates the file, with an empty value.
TEST(LauncherSettings, MissingFileIsCreatedWithTheSectionAndKey) {
    {
        Selection s;
        s.AddPicture("neko.bmp");
        s.Click("neko.dat");
        Command4_Click(s.w);
        EXPECT_EQ(s.LastBox().prompt, kSaved);
        EXPECT_EQ(ReadBytes(s.Ini()), "[pic]\r\n1=neko.dat\r\n");
    }
    {
        Selection s;
        Command2_Click(s.w);
        EXPECT_EQ(s.host.boxes.size(), 1u);
        EXPECT_EQ(ReadBytes(s.Ini()), "[pic]\r\n1=\r\n");
    }
}

// SAVE and Default both tell the user when qvt.ini cannot be written, and change nothing.
TEST(LauncherSettings, FailedWriteShowsTheError) {
    // Returns a bool so that the callback below can turn it into its result code. The size is
    // tested first, which keeps boxes[1] from being read when only the question appeared.
    const auto expectError = [](const ScriptedHost& host) {
        return host.boxes.size() == 2 && host.boxes[1].prompt == kNotWritten && host.boxes[1].title == "Save File" &&
               host.boxes[1].style == vbOKOnly + vbInformation;
    };
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "SAVE" : "Default");
        {
            // A folder where the file should be: no user can write it.
            Selection s;
            s.AddPicture("neko.bmp");
            s.Click("neko.dat");
            std::filesystem::create_directory(s.Ini());
            save ? Command4_Click(s.w) : Command2_Click(s.w);
            EXPECT_TRUE(expectError(s.host));
            // An empty folder shows that the failed write left nothing inside it either.
            EXPECT_TRUE(std::filesystem::is_empty(s.Ini()));
        }
        {
            Selection s;
            s.AddPicture("neko.bmp");
            s.Click("neko.dat");
            WriteBytes(s.Ini(), kSettings);
            // The callback gives 0 when the question was followed by the error notice and 1
            // otherwise.
            const int result = RunWithoutWriteAccess(s.folder.path(), [&] {
                save ? Command4_Click(s.w) : Command2_Click(s.w);
                return expectError(s.host) ? 0 : 1;
            });
            EXPECT_EQ(result, 0) << "read-only qvt.ini";
            EXPECT_EQ(ReadBytes(s.Ini()), kSettings);
        }
    }
}

}  // namespace
}  // namespace kirlo::testing
