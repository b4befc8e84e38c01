/*
 * Draws the drop-down list of notices and handles clicks in it. The constructor builds the child
 * widgets and copies the colours and the list pointer from the button; ShowEx then fills the rows,
 * measures them, places the window, cuts its shape and shows it. The rows hold just accessible
 * texts: the delegate fetches the notice for a row from QovEventList while measuring and painting.
 * Row numbers, EventsIsActive and the list's indexes therefore have to stay in step while the
 * window is open.
 */
#include "online/notices/TFormEventsList.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>

#include "online/notices/QovEvents.h"
#include "online/notices/QovEventsButton.h"

namespace {

// One pixel at the left for the frame that paintEvent draws around the panel.
constexpr int kPanelLeft = 1;
// Eight pixels for the arrow and one for the frame's top line.
constexpr int kPanelTop = 9;
constexpr int kTitleHeight = 36;  // title row above the separator
// Includes the title row, so the empty label gets 200 - 36 = 164.
constexpr int kEmptyPanelHeight = 200;
// Room for the picture box: 8 above, 38 for the box and 8 below.
constexpr int kMinItemHeight = 54;

// Items drawn by hand: picture, one-line title, wrapped text, a line below.
class TEventItemDelegate : public QStyledItemDelegate {
public:
    explicit TEventItemDelegate(TFormEventsList* form) : QStyledItemDelegate(form), m_form(form) {}

    // Active notices are bold. sizeHint and paint both take the font from here, since bold text
    // wraps differently and a row measured with another font would cut its text. An index outside
    // EventsIsActive gives the plain font.
    QFont TextFont(int index) const
    {
        QFont f = m_form->ListBoxEvents->font();
        f.setBold(index >= 0 && index < m_form->EventsIsActive.size() && m_form->EventsIsActive[index]);
        return f;
    }

    // The corners are inclusive: in a row 472 wide the text runs from 64 to 463, which is 400
    // pixels, the same width that sizeHint wraps to. Change the margins in both places together.
    QRect TextRect(const QRect& item) const
    {
        return QRect(QPoint(item.left() + 64, item.top() + 26), QPoint(item.right() - 8, item.bottom() - 8));
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const TQovEvent* e = m_form->QovEventList ? m_form->QovEventList->Event(index.row()) : nullptr;
        // The list has no frame and no scroll bars: its width is the items'
        // (the viewport is laid out only once the list shows).
        const int width = m_form->ListBoxEvents->width();
        if (!e)
            return QSize(width, kMinItemHeight);
        const QFontMetrics fm(TextFont(index.row()));
        const int textWidth = std::max(1, width - 8 - 64);
        // The height of 100000 only leaves room for any number of lines. Three lines of 14 pixels
        // measure 42, so the row gets 26 + 42 + 8 = 76; one line gives 48 and is raised to 54.
        const QRect measured = fm.boundingRect(QRect(64, 26, textWidth, 100000), Qt::TextWordWrap, e->Text);
        return QSize(width, std::max(kMinItemHeight, measured.top() + measured.height() + 8));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TQovEvent* e = m_form->QovEventList ? m_form->QovEventList->Event(index.row()) : nullptr;
        const QRect r = option.rect;
        // The painter is shared by the rows, so the pen, font, hint and clip set here are undone
        // at the end.
        p->save();
        p->fillRect(r, m_form->ColorSubBg);
        if (e) {
            const QPixmap picture = m_form->PictureFor(index.row());
            if (!picture.isNull()) {
                // The box is 48 by 38. A picture of 96 by 38 comes out as 48 by 19, while a
                // smaller one keeps its size; both are centred in the box.
                const QRect box(QPoint(r.left() + 8, r.top() + 8), QPoint(r.left() + 56 - 1, r.top() + 46 - 1));
                // A picture larger than its box is shown reduced, whole.
                const QSize size = picture.size().boundedTo(box.size()) == picture.size()
                                       ? picture.size()
                                       : picture.size().scaled(box.size(), Qt::KeepAspectRatio);
                QRect target(QPoint(), size);
                target.moveCenter(box.center());
                p->setRenderHint(QPainter::SmoothPixmapTransform);
                p->drawPixmap(target, picture);
            }
            QFont titleFont = m_form->ListBoxEvents->font();
            titleFont.setBold(true);
            p->setFont(titleFont);
            p->setPen(m_form->ColorTitle);
            const QRect titleRect(QPoint(r.left() + 64, r.top() + 8), QPoint(r.right() - 8, r.top() + 22));
            // Line breaks become spaces so that the title is measured and shortened as the single
            // line it is drawn as.
            const QString title = QString(e->Title).replace(QLatin1Char('\n'), QLatin1Char(' '));
            p->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width()));
            p->setFont(TextFont(index.row()));
            p->setPen(m_form->ColorText);
            p->setClipRect(TextRect(r));
            p->drawText(TextRect(r), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, e->Text);
            // The line below lies under the text area, so it would vanish if the clip were still
            // on.
            p->setClipping(false);
        }
        p->setPen(m_form->ColorBorder);
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }

private:
    TFormEventsList* m_form;
};

}  // namespace

// The colours are copies, so a later change on the button does not reach an open window. The list
// is borrowed: the button owns it, and it has to live as long as this window uses it.
TFormEventsList::TFormEventsList(TQovEventsButton* button)
    : QWidget(button, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      ColorBg(button->ColorBg),
      ColorSubBg(button->ColorSubBg),
      ColorBorder(button->ColorBorder),
      ColorMainTitle(button->ColorMainTitle),
      ColorTitle(button->ColorTitle),
      ColorText(button->ColorText),
      SenderControl(button),
      QovEventList(button->EventList())
{
    setObjectName(QStringLiteral("FormEventsList"));
    // The window is shaped to the panel and its arrow (a mask, not a
    // transparent background: without a compositor the transparent corners
    // beside the arrow would show black).
    setAttribute(Qt::WA_DeleteOnClose);

    PanelEvents = new QWidget(this);
    PanelEvents->setObjectName(QStringLiteral("PanelEvents"));
    PanelEvents->setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kEmptyPanelHeight);

    LabelTitle = new QLabel(QStringLiteral("Уведомления"), PanelEvents);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = LabelTitle->font();
    titleFont.setBold(true);
    LabelTitle->setFont(titleFont);
    // Ends one pixel short of the title height; the separator takes that last pixel row, and the
    // list starts right under it.
    LabelTitle->setGeometry(12, 0, kPanelWidth - 24, kTitleHeight - 1);

    ShapeTopSeparator = new QFrame(PanelEvents);
    ShapeTopSeparator->setObjectName(QStringLiteral("ShapeTopSeparator"));
    ShapeTopSeparator->setGeometry(0, kTitleHeight - 1, kPanelWidth, 1);
    ShapeTopSeparator->setAutoFillBackground(true);

    LabelEmpty = new QLabel(QStringLiteral("Нет записей..."), PanelEvents);
    LabelEmpty->setObjectName(QStringLiteral("LabelEmpty"));
    LabelEmpty->setTextFormat(Qt::PlainText);
    LabelEmpty->setAlignment(Qt::AlignCenter);
    LabelEmpty->setAutoFillBackground(true);
    LabelEmpty->setGeometry(0, kTitleHeight, kPanelWidth, kEmptyPanelHeight - kTitleHeight);

    ListBoxEvents = new QListWidget(PanelEvents);
    ListBoxEvents->setObjectName(QStringLiteral("ListBoxEvents"));
    ListBoxEvents->setFrameShape(QFrame::NoFrame);
    // Nothing scrolls here, because ShowEx makes the list as tall as its rows together.
    ListBoxEvents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxEvents->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate paints no selection or focus, and clicks are still reported without them.
    ListBoxEvents->setSelectionMode(QAbstractItemView::NoSelection);
    ListBoxEvents->setFocusPolicy(Qt::NoFocus);
    ListBoxEvents->setMouseTracking(true);
    ListBoxEvents->viewport()->setCursor(Qt::PointingHandCursor);
    ListBoxEvents->setItemDelegate(new TEventItemDelegate(this));
    ListBoxEvents->setGeometry(0, kTitleHeight, kPanelWidth, 0);
    // The row number is passed on as the notice's index, which holds because ShowEx adds one row
    // per notice in list order.
    connect(ListBoxEvents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ListBoxEventsClick(ListBoxEvents->row(item)); });
}

QPixmap TFormEventsList::PictureFor(int index) const
{
    const TQovEvent* e = QovEventList ? QovEventList->Event(index) : nullptr;
    if (!e)
        return {};
    if (!e->PngImage.isNull())
        return QPixmap::fromImage(e->PngImage);
    // The type is a plain integer used as an array index, so a value outside the six pictures
    // gives no picture.
    if (e->EventType >= 0 && e->EventType < 6)
        return SenderControl->TypePictures[e->EventType];
    return {};
}

// The order matters: the rows must exist before they are measured, the size must be final before
// Place, and Place sets the arrow position that the mask needs.
void TFormEventsList::ShowEx()
{
    if (!QovEventList)
        return;
    // Sets both background roles and both text roles, since an item view fills itself with Base
    // and a label with Window.
    auto setColours = [](QWidget* w, const QColor& bg, const QColor& fg) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, bg);
        pal.setColor(QPalette::Base, bg);
        pal.setColor(QPalette::WindowText, fg);
        pal.setColor(QPalette::Text, fg);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    };
    setColours(PanelEvents, ColorBg, ColorMainTitle);
    setColours(ListBoxEvents, ColorSubBg, ColorText);
    setColours(ShapeTopSeparator, ColorBorder, ColorBorder);
    setColours(LabelTitle, ColorBg, ColorMainTitle);
    setColours(LabelEmpty, ColorSubBg, ColorBorder);

    const int count = QovEventList->GetCount();
    // Emptied together with the rows, so a second call does not leave flags of earlier rows
    // behind.
    EventsIsActive.clear();
    ListBoxEvents->clear();
    for (int i = 0; i < count; ++i) {
        const TQovEvent* e = QovEventList->Event(i);
        // Stored before the row is added, so the flag is there when the row's font is asked for.
        // It is a snapshot: marking the notices seen further down does not change which rows are
        // bold.
        EventsIsActive << e->IsActive();
        // The rows are painted: the bus says the notice's title, its text
        // as the description.
        auto* item = new QListWidgetItem(ListBoxEvents);
        // A screen reader needs some name for the row: the title, else the text, else a number
        // counted from 1, so an empty third notice is called with 3.
        QString name = e->Title.simplified();
        if (name.isEmpty())
            name = e->Text.simplified();
        if (name.isEmpty())
            name = QStringLiteral("Уведомление %1").arg(i + 1);
        item->setData(Qt::AccessibleTextRole, name);
        item->setData(Qt::AccessibleDescriptionRole, e->Text.simplified());
    }
    ListBoxEvents->setVisible(count > 0);
    LabelEmpty->setVisible(count == 0);

    int panelHeight = kEmptyPanelHeight;
    if (count > 0) {
        // The delegate wraps the text to the list's width, so the width has to be right before the
        // row heights are asked for.
        ListBoxEvents->resize(kPanelWidth, 1);
        int listHeight = 0;
        for (int i = 0; i < count; ++i)
            listHeight += ListBoxEvents->sizeHintForRow(i);
        ListBoxEvents->setGeometry(0, kTitleHeight, kPanelWidth, listHeight);
        // Two pixels less than the content, so the panel cuts off the last row's own line and the
        // window's frame closes the list. Rows of 54 and 76 give 36 + 130 - 2 = 164.
        panelHeight = kTitleHeight + listHeight - 2;
    }
    PanelEvents->resize(kPanelWidth, panelHeight);
    // One pixel of frame on each side makes the width 474; a panel of 164 makes the height 9 + 164
    // + 2 = 175.
    resize(kPanelWidth + 2, kPanelTop + panelHeight + 2);
    Place();
    // The panel with its frame, and the arrow over it.
    const QRect frame = PanelEvents->geometry().adjusted(-1, -1, 1, 1);
    const int x = DstPoint.x();
    QPolygon arrow;
    // Slightly wider than the arrow drawn in paintEvent, which reaches 8 to each side, so that the
    // mask does not cut its outline.
    arrow << QPoint(x - 9, frame.top() + 1) << QPoint(x, frame.top() - 8) << QPoint(x + 10, frame.top() + 1);
    setMask(QRegion(frame) + QRegion(arrow));

    for (int i = 0; i < count; ++i)
        QovEventList->Event(i)->UserIsSee = true;
    show();
    PanelEvents->update();
    // The seen marks have just changed, so the button is asked to draw itself again.
    SenderControl->update();
}

void TFormEventsList::Place()
{
    // The middle of the button's lower edge on the screen; the arrow's tip has to stay on this
    // point.
    const QPoint tip = SenderControl->mapToGlobal(QPoint(SenderControl->width() / 2, SenderControl->height()));
    int left = tip.x() - SenderControl->width() / 2;
    DstPoint = QPoint(tip.x() - left, 0);
    // Kept inside the button's monitor, then inside its work area, the arrow
    // still pointing at the button.
    if (const QScreen* screen = SenderControl->screen()) {
        // Moving the window left by some amount moves the arrow right by the same amount. Example:
        // a button 40 wide at 1500 has its middle at 1520; on an area of 1920 the limit is 1916,
        // the window would end at 1974, so it moves 58 left to 1442 and the arrow goes from 20 to
        // 78, still at 1520.
        for (const QRect& area : {screen->geometry(), screen->availableGeometry()}) {
            const int limit = area.left() + area.width() - 4;
            if (left + width() > limit) {
                const int shift = left + width() - limit;
                left -= shift;
                DstPoint.rx() += shift;
            }
        }
    }
    move(left, tip.y());
}

void TFormEventsList::ListBoxEventsClick(int index)
{
    TQovEvent* e = QovEventList ? QovEventList->Event(index) : nullptr;
    if (!e)
        return;
    e->UserIsClicked = true;
    // Worked out before the link is opened, so the notice is not touched again after that call.
    const bool pageOfTheSite = e->IsInternalEvent && e->EventURL.isEmpty();
    OpenEventLink(e->EventURL, this);
    SenderControl->update();
    // Closing comes before the message, so the popup is not left open under it; the message takes
    // the main window as its parent. WA_DeleteOnClose deletes the object later, from the event
    // loop, so parentWidget can still be asked.
    close();
    // The program's own tips lead to its site, which may not be set.
    if (pageOfTheSite)
        ShowNoSiteAddress(parentWidget() ? parentWidget()->window() : nullptr);
}

void TFormEventsList::mousePressEvent(QMouseEvent* event)
{
    // The empty label, or anything outside the list, closes the window.
    QWidget::mousePressEvent(event);
    close();
}

void TFormEventsList::paintEvent(QPaintEvent*)
{
    // The frame lies one pixel outside the panel, which covers the middle of this shape with its
    // own background.
    const QRect panel = PanelEvents->geometry().adjusted(-1, -1, 0, 0);
    const int left = panel.left(), top = panel.top(), right = panel.right() + 1, bottom = panel.bottom() + 1;
    const int x = DstPoint.x();
    QPainterPath outline;
    outline.moveTo(left, top);
    // The top line is interrupted for the arrow, so frame and arrow are one outline without a line
    // between them. With the tip at 78 the gap runs from 70 to 86.
    outline.lineTo(x - 8, top);
    outline.lineTo(x, top - 8);
    outline.lineTo(x + 8, top);
    outline.lineTo(right, top);
    outline.lineTo(right, bottom);
    outline.lineTo(left, bottom);
    outline.closeSubpath();
    QPainter p(this);
    p.setPen(ColorBorder);
    p.setBrush(ColorBg);
    // The half pixel puts the one-pixel line on pixel centres.
    p.drawPath(outline.translated(0.5, 0.5));
}
