// The window rgn_make: the Qt shell around the procedures' state (state/rgn.h). It creates the
// controls at their places, shows the state in them after every event, and hands each Qt
// event to the handler of the same name.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QSize>

#include "state/rgn.h"
#include "window/handler_gate.h"
#include "window/layout.h"

class QAction;
class QString;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QPushButton;
class QGroupBox;
class QPlainTextEdit;
class QTimer;
class QFrame;

namespace kirlo {

class CanvasView;
class QtHost;

// The folder of the running program, as the file system names it (byte for byte).
std::filesystem::path ProgramFolder();
// A name that Qt gives (a folder chosen in Qt, say) as a file-system path, in the local
// encoding of file names.
std::filesystem::path LocalPath(const QString& name);

class rgn_make : public QMainWindow {
    Q_OBJECT
public:
    // `host` replaces the Qt message boxes and pointer source (tests pass a scripted one);
    // null uses the real ones.
    explicit rgn_make(Host* host = nullptr, QWidget* parent = nullptr);
    ~rgn_make() override;

    // The procedures' state; tests read and prepare it.
    RgnMake w;

    // Brings every widget up to date with `w`. Cheap enough to run after every event: only
    // what changed is pushed, and Text3 is reloaded only when its text was assigned.
    void Sync();

    // The window's outer size as designed, 5910 x 5565 twips: the inner layout (FixedSize)
    // and 8 pixels across and 17 down for a window manager's frame.
    static constexpr QSize kOuterSize{TwipsToPixels(kLayout.outerWidth, kBaseDpi),
                                      TwipsToPixels(kLayout.outerHeight, kBaseDpi)};

    // The window's fixed size in the normal state without its frame: the drawing area under
    // the menu bar. Off a window manager this is also its outer size.
    QSize FixedSize() const { return fixedSize_; }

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
    QLabel* scaleLabel = nullptr;   // the view's scale, e.g. "50%", while it is not 100 %

    // Event handlers of the window itself.
    void Form_Resize();
    void Form_Unload();
    void menu1_Click();

    // True once EXIT or closing the window ended the program: no handler runs any more.
    bool Ending() const { return gate_.Ending(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectControls();
    void SetUpText3();
    // Runs one handler of the procedures, then shows the new state. A handler never starts
    // while another runs (a modal box keeps the event loop going) or after the program ended.
    template <class F>
    void Handle(F&& handler);
    bool Label8Event(QMouseEvent* event);
    bool KeyEvent(QObject* watched, QKeyEvent* event);
    void RunFile1Click(QListWidgetItem* item);
    bool SurfaceEvent(QMouseEvent* event);
    bool WheelEvent(QWheelEvent* event);

    std::unique_ptr<QtHost> qtHost_;
    QSize fixedSize_;
    HandlerGate gate_;
    bool surfacePressed_ = false;  // a press began on the bare surface; its moves belong to it

    // What the widgets show, so that Sync pushes only changes.
    std::vector<std::string> shownItems_;
    unsigned shownFile1Serial_ = 0;
    unsigned shownText3Serial_ = 0;
    std::array<Colour, 3> shownLabel1Colour_{-1, -1, -1};
    int shownPointer_ = -1;
    int shownLabel8Pointer_ = -1;
};

}  // namespace kirlo
