#pragma once

// A press over the accessibility bus is answered at once, and what it does
// runs after the answer. A command that opens a modal window runs the
// window's event loop until the window closes; run within the press, it
// would hold the screen reader's answer all that time, and the bus gives up
// waiting long before (the reader hangs meanwhile). What a press does must
// never rely on running before the press returns.
//
// A press reaches a control however its window stands, where a click
// cannot: while a modal window is open, a press on a control of a window it
// holds back is refused, as the click is, both when it comes and when it
// would run (a press queued behind one that opened a modal window).

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

class QWidget;

namespace qv {

// The window a control, a menu item or a tool-bar action acts in (a menu
// stands for the window it opened from); nullptr when it has none.
QWidget* WindowActedIn(const QObject* control);

// Whether a modal window that is open holds back the window `control` acts
// in, so that a click there would not reach it.
bool HeldBackByModalWindow(const QObject* control);

// Runs `press` once the current event is done, unless `context` is gone by
// then or a modal window holds its window back.
template <typename F>
void PressAfterAnswer(const QObject* context, F&& press)
{
    if (!context || HeldBackByModalWindow(context))
        return;
    QPointer<const QObject> guard(context);
    QMetaObject::invokeMethod(
        const_cast<QObject*>(context),
        [guard, press = std::decay_t<F>(std::forward<F>(press))]() mutable {
            if (guard && !HeldBackByModalWindow(guard))
                press();
        },
        Qt::QueuedConnection);
}

}  // namespace qv
