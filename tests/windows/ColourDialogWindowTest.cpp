// The colour dialog as a user meets it from the colour boxes of a panel: its
// picker button shows a sign that can be drawn, and a colour added to the
// additional palette from one box is there when another box opens the dialog.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "compositions/decor/DecorPanels.h"
#include "platform/dialogs/ColorDialogParts.h"
#include "platform/dialogs/FormQovColorDialog.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "windows/OpenPicture.h"
#include "support/WindowDriver.h"

namespace {

// Opens the colour dialog from the colour boxes of a panel in the real main window and checks its
// picker sign, its palettes, its wording, and its use by keyboard and accessibility interface.
// Every test takes the same path: a gradient picture is opened, a menu item brings up the panel,
// and a click on a colour box is handed to WithNextWindow together with a callback that inspects
// the dialog. What is judged after the dialog is copied into locals the callback captures by
// reference. A fatal assertion inside a callback leaves only that callback, so the test body goes
// on after it.
class ColourDialogWindowTest : public qvtest::MainFormFixture {};

// True when the button shows an icon, or text whose every character the
// button's font can draw (no empty missing-glyph box).
bool DrawsItsSign(const QToolButton& button)
{
    const QString text = button.text();
    // With no text the icon alone decides; a button that has text is judged by the text, even if
    // it has an icon too.
    if (text.isEmpty())
        return !button.icon().isNull();
    const QFontMetrics metrics(button.font());
    // Whole code points are tested, not UTF-16 units, so a sign outside the basic plane counts as
    // one character instead of two surrogate halves.
    for (const uint ch : text.toUcs4())
        if (!metrics.inFontUcs4(ch))
            return false;
    return true;
}

TEST_F(ColourDialogWindowTest, PickerSignIsDrawnAndAddedColoursStayForTheNextBox)
{
    QTemporaryDir dir;
    qvtest::OpenGradientPicture(*form, dir);

    qvtest::ClickMenuItem(*form, QStringLiteral("N113"));  // "Добавить границы"
    auto* border = form->findChild<TDecorColorBox*>(QStringLiteral("BordColor"));
    auto* contour = form->findChild<TDecorColorBox*>(QStringLiteral("BContColor"));
    ASSERT_TRUE(border && contour);
    // The panel may appear some time after the menu click, and the box must be on the screen
    // before it is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return border->isVisible(); }, 3000));

    // The same colour as the hex text typed below: "123456" is red 0x12, green 0x34, blue 0x56.
    const QColor added(0x12, 0x34, 0x56);
    // Starts as false, so a callback that stops before the check also fails the expectation after
    // it.
    bool signDrawn = false;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::Click(border); },
                                       [&](QWidget& w) {
                                           auto* dlg = qobject_cast<TFormQovColorDialog*>(&w);
                                           ASSERT_TRUE(dlg);
                                           signDrawn = DrawsItsSign(*dlg->PickerButton);
                                           qvtest::TypeKeys(dlg->EditHex, QStringLiteral("123456"));
                                           qvtest::Click(dlg->AddToCustomButton);
                                           // Leaving by Cancel is part of the case: the colour has
                                           // to stay in the additional palette though the choice
                                           // itself is dropped.
                                           qvtest::Click(dlg->CancelButton);
                                       }));
    EXPECT_TRUE(signDrawn);

    QList<QColor> offered;
    // The second opening goes through another box, so a palette remembered separately for each box
    // would fail here.
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::Click(contour); },
                                       [&](QWidget& w) {
                                           auto* dlg = qobject_cast<TFormQovColorDialog*>(&w);
                                           ASSERT_TRUE(dlg);
                                           offered = dlg->CustomColors();
                                       }));
    // QColor's comparison includes the colour model and alpha, so the palette must offer an opaque
    // RGB colour, not just a similar one.
    EXPECT_TRUE(offered.contains(added));
}

// The dialog's own words are Russian from the start, whatever language file
// is loaded later; only the one-letter field names keep their Latin letters.
TEST_F(ColourDialogWindowTest, TextsAreRussianFromTheStart)
{
    QTemporaryDir dir;
    qvtest::OpenGradientPicture(*form, dir);
    qvtest::ClickMenuItem(*form, QStringLiteral("N113"));  // "Добавить границы"
    auto* border = form->findChild<TDecorColorBox*>(QStringLiteral("BordColor"));
    ASSERT_TRUE(border);
    ASSERT_TRUE(QTest::qWaitFor([&] { return border->isVisible(); }, 3000));

    QString title, hint;
    QStringList labels, buttons;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::Click(border); },
                                       [&](QWidget& w) {
                                           auto* dlg = qobject_cast<TFormQovColorDialog*>(&w);
                                           ASSERT_TRUE(dlg);
                                           title = dlg->windowTitle();
                                           hint = dlg->PickerButton->toolTip();
                                           // Texts are gathered while the dialog is on the screen,
                                           // since isVisible() is false for every child of a
                                           // closed window. Hidden labels are left out.
                                           for (QLabel* l : dlg->findChildren<QLabel*>())
                                               if (l->isVisible())
                                                   labels << l->text();
                                           for (QPushButton* b : dlg->findChildren<QPushButton*>())
                                               if (b->isVisible())
                                                   buttons << b->text();
                                           qvtest::Click(dlg->CancelButton);
                                       }));
    EXPECT_EQ(title, QStringLiteral("Выбор цвета"));
    // Only the beginning of the hint is fixed; whatever follows it is free.
    EXPECT_TRUE(hint.startsWith(QStringLiteral("Определить цвет с помощью пипетки"))) << hint.toStdString();
    for (const char* text : {"Основные цвета:", "Дополнительные цвета:", "Красный:", "Зеленый:", "Синий:", "Hex:",
                             "H :", "S :", "B :"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text << " / " << labels.join('|').toStdString();
    // findChildren follows the object tree, so sorting makes the check independent of creation
    // order. QString sorts by code unit, which puts the Latin "OK" before the Cyrillic "Д" and
    // "О". Unlike the labels, the buttons are compared as a full list, so an extra visible one
    // fails.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Добавить в набор"),
                                    QStringLiteral("Отменить")}));
}

}  // namespace

// The palettes by the keyboard and the bus: Tab reaches the main palette,
// the arrows choose its cells as clicks do; a screen reader finds each cell
// by its place in words and presses it.
TEST_F(ColourDialogWindowTest, PalettesAreReachedByTabTheArrowsAndTheBus)
{
    QTemporaryDir dir;
    qvtest::OpenGradientPicture(*form, dir);
    qvtest::ClickMenuItem(*form, QStringLiteral("N113"));  // "Добавить границы"
    auto* border = form->findChild<TDecorColorBox*>(QStringLiteral("BordColor"));
    // The null check comes first, so the wait never dereferences a box that was not found.
    ASSERT_TRUE(border && QTest::qWaitFor([&] { return border->isVisible(); }, 3000));
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::Click(border); },
                                       [&](QWidget& w) {
                                           auto* dlg = qobject_cast<TFormQovColorDialog*>(&w);
                                           ASSERT_TRUE(dlg);
                                           TColorCells* main = dlg->MainPalette;
                                           QWidget* start = QApplication::focusWidget();
                                           ASSERT_TRUE(start);
                                           // The limit of 60 presses ends the loop when the
                                           // palette is not in the Tab chain; the assertion after
                                           // it then reports that.
                                           for (int i = 0; i < 60 && QApplication::focusWidget() != main; ++i)
                                               qvtest::PressKey(&w, Qt::Key_Tab);
                                           ASSERT_EQ(QApplication::focusWidget(), main) << "Tab never reaches the palette";
                                           qvtest::PressKey(main, Qt::Key_Right);
                                           // Which cell the first arrow lands on is left open;
                                           // later checks count from it.
                                           const int first = main->Selected();
                                           ASSERT_GE(first, 0);
                                           qvtest::PressKey(main, Qt::Key_Down);
                                           // Cells are numbered along the rows, so one row down
                                           // adds the number of columns: with 8 columns, cell 1
                                           // would lead to cell 9.
                                           EXPECT_EQ(main->Selected(), first + main->Columns());
                                           // rgb() reduces both colours to 8 bits a channel and
                                           // ignores alpha, so only the visible colour is
                                           // compared.
                                           EXPECT_EQ(dlg->CurrentColor().rgb(), main->CellColor(first + main->Columns()).rgb());

                                           // Qt keeps and owns this interface; the test must not
                                           // delete it.
                                           QAccessibleInterface* list = QAccessible::queryAccessibleInterface(main);
                                           ASSERT_TRUE(list);
                                           ASSERT_EQ(list->childCount(), 48);
                                           // Children count from 0 while the spoken name counts
                                           // from 1, so child 20 is called number twenty-one.
                                           QAccessibleInterface* cell = list->child(20);
                                           ASSERT_TRUE(cell && cell->actionInterface());
                                           EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Цвет номер двадцать один"));
                                           cell->actionInterface()->doAction(cell->actionInterface()->actionNames().first());
                                           // Waits because the press may take effect only after
                                           // doAction() has returned.
                                           EXPECT_TRUE(QTest::qWaitFor([&] { return main->Selected() == 20; }, 3000));
                                           EXPECT_EQ(dlg->CurrentColor().rgb(), main->CellColor(20).rgb());
                                           // The interface was fetched before the press, so it
                                           // must report the cell's present state, not the one it
                                           // had when created.
                                           EXPECT_TRUE(cell->state().selected);
                                           qvtest::Click(dlg->CancelButton);
                                       }));
}
