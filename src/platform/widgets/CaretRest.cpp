/*
 * An event filter and a single-shot timer work on the application's cursor flash time: listed
 * input events restore the desktop's value and restart the countdown, and its timeout sets 0,
 * which stops the blinking. The filter sees events only once the caller installs it.
 */
#include "platform/widgets/CaretRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

namespace {

// As long as a desktop lets a caret blink after the last key press.
constexpr int kBlinkAfterInputMs = 10000;

class TCaretRest : public QObject {
public:
    explicit TCaretRest(QObject* parent) : QObject(parent), m_flashMs(DesktopFlashMs())
    {
        m_rest.setSingleShot(true);
        m_rest.setInterval(kBlinkAfterInputMs);
        connect(&m_rest, &QTimer::timeout, this, [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
        m_rest.start();
    }

    // Without this a caret at rest would stay still after the watch is gone.
    ~TCaretRest() override { QGuiApplication::styleHints()->setCursorFlashTime(m_flashMs); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
            if (QGuiApplication::styleHints()->cursorFlashTime() != m_flashMs)
                QGuiApplication::styleHints()->setCursorFlashTime(m_flashMs);
            // Restarting a running timer counts the full 10 seconds from the latest input.
            m_rest.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The desktop's own blink, as it was before any watch held the caret.
    static int DesktopFlashMs()
    {
        // Read once per process: a second watch made while the first holds the time at 0 would
        // otherwise take 0 for the desktop's value.
        static const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        return flash;
    }

    const int m_flashMs;
    QTimer m_rest;
};

}  // namespace

QObject* NewCaretRest(QObject* parent) { return new TCaretRest(parent); }
