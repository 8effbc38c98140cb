// The pattern check: a clicked picture is shown on the canvas and reduced to a red
// background, a black figure and holes of the background colour, and the user chooses how
// to go on.
#include <filesystem>
#include <string>

#include "making/making.h"
#include "profile/code_page.h"

namespace kirlo {

namespace {

constexpr const char* kStartQuestion = "まず領域の識別から始めます。複雑な図形では、かなり時間がかかることがあります。";

constexpr const char* kCorrectHint = "くり抜き部以外の白色部にカーソルを当ててクリックすると修正（黒色化）できます。";

constexpr const char* kMarkBackground =
    "背景色を赤または黒にすることはできません。\n説明のとおり白など、ほかの色の背景上に描いた画像を使ってください。";

// The question asked over the reduced canvas: five lines, a blank line, and the question.
std::string GoOnQuestion() {
    std::string s;
    s += "背景部が赤、くり抜きで透明にしたい部分が白になっていればＯＫです。";
    s += '\n';
    s += "もし、元画像内部に白が使われていると、そこも白くなっています。";
    s += '\n';
    s += "そのような場合は、「いいえ」ボタンを押して修正モードにしてください。";
    s += '\n';
    s += "修正がなければ、「はい」ボタンを押して次に進んでください。";
    s += '\n';
    s += "「キャンセル」を押せば何もしないで元に戻ります。";
    s += "\n\r\n\r";
    s += "次に進みますか？";
    return s;
}

// Why a picture could not be used, as the user reads it.
const char* LoadFailureReason(PictureError error) {
    switch (error) {
    case PictureError::Missing:
        return "ファイルがありません。一覧を作った後に削除されたか、移動された可能性があります。";
    case PictureError::Unreadable:
        return "ファイルを開けません。";
    case PictureError::NotBitmap:
        return "ビットマップ画像（BMP）ではありません。";
    case PictureError::Unsupported:
        return "この形式のビットマップには対応していません。";
    case PictureError::TooLarge:
        return "画像の大きさが扱える範囲（幅・高さとも1～8192ピクセル）を超えています。";
    case PictureError::Damaged:
    case PictureError::None:
        break;
    }
    return "画像のデータが壊れています。";
}

// Loads the picture file `name` from the current folder onto the canvas, which the caller
// has cleared, and gives its size; a picture that cannot be loaded leaves the canvas cleared.
// A picture the canvas cannot take whole counts as too large, whatever decoder supplied it.
PictureError LoadPicture(RgnMake& w, const std::string& name, int& width, int& height) {
    if (name.empty()) return PictureError::Missing;
    auto tooLarge = [](int wide, int high) {
        return wide < 1 || high < 1 || wide > kMaxPictureSide || high > kMaxPictureSide;
    };
    if (w.loadPicture) {
        const PictureError error = w.loadPicture(profile::PathFromUtf8(name), w.canvas, width, height);
        if (error != PictureError::None) return error;
        if (!tooLarge(width, height)) return PictureError::None;
        w.canvas.Clear();
        return PictureError::TooLarge;
    }
    if (!w.readPicture) return PictureError::Unreadable;
    Picture picture;
    const PictureError error = w.readPicture(profile::PathFromUtf8(name), picture);
    if (error != PictureError::None) return error;
    if (tooLarge(picture.width, picture.height)) return PictureError::TooLarge;
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) return PictureError::Damaged;
    w.canvas.SetPicture(picture);
    width = picture.width;
    height = picture.height;
    return PictureError::None;
}

std::string PictureLoadMessage(const std::string& name, PictureError error) {
    return "画像「" + name + "」を読み込めません。\n" + LoadFailureReason(error);
}

}  // namespace

// Loads ctl.File1.FileName onto the canvas, asks whether to start, reduces the canvas and
// asks how to go on: the scan, correction mode, or dropping the picture.
//
// A picture that cannot be loaded is reported and changes nothing: the canvas stays as the
// caller cleared it, and bmpPath, picW, picH, the texts, the status line, the Region list
// and mode keep their values.
static void CheckPatternSteps(RgnMake& w) {
    // Steps recorded on an earlier canvas can never be taken back on this one.
    w.making.undoSteps.clear();

    const std::string name = w.ctl.File1.FileName;
    int width = 0, height = 0;
    if (const PictureError error = LoadPicture(w, name, width, height); error != PictureError::None) {
        w.host->MsgBox(PictureLoadMessage(name, error), vbOKOnly + vbInformation, "Error");
        return;
    }

    // The check marks the background red and the figure black; a picture drawn on either would
    // become a mascot of the whole rectangle. It is refused with the picture shown as loaded.
    if (const Colour background = w.canvas.Point(1, 1); background == kRed || background == kBlack) {
        w.host->MsgBox(kMarkBackground, vbOKOnly + vbInformation, "Error");
        return;
    }
    w.bmpPath = name;
    w.picW = static_cast<std::int16_t>(width);
    w.picH = static_cast<std::int16_t>(height);
    w.regions.Clear(0);
    w.Text2.clear();
    w.dragMode = 0;
    w.ctl.Label5 = "Ready for making";
    w.Text1 = w.bmpPath;

    if (w.host->MsgBox(kStartQuestion, vbYesNo, "Make") == vbNo) return;

    {
        Hourglass busy(*w.host);
        w.ctl.Label5 = "Pattern checking ----wait !";
        w.host->Refresh();
        w.bgColor = w.canvas.Point(1, 1);

        // A black ring closes the picture for the red fill, then counts as background. It is
        // drawn before the recolouring, which leaves it black: the same canvas as drawn after,
        // but the picture's own colours are then gone from everywhere the recolouring does not
        // reach, so a picture of many colours comes out of it in the byte storage.
        const int picW = w.picW, picH = w.picH;
        const Colour bgColor = w.bgColor;
        w.canvas.Box(0, 0, picW - 1, picH - 1, kBlack);

        // Both loops include picW and picH, so the column and row just outside the picture
        // are recoloured too: on the grey beyond the picture they become a black line.
        w.canvas.BlackenAllBut(1, 1, picW, picH, bgColor);
        w.canvas.PaintArea(255, 1, 1);
        w.canvas.Box(0, 0, picW - 1, picH - 1, kRed);
    }
    w.ctl.Label5 = "Pattern check finish";

    const int answer = w.host->MsgBox(GoOnQuestion(), vbYesNoCancel, "Make");
    if (answer == vbCancel) {
        w.canvas.Clear();
        w.ctl.Label5 = "wait";
        w.Text1.clear();
        w.Text2.clear();
        EmptyRegionList(w);
        w.dragMode = 0;
    } else if (answer == vbNo) {
        w.ctl.Command2.Caption = "修正終了";
        w.ctl.Command2.Visible = true;
        w.mode = 10;
        w.host->MsgBox(kCorrectHint, vbOKOnly, "Correct");
    } else {
        MakeRegions(w);
    }
}

// Memory that runs out anywhere in the check, the scan or the save ends the making with an
// error; the program goes on.
void CheckPattern(RgnMake& w) {
    GuardMemory(w, [&w] { CheckPatternSteps(w); });
}

}  // namespace kirlo
