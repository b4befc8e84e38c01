#include "platform/dialogs/ExecDialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

#include "platform/dialogs/Dialogs.h"
#include "platform/windows/NativeShowing.h"

namespace {

TModalShowHook& Hook()
{
    static TModalShowHook hook;
    return hook;
}

// How often the window is looked at while it is not yet (or no longer)
// seen on the screen.
constexpr int kWatchIntervalMs = 250;

// Tells when the window system takes a window's picture off the screen
// (the window manager unmaps it, or another client withdraws it).
class TLostSight : public QObject {
public:
    explicit TLostSight(std::function<void()> lost) : m_lost(std::move(lost)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !static_cast<QWindow*>(watched)->isExposed())
            m_lost();
        return false;
    }

private:
    std::function<void()> m_lost;
};

}  // namespace

int ExecShownDialog(QDialog& dialog, bool tellRefusal)
{
    QElapsedTimer outOfSight;
    int inSight = 0;  // looks in a row that found it on the screen
    bool remapped = false;
    bool ending = false;
    bool gaveUp = false;
    QTimer watch;
    watch.setInterval(kWatchIntervalMs);
    // Once seen on the screen the window is no longer looked at (a window
    // left open costs nothing while the user is away), until the window
    // system takes it off the screen.
    QPointer<QWindow> watchedWindow;
    TLostSight lostSight([&] {
        inSight = 0;
        if (!watch.isActive() && !gaveUp && !ending)
            watch.start();
    });
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (!dialog.isVisible() || gaveUp || ending)
            return;
        // A window that is back on the screen for a moment only (taken down
        // again at once) still counts as out of sight.
        if (NativeShowing(&dialog) != TNativeShowing::NotShown) {
            if (++inSight >= 2) {
                outOfSight.invalidate();
                remapped = false;
                if (QWindow* window = dialog.windowHandle()) {
                    if (watchedWindow != window) {
                        if (watchedWindow)
                            watchedWindow->removeEventFilter(&lostSight);
                        watchedWindow = window;
                        window->installEventFilter(&lostSight);
                    }
                    if (window->isExposed())
                        watch.stop();
                }
            }
            return;
        }
        inSight = 0;
        if (!outOfSight.isValid())
            outOfSight.start();
        if (!remapped && outOfSight.elapsed() >= kRemapAfterMs) {
            remapped = true;
            RemapNativeWindow(&dialog);
        } else if (outOfSight.elapsed() >= kGiveUpAfterMs) {
            // A window that asks before it ends (and so stays) is left to
            // the user; it is asked once.
            ending = true;
            dialog.done(QDialog::Rejected);
            if (dialog.isVisible())
                watch.stop();
            else
                gaveUp = true;
        }
    });
    watch.start();
    const QString title = dialog.windowTitle();
    const QPointer<QDialog> alive(&dialog);
    const int result = dialog.exec();
    watch.stop();
    if (watchedWindow)
        watchedWindow->removeEventFilter(&lostSight);
    if (gaveUp && tellRefusal) {
        const QString window = title.isEmpty() ? QStringLiteral("Окно") : QStringLiteral("Окно «%1»").arg(title);
        MessageBox(alive ? alive->parentWidget() : nullptr,
                   window + QStringLiteral(" не появилось на экране, и команда отменена. "
                                           "Попробуйте открыть его ещё раз."),
                   QString(), MB_OK | MB_ICONWARNING);
    }
    return gaveUp ? int(QDialog::Rejected) : result;
}

void SetModalShowHook(TModalShowHook hook) { Hook() = std::move(hook); }

bool HasModalShowHook() { return bool(Hook()); }

int ExecDialog(QDialog& dialog)
{
    if (!Hook())
        return ExecShownDialog(dialog);
    // The hook may install another for a window it opens in turn.
    const TModalShowHook hook = Hook();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    hook(dialog);
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}
