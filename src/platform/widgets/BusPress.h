#pragma once

// A press over the accessibility bus is answered at once, and what it does
// runs after the answer. A command that opens a modal window runs the
// window's event loop until the window closes; run within the press, it
// would hold the screen reader's answer all that time, and the bus gives up
// waiting long before (the reader hangs meanwhile). What a press does must
// never rely on running before the press returns.

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace qv {

// Runs `press` once the current event is done, unless `context` is gone by
// then.
template <typename F>
void PressAfterAnswer(const QObject* context, F&& press)
{
    if (context)
        QMetaObject::invokeMethod(const_cast<QObject*>(context), std::forward<F>(press), Qt::QueuedConnection);
}

}  // namespace qv
