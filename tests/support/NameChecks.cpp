// What a screen reader says for each control a user can click, focus or
// change, and for each row of a list: read as the accessibility bus reads it
// (QAccessible::queryAccessibleInterface), a name that says what the thing
// is: never empty, never a developer's name, a number the program added, a
// symbol, a single letter or the value the control shows, never several
// captions of the window strung together, with no blanks around it and no
// line breaks; and no two controls of one kind in a window saying the same.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QFileSystemModel>
#include <QListView>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include "shell/controls/ImageButton.h"
#include "support/WindowChecks.h"

namespace qvtest {

namespace {

// A control a user acts on (a spin box's or combo box's inner line edit is
// part of its box).
bool IsControl(QWidget* w)
{
    // Scroll bars belong to their view; a tab widget and a scroll area hand
    // the focus to their tabs and contents.
    if (qobject_cast<QScrollBar*>(w) || qobject_cast<QTabWidget*>(w))
        return false;
    if (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QAbstractItemView*>(w) && !w->inherits("TImgView32"))
        return false;
    if (qobject_cast<QLineEdit*>(w) &&
        (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
        return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w) || qobject_cast<TImageButton*>(w) ||
           (w->focusPolicy() & Qt::TabFocus);
}

QString Describe(QWidget* w, const QString& name)
{
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" #") + w->objectName() +
           (w->parentWidget() ? QStringLiteral(" in ") + QString::fromLatin1(w->parentWidget()->metaObject()->className())
                              : QString()) +
           QStringLiteral(" '") + name + QLatin1Char('\'');
}

QString Clean(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The captions the window shows: labels, the texts of buttons, group titles
// and tabs.
QSet<QString> Captions(QWidget* root)
{
    QSet<QString> out;
    auto add = [&](const QString& text) {
        if (const QString t = Clean(text); !t.isEmpty())
            out.insert(t);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != root->window())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            add(label->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(g->title());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
    }
    return out;
}

bool HasCyrillic(const QString& text)
{
    for (QChar ch : text)
        if (ch.isLetter() && ch.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

// What is wrong with a name; empty when nothing is. `value` is what the
// thing shows (a box's number, a combo box's item). A row of a list of
// pictures shows no text of its own: its name says what the picture is.
QString Fault(const QString& raw, const QString& value, const QSet<QString>& captions, bool row, bool picture = false)
{
    static const QRegularExpression developer(QStringLiteral("^[A-Za-z_]+[0-9]+$"));
    static const QRegularExpression numbered(QStringLiteral(",\\s*[0-9]+$"));
    const QString name = raw.simplified();
    if (name.isEmpty())
        return QStringLiteral("empty");
    if (raw.contains(QLatin1Char('\n')) || raw.contains(QLatin1Char('\r')))
        return QStringLiteral("a line break");
    if (raw != raw.trimmed())
        return QStringLiteral("blanks around it");
    // (A row may show a file's or folder's name as it stands.)
    if (!row && developer.match(name).hasMatch())
        return QStringLiteral("a developer's name");
    if (numbered.match(name).hasMatch())
        return QStringLiteral("a number added to it");
    bool letter = false, digit = false;
    for (QChar ch : name) {
        letter = letter || ch.isLetter();
        digit = digit || ch.isDigit();
    }
    // A row may be a number of its own (a font size); a control says what
    // it is in words, its value stays its value ("14%", "2×").
    // A folder tree's top row is the file system's root, which the system
    // itself names "/".
    if (row && name == QLatin1String("/"))
        return {};
    // A cell of data the photo does not give shows "...", and a screen
    // reader says what the screen shows.
    if (row && name == QLatin1String("..."))
        return {};
    // A ratio ("1:1", "16:9") is read as it is written.
    static const QRegularExpression ratio(QStringLiteral("^[0-9]{1,4} ?: ?[0-9]{1,4}$"));
    if (row && ratio.match(name).hasMatch())
        return {};
    if (!letter && !(row && !picture && digit))
        return QStringLiteral("no word");
    // A Russian interface names its things in Russian: a name in Latin
    // letters alone is a file's or developer's name (but the few words the
    // interface quotes as they stand).
    if (!HasCyrillic(name) && !DisallowedLatinWords(name).isEmpty() && (!row || picture))
        return QStringLiteral("Latin words");
    // One caption said twice, joined by whatever stands between.
    static const QRegularExpression twice(QStringLiteral("^(.+?)[\\s_,.;:|/-]+\\1$"));
    if (twice.match(name).hasMatch())
        return QStringLiteral("said twice");
    if (name.size() == 1)
        return QStringLiteral("a single letter");
    if (!value.isEmpty() && name == value.simplified())
        return QStringLiteral("its value");
    int joined = 0;
    const QStringList parts = name.split(QStringLiteral(", "));
    for (const QString& part : parts)
        joined += captions.contains(part) ? 1 : 0;
    if (parts.size() > 1 && joined > 1)
        return QStringLiteral("several captions joined");
    return {};
}

// A list of pictures: its rows show a picture and no text (an icon view, or
// pictures of 32 px and more without captions).
bool IsPictureList(QWidget* view)
{
    auto* v = qobject_cast<QAbstractItemView*>(view);
    if (!v || !v->model() || v->model()->rowCount() == 0 || qobject_cast<QFileSystemModel*>(v->model()))
        return false;
    const QModelIndex first = v->model()->index(0, 0, v->rootIndex());
    const bool picture = !first.data(Qt::DecorationRole).isNull();
    const bool text = !first.data(Qt::DisplayRole).toString().simplified().isEmpty();
    auto* list = qobject_cast<QListView*>(view);
    return picture && !text && ((list && list->viewMode() == QListView::IconMode) || v->iconSize().height() >= 32);
}

// The rows (cells, items, column titles) of a view, as the bus lists them.
void CheckRows(const TCheckContext& c, QWidget* view, QAccessibleInterface* a, const QSet<QString>& captions,
               QList<TWindowFinding>& out)
{
    // A screen reader, once on, hears of every reset of a view's rows and
    // forgets the rows it read before; with none listening (as here) the
    // view tells no one, and a row read before a reset (a list filled again
    // on its next showing) names nothing. They are forgotten here as well.
    QAccessibleTableInterface* table = a->tableInterface();
    if (table) {
        QAccessibleTableModelChangeEvent reset(view, QAccessibleTableModelChangeEvent::ModelReset);
        table->modelChange(&reset);
    }
    // A table's cells show values: a cell showing none is a blank, a row of
    // blanks no row at all; a cell with a text says it as its name. (The
    // corner of its hidden headers is no cell.)
    if (table && qobject_cast<QTableView*>(view)) {
        for (int r = 0; r < std::min(table->rowCount(), 400); ++r)
            for (int col = 0; col < table->columnCount(); ++col) {
                QAccessibleInterface* cell = table->cellAt(r, col);
                if (!cell || cell->state().invisible || cell->text(QAccessible::Name).simplified().isEmpty())
                    continue;
                const QString name = cell->text(QAccessible::Name);
                if (const QString fault = Fault(name, QString(), captions, true); !fault.isEmpty()) {
                    out.append({c.window, kind::Unnamed,
                                Describe(view, QString()) + QStringLiteral(" cell %1,%2 '%3'").arg(r).arg(col).arg(name),
                                fault});
                    return;  // one finding per view
                }
            }
        return;
    }
    // A folder tree's rows are the user's folders, named as they stand.
    if (auto* v = qobject_cast<QAbstractItemView*>(view); v && v->model() && v->model()->inherits("TFolderModel"))
        return;
    const bool pictures = IsPictureList(view);
    QHash<QString, int> said;
    const int rows = std::min(a->childCount(), 400);
    for (int i = 0; i < rows; ++i) {
        QAccessibleInterface* row = a->child(i);
        if (!row || row->role() == QAccessible::ScrollBar || row->role() == QAccessible::Client ||
            row->state().invisible)
            continue;
        const QString name = row->text(QAccessible::Name);
        if (const QString fault = Fault(name, QString(), captions, true, pictures); !fault.isEmpty()) {
            out.append({c.window, kind::Unnamed, Describe(view, QString()) + QStringLiteral(" row %1 '%2'").arg(i).arg(name),
                        fault});
            return;  // one finding per view: its rows are made alike
        }
        // Two pictures said alike cannot be told apart by ear.
        if (pictures && said.contains(name.simplified())) {
            out.append({c.window, kind::SameName, Describe(view, QString()) + QStringLiteral(" row %1 '%2'").arg(i).arg(name),
                        QStringLiteral("also row %1").arg(said.value(name.simplified()))});
            return;
        }
        said.insert(name.simplified(), i);
    }
}

struct TSaid {
    QWidget* widget;
    QAccessible::Role role;
};

bool SliderAndBox(QAccessible::Role a, QAccessible::Role b)
{
    const auto valueKind = [](QAccessible::Role r) {
        return r == QAccessible::Slider ? 1 : (r == QAccessible::SpinBox || r == QAccessible::EditableText) ? 2 : 0;
    };
    return valueKind(a) && valueKind(b) && valueKind(a) != valueKind(b);
}

}  // namespace

QString SpokenName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).simplified() : QString();
}

QList<TWindowFinding> CheckAccessibleNames(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    QHash<QString, QList<TSaid>> seen;
    // A side panel shares its window with the controls around it: a name
    // of the panel is not to repeat one of theirs.
    if (!root->isWindow())
        for (QWidget* w : root->window()->findChildren<QWidget*>())
            if (w->isVisible() && w->window() == root->window() && !root->isAncestorOf(w) && IsControl(w))
                if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
                    if (const QString name = a->text(QAccessible::Name).simplified(); !name.isEmpty())
                        seen[name].append({w, a->role()});
    const QSet<QString> captions = Captions(root);
    QList<QWidget*> controls = root->findChildren<QWidget*>();
    controls.prepend(root);
    for (QWidget* w : controls) {
        if (!w->isVisible() || w->window() != root->window() || !IsControl(w))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a)
            continue;
        const QString raw = a->text(QAccessible::Name);
        const QString name = raw.simplified();
        // What a control shows as its value: a box's number, a combo box's
        // item, a slider's position (a list's rows are checked below).
        QString value;
        if (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w))
            value = a->text(QAccessible::Value);
        if (auto* combo = qobject_cast<QComboBox*>(w))
            value = combo->currentText();
        QString fault = Fault(raw, value, captions, false);
        if (fault.isEmpty() && name == w->objectName())
            fault = QStringLiteral("a developer's name");
        if (!fault.isEmpty()) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            out.append({c.window, kind::Unnamed, Describe(w, name),
                        fault + QStringLiteral(": text '%1', tool tip '%2'").arg(b ? b->text() : QString(), w->toolTip())});
        } else {
            // Two controls saying the same cannot be told apart, whatever
            // their kinds (a combo box and a box both "Число копий"); a
            // slider and the number box beside it under one caption can, by
            // the kind the bus says with the name.
            QWidget* other = nullptr;
            for (const TSaid& s : seen.value(name))
                if (s.widget != w && !SliderAndBox(s.role, a->role()))
                    other = s.widget;
            if (other)
                out.append({c.window, kind::SameName, Describe(w, name), QStringLiteral("also ") + Describe(other, name)});
            else
                seen[name].append({w, a->role()});
        }
        if (qobject_cast<QAbstractItemView*>(w))
            CheckRows(c, w, a, captions, out);
    }
    return out;
}

}  // namespace qvtest
