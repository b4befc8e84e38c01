// The catalogue window on the main window: opening from the Эффекты menu,
// thumbnails, previews, the one-step undo, OK and Cancel, the close question,
// and macro operation 36 recorded and replayed without the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <array>
#include <vector>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "automation/dispatch/FunctionDispatcher.h"
#include "effects/catalogue/EffectArea.h"
#include "effects/catalogue/MainFormEffectCatalogue.h"
#include "effects/catalogue/TFormEffect.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Runs the real main window on photos written to a temporary folder. The catalogue window is
// modal, so a test hands over its actions beforehand, as a hook or callback that runs while the
// window is up, and checks the picture and the history list once it has closed.
class EffectCatalogueTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        // Some tests leave a hook installed that reports a failure for any window shown. It is
        // dropped before the base class shuts the form down, and doesn't reach the next test.
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }

    // The photo goes through a PNG file and the program's own opening path. The bytes wrap, so
    // with shade 0 red climbs to 255 at x = 85 and restarts at 2. Size and shade are part of the
    // file name, so two photos in one test don't overwrite each other.
    void OpenPhoto(int w, int h, int shade = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 3 + shade), uint8_t(y * 2 + 20), uint8_t((x + y + shade) & 0xFF));
        const QString path = dir.filePath(QStringLiteral("p%1x%2_%3.png").arg(w).arg(h).arg(shade));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    // Refers to the live picture, which later edits change. Tests that need the state before an
    // effect take a copy.
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    int Steps() const { return form->HList->count(); }

    // Opens the catalogue through a menu item; `work` acts on the shown window.
    void OpenThrough(const char* item, const std::function<void(TFormEffect&)>& work)
    {
        // Tells a window that was shown from a menu item that did nothing; in the second case
        // `work` would never run and its checks would pass unnoticed.
        bool shown = false;
        SetModalShowHook([&](QDialog& d) {
            auto* w = qobject_cast<TFormEffect*>(&d);
            ASSERT_NE(w, nullptr);
            shown = true;
            work(*w);
        });
        // The hook does its work inside this call, so the window must be closed by `work` for
        // control to come back here.
        form->Command(QString::fromLatin1(item))->trigger();
        // The hook holds references to `shown` and `work`, which end with this method, so it can't
        // stay installed.
        SetModalShowHook({});
        EXPECT_TRUE(shown);
        EXPECT_FALSE(form->BlockProcess());
    }

    // Acts on the tab that is current, so the category has to be selected first. The mode goes
    // before the preset because a mode change refills the list and moves its selection.
    static void Choose(TFormEffect& w, int mode, int preset)
    {
        w.Modes[size_t(w.MegaTabs->currentIndex())]->setCurrentIndex(mode);
        w.Presets[size_t(w.MegaTabs->currentIndex())]->setCurrentRow(preset);
    }

    // Wraps one parameter line in a macro of a single effect operation and plays it on the open
    // picture, with no window involved. The result and the error text are those of PlayMacros.
    bool Play(const QString& line, QString* error)
    {
        TMacros macros;
        macros.Name = QStringLiteral("Эффекты");
        macros.AddOperation(int(TMacroOperationId::Effect), line, true);
        return form->PlayMacros(macros, error);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(EffectCatalogueTest, BasicOpensOnItsTabWithThumbnailsPreviewsAndCommitsOneStep)
{
    OpenPhoto(90, 60);
    // A copy, taken before the window opens; each expected picture below is computed from it.
    const TBitmap32 original = Picture();
    const int before = Steps();
    OpenThrough("N104", [&](TFormEffect& w) {
        EXPECT_EQ(w.MegaTabs->currentIndex(), ecBasic);
        QComboBox* modes = w.Modes[ecBasic];
        modes->setCurrentIndex(1);  // white balance: 12 thumbnails, the last selected
        QListWidget* list = w.Presets[ecBasic];
        EXPECT_EQ(list->count(), 12);
        EXPECT_EQ(list->currentRow(), 11);
        // Nothing has been previewed yet, so there is nothing to commit and nothing to undo.
        EXPECT_FALSE(w.OkButa->isEnabled());
        EXPECT_FALSE(w.UndoM->isEnabled());

        list->setCurrentRow(4);
        w.OkFilter->click();
        // The expected picture comes from the engine called directly. Row 4 gives the coefficients
        // 1.16, about 1.267 and about 1.433.
        TBitmap32 want = original;
        WhiteBalance_coef(want, 1 + 4 / 25.0, 1.4 - 4 / 30.0, 1.7 - 4 / 15.0);
        EXPECT_EQ(w.Imaga->Bitmap(), want);
        EXPECT_TRUE(w.OkButa->isEnabled());
        // The count is one more than the entries in the chain: 1 for an empty chain, 2 after the
        // first preview.
        EXPECT_EQ(w.efnum(), 2);
        EXPECT_EQ(w.UndoM->text(), QStringLiteral("Отменить применение эффекта"));

        // A second preview without the plus button replaces the entry.
        list->setCurrentRow(0);
        w.OkFilter->click();
        EXPECT_EQ(w.efnum(), 2);
        // The record now holds row 0, so the entry itself was replaced and not only the picture.
        EXPECT_EQ(w.Chain.Entries.back().Record.kind, 0);

        // The one-step undo keeps the step's name whole in both captions.
        w.UndoM->trigger();
        // One undo reaches the untouched photo although two previews were made, because the second
        // had replaced the first.
        EXPECT_EQ(w.Imaga->Bitmap(), original);
        EXPECT_EQ(w.RedoM->text(), QStringLiteral("Повторить применение эффекта"));
        EXPECT_FALSE(w.UndoM->isEnabled());
        EXPECT_EQ(w.efnum(), 1);  // the chain follows the picture
        w.RedoM->trigger();
        EXPECT_EQ(w.efnum(), 2);
        EXPECT_EQ(w.UndoM->text(), QStringLiteral("Отменить применение эффекта"));
        EXPECT_FALSE(w.RedoM->isEnabled());
        w.OkButa->click();
    });
    // Two previews, an undo and a redo inside the window still add a single history step.
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(form->HList->item(Steps() - 1)->text(), CAPTION_SM_EFFECT);
    TBitmap32 want = original;
    // Row 0 gives 1.0, 1.4 and 1.7, applied to the untouched photo. Had the previews stacked, row
    // 4's coefficients would be in the result as well.
    WhiteBalance_coef(want, 1.0, 1.4, 1.7);
    EXPECT_EQ(Picture(), want);
}

// A photo of 5 x 3 gets its thumbnails like any other, and every
// combination previews on it: no preset is missing from the catalogue.
TEST_F(EffectCatalogueTest, ASmallPhotoGetsThumbnailsAndEveryCombinationPreviews)
{
    // The shade of 40 keeps this tiny photo from being almost black: red runs from 40 to 52
    // instead of 0 to 12.
    OpenPhoto(5, 3, 40);
    const TBitmap32 original = Picture();
    const int before = Steps();
    qvtest::ScriptedDialogs dialogs;  // any message fails the test
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N168")); },
                           [&](QWidget& shown) {
                               auto& w = static_cast<TFormEffect&>(shown);
                               ASSERT_EQ(w.MegaTabs->currentIndex(), ecComposite);
                               w.Modes[ecComposite]->setCurrentIndex(2);  // "Комбинации"
                               QListWidget* list = w.Presets[ecComposite];
                               ASSERT_EQ(list->count(), 12);
                               for (int row = 0; row < list->count(); ++row) {
                                   // The click below uses viewport coordinates, so a row outside
                                   // the visible part has to be scrolled in first.
                                   list->scrollToItem(list->item(row));
                                   qvtest::Click(list->viewport(), list->visualItemRect(list->item(row)).center());
                                   ASSERT_EQ(list->currentRow(), row);
                                   qvtest::Click(w.OkFilter);
                                   EXPECT_FALSE(w.Imaga->Bitmap().Empty()) << row;
                                   // The plus button is not pressed, so each row is previewed on
                                   // the photo itself and compared with it, not with the row
                                   // before.
                                   EXPECT_FALSE(w.Imaga->Bitmap() == original) << row;
                               }
                               EXPECT_TRUE(w.OkButa->isEnabled());
                               qvtest::Click(w.OkButa);
                           });
    EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
    // Twelve previews and one OK make one step, that of the last combination.
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_FALSE(Picture() == original);
}

// Every caption of the montage page shows whole in the window as it opens
// on a small screen (the overlay's two-line hint was cut at the right edge).
TEST_F(EffectCatalogueTest, MontagePageCaptionsShowWhole)
{
    OpenPhoto(40, 30);
    OpenThrough("N105", [](TFormEffect& w) {
        w.ShowMontagePage();
        // Lets the layouts settle after the page switch; sizes read earlier could be those from
        // before the page was laid out.
        QCoreApplication::processEvents();
        for (QLabel* label : w.MontagePage->findChildren<QLabel*>()) {
            // Hidden labels may not have been laid out, and empty ones have nothing to cut off.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // A wrapped caption is cut off at the bottom, so its height is compared with what its
            // present width needs. A single-line caption is cut off at the side, so its width is
            // compared with its size hint.
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    });
}

// Covers two ways out that drop a preview: the cancel button and the menu's close without saving.
// Both are used after a preview, when there is something to lose.
TEST_F(EffectCatalogueTest, CancelAndCloseWithoutSavingLeaveThePhotoAndHistory)
{
    OpenPhoto(40, 30);
    const TBitmap32 original = Picture();
    const int before = Steps();
    OpenThrough("N105", [](TFormEffect& w) {
        EXPECT_EQ(w.MegaTabs->currentIndex(), ecColour);
        w.OkFilter->click();
        w.NosButa->click();
    });
    // Compared before the second window opens, so a change can be blamed on the right way out.
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(Steps(), before);
    OpenThrough("N105", [](TFormEffect& w) {
        w.OkFilter->click();
        w.CloseNoSaveM->trigger();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(Steps(), before);
}

TEST_F(EffectCatalogueTest, CloseQuestionAndSaveWithoutClosing)
{
    OpenPhoto(40, 30);
    const int before = Steps();
    qvtest::ScriptedDialogs answers;
    // Answers are used up in order: the first close gets Cancel, the second Yes. Nothing is queued
    // for the second window, which must not ask.
    answers.Message(mrCancel).Message(mrYes);
    OpenThrough("N105", [&](TFormEffect& w) {
        w.OkFilter->click();
        // A copy, since the window's picture has to be compared with it after the refused close.
        const TBitmap32 preview = w.Imaga->Bitmap();
        w.close();  // Cancel: the window stays with its picture and undo
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.Imaga->Bitmap(), preview);
        EXPECT_TRUE(w.UndoM->isEnabled());
        w.close();  // Yes: written back and committed
        EXPECT_FALSE(w.isVisible());
    });
    // The refused close added nothing; only the accepted one made a step.
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(answers.Seen().size(), 2u);
    EXPECT_EQ(answers.Seen()[0].text, QStringLiteral("Применить данный эффект?"));

    // "Сохранить эффект и выйти" commits once; the close afterwards asks nothing.
    OpenThrough("N105", [&](TFormEffect& w) {
        w.OkFilter->click();
        // Commits while the window stays open. With the preview already saved, the close that
        // follows has nothing to ask about.
        w.SaveStayM->trigger();
        EXPECT_TRUE(w.isVisible());
        w.close();
        EXPECT_FALSE(w.isVisible());
    });
    // One step from each window. The question count stays at 2, both from the first window.
    EXPECT_EQ(Steps(), before + 2);
    EXPECT_EQ(answers.Seen().size(), 2u);
}

TEST_F(EffectCatalogueTest, MenuItemsAndFunctionIdsAreServed)
{
    // Captions are compared exactly, including the space at the end of the last one.
    const std::pair<const char*, const char*> items[] = {
        {"N105", "Цветовые"},   {"N100", "Световые"},  {"N104", "Базовые"},   {"N101", "Геометрические"},
        {"N102", "Стилизация"}, {"N103", "Природные"}, {"N168", "Составные"}, {"N107", "Каталог эффектов "}};
    for (const auto& [name, caption] : items) {
        QAction* a = form->Command(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(), QString::fromUtf8(caption)) << name;
    }
    // Only the registration of these ids is checked here. An actual call through an id is made in
    // the search test with 4143.
    for (int id : {4000, 4111, 4115, 4121, 4131, 4141, 4151, 4161, 4171})
        EXPECT_TRUE(IsFunctionRegistered(form.get(), id)) << id;
}

TEST_F(EffectCatalogueTest, SearchHitOpensOnTheModeOnce)
{
    OpenPhoto(40, 30);
    // The function search's hit on "Эффект волны" (geometric mode 2).
    bool shown = false;
    // Installed by hand because the window is opened by a function call and not by a menu item,
    // which is what OpenThrough expects.
    SetModalShowHook([&](QDialog& d) {
        auto& w = *qobject_cast<TFormEffect*>(&d);
        shown = true;
        EXPECT_EQ(w.MegaTabs->currentIndex(), ecGeometric);
        EXPECT_EQ(w.Modes[ecGeometric]->currentIndex(), 2);
        // The start index is already back to -1 while the window is up: it is used up on opening
        // and can't steer a later one.
        EXPECT_EQ(w.StartIdxForSearch, -1);
        EXPECT_EQ(w.Presets[ecGeometric]->count(), 16);
        // Moves away from the mode the search asked for, so the second opening can tell a kept
        // selection (1) from a search hit applied again (2).
        w.Modes[ecGeometric]->setCurrentIndex(1);
        w.NosButa->click();
    });
    EXPECT_TRUE(CallFunction(form.get(), 4143, ftSimple));
    EXPECT_TRUE(shown);
    EXPECT_EQ(EffectStartIdxForSearch(), -1);
    // The plain menu item keeps whatever mode is selected.
    OpenThrough("N101", [](TFormEffect& w) {
        // The selection outlives a window left without saving, and the earlier hit on mode 2
        // doesn't come back.
        EXPECT_EQ(w.Modes[ecGeometric]->currentIndex(), 1);
        w.NosButa->click();
    });
}

// One preset of each family of effects, taken as a user takes it: the
// category's menu item, the mode in its list, a click on the thumbnail, the
// preview button and OK. The photo on screen then holds the colours worked
// out by hand from the effect's formula (the same numbers as the table tests
// of the presets, for opaque pixels).
TEST_F(EffectCatalogueTest, APresetOfEachFamilyTakenByHandGivesItsFormulasColours)
{
    // One colour for each x, the same in both rows, so an expected pixel depends on x alone for
    // effects that work on colour.
    const std::vector<uint32_t> row = {0x000000, 0xFFFFFF, 0xC86432, 0x1EA0DC, 0x808080, 0xFA0A78};
    const uint32_t quarter[4] = {0xC82828, 0x28C828, 0x2828C8, 0x808080};
    // One table row: where to click, which photo to draw and which pixels to expect. The last two
    // numbers of a pixel depend on the photo: a colour and an unused 0, or a source position for
    // the ramp.
    struct Case {
        const char* item;
        int category, mode, preset;
        int photo;  // 0 the row of colours (6 x 2), 1 four quarters (8 x 8), 2 a ramp (40 x 40)
        // Expected pixels: (x, y, colour), or for the ramp (x, y, x', y') of the pixel it shows.
        std::vector<std::array<int, 4>> pixels;
    };
    // The flip can be read off the table: (0, 0) expects 0x2828C8, which the source has in its
    // lower left quarter, and (7, 7) expects 0x28C828 from the upper right.
    const Case cases[] = {
        {"N105", ecColour, 4, 1, 0,  // solarisation 30
         {{0, 0, 0x000000}, {1, 0, 0xF0F0F0}, {2, 1, 0xD25A3C}, {3, 0, 0x1E96D2}, {4, 1, 0x787878}, {5, 0, 0xF00078}}},
        {"N104", ecBasic, 0, 7, 0,  // brightness 180, contrast -40
         {{0, 0, 0x202020}, {1, 1, 0xEFEFEF}, {2, 0, 0xEFEF90}, {3, 0, 0x63EFEF}, {4, 0, 0xEFEFEF}, {5, 1, 0xEF36EF}}},
        {"N103", ecNature, 3, 9, 0,  // night, saturation 120
         {{0, 0, 0x000000}, {1, 0, 0x6565BD}, {2, 0, 0x610000}, {3, 1, 0x0004E0}, {4, 0, 0x000026}, {5, 0, 0xBF0000}}},
        {"N102", ecStylize, 1, 8, 0,  // engraving at 110
         {{0, 0, 0x000000}, {1, 0, 0xFFFFFF}, {2, 0, 0xFFFFFF}, {3, 0, 0xFFFFFF}, {4, 1, 0xFFFFFF}, {5, 1, 0x000000}}},
        {"N104", ecBasic, 2, 3, 1,  // flipped top to bottom: the bottom quarters on top
         {{0, 0, 0x2828C8}, {7, 0, 0x808080}, {0, 7, 0xC82828}, {7, 7, 0x28C828}}},
        {"N168", ecComposite, 2, 4, 1,  // tinted quarters 80, 120, 180, 250
         {{0, 0, 0x608517}, {2, 0, 0xADDF49}, {0, 2, 0x415A10}, {3, 3, 0x9ED927},
          {4, 0, 0x38DC38}, {7, 3, 0xCDF6CD}, {1, 4, 0x69E5E5}, {1, 6, 0x23C3C3},
          {4, 4, 0xFFFFFF}, {5, 7, 0xE0DBF9}, {7, 7, 0xFFFFFF}}},
        {"N101", ecGeometric, 2, 5, 2,  // the wave: amplitude 2, wavelength 4
         {{1, 0, 1, 2}, {1, 1, 3, 3}, {3, 3, 1, 1}, {2, 5, 4, 5}}},
    };
    for (const Case& c : cases) {
        // Adds the menu item, mode and preset to each failure message, since all the cases share
        // the same checks.
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.mode) + "/" + std::to_string(c.preset));
        const int w = c.photo == 0 ? 6 : c.photo == 1 ? 8 : 40, h = c.photo == 0 ? 2 : c.photo == 1 ? 8 : 40;
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The quarter index is row * 2 + column, so (7, 0) takes entry 1 and (0, 7) entry
                // 2. On the ramp x * 6 and y * 6 reach at most 234, so nothing wraps and each
                // pixel has a colour of its own, which shows where a moved pixel came from.
                const uint32_t v = c.photo == 0   ? row[size_t(x)]
                                   : c.photo == 1 ? quarter[(y / 4) * 2 + x / 4]
                                                  : uint32_t((x * 6) << 16 | (y * 6) << 8 | 77);
                bmp.SetPixel(x, y, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
            }
        const QString path = dir.filePath(QStringLiteral("family%1.png").arg(c.photo));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        // Opening the photo anew for each case keeps the effect of the previous case out of this
        // one.
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        const TBitmap32 original = Picture();
        // Read after the photo is opened, so the opening itself isn't counted as a step of the
        // effect.
        const int before = Steps();
        qvtest::ScriptedDialogs dialogs;
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item)); },
                               [&](QWidget& shown) {
                                   auto& win = static_cast<TFormEffect&>(shown);
                                   ASSERT_EQ(win.MegaTabs->currentIndex(), c.category);
                                   qvtest::ChooseItem(win.Modes[size_t(c.category)], c.mode);
                                   QListWidget* list = win.Presets[size_t(c.category)];
                                   qvtest::ClickRow(list, c.preset);
                                   ASSERT_EQ(list->currentRow(), c.preset);
                                   qvtest::Click(win.OkFilter);
                                   ASSERT_TRUE(win.OkButa->isEnabled());
                                   qvtest::Click(win.OkButa);
                               });
        EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
        EXPECT_EQ(Steps(), before + 1);
        const TBitmap32& p = Picture();
        ASSERT_EQ(p.Width(), w);
        ASSERT_EQ(p.Height(), h);
        for (const auto& e : c.pixels) {
            // For the ramp the colour is looked up in the photo from before the effect: {1, 0, 1,
            // 2} wants pixel (1, 0) to show the old (1, 2), which is (6, 12, 77). The other photos
            // carry the colour in the table, made opaque here.
            const TColor32 want = c.photo == 2 ? original.Pixel(e[2], e[3]) : TColor32(0xFF000000u | uint32_t(e[2]));
            EXPECT_EQ(p.Pixel(e[0], e[1]), want) << std::hex << "(" << e[0] << ", " << e[1] << ")";
        }
    }
}

// An overlay preset taken by hand: "Световые", the night glows, the third
// thumbnail, preview and OK, on a photo the size of the program's overlay
// (1600 x 1200: no resampling). Every channel moves by round((overlay red -
// 180) * 0.8) at the window's start values; the overlay's red at each point
// is in the table and checked against the picture the program reads.
TEST_F(EffectCatalogueTest, AnOverlayPresetTakenByHandDarkensByTheOverlay)
{
    // Red runs from 0 to 255 across the width and green down the height, rounded down: x = 1500
    // gives 1500 * 255 / 1599 = 239.
    const int w = 1600, h = 1200;
    TIEBitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), 100);
    const QString path = dir.filePath(QStringLiteral("night.png"));
    ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    struct Point {
        int x, y, overlayRed;
        uint32_t out;
    };
    // Results stop at 0. At (100, 100) the overlay's 125 gives (125 - 180) * 0.8 = -44, so 15 and
    // 21 become 0 and blue becomes 56, or 0x38. At (1500, 1100) it is -98, which leaves 141, 135
    // and 2.
    const Point points[] = {
        {100, 100, 125, 0x000038},    // (15, 21, 100) - 44
        {1500, 1100, 57, 0x8D8702},   // (239, 233, 100) - 98
        {400, 900, 179, 0x3EBE63},    // (63, 191, 100) - 1
        {1200, 300, 108, 0x85052A},   // (191, 63, 100) - 58 (57.6)
        {50, 1150, 118, 0x00C232},    // (7, 244, 100) - 50 (49.6)
        {790, 200, 149, 0x64114B},    // (125, 42, 100) - 25 (24.8)
    };
    TBitmap32 overlay;
    // The folder the program has set comes first; it is detected only when none is set.
    const QString programDir = ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir;
    // Index 2 is the third overlay of the night set, the same one as row 2 of the list clicked
    // below.
    ASSERT_TRUE(LoadImageFile32(OverlayPath(programDir, TOverlaySet::Night, 2, false), overlay, nullptr, nullptr,
                                TImageLoadOptions{}));
    ASSERT_EQ(overlay.Width(), w);
    // Runs before the effect, so a different overlay picture is reported as such and not as wrong
    // arithmetic in the effect.
    for (const Point& p : points)
        ASSERT_EQ(int(RedComponent(overlay.Pixel(p.x, p.y))), p.overlayRed) << p.x << ", " << p.y;
    const int before = Steps();
    qvtest::ScriptedDialogs dialogs;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N100")); },
                           [&](QWidget& shown) {
                               auto& win = static_cast<TFormEffect&>(shown);
                               ASSERT_EQ(win.MegaTabs->currentIndex(), ecLight);
                               qvtest::ChooseItem(win.Modes[ecLight], 0);
                               qvtest::ClickRow(win.Presets[ecLight], 2);
                               qvtest::Click(win.OkFilter);
                               ASSERT_TRUE(win.OkButa->isEnabled());
                               qvtest::Click(win.OkButa);
                           });
    EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
    EXPECT_EQ(Steps(), before + 1);
    for (const Point& p : points)
        EXPECT_EQ(Picture().Pixel(p.x, p.y), TColor32(0xFF000000u | p.out)) << std::hex << p.x << ", " << p.y;
}

TEST_F(EffectCatalogueTest, RecordedColourPreviewWritesTheExampleAndReplays)
{
    OpenPhoto(48, 36);
    const TBitmap32 original = Picture();
    // Recording starts before the window opens and ends after OK, so the committed step falls
    // inside it.
    form->StartMacroRecording();
    OpenThrough("N105", [](TFormEffect& w) {
        Choose(w, 1, 5);
        w.OkFilter->click();
        w.OkButa->click();
    });
    std::unique_ptr<TMacros> recorded = form->StopMacroRecording();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->OperationsCount(), 1);
    EXPECT_EQ(recorded->Operation(0)->ID, int(TMacroOperationId::Effect));
    // The entry, then the seed of the chain's random choices.
    const QStringList pieces = recorded->Operation(0)->ParamPieces();
    ASSERT_EQ(pieces.size(), 12);
    // The first piece is one more than the number of entries. Category, mode and preset follow,
    // here 0, 1 and 5, matching the choice made in the window.
    EXPECT_EQ(pieces.mid(0, 11), (QStringList{"2", "0", "1", "5", "0", "False", "0", "0", "0", "0", "0"}));
    const TBitmap32 byHand = Picture();

    // The first history row brings back the photo as opened. Without it the replay would put the
    // effect on top of its own result.
    qvtest::ClickRow(form->HList, 0);
    ASSERT_EQ(Picture(), original);
    // From here a replay that opens the catalogue window is reported as a failure.
    SetModalShowHook([](QDialog&) { ADD_FAILURE() << "the window was shown during a replay"; });
    QString error;
    ASSERT_TRUE(Play(recorded->Operation(0)->Parametrs, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), byHand);
    EXPECT_FALSE(form->BlockProcess());
}

// The second entry works on the result of the first, with transparency on one and an area on the
// other. The chain is replayed on a photo of another size and shade, so the step must hold the
// settings and not the finished pixels.
TEST_F(EffectCatalogueTest, TwoEntryChainReplaysOnAnotherPhoto)
{
    OpenPhoto(120, 80);
    form->StartMacroRecording();
    OpenThrough("N104", [](TFormEffect& w) {
        // Entry 1: hue preset 3 at transparency 128.
        w.SelectCategory(ecColour);
        w.StartPreviewOne();
        Choose(w, 0, 3);
        // Switches transparency on for the first entry; the same click before the second entry
        // switches it off again.
        w.OpasCheck->click();
        w.OpasBar->setValue(128);
        w.OkFilter->click();
        // Closes the first entry, so the next preview adds a second one where it would otherwise
        // replace the first.
        w.sSpeedButton4->click();
        // Entry 2: white balance preset 4 on the outlined borders.
        w.OpasCheck->click();
        w.SelectCategory(ecBasic);
        w.StartPreviewOne();
        Choose(w, 1, 4);
        w.AreaBox->setCurrentIndex(eaOutlinedBorders);
        // With an area chosen, the transparency box can't be used.
        EXPECT_FALSE(w.OpasCheck->isEnabled());
        w.OkFilter->click();
        EXPECT_EQ(w.efnum(), 3);
        w.OkButa->click();
        w.AreaBox->setCurrentIndex(0);
    });
    std::unique_ptr<TMacros> recorded = form->StopMacroRecording();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->OperationsCount(), 1);
    const QString line = recorded->Operation(0)->Parametrs;
    // Two entries are stored as 3, the same count the window reported.
    EXPECT_EQ(recorded->Operation(0)->ParamPieces().value(0), QStringLiteral("3"));

    OpenPhoto(160, 100, 40);
    const TBitmap32 other = Picture();
    TBitmap32 hand = other;
    // Preset 3 means a shift of 3 * 30 - 195 = -105.
    AdjustTint(hand, 3 * 30 - 195);
    // The tint is blended with the photo it was applied to, before the second entry runs. Blending
    // at the end would thin out the white balance too.
    ApplyEffectTransparency(hand, other, 128);
    // The picture after the first entry is kept because the area step needs what the second entry
    // started from. Passing the untouched photo would lose the tint wherever the area brings the
    // old pixels back.
    const TBitmap32 kept = hand;
    WhiteBalance_coef(hand, 1 + 4 / 25.0, 1.4 - 4 / 30.0, 1.7 - 4 / 15.0);
    ASSERT_TRUE(ApplyEffectArea(hand, kept, eaOutlinedBorders, QString()));

    SetModalShowHook([](QDialog&) { ADD_FAILURE() << "the window was shown during a replay"; });
    QString error;
    ASSERT_TRUE(Play(line, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), hand);
}

// Noise, cubism and the old photo's grain draw random numbers: the step
// keeps the seed they drew from, so the replay gives the pixels the window
// gave. A step stored without a seed replays the same way every time.
TEST_F(EffectCatalogueTest, RandomEffectsReplayWhatTheWindowDrew)
{
    OpenPhoto(90, 70);
    const TBitmap32 original = Picture();
    form->StartMacroRecording();
    OpenThrough("N104", [](TFormEffect& w) {
        // Category and mode of three effects that draw random numbers, chained so that one stored
        // seed has to serve them all.
        const std::pair<int, int> random[] = {{ecBasic, 4}, {ecComposite, 1}, {ecStylize, 0}};
        for (const auto& [category, mode] : random) {
            w.SelectCategory(category);
            w.StartPreviewOne();
            Choose(w, mode, 5);
            qvtest::ClickWhenShown(w.OkFilter);
            // Also pressed after the last preview, where no further entry follows, so the count
            // stays at 4 for three entries.
            w.sSpeedButton4->click();
        }
        EXPECT_EQ(w.efnum(), 4);
        w.OkButa->click();
    });
    std::unique_ptr<TMacros> recorded = form->StopMacroRecording();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->OperationsCount(), 1);
    const TBitmap32 byHand = Picture();
    // Without this, a chain that did nothing would pass the replay comparison below.
    ASSERT_FALSE(byHand == original);
    const QStringList pieces = recorded->Operation(0)->ParamPieces();
    // Only whether the last piece reads as an unsigned number is checked. Its value differs from
    // run to run and is not used.
    bool seeded = false;
    pieces.last().toUInt(&seeded);
    EXPECT_TRUE(seeded) << pieces.last().toStdString();

    SetModalShowHook([](QDialog&) { ADD_FAILURE() << "the window was shown during a replay"; });
    QString error;
    // Two rounds, each from the untouched photo, show that a replay doesn't use up the seed or
    // leave anything behind that changes the next one.
    for (int run = 0; run < 2; ++run) {
        qvtest::ClickRow(form->HList, 0);
        ASSERT_EQ(Picture(), original);
        ASSERT_TRUE(Play(recorded->Operation(0)->Parametrs, &error)) << error.toStdString();
        EXPECT_EQ(Picture(), byHand) << run;
    }

    // Without its seed (as older copies of the program stored it).
    const QString unseeded = JoinMacroPieces(pieces.mid(0, pieces.size() - 1));
    // Back to the photo as opened before each of the two plays, so both start from the same
    // pixels.
    qvtest::ClickRow(form->HList, 0);
    ASSERT_TRUE(Play(unseeded, &error)) << error.toStdString();
    const TBitmap32 first = Picture();
    // The chain must still take effect without a seed; two untouched pictures would be equal as
    // well.
    EXPECT_FALSE(first == original);
    qvtest::ClickRow(form->HList, 0);
    ASSERT_TRUE(Play(unseeded, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), first);
}

TEST_F(EffectCatalogueTest, StepOfNoKnownCategoryLeavesThePictureAsItWas)
{
    OpenPhoto(40, 30);
    const TBitmap32 original = Picture();
    QString error;
    // Category 9 is not in the catalogue: the step applies no effect and the
    // macro goes on.
    EXPECT_TRUE(Play(QStringLiteral("2/|\\9/|\\0/|\\0/|\\0/|\\False/|\\0/|\\0/|\\0/|\\0/|\\0/|\\"), &error))
        << error.toStdString();
    // The leading 2 announces one entry, and its category 9 matches none. The play still reports
    // success, so an unknown category is passed over and isn't an error.
    EXPECT_EQ(Picture(), original);
    // An empty chain commits the picture unchanged.
    ASSERT_TRUE(Play(QStringLiteral("1/|\\"), &error)) << error.toStdString();
    // A count of 1 means no entries, the same counting as efnum in the window.
    EXPECT_EQ(Picture(), original);
}

TEST_F(EffectCatalogueTest, PlusButtonStopsAtFiftyEntries)
{
    OpenPhoto(24, 16);
    OpenThrough("N105", [](TFormEffect& w) {
        for (int i = 0; i < kMaxEffectChain; ++i) {
            // The button has to be usable before each entry up to the limit; it goes off only
            // after the last one is closed.
            ASSERT_TRUE(w.sSpeedButton4->isEnabled()) << i;
            w.OkFilter->click();
            w.sSpeedButton4->click();
        }
        // The limit counts entries, so the window's number ends one above it.
        EXPECT_EQ(w.efnum(), kMaxEffectChain + 1);
        EXPECT_FALSE(w.sSpeedButton4->isEnabled());
        w.OkFilter->click();  // replaces the last entry
        EXPECT_EQ(w.efnum(), kMaxEffectChain + 1);
        w.NosButa->click();
    });
}

TEST_F(EffectCatalogueTest, MontageOverlayFromFileWithItsUndoCaptions)
{
    OpenPhoto(60, 40);
    const TBitmap32 original = Picture();
    // Half the photo's size in both directions, so the overlay doesn't match the photo pixel for
    // pixel. Green rises from 150 to 179 to give it some structure.
    TIEBitmap paper(30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            paper.SetPixel(x, y, 200, uint8_t(150 + x), 90);
    const QString paperFile = dir.filePath(QStringLiteral("paper.png"));
    ASSERT_TRUE(SaveImageFile(paperFile, paper, TImageIOParams{}, nullptr));
    OpenThrough("N105", [&](TFormEffect& w) {
        w.ShowMontagePage();
        // Selects the file as the overlay's source; the path set next names the paper.
        w.MixFile->setChecked(true);
        w.MixEdit->setText(paperFile);
        w.MixMethod->setCurrentIndex(2);
        // The button is looked up by its object name, so renaming it in the window would leave a
        // null pointer here.
        QPushButton* overlayOk = w.findChild<QPushButton*>(QStringLiteral("sButton6"));
        qvtest::ClickWhenShown(overlayOk);
        const TBitmap32 mixed = w.Imaga->Bitmap();
        EXPECT_NE(mixed, original);
        // A second overlay starts again from the base, not from the first one.
        qvtest::ClickWhenShown(overlayOk);
        EXPECT_EQ(w.Imaga->Bitmap(), mixed);
        EXPECT_EQ(w.UndoM->text(), QStringLiteral("Отменить монтаж фотографии"));
        // A single undo after two overlays reaches the photo as it was, so the second overlay took
        // the place of the first in the undo as well.
        w.UndoM->trigger();
        EXPECT_EQ(w.Imaga->Bitmap(), original);
        EXPECT_EQ(w.RedoM->text(), QStringLiteral("Повторить монтаж фотографии"));
        w.RedoM->trigger();
        EXPECT_EQ(w.Imaga->Bitmap(), mixed);
        EXPECT_EQ(w.UndoM->text(), QStringLiteral("Отменить монтаж фотографии"));
        w.NosButa->click();
    });
    // The window was left by its cancel button, so the overlay seen inside never reaches the main
    // picture.
    EXPECT_EQ(Picture(), original);
}

// QV_EFFECTS_SHOT=<file.png> test_effects_catalogue --gtest_filter=*WindowShot* writes
// the window as the opener shows it, for review.
TEST_F(EffectCatalogueTest, WindowShot)
{
    const QByteArray file = qgetenv("QV_EFFECTS_SHOT");
    // Ends the test here as skipped, so an ordinary run writes no picture.
    if (file.isEmpty())
        GTEST_SKIP() << "set QV_EFFECTS_SHOT to write the picture";
    OpenPhoto(600, 400);
    OpenThrough("N104", [&](TFormEffect& w) {
        w.Presets[ecBasic]->setCurrentRow(3);
        w.OkFilter->click();
        // Lets pending layout and paint work finish, so the grabbed picture shows the preview.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(file)));
        w.NosButa->click();
    });
}
