#include "platform/widgets/KeyboardReach.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QToolButton>
#include <QPushButton>
#include <QApplication>
#include <QGuiApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QScrollArea>
#include <QSplitter>
#include <QGridLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QInputDialog>
#include <QProgressDialog>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

#include "platform/widgets/BusPress.h"
#include "platform/widgets/ItemListAccessible.h"
#include "platform/widgets/OtherLayoutKeys.h"

namespace qv {

namespace {

// How many connections a signal of `o` has: a list's double click handled
// by nobody is no command Enter could stand for. QObject keeps the count to
// its subclasses; named through this one it is QObject's own member, called
// on the object as it is (a cast of a list to this class is no list).
class TSignalProbe : public QObject {
public:
    static int Receivers(const QObject* o, const char* signal)
    {
        int (QObject::*const receiversOf)(const char*) const = &TSignalProbe::receivers;
        return (o->*receiversOf)(signal);
    }
};

bool InPopup(const QWidget* w)
{
    const QWidget* window = w->window();
    return window->windowType() == Qt::Popup || qobject_cast<const QMenu*>(window) != nullptr;
}

// The dialogs Qt builds itself handle Enter in their lists as they mean to.
bool InQtDialog(const QWidget* w)
{
    const QWidget* window = w->window();
    return qobject_cast<const QFileDialog*>(window) || qobject_cast<const QColorDialog*>(window) ||
           qobject_cast<const QFontDialog*>(window);
}

// Whether a row signal of the list (its model-index form, and the item form
// of the widget lists and the thumbnail grid) runs a command of the
// program: the widget lists' own signals count beyond the one connection
// such a list makes to itself.
struct TRowSignals {
    const char* index;
    const char* listItem;
    const char* treeItem;
    const char* tableItem;
    const char* gridFile;  // nullptr: the grid has no file form of it
};
bool HandlesRowSignal(const QAbstractItemView* view, const TRowSignals& s)
{
    const int own = TSignalProbe::Receivers(view, s.index);
    const char* item = qobject_cast<const QListWidget*>(view)    ? s.listItem
                       : qobject_cast<const QTreeWidget*>(view)  ? s.treeItem
                       : qobject_cast<const QTableWidget*>(view) ? s.tableItem
                       : view->inherits("TThumbnailGrid")        ? s.gridFile
                                                                 : nullptr;
    if (!item)
        return own > 0;
    return own > 1 || TSignalProbe::Receivers(view, item) > 0;
}

// Whether the list's double click runs a command of the program.
bool HandlesDoubleClick(const QAbstractItemView* view)
{
    return HandlesRowSignal(view, {SIGNAL(doubleClicked(QModelIndex)), SIGNAL(itemDoubleClicked(QListWidgetItem*)),
                                   SIGNAL(itemDoubleClicked(QTreeWidgetItem*, int)),
                                   SIGNAL(itemDoubleClicked(QTableWidgetItem*)), SIGNAL(FileActivated(QString))});
}

// Whether a click on a row of the list runs a command of the program.
bool HandlesClick(const QAbstractItemView* view)
{
    return HandlesRowSignal(view, {SIGNAL(clicked(QModelIndex)), SIGNAL(itemClicked(QListWidgetItem*)),
                                   SIGNAL(itemClicked(QTreeWidgetItem*, int)), SIGNAL(itemClicked(QTableWidgetItem*)),
                                   nullptr});
}

// A button that is ticked (a check box, a radio button, a tab-like button
// of a row) toggles by a click, which tells its owner it was clicked. Qt's
// own interface toggles it without the click: the tick showed, and what the
// click does (the page a category button turns) did not happen. Here the
// press and the toggle over the bus are a click.
class TCheckableButtonAccessible : public QAccessibleWidget {
public:
    explicit TCheckableButtonAccessible(QAbstractButton* b) : QAccessibleWidget(b, RoleOf(b)) {}

    static QAccessible::Role RoleOf(const QAbstractButton* b)
    {
        if (qobject_cast<const QCheckBox*>(b))
            return QAccessible::CheckBox;
        if (qobject_cast<const QRadioButton*>(b))
            return QAccessible::RadioButton;
        return QAccessible::Button;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !Button()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        QString text = Button()->text();
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        s.pressed = Button()->isDown();
        if (auto* box = qobject_cast<QCheckBox*>(Button()); box && box->checkState() == Qt::PartiallyChecked) {
            s.checked = false;
            s.checkStateMixed = true;
        }
        return s;
    }
    QStringList actionNames() const override
    {
        if (!Button()->isEnabled())
            return QAccessibleWidget::actionNames();
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            QPointer<QAbstractButton> b(Button());
            PressAfterAnswer(b, [b] {
                if (b && b->isEnabled())
                    b->click();
            });
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

bool TakesCheckableInterface(const QObject* o)
{
    auto* b = qobject_cast<const QAbstractButton*>(o);
    if (!b || !b->isCheckable())
        return false;
    // A tool button with a menu keeps Qt's, which opens the menu.
    auto* tool = qobject_cast<const QToolButton*>(o);
    return !(tool && (tool->menu() || tool->popupMode() != QToolButton::DelayedPopup)) &&
           !(qobject_cast<const QPushButton*>(o) && static_cast<const QPushButton*>(o)->menu());
}

// One picture of a row of pictures, as the bus lists it: named by what it
// shows, marked while chosen. A press is a click on it: whatever a click
// does there (choose the frame OK applies, show the mask on the photo) it
// does, where Qt's own row only marked the picture and left the choice where
// it was.
class TPictureAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TPictureAccessible(QListView* view, int row) : m_view(view), m_row(row) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    bool isValid() const override { return Index().isValid(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const QModelIndex index = Index();
        if (!index.isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString own = index.data(Qt::AccessibleTextRole).toString();
            return own.isEmpty() ? index.data(Qt::DisplayRole).toString() : own;
        }
        if (t == QAccessible::Description) {
            const QString own = index.data(Qt::AccessibleDescriptionRole).toString();
            return own.isEmpty() ? index.data(Qt::ToolTipRole).toString() : own;
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QModelIndex index = Index();
        if (!index.isValid())
            return {};
        const QRect r = m_view->visualRect(index);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QModelIndex index = Index();
        if (!index.isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
        s.multiSelectable = m_view->selectionMode() == QAbstractItemView::MultiSelection ||
                            m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
        s.focusable = true;
        s.focused = m_view->hasFocus() && m_view->currentIndex() == index;
        s.disabled = !m_view->isEnabled() || !(index.flags() & Qt::ItemIsEnabled);
        // A picture scrolled out of sight, as Qt's own rows say.
        s.invisible = !m_view->isVisible() || !m_view->viewport()->rect().intersects(m_view->visualRect(index));
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action != pressAction() || !Index().isValid())
            return;
        const QPointer<QListView> view = m_view;
        const int row = m_row;
        PressAfterAnswer(view, [view, row] { ClickRow(view, row); });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    static QModelIndex IndexOf(const QListView* view, int row)
    {
        if (!view || !view->model() || row < 0)
            return {};
        const QModelIndex root = view->rootIndex();
        return row < view->model()->rowCount(root) ? view->model()->index(row, 0, root) : QModelIndex();
    }
    QModelIndex Index() const { return IndexOf(m_view, m_row); }

    static void ClickRow(QListView* view, int row)
    {
        const QModelIndex index = IndexOf(view, row);
        if (!index.isValid() || !view->isEnabled())
            return;
        view->scrollTo(index);
        QWidget* viewport = view->viewport();
        const QPoint at = view->visualRect(index).center();
        if (!viewport->rect().contains(at))
            return;
        QPointer<QWidget> alive(viewport);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        if (!alive)
            return;  // the click closed the window
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &release);
    }

    QPointer<QListView> m_view;
    int m_row;
};

// A row of pictures (a list shown as icons): the list of its pictures.
class TPictureListAccessible : public TItemListAccessible {
public:
    explicit TPictureListAccessible(QListView* view) : TItemListAccessible(view, QAccessible::List) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = TItemListAccessible::state();
        s.multiSelectable = View()->selectionMode() == QAbstractItemView::MultiSelection ||
                            View()->selectionMode() == QAbstractItemView::ExtendedSelection;
        return s;
    }

private:
    QListView* View() const { return static_cast<QListView*>(widget()); }
    int ItemCount() const override
    {
        return View()->model() ? View()->model()->rowCount(View()->rootIndex()) : 0;
    }
    QAccessibleInterface* MakeItem(int index) const override { return new TPictureAccessible(View(), index); }
    int ItemAt(QPoint at) const override
    {
        const QModelIndex index = View()->indexAt(View()->viewport()->mapFrom(View(), at));
        return index.isValid() ? index.row() : -1;
    }
    int CurrentItem() const override { return View()->currentIndex().isValid() ? View()->currentIndex().row() : -1; }
};

bool TakesPictureListInterface(const QObject* o)
{
    auto* view = qobject_cast<const QListView*>(o);
    return view && view->viewMode() == QListView::IconMode && !InPopup(view) && !InQtDialog(view);
}

// A caption without its "&" marks ("&&" stands for one "&").
QString WithoutMarks(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The Alt key a caption's "&" mark gives ("Alt+F"); empty without a mark.
QString MarkedKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text[i + 1].toUpper();
    }
    return {};
}

// Closes the menus that are open, as a click on an item of theirs does
// before its command runs.
void CloseOpenMenus()
{
    for (int i = 0; i < 20; ++i) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu->close();
    }
}

// An item of a menu or of the menu bar, as the bus lists it: what it says,
// is and shows as Qt's own item, pressed after the answer.
class TMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TMenuItemAccessible(QWidget* owner, QAction* action) : m_owner(owner), m_action(action) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    bool isValid() const override { return m_owner && m_action; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override { return m_owner ? m_owner->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner) : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && Submenu() ? QAccessible::queryAccessibleInterface(Submenu()) : nullptr;
    }
    int childCount() const override { return Submenu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && Submenu() && child->object() == Submenu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* sub = child(0);
        return sub && sub->rect().contains(x, y) ? sub : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        if (t == QAccessible::Name)
            return WithoutMarks(m_action->text());
        if (t == QAccessible::Accelerator)
            return m_action->shortcut().isEmpty() ? MarkedKey(m_action->text())
                                                  : m_action->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect r;
        if (auto* bar = qobject_cast<QMenuBar*>(m_owner.data()))
            r = bar->actionGeometry(m_action);
        else if (auto* menu = qobject_cast<QMenu*>(m_owner.data()))
            r = menu->actionGeometry(m_action);
        return r.translated(m_owner->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override
    {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.invisible = !m_owner->isVisible() || !m_action->isVisible();
        if (auto* bar = qobject_cast<QMenuBar*>(m_owner.data()))
            s.focused = bar->activeAction() == m_action;
        else if (auto* menu = qobject_cast<QMenu*>(m_owner.data()))
            s.focused = menu->activeAction() == m_action;
        s.disabled = m_action->isSeparator() || !m_action->isEnabled();
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        s.hasPopup = Submenu() != nullptr;
        return s;
    }
    QStringList actionNames() const override
    {
        if (!m_action || m_action->isSeparator())
            return {};
        QStringList names{Submenu() ? showMenuAction() : pressAction()};
        if (m_action->isCheckable())
            names << toggleAction();
        return names;
    }
    void doAction(const QString& action) override
    {
        if (!isValid() || !m_action->isEnabled())
            return;
        if (action == showMenuAction() && Submenu()) {
            // Opens or closes the submenu: no command runs.
            if (Submenu()->isVisible())
                Submenu()->hide();
            else if (auto* bar = qobject_cast<QMenuBar*>(m_owner.data()))
                bar->setActiveAction(m_action);
            else if (auto* menu = qobject_cast<QMenu*>(m_owner.data()))
                menu->setActiveAction(m_action);
            return;
        }
        if (action != pressAction() && action != toggleAction())
            return;
        const QPointer<QAction> a = m_action;
        PressAfterAnswer(a, [a] {
            if (!a || !a->isEnabled())
                return;
            CloseOpenMenus();
            a->trigger();
        });
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        return m_action && !m_action->shortcut().isEmpty()
                   ? QStringList{m_action->shortcut().toString(QKeySequence::NativeText)}
                   : QStringList{};
    }

private:
    QMenu* Submenu() const { return m_action ? m_action->menu() : nullptr; }

    QPointer<QWidget> m_owner;
    QPointer<QAction> m_action;
};

// The menu or menu bar an action is an item of: an open one first, as a
// menu asks for its items while it is shown.
QWidget* MenuOf(QAction* action)
{
    QWidget* first = nullptr;
    for (QObject* o : action->associatedObjects()) {
        if (!qobject_cast<QMenu*>(o) && !qobject_cast<QMenuBar*>(o))
            continue;
        auto* menu = static_cast<QWidget*>(o);
        if (menu->isVisible())
            return menu;
        if (!first)
            first = menu;
    }
    return first;
}

// A plain button (no menu, not ticked) of a tool bar or a window, as Qt's
// own says it (a push button that is the window's default names Enter as
// its key), pressed after the answer. Qt's own press of a push button is a
// click delayed by the time the button shows down, which nothing holds back
// while a modal window is open.
class TPlainButtonAccessible : public QAccessibleWidget {
public:
    explicit TPlainButtonAccessible(QAbstractButton* b) : QAccessibleWidget(b, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        QString s;
        if (t == QAccessible::Name) {
            s = Button()->accessibleName();
            if (s.isEmpty())
                s = Button()->text();
        } else if (t == QAccessible::Accelerator) {
            if (auto* push = qobject_cast<QPushButton*>(Button()); push && push->isDefault())
                return QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
            s = MarkedKey(Button()->text());
        }
        if (s.isEmpty())
            s = QAccessibleWidget::text(t);
        return WithoutMarks(s);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = Button()->isDown();
        if (auto* tool = qobject_cast<QToolButton*>(Button()))
            s.hotTracked = tool->autoRaise();
        if (auto* push = qobject_cast<QPushButton*>(Button()))
            s.defaultButton = push->isDefault();
        return s;
    }
    QStringList actionNames() const override
    {
        if (!Button()->isEnabled())
            return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QPointer<QAbstractButton> b(Button());
        PressAfterAnswer(b, [b] {
            if (b && b->isEnabled())
                b->click();
        });
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction() && !Button()->shortcut().isEmpty())
            return {Button()->shortcut().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

bool TakesPlainButtonInterface(const QObject* o)
{
    // One with a menu keeps Qt's, which opens the menu; the arrows of a box
    // or of a tab bar are parts of their control.
    if (auto* tool = qobject_cast<const QToolButton*>(o))
        return !tool->isCheckable() && !tool->menu() && tool->popupMode() == QToolButton::DelayedPopup &&
               IsMouseOperable(tool);
    auto* push = qobject_cast<const QPushButton*>(o);
    return push && !push->isCheckable() && !push->menu() && IsMouseOperable(push);
}

QAccessibleInterface* ButtonFactory(const QString&, QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        QWidget* menu = MenuOf(action);
        return menu ? new TMenuItemAccessible(menu, action) : nullptr;
    }
    if (TakesPlainButtonInterface(object))
        return new TPlainButtonAccessible(static_cast<QAbstractButton*>(object));
    if (TakesCheckableInterface(object))
        return new TCheckableButtonAccessible(static_cast<QAbstractButton*>(object));
    if (TakesPictureListInterface(object))
        return new TPictureListAccessible(static_cast<QListView*>(object));
    return nullptr;
}

// A button made checkable after its interface was made (an event sent while
// it was built) drops the plain one, so that the next query makes the one
// above.
void RenewButtonInterface(QWidget* w)
{
    QAccessibleInterface* cached = nullptr;
    if (TakesCheckableInterface(w)) {
        cached = QAccessible::queryAccessibleInterface(w);
        if (dynamic_cast<TCheckableButtonAccessible*>(cached))
            return;
    } else if (qobject_cast<QToolButton*>(w) || qobject_cast<QPushButton*>(w)) {
        // (A button made checkable or given a menu after its interface was
        // made, or the other way round.)
        cached = QAccessible::queryAccessibleInterface(w);
        if ((dynamic_cast<TPlainButtonAccessible*>(cached) != nullptr) == TakesPlainButtonInterface(w))
            return;
    } else if (TakesPictureListInterface(w)) {
        // (A list shown as pictures once its interface was made.)
        cached = QAccessible::queryAccessibleInterface(w);
        if (dynamic_cast<TPictureListAccessible*>(cached))
            return;
    }
    if (cached)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

const char* const kOpening = "qvOpeningWindow";

// The dialogs Qt builds itself and its message boxes choose their focus as
// they mean to (a message box's default answer).
bool ChoosesOwnFocus(const QWidget* window)
{
    return window->property(kKeepsOwnFocus).toBool() || InQtDialog(window) || qobject_cast<const QMessageBox*>(window) ||
           qobject_cast<const QInputDialog*>(window) || qobject_cast<const QProgressDialog*>(window);
}

// A box to type a name or a text into: the code that opens a window on one
// means the typing to go there.
bool IsTypingBox(const QWidget* w)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return IsMouseOperable(edit);
    if (auto* text = qobject_cast<const QPlainTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    return false;
}

// Whether the focus can land on `w` in `window` for the user to act on it.
bool CanLand(const QWidget* w, const QWidget* window)
{
    return w && w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           IsMouseOperable(w);
}

// The first control of `root` (a window, or a side panel inside one) a
// user acts on, in the order the eye reads it: of the controls on its first
// line (those level with the topmost one), the leftmost. A list beside a
// column of settings comes before them, a button row at the foot after
// everything; none where there is no such control.
bool LeadsOut(const QWidget* w) { return w->property(kLeadsOut).toBool(); }

QWidget* FirstControl(QWidget* root, const std::function<bool(QWidget*)>& skip = {})
{
    QList<std::pair<QWidget*, QRect>> controls;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // (A link out of the work is no control of it.)
        if (!CanLand(w, root->window()) || LeadsOut(w) || (skip && skip(w)))
            continue;
        const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
        // (A control scrolled out of its area is not seen.)
        if (!w->visibleRegion().isEmpty())
            controls.append({w, r});
    }
    if (controls.isEmpty())
        return nullptr;
    const auto topmost = std::min_element(controls.cbegin(), controls.cend(), [](const auto& a, const auto& b) {
        return std::pair(a.second.top(), a.second.left()) < std::pair(b.second.top(), b.second.left());
    });
    const QRect line = topmost->second;
    std::pair<QWidget*, QRect> first = *topmost;
    for (const auto& c : std::as_const(controls))
        if (c.second.top() <= line.bottom() &&
            std::pair(c.second.left(), c.second.top()) < std::pair(first.second.left(), first.second.top()))
            first = c;
    return first.first;
}

// A list with nothing in it: nothing to show or choose there.
bool IsEmptyList(QWidget* w)
{
    auto* view = qobject_cast<QAbstractItemView*>(w);
    return view && !InPopup(view) && (!view->model() || view->model()->rowCount(view->rootIndex()) == 0);
}

bool IsEnter(const QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier;
}

// A button's caption as a word of the window: no marks, no trailing dots.
QString Caption(const QAbstractButton* b)
{
    QString text = WithoutMarks(b->text()).simplified();
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text.trimmed();
}

// The captions of a window's own action, the one Enter in a box stands for,
// first the likeliest.
const char* const kActionCaptions[] = {
    "ОК", "OK", "Ок", "Ok", "Применить", "Сохранить", "Сохранить в файл", "Готово", "Создать", "Создать проект",
    "Создать коллаж", "Открыть", "Открыть файл", "Импортировать", "Печать", "Да",
};

// Qt makes the first push button of a dialog's focus chain its default as
// the dialog shows, when its code made none: Enter typed in a box then
// pressed whatever came first ("Сбросить настройки" bringing the typed
// value back, a video lesson). Where the code made no default, the dialog's
// own action is the default; a dialog without one has none, and a button
// is the default only while it has the focus itself (Enter on a focused
// button presses it). Called as the dialog shows, before Qt's choice.
void ChooseEnterButton(QDialog* dialog)
{
    if (InQtDialog(dialog) || qobject_cast<QMessageBox*>(dialog) || qobject_cast<QInputDialog*>(dialog) ||
        qobject_cast<QProgressDialog*>(dialog))
        return;
    // What the first showing found, for the later ones: a default its code
    // made or the action chosen stays the dialog's default.
    static const char* const kEnterChosen = "qvEnterDefaultChosen";
    if (dialog->property(kEnterChosen).toBool())
        return;
    QList<QPushButton*> buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->window() == dialog && !b->menu())
            buttons << b;
    for (QPushButton* b : std::as_const(buttons))
        if (b->isDefault()) {
            dialog->setProperty(kEnterChosen, true);
            return;  // its code chose
        }
    // A dialog whose code kept every button from being a default wants
    // none (Enter takes a typed number and nothing more).
    if (std::none_of(buttons.cbegin(), buttons.cend(), [](const QPushButton* b) { return b->autoDefault(); })) {
        dialog->setProperty(kEnterChosen, true);
        return;
    }
    QPushButton* action = nullptr;
    for (const char* caption : kActionCaptions) {
        for (QPushButton* b : std::as_const(buttons))
            if (!LeadsOut(b) && b->autoDefault() && b->isVisibleTo(dialog) && Caption(b) == QString::fromUtf8(caption)) {
                action = b;
                break;
            }
        if (action)
            break;
    }
    if (action) {
        action->setDefault(true);
        dialog->setProperty(kEnterChosen, true);
        return;
    }
    // Qt's choice passes over buttons that are no default by themselves:
    // they are so while it chooses.
    QList<QPointer<QPushButton>> passed;
    for (QPushButton* b : std::as_const(buttons))
        if (b->autoDefault()) {
            b->setAutoDefault(false);
            passed << b;
        }
    if (!passed.isEmpty())
        QTimer::singleShot(0, dialog, [passed] {
            for (const QPointer<QPushButton>& b : passed)
                if (b)
                    b->setAutoDefault(true);
        });
}

class TKeyboardReach : public QObject {
public:
    explicit TKeyboardReach(QObject* parent) : QObject(parent)
    {
        // The system may give the keys back to a window long after the
        // dialog over it went (a busy machine, a slow window manager): the
        // window is mended as active whenever the keys move.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                [this] { QTimer::singleShot(0, this, [] { MendActiveWindow(); }); });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::Polish || e->type() == QEvent::Show) {
            MakeReachable(w);
            if (e->type() == QEvent::Show) {
                RenewButtonInterface(w);
                // (Before the dialog picks a default of its own as it shows.)
                if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isWindow() && !e->spontaneous())
                    ChooseEnterButton(dialog);
                if (IsOwnWindow(w) && !e->spontaneous()) {
                    w->setProperty(kOpening, true);
                    RememberFocusBefore(w);
                }
            }
            return false;
        }
        // (A window that never had the keys, a tip shown beside the work,
        // takes the focus nowhere as it goes. One that had them may have
        // been made inactive already as it hid, a file dialog is: its
        // window becomes active again with its own focus.)
        if (e->type() == QEvent::Hide && IsOwnWindow(w) && !e->spontaneous()) {
            MendActiveWindowSoon();
            if (QApplication::activeWindow() == w)
                ReturnFocusSoon(w);
            return false;
        }
        // Once a window that opened is active, its focus is seen to.
        if (e->type() == QEvent::WindowActivate && w->isWindow()) {
            if (w->property(kOpening).toBool()) {
                w->setProperty(kOpening, false);
                FocusFirstControlSoon(w);
            } else if (m_returning && m_returning->window() == w) {
                ReturnFocusSoon(nullptr);
            }
            return false;
        }
        if (e->type() == QEvent::EnabledChange && w == m_waitingList && w->isEnabled()) {
            QPointer<TKeyboardReach> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->TryWaitingList();
            });
            return false;
        }
        if (e->type() == QEvent::FocusIn) {
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                EnterRadioGroup(w, reason == Qt::TabFocusReason);
                if (IsEmptyList(w))
                    PassOn(w, reason == Qt::TabFocusReason);  // nothing to show or choose there
                else
                    GiveListAPlace(w);
            }
            // (The focus may have gone on from `w` meanwhile.)
            m_previous = QApplication::focusWidget() ? QApplication::focusWidget() : w;
            return false;
        }
        if (e->type() == QEvent::KeyPress && w->hasFocus()) {
            if (Enter(w, static_cast<QKeyEvent*>(e)))
                return true;
            if (OfferKeyOfOtherLayouts(w, static_cast<QKeyEvent*>(e)))
                return true;
            ClickWhereTheKeysChoose(w);
        } else if (e->type() == QEvent::KeyPress && w->isWindow() && !QApplication::focusWidget() &&
                   OfferKeyOfOtherLayouts(w, static_cast<QKeyEvent*>(e))) {
            return true;
        }
        return false;
    }

private:
    // The buttons of the radio group `b` is in (none for a button alone).
    static QList<QAbstractButton*> RadioGroup(QAbstractButton* b)
    {
        if (!b || !b->isCheckable())
            return {};
        if (b->group())
            return b->group()->exclusive() ? b->group()->buttons() : QList<QAbstractButton*>{};
        if (!b->autoExclusive() || !b->parentWidget())
            return {};
        QList<QAbstractButton*> out;
        for (QAbstractButton* other : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (other->autoExclusive() && !other->group() && other->isCheckable())
                out << other;
        return out;
    }

    // Tab enters a radio group at its checked button and leaves it from
    // there; the arrows move within it.
    void EnterRadioGroup(QWidget* w, bool forward)
    {
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || b->isChecked())
            return;
        const QList<QAbstractButton*> group = RadioGroup(b);
        QAbstractButton* checked = nullptr;
        for (QAbstractButton* g : group)
            if (g->isChecked() && g->isVisible() && g->isEnabled())
                checked = g;
        if (!checked)
            return;
        if (m_previous && group.contains(qobject_cast<QAbstractButton*>(m_previous.data()))) {
            PassOn(b, forward);  // leaving the group: on past its other buttons
            return;
        }
        checked->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    // The focus goes on to the next stop, as Tab (or Shift+Tab) took it here.
    // (At once, while the focus arrives: whoever looks next finds it there.)
    void PassOn(QWidget* w, bool forward)
    {
        if (m_passing >= 50)  // a window of nothing but empty stops
            return;
        ++m_passing;
        const auto done = qScopeGuard([this] { --m_passing; });
        QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
        QCoreApplication::sendEvent(w, &tab);
    }

    // A list reached by Tab shows the row the keys act on: the chosen one,
    // else the first (a list filled again has none, and Qt gives it none).
    static void GiveListAPlace(QWidget* w)
    {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || !view->model() || !view->selectionModel() || view->currentIndex().isValid())
            return;
        const QModelIndex root = view->rootIndex();
        if (view->model()->rowCount(root) == 0)
            return;
        const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
        const QModelIndex at = chosen.isEmpty() ? view->model()->index(0, 0, root) : chosen.first();
        view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        view->viewport()->update();
    }

    // A list that stands for a choice (one row at a time, a click on a row
    // acts on it) acts on the row the keys move to as on a click: the
    // history returns the photo to the step the arrows reach, a list of
    // presets applies the one they reach. The row is looked at once the key
    // has moved it. A list that acts on its row change itself is left to
    // that: a click besides would act a second time.
    static void ClickWhereTheKeysChoose(QWidget* w)
    {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || InPopup(view) || InQtDialog(view) ||
            view->selectionMode() != QAbstractItemView::SingleSelection || !HandlesClick(view) ||
            view->property(kActsOnRowChange).toBool())
            return;
        const QPersistentModelIndex before(view->currentIndex());
        QPointer<QAbstractItemView> guard(view);
        QTimer::singleShot(0, view, [guard, before] {
            if (!guard || !guard->isEnabled())
                return;
            const QModelIndex now = guard->currentIndex();
            if (now.isValid() && now != QModelIndex(before))
                Q_EMIT guard->clicked(now);
        });
    }

    // A window that opens gives the focus to the first control in reading
    // order that the user acts on (for a list with its settings beside it,
    // the list), never to a box that only holds others, a caption or a
    // button at its end, and shows it marked, as Tab would have brought it
    // there. A box to type into that the code chose keeps the focus, its
    // text marked so that typing replaces a proposed name.
    void FocusFirstControlSoon(QWidget* window)
    {
        QPointer<QWidget> guard(window);
        QPointer<TKeyboardReach> self(this);
        QTimer::singleShot(0, window, [guard, self] {
            if (!guard || !guard->isVisible() || ChoosesOwnFocus(guard))
                return;
            QWidget* focus = guard->focusWidget();
            QWidget* land = focus && IsTypingBox(focus) && CanLand(focus, guard) ? focus : FirstControl(guard);
            // An empty list is no stop of Tab's: the focus starts after it,
            // and goes to it once it is filled (presets the window reads
            // after it shows), unless the user moved it meanwhile.
            QAbstractItemView* emptyFirst = nullptr;
            if (land && IsEmptyList(land)) {
                emptyFirst = static_cast<QAbstractItemView*>(land);
                land = FirstControl(guard, [](QWidget* w) { return IsEmptyList(w); });
            }
            if (!land) {
                // A window of its own kind of controls: the first the focus
                // chain holds, as before.
                if (focus && focus->isVisible() && focus->isEnabled() && (focus->focusPolicy() & Qt::TabFocus) &&
                    !IsHolder(focus))
                    land = focus;
                for (QWidget* w = guard->nextInFocusChain(); !land && w && w != guard; w = w->nextInFocusChain())
                    if (w->window() == guard && w->isVisible() && w->isEnabled() &&
                        (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !IsHolder(w) && !LeadsOut(w))
                        land = w;
            }
            if (!land)
                return;
            if (emptyFirst && self)
                self->TakeFocusWhenFilled(emptyFirst, land);
            // The mark Tab shows on the control the keys are on. (Not as by
            // Tab itself, which passes an empty list on: a list filled once
            // the window shows keeps the focus.)
            guard->setAttribute(Qt::WA_KeyboardFocusChange);
            if (land != QApplication::focusWidget())
                land->setFocus(Qt::ShortcutFocusReason);
            GiveListAPlace(land);
            if (auto* edit = qobject_cast<QLineEdit*>(land))
                edit->selectAll();
            else if (auto* box = qobject_cast<QAbstractSpinBox*>(land))
                box->selectAll();
            land->update();
        });
    }

    // `list` takes the focus from `from` once it has rows and can be used,
    // while the focus is still there (the user did not move it).
    void TakeFocusWhenFilled(QAbstractItemView* list, QWidget* from)
    {
        m_waitingList = list;
        m_waitingFrom = from;
        if (!list->model())
            return;
        QPointer<TKeyboardReach> self(this);
        QObject::disconnect(m_waitingRows);
        m_waitingRows = QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, this, [self] {
            // (Once the rows are in: a list is filled in one go.)
            if (self && self->m_waitingList)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->TryWaitingList();
                });
        });
    }

    void TryWaitingList()
    {
        QAbstractItemView* list = m_waitingList;
        if (!list)
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus != m_waitingFrom.data() || (!m_waitingFrom && focus)) {
            m_waitingList = nullptr;  // the user moved the focus
            QObject::disconnect(m_waitingRows);
            return;
        }
        if (!list->isVisible() || !list->isEnabled() || IsEmptyList(list))
            return;
        m_waitingList = nullptr;
        QObject::disconnect(m_waitingRows);
        list->setFocus(Qt::ShortcutFocusReason);
        GiveListAPlace(list);
    }

    // A window of the program's own that opens over another: menus, pop-ups
    // and the main window are none.
    static bool IsOwnWindow(const QWidget* w)
    {
        return w->isWindow() && !qobject_cast<const QMenu*>(w) && !qobject_cast<const QMainWindow*>(w) &&
               w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip && w->windowType() != Qt::SplashScreen;
    }

    // The control that has the focus as `window` opens: the one the focus
    // goes back to when it closes.
    void RememberFocusBefore(QWidget* window)
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() == window || InPopup(focus)) {
            QWidget* active = QApplication::activeWindow();
            focus = active && active != window && !InPopup(active) ? active->focusWidget() : nullptr;
        }
        m_before.removeIf([window](const auto& p) { return !p.first || !p.second || p.first == window; });
        // (The menu bar holds the focus only while it is walked by the keys;
        // it gives it back itself.)
        if (focus && focus->window() != window && !qobject_cast<QMenuBar*>(focus))
            m_before.append(std::pair(QPointer<QWidget>(window), QPointer<QWidget>(focus)));
    }

    // Once `closed` is hidden, the control that had the focus before it
    // opened has it again (when its window is the active one; else once it
    // becomes active). A window that closed at once after one it opened
    // closed passes the focus on to where it was before that one.
    void ReturnFocusSoon(QWidget* closed)
    {
        if (closed) {
            QPointer<QWidget> back;
            for (const auto& p : std::as_const(m_before))
                if (p.first == closed)
                    back = p.second;
            for (int i = 0; back && !back->isVisible() && i < 20; ++i) {
                QPointer<QWidget> further;
                for (const auto& p : std::as_const(m_before))
                    if (p.first == back->window())
                        further = p.second;
                back = further;
            }
            if (!back)
                return;
            m_returning = back;
        }
        QPointer<TKeyboardReach> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->m_returning)
                return;
            QWidget* back = self->m_returning;
            QWidget* window = back->window();
            if (!back->isVisible() || !back->isEnabled()) {
                self->m_returning = nullptr;
                return;
            }
            MendActiveWindow();
            if (window != QApplication::activeWindow() || QApplication::activePopupWidget())
                return;  // once its window is active
            self->m_returning = nullptr;
            if (QApplication::focusWidget() != back)
                back->setFocus(Qt::ActiveWindowFocusReason);
        });
    }

    // A dialog hidden while it was active leaves no active window to the
    // widgets, and the window the system gives the keys back to (the one it
    // belonged to) may already hold them when that happens: the keys then
    // reach its controls while none shows a focus ring and the screen
    // reader hears of no focus. The window that holds the keys is made the
    // active one, and its focus is where it was.
    static void MendActiveWindow()
    {
        QWindow* keys = QGuiApplication::focusWindow();
        if (QApplication::activeWindow() || !keys || QApplication::activePopupWidget())
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == keys && window->isVisible() && window->isEnabled() &&
                window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip) {
                QApplication::setActiveWindow(window);
                return;
            }
    }

    // The same once a window that hid has let the system move the keys
    // (at once, and again a moment later: the system may tell late).
    void MendActiveWindowSoon()
    {
        for (int ms : {0, 300, 1000, 3000})
            QTimer::singleShot(ms, this, [] { MendActiveWindow(); });
    }

    // A box that holds other widgets and is no control of its own.
    static bool IsHolder(const QWidget* w)
    {
        const QMetaObject* m = w->metaObject();
        return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject || qobject_cast<const QScrollArea*>(w) ||
               qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QGroupBox*>(w) ||
               qobject_cast<const QTabWidget*>(w) || (m == &QDialog::staticMetaObject);
    }

    QPointer<QWidget> m_previous;
    int m_passing = 0;
    // An empty list that was the first control of a window that opened, and
    // the control the focus went to meanwhile.
    QPointer<QAbstractItemView> m_waitingList;
    QPointer<QWidget> m_waitingFrom;
    QMetaObject::Connection m_waitingRows;
    // The windows open now and the control that had the focus as each opened.
    QList<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_before;
    // The control the focus goes back to once its window is active.
    QPointer<QWidget> m_returning;

    // A control kept from taking the focus on a click keeps that; Tab
    // reaches it all the same.
    static void MakeReachable(QWidget* w)
    {
        // A scroll area scrolls to the control that takes the focus; as a
        // stop of its own it would be an empty one.
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->focusPolicy() != Qt::NoFocus) {
            area->setFocusPolicy(Qt::NoFocus);
            return;
        }
        if ((w->focusPolicy() & Qt::TabFocus) || !IsMouseOperable(w))
            return;
        // One its owner hid (a tab bar laid out as buttons elsewhere) is no
        // control anyone sees; as the focus proxy of its tab widget it would
        // take Tab in and hold it there, never showing where. It is made
        // reachable if it is shown.
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return;
        w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() | Qt::TabFocus));
    }

    static bool Enter(QWidget* w, QKeyEvent* e)
    {
        if (!IsEnter(e) || !w->isEnabled() || InPopup(w))
            return false;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // In a dialog a focused push button takes Enter (one Qt leaves
            // to the default button, too) and a check box or radio button
            // leaves it to the default button.
            if (qobject_cast<QDialog*>(w->window())) {
                if (auto* push = qobject_cast<QPushButton*>(b); push && (push->autoDefault() || push->isDefault()))
                    return false;
                if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                    return false;
            }
            if (!IsMouseOperable(b))
                return false;
            if (!e->isAutoRepeat())
                b->animateClick();
            return true;
        }
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || InQtDialog(view))  // (an edited row has its editor focused)
            return false;
        const QModelIndex current = view->currentIndex();
        if (!current.isValid() || !HandlesDoubleClick(view))
            return false;
        if (!e->isAutoRepeat())
            Q_EMIT view->doubleClicked(current);
        return true;
    }
};

}  // namespace

void MarkAsLink(QAbstractButton* b)
{
    if (!b)
        return;
    b->setProperty(kLeadsOut, true);
}

bool IsMouseOperable(const QWidget* w)
{
    if (!w || InPopup(w) || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QScrollBar*>(w))
        return false;
    const QWidget* parent = w->parentWidget();
    if (qobject_cast<const QAbstractButton*>(w)) {
        // The arrows of a number box and of a tab bar belong to their control.
        return !(parent && (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QLineEdit*>(parent) ||
                            qobject_cast<const QTabBar*>(parent) || qobject_cast<const QComboBox*>(parent) ||
                            parent->inherits("TsBaseSpinEdit")));
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return !edit->isReadOnly() && !(parent && (qobject_cast<const QAbstractSpinBox*>(parent) ||
                                                   qobject_cast<const QComboBox*>(parent)));
    if (auto* text = qobject_cast<const QPlainTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    return qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTabBar*>(w) || w->inherits("TImageButton");
}

namespace {

// A widget Tab stops at as one control (a box's own field, a list's
// viewport, a tab bar's arrows are parts of it); a box that only holds
// others is read through.
bool IsTabStop(const QWidget* w)
{
    const QMetaObject* m = w->metaObject();
    if (m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject || qobject_cast<const QGroupBox*>(w) ||
        qobject_cast<const QScrollArea*>(w) || qobject_cast<const QStackedWidget*>(w) ||
        qobject_cast<const QTabWidget*>(w) || qobject_cast<const QSplitter*>(w))
        return false;
    return (w->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

void CollectStops(QWidget* w, QList<QWidget*>& out);

void CollectLayout(QLayout* layout, QList<QWidget*>& out)
{
    QList<QLayoutItem*> items;
    for (int i = 0; i < layout->count(); ++i)
        items << layout->itemAt(i);
    // A grid is read by its rows and columns, whatever order its cells were added in.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        const auto cell = [grid](QLayoutItem* item) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(item), &row, &column, &rows, &columns);
            return std::pair(row, column);
        };
        std::stable_sort(items.begin(), items.end(),
                         [&cell](QLayoutItem* a, QLayoutItem* b) { return cell(a) < cell(b); });
    }
    for (QLayoutItem* item : items) {
        if (QWidget* child = item->widget())
            CollectStops(child, out);
        else if (item->layout())
            CollectLayout(item->layout(), out);
    }
}

// The stops inside `w`, in the order its layout shows them.
void CollectChildren(QWidget* w, QList<QWidget*>& out)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        CollectStops(tabs->tabBar(), out);
        for (int i = 0; i < tabs->count(); ++i)
            CollectStops(tabs->widget(i), out);
        return;
    }
    QList<QWidget*> children;
    if (auto* splitter = qobject_cast<QSplitter*>(w)) {
        for (int i = 0; i < splitter->count(); ++i)
            children << splitter->widget(i);
    } else if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
        for (int i = 0; i < stack->count(); ++i)
            children << stack->widget(i);
    } else if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (area->widget())
            children << area->widget();
    } else {
        if (w->layout())
            CollectLayout(w->layout(), out);
        // Children no layout holds (placed by hand) follow.
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->layout() || w->layout()->indexOf(child) < 0)
                children << child;
    }
    for (QWidget* child : children)
        CollectStops(child, out);
}

void CollectStops(QWidget* w, QList<QWidget*>& out)
{
    if (w->isWindow() || out.contains(w))
        return;  // a window of its own has its own order
    if (IsTabStop(w)) {
        out << w;
        return;
    }
    // A holder that passes the focus to a control inside it (a tab widget to
    // its tab bar) is a step of Tab's too: left where it was made, Tab would
    // come to it from elsewhere and jump into it, skipping what lies between.
    if (w->focusProxy() && (w->focusPolicy() & Qt::TabFocus))
        out << w;
    CollectChildren(w, out);
}

}  // namespace

void OrderTabStopsByLayout(QWidget* window)
{
    if (!window)
        return;
    QList<QWidget*> stops;
    CollectChildren(window, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void InstallKeyboardReach()
{
    static QPointer<TKeyboardReach> filter;
    if (filter || !qApp)
        return;
    filter = new TKeyboardReach(qApp);
    QAccessible::installFactory(ButtonFactory);
    qApp->installEventFilter(filter);
}

namespace {

class TPanelFocusLanding : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != parent() || e->spontaneous())
            return false;
        auto* panel = static_cast<QWidget*>(o);
        if (e->type() == QEvent::Show)
            Landed(panel);
        else if (e->type() == QEvent::Hide)
            GiveBack(panel);
        return false;
    }

private:
    // The control that had the focus as the panel opened (the photo, a
    // list beside it): the one it goes back to when the panel closes. A
    // menu that opened the panel holds the focus only while it is open.
    void Landed(QWidget* panel)
    {
        // (With no focus in the program at that moment, as while the window
        // manager passes the activation on, the window's own focus child.)
        QWidget* focus = QApplication::focusWidget();
        if (!focus || InPopup(focus))
            focus = panel->window()->focusWidget();
        // (A panel that opens in place of another takes over where that
        // one's focus was going back to, not where its closing left it.)
        if (PendingBack() && PendingBack()->window() == panel->window())
            focus = PendingBack();
        m_before = focus && focus->window() == panel->window() && !panel->isAncestorOf(focus) &&
                           !qobject_cast<QMenuBar*>(focus)
                       ? focus
                       : nullptr;
        QPointer<QWidget> guard(panel);
        QTimer::singleShot(0, panel, [guard] {
            if (!guard || !guard->isVisible())
                return;
            QWidget* focus = QApplication::focusWidget();
            if (focus && guard->isAncestorOf(focus))
                return;  // its code chose a control
            // The first control in reading order, as in a window that opens
            // (an empty list is passed over, as Tab passes it).
            QWidget* first = FirstControl(guard, [](QWidget* w) { return IsEmptyList(w); });
            for (QWidget* w = guard->nextInFocusChain(); !first && w && w != guard; w = w->nextInFocusChain())
                if (guard->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                    !w->focusProxy() && IsTabStop(w))
                    first = w;
            if (!first)
                return;
            // The mark Tab shows on the control the keys are on.
            guard->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            first->setFocus(Qt::TabFocusReason);
            if (auto* view = qobject_cast<QAbstractItemView*>(first);
                view && view->model() && view->selectionModel() && !view->currentIndex().isValid()) {
                const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
                const QModelIndex at = chosen.isEmpty() ? view->model()->index(0, 0, view->rootIndex()) : chosen.first();
                view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
            }
            first->update();
        });
    }

    // Closed with the focus inside it (on its Cancel or a control of its
    // own), the panel gives the focus back to where it was before it
    // opened, not to whatever follows it in the window's chain.
    void GiveBack(QWidget* panel)
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus && !panel->isAncestorOf(focus) && focus != panel)
            return;  // the user took it elsewhere
        QPointer<QWidget> back = m_before;
        QPointer<QWidget> guard(panel);
        PendingBack() = back;
        QTimer::singleShot(0, this, [back, guard] {
            if (PendingBack() == back)
                PendingBack() = nullptr;
            if (!back || !back->isVisible() || !back->isEnabled() || (guard && guard->isVisible()))
                return;
            if (back->window() != QApplication::activeWindow() || QApplication::activePopupWidget())
                return;
            // (Another panel that opened in its place keeps its own focus.)
            QWidget* now = QApplication::focusWidget();
            if (now && now != back && now->window() == back->window()) {
                for (QWidget* p = now->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
                    if (p->property("qvFocusLanding").toBool() && p != guard)
                        return;
            }
            back->setFocus(Qt::OtherFocusReason);
        });
    }

    // Where the focus of a panel that just closed is going back to.
    static QPointer<QWidget>& PendingBack()
    {
        static QPointer<QWidget> back;
        return back;
    }

    QPointer<QWidget> m_before;
};

}  // namespace

namespace {

const char* const kEscCancel = "qvEscCancel";

// The panel's shown "Отмена".
QAbstractButton* ShownCancel(QWidget* panel)
{
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && WithoutMarks(b->text()).simplified() == QStringLiteral("Отмена"))
            return b;
    return nullptr;
}

// The one Esc of a panel: two would each leave it to the other.
QShortcut* PanelEsc(QWidget* panel)
{
    if (auto* esc = panel->findChild<QShortcut*>(QLatin1String(kEscCancel), Qt::FindDirectChildrenOnly))
        return esc;
    // (A shortcut of a hidden panel is not heard.)
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
    esc->setObjectName(QLatin1String(kEscCancel));
    esc->setContext(Qt::WindowShortcut);
    QPointer<QWidget> guard(panel);
    QObject::connect(esc, &QShortcut::activated, panel, [guard, esc] {
        if (!guard)
            return;
        auto* cancel = qobject_cast<QAbstractButton*>(esc->property(kEscCancel).value<QObject*>());
        if (!cancel)
            cancel = ShownCancel(guard);
        if (cancel && cancel->isVisible() && cancel->isEnabled())
            cancel->click();
    });
    return esc;
}

}  // namespace

void CancelWithEsc(QWidget* panel, QAbstractButton* cancel)
{
    if (!panel || !cancel)
        return;
    PanelEsc(panel)->setProperty(kEscCancel, QVariant::fromValue<QObject*>(cancel));
}

void CancelSidePanelWithEsc(QWidget* panel)
{
    if (!panel)
        return;
    for (QShortcut* s : panel->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
        if (s->key() == QKeySequence(Qt::Key_Escape))
            return;  // its code gave it one
    PanelEsc(panel);
}

void LandFocusWhenShown(QWidget* panel)
{
    // (The class has no meta-object of its own to find it by.)
    static const char* const kLanding = "qvFocusLanding";
    if (!panel || panel->property(kLanding).toBool())
        return;
    panel->setProperty(kLanding, true);
    panel->installEventFilter(new TPanelFocusLanding(panel));
}

}  // namespace qv
