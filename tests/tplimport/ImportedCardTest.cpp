/*
 * Follows template import through the main form, from the menu item to a finished postcard. A
 * generated frame with a transparent oval is imported in the import window, the program is
 * restarted inside the test, and a plain green photo is placed in the new template. Pixels inside
 * and outside the oval then show whether the mask was kept. Modal windows are driven by a global
 * hook that runs while each one is open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>

#include "automation/dispatch/FunctionDispatcher.h"
#include "compositions/postcards/CardPanel.h"
#include "compositions/postcards/TSelectCard.h"
#include "compositions/postcards/import/TImportNew.h"
#include "compositions/postcards/import/TemplateImportOps.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

namespace {

// A 400 x 300 red frame whose centred oval is transparent.
void WriteOvalFrame(const QString& path)
{
    const int w = 400, h = 300;
    TIEBitmap bmp(w, h);
    bmp.Fill(200, 40, 30);
    uint8_t* alpha = bmp.AlphaChannel();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The oval has half-axes of 100 and 75 pixels around (200, 150), and adding 0.5
            // measures from pixel centres so that it lies symmetrically. A sum below 1 is inside
            // and gets alpha 0.
            const double dx = (x + 0.5 - w / 2.0) / (w / 4.0), dy = (y + 0.5 - h / 2.0) / (h / 4.0);
            alpha[size_t(y) * w + x] = dx * dx + dy * dy < 1 ? 0 : 255;
        }
    ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
}

class ImportedCardTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        // The hook is global and its lambdas refer to locals of the test that has just ended, so
        // it goes before the base class takes the form down.
        SetModalShowHook(nullptr);
        qvtest::MainFormFixture::TearDown();
    }
    // A start of the program after the last one closed.
    void Restart()
    {
        // This flag is global and would outlive the form, so it is cleared before the old form is
        // destroyed. That form must be gone before the program run is prepared and a new one is
        // created.
        ImageModified = false;
        form.reset();
        qvtest::PrepareProgramRun();
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    }
    QTemporaryDir dir;
};

bool NearColour(TColor32 c, int r, int g, int b, int tol = 16)
{
    // The channels become int before the subtraction, since unsigned values would wrap below zero.
    // The tolerance is needed because templates are stored as JPEG, which shifts colours slightly.
    return std::abs(int((c >> 16) & 255) - r) <= tol && std::abs(int((c >> 8) & 255) - g) <= tol &&
           std::abs(int(c & 255) - b) <= tol;
}

}  // namespace

// The menu item sits in "Оформление" after the postcards and works without a
// picture; function 5090 reaches it.
TEST_F(ImportedCardTest, MenuItemAndFunction)
{
    QAction* item = form->Command(QStringLiteral("MaketImportMI"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("Импорт шаблонов"));
    QAction* cards = form->Command(QStringLiteral("N25"));
    ASSERT_TRUE(cards);
    QMenu* menu = nullptr;
    // An action can be attached to toolbars and other widgets too, so only owners that are menus
    // count.
    for (QObject* owner : item->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(owner))
            menu = m;
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(actions.indexOf(item), actions.indexOf(cards) + 1);
    // Emitting the signal by hand runs the menu's update without opening it on screen.
    emit menu->aboutToShow();
    EXPECT_FALSE(cards->isEnabled());  // no picture: the menu was brought up to date
    EXPECT_TRUE(item->isEnabled());
    const std::vector<int> missing = UnregisteredFunctionIds(form.get());
    EXPECT_EQ(std::count(missing.begin(), missing.end(), 5090), 0);

    int shown = 0;
    SetModalShowHook([&](QDialog& d) {
        EXPECT_TRUE(qobject_cast<TImportNew*>(&d));
        ++shown;
        // The window is modal, so it has to be closed from within the hook or trigger would not
        // return.
        d.reject();
    });
    item->trigger();
    EXPECT_EQ(shown, 1);
}

// A frame with a transparent oval imported through the window becomes, after
// the next start, a postcard that shows the photo through the oval.
TEST_F(ImportedCardTest, PostcardFromAnImportedTemplateShowsThePhotoThroughTheOval)
{
    // The folder's name matters: the window proposes it as the group name, and it later becomes
    // the tab caption searched for.
    const QString source = dir.filePath(QStringLiteral("Овалы"));
    QDir().mkpath(source);
    WriteOvalFrame(source + QStringLiteral("/oval.png"));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        SetModalShowHook([&](QDialog& d) {
            auto* w = qobject_cast<TImportNew*>(&d);
            // A failed ASSERT leaves only this lambda, not the test around it.
            ASSERT_TRUE(w);
            w->SetFolder(source);
            EXPECT_EQ(w->TempName->text(), QStringLiteral("Овалы"));
            w->ImportBtn->click();
            w->Button2->click();
        });
        form->Command(QStringLiteral("MaketImportMI"))->trigger();
        SetModalShowHook(nullptr);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Шаблоны успешно загружены.")));
    }
    ASSERT_EQ(CardTemplates(QStringLiteral("Овалы")).size(), 1);

    Restart();
    // A green photo.
    TIEBitmap photo(800, 600);
    // The photo has the template's 4:3 shape, and its green is far from the frame's red in two
    // channels, so the tolerance cannot confuse them.
    photo.Fill(20, 220, 40);
    const QString photoFile = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(SaveImageFile(photoFile, photo, TImageIOParams{}, nullptr));
    form->OpenNewFile(photoFile);
    ASSERT_TRUE(form->HasPicture());

    TSelectCard* select = SelectCard(form.get());
    int tab = -1;
    for (int i = 0; i < select->TabCards->count(); ++i)
        if (select->TabCards->tabText(i) == QStringLiteral("Овалы"))
            tab = i;
    // Stops here if the group has no tab; otherwise -1 would be used as an index in the hook
    // below.
    ASSERT_GE(tab, 0);
    SetModalShowHook([&](QDialog& d) {
        auto* s = qobject_cast<TSelectCard*>(&d);
        ASSERT_TRUE(s);
        s->TabCards->setCurrentIndex(tab);
        s->Im(tab)->setCurrentRow(0);
        // With the template's size chosen, the card comes out at 400 x 300 whatever the photo
        // measures, so the pixel positions below hold.
        s->SetSizeMode(TCardSizeMode::Template);
        s->btbtnOK->click();
    });
    form->Command(QStringLiteral("N25"))->trigger();
    TCardPanel* panel = TCardPanel::Of(form.get());
    ASSERT_TRUE(panel && panel->PhotoLayer());
    panel->Button32->click();

    const TBitmap32& card = form->ImgView->Bitmap();
    ASSERT_EQ(card.Width(), 400);
    ASSERT_EQ(card.Height(), 300);
    EXPECT_TRUE(NearColour(card.Pixel(200, 150), 20, 220, 40)) << std::hex << card.Pixel(200, 150);
    // At 60 pixels right of the centre the point is well within the half-axis of 100. The red
    // check at (200, 20) lies above the oval, whose top edge is at y = 75.
    EXPECT_TRUE(NearColour(card.Pixel(200 + 60, 150), 20, 220, 40)) << std::hex << card.Pixel(260, 150);
    EXPECT_TRUE(NearColour(card.Pixel(10, 10), 200, 40, 30)) << std::hex << card.Pixel(10, 10);
    EXPECT_TRUE(NearColour(card.Pixel(200, 20), 200, 40, 30)) << std::hex << card.Pixel(200, 20);
    // The imported group lies outside the temporary folder, so it is removed by hand to keep it
    // out of later tests.
    QDir(TemplateGroupFolder(QStringLiteral("Овалы"))).removeRecursively();
}
