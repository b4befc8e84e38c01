// The sticker catalogue and the backing under the text: chosen through the
// check box, painted as colour, texture or picture, kept around the text as
// either layer moves, resizes or turns, and replayed from a macro.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/FormQovColorDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/project/ProjectFile.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "support/TestEnv.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextMacroStep.h"
#include "text/panel/TextPanel.h"
#include "text/render/StickerFile.h"
#include "text/sticker/StickerBacking.h"
#include "text/sticker/TStickerForm.h"

namespace {

// The catalogue entry of a picture of the program's Sticker folder.
int EntryOf(const TStickerForm& form, const QString& name)
{
    for (int i = 0; i < form.EntryCount(); ++i)
        if (QFileInfo(form.EntryFile(i)).fileName() == name)
            return i;
    return -1;
}

// Answers the catalogue (and a colour dialog it opens) while it lives.
class TCatalogueAnswer {
public:
    explicit TCatalogueAnswer(std::function<void(TStickerForm&)> onCatalogue, QColor colour = QColor())
        : m_onCatalogue(std::move(onCatalogue)), m_colour(colour)
    {
        SetModalShowHook([this](QDialog& d) {
            if (auto* form = qobject_cast<TStickerForm*>(&d)) {
                ++Shown;
                m_onCatalogue(*form);
            } else if (auto* colour = qobject_cast<TFormQovColorDialog*>(&d)) {
                if (m_colour.isValid()) {
                    colour->SetCurrentColor(m_colour);
                    colour->OkButton->click();
                } else {
                    colour->CancelButton->click();
                }
            }
        });
    }
    ~TCatalogueAnswer() { SetModalShowHook({}); }
    int Shown = 0;

private:
    std::function<void(TStickerForm&)> m_onCatalogue;
    QColor m_colour;
};

std::function<void(TStickerForm&)> Choose(const QString& name)
{
    return [name](TStickerForm& f) {
        const int i = name.isEmpty() ? 0 : EntryOf(f, name);
        ASSERT_GE(i, 0) << qPrintable(name);
        if (i == 0) {
            qvtest::ClickRow(f.StickerBrowser, 0);  // the colour dialog, then OK
        } else {
            f.SelectIndex(i);
            qvtest::Click(f.OkButton);
        }
    };
}

class StickerCatalogueTest : public qvtest::MainFormFixture {};

TEST_F(StickerCatalogueTest, EntriesSwatchAndOkRules)
{
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.DeleteValue(StickerColorValueName());
    }
    TStickerCreator sticker;
    TStickerForm form(&sticker, nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Каталог подложек"));
    // The swatch first, then the thirteen pictures.
    ASSERT_EQ(form.EntryCount(), 14);
    EXPECT_EQ(form.EntryFile(0), form.FN_ColorImage);
    EXPECT_TRUE(form.FN_ColorImage.endsWith(QStringLiteral("Temp/Sticker/TempColorImageFileName.jpg")));
    const QImage swatch(form.FN_ColorImage);
    ASSERT_EQ(swatch.size(), QSize(100, 50));
    EXPECT_GT(qRed(swatch.pixel(50, 25)), 240);  // red on first use
    EXPECT_LT(qGreen(swatch.pixel(50, 25)), 15);
    EXPECT_EQ(form.Color, QColor(255, 0, 0));

    qvtest::ScriptedDialogs dialogs;
    form.show();
    form.StickerBrowser->clearSelection();
    form.StickerBrowser->setCurrentIndex(QModelIndex());
    dialogs.Message(IDOK);
    qvtest::Click(form.OkButton);
    EXPECT_EQ(dialogs.LastText(), QStringLiteral("Файл не выбран"));
    EXPECT_EQ(dialogs.Seen().back().caption, QStringLiteral("Внимание!"));
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());

    // A picture entry loads its definition and takes its name.
    form.SelectIndex(EntryOf(form, QStringLiteral("Texture2.png")));
    qvtest::Click(form.OkButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(sticker.StickerType, sttyTexture);
    EXPECT_EQ(sticker.StickerFileName, QStringLiteral("Texture2.xml"));
    EXPECT_EQ(sticker.TextureFileName, QStringLiteral("Wood.jpg"));
}

TEST_F(StickerCatalogueTest, ColourEntryRemembersTheColour)
{
    TStickerCreator sticker;
    {
        TStickerForm form(&sticker, nullptr);
        form.show();
        ASSERT_TRUE(qvtest::WaitShown(&form));
        // Cancelling the colour dialog leaves the catalogue as it was.
        {
            TCatalogueAnswer answer([](TStickerForm&) {});
            qvtest::ClickRow(form.StickerBrowser, 0);
        }
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(sticker.StickerType, sttyNone);
        TCatalogueAnswer answer([](TStickerForm&) {}, QColor(10, 200, 30));
        qvtest::ClickRow(form.StickerBrowser, 0);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(sticker.StickerType, sttyColorSolid);
        EXPECT_EQ(uint32_t(sticker.ColorSolidValue), 0xFF0AC81Eu);
        EXPECT_GT(qGreen(QImage(form.FN_ColorImage).pixel(50, 25)), 180);
        form.SaveToRegistry();
    }
    // The next catalogue offers that colour.
    TStickerForm again(&sticker, nullptr);
    EXPECT_EQ(again.Color, QColor(10, 200, 30));
    EXPECT_GT(qGreen(QImage(again.FN_ColorImage).pixel(50, 25)), 180);
}

TEST_F(StickerCatalogueTest, MissingAndDamagedDefinitionsKeepTheCatalogueOpen)
{
    QTemporaryDir dir;
    const QString saved = ProgramDir;
    ProgramDir = dir.path() + QLatin1Char('/');
    QDir(dir.path()).mkpath(QStringLiteral("Sticker"));
    QImage img(60, 30, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("Sticker/a.png"))));
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("Sticker/b.png"))));
    {
        QFile damaged(dir.filePath(QStringLiteral("Sticker/b.xml")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a container");
    }
    TStickerCreator sticker;
    {
        TStickerForm form(&sticker, nullptr);
        ASSERT_EQ(form.EntryCount(), 3);
        form.show();
        ASSERT_TRUE(qvtest::WaitShown(&form));
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK).Message(IDOK);
        form.SelectIndex(EntryOf(form, QStringLiteral("a.png")));
        qvtest::Click(form.OkButton);
        EXPECT_EQ(dialogs.LastText(), QStringLiteral("Файл не найден"));
        form.SelectIndex(EntryOf(form, QStringLiteral("b.png")));
        qvtest::Click(form.OkButton);
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Невозможно открыть файл.")));
        EXPECT_EQ(dialogs.Seen().back().caption, QStringLiteral("Внимание!"));
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
    ProgramDir = saved;
}

class StickerBackingTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        p = TTextPanel::Of(form.get());
        ASSERT_TRUE(p);
        p->StyleGallery = nullptr;  // the style gallery has its own tests
        layers = TMainFormLayers::Of(form.get());
    }

    void OpenPhoto(int w = 800, int h = 600, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x + seed), uint8_t(60 + y / 4), uint8_t((x * y + seed) % 200));
        const QString path = dir.filePath(QStringLiteral("photo%1_%2x%3.png").arg(seed).arg(w).arg(h));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    void Start()
    {
        form->Command(QStringLiteral("N76"))->trigger();
        ASSERT_TRUE(p->TextLayer());
    }

    void Settle()
    {
        if (p->TimerUpdateText.isActive()) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return !p->TimerUpdateText.isActive(); }, 5000));
        }
    }

    // Ticks the box and chooses the sticker in the catalogue.
    void TickWith(const QString& name, QColor colour = QColor())
    {
        TCatalogueAnswer answer(Choose(name), colour);
        p->BaseLayerChbox->click();
        EXPECT_EQ(answer.Shown, 1);
        Settle();
    }

    TTextLayer* Text() const { return p->TextLayer(); }
    TImageLayer* Base() const { return p->Backing->BaseLayer(); }

    static bool Contains(const TLayerRect& outer, const TLayerRect& inner, double slack = 1)
    {
        return outer.Left <= inner.Left + slack && outer.Top <= inner.Top + slack &&
               outer.Right >= inner.Right - slack && outer.Bottom >= inner.Bottom - slack;
    }
    static double Cx(const TLayerRect& r) { return (r.Left + r.Right) / 2; }
    static double Cy(const TLayerRect& r) { return (r.Top + r.Bottom) / 2; }

    void ExpectUnderAndAround()
    {
        ASSERT_TRUE(Base());
        EXPECT_TRUE(Base()->Visible());
        TLayerCollection& all = form->ImgView->Layers();
        EXPECT_LT(all.IndexOf(Base()), all.IndexOf(Text()));
        EXPECT_TRUE(Contains(Base()->Location(), Text()->Location()))
            << Base()->Location().Left << " " << Base()->Location().Top << " " << Base()->Location().Right << " "
            << Base()->Location().Bottom << " / " << Text()->Location().Left << " " << Text()->Location().Top << " "
            << Text()->Location().Right << " " << Text()->Location().Bottom;
        EXPECT_NEAR(Cx(Base()->Location()), Cx(Text()->Location()), 1.5);
        EXPECT_NEAR(Cy(Base()->Location()), Cy(Text()->Location()), 1.5);
    }

    TTextPanel* p = nullptr;
    TMainFormLayers* layers = nullptr;
    QTemporaryDir dir;
};

TEST_F(StickerBackingTest, ColourBackingAppearsUnderTheTextAndFollowsIt)
{
    OpenPhoto();
    Start();
    TickWith(QString(), QColor(20, 90, 200));
    EXPECT_TRUE(p->BaseLayerChbox->isChecked());
    ExpectUnderAndAround();
    const TBitmap32& bmp = Base()->Bitmap();
    ASSERT_FALSE(bmp.Empty());
    EXPECT_EQ(bmp.Pixel(1, 1), Color32(20, 90, 200));
    // The margin is three tenths of a "0" fitted to the text.
    const int m = p->Backing->GetFontHeight();
    EXPECT_GT(m, 0);
    EXPECT_NEAR(Text()->Location().Left - Base()->Location().Left, m, 2.5);

    // The text dragged: the backing follows.
    layers->SetSelection(Text());
    layers->RBLayer->SetChildLayer(Text());
    TLayerRect moved = Text()->Location();
    moved.Left += 30;
    moved.Right += 30;
    moved.Top -= 20;
    moved.Bottom -= 20;
    layers->RBResizing(layers->RBLayer, Text()->Location(), moved, TDragState::Move, Qt::NoModifier);
    layers->RBLayer->SetLocation(moved);
    ExpectUnderAndAround();
    // The backing dragged: the text follows, centred. The layers' mouse
    // handlers are fed directly here (the drags too): this is the geometry
    // that follows a press, not the press's way to the layer.
    p->Backing->BaseLayerMouseDown();
    TLayerRect back = Base()->Location();
    back.Left -= 40;
    back.Right -= 40;
    layers->RBResizing(layers->RBLayer, Base()->Location(), back, TDragState::Move, Qt::NoModifier);
    layers->RBLayer->SetLocation(back);
    ExpectUnderAndAround();
    // The backing resized by its corner: the text keeps its proportions
    // inside, with the same gap left, right and above.
    const TLayerRect textBefore = Text()->Location();
    TLayerRect grown = Base()->Location();
    grown.Right += 60;
    grown.Bottom += 20;
    layers->RBResizing(layers->RBLayer, Base()->Location(), grown, TDragState::SizeBR, Qt::NoModifier);
    layers->RBLayer->SetLocation(grown);
    const TLayerRect t = Text()->Location(), b = Base()->Location();
    EXPECT_GT(t.Width(), textBefore.Width());
    EXPECT_NEAR(t.Width() / t.Height(), textBefore.Width() / textBefore.Height(), 1e-6);
    EXPECT_NEAR(t.Left - b.Left, b.Right - t.Right, 1e-6);
    EXPECT_NEAR(t.Left - b.Left, t.Top - b.Top, 1e-6);
    // The text resized by its corner: the backing grows around it.
    layers->SetSelection(Text());
    layers->RBLayer->SetChildLayer(Text());
    TLayerRect bigger = Text()->Location();
    bigger.Right += 40;
    bigger.Bottom += 10;
    layers->RBResizing(layers->RBLayer, Text()->Location(), bigger, TDragState::SizeBR, Qt::NoModifier);
    layers->RBLayer->SetLocation(bigger);
    EXPECT_TRUE(Contains(Base()->Location(), Text()->Location()));
    p->Backing->BaseLayerMouseDown();
    EXPECT_EQ(layers->RBLayer->ChildLayer(), Base());

    // Arrow keys move the framed backing; the text comes along.
    const double before = Cx(Text()->Location());
    ASSERT_TRUE(p->MoveByKey(Qt::Key_Right, true));
    EXPECT_GT(Cx(Text()->Location()), before);
    ExpectUnderAndAround();
}

TEST_F(StickerBackingTest, TextureAndPictureBackingsAndRotation)
{
    OpenPhoto();
    Start();
    TickWith(QStringLiteral("Texture2.png"));
    ExpectUnderAndAround();
    EXPECT_EQ(p->Backing->StickerCreator->StickerType, sttyTexture);
    // Wood texture: opaque, not one flat colour.
    const TBitmap32& tex = Base()->Bitmap();
    EXPECT_EQ(AlphaComponent(tex.Pixel(tex.Width() / 2, tex.Height() / 2)), 255);
    EXPECT_TRUE(p->CheckBoxTextAngle->isEnabled());

    // Turned text: the backing turns with it and still holds the text.
    const TLayerRect flat = Base()->Location();
    p->CheckBoxTextAngle->click();
    p->GaugeBarTextAngle->SetPosition(30);
    Settle();
    EXPECT_EQ(int(std::lround(Text()->Text.CoreAngle())), -30);
    ExpectUnderAndAround();
    EXPECT_GT(Base()->Location().Height(), flat.Height());
    const TBitmap32& turned = Base()->Bitmap();
    EXPECT_EQ(AlphaComponent(turned.Pixel(0, 0)), 0);  // the corner outside the turned backing

    // A picture sticker: rotation off, the text between the caps.
    p->BaseLayerChbox->click();  // off
    EXPECT_FALSE(Base()->Visible());
    p->Backing->StickerCreator->Loaded = false;
    TickWith(QStringLiteral("Picture2.png"));
    EXPECT_EQ(p->Backing->StickerCreator->StickerType, sttyPicture);
    EXPECT_FALSE(p->CheckBoxTextAngle->isEnabled());
    EXPECT_FALSE(p->CheckBoxTextAngle->isChecked());
    EXPECT_FALSE(p->BitBtn2->isEnabled());
    Settle();
    ASSERT_TRUE(Base()->Visible());
    EXPECT_TRUE(Contains(Base()->Location(), Text()->Location()));
    EXPECT_NEAR(Cy(Base()->Location()), Cy(Text()->Location()), 2);
    // The label's rim shows at the left edge's middle, opaque.
    const TBitmap32& pic = Base()->Bitmap();
    EXPECT_GT(AlphaComponent(pic.Pixel(pic.Width() / 2, pic.Height() / 2)), 200);

    // OK merges the backing with the text.
    const TBitmap32 before = form->ImgView->Bitmap();
    p->Button18->click();
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    EXPECT_FALSE(p->Backing->StickerCreator);
    EXPECT_FALSE(form->ImgView->Bitmap() == before);
}

// A turned colour backing keeps all four corners: its bitmap grows to hold
// them (it may reach past the photo's edge, where the merge cuts it).
TEST_F(StickerBackingTest, TurnedColourBackingKeepsItsCorners)
{
    for (int angle : {30, 60, 80, -60}) {
        OpenPhoto(800, 600, angle & 0xFF);
        Start();
        p->Rtf->setPlainText(QStringLiteral("Новый текст здесь"));
        Settle();
        TickWith(QString(), QColor(20, 90, 200));
        qvtest::Click(p->CheckBoxTextAngle, QPoint(8, p->CheckBoxTextAngle->height() / 2));
        ASSERT_TRUE(p->CheckBoxTextAngle->isChecked());
        p->GaugeBarTextAngle->SetPosition(angle);
        Settle();
        ASSERT_TRUE(Base()->Visible()) << angle;
        EXPECT_TRUE(p->BaseLayerChbox->isChecked()) << angle;
        // The turned rectangle's corners touch the four sides of its bitmap.
        const TBitmap32& b = Base()->Bitmap();
        int x0 = b.Width(), x1 = -1, y0 = b.Height(), y1 = -1;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (AlphaComponent(b.Pixel(x, y)) > 0) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        EXPECT_LE(x0, 1) << angle;
        EXPECT_LE(y0, 1) << angle;
        EXPECT_GE(x1, b.Width() - 2) << angle;
        EXPECT_GE(y1, b.Height() - 2) << angle;
        p->Button19->click();
    }
}

TEST_F(StickerBackingTest, CancelledCatalogueLeavesTheBoxUncheckedAndTheTextSelected)
{
    OpenPhoto();
    Start();
    {
        TCatalogueAnswer answer([](TStickerForm& f) { f.CancelButton->click(); });
        p->BaseLayerChbox->click();
        EXPECT_EQ(answer.Shown, 1);
    }
    EXPECT_FALSE(p->BaseLayerChbox->isChecked());
    EXPECT_EQ(layers->Selection(), Text());
    EXPECT_FALSE(Base()->Visible());
    // Cancel gives the photo back bit for bit.
    TickWith(QStringLiteral("Texture1.png"));
    p->Button19->click();
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
}

// A backing that reaches past the photo's edge is no failure: the text keeps
// the size it had (it was already shrunk into the photo), the backing is
// drawn and the box stays ticked; the merged photo shows the backing up to
// its edge. A long line of text keeps a drawn backing too, and a size above
// the smallest.
TEST_F(StickerBackingTest, BackingPastThePhotosEdgeKeepsTheFontAndIsDrawn)
{
    const struct {
        int w, h;
        const char* text;
        bool pastTheEdge;  // the text nearly fills the photo: the backing crosses its edge
    } cases[] = {
        {300, 120, "Большой\nтекст\nв три строки", true},
        {800, 600, "Поздравляем с днём рождения, мама", false},  // 33 letters and blanks on one line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ImageModified = false;  // the last case's text is merged: no question
        OpenPhoto(c.w, c.h);
        Start();
        const QStringList lines = QString::fromUtf8(c.text).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                qvtest::PressKey(p->Rtf, Qt::Key_Return);
            qvtest::TypeKeys(p->Rtf, lines[i], i == 0);
        }
        Settle();
        const QString size = p->FoSize->currentText();
        ASSERT_GT(size.toInt(), 15);
        TickWith(QString(), QColor(200, 30, 30));
        Settle();
        EXPECT_TRUE(p->BaseLayerChbox->isChecked());
        ASSERT_TRUE(Base()->Visible());
        ExpectUnderAndAround();
        EXPECT_GT(p->FoSize->currentText().toInt(), 15);
        const TLayerRect b = Base()->Location(), t = Text()->Location();
        if (c.pastTheEdge) {
            EXPECT_EQ(p->FoSize->currentText(), size);
            EXPECT_TRUE(b.Left < 0 || b.Top < 0 || b.Right > c.w || b.Bottom > c.h)
                << b.Left << " " << b.Top << " " << b.Right << " " << b.Bottom;
        }
        // Between the text and the backing's edge the merged photo is the backing's red.
        const int x = int(std::floor(t.Left)) - 2, y = int(std::nearbyint(Cy(t)));
        ASSERT_GE(x, 0);
        p->Button18->click();
        const TColor32 px = form->ImgView->Bitmap().Pixel(x, y);
        EXPECT_EQ(RedComponent(px), 200);
        EXPECT_EQ(GreenComponent(px), 30);
        EXPECT_EQ(BlueComponent(px), 30);
    }
}

TEST_F(StickerBackingTest, MissingStickerPictureIsReportedOnceAndLeftEmpty)
{
    OpenPhoto();
    Start();
    TickWith(QStringLiteral("Picture2.png"));
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    p->Backing->StickerCreator->PictureFileName = QStringLiteral("gone.png");
    p->Rtf->setPlainText(QStringLiteral("Другой текст"));
    Settle();
    p->Rtf->setPlainText(QStringLiteral("Ещё текст"));
    Settle();
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_FALSE(p->ErrorApplay);
    const TBitmap32& bmp = Base()->Bitmap();
    ASSERT_FALSE(bmp.Empty());
    EXPECT_EQ(AlphaComponent(bmp.Pixel(bmp.Width() / 2, bmp.Height() / 2)), 0);
}

TEST_F(StickerBackingTest, RecordedBackingReplaysWithTheSamePixels)
{
    OpenPhoto(800, 600, 3);
    form->StartMacroRecording();
    Start();
    p->Rtf->setPlainText(QStringLiteral("Праздник"));
    Settle();
    TickWith(QStringLiteral("Texture2.png"));
    p->Button18->click();
    const TBitmap32 byHand = form->ImgView->Bitmap();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    const QStringList pieces = SplitMacroParams(macros->Operation(0)->Parametrs);
    ASSERT_EQ(pieces.size(), 36);
    const TTextStep step = ReadTextStep(pieces, 800);
    EXPECT_TRUE(step.Backing);
    EXPECT_EQ(step.StickerFile, QStringLiteral("Texture2.xml"));
    EXPECT_GT(step.BackingLocation.Width(), 10);

    // The same photo again, replayed: the same backing and pixels.
    OpenPhoto(800, 600, 3);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    const TBitmap32& replayed = form->ImgView->Bitmap();
    ASSERT_EQ(replayed.Width(), byHand.Width());
    int differing = 0;
    for (int y = 0; y < byHand.Height(); ++y)
        for (int x = 0; x < byHand.Width(); ++x)
            differing += replayed.Pixel(x, y) != byHand.Pixel(x, y);
    EXPECT_EQ(differing, 0);

    // On a photo of another size the backing comes along: the wood shows
    // around the text where the plain replay below has the photo.
    OpenPhoto(500, 400, 4);
    const TBitmap32 photo = form->ImgView->Bitmap();
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    int covered = 0;
    const TBitmap32& other = form->ImgView->Bitmap();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x)
            covered += other.Pixel(x, y) != photo.Pixel(x, y);
    // The same step without its backing covers only the letters.
    QStringList noBacking = pieces;
    noBacking[30] = QStringLiteral("0");
    OpenPhoto(500, 400, 4);
    ASSERT_TRUE(form->RunMacroOperation(32, noBacking, &error)) << error.toStdString();
    int letters = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x)
            letters += form->ImgView->Bitmap().Pixel(x, y) != photo.Pixel(x, y);
    EXPECT_GT(letters, 0);
    EXPECT_GT(covered, 2 * letters);

    // A step naming a sticker that is not there replays without a backing.
    QStringList missing = pieces;
    missing[31] = QStringLiteral("gone.xml");
    OpenPhoto(800, 600, 3);
    ASSERT_TRUE(form->RunMacroOperation(32, missing, &error)) << error.toStdString();
    int changed = 0;
    const TBitmap32& plain = form->ImgView->Bitmap();
    for (int y = 0; y < byHand.Height(); ++y)
        for (int x = 0; x < byHand.Width(); ++x)
            changed += plain.Pixel(x, y) != byHand.Pixel(x, y);
    EXPECT_GT(changed, 1000);
}

}  // namespace

namespace {

// QV_STICKER_SHEET=<folder> writes the photo with each sticker under a text
// for review; skipped otherwise.
TEST_F(StickerBackingTest, ReviewSheet)
{
    const QString folder = qEnvironmentVariable("QV_STICKER_SHEET");
    if (folder.isEmpty())
        GTEST_SKIP() << "QV_STICKER_SHEET not set";
    QDir().mkpath(folder);
    const QStringList names = {QString(), QStringLiteral("Texture1.png"), QStringLiteral("Texture3.png"),
                               QStringLiteral("1.jpg"), QStringLiteral("Picture1.png"), QStringLiteral("Picture4.png"),
                               QStringLiteral("Picture5.png"), QStringLiteral("Picture6.png")};
    int n = 0;
    for (const QString& name : names) {
        OpenPhoto(800, 500, n);
        Start();
        p->Rtf->setPlainText(n % 2 ? QStringLiteral("С Днём\nрождения!") : QStringLiteral("Наш круиз"));
        Settle();
        TickWith(name, QColor(250, 220, 90));
        if (n == 2) {
            p->CheckBoxTextAngle->click();
            p->GaugeBarTextAngle->SetPosition(20);
            Settle();
        }
        p->Button18->click();
        form->ImgView->Bitmap().ImageView().save(folder + QStringLiteral("/sticker%1.png").arg(n));
        ++n;
    }
}

}  // namespace

// A colour backing has no definition file: the step keeps its colour in a
// piece after the backing's place, and the replay paints it again.
TEST_F(StickerBackingTest, RecordedColourBackingReplaysWithTheSamePixels)
{
    OpenPhoto(640, 480, 5);
    form->StartMacroRecording();
    Start();
    p->Rtf->setPlainText(QStringLiteral("Скидки"));
    Settle();
    TickWith(QString(), QColor(20, 120, 220));
    ASSERT_TRUE(p->BaseLayerChbox->isChecked());
    p->Button18->click();
    const TBitmap32 byHand = form->ImgView->Bitmap();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    const QStringList pieces = SplitMacroParams(macros->Operation(0)->Parametrs);
    ASSERT_EQ(pieces.size(), 37);
    EXPECT_EQ(pieces[30], QStringLiteral("-1"));
    EXPECT_TRUE(pieces[31].isEmpty());
    EXPECT_EQ(pieces[36], QString::number(0xFF1478DCu));

    OpenPhoto(640, 480, 5);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    const TBitmap32& replayed = form->ImgView->Bitmap();
    ASSERT_EQ(replayed.Width(), byHand.Width());
    int differing = 0, blue = 0;
    for (int y = 0; y < byHand.Height(); ++y)
        for (int x = 0; x < byHand.Width(); ++x) {
            differing += replayed.Pixel(x, y) != byHand.Pixel(x, y);
            blue += BlueComponent(replayed.Pixel(x, y)) >= 210;  // the photo's blue stays below 200
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(blue, 1000);  // the backing is there, not only the letters
}
