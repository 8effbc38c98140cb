#include "app/qt_host.h"

#include "window/box_placement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMargins>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kirlo {

namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Keeps a question without Cancel open until one of its own buttons is pressed: Escape and
// the title bar's close are swallowed (a Yes/No question has no way out but Yes or No).
class OnlyByButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Cancel) || key->key() == Qt::Key_Escape) {
                key->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A message box sized to its text and placed where it leaves the window's drawing area in
// view. Qt gives the box its size while it is being shown, before it reaches the screen, so
// both happen there.
class PlacedBox : public QMessageBox {
public:
    PlacedBox(QWidget* window, QWidget* area) : QMessageBox(window), window_(window), area_(area) {}

protected:
    void showEvent(QShowEvent* event) override {
        FitText();
        QMessageBox::showEvent(event);
        if (window_ && area_) Place();
    }

private:
    QRect Screen() const {
        QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }

    // Qt wraps a text wider than half the screen (at most 500 pixels); the platform's boxes
    // keep a line whole up to a large part of the screen's width. The label is made as wide
    // as its widest line, up to that limit, so a sentence stays on one line.
    void FitText() {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label) return;
        const QFontMetricsF metrics(label->font());
        qreal widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int width = std::min(static_cast<int>(std::ceil(widest)) + 2, WidestBoxText(Screen()));
        label->setMinimumWidth(width);
    }

    void Place() {
        // The box's own frame is not known before it is mapped; it is the window's kind.
        const QRect inner = window_->geometry();
        const QRect outer = window_->frameGeometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        const QSize box = size().grownBy(frame);
        const QRect keep(area_->mapToGlobal(QPoint(0, 0)), area_->size());
        move(PlaceBox(Screen(), outer, keep, box));
    }

    QWidget* window_;
    QWidget* area_;
};

}  // namespace

int WidestBoxText(const QRect& screen) { return screen.width() * 3 / 4; }

QPoint PlaceBox(const QRect& screen, const QRect& window, const QRect& keep, QSize box) {
    const auto rect = [](const QRect& r) {
        return ScreenRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    };
    int left = 0, top = 0;
    kirlo::PlaceBox(rect(screen), rect(window), rect(keep), box.width(), box.height(), left, top);
    return QPoint(left, top);
}

QtHost::QtHost(QWidget* window, std::function<void()> sync, QWidget* area)
    : window_(window), sync_(std::move(sync)), area_(area) {}

// A modal box with Japanese button labels whatever the system language. Yes, No and Cancel
// answer 6, 7 and 2; Escape answers Cancel where there is one and OK on a notice.
int QtHost::MsgBox(std::string_view prompt, int style, std::string_view title) {
    if (sync_) sync_();
    PlacedBox box(window_, area_);
    box.setWindowTitle(Text(title));
    QString text = Text(prompt);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setTextFormat(Qt::PlainText);  // line feeds stay line feeds, "<" stays "<"
    box.setText(text);
    box.setIcon((style & vbInformation) ? QMessageBox::Information : QMessageBox::NoIcon);

    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
    OnlyByButtons onlyByButtons;
    switch (style & 7) {
    case vbYesNo:
        yes = box.addButton(QString::fromUtf8("はい"), QMessageBox::YesRole);
        no = box.addButton(QString::fromUtf8("いいえ"), QMessageBox::NoRole);
        box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                           ~Qt::WindowCloseButtonHint);
        box.installEventFilter(&onlyByButtons);
        break;
    case vbYesNoCancel:
        yes = box.addButton(QString::fromUtf8("はい"), QMessageBox::YesRole);
        no = box.addButton(QString::fromUtf8("いいえ"), QMessageBox::NoRole);
        cancel = box.addButton(QString::fromUtf8("キャンセル"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    default:
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setEscapeButton(ok);
        break;
    }
    box.setDefaultButton(yes ? yes : ok);

    // Shown again should anything but a button end it, so the answer is always a button's.
    for (int shown = 0; shown < 100; ++shown) {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        if (clicked && clicked == yes) return vbYes;
        if (clicked && clicked == no) return vbNo;
        if (clicked && clicked == cancel) return vbCancel;
        if (clicked && clicked == ok) return vbOK;
        if (cancel) return vbCancel;
        if (ok) return vbOK;
    }
    return vbNo;  // unreachable in practice: the filter keeps a Yes/No box open
}

void QtHost::Refresh() {
    if (sync_) sync_();
    if (window_) window_->repaint();
}

void QtHost::SetScreenPointer(int shape) {
    if (shape == vbHourglass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
}

std::int32_t QtHost::GetMessagePos() {
    const QPoint p = QCursor::pos();
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(p.y() & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(p.x() & 0xFFFF));
}

}  // namespace kirlo
