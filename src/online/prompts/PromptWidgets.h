#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "online/prompts/PromptSettings.h"

// A text that acts on a left click (links and check-box captions of the
// prompt windows).
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && OnClick && rect().contains(event->position().toPoint()))
            OnClick();
        QLabel::mouseReleaseEvent(event);
    }
};

// Moves a borderless window while the left button is held on one of the
// widgets it watches.
class TWindowDragger : public QObject {
public:
    explicit TWindowDragger(QWidget* window) : QObject(window), m_window(window) {}
    void Watch(QWidget* widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_grab = me->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
                DragWindowTo(m_window, static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), m_grab);
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    bool m_dragging = false;
    QPoint m_grab;
};

// A picture of the prompt windows, drawn by the data generator into
// Resources/Online; an empty picture when it is missing.
QPixmap OnlinePromptPicture(const QString& name);
// Its path, fit for a style sheet's url("...").
QString OnlinePromptPicturePath(const QString& name);
