#include "platform/widgets/TScrollColumn.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLayout>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>

#include <algorithm>
#include <utility>

TScrollPart::TScrollPart(QWidget* content, QWidget* parent, Qt::Orientation scrolls)
    : QScrollArea(parent), m_scrolls(scrolls)
{
    const bool vertical = scrolls == Qt::Vertical;
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content);
    // The part shows the window's own background, as the panel it stands
    // for did: taking the contents in turns their fill on, and it goes off
    // again after (a panel with rounded corners would stand on a square of
    // the palette's colour).
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    // The part grows by the scroll bar's room when the bar shows, so the
    // contents never lose room to it.
    connect(vertical ? verticalScrollBar() : horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { updateGeometry(); });
}

int TScrollPart::ScrollBarRoom() const
{
    const bool vertical = m_scrolls == Qt::Vertical;
    const QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    if (bar->maximum() <= 0)
        return 0;
    return std::max(vertical ? bar->sizeHint().width() : bar->sizeHint().height(),
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

bool TScrollPart::eventFilter(QObject* watched, QEvent* event)
{
    // Contents that change what they need (a group shown or hidden) change
    // what the part asks of the window.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

TScrollColumn::TScrollColumn(QWidget* content, QWidget* parent) : TScrollPart(content, parent, Qt::Vertical) {}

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

TScrollRow::TScrollRow(QWidget* content, QWidget* parent) : TScrollPart(content, parent, Qt::Horizontal) {}

QSize TScrollRow::sizeHint() const
{
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const QSize inner = content->sizeHint().expandedTo(content->minimumSizeHint());
    return QSize(inner.width(), inner.height() + ScrollBarRoom());
}

QSize TScrollRow::minimumSizeHint() const
{
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::minimumSizeHint();
    // As narrow as a few words and as low as a few lines, with the bar
    // under them: the rest scrolls, either way, so a window too low for the
    // contents as well (a netbook at a larger font) fits too.
    const int letters = 12 * fontMetrics().averageCharWidth();
    const int lines = 4 * fontMetrics().height();
    const int bar = std::max(horizontalScrollBar()->sizeHint().height(),
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    return QSize(std::min(content->minimumSizeHint().width(), letters),
                 std::min(content->minimumSizeHint().height(), lines) + bar);
}

namespace {

// Puts the layout item at `index` of `layout` into a scroll column in the
// same place. Only items of box and grid layouts are moved.
bool WrapItem(QLayout* layout, int index, QWidget* window, Qt::Orientation scrolls = Qt::Vertical)
{
    QLayoutItem* item = layout->itemAt(index);
    if (!item || (!item->widget() && !item->layout()))
        return false;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    auto* grid = qobject_cast<QGridLayout*>(layout);
    if (!box && !grid)
        return false;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    if (grid)
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    const int stretch = box ? box->stretch(index) : 0;
    const Qt::Alignment alignment = item->alignment();
    QWidget* content = item->widget();
    QLayout* inner = item->layout();
    layout->takeAt(index);
    if (content) {
        delete item;
    } else {
        // A nested layout goes on a widget of its own, its widgets with it.
        content = new QWidget(window);
        content->setLayout(inner);
    }
    QWidget* host = layout->parentWidget() ? layout->parentWidget() : window;
    QScrollArea* scroll = nullptr;
    if (scrolls == Qt::Vertical) {
        scroll = new TScrollColumn(content, host);
        // The column takes the room the part had; it gives up height first.
        scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        scroll = new TScrollRow(content, host);
        scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    if (box)
        box->insertWidget(index, scroll, std::max(stretch, 1), alignment);
    else
        grid->addWidget(scroll, row, column, rowSpan, columnSpan, alignment);
    scroll->show();
    return true;
}

// A size's extent along `d`: its height for the vertical direction.
int Along(const QSize& size, Qt::Orientation d) { return d == Qt::Vertical ? size.height() : size.width(); }

// The indexes of `layout`'s items by their least extent along `d`, the
// largest first, with that extent; empty items and those `skip` names left out.
QList<std::pair<int, int>> ByLeastExtent(QLayout* layout, Qt::Orientation d, bool (*skip)(QWidget*))
{
    QList<std::pair<int, int>> order;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item || item->isEmpty())
            continue;
        if (QWidget* w = item->widget(); w && skip(w))
            continue;
        order.append({Along(item->minimumSize(), d), i});
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return order;
}

// Of pages shown one at a time, the one that needs the most along `d`.
QWidget* LargestPage(QStackedLayout* pages, Qt::Orientation d)
{
    QWidget* largest = nullptr;
    for (int p = 0; p < pages->count(); ++p)
        if (QWidget* page = pages->widget(p);
            page && (!largest || Along(page->minimumSizeHint(), d) > Along(largest->minimumSizeHint(), d)))
            largest = page;
    return largest;
}

// Within `layout`, the item whose least height is largest and that can be
// made to scroll, with the layout holding it: going into nested layouts
// where a vertical part is their largest.
bool WrapTallest(QLayout* layout, QWidget* window, int depth)
{
    if (!layout || depth > 6)
        return false;
    // A part that scrolls already is left as it is.
    const auto scrolls = [](QWidget* w) { return qobject_cast<QAbstractScrollArea*>(w) != nullptr; };
    for (const auto& [least, index] : ByLeastExtent(layout, Qt::Vertical, scrolls)) {
        QLayoutItem* item = layout->itemAt(index);
        // A nested layout beside others (a column of a row) is searched
        // first: its own largest part scrolls, its buttons stay.
        if (QLayout* inner = item->layout(); inner && WrapTallest(inner, window, depth + 1))
            return true;
        QWidget* w = item->widget();
        // Pages shown one at a time (a wizard, a window's modes): the tallest
        // page sets the height, and its own largest part scrolls, so the
        // buttons on each page stay.
        if (auto* pages = w ? qobject_cast<QStackedLayout*>(w->layout()) : nullptr) {
            if (QWidget* tallest = LargestPage(pages, Qt::Vertical);
                tallest && WrapTallest(tallest->layout(), window, depth + 1))
                return true;
        }
        // A widget with a layout of its own beside others in a row (a
        // panel, a column) likewise; in a column it scrolls whole.
        const auto* box = qobject_cast<QBoxLayout*>(layout);
        const bool row = box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft);
        if (w && w->layout() && row && !qobject_cast<QAbstractScrollArea*>(w) &&
            WrapTallest(w->layout(), window, depth + 1))
            return true;
        if (least > 6 * QFontMetrics(window->font()).height() && WrapItem(layout, index, window))
            return true;
    }
    return false;
}

// Within `layout`, the item whose least width is largest and that can be
// made to scroll from side to side: going into nested layouts and panels
// first, so a row of buttons beside a wide part keeps its place.
bool WrapWidest(QLayout* layout, QWidget* window, int depth)
{
    if (!layout || depth > 6)
        return false;
    const auto scrollsSideways = [](QWidget* w) { return dynamic_cast<TScrollRow*>(w) != nullptr; };
    const int letters = 12 * QFontMetrics(window->font()).averageCharWidth();
    for (const auto& [least, index] : ByLeastExtent(layout, Qt::Horizontal, scrollsSideways)) {
        if (least <= letters)
            break;
        QLayoutItem* item = layout->itemAt(index);
        if (QLayout* inner = item->layout(); inner && WrapWidest(inner, window, depth + 1))
            return true;
        QWidget* w = item->widget();
        if (auto* pages = w ? qobject_cast<QStackedLayout*>(w->layout()) : nullptr) {
            if (QWidget* widest = LargestPage(pages, Qt::Horizontal);
                widest && WrapWidest(widest->layout(), window, depth + 1))
                return true;
        }
        if (w && w->layout() && !qobject_cast<QAbstractScrollArea*>(w) && WrapWidest(w->layout(), window, depth + 1))
            return true;
        if (WrapItem(layout, index, window, Qt::Horizontal))
            return true;
    }
    return false;
}

}  // namespace

namespace {

// Puts the part of the window's layout that needs the most room along
// `direction` into a scrolling part, again until the layout fits in `room`
// or nothing more can scroll.
bool ScrollToFit(QWidget* window, int room, Qt::Orientation direction)
{
    QLayout* layout = window ? window->layout() : nullptr;
    if (!layout)
        return true;
    const auto fits = [&] {
        const QSize least = layout->totalMinimumSize();
        return (direction == Qt::Horizontal ? least.width() : least.height()) <= room;
    };
    for (int round = 0; round < 8; ++round) {
        layout->invalidate();
        layout->activate();
        if (fits())
            return true;
        if (!(direction == Qt::Horizontal ? WrapWidest(layout, window, 0) : WrapTallest(layout, window, 0)))
            return false;
    }
    layout->activate();
    return fits();
}

}  // namespace

bool ScrollToFitWidth(QWidget* window, int width) { return ScrollToFit(window, width, Qt::Horizontal); }

bool ScrollToFitHeight(QWidget* window, int height) { return ScrollToFit(window, height, Qt::Vertical); }
