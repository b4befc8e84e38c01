#include "support/HelperWaitWatch.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/dialogs/TWaitForm.h"
#include "support/HelperStandIns.h"
#include "support/WindowDriver.h"

namespace qvtest {

THelperWaitSeen WatchHelperWait(const std::function<void()>& work, bool pressCancel)
{
    THelperWaitSeen seen;
    // The window's own timer, counted while the notice is up.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QElapsedTimer sinceStart, sinceCancel;
    SetWaitNoticeHook([&](QWidget& notice, bool up) {
        auto* wait = qobject_cast<TWaitForm*>(&notice);
        if (!up || !wait || ++seen.notices > 1)
            return;
        seen.noticeAfterMs = sinceStart.elapsed();
        seen.cancelShown = wait->ButtonCancel->isVisible();
        const int before = ticks;
        seen.ticked = QTest::qWaitFor([&] { return ticks >= before + 5; }, 10000);
        // A stand-in helper starts through a script, which on a busy machine
        // may not yet have become the helper as the notice comes up.
        QTest::qWaitFor(
            [&] {
                seen.waitedFor = HelperChildren();
                return !seen.waitedFor.empty();
            },
            10000);
        if (pressCancel) {
            sinceCancel.start();
            Click(wait->ButtonCancel);
        }
    });
    sinceStart.start();
    work();
    seen.endedAfterCancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    SetWaitNoticeHook({});
    timer.stop();
    return seen;
}

}  // namespace qvtest
