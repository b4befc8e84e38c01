// The style gallery and the texture chooser as the user meets them: the
// gallery at the text tool's start and behind "Выбрать стиль", its "don't
// show again" box, its lists and layout, and "Выбрать текстуру" with the
// index it remembers. Modal windows are answered through the show hook.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "document/layers/MainFormLayers.h"
#include "document/recent/ListForms.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextPanel.h"
#include "text/render/StickerFile.h"
#include "text/sticker/StickerBacking.h"
#include "text/styles/GalleryCategory.h"
#include "text/styles/StyleLoader.h"
#include "text/styles/TextStyle.h"
#include "text/styles/TXSamples.h"

namespace {

const QString kNoGallery = QStringLiteral("ShowDglCheckBoxStopShowDglCheckBoxStop");

// Answers the gallery and the texture chooser while it lives.
class TChooserAnswer {
public:
    std::function<void(TFormGalleryCategory&)> OnGallery;
    std::function<void(TTextureForm&)> OnTexture;
    int Galleries = 0;
    int Textures = 0;

    TChooserAnswer()
    {
        SetModalShowHook([this](QDialog& d) {
            if (auto* g = qobject_cast<TFormGalleryCategory*>(&d)) {
                ++Galleries;
                if (OnGallery)
                    OnGallery(*g);
            } else if (auto* t = qobject_cast<TTextureForm*>(&d)) {
                ++Textures;
                if (OnTexture)
                    OnTexture(*t);
            } else {
                ADD_FAILURE() << "unexpected dialog " << qPrintable(d.objectName());
            }
        });
    }
    ~TChooserAnswer() { SetModalShowHook({}); }
    TChooserAnswer(const TChooserAnswer&) = delete;
    TChooserAnswer& operator=(const TChooserAnswer&) = delete;
};

QStringList Rows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// The row of the thumbnail whose file ends with `tail`, -1 when none.
int ThumbOf(const TThumbnailGrid* grid, const QString& tail)
{
    for (int i = 0; i < grid->Model()->rowCount(); ++i)
        if (grid->Model()->Item(i).FileName.endsWith(tail))
            return i;
    return -1;
}

// Picks category `row` and the thumbnail ending with `tail`, ticks the box
// as asked and presses "Добавить".
std::function<void(TFormGalleryCategory&)> Pick(int row, const QString& tail, bool dontShowAgain = false)
{
    return [=](TFormGalleryCategory& g) {
        g.SelectCategory(row);
        const int i = ThumbOf(g.BrowserGallery, tail);
        ASSERT_GE(i, 0) << qPrintable(tail);
        g.BrowserGallery->SelectRow(i);
        g.ShowDglCheckBoxStop->setChecked(dontShowAgain);
        g.ButtonOK->click();
    };
}

void SetNoGallery(bool on)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    reg.WriteBool(kNoGallery, on);
}

void ForgetNoGallery()
{
    TRegistry reg;
    if (OpenProgramRegistryKey(&reg))
        reg.DeleteValue(kNoGallery);
}

bool RegistryNoGallery(bool* exists = nullptr)
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return false;
    if (exists)
        *exists = reg.ValueExists(kNoGallery);
    return reg.ValueExists(kNoGallery) && reg.ReadBool(kNoGallery);
}

class StyleGalleryTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        ForgetNoGallery();  // the settings live as long as the test program
        MainFormFixture::SetUp();
        p = TTextPanel::Of(form.get());
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->StyleGallery);  // the real gallery, installed by the styles
        TTXSamples::FillFromDirectory();  // the start-up's style catalogue does it
        styles = TTextStyles::Of(p);
        layers = TMainFormLayers::Of(form.get());
        TIEBitmap bmp(800, 500);
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 800; ++x)
                bmp.SetPixel(x, y, uint8_t(x / 4), uint8_t(y / 2), 120);
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(photo, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(photo);
        ASSERT_TRUE(form->HasPicture());
    }
    void TearDown() override
    {
        MainFormFixture::TearDown();
        ForgetNoGallery();
    }

    void StartTool() { form->Command(QStringLiteral("N76"))->trigger(); }
    void WaitUpdate()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !p->TimerUpdateText.isActive(); }, 3000));
    }
    static QString ProgramStyle(const QString& relative)
    {
        return ProgramDir + QStringLiteral("TextStyles/") + relative;
    }

    TTextPanel* p = nullptr;
    TTextStyles* styles = nullptr;
    TMainFormLayers* layers = nullptr;
    QTemporaryDir dir;
};

// The start: the gallery with its rows and its box; Cancel keeps the tool
// closed and writes nothing; a chosen style is on the text, centred; the
// ticked box keeps the gallery away from then on.
TEST_F(StyleGalleryTest, TextToolStartShowsTheGalleryAppliesTheStyleAndHonoursDontShowAgain)
{
    TChooserAnswer answer;
    QStringList rows;
    bool boxShown = false;
    answer.OnGallery = [&](TFormGalleryCategory& g) {
        rows = Rows(g.ListBoxCategory);
        boxShown = g.ShowDglCheckBoxStop->isVisible();
        EXPECT_EQ(g.windowTitle(), QStringLiteral("Выбор стиля"));
        EXPECT_EQ(g.ListBoxCategory->currentRow(), 0);
        EXPECT_EQ(g.BrowserGallery->SelectedRow(), 0);
        g.ShowDglCheckBoxStop->setChecked(true);
        g.ButtonCancel->click();
    };
    StartTool();
    EXPECT_EQ(answer.Galleries, 1);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Все"), QStringLiteral("Прозрачный фон"), QStringLiteral("Простой фон"),
                                 QStringLiteral("Стикеры"), QStringLiteral("Разное")}));
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(p->TextLayer());
    EXPECT_FALSE(form->BlockProcess());
    bool written = true;
    RegistryNoGallery(&written);
    EXPECT_FALSE(written);  // nothing is written without OK

    // A style with a colour backing, an outline, a shadow and an angle.
    const QString chosen = QStringLiteral("2BackgroundTextures/Style5.png");
    TTextStyle s;
    ASSERT_TRUE(ReadTextStyleFile(GetTrueNameTxtStyle(ProgramStyle(chosen), true), s));
    ASSERT_TRUE(s.Contas && s.Shadas && s.CheckBoxTextAngle && s.BaseLayerAkaStickerVisible);
    ASSERT_EQ(StyleFill(s), TTextStyleFill::Solid);
    answer.OnGallery = Pick(2, chosen, true);
    StartTool();
    EXPECT_EQ(answer.Galleries, 2);
    ASSERT_TRUE(p->TextLayer());
    WaitUpdate();
    EXPECT_EQ(styles->GalleryFile, ProgramStyle(chosen));
    EXPECT_EQ(styles->TextStyleCategory, 2);
    EXPECT_TRUE(RegistryNoGallery());

    TTextLayer* layer = p->TextLayer();
    EXPECT_EQ(p->Fontos->currentText(), s.FontosName);
    EXPECT_EQ(layer->Text.FontName(), s.FontosName);
    EXPECT_EQ(bool(layer->Text.FontStyle() & fsBold), s.BoldButton);
    EXPECT_EQ(layer->Text.FillMode(), tfmSolid);
    EXPECT_EQ(layer->Text.FillSolid(), WinColorToColor32(TColorWin(uint32_t(s.FoColo))));
    EXPECT_TRUE(layer->Text.ContureEnable());
    EXPECT_EQ(layer->Text.ContureLength(), s.SC);
    EXPECT_TRUE(layer->Text.ShadowEnable());
    EXPECT_EQ(layer->Text.CoreAngle(), -s.GaugeBarTextAngle);
    EXPECT_TRUE(p->ToolButton7->isChecked());
    EXPECT_EQ(layer->Text.CoreHAlign(), tahCenter);
    EXPECT_TRUE(p->BaseLayerChbox->isChecked());
    ASSERT_TRUE(p->Backing->StickerCreator);
    EXPECT_EQ(p->Backing->StickerCreator->StickerType, sttyColorSolid);
    EXPECT_EQ(p->Backing->StickerCreator->ColorSolidValue, s.ColorSolidValue);
    EXPECT_TRUE(p->Backing->Visible());
    // Centred on the picture, the backing around it.
    const TLayerRect r = layer->Location();
    EXPECT_NEAR((r.Left + r.Right) / 2, 400, 40);
    EXPECT_NEAR((r.Top + r.Bottom) / 2, 250, 40);

    // Cancel, then start again: no gallery, the plain left-aligned start.
    p->Button19->click();
    EXPECT_FALSE(p->TextLayer());
    StartTool();
    EXPECT_EQ(answer.Galleries, 2);
    ASSERT_TRUE(p->TextLayer());
    EXPECT_TRUE(p->ToolButton3->isChecked());
    p->Button19->click();

    // The box left unticked on OK brings the gallery back.
    SetNoGallery(false);
    answer.OnGallery = Pick(1, QStringLiteral("1WithoutBackground/Style1.png"), false);
    StartTool();
    EXPECT_EQ(answer.Galleries, 3);
    bool exists = false;
    EXPECT_FALSE(RegistryNoGallery(&exists));
    EXPECT_TRUE(exists);
    p->Button19->click();
    StartTool();
    EXPECT_EQ(answer.Galleries, 4);
}

// "Выбрать стиль": the gallery opens where the last choice was, without the
// box; a picture sticker style preselects its sticker and turns rotation
// off; Cancel changes nothing.
TEST_F(StyleGalleryTest, ChooseStyleButtonReopensAtTheLastChoiceAndPreselectsTheSticker)
{
    SetNoGallery(true);
    TChooserAnswer answer;
    StartTool();
    ASSERT_TRUE(p->TextLayer());
    EXPECT_EQ(answer.Galleries, 0);
    EXPECT_EQ(styles->TextStyleCategory, -1);
    WaitUpdate();

    const QString chosen = QStringLiteral("3BackgroundPictures/Style2.png");
    TTextStyle s;
    ASSERT_TRUE(ReadTextStyleFile(GetTrueNameTxtStyle(ProgramStyle(chosen), true), s));
    ASSERT_FALSE(s.BaseLayerAkaStickerFileName.isEmpty());
    int element = -1;
    answer.OnGallery = [&](TFormGalleryCategory& g) {
        EXPECT_FALSE(g.ShowDglCheckBoxStop->isVisible());
        EXPECT_EQ(g.ListBoxCategory->currentRow(), 0);  // -1: "Все", first thumbnail
        EXPECT_EQ(g.BrowserGallery->SelectedRow(), 0);
        Pick(3, chosen)(g);
        element = g.TextStyleElement;
    };
    p->Button20->click();
    EXPECT_EQ(answer.Galleries, 1);
    EXPECT_EQ(styles->TextStyleCategory, 3);
    EXPECT_EQ(styles->TextStyleElement, element);
    EXPECT_TRUE(p->BaseLayerChbox->isChecked());
    ASSERT_TRUE(p->Backing->StickerCreator);
    EXPECT_EQ(p->Backing->StickerCreator->StickerType, sttyPicture);
    EXPECT_EQ(QFileInfo(p->Backing->StickerSelectedName).fileName(),
              QFileInfo(s.BaseLayerAkaStickerFileName).completeBaseName() + QStringLiteral(".png"));
    EXPECT_FALSE(p->CheckBoxTextAngle->isEnabled());  // a picture sticker does not turn
    WaitUpdate();

    const int sc = p->SC->Position();
    answer.OnGallery = [&](TFormGalleryCategory& g) {
        EXPECT_EQ(g.ListBoxCategory->currentRow(), 3);
        EXPECT_EQ(g.BrowserGallery->SelectedRow(), element);
        g.SelectCategory(1);
        g.ButtonCancel->click();
    };
    p->Button20->click();
    EXPECT_EQ(answer.Galleries, 2);
    EXPECT_EQ(styles->TextStyleCategory, 3);
    EXPECT_EQ(styles->GalleryFile, ProgramStyle(chosen));
    EXPECT_EQ(p->SC->Position(), sc);
    EXPECT_FALSE(p->CheckBoxTextAngle->isEnabled());
    EXPECT_TRUE(p->TimerUpdateText.isActive());  // one live update follows
    WaitUpdate();
    EXPECT_TRUE(p->TextLayer());
}

// "Выбрать текстуру": only with a layer selected; the chosen picture fills
// the letters and its index is offered next time; an index left over from
// a larger folder opens at the first texture.
TEST_F(StyleGalleryTest, TextureChooserFillsTheLettersAndOffersTheLastIndex)
{
    SetNoGallery(true);
    // The user's textures (the start-up copy of the program's).
    const QString textures = UserDataDir + QStringLiteral("/Textures/");
    QDir().mkpath(textures);
    const QStringList shipped = QDir(ProgramDir + QStringLiteral("Textures")).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(shipped.size(), 4);
    for (const QString& name : shipped)
        QFile::copy(ProgramDir + QStringLiteral("Textures/") + name, textures + name);
    TChooserAnswer answer;
    StartTool();
    ASSERT_TRUE(p->TextLayer());
    WaitUpdate();
    p->RadioButtonFillTexture->click();
    WaitUpdate();
    EXPECT_TRUE(p->BitBtnTexture->isVisible());

    ASSERT_TRUE(form->OtherMainForm);
    EXPECT_EQ(form->OtherMainForm->LastOpenedTextureIdx, -1);
    int offered = -2;
    QString picked;
    answer.OnTexture = [&](TTextureForm& t) {
        offered = t.TextureBrowser->SelectedRow();
        ASSERT_GE(t.TextureBrowser->Model()->rowCount(), 4);
        t.TextureBrowser->SelectRow(3);
        picked = t.SelectedFile();
        t.OkButton->click();
    };
    p->BitBtnTexture->click();
    EXPECT_EQ(answer.Textures, 1);
    EXPECT_EQ(offered, 0);
    EXPECT_TRUE(picked.startsWith(UserDataDir));
    EXPECT_EQ(p->TextLayer()->Text.FillTextureName(), picked);
    EXPECT_EQ(form->OtherMainForm->LastOpenedTextureIdx, 3);
    WaitUpdate();
    EXPECT_EQ(p->TextLayer()->Text.FillMode(), tfmTexture);
    EXPECT_EQ(p->TextLayer()->Text.FillTextureName(), picked);

    // Offered again; Cancel keeps texture and index.
    answer.OnTexture = [&](TTextureForm& t) {
        offered = t.TextureBrowser->SelectedRow();
        t.TextureBrowser->SelectRow(1);
        t.CancelButton->click();
    };
    p->BitBtnTexture->click();
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(form->OtherMainForm->LastOpenedTextureIdx, 3);
    EXPECT_EQ(p->TextLayer()->Text.FillTextureName(), picked);

    form->OtherMainForm->LastOpenedTextureIdx = 5000;
    p->BitBtnTexture->click();
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(form->OtherMainForm->LastOpenedTextureIdx, 0);

    // The last texture of the folder is offered in view.
    const int last = int(shipped.size()) - 1;
    form->OtherMainForm->LastOpenedTextureIdx = last;
    bool inView = false;
    answer.OnTexture = [&](TTextureForm& t) {
        offered = t.TextureBrowser->SelectedRow();
        QCoreApplication::processEvents();
        const QRect r = t.TextureBrowser->visualRect(t.TextureBrowser->Model()->index(last, 0));
        inView = t.TextureBrowser->viewport()->rect().intersects(r);
        t.CancelButton->click();
    };
    p->BitBtnTexture->click();
    EXPECT_EQ(offered, last);
    EXPECT_TRUE(inView);

    // Nothing selected: no chooser, only the change handler.
    layers->SetSelection(nullptr);
    p->TimerUpdateText.stop();
    p->BitBtnTexture->click();
    EXPECT_EQ(answer.Textures, 4);
    EXPECT_TRUE(p->TimerUpdateText.isActive());
    WaitUpdate();
}

// The style catalogue made with the application forms fills the user's
// style folder, stays hidden and keeps what the user changed.
TEST_F(StyleGalleryTest, StyleCatalogueFormFillsTheUserFolderAtStartUp)
{
    const QString user = UserTextStylesDir();
    QDir(user).removeRecursively();
    QDir().mkpath(user + QStringLiteral("/Misc"));
    const QString mine = user + QStringLiteral("/Misc/Style1.xml");
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    CreateApplicationForms(form.get());
    auto* samples = qobject_cast<TTXSamples*>(ApplicationForm(QStringLiteral("TTXSamples")));
    ForgetApplicationForms();
    ASSERT_TRUE(samples);
    EXPECT_FALSE(samples->isVisible());
    EXPECT_EQ(samples->windowTitle(), QStringLiteral("Каталог стилей"));
    EXPECT_EQ(GalleryCategoryFolders(user),
              (QStringList{QStringLiteral("1WithoutBackground"), QStringLiteral("2BackgroundTextures"),
                           QStringLiteral("3BackgroundPictures"), QStringLiteral("Misc")}));
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("/01.png")).isFile());
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("/Misc/Style2.xml")).isFile());
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
}

// ---- The gallery's own lists, over a program folder of its own ---------------------------------

class GalleryFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = ProgramDir;
        m_user = UserDataDir;
        ProgramDir = dir.filePath(QStringLiteral("prog/"));
        UserDataDir = dir.filePath(QStringLiteral("user"));
    }
    void TearDown() override
    {
        ProgramDir = m_program;
        UserDataDir = m_user;
    }
    void Picture(const QString& relative)
    {
        const QString path = ProgramDir + QStringLiteral("TextStyles/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(24, 12, QImage::Format_RGB32);
        img.fill(Qt::gray);
        ASSERT_TRUE(img.save(path));
    }
    void Category(const QString& name) { QDir().mkpath(UserDataDir + QStringLiteral("/TextStyles/") + name); }

    QTemporaryDir dir;

private:
    QString m_program, m_user;
};

TEST_F(GalleryFolderTest, AllRowCountsAcrossCategoriesSiblingsFirstNaturalOrder)
{
    Category(QStringLiteral("Misc"));
    Category(QStringLiteral("Cards"));
    Category(QStringLiteral("Lost"));  // no program folder: no thumbnails
    Picture(QStringLiteral("Misc (2).png"));
    Picture(QStringLiteral("Misc (1).png"));
    Picture(QStringLiteral("Misc/A10.png"));
    Picture(QStringLiteral("Misc/a2.png"));
    Picture(QStringLiteral("Cards/One.png"));
    Picture(QStringLiteral("Cards (21).png"));  // past the twenty siblings looked for

    TFormGalleryCategory g;
    g.TextStyleCategory = 0;
    g.TextStyleElement = 3;
    g.Prepare();
    EXPECT_EQ(Rows(g.ListBoxCategory),
              (QStringList{QStringLiteral("Все"), QStringLiteral("Cards"), QStringLiteral("Lost"), QStringLiteral("Разное")}));
    QStringList names;
    for (int i = 0; i < g.BrowserGallery->Model()->rowCount(); ++i)
        names << QDir(ProgramDir).relativeFilePath(g.BrowserGallery->Model()->Item(i).FileName);
    EXPECT_EQ(names, (QStringList{QStringLiteral("TextStyles/Cards/One.png"), QStringLiteral("TextStyles/Misc (1).png"),
                                  QStringLiteral("TextStyles/Misc (2).png"), QStringLiteral("TextStyles/Misc/a2.png"),
                                  QStringLiteral("TextStyles/Misc/A10.png")}));
    EXPECT_EQ(g.BrowserGallery->SelectedRow(), 3);
    // Rows chosen with the keys fill the thumbnails too.
    QTest::keyClick(g.ListBoxCategory, Qt::Key_Down);
    EXPECT_EQ(g.ListBoxCategory->currentRow(), 1);
    EXPECT_EQ(g.BrowserGallery->Model()->rowCount(), 1);
    QTest::keyClick(g.ListBoxCategory, Qt::Key_End);
    EXPECT_EQ(g.BrowserGallery->Model()->rowCount(), 4);
    EXPECT_EQ(g.BrowserGallery->SelectedRow(), 0);
    QTest::keyClick(g.ListBoxCategory, Qt::Key_Home);
    g.BrowserGallery->SelectRow(3);
    g.ButtonOK->click();
    EXPECT_EQ(g.GalleryFile, ProgramDir + QStringLiteral("TextStyles/Misc/a2.png"));
    EXPECT_EQ(g.TextStyleCategory, 0);
    EXPECT_EQ(g.TextStyleElement, 3);

    // A double click on a thumbnail presses "Добавить".
    TFormGalleryCategory twice;
    twice.Prepare();
    twice.BrowserGallery->SelectRow(4);  // the press selects, the second click activates
    Q_EMIT twice.BrowserGallery->doubleClicked(twice.BrowserGallery->Model()->index(4, 0));
    EXPECT_EQ(twice.result(), QDialog::Accepted);
    EXPECT_EQ(twice.GalleryFile, ProgramDir + QStringLiteral("TextStyles/Misc/A10.png"));

    // A row without pictures: OK gives no file.
    TFormGalleryCategory lost;
    lost.TextStyleCategory = 2;
    lost.TextStyleElement = 7;
    lost.Prepare();
    EXPECT_EQ(lost.ListBoxCategory->currentRow(), 2);
    EXPECT_EQ(lost.BrowserGallery->Model()->rowCount(), 0);
    lost.ButtonOK->click();
    EXPECT_TRUE(lost.GalleryFile.isEmpty());
    EXPECT_EQ(lost.TextStyleElement, -1);

    // No categories at all: the single row "Все".
    QDir(UserDataDir + QStringLiteral("/TextStyles")).removeRecursively();
    TFormGalleryCategory empty;
    empty.Prepare();
    EXPECT_EQ(Rows(empty.ListBoxCategory), QStringList{QStringLiteral("Все")});
    EXPECT_EQ(empty.BrowserGallery->Model()->rowCount(), 0);
}

// Many styles in one folder: the dialog shows with the selection six rows
// down, and the thumbnails spread over the width again after each resize.
TEST_F(GalleryFolderTest, ScrollsToTheSelectionAndLaysOutAgainOnResize)
{
    Category(QStringLiteral("Big"));
    for (int i = 1; i <= 200; ++i)
        Picture(QStringLiteral("Big/Style%1.png").arg(i));
    TFormGalleryCategory g;
    g.TextStyleCategory = 1;
    g.TextStyleElement = 150;
    g.resize(754, 431);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    TThumbnailGrid* grid = g.BrowserGallery;
    ASSERT_EQ(grid->Model()->rowCount(), 200);
    EXPECT_EQ(grid->SelectedRow(), 150);
    EXPECT_TRUE(grid->SelectedFile().endsWith(QStringLiteral("/Style151.png")));
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    // The thumbnail six before the selection is on the top row.
    const QRect top = grid->visualRect(grid->Model()->index(144, 0));
    EXPECT_LE(top.top(), grid->gridSize().height() / 2);
    EXPECT_GE(top.bottom(), 0);

    // Columns follow the width; the spare width goes into equal gaps.
    auto columns = [grid] {
        const int y0 = grid->visualRect(grid->Model()->index(0, 0)).top();
        int n = 0;
        while (n < grid->Model()->rowCount() && grid->visualRect(grid->Model()->index(n, 0)).top() == y0)
            ++n;
        return n;
    };
    for (int width : {560, 754, 1100, 300}) {
        g.resize(width, 431);
        QCoreApplication::processEvents();
        grid->scrollToTop();
        grid->doItemsLayout();
        const int client = grid->width() - 2 * grid->frameWidth();
        const int bar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
        const TThumbLayout rule = ThumbnailLayout(client, bar, 172);
        EXPECT_EQ(grid->gridSize().width(), 172 + rule.gap) << width;
        EXPECT_EQ(columns(), rule.columns) << width;
    }

    // A selection among the first seven opens at the top.
    TFormGalleryCategory near;
    near.TextStyleCategory = 1;
    near.TextStyleElement = 6;
    near.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&near));
    EXPECT_EQ(near.BrowserGallery->verticalScrollBar()->value(), 0);
    EXPECT_EQ(near.BrowserGallery->SelectedRow(), 6);
}

}  // namespace
