// The main window frame's own behaviour: the side column, the tool panel's
// place, the small commands of the Help and View menus and the usage events
// of the frame's launchers.
#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/dialogs/DialogArt.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/util/ShellUtils.h"


namespace {

// Registry values (under the program key) that hold the web addresses of
// the Help menu; all empty unless someone sets them.
const QString kSiteAddress = QStringLiteral("WebSiteAddress");
const QString kTutorialAddress = QStringLiteral("WebTutorialAddress");
const QString kSupportAddress = QStringLiteral("WebSupportAddress");
const QString kExamplesAddress = QStringLiteral("WebExamplesAddress");
const QString kVideoLessonsAddress = QStringLiteral("WebVideoLessonsAddress");

// The about window: the program's name, version and a short introduction.
class TAboutZRX : public QDialog {
public:
    // Label3 and Label1 are left empty here, and the command that opens the window fills them
    // before showing it.
    explicit TAboutZRX(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("AboutZRX"));
        setWindowTitle(QStringLiteral("О программе"));
        setFixedSize(543, 357);
        // The generated 550 x 370 background fills the window.
        if (const QPixmap background = DialogArt(QStringLiteral("About")); !background.isNull()) {
            // The palette is changed only when the picture was found. Without it the window keeps
            // the desktop's own colours, where a forced dark text could be unreadable.
            QPalette pal = palette();
            pal.setBrush(QPalette::Window, background);
            // The picture is light: the captions over it stay dark under
            // any desktop palette.
            pal.setColor(QPalette::WindowText, QColor(0x1a, 0x1a, 0x1a));
            setPalette(pal);
            setAutoFillBackground(true);
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(28, 24, 28, 18);
        auto* name = new QLabel(ProgramDisplayName, this);
        QFont big = name->font();
        big.setPointSizeF(big.pointSizeF() * 2);
        big.setBold(true);
        name->setFont(big);
        layout->addWidget(name);
        auto* intro = new QLabel(
            QStringLiteral("Фоторедактор для домашнего компьютера: откройте фотографию, улучшите её "
                           "в несколько шагов, украсьте надписью или рамкой и сохраните результат. "
                           "Каждый шаг можно отменить."),
            this);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        layout->addStretch(1);
        auto* line1 = new QFrame(this);
        line1->setFrameShape(QFrame::HLine);
        layout->addWidget(line1);
        Label3 = new QLabel(this);
        Label3->setObjectName(QStringLiteral("Label3"));
        Label3->setAlignment(Qt::AlignCenter);
        layout->addWidget(Label3);
        auto* line2 = new QFrame(this);
        line2->setFrameShape(QFrame::HLine);
        layout->addWidget(line2);
        Label1 = new QLabel(this);
        Label1->setObjectName(QStringLiteral("Label1"));
        Label1->setAlignment(Qt::AlignCenter);
        layout->addWidget(Label1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        layout->addWidget(buttons);
    }
    QLabel* Label1;
    QLabel* Label3;
};

// Mouse enter and leave of a link label change its colour while it is enabled.
class TLinkHover : public QObject {
public:
    using QObject::QObject;

protected:
    // Handles labels only and passes the event on through the base class, so the label still sees
    // it. Each change replaces the label's whole style sheet, so other styling set on the label
    // itself would be lost.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && label->isEnabled() && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
            label->setStyleSheet(event->type() == QEvent::Enter ? QStringLiteral("color: #004080")
                                                                : QStringLiteral("color: blue"));
        return QObject::eventFilter(watched, event);
    }
};

// A key that does not open, a failed read and a value of blanks all give an empty string, so
// callers have one test for "not set".
QString ReadProgramSetting(const QString& name)
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return QString();
        return reg.ReadString(name).trimmed();
    } catch (...) {
        return QString();
    }
}

}  // namespace

// ---- Side column -----------------------------------------------------------------

void TMainForm::ScrollBox1Rangering(QWidget* curPanel)
{
    auto* layout = qobject_cast<QBoxLayout*>(ScrollBoxContent->layout());
    if (!layout)
        return;
    // Pending layout changes are applied first, otherwise the positions read below could be stale.
    layout->activate();
    int sum = 0;
    int largestTop = 0;
    int previousLargestTop = 0;
    // Without a stretch the end of the layout takes its place.
    int stretchIndex = layout->count();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->spacerItem()) {
            stretchIndex = i;
            break;  // the bottom-aligned controls follow the stretch
        }
        QWidget* panel = item->widget();
        if (!panel || panel->isHidden())
            continue;
        sum += panel->height();
        // Follows the two lowest tops in layout order. Visible panels at 0, 120 and 300 leave
        // largestTop at 300 and previousLargestTop at 120.
        if (panel->y() > largestTop) {
            previousLargestTop = largestTop;
            largestTop = panel->y();
        }
    }
    (void)sum;  // the scroll area's range follows its content by itself
    // Without a panel to move, the call only brings the layout up to date.
    if (!curPanel)
        return;
    // Below every other panel: the last place before the stretch.
    if (layout->indexOf(curPanel) >= 0) {
        layout->removeWidget(curPanel);
        // Taking the panel out moves the stretch up by one, hence the -1. With A, B, C and the
        // stretch at 3, removing A puts the stretch at 2, and inserting at 2 gives B, C, A,
        // stretch. This counts on curPanel standing before the stretch.
        layout->insertWidget(stretchIndex - 1, curPanel);
        layout->activate();
    }
    // The value was measured before the move, and the scroll bar limits it to its range. The call
    // that follows corrects the position if the lowest panel still ends below the view.
    ScrollBox1->verticalScrollBar()->setValue(previousLargestTop);
    KeepSidePanelInSight(true);
}

// Brings the bottom edge of the lowest visible panel into view, first by folding the history panel
// if allowed, then by scrolling down for what is still missing. It does not scroll up.
void TMainForm::KeepSidePanelInSight(bool mayFoldHistory)
{
    auto* layout = ScrollBoxContent ? qobject_cast<QBoxLayout*>(ScrollBoxContent->layout()) : nullptr;
    if (!layout)
        return;
    // The panel shown last stands lowest before the stretch.
    QWidget* panel = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->spacerItem())
            break;
        if (QWidget* w = item->widget(); w && !w->isHidden() && (!panel || w->y() >= panel->y()))
            panel = w;
    }
    if (!panel)
        return;
    // Gives the number of pixels of the panel below the visible area; zero or less means its
    // bottom is in sight. For y 500, height 200, scroll value 100 and a viewport of 400 it gives
    // 600 - 400 = 200. The layout is activated on each call because folding in between changes the
    // geometry.
    const auto bottomBelow = [this, panel] {
        ScrollBoxContent->layout()->activate();
        const int bottom = panel->y() + panel->height() - ScrollBox1->verticalScrollBar()->value();
        return bottom - ScrollBox1->viewport()->height();
    };
    if (bottomBelow() <= 0)
        return;
    // The header click is a toggle, so the height test matters: on a folded panel the same call
    // would open it and take more room.
    if (mayFoldHistory && NavigationMacrosPC->isVisible() && TopSidePanel->height() >= 28) {
        HeaderControlTopSidePanelSectionClick();
        // The column has to be laid out again at once, or the second measurement would still use
        // the old viewport height.
        if (QWidget* column = TopSidePanel->parentWidget(); column && column->layout())
            column->layout()->activate();
    }
    // Continuing the example, if folding gives the viewport 160 more pixels, 40 remain and the bar
    // goes from 100 to 140.
    if (const int below = bottomBelow(); below > 0) {
        QScrollBar* bar = ScrollBox1->verticalScrollBar();
        bar->setValue(bar->value() + below);
    }
}

void TMainForm::HeaderControlTopSidePanelSectionClick()
{
    // The height itself is the folded state: 27 is folded, 28 or more is open. Code that sets
    // another height has to respect this limit, which KeepSidePanelInSight tests too.
    if (TopSidePanel->height() < 28) {
        NavigationMacrosPC->show();
        // The page is looked at only on opening: 267 for the macros page, 187 for another one.
        TopSidePanel->setFixedHeight(NavigationMacrosPC->currentWidget() == MacrosTS ? 267 : 187);
        HeaderTopSideToggle->setArrowType(Qt::UpArrow);
    } else {
        NavigationMacrosPC->hide();
        TopSidePanel->setFixedHeight(27);
        HeaderTopSideToggle->setArrowType(Qt::DownArrow);
    }
}

// ---- Tool panel place ---------------------------------------------------------------

void TMainForm::PinLeft()
{
    // The checked state of N138 decides; if there is no such command the panel counts as not
    // hidden.
    const QAction* hide = Command(QStringLiteral("N138"));
    ToolPanelHidden = hide && hide->isChecked();
    // This can hide the bar or leave it, but not bring it back. Handlers that want it shown make
    // it visible before they call here. isVisible() is also false while the window itself is not
    // showing.
    CoolBar->setVisible(CoolBar->isVisible() && !ToolPanelHidden);
}

// The panel has one place in this window; "Снизу" docks it like "Сбоку".
void TMainForm::PinBot() { PinLeft(); }

bool TMainForm::IsNornmalSize32(const TBitmap32& bitmap, bool withProcessing) const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without a screen, 1024 x 768 is assumed.
    const QSize s = screen ? screen->geometry().size() : QSize(1024, 768);
    // One fitting side is enough. On a 1920 x 1080 screen a 1000 x 3000 bitmap gives true by its
    // width, while 2000 x 1200 fits on neither side and goes on to the replay test.
    if (s.width() >= bitmap.Width() || s.height() >= bitmap.Height())
        return true;
    return withProcessing && MacroIsReplaying();
}

// ---- Usage events and web pages -------------------------------------------------------

void TMainForm::SendFrameEvent(const QString& eventName)
{
    try {
        // The origin is asked for at the moment of sending, which is why the toolbar handlers make
        // their calls from inside RunWithOrigin.
        TrackingAPI().SendEvent(eventName, CommandOrigin());
    } catch (...) {
        // A usage event never stops the command.
    }
}

void TMainForm::OpenWebPage(const QString& settingName, const QString& eventName)
{
    // The event goes out before the address is read, so the command is recorded even when no
    // address is set. Callers that pass no event name send nothing.
    if (!eventName.isEmpty())
        SendFrameEvent(eventName);
    // Read anew on each call, so a changed setting works without a restart.
    const QString address = ReadProgramSetting(settingName);
    // Said in a message, as every other link of the program does: a status
    // bar line goes unseen.
    if (address.isEmpty()) {
        MessageBox(this,
                   settingName == kSiteAddress
                       ? QStringLiteral("Адрес сайта программы не задан в настройках программы.")
                       : QStringLiteral("Адрес страницы не задан в настройках программы."),
                   QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShellOpenOrSay(this, address);
}

// ---- Attaching the frame's commands ------------------------------------------------------

void AttachFrame(TMainForm* f)
{
    // Help menu.
    f->BindCommand(QStringLiteral("N40"), [f] {
        f->SendFrameEvent(QStringLiteral("Справка"));
        OpenHelpPage(f, ProgramDir + QStringLiteral("Help/index.html"));
    });
    f->BindCommand(QStringLiteral("N41"),
                   [f] { f->OpenWebPage(kSiteAddress, QStringLiteral("Сайт программы")); });
    f->BindCommand(QStringLiteral("ToolButton14"), [f] {
        // Does the same as N41 but names the toolbar as the launcher; the menu commands leave the
        // origin as they find it.
        f->RunWithOrigin(TCommandOrigin::MainToolBar,
                         [f] { f->OpenWebPage(kSiteAddress, QStringLiteral("Сайт программы")); });
    });
    f->BindCommand(QStringLiteral("Online1"),
                   [f] { f->OpenWebPage(kTutorialAddress, QStringLiteral("Онлайн учебник")); });
    f->BindCommand(QStringLiteral("ToolButton12"), [f] {
        f->RunWithOrigin(TCommandOrigin::MainToolBar,
                         [f] { f->OpenWebPage(kTutorialAddress, QStringLiteral("Онлайн учебник")); });
    });
    f->BindCommand(QStringLiteral("N44"), [f] { f->OpenWebPage(kSupportAddress); });
    f->BindCommand(QStringLiteral("N202"), [f] { f->OpenWebPage(kExamplesAddress); });
    f->BindCommand(QStringLiteral("YouTubeLessonsMI"), [f] { f->OpenWebPage(kVideoLessonsAddress); });
    f->BindCommand(QStringLiteral("N45"), [f] {
        // The dialog lives on the stack, so it and its labels exist only until ExecDialog returns.
        TAboutZRX about(f);
        // Both values go into one arg() call, so a percent sign in the name is not taken for a
        // placeholder.
        about.Label3->setText(QStringLiteral("%1, версия %2").arg(ProgramDisplayName, ProgramVersion));
        // Read here only to decide whether the link is shown.
        const QString site = ReadProgramSetting(kSiteAddress);
        about.Label1->setVisible(!site.isEmpty());
        // The href is a mere token that makes the text clickable. The handler ignores it and lets
        // OpenWebPage read the address.
        about.Label1->setText(QStringLiteral("<a href=\"site\">Посетить сайт программы</a>"));
        QObject::connect(about.Label1, &QLabel::linkActivated, f,
                         [f] { f->OpenWebPage(kSiteAddress, QStringLiteral("Сайт программы")); });
        ExecDialog(about);
    });

    // The tool panel's place (the submenu itself stays hidden).
    auto* place = new QActionGroup(f);
    for (const char* name : {"N135", "N136", "N138"}) {
        // The result is used without a null test, so these three commands have to exist before the
        // frame is attached.
        QAction* a = f->Command(QString::fromLatin1(name));
        a->setCheckable(true);
        place->addAction(a);
    }
    // The starting choice leaves N138 unchecked, so the PinLeft call at start-up does not mark the
    // panel as hidden.
    f->Command(QStringLiteral("N135"))->setChecked(true);
    f->BindCommand(QStringLiteral("N135"), [f] {
        // Has to come before PinLeft, which cannot show a bar that N138 has hidden. Without a
        // picture the bar stays away.
        f->CoolBar->setVisible(f->HasPicture());
        f->PinLeft();
    });
    f->BindCommand(QStringLiteral("N136"), [f] {
        f->CoolBar->setVisible(f->HasPicture());
        f->PinBot();
    });
    f->BindCommand(QStringLiteral("N138"), [f] { f->PinLeft(); });

    // The picture menus offer their items only while there is a picture.
    for (const char* name : {"N4", "N21", "N24", "N9"}) {
        QMenu* menu = f->Menu(QString::fromLatin1(name));
        // The signal comes before the menu appears, so its items are up to date when seen. The
        // menu is passed along because the four share one handler.
        QObject::connect(menu, &QMenu::aboutToShow, f, [f, menu] { f->N4Click(menu); });
    }

    // Owned by the main form, so the filter lives as long as the label's window.
    auto* hover = new TLinkHover(f);
    f->OldProjectLabel4->installEventFilter(hover);

    // The divider before the tutorial button, hidden until a picture is open.
    if (QAction* tutorial = f->Command(QStringLiteral("ToolButton12"))) {
        QAction* divider = f->CoolBar2->insertSeparator(tutorial);
        divider->setObjectName(QStringLiteral("sSpeedButton20"));
        divider->setVisible(false);
    }

    f->AddHook(TMainFormStage::Startup, [f] { f->PinLeft(); });
    f->AddHook(TMainFormStage::Resize, [f] {
        // Looked up at each resize, since the hook may run while there is no such object. Fitting
        // the picture comes last, after the steps that deal with the panels.
        TOtherMainForm* other = f->OtherMainForm;
        if (!other)
            return;
        other->ChangeToolPnlModeIfNeed();
        if (f->BtCrop->Down())
            other->SetEditPanelSize(true);
        if (f->FitButton->isChecked())
            f->ScaleFitImg();
    });

    // Connects the buttons that are in the list now; one added later would get no hover handling.
    // OtherMainForm is used without a null test and so must already exist.
    for (TImageButtonIndex* b : f->OtherMainForm->MassToolBnts) {
        QObject::connect(b, &TImageButton::OnMouseEnter, f, [f, b] { f->OtherMainForm->ToolBarBtnsMouseEnter(b); });
        QObject::connect(b, &TImageButton::OnMouseLeave, f, [f] { f->OtherMainForm->ToolBarBtnsMouseLeave(); });
    }
}

// Runs the tool panel's set-up before AttachFrame goes through its buttons. Call it once per
// window: a repeat would add a second divider and another action group.
void AttachShellFrame(TMainForm* mainForm)
{
    mainForm->OtherMainForm->InitToolPnl();
    mainForm->OtherMainForm->SetPanelNexPhotoSize();
    AttachFrame(mainForm);
}
