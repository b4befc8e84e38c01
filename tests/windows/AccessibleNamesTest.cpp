// What a screen reader says for the controls of the program's windows, read
// as the accessibility bus reads it. The window audit checks every window
// for empty, numbered, symbol-only and value-only names; these cases check
// what the names, kinds and states say where a caption is shared or the
// control is painted by the program.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "effects/pickers/TTexturesCat.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "output/browser/TForm1.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "platform/widgets/SpokenNames.h"
#include "support/MainFormFixture.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

class AccessibleNamesTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
    }

    QTemporaryDir dir;
};

QString Value(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Value) : QString();
}

// The levels window: a combo box says what it chooses, with the item it
// shows as its value; the six level boxes under two shared captions each say
// which level they hold.
TEST_F(AccessibleNamesTest, ComboBoxesAndBoxesUnderOneCaptionSayWhatTheyAre)
{
    QStringList names;
    QString comboName, comboValue;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                                       [&](QWidget& w) {
                                           auto* combo = w.findChild<QComboBox*>();
                                           ASSERT_NE(combo, nullptr);
                                           (void)QTest::qWaitFor([&] { return !qvtest::SpokenName(combo).isEmpty() &&
                                                                              qvtest::SpokenName(combo) != combo->currentText(); });
                                           comboName = qvtest::SpokenName(combo);
                                           comboValue = Value(combo);
                                           for (QWidget* c : w.findChildren<QWidget*>())
                                               if (c->isVisible() && c->inherits("QSpinBox"))
                                                   names << qvtest::SpokenName(c);
                                       }));
    EXPECT_EQ(comboName, QStringLiteral("Канал"));
    EXPECT_EQ(comboValue, QStringLiteral("Яркость"));
    EXPECT_TRUE(names.contains(QStringLiteral("Входные уровни, тени"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Выходные уровни, света"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
}

// A slider and the number box beside it stand under one caption: both say
// the caption, and the bus tells them apart by their kind; the six pictured
// shapes say which shape they are.
TEST_F(AccessibleNamesTest, ASliderAndItsBoxSayTheirCaptionAndDifferByKind)
{
    QSet<QString> spoken;  // name and kind
    QStringList shapes;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("VignetteMI")); },
                                       [&](QWidget& w) {
                                           (void)QTest::qWaitFor(
                                               [&] {
                                                   spoken.clear();
                                                   shapes.clear();
                                                   for (QWidget* c : w.findChildren<QWidget*>()) {
                                                       if (!c->isVisible())
                                                           continue;
                                                       QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
                                                       if (c->inherits("QSlider") || c->inherits("TsVqSpinEdit"))
                                                           spoken << a->text(QAccessible::Name) + QLatin1Char('/') +
                                                                         QString::number(int(a->role()));
                                                       if (c->inherits("QRadioButton"))
                                                           shapes << a->text(QAccessible::Name);
                                                   }
                                                   return spoken.size() >= 6;
                                               },
                                               qvtest::kWindowWaitMs);
                                       }));
    const QString slider = QStringLiteral("/%1").arg(int(QAccessible::Slider));
    // The blur's pair stands under the check box "Размытие краёв", which says
    // that name itself: they say what they are after it.
    for (const char* caption : {"Затемнение", "Глубина", "Размытие краёв, величина"}) {
        EXPECT_TRUE(spoken.contains(QString::fromUtf8(caption) + slider)) << caption;
        int both = 0;
        for (const QString& s : spoken)
            both += s.startsWith(QString::fromUtf8(caption) + QLatin1Char('/')) ? 1 : 0;
        EXPECT_EQ(both, 2) << caption << ": the box says another name, or the same kind: "
                           << QStringList(spoken.begin(), spoken.end()).join(QLatin1Char('|')).toStdString();
    }
    shapes.sort();
    EXPECT_EQ(shapes, (QStringList{"Форма 1", "Форма 2", "Форма 3", "Форма 4", "Форма 5", "Форма 6"}));
}

// The tool panel's painted buttons are toggle buttons to a screen reader,
// the active tool the one checked; the zoom slider says "Масштаб" with the
// percent as its value; hidden menu items are not listed.
TEST_F(AccessibleNamesTest, ToolButtonsZoomAndMenusSayWhatTheyAre)
{
    QAccessibleInterface* arrow = QAccessible::queryAccessibleInterface(form->mtArrow);
    QAccessibleInterface* hand = QAccessible::queryAccessibleInterface(form->mtHand);
    ASSERT_TRUE(arrow && hand);
    EXPECT_EQ(arrow->role(), QAccessible::Button);
    EXPECT_EQ(arrow->text(QAccessible::Name), QStringLiteral("Инструмент «Просмотр»"));
    EXPECT_TRUE(arrow->state().checkable);
    ASSERT_TRUE(hand->actionInterface());
    EXPECT_TRUE(hand->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    hand->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return hand->state().checked; }, 5000)) << "the pressed tool is not checked";
    EXPECT_FALSE(arrow->state().checked);

    QAccessibleInterface* zoom = QAccessible::queryAccessibleInterface(form->ScaleTrackBar);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->text(QAccessible::Name), QStringLiteral("Масштаб"));
    EXPECT_EQ(zoom->text(QAccessible::Value), form->ScaleLabel->text());
    EXPECT_TRUE(zoom->text(QAccessible::Value).endsWith(QLatin1Char('%')));

    // "Вид › Панель инструментов" stays hidden, also to the bus.
    QMenu* view = form->Menu(QStringLiteral("N9"));
    ASSERT_TRUE(view);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(menu);
    QStringList items;
    for (int i = 0; i < menu->childCount(); ++i)
        items << menu->child(i)->text(QAccessible::Name);
    EXPECT_FALSE(items.isEmpty());
    EXPECT_FALSE(items.contains(QStringLiteral("Панель инструментов"))) << items.join(QLatin1Char('|')).toStdString();
}

// The levels boxes show levels the sliders set: the bus says they are read
// only.
TEST_F(AccessibleNamesTest, ReadOnlyLevelBoxesSaySo)
{
    int boxes = 0;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                                       [&](QWidget& w) {
                                           for (auto* box : w.findChildren<QAbstractSpinBox*>()) {
                                               auto* text = box->findChild<QLineEdit*>();
                                               if (!box->isVisible() || !(box->isReadOnly() || (text && text->isReadOnly())))
                                                   continue;
                                               ++boxes;
                                               QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
                                               EXPECT_TRUE(a->state().readOnly) << qvtest::SpokenName(box).toStdString();
                                               EXPECT_EQ(a->text(QAccessible::Value), box->text());
                                           }
                                       }));
    EXPECT_EQ(boxes, 5);  // input, gamma and output levels
}

// The photo browser's pages: the tab bar says what it switches, not the
// page it shows; each tab says its caption as it reads (the padded
// "Пакетная обработка " too), and a screen reader's press shows its page.
TEST_F(AccessibleNamesTest, ATabBarSaysWhatItSwitchesAndItsTabsShowTheirPages)
{
    QString barName;
    QStringList tabs;
    int shown = -1;
    bool selected = false;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                                       [&](QWidget& w) {
                                           auto* browser = qobject_cast<TForm1*>(&w);
                                           ASSERT_NE(browser, nullptr);
                                           QTabBar* bar = browser->MTabs->tabBar();
                                           QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
                                           ASSERT_TRUE(a);
                                           (void)QTest::qWaitFor([&] { return !a->text(QAccessible::Name).isEmpty(); });
                                           barName = a->text(QAccessible::Name);
                                           for (int i = 0; i < a->childCount(); ++i)
                                               tabs << a->child(i)->text(QAccessible::Name);
                                           QAccessibleInterface* second = a->child(1);
                                           ASSERT_TRUE(second && second->actionInterface());
                                           second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                                           // (The press runs once the bus has its answer.)
                                           (void)QTest::qWaitFor([&] { return browser->MTabs->currentIndex() == 1; }, 3000);
                                           shown = browser->MTabs->currentIndex();
                                           selected = second->state().selected;
                                           browser->MTabs->setCurrentIndex(0);
                                       }));
    EXPECT_EQ(barName.toStdString(), "Страницы");
    EXPECT_EQ(tabs.join(QLatin1Char('|')).toStdString(), "Просмотр|Пакетная обработка");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(selected);
}

// Boxes that hold a number say it as a value within a range, as a slider
// does: the levels' gamma, the number boxes of the program's own kind (the
// vignette's). The print wizard's date boxes say the date as they show it,
// as their value and as the text a reader reads in them, and no number (a
// count of days no user knows).
TEST_F(AccessibleNamesTest, NumberBoxesSayTheirValueAndRangeDateBoxesTheDateTheyShow)
{
    struct TSeen {
        QString name;
        double value, lowest, highest;
        QString shown;
    };
    QList<TSeen> seen;
    const auto read = [&](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QAccessibleValueInterface* v = a ? a->valueInterface() : nullptr;
        if (!v) {
            seen.append({qvtest::SpokenName(w) + QStringLiteral(" (no value)"), 0, 0, 0, QString()});
            return;
        }
        seen.append({qvtest::SpokenName(w), v->currentValue().toDouble(), v->minimumValue().toDouble(),
                     v->maximumValue().toDouble(), a->text(QAccessible::Value)});
    };
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                                       [&](QWidget& w) {
                                           for (QLineEdit* e : w.findChildren<QLineEdit*>())
                                               if (qvtest::SpokenName(e) == QStringLiteral("Входные уровни, гамма"))
                                                   read(e);
                                       }));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].value, 1.0);
    EXPECT_NEAR(seen[0].lowest, 0.1, 1e-9);
    EXPECT_NEAR(seen[0].highest, 10.0, 1e-9);
    seen.clear();
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("VignetteMI")); },
                                       [&](QWidget& w) {
                                           for (QWidget* c : w.findChildren<QWidget*>())
                                               if (c->isVisible() && c->inherits("TsBaseSpinEdit"))
                                                   read(c);
                                       }));
    ASSERT_GE(seen.size(), 3);
    for (const TSeen& b : seen) {
        SCOPED_TRACE(b.name.toStdString());
        EXPECT_LT(b.lowest, b.highest);
        EXPECT_GE(b.value, b.lowest);
        EXPECT_LE(b.value, b.highest);
        EXPECT_TRUE(b.shown.startsWith(QString::number(b.value))) << b.shown.toStdString();
    }
    struct TDateSaid {
        QString name, value, text, date;
        bool number;
    };
    QList<TDateSaid> dates;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnPrint")); },
                                       [&](QWidget& w) {
                                           for (QDateEdit* d : w.findChildren<QDateEdit*>()) {
                                               // (A date set, besides the one it opened with.)
                                               if (dates.isEmpty())
                                                   d->setDate(QDate(1961, 4, 12));
                                               QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d);
                                               ASSERT_TRUE(a);
                                               QAccessibleTextInterface* t = a->textInterface();
                                               dates.append({qvtest::SpokenName(d), a->text(QAccessible::Value),
                                                             t ? t->text(0, t->characterCount()) : QString(),
                                                             d->date().toString(QStringLiteral("dd.MM.yyyy")),
                                                             a->valueInterface() != nullptr});
                                           }
                                           w.close();
                                       }));
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates[0].value.toStdString(), "12.04.1961");
    for (const TDateSaid& d : dates) {
        SCOPED_TRACE(d.name.toStdString());
        EXPECT_TRUE(d.name.startsWith(QStringLiteral("Дата")));
        EXPECT_EQ(d.value, d.date);
        EXPECT_EQ(d.text, d.date) << "the text a reader reads in the box";
        EXPECT_FALSE(d.number) << "the box gives its date as a number";
    }
}

// The names the bus gives the rows of a row of pictures.
QStringList RowNames(QWidget* list)
{
    QStringList names;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; a && i < a->childCount(); ++i)
        if (QAccessibleInterface* row = a->child(i))
            names << row->text(QAccessible::Name);
    return names;
}

// Pictures are read by what they show: the crop panel's ratio tiles by
// their ratio, the side panel by its caption, and the texture catalogue's
// textures in Russian words.
TEST_F(AccessibleNamesTest, PicturesAndPanelsAreReadByWhatTheyShow)
{
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    auto* tiles = form->findChild<QAbstractItemView*>(QStringLiteral("CropPresetMView"));
    ASSERT_TRUE(tiles && QTest::qWaitFor([&] { return tiles->isVisible() && tiles->model()->rowCount() == 9; },
                                         qvtest::kWindowWaitMs));
    EXPECT_EQ(RowNames(tiles), (QStringList{QStringLiteral("Свободные пропорции"), QStringLiteral("Пропорции оригинала"),
                                            QStringLiteral("1:1"), QStringLiteral("3:2"), QStringLiteral("4:3"),
                                            QStringLiteral("16:9"), QStringLiteral("2:3"), QStringLiteral("3:4"),
                                            QStringLiteral("9:16")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->EditPanel->accessibleName() == QStringLiteral("Кадрирование"); },
                                qvtest::kWindowWaitMs))
        << "the panel is named '" << form->EditPanel->accessibleName().toStdString() << "'; its caption says '"
        << form->findChild<QLabel*>(QStringLiteral("HeaderControlEditPanel"))->text().toStdString() << "'";

    TTexturesCat textures(nullptr, ProgramDir);
    textures.show();
    ASSERT_TRUE(qvtest::WaitShown(&textures));
    const QStringList names = RowNames(textures.MV1);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_TRUE(names.contains(QStringLiteral("Кирпич"))) << names.join(QStringLiteral(", ")).toStdString();
    for (const QString& name : names)
        for (QChar c : name)
            EXPECT_FALSE(c.isLetter() && c.script() == QChar::Script_Latin) << name.toStdString();
}

// Controls named by what stands beside them, as the program names them: a
// control by a check box or radio button says the button's caption and what
// it is (the caption alone is the button's name); a control under a label
// says the label; a table's column titles are no list; a name the code sets
// after the window showed is kept when the window shows again; a control a
// label is the buddy of says that label, wherever it stands.
TEST(SpokenNames, AControlByACheckBoxSaysWhatItIsAfterItsCaption)
{
    qv::InstallSpokenNames();
    QWidget window;
    auto* grid = new QGridLayout(&window);
    auto* contour = new QCheckBox(QStringLiteral("Контур"));
    auto* width = new QSlider(Qt::Horizontal);
    auto* gradient = new QRadioButton(QStringLiteral("Градиент"));
    auto* kind = new QComboBox;
    kind->addItem(QStringLiteral("Линейный"));
    auto* fromFile = new QRadioButton(QStringLiteral("Из файла"));
    auto* file = new QLineEdit;
    auto* shadow = new QCheckBox(QStringLiteral("Тень"));
    auto* shadowColour = new QToolButton;
    qv::SpeakKind(shadowColour, QStringLiteral("выбор цвета"));
    auto* sizeCaption = new QLabel(QStringLiteral("Размер"));
    auto* size = new QSpinBox;
    auto* table = new QTableWidget(2, 2);
    auto* later = new QListWidget;
    grid->addWidget(contour, 0, 0);
    grid->addWidget(width, 1, 0);
    grid->addWidget(gradient, 2, 0);
    grid->addWidget(kind, 2, 1);
    grid->addWidget(fromFile, 3, 0);
    grid->addWidget(file, 3, 1);
    grid->addWidget(shadow, 4, 0);
    grid->addWidget(shadowColour, 4, 1);
    grid->addWidget(sizeCaption, 5, 0);
    grid->addWidget(size, 5, 1);
    grid->addWidget(table, 6, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Образцы")), 7, 0);
    grid->addWidget(later, 8, 0, 1, 2);
    auto* opacity = new QSpinBox;
    opacity->setToolTip(QStringLiteral("От 0 до 100 %"));  // the caption names it, not the hint
    auto* opacityCaption = new QLabel(QStringLiteral("Прозрачность"));
    opacityCaption->setBuddy(opacity);
    grid->addWidget(opacity, 9, 0);
    grid->addWidget(opacityCaption, 10, 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    qv::NameControls(&window);
    const std::pair<QWidget*, const char*> expected[] = {
        {contour, "Контур"},
        {width, "Контур, величина"},
        {kind, "Градиент, список"},
        {file, "Из файла, поле ввода"},
        {shadowColour, "Тень, выбор цвета"},
        {size, "Размер"},
        {table->horizontalHeader(), "Заголовки столбцов"},
        {later, "Образцы"},
        {opacity, "Прозрачность"},
    };
    for (const auto& [w, name] : expected)
        EXPECT_EQ(qvtest::SpokenName(w).toStdString(), name) << w->metaObject()->className();
    later->setAccessibleName(QStringLiteral("Шаблоны оформления"));
    window.hide();
    window.show();
    qv::NameControls(&window);
    EXPECT_EQ(qvtest::SpokenName(later).toStdString(), "Шаблоны оформления");
}

// The names check itself on a small window of the faults it is to find:
// picture rows read as a bare number, a Latin file name, or twice the same;
// a row said twice joined; a combo box sharing the name of a number box.
TEST(NamesCheck, FindsBareNumbersLatinNamesAndRepeatsInRowsAndControls)
{
    qv::InstallSpokenNames();  // as the program has it: a combo box says its name
    const auto findings = [](const std::function<void(QWidget&)>& fill) {
        QWidget window;
        fill(window);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QStringList out;
        for (const qvtest::TWindowFinding& f : qvtest::CheckAccessibleNames({QStringLiteral("w"), {}, {}}, &window))
            out << f.kind + QStringLiteral(": ") + f.subject + QStringLiteral(" (") + f.detail + QLatin1Char(')');
        return out;
    };
    const auto pictures = [](QWidget& w, const QStringList& names) {
        auto* list = new QListWidget(&w);
        list->setViewMode(QListView::IconMode);
        list->setAccessibleName(QStringLiteral("Рамки"));
        QPixmap pixmap(40, 40);
        pixmap.fill(Qt::red);
        for (const QString& n : names) {
            auto* item = new QListWidgetItem(QIcon(pixmap), QString(), list);
            item->setData(Qt::AccessibleTextRole, n);
        }
    };
    struct TCase {
        const char* what;
        std::function<void(QWidget&)> fill;
        const char* found;  // nullptr: nothing
    };
    const TCase cases[] = {
        {"bare number", [&](QWidget& w) { pictures(w, {"01", "02"}); }, "row 0 '01'"},
        {"Latin name", [&](QWidget& w) { pictures(w, {"Рамка номер один", "Style1"}); }, "row 1 'Style1'"},
        {"two rows alike", [&](QWidget& w) { pictures(w, {"Рамка", "Рамка"}); }, "also row 0"},
        {"said twice", [&](QWidget& w) { pictures(w, {"Добавить рамку___Добавить рамку"}); }, "said twice"},
        {"named in words", [&](QWidget& w) { pictures(w, {"Рамка номер один", "Рамка номер два"}); }, nullptr},
        {"combo box and box alike",
         [](QWidget& w) {
             auto* box = new QSpinBox(&w);
             box->setAccessibleName(QStringLiteral("Число копий"));
             auto* printers = new QComboBox(&w);
             printers->addItem(QStringLiteral("Лазерный"));
             printers->setAccessibleName(QStringLiteral("Число копий"));
             printers->move(0, 40);
         },
         "also"},
        {"Latin control", [](QWidget& w) { new QPushButton(QStringLiteral("Sepia"), &w); }, "Latin words"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList found = findings(c.fill);
        if (!c.found)
            EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(found.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.found)))
                << found.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
