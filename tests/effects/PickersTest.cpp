// The effect pickers: the category picker's buttons and what they show, the
// montage page reached through "Монтаж" and its ready-picture chooser, the
// texture catalogue keeping the window's previews, empty folders, and the
// two value holders of the calendar templates.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "effects/catalogue/TFormEffect.h"
#include "effects/filters/PictureMix.h"
#include "effects/pickers/PickerFiles.h"
#include "effects/pickers/TBrowseEffect.h"
#include "effects/pickers/THolderForms.h"
#include "effects/pickers/TSelectMix.h"
#include "effects/pickers/TTexturesCat.h"
#include "effects/stylize/StylizeCatalogue.h"
#include "effects/stylize/TStylizePanels.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// Every test opens a drawn picture in the main form and clicks a menu item that shows the
// catalogue as a modal dialog. A process-wide hook drives the dialogs in place of a user. The
// calls nest: the catalogue's callback runs inside the menu click, and when it opens a picker the
// same hook is entered again, so assertions after that line already see the picker's outcome.
class PickersTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        // The hook may hold references to locals of OpenCatalogue, so it is dropped before the
        // base class takes the form down.
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }

    // Writes a gradient PNG and opens it through the form. Channel values wrap at 256, for
    // instance x = 89 gives 267, stored as 11. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    void OpenPhoto(int w, int h)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 3), uint8_t(y * 4), uint8_t((x + y) * 2));
        const QString path = dir.filePath(QStringLiteral("k%1x%2.png").arg(w).arg(h));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // Opens the catalogue on a tab; `work` acts on it, `picker` on each picker shown from it.
    void OpenCatalogue(const char* item, const std::function<void(TFormEffect&)>& work,
                       const std::function<void(QDialog&)>& picker)
    {
        // Captures by reference, so both callbacks must finish before this function returns. The
        // catalogue is recognised by its type and every other dialog goes to `picker`, including
        // those opened while `work` is still running.
        SetModalShowHook([&](QDialog& d) {
            if (auto* w = qobject_cast<TFormEffect*>(&d))
                work(*w);
            else
                picker(d);
        });
        qvtest::ClickMenuItem(*form, QString::fromLatin1(item));
        SetModalShowHook({});
    }

    // The button of that caption on the page.
    static QPushButton* ButtonOn(QWidget* page, const QString& caption)
    {
        // Matches the caption exactly and takes the first hit. With no match the failure is
        // recorded, but the caller still receives null and continues.
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == caption)
                return b;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }

    // Holds the pictures written by OpenPhoto; the folder is deleted with the fixture, after
    // TearDown.
    QTemporaryDir dir;
};

// A flat 12 by 10 picture whose colour depends on the seed: 3 gives red 120, green 100, blue 170.
// Seeds above 20 would make blue negative, which is no valid QColor.
QImage Tile(int seed)
{
    QImage img(12, 10, QImage::Format_RGB32);
    img.fill(QColor((seed * 40) & 0xFF, 100, 200 - seed * 10));
    return img;
}

}  // namespace

TEST(EffectPickers, ButtonsChooseTheirTabs)
{
    // Indexed by button number counted from 1, so entry 0 is only a filler that the loop skips.
    const int tabs[9] = {TBrowseEffect::kNone, 1, 0, 3, 2, 4, 5, 6, TBrowseEffect::kMontage};
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(TBrowseEffect::ChoiceOfButton(k), tabs[k]) << k;
    TBrowseEffect picker(nullptr);
    EXPECT_EQ(picker.Buttons[0]->text(), QStringLiteral("Cветовые"));
    EXPECT_EQ(picker.Buttons[7]->text(), QStringLiteral("Монтаж"));
    EXPECT_FALSE(picker.Buttons[2]->icon().isNull());  // the generated pictures
    // The Buttons array counts from 0, so Buttons[2] is button 3, whose table entry is tab 3.
    picker.Buttons[2]->click();
    EXPECT_EQ(picker.Choice, 3);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // The same picker is used again, and Choice still holds 3 from the press above.
    picker.Reset();
    picker.CloseButton->click();
    EXPECT_EQ(picker.Choice, TBrowseEffect::kNone);
}

// Folder listings in natural order; empty and missing folders give empty
// lists and a disabled OK, never a message.
TEST(EffectPickers, ListsFollowNaturalOrderAndEmptyFoldersDisableOk)
{
    QTemporaryDir root;
    const QString t = root.path() + QStringLiteral("/Textures/");
    ASSERT_TRUE(QDir().mkpath(t));
    // The names separate natural order from plain text order, which would put 10.jpg before 2.jpg.
    // 1.jpg and 01.png have equal numbers, and the expected list fixes which of them comes first.
    for (const char* name : {"10.jpg", "2.jpg", "1.jpg", "01.png"})
        Tile(3).save(t + QLatin1String(name));
    // The temporary QFile creates an empty file and closes it at the end of the statement. It must
    // not be listed: five files, four names.
    QFile(t + QStringLiteral("notes.txt")).open(QIODevice::WriteOnly);
    QStringList names;
    for (const QString& f : ProgramTextureFiles(root.path()))
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, (QStringList{"1.jpg", "01.png", "2.jpg", "10.jpg"}));
    // Indexes count from 0, so 3 is the last of four files and 4 is one past the end, which gives
    // an empty path rather than an error.
    EXPECT_EQ(QFileInfo(ProgramTextureFile(3, root.path())).fileName(), QStringLiteral("10.jpg"));
    EXPECT_TRUE(ProgramTextureFile(4, root.path()).isEmpty());

    // This chooser is given the folder that contains Textures, while TSelectMix and TMaska below
    // are given the picture folder itself.
    TTexturesCat textures(nullptr, root.path());
    EXPECT_EQ(textures.MV1->Model()->rowCount(), 4);
    EXPECT_EQ(textures.SelectedIndex(), 0);
    EXPECT_TRUE(textures.OkButton->isEnabled());

    const QString empty = root.path() + QStringLiteral("/empty/");
    ASSERT_TRUE(QDir().mkpath(empty));
    TTexturesCat none(nullptr, empty);
    EXPECT_EQ(none.MV1->Model()->rowCount(), 0);
    EXPECT_EQ(none.SelectedIndex(), -1);
    EXPECT_FALSE(none.OkButton->isEnabled());
    TSelectMix mix(nullptr, root.path() + QStringLiteral("/missing/"));
    EXPECT_EQ(mix.MV1->Model()->rowCount(), 0);
    EXPECT_FALSE(mix.OkButton->isEnabled());
    // Fewer than eight pictures: no selection until the user makes one.
    TSelectMix few(nullptr, t);
    EXPECT_EQ(few.SelectedIndex(), -1);
    EXPECT_FALSE(few.OkButton->isEnabled());
    few.MV1->SelectRow(1);
    EXPECT_TRUE(few.OkButton->isEnabled());

    TFrama frama(nullptr, empty);
    // Until a file is chosen the label shows its own name as a placeholder.
    EXPECT_EQ(frama.PhotoFrame->text(), QStringLiteral("PhotoFrame"));
    EXPECT_EQ(frama.Dal->minimum(), 2);
    EXPECT_EQ(frama.Dal->maximum(), 35);
    EXPECT_EQ(frama.Dal->value(), 5);
    EXPECT_FALSE(frama.OkButton->isEnabled());
    TMaska maska(nullptr, t);
    EXPECT_EQ(maska.MaskFile->text(), QStringLiteral("MaskFile"));
    EXPECT_EQ(maska.Thumbs->Model()->rowCount(), 4);
    // Row 2 in natural order is 2.jpg. After OK the label carries the full path, so it doubles as
    // the dialog's result.
    maska.Thumbs->SelectRow(2);
    maska.OkButton->click();
    EXPECT_EQ(maska.MaskFile->text(), t + QStringLiteral("2.jpg"));
}

TEST_F(PickersTest, CategoryButtonShowsItsTabWithFreshThumbnailsOfTheShownPicture)
{
    OpenPhoto(80, 60);
    OpenCatalogue(
        "N104",
        [&](TFormEffect& w) {
            // A preview first: the picker works on the picture the window shows.
            w.Modes[ecBasic]->setCurrentIndex(0);
            w.Presets[ecBasic]->setCurrentRow(8);
            qvtest::Click(w.OkFilter);  // "Просмотр"
            // An ASSERT in a lambda leaves only the lambda, so a failure here also skips the
            // cancel click at its end.
            ASSERT_TRUE(w.UndoM->isEnabled()) << "no preview";
            // Taken before the picker opens, to be compared with BaseBmp afterwards: the new tab
            // has to start from the previewed picture, not from the one first opened.
            const TBitmap32 shown = w.Imaga->Bitmap();
            w.PickerM->trigger();  // the hook presses "Цветовые"
            EXPECT_EQ(w.MegaTab->currentWidget(), w.EffectsPage);
            EXPECT_EQ(w.MegaTabs->currentIndex(), ecColour);
            EXPECT_EQ(w.BaseBmp, shown);
            EXPECT_EQ(w.Presets[ecColour]->count(), 14);
            // Nothing was reset: the preview is still undoable.
            EXPECT_TRUE(w.UndoM->isEnabled());
            EXPECT_EQ(w.efnum(), 2);
            qvtest::Click(w.NosButa);  // "Отмена"
        },
        [](QDialog& d) {
            auto* picker = qobject_cast<TBrowseEffect*>(&d);
            ASSERT_NE(picker, nullptr);
            // The second button, which the table in ButtonsChooseTheirTabs maps to tab 0.
            picker->Buttons[1]->click();
        });
}

TEST_F(PickersTest, MontageButtonShowsTheMontagePageWhoseChooserMixesPictureSeven)
{
    OpenPhoto(90, 70);
    const TBitmap32 original = form->ImgView->Bitmap();
    // Counts the dialogs other than the catalogue. Two are expected, the category picker and the
    // picture chooser, so a chooser that never appeared would be noticed.
    int pickers = 0;
    OpenCatalogue(
        "N105",
        [&](TFormEffect& w) {
            w.PickerM->trigger();
            EXPECT_EQ(w.MegaTab->currentWidget(), w.MontagePage);
            // The page's own OK mixes picture 7 before anything is chosen.
            qvtest::Click(ButtonOn(w.MontagePage, QStringLiteral("ОК")));
            // The remaining parameters keep their defaults on both sides, so the comparison also
            // ties the page's initial controls to the defaults of TPictureMixParams.
            TPictureMixParams seven;
            seven.PictureFile = MixPicturePath(qvtest::BuiltProgramDir(), 7);
            TBitmap32 mixed = original;
            ASSERT_TRUE(ApplyPictureMix(mixed, seven));
            EXPECT_EQ(w.Imaga->Bitmap(), mixed);
            EXPECT_TRUE(w.MixChoose->isEnabled());
            qvtest::Click(w.MixChoose);
            EXPECT_EQ(w.MegaTab->currentWidget(), w.MontagePage);
            TPictureMixParams p;
            p.PictureFile = GetUserDataPath(QStringLiteral("Data/Mix/7.jpg"));
            // Starts again from the original, not from the first mix. Equality therefore shows
            // that choosing a picture replaces the earlier mix instead of adding a second one on
            // top.
            TBitmap32 want = original;
            ASSERT_TRUE(ApplyPictureMix(want, p));
            EXPECT_EQ(w.Imaga->Bitmap(), want);
            EXPECT_EQ(w.UndoM->text(), QStringLiteral("Отменить монтаж фотографии"));
            qvtest::Click(w.NosButa);  // "Отмена"
        },
        [&](QDialog& d) {
            ++pickers;
            // Both dialogs arrive at this one callback, so it tells them apart by type. Buttons[7]
            // is button 8, the montage entry.
            if (auto* picker = qobject_cast<TBrowseEffect*>(&d)) {
                picker->Buttons[7]->click();
            } else {
                auto* mix = qobject_cast<TSelectMix*>(&d);
                ASSERT_NE(mix, nullptr);
                EXPECT_EQ(mix->MV1->Model()->rowCount(), 10);
                // The ten files are numbered from 0, so row 7 is 7.jpg, the file the expected mix
                // above is built from.
                EXPECT_EQ(mix->SelectedIndex(), 7);
                mix->OkButton->click();
            }
        });
    EXPECT_EQ(pickers, 2);
}

TEST_F(PickersTest, ChoosingATextureKeepsThePreviewsAndFeedsThePencil)
{
    OpenPhoto(70, 50);
    const TBitmap32 original = form->ImgView->Bitmap();
    OpenCatalogue(
        "N102",
        [&](TFormEffect& w) {
            // The preview is made in one mode and the texture chosen in another, so it has to
            // survive the change of mode as well as the picker.
            w.Modes[ecStylize]->setCurrentIndex(5);
            qvtest::Click(w.OkFilter);
            ASSERT_TRUE(w.UndoM->isEnabled()) << "no preview";
            const TBitmap32 preview = w.Imaga->Bitmap();
            w.Modes[ecStylize]->setCurrentIndex(3);
            w.Stylize->PenDText->click();
            w.Stylize->LoadPText->click();  // the hook picks texture 2
            EXPECT_EQ(w.Stylize->TextureIndex, 2);
            EXPECT_EQ(w.Imaga->Bitmap(), preview);
            EXPECT_TRUE(w.UndoM->isEnabled());
            // Filled by hand with what the panel should now hold, to check that the index turns
            // into the path at the same place in the texture list.
            TStylizePanelValues v;
            v.PenDColor = false;
            v.PenDText = true;
            v.TextureIndex = 2;
            EXPECT_EQ(PencilDrawingOf(v).TextureFile, ProgramTextureFiles()[2]);
            // One undo leads straight back to the opened picture, so choosing the texture added no
            // step of its own.
            qvtest::ClickMenuAction(w.UndoM);
            EXPECT_EQ(w.Imaga->Bitmap(), original);
            qvtest::Click(w.NosButa);  // "Отмена"
        },
        [](QDialog& d) {
            auto* textures = qobject_cast<TTexturesCat*>(&d);
            ASSERT_NE(textures, nullptr);
            EXPECT_GE(textures->MV1->Model()->rowCount(), 10);
            EXPECT_EQ(textures->SelectedIndex(), 0);
            // The picker starts at 0, so moving to 2 makes the index checked in the catalogue
            // differ from the initial one.
            textures->Select(2);
            textures->CancelButton->click();  // Отмена keeps the selection too
        });
}
