#pragma once

// A widget that draws a row of items itself (the page tabs of a tab bar, the
// cells of a palette) is a list of children to a screen reader. Each child is
// made when first asked for and kept, under the id the bus knows it by, until
// the list goes; each kind of widget says how many items it has, makes one,
// finds one under a point and names the current one.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/widgets/BusPress.h"

class TItemListAccessible : public QAccessibleWidget {
public:
    TItemListAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    ~TItemListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return ItemCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= ItemCount())
            return nullptr;
        if (const QAccessible::Id id = m_items.value(index))
            return QAccessible::accessibleInterface(id);
        QAccessibleInterface* item = MakeItem(index);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int index = ItemAt(widget()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int current = CurrentItem();
        return widget()->hasFocus() && current >= 0 ? child(current) : nullptr;
    }

protected:
    virtual int ItemCount() const = 0;
    virtual QAccessibleInterface* MakeItem(int index) const = 0;
    // The item under a point of the widget's own; -1 for none.
    virtual int ItemAt(QPoint at) const = 0;
    // The item the keyboard is on; -1 for none.
    virtual int CurrentItem() const = 0;

private:
    mutable QHash<int, QAccessible::Id> m_items;
};

// One item of such a list: no object or children of its own, placed and
// pressed through the widget that draws it. Each kind says what the item
// says, is and shows, and what a press does (as a click on it does).
class TListItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TListItemAccessible(QWidget* owner, int index) : m_owner(owner), m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    bool isValid() const override { return m_owner && m_index < ItemCount(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return isValid() ? ItemText(t) : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = ItemRect();
        return QRect(m_owner->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        return ItemState();
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (!isValid() || action != pressAction())
            return;
        // The item is found again by its id when the press runs: its list
        // may have dropped it meanwhile.
        const QAccessible::Id id = QAccessible::uniqueId(this);
        qv::PressAfterAnswer(m_owner, [id] {
            auto* item = dynamic_cast<TListItemAccessible*>(QAccessible::accessibleInterface(id));
            if (item && item->isValid())
                item->Press();
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // The items the widget draws now (0 once it is gone); the rest is
    // asked only while the item is valid (its widget there, its index in
    // range).
    virtual int ItemCount() const = 0;
    virtual QString ItemText(QAccessible::Text t) const = 0;
    // In the widget's own coordinates.
    virtual QRect ItemRect() const = 0;
    virtual QAccessible::State ItemState() const = 0;
    virtual void Press() = 0;
    int Index() const { return m_index; }

private:
    QPointer<QWidget> m_owner;
    int m_index;
};
