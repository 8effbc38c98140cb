// Where the description page's lines break at 58 half-width columns: the page as both shells
// show it, and the rules on small lines.
#include "window/page_lines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window/layout.h"
#include "window/window.h"

namespace kirlo {
namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::vector<std::string> Split(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = text.find(end, begin);
        lines.push_back(text.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
        if (at == std::string::npos) return lines;
        begin = at + end.size();
    }
}

// Each wrapped line of the page, as its screen lines. Every continuation starts with its
// ideographic space but those of lines 10 and 30, whose blanks still fit.
TEST(PageLinesTest, ThePageBreaksAtItsWideBlanks) {
    const std::vector<std::vector<std::string>> wrapped{
        {U8(u8"・マスコット上をダブルクリックした時の特殊動作（時刻おしゃ"),
         U8(u8"\u3000べり、壁紙張替、スクリーンセーバー起動）ポジションを設定"), U8(u8"\u3000できます。")},
        {U8(u8"・白地の背景上に描かれた、ビットマップ(.bmp)ファイルを準備"), U8(u8"\u3000してください。")},
        {U8(u8"・くり抜き部分があれば、その部分も白色にしてください。白色"), U8(u8"\u3000部が透明になります。")},
        {U8(u8"・図形の中に白が使用されていると、くり抜き部と区別ができま"),
         U8(u8"\u3000せんのでマスコット作成中に、自分で判別してください。")},
        {U8(u8"・原図ファイルは、Kirloと同一フォルダーに置いてくだ\u3000さ"), U8(u8"い。")},
        {U8(u8"・くり抜き部分の中に、さらに別のパターンがあるような図形は"),
         U8(u8"\u3000使えませんので注意してください。")},
        {U8(u8"・原図選択リストから、マスコットにしたいBMPファイルを選択"), U8(u8"\u3000します。")},
        {U8(u8"・図中に白色が使われている画像では、くり抜き部との区別がで"),
         U8(u8"\u3000きませんので、指示に従って自分で区別してください。")},
        {U8(u8"・指示に従って保存を終了すると、フォルダー中に BMPファイル"),
         U8(u8"\u3000と同一名の.datファイルが作成されます。")},
        {U8(u8"・マスコット選択リストから、設定を行いたい datファイルを選"), U8(u8"\u3000択します。")},
        {U8(u8"・四角の設定枠が表示されますので、左クリックでドラッグして"), U8(u8"\u3000適当な位置まで移動します。")},
        {U8(u8"・四角枠の右下へマウスポインターを持ってくるとポインターが"),
         U8(u8"\u3000矢印に変わります。そこで、左クリックでドラッグすれば枠の"), U8(u8"\u3000大きさを変えられます。")},
        {U8(u8"・マスコット選択リストから、使用したい datファイルを選択し"), U8(u8"\u3000ます。")},
        {U8(u8"・Dorvikのオリジナルのマスコットに戻すには、[Default]\u3000を"), U8(u8"クリックしてください。")},
    };
    std::size_t next = 0;
    for (const std::string& line : Split(DescriptionText(), "\r\n")) {
        SCOPED_TRACE(line);
        const std::vector<std::string> shown = Split(BreakLines(line, kLayout.pageColumns, "\n"), "\n");
        if (shown.size() == 1) {
            EXPECT_EQ(shown[0], line);
            continue;
        }
        ASSERT_LT(next, wrapped.size());
        EXPECT_EQ(shown, wrapped[next++]);
    }
    EXPECT_EQ(next, wrapped.size());
    // The page's own text is what the lines hold: only the breaks are added.
    std::string joined = BreakLines(DescriptionText(), kLayout.pageColumns, "|");
    std::erase(joined, '|');
    EXPECT_EQ(joined, DescriptionText());
}

// Lines in "#" (a full-width character), "_" (an ideographic space), "." (a full stop "。"),
// "(" and ")" (full-width brackets) and ASCII as it stands, broken at `columns`.
TEST(PageLinesTest, TheRulesOnSmallLines) {
    struct Case {
        std::string line;
        int columns;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {"####", 8, {"####"}},
        {"#####", 8, {"####", "#"}},
        {"xxxxxxxx", 8, {"xxxxxxxx"}},
        {"###xx", 8, {"###xx"}},
        {"###xxx", 8, {"###", "xxx"}},                // an ASCII word moves down whole
        {"#abcdefghij", 8, {"#", "abcdefgh", "ij"}},  // one too long for a line breaks anywhere
        {"###_#", 8, {"###_", "#"}},                  // a blank that fits stays
        {"####_#", 8, {"####", "_#"}},                // one that does not starts the next line
        {"###.", 8, {"###."}},
        {"####.", 8, {"###", "#."}},  // a full stop never starts a line
        {"###(#", 8, {"###", "(#"}},  // an opening bracket never ends one
        {"##) #", 6, {"##) ", "#"}},
        {"ab cd ef", 5, {"ab cd ", "ef"}},  // blanks may stand past the edge
        {"ab cd  ef", 5, {"ab cd  ", "ef"}},
        {"abc def", 5, {"abc ", "def"}},
        {"", 8, {""}},
    };
    const auto expand = [](const std::string& s) {
        std::string out;
        for (char ch : s) {
            switch (ch) {
            case '#':
                out += U8(u8"漢");
                break;
            case '_':
                out += U8(u8"\u3000");
                break;
            case '.':
                out += U8(u8"。");
                break;
            case '(':
                out += U8(u8"（");
                break;
            case ')':
                out += U8(u8"）");
                break;
            default:
                out += ch;
            }
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> expected;
        for (const std::string& s : c.shown) expected.push_back(expand(s));
        EXPECT_EQ(Split(BreakLines(expand(c.line), c.columns, "\n"), "\n"), expected);
    }
    // Line ends stay as they are; each line is broken on its own.
    EXPECT_EQ(BreakLines("abcdef\r\nab\rabcd\nabc", 3, "|"), "abc|def\r\nab\rabc|d\nabc");
    EXPECT_EQ(CharColumns(U'a'), 1);
    EXPECT_EQ(CharColumns(U'ｱ'), 1);
    EXPECT_EQ(CharColumns(U'ア'), 2);
    EXPECT_EQ(CharColumns(U'\u3000'), 2);
}

}  // namespace
}  // namespace kirlo
