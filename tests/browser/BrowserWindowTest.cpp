#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include "automation/batch/TBatchPage.h"
#include "automation/dispatch/FunctionDispatcher.h"
#include "document/recent/ListFiles.h"
#include "online/tracking/TTrackingAPI.h"
#include "output/browser/BrowserOps.h"
#include "output/browser/TForm1.h"
#include "output/browser/TSlideFormNew.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/FolderTree.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TIniFile.h"
#include "shell/Globals.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ConfygIni.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Installs a modal show hook for the life of the object.
struct ShowHook {
    explicit ShowHook(TModalShowHook hook) { SetModalShowHook(std::move(hook)); }
    ~ShowHook() { SetModalShowHook({}); }
};

QString WritePhoto(const QString& path, QColor color, int w = 48, int h = 36)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    EXPECT_TRUE(img.save(path, "JPG", 85));
    return path;
}

void TagCamera(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Camco";
    exif["Exif.Image.Model"] = "Z9";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
    exif["Exif.Photo.ExposureProgram"] = uint16_t(6);
    image->setExifData(exif);
    image->writeMetadata();
}

class BrowserWindowTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        ASSERT_TRUE(photos.isValid());
        // A local log only (an empty path keeps it in memory).
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    }
    void TearDown() override
    {
        SetModalShowHook({});
        qvtest::MainFormFixture::TearDown();
        TrackingAPI().FinalSDK();
    }
    // A folder of n small photos, the first tagged by a camera.
    QString Folder(int n)
    {
        const QString folder = photos.filePath(QStringLiteral("set%1").arg(n));
        QDir().mkpath(folder);
        for (int i = 0; i < n; ++i)
            WritePhoto(QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'))),
                       QColor::fromHsv((i * 37) % 360, 200, 200));
        TagCamera(QDir(folder).filePath("p000.jpg"));
        return folder;
    }
    QTemporaryDir photos;
};

bool WaitForData(TForm1& browser)
{
    return QTest::qWaitFor([&] { return !browser.PhotoDataPending(); }, 5000);
}

// The folder's listing runs on a worker: waits until it is all shown.
void WaitListed(TForm1& browser)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.ListingPending(); }, 20000));
}

// Chooses a folder as the tree does and waits until it is listed.
void ListFolder(TForm1& browser, const QString& folder)
{
    browser.OpenFolder(folder);
    WaitListed(browser);
}

// Whether every thumbnail on screen shows its decoded picture (or its
// failure): only those the view shows are decoded.
bool ShownThumbnailsDecoded(TForm1& browser)
{
    TThumbnailGrid* grid = browser.ImageEnMView1;
    TThumbnailModel* model = grid->Model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (grid->viewport()->rect().intersects(grid->visualRect(model->index(r))) && !model->IsReady(r) &&
            !model->IsFailed(r))
            return false;
    return true;
}

// Chooses favourite `row` with a click, as a user opens a folder, and waits
// for its thumbnails.
void ClickFavourite(TForm1& browser, int row)
{
    QListWidgetItem* item = browser.Fav->item(row);
    ASSERT_NE(item, nullptr);
    qvtest::Click(browser.Fav->viewport(), browser.Fav->visualItemRect(item).center());
    WaitListed(browser);
    TThumbnailModel* model = browser.ImageEnMView1->Model();
    ASSERT_GT(model->rowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownThumbnailsDecoded(browser); }, 10000));
    ASSERT_TRUE(WaitForData(browser));
    ASSERT_TRUE(qvtest::WaitShown(browser.ImageEnMView1));
}

// The user's pictures folder, where the browser's folder tree starts, holds
// two photos before the window is made.
class BrowserStartFolderTest : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        ASSERT_TRUE(QDir().mkpath(pictures));
        for (int i = 0; i < 2; ++i)
            started << WritePhoto(QDir(pictures).filePath(QStringLiteral("start%1.jpg").arg(i)), Qt::darkCyan);
        BrowserWindowTest::SetUp();
    }
    void TearDown() override
    {
        BrowserWindowTest::TearDown();
        for (const QString& f : started)
            QFile::remove(f);
    }
    QString pictures;
    QStringList started;
};

// The user's pictures folder is there and empty when the window is made.
class BrowserEmptyStartFolderTest : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QDir(pictures).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(pictures));
        BrowserWindowTest::SetUp();
    }
    void TearDown() override
    {
        BrowserWindowTest::TearDown();
        QDir(pictures).removeRecursively();
    }
    QString pictures;
};

}  // namespace

// Two hundred photos: every thumbnail decodes, the three looks and four
// sizes lay them out, and the first photo's camera data fill the grid.
TEST_F(BrowserWindowTest, FolderOfPhotosInEveryLookAndSize)
{
    const QString folder = Folder(200);
    bool ran = false;
    ShowHook hook([&](QDialog& dialog) {
        auto& browser = static_cast<TForm1&>(dialog);
        ran = true;
        EXPECT_FALSE(browser.OpenPhoto->isEnabled());
        ListFolder(browser, folder);
        ASSERT_EQ(browser.Files().size(), 200);
        EXPECT_TRUE(browser.OpenPhoto->isEnabled());
        EXPECT_TRUE(browser.SlideShow->isEnabled());
        EXPECT_TRUE(browser.AddBatch->isEnabled());
        TThumbnailModel* model = browser.ImageEnMView1->Model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownThumbnailsDecoded(browser); }, 20000));
        ASSERT_TRUE(WaitForData(browser));
        const QStringList v = browser.PhotoDataValuesShown();
        EXPECT_EQ(v[0], QStringLiteral("p000.jpg"));
        EXPECT_EQ(v[1], QStringLiteral("48 x 36"));
        EXPECT_EQ(v[3], QStringLiteral("Camco"));
        EXPECT_EQ(v[6], QStringLiteral("1/125"));
        EXPECT_EQ(v[7], QStringLiteral("F/8"));
        EXPECT_EQ(v[9], QStringLiteral("Спорт"));
        EXPECT_TRUE(browser.AddCom->isEnabled());

        // A photo without EXIF: name and size, dots elsewhere, no saving.
        browser.ImageEnMView1->setCurrentIndex(model->index(5));
        browser.ImageEnMView1->SelectRow(5);
        ASSERT_TRUE(WaitForData(browser));
        EXPECT_EQ(browser.PhotoDataValuesShown()[0], QStringLiteral("p005.jpg"));
        EXPECT_EQ(browser.PhotoDataValuesShown()[3], QStringLiteral("..."));
        EXPECT_FALSE(browser.AddCom->isEnabled());

        EXPECT_FALSE(browser.ThumbFrame(false).isNull());  // thumb.dat from the program folder
        // Every cell wholly on screen shows its own photo: a patch of at
        // least 50 pixels in that photo's colour, which nothing else in the
        // cell has (each photo has a hue of its own).
        QWidget* viewport = browser.ImageEnMView1->viewport();
        const auto cellsShowTheirPhotos = [&](const QImage& shot, QString* why) {
            int whole = 0;
            for (int r = 0; r < model->rowCount(); ++r) {
                const QRect cell = browser.ImageEnMView1->visualRect(model->index(r));
                if (!viewport->rect().contains(cell))
                    continue;
                ++whole;
                const QColor want = QColor::fromHsv((r * 37) % 360, 200, 200);
                int hits = 0;
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    for (int x = cell.left(); x <= cell.right(); ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        hits += std::abs(c.red() - want.red()) <= 12 && std::abs(c.green() - want.green()) <= 12 &&
                                std::abs(c.blue() - want.blue()) <= 12;
                    }
                if (hits < 50) {
                    *why = QStringLiteral("cell %1 shows %2 pixels of its photo's colour").arg(r).arg(hits);
                    return false;
                }
            }
            if (whole < 2)
                *why = QStringLiteral("%1 cells wholly on screen").arg(whole);
            return whole >= 2;
        };
        for (int style = 0; style < 3; ++style)
            for (int size = 0; size < 4; ++size) {
                SCOPED_TRACE(testing::Message() << "look " << style << ", size " << size);
                qvtest::ChooseItem(browser.Styler, style);
                qvtest::ChooseItem(browser.Sizer, size);
                EXPECT_EQ(browser.ShowTexta->isEnabled(), style != 2);
                const QSize thumb = BrowserThumbSize(size);
                const QSize grid = browser.ImageEnMView1->gridSize();
                EXPECT_GE(grid.width(), thumb.width());
                EXPECT_GE(grid.height(), thumb.height());
                QString why;
                const QImage shot =
                    qvtest::WaitScreen(viewport, [&](const QImage& s) { return cellsShowTheirPhotos(s, &why); });
                EXPECT_TRUE(cellsShowTheirPhotos(shot, &why)) << why.toStdString();
            }
        // Captions off shrink the cell.
        qvtest::ChooseItem(browser.Styler, 0);
        const int withNames = browser.ImageEnMView1->gridSize().height();
        browser.ShowTexta->setChecked(false);
        EXPECT_LT(browser.ImageEnMView1->gridSize().height(), withNames);
        dialog.reject();
    });
    ASSERT_TRUE(CallFunction(form.get(), 1010, ftSimple));
    EXPECT_TRUE(ran);
    // Every showing starts with look 0 and size 0; the four [Base] values are written.
    const TIniFile ini(TConfygIni::DefaultFileName());
    for (const char* key : {"Style", "Sizer", "Editor", "Folders"})
        EXPECT_TRUE(ini.ReadSection("Base").contains(QString::fromLatin1(key))) << key;
    TForm1* browser = BrowserForm(form.get());
    ShowHook again([&](QDialog& dialog) {
        EXPECT_EQ(browser->Styler->currentIndex(), 0);
        EXPECT_EQ(browser->Sizer->currentIndex(), 0);
        dialog.reject();
    });
    browser->ShowModal(TForm1::kViewerPage);
    EXPECT_TRUE(TrackingAPI().Messages().join('\n').contains(QStringLiteral("Просмотр и слайд-шоу")));
}

// The windows made at start-up wait hidden; a folder tree's model reads and
// watches folders on a thread of its own, so a tree has one only while its
// window is on screen, and comes back at the folder it showed.
TEST_F(BrowserWindowTest, FolderTreesHoldAModelOnlyWhileTheirWindowIsShown)
{
    CreateApplicationForms(form.get());
    const auto models = [&] { return form->findChildren<TFolderModel*>().size(); };
    EXPECT_EQ(models(), 0);
    const QString folder = QDir(Folder(1)).absolutePath();
    qsizetype whileShown = -1;
    {
        ShowHook hook([&](QDialog& dialog) {
            whileShown = models();
            static_cast<TForm1&>(dialog).OpenFolder(folder);
            dialog.reject();
        });
        ASSERT_TRUE(CallFunction(form.get(), 1010, ftSimple));
    }
    EXPECT_EQ(whileShown, 1);
    EXPECT_EQ(models(), 0);
    TForm1* browser = BrowserForm(form.get());
    QString current;
    ShowHook again([&](QDialog& dialog) {
        TFolderTree* tree = static_cast<TForm1&>(dialog).STV;
        ASSERT_NE(tree->FolderModel(), nullptr);
        current = tree->FolderModel()->filePath(tree->currentIndex());
        dialog.reject();
    });
    browser->ShowModal(TForm1::kViewerPage);
    EXPECT_EQ(current, folder);
    EXPECT_EQ(models(), 0);
    ForgetApplicationForms();
}

// Opened from its menu item, the photo data grid gives its labels 40 % of
// its width as soon as the window shows, after a folder is chosen and after
// the window is resized; every label fits.
TEST_F(BrowserWindowTest, PhotoDataLabelsTakeTwoFifthsOfTheGridFromTheFirstShowing)
{
    const QString folder = Folder(3);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               QTableWidget* grid = browser->PhotoData;
                               auto expectTwoFifths = [&](const char* when) {
                                   SCOPED_TRACE(when);
                                   EXPECT_NEAR(grid->columnWidth(0), grid->viewport()->width() * 0.4, 2.0);
                                   for (int r = 0; r < grid->rowCount(); ++r) {
                                       const QString label = grid->item(r, 0)->text();
                                       EXPECT_LE(grid->fontMetrics().horizontalAdvance(label), grid->columnWidth(0))
                                           << label.toStdString();
                                   }
                               };
                               expectTwoFifths("shown");
                               ListFolder(*browser, folder);
                               ASSERT_TRUE(WaitForData(*browser));
                               expectTwoFifths("folder chosen");
                               const int before = grid->viewport()->width();
                               w.resize(w.width() + 200, w.height());
                               EXPECT_TRUE(QTest::qWaitFor([&] { return grid->viewport()->width() != before; }, 3000));
                               (void)QTest::qWaitFor(
                                   [&] { return std::abs(grid->columnWidth(0) - grid->viewport()->width() * 0.4) <= 2.0; },
                                   3000);
                               expectTwoFifths("resized");
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

// The browser's folder tree lays its rows out again whenever a folder it
// shows changes (the temporary folder all the time): each row's icon is the
// one made once, not the style's image file read again for every row.
TEST_F(BrowserWindowTest, FolderTreeRowsShareOneIcon)
{
    const QString folder = Folder(3);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               ListFolder(*browser, folder);
                               TFolderModel* model = browser->STV->FolderModel();
                               ASSERT_NE(model, nullptr);
                               const QModelIndex shown = browser->STV->currentIndex();
                               ASSERT_TRUE(shown.parent().isValid());
                               const auto icon = [&](const QModelIndex& i) {
                                   return model->data(i, Qt::DecorationRole).value<QIcon>().cacheKey();
                               };
                               EXPECT_EQ(icon(shown), icon(shown.parent()));
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

// A camera's 12-character file names show whole under every thumbnail size
// and look that has captions: each caption fits the cell it is drawn in.
TEST_F(BrowserWindowTest, CameraFileNamesShowWholeUnderTheirThumbnails)
{
    const QString folder = photos.filePath(QStringLiteral("camera"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList names = {QStringLiteral("IMG_0001.JPG"), QStringLiteral("DSC_0002.JPG"),
                               QStringLiteral("DSCN0003.JPG"), QStringLiteral("P1000004.JPG"),
                               QStringLiteral("_MG_0005.JPG"), QStringLiteral("MVIMG_06.JPG")};
    for (int i = 0; i < names.size(); ++i)
        WritePhoto(QDir(folder).filePath(names[i]), QColor::fromHsv(i * 50, 200, 200));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               ListFolder(*browser, folder);
                               TThumbnailModel* model = browser->ImageEnMView1->Model();
                               ASSERT_EQ(model->rowCount(), names.size());
                               ASSERT_TRUE(QTest::qWaitFor([&] { return !model->IsBusy(); }, 10000));
                               const QFontMetrics fm = browser->ImageEnMView1->fontMetrics();
                               // Looks 0 and 1 have captions (the third draws none).
                               for (int style = 0; style < 2; ++style)
                                   for (int size = 0; size < 4; ++size) {
                                       SCOPED_TRACE(testing::Message() << "look " << style << ", size " << size);
                                       qvtest::ChooseItem(browser->Styler, style);
                                       qvtest::ChooseItem(browser->Sizer, size);
                                       if (!browser->ShowTexta->isChecked())
                                           qvtest::Click(browser->ShowTexta, QPoint(8, browser->ShowTexta->height() / 2));
                                       ASSERT_TRUE(browser->ShowTexta->isChecked());
                                       for (int r = 0; r < model->rowCount(); ++r) {
                                           const QModelIndex index = model->index(r);
                                           const QString name =
                                               QFileInfo(index.data(Qt::UserRole).toString()).fileName();
                                           // The caption's room: the cell less a pixel either side.
                                           const int room = browser->ImageEnMView1->visualRect(index).width() - 2;
                                           EXPECT_LE(fm.horizontalAdvance(name), room) << name.toStdString();
                                       }
                                   }
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

TEST_F(BrowserWindowTest, FavouritesListOnlyExistingFoldersAndAreRewrittenOnClose)
{
    const QString folder = Folder(3);
    const QString gone = photos.filePath("gone");
    ASSERT_TRUE(SaveFavorites({folder, gone}));
    TForm1* browser = BrowserForm(form.get());
    ShowHook hook([&](QDialog& dialog) {
        ASSERT_EQ(browser->Fav->count(), 1);
        EXPECT_EQ(browser->Fav->item(0)->text(), folder);
        qvtest::ClickRow(browser->Fav, 0);
        WaitListed(*browser);
        EXPECT_EQ(browser->Files().size(), 3);
        dialog.reject();
    });
    browser->ShowModal(TForm1::kViewerPage);
    QStringList stored;
    LoadFavorites(stored);
    EXPECT_EQ(stored, QStringList{folder});
}

TEST_F(BrowserWindowTest, EditPhotoOpensItAndCancelAtTheUnsavedQuestionKeepsTheBrowser)
{
    const QString folder = Folder(4);
    const QString first = WritePhoto(photos.filePath("current.jpg"), Qt::white);
    form->OpenNewFile(first);
    ASSERT_EQ(form->CurrentFileName, first);
    ImageModified = true;
    TForm1* browser = BrowserForm(form.get());
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrCancel);
        bool stillOpen = false;
        ShowHook hook([&](QDialog& dialog) {
            ListFolder(*browser, folder);
            qvtest::Click(browser->OpenPhoto);
            stillOpen = dialog.isVisible();
            dialog.reject();
        });
        browser->ShowModal(TForm1::kViewerPage);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(form->CurrentFileName, first);
        EXPECT_TRUE(ImageModified);
    }
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrNo);
        int result = -1;
        ShowHook hook([&](QDialog& dialog) {
            ListFolder(*browser, folder);
            browser->ImageEnMView1->setCurrentIndex(browser->ImageEnMView1->Model()->index(2));
            browser->ImageEnMView1->SelectRow(2);
            qvtest::Click(browser->OpenPhoto);
            result = dialog.result();
        });
        browser->ShowModal(TForm1::kViewerPage);
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(form->CurrentFileName, QDir(folder).filePath("p002.jpg"));
        EXPECT_LT(browser->MainFormScale, 0);
    }
}

// A camera file the RAW library aborts on, beside an ordinary photo: its
// thumbnail fails alone, the other one shows, and opening it names the
// damaged file while the program goes on.
TEST_F(BrowserWindowTest, ACameraFileTheDecoderAbortsOnIsNamedAsDamaged)
{
    const QString folder = photos.filePath(QStringLiteral("camera"));
    QDir().mkpath(folder);
    const QString damaged = QDir(folder).filePath(QStringLiteral("camera.dng"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_RAW_SEEDS "/camera-abort.dng"), damaged));
    WritePhoto(QDir(folder).filePath(QStringLiteral("ok1.jpg")), Qt::darkCyan);
    TForm1* browser = BrowserForm(form.get());
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    bool thumbnails = false;
    ShowHook hook([&](QDialog&) {
        ListFolder(*browser, folder);
        TThumbnailModel* model = browser->ImageEnMView1->Model();
        ASSERT_EQ(model->rowCount(), 2);
        thumbnails = QTest::qWaitFor([&] { return model->IsFailed(0) && model->IsReady(1); }, 20000);
        browser->ImageEnMView1->setCurrentIndex(model->index(0));
        browser->ImageEnMView1->SelectRow(0);
        qvtest::Click(browser->OpenPhoto);
    });
    browser->ShowModal(TForm1::kViewerPage);
    EXPECT_TRUE(thumbnails);
    const QStringList lines = dialogs.LastText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << dialogs.LastText().toStdString();
    EXPECT_EQ(lines[0], MSG_FILE_NOT_OPEN);
    EXPECT_EQ(lines[1], QDir::toNativeSeparators(damaged));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Файл повреждён"))) << lines[2].toStdString();
    EXPECT_FALSE(form->HasPicture());
}

TEST_F(BrowserWindowTest, DescriptionSavedFromTheWindowAndAFailedWriteSaysWhy)
{
    const QString folder = Folder(2);
    TForm1* browser = BrowserForm(form.get());
    const QString photo = QDir(folder).filePath("p000.jpg");
    ShowHook hook([&](QDialog& dialog) {
        ListFolder(*browser, folder);
        ASSERT_TRUE(WaitForData(*browser));
        browser->ComPhoto->setPlainText(QStringLiteral("Бабушкин сад"));
        qvtest::Click(browser->AddCom);
        TPhotoExif exif;
        ASSERT_TRUE(ReadPhotoExif(photo, exif));
        EXPECT_EQ(exif.Camera.ImageDescription, QStringLiteral("Бабушкин сад"));

        QFile::setPermissions(photo, QFile::ReadOwner);
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        browser->ComPhoto->setPlainText(QStringLiteral("другое"));
        qvtest::Click(browser->AddCom);
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("только для чтения")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner);
        dialog.reject();
    });
    browser->ShowModal(TForm1::kViewerPage);
}

// The show runs full screen with the chosen transition; Esc closes it.
TEST_F(BrowserWindowTest, SlideShowRunsFullScreenAndEscCloses)
{
    const QString folder = Folder(3);
    WritePhoto(QDir(folder).filePath("p001.jpg"), Qt::red);
    TSlideOptions o;
    o.Single = 3;  // "Выталкивание"
    o.Color = Qt::darkBlue;
    ASSERT_TRUE(SaveSlideOptions(o));
    TForm1* browser = BrowserForm(form.get());
    bool showed = false;
    ShowHook hook([&](QDialog& dialog) {
        if (auto* show = qobject_cast<TSlideFormNew*>(&dialog)) {
            showed = true;
            EXPECT_TRUE(show->windowState() & Qt::WindowFullScreen);
            EXPECT_EQ(show->ShownFile, QDir(folder).filePath("p000.jpg"));
            EXPECT_EQ(show->ShownTransition, 3);
            // Keys do nothing while a transition runs.
            EXPECT_TRUE(show->ShowInProcess);
            QTest::keyClick(show, Qt::Key_Space);
            EXPECT_EQ(show->ShownCount, 1);
            show->FinishTransition();
            QTest::keyClick(show, Qt::Key_Space);
            EXPECT_EQ(show->ShownFile, QDir(folder).filePath("p001.jpg"));
            show->FinishTransition();
            const QImage frame = show->Frame();
            EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2).red() > 200, true);
            EXPECT_EQ(frame.pixelColor(0, 0), QColor(Qt::darkBlue));  // background around the photo
            QTest::keyClick(show, Qt::Key_Backspace);
            EXPECT_EQ(show->ShownFile, QDir(folder).filePath("p000.jpg"));
            show->FinishTransition();
            QTest::keyClick(show, Qt::Key_Escape);
            EXPECT_FALSE(show->isVisible());
            return;
        }
        ListFolder(*browser, folder);
        qvtest::Click(browser->SlideShow);
        dialog.reject();
    });
    browser->ShowModal(TForm1::kViewerPage);
    EXPECT_TRUE(showed);
    EXPECT_TRUE(TrackingAPI().Messages().join('\n').contains(QStringLiteral("Форма_Слайд-шоу")));
}

TEST_F(BrowserWindowTest, OptionsDialogStoresOnOkAndDropsChangesOnCancel)
{
    ASSERT_TRUE(SaveSlideOptions(TSlideOptions()));
    TSlideOpt dialog(form.get());
    ShowHook hook([&](QDialog& d) {
        auto& opt = static_cast<TSlideOpt&>(d);
        EXPECT_TRUE(opt.TbeSingle->isChecked());
        EXPECT_EQ(opt.SingleTrans->currentIndex(), 0);
        EXPECT_TRUE(opt.SpKey->isChecked());
        opt.TbeOneBy->setChecked(true);
        opt.SeTime->setValue(9);  // editing the seconds chooses timed changes
        EXPECT_TRUE(opt.SpAuto->isChecked());
        opt.TeRepeat->setChecked(true);
        qvtest::Click(opt.btbtnOK);
    });
    ExecDialog(dialog);
    TSlideOptions stored = LoadSlideOptions();
    EXPECT_EQ(stored.Single, kSlideSequential);
    EXPECT_TRUE(stored.Auto);
    EXPECT_EQ(stored.Time, 9);
    EXPECT_TRUE(stored.Repeat);
    ShowHook cancel([&](QDialog& d) {
        auto& opt = static_cast<TSlideOpt&>(d);
        opt.TbeRandom->setChecked(true);
        qvtest::Click(opt.btbtnCancel);
        EXPECT_TRUE(opt.TbeOneBy->isChecked());
    });
    ExecDialog(dialog);
    EXPECT_EQ(LoadSlideOptions().Single, kSlideSequential);
}

// Closing after only looking puts the main view's zoom back; the batch
// command shows the batch page and gives back the macro category.
TEST_F(BrowserWindowTest, ClosingRestoresTheZoomAndTheBatchPageKeepsTheMacroCategory)
{
    form->OpenNewFile(WritePhoto(photos.filePath("main.jpg"), Qt::gray, 400, 300));
    ImageModified = false;
    form->SetImageScale(50);
    TForm1* browser = BrowserForm(form.get());
    ShowHook hook([&](QDialog& dialog) {
        EXPECT_DOUBLE_EQ(browser->MainFormScale, 50.0);
        form->SetImageScale(130);  // as the thumbnail fitting might
        dialog.reject();
    });
    browser->ShowModal(TForm1::kViewerPage);
    EXPECT_DOUBLE_EQ(form->ImgView->Scale(), 0.5);

    int page = -1;
    QString name;
    ShowHook batch([&](QDialog& dialog) {
        page = browser->MTabs->currentIndex();
        name = browser->FAdequatName;
        dialog.reject();
    });
    ASSERT_TRUE(CallFunction(form.get(), 1020, ftSimple));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(name, QStringLiteral("Форма_Пакетная обработка"));
    EXPECT_TRUE(TrackingAPI().Messages().join('\n').contains(QStringLiteral("Пакетная обработка")));
}

// Timed changes: the timer runs with the stored seconds, restarts after each
// change, and the show closes after the last photo without repeat.
TEST_F(BrowserWindowTest, TimedShowRestartsAfterEachChangeAndClosesAtTheEnd)
{
    const QString folder = Folder(2);
    TSlideOptions o;
    o.Auto = true;
    o.Time = 0;  // absent: clamped to one second
    o.Cursor = true;
    TSlideFormNew show(QStringList{QDir(folder).filePath("p000.jpg"), QDir(folder).filePath("p001.jpg")}, o,
                       form.get());
    show.TransitionMs = 0;
    bool ran = false;
    ShowHook hook([&](QDialog&) {
        ran = true;
        EXPECT_EQ(show.ShownFile, QDir(folder).filePath("p000.jpg"));
        EXPECT_EQ(show.cursor().shape(), Qt::BlankCursor);
        EXPECT_TRUE(show.STima.isActive());
        EXPECT_EQ(show.STima.interval(), 1000);
        show.STimaTimer();
        EXPECT_EQ(show.ShownFile, QDir(folder).filePath("p001.jpg"));
        EXPECT_TRUE(show.STima.isActive());
        show.STimaTimer();
        EXPECT_FALSE(show.isVisible());
        EXPECT_FALSE(show.STima.isActive());
    });
    show.ShowModal();
    EXPECT_TRUE(ran);
}

// The folder the browser starts in holds photos: they are listed, and
// "Добавить фото в пакет" adds the selected one to the batch list.
TEST_F(BrowserStartFolderTest, PhotosOfTheStartingFolderGoToTheBatch)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    QStringList batch;
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               WaitListed(*browser);
                               ASSERT_EQ(browser->Files(), started);
                               EXPECT_TRUE(browser->AddBatch->isEnabled());
                               qvtest::Click(browser->AddBatch);
                               batch = TBatchPage::Of(browser)->Files();
                               inspected = true;
                           });
    ASSERT_TRUE(inspected);
    EXPECT_EQ(batch, QStringList{started.first()});
    EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Фото успешно добавлены в пакет."))) 
        << dialogs.LastText().toStdString();
}

// The browser starts in an empty pictures folder. A photo copied in while
// the window is away is listed at the next showing, one copied in while it
// is on screen shortly after; both can go to the batch, and the camera's
// date reads as a date.
TEST_F(BrowserEmptyStartFolderTest, PhotosCopiedInLaterAreListedAndGoToTheBatch)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               WaitListed(*browser);
                               EXPECT_TRUE(browser->Files().isEmpty());
                               EXPECT_FALSE(browser->AddBatch->isEnabled());
                               inspected = true;
                           });
    ASSERT_TRUE(inspected);

    const QString first = WritePhoto(QDir(pictures).filePath(QStringLiteral("first.jpg")), Qt::darkRed);
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(first).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Camco";
        exif["Exif.Photo.DateTimeOriginal"] = "2025:06:01 12:00:00";
        image->setExifData(exif);
        image->writeMetadata();
    }
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    dialogs.Message(mrOk);
    QStringList listed, later, batch;
    QString date;
    inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               WaitListed(*browser);
                               listed = browser->Files();
                               ASSERT_TRUE(browser->AddBatch->isEnabled());
                               ASSERT_TRUE(WaitForData(*browser));
                               date = browser->PhotoDataValuesShown().value(2);
                               qvtest::Click(browser->AddBatch);

                               const QString second =
                                   WritePhoto(QDir(pictures).filePath(QStringLiteral("second.jpg")), Qt::darkBlue);
                               EXPECT_TRUE(QTest::qWaitFor([&] { return browser->Files().size() == 2; }, 5000));
                               later = browser->Files();
                               TThumbnailModel* model = browser->ImageEnMView1->Model();
                               ASSERT_TRUE(QTest::qWaitFor([&] { return !model->IsBusy(); }, 5000));
                               const int row = int(later.indexOf(second));
                               ASSERT_GE(row, 0);
                               const QModelIndex index = model->index(row);
                               qvtest::Click(browser->ImageEnMView1->viewport(),
                                             browser->ImageEnMView1->visualRect(index).center());
                               qvtest::Click(browser->AddBatch);
                               batch = TBatchPage::Of(browser)->Files();
                               inspected = true;
                           });
    ASSERT_TRUE(inspected);
    EXPECT_EQ(listed, QStringList{first});
    EXPECT_EQ(date, QStringLiteral("01.06.2025 12:00:00"));
    EXPECT_EQ(later.size(), 2);
    EXPECT_EQ(batch, (QStringList{first, QDir(pictures).filePath(QStringLiteral("second.jpg"))}));
}

// The browser is made at start-up, but the folder it starts in is listed,
// and its photos decoded, only once the window is shown.
TEST_F(BrowserStartFolderTest, ThumbnailsAreDecodedOnlyOnceTheWindowIsShown)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    CreateApplicationForms(form.get());
    const auto forget = qScopeGuard([] { ForgetApplicationForms(); });
    auto* made = qobject_cast<TForm1*>(ApplicationForm(QStringLiteral("TForm1")));
    ASSERT_NE(made, nullptr);
    TThumbnailModel* hidden = made->ImageEnMView1->Model();
    // Never opened: nothing is listed, nothing decoded, however long it
    // stays so; what start-up queued has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden->rowCount(), 0);
    EXPECT_TRUE(made->Files().isEmpty());
    EXPECT_FALSE(hidden->IsBusy());
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_EQ(browser, made);
                               WaitListed(*browser);
                               EXPECT_EQ(browser->Files(), started);
                               TThumbnailModel* model = browser->ImageEnMView1->Model();
                               ASSERT_TRUE(QTest::qWaitFor(
                                   [&] { return model->IsReady(0) && model->IsReady(1); }, 10000));
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

// A deflate TIFF larger than a thumbnail decodes whole (56 MP, red above
// blue), written row by row so the test never holds it.
QString WriteLargeTiff(const QString& path, uint32_t w, uint32_t h)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> red(size_t(w) * 3), blue(size_t(w) * 3);
    for (uint32_t x = 0; x < w; ++x) {
        red[x * 3] = 220;
        blue[x * 3 + 2] = 220;
    }
    for (uint32_t y = 0; y < h; ++y)
        TIFFWriteScanline(tif, (y < h / 2 ? red : blue).data(), y, 0);
    TIFFClose(tif);
    return path;
}

// An EMF of one rectangle whose frame is w x h pixels at 96 dpi.
QByteArray RectangleEmf(int w, int h)
{
    QByteArray out;
    auto u32 = [&](qint64 v) {
        const quint32 x = qToLittleEndian(quint32(v));
        out.append(reinterpret_cast<const char*>(&x), 4);
    };
    const int total = 88 + 24 + 20;
    u32(1), u32(88), u32(0), u32(0), u32(w - 1), u32(h - 1);      // EMR_HEADER, bounds
    u32(0), u32(0), u32(qint64(w) * 2540 / 96), u32(qint64(h) * 2540 / 96);   // frame, 0.01 mm
    u32(0x464D4520), u32(0x10000), u32(total), u32(3), u32(1);    // handles 1, reserved 0
    u32(0), u32(0), u32(0), u32(960), u32(960), u32(254), u32(254);   // a 96 dpi device
    u32(43), u32(24), u32(w / 4), u32(h / 4), u32(w * 3 / 4), u32(h * 3 / 4);   // EMR_RECTANGLE
    u32(14), u32(20), u32(0), u32(16), u32(20);                   // EMR_EOF
    return out;
}

// A thumbnail says what opening the file says: a TIFF too large to decode
// whole for its thumbnail, which opens, shows its picture; a drawing whose
// frame opening refuses shows the unreadable mark, not a blank picture,
// while a drawing that opens gets its thumbnail.
TEST_F(BrowserWindowTest, ThumbnailsSayWhatOpeningTheFileSays)
{
    const QString folder = photos.filePath(QStringLiteral("mixed"));
    QDir().mkpath(folder);
    const QString tiff = WriteLargeTiff(QDir(folder).filePath(QStringLiteral("a_large.tif")), 8000, 7000);
    ASSERT_GT(8000LL * 7000, kThumbnailMaxFullDecodePixels);
    const struct {
        const char* name;
        int w, h;
        bool opens;
    } drawings[] = {{"b_frame.emf", 300, 200, true}, {"c_huge_frame.emf", 20000, 10000, false}};
    for (const auto& d : drawings) {
        QFile f(QDir(folder).filePath(QLatin1String(d.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(RectangleEmf(d.w, d.h));
        f.close();
        TIEBitmap opened;
        QString error;
        ASSERT_EQ(LoadImageFile(f.fileName(), opened, nullptr, &error), d.opens) << d.name << error.toStdString();
    }
    ASSERT_TRUE(SaveFavorites({folder}));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               ClickFavourite(*browser, 0);
                               TThumbnailModel* model = browser->ImageEnMView1->Model();
                               ASSERT_EQ(model->rowCount(), 3);
                               ASSERT_EQ(model->Item(0).FileName, tiff);
                               EXPECT_TRUE(model->IsReady(0));
                               const QImage thumb =
                                   model->data(model->index(0), Qt::DecorationRole).value<QPixmap>().toImage();
                               ASSERT_FALSE(thumb.isNull());
                               // Red above, blue below, wherever the picture lies in the cell.
                               QRgb top = 0, bottom = 0;
                               for (int y = 0; y < thumb.height(); ++y)
                                   for (int x = 0; x < thumb.width(); ++x) {
                                       const QRgb p = thumb.pixel(x, y);
                                       if (qRed(p) > 180 && qBlue(p) < 40 && !top)
                                           top = QRgb(y + 1);
                                       if (qBlue(p) > 180 && qRed(p) < 40)
                                           bottom = QRgb(y + 1);
                                   }
                               EXPECT_TRUE(top != 0 && bottom > top) << top << " " << bottom;
                               EXPECT_TRUE(model->IsReady(1));
                               EXPECT_TRUE(model->IsFailed(2));
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

// A thumbnail chosen with the mouse stays selected, and drawn so on the
// screen, while the look is changed in its box with the keyboard: three
// photos alike, the chosen one differs on the screen from the other two.
TEST_F(BrowserWindowTest, TheChosenThumbnailStaysDrawnSelectedInEveryLook)
{
    const QString folder = photos.filePath(QStringLiteral("alike"));
    QDir().mkpath(folder);
    for (int i = 0; i < 3; ++i)
        WritePhoto(QDir(folder).filePath(QStringLiteral("a%1.jpg").arg(i)), QColor(90, 140, 60), 60, 40);
    ASSERT_TRUE(SaveFavorites({folder}));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow(
        [&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
        [&](QWidget& w) {
            auto* browser = qobject_cast<TForm1*>(&w);
            ASSERT_NE(browser, nullptr);
            ClickFavourite(*browser, 0);
            TThumbnailGrid* grid = browser->ImageEnMView1;
            TThumbnailModel* model = grid->Model();
            ASSERT_EQ(model->rowCount(), 3);
            qvtest::Click(grid->viewport(), grid->visualRect(model->index(1)).center());
            ASSERT_EQ(grid->SelectedRow(), 1);
            struct Step {
                int key;
                int look;
            };
            for (const Step step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Home, 0}}) {
                SCOPED_TRACE(step.look);
                browser->Styler->setFocus(Qt::TabFocusReason);
                qvtest::PressKey(browser->Styler, step.key);
                ASSERT_EQ(browser->Styler->currentIndex(), step.look);
                EXPECT_EQ(grid->SelectedRow(), 1);
                // The picture part of each cell (the names differ).
                auto cellOf = [&](const QImage& shot, int row) {
                    QRect r = grid->visualRect(model->index(row));
                    r.setHeight(BrowserThumbSize(browser->Sizer->currentIndex()).height() + 8);
                    return shot.copy(r);
                };
                // The new look reaches the screen a moment after the key.
                const QImage shot = qvtest::WaitScreen(grid->viewport(), [&](const QImage& s) {
                    return cellOf(s, 0) == cellOf(s, 2) && cellOf(s, 1) != cellOf(s, 0);
                });
                auto cell = [&](int row) { return cellOf(shot, row); };
                EXPECT_EQ(cell(0), cell(2));
                EXPECT_NE(cell(1), cell(0)) << "the chosen thumbnail is drawn like the others";
            }
            inspected = true;
        });
    EXPECT_TRUE(inspected);
}

// "Редактировать фото" over a changed picture asks in the browser's own
// words; Cancel keeps the browser open and the picture as it was.
TEST_F(BrowserWindowTest, EditPhotoAsksAboutTheChangedPicture)
{
    const QString folder = Folder(2);
    ASSERT_TRUE(SaveFavorites({folder}));
    const QString current = WritePhoto(photos.filePath(QStringLiteral("current.jpg")), Qt::white);
    form->OpenNewFile(current);
    ImageModified = true;
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrCancel);
    bool stillOpen = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                           [&](QWidget& w) {
                               auto* browser = qobject_cast<TForm1*>(&w);
                               ASSERT_NE(browser, nullptr);
                               ClickFavourite(*browser, 0);
                               qvtest::Click(browser->OpenPhoto);
                               stillOpen = w.isVisible();
                           });
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("Текущий файл был изменен. Сохранить изменения?"));
    EXPECT_EQ(dialogs.Seen()[0].caption, QStringLiteral("Внимание!"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(form->CurrentFileName, current);
    EXPECT_TRUE(ImageModified);
}
