// The stylize tab's option panels in the catalogue window: their controls
// and start values, the enabling rules, the comic presets, each panel's
// preview on a picture, and an entry recorded and replayed by macro.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "effects/catalogue/TFormEffect.h"
#include "effects/stylize/StylizeCatalogue.h"
#include "effects/stylize/TStylizePanels.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "support/ScriptedDialogs.h"

namespace {

class StylizePanelsTest : public qvtest::MainFormFixture {
protected:
    // The hook set by OpenStylize captures that function's locals by reference, so it mustn't
    // outlive the call. It is cleared here as well, before the base class takes the window down.
    void TearDown() override
    {
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }

    void OpenPhoto(int w, int h, int shade = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool block = (x / 10 + y / 8) % 2 == 0;
                bmp.SetPixel(x, y, uint8_t(block ? 220 - x : 40 + y), uint8_t((x * 5 + shade) & 0xFF),
                             uint8_t(block ? 60 : 200 - y));
            }
        const QString path = dir.filePath(QStringLiteral("s%1x%2_%3.png").arg(w).arg(h).arg(shade));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    // A reference to the bitmap on show, so a test that needs the original pixels has to copy them
    // before it opens the window.
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }

    // The catalogue on the stylize tab; `work` acts on the shown window.
    void OpenStylize(const std::function<void(TFormEffect&)>& work)
    {
        // Without this flag a window that doesn't come up would go unnoticed, as the checks inside
        // work would simply not run. An ASSERT in work leaves that lambda and not the test.
        bool shown = false;
        SetModalShowHook([&](QDialog& d) {
            if (auto* w = qobject_cast<TFormEffect*>(&d)) {
                shown = true;
                work(*w);
            }
        });
        form->Command(QStringLiteral("N102"))->trigger();
        SetModalShowHook({});
        EXPECT_TRUE(shown);
    }
    static QWidget* ShownPage(TFormEffect& w)
    {
        // The stack of option pages is reached through the parent of the tab's Presets widget. If
        // that parent is something else, the result is null and the page comparison fails without
        // a crash.
        auto* stack = qobject_cast<QStackedWidget*>(w.Presets[ecStylize]->parentWidget());
        return stack ? stack->currentWidget() : nullptr;
    }
    // The indexes used below are 3 for pencil, 4 for wood, 5 for comic and 6 for glow, the same
    // numbers the catalogue rows take.
    static void Mode(TFormEffect& w, int mode) { w.Modes[ecStylize]->setCurrentIndex(mode); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(StylizePanelsTest, PencilPanelStartsWithItsValuesAndPreviewsTheDrawing)
{
    OpenPhoto(80, 60);
    const TBitmap32 original = Picture();
    OpenStylize([&](TFormEffect& w) {
        ASSERT_EQ(w.MegaTabs->currentIndex(), ecStylize);
        TStylizePanels* s = w.Stylize;
        Mode(w, 3);
        EXPECT_EQ(ShownPage(w), s->PenPan);
        EXPECT_EQ(s->Pencils->currentIndex(), 0);
        EXPECT_EQ(s->PenDBrid->minimum(), 2);
        EXPECT_EQ(s->PenDBrid->maximum(), 95);
        EXPECT_EQ(s->PenDBrid->value(), 50);
        // Blue sits in the high byte of this colour value, so 0x800000 is blue 128 with no red or
        // green.
        EXPECT_EQ(s->PenCola->Value(), 0x800000);  // navy
        EXPECT_EQ(s->ZalCola->Value(), 0xFFFFFF);
        EXPECT_TRUE(s->PenDColor->isChecked());
        EXPECT_FALSE(s->LoadPText->isEnabled());

        // The canvas radio buttons enable the texture button and the colour.
        s->PenDText->click();
        EXPECT_TRUE(s->LoadPText->isEnabled());
        EXPECT_FALSE(s->ZalCola->isEnabled());
        s->PenDSt->click();
        EXPECT_FALSE(s->LoadPText->isEnabled());
        EXPECT_FALSE(s->ZalCola->isEnabled());
        s->PenDColor->click();
        EXPECT_TRUE(s->ZalCola->isEnabled());

        s->PenDBrid->setValue(70);
        w.OkFilter->click();  // "Просмотр"
        TBitmap32 want = original;
        // A fresh TStylizePanelValues holds the panel's start values, so changing PenDBrid alone
        // must describe the panel after the slider moved.
        TStylizePanelValues v;
        v.PenDBrid = 70;
        ASSERT_TRUE(PenArt(want, PencilDrawingOf(v), QString()));
        EXPECT_EQ(w.Imaga->Bitmap(), want);
        // The preview leaves one entry in the chain. The parameter count is asserted before the
        // first value, the slider's, is read.
        ASSERT_EQ(w.Chain.Entries.size(), 1u);
        EXPECT_EQ(w.Chain.Entries[0].Record.subcat, 3);
        ASSERT_EQ(w.Chain.Entries[0].Params.size(), 19u);
        EXPECT_EQ(std::get<int>(w.Chain.Entries[0].Params[0]), 70);
        w.NosButa->click();  // "Отмена"
    });
    EXPECT_EQ(Picture(), original);
}

// A texture canvas with no texture chosen says so and draws on the photo.
TEST_F(StylizePanelsTest, TextureCanvasWithoutATextureSaysSo)
{
    OpenPhoto(40, 30);
    const TBitmap32 original = Picture();
    OpenStylize([&](TFormEffect& w) {
        Mode(w, 3);
        w.Stylize->PenDText->click();
        w.Stylize->TextureIndex = -1;
        // The answer has to be queued before the click, because the message opens while the click
        // is being handled.
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        w.OkFilter->click();  // "Просмотр"
        EXPECT_EQ(dialogs.LastText(), MSG_PLEASE_SELECT_TEXTURE);
        TStylizePanelValues v;
        // The radio buttons clear each other; this struct doesn't, so PenDColor, true by default,
        // has to be cleared along with setting PenDText.
        v.PenDColor = false;
        v.PenDText = true;
        TBitmap32 want = original;
        ASSERT_TRUE(PenArt(want, PencilDrawingOf(v), QString()));
        EXPECT_EQ(w.Imaga->Bitmap(), want);
        w.NosButa->click();  // "Отмена"
    });
}

TEST_F(StylizePanelsTest, WoodPanelListsTheBoardsAndTakesBoardThreeWhenNoneIsChosen)
{
    OpenPhoto(70, 50, 3);
    const TBitmap32 original = Picture();
    OpenStylize([&](TFormEffect& w) {
        TStylizePanels* s = w.Stylize;
        Mode(w, 4);
        EXPECT_EQ(ShownPage(w), s->FirePan);
        EXPECT_EQ(s->WoodBrid->value(), 50);
        EXPECT_FALSE(s->NaDav->isChecked());
        // The row number doubles as the board's number, row 3 being 3.jpg, which is why a selected
        // row can serve as the wood index. The count is asserted first since the loop reads ten
        // rows.
        ASSERT_EQ(s->WoodBase->Model()->rowCount(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(s->WoodBase->Model()->Item(i).FileName.endsWith(QStringLiteral("/%1.jpg").arg(i))) << i;
        EXPECT_EQ(s->WoodBase->SelectedRow(), -1);
        w.OkFilter->click();  // "Просмотр"
        // The preview itself moves the selection from none to row 3, so the list shows the board
        // that was used.
        EXPECT_EQ(s->WoodBase->SelectedRow(), 3);
        TBitmap32 want = original;
        ASSERT_TRUE(FireWood(want, {3, 50, false}, QString()));
        EXPECT_EQ(w.Imaga->Bitmap(), want);

        s->WoodBase->SelectRow(6);
        s->WoodBrid->setValue(80);
        s->NaDav->setChecked(true);
        w.OkFilter->click();  // "Просмотр"
        // The second preview starts from the original and not from the first result, so the
        // expected picture is reset as well.
        want = original;
        ASSERT_TRUE(FireWood(want, {6, 80, true}, QString()));
        EXPECT_EQ(w.Imaga->Bitmap(), want);
        w.NosButa->click();  // "Отмена"
    });
}

TEST_F(StylizePanelsTest, ComicPresetsFillTheValuesAndThePreviewAppliesThem)
{
    OpenPhoto(60, 44, 9);
    const TBitmap32 original = Picture();
    OpenStylize([&](TFormEffect& w) {
        TStylizePanels* s = w.Stylize;
        Mode(w, 5);
        EXPECT_EQ(ShownPage(w), s->ComixPanel);
        EXPECT_EQ(s->ComxBrid->value(), 0);
        EXPECT_EQ(s->ComxHue->value(), 2);
        EXPECT_EQ(s->ComxCont->value(), 2);
        // Preset 3 comes last because the preview below expects its grey picture. Coming from
        // preset 4, it also has to clear the outline that 4 set.
        for (int i : {1, 2, 4, 3}) {
            s->ComixPreset->setCurrentIndex(i);
            const TComicPreset& p = ComicPreset(i);
            EXPECT_EQ(s->ComxBrid->value(), p.Brightness) << i;
            EXPECT_EQ(s->ComxHue->value(), p.Hue) << i;
            EXPECT_EQ(s->ComxMono->isChecked(), p.Mono) << i;
            EXPECT_EQ(s->ComxCont->value(), p.Edges) << i;
            EXPECT_EQ(s->ComxObvod->isChecked(), p.Outline) << i;
        }
        // Choosing applies nothing.
        EXPECT_EQ(w.Imaga->Bitmap(), original);
        EXPECT_FALSE(w.UndoM->isEnabled());
        w.OkFilter->click();  // "Просмотр"  // "Чёрно-белая": all grey
        const TBitmap32& b = w.Imaga->Bitmap();
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const TColor32 c = b.Pixel(x, y);
                ASSERT_TRUE(RedComponent(c) == GreenComponent(c) && GreenComponent(c) == BlueComponent(c));
            }

        Mode(w, 6);
        EXPECT_EQ(ShownPage(w), s->GlowSPanel);
        EXPECT_EQ(s->SGlowCont->minimum(), -200);
        EXPECT_EQ(s->SGlowCont->value(), 2);
        s->SGlowSoft->setChecked(true);
        w.OkFilter->click();  // "Просмотр"
        // The expected glow starts from the original: a preview in another mode replaces the comic
        // one and doesn't build on it.
        TBitmap32 want = original;
        GlowSAges(want, 2, true);
        EXPECT_EQ(w.Imaga->Bitmap(), want);
        w.NosButa->click();  // "Отмена"
    });
}

// A stylize entry committed by hand and its macro step replay to the same pixels.
TEST_F(StylizePanelsTest, RecordedStylizeEntryReplaysToTheSamePixels)
{
    OpenPhoto(64, 48, 5);
    form->StartMacroRecording();
    OpenStylize([&](TFormEffect& w) {
        Mode(w, 5);
        w.Stylize->ComixPreset->setCurrentIndex(4);  // "С обводкой"
        // The hue comes after the preset, since choosing preset 4 sets the hue to 0 and would undo
        // -40.
        w.Stylize->ComxHue->setValue(-40);
        w.OkFilter->click();  // "Просмотр"
        // This keeps the comic effect before the mode changes; without it the wood preview would
        // take its place. Both are committed by OkButa and count as one macro operation.
        w.sSpeedButton4->click();  // the plus button
        Mode(w, 4);
        w.Stylize->WoodBrid->setValue(33);
        w.OkFilter->click();  // "Просмотр"
        w.OkButa->click();
    });
    const TBitmap32 byHand = Picture();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    macros->Name = QStringLiteral("Стиль");

    // Another session's panels: different values, then the macro.
    OpenStylize([&](TFormEffect& w) {
        // The sliders get other values so that a replay reading the panels and not the recorded
        // parameters would give a different picture.
        w.Stylize->ComxHue->setValue(90);
        w.Stylize->WoodBrid->setValue(90);
        w.NosButa->click();  // "Отмена"
    });
    // The macro must start from the opened picture and not from the result by hand, or the effects
    // would be applied twice. Choosing the first row of HList brings that picture back.
    qvtest::Click(form->HList->viewport(), form->HList->visualItemRect(form->HList->item(0)).center());
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), byHand);
}
