#include "document/navigator/OtherMainFormNavigator.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include "document/navigator/NavigatorHost.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"

QString NavigatorDeleteQuestion()
{
    return QStringLiteral("Вы действительно хотите переместить этот файл в корзину?");
}

QString NavigatorTrashFailedMessage(const QString& fileName)
{
    return QStringLiteral("Не удалось переместить файл в корзину:\n%1\nФайл остался на месте.")
        .arg(QDir::toNativeSeparators(fileName));
}

TOtherMainFormNavigator::TOtherMainFormNavigator(INavigatorHost& host) : m_host(host) {}

TOtherMainFormNavigator::~TOtherMainFormNavigator() { DestroyFileNavigator(); }

void TOtherMainFormNavigator::CreateFileNavigator()
{
    if (m_navigator)
        return;
    m_navigator = std::make_unique<TFileNavigator>();
    FileNavigator = m_navigator.get();
}

void TOtherMainFormNavigator::DestroyFileNavigator()
{
    if (FileNavigator == m_navigator.get())
        FileNavigator = nullptr;
    m_navigator.reset();
}

void TOtherMainFormNavigator::SetNewFileData(const QString& valueFileName, const QString& valueDirName)
{
    if (m_navigator)
        m_navigator->SetNewFileData(valueFileName, valueDirName);
    SetInterfaceNavigator();
}

void TOtherMainFormNavigator::SetInterfaceNavigator()
{
    if (!m_navigator)
        return;
    m_navigator->SetFileList();
    m_host.ShowNavigatorButtons(m_navigator->CountFiles() > 1, !m_navigator->CurFileName().isEmpty());
}

void TOtherMainFormNavigator::SetInterfaceOfNeighborFiles(const QString& fileName, bool withShowStartPanel)
{
    // Every caller passes false; the start panel is never shown from here.
    Q_UNUSED(withShowStartPanel);
    if (!IsValidCurrentFolder(fileName)) {
        m_host.ShowNavigatorButtons(false, false);
        return;
    }
    const int n = GetNeighborFilesCount(fileName);
    m_host.ShowNavigatorButtons(n > 1, n > 0);
}

QString TOtherMainFormNavigator::GetCurrentFolder(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return fileName.left(slash);
}

bool TOtherMainFormNavigator::IsValidCurrentFolder(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QString folder = GetCurrentFolder(fileName);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

int TOtherMainFormNavigator::GetNeighborFilesCount(const QString& fileName) const
{
    const QString folder = GetCurrentFolder(fileName);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return 0;
    // Counted by name alone, with the open command's extensions.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int n = 0;
    for (const QString& name : entries)
        if (m_host.IsImageExt(name))
            ++n;
    return n;
}

void TOtherMainFormNavigator::NextFile() { Step(TReopenFile::reopNext); }

void TOtherMainFormNavigator::PrevFile() { Step(TReopenFile::reopPrev); }

void TOtherMainFormNavigator::Step(TReopenFile step)
{
    m_host.SetFileNavigatorOpener(true);
    auto finish = qScopeGuard([this] {
        SetInterfaceNavigator();
        m_host.SetFileNavigatorOpener(false);
    });
    if (!m_navigator || !ContinueReopen())
        return;
    m_navigator->NewFile(step);
    OpenSelection(step, true);
}

bool TOtherMainFormNavigator::ContinueReopen()
{
    if (!m_host.ReleaseHolder())
        return false;
    if (m_navigator && m_navigator->FolderGone()) {
        // The folder is gone: the picture is closed and the start panel
        // shown, but only once unsaved changes had their question.
        if (m_host.AskSaveChanges()) {
            m_host.ReturnToStartPanel();
            m_navigator->SetNewFileData(QString(), QString());
            m_navigator->ClearFileLists();
        }
        return false;
    }
    return true;
}

void TOtherMainFormNavigator::OpenNewFileNavigator(TReopenFile reopenNew)
{
    OpenSelection(reopenNew, true);
}

void TOtherMainFormNavigator::OpenSelection(TReopenFile reopenNew, bool askChanges)
{
    if (!m_navigator || m_navigator->CountFiles() == 0)
        return;
    const QString shown = m_host.ShownFileName();
    const QString shownClean = shown.isEmpty() ? QString() : QDir::cleanPath(shown);
    if (m_navigator->CurFileName() == shownClean)
        m_navigator->NewFile(reopenNew);
    // A file that just failed to open is passed over by the next step in
    // the same direction, so one unreadable file does not block the way.
    if (!m_unopenable.isEmpty() && reopenNew == m_unopenableStep &&
        m_navigator->CurFileName() == m_unopenable && m_navigator->CountFiles() > 2)
        m_navigator->NewFile(reopenNew);
    m_unopenable.clear();

    const QString target = m_navigator->CurFileName();
    if (target.isEmpty() || target == shownClean)
        return;
    auto takeShownBack = [this](const QString& name) {
        m_navigator->SetCurFileName(name);
        m_navigator->SetCurFileNameOld(name);
    };
    if (askChanges && !m_host.AskSaveChanges()) {
        takeShownBack(shown);
        return;
    }
    m_host.OpenNewFile(target);
    const QString after = m_host.ShownFileName();
    if (after.isEmpty() || QDir::cleanPath(after) != target) {
        m_unopenable = target;
        m_unopenableStep = reopenNew;
        takeShownBack(after);
        return;
    }
    if (m_navigator->CurFileNameOld() != target)
        m_navigator->SetNewFileData(target, GetCurrentFolder(target));
}

void TOtherMainFormNavigator::DelFile()
{
    m_host.SetFileNavigatorOpener(true);
    auto finish = qScopeGuard([this] {
        SetInterfaceNavigator();
        m_host.SetFileNavigatorOpener(false);
    });
    if (!m_navigator)
        return;
    // The file the user asked to delete, fixed before any question: saving
    // under another name must not change which file goes to the trash.
    const QString victim = m_navigator->CurFileName();
    if (victim.isEmpty())
        return;
    if (!m_host.ReleaseHolder())
        return;
    if (MessageBox(m_host.DialogParent(), NavigatorDeleteQuestion(), ProgramDisplayName,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    m_navigator->SetNewFileData(victim, GetCurrentFolder(victim));
    m_navigator->DublicateFileList();
    if (!TFileNavigator::ToBasket(victim)) {
        m_navigator->FileList2->clear();
        MessageBox(m_host.DialogParent(), NavigatorTrashFailedMessage(victim), ProgramDisplayName,
                   MB_OK | MB_ICONERROR);
        return;
    }
    // An edited picture stays in the view (its changes are the user's to
    // save elsewhere); only a picture without changes gives way to the next.
    if (m_host.HasUnsavedChanges() || m_navigator->FolderGone())
        return;
    m_navigator->NewFile(TReopenFile::reopNext);
    OpenSelection(TReopenFile::reopNext, false);
}

void TOtherMainFormNavigator::RunButton(const QString& value, void (TOtherMainFormNavigator::*action)())
{
    m_host.SetNavigatorOrigin(true);
    auto restore = qScopeGuard([this] {
        m_host.SetNavigatorOrigin(false);
        TrackingAPI().CanSendEventsByUser = true;
    });
    SendUsageEvent(QStringLiteral("Навигатор"), value);
    // The open that follows reports nothing of its own.
    TrackingAPI().CanSendEventsByUser = false;
    (this->*action)();
}

void TOtherMainFormNavigator::OpenNextPhotoBtnClick()
{
    RunButton(QStringLiteral("Следующее фото"), &TOtherMainFormNavigator::NextFile);
}

void TOtherMainFormNavigator::OpenPrevPhotoBtnClick()
{
    RunButton(QStringLiteral("Предыдущее фото"), &TOtherMainFormNavigator::PrevFile);
}

void TOtherMainFormNavigator::DelCurrentPhotoBtnClick()
{
    RunButton(QStringLiteral("Удалить фото"), &TOtherMainFormNavigator::DelFile);
}
