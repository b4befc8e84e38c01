/*
 * Drives the watermark window the way a user would and checks what reaches the main form: the
 * picture's pixels, the step list, recorded macros and stored settings. The fixture tests open a
 * generated photo, trigger the menu command, and answer the window from a hook that clicks, types
 * and then accepts or cancels. Where a watermark is applied, the expected picture is usually
 * rebuilt separately with ApplyTiledTextWatermark and compared for equality, so preview and final
 * result cannot drift apart unnoticed. The tests at the end need no main form: they cover clamping
 * of registry values, the font fallback and the open filter.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>

#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/controls/TrackBar.h"
#include "support/MainFormFixture.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextPanel.h"
#include "text/watermark/MainFormWatermark.h"
#include "text/watermark/TFormWatermark.h"
#include "support/WindowDriver.h"

namespace {

class WatermarkWindowTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already uses form.
        MainFormFixture::SetUp();
        TTextPanel::Of(form.get())->StyleGallery = nullptr;  // the style gallery has its own tests
    }

    void TearDown() override
    {
        // The hook outlives the test and its lambda refers to locals of Run, so it is cleared
        // before the form is torn down.
        WatermarkDialogShowHook() = nullptr;
        MainFormFixture::TearDown();
    }

    // Saves a generated picture as PNG and opens it through the form like a user's file. The seed
    // goes into both the pixels and the file name, so photos of equal size can differ, while the
    // same size and seed give the same picture again. An ASSERT here leaves only this helper; the
    // calling test carries on with the failure recorded.
    void OpenPhoto(int w, int h, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        // Red wraps at 256, so at x = 300 with seed 0 it is 44. Neighbouring pixels differ, which
        // makes a shifted or missing watermark show up in a comparison.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x + seed), uint8_t(60 + y / 2), uint8_t((x * y + seed) % 200));
        const QString path = dir.filePath(QStringLiteral("photo%1_%2x%3.png").arg(seed).arg(w).arg(h));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // Runs the command with the window answered by body.
    void Run(const std::function<void(TFormWatermark&)>& body)
    {
        // The hook runs while the command is being triggered, so body may capture the test's
        // locals by reference. A fixed screen size keeps the window from depending on the
        // machine's display. The returned result tells the command whether the window was accepted
        // or cancelled.
        WatermarkDialogShowHook() = [&](TFormWatermark& w) {
            w.ScreenSize = QSize(1920, 1080);
            body(w);
            return w.result();
        };
        QAction* a = form->Command(QStringLiteral("WaterMakeMI"));
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }

    // Edits are rendered after a delay, so the layer's bitmap is current only when both timers
    // have stopped. Call this after changing text, font, density or angle and before reading the
    // layer. The wait gives up after 3 seconds and records a failure.
    static void WaitText(TFormWatermark& w)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.TimerText.isActive() && !w.TimerAngelImg.isActive(); }, 3000));
    }

    int Steps() const { return form->HList->count(); }
    // Needs at least one step in the list: with none, the index would be -1 and there would be no
    // item to read.
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }
    // Refers to the live picture. A test that needs the state before a command must copy it into
    // its own TBitmap32.
    const TBitmap32& Picture() const { return form->ImgView->Bitmap(); }

    // Holds the generated photos and deletes them together with the fixture.
    QTemporaryDir dir;
};

// Walks the whole path of tiled text: choosing the kind, changing each setting, applying, and
// finding the settings again in a second window.
TEST_F(WatermarkWindowTest, TiledTextCoversThePhotoAndCommitsOneStep)
{
    OpenPhoto(400, 300);
    const TBitmap32 before = Picture();
    const int steps = Steps();
    TTiledTextParams applied;
    Run([&](TFormWatermark& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Водяной знак"));
        EXPECT_EQ(w.CurrentPage(), 0);
        EXPECT_FALSE(w.NextButton->isVisibleTo(&w));
        for (QPushButton* b : {w.BtnTextOne, w.BtnTextSquare, w.BtnImgOne, w.BtnImgSquare})
            EXPECT_TRUE(b->isVisibleTo(&w));
        // Hovering a kind shows its sample.
        QEvent enter(QEvent::Enter);
        // sendEvent delivers at once, so the sample can be checked on the next line without
        // running the event loop.
        QApplication::sendEvent(w.BtnImgOne, &enter);
        EXPECT_TRUE(w.ImageWTM[2]->isVisibleTo(&w));
        EXPECT_FALSE(w.ImageWTM[0]->isVisibleTo(&w));

        w.BtnTextSquare->click();
        EXPECT_EQ(w.CurrentPage(), 1);
        EXPECT_EQ(w.WaterMarkType, wtmSquareText);
        ASSERT_TRUE(w.TextLayer);
        EXPECT_EQ(w.TextLayer->Tag, 55);
        EXPECT_EQ(w.Txt->text(), QStringLiteral("Новый текст"));
        EXPECT_EQ(w.GaugeBarTextAngle->Position(), -28);
        EXPECT_EQ(w.NextButton->text(), QStringLiteral("Применить"));
        EXPECT_TRUE(w.NextButton->isEnabled());
        // A 400 x 300 photo is previewed unreduced. That is why the expected picture below can use
        // applied.FontSize without a factor.
        EXPECT_DOUBLE_EQ(w.RealSizeKoefX, 1.0);
        // Turned: the layer's box is larger than the unturned text.
        EXPECT_GT(w.TextLayer->Location().Width(), w.OldBitmapW);

        // Density, font and angle re-render; opacity only fades.
        const TBitmap32 first = w.TextLayer->Bitmap();
        w.TrackBarDensity->SetPosition(8);
        WaitText(w);
        EXPECT_FALSE(w.TextLayer->Bitmap() == first);
        const TBitmap32 denser = w.TextLayer->Bitmap();
        w.Fontos->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
        WaitText(w);
        EXPECT_FALSE(w.TextLayer->Bitmap() == denser);
        // At angle 0 the box is exactly as wide as the unturned text; at 90 degrees that width
        // becomes the box's height, as checked after the button click.
        w.GaugeBarTextAngle->SetPosition(0);
        WaitText(w);
        EXPECT_EQ(w.TextLayer->Location().Width(), w.OldBitmapW);
        w.BtnRight90TxtSq->click();
        EXPECT_EQ(w.GaugeBarTextAngle->Position(), 90);
        WaitText(w);
        EXPECT_EQ(w.TextLayer->Location().Height(), w.OldBitmapW);
        w.LayerOpacity->SetPosition(80);
        // 80 percent of 255 is 204.
        EXPECT_EQ(w.TextLayer->Bitmap().MasterAlpha(), 204);
        // Copied out now because the window is not available once Run has returned.
        applied = w.TextSqParams();
        // Pictures for review, when asked for.
        if (qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) {
            const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR");
            w.resize(1000, 760);
            w.show();
            ASSERT_TRUE(qvtest::WaitShown(&w));
            w.grab().save(shots + QStringLiteral("/watermark-text.png"));
            w.BackButton->click();
            ASSERT_TRUE(qvtest::WaitShown(&w));
            w.grab().save(shots + QStringLiteral("/watermark-kinds.png"));
            // The kinds page was shown for the second picture, so the text page has to be chosen
            // again before Next can apply.
            w.BtnTextSquare->click();
        }
        w.NextButton->click();
    });
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), QStringLiteral("Водяной знак: текст по всей площади"));
    EXPECT_FALSE(form->BlockProcess());
    // Starts from the copy taken before the command. MakeOpaque is needed too, since the
    // comparison covers whole pixels including alpha.
    TBitmap32 expected = before;
    ASSERT_TRUE(ApplyTiledTextWatermark(expected, applied, applied.FontSize));
    MakeOpaque(expected);
    EXPECT_TRUE(Picture() == expected);
    EXPECT_FALSE(Picture() == before);

    // The values return with the next window (after a restart too: they
    // live in the registry).
    Run([&](TFormWatermark& w) {
        // The kind must be chosen first: the text controls are checked on its page. Cancelling
        // afterwards must leave the step count as it was.
        w.BtnTextSquare->click();
        EXPECT_EQ(w.TrackBarDensity->Position(), 8);
        EXPECT_EQ(w.LayerOpacity->Position(), 80);
        EXPECT_EQ(w.GaugeBarTextAngle->Position(), 90);
        EXPECT_EQ(w.Fontos->currentFont().family(), applied.FontName);
        w.CancelButton->click();
    });
    EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(WatermarkWindowTest, CancelAndBlankTextCommitNothing)
{
    OpenPhoto(300, 200);
    const TBitmap32 before = Picture();
    const int steps = Steps();
    Run([&](TFormWatermark& w) {
        w.BtnTextSquare->click();
        // Spaces alone count as no text: the layer is hidden, and both applying and the font box
        // are switched off until real text is typed.
        w.Txt->setText(QStringLiteral("   "));
        EXPECT_FALSE(w.TextLayer->Visible());
        EXPECT_FALSE(w.NextButton->isEnabled());
        EXPECT_FALSE(w.Fontos->isEnabled());
        w.NextButton->click();  // disabled: nothing happens
        EXPECT_TRUE(w.isVisible() || w.result() != QDialog::Accepted);
        qvtest::TypeKeys(w.Txt, QStringLiteral("снова"));
        WaitText(w);
        EXPECT_TRUE(w.TextLayer->Visible());
        EXPECT_TRUE(w.NextButton->isEnabled());
        w.CancelButton->click();
    });
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(Picture() == before);
    EXPECT_FALSE(form->BlockProcess());
}

TEST_F(WatermarkWindowTest, BackKeepsTheWorkOfTheSameKind)
{
    OpenPhoto(300, 200);
    Run([&](TFormWatermark& w) {
        w.BtnTextSquare->click();
        // The typed text replaces the initial one, as the check for exactly this word further down
        // shows.
        qvtest::TypeKeys(w.Txt, QStringLiteral("Моё"));
        WaitText(w);
        // Kept to prove that going back and choosing the same kind reuses this very layer instead
        // of building a new one.
        TTextLayer* layer = w.TextLayer;
        w.BackButton->click();
        EXPECT_EQ(w.CurrentPage(), 0);
        EXPECT_FALSE(w.BackButton->isVisibleTo(&w));
        w.BtnTextSquare->click();
        EXPECT_EQ(w.CurrentPage(), 1);
        EXPECT_EQ(w.TextLayer, layer);
        EXPECT_EQ(w.Txt->text(), QStringLiteral("Моё"));
        // Another kind drops it.
        EXPECT_EQ(w.NextStepPreparing(wtmSquareImage), wtmcClean);
        w.CancelButton->click();
    });
}

// Choosing single text closes the window without a step of its own; the main form's text panel
// takes over with an open layer.
TEST_F(WatermarkWindowTest, TextOnPhotoHandsOverToTheTextTool)
{
    OpenPhoto(300, 200);
    const int steps = Steps();
    Run([&](TFormWatermark& w) { w.BtnTextOne->click(); });
    EXPECT_EQ(Steps(), steps);
    TTextPanel* panel = TTextPanel::Of(form.get());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->TextLayer());
    EXPECT_TRUE(panel->TextPanel->isVisible());
    panel->Button19->click();
}

TEST_F(WatermarkWindowTest, LargePhotoIsPreviewedReducedAndAppliedAtFullSize)
{
    // A small file gets the form into its normal state with a picture; the large bitmap is then
    // put in its place directly, so no 6000 x 4000 PNG has to be written and read. Changed() tells
    // the view about the swap.
    OpenPhoto(64, 64);
    TBitmap32 big;
    big.SetSize(6000, 4000);
    big.Clear(Color32(40, 90, 140));
    form->ImgView->Bitmap() = big;
    form->ImgView->Changed();
    double koef = 0, previewFont = 0, previewWidth = 0;
    TTiledTextParams applied;
    Run([&](TFormWatermark& w) {
        w.BtnTextSquare->click();
        previewWidth = w.ImgView->Bitmap().Width();
        EXPECT_LE(previewWidth, 1024);
        EXPECT_LE(w.ImgView->Bitmap().Height(), 1024);
        koef = w.RealSizeKoefX;
        // The longer side is reduced to 1024, so the factor is 6000 / 1024 = 5.859375 and the
        // height comes to about 683.
        EXPECT_NEAR(koef, 6000.0 / 1024, 1e-9);
        previewFont = w.TextLayer->Text.FontHeight();
        applied = w.TextSqParams();
        // The window object still exists after the click, as the hook has not returned yet, so its
        // final font size can be read. A tolerance of 1 leaves room for rounding.
        w.NextButton->click();
        // The full-size font is the preview's times the reduction.
        EXPECT_NEAR(w.finTxtSize, previewFont * koef, 1.0);
    });
    ASSERT_EQ(Picture().Width(), 6000);
    ASSERT_EQ(Picture().Height(), 4000);
    TBitmap32 expected = big;
    // The settings hold the preview's font size, so it is multiplied by the factor to match the
    // full picture.
    ASSERT_TRUE(ApplyTiledTextWatermark(expected, applied, applied.FontSize * koef));
    MakeOpaque(expected);
    EXPECT_TRUE(Picture() == expected);
}

// A step recorded by hand replays on a photo of half the width with the
// font halved, to the pixels of the same watermark applied there by hand.
TEST_F(WatermarkWindowTest, RecordedStepReplaysScaledOnAnotherPhoto)
{
    OpenPhoto(800, 600, 1);
    // Started after the photo is open, so that the macro holds the watermark step alone.
    form->StartMacroRecording();
    Run([&](TFormWatermark& w) {
        w.BtnTextSquare->click();
        qvtest::TypeKeys(w.Txt, QStringLiteral("© Фото"));
        w.FoSize->setCurrentText(QStringLiteral("60"));
        w.BoldButton->click();
        w.TrackBarDensity->SetPosition(6);
        w.GaugeBarTextAngle->SetPosition(-40);
        WaitText(w);
        w.NextButton->click();
    });
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 47);
    const QStringList pieces = SplitMacroParams(macros->Operation(0)->Parametrs);
    // Piece 9 is the width of the photo recorded on. Replay on a photo 400 wide gives 400 / 800 =
    // 0.5, which turns the font size 60 into 30.
    ASSERT_EQ(pieces.size(), 11);
    EXPECT_EQ(pieces[0], QStringLiteral("© Фото"));
    EXPECT_EQ(pieces[2], QStringLiteral("60"));
    EXPECT_EQ(pieces[3], QStringLiteral("1"));
    EXPECT_EQ(pieces[6], QStringLiteral("6"));
    EXPECT_EQ(pieces[8], QStringLiteral("-40"));
    EXPECT_EQ(pieces[9], QStringLiteral("800"));

    // By hand on a photo of half the width, with half the size.
    OpenPhoto(400, 300, 2);
    Run([&](TFormWatermark& w) {
        w.BtnTextSquare->click();
        qvtest::TypeKeys(w.Txt, QStringLiteral("© Фото"));
        w.FoSize->setCurrentText(QStringLiteral("30"));
        // The settings of the recorded run may come back in this window with bold already on, and
        // an unconditional click would then switch it off.
        if (!w.BoldButton->isChecked())
            w.BoldButton->click();
        w.TrackBarDensity->SetPosition(6);
        w.GaugeBarTextAngle->SetPosition(-40);
        WaitText(w);
        w.NextButton->click();
    });
    const TBitmap32 expected = Picture();

    // The same size and seed bring back the untouched pixels, so replay starts from the same
    // picture as the run by hand.
    OpenPhoto(400, 300, 2);
    const TBitmap32 before = Picture();
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_FALSE(Picture() == before);
    EXPECT_TRUE(Picture() == expected);
    EXPECT_FALSE(form->BlockProcess());
}

TEST_F(WatermarkWindowTest, BlankStepChangesNothingAndLeavesNoWindow)
{
    OpenPhoto(300, 200);
    const TBitmap32 before = Picture();
    QString error;
    // The pieces are in recorded order. Blank text counts as success, not as an error, so a macro
    // can go on past such a step.
    ASSERT_TRUE(form->RunMacroOperation(47, {"   ", "Arial", "40", "0", "0", "255", "4", "60", "-28", "300", "0"},
                                        &error));
    EXPECT_TRUE(Picture() == before);
    // Damaged numbers still replay with defaults.
    ASSERT_TRUE(form->RunMacroOperation(47, {"Текст", "НетТакогоШрифта", "x", "?", "?", "?", "?", "?", "?", "0", "?"},
                                        &error))
        << error.toStdString();
    // A recorded width of 0, an unknown font and unreadable numbers must still leave a visible
    // watermark.
    EXPECT_FALSE(Picture() == before);
    // Replay works without the window, so none may remain among the top-level widgets, hidden ones
    // included.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TFormWatermark*>(w));
}

// Stored values out of range come back clamped; a damaged one keeps its
// default; the text always starts as "Новый текст".
TEST(WatermarkSettingsTest, StoredValuesAreClamped)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    reg.WriteString(QStringLiteral("FormWatermarkTextSqFontSize"), QStringLiteral("5"));
    reg.WriteInteger(QStringLiteral("FormWatermarkTextSqDensity"), 40);
    reg.WriteInteger(QStringLiteral("FormWatermarkTextSqOpacity"), -3);
    // The angle is clamped, not wrapped: 720 becomes 180, whereas a full-turn wrap would give 0.
    reg.WriteInteger(QStringLiteral("FormWatermarkTextSqAngle"), 720);
    reg.WriteString(QStringLiteral("FormWatermarkTextSqFontBold"), QStringLiteral("maybe"));
    reg.WriteString(QStringLiteral("FormWatermarkTextSqFontName"), QString());
    TTiledTextParams p;
    p.Text = QStringLiteral("old");
    ASSERT_TRUE(LoadTextSqSettings(p));
    EXPECT_EQ(p.Text, QStringLiteral("Новый текст"));
    EXPECT_EQ(p.FontSize, 15);
    EXPECT_EQ(p.Density, 10);
    EXPECT_EQ(p.Opacity, 0);
    EXPECT_EQ(p.Angle, 180);
    EXPECT_FALSE(p.Bold);
    EXPECT_EQ(p.FontName, QStringLiteral("Arial"));

    // Saving and loading into a fresh struct must give the clamped values back unchanged.
    SaveTextSqSettings(ClampTiledTextParams(p));
    TTiledTextParams back;
    ASSERT_TRUE(LoadTextSqSettings(back));
    EXPECT_EQ(back.Angle, 180);
    EXPECT_EQ(back.FontSize, 15);
}

// The font box lists "Arial" as the face drawn for it, never as the first
// face of the list.
TEST(WatermarkSettingsTest, ArialIsListedAsItsStandIn)
{
    // Built without a form or picture, which is enough for checking the controls.
    TFormWatermark w(nullptr, nullptr);
    EXPECT_EQ(w.Fontos->currentFont().family(), QStringLiteral("Liberation Sans"));
    TTiledTextParams p;
    // A font that is not installed ends up at the same face as Arial.
    p.FontName = QStringLiteral("НетТакогоШрифта");
    w.SetTextSqControls(p);
    EXPECT_EQ(w.Fontos->currentFont().family(), QStringLiteral("Liberation Sans"));
}

TEST(WatermarkSettingsTest, OpenFilterNamesFortyFiveExtensions)
{
    // Names sit at even indexes and their patterns at the following odd ones. Skipping empty parts
    // keeps closing separators out of the count: 2 + 8 * 2 = 18.
    const QStringList parts = WatermarkOpenFilter().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 18);  // "all" and eight groups, each a name and its patterns
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("Все графические файлы (tif,tiff,")));
    EXPECT_EQ(parts[1].split(QLatin1Char(';')).size(), 45);  // ".pnm" among them
    EXPECT_EQ(parts[2], QStringLiteral("TIFF Bitmap (tif,tiff,fax,g3n,g3f,xif)"));
    EXPECT_EQ(parts[3], QStringLiteral("*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif"));
}

}  // namespace
