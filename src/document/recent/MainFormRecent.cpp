// The recent list's part of the main window: the start panel's thumbnails,
// the "Недавние файлы" commands and the list windows among the application
// forms.
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScopeGuard>

#include "document/open/FileMessages.h"
#include "document/recent/ListForms.h"
#include "document/recent/RecentCommands.h"
#include "document/recent/TRecents.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "shell/Globals.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/FotosList.h"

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
            MessageBox(form, CannotOpenFileMessage(list.FileName()), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        }
        list.SaveXML();
    } catch (...) {
    }
}

}  // namespace

void AddToRecientLst(TMainForm*, const QString& fileName)
{
    try {
        RecentFilesList().AddToRecientLst(QFileInfo(fileName).absoluteFilePath());
    } catch (...) {
        // The recent list is optional: opening goes on without it.
    }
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
    const TRecentList& list = RecentFilesList();
    const int n = std::min(6, list.Count);
    for (int k = 0; k < n; ++k) {
        QLabel* thumb = form->Recent[k];
        const QString file = list.Newest(k).FileName;
        if (!thumb || !QFileInfo(file).isFile())
            continue;
        const int side = std::min(thumb->width(), thumb->height());
        const QString key = TThumbnailCache::KeyOf(file, side);
        QImage image;
        if (!TThumbnailCache::Shared().Find(key, image)) {
            image = DecodeThumbnail(file, side);
            if (!image.isNull())
                TThumbnailCache::Shared().Insert(key, image);
        }
        thumb->setAlignment(Qt::AlignCenter);
        if (image.isNull()) {
            thumb->setPixmap(Placeholder());
            thumb->setToolTip(QFileInfo(file).fileName() + QStringLiteral("\n") +
                              QStringLiteral("Не удалось прочитать изображение"));
        } else {
            thumb->setPixmap(QPixmap::fromImage(image));
            thumb->setToolTip(QFileInfo(file).fileName());
        }
        thumb->setEnabled(true);
        thumb->setCursor(Qt::PointingHandCursor);
        thumb->update();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void Recent1Click(TMainForm* form, int tag)
{
    TCommandOriginScope origin(TCommandOrigin::StartPanelPreview);
    const TRecentList& list = RecentFilesList();
    if (tag < 0 || tag >= list.Count)
        return;
    const QString file = list.Newest(tag).FileName;
    if (!QFileInfo(file).isFile()) {
        MessageBox(form, CannotOpenFileMessage(file), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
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

    form->AddHook(TMainFormStage::StartupRecents, [form] { LoadAndRewriteList(form); });
    form->AddHook(TMainFormStage::RecentPreviews, [form] {
        // Start-up finishes after this whatever happens to the thumbnails.
        try {
            SetFirstSixPreview(form, false);
        } catch (...) {
            g_handlersAttached = true;
        }
    });
    form->AddHook(TMainFormStage::Close, [] { RecentFilesList().Forget(); });
}
