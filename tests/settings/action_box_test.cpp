// Mode 1: choosing a mascot file, selecting its action boxes and saving them.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/settings/session.h"

namespace kirlo::testing {
namespace {

// Runs mode 1 by calling the window's event handlers directly: Command1_Click enters the mode,
// Click picks a mascot by name, Label1_Click loads one of three boxes into the frame, and
// Command4_Click writes the frame back. These steps share the window state in s.w, so their order
// matters: a save needs an earlier good choice to know its file. Outcomes are read from that
// state, from the message boxes recorded in s.host.boxes and from the bytes left on disk. The
// picture lookup is also run in mode 2, and tables of stored texts pin down how a value becomes a
// number.
constexpr const char* kMissing = "マスコット画像がありません。";

// A mascot file as the making step leaves it, with all three boxes stored.
const std::string kMascot =
    "[para]\r\nrgn=1\r\n[rgn0]\r\n0=1\r\n1=1,1\r\n"
    "[Click]\r\n1=10\r\n2=20\r\n3=30\r\n4=40\r\n5=50\r\n6=60\r\n7=70\r\n8=80\r\n"
    "9=90\r\n10=100\r\n11=110\r\n12=120\r\n";

struct LookupCase {
    // Only clicked as a name: the test writes no such file, so the lookup has to succeed from the
    // picture alone.
    std::string mascot;
    std::string picture;  // the file made in the program folder
    bool found;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside LookupCase;
// without it a failing row is printed as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.mascot << " with " << c.picture; }

class PictureLookup : public ::testing::TestWithParam<LookupCase> {};

// Both modes pair a mascot file with the picture named up to its first dot.
TEST_P(PictureLookup, FindsThePictureByTheFirstDot) {
    const LookupCase& c = GetParam();
    // Each mode gets a new session, so nothing enabled or drawn in mode 1 can satisfy the checks
    // for mode 2.
    for (std::int16_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SettingsSession s;
        // A trailing slash in the table asks for a folder: "x.bmp/" loses its slash and becomes a
        // directory named x.bmp, which must not pass for a picture.
        if (c.picture.ends_with("/")) std::filesystem::create_directory(s / c.picture.substr(0, c.picture.size() - 1));
        else s.AddPicture(c.picture);
        Command1_Click(s.w, mode);
        s.Click(c.mascot);
        // The +1 keeps the dot, so "a.b.dat" gives "a." and a failed lookup is expected to leave a
        // path ending in "a.bmp".
        const std::string base = c.mascot.substr(0, c.mascot.find('.') + 1);
        // A found picture is reported as it is spelled on disk: "Cat.DAT" with "cat.Bmp" yields a
        // path ending in "cat.Bmp", not one built from the mascot's name.
        EXPECT_EQ(s.w.bmpPath, (s / (c.found ? c.picture : base + "bmp")).string());
        if (c.found) {
            EXPECT_TRUE(s.host.boxes.empty());
            // These three points show a picture four pixels wide drawn at the top left corner: x =
            // 3 is still blue, x = 4 is background again.
            EXPECT_EQ(s.w.canvas.Point(0, 0), kBlue);
            EXPECT_EQ(s.w.canvas.Point(3, 2), kBlue);
            EXPECT_EQ(s.w.canvas.Point(4, 0), kGrey);
            // The modes keep the choice differently: mode 1 stores the full path in datPath, mode
            // 2 the bare name in datName, and each enables a different control.
            if (mode == 1) {
                EXPECT_EQ(s.w.datPath, (s / c.mascot).string());
                EXPECT_TRUE(s.w.ctl.Frame1.Enabled);
            } else {
                EXPECT_EQ(s.w.datName, c.mascot);
                EXPECT_TRUE(s.w.ctl.Command4.Enabled);
            }
        } else {
            ASSERT_EQ(s.host.boxes.size(), 1u);
            EXPECT_EQ(s.LastBox().prompt, kMissing);
            EXPECT_EQ(s.LastBox().title, "Error");
            EXPECT_EQ(s.LastBox().style, vbOKOnly + vbInformation);
            EXPECT_EQ(s.w.canvas.Point(0, 0), kGrey);
            EXPECT_FALSE(mode == 1 ? s.w.ctl.Frame1.Enabled : s.w.ctl.Command4.Enabled);
            if (mode == 1) {
                EXPECT_EQ(s.w.datPath, c.mascot);
            }
        }
    }
}

// The two a.b.dat rows fix the first-dot rule from both sides: a.bmp is found, while a.b.bmp is
// not, although it shares more of the name. The CAT and Cat rows vary the case of the extension
// and of the base name.
INSTANTIATE_TEST_SUITE_P(Names, PictureLookup,
                         ::testing::Values(LookupCase{"neko.dat", "neko.bmp", true},
                                           LookupCase{"a.b.dat", "a.bmp", true}, LookupCase{"CAT.dat", "CAT.BMP", true},
                                           LookupCase{"Cat.DAT", "cat.Bmp", true},
                                           LookupCase{"a.b.dat", "a.b.bmp", false}, LookupCase{"x.dat", "y.bmp", false},
                                           LookupCase{"x.dat", "x.bmp/", false}));  // a folder

// Needs a file system that tells upper and lower case apart, since both files must exist side by
// side. Only cat.bmp can be decoded, so the blue pixel proves which of them was loaded.
TEST(ChooseBoxMascot, PictureWithTheExactNameComesBeforeOtherCases) {
    SettingsSession s;
    WriteBytes(s / "cat.BMP", "not a picture");
    s.AddPicture("cat.bmp");
    Command1_Click(s.w, 1);
    s.Click("cat.dat");
    EXPECT_EQ(s.w.bmpPath, (s / "cat.bmp").string());
    EXPECT_EQ(s.w.canvas.Point(0, 0), kBlue);
}

// Finding a picture and decoding it are separate steps. A file with the right name completes the
// choice without a message box, even if nothing can be drawn from it.
TEST(ChooseBoxMascot, PictureThatCannotBeDecodedLeavesTheCanvasEmptyAndEnablesTheSelectors) {
    SettingsSession s;
    WriteBytes(s / "neko.bmp", "not a picture");
    Command1_Click(s.w, 1);
    s.Click("neko.dat");
    EXPECT_TRUE(s.host.boxes.empty());
    EXPECT_EQ(s.w.canvas.Point(0, 0), kGrey);
    EXPECT_TRUE(s.w.ctl.Frame1.Enabled);
    EXPECT_EQ(s.w.datPath, (s / "neko.dat").string());
}

// A failed choice disables SAVE (the canvas is cleared and no file is named) and changes
// nothing else; the next good choice enables it again for the frame still shown.
TEST(ChooseBoxMascot, FailedChoiceDisablesSaveUntilTheNextGoodChoice) {
    SettingsSession s;
    WriteBytes(s / "neko.dat", kMascot);
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 1);
    // Differs from the 50 stored for box 1, so if the failed choice reloaded or reset the frame,
    // the check on Left would show it.
    s.w.ctl.Label8.Left = 3;
    const auto boxVals = s.w.boxVals;
    s.Click("gone.dat");
    EXPECT_EQ(s.LastBox().prompt, kMissing);
    // Still enabled from the first good choice; a failure does not take the selectors away, it
    // merely fails to enable them when it comes first.
    EXPECT_TRUE(s.w.ctl.Frame1.Enabled);
    EXPECT_FALSE(s.w.ctl.Command4.Enabled);
    EXPECT_TRUE(s.w.ctl.Label8.Visible);
    EXPECT_EQ(s.w.ctl.Label8.Left, 3);
    EXPECT_EQ(s.w.boxIndex, 1);
    EXPECT_EQ(s.w.boxVals, boxVals);

    // A selection made before the next good choice has no file to save into either.
    Label1_Click(s.w, 0);
    EXPECT_FALSE(s.w.ctl.Command4.Enabled);
    s.Click("neko.dat");
    EXPECT_TRUE(s.w.ctl.Command4.Enabled);
}

// Box n owns the keys 4n+1 to 4n+4, in the order left, top, width, height, so box 2 reads keys 9
// to 12.
TEST(SelectBox, LoadsTheStoredRectangleAndShowsTheFrame) {
    SettingsSession s;
    // The section is found without regard to the case of its name.
    WriteBytes(s / "neko.dat", "[CLICK]\r\n9=-5\r\n10=7\r\n11=33\r\n12=21\r\n");
    s.ChooseWithPicture("neko.dat");
    // Selecting box 0 first gives the colour check something to undo: its label must return to
    // grey once box 2 is selected.
    Label1_Click(s.w, 0);
    Label1_Click(s.w, 2);
    EXPECT_EQ(s.w.boxIndex, 2);
    EXPECT_EQ(s.w.ctl.Label1BackColor, (std::array<Colour, 3>{kGrey, kGrey, kSelected}));
    EXPECT_EQ(s.w.boxVals, (std::array<std::int16_t, 4>{-5, 7, 33, 21}));
    EXPECT_EQ(s.w.ctl.Label5, "-5   7   33   21");
    EXPECT_TRUE(s.w.ctl.Label8.Visible);
    EXPECT_EQ(s.w.ctl.Label8.Left, -5);
    EXPECT_EQ(s.w.ctl.Label8.Top, 7);
    EXPECT_EQ(s.w.ctl.Label8.Width, 33);
    EXPECT_EQ(s.w.ctl.Label8.Height, 21);
    EXPECT_TRUE(s.w.ctl.Command4.Enabled);
}

TEST(SelectBox, EachMissingValueFallsBackToItsOwnDefault) {
    struct Case {
        const char* file;  // nullptr: no mascot file at all
        std::array<std::int16_t, 4> expected;
    };
    // The defaults are applied key by key, so the third file keeps its 1 and 3 and fills in 234
    // and 45. In the last one an empty value and the text "end" both count as missing; "End" and
    // "ende" do not and read as 0, as the StoredValue table shows.
    const std::vector<Case> cases{
        {nullptr, {182, 234, 45, 45}},
        {"[para]\r\nrgn=0\r\n", {182, 234, 45, 45}},
        {"[Click]\r\n5=1\r\n7=3\r\n", {1, 234, 3, 45}},
        {"[Click]\r\n5=\r\n6=end\r\n7=9\r\n8=8\r\n", {182, 234, 9, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        SettingsSession s;
        if (c.file) WriteBytes(s / "neko.dat", c.file);
        s.ChooseWithPicture("neko.dat");
        Label1_Click(s.w, 1);
        EXPECT_EQ(s.w.boxVals, c.expected);
        if (!c.file) {
            EXPECT_EQ(s.w.ctl.Label5, "182   234   45   45");
            EXPECT_FALSE(std::filesystem::exists(s / "neko.dat")) << "reading created the file";
        }
    }
}

// A stored width or height of 0 or less, as another tool may write it, is shown and kept at
// the three pixels a sizing drag stops at; 1 and 2 pixels are reachable and stay.
TEST(SelectBox, SideOfZeroOrLessBecomesTheSmallestFrame) {
    struct Case {
        const char* file;
        std::array<std::int16_t, 4> expected;
    };
    // The minimum is applied after the text is read: 0.4 rounds to 0 and then becomes 3, and "x"
    // is present but reads as 0, so it becomes 3 and not the default 45. Places have no minimum,
    // so -7 and 0 stay.
    const std::vector<Case> cases{
        {"[Click]\r\n3=0\r\n4=45\r\n", {182, 234, 3, 45}},
        {"[Click]\r\n3=-5\r\n4=-5\r\n", {182, 234, 3, 3}},
        {"[Click]\r\n3=0.4\r\n4=x\r\n", {182, 234, 3, 3}},
        {"[Click]\r\n1=-7\r\n2=0\r\n3=1\r\n4=2\r\n", {-7, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SettingsSession s;
        WriteBytes(s / "neko.dat", c.file);
        s.ChooseWithPicture("neko.dat");
        Label1_Click(s.w, 0);
        EXPECT_EQ(s.w.boxVals, c.expected);
        EXPECT_EQ(s.w.ctl.Label8.Width, c.expected[2]);
        EXPECT_EQ(s.w.ctl.Label8.Height, c.expected[3]);
        EXPECT_EQ(s.w.ctl.Label5, std::to_string(c.expected[0]) + "   " + std::to_string(c.expected[1]) + "   " +
                                      std::to_string(c.expected[2]) + "   " + std::to_string(c.expected[3]));
    }
}

// The text goes in as key 1, the left edge. No minimum applies there, so zero and negative results
// reach boxVals unchanged.
struct StoredCase {
    std::string stored;
    std::int16_t value;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << '"' << c.stored << "\" -> " << c.value; }

class StoredValue : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValue, GivesTheLeadingNumberRoundedHalfToEven) {
    SettingsSession s;
    WriteBytes(s / "neko.dat", "[Click]\r\n1=" + GetParam().stored + "\r\n");
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 0);
    EXPECT_EQ(s.w.boxVals[0], GetParam().value);
    // Key 2 is absent from the file, so its default must appear whatever the text in key 1 looks
    // like.
    EXPECT_EQ(s.w.boxVals[1], 234);
}

// Reading stops at the first character that cannot continue a plain decimal: "1.5.5" is read as
// 1.5 and rounds to 2, "1e3" gives 1, and "&H10" gives 0. Numbers outside 16 bits stop at the
// nearest limit. In the long rows a last digit in position 255 counts and one in position 256 does
// not: with 250 zeros the final 1 lifts 12.5 above the half and gives 13, with 251 it is cut off
// and the exact half goes to the even 12.
INSTANTIATE_TEST_SUITE_P(Texts, StoredValue,
                         ::testing::Values(StoredCase{"12", 12}, StoredCase{"12.5", 12}, StoredCase{"13.5", 14},
                                           StoredCase{"-12.5", -12}, StoredCase{"-13.5", -14}, StoredCase{"0.5", 0},
                                           StoredCase{"12.50001", 13}, StoredCase{"12.4999", 12}, StoredCase{"1.", 1},
                                           StoredCase{".5", 0}, StoredCase{".51", 1}, StoredCase{"+7", 7},
                                           StoredCase{"40px", 40}, StoredCase{"4 0", 4}, StoredCase{"1.5.5", 2},
                                           StoredCase{"1e3", 1}, StoredCase{"&H10", 0}, StoredCase{"abc", 0},
                                           StoredCase{"-", 0}, StoredCase{"End", 0}, StoredCase{"ende", 0},
                                           StoredCase{"32767", 32767}, StoredCase{"40000", 32767},
                                           StoredCase{"-32768", -32768}, StoredCase{"-99999999999999999999", -32768},
                                           // Only the first 255 characters of a value are read.
                                           StoredCase{std::string(254, '0') + "7", 7},
                                           StoredCase{std::string(255, '0') + "7", 0},
                                           StoredCase{"12.5" + std::string(250, '0') + "1", 13},
                                           StoredCase{"12.5" + std::string(251, '0') + "1", 12}));

TEST(BoxValueOf, SkipsBlanksBeforeTheNumberOnly) {
    EXPECT_EQ(BoxValueOf("  \t-3.5x"), -4);
    // A blank after the sign ends the number before it has a digit, so the result is 0 and not -3.
    EXPECT_EQ(BoxValueOf("- 3"), 0);
    EXPECT_EQ(BoxValueOf(""), 0);
    // Far more digits than any integer type holds, so the limit has to be applied without
    // overflowing on the way.
    EXPECT_EQ(BoxValueOf(std::string(255, '9')), 32767);
}

// A mascot file holding all three boxes, with box 1 moved and saved.
TEST(SaveActionBox, WritesTheFourKeysOfTheSelectedBoxOnly) {
    SettingsSession s;
    WriteBytes(s / "neko.dat", kMascot);
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 1);
    s.w.ctl.Label8.Left = 51;
    s.w.ctl.Label8.Top = 62;
    s.w.ctl.Label8.Width = 73;
    s.w.ctl.Label8.Height = 84;
    s.w.boxVals = {1, 2, 3, 4};  // the frame's own geometry is what counts
    Command4_Click(s.w);
    // A save shows two boxes, the question and then the report. No answer is set here and the save
    // still goes ahead; the next test sets vbNo.
    ASSERT_EQ(s.host.boxes.size(), 2u);
    EXPECT_EQ(s.host.boxes[0].prompt, "[Wall Paper Show Box]を保存します。");
    EXPECT_EQ(s.host.boxes[0].style, vbYesNo);
    EXPECT_EQ(s.host.boxes[0].title, "Save File");
    EXPECT_EQ(s.host.boxes[1].prompt, "[Wall Paper Show Box]を保存しました。");
    EXPECT_EQ(s.host.boxes[1].style, vbOKOnly + vbInformation);
    EXPECT_EQ(s.host.boxes[1].title, "Save File");
    // Comparing the whole file also proves that the other sections, the other boxes' keys, their
    // order and the line ends survive the save.
    EXPECT_EQ(ReadBytes(s / "neko.dat"),
              "[para]\r\nrgn=1\r\n[rgn0]\r\n0=1\r\n1=1,1\r\n"
              "[Click]\r\n1=10\r\n2=20\r\n3=30\r\n4=40\r\n5=51\r\n6=62\r\n7=73\r\n8=84\r\n"
              "9=90\r\n10=100\r\n11=110\r\n12=120\r\n");
}

TEST(SaveActionBox, NoWritesNothing) {
    SettingsSession s;
    WriteBytes(s / "neko.dat", kMascot);
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 0);
    // Moves the frame away from the stored 10, so a write despite the answer No would change the
    // file.
    s.w.ctl.Label8.Left = 1;
    s.host.answers = {vbNo};
    Command4_Click(s.w);
    EXPECT_EQ(s.host.boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(s / "neko.dat"), kMascot);
}

TEST(SaveActionBox, DeletedMascotFileIsCreatedWithTheClickSectionOnly) {
    SettingsSession s;
    WriteBytes(s / "neko.dat", kMascot);
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 2);
    // Removed after the selection, so the values saved can only come from the frame. The other
    // sections and the keys of boxes 0 and 1 are not restored.
    std::filesystem::remove(s / "neko.dat");
    Command4_Click(s.w);
    ASSERT_EQ(s.host.boxes.size(), 2u);
    EXPECT_EQ(s.host.boxes[0].prompt, "新規に設定ファイルを作成します");
    EXPECT_EQ(s.host.boxes[1].prompt, "[Wall Paper Hide Box]を保存しました。");
    EXPECT_EQ(ReadBytes(s / "neko.dat"), "[Click]\r\n9=90\r\n10=100\r\n11=110\r\n12=120\r\n");
}

TEST(SaveActionBox, NegativePlaceIsSavedAndReadBackUnchanged) {
    SettingsSession s;
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 0);
    s.w.ctl.Label8.Left = -17;
    s.w.ctl.Label8.Top = -4;
    Command4_Click(s.w);
    EXPECT_EQ(ReadBytes(s / "neko.dat"), "[Click]\r\n1=-17\r\n2=-4\r\n3=45\r\n4=45\r\n");
    // Going to box 1 and back makes box 0 load again from the file, so the check covers reading as
    // well as writing.
    Label1_Click(s.w, 1);
    Label1_Click(s.w, 0);
    EXPECT_EQ(s.w.boxVals, (std::array<std::int16_t, 4>{-17, -4, 45, 45}));
    EXPECT_EQ(s.w.ctl.Label5, "-17   -4   45   45");
}

// After a failed choice datPath holds a bare name and SAVE is disabled; should it run all the
// same, it writes nowhere: neither into the file chosen before nor into the current folder.
TEST(SaveActionBox, AfterAFailedChoiceWritesNowhere) {
    SettingsSession s;
    TempFolder elsewhere;
    const auto before = std::filesystem::current_path();
    // A bare name resolves against the current folder, so that is switched to an empty one where a
    // stray file would be noticed.
    std::filesystem::current_path(elsewhere.path());
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 0);
    s.Click("gone.dat");
    EXPECT_EQ(s.w.datPath, "gone.dat");
    EXPECT_FALSE(s.w.ctl.Command4.Enabled);
    Command4_Click(s.w);
    // The current folder belongs to the whole process, so it is put back before the remaining
    // checks. Nothing between the switch and this line may return early, which is why those checks
    // use EXPECT and not ASSERT.
    std::filesystem::current_path(before);
    EXPECT_EQ(s.LastBox().prompt, kMissing);
    EXPECT_FALSE(std::filesystem::exists(s / "neko.dat"));
    EXPECT_FALSE(std::filesystem::exists(s / "gone.dat"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(SaveActionBox, WithoutAChosenMascotShowsTheMissingPictureError) {
    SettingsSession s;
    Command1_Click(s.w, 1);
    s.Click("gone.dat");
    s.w.ctl.Command4.Enabled = true;  // as if a box had been selected
    Command4_Click(s.w);
    // One box comes from the failed choice and the second from SAVE itself, so the handler reports
    // the error and asks no question.
    ASSERT_EQ(s.host.boxes.size(), 2u);
    EXPECT_EQ(s.LastBox().prompt, kMissing);
    EXPECT_EQ(s.LastBox().title, "Error");
    EXPECT_TRUE(std::filesystem::is_empty(s.folder.path()));
}

TEST(SaveActionBox, FolderInTheFilesPlaceShowsTheError) {
    SettingsSession s;
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 0);
    // Created after the selection, so the box loads its defaults normally and only the write meets
    // the folder.
    std::filesystem::create_directory(s / "neko.dat");
    Command4_Click(s.w);
    ASSERT_EQ(s.host.boxes.size(), 2u);
    EXPECT_EQ(s.LastBox().prompt, "[Time Speak Box]を保存できませんでした。ファイルに書き込めません。");
    EXPECT_EQ(s.LastBox().style, vbOKOnly + vbInformation);
    EXPECT_EQ(s.LastBox().title, "Save File");
    EXPECT_TRUE(std::filesystem::is_empty(s / "neko.dat"));
}

TEST(SaveActionBox, ReadOnlyFileShowsTheErrorAndKeepsTheFile) {
    SettingsSession s;
    WriteBytes(s / "neko.dat", kMascot);
    s.ChooseWithPicture("neko.dat");
    Label1_Click(s.w, 1);
    s.w.ctl.Label8.Left = 5;
    // The callback reports through its return value: 1 for a wrong number of boxes, 2 for a wrong
    // text, 0 for success.
    const int result = RunWithoutWriteAccess(s.folder.path(), [&] {
        Command4_Click(s.w);
        if (s.host.boxes.size() != 2) return 1;
        return s.LastBox().prompt == "[Wall Paper Show Box]を保存できませんでした。ファイルに書き込めません。" ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    // A failed save must leave every byte in place, so the file may not be emptied before writing
    // is known to work.
    EXPECT_EQ(ReadBytes(s / "neko.dat"), kMascot);
}

}  // namespace
}  // namespace kirlo::testing
