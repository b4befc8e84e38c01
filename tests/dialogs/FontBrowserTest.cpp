// The font chooser returns name, style and colour; lists scalable fonts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "dialogs/ModalScope.h"
#include "shell/dialogs/TFontBrowser.h"

namespace {

// Gives the row of the font with exactly this name, or -1 when the list has none.
int RowOf(const TFontBrowser& b, const QString& name)
{
    const auto items = b.RealFont->findItems(name, Qt::MatchExactly);
    return items.isEmpty() ? -1 : b.RealFont->row(items.first());
}

TEST(FontBrowser, ListsScalableFontsSortedAndStartsOnArialOrItsStandIn)
{
    TFontBrowser b;
    ASSERT_GT(b.RealFont->count(), 1);
    QStringList names;
    for (int i = 0; i < b.RealFont->count(); ++i)
        names << b.RealFont->item(i)->text();
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, sorted);
    for (const QString& n : names)
        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(n)) << n.toStdString();
    ASSERT_NE(b.RealFont->currentItem(), nullptr);
    const QString start = b.RealFont->currentItem()->text();
    // Where Arial is not installed the start row may be one of its registered substitutes, or the
    // family that font matching gives for it.
    EXPECT_TRUE(start == QStringLiteral("Arial") || QFont::substitutes(QStringLiteral("Arial")).contains(start) ||
                start == QFontInfo(QFont(QStringLiteral("Arial"))).family())
        << start.toStdString();
    EXPECT_EQ(b.TestSt->text(), QStringLiteral("Шрифт отображается нормально"));
    EXPECT_TRUE(b.TestSt->isReadOnly());
}

TEST(FontBrowser, ChooseReturnsNameStyleAndColourOnOkOnly)
{
    TFontBrowser b;
    // With two rows or more the first and last differ, so the choice below has to change the name.
    ASSERT_GE(b.RealFont->count(), 2);
    const QString first = b.RealFont->item(0)->text();
    const QString last = b.RealFont->item(b.RealFont->count() - 1)->text();

    // Both input and result: the dialog opens with these values, and OK writes the new ones back.
    // Bold goes from true to false and italic from false to true by one click each; underline is
    // not touched and must come back true.
    TFontBrowser::TFontChoice choice{first, true, false, true, QColor(255, 0, 0)};
    {
        // The hook has to be in place before Choose, as the lambda works the dialog while Choose
        // is still running. The block's end removes it, so the second run gets its own.
        qvtest::ModalScope scope([&](QDialog&) {
            // Bold and underline open ticked, italic clear.
            EXPECT_TRUE(b.BoldIt->isChecked());
            EXPECT_FALSE(b.ItaIt->isChecked());
            EXPECT_TRUE(b.UnderIt->isChecked());
            EXPECT_EQ(b.TestSt->font().family(), first);
            EXPECT_EQ(b.SelectedColor(), QColor(255, 0, 0));
            QListWidgetItem* item = b.RealFont->item(b.RealFont->count() - 1);
            // Making the row current first scrolls it into view; otherwise the centre of its
            // rectangle could lie outside the viewport that gets the click.
            b.RealFont->setCurrentItem(item);
            QTest::mouseClick(b.RealFont->viewport(), Qt::LeftButton, {},
                              b.RealFont->visualItemRect(item).center());
            b.BoldIt->click();
            b.ItaIt->click();
            b.ColorIt->setCurrentIndex(b.ColorIt->findText(QStringLiteral("Синий")));
            b.ButtonOk->click();
        });
        ASSERT_TRUE(b.Choose(choice));
    }
    EXPECT_EQ(choice.name, last);
    EXPECT_FALSE(choice.bold);
    EXPECT_TRUE(choice.italic);
    EXPECT_TRUE(choice.underline);
    EXPECT_EQ(choice.color, QColor(0, 0, 255));

    // Cancel returns nothing; an unknown name keeps the previous line, which
    // the sample takes; a colour the box lacks is added.
    TFontBrowser::TFontChoice other{QStringLiteral("No Such Face 123"), false, false, false, QColor(1, 2, 3)};
    {
        qvtest::ModalScope scope([&](QDialog&) {
            // The same browser object is used again, so the row chosen in the first run is still
            // the current one when the unknown name finds no match.
            EXPECT_EQ(b.RealFont->currentItem()->text(), last);
            EXPECT_EQ(b.TestSt->font().family(), last);
            EXPECT_EQ(b.SelectedColor(), QColor(1, 2, 3));
            b.ButtonCancel->click();
        });
        EXPECT_FALSE(b.Choose(other));
    }
    // After Cancel the caller's name is as it was passed in, not the font shown in the sample. The
    // -1 shows that an unknown name is not added to the list, unlike an unknown colour.
    EXPECT_EQ(other.name, QStringLiteral("No Such Face 123"));
    EXPECT_EQ(RowOf(b, QStringLiteral("No Such Face 123")), -1);
}

}  // namespace
