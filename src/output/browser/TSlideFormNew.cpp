/*
 * Runs a full-screen slide show and the dialog that edits its options. Activation sets up a blank
 * background and asks for the first slide; each step takes a file and a transition from
 * m_sequence, fits the picture to the screen and blends from m_from to m_to while ShowInProcess is
 * set. One timer drives the frames of a transition, the other the automatic change of slides, and
 * both stop in done(). The options dialog fills its controls from the stored options when shown
 * and stores them again on OK.
 */
#include "output/browser/TSlideFormNew.h"

#include <new>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"

TSlideFormNew::TSlideFormNew(const QStringList& files, const TSlideOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options), m_sequence(files, options)
{
    setObjectName(QStringLiteral("SlideFormNew"));
    setWindowTitle(QStringLiteral("Слайд-шоу"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Qt no longer clears the window before painting, so paintEvent must cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Single shot, because STimaTimer works out the next delay anew after each slide.
    STima.setSingleShot(true);
    connect(&STima, &QTimer::timeout, this, [this] { STimaTimer(); });
    // 15 ms gives at most about 66 repaints over a 1000 ms transition.
    m_animation.setInterval(15);
    connect(&m_animation, &QTimer::timeout, this, [this] { Tick(); });
    m_seed = QRandomGenerator::global()->generate();

    PopupMenu = new QMenu(this);
    QAction* next = PopupMenu->addAction(QStringLiteral("Следующий слайд"));
    QAction* prev = PopupMenu->addAction(QStringLiteral("Предыдущий слайд"));
    QAction* close = PopupMenu->addAction(QStringLiteral("Закрыть"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(next, &QAction::triggered, this, [this] { BImageClick(); });
    connect(prev, &QAction::triggered, this, [this] { PrevSlideMIClick(); });
    connect(close, &QAction::triggered, this, [this] { CloseMIClick(); });
}

TSlideFormNew::~TSlideFormNew() = default;

QSize TSlideFormNew::ScreenSize() const
{
    // Until the window is visible its own size says nothing about the show, so the screen's size
    // is used instead.
    if (width() > 0 && height() > 0 && isVisible())
        return size();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1920, 1080);
}

int TSlideFormNew::ShowModal()
{
    // The geometry first: setting it later would drop the full-screen state.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    setWindowState(Qt::WindowFullScreen);
    // Queued, so the first slide is made once the event loop runs, after the window is shown.
    QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
    // With a hook in place the event loop may not run, so the show starts here; a queued call that
    // still arrives finds m_started set and does nothing.
    if (HasModalShowHook())
        FormActivate();
    return ExecDialog(*this);
}

void TSlideFormNew::FormActivate()
{
    // m_started is not set back, so one object serves one show.
    if (m_started)
        return;
    m_started = true;
    if (m_options.Cursor)
        setCursor(Qt::BlankCursor);
    m_from = QImage(ScreenSize(), QImage::Format_RGB32);
    if (m_from.isNull())
        throw std::bad_alloc();  // Qt's answer to a failed allocation
    m_from.fill(m_options.Color);
    // Both images start as plain background, so the first slide has something to blend from.
    m_to = m_from;
    ShowNextSlide();
    // ShowNextSlide may already have closed the window through reject() and done(), when the
    // sequence answers Close; the timer must not start then.
    if (m_options.Auto && !CloseShow && !m_closed)
        STima.start(SlideIntervalMs(m_options));
}

QImage TSlideFormNew::Centered(const QImage& picture) const
{
    QImage screen(ScreenSize(), QImage::Format_RGB32);
    if (screen.isNull())
        throw std::bad_alloc();
    screen.fill(m_options.Color);
    if (picture.isNull())
        return screen;
    // Every photo fills the screen one way, small ones enlarged as well as
    // big ones reduced, keeping its proportions.
    QImage fitted = picture;
    // A 4000 x 3000 photo on a 1920 x 1080 screen becomes 1440 x 1080 and is drawn at x = 240, y =
    // 0. A picture that already fits exactly is not resampled.
    if (fitted.size() != fitted.size().scaled(screen.size(), Qt::KeepAspectRatio))
        fitted = fitted.scaled(screen.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&screen);
    p.drawImage((screen.width() - fitted.width()) / 2, (screen.height() - fitted.height()) / 2, fitted);
    return screen;
}

void TSlideFormNew::ShowNextSlide()
{
    // A close request is looked at before ShowInProcess, so it goes through even in
    // mid-transition.
    if (CloseShow) {
        STima.stop();
        FinishTransition();
        reject();
        return;
    }
    // The sequence must not move on during a transition, or a file would be passed over unseen.
    if (ShowInProcess)
        return;
    const TSlideSequence::TStep step = m_sequence.Next();
    if (step.Kind == TSlideSequence::TKind::Close) {
        STima.stop();
        reject();
        return;
    }
    if (step.Kind == TSlideSequence::TKind::Nothing)
        return;
    ShowInProcess = true;
    QString error;
    const QImage picture = LoadSlidePicture(step.File, ScreenSize(), &error);
    // A picture that cannot be loaded still counts as a slide: Centered turns the null image into
    // plain background and the show goes on.
    if (picture.isNull())
        qWarning("Slide show: %s: %s", qPrintable(step.File), qPrintable(error));
    m_from = Frame();
    m_to = Centered(picture);
    ShownFile = step.File;
    ShownTransition = step.Transition;
    ++ShownCount;
    // A new seed for each slide, then left alone during the transition so that its frames are all
    // painted from the same one. The unsigned arithmetic wraps modulo 2^32.
    m_seed = m_seed * 1664525u + 1013904223u;
    m_clock.start();
    // Zero or less changes the slide at once, with no frames between.
    if (TransitionMs <= 0) {
        EndStep();
        return;
    }
    m_animation.start();
    update();
}

void TSlideFormNew::Tick()
{
    if (!ShowInProcess) {
        m_animation.stop();
        return;
    }
    // Progress follows the clock, not the number of ticks: slow painting means fewer frames, not a
    // longer transition.
    if (m_clock.elapsed() >= TransitionMs)
        EndStep();
    update();
}

void TSlideFormNew::EndStep()
{
    m_animation.stop();
    // From here both images share the same pixels; QImage copies none until one of them is written
    // to.
    m_from = m_to;
    ShowInProcess = false;
    update();
}

void TSlideFormNew::FinishTransition()
{
    if (ShowInProcess)
        EndStep();
}

QImage TSlideFormNew::Frame() const
{
    if (m_to.isNull())
        return m_from;
    if (!ShowInProcess)
        return m_to;
    QImage frame(m_to.size(), QImage::Format_RGB32);
    if (frame.isNull())
        throw std::bad_alloc();
    QPainter p(&frame);
    // Painted afresh for the present moment: 250 ms into a 1000 ms transition gives t = 0.25.
    const double t = TransitionMs > 0 ? double(m_clock.elapsed()) / TransitionMs : 1.0;
    PaintSlideTransition(p, ShownTransition, m_from, m_to, t, m_seed);
    return frame;
}

void TSlideFormNew::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_to.isNull()) {
        p.fillRect(rect(), m_options.Color);
        return;
    }
    // When the window and m_to differ in size, the picture may leave a part bare that nothing else
    // would paint.
    if (m_to.size() != size())
        p.fillRect(rect(), m_options.Color);
    if (ShowInProcess) {
        const double t = TransitionMs > 0 ? double(m_clock.elapsed()) / TransitionMs : 1.0;
        PaintSlideTransition(p, ShownTransition, m_from, m_to, t, m_seed);
    } else {
        p.drawImage(0, 0, m_to);
    }
}

void TSlideFormNew::STimaTimer()
{
    STima.stop();
    ShowNextSlide();
    // The interval counts from the end of each change.
    auto restart = [this] {
        // If a transition is running its length is added: with 1000 ms the next timeout comes 1000
        // ms later than the bare interval. A show that has closed must not be started again.
        if (!CloseShow && !m_closed && m_options.Auto)
            STima.start(SlideIntervalMs(m_options) + (ShowInProcess ? TransitionMs : 0));
    };
    restart();
}

void TSlideFormNew::PrevSlideMIClick()
{
    // Checked before Back(), since ShowNextSlide would refuse to run in mid-transition and the
    // position would no longer match the screen.
    if (ShowInProcess)
        return;
    m_sequence.Back();
    // ShowNextSlide calls Next(), so what appears is the step that follows the position Back()
    // left.
    ShowNextSlide();
}

void TSlideFormNew::CloseMIClick()
{
    CloseShow = true;
    STima.stop();
    FinishTransition();
    reject();
}

// The base class is not called, so QDialog's own answers to Escape and Enter do not apply. Keys
// other than Escape take back a close request held in CloseShow.
void TSlideFormNew::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        CloseMIClick();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CloseShow = false;
        if (!ShowInProcess)
            ShowNextSlide();
        return;
    case Qt::Key_Backspace:
        CloseShow = false;
        PrevSlideMIClick();
        return;
    default:
        CloseShow = false;
        event->accept();
        return;
    }
}

void TSlideFormNew::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        BImageClick();
}

void TSlideFormNew::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu->popup(event->globalPos());
}

void TSlideFormNew::done(int result)
{
    // Tells a STimaTimer call still on the stack, whose ShowNextSlide closed the window, not to
    // start STima again.
    m_closed = true;
    STima.stop();
    m_animation.stop();
    ShowInProcess = false;
    unsetCursor();
    QDialog::done(result);
}

// ---- options -------------------------------------------------------------------

TSlideOpt::TSlideOpt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SlideOpt"));
    setWindowTitle(QStringLiteral("Настройки слайд-шоу"));
    auto* layout = new QVBoxLayout(this);
    // Nothing here grows: the dialog keeps the size its contents ask for,
    // in any font, and offers no resize border (whose grips at its bottom
    // read as a cut row of buttons).
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* effects = new QGroupBox(QStringLiteral("Эффекты перехода"), this);
    auto* el = new QGridLayout(effects);
    // Radio buttons exclude each other within one parent widget, so the effect and the way of
    // advancing are chosen independently.
    TbeRandom = new QRadioButton(QStringLiteral("В случайном порядке"), effects);
    TbeOneBy = new QRadioButton(QStringLiteral("Последовательно"), effects);
    TbeSingle = new QRadioButton(QStringLiteral("Выбрать один эффект"), effects);
    SingleTrans = new QComboBox(effects);
    SingleTrans->addItems(SlideTransitionNames());
    SingleTrans->setCurrentIndex(0);
    el->addWidget(TbeRandom, 0, 0, 1, 2);
    el->addWidget(TbeOneBy, 1, 0, 1, 2);
    el->addWidget(TbeSingle, 2, 0);
    el->addWidget(SingleTrans, 2, 1);
    layout->addWidget(effects);

    auto* control = new QGroupBox(QStringLiteral("Управление показом"), this);
    auto* cl = new QGridLayout(control);
    SpKey = new QRadioButton(QStringLiteral("Вручную - мышью или через Enter"), control);
    SpKey->setChecked(true);
    SpAuto = new QRadioButton(QStringLiteral("Автоматически через"), control);
    SeTime = new QSpinBox(control);
    SeTime->setRange(1, 100);
    SeTime->setValue(2);
    cl->addWidget(SpKey, 0, 0, 1, 3);
    cl->addWidget(SpAuto, 1, 0);
    cl->addWidget(SeTime, 1, 1);
    cl->addWidget(new QLabel(QStringLiteral("секунд"), control), 1, 2);
    layout->addWidget(control);

    auto* common = new QGroupBox(QStringLiteral("Общие настройки"), this);
    auto* gl = new QVBoxLayout(common);
    auto* colorRow = new QHBoxLayout;
    BackColor = new QToolButton(common);
    BackColor->setFixedSize(40, 22);
    BackColor->setToolTip(QStringLiteral("Цвет фона"));
    colorRow->addWidget(BackColor);
    colorRow->addWidget(new QLabel(QStringLiteral("Цвет фона"), common));
    colorRow->addStretch(1);
    gl->addLayout(colorRow);
    TeRepeat = new QCheckBox(QStringLiteral("Повторять слайд-шоу после просмотра"), common);
    HideCurs = new QCheckBox(QStringLiteral("Скрывать курсор мыши во время показа"), common);
    gl->addWidget(TeRepeat);
    gl->addWidget(HideCurs);
    layout->addWidget(common);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btbtnOK = new QPushButton(QStringLiteral("OK"), this);
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btbtnOK->setDefault(true);
    buttons->addWidget(btbtnOK);
    buttons->addWidget(btbtnCancel);
    layout->addLayout(buttons);
    TbeSingle->setChecked(true);
    ShowColor();

    // Connected only after the first values are set: setValue(2) above would otherwise switch the
    // choice to automatic. Picking an effect or changing the seconds also selects the radio button
    // it belongs to.
    connect(SingleTrans, &QComboBox::activated, this, [this] { TbeSingle->setChecked(true); });
    connect(SeTime, &QSpinBox::valueChanged, this, [this] { SpAuto->setChecked(true); });
    connect(BackColor, &QToolButton::clicked, this, [this] {
        // A copy, so a cancelled choice leaves m_color as it was.
        QColor c = m_color;
        if (GetColor(this, QStringLiteral("Цвет фона"), c)) {
            m_color = c;
            ShowColor();
        }
    });
    connect(btbtnOK, &QPushButton::clicked, this, [this] { btbtnOKClick(); });
    connect(btbtnCancel, &QPushButton::clicked, this, [this] { btbtnCancelClick(); });
}

void TSlideOpt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TSlideOpt::ShowColor()
{
    BackColor->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid gray; }")
                                 .arg(m_color.name()));
}

void TSlideOpt::SetValues(const TSlideOptions& o)
{
    // Without the block on SeTime, loading a manual show with 5 seconds would check SpKey, then
    // setValue(5) would signal a change and check SpAuto instead.
    const QSignalBlocker a(SeTime), b(SingleTrans);
    TeRepeat->setChecked(o.Repeat);
    HideCurs->setChecked(o.Cursor);
    (o.Auto ? SpAuto : SpKey)->setChecked(true);
    // A stored 0 becomes 1 and 250 becomes 100, the limits of the spin box.
    SeTime->setValue(std::clamp(o.Time, 1, 100));
    m_color = o.Color;
    ShowColor();
    // The random and sequential values are looked for first; anything else is taken as an effect's
    // index and clamped into range.
    if (o.Single == kSlideRandom)
        TbeRandom->setChecked(true);
    else if (o.Single == kSlideSequential)
        TbeOneBy->setChecked(true);
    else {
        TbeSingle->setChecked(true);
        SingleTrans->setCurrentIndex(std::clamp(o.Single, 0, kSlideTransitionCount - 1));
    }
}

TSlideOptions TSlideOpt::Values() const
{
    TSlideOptions o;
    o.Repeat = TeRepeat->isChecked();
    o.Cursor = HideCurs->isChecked();
    o.Auto = SpAuto->isChecked();
    o.Time = SeTime->value();
    o.Color = m_color;
    // The effect in the combo box is returned only when neither random nor sequential order is
    // checked.
    o.Single = TbeRandom->isChecked() ? kSlideRandom : TbeOneBy->isChecked() ? kSlideSequential
                                                                             : SingleTrans->currentIndex();
    return o;
}

void TSlideOpt::FormActivate()
{
    SetValues(LoadSlideOptions());
}

void TSlideOpt::btbtnOKClick()
{
    QString error;
    // A failed save keeps the dialog open with the values entered, so the user can try again or
    // cancel.
    if (!SaveSlideOptions(Values(), &error)) {
        MessageBox(this, QStringLiteral("Не удалось сохранить настройки слайд-шоу.\n") + error,
                   QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}

void TSlideOpt::btbtnCancelClick()
{
    // Puts the stored options back into the controls, so Values() does not return the dropped
    // edits after a cancel.
    FormActivate();
    reject();
}
