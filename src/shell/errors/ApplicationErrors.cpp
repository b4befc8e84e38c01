#include "shell/errors/ApplicationErrors.h"

#include <QPlainTextEdit>
#include <QApplication>
#include <QListWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QtDebug>

#include <cxxabi.h>

#include <memory>
#include <optional>
#include <typeinfo>

#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/errors/ErrorReport.h"
#include "shell/errors/OutOfMemory.h"
#include "shell/errors/StackTrace.h"
#include "shell/errors/ThrowTrace.h"
#include "shell/errors/SystemDescription.h"
#include "shell/errors/TErrorForm.h"
#include "shell/mainform/TMainForm.h"

std::function<void()> ReturnToHistoryPointHook;
std::function<void()> SelectArrowToolHook;
std::function<QStringList()> HistoryCaptionsHook;
std::function<void(TErrorForm& form)> ShowErrorFormHook;
QString SupportPageURL;

namespace {

// True while a report is being gathered or is on screen.
bool g_reporting = false;

std::optional<QString> NameOf(const QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    return widget->objectName();
}

TErrorReportData CollectReportData(const QString& className, const QString& message, const QStringList& trace)
{
    TErrorReportData d;
    d.AppName = ProgramDisplayName;
    d.Version = ProgramVersion;
    d.OS = GetSystemDescription();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        d.ScreenSize = screen->size();
    d.ActiveForm = NameOf(QApplication::activeWindow());
    d.ActiveControl = NameOf(QApplication::focusWidget());
    if (MainForm) {
        d.MainFormSize = MainForm->size();
        if (MainForm->StatusPanels[0])
            d.PhotoName = MainForm->StatusPanels[0]->text();
        if (MainForm->ImgView) {
            const TBitmap32& bitmap = MainForm->ImgView->Bitmap();
            d.PhotoSize = QSize(bitmap.Width(), bitmap.Height());
        }
        if (MainForm->HList) {
            d.HistoryPointCount = MainForm->HList->count();
            d.HistoryItemIndex = MainForm->HList->currentRow();
        }
        d.BlockText = MainForm->BlockText;
    }
    d.ErrorName = className;
    d.ErrorMessage = message;
    if (!trace.isEmpty())
        d.StackTrace = trace;
    if (HistoryCaptionsHook)
        d.HistoryCaptions = HistoryCaptionsHook();
    return d;
}

QString FailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return ExceptionClassName(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// One step of the recovery; a failing step does not stop the others.
template <class Step>
void RecoveryStep(const char* what, Step&& step)
{
    try {
        step();
    } catch (...) {
        qWarning("Error recovery step '%s' failed: %s", what,
                 qUtf8Printable(FailureText(std::current_exception())));
    }
}

// Puts the main window back into its ready state: no holder, the picture of
// the selected history point, the arrow tool, no side panel.
void RecoverMainForm()
{
    if (!MainForm)
        return;
    RecoveryStep("release the image", [] { MainForm->SetBlockProcess(false); });
    RecoveryStep("return to the history point", [] {
        if (ReturnToHistoryPointHook)
            ReturnToHistoryPointHook();
    });
    RecoveryStep("arrow tool", [] {
        if (SelectArrowToolHook)
            SelectArrowToolHook();
    });
    RecoveryStep("close the panels", [] {
        if (MainForm)
            MainForm->CloseOtherPanels();
    });
}

}  // namespace

QString ExceptionClassName(const std::exception& e)
{
    return DemangleName(typeid(e).name());
}

void ApplicationEventsException(const std::exception* e, const QString& className, const QString& message,
                                 const std::optional<QStringList>& throwTrace)
{
    const QString errorName = !className.isEmpty() ? className : e ? ExceptionClassName(*e) : QString();
    const QString errorMessage = !message.isEmpty() || !e ? message : QString::fromUtf8(e->what());

    QString formName;
    QString controlName;
    try {
        formName = NameOf(QApplication::activeWindow()).value_or(QString());
        controlName = NameOf(QApplication::focusWidget()).value_or(QString());
    } catch (...) {
    }

    // An error raised while a report is on screen (a timer of the main
    // window, say) is only counted; the report already shown stays the one
    // the user reads, and its recovery follows when it is closed.
    if (g_reporting) {
        try {
            TrackingAPI().SendException(errorName, errorMessage, formName, controlName);
        } catch (...) {
        }
        qWarning("Error while an error report is shown: %s: %s", qUtf8Printable(errorName),
                 qUtf8Printable(errorMessage));
        return;
    }
    g_reporting = true;
    const auto reportingDone = qScopeGuard([] { g_reporting = false; });
    // The main window is put back in order whatever fails below.
    const auto recover = qScopeGuard([] { RecoverMainForm(); });

    std::unique_ptr<TErrorForm> form;
    try {
        form = std::make_unique<TErrorForm>();
        form->SetSupport_URL(SupportPageURL);
        QStringList report;
        try {
            // Where the error was raised when that is known; else where it was caught.
            report = BuildErrorReport(
                CollectReportData(errorName, errorMessage, throwTrace ? *throwTrace : CaptureStackTrace(1)));
        } catch (...) {
            report = BuildFallbackErrorReport(ProgramDisplayName, ProgramVersion, errorName, errorMessage,
                                              FailureText(std::current_exception()));
        }
        form->ErrMemo->setPlainText(report.join(QLatin1Char('\n')));
    } catch (...) {
        qWarning("The error form could not be built: %s", qUtf8Printable(FailureText(std::current_exception())));
        form.reset();
    }

    try {
        TrackingAPI().SendException(errorName, errorMessage, formName, controlName);
    } catch (...) {
        qWarning("The error could not be sent to tracking: %s", qUtf8Printable(FailureText(std::current_exception())));
    }

    if (!form)
        return;
    try {
        if (ShowErrorFormHook)
            ShowErrorFormHook(*form);
        else
            form->exec();
    } catch (...) {
        qWarning("The error form failed: %s", qUtf8Printable(FailureText(std::current_exception())));
    }
}

void ReportCurrentException()
{
    // Before start-up is over there is no picture or window state to go
    // back to: memory that ran out there ends the run by its own road.
    if (!StartupFinished && IsAllocationFailure(std::current_exception()))
        EndForLackOfMemory();
    const std::type_info* type = abi::__cxa_current_exception_type();
    try {
        throw;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        ApplicationEventsException(&e, ExceptionClassName(e), QString::fromUtf8(e.what()),
                                   ThrowStackTrace(dynamic_cast<const void*>(&e), &typeid(e)));
    } catch (const char* text) {
        ApplicationEventsException(nullptr, QStringLiteral("const char*"), QString::fromUtf8(text),
                                   ThrowStackTrace(nullptr, type));
    } catch (const QString& text) {
        ApplicationEventsException(nullptr, QStringLiteral("QString"), text, ThrowStackTrace(&text, type));
    } catch (...) {
        ApplicationEventsException(nullptr, type ? DemangleName(type->name()) : QStringLiteral("unknown"), QString(),
                                   ThrowStackTrace(nullptr, type));
    }
}
