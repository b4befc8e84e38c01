// The collage window and its settings window: the folder's pictures and the
// ordered photo list, duplicates, the advice, the favourites, the sheet and
// background, and the settings' presets and clamps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "compositions/collage/CollageOps.h"
#include "compositions/collage/TAddSome.h"
#include "compositions/collage/TSetupCollage.h"
#include "compositions/decor/DecorPanels.h"
#include "document/recent/ListFiles.h"
#include "document/recent/ListForms.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

#include "CollageTestPhotos.h"
#include "support/WindowDriver.h"

namespace {

// Drives the collage window as a user would and checks the results through its public lists,
// labels and buttons. Each fixture test starts with a new temporary folder of five pictures and
// one text file, and with a window already pointed at that folder but not yet shown. Pictures then
// pass from the folder's list to the ordered photo list and back. Modal windows are answered by a
// hook or by scripted dialogs installed before the call that opens them. The settings window is
// tested on its own, without the fixture.
class CollageWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the window is built, so the window starts from the prepared program state.
        // The files are likewise created before SetFolder, so the folder's listing meets the text
        // file too.
        qvtest::PrepareProgramRun();
        photos = collagetest::WritePhotos(dir, 5);
        QFile note(dir.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("not a picture");
        window = std::make_unique<TAddSome>();
        window->SetFolder(dir.path());
    }
    // The hook outlives the test that sets it, and one of them captures a local variable by
    // reference. Left in place, it would run in a later test's modal window with that variable
    // gone.
    void TearDown() override { SetModalShowHook({}); }

    // The window on screen with its photo list, as the command opens it.
    void Show()
    {
        window->resize(900, 600);
        window->ShowSetPan(false);
        window->show();
        ASSERT_TRUE(qvtest::WaitShown(window.get()));
    }

    // Selects rows in the order given, which the window keeps when it adds them. Rows count in the
    // folder's current list, not in `photos`, so they shift once pictures have been taken from it.
    void SelectBack(std::initializer_list<int> rows)
    {
        // QItemSelectionModel::Select only adds to a selection, so rows left from an earlier call
        // would be included without this.
        window->Back->clearSelection();
        for (int r : rows)
            window->Back->selectionModel()->select(window->Back->Model()->index(r), QItemSelectionModel::Select);
    }

    // Declared before the window because members are destroyed in reverse order: the window goes
    // first, then the folder it lists.
    QTemporaryDir dir;
    QStringList photos;
    std::unique_ptr<TAddSome> window;
};

TEST_F(CollageWindow, PicturesMoveFromTheFolderIntoTheOrderedList)
{
    EXPECT_EQ(window->BackFiles(), photos);  // the text file is no picture
    EXPECT_EQ(window->StatusPanels[1]->text(), QStringLiteral("Фото не выбраны"));
    Show();

    // Row 3 is chosen before row 1 on purpose: the expected list is photo 3, then photo 1, so the
    // order of choosing decides and not the order of rows.
    SelectBack({3, 1});
    qvtest::Click(window->Button1);
    EXPECT_EQ(window->Photos(), QStringList({photos[3], photos[1]}));
    // Without duplicates the added pictures leave the folder's list.
    EXPECT_EQ(window->BackFiles(), QStringList({photos[0], photos[2], photos[4]}));
    EXPECT_EQ(window->StatusPanels[1]->text(), QStringLiteral("Выбрано 2 фото"));
    EXPECT_FALSE(window->CoLab->isVisibleTo(window.get()));

    // A drop lands at the thumbnail under the mouse; non-pictures are refused.
    EXPECT_EQ(window->InsertPhotos({dir.filePath(QStringLiteral("notes.txt")), photos[0]}, 1), 1);
    // The text file is dropped from the request and only photo 0 counts, hence the return value 1.
    // Position 1 refers to the list before the insert: 3, 1 becomes 3, 0, 1.
    EXPECT_EQ(window->Photos(), QStringList({photos[3], photos[0], photos[1]}));
    // Without duplicates a listed file is not taken twice.
    EXPECT_EQ(window->InsertPhotos({photos[1], photos[3]}), 0);

    qvtest::Click(window->DoubFiles);
    ASSERT_TRUE(window->DoubFiles->isChecked());
    // Adds all that the folder still lists, photos 2 and 4. With duplicates allowed they stay in
    // the folder's list as well.
    qvtest::Click(window->Button2);
    EXPECT_EQ(window->Photos(), QStringList({photos[3], photos[0], photos[1], photos[2], photos[4]}));
    EXPECT_EQ(window->BackFiles(), QStringList({photos[2], photos[4]}));
    window->InsertPhotos({photos[2]});
    EXPECT_EQ(window->Photos().count(photos[2]), 2);

    // Without a position the last insert went to the end, so the list is now 3, 0, 1, 2, 4, 2.
    // Rows 0 and 5 are the first photo and the second copy of photo 2; removing both leaves 0, 1,
    // 2, 4.
    window->CollagePhotos->selectionModel()->select(window->CollagePhotos->Model()->index(0),
                                                    QItemSelectionModel::Select);
    window->CollagePhotos->selectionModel()->select(window->CollagePhotos->Model()->index(5),
                                                    QItemSelectionModel::Select);
    qvtest::Click(window->Button3);
    EXPECT_EQ(window->Photos(), QStringList({photos[0], photos[1], photos[2], photos[4]}));

    // Duplicates are switched off before clearing, so the full folder list below shows that
    // clearing gives the taken pictures back.
    qvtest::Click(window->DoubFiles);
    ASSERT_FALSE(window->DoubFiles->isChecked());
    qvtest::Click(window->Button4);
    EXPECT_TRUE(window->Photos().isEmpty());
    EXPECT_EQ(window->StatusPanels[1]->text(), QStringLiteral("Фото не выбраны"));
    EXPECT_EQ(window->BackFiles(), photos);  // listed again
}

TEST_F(CollageWindow, FilesDroppedOnAThumbnailAreInsertedThereAndNonPicturesRefused)
{
    window->InsertPhotos({photos[0], photos[1]});
    window->resize(900, 600);
    window->ShowSetPan(false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // In a Qt item view the viewport receives the drag and drop events, and visualRect gives its
    // coordinates. The window must be on screen first so that the thumbnails have their places.
    QWidget* viewport = window->CollagePhotos->viewport();
    const QPoint onSecond = window->CollagePhotos->visualRect(window->CollagePhotos->Model()->index(1)).center();
    QMimeData mime;
    // The text file comes first, so the drag has to be accepted for the picture behind it.
    mime.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt"))), QUrl::fromLocalFile(photos[3])});
    QDragEnterEvent enter(onSecond, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // Qt sends a drop only to a widget that accepted the drag. Events sent by hand skip that rule,
    // so it is checked here.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(onSecond), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(window->Photos(), QStringList({photos[0], photos[3], photos[1]}));
    EXPECT_FALSE(window->BackFiles().contains(photos[3]));
    window->hide();
}

// The first open has no photo: "Создать коллаж" waits for one, and the
// first photo brings the advice and the button.
TEST_F(CollageWindow, CreateWaitsForTheFirstPhoto)
{
    Show();
    EXPECT_FALSE(window->CreateIt->isEnabled());
    EXPECT_EQ(window->StatusPanels[2]->text(), QStringLiteral("Добавление..."));
    window->InsertPhotos({photos[0]});
    EXPECT_TRUE(window->CreateIt->isEnabled());
    EXPECT_EQ(window->StatusPanels[2]->text(),
              QStringLiteral("Слишком мало фотографий. Добавьте ещё несколько файлов."));
}

TEST_F(CollageWindow, NinePhotosGiveTheBoldOptimalAdviceAndAnEmptyListRefusesOk)
{
    QTemporaryDir more;
    Show();
    window->InsertPhotos(collagetest::WritePhotos(more, 9));
    EXPECT_EQ(window->StatusPanels[2]->text(),
              QStringLiteral("Вы добавили оптимальное число фотографий. Можно создавать коллаж."));
    EXPECT_TRUE(window->StatusPanels[2]->font().bold());
    EXPECT_TRUE(window->CreateIt->isEnabled());

    // The tenth photo is already past the optimum, so the advice is no longer bold.
    window->InsertPhotos({photos[0]});
    EXPECT_FALSE(window->StatusPanels[2]->font().bold());

    qvtest::Click(window->Button4);
    // A list emptied again gives the "too few" advice, not the "Добавление..." text of a window
    // that has had no photo yet.
    EXPECT_EQ(window->StatusPanels[2]->text(),
              QStringLiteral("Слишком мало фотографий. Добавьте ещё несколько файлов."));
    int result = -1;
    // Runs while ExecDialog has the window open, in place of the user. It must end with an
    // accepted click, or the modal call would not return.
    SetModalShowHook([&](QDialog& d) {
        auto& w = static_cast<TAddSome&>(d);
        w.CreateIt->click();
        EXPECT_TRUE(w.isVisible());  // refused: the window stays
        w.InsertPhotos({photos[1]});
        w.CreateIt->click();
        result = w.result();
    });
    EXPECT_EQ(ExecDialog(*window), QDialog::Accepted);
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(CollageWindow, FavouriteFoldersRoundTrip)
{
    Show();
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        qvtest::Click(window->SpeedButton1);
        EXPECT_EQ(dialogs.LastText(), QStringLiteral("Выбранная папка успешно добавлена в Избранное."));
    }
    QStringList saved;
    ASSERT_EQ(LoadFavorites(saved), TListFileRead::Ok);
    EXPECT_EQ(saved, QStringList({QDir(dir.path()).absolutePath()}));

    // Moves to another folder first; otherwise the favourite could appear to work without changing
    // anything.
    window->SetFolder(QDir::tempPath());
    ASSERT_NE(window->Folder(), QDir(dir.path()).absolutePath());
    SetModalShowHook([](QDialog& d) {
        auto& favor = static_cast<TFavor&>(d);
        favor.FVL->setCurrentRow(0);
        favor.Button3->click();
    });
    qvtest::Click(window->SpeedButton2);
    EXPECT_EQ(window->Folder(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(window->BackFiles(), photos);

    // A folder that has gone is reported and not opened.
    ASSERT_TRUE(SaveFavorites({dir.filePath(QStringLiteral("gone"))}));
    // The hook set above is still active and picks row 0 again, which is now the folder that was
    // never created.
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    qvtest::Click(window->SpeedButton2);
    EXPECT_EQ(dialogs.LastText(),
              QStringLiteral("Не удалось найти указанную папку. Возможно, она была удалена или переименована."));
    EXPECT_EQ(window->Folder(), QDir(dir.path()).absolutePath());
}

TEST_F(CollageWindow, ADamagedFavouritesFileIsSetAsideAndStartsAnEmptyList)
{
    QFile damaged(FavoritesFileName());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes: 5 + 2 + 7 = 14. Without it QByteArray
    // would stop after "/home".
    damaged.write(QByteArray("/home\0\0garbage", 14));
    damaged.close();
    Show();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK).Message(IDOK);
    qvtest::Click(window->SpeedButton1);
    // Asserted, not just expected, because the next line indexes the first message.
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("Favorites.lst")));
    QStringList saved;
    ASSERT_EQ(LoadFavorites(saved), TListFileRead::Ok);
    EXPECT_EQ(saved, QStringList({QDir(dir.path()).absolutePath()}));
}

TEST_F(CollageWindow, SheetAndBackground)
{
    EXPECT_EQ(window->CndForm->currentIndex(), kDefaultSheetFormat);
    EXPECT_TRUE(window->CoAlbum->isChecked());
    EXPECT_EQ(window->SheetSize(), QSize(1600, 1200));
    window->CoBook->setChecked(true);
    EXPECT_EQ(window->SheetSize(), QSize(1200, 1600));

    // Each background choice enables only its own controls.
    EXPECT_TRUE(window->CompSK->isChecked());
    EXPECT_TRUE(window->Comp3DColor->isEnabled());
    EXPECT_FALSE(window->Grad3D->isEnabled());
    EXPECT_FALSE(window->ChooseBack->isEnabled());
    window->Comp3DColor->SetColor(QColor(10, 20, 30));
    TBitmap32 sheet;
    ASSERT_TRUE(window->PresetSize(sheet, nullptr));
    EXPECT_EQ(sheet.Width(), 1200);
    // The middle of the 1200 x 1600 sheet.
    EXPECT_EQ(sheet.Pixel(600, 800), Color32(10, 20, 30));

    window->CompGK->setChecked(true);
    EXPECT_TRUE(window->Grad3D->isEnabled());
    EXPECT_FALSE(window->Comp3DColor->isEnabled());
    window->Grad3D->setCurrentIndex(11);  // "Вертикальный"
    ASSERT_TRUE(window->PresetSize(sheet, nullptr));
    // Compares one column two rows in from the top and from the bottom edge (1599 - 2 = 1597),
    // where a vertical gradient must differ.
    EXPECT_NE(sheet.Pixel(600, 2), sheet.Pixel(600, 1597));

    window->CompReady->setChecked(true);
    EXPECT_TRUE(window->ChooseBack->isEnabled());
    // No catalogue background chosen: the sheet stays white.
    ASSERT_TRUE(window->PresetSize(sheet, nullptr));
    // The same bitmap still held the gradient, so white here also shows that PresetSize paints
    // over old contents.
    EXPECT_EQ(sheet.Pixel(600, 800), clWhite32);
}

TEST(CollageSetup, PresetsClampsAndTheListsResetOnShow)
{
    qvtest::PrepareProgramRun();
    TSetupCollage setup;
    EXPECT_FALSE(setup.PosAmp->isEnabled());
    EXPECT_FALSE(setup.AngleAmp->isEnabled());

    setup.show();
    ASSERT_TRUE(qvtest::WaitShown(&setup));
    qvtest::ChooseItem(setup.CollagePreset, 4);  // "Случайный коллаж"
    setup.hide();  // shown again below, where the lists reset
    TCollageSettings s = setup.Settings();
    EXPECT_TRUE(s.RandPos);
    EXPECT_TRUE(s.RandAngle);
    EXPECT_EQ(s.PosAmp, 25);
    EXPECT_EQ(s.AngleAmp, 25);
    EXPECT_TRUE(setup.PosAmp->isEnabled());
    EXPECT_TRUE(setup.AngleAmp->isEnabled());

    // Writes into the inner line edit, as typing would, then applies the limits by hand. A failed
    // ASSERT leaves only this lambda, not the test.
    auto typeInto = [](TUpDownEdit* edit, const QString& text) {
        auto* line = edit->findChild<QLineEdit*>();
        ASSERT_TRUE(line);
        line->setText(text);
        edit->ClampText();
    };
    // Text that is no number ends at 150; numbers out of range go to the nearest limit, 0 to 1 and
    // 250 to 100.
    typeInto(setup.CanvasPole, QStringLiteral("abc"));
    EXPECT_EQ(setup.CanvasPole->value(), 150);
    typeInto(setup.PhotoPole, QStringLiteral("0"));
    EXPECT_EQ(setup.PhotoPole->value(), 1);
    typeInto(setup.AngleAmp, QStringLiteral("250"));
    EXPECT_EQ(setup.AngleAmp->value(), 100);

    // Moves the list off its first entry, so that the reset on the next show can be seen.
    setup.LayForm->setCurrentIndex(3);
    setup.RandAngle->setChecked(false);
    EXPECT_FALSE(setup.AngleAmp->isEnabled());
    SetModalShowHook([](QDialog& d) { static_cast<TSetupCollage&>(d).Button3->click(); });
    EXPECT_EQ(ExecDialog(setup), QDialog::Accepted);
    // This test has no fixture and so no TearDown; the hook is removed by hand.
    SetModalShowHook({});
    EXPECT_EQ(setup.CollagePreset->currentIndex(), 0);
    EXPECT_EQ(setup.LayForm->currentIndex(), 0);
    EXPECT_EQ(setup.CanvasPole->value(), 150);  // numbers stay
    EXPECT_FALSE(setup.RandAngle->isChecked());
}

// QV_COLLAGE_WINDOW=<folder> test_collage --gtest_filter=CollageWindow.Review
// writes the window's two faces and the settings window for review by eye.
TEST_F(CollageWindow, Review)
{
    // Writes pictures only when the variable names a folder, so ordinary runs skip this test.
    const QString out = qEnvironmentVariable("QV_COLLAGE_WINDOW");
    if (out.isEmpty())
        GTEST_SKIP() << "QV_COLLAGE_WINDOW not set";
    window->InsertPhotos({photos[0], photos[2]});
    window->show();
    ASSERT_TRUE(qvtest::WaitShown(window.get()));
    window->grab().save(out + QStringLiteral("/collage_settings_panel.png"));
    // Switches from the settings panel to the photo list, so the second picture shows the other
    // face.
    window->Button7->click();
    ASSERT_TRUE(qvtest::WaitShown(window.get()));
    window->grab().save(out + QStringLiteral("/collage_photos.png"));
    TSetupCollage setup;
    setup.show();
    ASSERT_TRUE(qvtest::WaitShown(&setup));
    setup.grab().save(out + QStringLiteral("/collage_setup.png"));
}

}  // namespace
