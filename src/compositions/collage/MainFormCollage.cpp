#include "compositions/collage/MainFormCollage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>

#include <exception>
#include <new>

#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/collage/CollageOps.h"
#include "compositions/collage/TAddSome.h"
#include "compositions/collage/TSetupCollage.h"
#include "document/open/FileMessages.h"
#include "document/navigator/MainFormNavigatorHost.h"
#include "online/notices/QovEventsStart.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "document/open/DocumentStatus.h"

namespace {

const QString kCollageEvent = QStringLiteral("Создать коллаж");

QString CollageCallPlace()
{
    switch (CurrentCommandOrigin()) {
    case TCommandOrigin::FunctionCatalogue: return QStringLiteral("Каталог функций");
    case TCommandOrigin::Wizard: return QStringLiteral("Создать изделие из фото");
    case TCommandOrigin::MainMenu: return QStringLiteral("Главное меню");
    default: return QStringLiteral("Неопределённое место вызова");
    }
}

// Lets paint and timer events through between photos; the user's input
// waits, so no other command can start in the middle of the collage.
void Breathe() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Builds the collage on its own sheet. False (with the message) when the
// sheet's background cannot be painted or no photo could be read; the
// photos that could not be read are named in problems.
bool MakeCollage(TMainForm* form, TAddSome& window, TBitmap32& sheet, QStringList& problems, QString* error)
{
    if (!window.PresetSize(sheet, error))
        return false;
    if (sheet.Empty()) {
        *error = QStringLiteral("Не выбран формат листа");
        return false;
    }
    TSetupCollage* setup = SetupCollage(form);
    const TCollageSettings settings = setup->Settings();

    TBitmap32 shape;
    const QString shapeName = CollageShapeFile(settings.LayForm);
    if (!shapeName.isEmpty()) {
        QString why;
        if (!LoadBackgroundPicture(GetUserDataPath(shapeName), shape, &why))
            problems << why;  // the photos stay rectangular
    }

    const QStringList photos = window.Photos();
    TGenWait* wait = GenWait(form);
    auto closeWait = qScopeGuard([wait] {
        wait->PRB->setValue(0);
        wait->hide();
    });
    wait->PRB->setRange(0, std::max(0, int(photos.size()) - 1));
    wait->PRB->setValue(0);
    wait->show();
    wait->raise();
    Breathe();

    std::shared_ptr<TCollageRandom> random = CollageRandomSource();
    if (!random)
        random = std::make_shared<TTwisterRandom>();
    const TCollageResult result =
        FullAutoCollage(sheet.Width(), sheet.Height(), photos, settings, shape, *random, [wait](int done) {
            wait->PRB->setValue(std::min(done, wait->PRB->maximum()));
            wait->raise();
            Breathe();
        });
    for (int i = 0; i < result.Failed.size(); ++i)
        problems << CannotOpenFileMessage(result.Failed[i]);
    if (result.Layers.empty()) {
        *error = problems.join(QLatin1Char('\n'));
        return false;
    }
    FlattenCollage(sheet, result.Layers);
    Breathe();
    return true;
}

}  // namespace

std::function<int(TAddSome&)>& CollageShowHook()
{
    static std::function<int(TAddSome&)> hook;
    return hook;
}

std::shared_ptr<TCollageRandom>& CollageRandomSource()
{
    static std::shared_ptr<TCollageRandom> source;
    return source;
}

void N191Click(TMainForm* form)
{
    // Whatever happens, the neighbour-file buttons follow the status text.
    auto neighbours = qScopeGuard([form] {
        if (TMainFormNavigatorHost* nav = FolderNavigatorOf(form))
            nav->Side().SetInterfaceOfNeighborFiles(StatusFileName(form), false);
    });
    try {
        SendUsageEvent(kCollageEvent, CollageCallPlace());
    } catch (...) {
    }

    TAddSome* window = AddSome(form);
    const auto& hook = CollageShowHook();
    const int answer = hook ? hook(*window) : ExecDialog(*window);
    if (answer != QDialog::Accepted || window->Photos().isEmpty())
        return;

    form->SetVisibleActionPanel(false);
    try {
        StartQovEvents(form);
    } catch (...) {
    }
    if (!form->SaveChanges())
        return;

    // The collage is made on its own sheet: the open picture and its history
    // stay as they are until it succeeded.
    TBitmap32 sheet;
    QStringList problems;
    QString error;
    bool made = false;
    try {
        made = MakeCollage(form, *window, sheet, problems, &error);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Недостаточно памяти для создания коллажа");
    }
    if (!made) {
        MessageBox(form, error, QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
        return;
    }
    StartNewDocument(form, std::move(sheet));
    if (!problems.isEmpty())
        MessageBox(form, problems.join(QLatin1Char('\n')), QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
}
