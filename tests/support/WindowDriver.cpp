#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QListView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>
#include <vector>

#include "shell/mainform/TMainForm.h"
#include "platform/windows/XConnection.h"
#include <memory>
#include <cstdio>
#include <cstring>

namespace qvtest {

namespace {

bool IsTransient(const QWidget* w)
{
    return qobject_cast<const QMenu*>(w) || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup ||
           w->inherits("QComboBoxPrivateContainer") || w->inherits("QTipLabel");
}

// Where a user presses a control: a check box or radio button on its mark
// and caption (the row the layout gives it may be wider, and a press in the
// empty part past the caption does nothing), anything else in its middle.
QPoint UserPoint(QWidget* widget)
{
    const bool check = qobject_cast<QCheckBox*>(widget);
    if (check || qobject_cast<QRadioButton*>(widget)) {
        auto* b = static_cast<QAbstractButton*>(widget);
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        return b->style()
            ->subElementRect(check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &opt, b)
            .center();
    }
    return widget->rect().center();
}

// With the first menu of the chain open, goes down the chain with the
// pointer (each item opening the next menu) and clicks the last item. The
// menu brings its items up to date as it opens: the item's state counts once
// the user sees it.
void ClickThroughMenus(const std::vector<std::pair<QMenu*, QAction*>>& chain, QAction* action, const QString& name)
{
    for (size_t i = 0; i < chain.size(); ++i) {
        QMenu* menu = chain[i].first;
        QAction* item = chain[i].second;
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000)) << "submenu did not open";
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        if (i + 1 < chain.size()) {
            menu->setActiveAction(item);
            QMenu* sub = chain[i + 1].first;
            if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, 1000))
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            continue;
        }
        if (!action->isEnabled()) {
            chain.front().first->close();
            FAIL() << "menu item " << name.toStdString() << " is disabled";
        }
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    }
}

}  // namespace

void Settle(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QTest::qWait(ms);
}

bool WaitShown(QWidget* window, int timeoutMs)
{
    if (!window)
        return false;
    QWidget* top = window->window();
    if (!QTest::qWaitFor([top] { return top->isVisible() && top->windowHandle() && top->windowHandle()->isExposed(); },
                         timeoutMs))
        return false;
    // A layout request still queued means the sizes on screen are not final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The first expose of a new window is followed by the window manager's
    // configure (frame, final size) and a paint; let both arrive.
    QSize last = top->size();
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(20);
        if (top->size() == last)
            break;
        last = top->size();
    }
    QCoreApplication::processEvents();
    return true;
}

namespace {

QString Named(const QWidget* w)
{
    if (!w)
        return QStringLiteral("none");
    return QStringLiteral("%1 '%2' '%3'").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->windowTitle());
}

uint32_t WindowProperty(xcb_connection_t* c, uint32_t window, const char* name)
{
    const auto atom = std::unique_ptr<xcb_intern_atom_reply_t, qv::TFreeXReply>(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    if (!atom)
        return 0;
    const auto reply = std::unique_ptr<xcb_get_property_reply_t, qv::TFreeXReply>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

// Says why a window could not be made active: what the toolkit and the X
// server each hold as active and focused.
void SayWhyNotActive(QWidget* top)
{
    QString x = QStringLiteral("no X connection");
    if (xcb_connection_t* c = qv::XConnection()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const auto focus = std::unique_ptr<xcb_get_input_focus_reply_t, qv::TFreeXReply>(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const uint32_t wm = WindowProperty(c, screen->root, "_NET_SUPPORTING_WM_CHECK");
        const auto mine = std::unique_ptr<xcb_get_window_attributes_reply_t, qv::TFreeXReply>(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, uint32_t(top->winId())), nullptr));
        const auto theirs = std::unique_ptr<xcb_get_window_attributes_reply_t, qv::TFreeXReply>(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, wm), nullptr));
        std::fprintf(stderr, "on %s: the window's map state %d, the window manager's check window %s\n",
                     qgetenv("DISPLAY").constData(), mine ? int(mine->map_state) : -1, theirs ? "is there" : "is gone");
        x = QStringLiteral("X focus 0x%1, _NET_ACTIVE_WINDOW 0x%2, window manager check 0x%3, window 0x%4 WM_STATE %5 "
                           "user time %6")
                .arg(focus ? focus->focus : 0, 0, 16)
                .arg(WindowProperty(c, screen->root, "_NET_ACTIVE_WINDOW"), 0, 16)
                .arg(wm, 0, 16)
                .arg(quint64(top->winId()), 0, 16)
                .arg(WindowProperty(c, uint32_t(top->winId()), "WM_STATE"))
                .arg(WindowProperty(c, uint32_t(top->winId()), "_NET_WM_USER_TIME"));
    }
    std::fprintf(stderr, "%s never became active: visible %d, exposed %d; active %s, modal %s, popup %s, focus window %s; %s\n",
                 qPrintable(Named(top)), int(top->isVisible()),
                 int(top->windowHandle() && top->windowHandle()->isExposed()), qPrintable(Named(QApplication::activeWindow())),
                 qPrintable(Named(QApplication::activeModalWidget())), qPrintable(Named(QApplication::activePopupWidget())),
                 QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->title()) : "none",
                 qPrintable(x));
}

}  // namespace

bool Activate(QWidget* window, int timeoutMs)
{
    if (!window)
        return false;
    QWidget* top = window->window();
    // The window manager may still be giving the focus to a window mapped a
    // moment ago when the first request arrives: ask again until it holds.
    QElapsedTimer waited;
    waited.start();
    while (!top->isActiveWindow()) {
        if (waited.elapsed() > timeoutMs) {
            SayWhyNotActive(top);
            return false;
        }
        top->activateWindow();
        // (Not qWaitForWindowActive: it counts a window active while the keys
        // are in a dialog of its, even one that has hidden, and then returns
        // at once without letting the program run.)
        (void)QTest::qWaitFor([top] { return top->isActiveWindow(); }, 200);
    }
    return true;
}

QAction* FindCommand(TMainForm& form, const QString& name)
{
    if (QAction* a = form.Command(name))
        return a;
    return form.findChild<QAction*>(name);
}

void ClickMenuItem(TMainForm& form, const QString& name)
{
    QAction* action = FindCommand(form, name);
    ASSERT_NE(action, nullptr) << "no menu item " << name.toStdString();

    // The chain of menus from the menu bar down to the item.
    std::vector<std::pair<QMenu*, QAction*>> chain;  // menu, and the action inside it to open or click
    QAction* step = action;
    for (int guard = 0; guard < 8; ++guard) {
        QMenu* owner = nullptr;
        for (QObject* o : step->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) {
                owner = m;
                break;
            }
        if (!owner)
            break;
        chain.insert(chain.begin(), {owner, step});
        step = owner->menuAction();
    }
    QMenuBar* bar = form.menuBar();
    if (chain.empty() || !bar || !bar->actions().contains(chain.front().first->menuAction()) ||
        !action->isVisible()) {
        // A tool-bar button or an item kept out of sight: reach it as its
        // shortcut or button would.
        ASSERT_TRUE(action->isEnabled()) << "menu item " << name.toStdString() << " is disabled";
        action->trigger();
        return;
    }
    QMenu* top = chain.front().first;
    form.activateWindow();
    Click(bar, bar->actionGeometry(top->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([top] { return top->isVisible(); }, 3000)) << "menu did not open";
    ClickThroughMenus(chain, action, name);
}

void ClickMenuAction(QAction* action)
{
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << "menu item " << action->text().toStdString() << " is disabled";
    std::vector<std::pair<QMenu*, QAction*>> chain;
    QAction* step = action;
    QMenuBar* bar = nullptr;
    for (int guard = 0; guard < 8 && !bar; ++guard) {
        QMenu* owner = nullptr;
        for (QObject* o : step->associatedObjects()) {
            if (auto* m = qobject_cast<QMenu*>(o))
                owner = m;
            else if (auto* b = qobject_cast<QMenuBar*>(o))
                bar = b;
        }
        if (bar || !owner)
            break;
        chain.insert(chain.begin(), {owner, step});
        step = owner->menuAction();
    }
    const bool popup = !bar && !chain.empty() && chain.front().first->isVisible();
    if ((!bar && !popup) || chain.empty() || !action->isVisible()) {
        action->trigger();
        return;
    }
    QMenu* top = chain.front().first;
    if (bar) {
        Activate(bar->window());
        Click(bar, bar->actionGeometry(top->menuAction()).center());
    }
    ASSERT_TRUE(QTest::qWaitFor([top] { return top->isVisible(); }, 3000)) << "menu did not open";
    ClickThroughMenus(chain, action, action->text());
}

void ContextClick(QWidget* widget, QPoint pos)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseMove(widget, pos);
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, pos);
    // On X11 the request follows the press.
    QContextMenuEvent request(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &request);
    QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, pos);
}

void Click(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    ASSERT_NE(widget, nullptr);
    if (pos == QPoint(-1, -1))
        pos = UserPoint(widget);
    QTest::mouseMove(widget, pos);
    QTest::mouseClick(widget, button, modifiers, pos);
}

void ClickRow(QAbstractItemView* list, int row)
{
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(row >= 0 && row < list->model()->rowCount()) << "no row " << row;
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    list->scrollTo(index);
    // A row wider than the view (a long name in a tree) is clicked on its
    // part in sight.
    const QRect rect = list->visualRect(index);
    const QRect seen = rect.intersected(list->viewport()->rect());
    Click(list->viewport(), (seen.isEmpty() ? rect : seen).center());
}

void ClickLink(QLabel* label)
{
    ASSERT_NE(label, nullptr);
    for (int y = 1; y < label->height(); y += 2)
        for (int x = 1; x < label->width(); x += 2) {
            const QPoint at(x, y);
            QMouseEvent move(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(label, &move);
            if (label->cursor().shape() == Qt::PointingHandCursor) {
                Click(label, at);
                return;
            }
        }
    FAIL() << "no link in the label " << label->text().toStdString();
}

void ChooseItem(QComboBox* box, int index)
{
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(index >= 0 && index < box->count()) << "no item " << index;
    ASSERT_TRUE(box->isEnabled()) << "the box is disabled";
    ASSERT_TRUE(WaitShown(box)) << "the window of the box is not shown";
    QAbstractItemView* list = box->view();
    Click(box);
    QWidget* popup = list->window();
    ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 3000)) << "the list did not open";
    // The list ignores a release that comes within a double click's time of
    // the click that opened it; a user whose click did not take clicks again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (popup->isVisible())
                ClickRow(list, index);
            return !popup->isVisible();
        },
        3000))
        << "the list did not close";
}

void TypeKeys(QWidget* control, const QString& text, bool replace)
{
    ASSERT_NE(control, nullptr);
    QWidget* window = control->window();
    window->activateWindow();
    // Focus moves (Tab, a click elsewhere) end the typing only in the
    // active window: on a loaded machine the window manager may take
    // seconds to make it so.
    (void)QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000);
    // A click gives the focus as a user's would; spin boxes take it on
    // their line edit.
    QWidget* target = control;
    if (QLineEdit* edit = control->findChild<QLineEdit*>())
        target = edit;
    target->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // The keys go where the X server sends them, to the focus widget: a spin
    // box or combo box handles them before its inner edit does.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == control || control->isAncestorOf(focus)))
        target = focus;
    if (replace) {
        // Ctrl+A as the X server sends it: the key carries the control
        // character, not the letter.
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
    }
    // Letters outside ASCII (the Russian interface's own words) come from
    // the X server with the character as text and its upper case as the key
    // code; QTest's own key clicks know ASCII only.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(target, c.toLatin1());
            continue;
        }
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, target, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, key, QString(c), Qt::NoModifier);
    }
}

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != widget->window())
        target = widget;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void Drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int steps)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseMove(widget, from);
    QTest::mousePress(widget, button, modifiers, from);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        // QTest::mouseMove carries no buttons; send the move a drag makes.
        QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, button, modifiers);
        QApplication::sendEvent(widget, &move);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(widget, button, modifiers, to);
}

QImage GrabScreen(QWidget* widget)
{
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return screen->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height()).toImage();
}

bool AllBlack(const QImage& picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0xFFFFFFu) != 0)
                return false;
    }
    return true;
}

QImage WaitScreen(QWidget* widget, const std::function<bool(const QImage&)>& shows, int timeoutMs)
{
    QImage last;
    if (!widget)
        return last;
    QElapsedTimer waited;
    waited.start();
    while (true) {
        QCoreApplication::processEvents();
        last = GrabScreen(widget);
        if (shows(last) || waited.elapsed() > timeoutMs)
            return last;
        QTest::qWait(20);
    }
}

QImage WaitPainted(QWidget* widget, int timeoutMs)
{
    return WaitScreen(widget, [](const QImage& shot) { return !shot.isNull() && !AllBlack(shot); }, timeoutMs);
}

QImage WaitScreenStill(QWidget* widget, int timeoutMs)
{
    QImage previous;
    return WaitScreen(
        widget,
        [&previous](const QImage& shot) {
            const bool still = !shot.isNull() && shot == previous;
            previous = shot;
            return still;
        },
        timeoutMs);
}

QList<QWidget*> VisibleWindows()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !IsTransient(w))
            out.append(w);
    return out;
}

void CloseWindow(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

TWindowOpening OpenNextWindow(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect,
                              int timeoutMs, const std::function<bool(QWidget&)>& which)
{
    QSet<QWidget*> before;
    for (QWidget* w : VisibleWindows())
        before.insert(w);
    std::optional<TWindowOpening> outcome;
    bool busy = false;
    bool gaveUp = false;
    QElapsedTimer clock;
    clock.start();
    // Modal windows seen after the one inspected (or after the time ran
    // out), with when each was first seen.
    QHash<QWidget*, qint64> late;
    QTimer poll;
    poll.setInterval(20);
    QPointer<QWidget> inspected;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (busy || outcome || gaveUp) {
            // A modal window nobody answers would hold the loop it runs in
            // for ever: one the program opened on its own while the window
            // is inspected (a tip on a timer), or one the action opened
            // after it (the same window shown again, a question). A window
            // the test answers goes on its own; one still open after the
            // time is closed, and the test fails naming it.
            for (QWidget* w : VisibleWindows()) {
                if (before.contains(w) || !w->isModal() || (busy && w == inspected))
                    continue;
                QWidget* key = w;
                if (!late.contains(key))
                    late.insert(key, clock.elapsed());
                else if (clock.elapsed() - late.value(key) > timeoutMs) {
                    ADD_FAILURE() << "a window opened after the one awaited stayed open and was closed: "
                                  << w->metaObject()->className() << " '" << w->windowTitle().toStdString() << "'";
                    late.remove(key);
                    CloseWindow(w);
                }
            }
            return;
        }
        if (clock.elapsed() > timeoutMs) {
            // A modal window that never maps would hold the action's event
            // loop for ever: cancel what appeared so the test fails instead.
            gaveUp = true;
            for (QWidget* w : VisibleWindows())
                if (!before.contains(w))
                    CloseWindow(w);
            return;
        }
        for (QWidget* w : VisibleWindows()) {
            if (before.contains(w) || (which && !which(*w)))
                continue;
            if (!w->windowHandle() || !w->windowHandle()->isExposed()) {
                if (clock.elapsed() < timeoutMs)
                    continue;
                // Shown but never mapped: a modal loop of its own would wait
                // for it for ever.
                outcome = TWindowOpening::NeverMapped;
                CloseWindow(w);
                return;
            }
            busy = true;
            QPointer<QWidget> guard(w);
            inspected = w;
            WaitShown(w);
            if (guard)
                inspect(*guard);
            // A window that opened over it on its own (a tip on a timer)
            // holds its modal loop: it goes first.
            for (QWidget* other : VisibleWindows())
                if (other != guard && !before.contains(other))
                    CloseWindow(other);
            if (guard)
                CloseWindow(guard);
            outcome = TWindowOpening::Shown;
            busy = false;
            return;
        }
    });
    poll.start();
    action();
    if (!outcome)
        (void)QTest::qWaitFor([&] { return outcome.has_value() || (!busy && clock.elapsed() > timeoutMs + 200); },
                              timeoutMs + 1000);
    poll.stop();
    return outcome.value_or(TWindowOpening::NoWindow);
}

bool WithNextWindow(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect, int timeoutMs)
{
    const TWindowOpening result = OpenNextWindow(action, inspect, timeoutMs);
    EXPECT_NE(result, TWindowOpening::NeverMapped) << "a window was shown but never mapped";
    EXPECT_NE(result, TWindowOpening::NoWindow) << "no window appeared";
    return result == TWindowOpening::Shown;
}

QWidget* NextShownChild(QWidget* container, const std::function<void()>& action, int timeoutMs)
{
    if (!container)
        return nullptr;
    QSet<QWidget*> before;
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            before.insert(w);
    action();
    QWidget* shown = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible() && !before.contains(w)) {
                    shown = w;
                    return true;
                }
            return false;
        },
        timeoutMs);
    if (shown)
        WaitShown(shown);
    return shown;
}

void ClickWhenShown(QWidget* control, int timeoutMs)
{
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([control] { return control->isVisible() && control->isEnabled(); }, timeoutMs))
        << control->objectName().toStdString() << " is not shown or not enabled";
    ASSERT_TRUE(WaitShown(control));
    Click(control);
}

void SlideTo(QSlider* slider, int value)
{
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(WaitShown(slider));
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.upsideDown = slider->invertedAppearance() != (opt.orientation == Qt::Vertical);
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.direction = slider->layoutDirection();
    auto handleAt = [&](int position) {
        opt.sliderPosition = opt.sliderValue = position;
        return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
    };
    const QPoint from = handleAt(slider->value());
    const QPoint to = handleAt(std::clamp(value, slider->minimum(), slider->maximum()));
    Drag(slider, from, to);
}

QStringList FileDialogListed(QFileDialog& dialog)
{
    QStringList names;
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r)
        names << view->model()->index(r, 0, root).data().toString();
    return names;
}

QStringList PaintsWhileIdle(int watchMs, int settleMs)
{
    class TPaints : public QObject {
    public:
        QMap<QString, int> seen;
        QElapsedTimer sinceLast;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                seen[QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char('#') +
                     watched->objectName()] += 1;
                sinceLast.restart();
            }
            return false;
        }
    } paints;
    paints.sinceLast.start();
    qApp->installEventFilter(&paints);
    (void)QTest::qWaitFor([&] { return paints.sinceLast.elapsed() > 1000; }, settleMs);
    paints.seen.clear();
    QTest::qWait(watchMs);
    qApp->removeEventFilter(&paints);
    QStringList out;
    for (auto it = paints.seen.cbegin(); it != paints.seen.cend(); ++it)
        out << QStringLiteral("%1 \u00d7%2").arg(it.key()).arg(it.value());
    return out;
}

}  // namespace qvtest
