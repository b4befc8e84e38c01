/*
 * Joins the folder navigator to the main window in both directions. A click, a focus change or a
 * timer tick goes to m_side, which queues folder reads and calls back through the INavigatorHost
 * overrides, and these turn its requests into work on the form. The enabled state of the buttons
 * returns the same way and is kept here, so buttons handed over later still get it.
 * AttachFolderNavigator must run before FolderNavigatorOf finds anything; the form then owns the
 * attachment as its child.
 */
#include "document/navigator/MainFormNavigatorHost.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>

#include "platform/fs/FolderRead.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "document/open/DocumentStatus.h"

TMainFormNavigatorHost::TMainFormNavigatorHost(TMainForm* mainForm)
    : QObject(mainForm), m_form(mainForm), m_side(*this)
{
    // FolderNavigatorOf searches by this exact name, so the two strings must change together.
    setObjectName(QStringLiteral("FolderNavigator"));
}

TMainFormNavigatorHost::~TMainFormNavigatorHost() = default;

void TMainFormNavigatorHost::SetButtons(QWidget* PanelNexPhoto, QAbstractButton* OpenPrevPhotoBtn,
                                        QAbstractButton* OpenNextPhotoBtn, QAbstractButton* DelCurrentPhotoBtn)
{
    // Widgets from an earlier call stop being watched before the pointers are replaced; otherwise
    // their focus events would still arrive here.
    for (QObject* watched : {static_cast<QObject*>(m_panel.data()), static_cast<QObject*>(m_prev.data()),
                             static_cast<QObject*>(m_next.data())})
        if (watched)
            watched->removeEventFilter(this);
    // QPointer turns null when its widget is destroyed, so the null checks elsewhere also cover
    // buttons that are already gone.
    m_panel = PanelNexPhoto;
    m_prev = OpenPrevPhotoBtn;
    m_next = OpenNextPhotoBtn;
    m_del = DelCurrentPhotoBtn;
    // The focus entering the strip or one of its buttons refreshes them.
    for (QObject* watched : {static_cast<QObject*>(m_panel.data()), static_cast<QObject*>(m_prev.data()),
                             static_cast<QObject*>(m_next.data())})
        if (watched)
            watched->installEventFilter(this);
    if (m_prev) {
        m_prev->setToolTip(QStringLiteral("Предыдущее фото"));
        connect(m_prev, &QAbstractButton::clicked, this, [this] { m_side.OpenPrevPhotoBtnClick(); });
    }
    if (m_next) {
        m_next->setToolTip(QStringLiteral("Следующее фото"));
        connect(m_next, &QAbstractButton::clicked, this, [this] { m_side.OpenNextPhotoBtnClick(); });
    }
    if (m_del) {
        m_del->setToolTip(QStringLiteral("Удалить текущее фото в корзину"));
        connect(m_del, &QAbstractButton::clicked, this, [this] { m_side.DelCurrentPhotoBtnClick(); });
    }
    // Replays the last known state, which may have been worked out before these buttons were set;
    // until a first result arrives, both flags are false and the buttons start disabled.
    ShowNavigatorButtons(m_canStep, m_canDelete);
}

bool TMainFormNavigatorHost::eventFilter(QObject* watched, QEvent* event)
{
    // The null test on watched keeps it from matching an empty button pointer. The event is only
    // observed: it goes on to the base class, so the focus still moves.
    if (event->type() == QEvent::FocusIn && watched &&
        (watched == m_panel.data() || watched == m_prev.data() || watched == m_next.data()))
        m_side.SetInterfaceNavigator();
    return QObject::eventFilter(watched, event);
}

bool TMainFormNavigatorHost::ReleaseHolder()
{
    if (!m_form->GetBlockProcess())
        return true;
    // Negated because BlockAnotherFunction answers true when the step has to stop.
    return !m_form->BlockAnotherFunction(m_form->BlockText);
}

bool TMainFormNavigatorHost::AskSaveChanges() { return m_form->SaveChanges(); }

// The global flag alone is not enough: without a picture there is nothing to save.
bool TMainFormNavigatorHost::HasUnsavedChanges() const { return ImageModified && m_form->HasPicture(); }

void TMainFormNavigatorHost::OpenNewFile(const QString& fileName)
{
    // With no handler the shown name stays as it was, which OpenTarget then treats as a file that
    // failed to open.
    if (OpenNewFileHandler)
        OpenNewFileHandler(fileName);
}

QString TMainFormNavigatorHost::ShownFileName() const
{
    return StatusFileName(m_form);
}

void TMainFormNavigatorHost::ReturnToStartPanel()
{
    m_form->ImgView->Bitmap().Delete();
    m_form->ImgView->Changed();
    // The user already answered the unsaved-changes question.
    ImageModified = false;
    m_form->SetVisibleActionPanel(true);
    m_form->UpdateComponents();
    if (m_form->pnlImage)
        m_form->pnlImage->hide();
    if (ReturnSearchPanelHandler)
        ReturnSearchPanelHandler();
    if (m_form->StatusPanels[2])
        m_form->StatusPanels[2]->clear();
}

void TMainFormNavigatorHost::ShowNavigatorButtons(bool canStep, bool canDelete)
{
    // Stored before the buttons are touched so that SetButtons can apply it later. A folder with
    // one listed photo gives canStep false and canDelete true.
    m_canStep = canStep;
    m_canDelete = canDelete;
    if (m_prev)
        m_prev->setEnabled(canStep);
    if (m_next)
        m_next->setEnabled(canStep);
    if (m_del)
        m_del->setEnabled(canDelete);
}

bool TMainFormNavigatorHost::IsImageExt(const QString& fileName) const { return m_form->IsImageExt(fileName); }

void TMainFormNavigatorHost::SetFileNavigatorOpener(bool value)
{
    if (m_form->OtherMainForm)
        m_form->OtherMainForm->FileNavigatorOpener = value;
}

void TMainFormNavigatorHost::SetNavigatorOrigin(bool value)
{
    // emplace ends a scope already held before starting the new one, so calls do not nest: a
    // single false ends the navigator origin, and a repeated false does nothing.
    if (value)
        m_originScope.emplace(TCommandOrigin::Navigator);
    else
        m_originScope.reset();
}

QWidget* TMainFormNavigatorHost::DialogParent() const { return m_form; }

void TMainFormNavigatorHost::SayFolderReading(bool reading)
{
    // A passing message of the status bar: its panels (the shown file's
    // name among them) stay as they are under it.
    QStatusBar* bar = m_form->statusBar();
    // The message is cleared only while it is still the reading text, so one that replaced it in
    // the meantime survives.
    if (reading)
        bar->showMessage(FolderReadingText());
    else if (bar->currentMessage() == FolderReadingText())
        bar->clearMessage();
}

TMainFormNavigatorHost* AttachFolderNavigator(TMainForm* mainForm)
{
    // A second call returns the first attachment, which avoids a doubled timer connection and
    // Destroy hook.
    if (TMainFormNavigatorHost* existing = FolderNavigatorOf(mainForm))
        return existing;
    auto* host = new TMainFormNavigatorHost(mainForm);
    TOtherMainFormNavigator& side = host->Side();
    const QString shown = host->ShownFileName();
    // This read needs no navigator, so it may be queued before one exists. The SetNewFileData read
    // does need it: with a null copy it would list nothing and leave the buttons alone. Reads run
    // one at a time in order, so the later one settles the button state.
    side.SetInterfaceOfNeighborFiles(shown, false);
    side.CreateFileNavigator();
    side.SetNewFileData(shown, TOtherMainFormNavigator::GetCurrentFolder(shown));

    // With host as the context object, the connection goes away together with the attachment.
    QObject::connect(&mainForm->TimerNavigator, &QTimer::timeout, host, [host] { host->Side().SetInterfaceNavigator(); });
    // The host is looked up again when the hook runs, not captured, so an attachment already
    // destroyed is simply skipped.
    mainForm->AddHook(TMainFormStage::Destroy, [mainForm] {
        if (TMainFormNavigatorHost* h = FolderNavigatorOf(mainForm))
            h->Side().DestroyFileNavigator();
    });
    // The refresh timer runs from the window's creation until its start-up
    // has finished, which stops it.
    mainForm->TimerNavigator.start();
    return host;
}

TMainFormNavigatorHost* FolderNavigatorOf(TMainForm* mainForm)
{
    // A null window gives null. Only direct children are searched, which matches the parent set in
    // the constructor.
    return mainForm ? mainForm->findChild<TMainFormNavigatorHost*>(QStringLiteral("FolderNavigator"),
                                                                  Qt::FindDirectChildrenOnly)
                    : nullptr;
}
