#include "platform/widgets/SpokenNames.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QRegularExpression>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointF>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>

#include "platform/widgets/ItemListAccessible.h"
#include "platform/widgets/ValueAccessible.h"

namespace qv {

namespace {

// Holds the name this file gave (and may give again when the caption
// changes), to tell it apart from one the code set, also one set later.
const char* const kGiven = "qvSpokenNameGiven";

QString Clean(QString text)
{
    if (text.contains(QLatin1Char('<')))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

bool IsScrollPart(QWidget* w)
{
    return qobject_cast<QScrollBar*>(w) != nullptr;
}

// A control a user clicks, focuses or changes, whose name a screen reader
// speaks. Containers that only pass the focus on (tab widgets, scroll areas
// that are not views) and the inner line edits of boxes are not.
bool IsNamedControl(QWidget* w)
{
    if (IsScrollPart(w) || qobject_cast<QTabWidget*>(w) || qobject_cast<QToolBar*>(w))
        return false;
    if (qobject_cast<QLineEdit*>(w) &&
        (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
        return false;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
        qobject_cast<QTabBar*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return true;
    if (qobject_cast<QAbstractScrollArea*>(w))
        return qobject_cast<QAbstractItemView*>(w) || w->inherits("TImgView32");
    return (w->focusPolicy() & Qt::TabFocus) || w->inherits("TImageButton");
}

// A caption that says nothing when read aloud: no letter or digit ("+", "×").
bool IsSymbol(const QString& text)
{
    for (QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

// Whether Qt already speaks a name of the control's own: a button's text
// that is a word (a button showing "+" or "..." says what its tool tip or
// its caption says).
bool HasOwnText(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        const QString text = Clean(b->text());
        return !text.isEmpty() && !IsSymbol(text);
    }
    return false;
}

// The labels of one window by the control each is the buddy of, gathered
// once while that window's controls are named: looked up control by control,
// a window of a thousand widgets was searched a thousand times, and naming
// the main window after a panel showed held its repaint for 5 to 15 ms.
// The first label found names the control, as in a search of its own.
class TBuddyLabels {
public:
    explicit TBuddyLabels(QWidget* window) : m_window(window), m_outer(t_current)
    {
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        for (auto it = labels.crbegin(); it != labels.crend(); ++it)
            if (QWidget* buddy = (*it)->buddy())
                m_labels.insert(buddy, *it);
        t_current = this;
    }
    ~TBuddyLabels() { t_current = m_outer; }
    TBuddyLabels(const TBuddyLabels&) = delete;
    TBuddyLabels& operator=(const TBuddyLabels&) = delete;

    // The gathered labels when `window` is the one being named.
    static const TBuddyLabels* Of(const QWidget* window)
    {
        return t_current && t_current->m_window == window ? t_current : nullptr;
    }
    QLabel* For(const QWidget* control) const { return m_labels.value(control, nullptr); }

private:
    static inline thread_local TBuddyLabels* t_current = nullptr;
    const QWidget* m_window;
    TBuddyLabels* m_outer;
    QHash<const QWidget*, QLabel*> m_labels;
};

QLabel* LabelFor(QWidget* control)
{
    QWidget* window = control->window();
    if (const TBuddyLabels* gathered = TBuddyLabels::Of(window))
        return gathered->For(control);
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label;
    return nullptr;
}

// The caption a widget shows: a label's text (not a picture's), or the
// caption of a check box or radio button standing beside another control.
QString CaptionText(QObject* o)
{
    if (auto* label = qobject_cast<QLabel*>(o)) {
        // A label showing a value ("100%") is no caption.
        const QString text = Clean(label->text());
        bool word = false;
        for (QChar c : text)
            word = word || c.isLetter();
        return word && label->isVisibleTo(label->window()) && label->pixmap().isNull() ? text : QString();
    }
    auto* box = qobject_cast<QAbstractButton*>(o);
    if (box && box->isCheckable() && !qobject_cast<QToolButton*>(o) && box->isVisibleTo(box->window()))
        return Clean(box->text());
    return {};
}

// The caption a control stands by: a label whose buddy it is; else in the
// same parent, the nearest caption on its row ending left of it, or the
// nearest just above it and overlapping it (for a button without a caption
// of its own, also one just right of it, as a check box's); else the same
// search one level up.
QWidget* NearestCaption(QWidget* control)
{
    if (QLabel* buddy = LabelFor(control); buddy && !Clean(buddy->text()).isEmpty())
        return buddy;
    const bool pressable = qobject_cast<QAbstractButton*>(control) != nullptr;
    QWidget* at = control;
    for (int level = 0; level < 2 && at->parentWidget() && !at->isWindow(); ++level) {
        QWidget* parent = at->parentWidget();
        const QRect r = at->geometry();
        QWidget* best = nullptr;
        int bestDistance = 0;
        for (QObject* o : parent->children()) {
            if (o == at || CaptionText(o).isEmpty())
                continue;
            const QRect l = static_cast<QWidget*>(o)->geometry();
            int distance = -1;
            const int midY = r.center().y();
            const bool onRow = l.top() <= midY + 4 && l.bottom() >= midY - 4;
            if (onRow && l.right() <= r.left() + 4)
                distance = r.left() - l.right();
            else if (pressable && onRow && l.left() >= r.right() - 4 && l.left() - r.right() < 30)
                distance = l.left() - r.right();
            else if (l.bottom() <= r.top() + 4 && r.top() - l.bottom() < 40 && l.left() < r.right() && l.right() > r.left())
                distance = 2 * (r.top() - l.bottom()) + 20;  // a caption above is a weaker match than one beside
            if (distance >= 0 && distance < 400 && (!best || distance < bestDistance)) {
                best = static_cast<QWidget*>(o);
                bestDistance = distance;
            }
        }
        if (best)
            return best;
        at = parent;
    }
    return nullptr;
}

// A name from the kind of control when nothing around it names it.
QString KindName(QWidget* w)
{
    if (w->inherits("TImgView32") || w->inherits("TLayerStackView") || w->inherits("TMontageView"))
        return QStringLiteral("Просмотр изображения");
    if (qobject_cast<QTreeView*>(w))
        return QStringLiteral("Папки");
    // A table's column titles, not the table they head.
    if (qobject_cast<QHeaderView*>(w))
        return QStringLiteral("Заголовки столбцов");
    // A tab bar is the list of a window's pages, not the page it shows.
    if (qobject_cast<QTabBar*>(w))
        return QStringLiteral("Страницы");
    if (w->inherits("TThumbnailGrid") || qobject_cast<QAbstractItemView*>(w))
        return QStringLiteral("Список");
    if (w->objectName() == QLatin1String("qt_toolbar_ext_button"))
        return QStringLiteral("Другие кнопки панели");
    return {};
}

// What a control is, said after a caption it shares with the check box or
// radio button it stands by ("Размытие краёв, величина"): that caption is
// the button's own name, and the control is the value the button turns on.
const char* const kKindWord = "qvSpokenKind";

QString KindWord(QWidget* w)
{
    if (const QString own = w->property(kKindWord).toString(); !own.isEmpty())
        return own;
    if (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return QStringLiteral("величина");
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w))
        return QStringLiteral("список");
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return QStringLiteral("поле ввода");
    if (w->inherits("TImgView32"))
        return QStringLiteral("просмотр");
    return QStringLiteral("кнопка");
}

QString GroupTitle(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* g = qobject_cast<QGroupBox*>(p); g && !Clean(g->title()).isEmpty())
            return Clean(g->title());
    return {};
}

QString Spoken(QWidget* w);

QString Derive(QWidget* w)
{
    // The arrow button of a number box is part of the box.
    if (qobject_cast<QAbstractButton*>(w) && qobject_cast<QLineEdit*>(w->parentWidget()))
        if (const QString box = Spoken(w->parentWidget()); !box.isEmpty()) {
            auto* tool = qobject_cast<QToolButton*>(w);
            const Qt::ArrowType arrow = tool ? tool->arrowType() : Qt::NoArrow;
            if (arrow == Qt::UpArrow || arrow == Qt::RightArrow)
                return box + QStringLiteral(", больше");
            if (arrow == Qt::DownArrow || arrow == Qt::LeftArrow)
                return box + QStringLiteral(", меньше");
            return box + QStringLiteral(", стрелки");
        }
    if (qobject_cast<QTabBar*>(w) || qobject_cast<QHeaderView*>(w))
        return KindName(w);
    QString tip = Clean(w->toolTip());
    if (tip.isEmpty())
        tip = Clean(w->property("hint").toString());  // the painted tool buttons show their hint in a panel
    const bool pressable = qobject_cast<QAbstractButton*>(w) || w->inherits("TImageButton");
    if (pressable && !tip.isEmpty())
        return tip;
    if (QWidget* caption = NearestCaption(w)) {
        if (qobject_cast<QAbstractButton*>(caption))
            return CaptionText(caption) + QStringLiteral(", ") + KindWord(w);
        return CaptionText(caption);
    }
    if (!tip.isEmpty())
        return tip;
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !Clean(edit->placeholderText()).isEmpty())
        return Clean(edit->placeholderText());
    if (!Clean(w->statusTip()).isEmpty())
        return Clean(w->statusTip());
    if (const QString kind = KindName(w); !kind.isEmpty())
        return kind;
    return GroupTitle(w);
}

QString Spoken(QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName().simplified();
    if (HasOwnText(w))
        return Clean(static_cast<QAbstractButton*>(w)->text());
    return {};
}

// On this system Qt speaks a combo box by the item it shows, whatever name
// it was given (a screen reader is to find its label through relations,
// which most of our labels are not). A combo box says its name, and its item
// as its value.
class TComboBoxAccessible : public QAccessibleWidget {
public:
    explicit TComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && !Box()->accessibleName().isEmpty())
            return Box()->accessibleName();
        if (t == QAccessible::Name || t == QAccessible::Value)
            return Box()->isEditable() && Box()->lineEdit() ? Box()->lineEdit()->text() : Box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Box()->view() && Box()->view()->isVisible();
        s.editable = Box()->isEditable();
        return s;
    }
    int childCount() const override { return Box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && Box()->view() ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && Box()->view() && child->object() == Box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override
    {
        if (action == QAccessibleActionInterface::showMenuAction() || action == QAccessibleActionInterface::pressAction())
            Box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

const char* const kValueLabel = "qvSpokenValueLabel";
const char* const kPositionValues = "qvSpokenPositionValues";
const char* const kValueBox = "qvSpokenValueBox";

// A slider says its position as its value, or, where its steps stand for
// other values (the zoom's 26 steps), the value its label shows ("14%").
// Every slider is made so: an interface is kept from the slider's first
// change on, before its label may be known.
class TLabelledSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TLabelledSliderAccessible(QAbstractSlider* s) : QAccessibleWidget(s, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                : QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            if (QSpinBox* box = Box())
                return Clean(box->text());
        if (t == QAccessible::Value)
            if (auto* label = qobject_cast<QLabel*>(Slider()->property(kValueLabel).value<QObject*>()))
                return Clean(label->text());
        if (t == QAccessible::Value)
            return QString::number(Slider()->value());
        return QAccessibleWidget::text(t);
    }
    // A slider whose positions stand for other values gives the number its
    // label shows, within those values.
    QVariant currentValue() const override
    {
        if (QSpinBox* box = Box())
            return box->value();
        if (Values().isEmpty())
            return Slider()->value();
        auto* label = qobject_cast<QLabel*>(Slider()->property(kValueLabel).value<QObject*>());
        QString digits;
        for (QChar c : label ? label->text() : QString())
            if (c.isDigit())
                digits += c;
        return digits.isEmpty() ? Values().value(Slider()->value() - Slider()->minimum()) : digits.toInt();
    }
    void setCurrentValue(const QVariant& value) override
    {
        if (QSpinBox* box = Box()) {
            box->setValue(value.toInt());
            return;
        }
        const QList<int> values = Values();
        if (values.isEmpty()) {
            Slider()->setValue(value.toInt());
            return;
        }
        const double wanted = value.toDouble();
        int best = 0;
        for (int i = 1; i < values.size(); ++i)
            if (std::abs(values[i] - wanted) < std::abs(values[best] - wanted))
                best = i;
        Slider()->setValue(Slider()->minimum() + best);
    }
    QVariant maximumValue() const override
    {
        if (QSpinBox* box = Box())
            return box->maximum();
        return Values().isEmpty() ? QVariant(Slider()->maximum()) : QVariant(Values().last());
    }
    QVariant minimumValue() const override
    {
        if (QSpinBox* box = Box())
            return box->minimum();
        return Values().isEmpty() ? QVariant(Slider()->minimum()) : QVariant(Values().first());
    }
    QVariant minimumStepSize() const override
    {
        if (QSpinBox* box = Box())
            return box->singleStep();
        return Values().isEmpty() ? QVariant(Slider()->singleStep()) : QVariant(0);
    }

private:
    QAbstractSlider* Slider() const { return static_cast<QAbstractSlider*>(widget()); }
    QSpinBox* Box() const { return qobject_cast<QSpinBox*>(Slider()->property(kValueBox).value<QObject*>()); }
    QList<int> Values() const { return Slider()->property(kPositionValues).value<QList<int>>(); }
};

// A number box whose text cannot be typed (read-only, or a box stepped by
// its arrows alone)...
bool TextReadOnly(const QAbstractSpinBox* box)
{
    const auto* edit = box->findChild<QLineEdit*>();
    return box->isReadOnly() || (edit && edit->isReadOnly());
}

// ...says it is read only; its number is its value.
class TReadOnlySpinBoxAccessible : public TValueAccessible {
public:
    explicit TReadOnlySpinBoxAccessible(QAbstractSpinBox* b) : TValueAccessible(b) {}

    QVariant currentValue() const override { return Box()->property("value"); }
    void setCurrentValue(const QVariant& value) override
    {
        if (!Box()->isReadOnly())
            Box()->setProperty("value", value);
    }
    QVariant maximumValue() const override { return Box()->property("maximum"); }
    QVariant minimumValue() const override { return Box()->property("minimum"); }
    QVariant minimumStepSize() const override { return Box()->property("singleStep"); }

private:
    QString ShownText() const override { return Box()->text(); }
    bool ReadOnly() const override { return TextReadOnly(Box()); }
    QAbstractSpinBox* Box() const { return static_cast<QAbstractSpinBox*>(widget()); }
};

// A date box says the date as it shows it ("12.04.1961"): as its value and
// as its text, the text of its typing field (Qt's interface for the box
// reads that field, which has none of its own). It offers no number: a date
// as a number is a count of days (the Julian day), which a reader says as
// it stands and no user knows.
class TDateBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TDateBoxAccessible(QDateTimeEdit* b) : QAccessibleWidget(b, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TextInterface && Field() ? static_cast<QAccessibleTextInterface*>(this)
                                                          : QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? Box()->text() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = TextReadOnly(Box());
        s.editable = !s.readOnly;
        return s;
    }

    // The text, its caret and its selection (one at most) are the field's.
    QString text(int start, int end) const override { return Shown().mid(start, end - start); }
    int characterCount() const override { return int(Shown().size()); }
    int cursorPosition() const override { return Field() ? Field()->cursorPosition() : 0; }
    void setCursorPosition(int position) override
    {
        if (QLineEdit* f = Field())
            f->setCursorPosition(position);
    }
    int selectionCount() const override { return Field() && Field()->hasSelectedText() ? 1 : 0; }
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && selectionCount() == 1) {
            *start = Field()->selectionStart();
            *end = Field()->selectionEnd();
        }
    }
    void setSelection(int index, int start, int end) override
    {
        if (QLineEdit* f = Field(); f && index == 0)
            f->setSelection(start, end - start);
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (QLineEdit* f = Field(); f && index == 0)
            f->deselect();
    }
    // Where a letter stands on screen: beside the caret by the widths of the
    // letters between them (the field scrolls and aligns its text itself).
    QRect characterRect(int offset) const override
    {
        QLineEdit* f = Field();
        const QString shown = Shown();
        if (!f || offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(f->font());
        const int caret = std::clamp(f->cursorPosition(), 0, int(shown.size()));
        const QRect at = f->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = at.center().x() + metrics.horizontalAdvance(shown.left(offset)) -
                      metrics.horizontalAdvance(shown.left(caret));
        const QRect r(x, at.top(), metrics.horizontalAdvance(shown.mid(offset, 1)), metrics.height());
        return r.translated(f->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Field() ? Field()->cursorPositionAt(Field()->mapFromGlobal(point)) : -1;
    }
    void scrollToSubstring(int, int) override {}  // the whole date is in view
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QDateTimeEdit* Box() const { return static_cast<QDateTimeEdit*>(widget()); }
    QLineEdit* Field() const { return Box()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }
    QString Shown() const { return Field() ? Field()->displayText() : QString(); }
};

const char* const kNumberRange = "qvSpokenNumberRange";

// A text field that shows a number another control sets (the levels'
// gamma beside its slider) says the number as its value, within its range.
class TNumberTextAccessible : public TValueAccessible {
public:
    explicit TNumberTextAccessible(QLineEdit* e) : TValueAccessible(e) {}

    QVariant currentValue() const override
    {
        bool ok = false;
        const double v = QLocale().toDouble(Edit()->text().simplified(), &ok);
        return ok ? v : QLocale::c().toDouble(Edit()->text().simplified());
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Range().y(); }
    QVariant minimumValue() const override { return Range().x(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    QString ShownText() const override { return Edit()->text(); }
    bool ReadOnly() const override { return Edit()->isReadOnly(); }
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    QPointF Range() const { return Edit()->property(kNumberRange).toPointF(); }
};

// One page tab of a tab bar, as the bus lists it: its caption as it reads
// (without the blanks that pad it), selected while its page shows.
class TPageTabAccessible : public TListItemAccessible {
public:
    TPageTabAccessible(QTabBar* bar, int index) : TListItemAccessible(bar, index), m_bar(bar) {}

    QAccessible::Role role() const override { return QAccessible::PageTab; }

private:
    int ItemCount() const override { return m_bar ? m_bar->count() : 0; }
    QString ItemText(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = m_bar->accessibleTabName(Index());
            return own.isEmpty() ? Clean(m_bar->tabText(Index())) : own;
        }
        if (t == QAccessible::Description)
            return m_bar->tabToolTip(Index());
        return {};
    }
    QRect ItemRect() const override { return m_bar->tabRect(Index()); }
    QAccessible::State ItemState() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = m_bar->currentIndex() == Index();
        s.focused = s.selected && m_bar->hasFocus();
        s.disabled = !m_bar->isTabEnabled(Index());
        s.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(Index());
        return s;
    }
    void Press() override { m_bar->setCurrentIndex(Index()); }

    QPointer<QTabBar> m_bar;
};

// A tab bar is the list of a window's pages: it says what it switches
// ("Страницы"), never the page it shows, which is its selected tab.
class TTabBarAccessible : public TItemListAccessible {
public:
    explicit TTabBarAccessible(QTabBar* bar) : TItemListAccessible(bar, QAccessible::PageTabList) {}

private:
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
    int ItemCount() const override { return Bar()->count(); }
    QAccessibleInterface* MakeItem(int index) const override { return new TPageTabAccessible(Bar(), index); }
    int ItemAt(QPoint at) const override { return Bar()->tabAt(at); }
    int CurrentItem() const override { return Bar()->currentIndex(); }
};

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object)
{
    if (auto* bar = qobject_cast<QTabBar*>(object))
        return new TTabBarAccessible(bar);
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        if (auto* box = qobject_cast<QComboBox*>(object))
            return new TComboBoxAccessible(box);
    if (auto* slider = qobject_cast<QAbstractSlider*>(object); slider && !qobject_cast<QScrollBar*>(object))
        return new TLabelledSliderAccessible(slider);
    if (auto* edit = qobject_cast<QLineEdit*>(object); edit && edit->property(kNumberRange).isValid())
        return new TNumberTextAccessible(edit);
    if (auto* date = qobject_cast<QDateTimeEdit*>(object))
        return new TDateBoxAccessible(date);
    if (auto* box = qobject_cast<QAbstractSpinBox*>(object); box && TextReadOnly(box))
        return new TReadOnlySpinBoxAccessible(box);
    return nullptr;
}

QSet<QWidget*>& Pending()
{
    static QSet<QWidget*> pending;
    return pending;
}

class TNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(o)->window();
            if (!Pending().contains(window)) {
                Pending().insert(window);
                QPointer<QWidget> guard(window);
                QTimer::singleShot(0, this, [guard, window] {
                    Pending().remove(window);
                    if (guard)
                        NameControls(guard);
                });
            }
        }
        return false;
    }
};

}  // namespace

namespace {

// An interface made for a control before it was whole (an event sent while
// it was built) is a plain widget's; it is dropped so that the next query
// makes the one above.
template <class TWanted>
void DropPlainInterface(QWidget* w)
{
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(w);
    if (cached && !dynamic_cast<TWanted*>(cached))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

}  // namespace

void SpeakAsNumber(QLineEdit* edit, double lowest, double highest)
{
    edit->setProperty(kNumberRange, QPointF(lowest, highest));
    DropPlainInterface<TNumberTextAccessible>(edit);
}

void SpeakValueFrom(QAbstractSlider* slider, QLabel* label, const QList<int>& values)
{
    slider->setProperty(kValueLabel, QVariant::fromValue<QObject*>(label));
    slider->setProperty(kPositionValues, QVariant::fromValue(values));
}

void SpeakValueFrom(QAbstractSlider* slider, QSpinBox* box)
{
    slider->setProperty(kValueBox, QVariant::fromValue<QObject*>(box));
}

void SpeakKind(QWidget* control, const QString& kind)
{
    control->setProperty(kKindWord, kind);
}

QString CaptionOf(QWidget* control)
{
    QWidget* caption = NearestCaption(control);
    return caption ? CaptionText(caption) : QString();
}

QString NumberInWords(int n)
{
    static const char* const ones[] = {"ноль",         "один",         "два",         "три",          "четыре",
                                       "пять",         "шесть",        "семь",        "восемь",       "девять",
                                       "десять",       "одиннадцать",  "двенадцать",  "тринадцать",   "четырнадцать",
                                       "пятнадцать",   "шестнадцать",  "семнадцать",  "восемнадцать", "девятнадцать"};
    static const char* const tens[] = {"",          "",          "двадцать",   "тридцать",  "сорок",
                                       "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
    static const char* const hundreds[] = {"",          "сто",      "двести",   "триста",    "четыреста",
                                           "пятьсот",   "шестьсот", "семьсот",  "восемьсот", "девятьсот"};
    if (n < 0 || n > 999)
        return QString::number(n);
    if (n < 20)
        return QString::fromUtf8(ones[n]);
    QStringList words;
    if (n >= 100)
        words << QString::fromUtf8(hundreds[n / 100]);
    const int rest = n % 100;
    if (rest >= 20) {
        words << QString::fromUtf8(tens[rest / 10]);
        if (rest % 10)
            words << QString::fromUtf8(ones[rest % 10]);
    } else if (rest > 0) {
        words << QString::fromUtf8(ones[rest]);
    }
    return words.join(QLatin1Char(' '));
}

bool IsRatioTitle(const QString& title)
{
    static const QRegularExpression ratio(QStringLiteral("^\\d{1,4} ?: ?\\d{1,4}$"));
    return ratio.match(title.simplified()).hasMatch();
}

QString PictureRowName(const QString& kind, const QString& title, int place)
{
    // A title in Russian words says what the picture is; a number or a
    // file's Latin name ("Style1", "Misc") says nothing to a listener.
    const QString t = title.simplified();
    for (QChar c : t)
        if (c.isLetter() && c.script() == QChar::Script_Cyrillic)
            return t;
    // A ratio ("16:9") is read as it is written.
    if (IsRatioTitle(t))
        return t;
    return kind + QStringLiteral(" номер ") + NumberInWords(place);
}

void NameControls(QWidget* window)
{
    if (!window)
        return;
    const TBuddyLabels buddies(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden controls are named too: some show later without a show
        // event of their own reaching the application (a tool bar's
        // extension button).
        if (w->window() != window || !IsNamedControl(w))
            continue;
        if (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w))
            DropPlainInterface<TLabelledSliderAccessible>(w);
        else if (qobject_cast<QDateTimeEdit*>(w))
            DropPlainInterface<TDateBoxAccessible>(w);
        else if (auto* box = qobject_cast<QAbstractSpinBox*>(w); box && TextReadOnly(box))
            DropPlainInterface<TReadOnlySpinBoxAccessible>(w);
        else if (qobject_cast<QTabBar*>(w))
            DropPlainInterface<TTabBarAccessible>(w);
        const bool given = w->accessibleName() == w->property(kGiven).toString();
        if (!given && !w->accessibleName().isEmpty())
            continue;
        if (HasOwnText(w)) {
            // Spoken by its caption, as it reads on the screen: without the
            // blanks that pad it and the line breaks that wrap it.
            const QString raw = static_cast<QAbstractButton*>(w)->text().remove(QLatin1Char('&'));
            const QString clean = Clean(raw);
            const QString name = raw == clean ? QString() : clean;
            if (name != w->accessibleName()) {
                w->setAccessibleName(name);
                w->setProperty(kGiven, name);
            }
            continue;
        }
        const QString name = Derive(w);
        if (name != w->accessibleName()) {
            w->setAccessibleName(name);
            w->setProperty(kGiven, name);
        }
    }
}

namespace {

const char* const kNamedByCaption = "qvNamedByTopCaption";

// The text of the topmost caption shown in `panel`.
QString TopCaption(QWidget* panel)
{
    QLabel* top = nullptr;
    int topY = 0;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        const QString text = QTextDocumentFragment::fromHtml(label->text()).toPlainText().simplified();
        if (text.isEmpty() || !label->isVisibleTo(panel))
            continue;
        const int y = label->mapTo(panel, QPoint(0, 0)).y();
        if (!top || y < topY) {
            top = label;
            topY = y;
        }
    }
    if (!top)
        return {};
    QString text = QTextDocumentFragment::fromHtml(top->text()).toPlainText().simplified();
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

class TTopCaptionNaming : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // (A caption set once the panel shows is read as it paints.)
        if (e->type() == QEvent::Paint && o->isWidgetType())
            Name(static_cast<QWidget*>(o));
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            Name(static_cast<QWidget*>(o));
            // (Once its caption is set for what it holds now.)
            QPointer<QWidget> panel(static_cast<QWidget*>(o));
            QTimer::singleShot(0, this, [panel] {
                if (panel && panel->isVisible())
                    Name(panel);
            });
        }
        return false;
    }

private:
    static void Name(QWidget* panel)
    {
        const QString given = panel->property(kNamedByCaption).toString();
        if (!panel->accessibleName().isEmpty() && panel->accessibleName() != given)
            return;  // its code named it
        const QString name = TopCaption(panel);
        if (name.isEmpty() || name == panel->accessibleName())
            return;
        panel->setAccessibleName(name);
        panel->setProperty(kNamedByCaption, name);
    }
};

}  // namespace

void NameByTopCaption(QWidget* panel)
{
    if (!panel || panel->property("qvTopCaptionNaming").toBool())
        return;
    panel->setProperty("qvTopCaptionNaming", true);
    panel->installEventFilter(new TTopCaptionNaming(panel));
}

void InstallSpokenNames()
{
    static QPointer<TNamer> namer;
    if (namer || !qApp)
        return;
    namer = new TNamer(qApp);
    QAccessible::installFactory(AccessibleFactory);
    qApp->installEventFilter(namer);
}

}  // namespace qv
