// Hostile files for the libraries behind the helper process's wall, lying in
// the user's pictures folder, driven through the real window's roads: the
// photo browser ("Сервис > Просмотр и слайд-шоу": thumbnails, the selected
// photo's camera data, open), the batch ("Пакетная обработка": its list and
// its run). The program stays up, answers, and names the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <fstream>
#include <string>

#include "automation/batch/TBatchPage.h"
#include "output/browser/TForm1.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "raw/HostileFiles.h"
#include "shell/Globals.h"
#include "shell/dialogs/TFinaBatch.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

struct ShowHook {
    explicit ShowHook(TModalShowHook hook) { SetModalShowHook(std::move(hook)); }
    ~ShowHook() { SetModalShowHook({}); }
};

// This process's resident memory, in bytes.
long long ResidentBytes()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

struct THostile {
    const char* name;
    QByteArray bytes;
};

// One of each library's hostile files, named so they come first in the
// folder, and an ordinary photo with camera data after them.
const std::vector<THostile>& HostileFiles()
{
    static const std::vector<THostile> files = {
        {"a-nested.crw", rawtest::NestedCrw()},
        {"b-lying.dng", rawtest::LyingDng()},
    };
    return files;
}

class HostileFilesTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QDir(pictures).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(pictures));
        for (const THostile& h : HostileFiles()) {
            hostile << QDir(pictures).filePath(QLatin1String(h.name));
            ASSERT_TRUE(rawtest::WriteBytes(hostile.back(), h.bytes));
        }
        photo = QDir(pictures).filePath(QStringLiteral("c-photo.jpg"));
        QImage img(48, 36, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(photo, "JPG", 85));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Camco";
        exif["Exif.Image.Model"] = "Z9";
        image->setExifData(exif);
        image->writeMetadata();
        qvtest::MainFormFixture::SetUp();
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
    }
    void TearDown() override
    {
        SetModalShowHook({});
        TFinaBatch::OpenFolderHook() = {};
        qvtest::MainFormFixture::TearDown();
        QDir(pictures).removeRecursively();
    }

    // The damaged-file message: the program's words, the file, the cause.
    static void ExpectNamedAsDamaged(const QString& text, const QString& file)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << text.toStdString();
        EXPECT_EQ(lines[0], MSG_FILE_NOT_OPEN);
        EXPECT_EQ(lines[1], QDir::toNativeSeparators(file));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Файл повреждён"))) << lines[2].toStdString();
    }

    QString pictures;
    QStringList hostile;
    QString photo;
};

bool WaitForData(TForm1& browser)
{
    return QTest::qWaitFor([&] { return !browser.PhotoDataPending(); }, 10000);
}

}  // namespace

// "Сервис > Просмотр и слайд-шоу" opens on the pictures folder: the first
// file (the nested CRW) is selected and its camera data read, every
// thumbnail is tried, another photo's data and each hostile file's open
// follow; the program answers all the while and names each hostile file.
TEST_F(HostileFilesTest, TheBrowserShowsThemOpensNothingAndNamesThem)
{
    const long long before = ResidentBytes();
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); }, [&](QWidget& w) {
        auto* browser = qobject_cast<TForm1*>(&w);
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->ListingPending(); }, 20000));
        ASSERT_EQ(browser->Files().size(), 3);
        TThumbnailModel* model = browser->ImageEnMView1->Model();
        QElapsedTimer clock;
        clock.start();
        // Every thumbnail is tried, and quickly: the lying DNG is refused
        // from its header, not decoded for a minute.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int r = 0; r < 3; ++r)
                    if (!model->IsReady(r) && !model->IsFailed(r))
                        return false;
                return true;
            },
            20000));
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(model->IsFailed(0));
        EXPECT_TRUE(model->IsFailed(1));
        EXPECT_TRUE(model->IsReady(2));
        // The first file's camera data was read (and broke a helper): its
        // name stands in the data, the rest is dots.
        ASSERT_TRUE(WaitForData(*browser));
        EXPECT_EQ(browser->PhotoDataValuesShown()[0], QStringLiteral("a-nested.crw"));
        EXPECT_EQ(browser->PhotoDataValuesShown()[3], QStringLiteral("..."));
        // The next photo's data comes from a new helper.
        browser->ImageEnMView1->setCurrentIndex(model->index(2));
        browser->ImageEnMView1->SelectRow(2);
        ASSERT_TRUE(WaitForData(*browser));
        EXPECT_EQ(browser->PhotoDataValuesShown()[0], QStringLiteral("c-photo.jpg"));
        EXPECT_EQ(browser->PhotoDataValuesShown()[3], QStringLiteral("Camco"));
        // Opening each hostile file names it as damaged; nothing opens.
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(hostile[row].toStdString());
            browser->ImageEnMView1->setCurrentIndex(model->index(row));
            browser->ImageEnMView1->SelectRow(row);
            ASSERT_TRUE(WaitForData(*browser));
            qvtest::ScriptedDialogs dialogs;
            dialogs.Message(IDOK);
            qvtest::Click(browser->OpenPhoto);
            ExpectNamedAsDamaged(dialogs.LastText(), hostile[row]);
            EXPECT_FALSE(form->HasPicture());
        }
        inspected = true;
    });
    EXPECT_TRUE(inspected);
    // Nothing of the 25000 x 20000 picture is kept in the program.
    EXPECT_LT(ResidentBytes() - before, 300ll << 20);
}

// "Пакетная обработка": the hostile files go to the list, their thumbnails
// fail there, and a run stops at each one and names it, after the photo
// before it is saved.
TEST_F(HostileFilesTest, TheBatchListsThemAndItsRunNamesThem)
{
    QTemporaryDir out;
    TFinaBatch::OpenFolderHook() = [](const QString&) {};
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N189")); }, [&](QWidget& w) {
        auto* browser = qobject_cast<TForm1*>(&w);
        ASSERT_NE(browser, nullptr);
        TBatchPage* page = TBatchPage::Of(browser);
        ASSERT_NE(page, nullptr);
        for (const QString& file : hostile) {
            SCOPED_TRACE(file.toStdString());
            ASSERT_EQ(page->AddFiles({photo, file}), 2);
            TThumbnailModel* model = page->BatchView->Model();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model->IsBusy(); }, 20000));
            EXPECT_TRUE(model->IsReady(0));
            EXPECT_TRUE(model->IsFailed(1));
            page->BaDir->setText(out.path());
            QString finished;
            ShowHook fina([&](QDialog& d) {
                if (auto* f = qobject_cast<TFinaBatch*>(&d)) {
                    finished = f->Label1->text();
                    f->ButtonClose->click();
                }
            });
            qvtest::ScriptedDialogs dialogs;
            dialogs.Message(IDOK);
            qvtest::Click(page->BitBtn1);  // "Старт"
            // The camera file is opened as the RAW road opens it: the
            // damaged-file message names it, then the run's end says what
            // was saved.
            ExpectNamedAsDamaged(dialogs.LastText(), file);
            EXPECT_TRUE(finished.contains(QStringLiteral("Сохранено файлов: 1"))) << finished.toStdString();
            // The list stays and answers; cleared for the next file.
            EXPECT_EQ(page->Files().size(), 2);
            dialogs.Message(IDYES);
            page->ClearSB->click();
            ASSERT_TRUE(page->Files().isEmpty());
            for (const QString& f : QDir(out.path()).entryList(QDir::Files))
                QFile::remove(QDir(out.path()).filePath(f));
        }
        inspected = true;
    });
    EXPECT_TRUE(inspected);
}
