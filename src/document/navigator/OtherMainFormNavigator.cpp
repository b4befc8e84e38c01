#include "document/navigator/OtherMainFormNavigator.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>

#include "document/navigator/NavigatorHost.h"
#include "platform/fs/FolderRead.h"
#include "platform/parallel/WorkerFailure.h"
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

namespace {

// The selection a step opens, worked out on the copy: the navigator's
// selection, moved on when it is the file on show and past a file that just
// failed to open. Empty when the folder lists nothing.
QString PlanTarget(TFileNavigator& nav, TReopenFile step, const QString& shown, const QString& unopenable,
                   TReopenFile unopenableStep)
{
    if (nav.CountFiles() == 0)
        return {};
    const QString shownClean = shown.isEmpty() ? QString() : QDir::cleanPath(shown);
    if (nav.CurFileName() == shownClean)
        nav.NewFile(step);
    // A file that just failed to open is passed over by the next step in
    // the same direction, so one unreadable file does not block the way.
    if (!unopenable.isEmpty() && step == unopenableStep && nav.CurFileName() == unopenable && nav.CountFiles() > 2)
        nav.NewFile(step);
    return nav.CurFileName();
}

// The names in the folder of `fileName`; none when it is no folder.
std::optional<QStringList> NeighbourNames(const QString& fileName)
{
    const QString folder = TOtherMainFormNavigator::GetCurrentFolder(fileName);
    if (folder.isEmpty())
        return std::nullopt;
    FolderReadStarts();
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

TOtherMainFormNavigator::TOtherMainFormNavigator(INavigatorHost& host)
    : m_host(host), m_receiver(std::make_unique<QObject>()),
      m_notice(std::make_unique<TFolderReadNotice>(nullptr, [this](bool shown) { m_host.SayFolderReading(shown); }))
{
}

TOtherMainFormNavigator::~TOtherMainFormNavigator()
{
    // Reads still under way find no one to hand their result to.
    m_receiver.reset();
    DestroyFileNavigator();
}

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
    ++m_epoch;
    m_jobs.clear();
    m_stepping = false;
    if (m_notice && m_receiver)
        m_notice->StopAll();
}

void TOtherMainFormNavigator::Enqueue(TRead read, bool refresh)
{
    // A refresh behind any read waiting would find what that one finds.
    if (refresh && !m_jobs.empty())
        return;
    m_jobs.push_back(std::move(read));
    RunNext();
}

void TOtherMainFormNavigator::RunNext()
{
    if (m_running || m_jobs.empty() || !m_receiver)
        return;
    TRead read = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_running = true;
    m_notice->Start();
    auto copy = m_navigator ? std::make_shared<TFileNavigator>(*m_navigator) : nullptr;
    const quint64 epoch = m_epoch;
    ReadFolderOffThread(
        m_receiver.get(),
        [copy, read = std::move(read)]() -> std::optional<TDone> {
            try {
                return read(copy.get());
            } catch (...) {
                qv::HandOverWorkerFailure();
                return std::nullopt;
            }
        },
        [this, copy, epoch](std::optional<TDone> done) {
            m_notice->Stop();
            // The next read starts once this one's follow-up is over (its
            // questions and the open may take a while): it then reads the
            // navigator as the follow-up left it.
            auto next = qScopeGuard([this] {
                m_running = false;
                RunNext();
            });
            // A read of a navigator since freed, or one that failed (said
            // by the workers' failure road), changes nothing; a step that
            // waited for it is over.
            if (!done || epoch != m_epoch) {
                if (!done)
                    m_stepping = false;
                return;
            }
            if (copy && m_navigator)
                *m_navigator = std::move(*copy);
            if (*done)
                (*done)();
        });
}

TOtherMainFormNavigator::TDone TOtherMainFormNavigator::ButtonsOf(TFileNavigator* copy)
{
    if (!copy)
        return {};
    const bool canStep = copy->CountFiles() > 1;
    const bool canDelete = !copy->CurFileName().isEmpty();
    return [this, canStep, canDelete] { m_host.ShowNavigatorButtons(canStep, canDelete); };
}

void TOtherMainFormNavigator::SetNewFileData(const QString& valueFileName, const QString& valueDirName)
{
    Enqueue([this, valueFileName, valueDirName](TFileNavigator* nav) {
        if (nav)
            nav->SetNewFileData(valueFileName, valueDirName);
        return ButtonsOf(nav);
    });
}

void TOtherMainFormNavigator::SetInterfaceNavigator()
{
    if (!m_navigator)
        return;
    Enqueue(
        [this](TFileNavigator* nav) {
            if (nav)
                nav->SetFileList();
            return ButtonsOf(nav);
        },
        true);
}

void TOtherMainFormNavigator::SetInterfaceOfNeighborFiles(const QString& fileName, bool withShowStartPanel)
{
    // Every caller passes false; the start panel is never shown from here.
    Q_UNUSED(withShowStartPanel);
    Enqueue([this, fileName](TFileNavigator*) -> TDone {
        std::optional<QStringList> names = fileName.isEmpty() ? std::nullopt : NeighbourNames(fileName);
        return [this, names = std::move(names)] {
            if (!names) {
                m_host.ShowNavigatorButtons(false, false);
                return;
            }
            // Counted by name alone, with the open command's extensions.
            int n = 0;
            for (const QString& name : *names)
                if (m_host.IsImageExt(name))
                    ++n;
            m_host.ShowNavigatorButtons(n > 1, n > 0);
        };
    });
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
    const std::optional<QStringList> names = NeighbourNames(fileName);
    int n = 0;
    for (const QString& name : names.value_or(QStringList()))
        if (m_host.IsImageExt(name))
            ++n;
    return n;
}

void TOtherMainFormNavigator::NextFile() { Step(TReopenFile::reopNext); }

void TOtherMainFormNavigator::PrevFile() { Step(TReopenFile::reopPrev); }

void TOtherMainFormNavigator::Step(TReopenFile step)
{
    if (m_stepping || !m_navigator)
        return;
    if (!m_host.ReleaseHolder()) {
        SetInterfaceNavigator();
        return;
    }
    m_stepping = true;
    const bool pressed = m_pressed;
    const QString shown = m_host.ShownFileName();
    Enqueue([this, step, pressed, shown, unopenable = m_unopenable,
             unopenableStep = m_unopenableStep](TFileNavigator* nav) -> TDone {
        if (!nav)
            return [this] { EndStep(); };
        if (nav->FolderGone())
            return [this, step, pressed, shown] { StepRead(step, pressed, true, QString(), shown); };
        nav->NewFile(step);
        const QString target = PlanTarget(*nav, step, shown, unopenable, unopenableStep);
        return [this, step, pressed, target, shown] { StepRead(step, pressed, false, target, shown); };
    });
}

void TOtherMainFormNavigator::StepRead(TReopenFile step, bool pressed, bool gone, const QString& target,
                                       const QString& shown)
{
    auto end = qScopeGuard([this] { EndStep(); });
    if (!m_navigator)
        return;
    if (gone) {
        CloseForVanishedFolder();
        return;
    }
    m_unopenable.clear();
    OpenTarget(step, pressed, target, shown, true);
}

void TOtherMainFormNavigator::CloseForVanishedFolder()
{
    // The folder is gone: the picture is closed and the start panel shown,
    // but only once unsaved changes had their question.
    if (!m_host.AskSaveChanges() || !m_navigator)
        return;
    m_host.ReturnToStartPanel();
    if (!m_navigator)
        return;
    // Empty names: nothing is read.
    m_navigator->SetNewFileData(QString(), QString());
    m_navigator->ClearFileLists();
}

void TOtherMainFormNavigator::EndStep()
{
    m_stepping = false;
    SetInterfaceNavigator();
}

void TOtherMainFormNavigator::OpenNewFileNavigator(TReopenFile reopenNew)
{
    if (m_stepping || !m_navigator)
        return;
    m_stepping = true;
    const bool pressed = m_pressed;
    const QString shown = m_host.ShownFileName();
    Enqueue([this, reopenNew, pressed, shown, unopenable = m_unopenable,
             unopenableStep = m_unopenableStep](TFileNavigator* nav) -> TDone {
        const QString target = nav ? PlanTarget(*nav, reopenNew, shown, unopenable, unopenableStep) : QString();
        return [this, reopenNew, pressed, target, shown] {
            auto end = qScopeGuard([this] { EndStep(); });
            m_unopenable.clear();
            OpenTarget(reopenNew, pressed, target, shown, true);
        };
    });
}

void TOtherMainFormNavigator::OpenTarget(TReopenFile step, bool pressed, const QString& target, const QString& shown,
                                         bool askChanges)
{
    const QString shownClean = shown.isEmpty() ? QString() : QDir::cleanPath(shown);
    if (!m_navigator || target.isEmpty() || target == shownClean)
        return;
    // While the step opens its file, the command origin is the navigator
    // (for a button's step), and the open reports nothing of its own.
    m_host.SetFileNavigatorOpener(true);
    if (pressed) {
        m_host.SetNavigatorOrigin(true);
        TrackingAPI().CanSendEventsByUser = false;
    }
    auto restore = qScopeGuard([this, pressed] {
        if (pressed) {
            m_host.SetNavigatorOrigin(false);
            TrackingAPI().CanSendEventsByUser = true;
        }
        m_host.SetFileNavigatorOpener(false);
    });
    auto takeShownBack = [this](const QString& name) {
        if (!m_navigator)
            return;
        m_navigator->AssumeCurFileName(name);
        m_navigator->SetCurFileNameOld(name);
    };
    if (askChanges && !m_host.AskSaveChanges()) {
        takeShownBack(shown);
        return;
    }
    m_host.OpenNewFile(target);
    if (!m_navigator)
        return;
    const QString after = m_host.ShownFileName();
    if (after.isEmpty() || QDir::cleanPath(after) != target) {
        m_unopenable = target;
        m_unopenableStep = step;
        takeShownBack(after);
        return;
    }
    if (m_navigator->CurFileNameOld() != target)
        SetNewFileData(target, GetCurrentFolder(target));
}

void TOtherMainFormNavigator::DelFile()
{
    if (m_stepping || !m_navigator)
        return;
    m_stepping = true;
    const bool pressed = m_pressed;
    // The file the user asked to delete, fixed before any question: saving
    // under another name must not change which file goes to the trash.
    Enqueue([this, pressed](TFileNavigator* nav) -> TDone {
        const QString victim = nav ? nav->CurFileName() : QString();
        return [this, victim, pressed] { DeleteAsked(victim, pressed); };
    });
}

void TOtherMainFormNavigator::DeleteAsked(const QString& victim, bool pressed)
{
    auto end = qScopeGuard([this] { EndStep(); });
    if (victim.isEmpty() || !m_navigator)
        return;
    if (!m_host.ReleaseHolder())
        return;
    if (MessageBox(m_host.DialogParent(), NavigatorDeleteQuestion(), ProgramDisplayName,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!m_navigator)
        return;
    end.dismiss();
    // An edited picture stays in the view (its changes are the user's to
    // save elsewhere); only a picture without changes gives way to the next.
    const bool modified = m_host.HasUnsavedChanges();
    const QString shown = m_host.ShownFileName();
    Enqueue([this, victim, pressed, modified, shown, unopenable = m_unopenable,
             unopenableStep = m_unopenableStep](TFileNavigator* nav) -> TDone {
        if (!nav)
            return [this] { EndStep(); };
        nav->SetNewFileData(victim, GetCurrentFolder(victim));
        nav->DublicateFileList();
        if (!TFileNavigator::ToBasket(victim)) {
            nav->FileList2->clear();
            return [this, victim] {
                auto end = qScopeGuard([this] { EndStep(); });
                MessageBox(m_host.DialogParent(), NavigatorTrashFailedMessage(victim), ProgramDisplayName,
                           MB_OK | MB_ICONERROR);
            };
        }
        if (modified || nav->FolderGone())
            return [this] { EndStep(); };
        nav->NewFile(TReopenFile::reopNext);
        const QString target = PlanTarget(*nav, TReopenFile::reopNext, shown, unopenable, unopenableStep);
        return [this, pressed, target, shown] {
            auto end = qScopeGuard([this] { EndStep(); });
            m_unopenable.clear();
            OpenTarget(TReopenFile::reopNext, pressed, target, shown, false);
        };
    });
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
    m_pressed = true;
    auto pressed = qScopeGuard([this] { m_pressed = false; });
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
