#include "shell/controls/SpinBoxClamping.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

// The number the box's text stands for, decimal point or comma alike;
// false when the text holds none.
bool TypedNumber(const QAbstractSpinBox* spin, double& value)
{
    QString text = spin->text();
    const QString prefix = spin->property("prefix").toString();
    const QString suffix = spin->property("suffix").toString();
    if (!prefix.isEmpty() && text.startsWith(prefix))
        text.remove(0, prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix))
        text.chop(suffix.size());
    text = text.trimmed();
    text.replace(QChar(','), QChar('.'));
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// Gives the box the bound nearest to a typed number beyond its range.
void ClampTyped(QAbstractSpinBox* spin)
{
    double typed = 0;
    if (spin->isReadOnly() || !TypedNumber(spin, typed))
        return;
    if (auto* box = qobject_cast<QSpinBox*>(spin)) {
        if (typed < box->minimum() || typed > box->maximum())
            box->setValue(typed < box->minimum() ? box->minimum() : box->maximum());
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(spin)) {
        if (typed < box->minimum() || typed > box->maximum())
            box->setValue(std::clamp(typed, box->minimum(), box->maximum()));
    }
}

class TSpinBoxClamping : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusOut && type != QEvent::KeyPress)
            return false;
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
        }
        // The keys and the focus reach the box or the edit inside it.
        auto* spin = qobject_cast<QAbstractSpinBox*>(watched);
        if (!spin && qobject_cast<QLineEdit*>(watched))
            spin = qobject_cast<QAbstractSpinBox*>(watched->parent());
        if (spin)
            ClampTyped(spin);
        return false;
    }
};

}  // namespace

QObject* NewSpinBoxClamping(QObject* parent) { return new TSpinBoxClamping(parent); }
