#include "app/rgn_make.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include "app/qt_host.h"
#include "window/keys.h"
#include "window/layout.h"
#include "window/view_input.h"
#include "window/window.h"
#include "canvas/canvas.h"
#include "canvas/canvas_view.h"
#include "canvas/picture_reader.h"
#include "making/making.h"
#include "settings/settings.h"

namespace kirlo {

namespace {

// Qt lays the window out in its logical pixels, 96 to the inch, and follows the display's
// scale by itself.
QRect Place(const TwipsRect& twips) {
    const PixelRect p = ToPixels(twips, kBaseDpi);
    return QRect(p.x, p.y, p.width, p.height);
}

int FontPixels(int twips) { return TwipsToPixels(twips, kBaseDpi); }

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A file name as the file system gives it, shown in the local encoding of file names.
QString LocalName(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The program's fonts, then Debian's metric-compatible IPA fonts. Sizes are in logical
// pixels (9 pt = 12 px), as the whole layout is, so the controls keep their proportions
// whatever DPI the display reports.
QFont ProportionalFont(int pixels) {
    QFont f;
    f.setFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    f.setPixelSize(pixels);
    return f;
}

QFont FixedPitchFont(int pixels) {
    QFont f;
    f.setFamilies({QString::fromUtf8("ＭＳ ゴシック"), QStringLiteral("IPAGothic")});
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(pixels);
    return f;
}

// Mouse button and shift masks from Qt's.
std::int16_t ButtonMask(Qt::MouseButtons b) {
    std::int16_t m = 0;
    if (b & Qt::LeftButton) m |= 1;
    if (b & Qt::RightButton) m |= 2;
    if (b & Qt::MiddleButton) m |= 4;
    return m;
}

Modifiers ModifiersOf(Qt::KeyboardModifiers k) {
    return {(k & Qt::ShiftModifier) != 0, (k & Qt::ControlModifier) != 0, (k & Qt::AltModifier) != 0,
            (k & Qt::MetaModifier) != 0};
}

std::int16_t ShiftMask(Qt::KeyboardModifiers k) { return ShiftMask(ModifiersOf(k)); }

Key KeyOf(int key) {
    switch (key) {
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Up:
        return Key::Up;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Down:
        return Key::Down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::Enter;
    case Qt::Key_Space:
        return Key::Space;
    default:
        return Key::Other;
    }
}

// The window's icon: a small round mascot with a cut-out eye, on nothing.
QIcon DrawIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addEllipse(QRectF(3, 6, 26, 24));
    body.addEllipse(QRectF(4, 1, 8, 10));
    body.addEllipse(QRectF(20, 1, 8, 10));
    QPainterPath eyes;
    eyes.addEllipse(QRectF(9, 14, 5, 6));
    eyes.addEllipse(QRectF(18, 14, 5, 6));
    p.fillPath(body.simplified().subtracted(eyes), QColor(40, 110, 200));
    p.end();
    return QIcon(pm);
}

// The description box. It may show line separators (U+2028) that are not part of its text
// (see BreakBeforeHangingBlanks); what the user copies leaves them out, so a copy reads as
// the page does.
class PageTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override {
        QString text = textCursor().selectedText();
        text.remove(QChar::LineSeparator);
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        text.replace(QChar::Nbsp, QLatin1Char(' '));
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    }
};

// Lays out the box's text and, wherever an ideographic space would hang past the right edge
// at the end of a line, shows a line separator before it, so that the blank moves to the
// start of the next line and the continuation begins one full-width column in, under the
// text after the bullet. Qt lets white space hang at a wrap point and gives no option to
// break before it; a line separator is the one break it takes there. Only the document
// shown changes, and no undo step is recorded.
void BreakBeforeHangingBlanks(QPlainTextEdit* box) {
    constexpr QChar kBlank(0x3000);
    QTextDocument* doc = box->document();
    const qreal blankWidth = QFontMetricsF(box->font()).horizontalAdvance(kBlank);
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        for (;;) {
            doc->documentLayout()->blockBoundingRect(block);  // lays the block out
            const QTextLayout* layout = block.layout();
            const QString text = block.text();
            int hanging = -1;
            for (int i = 0; i < layout->lineCount() && hanging < 0; ++i) {
                const QTextLine line = layout->lineAt(i);
                const int last = line.textStart() + line.textLength() - 1;
                if (last > line.textStart() && text[last] == kBlank && text[last - 1] != QChar::LineSeparator &&
                    line.naturalTextWidth() + blankWidth > line.width())
                    hanging = last;
            }
            if (hanging < 0) break;
            QTextCursor at(doc);
            at.setPosition(block.position() + hanging);
            at.insertText(QString(QChar::LineSeparator));
        }
    }
    doc->setUndoRedoEnabled(undo);
}

}  // namespace

std::filesystem::path LocalPath(const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Qt hands the program's folder over as a string decoded from the local encoding of file
// names, which cannot hold a folder name that is not valid in it (Qt then gives an empty
// string, and every file would go into the current folder). The kernel's link to the running
// executable gives the name's own bytes; Qt's string is the fallback.
std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.is_absolute() && exe.has_parent_path()) return exe.parent_path();
    return LocalPath(QCoreApplication::applicationDirPath());
}

rgn_make::rgn_make(Host* host, QWidget* parent) : QMainWindow(parent) {
    w.readPicture = ReadPicture;
    w.loadPicture = ReadPictureOnto;
    w.programFolder = ProgramFolder();

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(DrawIcon());
    setFont(ProportionalFont(FontPixels(kLayout.fontSize)));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(kGrey));
    setPalette(pal);
    setAutoFillBackground(true);

    menuBar()->setFont(ProportionalFont(FontPixels(kLayout.fontSize)));
    menu1 = menuBar()->addAction(Text(kMenu1Caption));
    menu2 = menuBar()->addAction(Text(kMenu2Caption));

    surface = new CanvasView(w.canvas, w.view, this);
    surface->setFixedSize(Canvas::kAreaWidth, Canvas::kAreaHeight);
    surface->setMouseTracking(true);
    setCentralWidget(surface);
    qtHost_ = std::make_unique<QtHost>(
        this, [this] { Sync(); }, surface);
    w.host = host ? host : qtHost_.get();
    CreateControls();
    ConnectControls();

    InitControls(w);
    Form_Load(w);
    fixedSize_ = QSize(Canvas::kAreaWidth, menuBar()->sizeHint().height() + Canvas::kAreaHeight);
    setFixedSize(fixedSize_);
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().topLeft());
    Sync();
}

rgn_make::~rgn_make() {
    gate_.End();
    if (Timer1) Timer1->stop();
}

void rgn_make::CreateControls() {
    // Labels are drawn on the surface beneath the other controls, so they come first.
    Label8 = new QLabel(surface);
    Label8->setFrameShape(QFrame::Box);
    Label8->setLineWidth(1);
    Label8->setMouseTracking(true);           // moves without a button set the pointer over the corner
    Label8->setFocusPolicy(Qt::StrongFocus);  // the arrow keys place it to the pixel
    Label8->installEventFilter(this);

    Label3 = new QLabel(surface);
    Label3->setGeometry(Place(kLayout.Label3));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Label5 = new QLabel(surface);
    Label5->setGeometry(Place(kLayout.Label5));
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Line1 = new QFrame(surface);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    const PixelRect line = Line1Pixels(kBaseDpi);
    Line1->setGeometry(line.x, line.y, line.width, line.height);
    // A drawn line takes no pointer events: presses and moves over it are the surface's, so
    // the picture's pixels beneath it can be corrected and show the window's pointer.
    Line1->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The view's scale while it is not 100 %: below the separator, right of the status line,
    // where only the window's grey lies once the picture is scaled or panned.
    scaleLabel = new QLabel(surface);
    scaleLabel->setGeometry(Place(kScaleLabelPlace));
    scaleLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    scaleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    scaleLabel->hide();

    for (int i = 0; i < 4; ++i) {
        Command1[i] = new QPushButton(surface);
        Command1[i]->setGeometry(Place(kLayout.Command1[i]));
    }

    File1 = new QListWidget(surface);
    File1->setGeometry(Place(kLayout.File1));
    File1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    File1->installEventFilter(this);  // Enter and Space run the highlighted entry's click

    Command4 = new QPushButton(surface);
    Command4->setGeometry(Place(kLayout.Command4));
    Command4->setFont(ProportionalFont(FontPixels(kLayout.buttonFontSize)));

    Command2 = new QPushButton(surface);
    Command2->setGeometry(Place(kLayout.Command2));
    Command2->setFont(ProportionalFont(FontPixels(kLayout.buttonFontSize)));

    Frame1 = new QGroupBox(Text(kFrame1Caption), surface);
    Frame1->setGeometry(Place(kLayout.Frame1));
    Frame1->setAutoFillBackground(true);
    for (int i = 0; i < 3; ++i) {
        Label1[i] = new QLabel(Text(kLabel1Captions[i]), Frame1);
        Label1[i]->setGeometry(Place(kLayout.Label1[i]));
        Label1[i]->setFrameShape(QFrame::Box);
        Label1[i]->setLineWidth(1);
        Label1[i]->setAlignment(Qt::AlignCenter);
        Label1[i]->setFont(ProportionalFont(FontPixels(kLayout.selectorFontSize)));
        Label1[i]->setAutoFillBackground(true);
        Label1[i]->installEventFilter(this);
    }

    Text3 = new PageTextEdit(surface);
    Text3->setGeometry(Place(kLayout.Text3));
    SetUpText3();

    Timer1 = new QTimer(this);
    Timer1->setInterval(10);

    // Tab goes through the menu, then the list and the buttons beside it, then the frame.
    QWidget* const order[] = {Command1[0], Command1[1], Command1[2], Command1[3], File1,
                              Command4,    Command2,    Label8,      Text3};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // The window's pointer shape belongs to its bare surface; the controls keep the arrow.
    for (QWidget* c : std::initializer_list<QWidget*>{Label3, Label5, File1, Command4, Command2, Frame1, Text3,
                                                      Command1[0], Command1[1], Command1[2], Command1[3]})
        c->setCursor(Qt::ArrowCursor);
    surface->installEventFilter(this);
}

// Text3 holds 58 half-width columns a line (29 full-width characters), so that the page's
// ideographic spaces stand at the wrap points: the line width is set through the document
// margin from the box's real viewport, whatever the style's frame and scroll bar take.
void rgn_make::SetUpText3() {
    Text3->setFont(FixedPitchFont(FontPixels(kLayout.pageFontSize)));
    Text3->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text3->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics fm(Text3->font());
    const int column = fm.horizontalAdvance(QLatin1Char('0'));
    const int viewport = Text3->width() - 2 * Text3->frameWidth() - Text3->verticalScrollBar()->sizeHint().width();
    Text3->document()->setDocumentMargin(Text3Margin(viewport, column));
}

void rgn_make::ConnectControls() {
    for (int i = 0; i < 4; ++i) {
        connect(Command1[i], &QPushButton::clicked, this, [this, i] {
            Handle([&] { Command1_Click(w, static_cast<std::int16_t>(i)); });
            // The pressed button is gone: the keys go to the mode's list, ready for the arrows.
            if (File1->isVisible()) File1->setFocus(Qt::OtherFocusReason);
        });
    }
    // One click, once: the release of a double-click's second press is no click of its own.
    connect(File1, &QListWidget::itemClicked, this, &rgn_make::RunFile1Click);
    connect(Command4, &QPushButton::clicked, this, [this] { Handle([&] { Command4_Click(w); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { Handle([&] { Command2_Click(w); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Handle([&] { Timer1_Timer(w); }); });
    connect(menu1, &QAction::triggered, this, &rgn_make::menu1_Click);
    connect(menu2, &QAction::triggered, this, [this] { Handle([&] { menu2_Click(w); }); });
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo, &QShortcut::activated, this, [this] { Handle([&] { UndoCorrection(w); }); });
    // The zoom keys; "+" also as the key that carries it unshifted on most keyboards.
    const struct {
        QKeyCombination keys;
        ViewKey key;
    } zoomKeys[] = {
        {Qt::CTRL | Qt::Key_Plus, ViewKey::ZoomIn},
        {Qt::CTRL | Qt::Key_Equal, ViewKey::ZoomIn},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, ViewKey::ZoomIn},
        {Qt::CTRL | Qt::Key_Minus, ViewKey::ZoomOut},
        {Qt::CTRL | Qt::Key_0, ViewKey::Fit},
        {Qt::CTRL | Qt::Key_1, ViewKey::Actual},
    };
    for (const auto& z : zoomKeys) {
        auto* shortcut = new QShortcut(QKeySequence(z.keys), this);
        const ViewKey key = z.key;
        connect(shortcut, &QShortcut::activated, this, [this, key] { Handle([&] { View_KeyDown(w, key); }); });
    }
}

template <class F>
void rgn_make::Handle(F&& handler) {
    gate_.Run(std::forward<F>(handler), [this] { Sync(); });
}

void rgn_make::Sync() {
    const Controls& c = w.ctl;
    setWindowTitle(Text(c.Caption));
    if (shownPointer_ != c.MousePointer) {
        shownPointer_ = c.MousePointer;
        surface->setCursor(c.MousePointer == vbCrosshair ? Qt::CrossCursor : Qt::ArrowCursor);
    }
    for (int i = 0; i < 4; ++i) {
        Command1[i]->setText(Text(c.Command1[i].Caption));
        Command1[i]->setEnabled(c.Command1[i].Enabled);
        Command1[i]->setVisible(c.Command1[i].Visible);
    }

    // A list filled afresh (on entering a mode) has nothing highlighted, even when it holds
    // the same names as before.
    if (shownItems_ != c.File1.items || shownFile1Serial_ != c.File1.serial) {
        shownItems_ = c.File1.items;
        shownFile1Serial_ = c.File1.serial;
        File1->clear();
        for (const std::string& name : shownItems_) File1->addItem(LocalName(name));
        File1->setCurrentItem(nullptr);
        File1->clearSelection();
    }
    File1->setVisible(c.File1.Visible);

    Label3->setText(Text(c.Label3));
    Command4->setText(Text(c.Command4.Caption));
    Command4->setEnabled(c.Command4.Enabled);
    Command4->setVisible(c.Command4.Visible);
    Command2->setText(Text(c.Command2.Caption));
    Command2->setEnabled(c.Command2.Enabled);
    Command2->setVisible(c.Command2.Visible);

    Frame1->setEnabled(c.Frame1.Enabled);
    Frame1->setVisible(c.Frame1.Visible);
    for (int i = 0; i < 3; ++i) {
        if (shownLabel1Colour_[i] == c.Label1BackColor[i]) continue;
        shownLabel1Colour_[i] = c.Label1BackColor[i];
        QPalette pal = Label1[i]->palette();
        pal.setColor(QPalette::Window, ToQColor(c.Label1BackColor[i]));
        Label1[i]->setPalette(pal);
    }

    const BoxFrameState& f = c.Label8;
    int frameLeft = 0, frameTop = 0, frameWidth = 0, frameHeight = 0;
    FrameOnSurface(w, frameLeft, frameTop, frameWidth, frameHeight);
    Label8->setGeometry(frameLeft, frameTop, frameWidth, frameHeight);
    Label8->setVisible(f.Visible);
    if (shownLabel8Pointer_ != f.MousePointer) {
        shownLabel8Pointer_ = f.MousePointer;
        Label8->setCursor(f.MousePointer == vbSizeAll ? Qt::SizeAllCursor : Qt::ArrowCursor);
    }

    if (shownText3Serial_ != c.Text3.serial) {
        shownText3Serial_ = c.Text3.serial;
        // The text keeps its CR LF line ends; each shows as one line break.
        QString shown = Text(c.Text3.Text);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Text3->setPlainText(shown);
        Text3->setVisible(c.Text3.Visible);  // laid out at its real width from here on
        BreakBeforeHangingBlanks(Text3);
        Text3->moveCursor(QTextCursor::Start);
        Text3->verticalScrollBar()->setValue(0);
    }
    Text3->setVisible(c.Text3.Visible);

    Label5->setText(Text(c.Label5));

    if (c.Timer1Enabled != Timer1->isActive()) {
        if (c.Timer1Enabled) Timer1->start();
        else Timer1->stop();
    }
    const std::string scale = w.view.ScaleText();
    scaleLabel->setText(Text(scale));
    scaleLabel->setVisible(!scale.empty());
    surface->ShowChanges();
}

void rgn_make::Form_Resize() {
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    if (size() != fixedSize_) resize(fixedSize_);
}

// Ends the program at once: nothing is asked or saved, and no handler runs after this.
void rgn_make::Form_Unload() {
    gate_.End();
    Timer1->stop();
    QCoreApplication::quit();
}

void rgn_make::menu1_Click() {
    if (gate_.Ending()) return;
    Form_Unload();
    close();
}

void rgn_make::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!gate_.Ending()) Form_Unload();
}

void rgn_make::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !fixedSize_.isEmpty()) Form_Resize();
}

void rgn_make::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!fixedSize_.isEmpty()) Form_Resize();
}

bool rgn_make::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyPress && (watched == File1 || watched == Label8))
        return KeyEvent(watched, static_cast<QKeyEvent*>(event));
    const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease ||
                       t == QEvent::MouseButtonDblClick;
    if (t == QEvent::Wheel && watched == surface) return WheelEvent(static_cast<QWheelEvent*>(event));
    if (!mouse) return QMainWindow::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    if (watched == Label8) return Label8Event(me);
    if (watched == surface) return SurfaceEvent(me);
    for (int i = 0; i < 3; ++i) {
        if (watched != Label1[i]) continue;
        // Filters see events of disabled widgets too; a disabled selector takes no click.
        if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && Label1[i]->isEnabled()) {
            Handle([&] { Label1_Click(w, static_cast<std::int16_t>(i)); });
            if (Label8->isVisible()) Label8->setFocus(Qt::MouseFocusReason);  // ready for the arrow keys
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Keys of the file list and of the frame, by the rules of window/keys.h.
bool rgn_make::KeyEvent(QObject* watched, QKeyEvent* event) {
    const Key key = KeyOf(event->key());
    if (watched == File1) {
        QListWidgetItem* current = File1->currentItem();
        switch (
            File1KeyDown(key, ModifiersOf(event->modifiers()), current != nullptr, current && current->isSelected())) {
        case File1KeyAction::ListOwn:
            return false;
        case File1KeyAction::Highlight:
            current->setSelected(true);
            return true;
        case File1KeyAction::Open:
            RunFile1Click(current);
            return true;
        case File1KeyAction::Nothing:
            return true;
        }
        return true;
    }
    const std::int16_t code = Label8KeyCode(key);
    if (code == 0) return false;
    if (Label8->isEnabled()) Handle([&] { Label8_KeyDown(w, code, ShiftMask(event->modifiers())); });
    return true;
}

void rgn_make::RunFile1Click(QListWidgetItem* item) {
    const int row = File1->row(item);
    if (row < 0 || row >= static_cast<int>(shownItems_.size())) return;
    Handle([&] { File1_ClickRow(w, shownItems_, row); });
}

// The frame's events report the pointer relative to the frame, in twips of canvas pixels.
bool rgn_make::Label8Event(QMouseEvent* event) {
    if (!Label8->isEnabled()) return true;
    if (event->type() == QEvent::MouseButtonPress) Label8->setFocus(Qt::MouseFocusReason);
    // Through the view: canvas pixels from the frame's corner, whatever the scale.
    double x = 0, y = 0;
    FrameEventPosition(w, event->position().x(), event->position().y(), x, y);
    const std::int16_t shift = ShiftMask(event->modifiers());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        Handle([&] { Label8_MouseDown(w, ButtonMask(event->button()), shift, x, y); });
        break;
    case QEvent::MouseMove:
        Handle([&] { Label8_MouseMove(w, ButtonMask(event->buttons()), shift, x, y); });
        break;
    case QEvent::MouseButtonRelease:
        Handle([&] { Label8_MouseUp(w, ButtonMask(event->button()), shift, x, y); });
        break;
    default:
        break;
    }
    return true;
}

// Pointer events of the bare surface, in pixels. A press over a control (also one the
// control passes on, as a label does) is not the surface's.
bool rgn_make::SurfaceEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const bool overControl = surface->childAt(p.toPoint()) != nullptr;
    const std::int16_t shift = ShiftMask(event->modifiers());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (overControl) return true;
        surfacePressed_ = true;
        Handle([&] { Surface_MouseDown(w, ButtonMask(event->button()), shift, p.x(), p.y()); });
        return true;
    case QEvent::MouseMove:
        if (overControl && !surfacePressed_) return true;
        Handle([&] { Surface_MouseMove(w, ButtonMask(event->buttons()), shift, p.x(), p.y()); });
        return true;
    case QEvent::MouseButtonRelease:
        if (event->buttons() == Qt::NoButton) surfacePressed_ = false;
        Handle([&] { Surface_MouseUp(w, ButtonMask(event->button()), shift, p.x(), p.y()); });
        return true;
    default:
        return false;
    }
}

// The wheel over the bare surface (and over the frame, which passes it on), through the view.
bool rgn_make::WheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const bool horizontal = delta.y() == 0 && delta.x() != 0;
    const int turn = horizontal ? delta.x() : delta.y();
    const QPointF p = event->position();
    const std::int16_t shift = ShiftMask(event->modifiers());
    Handle([&] { Surface_Wheel(w, turn, horizontal, shift, p.x(), p.y()); });
    event->accept();
    return true;
}

}  // namespace kirlo
