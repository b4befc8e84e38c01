#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class TErrorForm;

// Errors that no command handles reach the event loop and end here: the
// report is shown, the error goes to usage tracking, and the main window is
// put back into a safe state (no image holder, the picture at the selected
// history point, the arrow tool, no side panel).

// Puts the picture back to the selected history point; set by the undo
// history. Unset: the picture stays as the failed command left it.
extern std::function<void()> ReturnToHistoryPointHook;
// Presses the tool panel's arrow tool; set by the tool panel.
extern std::function<void()> SelectArrowToolHook;
// The captions of the stored history points, oldest first; set by the undo
// history while its store exists (the report says "nil" without it).
extern std::function<QStringList()> HistoryCaptionsHook;
// Shows the filled error form and returns when the user has closed it.
// Unset: the form is shown modally. Tests set it to read and close the form.
extern std::function<void(TErrorForm& form)> ShowErrorFormHook;

// The maker's support page opened by the report's support button; empty
// means no page, and the button is not shown.
extern QString SupportPageURL;

// The handler for an error that reached the event loop. e is null for an
// exception that is no std::exception. Never throws: whatever fails while
// the report is gathered or shown, the main window's recovery still runs.
// throwTrace is the stack where the error was raised; without it the report
// shows the stack of this call.
void ApplicationEventsException(const std::exception* e, const QString& className, const QString& message,
                                const std::optional<QStringList>& throwTrace = std::nullopt);

// The readable class name of an exception.
QString ExceptionClassName(const std::exception& e);

// Reports the exception being handled; call it only inside a catch block.
// A thread cancellation passes through untouched.
void ReportCurrentException();

// Runs one delivery of an event and turns any exception that escapes it into
// an error report, so the event loop goes on. Returns the delivery's result,
// or false when it failed. The report shows the stack where the exception
// was raised.
template <class Deliver>
bool DeliverReportingErrors(Deliver&& deliver)
{
    try {
        return deliver();
    } catch (...) {
        ReportCurrentException();
    }
    return false;
}

// A handler for a Qt connection that reports what it throws instead of
// letting it cross the Qt frame (its signal's arguments are ignored).
template <class Handler>
auto ReportingErrors(Handler handler)
{
    return [handler](auto&&...) {
        try {
            handler();
        } catch (...) {
            ReportCurrentException();
        }
    };
}
