#include "shell/controls/SpinBoxClamping.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The number a box's text stands for (its prefix and suffix left out),
// decimal point or comma alike; false when the text holds none.
bool NumberOfText(const QAbstractSpinBox* spin, QString text, double& value)
{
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

// The number the box's text stands for; false when the text holds none.
bool TypedNumber(const QAbstractSpinBox* spin, double& value) { return NumberOfText(spin, spin->text(), value); }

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

// The text the box's edit would hold once `typed` is put in at its caret,
// in place of the selection.
QString TextAfterTyping(const QLineEdit* edit, const QString& typed)
{
    QString text = edit->text();
    int at = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        at = edit->selectionStart();
        text.remove(at, edit->selectedText().size());
    }
    return text.insert(at, typed);
}

// A digit that makes the number typed pass the far end of the range is
// refused by the box (more digits could only move it further), which would
// leave a prefix of what was typed ("2000" of "20000" in a 1..15000 box).
// The box takes the range's end instead, at once: the number typed is
// beyond it. True when the key was taken so.
bool ClampTypedDigit(QAbstractSpinBox* spin, QKeyEvent* key)
{
    const QString typed = key->text();
    if (typed.size() != 1 || !typed.at(0).isDigit() || spin->isReadOnly() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    auto* edit = spin->findChild<QLineEdit*>();
    if (!edit)
        return false;
    double value = 0;
    if (!NumberOfText(spin, TextAfterTyping(edit, typed), value))
        return false;
    // Whole and decimal boxes alike: true when the box took its end.
    const auto takeEnd = [value](auto* box) {
        if (box->minimum() == box->maximum())
            return false;
        if (value > box->maximum() && value >= 0)
            box->setValue(box->maximum());
        else if (value < box->minimum() && value < 0)
            box->setValue(box->minimum());
        else
            return false;
        return true;
    };
    bool taken = false;
    if (auto* box = qobject_cast<QSpinBox*>(spin))
        taken = takeEnd(box);
    else if (auto* box = qobject_cast<QDoubleSpinBox*>(spin))
        taken = takeEnd(box);
    if (!taken)
        return false;
    // The bound is shown whole, the caret after its number, ready for the
    // next key or for Tab.
    edit->deselect();
    edit->setCursorPosition(int(edit->text().size() - spin->property("suffix").toString().size()));
    return true;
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
        // The keys and the focus reach the box or the edit inside it.
        auto* spin = qobject_cast<QAbstractSpinBox*>(watched);
        if (!spin && qobject_cast<QLineEdit*>(watched))
            spin = qobject_cast<QAbstractSpinBox*>(watched->parent());
        if (!spin)
            return false;
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
                // A key event reaches the box first and then its edit: it
                // is looked at once, where the box has it.
                return watched == spin && ClampTypedDigit(spin, key);
            }
        }
        ClampTyped(spin);
        return false;
    }
};

class TClampingIntValidator : public QIntValidator {
public:
    TClampingIntValidator(int hi, QObject* parent) : QIntValidator(0, hi, parent) {}

    State validate(QString& input, int& pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        if (state != Invalid)
            return state;
        // Digits only, beyond the top: the top.
        const QString text = input.trimmed();
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            return state;
        input = QString::number(top());
        pos = int(input.size());
        return Acceptable;
    }
};

}  // namespace

QValidator* NewClampingIntValidator(int hi, QObject* parent) { return new TClampingIntValidator(hi, parent); }

QObject* NewSpinBoxClamping(QObject* parent) { return new TSpinBoxClamping(parent); }

namespace {

class TStepFromShown : public QObject {
public:
    TStepFromShown(QComboBox* box, int lo, int hi) : QObject(box), m_box(box), m_lo(lo), m_hi(hi) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != m_box || !m_box->isEnabled())
            return false;
        int step = 0;
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
                step = k->key() == Qt::Key_Down ? 1 : k->key() == Qt::Key_Up ? -1 : 0;
        } else if (e->type() == QEvent::Wheel) {
            const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
            step = dy < 0 ? 1 : dy > 0 ? -1 : 0;
        }
        if (step == 0)
            return false;
        bool ok = false;
        const int shown = m_box->currentText().trimmed().toInt(&ok);
        if (!ok)
            return false;  // no number yet: the list's own step
        const int next = std::clamp(shown + step, m_lo, m_hi);
        const int row = m_box->findText(QString::number(next));
        if (row >= 0)
            m_box->setCurrentIndex(row);
        else
            m_box->setEditText(QString::number(next));
        if (QLineEdit* edit = m_box->lineEdit())
            edit->selectAll();
        e->accept();
        return true;
    }

private:
    QComboBox* m_box;
    int m_lo, m_hi;
};

}  // namespace

void StepFromShownNumber(QComboBox* box, int lo, int hi)
{
    if (!box)
        return;
    box->installEventFilter(new TStepFromShown(box, lo, hi));
    // The row the list opens on is the number shown.
    QObject::connect(box, &QComboBox::editTextChanged, box, [box](const QString& text) {
        const int row = box->findText(text.trimmed());
        if (row >= 0 && row != box->currentIndex()) {
            const QSignalBlocker quiet(box);
            QLineEdit* edit = box->lineEdit();
            const int cursor = edit ? edit->cursorPosition() : 0;
            box->setCurrentIndex(row);
            if (edit)
                edit->setCursorPosition(cursor);
        }
    });
}
