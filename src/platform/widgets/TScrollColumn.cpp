#include "platform/widgets/TScrollColumn.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

TScrollColumn::TScrollColumn(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column shows the window's own background, as the panel it stands
    // for did.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
    content->installEventFilter(this);
    // The column grows by the scroll bar's width when the bar shows, so the
    // contents never lose width to it.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
}

int TScrollColumn::ScrollBarRoom() const
{
    const QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() <= 0)
        return 0;
    return std::max(bar->sizeHint().width(), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

QSize TScrollColumn::sizeHint() const
{
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const QSize inner = content->sizeHint().expandedTo(content->minimumSizeHint());
    return QSize(inner.width() + ScrollBarRoom(), inner.height());
}

QSize TScrollColumn::minimumSizeHint() const
{
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::minimumSizeHint();
    // As wide as the contents need; as low as a few lines, the rest scrolls.
    const int lines = 4 * fontMetrics().height();
    return QSize(content->minimumSizeHint().width() + ScrollBarRoom(),
                 std::min(content->minimumSizeHint().height(), lines));
}

bool TScrollColumn::eventFilter(QObject* watched, QEvent* event)
{
    // Contents that change what they need (a group shown or hidden) change
    // what the column asks of the window.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
