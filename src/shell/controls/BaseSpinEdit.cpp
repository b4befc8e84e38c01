/*
 * Implements the shared part of an edit box with two arrow buttons laid over its right edge. Arrow
 * clicks and the Up and Down keys both end in the virtual UpClick and DownClick, where the derived
 * class decides the step. An edited flag is set by the user's changes and cleared once DoExit has
 * tidied the text, on Enter or when the focus really leaves. A screen reader gets its own
 * interface to the box, which reads the number and range through the same virtual methods.
 */
#include "shell/controls/BaseSpinEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QStyle>
#include <QToolButton>

#include "platform/widgets/ValueAccessible.h"

namespace {

// Serves both as the text margin and as the button width, so the text never runs under the arrows.
constexpr int ArrowWidth = 16;

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // A button that took the focus would make the box lose it, running DoExit and OnExit at every
    // arrow click.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setAutoRaise(true);
    return button;
}

// A number box is a spin box to a screen reader: it says the number it
// holds as its value, within its range, not plain text.
class TSpinEditAccessible : public TValueAccessible {
public:
    explicit TSpinEditAccessible(TsBaseSpinEdit* box) : TValueAccessible(box) {}

    QVariant currentValue() const override { return Box()->Number(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (!state().readOnly && value.canConvert<double>())
            Box()->setText(QString::number(value.toDouble()));
    }
    QVariant maximumValue() const override { return Box()->Highest(); }
    QVariant minimumValue() const override { return Box()->Lowest(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    QString ShownText() const override { return Box()->text(); }
    bool ReadOnly() const override { return Box()->isReadOnly() || !Box()->EditorEnabled(); }
    TsBaseSpinEdit* Box() const { return static_cast<TsBaseSpinEdit*>(widget()); }
};

// Qt offers objects of other classes here too; null leaves them to the other factories.
QAccessibleInterface* SpinEditFactory(const QString&, QObject* object)
{
    if (auto* box = qobject_cast<TsBaseSpinEdit*>(object))
        return new TSpinEditAccessible(box);
    return nullptr;
}

}  // namespace

TsBaseSpinEdit::TsBaseSpinEdit(QWidget* parent) : QLineEdit(parent)
{
    // The static local installs the factory once per process, however many boxes are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(SpinEditFactory);
        return true;
    }();
    (void)factoryInstalled;
    // An interface made while the box was being built is a line edit's: it
    // makes way for the box's.
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(this);
    if (cached && !dynamic_cast<TSpinEditAccessible*>(cached))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    m_up = MakeArrow(this, Qt::UpArrow);
    m_down = MakeArrow(this, Qt::DownArrow);
    setTextMargins(0, 0, ArrowWidth, 0);
    connect(m_up, &QToolButton::clicked, this, [this] { UpClick(); });
    connect(m_down, &QToolButton::clicked, this, [this] { DownClick(); });
    // textEdited comes only from the user's changes, so setText leaves the flag alone, while
    // textChanged below reports both.
    connect(this, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    PlaceButtons();
}

bool TsBaseSpinEdit::IsUpClickAssigned() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TsBaseSpinEdit::OnUpClick));
}

bool TsBaseSpinEdit::IsDownClickAssigned() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TsBaseSpinEdit::OnDownClick));
}

void TsBaseSpinEdit::Change()
{
    emit OnChange();
}

bool TsBaseSpinEdit::IsEditingKey(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteEndOfLine))
        return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    // Enter and Tab carry control characters, which are not printable, so they still work while
    // the editor is disabled.
    return !text.isEmpty() && text.at(0).isPrint();
}

void TsBaseSpinEdit::keyPressEvent(QKeyEvent* event)
{
    // With Ctrl or Alt held the key is not a step and falls through; Shift does not prevent the
    // step.
    if (event->key() == Qt::Key_Up && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        UpClick();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        DownClick();
        event->accept();
        return;
    }
    if (!m_editorEnabled && IsEditingKey(event)) {
        // Accepting the refused key keeps it from travelling on to the parent widget.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The typed value is tidied first; the key then goes on to the
        // window (its default button).
        DoExit();
        // Cleared only after DoExit, so that an override can still ask IsEdited.
        m_edited = false;
    } else if (IsEditingKey(event) && !isReadOnly()) {
        // Known before the change it makes is reported.
        m_edited = true;
    }
    QLineEdit::keyPressEvent(event);
}

void TsBaseSpinEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from another window or a popup continues the same edit, matching the early
    // return in focusOutEvent.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_edited = false;
}

void TsBaseSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening the context menu keeps the
    // focus within the control as far as the form is concerned.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // The order matters: DoExit still sees the edited flag, and OnExit listeners find the text
    // already tidied.
    DoExit();
    m_edited = false;
    emit OnExit();
}

void TsBaseSpinEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    PlaceButtons();
}

void TsBaseSpinEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_up->setEnabled(isEnabled());
        m_down->setEnabled(isEnabled());
    }
}

void TsBaseSpinEdit::PlaceButtons()
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // At least 2, so that each arrow keeps a height of 1 in a very low box.
    const int h = qMax(2, height() - 2 * frame);
    const int x = width() - frame - ArrowWidth;
    m_up->setGeometry(x, frame, ArrowWidth, h / 2);
    // The lower arrow takes the odd pixel: with h = 21 the upper gets 10 and the lower 11.
    m_down->setGeometry(x, frame + h / 2, ArrowWidth, h - h / 2);
}
