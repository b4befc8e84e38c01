// The collage command on the main window: the collage becomes a new
// untitled document with one history point; a damaged photo is named and the
// others are used; nothing changes when the window is cancelled or no photo
// can be read.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cmath>

#include "automation/dispatch/FunctionDispatcher.h"
#include "compositions/collage/CollageOps.h"
#include "compositions/collage/MainFormCollage.h"
#include "compositions/collage/TAddSome.h"
#include "compositions/collage/TSetupCollage.h"
#include "document/history/BmpManager.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "online/tracking/TTrackingAPI.h"
#include "shell/mainform/CommandOrigin.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

#include "CollageTestPhotos.h"

namespace {

using collagetest::Near;
using collagetest::PhotoColor;

// With the draw taken out, the placement can be computed to the pixel, so the tests know where
// each photo must lie.
class TFixedRandom : public TCollageRandom {
public:
    int Random(int) override { return 0; }  // shifts and tilts at their largest
};

// Each test starts from an open, named 200 x 100 green document, so it can tell a replaced
// document from one left alone.
class CollageCommand : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        // The source outlives a test, so what is put in here has to be taken out again in
        // TearDown.
        CollageRandomSource() = std::make_shared<TFixedRandom>();
        TBitmap32 photo(200, 100);
        photo.Clear(Color32(0, 160, 0));
        form->ImgView->Bitmap() = photo;
        // The history restarts once the photo is in place; a later count is compared with this
        // state.
        form->ResetHistory();
        form->CurrentFileName = dir.filePath(QStringLiteral("first.jpg"));
        before = photo;
    }
    void TearDown() override
    {
        // An old hook would go on pressing buttons in the next test's window.
        SetModalShowHook({});
        CollageRandomSource().reset();
        // Leaves the shared window's list empty for the next test; the
        // window is closed by now, so its routine is called.
        if (TAddSome* w = AddSome(form.get()))
            w->Button4Click();
        // The base goes last, because the lines above still need form.
        qvtest::MainFormFixture::TearDown();
    }

    // Opens the window on the listed photos with the settings preset and the
    // sheet given, then presses "Создать коллаж".
    void CreateWith(const QStringList& files, int preset, int sheet, bool gradient)
    {
        TSetupCollage* setup = SetupCollage(form.get());
        setup->show();
        // A failed ASSERT leaves this helper and not the test, which would then run the command
        // without the hook below.
        ASSERT_TRUE(qvtest::WaitShown(setup));
        qvtest::ChooseItem(setup->CollagePreset, preset);
        setup->hide();
        // The hook is merely stored here. It runs when N191Click opens the window, after this
        // method has returned, so the arguments are captured by value.
        SetModalShowHook([files, sheet, gradient](QDialog& d) {
            auto& w = static_cast<TAddSome&>(d);
            EXPECT_TRUE(qvtest::WaitShown(&w));
            // Button4 empties the list of the shared window, so the collage is made from these
            // files alone.
            qvtest::Click(w.Button4);
            w.InsertPhotos(files);
            w.CndForm->setCurrentIndex(sheet);
            w.CoAlbum->setChecked(true);
            if (gradient) {
                w.CompGK->setChecked(true);
                w.Grad3D->setCurrentIndex(10);  // "Горизонтальный"
            } else {
                w.CompSK->setChecked(true);
            }
            w.Button7->click();
            w.CreateIt->click();
        });
    }

    // Each test gets its own folder, removed with the fixture together with the photos in it.
    QTemporaryDir dir;
    TBitmap32 before;
};

TEST_F(CollageCommand, RandomCollageOnA4LandscapeBecomesANewUntitledDocument)
{
    // At 90 x 60 the photos have nearly the proportion of the cells (1035 x 692), so no cropping
    // disturbs the positions checked below.
    const QStringList files = collagetest::WritePhotos(dir, 9, 90, 60);
    CreateWith(files, 4, 0, true);  // "Случайный коллаж", A4
    N191Click(form.get());

    const TBitmap32& pic = form->ImgView->Bitmap();
    ASSERT_EQ(pic.Width(), 3508);
    ASSERT_EQ(pic.Height(), 2480);
    ASSERT_TRUE(form->BmpManager);
    EXPECT_EQ(form->BmpManager->Count(), 1);
    EXPECT_EQ(form->BmpManager->GetCaption(0), QStringLiteral("Исходное изображение"));
    EXPECT_TRUE(form->CurrentFileName.isEmpty());
    EXPECT_TRUE(ImageModified);
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Новый проект"));
    // The photos are painted into the bitmap itself; no layer may stay behind on the view.
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    EXPECT_FALSE(form->Command("N2_UndoM")->isEnabled());

    // A horizontal gradient behind the photos.
    EXPECT_NE(pic.Pixel(2, 1240), pic.Pixel(3505, 1240));
    EXPECT_EQ(AlphaComponent(pic.Pixel(2, 1240)), 255);

    // Every photo sits in its cell of the 3 x 3 grid, shifted diagonally;
    // the first stays upright, the others are tilted.
    TCollageSettings s;
    // The preset fills a fresh settings object, so the grid below has the margins the command
    // should have used.
    ApplyCollagePreset(4, s);
    const TCollageGrid g = CollageGrid(3508, 2480, 9, s);
    ASSERT_EQ(g.n, 3);
    // The margin is round(3508 * 0.0575) = 202, which leaves 3104 for three columns: cw =
    // round(1034.67) = 1035 and the shift is round(258.75) = 259.
    const int shift = int(std::nearbyint(0.25 * g.cw));
    for (int i = 0; i < 9; ++i) {
        const TCollageRect r = CollageCellLocation(g, i, shift);
        // A turn keeps the centre in place, so the middle shows the photo's colour whether it is
        // tilted or not.
        const int cx = int((r.Left + r.Right) / 2), cy = int((r.Top + r.Bottom) / 2);
        EXPECT_TRUE(Near(pic.Pixel(cx, cy), PhotoColor(i))) << i;
        // A point just inside the corner of the upright cell is covered by an upright photo, but
        // falls outside the same photo tilted about its centre.
        const bool cornerShowsPhoto = Near(pic.Pixel(int(r.Left) + 4, int(r.Top) + 4), PhotoColor(i));
        EXPECT_EQ(cornerShowsPhoto, i == 0) << i;
    }
}

TEST_F(CollageCommand, ADamagedPhotoIsNamedAndTheOthersAreUsed)
{
    QStringList files = collagetest::WritePhotos(dir, 3);
    const QString bad = collagetest::WriteDamaged(dir, QStringLiteral("broken.jpg"), "\xFF\xD8\xFF\xE0 broken");
    // The damaged file stands second in the list, so the check of the cells below also proves that
    // no gap is left for it.
    files.insert(1, bad);
    CreateWith(files, 0, kDefaultSheetFormat, false);
    qvtest::ScriptedDialogs dialogs;
    // The answer is queued before the command runs, because the message waits for it while
    // N191Click is still at work.
    dialogs.Message(IDOK);
    N191Click(form.get());
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("broken.jpg")));
    // Nothing pending means that the message really came up and took its answer.
    EXPECT_EQ(dialogs.Pending(), 0u);
    const TBitmap32& pic = form->ImgView->Bitmap();
    ASSERT_EQ(pic.Width(), 1600);
    EXPECT_EQ(form->BmpManager->Count(), 1);
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    // Three photos need the same 2 x 2 grid as four, so asking for four gives the same cells.
    const TCollageGrid g = CollageGrid(1600, 1200, 4, TCollageSettings());
    for (int i = 0; i < 3; ++i) {
        const TCollageRect r = CollageCellLocation(g, i, 0);
        EXPECT_TRUE(Near(pic.Pixel(int(r.Left + r.Right) / 2, int(r.Top + r.Bottom) / 2), PhotoColor(i))) << i;
    }
    // With a margin of 32 and cells of 768 x 568, the fourth cell spans 800..1568 by 600..1168,
    // and this point lies well inside it.
    EXPECT_EQ(pic.Pixel(1400, 1000), clWhite32);  // the fourth cell stays empty
    EXPECT_FALSE(GenWait(form.get())->isVisible());
}

// Through the menu and the window, as a user makes it: ten photos listed, one
// of them unreadable. The nine read fill a 3 x 3 grid (not a 4 x 4 one with
// cells left empty), over the window's first gradient, a diagonal one.
TEST_F(CollageCommand, TheGridIsSizedForThePhotosReadOverTheFirstGradient)
{
    collagetest::WritePhotos(dir, 9);
    // By name this file sorts between p04.png and p05.png, so the colours below run on unbroken
    // only if it is passed over in the middle.
    collagetest::WriteDamaged(dir, QStringLiteral("p04a.png"), "\x89PNG\r\n\x1a\n broken");
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    QString firstGradient;
    // The menu click stays inside the modal window until that closes; the second callback is what
    // works the window meanwhile.
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N191")); },
                           [&](QWidget& shown) {
                               auto& w = static_cast<TAddSome&>(shown);
                               qvtest::Click(w.CompGK, QPoint(8, w.CompGK->height() / 2));  // its circle
                               ASSERT_TRUE(w.CompGK->isChecked());
                               firstGradient = w.Grad3D->currentText();
                               qvtest::Click(w.Button7);  // "Далее >>"
                               w.SetFolder(dir.path());
                               qvtest::Click(w.Button2);  // "Добавить всё"
                               // The damaged file still counts here; it is found out when the
                               // collage is made.
                               ASSERT_EQ(w.Photos().size(), 10);
                               qvtest::Click(w.CreateIt);
                           });
    EXPECT_EQ(firstGradient, QStringLiteral("Диагональный двусторонний"));
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("p04a.png")));
    const TBitmap32& pic = form->ImgView->Bitmap();
    ASSERT_EQ(pic.Width(), 1600);
    ASSERT_EQ(pic.Height(), 1200);
    const TCollageGrid g = CollageGrid(1600, 1200, 9, TCollageSettings());
    ASSERT_EQ(g.n, 3);
    for (int i = 0; i < 9; ++i) {
        const TCollageRect r = CollageCellLocation(g, i, 0);
        EXPECT_TRUE(Near(pic.Pixel(int(r.Left + r.Right) / 2, int(r.Top + r.Bottom) / 2), PhotoColor(i))) << i;
    }
    // The margin shows a gradient, not one flat colour.
    const TColor32 tl = pic.Pixel(2, 2), br = pic.Pixel(1597, 1197), tr = pic.Pixel(1597, 2);
    EXPECT_TRUE(tl != br || tl != tr) << std::hex << tl << " " << tr << " " << br;
}

TEST_F(CollageCommand, CancelOrNoReadablePhotoLeavesTheDocumentAlone)
{
    const int history = form->BmpManager->Count();
    SetModalShowHook([](QDialog& d) { static_cast<TAddSome&>(d).Button6->click(); });
    N191Click(form.get());
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    EXPECT_EQ(form->BmpManager->Count(), history);

    const QString bad = collagetest::WriteDamaged(dir, QStringLiteral("bad.png"), "garbage");
    // This replaces the cancelling hook set above, so the second window is carried through to its
    // end.
    CreateWith({bad}, 0, kDefaultSheetFormat, false);
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    N191Click(form.get());
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("bad.png")));
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    EXPECT_EQ(form->BmpManager->Count(), history);
    // The name survives too, whereas a finished collage empties it.
    EXPECT_EQ(form->CurrentFileName, dir.filePath(QStringLiteral("first.jpg")));
    EXPECT_FALSE(GenWait(form.get())->isVisible());
}

TEST_F(CollageCommand, TheMenuItemAndFunction1030RunTheCommandAndNameTheirPlace)
{
    TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    // Searches the messages from the newest back for the command's event, splits it into its lines
    // and returns what follows the 7 characters of "Value1=". The result is empty if no such event
    // was sent.
    auto lastPlace = [] {
        const QStringList& messages = TrackingAPI().Messages();
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->contains(QStringLiteral("EventName=Создать коллаж")))
                for (const QString& part : it->split(QStringLiteral("\r\n")))
                    if (part.startsWith(QStringLiteral("Value1=")))
                        return part.mid(7);
        return QString();
    };

    QAction* item = form->Command("N191");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), QStringLiteral("Создать коллаж"));
    bool shown = false;
    // The window is cancelled as soon as it opens: opening it is enough for the event, and the
    // document must come through four runs unchanged.
    SetModalShowHook([&shown](QDialog& d) {
        shown = qobject_cast<TAddSome*>(&d) != nullptr;
        static_cast<TAddSome&>(d).Button6->click();
    });
    item->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(lastPlace(), QStringLiteral("Главное меню"));

    // Cleared so that the second run has to prove for itself that the window opened.
    shown = false;
    form->RunWithOrigin(TCommandOrigin::FunctionCatalogue, [&] { EXPECT_TRUE(CallFunction(form.get(), 1030, ftSimple)); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(lastPlace(), QStringLiteral("Каталог функций"));
    form->RunWithOrigin(TCommandOrigin::Wizard, [&] { N191Click(form.get()); });
    EXPECT_EQ(lastPlace(), QStringLiteral("Создать изделие из фото"));
    // Called without an origin, the command must not report the wizard of the run before:
    // RunWithOrigin holds for its callback alone.
    N191Click(form.get());
    EXPECT_EQ(lastPlace(), QStringLiteral("Неопределённое место вызова"));
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
}

}  // namespace
