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
