#pragma once

// A control a screen reader takes as a number box: it says its shown text
// as its value, says whether it can be typed into, and reports its number
// within its range (QAccessibleValueInterface). Each kind of box says how it
// reads, sets and bounds its number; the rest is here once.

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class TValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TValueAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                : QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? ShownText() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = ReadOnly();
        s.editable = !s.readOnly;
        return s;
    }

protected:
    // The number as the box shows it.
    virtual QString ShownText() const = 0;
    // True when the user cannot type into it.
    virtual bool ReadOnly() const = 0;
};
