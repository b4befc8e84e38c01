/*
 * Pairs a check box that has no text of its own with a word-wrapping label, which gives the box
 * its accessible name and turns left clicks on itself into clicks on the box.
 */
#include "platform/widgets/TWrappedCheckBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>

TWrappedCaption::TWrappedCaption(const QString& text, QAbstractButton* box, QWidget* parent)
    : QLabel(text, parent), m_box(box)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setBuddy(box);
    box->setAccessibleName(text);
}

void TWrappedCaption::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A press on the caption that is dragged off before release leaves the box unchanged.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_box->isEnabled()) {
        m_box->setFocus(Qt::MouseFocusReason);
        m_box->click();
    }
}

// The caption's constructor uses m_box, so the class must declare m_box before m_caption.
TWrappedCheckBox::TWrappedCheckBox(const QString& text, QWidget* parent)
    : QWidget(parent), m_box(new QCheckBox(this)), m_caption(new TWrappedCaption(text, m_box, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Keeps the box level with the first line when the caption wraps.
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addWidget(m_caption, 1);
}
