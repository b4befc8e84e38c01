// Checks of controls a user cannot reach or read although they are shown:
// one control lying over another, a control cut by the edge of its window or
// of a parent, a button whose caption is only an arrow glyph, and a window
// that can be resized though nothing in it grows.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "corrections/levels/BitmapCanvas.h"
#include "corrections/vignette/FitImage.h"
#include "document/view/TFull.h"
#include "support/WindowChecks.h"

namespace qvtest {

namespace {

// A control the user clicks, types into or drags; the parts of a compound
// control (a spin box's edit, a tab bar's scroll arrows) and scroll bars,
// which lie over their own area by design, are not counted apart.
bool IsControl(const QWidget* w)
{
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    if (!qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QAbstractSlider*>(w) &&
        !qobject_cast<const QAbstractSpinBox*>(w) && !qobject_cast<const QComboBox*>(w) &&
        !qobject_cast<const QLineEdit*>(w))
        return false;
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QScrollBar*>(p))
            return false;
    return true;
}

// A list, table or tree the user picks from: cut by a parent, its items at
// the cut edge are out of reach, as its scroll bar is.
bool IsItemList(const QWidget* w)
{
    if (!qobject_cast<const QAbstractItemView*>(w))
        return false;
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p))
            return false;
    return true;
}

// The part of `w` on the screen its parents leave in sight, in global
// coordinates.
QRect SeenRect(const QWidget* w)
{
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p->isWindow() || r.isEmpty())
            break;
    }
    return r;
}

QString Describe(const QWidget* w)
{
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        s += QStringLiteral(" '") + b->text() + QLatin1Char('\'');
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        s += QStringLiteral(" #") + w->objectName();
    return s;
}

// Arrows stand for no action of their own: a caption of arrows alone is a
// caption the control lost.
bool IsArrowGlyph(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x2190 && u <= 0x21FF) || (u >= 0x27F0 && u <= 0x27FF) || (u >= 0x2900 && u <= 0x297F) ||
           (u >= 0x2B00 && u <= 0x2BFF);
}

// The program's own controls that show no more when larger.
const char* const kOwnControls[] = {"TImageButton", "TWrappedCheckBox", "TZoomBar", "TColorSwatch",
                                    "TColorSelector", "TVQShape"};

// Does `w` show more when it is given more room? Lists, views, text areas
// and scroll areas show more of their contents, an edit more of its text,
// a picture more of itself; a caption, a button, a box of choices, a slider
// or a bare panel only takes up the room (`widthOnly`: only more width
// counts, an edit's height shows nothing more).
bool ShowsMoreWhenLarger(const QWidget* w, bool* widthOnly)
{
    *widthOnly = false;
    // The parts of a compound control grow with it.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QScrollBar*>(p))
            return false;
    if (qobject_cast<const QAbstractScrollArea*>(w))
        return true;
    if (qobject_cast<const QLineEdit*>(w)) {
        *widthOnly = true;
        return true;
    }
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->pixmap().isNull() || label->movie();
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QTabBar*>(w) || qobject_cast<const QProgressBar*>(w))
        return false;
    // A widget of the program's own that paints itself (a picture view, a
    // preview, a canvas; it may lay a notice over itself) counts, but for its
    // own buttons, boxes and figures; one that lays others out is a panel,
    // and Qt's own frames, group boxes, pages and splitters only hold others.
    if (dynamic_cast<const TFitImage*>(w) || dynamic_cast<const TImage32*>(w) || dynamic_cast<const TBitmapCanvas*>(w))
        return true;
    if (QString::fromLatin1(w->metaObject()->className()).startsWith(QLatin1Char('Q')) || w->layout())
        return false;
    for (const char* control : kOwnControls)
        if (w->inherits(control))
            return false;
    return true;
}

}  // namespace

// The part of `w` (in global coordinates) that its window and parents leave
// in sight, where nothing can scroll it into sight: a scroll area's content
// is seen in the directions the area scrolls, and what lies outside the area
// counts as the area's own affair.
QRect ReachableRect(const QWidget* w)
{
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QWidget* child = w;
    for (const QWidget* p = w->parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
        const QRect parent(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p) {
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
                r.setLeft(std::max(r.left(), parent.left()));
                r.setRight(std::min(r.right(), parent.right()));
            }
            if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
                r.setTop(std::max(r.top(), parent.top()));
                r.setBottom(std::min(r.bottom(), parent.bottom()));
            }
            break;
        }
        r &= parent;
        if (r.isEmpty())
            break;
    }
    return r;
}

QList<TWindowFinding> CheckResizableGrows(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    if (!root || !root->isWindow() || !root->isVisible() || qobject_cast<QMainWindow*>(root) ||
        (root->windowFlags() & Qt::FramelessWindowHint) ||
        (root->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return out;
    const Qt::WindowType type = root->windowType();
    if (type != Qt::Dialog && type != Qt::Window && type != Qt::Tool)
        return out;
    if (root->minimumSize() == root->maximumSize())
        return out;
    // Larger, within what the window allows and the screen holds.
    const QSize size = root->size();
    const QRect screen = root->screen() ? root->screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    const QSize frame = root->frameGeometry().size() - size;
    const QSize larger = (size + QSize(120, 120))
                             .boundedTo(root->maximumSize())
                             .boundedTo(screen.size() - frame)
                             .expandedTo(size);
    if (larger == size)
        return out;  // as large as it may be: nothing to learn
    // A window that places its children itself, without a layout, is not
    // judged: only a real resize would show what it does.
    QLayout* layout = root->layout();
    if (!layout)
        return out;
    QHash<QWidget*, QSize> before;
    QHash<QWidget*, bool> widthOnly;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        bool onlyWidth = false;
        if (w->isVisible() && w->window() == root && ShowsMoreWhenLarger(w, &onlyWidth)) {
            before.insert(w, w->size());
            widthOnly.insert(w, onlyWidth);
        }
    }
    // A stack of pages lays out only the page it shows: one that grows holds
    // room for a page of another step that grows (a wizard's preview).
    QHash<QStackedWidget*, QSize> stacks;
    for (QStackedWidget* stack : root->findChildren<QStackedWidget*>())
        if (stack->isVisible() && stack->window() == root)
            stacks.insert(stack, stack->size());
    // The window's layout is given the larger rectangle; the window itself
    // keeps its size and place, so the window manager never hears of it (a
    // real resize and its undoing raced with the window manager's own
    // moves on a loaded machine). Nested layouts follow at once: a shown
    // widget whose size changes is told so synchronously.
    layout->setGeometry(QRect(QPoint(0, 0), larger));
    QString grown;
    for (auto it = before.cbegin(); it != before.cend() && grown.isEmpty(); ++it) {
        QWidget* w = it.key();
        if (!root->isAncestorOf(w) || !w->isVisible())
            continue;
        if (w->width() > it.value().width() || (!widthOnly.value(w) && w->height() > it.value().height()))
            grown = Describe(w);
    }
    for (auto it = stacks.cbegin(); it != stacks.cend() && grown.isEmpty(); ++it) {
        QStackedWidget* stack = it.key();
        const QSize was = it.value();
        if (!root->isAncestorOf(stack) || (stack->width() <= was.width() && stack->height() <= was.height()))
            continue;
        for (int i = 0; i < stack->count() && grown.isEmpty(); ++i) {
            QWidget* page = stack->widget(i);
            if (page == stack->currentWidget())
                continue;
            QList<QWidget*> onPage = page->findChildren<QWidget*>();
            onPage.prepend(page);
            for (QWidget* w : onPage) {
                bool onlyWidth = false;
                if ((w == page || w->isVisibleTo(page)) && ShowsMoreWhenLarger(w, &onlyWidth)) {
                    grown = Describe(w) + QStringLiteral(" on another page");
                    break;
                }
            }
        }
    }
    // The children back where the window's own size puts them.
    layout->setGeometry(root->rect());
    if (grown.isEmpty())
        out.append({c.window, kind::GrowsNothing, QString::fromLatin1(root->metaObject()->className()),
                    QStringLiteral("%1x%2 made %3x%4, no list, view, edit or picture larger")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(larger.width())
                        .arg(larger.height())});
    return out;
}

QList<TWindowFinding> CheckCoveredControls(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    QList<const QWidget*> controls;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    for (const QWidget* w : all)
        if (w->isVisible() && w->window() == root->window() && IsControl(w) && !SeenRect(w).isEmpty())
            controls.append(w);
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect both = SeenRect(a) & SeenRect(b);
            // A shared edge pixel is no cover.
            if (both.width() < 2 || both.height() < 2)
                continue;
            out.append({c.window, kind::Covered, Describe(a) + QStringLiteral(" and ") + Describe(b),
                        QStringLiteral("%1 x %2 px at %3,%4")
                            .arg(both.width())
                            .arg(both.height())
                            .arg(both.x() - root->mapToGlobal(QPoint(0, 0)).x())
                            .arg(both.y() - root->mapToGlobal(QPoint(0, 0)).y())});
        }
    return out;
}

QList<TWindowFinding> CheckCutControls(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    const QPoint origin = root->mapToGlobal(QPoint(0, 0));
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != root->window() || !(IsControl(w) || IsItemList(w)) || w->width() <= 0 ||
            w->height() <= 0)
            continue;
        const QRect whole(w->mapToGlobal(QPoint(0, 0)), w->size());
        const QRect seen = ReachableRect(w);
        // A control out of sight altogether is another matter (a page, a
        // scrolled part); one pixel lost to a neighbour's frame is no cut,
        // nor is a list's edge narrower than half a line (its rows scroll
        // into its part in sight, each readable there).
        const int slack = IsItemList(w) ? std::max(2, w->fontMetrics().height() / 2) : 2;
        if (seen.isEmpty() || (whole.width() - seen.width() < slack && whole.height() - seen.height() < slack))
            continue;
        // Which edge cuts it: the window's own, or a parent's.
        const QWidget* by = root->window();
        for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (!QRect(p->mapToGlobal(QPoint(0, 0)), p->size()).contains(whole)) {
                by = p;
                break;
            }
        out.append({c.window, kind::CutByEdge, Describe(w),
                    QStringLiteral("%1x%2 at %3,%4, %5x%6 in sight inside %7")
                        .arg(whole.width())
                        .arg(whole.height())
                        .arg(whole.x() - origin.x())
                        .arg(whole.y() - origin.y())
                        .arg(seen.width())
                        .arg(seen.height())
                        .arg(by == root->window() ? QStringLiteral("the window") : Describe(by))});
    }
    return out;
}

QList<TWindowFinding> CheckGlyphCaptions(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->window() != root->window())
            continue;
        if (auto* tool = qobject_cast<const QToolButton*>(b); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            continue;  // the caption is not drawn
        const QString text = b->text().trimmed();
        if (text.isEmpty())
            continue;
        bool arrows = true;
        for (const QChar ch : text)
            arrows = arrows && (IsArrowGlyph(ch) || ch.isSpace());
        if (arrows)
            out.append({c.window, kind::GlyphCaption, Describe(b),
                        b->toolTip().isEmpty() ? QString() : QStringLiteral("stands for '%1'").arg(b->toolTip())});
    }
    return out;
}

}  // namespace qvtest
