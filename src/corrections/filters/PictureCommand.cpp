#include "corrections/filters/PictureCommand.h"

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>

#include <exception>
#include <new>
#include <optional>

#include "automation/MacroOperationTable.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/mainform/TMainForm.h"

QString UsageOrigin(const TMainForm* f)
{
    return f->CommandOrigin();
}

void SendUsage(const QString& name, const QString& origin)
{
    if (name.isEmpty())
        return;
    try {
        TrackingAPI().SendEvent(name, origin);
    } catch (...) {
    }
}

TPictureHold::TPictureHold(TMainForm* f, const QString& caption) : m_form(f)
{
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return;
    f->SetBlockProcess(true);
    f->BlockText = caption;
    ok = true;
}

TPictureHold::~TPictureHold()
{
    if (ok)
        m_form->SetBlockProcess(false);
}

void ReportCommandError(TMainForm* f, const QString& text, QString* error)
{
    if (error) {
        *error = text;
        return;
    }
    MessageBox(f, text, ProgramDisplayName, MB_OK | MB_ICONWARNING);
}

bool IsLargePicture(const TBitmap32& picture)
{
    return picture.PixelCount() >= kLargePicturePixels;
}

void RunFullSizeWork(const TBitmap32& picture, bool waits, std::optional<TWaitNotice>& notice,
                     const std::function<void()>& work)
{
    if (waits)
        RunBehindWaitNotice(notice, work);
    else if (IsLargePicture(picture))
        RunBehindWaitNotice(notice, work, TNoticeWhen::AfterDelay);
    else
        work();
}

bool RunPictureCommand(TMainForm* f, const TPictureCommand& command, const std::function<void(TBitmap32&)>& change,
                       QString* error)
{
    if (!f->HasPicture())
        return false;
    TPictureHold hold(f, command.caption);
    if (!hold.ok)
        return false;
    SendUsage(command.event, command.origin);
    // A long change works on a copy of its own on a thread of its own while
    // the window is drawn: one known to be long shows the wait notice (with
    // the busy cursor) at once, any other on a large picture once it has
    // run a while. The picture stays held meanwhile, so no other command
    // starts on it.
    std::optional<TWaitNotice> waitNotice;
    QString failure;
    try {
        TBitmap32 work = f->ImgView->Bitmap();
        RunFullSizeWork(work, command.wait, waitNotice, [&] { change(work); });
        f->ImgView->Bitmap() = std::move(work);
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Недостаточно памяти для операции «%1».").arg(command.caption);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Не удалось выполнить операцию «%1»:\n%2").arg(command.caption, QString::fromUtf8(e.what()));
    }
    if (!failure.isEmpty()) {
        ReportCommandError(f, failure, error);
        return false;
    }
    f->ImgView->Changed();
    f->SaveTemp(command.caption, command.operation);
    return true;
}

void RunGuarded(TMainForm* f, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        ReportCommandError(f, QStringLiteral("Недостаточно памяти для операции."), nullptr);
    } catch (const std::exception& e) {
        ReportCommandError(f, QString::fromUtf8(e.what()), nullptr);
    }
}

namespace {

TCorrectionModalHook& ModalHook()
{
    static TCorrectionModalHook hook;
    return hook;
}

}  // namespace

void SetCorrectionModalHook(TCorrectionModalHook hook) { ModalHook() = std::move(hook); }

int ShowCorrectionModal(QDialog& dialog)
{
    if (ModalHook())
        return ModalHook()(dialog);
    return dialog.exec();
}
