// Answers the real message boxes of a window as the user would: a timer finds each modal box
// as it opens, notes what it shows and where, and presses the button named for it.
#pragma once

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace kirlo::testing {

struct SeenBox {
    std::string title, text;
    QRect frame;         // the box's outer rectangle on the screen
    QRect screen;        // the available rectangle of its screen
    int labelWidth = 0;  // the text's room in the box
    int textWidth = 0;   // the widest line of the text laid out on one line
    int labelHeight = 0;
    int lineSpacing = 0;
};

class BoxAnswerer {
public:
    // One button label per box, in the order the boxes open.
    explicit BoxAnswerer(std::deque<std::string> presses) : presses_(std::move(presses)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }

    std::vector<SeenBox> seen;
    const SeenBox* Find(const std::string& textStart) const {
        for (const SeenBox& b : seen)
            if (b.text.rfind(textStart, 0) == 0) return &b;
        return nullptr;
    }

private:
    void Tick() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        SeenBox b;
        b.title = box->windowTitle().toStdString();
        b.text = box->text().toStdString();
        b.frame = box->frameGeometry();
        b.screen = box->screen()->availableGeometry();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QFontMetricsF metrics(label->font());
            qreal widest = 0;
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            b.labelWidth = label->contentsRect().width();
            b.textWidth = static_cast<int>(std::ceil(widest));
            b.labelHeight = label->contentsRect().height();
            b.lineSpacing = static_cast<int>(std::ceil(metrics.lineSpacing()));
        }
        seen.push_back(b);
        if (presses_.empty()) {
            ADD_FAILURE() << "no answer left for the box " << b.text;
            box->reject();
            return;
        }
        const std::string press = presses_.front();
        presses_.pop_front();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().toStdString() == press) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << press << " on the box " << b.text;
        box->reject();
    }

    std::deque<std::string> presses_;
    QTimer timer_;
};

}  // namespace kirlo::testing
