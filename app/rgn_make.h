// The window rgn_make: the Qt shell around the procedures' state (app/rgn.h). It creates the
// controls at their places, shows the state in them after every event, and hands each Qt
// event to the handler of the same name.
#pragma once

#include <array>
#include <memory>

#include <QMainWindow>

#include "app/rgn.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QGroupBox;
class QPlainTextEdit;
class QTimer;
class QFrame;

namespace kirlo {

class CanvasView;
class QtHost;

class rgn_make : public QMainWindow {
    Q_OBJECT
public:
    // `host` replaces the Qt message boxes and pointer source (tests pass a scripted one);
    // null uses the real ones.
    explicit rgn_make(Host* host = nullptr, QWidget* parent = nullptr);
    ~rgn_make() override;

    // The procedures' state; tests read and prepare it.
    RgnMake w;

    // Brings every widget up to date with `w`.
    void Sync();

    // The controls, named as the window's controls are.
    std::array<QPushButton*, 4> Command1{};
    QListWidget* File1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QLabel*, 3> Label1{};
    QLabel* Label8 = nullptr;
    QPlainTextEdit* Text3 = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label5 = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* menu1 = nullptr;
    QAction* menu2 = nullptr;
    CanvasView* surface = nullptr;  // the window's own drawing surface

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<QtHost> qtHost_;
};

}  // namespace kirlo
