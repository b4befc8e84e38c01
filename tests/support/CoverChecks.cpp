// Checks of controls a user cannot reach or read although they are shown:
// one control lying over another, a control cut by the edge of its window or
// of a parent, and a button whose caption is only an arrow glyph.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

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

}  // namespace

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
        if (!w->isVisible() || w->window() != root->window() || !IsControl(w) || w->width() <= 0 || w->height() <= 0)
            continue;
        const QRect whole(w->mapToGlobal(QPoint(0, 0)), w->size());
        const QRect seen = ReachableRect(w);
        // A control out of sight altogether is another matter (a page, a
        // scrolled part); one pixel lost to a neighbour's frame is no cut.
        if (seen.isEmpty() || (whole.width() - seen.width() < 2 && whole.height() - seen.height() < 2))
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
