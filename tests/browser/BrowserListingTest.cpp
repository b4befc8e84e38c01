// The browser's folder listing, tree and photo data seen through its window:
// a folder of any size, names that are no valid text, the order of names, a
// busy folder above a favourite, and the photo data table.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <string>

#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/recent/ListFiles.h"
#include "document/recent/RecentList.h"
#include "document/recent/TRecents.h"
#include "output/browser/BrowserOps.h"
#include "output/browser/TForm1.h"
#include "platform/dialogs/FolderTree.h"
#include "platform/fs/FolderRead.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/project/ProjectFile.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

namespace {

long long ResidentBytes()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

using qvtest::JpegBytes;
using qvtest::WriteNative;

class BrowserListingTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
    }
    QString Made(const QString& name)
    {
        const QString path = temp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Opens the browser from its menu item and runs `inspect` in it.
    void InBrowser(const std::function<void(TForm1&)>& inspect)
    {
        bool ran = false;
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                               [&](QWidget& w) {
                                   auto* browser = qobject_cast<TForm1*>(&w);
                                   ASSERT_NE(browser, nullptr);
                                   ran = true;
                                   inspect(*browser);
                               });
        EXPECT_TRUE(ran);
    }
    QTemporaryDir temp;
};

bool WaitListed(TForm1& browser)
{
    return QTest::qWaitFor([&] { return !browser.ListingPending(); }, 60000);
}

// Clicks favourite `row` as a user chooses a folder.
void ClickFavourite(TForm1& browser, int row)
{
    qvtest::Click(browser.Fav->viewport(), browser.Fav->visualItemRect(browser.Fav->item(row)).center());
}

bool ShownThumbnailsDecoded(TForm1& browser)
{
    TThumbnailGrid* grid = browser.ImageEnMView1;
    TThumbnailModel* model = grid->Model();
    bool any = false;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (!grid->viewport()->rect().intersects(grid->visualRect(model->index(r))))
            continue;
        any = true;
        if (!model->IsReady(r))
            return false;
    }
    return any;
}

// The longest the window takes to handle a posted event while `until` is
// false: its answer time while it works.
qint64 LongestAnswerUntil(const std::function<bool()>& until, int timeoutMs)
{
    qint64 longest = 0;
    QElapsedTimer total;
    total.start();
    while (!until() && total.elapsed() < timeoutMs) {
        QElapsedTimer posted;
        posted.start();
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
        longest = std::max(longest, posted.elapsed());
        QTest::qWait(5);
    }
    return longest;
}

}  // namespace

// Fifty thousand photos (links to one small JPEG): the click on the
// favourite and every moment of the listing leave the window answering, the
// first photos show with their thumbnails, and only the thumbnails shown are
// decoded and kept, at the top and at the end of the list alike.
TEST_F(BrowserListingTest, AFolderOfFiftyThousandPhotosKeepsTheWindowAnsweringAndItsMemoryBounded)
{
    constexpr int kPhotos = 50000;
    const QString big = Made(QStringLiteral("big"));
    const QString seed = temp.filePath(QStringLiteral("seed.jpg"));
    ASSERT_TRUE(WriteNative(QFile::encodeName(seed), JpegBytes(Qt::darkGreen)));
    for (int i = 1; i <= kPhotos; ++i)
        ASSERT_EQ(::link(QFile::encodeName(seed).constData(),
                         QFile::encodeName(QDir(big).filePath(QStringLiteral("снимок %1.jpg").arg(i))).constData()),
                  0)
            << i;
    ASSERT_TRUE(SaveFavorites({big}));
    const long long before = ResidentBytes();
    long long after = -1, atTheEnd = -1;
    qint64 click = -1, answer = -1;
    InBrowser([&](TForm1& browser) {
        ASSERT_EQ(browser.Fav->count(), 1);
        QElapsedTimer clock;
        clock.start();
        ClickFavourite(browser, 0);
        click = clock.elapsed();
        TThumbnailModel* model = browser.ImageEnMView1->Model();
        answer = LongestAnswerUntil([&] { return !browser.ListingPending() && ShownThumbnailsDecoded(browser); },
                                    120000);
        ASSERT_TRUE(WaitListed(browser));
        ASSERT_EQ(model->rowCount(), kPhotos);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownThumbnailsDecoded(browser); }, 20000));
        EXPECT_EQ(model->Item(1).Caption, QStringLiteral("снимок 2.jpg"));
        EXPECT_LE(model->DecodedCount(), 600);
        after = ResidentBytes();
        // To the end of the list: its thumbnails decode, the first ones go
        // as more are shown.
        browser.ImageEnMView1->setFocus();
        qvtest::PressKey(browser.ImageEnMView1, Qt::Key_End);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ShownThumbnailsDecoded(browser) && model->IsReady(kPhotos - 1); }, 20000));
        EXPECT_LE(model->DecodedCount(), 600);
        atTheEnd = ResidentBytes();
        browser.reject();
    });
    std::printf("[ measured ] click %lld ms, longest answer while listing %lld ms, RSS %lld MB before, %lld MB "
                "listed, %lld MB at the end\n",
                (long long)click, (long long)answer, before >> 20, after >> 20, atTheEnd >> 20);
    // Far above a smooth window's answer, far below what reading the whole
    // folder on the interface thread takes.
    EXPECT_LT(click, 1000);
    EXPECT_LT(answer, 1000);
    EXPECT_LT(after, 1LL << 30);
    EXPECT_LT(atTheEnd, 1LL << 30);
}

// A photo whose name holds bytes that are no valid text is listed (shown
// with replacement characters), its thumbnail decodes and "Редактировать
// фото" opens that very file; the photos are in the program's natural order.
TEST_F(BrowserListingTest, NamesAreListedInNaturalOrderAndOpenedByTheirBytes)
{
    const QString folder = Made(QStringLiteral("names"));
    const QByteArray odd = QFile::encodeName(folder) + "/bad\xff\xfename.jpg";
    ASSERT_TRUE(WriteNative(odd, JpegBytes(Qt::red)));
    for (const char* name : {"снимок 10.jpg", "снимок 2.jpg", "Снимок 1.jpg"})
        ASSERT_TRUE(WriteNative(QFile::encodeName(QDir(folder).filePath(QString::fromUtf8(name))), JpegBytes(Qt::blue)));
    const QString shown = QStringLiteral("bad\uFFFD\uFFFDname.jpg");
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(folder);
        ASSERT_TRUE(WaitListed(browser));
        TThumbnailModel* model = browser.ImageEnMView1->Model();
        QStringList captions;
        for (int r = 0; r < model->rowCount(); ++r)
            captions << model->Item(r).Caption;
        EXPECT_EQ(captions, (QStringList{shown, QStringLiteral("Снимок 1.jpg"), QStringLiteral("снимок 2.jpg"),
                                         QStringLiteral("снимок 10.jpg")}));
        ASSERT_EQ(captions.indexOf(shown), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->IsReady(0) || model->IsFailed(0); }, 10000));
        EXPECT_TRUE(model->IsReady(0));
        qvtest::Click(browser.ImageEnMView1->viewport(), browser.ImageEnMView1->visualRect(model->index(0)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.PhotoDataPending(); }, 5000));
        EXPECT_EQ(browser.PhotoDataValuesShown().value(0), shown);
        EXPECT_EQ(browser.PhotoDataValuesShown().value(1), QStringLiteral("48 x 36"));
        qvtest::Click(browser.OpenPhoto);
    });
    // The main window shows that file's picture, named as the list showed it.
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(QFileInfo(form->CurrentFileName).fileName(), shown);
    struct stat opened {}, original {};
    ASSERT_EQ(stat(QFile::encodeName(form->CurrentFileName).constData(), &opened), 0);
    ASSERT_EQ(stat(odd.constData(), &original), 0);
    EXPECT_EQ(opened.st_ino, original.st_ino);
    const TBitmap32& picture = form->ImgView->Bitmap();
    const QColor centre = QColor::fromRgb(picture.Pixel(picture.Width() / 2, picture.Height() / 2));
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.blue(), 60);
    ::unlink(odd.constData());  // a name no text reaches: the folder's removal would leave it
}

// A folder whose name holds bytes that are no valid text shows in the tree
// (with replacement characters); chosen there, it lists its photos, that of
// a name no valid text among them, and "Редактировать фото" opens the very
// file; so does "Файл > Открыть" given the names as shown.
TEST_F(BrowserListingTest, AFolderNamedByBytesIsListedEnteredAndItsPhotosOpened)
{
    const QString above = Made(QStringLiteral("above"));
    const QByteArray odd = QFile::encodeName(above) + "/bad\xff\xfe folder";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    const QByteArray plainPhoto = odd + "/снимок.jpg";
    const QByteArray oddPhoto = odd + "/bad\xfe.jpg";
    ASSERT_TRUE(WriteNative(plainPhoto, JpegBytes(Qt::blue)));
    ASSERT_TRUE(WriteNative(oddPhoto, JpegBytes(Qt::red)));
    const QString shownFolder = QStringLiteral("bad\uFFFD\uFFFD folder");
    const QString shownPhoto = QStringLiteral("bad\uFFFD.jpg");
    const auto removeFixture = qScopeGuard([&] {
        ::unlink(plainPhoto.constData());
        ::unlink(oddPhoto.constData());
        ::rmdir(odd.constData());
    });
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(above);
        ASSERT_TRUE(WaitListed(browser));
        TFolderTree* tree = browser.STV;
        TFolderModel* model = tree->FolderModel();
        ASSERT_NE(model, nullptr);
        const QModelIndex parent = tree->currentIndex();
        ASSERT_EQ(model->filePath(parent), above);
        tree->expand(parent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(parent) == 1; }, 5000));
        const QModelIndex row = model->index(0, 0, parent);
        EXPECT_EQ(row.data().toString(), shownFolder);
        // Chosen with the mouse, as a user does: on the part of its row in
        // sight (the rows are as wide as the longest name beside them).
        tree->scrollTo(row);
        qvtest::Click(tree->viewport(), tree->visualRect(row).intersected(tree->viewport()->rect()).center());
        ASSERT_EQ(tree->currentIndex(), row);
        ASSERT_TRUE(WaitListed(browser));
        TThumbnailModel* thumbs = browser.ImageEnMView1->Model();
        QStringList captions;
        for (int r = 0; r < thumbs->rowCount(); ++r)
            captions << thumbs->Item(r).Caption;
        EXPECT_EQ(captions, (QStringList{shownPhoto, QStringLiteral("снимок.jpg")}));
        ASSERT_EQ(thumbs->rowCount(), 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return (thumbs->IsReady(0) || thumbs->IsFailed(0)) &&
                                                 (thumbs->IsReady(1) || thumbs->IsFailed(1)); },
                                    10000));
        EXPECT_TRUE(thumbs->IsReady(0));
        EXPECT_TRUE(thumbs->IsReady(1));
        // The folder is current again when asked for by the name it is
        // reached through.
        const QString reached = model->filePath(row);
        browser.OpenFolder(above);
        ASSERT_TRUE(WaitListed(browser));
        browser.OpenFolder(reached);
        ASSERT_TRUE(WaitListed(browser));
        EXPECT_EQ(tree->currentIndex().data().toString(), shownFolder);
        ASSERT_EQ(thumbs->rowCount(), 2);
        qvtest::Click(browser.ImageEnMView1->viewport(), browser.ImageEnMView1->visualRect(thumbs->index(1)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.PhotoDataPending(); }, 5000));
        EXPECT_EQ(browser.PhotoDataValuesShown().value(0), QStringLiteral("снимок.jpg"));
        qvtest::Click(browser.OpenPhoto);
    });
    // The main window shows that file's picture.
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(QFileInfo(form->CurrentFileName).fileName(), QStringLiteral("снимок.jpg"));
    EXPECT_EQ(QFileInfo(QFileInfo(form->CurrentFileName).path()).fileName(), shownFolder);
    struct stat opened {}, original {};
    ASSERT_EQ(stat(QFile::encodeName(form->CurrentFileName).constData(), &opened), 0);
    ASSERT_EQ(stat(plainPhoto.constData(), &original), 0);
    EXPECT_EQ(opened.st_ino, original.st_ino);
    const TBitmap32& picture = form->ImgView->Bitmap();
    const QColor centre = QColor::fromRgb(picture.Pixel(picture.Width() / 2, picture.Height() / 2));
    EXPECT_GT(centre.blue(), 200);
    EXPECT_LT(centre.red(), 60);

    // "Файл > Открыть" answered with the name as a file dialog shows it
    // opens the file of that name.
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(QDir(above).filePath(shownFolder + QLatin1Char('/') + shownPhoto));
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    ASSERT_EQ(stat(QFile::encodeName(form->CurrentFileName).constData(), &opened), 0);
    ASSERT_EQ(stat(oddPhoto.constData(), &original), 0);
    EXPECT_EQ(opened.st_ino, original.st_ino);
    const TBitmap32& red = form->ImgView->Bitmap();
    EXPECT_GT(QColor::fromRgb(red.Pixel(red.Width() / 2, red.Height() / 2)).red(), 200);

    // The recent list keeps both photos by where they lie, as they show
    // (the run's links go with the run), and reaches them from that.
    // The list's file is written once the window has shown the photo.
    const QString shownPlace = QDir(above).filePath(shownFolder);
    QString text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile stored(RecentFilesList().FileName());
            text.clear();
            return stored.open(QIODevice::ReadOnly) && ReadProjectContainer(stored, text) &&
                   text.contains(shownPlace + QLatin1Char('/') + shownPhoto);
        },
        5000));
    EXPECT_TRUE(text.contains(shownPlace + QStringLiteral("/снимок.jpg")));
    EXPECT_TRUE(text.contains(shownPlace + QLatin1Char('/') + shownPhoto));
    EXPECT_FALSE(text.contains(QStringLiteral("quarvelink-names-")));
    TRecentList reread(RecentFilesList().FileName());
    ASSERT_TRUE(reread.LoadXML());
    int reached = 0;
    for (const TRecientElement& e : reread.ReMass) {
        struct stat listed {};
        if (stat(QFile::encodeName(e.FileName).constData(), &listed) == 0 && listed.st_ino == original.st_ino)
            ++reached;
    }
    EXPECT_EQ(reached, 1);
}

// Files come and go all the time in the folder above a favourite and in the
// favourite itself (as in the system's temporary folder): neither the tree
// nor the list reads those folders again or repaints for files they do not
// show, and both still show a folder or a photo made there.
TEST_F(BrowserListingTest, FilesComingAndGoingInWatchedFoldersCostTheBrowserNothing)
{
    const QString parent = Made(QStringLiteral("busy"));
    const QString favourite = Made(QStringLiteral("busy/favourite"));
    ASSERT_TRUE(SaveFavorites({favourite}));
    InBrowser([&](TForm1& browser) {
        ClickFavourite(browser, 0);
        ASSERT_TRUE(WaitListed(browser));
        TFolderModel* model = browser.STV->FolderModel();
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(browser.STV->CurrentFolder(), favourite);
        QTest::qWait(500);
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } treePaints, listPaints;
        browser.STV->viewport()->installEventFilter(&treePaints);
        browser.ImageEnMView1->viewport()->installEventFilter(&listPaints);
        // The rows of the busy folder. The system's temporary folder above it
        // really gains and loses folders meanwhile (other programs' temporary
        // folders): each of those changes may repaint the tree once.
        int rowChanges = 0, rowsElsewhere = 0;
        const auto changed = [&] { ++rowChanges; };
        const auto changedIn = [&](const QModelIndex& in) {
            if (model->filePath(in) == parent)
                ++rowChanges;
            else
                ++rowsElsewhere;
        };
        QObject scope;
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &scope, changedIn);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &scope, changedIn);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &scope, changed);
        QObject::connect(model, &QAbstractItemModel::dataChanged, &scope, changed);
        const int readsBefore = model->Reads(parent);
        const int listingsBefore = browser.Listings();
        QElapsedTimer clock;
        clock.start();
        int changes = 0;
        while (clock.elapsed() < 3000) {
            for (const QString& folder : {parent, favourite}) {
                const QString file = QDir(folder).filePath(QStringLiteral("tmp%1.part").arg(changes % 7));
                WriteNative(QFile::encodeName(file), "x");
                QFile::remove(file);
                changes += 2;
            }
            QTest::qWait(20);
        }
        QTest::qWait(700);
        const int reads = model->Reads(parent) - readsBefore;
        const int listings = browser.Listings() - listingsBefore;
        std::printf("[ measured ] %d changes in %lld ms: %d repaints of the tree, %d of the list, %d row changes "
                    "(%d elsewhere), %d reads of the busy folder, %d listings of the favourite\n",
                    changes, (long long)clock.elapsed(), treePaints.paints, listPaints.paints, rowChanges,
                    rowsElsewhere, reads, listings);
        EXPECT_GT(changes, 100);
        EXPECT_EQ(rowChanges, 0);
        EXPECT_EQ(reads, 0);
        EXPECT_EQ(listings, 0);
        EXPECT_LE(treePaints.paints, rowsElsewhere);
        EXPECT_EQ(listPaints.paints, 0);
        // A folder made above shows in the tree, a photo made in the
        // favourite in the list.
        const QModelIndex above = model->index(parent);
        const int rows = model->rowCount(above);
        ASSERT_TRUE(QDir().mkpath(QDir(parent).filePath(QStringLiteral("new"))));
        const QString photo = QDir(favourite).filePath(QStringLiteral("new.jpg"));
        ASSERT_TRUE(WriteNative(QFile::encodeName(photo), JpegBytes(Qt::red)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(above) == rows + 1; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser.Files().contains(photo); }, 5000));
        browser.STV->viewport()->removeEventFilter(&treePaints);
        browser.ImageEnMView1->viewport()->removeEventFilter(&listPaints);
        browser.reject();
    });
}

// The photo data: fields the photo does not give read "...", on screen and
// to a screen reader alike; the table is one Tab stop, opens no editor, and
// a folder is a favourite once however often it is added.
// A folder slow to read (a network share, a slow mount): choosing it and
// opening its row in the tree leave the window answering; past a moment
// both the tree and the status bar say that the folder is being read, and
// its subfolders and photos show once read.
TEST_F(BrowserListingTest, ASlowFolderLeavesTheWindowAnsweringAndIsSaid)
{
    const QString slow = Made(QStringLiteral("slow"));
    Made(QStringLiteral("slow/2019"));
    Made(QStringLiteral("slow/2020"));
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(WriteNative(QFile::encodeName(QDir(slow).filePath(QString::fromLatin1(name))), JpegBytes(Qt::red)));
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(temp.path());
        ASSERT_TRUE(WaitListed(browser));
        TFolderTree* tree = browser.STV;
        TFolderModel* model = tree->FolderModel();
        ASSERT_NE(model, nullptr);
        // The rows around it come from reads of their own: clicked once
        // they are all in, it stays where it is seen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->Reading(); }, 10000));
        const QModelIndex row = model->index(slow);
        ASSERT_TRUE(row.isValid());
        tree->scrollTo(row);
        const int onWindowThread = FolderReadsOnWindowThreadForTest();
        HoldFolderReadsForTest(60000);
        auto release = qScopeGuard([] { HoldFolderReadsForTest(0); });

        // Chosen with the mouse and opened with the key, as a user does. The
        // pointer's move lets other events in (folders of other programs
        // coming and going shift the rows): the row is found again for the
        // press, on its part in sight (a long name's row runs past it).
        const auto inSight = [&] { return tree->visualRect(row).intersected(tree->viewport()->rect()).center(); };
        QTest::mouseMove(tree->viewport(), inSight());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, inSight());
        ASSERT_EQ(tree->currentIndex(), row);
        QTest::keyClick(tree, Qt::Key_Right);
        // The list's read and the tree's, and any of a folder above that
        // other programs keep changing meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() >= 2; }, 10000));
        bool timerRan = false;
        QTimer::singleShot(0, &browser, [&] { timerRan = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 10000));
        EXPECT_TRUE(browser.ListingPending());
        EXPECT_TRUE(model->Reading());
        const auto treeSays = [&] {
            for (QLabel* label : tree->viewport()->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == FolderReadingText())
                    return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(treeSays, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser.STM->currentMessage() == FolderReadingText(); }, 10000))
            << browser.STM->currentMessage().toStdString();

        HoldFolderReadsForTest(0);
        ASSERT_TRUE(WaitListed(browser));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->Reading(); }, 10000));
        ASSERT_EQ(model->rowCount(row), 2);
        EXPECT_EQ(model->index(0, 0, row).data().toString(), QStringLiteral("2019"));
        EXPECT_TRUE(tree->isExpanded(row));
        EXPECT_EQ(browser.Files(), (QStringList{QDir(slow).filePath("a.jpg"), QDir(slow).filePath("b.jpg")}));
        EXPECT_FALSE(treeSays());
        EXPECT_NE(browser.STM->currentMessage(), FolderReadingText());
        EXPECT_EQ(FolderReadsOnWindowThreadForTest(), onWindowThread);
        browser.reject();
    });
}

// A favourite inside a folder slow to read is current at once: the tree
// makes its row without waiting for the folders above it, whose other
// subfolders come once they have been read.
TEST_F(BrowserListingTest, AFavouriteInASlowFolderIsCurrentAtOnce)
{
    const QString slow = Made(QStringLiteral("slow"));
    const QString favourite = Made(QStringLiteral("slow/favourite"));
    Made(QStringLiteral("slow/another"));
    ASSERT_TRUE(SaveFavorites({favourite}));
    InBrowser([&](TForm1& browser) {
        ASSERT_TRUE(WaitListed(browser));
        TFolderModel* model = browser.STV->FolderModel();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->Reading(); }, 10000));
        const int onWindowThread = FolderReadsOnWindowThreadForTest();
        HoldFolderReadsForTest(60000);
        auto release = qScopeGuard([] { HoldFolderReadsForTest(0); });

        ClickFavourite(browser, 0);
        EXPECT_EQ(browser.STV->CurrentFolder(), favourite);
        ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() > 0; }, 10000));
        EXPECT_TRUE(browser.ListingPending());
        EXPECT_TRUE(model->Reading());

        HoldFolderReadsForTest(0);
        ASSERT_TRUE(WaitListed(browser));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->Reading(); }, 10000));
        const QModelIndex above = model->index(slow);
        ASSERT_EQ(model->rowCount(above), 2);
        EXPECT_EQ(model->index(0, 0, above).data().toString(), QStringLiteral("another"));
        EXPECT_EQ(browser.STV->CurrentFolder(), favourite);
        EXPECT_EQ(FolderReadsOnWindowThreadForTest(), onWindowThread);
        browser.reject();
    });
}

TEST_F(BrowserListingTest, PhotoDataShowDotsForMissingFieldsAndTakeNoInput)
{
    const QString folder = Made(QStringLiteral("camera"));
    const QString photo = QDir(folder).filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(WriteNative(QFile::encodeName(photo), JpegBytes(Qt::gray)));
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Camco";
        image->setExifData(exif);
        image->writeMetadata();
    }
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(folder);
        ASSERT_TRUE(WaitListed(browser));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.PhotoDataPending(); }, 5000));
        const QStringList v = browser.PhotoDataValuesShown();
        EXPECT_EQ(v.value(3), QStringLiteral("Camco"));
        for (int row : {2, 4, 5, 7, 8})
            EXPECT_EQ(v.value(row), QStringLiteral("...")) << row;
        QTableWidget* table = browser.PhotoData;
        QAccessibleInterface* bus = QAccessible::queryAccessibleInterface(table);
        ASSERT_NE(bus, nullptr);
        ASSERT_NE(bus->tableInterface(), nullptr);
        for (int row : {4, 5, 7, 8}) {
            QAccessibleInterface* cell = bus->tableInterface()->cellAt(row, 1);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Name), table->item(row, 1)->text()) << row;
        }

        // One Tab stop: reached by Tab, left by the next.
        ASSERT_TRUE(table->focusPolicy() & Qt::TabFocus);
        table->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 2000));
        table->setCurrentCell(4, 1);
        // Enter there presses no button of the window either.
        const int favourites = browser.Fav->count();
        for (int key : {Qt::Key_Return, Qt::Key_F2})
            qvtest::PressKey(table, key);
        qvtest::TypeKeys(table, QStringLiteral("X"), false);
        EXPECT_EQ(table->findChild<QLineEdit*>(), nullptr);
        EXPECT_EQ(table->item(4, 1)->text(), QStringLiteral("..."));
        EXPECT_EQ(browser.Fav->count(), favourites);
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_FALSE(table->hasFocus());

        // "Добавить в Избранное" twice: listed once.
        qvtest::Click(browser.AddFav);
        qvtest::Click(browser.AddFav);
        EXPECT_EQ(browser.Fav->count(), favourites + 1);
        browser.reject();
    });
}

namespace {

// Takes away the rights a root user has to every file while it lives, as
// the browser of an ordinary user meets a photo or folder without them:
// the effective user becomes "nobody" for every thread (the real one stays,
// to come back). Does nothing for an ordinary user.
class TWithoutRootRights {
public:
    explicit TWithoutRootRights(const QString& reachable)
    {
        if (geteuid() != 0)
            return;
        // "nobody" reaches the test's folder.
        EXPECT_EQ(::chmod(QFile::encodeName(reachable).constData(), 0755), 0);
        m_dropped = ::seteuid(65534) == 0;
        EXPECT_TRUE(m_dropped);
    }
    ~TWithoutRootRights()
    {
        if (m_dropped)
            EXPECT_EQ(::seteuid(0), 0);
    }
    TWithoutRootRights(const TWithoutRootRights&) = delete;
    TWithoutRootRights& operator=(const TWithoutRootRights&) = delete;

private:
    bool m_dropped = false;
};

QString StatusText(TForm1& browser) { return browser.STM->currentMessage(); }

}  // namespace

// A photo the user may not read is listed and, chosen, says why its data
// are empty; a folder the user may not read says so too, and nothing of
// the folder shown before stays in the photo data.
TEST_F(BrowserListingTest, APhotoAndAFolderWithoutRightsSayWhy)
{
    const QString noRights = QStringLiteral("Нет прав доступа к файлу или папке.");
    const QString folder = Made(QStringLiteral("rights"));
    ASSERT_TRUE(WriteNative(QFile::encodeName(QDir(folder).filePath(QStringLiteral("a.jpg"))), JpegBytes(Qt::red)));
    const QByteArray locked = QFile::encodeName(QDir(folder).filePath(QStringLiteral("b.jpg")));
    ASSERT_TRUE(WriteNative(locked, JpegBytes(Qt::blue)));
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    const QString closed = Made(QStringLiteral("closed"));
    ASSERT_TRUE(WriteNative(QFile::encodeName(QDir(closed).filePath(QStringLiteral("c.jpg"))), JpegBytes(Qt::green)));
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(closed).constData(), 0755); });
    InBrowser([&](TForm1& browser) {
        {
            TWithoutRootRights asUser(temp.path());
            browser.OpenFolder(folder);
            ASSERT_TRUE(WaitListed(browser));
            TThumbnailModel* model = browser.ImageEnMView1->Model();
            ASSERT_EQ(model->rowCount(), 2);
            EXPECT_EQ(model->Item(1).Caption, QStringLiteral("b.jpg"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.PhotoDataPending(); }, 5000));
            const QStringList readable = browser.PhotoDataValuesShown();
            ASSERT_EQ(readable.value(0), QStringLiteral("a.jpg"));
            EXPECT_FALSE(readable.value(1).isEmpty());
            EXPECT_NE(StatusText(browser), noRights);
            // Its name alone, every other field empty.
            QStringList emptied = EmptyPhotoDataValues(readable);
            emptied[0] = QStringLiteral("b.jpg");
            emptied[1].clear();

            browser.ImageEnMView1->SelectRow(1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(browser) == noRights; }, 5000))
                << StatusText(browser).toStdString();
            EXPECT_EQ(browser.PhotoDataValuesShown(), emptied);

            browser.ImageEnMView1->SelectRow(0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return browser.PhotoDataValuesShown() == readable; }, 5000));
            browser.OpenFolder(closed);
            ASSERT_TRUE(WaitListed(browser));
            EXPECT_EQ(model->rowCount(), 0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(browser) == noRights; }, 5000))
                << StatusText(browser).toStdString();
            emptied[0].clear();
            EXPECT_EQ(browser.PhotoDataValuesShown(), emptied);
        }
        browser.reject();
    });
}

// Another program adds a photo to the folder shown ten times a second: the
// list keeps up while it goes on, never waiting for the folder to be quiet.
TEST_F(BrowserListingTest, AFolderThatKeepsChangingIsKeptUpWith)
{
    const QString folder = Made(QStringLiteral("arriving"));
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(folder);
        ASSERT_TRUE(WaitListed(browser));
        TThumbnailModel* model = browser.ImageEnMView1->Model();
        int written = 0;
        QTimer writer;
        writer.setInterval(100);
        QObject::connect(&writer, &QTimer::timeout, [&] {
            ++written;
            WriteNative(QFile::encodeName(QDir(folder).filePath(QStringLiteral("кадр %1.jpg").arg(written))),
                        JpegBytes(Qt::darkBlue));
        });
        writer.start();
        QTest::qWait(2500);
        const int before = written;
        ASSERT_GT(before, 5);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() >= before; }, 5000))
            << model->rowCount() << " of " << before << " photos listed";
        std::printf("[ measured ] %d photos written, %d listed %lld ms later, changes going on\n", before,
                    model->rowCount(), (long long)clock.elapsed());
        EXPECT_TRUE(writer.isActive());
        writer.stop();
        browser.reject();
    });
}

// Folders twelve levels deep with long names, in a tree of the default
// width and in one narrowed to the folder column of a netbook's screen: the
// chosen folder's name and that of the folder beside it, which is not
// chosen, show whole, the tree scrolling from side to side to reach them.
TEST_F(BrowserListingTest, DeepFoldersShowTheirWholeNamesInTheTree)
{
    QString path = QStringLiteral("deep");
    for (int level = 1; level < 12; ++level)
        path += QStringLiteral("/уровень %1").arg(level);
    const QString name = QStringLiteral("Фотографии летнего отпуска на море");
    const QString beside = QStringLiteral("Фотографии зимних каникул в горах и у реки");
    const QString deep = Made(path + QLatin1Char('/') + name);
    Made(path + QLatin1Char('/') + beside);
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(deep);
        ASSERT_TRUE(WaitListed(browser));
        TFolderTree* tree = browser.STV;
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->CurrentFolder() == deep; }, 5000));
        // (Rows the folder's read brings in may come before these: the
        // indexes keep to their rows.)
        const QPersistentModelIndex current(tree->currentIndex());
        ASSERT_EQ(current.data(Qt::DisplayRole).toString(), name);
        QPersistentModelIndex other;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QModelIndex parent = current.parent();
                for (int row = 0; row < tree->model()->rowCount(parent) && !other.isValid(); ++row)
                    if (tree->model()->index(row, 0, parent).data(Qt::DisplayRole).toString() == beside)
                        other = tree->model()->index(row, 0, parent);
                return other.isValid();
            },
            5000))
            << "the folder beside the chosen one is not in the tree";
        // Each name whole in its row, and the row's end within the tree's
        // scrolling reach.
        const auto unreadable = [&](const QModelIndex& index) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect row = tree->visualRect(index);
            const int needed = tree->fontMetrics().horizontalAdvance(text) + tree->iconSize().width();
            const int reach = tree->horizontalScrollBar()->maximum() + tree->viewport()->width();
            if (row.width() >= needed && row.left() + tree->horizontalScrollBar()->value() + needed <= reach)
                return QString();
            return QStringLiteral("'%1': its row is %2 px wide from %3, its name %4, the tree reaches %5")
                .arg(text)
                .arg(row.width())
                .arg(row.left() + tree->horizontalScrollBar()->value())
                .arg(needed)
                .arg(reach);
        };
        for (const int column : {0, 150}) {
            SCOPED_TRACE(column ? "the folder column narrowed" : "the folder column as it opens");
            if (column) {
                QList<int> sizes = browser.FolderSplitter->sizes();
                sizes[1] += sizes[0] - column;
                sizes[0] = column;
                browser.FolderSplitter->setSizes(sizes);
                ASSERT_TRUE(QTest::qWaitFor([&] { return tree->width() <= column; }, 5000));
            }
            QString why;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    why = unreadable(current);
                    if (why.isEmpty())
                        why = unreadable(other);
                    return why.isEmpty();
                },
                5000))
                << why.toStdString();
            EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
        }
        browser.reject();
    });
}
