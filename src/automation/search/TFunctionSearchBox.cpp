/*
 * Turns text typed into a line edit into a list of matching functions and macros, and runs the row
 * the user picks. A text change goes through EditSearchChange() to a short timer, whose handler
 * asks the manager for matches and refills the list. Keys, clicks, wheel turns and window moves
 * arrive through one application-wide event filter. The host supplies callbacks that say where the
 * list opens, whether work is in progress and how to run a row. m_listWanted records whether the
 * list should be open, apart from whether it has rows to show; closing it through
 * SetVisiblePanelSeachResult() is what reports the search.
 */
#include "automation/search/TFunctionSearchBox.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "automation/SearchFunctionManager.h"
#include "automation/search/SearchRowIcons.h"
#include "online/tracking/TTrackingAPI.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"

namespace {

// Data the delegate and CarryOutSelectedRow() read back from a row. An IdRole of 0 marks the
// "nothing found" row, which is painted differently and cannot be run.
enum Role { IdRole = Qt::UserRole, MacrosRole, NameRole, PhraseRole };

const QColor kSelected(51, 153, 255);
const QColor kHot(209, 223, 255);
const QColor kPhrase(128, 128, 128);

// Paints one result row: the name at 10 pt, the matched phrase at 8 pt with
// the letters of the query in bold, the selected and hot colours.
class TSearchRowDelegate : public QStyledItemDelegate {
public:
    explicit TSearchRowDelegate(TFunctionSearchBox* box) : QStyledItemDelegate(box), m_box(box) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // ResizePanelSearchResult() multiplies the same kRowHeight by the row count, so the two
        // must agree or rows would be cut off.
        return QSize(100, TFunctionSearchBox::kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        // Rows are lined up with the line edit above or below them. With the edit 4 pixels in and
        // a row starting at 0, the icon is at 8 and the text at 28, which leaves a 4 pixel gap
        // after a 16 pixel icon.
        const int editLeft = m_box->EditSearch->geometry().left();
        const int x0 = r.left() + editLeft + 4;
        p->save();
        p->fillRect(r, Qt::white);
        const int id = index.data(IdRole).toInt();
        QFont font = option.font;
        // The "nothing found" row has its own mark and its text only: no phrase, no highlight and
        // no focus frame.
        if (id == 0) {
            font.setPointSize(10);
            p->setFont(font);
            p->setPen(Qt::black);
            const QPixmap& mark = SearchMark(2);
            if (!mark.isNull())
                p->drawPixmap(x0, r.top() + (r.height() - mark.height()) / 2, mark);
            p->drawText(QRect(x0 + 20, r.top(), r.width() - x0 - 20, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        index.data(NameRole).toString());
            p->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = index.row() == m_box->HotRow();
        // Selection wins over hover when both apply. The strip to the left of the edit stays
        // white.
        if (selected || hot)
            p->fillRect(QRect(r.left() + editLeft, r.top(), r.width() - editLeft, r.height()),
                        selected ? kSelected : kHot);
        const int y = r.top() + 6;
        // The function's own picture (a macro's icon, a tool's picture, the
        // function icon) or the default mark.
        if (m_box->Manager())
            if (const QPixmap icon = SearchRowIcon(*m_box->Manager(), id); !icon.isNull())
                p->drawPixmap(x0, y, icon);
        if (const QPixmap& mark = SearchMark(1); !mark.isNull())
            p->drawPixmap(r.right() - 20, y, mark);

        const int textX = r.left() + editLeft + 24;
        font.setPointSize(10);
        font.setBold(false);
        p->setFont(font);
        p->setPen(selected ? Qt::white : Qt::black);
        QFontMetrics nameMetrics(font);
        // drawText() with a point takes the baseline, so the ascent is added to put the top of the
        // text 4 pixels below the top of the row. The phrase baseline further down is found the
        // same way.
        p->drawText(textX, r.top() + 4 + nameMetrics.ascent(), index.data(NameRole).toString());

        // The phrase in runs: the letters of a query word bold.
        const QString phrase = index.data(PhraseRole).toString();
        // One flag per character of the phrase. Characters beyond the end of the mask count as not
        // matched, so a shorter mask does no harm.
        const std::vector<bool> mask = GetMatchMask(phrase, m_box->EditSearch->text());
        QFont regular = option.font;
        regular.setPointSize(8);
        QFont bold = regular;
        bold.setBold(true);
        p->setPen(selected ? Qt::white : kPhrase);
        int x = textX;
        const int baseline = r.top() + 21 + QFontMetrics(regular).ascent();
        // Each pass draws the longest stretch with one state. With flags 1,1,0,0,0 the first run
        // is characters 0 to 1 in bold, the second 2 to 4 in regular. The inner loop always takes
        // at least the character at i, so the outer loop moves on. A bold run gets one extra pixel
        // to keep it off the next.
        for (int i = 0; i < phrase.size();) {
            const bool on = size_t(i) < mask.size() && mask[size_t(i)];
            int j = i;
            while (j < phrase.size() && (size_t(j) < mask.size() && mask[size_t(j)]) == on)
                ++j;
            const QString run = phrase.mid(i, j - i);
            p->setFont(on ? bold : regular);
            p->drawText(x, baseline, run);
            x += QFontMetrics(on ? bold : regular).horizontalAdvance(run) + (on ? 1 : 0);
            i = j;
        }
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            // drawRect() covers one pixel more than the rectangle's width and height. The upright
            // edges therefore fall just outside the row, and the dotted lines lie on its first and
            // last pixel rows.
            p->drawRect(r.adjusted(-1, 0, 0, -1));
        }
        p->restore();
    }

private:
    TFunctionSearchBox* m_box;
};

}  // namespace

// The box is a child of the panel it fills, so it is destroyed with that panel, and
// MainSearchBox() can find it there.
TFunctionSearchBox::TFunctionSearchBox(THost host, QWidget* panelSearch, TSearchFunctionManager* manager,
                                       TCallbacks callbacks)
    : QObject(panelSearch), PanelSearch(panelSearch), m_host(host), m_manager(manager),
      m_callbacks(std::move(callbacks))
{
    auto* layout = new QHBoxLayout(PanelSearch);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    EditSearch = new QLineEdit(PanelSearch);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    EditSearch->setPlaceholderText(CAPTION_FUNCTION_SEARCH);
    EditSearch->setAccessibleName(CAPTION_FUNCTION_SEARCH);
    layout->addWidget(EditSearch, 1);
    // Only the main window gets the catalogue button; AttachMainFormSearch() connects its click.
    if (m_host == MainWindowHost) {
        BtnSearchCatalog = new QToolButton(PanelSearch);
        BtnSearchCatalog->setObjectName(QStringLiteral("BtnSearchCatalog"));
        BtnSearchCatalog->setToolTip(QStringLiteral("Открыть каталог функций"));
        BtnSearchCatalog->setText(QStringLiteral("…"));
        layout->addWidget(BtnSearchCatalog);
    }

    // A sibling of the search panel, not its child: it can reach beyond the panel's edges, and
    // both geometries share one coordinate system. The price is that SetParentPanel() has to move
    // both and the destructor has to delete the list itself.
    PanelSearchResult = new QFrame(PanelSearch->parentWidget());
    PanelSearchResult->setObjectName(QStringLiteral("PanelSearchResult"));
    PanelSearchResult->setFrameShape(QFrame::Box);
    auto* resultLayout = new QHBoxLayout(PanelSearchResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    ListBoxSearchRes = new QListWidget(PanelSearchResult);
    ListBoxSearchRes->setObjectName(QStringLiteral("ListBoxSearchRes"));
    ListBoxSearchRes->setFrameShape(QFrame::NoFrame);
    ListBoxSearchRes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxSearchRes->setUniformItemSizes(true);
    ListBoxSearchRes->setItemDelegate(new TSearchRowDelegate(this));
    // Without tracking, move events come only while a button is held, and the hover colour would
    // not follow the mouse.
    ListBoxSearchRes->setMouseTracking(true);
    ListBoxSearchRes->viewport()->setMouseTracking(true);
    resultLayout->addWidget(ListBoxSearchRes);
    PanelSearchResult->hide();
    m_result = PanelSearchResult;

    // EditSearchChange() restarts this timer at each change, so a quick run of keystrokes leads to
    // one search 100 ms after the last.
    TimerSearchFunction.setSingleShot(true);
    TimerSearchFunction.setInterval(100);
    connect(&TimerSearchFunction, &QTimer::timeout, this, [this] { TimerSearchFunctionTimer(); });

    // Lower case is forced as the user types; the caret stays where it was.
    connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString lower = text.toLower();
        // setText() emits textChanged again, and that nested call does the search work with the
        // lowered text. The return keeps the outer call from doing it a second time.
        if (lower != text) {
            const int caret = EditSearch->cursorPosition();
            EditSearch->setText(lower);
            EditSearch->setCursorPosition(caret);
            return;
        }
        EditSearchChange();
    });
    // One application filter sees the keys of the box and the list, the
    // clicks outside them and the window's own moves.
    qApp->installEventFilter(this);
}

TFunctionSearchBox::~TFunctionSearchBox()
{
    qApp->removeEventFilter(this);
    delete m_result.data();  // a sibling of the box, unless its parent went first
}

void TFunctionSearchBox::Detach()
{
    // The window is being taken apart: what the callbacks and the search
    // manager read may be gone already, so the list is hidden without the
    // search event that a user closing it would send.
    qApp->removeEventFilter(this);
    // A pending search would otherwise fire into a window that is being destroyed.
    TimerSearchFunction.stop();
    // Each use of a callback or of the manager tests it first, so late paints and events find
    // nothing to call.
    m_callbacks = {};
    m_manager = nullptr;
    m_listWanted = false;
    PanelSearchResult->hide();
    m_hotRow = -1;
}

bool TFunctionSearchBox::QueryLongEnough(const QString& text) const
{
    // A query needs two characters. The main window also takes the single sign U+00A9 (©), for
    // which SetVisiblePanelSeachResult() sends no search event because its own limit is two.
    return text.size() >= 2 || (m_host == MainWindowHost && text == QString(QChar(0x00A9)));
}

// isHidden() tells whether the list itself was hidden, whatever the state of its parents;
// isVisible() would also turn false when a parent is hidden.
bool TFunctionSearchBox::ResultsVisible() const { return !PanelSearchResult->isHidden(); }

void TFunctionSearchBox::EditSearchChange()
{
    const bool longEnough = QueryLongEnough(EditSearch->text());
    // Rows of the previous query may show again until the timer refills them. An empty list stays
    // hidden until then.
    SetVisiblePanelSeachResult(PanelSearch->isVisible() && longEnough);
    // Shortening the query does not stop a running timer. It may still refill the list, but
    // ResizePanelSearchResult() then returns early because the list is no longer wanted.
    if (longEnough) {
        TimerSearchFunction.stop();
        TimerSearchFunction.start();
    }
}

void TFunctionSearchBox::TimerSearchFunctionTimer()
{
    TimerSearchFunction.stop();
    if (!m_manager)
        return;
    const QString query = EditSearch->text().toLower();
    // The query and the picture state are read when the timer fires, so they are current even if
    // they changed during the wait. Without a PictureEmpty callback a picture is taken to be open.
    m_manager->StartSearch(query, m_callbacks.PictureEmpty ? m_callbacks.PictureEmpty() : false);
    ListBoxSearchRes->clear();
    // The old hover index would point at an unrelated row of the new list. clear() drops the
    // current row as well, so the first arrow key starts afresh.
    m_hotRow = -1;
    for (const TSearchResult& res : m_manager->MassResSearch) {
        const TSearchFunction* f = m_manager->GetFunctionByID(res.FunctionID);
        // A result whose function the manager does not find is left out, so the list can be
        // shorter than MassResSearch.
        if (!f)
            continue;
        const QString phrase = f->GetValueByNumber(res.ValueIndex);
        auto* item = new QListWidgetItem(f->Name + QStringLiteral("___") + phrase, ListBoxSearchRes);
        item->setData(IdRole, f->id);
        item->setData(MacrosRole, f->IsMacros);
        item->setData(NameRole, f->Name);
        item->setData(PhraseRole, phrase);
        // Said as it reads: the function, and the words it was found by
        // where they are other than its name.
        const bool same = phrase.isEmpty() || phrase.compare(f->Name, Qt::CaseInsensitive) == 0;
        item->setData(Qt::AccessibleTextRole, same ? f->Name : f->Name + QStringLiteral(" — ") + phrase);
    }
    if (ListBoxSearchRes->count() == 0) {
        auto* item = new QListWidgetItem(CAPTION_NOT_FOUND_FUNCTIONS, ListBoxSearchRes);
        item->setData(IdRole, 0);
        item->setData(NameRole, CAPTION_NOT_FOUND_FUNCTIONS);
        // Enabled but not selectable, so the row is never highlighted. The id of 0 is what stops
        // CarryOutSelectedRow() from running it.
        item->setFlags(Qt::ItemIsEnabled);
        ListBoxSearchRes->viewport()->setCursor(Qt::ArrowCursor);
    } else {
        ListBoxSearchRes->viewport()->setCursor(Qt::PointingHandCursor);
    }
    ResizePanelSearchResult();
}

void TFunctionSearchBox::ResizePanelSearchResult()
{
    // Called by the host on each layout change and after each search, so it must not open a list
    // that has been closed.
    if (!m_listWanted)
        return;
    const int rows = std::min(int(ListBoxSearchRes->count()), kMaxRows);
    // m_listWanted stays true here, so the next search that gives rows opens the list again.
    if (rows == 0) {
        PanelSearchResult->hide();
        return;
    }
    PanelSearchResult->show();
    const int height = rows * kRowHeight + 2 * PanelSearchResult->frameWidth();
    const QRect box = PanelSearch->geometry();
    // QRect::bottom() is the last row inside, hence the +1: a box with top 40 and height 32 ends
    // at 71, and the list starts at 72. Otherwise the list is placed its full height above the
    // box; that is also the choice without a callback.
    const bool below = m_callbacks.ListBelow ? m_callbacks.ListBelow() : false;
    PanelSearchResult->setGeometry(box.left(), below ? box.bottom() + 1 : box.top() - height, box.width(), height);
    PanelSearchResult->raise();
}

void TFunctionSearchBox::SetVisiblePanelSeachResult(bool valueVisible)
{
    // Read before hiding, so that closing a list already closed reports nothing. Repeated calls
    // with false are therefore harmless.
    const bool wasVisible = ResultsVisible();
    m_listWanted = valueVisible;
    if (valueVisible) {
        ResizePanelSearchResult();
        return;
    }
    PanelSearchResult->hide();
    m_hotRow = -1;
    // Cutting the query below two characters closes the list without an event, as the text has
    // already changed by then.
    if (wasVisible && EditSearch->text().size() >= 2)
        SendSearchEvent();
}

void TFunctionSearchBox::SendSearchEvent()
{
    const QString place = m_callbacks.EventPlace ? m_callbacks.EventPlace() : QString();
    const QString found = SearchCallSuccess ? QStringLiteral("Найдено") : QStringLiteral("НеНайдено");
    // A chosen row reports its name, any other close the number of matches. Closing a list of four
    // without choosing sends "НеНайдено" and 4.
    const QString detail =
        SearchCallSuccess ? SearchFunctionName : QString::number(m_manager ? m_manager->MassResSearch.size() : 0);
    TrackingAPI().SendEvent(QStringLiteral("Поиск"), place, EditSearch->text(), found, detail);
}

void TFunctionSearchBox::SelectRow(int row)
{
    // indexAt() gives row -1 where there is no item; such a call leaves the current row as it is.
    if (row < 0 || row >= ListBoxSearchRes->count())
        return;
    ListBoxSearchRes->setCurrentRow(row);
}

void TFunctionSearchBox::CarryOutSelectedRow()
{
    QListWidgetItem* item = ListBoxSearchRes->currentItem();
    const int id = item ? item->data(IdRole).toInt() : -1;
    // Stops when nothing is current (-1), on the "nothing found" row (0), after Detach(), and for
    // a function the manager no longer finds.
    if (id <= 0 || !m_manager || !m_manager->GetFunctionByID(id))
        return;
    const TSearchFunction* f = m_manager->GetFunctionByID(id);
    const bool isMacros = f->IsMacros;
    // Must be set before the list is closed below, because closing sends the event that reads both
    // fields.
    SearchCallSuccess = true;
    SearchFunctionName = f->Name;
    // Clears the two fields on leaving, even if the callback throws. Otherwise the next close
    // without a choice would be reported as a success.
    struct Reset {
        TFunctionSearchBox* box;
        ~Reset()
        {
            box->SearchCallSuccess = false;
            box->SearchFunctionName.clear();
        }
    } reset{this};
    // Closing comes before running: the event goes out first, with the query still in the edit,
    // and the main window's callback then switches tracking off and may clear the edit.
    SetVisiblePanelSeachResult(false);
    if (m_callbacks.RunRow)
        m_callbacks.RunRow(id, isMacros);
}

void TFunctionSearchBox::SetParentPanel(QWidget* parent)
{
    // Closed before the move, so that EventPlace still sees the old parent and reports the right
    // place.
    SetVisiblePanelSeachResult(false);
    // setParent() leaves a widget hidden, so the caller has to show the panel again, as the main
    // window's placement code does.
    PanelSearch->setParent(parent);
    PanelSearchResult->setParent(parent);
    PanelSearchResult->hide();
}

// Climbs the parent chain, so the list's viewport and scroll bar count as inside. A null object
// gives false.
bool TFunctionSearchBox::Inside(QObject* object) const
{
    for (QObject* o = object; o; o = o->parent())
        if (o == PanelSearch || o == PanelSearchResult)
            return true;
    return false;
}

// Handles a key pressed in the line edit. True swallows the key; false lets the edit, and after it
// the window, handle it.
bool TFunctionSearchBox::EditKeyPress(QKeyEvent* e)
{
    // While a long process runs, every key is swallowed and the focus goes to the picture, so no
    // function can be started from here.
    if (m_host == MainWindowHost && m_callbacks.LongProcess && m_callbacks.LongProcess()) {
        if (m_callbacks.FocusPicture)
            m_callbacks.FocusPicture();
        return true;
    }
    const int key = e->key();
    if (key == Qt::Key_Escape) {
        // The catalogue closes only its list on Esc; the main window keeps it.
        if (m_host == CatalogueHost && ResultsVisible()) {
            SetVisiblePanelSeachResult(false);
            return true;
        }
        // The main window swallows Esc. In the catalogue with the list already closed it passes on
        // to the window.
        return m_host == MainWindowHost;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // With the list closed, Up and Down try to reopen it and Enter is swallowed without effect.
    if (!ResultsVisible()) {
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            EditSearchChange();
        return true;
    }
    const int count = ListBoxSearchRes->count();
    const int current = ListBoxSearchRes->currentRow();
    // The edge rows are looked up by position, so a scrolled list starts at a row in view, not at
    // its first or last. Enter does nothing until a row is current.
    if (current < 0) {
        // Nothing selected: Up starts at the bottom edge, Down at the top.
        if (key == Qt::Key_Up)
            SelectRow(ListBoxSearchRes->indexAt(QPoint(2, ListBoxSearchRes->viewport()->height() - 2)).row());
        else if (key == Qt::Key_Down)
            SelectRow(ListBoxSearchRes->indexAt(QPoint(2, 2)).row());
        return true;
    }
    // Up and Down wrap round: in a list of five, Up from row 0 goes to 4 and Down from 4 goes to
    // 0.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        CarryOutSelectedRow();
    else if (key == Qt::Key_Up)
        SelectRow(current == 0 ? count - 1 : current - 1);
    else
        SelectRow(current == count - 1 ? 0 : current + 1);
    return true;
}

// Handles keys while the list has the focus, which a wheel turn gives it. All of them are
// consumed, and apart from Enter each hands the focus back to the edit.
bool TFunctionSearchBox::ListKeyPress(QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int count = ListBoxSearchRes->count();
        const int current = ListBoxSearchRes->currentRow();
        // With no current row, Up takes the last row of the whole list and Down the first,
        // whatever is scrolled into view.
        if (key == Qt::Key_Up)
            SelectRow(current <= 0 ? count - 1 : current - 1);
        else
            SelectRow(current < 0 || current == count - 1 ? 0 : current + 1);
        EditSearch->setFocus();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CarryOutSelectedRow();
        return true;
    }
    // Any other key goes back to the box: letters, digits and the blank are
    // typed into it, Backspace deletes there, everything else is swallowed.
    EditSearch->setFocus();
    if (key == Qt::Key_Backspace) {
        EditSearch->backspace();
        return true;
    }
    const QString text = e->text();
    if (text.size() == 1) {
        // The last range runs by character code from 'A' (65) to 'я' (1103). insert() changes the
        // text, so capitals are lowered and the search restarts just as for direct typing.
        const ushort c = text.at(0).unicode();
        if (c == ' ' || (c >= '0' && c <= '9') || (c >= 65 && c <= 1103))
            EditSearch->insert(text);
    }
    return true;
}

// Sees the events of every object in the application's main thread, so each case must check
// watched before acting. Returning true stops delivery; the base call at the end returns false and
// lets the event go on.
bool TFunctionSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == EditSearch)
            return EditKeyPress(static_cast<QKeyEvent*>(event));
        if (watched == ListBoxSearchRes)
            return ListKeyPress(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::MouseButtonPress:
        // A click in the edit brings back a closed list if the query is still long enough.
        if (watched == EditSearch && !ResultsVisible())
            EditSearchChange();
        break;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (watched == ListBoxSearchRes->viewport()) {
            // The row runs on release, and true keeps that release from the list view. Other
            // buttons pass through and leave the list open.
            if (me->button() == Qt::LeftButton) {
                SelectRow(ListBoxSearchRes->indexAt(me->position().toPoint()).row());
                CarryOutSelectedRow();
                return true;
            }
            break;
        }
        // A release anywhere outside the box and its list closes the list.
        if (ResultsVisible() && watched->isWidgetType() && !Inside(watched))
            SetVisiblePanelSeachResult(false);
        break;
    }
    case QEvent::MouseMove:
        if (watched == ListBoxSearchRes->viewport()) {
            const int row = ListBoxSearchRes->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
            // Repaints only when the row under the mouse changes. Below the last item the row is
            // -1, which clears the hover colour.
            if (row != m_hotRow) {
                m_hotRow = row;
                ListBoxSearchRes->viewport()->update();
            }
        }
        break;
    case QEvent::Wheel:
        if (ResultsVisible() && watched->isWidgetType() && Inside(watched)) {
            // The event still goes on and scrolls the list. Having the focus and a current row
            // lets the arrow keys carry on from there through ListKeyPress().
            ListBoxSearchRes->setFocus();
            if (ListBoxSearchRes->currentRow() < 0)
                SelectRow(0);
        }
        break;
    case QEvent::WindowDeactivate:
    case QEvent::Move:
        // The window going to the background or moving takes the list with it.
        if (watched == PanelSearch->window() && ResultsVisible())
            SetVisiblePanelSeachResult(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
