/*
 * Wraps Qt's event delivery in DeliverReportingErrors, whose result notify returns.
 */
#include "shell/errors/TQovApplication.h"

#include "shell/errors/ApplicationErrors.h"

bool TQovApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverReportingErrors([&] { return QApplication::notify(receiver, event); });
}
