#include "platform/widgets/TWrappedCheckBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

TWrappedCheckBox::TWrappedCheckBox(const QString& text, QWidget* parent)
    : QWidget(parent), m_box(new QCheckBox(this)), m_caption(new QLabel(text, this))
{
    m_box->setAccessibleName(text);
    m_caption->setWordWrap(true);
    m_caption->setBuddy(m_box);
    m_caption->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addWidget(m_caption, 1);
}

bool TWrappedCheckBox::eventFilter(QObject* watched, QEvent* event)
{
    // Like a check box's own text: a left click on the caption toggles it.
    if (watched == m_caption && event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && m_box->isEnabled() && m_caption->rect().contains(me->position().toPoint())) {
            m_box->setFocus(Qt::MouseFocusReason);
            m_box->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
