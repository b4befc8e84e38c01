/*
 * Drives the text panel through the real main form, with clicks, keys and macro replays, and
 * checks the layer, the picture and the list of steps. Starting the tool puts a text layer and a
 * frame over the photo; a change in the panel starts a 400 ms timer, whose timeout renders the
 * layer. Button18 draws the caption into the picture as one step, while Button19 drops it and
 * leaves the photo unchanged. Tests therefore wait for the timer before they look at the layer,
 * and copy the picture or a rectangle when they need its earlier state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QFontComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cmath>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TSTC.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "online/tracking/TTrackingAPI.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextMacroStep.h"
#include "text/panel/TextPanel.h"
#include "text/panel/TextPlacement.h"

namespace {

// Holds the panel and the layer manager that belong to the form, with helpers to open a photo,
// start the tool and wait for a render. The helpers that use ASSERT macros return void, as those
// macros require; a failure there ends the helper, not the test that called it.
class TextPanelTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The base class has to run first, because the form looked up below comes from it.
        MainFormFixture::SetUp();
        p = TTextPanel::Of(form.get());
        ASSERT_TRUE(p);
        p->StyleGallery = nullptr;  // the style gallery has its own tests
        layers = TMainFormLayers::Of(form.get());
        ASSERT_TRUE(layers);
    }

    // Writes a patterned PNG and opens it through the form. The channels vary with x and y, so a
    // shifted or changed pixel shows up in comparisons, and the seed makes photos of equal size
    // differ. The red value wraps at 256: x = 300 with seed 0 gives 44.
    void OpenPhoto(int w = 400, int h = 300, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x + seed), uint8_t(60 + y / 2), uint8_t((x * y + seed) % 200));
        // Seed and size go into the name, for example photo1_800x600.png, so different photos of
        // one test do not overwrite each other.
        const QString path = dir.filePath(QStringLiteral("photo%1_%2x%3.png").arg(seed).arg(w).arg(h));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // Starts the tool through its menu command, as a user would, and requires a text layer
    // afterwards. It does not fit a test in which the start is meant to be refused or cancelled.
    void Start()
    {
        QAction* a = form->Command(QStringLiteral("N76"));
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        ASSERT_TRUE(p->TextLayer());
    }

    // Lets the 400 ms debounce run.
    void WaitUpdate()
    {
        // Fails when nothing is pending, so each call also proves that the change before it asked
        // for a render.
        ASSERT_TRUE(p->TimerUpdateText.isActive());
        // Waiting this way keeps the event loop running, without which the timer could not fire.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !p->TimerUpdateText.isActive(); }, 3000));
    }

    TTextLayer* Layer() const { return p->TextLayer(); }
    // Returns a copy, so a rectangle taken before a change can be compared with the one after it.
    TLayerRect Loc() const { return Layer()->Location(); }
    int Steps() const { return form->HList->count(); }
    // Needs at least one entry in the list, since it reads the item at count - 1.
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }
    // A reference to the live bitmap: store it in a TBitmap32 to keep an earlier state, because a
    // reference would follow the change.
    const TBitmap32& Picture() const { return form->ImgView->Bitmap(); }

    TTextPanel* p = nullptr;
    TMainFormLayers* layers = nullptr;
    QTemporaryDir dir;
};

TEST_F(TextPanelTest, StartPutsNewTextCentredAtATenthOfTheWidth)
{
    OpenPhoto(1000, 600);
    Start();
    EXPECT_TRUE(p->TextPanel->isVisible());
    EXPECT_TRUE(form->BlockProcess());
    EXPECT_EQ(form->BlockText, CAPTION_SM_TEXT);
    // A tenth of the photo's width: 1000 / 10 = 100.
    EXPECT_EQ(p->FoSize->currentText(), QStringLiteral("100"));
    EXPECT_EQ(Layer()->OriginalText, QStringLiteral("Новый текст"));
    EXPECT_EQ(Layer()->Tag, 55);
    EXPECT_EQ(Layer()->Text.FontHeight(), 100);
    EXPECT_EQ(Layer()->Text.CoreHAlign(), tahLeft);
    EXPECT_TRUE(p->ToolButton3->isChecked());
    // "Arial" is Liberation Sans here.
    EXPECT_EQ(p->Fontos->currentText(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(Layer()->Text.FontName(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(p->Rtf->toPlainText(), QStringLiteral("Новый текст"));
    const TLayerRect r = Loc();
    // The centre is compared rather than the corners, because the size of the box depends on the
    // font.
    EXPECT_NEAR((r.Left + r.Right) / 2, 500, 1e-6);
    EXPECT_NEAR((r.Top + r.Bottom) / 2, 300, 1e-6);
    EXPECT_EQ(layers->Selection(), Layer());
    ASSERT_TRUE(layers->RBLayer);
    EXPECT_EQ(layers->RBLayer->ChildLayer(), Layer());
    EXPECT_EQ(layers->RBLayer->Location(), r);
    EXPECT_FALSE(p->TxtAddonsGroupBox->isVisible());
    EXPECT_TRUE(p->BaseLayerChbox->isVisible());
    EXPECT_FALSE(p->BaseLayerChbox->isChecked());
    EXPECT_TRUE(form->updatesEnabled());  // painting is never left frozen
}

// The usage event names the launcher: the tool button or the main menu.
TEST_F(TextPanelTest, UsageEventNamesTheLauncher)
{
    TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    OpenPhoto();
    // Searches from the newest message backwards, so the second launch is not answered with the
    // event of the first. An empty string means that no text event was sent.
    auto lastTextEvent = [] {
        const QStringList& messages = TrackingAPI().Messages();
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->contains(QStringLiteral("EventName=Tекст(добавить надпись)")))
                return *it;
        return QString();
    };
    form->Command(QStringLiteral("ToolButton6"))->trigger();
    ASSERT_TRUE(p->TextLayer());
    EXPECT_TRUE(lastTextEvent().contains(QStringLiteral("Тулбар"))) << lastTextEvent().toStdString();
    // Closes the tool, so that the next start does not meet the question about an unfinished text.
    p->Button19->click();
    form->Command(QStringLiteral("N76"))->trigger();
    EXPECT_TRUE(lastTextEvent().contains(QStringLiteral("Главное меню"))) << lastTextEvent().toStdString();
}

TEST_F(TextPanelTest, NarrowPictureRaisesTheSizeToTheMinimum)
{
    OpenPhoto(120, 90);
    Start();
    // A tenth of 120 would be 12, below the smallest size of 15.
    EXPECT_EQ(p->FoSize->currentText(), QStringLiteral("15"));
    EXPECT_EQ(Layer()->Text.FontHeight(), 15);
}

// A change renders 400 ms later, the text layer only: the photo is not touched.
TEST_F(TextPanelTest, ChangeRerendersTheLayerAfterTheDelay)
{
    OpenPhoto();
    Start();
    // The address of the pixels is kept to show that the photo's buffer was not replaced, while
    // the counter below catches change signals.
    const TColor32* pixels = Picture().Bits();
    int pictureChanges = 0;
    QObject::connect(form->ImgView, &TImgView32::BitmapChanged, [&] { ++pictureChanges; });
    // The tab and the line break are here on purpose: the layer should receive a blank for the one
    // and \r\n for the other.
    p->Rtf->setPlainText(QStringLiteral("Другой\tтекст\nв две строки"));
    EXPECT_TRUE(p->TimerUpdateText.isActive());
    EXPECT_EQ(p->TimerUpdateText.interval(), 400);
    EXPECT_EQ(Layer()->OriginalText, QStringLiteral("Новый текст"));
    // A change while the first one waits starts the wait again: the layer is
    // drawn 400 ms after the last change (a coarse timer may come up to 5 %
    // early; a busy machine only makes it later).
    QElapsedTimer sinceLast;
    qint64 drawnAfter = -1;
    // Notes the first timeout only. The connection is cut after the wait, because the lambda
    // refers to local variables.
    const QMetaObject::Connection watch = QObject::connect(&p->TimerUpdateText, &QTimer::timeout, [&] {
        if (drawnAfter < 0)
            drawnAfter = sinceLast.elapsed();
    });
    // Lets at least 150 ms of the first wait pass. If the next change did not restart the timer,
    // the layer would be drawn no more than 250 ms after it, well short of the 380 checked below.
    ASSERT_TRUE(QTest::qWaitFor([this] { return p->TimerUpdateText.remainingTime() <= 250; }, 3000));
    p->Rtf->appendPlainText(QStringLiteral("!"));
    sinceLast.start();
    EXPECT_EQ(Layer()->OriginalText, QStringLiteral("Новый текст"));
    WaitUpdate();
    QObject::disconnect(watch);
    EXPECT_GE(drawnAfter, 380);
    EXPECT_EQ(Layer()->OriginalText, QStringLiteral("Другой текст\r\nв две строки\r\n!"));
    EXPECT_EQ(Picture().Bits(), pixels);
    EXPECT_EQ(pictureChanges, 0);
}

TEST_F(TextPanelTest, TextWiderThanThePhotoShrinksInsideIt)
{
    OpenPhoto(300, 200);
    Start();
    p->Rtf->setPlainText(QStringLiteral("Очень длинная надпись, которая не помещается"));
    WaitUpdate();
    // The text starts at 300 / 10 = 30 and is far wider than the photo, so the update has to
    // shrink the rectangle until it lies strictly inside.
    const TLayerRect r = Loc();
    EXPECT_GT(r.Left, 0);
    EXPECT_LT(r.Right, 300);
    EXPECT_GT(r.Top, 0);
    EXPECT_LT(r.Bottom, 200);
    EXPECT_EQ(layers->RBLayer->Location(), r);
    // The font followed the smaller rectangle.
    EXPECT_LT(Layer()->Text.FontHeight(), 30);
}

TEST_F(TextPanelTest, OkCommitsOneStepAndLeavesNoLayers)
{
    OpenPhoto();
    const TBitmap32 before = Picture();
    const int steps = Steps();
    Start();
    p->FoColo->SetColor(Qt::red);
    p->Button18->click();
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), CAPTION_SM_TEXT);
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    EXPECT_FALSE(p->TextLayer());
    EXPECT_FALSE(p->TextPanel->isVisible());
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_FALSE(Picture() == before);
    // Red text where the layer was.
    int red = 0;
    // Counts clearly red pixels; the limits leave room for softened glyph edges. The photo cannot
    // add to the count, as its green is 60 + y / 2, from 60 to 209 in a photo 300 high, and never
    // below 40.
    for (int y = 0; y < Picture().Height(); ++y)
        for (int x = 0; x < Picture().Width(); ++x) {
            const TColor32 c = Picture().Pixel(x, y);
            red += RedComponent(c) > 200 && GreenComponent(c) < 40 && BlueComponent(c) < 40;
        }
    EXPECT_GT(red, 50);
}

// What OK commits is the caption the preview shows, at the photo's size:
// a caption with a shadow, and one wider than the photo that the live
// update shrank into it (OK used to fit its font a second time).
TEST_F(TextPanelTest, OkCommitsWhatThePreviewShows)
{
    const struct {
        const char* text;
        bool shadow;
    } cases[] = {{"Caption", true}, {"Happy birthday and many happy returns", true}, {"A long caption without a shadow", false}};
    // Each caption gets a newly opened photo, so one committed before does not show in the next
    // comparison.
    for (const auto& c : cases) {
        OpenPhoto(400, 300);
        qvtest::ClickMenuItem(*form, QStringLiteral("N76"));
        ASSERT_TRUE(Layer());
        qvtest::TypeKeys(p->Rtf, QString::fromUtf8(c.text));
        if (c.shadow)
            qvtest::Click(p->Shadas, QPoint(8, p->Shadas->height() / 2));
        WaitUpdate();
        // Checks that the clicks and keys arrived. Otherwise a missed click would let the
        // comparison pass without testing the shadow.
        ASSERT_EQ(p->Shadas->isChecked(), c.shadow);
        ASSERT_EQ(Layer()->OriginalText, QString::fromUtf8(c.text));
        // The preview at full size: the photo with the layers as shown, the
        // selection frame left out.
        layers->SetSelection(nullptr);
        // The frame is a layer like the others and would be drawn into the preview. It is shown
        // again before OK, so the commit starts from the usual state.
        layers->RBLayer->SetVisible(false);
        TBitmap32 preview;
        // Merges photo and layers into a separate bitmap, which leaves the open picture as it was.
        FlattenLayers(Picture(), form->ImgView->Layers(), preview);
        layers->RBLayer->SetVisible(true);
        qvtest::Click(p->Button18);
        ASSERT_FALSE(p->TextLayer()) << c.text;
        EXPECT_TRUE(Picture() == preview) << c.text;
    }
}

TEST_F(TextPanelTest, CancelRestoresThePictureBitForBit)
{
    OpenPhoto();
    // A full copy of the pixels, since the cancelled edits must leave no trace at all.
    const TBitmap32 before = Picture();
    const int steps = Steps();
    Start();
    p->Rtf->setPlainText(QStringLiteral("Много правок"));
    p->Contas->click();
    p->Shadas->click();
    // The edits have to be rendered before the cancel, otherwise there would be nothing to take
    // back.
    WaitUpdate();
    p->Button19->click();
    EXPECT_TRUE(Picture() == before);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    // The frame and the selection have to go with the text, or they would point at a layer that no
    // longer exists.
    EXPECT_FALSE(layers->RBLayer);
    EXPECT_FALSE(layers->Selection());
    EXPECT_FALSE(p->TextPanel->isVisible());
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_TRUE(form->PanelNexPhoto->isVisible());
}

// Panel states reach the layer's renderer.
TEST_F(TextPanelTest, PanelStatesReachTheRenderer)
{
    OpenPhoto();
    Start();
    // A row of the table: set works the panel's controls and check looks at the renderer once the
    // delayed update has run.
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> check;
    };
    TTextPanel* q = p;
    // Fetches the renderer from the layer at each use instead of holding on to one reference.
    auto text = [this]() -> const TGR32_Text& { return Layer()->Text; };
    // The rows share one panel and run in order, so a state carries over: "angle off" clicks the
    // box that "angle" switched on, and "proportions off" does the same for the stretch. Moving or
    // removing one row can turn the meaning of the next click round.
    const Case cases[] = {
        {"solid", [q] { q->RadioButtonFillSolid->click(); q->FoColo->SetColor(QColor(10, 20, 30)); },
         [&] {
             EXPECT_EQ(text().FillMode(), tfmSolid);
             EXPECT_EQ(text().FillSolid(), Color32(10, 20, 30));
             EXPECT_TRUE(q->FoColo->isVisible());
             EXPECT_FALSE(q->ColorSelectGradient1->isVisible());
         }},
        {"gradient",
         [q] {
             q->RadioButtonFillGradient->click();
             q->ColorSelectGradient1->SetColor(QColor(200, 0, 0));
             q->ColorSelectGradient2->SetColor(QColor(0, 0, 200));
         },
         [&] {
             EXPECT_EQ(text().FillMode(), tfmGradient);
             EXPECT_EQ(text().FillGradient().Color1(), Color32(200, 0, 0));
             EXPECT_EQ(text().FillGradient().Color2(), Color32(0, 0, 200));
             EXPECT_FALSE(q->FoColo->isVisible());
             EXPECT_TRUE(q->ColorSelectGradient2->isVisible());
         }},
        {"texture", [q] { q->RadioButtonFillTexture->click(); },
         [&] {
             EXPECT_EQ(text().FillMode(), tfmTexture);
             EXPECT_TRUE(q->BitBtnTexture->isVisible());
         }},
        {"outline", [q] { q->Contas->click(); q->SC->SetPosition(6); q->ContColor->SetColor(QColor(1, 2, 3)); },
         [&] {
             EXPECT_TRUE(text().ContureEnable());
             EXPECT_EQ(text().ContureLength(), 6);
             EXPECT_EQ(text().ContureColor(), Color32(1, 2, 3));
             EXPECT_TRUE(q->SC->isEnabled());
         }},
        {"shadow", [q] { q->Shadas->click(); q->ShadColor->SetColor(QColor(9, 9, 9)); },
         [&] {
             EXPECT_TRUE(text().ShadowEnable());
             EXPECT_EQ(text().ShadowColor(), Color32(9, 9, 9));
         }},
        {"angle", [q] { q->CheckBoxTextAngle->click(); q->GaugeBarTextAngle->SetPosition(30); },
         [&] { EXPECT_EQ(text().CoreAngle(), -30); }},
        {"angle off", [q] { q->CheckBoxTextAngle->click(); }, [&] {
             // Switching the box off brings the text upright although the slider still stands at
             // 30.
             EXPECT_EQ(text().CoreAngle(), 0);
             EXPECT_FALSE(q->GaugeBarTextAngle->isEnabled());
         }},
        {"opacity", [q] { q->LayerOpacity->SetPosition(100); },
         [&] { EXPECT_EQ(Layer()->Bitmap().MasterAlpha(), 100); }},
        {"proportions", [q] { q->EnProp->click(); q->Ratios->SetPosition(150); },
         [&] {
             // The slider holds percent and stretches the width alone: 150 becomes 1.5 for X while
             // Y stays at 1.
             EXPECT_TRUE(Layer()->Proportionality);
             EXPECT_DOUBLE_EQ(text().FontScale().X, 1.5);
             EXPECT_DOUBLE_EQ(text().FontScale().Y, 1.0);
         }},
        {"proportions off", [q] { q->EnProp->click(); },
         [&] {
             EXPECT_DOUBLE_EQ(text().FontScale().X, 1.0);
             EXPECT_FALSE(q->Ratios->isEnabled());
         }},
        {"bold italic right", [q] { q->BoldButton->click(); q->ItBut->click(); q->ToolButton11->click(); },
         [&] {
             // Bold and italic are flags that combine, so neither button may clear the other.
             EXPECT_EQ(text().FontStyle(), TFontStyles(fsBold | fsItalic));
             EXPECT_EQ(text().CoreHAlign(), tahRight);
         }},
    };
    // The start leaves the additional options hidden, so they are opened before the rows work with
    // the panel.
    qvtest::Click(p->ShowTxtAddonsSB);
    EXPECT_TRUE(p->TxtAddonsGroupBox->isVisible());
    EXPECT_EQ(p->ShowTxtAddonsLbl->text(), QStringLiteral("Скрыть дополнительные параметры"));
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, as the checks of the rows are otherwise hard
        // to tell apart.
        SCOPED_TRACE(c.name);
        c.set();
        WaitUpdate();
        c.check();
    }
    // The angle turns the rendered bitmap: taller than the upright text.
    p->CheckBoxTextAngle->click();
    // The slider and the renderer count in opposite directions, so 90 here means -90 there. A
    // quarter turn swaps width and height, and the wide text becomes tall.
    p->GaugeBarTextAngle->SetPosition(90);
    WaitUpdate();
    EXPECT_GT(Loc().Height(), Loc().Width());
}

TEST_F(TextPanelTest, TypingOneIntoTheSizeChangesNothing)
{
    OpenPhoto(400, 300);
    Start();
    const double height = Layer()->Text.FontHeight();
    // A lone 1 may be the start of a longer number such as 18, so it must neither start the timer
    // nor touch the font.
    p->FoSize->setEditText(QStringLiteral("1"));
    EXPECT_FALSE(p->TimerUpdateText.isActive());
    EXPECT_EQ(Layer()->Text.FontHeight(), height);
    p->FoSize->setEditText(QStringLiteral("18"));
    WaitUpdate();
    EXPECT_EQ(Layer()->Text.FontHeight(), 18);
    EXPECT_EQ(p->FoSize->currentText(), QStringLiteral("18"));
}

TEST_F(TextPanelTest, GreetingReplacesTheWholeTextAndTabsBecomeBlanks)
{
    OpenPhoto();
    Start();
    p->Rtf->setPlainText(QStringLiteral("старый текст"));
    QTextCursor c = p->Rtf->textCursor();
    // The cursor is put inside the old text on purpose: a greeting inserted there would leave the
    // old letters around it.
    c.setPosition(2);
    p->Rtf->setTextCursor(c);
    // Asserted because items 3 and 11 are used below, and 11 is the last of twelve.
    ASSERT_EQ(p->GreetingItems.size(), 12);
    p->GreetingItems[3]->trigger();
    EXPECT_EQ(p->Rtf->toPlainText(), QStringLiteral("С Днём Рождения!"));
    p->GreetingItems[11]->trigger();
    EXPECT_EQ(p->Rtf->toPlainText(), QStringLiteral("Наша семья"));
    // Empties the edit, which gives the typed keys below a clean start.
    p->N114->trigger();
    EXPECT_TRUE(p->Rtf->toPlainText().isEmpty());
    p->Rtf->setFocus();
    QTest::keyClick(p->Rtf, Qt::Key_A);
    // Tab has to type a blank instead of moving the focus; otherwise the B would go to another
    // control.
    QTest::keyClick(p->Rtf, Qt::Key_Tab);
    QTest::keyClick(p->Rtf, Qt::Key_B);
    EXPECT_EQ(p->Rtf->toPlainText(), QStringLiteral("a b"));
    WaitUpdate();
    EXPECT_EQ(Layer()->OriginalText, QStringLiteral("a b"));
}

// Ctrl+V in the text edit pastes text (tabs as blanks), not a picture.
TEST_F(TextPanelTest, PasteShortcutStaysInTheTextEdit)
{
    OpenPhoto();
    const int steps = Steps();
    Start();
    // The tab in the clipboard text shows that pasting replaces tabs just as typing does.
    QGuiApplication::clipboard()->setText(QStringLiteral("вставка\tс табом"));
    p->Rtf->clear();
    p->Rtf->setFocus();
    QTest::keyClick(p->Rtf, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(p->Rtf->toPlainText(), QStringLiteral("вставка с табом"));
    // A new step here would mean that the form had taken the shortcut and pasted into the picture.
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(p->TextLayer());
    p->TextMenuPopup();
    EXPECT_TRUE(p->N117->isEnabled());
    QGuiApplication::clipboard()->clear();
    // The menu has to be prepared again, because the state of its paste item follows the clipboard
    // at that moment.
    p->TextMenuPopup();
    EXPECT_FALSE(p->N117->isEnabled());
}

// A colour taken from the picture becomes the solid fill.
TEST_F(TextPanelTest, ColourFromThePictureFillsTheText)
{
    OpenPhoto(400, 300);
    Start();
    // Starts from another fill, so the change to solid has to come from the picked colour.
    p->RadioButtonFillGradient->click();
    p->ToolButton21->click();
    TSTC* picker = STC();
    ASSERT_TRUE(picker);
    form->ScaleFitImg();
    // The half pixels aim at the middle of bitmap pixel (100, 50).
    const QPoint at = form->ImgView->BitmapToViewport(QPointF(100.5, 50.5)).toPoint();
    // Rounding to a whole viewport point can land on a neighbouring bitmap pixel, so the point is
    // mapped back and the expected colour is read there. The alpha is forced to opaque, as a fill
    // colour is.
    const QPointF back = form->ImgView->ViewportToBitmap(QPointF(at));
    const TColor32 expected = Picture().Pixel(int(back.x()), int(back.y())) | 0xFF000000u;
    picker->TrackPoint(at);
    qvtest::Click(picker->ButtonOk);
    EXPECT_TRUE(p->RadioButtonFillSolid->isChecked());
    WaitUpdate();
    EXPECT_EQ(Layer()->Text.FillMode(), tfmSolid);
    EXPECT_EQ(Layer()->Text.FillSolid(), expected);
}

// The style gallery: shown unless the registry says not to, never during a
// replay; closing it without a style leaves the tool closed.
TEST_F(TextPanelTest, StyleGalleryDecision)
{
    OpenPhoto();
    int shown = 0;
    TTextGalleryResult answer = TTextGalleryResult::Cancelled;
    // Takes the place of the null gallery from SetUp. It counts its calls and returns whatever
    // answer holds at that moment, so the test can change the reply between starts.
    p->StyleGallery = [&] {
        ++shown;
        return answer;
    };
    // Triggered directly rather than through Start, which would fail here because a cancelled
    // gallery leaves no layer.
    form->Command(QStringLiteral("N76"))->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(p->TextLayer());
    EXPECT_FALSE(form->BlockProcess());
    int presets = 0;
    p->ApplyPreset = [&] { ++presets; };
    answer = TTextGalleryResult::Chosen;
    form->Command(QStringLiteral("N76"))->trigger();
    EXPECT_EQ(shown, 2);
    ASSERT_TRUE(p->TextLayer());
    EXPECT_TRUE(p->ToolButton7->isChecked());  // a style starts centred
    EXPECT_EQ(presets, 1);
    p->Button19->click();
    {
        // The inner block ends the life of the registry object before the tool is started again.
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteBool(QStringLiteral("ShowDglCheckBoxStopShowDglCheckBoxStop"), true);
    }
    form->Command(QStringLiteral("N76"))->trigger();
    // Still 2: the stored setting skips the gallery, and the text starts aligned left as in a
    // plain start.
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(p->TextLayer());
    EXPECT_TRUE(p->ToolButton3->isChecked());
}

TEST_F(TextPanelTest, ArrowKeysMoveTheLayerAndStopAtTheEdge)
{
    OpenPhoto(400, 300);
    Start();
    // The arrow keys move the layer only while the image view has the focus, so this is asserted
    // before the first key.
    form->ImgView->setFocus();
    ASSERT_EQ(form->focusWidget(), form->ImgView);
    const TLayerRect r0 = Loc();
    QTest::keyClick(form->ImgView, Qt::Key_Right);
    EXPECT_NEAR(Loc().Left, r0.Left + 4, 1e-9);  // 400 / 100
    EXPECT_EQ(layers->RBLayer->Location(), Loc());
    // The step is a hundredth of the picture's side in that direction, and Shift makes it five
    // times as large.
    QTest::keyClick(form->ImgView, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(Loc().Top, r0.Top + 15, 1e-9);  // 300 / 100 x 5
    // With Shift a press moves 400 / 100 * 5 = 20 pixels, so 200 presses ask for 4000, far more
    // than the photo is wide.
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(form->ImgView, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Loc().Left, 0);
    // At the edge the layer stops as a whole; the rectangle is not cut or squeezed.
    EXPECT_NEAR(Loc().Width(), r0.Width(), 1e-9);
    // Not while the text edit has the focus.
    p->Rtf->setFocus();
    const TLayerRect r1 = Loc();
    QTest::keyClick(p->Rtf, Qt::Key_Right);
    EXPECT_EQ(Loc(), r1);
}

// Dragging a corner of the frame keeps the text's proportions; the release
// re-fits the font to the new height.
TEST_F(TextPanelTest, ResizeByHandKeepsProportionsAndRefitsTheFont)
{
    OpenPhoto(400, 300);
    Start();
    form->ScaleFitImg();
    const TLayerRect r0 = Loc();
    const double font = Layer()->Text.FontHeight();
    // Mouse events go to the viewport, because the points below are in its coordinates.
    QWidget* vp = form->ImgView->viewport();
    const QPoint corner = form->ImgView->BitmapToViewport(QPointF(r0.Right, r0.Bottom)).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(vp, corner + QPoint(40, 10));
    QTest::mouseMove(vp, corner + QPoint(60, 12));
    // The drag of 60 by 12 does not match the text's own ratio, so the frame has to correct one
    // side to keep the proportions.
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, corner + QPoint(60, 12));
    const TLayerRect r1 = Loc();
    // Asserted first: without a change in height no update would be pending and the wait below
    // would fail for another reason.
    ASSERT_GT(r1.Height(), r0.Height());
    EXPECT_NEAR(r1.Width() / r1.Height(), r0.Width() / r0.Height(), 0.02);
    WaitUpdate();
    EXPECT_GT(Layer()->Text.FontHeight(), font);
    // A move that keeps the height renders nothing.
    const TLayerRect r2 = Loc();
    const QPoint inside = form->ImgView->BitmapToViewport(QPointF((r2.Left + r2.Right) / 2, (r2.Top + r2.Bottom) / 2)).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseMove(vp, inside + QPoint(-5, 0));
    // The release compares the heights and starts the timer only when they differ; a sideways move
    // keeps the height.
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, inside + QPoint(-5, 0));
    EXPECT_LT(Loc().Left, r2.Left);
    EXPECT_FALSE(p->TimerUpdateText.isActive());
}

// Starting again while the text holds the picture asks first: Yes commits
// the current text, Cancel keeps it.
TEST_F(TextPanelTest, StartingAgainAsksTheHolderQuestion)
{
    OpenPhoto();
    const int steps = Steps();
    Start();
    // Queues the answers for the message boxes, so no real dialog waits for a click. An answer has
    // to be queued before the command that asks.
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDCANCEL);
    form->Command(QStringLiteral("N76"))->trigger();
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(p->TextPanel->isVisible());
    dialogs.Message(IDYES);
    form->Command(QStringLiteral("N76"))->trigger();
    // Yes does two things in one go: it commits the old text as a step and starts a new one.
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(p->TextLayer());
    EXPECT_TRUE(p->TextPanel->isVisible());
    EXPECT_EQ(form->ImgView->Layers().Count(), 3);  // the new text, its hidden backing and the frame
    // No drops the current text without a step and starts a fresh one on the same picture.
    dialogs.Message(IDNO);
    const TBitmap32 committed = Picture();
    form->Command(QStringLiteral("N76"))->trigger();
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(Picture() == committed);
    EXPECT_TRUE(p->TextLayer());
}

TEST_F(TextPanelTest, VeryLongTextRendersWithoutHanging)
{
    OpenPhoto(800, 600);
    Start();
    QString lines;
    for (int i = 0; i < 2000; ++i)
        lines += QStringLiteral("Строка %1 длинного текста с переносами\n").arg(i);
    // Two extremes: many short lines, about 81000 characters that left() keeps whole, and a single
    // line of 100000 letters without a place to break.
    const QString cases[] = {lines.left(100000), QString(100000, QLatin1Char('W'))};
    for (const QString& text : cases) {
        p->Rtf->setPlainText(text);
        WaitUpdate();
        // Taller or wider than the picture even at the smallest size: the
        // bitmap stays within its cap, and each update shrinks it further.
        EXPECT_LE(Layer()->Bitmap().Height(), MaxTextLayerSide);
        EXPECT_LE(Layer()->Bitmap().Width(), MaxTextLayerSide);
        EXPECT_GE(Layer()->Text.FontHeight(), 15);
    }
    // The commit has to work with such a text too, although it does not fit the picture at the
    // smallest size.
    p->Button18->click();
    EXPECT_EQ(LastStep(), CAPTION_SM_TEXT);
}

// A text step recorded by hand on one photo replays on a photo half the
// size with the rectangle and font scaled, to the pixels of the same text
// put there by hand.
TEST_F(TextPanelTest, RecordedTextReplaysScaledOnAnotherPhoto)
{
    OpenPhoto(800, 600, 1);
    // Recording has to begin before the tool starts, so that the commit falls into the macro.
    form->StartMacroRecording();
    Start();
    p->Rtf->setPlainText(QStringLiteral("Отпуск\nу моря"));
    p->FoColo->SetColor(QColor(250, 240, 20));
    p->Contas->click();
    p->SC->SetPosition(3);
    p->EnProp->click();
    p->Ratios->SetPosition(150);
    p->FoSize->setEditText(QStringLiteral("64"));
    WaitUpdate();
    // Moved towards the lower right corner.
    const TLayerRect placed = CentredAt(Loc(), 560, 430);
    // Moves the text by way of its frame, as a drag would, so the layer and the frame stay
    // together.
    layers->RBLayer->SetLocation(placed);
    p->Button18->click();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    // The edits in between must not be recorded one by one; only the commit counts as an
    // operation.
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 32);
    const QStringList pieces = SplitMacroParams(macros->Operation(0)->Parametrs);
    ASSERT_EQ(pieces.size(), 31);
    const TTextStep recorded = ReadTextStep(pieces, 800);
    EXPECT_EQ(recorded.PictureWidth, 800);
    EXPECT_EQ(recorded.PictureHeight, 600);
    EXPECT_EQ(recorded.Text, QStringLiteral("Отпуск\r\nу моря"));
    EXPECT_DOUBLE_EQ(recorded.FontScaleX, 1.5);
    // The height is halved below in whole numbers, so an odd value would lose half a unit and the
    // pixels could differ.
    EXPECT_EQ(recorded.FontHeight % 2, 0) << recorded.FontHeight;

    // By hand on a photo of half the size.
    const TLayerRect target = ScaleRecordedTextRect(recorded.Location, 800, 600, 400, 300, 0.5);
    // The other seed gives a photo with different pixels, so the replay is not tried on a smaller
    // copy of the first one.
    OpenPhoto(400, 300, 2);
    Start();
    p->Rtf->setPlainText(QStringLiteral("Отпуск\nу моря"));
    p->FoColo->SetColor(QColor(250, 240, 20));
    p->Contas->click();
    p->SC->SetPosition(3);
    p->EnProp->click();
    p->Ratios->SetPosition(150);
    p->FoSize->setEditText(QString::number(recorded.FontHeight / 2));
    WaitUpdate();
    // The frame dragged there: the press notes the height, the release re-fits.
    p->OldTextHeight = int(std::nearbyint(Loc().Height()));
    layers->RBLayer->SetLocation(target);
    p->ImgViewMouseUpHelp();
    WaitUpdate();
    // Rectangle and font are read before the commit, because the layer is gone afterwards.
    const TLayerRect byHandRect = Loc();
    const double byHandFont = Layer()->Text.FontHeight();
    p->Button18->click();
    // Copied, since the photo is opened again below and the live bitmap changes with it.
    const TBitmap32 expected = Picture();

    // The panel goes back to other values: the replay uses the step's.
    OpenPhoto(400, 300, 2);
    Start();
    // Leaves the outline and the colour in another state and then cancels. A replay that took its
    // values from the panel instead of the step would now give different pixels.
    p->Contas->click();
    p->FoColo->SetColor(Qt::blue);
    p->Button19->click();
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    // The replay has to match the caption made by hand pixel for pixel, which covers position,
    // font, colour and outline together.
    EXPECT_TRUE(Picture() == expected);
    EXPECT_FALSE(p->TextPanel->isVisible());
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    EXPECT_NEAR((byHandRect.Left + byHandRect.Right) / 2, (target.Left + target.Right) / 2, 1e-6);
    // The font is fitted to the height of the rectangle, so it may end a little away from the
    // exact half; up to 3 is accepted.
    EXPECT_NEAR(byHandFont, recorded.FontHeight / 2.0, 3);
}

// A step short of the backing piece, or with garbage, still places a text.
TEST_F(TextPanelTest, DamagedStepsStillReplay)
{
    OpenPhoto(400, 300);
    const TBitmap32 before = Picture();
    // Thirty pieces of garbage: the list ends before the backing flag, and the replaced ones are
    // the text and two coordinates.
    QStringList pieces;
    for (int i = 0; i < 30; ++i)
        pieces << QStringLiteral("?");
    // The rectangle runs far beyond both sides of a photo 400 wide, from -900 to 5000, and the
    // step still has to leave a mark on the picture.
    pieces[0] = QStringLiteral("-900");
    pieces[2] = QStringLiteral("5000");
    pieces[8] = QStringLiteral("Текст_||из макроса");
    QString error;
    // Runs the operation by its number without a recorded macro, which lets the test hand over a
    // list that the writer would not produce.
    ASSERT_TRUE(form->RunMacroOperation(32, pieces, &error)) << error.toStdString();
    EXPECT_FALSE(Picture() == before);
    // A replay has to clean up after itself just like OK: no layers left, the form free again and
    // the panel hidden.
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_FALSE(p->TextPanel->isVisible());
}

}  // namespace
