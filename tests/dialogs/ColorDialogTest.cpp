// The colour dialog: the entry fields clamp what is typed, OK alone returns
// a colour, the additional palette survives Cancel.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "dialogs/ModalScope.h"
#include "platform/dialogs/ColorDialogParts.h"
#include "platform/dialogs/FormQovColorDialog.h"
#include "platform/dialogs/QovColorDialog.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Types a text into a field as the user would replace it, then leaves it.
void TypeAndLeave(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
    emit edit->editingFinished();
}

TEST(ColorDialogForm, FieldsShowTheClampedValueTheColourTakes)
{
    TFormQovColorDialog form;
    form.SetCurrentColor(QColor(255, 0, 0));
    form.EditH->selectAll();
    form.EditH->del();
    QTest::keyClicks(form.EditH, QStringLiteral("400"));
    // The colour takes the clamped hue as it is typed, and the field shows
    // that hue at once, not the number that is not used.
    EXPECT_EQ(form.EditH->text(), QStringLiteral("359"));
    EXPECT_EQ(form.Hue(), 359);
    EXPECT_EQ(form.CurrentColor(), QColor::fromHsvF(359 / 360.0f, 1.0f, 1.0f).toRgb());
    emit form.EditH->editingFinished();
    EXPECT_EQ(form.EditH->text(), QStringLiteral("359"));

    // S and B clamp to 100; R, G, B to 255; an empty field counts as 0.
    TypeAndLeave(form.EditS, QStringLiteral("250"));
    EXPECT_EQ(form.EditS->text(), QStringLiteral("100"));
    TypeAndLeave(form.EditB, QStringLiteral("0"));
    EXPECT_EQ(form.CurrentColor(), QColor(0, 0, 0));

    TypeAndLeave(form.EditRed, QStringLiteral("999"));
    EXPECT_EQ(form.EditRed->text(), QStringLiteral("255"));
    TypeAndLeave(form.EditGreen, QStringLiteral("128"));
    TypeAndLeave(form.EditBlue, QString());
    EXPECT_EQ(form.CurrentColor(), QColor(255, 128, 0));
    EXPECT_EQ(form.EditBlue->text(), QStringLiteral("0"));
    EXPECT_EQ(form.EditHex->text(), QStringLiteral("FF8000"));
    // The HSB fields follow the RGB ones.
    EXPECT_EQ(form.EditH->text(), QString::number(QColor(255, 128, 0).hsvHue()));
    EXPECT_EQ(form.EditS->text(), QStringLiteral("100"));
    EXPECT_EQ(form.EditB->text(), QStringLiteral("100"));
}

TEST(ColorDialogForm, HexTakesSixDigitsAndKeepsTheLastValidColour)
{
    TFormQovColorDialog form;
    form.SetCurrentColor(QColor(10, 20, 30));
    EXPECT_EQ(form.EditHex->text(), QStringLiteral("0A141E"));
    form.EditHex->selectAll();
    form.EditHex->del();
    QTest::keyClicks(form.EditHex, QStringLiteral("ab12"));
    EXPECT_EQ(form.EditHex->text(), QStringLiteral("AB12"));  // upper case as typed
    EXPECT_EQ(form.CurrentColor(), QColor(10, 20, 30));
    QTest::keyClicks(form.EditHex, QStringLiteral("cd"));
    EXPECT_EQ(form.CurrentColor(), QColor(0xAB, 0x12, 0xCD));
    EXPECT_EQ(form.EditRed->text(), QStringLiteral("171"));
    // Digits that are no hex are refused; a short text is rewritten on leave.
    QTest::keyClick(form.EditHex, Qt::Key_Backspace);
    QTest::keyClicks(form.EditHex, QStringLiteral("z"));
    EXPECT_EQ(form.EditHex->text(), QStringLiteral("AB12C"));
    emit form.EditHex->editingFinished();
    EXPECT_EQ(form.EditHex->text(), QStringLiteral("AB12CD"));
}

TEST(ColorDialogForm, PaletteFieldAndStripSetTheColour)
{
    TFormQovColorDialog form;
    const auto& main = TFormQovColorDialog::DefaultMainColors();
    EXPECT_EQ(main.back(), QColor(Qt::white));
    EXPECT_EQ(form.MainPalette->Count(), 48);
    EXPECT_EQ(form.AdditionalPalette->Count(), 16);
    QTest::mouseClick(form.MainPalette, Qt::LeftButton, {}, form.MainPalette->CellRect(9).center());
    EXPECT_EQ(form.CurrentColor(), main[9]);
    EXPECT_EQ(form.MainPalette->Selected(), 9);
    // Typing clears the palette's selection.
    TypeAndLeave(form.EditRed, QStringLiteral("12"));
    EXPECT_EQ(form.MainPalette->Selected(), -1);

    QTest::mouseClick(form.ColorField, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(form.Hue(), 1);
    EXPECT_EQ(form.Saturation(), 100);
    QTest::mouseClick(form.BrightnessStrip, Qt::LeftButton, {}, QPoint(5, 259));
    EXPECT_EQ(form.Brightness(), 0);
    EXPECT_EQ(form.CurrentColor(), QColor(0, 0, 0));
    QTest::mouseClick(form.BrightnessStrip, Qt::LeftButton, {}, QPoint(5, 0));
    EXPECT_EQ(form.CurrentColor(), QColor::fromHsvF(1 / 360.0f, 1.0f, 1.0f).toRgb());
    EXPECT_EQ(form.width(), 545);
}

TEST(ColorDialog, OkReturnsTheColourCancelKeepsItButKeepsAddedColours)
{
    TQovColorDialog dlg;
    dlg.Color = QColor(1, 2, 3);
    {
        qvtest::ModalScope scope([](QDialog& d) {
            auto& form = static_cast<TFormQovColorDialog&>(d);
            EXPECT_EQ(form.EditHex->text(), QStringLiteral("010203"));
            EXPECT_FALSE(form.HelpButton->isVisibleTo(&form));
            TypeAndLeave(form.EditRed, QStringLiteral("200"));
            form.AddToCustomButton->click();
            form.CancelButton->click();
        });
        EXPECT_FALSE(dlg.Execute());
        EXPECT_EQ(scope.shown, 1);
    }
    EXPECT_EQ(dlg.Color, QColor(1, 2, 3));
    ASSERT_EQ(dlg.CustomColors.size(), 16);
    EXPECT_EQ(dlg.CustomColors[0], QColor(200, 2, 3));
    EXPECT_EQ(dlg.CustomColors[1], QColor(Qt::white));

    // The next use starts with the kept colours and returns the new colour.
    dlg.ShowHelp = true;
    {
        qvtest::ModalScope scope([](QDialog& d) {
            auto& form = static_cast<TFormQovColorDialog&>(d);
            EXPECT_EQ(form.AdditionalPalette->CellColor(0), QColor(200, 2, 3));
            EXPECT_TRUE(form.HelpButton->isVisibleTo(&form));
            QTest::mouseClick(form.AdditionalPalette, Qt::LeftButton, {},
                              form.AdditionalPalette->CellRect(0).center());
            form.OkButton->click();
        });
        EXPECT_TRUE(dlg.Execute());
    }
    EXPECT_EQ(dlg.Color, QColor(200, 2, 3));
}

TEST(ColorDialog, OwnMainColoursAndTheStandardPath)
{
    TQovColorDialog dlg;
    dlg.FMainColors = {QStringLiteral("#102030"), QStringLiteral("405060")};
    {
        qvtest::ModalScope scope([](QDialog& d) {
            auto& form = static_cast<TFormQovColorDialog&>(d);
            EXPECT_EQ(form.MainPalette->CellColor(0), QColor(0x10, 0x20, 0x30));
            EXPECT_EQ(form.MainPalette->CellColor(1), QColor(0x40, 0x50, 0x60));
            EXPECT_EQ(form.MainPalette->CellColor(2), TFormQovColorDialog::DefaultMainColors()[2]);
        });
        EXPECT_FALSE(dlg.Execute());  // left open: cancelled
    }

    // The standard dialog goes through the dialog layer.
    dlg.FStandardDlg = true;
    qvtest::ScriptedDialogs dialogs;
    TDialogAnswer answer;
    answer.result = mrOk;
    answer.color = QColor(9, 8, 7);
    dialogs.Answer(answer).Cancel();
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Color, QColor(9, 8, 7));
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(dlg.Color, QColor(9, 8, 7));
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].kind, TDialogRequest::Color);
}

}  // namespace

namespace {

// The screen picker takes the colour shown at the point clicked: a window
// painted in a known colour is picked through the picker button and a click,
// as a user does; Escape leaves the picking and the colour as it was.
TEST(ColorDialogForm, ScreenPickerTakesTheColourShownAtTheClickedPoint)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        GTEST_SKIP() << "the picker is off where the platform will not give the screen";
    const QColor known(37, 181, 90);
    QWidget paint;
    paint.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette pal = paint.palette();
    pal.setColor(QPalette::Window, known);
    paint.setPalette(pal);
    paint.setAutoFillBackground(true);
    paint.setGeometry(20, 20, 160, 120);
    paint.show();
    ASSERT_TRUE(qvtest::WaitShown(&paint));

    TFormQovColorDialog form;
    form.SetCurrentColor(QColor(1, 2, 3));
    form.move(paint.frameGeometry().right() + 40, 20);
    form.show();
    ASSERT_TRUE(qvtest::WaitShown(&form));
    ASSERT_TRUE(form.PickerButton->isEnabled()) << form.PickerButton->toolTip().toStdString();
    const QPoint target = paint.mapToGlobal(QPoint(80, 60));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qvtest::GrabScreen(&paint).pixelColor(80, 60).rgb() == known.rgb(); }, qvtest::kWindowWaitMs))
        << "the painted window never showed its colour";

    // Escape ends the picking: the click after it picks nothing.
    qvtest::Click(form.PickerButton);
    qvtest::PressKey(&form, Qt::Key_Escape);
    ASSERT_TRUE(form.isVisible());
    qvtest::Click(&form, form.mapFromGlobal(target));
    EXPECT_EQ(form.CurrentColor(), QColor(1, 2, 3));

    qvtest::Click(form.PickerButton);
    qvtest::Click(&form, form.mapFromGlobal(target));
    EXPECT_EQ(form.CurrentColor(), known);
    EXPECT_EQ(form.EditHex->text(), QStringLiteral("25B55A"));
    EXPECT_EQ(form.EditRed->text(), QStringLiteral("37"));
    EXPECT_EQ(form.EditGreen->text(), QStringLiteral("181"));
    EXPECT_EQ(form.EditBlue->text(), QStringLiteral("90"));
    EXPECT_TRUE(form.PickerButton->isEnabled());
}

}  // namespace
