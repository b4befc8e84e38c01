// The recent list's part of the main window: the start panel's thumbnails,
// the "Недавние файлы" commands and the list windows among the application
// forms.
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>

#include <atomic>
#include <vector>

#include "document/open/FileMessages.h"
#include "document/recent/ListForms.h"
#include "document/recent/RecentCommands.h"
#include "document/recent/TRecents.h"
#include "document/save/SaveTarget.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/FileSystemCause.h"
#include "shell/startup/StartupSteps.h"
#include "platform/fs/StaleTemporaries.h"
#include "platform/parallel/WorkerFailure.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "platform/thumbs/ThumbnailDiskCache.h"
#include "shell/Globals.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/FotosList.h"
#include "shell/userdata/UserDataPath.h"

namespace {

// The thumbnails and the two recent-files commands act only once the
// thumbnails were filled at start-up.
bool g_handlersAttached = false;
QPointer<TRecents> g_ownRecents;

TRecents* RecentsForm(TMainForm* form) { return FormOfTheRun<TRecents>("TRecents", g_ownRecents, form); }

QPixmap Placeholder()
{
    QPixmap p(ProgramDir + QStringLiteral("Resources/Images/Start/Zaglushka.png"));
    if (p.isNull()) {
        p = QPixmap(48, 48);
        p.fill(Qt::lightGray);
    }
    return p.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Clicks on the start panel's thumbnails and its "more" link.
class TRecentClicks : public QObject {
public:
    TRecentClicks(TMainForm* form) : QObject(form), m_form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !g_handlersAttached)
            return QObject::eventFilter(watched, event);
        DeliverReportingErrors([&] {
            if (watched == m_form->OldProjectLabel4) {
                m_form->RunWithOrigin(TCommandOrigin::StartPanel, [this] { NedFilesClick(m_form); });
                return true;
            }
            for (int i = 0; i < 6; ++i)
                if (watched == m_form->Recent[i] && m_form->Recent[i]->isEnabled())
                    Recent1Click(m_form, i);
            return true;
        });
        return true;
    }

private:
    TMainForm* m_form;
};

// A thumbnail of the start panel shows the picture of its file, or the
// placeholder and a tooltip saying the file could not be read.
void ShowThumbnail(QLabel* thumb, const QString& file, const QImage& image)
{
    if (image.isNull()) {
        thumb->setPixmap(Placeholder());
        thumb->setToolTip(QFileInfo(file).fileName() + QStringLiteral("\n") +
                          QStringLiteral("Не удалось прочитать изображение"));
    } else {
        thumb->setPixmap(QPixmap::fromImage(image));
        thumb->setToolTip(QFileInfo(file).fileName());
    }
    thumb->update();
}

// Reads the start panel's thumbnails on one worker thread (one picture in
// memory at a time), through the memory and disk caches, and shows each
// one as it arrives. A new load or a cancel drops what an older one still
// brings.
class TStartThumbnails : public QObject {
public:
    struct Job {
        int index;
        QString file;
        int side;
    };

    explicit TStartThumbnails(TMainForm* form)
        : QObject(form), m_form(form), m_disk(GetUserCachePath(QStringLiteral("Thumbnails")))
    {
        m_pool.setMaxThreadCount(1);
    }
    ~TStartThumbnails() override
    {
        // The workers post to this object: none may outlive it.
        Cancel();
        m_pool.waitForDone();
    }

    void Cancel()
    {
        ++m_generation;
        m_pool.clear();
        m_pending = 0;
    }

    void Load(std::vector<Job> jobs)
    {
        const quint64 generation = m_generation;
        m_pending = int(jobs.size());
        for (Job& job : jobs)
            m_pool.start(qv::Guarded([this, generation, job = std::move(job)] {
                if (generation != m_generation)
                    return;
                if (const auto& hook = StartPanelThumbnailHook())
                    hook();
                QImage image;
                try {
                    image = CachedThumbnail(job.file, job.side, &m_disk);
                } catch (...) {
                    // Shown as a file that cannot be read.
                }
                QMetaObject::invokeMethod(
                    this, [this, generation, job, image] { Arrived(generation, job, image); },
                    Qt::QueuedConnection);
            }));
    }

    bool Pending() const { return m_pending > 0; }

private:
    void Arrived(quint64 generation, const Job& job, const QImage& image)
    {
        if (generation != m_generation)
            return;
        --m_pending;
        if (QLabel* thumb = m_form->Recent[job.index])
            ShowThumbnail(thumb, job.file, image);
        // A photo left without its thumbnail because the helper process
        // could not start is explained, once in a run.
        if (image.isNull())
            TellHelperMissingOnce(m_form);
    }

    TMainForm* m_form;
    const TThumbnailDiskCache m_disk;
    QThreadPool m_pool;
    std::atomic<quint64> m_generation{0};
    int m_pending = 0;
};

QPointer<TStartThumbnails> g_startThumbnails;

// Writes the recent list once the window has shown what the user waits for.
// The file is replaced safely (written beside, flushed to the disk, renamed),
// which on a slow or busy disk takes long; an open kept the photo off the
// screen for that long. The list in memory is already up to date, so the
// menus and windows that show it never wait. Qt queues the window's repaint
// at low priority; a request queued after it at the same priority comes
// after it. A write still due when the window closes is made then.
bool& ListWriteFailureTold()
{
    static bool told = false;
    return told;
}

// The recent list's file could not be written: where and why.
QString ListWriteFailureText(const QString& fileName, const QString& reason)
{
    QString cause = FileSystemCauseOfText(reason, fileName);
    if (cause.isEmpty())
        cause = ExplainWriteFailure(reason);
    return QStringLiteral("Не удалось сохранить список последних фотографий в файл\n%1\n%2\n"
                          "Последние открытые фотографии не будут запомнены, пока запись не удастся.")
        .arg(QDir::toNativeSeparators(fileName), cause);
}

void TellListWriteFailure(QWidget* parent, const QString& fileName, const QString& reason, bool tell)
{
    qWarning().noquote() << fileName << reason;
    if (!tell || ListWriteFailureTold() || UserDataFolderReadOnlyTold())
        return;
    ListWriteFailureTold() = true;
    MessageBox(parent, ListWriteFailureText(fileName, reason), CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
}

// A list that could not be read at start-up: what is wrong with it, and
// that an empty one starts (the damaged file kept beside it).
QString DamagedListText(const QString& fileName, const QString& reason)
{
    QString cause = FileSystemCauseOfText(reason, fileName);
    if (cause.isEmpty())
        cause = QStringLiteral("Файл повреждён: его содержимое не является списком последних фотографий.");
    QString text = QStringLiteral("Не удалось прочитать список последних фотографий из файла\n%1\n%2\n"
                                  "Список начат заново.")
                       .arg(QDir::toNativeSeparators(fileName), cause);
    if (QFileInfo(fileName + QStringLiteral(".damaged")).isFile())
        text += QStringLiteral(" Прежний файл сохранён как\n%1")
                    .arg(QDir::toNativeSeparators(fileName + QStringLiteral(".damaged")));
    return text;
}

class TRecentListWriter : public QObject {
public:
    using QObject::QObject;
    // The window is going away: a failure goes to the log only.
    ~TRecentListWriter() override { Flush(false); }

    void Request()
    {
        if (m_due)
            return;
        m_due = true;
        QCoreApplication::postEvent(this, new QEvent(kType), Qt::LowEventPriority);
    }

    void Flush(bool tell = true)
    {
        if (!m_due)
            return;
        m_due = false;
        Write(qobject_cast<QWidget*>(parent()), tell);
    }

    // Optional work: a list that cannot be written stays as it was on disk,
    // and the user hears why once (until a write succeeds again).
    static void Write(QWidget* parent = nullptr, bool tell = true)
    {
        try {
            TRecentList& list = RecentFilesList();
            QString error;
            if (list.SaveXML(&error)) {
                list.LoadXML();
                ListWriteFailureTold() = false;
            } else {
                TellListWriteFailure(parent, list.FileName(), error, tell);
            }
        } catch (...) {
        }
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kType)
            return QObject::event(e);
        Flush();
        return true;
    }

private:
    static inline const QEvent::Type kType = QEvent::Type(QEvent::registerEventType());
    bool m_due = false;
};

QPointer<TRecentListWriter> g_listWriter;

void LoadAndRewriteList(TMainForm* form)
{
    // Optional work at start-up: a list that cannot be read is set aside
    // and starts empty, the user is told which file it was, and nothing
    // here may keep start-up from finishing.
    try {
        TRecentList& list = RecentFilesList();
        QString error;
        if (!list.LoadXML(&error)) {
            qWarning().noquote() << list.FileName() << error;
            MessageBox(form, DamagedListText(list.FileName(), error), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        }
        QString writeError;
        if (list.SaveXML(&writeError))
            ListWriteFailureTold() = false;
        else
            TellListWriteFailure(form, list.FileName(), writeError, true);
        // A save killed mid-write left a hidden temporary file beside its
        // target: the folders of the recent photos and of the last save are
        // where it can be. Looked through off the interface thread (a folder
        // may be on a slow share).
        QStringList folders{LastSaveFolder()};
        for (const TRecientElement& e : list.ReMass)
            folders << QFileInfo(e.FileName).absolutePath();
        QThreadPool::globalInstance()->start(qv::Guarded([folders] {
            try {
                RemoveStaleSaveTemporaries(folders);
            } catch (...) {
            }
        }));
    } catch (...) {
    }
}

}  // namespace

void AddToRecientLst(TMainForm*, const QString& fileName)
{
    try {
        RecentFilesList().Remember(QFileInfo(fileName).absoluteFilePath());
    } catch (...) {
        // The recent list is optional: opening goes on without it.
        return;
    }
    if (TRecentListWriter* writer = g_listWriter)
        writer->Request();
    else
        TRecentListWriter::Write();
}

void AddSavedAsToRecientLst(TMainForm* form, const QString& fileName)
{
    TFotosList settings;
    settings.SetLines(form->NSN);
    if (settings.SaveAsToRecent())
        AddToRecientLst(form, fileName);
}

void SetFirstSixPreview(TMainForm* form, bool afterClean)
{
    auto attach = qScopeGuard([] { g_handlersAttached = true; });
    TStartThumbnails* loader = g_startThumbnails;
    if (loader)
        loader->Cancel();
    if (afterClean) {
        const QPixmap placeholder = Placeholder();
        for (QLabel* thumb : form->Recent) {
            if (!thumb)
                continue;
            thumb->setAlignment(Qt::AlignCenter);
            thumb->setPixmap(placeholder);
            thumb->setEnabled(true);
            thumb->unsetCursor();
            thumb->setToolTip(QString());
            thumb->update();
        }
        return;
    }
    // The pictures are read on a worker thread and fill their places as
    // they arrive; until then a thumbnail keeps what it showed.
    const TRecentList& list = RecentFilesList();
    const int n = std::min(6, list.Count);
    std::vector<TStartThumbnails::Job> jobs;
    for (int k = 0; k < n; ++k) {
        QLabel* thumb = form->Recent[k];
        const QString file = list.Newest(k).FileName;
        if (!thumb || !QFileInfo(file).isFile())
            continue;
        thumb->setAlignment(Qt::AlignCenter);
        thumb->setEnabled(true);
        thumb->setCursor(Qt::PointingHandCursor);
        thumb->setToolTip(QFileInfo(file).fileName());
        const int side = std::min(thumb->width(), thumb->height());
        QImage image;
        if (TThumbnailCache::Shared().Find(TThumbnailCache::KeyOf(file, side), image))
            ShowThumbnail(thumb, file, image);
        else
            jobs.push_back({k, file, side});
    }
    if (loader)
        loader->Load(std::move(jobs));
}

bool StartPanelThumbnailsPending()
{
    return g_startThumbnails && g_startThumbnails->Pending();
}

std::function<void()>& StartPanelThumbnailHook()
{
    static std::function<void()> hook;
    return hook;
}

void Recent1Click(TMainForm* form, int tag)
{
    TCommandOriginScope origin(TCommandOrigin::StartPanelPreview);
    const TRecentList& list = RecentFilesList();
    if (tag < 0 || tag >= list.Count)
        return;
    const QString file = list.Newest(tag).FileName;
    if (!QFileInfo(file).isFile()) {
        MessageBox(form, CannotOpenFileMessage(file, MissingFileCause(file)), CAPTION_ATTENTION,
                   MB_OK | MB_ICONERROR);
        return;
    }
    // No second click while this one opens.
    g_handlersAttached = false;
    auto reattach = qScopeGuard([] { g_handlersAttached = true; });
    form->OpenNewFile(file);
}

void NedFilesClick(TMainForm* form)
{
    if (!g_handlersAttached)
        return;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    if (ImageModified) {
        const int answer = MessageBox(form, MSG_CURRENT_FILE_NO_SAVE, QStringLiteral("Внимание!"),
                                      MB_YESNOCANCEL | MB_ICONINFORMATION);
        if (answer != IDYES && answer != IDNO)
            return;
        if (answer == IDYES) {
            if (QAction* save = form->Command(QStringLiteral("mnSave")); save && save->property("bound").toBool())
                save->trigger();
            // A cancelled or failed save keeps the picture: nothing replaces it.
            if (ImageModified)
                return;
        }
    }
    const QString origin = form->CommandOrigin();
    try {
        SendUsageEvent(QStringLiteral("Недавние Фото"), origin);
    } catch (...) {
    }
    TRecents* recents = RecentsForm(form);
    recents->OnOpenFile = [form](const QString& file) {
        form->RunWithOrigin(TCommandOrigin::RecentPhotos, [form, &file] { form->OpenNewFile(file); });
    };
    recents->OnCleared = [form] { SetFirstSixPreview(form, true); };
    recents->ShowModal();
}

void AttachRecentFiles(TMainForm* form)
{
    g_handlersAttached = false;
    RegisterFormFactory("TRecents", [](QWidget* mainWindow) -> QWidget* { return new TRecents(mainWindow); });
    RegisterFormFactory("TFavor", [](QWidget* mainWindow) -> QWidget* { return new TFavor(mainWindow); });
    RegisterFormFactory("TOpenDir", [](QWidget* mainWindow) -> QWidget* { return new TOpenDir(mainWindow); });
    RegisterFormFactory("TBatList", [](QWidget* mainWindow) -> QWidget* { return new TBatList(mainWindow); });

    form->BindCommand(QStringLiteral("NedFiles"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { NedFilesClick(form); }); });
    if (QMenu* file = form->Menu(QStringLiteral("N1")))
        QObject::connect(file, &QMenu::aboutToShow, form, [form] {
            if (QAction* recent = form->Command(QStringLiteral("NedFiles")))
                recent->setEnabled(RecentFilesList().Count > 0);
        });

    auto* clicks = new TRecentClicks(form);
    for (QLabel* thumb : form->Recent)
        if (thumb)
            thumb->installEventFilter(clicks);
    if (form->OldProjectLabel4)
        form->OldProjectLabel4->installEventFilter(clicks);

    g_startThumbnails = new TStartThumbnails(form);
    g_listWriter = new TRecentListWriter(form);

    form->AddHook(TMainFormStage::StartupRecents, [form] { LoadAndRewriteList(form); });
    form->AddHook(TMainFormStage::RecentPreviews, [form] {
        // Start-up finishes after this whatever happens to the thumbnails.
        try {
            SetFirstSixPreview(form, false);
        } catch (...) {
            g_handlersAttached = true;
        }
    });
    form->AddHook(TMainFormStage::Close, [] {
        if (TRecentListWriter* writer = g_listWriter)
            writer->Flush();
        RecentFilesList().Forget();
    });
}
