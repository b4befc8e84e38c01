// The main window's life: creation, the one-shot start-up timer that finishes
// the heavy initialization once the event loop runs, and the close sequence
// that saves the window's state and settings.
#include <QAction>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileInfo>
#include <QListWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

#include <cmath>

#include "platform/rawproc/RawProcess.h"
#include "platform/widgets/BusStates.h"
#include "platform/widgets/KeyboardReach.h"
#include "platform/widgets/SpokenNames.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TIniFile.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/Globals.h"
#include "platform/widgets/CaretRest.h"
#include "platform/widgets/GlyphInk.h"
#include "shell/controls/SpinBoxClamping.h"
#include "shell/errors/CrashReport.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/startup/SessionEnd.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/settings/ConfygIni.h"
#include "shell/settings/FotosList.h"
#include "shell/settings/WindowPlacement.h"
#include "shell/userdata/UserDataPath.h"
#include "document/open/DocumentStatus.h"

TMainForm* MainForm = nullptr;

namespace {

// Where the missing-file message sends people.
const QString kSupportAddress = QStringLiteral("support@quarvelink.example");

}  // namespace

TMainForm::TMainForm(const QString& commandLineFile, QWidget* parent)
    : QMainWindow(parent), CommandLineFile(commandLineFile)
{
    MainForm = this;
    qv::InstallSpokenNames();
    qv::InstallKeyboardReach();
    qv::InstallBusStates();
    setWindowTitle(ProgramDisplayName);
    resize(1024, 700);
    BuildWindow();
    FormCreate();
}

namespace {

// Ctrl+Z and Ctrl+Y belong to the photo in the main window: a one-line box
// there (the function search box, a value box of a side panel) keeps the
// focus after it started a command, and would otherwise take the keys for
// its own text. The keys are left to the window's Undo and Redo commands;
// with those disabled the box gets them as before.
class TPhotoUndoKeys : public QObject {
public:
    explicit TPhotoUndoKeys(TMainForm* form) : QObject(form), m_form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != m_form)
            return false;
        if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget) &&
            !qobject_cast<QComboBox*>(widget))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const char* name : {"N2_UndoM", "N2_RedoM"}) {
            const QAction* command = m_form->Command(QString::fromLatin1(name));
            if (command && command->isEnabled() && command->shortcut() == pressed) {
                event->ignore();  // not overridden: the window's shortcut runs
                return true;
            }
        }
        return false;
    }

private:
    TMainForm* m_form;
};

}  // namespace

TMainForm::~TMainForm()
{
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::FormCreate()
{
    Tima.stop();
    Tima.setSingleShot(true);
    Tima.setInterval(100);
    connect(&Tima, &QTimer::timeout, this, &TMainForm::TimaTimer, Qt::UniqueConnection);
    TimerOnActivate.setSingleShot(true);
    TimerOnActivate.setInterval(100);
    TimerNavigator.setInterval(3000);
    FirstActivation = true;
    closeform_started = false;
    IsFirstRun = false;

    setAcceptDrops(true);
    OpenWithoutDialog = false;
    qApp->installEventFilter(new TPhotoUndoKeys(this));
    qApp->installEventFilter(NewOwnerCentring(this));
    qApp->installEventFilter(NewSpinBoxClamping(this));
    qApp->installEventFilter(NewCaretRest(this));
    qApp->installEventFilter(NewPlaceholderInk(this));

    OtherMainForm = new TOtherMainForm(this);
    OtherMainForm->InitialSelf();
    OtherMainForm->TextProcessing = false;

    const QRect designed = OuterGeometry(this);
    last_normal_x = designed.x();
    last_normal_y = designed.y();
    last_normal_width = designed.width();
    last_normal_height = designed.height();
    LoadFromRegistryFormSizes();

    TopSidePanel->setFixedHeight(187);

    // Undo and redo start disabled; the key hints follow the word directly.
    for (const char* name : {"UndoBtn", "N2_UndoM"}) {
        QAction* a = Command(QString::fromLatin1(name));
        a->setToolTip(CAPTION_SM_UNDO + QStringLiteral("(Ctrl+Z)"));
        a->setEnabled(false);
    }
    for (const char* name : {"RedoBtn", "N2_RedoM"}) {
        QAction* a = Command(QString::fromLatin1(name));
        a->setToolTip(CAPTION_SM_REDO + QStringLiteral("(Ctrl+Y)"));
        a->setEnabled(false);
    }
    Command(QStringLiteral("N2_UndoM"))->setText(CAPTION_SM_UNDO);
    Command(QStringLiteral("N2_RedoM"))->setText(CAPTION_SM_REDO);
    Command(QStringLiteral("UndoBtn"))->setText(CAPTION_SM_UNDO);
    Command(QStringLiteral("RedoBtn"))->setText(CAPTION_SM_REDO);

    HListClicked = false;
    StartupFinished = false;
    DefaultCalendarYear = 2019;
    OtherMainForm->FileNavigatorOpener = false;
    SetVisibleActionPanel(!HasPicture());

    {
        // Whatever happens while the subsystems attach, the holder is
        // released and the start-up timer runs.
        auto closing = qScopeGuard([this] {
            SetBlockProcess(false);
            ImageModified = false;
            Tima.start();
        });
        OpenedBitmap.Delete();
        BaseBitmap.Delete();
        HList->clear();
        UpdateComponents();
        LoadCursorsFromFile();
        AttachSubsystems(this);
        NavigationMacrosPC->setCurrentIndex(0);
    }
}

void TMainForm::LoadCursorsFromFile()
{
    // The program's own cursors live in Add_Cur; the views that use them load
    // them through ProgramCursor() when they need one.
}

void TMainForm::FormActivate()
{
    SetVisibleActionPanel(!HasPicture());
    if (FirstActivation) {
        FirstActivation = false;
        TimerOnActivate.start();
    }
}

bool TMainForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Paint)
        RememberNormalPlacement();
    return QMainWindow::event(e);
}

void TMainForm::TimaTimer()
{
    Tima.stop();
    // The rest of start-up waits until the window system shows the window,
    // so that it is painted first; a window it never shows (minimized, a
    // session without a screen) holds the start a second at most.
    constexpr int kExposeWaitStep = 10, kExposeWaitSteps = 100;
    const int waited = property("qv.exposeWaits").toInt();
    if (isVisible() && windowHandle() && !windowHandle()->isExposed() && waited < kExposeWaitSteps) {
        setProperty("qv.exposeWaits", waited + 1);
        Tima.start(kExposeWaitStep);
        return;
    }
    setProperty("qv.exposeWaits", QVariant());

    const TConfygIni confyg;
    SavaModa = QString::number(confyg.SaveMode());
    ImgView->SetSmoothDisplay(confyg.Interpolate());

    // Whatever file the desktop hands over goes to the open, which opens a
    // picture and says of anything else (a name the program cannot open, a
    // FIFO or device) that it is not a picture; a folder, like a missing
    // file, starts silently on the start panel.
    const QFileInfo commandLineInfo(CommandLineFile);
    bool openFile = !CommandLineFile.isEmpty() && commandLineInfo.exists() && !commandLineInfo.isDir();

    // The window is drawn before the rest of start-up runs, and drawing is
    // never switched off meanwhile: nothing here paints half-done states
    // unless it lets events through, and then (a message, a slow folder) the
    // user must see the window, not a black rectangle that stays black
    // until something makes it draw again. The recent thumbnails load on a
    // worker thread and fill in later.
    if (isVisible())
        repaint();
    // The parts the first screen does not show (hidden side panels) are made
    // now that it is painted, before anything of the start-up can use them.
    AttachSubsystemsAfterFirstPaint(this);
    // A run that ended by a crash left its report: the user hears of it once.
    ShowCrashReportNotice(this);
    // A run the session ended kept its unsaved picture: offered back here.
    // The one the user takes is opened in place of a file the desktop
    // handed over.
    if (const QString kept = OfferKeptPictures(this); !kept.isEmpty()) {
        CommandLineFile = kept;
        openFile = true;
    }
    {
        auto closing = qScopeGuard([&] {
            SetVisibleActionPanel(!HasPicture());
            if (openFile) {
                OpenWithoutDialog = true;
                OPDFileName = CommandLineFile;
                RunWithOrigin(TCommandOrigin::Explorer, [this] {
                    if (QAction* open = Command(QStringLiteral("N68")); open && open->property("bound").toBool())
                        open->trigger();
                });
            }
            TimerNavigator.stop();
        });

        RunHooks(TMainFormStage::StartupRecents);
        SetFirstSixPreview();

        TFotosList fotos;
        if (fotos.Load()) {
            NSN = fotos.Lines();
            MonthBaseIndex = fotos.CalendarMonthIndex().value_or(0);
            YearBaseText = QString::number(fotos.CalendarYear());
        } else {
            MessageBox(this,
                       QStringLiteral("Один из файлов программы не найден. Пожалуйста, сообщите об этом "
                                      "разработчикам по адресу ") +
                           kSupportAddress,
                       ProgramDisplayName, MB_OK | MB_ICONERROR);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }

        if (StatusFileName(this).isEmpty() || !QFileInfo::exists(StatusFileName(this)))
            StatusPanels[0]->setText(CAPTION_ND_NEWPROJECT);
        RunHooks(TMainFormStage::Startup);
    }
    // The program's hidden windows, made one an event-loop turn from here.
    CreateDeferredApplicationForms();
}

void TMainForm::SetFirstSixPreview()
{
    RunHooks(TMainFormStage::RecentPreviews);
    if (!StartupFinished) {
        StartupFinished = true;
        Q_EMIT StartupComplete();
    }
}

// ---- Window placement ----------------------------------------------------------

namespace {

// Longer than the window manager takes to say a window is maximized after
// resizing it, on a loaded machine.
constexpr int kNormalPlacementSettleMs = 1500;
}  // namespace

void TMainForm::RememberNormalPlacement(bool windowManagersWord)
{
    // The restored size waits for the window's frame: until then the size is
    // not the user's.
    if (FinishOuterPlacement(this, windowManagersWord))
        return;
    if (closeform_started || isMaximized() || isMinimized() || isFullScreen())
        return;
    // The outer rectangle, frame included: the one the next start restores
    // (the client rectangle would move the window down by its title bar on
    // every start).
    const QRect outer = OuterGeometry(this);
    if (outer == QRect(last_normal_x, last_normal_y, last_normal_width, last_normal_height)) {
        // Back where it counted: nothing waits.
        m_pendingNormal = QRect();
        if (m_normalSettle)
            m_normalSettle->stop();
        return;
    }
    // The same place seen again (every paint asks) does not restart the wait.
    if (outer == m_pendingNormal && m_normalSettle && m_normalSettle->isActive())
        return;
    if (m_pendingNormal.isValid()) {
        m_pendingBefore.push_back(m_pendingNormal);
        if (m_pendingBefore.size() > 4)
            m_pendingBefore.erase(m_pendingBefore.begin());
    }
    m_pendingNormal = outer;
    if (!m_normalSettle) {
        m_normalSettle = new QTimer(this);
        m_normalSettle->setSingleShot(true);
        m_normalSettle->setInterval(kNormalPlacementSettleMs);
        connect(m_normalSettle, &QTimer::timeout, this, [this] {
            // A frame over the whole free area is the window manager's
            // maximizing whose word has not come yet (seconds late on a busy
            // machine); only the close takes it, if the window is still
            // normal then.
            const QScreen* screen = this->screen();
            if (screen && m_pendingNormal.contains(screen->availableGeometry()))
                return;
            CommitNormalPlacement();
        });
    }
    m_normalSettle->start();
}

void TMainForm::CommitNormalPlacement()
{
    if (m_normalSettle)
        m_normalSettle->stop();
    if (!m_pendingNormal.isValid() || isMaximized() || isMinimized() || isFullScreen())
        return;
    last_normal_x = m_pendingNormal.x();
    last_normal_y = m_pendingNormal.y();
    last_normal_width = m_pendingNormal.width();
    last_normal_height = m_pendingNormal.height();
    m_pendingNormal = QRect();
    m_pendingBefore.clear();
}

void TMainForm::FormCanResize(bool windowManagersWord) { RememberNormalPlacement(windowManagersWord); }

void TMainForm::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    RememberNormalPlacement(e->spontaneous());
}

void TMainForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    FormCanResize(e->spontaneous());
    if (!closeform_started)
        RunHooks(TMainFormStage::Resize);
}

void TMainForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    if (isMaximized() || isMinimized() || isFullScreen()) {
        // What was seen on the way there in the new state's size is not the
        // user's; a place the user gave just before still counts.
        if (m_normalSettle)
            m_normalSettle->stop();
        // The window manager's steps there (a move to the maximized place,
        // a resize to its size) share its corner or its size.
        const QRect now = OuterGeometry(this);
        const auto users = [&](const QRect& r) {
            return r.isValid() && r.topLeft() != now.topLeft() && r.size() != now.size();
        };
        QRect user;
        if (users(m_pendingNormal))
            user = m_pendingNormal;
        for (auto it = m_pendingBefore.rbegin(); !user.isValid() && it != m_pendingBefore.rend(); ++it)
            if (users(*it))
                user = *it;
        if (user.isValid() && !isMinimized()) {
            last_normal_x = user.x();
            last_normal_y = user.y();
            last_normal_width = user.width();
            last_normal_height = user.height();
        }
        m_pendingNormal = QRect();
        m_pendingBefore.clear();
        return;
    }
    RememberNormalPlacement();
}

void TMainForm::LoadFromRegistryFormSizes()
{
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    const TMainWindowPlacementDecision decision =
        DecideMainWindowPlacement(LoadMainWindowPlacement(), OuterGeometry(this), screen, AvailableScreenAreas());
    if (decision.keepDesigned)
        return;
    IsFirstRun = decision.isFirstRun;
    ApplyMainWindowPlacement(this, decision);
    last_normal_x = decision.normalGeometry.x();
    last_normal_y = decision.normalGeometry.y();
    last_normal_width = decision.normalGeometry.width();
    last_normal_height = decision.normalGeometry.height();
}

void TMainForm::SaveToRegistryFormSizes()
{
    // A move or resize just before the close counts when the window is normal.
    CommitNormalPlacement();
    SaveMainWindowPlacement(isMinimized(), isMaximized(),
                            QRect(last_normal_x, last_normal_y, last_normal_width, last_normal_height));
}

// ---- Close -------------------------------------------------------------------------

bool TMainForm::FormCloseQuery()
{
    // The session ends and the unsaved picture is kept for the next start:
    // nothing to ask.
    if (SessionEndKeptPicture())
        return true;
    // Until start-up has finished every close request is refused, silently,
    // but for the end of the session.
    if (!StartupFinished)
        return SessionEnding();
    return SaveChanges();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    if (m_closeAccepted) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    m_closeAccepted = true;
    e->accept();
}

void TMainForm::FormClose()
{
    closeform_started = true;
    // The program ends with its window: no wait for a helper (a thumbnail's,
    // a photo's data) holds it back; each ends now, and its helper with it.
    AbandonHelperWaits();

    // Fotos.lst: the calendar lines when the file has them, then every line.
    TFotosList fotos;
    fotos.SetLines(NSN);
    fotos.SetFreeLayout(FreeModa);
    fotos.SetCalendarMonthIndex(MonthBaseIndex);
    fotos.SetCalendarYearText(YearBaseText);
    // A list that was missing or unreadable at start-up is not made up here:
    // an empty file would let the next start run silently without the
    // program's settings lines, where it should say again that the file is
    // missing. Whatever stands under the name and does not read as a list (a
    // FIFO, a device or a link to one, an oversized file) is left as it is.
    // (Read without the first-use copy, which would bring a factory copy in
    // only for this empty list to overwrite it.)
    if (!NSN.isEmpty() || TFotosList().Load(UserDataDir + QStringLiteral("/Fotos.lst")))
        fotos.Save();
    NSN = fotos.Lines();

    TConfygIni confyg;
    confyg.SetSaveModeText(SavaModa);
    confyg.SetInterpolate(ImgView->SmoothDisplay());
    if (HasPicture())
        confyg.SetCool(ToolPanelHidden ? 3 : 1);
    confyg.Save();

    // A settings store that cannot be written (read-only folder, full disk)
    // is said plainly, once, and the close goes on.
    TRegistry::TakeWriteFailure();
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg)) {
            reg.WriteInteger(RegValue::MainFormWS, MainFormWindowStateValue(isMinimized(), isMaximized()));
            if (HasPicture()) {
                reg.WriteBool(RegValue::PanelSearchVisible, PanelSearch->isVisible());
                reg.WriteInteger(RegValue::PanelSearchAlign, 2);
            }
        }
        SaveToRegistryFormSizes();
    } catch (const ERegistryException&) {
    }

    try {
        OtherMainForm->SetNumberCloseFormInCurrentVersion();
    } catch (...) {
    }
    try {
        RunHooks(TMainFormStage::Close);
    } catch (const ERegistryException&) {
    }
    if (TRegistry::TakeWriteFailure())
        MessageBox(this, QStringLiteral("Не удалось сохранить настройки программы."), ProgramDisplayName,
                   MB_OK | MB_ICONWARNING);
}

void TMainForm::FormDestroy()
{
    RunHooks(TMainFormStage::Destroy);
    delete OtherMainForm;
    OtherMainForm = nullptr;
}

void TMainForm::RunWithOrigin(TCommandOrigin origin, const std::function<void()>& command)
{
    const TCommandOriginScope scope(origin);
    command();
}

QString TMainForm::CommandOrigin() const { return CommandOriginText(CurrentCommandOrigin()); }
