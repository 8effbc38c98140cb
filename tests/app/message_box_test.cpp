// The Qt Host's message boxes, answered by a helper that finds the open modal box on a
// timer and acts on it as the user would; and its application-wide pointer.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/qt_host.h"

namespace kirlo::testing {
namespace {

std::string Str(const QString& s) { return s.toStdString(); }

// One user action on the open box; returns false while the box is not up yet.
using Action = std::function<void(QMessageBox&)>;

void Press(QMessageBox& box, const std::string& label) {
    for (QAbstractButton* b : box.buttons()) {
        if (Str(b->text()) == label) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << label;
}

void Escape(QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }
void CloseByTitleBar(QMessageBox& box) { box.close(); }

// What the helper saw of the box.
struct Seen {
    std::string title, text;
    std::vector<std::string> buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<bool> openAfter;  // whether the box was still open after each action
};

// Runs `actions` one after another on the modal box that MsgBox opens.
int AskWith(int style, std::vector<Action> actions, Seen& seen, const std::string& prompt = "質問です") {
    QtHost host(nullptr, {});
    std::size_t next = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (next == 0) {
            seen.title = Str(box->windowTitle());
            seen.text = Str(box->text());
            // The buttons as the user sees them, left to right.
            QList<QAbstractButton*> buttons = box->buttons();
            std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
                return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
            });
            for (QAbstractButton* b : buttons) seen.buttons.push_back(Str(b->text()));
            seen.icon = box->icon();
        } else {
            seen.openAfter.push_back(true);
        }
        if (next < actions.size()) actions[next++](*box);
    });
    timer.start();
    const int answer = host.MsgBox(prompt, style, "Make");
    timer.stop();
    while (seen.openAfter.size() + 1 < actions.size()) seen.openAfter.push_back(false);
    return answer;
}

struct AnswerCase {
    std::string name;
    int style;
    std::vector<Action> actions;
    int answer;
    std::vector<std::string> buttons;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MessageBoxAnswerTest, AnswersWithTheButtonsValue) {
    const AnswerCase& c = GetParam();
    Seen seen;
    EXPECT_EQ(AskWith(c.style, c.actions, seen), c.answer);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.title, "Make");
    for (std::size_t i = 0; i < seen.openAfter.size(); ++i)
        EXPECT_TRUE(seen.openAfter[i]) << "the box went away after action " << i;
}

const std::vector<std::string> kYesNo{"はい", "いいえ"};
const std::vector<std::string> kYesNoCancel{"はい", "いいえ", "キャンセル"};

INSTANTIATE_TEST_SUITE_P(
    Answers, MessageBoxAnswerTest,
    ::testing::Values(
        AnswerCase{"YesNoYes", vbYesNo, {[](QMessageBox& b) { Press(b, "はい"); }}, vbYes, kYesNo},
        AnswerCase{"YesNoNo", vbYesNo, {[](QMessageBox& b) { Press(b, "いいえ"); }}, vbNo, kYesNo},
        AnswerCase{"YesNoCancelCancel",
                   vbYesNoCancel,
                   {[](QMessageBox& b) { Press(b, "キャンセル"); }},
                   vbCancel,
                   kYesNoCancel},
        AnswerCase{"YesNoCancelNo", vbYesNoCancel, {[](QMessageBox& b) { Press(b, "いいえ"); }}, vbNo, kYesNoCancel},
        AnswerCase{"YesNoCancelEscape", vbYesNoCancel, {Escape}, vbCancel, kYesNoCancel},
        AnswerCase{"OkEscape", vbOKOnly + vbInformation, {Escape}, vbOK, {"OK"}},
        // A question without Cancel stays open through Escape and the title bar's close.
        AnswerCase{"YesNoEscapeThenYes",
                   vbYesNo,
                   {Escape, CloseByTitleBar, [](QMessageBox& b) { Press(b, "はい"); }},
                   vbYes,
                   kYesNo},
        AnswerCase{"YesNoEscapeThenNo", vbYesNo, {Escape, [](QMessageBox& b) { Press(b, "いいえ"); }}, vbNo, kYesNo}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(MessageBoxTest, ShowsTheTextWithItsLineFeedsAndTheIconAsAsked) {
    Seen plain, notice;
    AskWith(vbYesNo, {[](QMessageBox& b) { Press(b, "はい"); }}, plain, "一行目\r\n二行目<b>");
    EXPECT_EQ(plain.text, "一行目\n二行目<b>");
    EXPECT_EQ(plain.icon, QMessageBox::NoIcon);
    AskWith(vbOKOnly + vbInformation, {[](QMessageBox& b) { Press(b, "OK"); }}, notice);
    EXPECT_EQ(notice.icon, QMessageBox::Information);
}

TEST(ScreenPointerTest, HourglassCoversTheProgramUntilItEnds) {
    QtHost host(nullptr, {});
    {
        Hourglass busy(host);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kirlo::testing
