#include <array>
#include <string>
#include <string_view>

#include "kirlo_version.h"
#include "window/window.h"

namespace kirlo {

namespace {

struct DescriptionLine {
    std::string_view text;
    std::string_view end;
};

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCrLf2 = "\r\n\r\n";  // the line and an empty line after it
constexpr std::string_view kNone = "";

// The page's lines in order. The ideographic spaces (\u3000) stand where a line of the box
// wraps at 58 half-width columns, so that a continuation starts under the text after "・".
constexpr std::array<DescriptionLine, 31> kLines{{
    {"****** Kirlo " KIRLO_VERSION_MARK " ******", kCrLf2},
    {" Kirloは、Dorvik用のマスコット作成ソフトです", kCrLf},
    {" Qvt.exeと同一フォルダーに置いて使用してください。", kCrLf2},
    {" (特徴)", kCrLf},
    {"・背景が透明なマスコットを作成できます。", kCrLf},
    {"・マスコット上をダブルクリックした時の特殊動作（時刻おしゃ\u3000べり、壁紙張替、スクリーンセーバー起動）ポジションを設定\u3000できます。",
     kCrLf2},
    {" (マスコットの原図について)", kCrLf},
    {"・白地の背景上に描かれた、ビットマップ(.bmp)ファイルを準備\u3000してください。", kCrLf},
    {"・くり抜き部分があれば、その部分も白色にしてください。白色\u3000部が透明になります。", kCrLf},
    {"・図形の中に白が使用されていると、くり抜き部と区別ができま\u3000せんのでマスコット作成中に、自分で判別してください。",
     kCrLf},
    {"・原図ファイルは、Kirloと同一フォルダーに置いてくだ\u3000さい。", kCrLf},
    {"・くり抜き部分の中に、さらに別のパターンがあるような図形は\u3000使えませんので注意してください。", kCrLf2},
    {" (使用方法)", kCrLf},
    {"<1> マスコット作成方法", kCrLf},
    {"・メニューからマスコット作成を選びます。", kCrLf},
    {"・原図選択リストから、マスコットにしたいBMPファイルを選択\u3000します。", kCrLf},
    {"・後は、画面の指示に従って進めてください。", kCrLf},
    {"・図中に白色が使われている画像では、くり抜き部との区別がで\u3000きませんので、指示に従って自分で区別してください。",
     kCrLf},
    {"・指示に従って保存を終了すると、フォルダー中に BMPファイル\u3000と同一名の.datファイルが作成されます。", kCrLf},
    {"<2> ダブルクリックポジションの設定方法", kCrLf},
    {"・メニューからダブルクリックポジションの設定を選びます。", kCrLf},
    {"・マスコット選択リストから、設定を行いたい datファイルを選\u3000択します。", kCrLf},
    {"・設定したい特殊動作項目を選択します。", kCrLf},
    {"・四角の設定枠が表示されますので、左クリックでドラッグして\u3000適当な位置まで移動します。", kCrLf},
    {"・四角枠の右下へマウスポインターを持ってくるとポインターが\u3000矢印に変わります。そこで、左クリックでドラッグすれば枠の\u3000大きさを変えられます。",
     kCrLf},
    {"・枠の設定が終わったら、項目毎に保存してください。", kCrLf},
    {"<3> マスコットの選択方法", kCrLf},
    {"・メニューからマスコットの選択を選びます。", kCrLf},
    {"・マスコット選択リストから、使用したい datファイルを選択し\u3000ます。", kCrLf},
    {"・保存して終了です。", kCrLf},
    {"・Dorvikのオリジナルのマスコットに戻すには、[Default]\u3000をクリックしてください。", kNone},
}};

}  // namespace

// Fills the 32 slots of the page (the last stays empty) and joins them in order.
std::string DescriptionText() {
    std::array<std::string, 32> slots;
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        slots[i].assign(kLines[i].text);
        slots[i].append(kLines[i].end);
    }
    std::string page;
    for (std::size_t i = 0; i <= 30; ++i) page += slots[i];
    return page;
}

}  // namespace kirlo
