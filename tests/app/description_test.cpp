// The description page: its text against the table of its lines, its structure (the empty
// lines, the wide blanks and where the box wraps), what the box does with it, and what opening
// the page leaves alone.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>

#include "window/layout.h"
#include "window/page_lines.h"
#include "window/window.h"
#include "tests/app/window_fixture.h"

namespace kirlo::testing {
namespace {

std::string Str(const QString& s) { return s.toStdString(); }
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The page as it must read: its 31 lines, each with its line end.
struct PageLine {
    const char8_t* text;
    const char* end;
};
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kEmptyLineAfter = "\r\n\r\n";
constexpr const char* kLast = "";

const std::vector<PageLine> kPage{
    {u8"****** Kirlo ver1.0 ******", kEmptyLineAfter},
    {u8" Kirloは、Dorvik用のマスコット作成ソフトです", kLineEnd},
    {u8" Qvt.exeと同一フォルダーに置いて使用してください。", kEmptyLineAfter},
    {u8" (特徴)", kLineEnd},
    {u8"・背景が透明なマスコットを作成できます。", kLineEnd},
    {u8"・マスコット上をダブルクリックした時の特殊動作（時刻おしゃ\u3000べり、壁紙張替、スクリーンセーバー起動）ポジションを設定\u3000できます。",
     kEmptyLineAfter},
    {u8" (マスコットの原図について)", kLineEnd},
    {u8"・白地の背景上に描かれた、ビットマップ(.bmp)ファイルを準備\u3000してください。", kLineEnd},
    {u8"・くり抜き部分があれば、その部分も白色にしてください。白色\u3000部が透明になります。", kLineEnd},
    {u8"・図形の中に白が使用されていると、くり抜き部と区別ができま\u3000せんのでマスコット作成中に、自分で判別してください。",
     kLineEnd},
    {u8"・原図ファイルは、Kirloと同一フォルダーに置いてくだ\u3000さい。", kLineEnd},
    {u8"・くり抜き部分の中に、さらに別のパターンがあるような図形は\u3000使えませんので注意してください。",
     kEmptyLineAfter},
    {u8" (使用方法)", kLineEnd},
    {u8"<1> マスコット作成方法", kLineEnd},
    {u8"・メニューからマスコット作成を選びます。", kLineEnd},
    {u8"・原図選択リストから、マスコットにしたいBMPファイルを選択\u3000します。", kLineEnd},
    {u8"・後は、画面の指示に従って進めてください。", kLineEnd},
    {u8"・図中に白色が使われている画像では、くり抜き部との区別がで\u3000きませんので、指示に従って自分で区別してください。",
     kLineEnd},
    {u8"・指示に従って保存を終了すると、フォルダー中に BMPファイル\u3000と同一名の.datファイルが作成されます。",
     kLineEnd},
    {u8"<2> ダブルクリックポジションの設定方法", kLineEnd},
    {u8"・メニューからダブルクリックポジションの設定を選びます。", kLineEnd},
    {u8"・マスコット選択リストから、設定を行いたい datファイルを選\u3000択します。", kLineEnd},
    {u8"・設定したい特殊動作項目を選択します。", kLineEnd},
    {u8"・四角の設定枠が表示されますので、左クリックでドラッグして\u3000適当な位置まで移動します。", kLineEnd},
    {u8"・四角枠の右下へマウスポインターを持ってくるとポインターが\u3000矢印に変わります。そこで、左クリックでドラッグすれば枠の\u3000大きさを変えられます。",
     kLineEnd},
    {u8"・枠の設定が終わったら、項目毎に保存してください。", kLineEnd},
    {u8"<3> マスコットの選択方法", kLineEnd},
    {u8"・メニューからマスコットの選択を選びます。", kLineEnd},
    {u8"・マスコット選択リストから、使用したい datファイルを選択し\u3000ます。", kLineEnd},
    {u8"・保存して終了です。", kLineEnd},
    {u8"・Dorvikのオリジナルのマスコットに戻すには、[Default]\u3000をクリックしてください。", kLast},
};

// The page's structure, apart from its words: the lines followed by an empty line, the wide
// blanks (U+3000) of each line, and the lines whose wide blanks do not stand where the box
// wraps the line at its 58 half-width columns (the box's layout).
const std::vector<int> kParagraphEnds{0, 2, 5, 11};
const std::map<int, int> kWideBlanks{{5, 2},  {7, 1},  {8, 1},  {9, 1},  {10, 1}, {11, 1}, {15, 1},
                                     {17, 1}, {18, 1}, {21, 1}, {23, 1}, {24, 2}, {28, 1}, {30, 1}};
const std::vector<int> kBlanksBeforeTheWrap{10, 30};
constexpr int kColumns = kLayout.pageColumns;

// Splits the page at CR LF; a CR or LF on its own fails the test.
std::vector<std::string> SplitLines(const std::string& page) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = page.find("\r\n", begin);
        std::string line = page.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "lone line end in: " << line;
        lines.push_back(std::move(line));
        if (end == std::string::npos) return lines;
        begin = end + 2;
    }
}

// The characters of a line in UTF-8, as code points.
std::u32string CodePoints(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

// The columns of the fixed-pitch box a character takes: one for ASCII and half-width kana,
// two for the rest of this page's characters.
int ColumnsOf(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2; }

// For each wide blank of `line`, whether it begins a screen line when the line wraps at
// kColumns columns (a character that would pass the edge starts the next screen line).
std::vector<bool> BlanksBeginningAScreenLine(const std::string& line) {
    std::vector<bool> begins;
    int column = 0;
    for (const char32_t c : CodePoints(line)) {
        if (column + ColumnsOf(c) > kColumns) column = 0;
        if (c == U'\u3000') begins.push_back(column == 0);
        column += ColumnsOf(c);
    }
    return begins;
}

bool Has(const std::vector<int>& list, int i) { return std::find(list.begin(), list.end(), i) != list.end(); }

TEST(DescriptionTextTest, IsTheThirtyOneLinesWithTheirLineEnds) {
    ASSERT_EQ(kPage.size(), 31u);
    std::string expected;
    for (const PageLine& line : kPage) expected += Utf8(line.text) + line.end;
    EXPECT_EQ(DescriptionText(), expected);
}

TEST(DescriptionTextTest, EmptyLinesFollowLinesZeroTwoFiveAndElevenOnly) {
    const std::string page = DescriptionText();
    const std::vector<std::string> shown = SplitLines(page);
    // 31 lines and 4 empty ones; the text ends right after line 30.
    ASSERT_EQ(shown.size(), 35u);
    EXPECT_NE(page.substr(page.size() - 2), "\r\n");
    std::size_t at = 0;
    for (int i = 0; i <= 30; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        ASSERT_LT(at, shown.size());
        EXPECT_NE(shown[at++], "");
        if (Has(kParagraphEnds, i)) {
            ASSERT_LT(at, shown.size());
            EXPECT_EQ(shown[at++], "");
        }
    }
    EXPECT_EQ(at, shown.size());
}

// Most wide blanks stand where the box wraps their line, so that its continuation starts one
// full-width column in, under the text after "・"; those of lines 10 and 30 stand before it.
TEST(DescriptionTextTest, WideBlanksStandWhereTheBoxWrapsTheirLines) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(DescriptionText()))
        if (!line.empty()) lines.push_back(line);
    ASSERT_EQ(lines.size(), 31u);
    for (int i = 0; i <= 30; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const std::vector<bool> begins = BlanksBeginningAScreenLine(lines[i]);
        const auto wide = kWideBlanks.find(i);
        EXPECT_EQ(static_cast<int>(begins.size()), wide == kWideBlanks.end() ? 0 : wide->second);
        const bool atTheWrap = !Has(kBlanksBeforeTheWrap, i);
        for (std::size_t k = 0; k < begins.size(); ++k) EXPECT_EQ(begins[k], atTheWrap) << "wide blank " << k;
    }
}

class DescriptionPageTest : public WindowTest {
protected:
    void OpenPage() { QTest::mouseClick(window->Command1[3], Qt::LeftButton); }
    QString Displayed() const {
        QString s = QString::fromStdString(DescriptionText());
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return s;
    }
    // What the user gets by selecting the whole box and copying it.
    QString Copied() {
        window->Text3->selectAll();
        window->Text3->copy();
        return QGuiApplication::clipboard()->text();
    }
    // The lines the box lays `text` out in.
    int LinesOf(const QString& text) {
        window->Text3->setPlainText(text);
        QTextBlock block = window->Text3->document()->firstBlock();
        window->Text3->document()->documentLayout()->blockBoundingRect(block);
        return block.layout()->lineCount();
    }
};

TEST_F(DescriptionPageTest, ShowsEachLineEndAsOneBreakFromTheStart) {
    OpenPage();
    ASSERT_TRUE(window->Text3->isVisible());
    EXPECT_EQ(window->Text3->document()->blockCount(), 35);
    EXPECT_EQ(window->Text3->textCursor().position(), 0);
    EXPECT_EQ(window->Text3->verticalScrollBar()->value(), 0);
    EXPECT_EQ(Copied(), Displayed());
    EXPECT_EQ(window->Text3->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window->Text3->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(window->Text3->isReadOnly());
    // Besides the box only the separator, the status line and the menu bar are shown.
    EXPECT_EQ(Str(window->windowTitle()), "Kirlo Menu");
    EXPECT_EQ(Str(window->Label5->text()), "MENU");
    EXPECT_TRUE(window->Line1->isVisible());
}

TEST_F(DescriptionPageTest, ReopeningAfterTypingShowsThePageAgain) {
    OpenPage();
    window->Text3->setFocus();
    window->Text3->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->Text3, "typed");
    EXPECT_TRUE(window->Text3->toPlainText().endsWith(QStringLiteral("typed")));
    EXPECT_EQ(window->w.ctl.Text3.Text, DescriptionText());  // what the user types is never read

    ClickMenu(window->menu2);
    OpenPage();
    EXPECT_EQ(window->Text3->textCursor().position(), 0);
    EXPECT_EQ(Copied(), Displayed());
    EXPECT_EQ(window->w.ctl.Text3.Text, DescriptionText());
    EXPECT_EQ(window->Text3->verticalScrollBar()->value(), 0);
}

TEST_F(DescriptionPageTest, OpeningThePageKeepsTheMode) {
    OpenPage();
    EXPECT_EQ(window->w.mode, 0);
    ClickMenu(window->menu2);
    QTest::mouseClick(window->Command1[2], Qt::LeftButton);
    ClickMenu(window->menu2);
    OpenPage();
    EXPECT_EQ(window->w.mode, 2);
    EXPECT_EQ(window->w.dragMode, 0);
}

// A line of the box holds 58 half-width columns, 29 full-width characters.
TEST_F(DescriptionPageTest, ALineHoldsFiftyEightHalfWidthColumns) {
    OpenPage();
    EXPECT_EQ(LinesOf(QString(58, QLatin1Char('x'))), 1);
    EXPECT_EQ(LinesOf(QString(59, QLatin1Char('x'))), 2);
    EXPECT_EQ(LinesOf(QString(29, QChar(0x6F22))), 1);
    EXPECT_EQ(LinesOf(QString(30, QChar(0x6F22))), 2);
    EXPECT_EQ(LinesOf(QString(28, QChar(0x6F22)) + QStringLiteral("xx")), 1);
    EXPECT_EQ(LinesOf(QString(28, QChar(0x6F22)) + QStringLiteral("xxx")), 2);
}

// Where a wide blank no longer fits on its line it starts the next one, so the continuation
// begins one full-width column in, under the text after "・". Lines 10 and 30 wrap
// elsewhere; nothing reaches past the right edge.
TEST_F(DescriptionPageTest, WideBlanksBeginTheContinuationLines) {
    OpenPage();
    QTextDocument* doc = window->Text3->document();
    std::vector<int> indented;  // lines whose every continuation starts with a wide blank
    std::vector<int> flush;     // lines with a continuation at the left edge
    int line = -1;
    int blanks = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty()) continue;
        ++line;
        SCOPED_TRACE("line " + std::to_string(line));
        doc->documentLayout()->blockBoundingRect(b);
        const QTextLayout* layout = b.layout();
        blanks += static_cast<int>(b.text().count(QChar(0x3000)));
        bool allIndented = true;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine l = layout->lineAt(i);
            EXPECT_LE(l.naturalTextWidth(), l.width()) << "screen line " << i;
            if (i > 0 && b.text()[l.textStart()] != QChar(0x3000)) allIndented = false;
        }
        if (layout->lineCount() > 1) (allIndented ? indented : flush).push_back(line);
    }
    EXPECT_EQ(line, 30);
    EXPECT_EQ(blanks, 16);
    EXPECT_EQ(indented, (std::vector<int>{5, 7, 8, 9, 11, 15, 17, 18, 21, 23, 24, 28}));
    EXPECT_EQ(flush, (std::vector<int>{10, 30}));
}

// The box breaks the page where the core's rules do, which the Windows program shows.
TEST_F(DescriptionPageTest, BreaksThePageWhereTheCoresLinesBreak) {
    OpenPage();
    QTextDocument* doc = window->Text3->document();
    QString shown;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        doc->documentLayout()->blockBoundingRect(b);
        const QTextLayout* layout = b.layout();
        if (b != doc->firstBlock()) shown += QStringLiteral("\r\n");
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine l = layout->lineAt(i);
            if (i > 0) shown += QLatin1Char('|');
            shown += b.text().mid(l.textStart(), l.textLength()).remove(QChar::LineSeparator);
        }
    }
    EXPECT_EQ(Str(shown), BreakLines(DescriptionText(), kLayout.pageColumns, "|"));
}

// A blank that still fits stays on its line; one that would pass the edge starts the next.
TEST_F(DescriptionPageTest, ABlankMovesDownOnlyWhenItNoLongerFits) {
    struct Case {
        int before;                      // full-width characters before the blank
        std::vector<std::string> shown;  // the box's lines, "#" for a full-width character
    };
    const Case cases[] = {
        {27, {std::string(27, '#') + "_#", "#"}},
        {28, {std::string(28, '#') + "_", "##"}},
        {29, {std::string(29, '#'), "_##"}},
    };
    OpenPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const QString text = QString(c.before, QChar(0x6F22)) + QChar(0x3000) + QString(2, QChar(0x6F22));
        window->w.ctl.Text3.SetText(text.toStdString());
        window->Sync();
        const QTextBlock b = window->Text3->document()->firstBlock();
        window->Text3->document()->documentLayout()->blockBoundingRect(b);
        std::vector<std::string> shown;
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine l = b.layout()->lineAt(i);
            std::string s;
            for (QChar ch : b.text().mid(l.textStart(), l.textLength())) {
                if (ch == QChar(0x6F22)) s += '#';
                if (ch == QChar(0x3000)) s += '_';
            }
            shown.push_back(s);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(Copied(), text);
    }
}

}  // namespace
}  // namespace kirlo::testing
