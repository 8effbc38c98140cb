#include "app/qt_host.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace kirlo {

QtHost::QtHost(QWidget* window, std::function<void()> sync) : window_(window), sync_(std::move(sync)) {}

int QtHost::MsgBox(std::string_view prompt, int style, std::string_view title) {
    if (sync_) sync_();
    QMessageBox box(window_);
    box.setWindowTitle(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    box.setText(QString::fromUtf8(prompt.data(), static_cast<int>(prompt.size())));
    box.setIcon((style & vbInformation) ? QMessageBox::Information : QMessageBox::NoIcon);
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
    switch (style & 7) {
    case vbYesNo:
        yes = box.addButton(QString::fromUtf8("はい"), QMessageBox::YesRole);
        no = box.addButton(QString::fromUtf8("いいえ"), QMessageBox::NoRole);
        break;
    case vbYesNoCancel:
        yes = box.addButton(QString::fromUtf8("はい"), QMessageBox::YesRole);
        no = box.addButton(QString::fromUtf8("いいえ"), QMessageBox::NoRole);
        cancel = box.addButton(QString::fromUtf8("キャンセル"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    default:
        ok = box.addButton(QString::fromUtf8("OK"), QMessageBox::AcceptRole);
        box.setEscapeButton(ok);
        break;
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == yes && yes) return vbYes;
    if (clicked == no && no) return vbNo;
    if (clicked == cancel && cancel) return vbCancel;
    return vbOK;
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
