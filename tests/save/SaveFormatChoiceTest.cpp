// "Сохранить как..." offers the format of the open file: every extension the
// save dialog lists preselects its own entry, whichever road opened the
// file (the command line, the open dialog, the folder navigator, the recent
// pictures), and the real file dialog shows that entry.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QToolButton>

#include <cstdlib>
#include <string>

#include "document/navigator/MainFormNavigatorHost.h"
#include "document/recent/RecentCommands.h"
#include "document/save/SaveFormats.h"
#include "output/jpeg/JpegForms.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// Every extension of the save dialog's list with its entry (1-based), as a
// user reads the list.
const struct {
    const char* ext;
    int entry;
} kListed[] = {
    {"tif", 1}, {"tiff", 1}, {"fax", 1}, {"g3n", 1}, {"g3f", 1}, {"xif", 1}, {"gif", 2},  {"jpg", 3},
    {"jpeg", 3}, {"jpe", 3}, {"jif", 3}, {"pxm", 4}, {"ppm", 4}, {"pgm", 4}, {"pbm", 4}, {"bmp", 5},
    {"dib", 5}, {"rle", 5}, {"tga", 6}, {"targa", 6}, {"vda", 6}, {"icb", 6}, {"vst", 6}, {"pix", 6},
    {"png", 7}, {"pdf", 8}, {"psd", 9},
};

class SaveFormatChoiceTest : public qvtest::MainFormFixture {
protected:
    // A small picture written in the format of the extension.
    QString Picture(const QString& folder, const QString& name)
    {
        QDir().mkpath(dir.filePath(folder));
        TIEBitmap bmp(24, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 9), uint8_t(y * 13), 80);
        const QString path = dir.filePath(folder + QLatin1Char('/') + name);
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        return path;
    }

    // The entry "Сохранить как..." preselects (1-based); the dialog is cancelled.
    int PreselectedEntry(TMainForm& window)
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        qvtest::ClickMenuItem(window, QStringLiteral("mnSaveAs"));
        return dialogs.Seen().empty() ? -1 : dialogs.Seen().front().filterIndex + 1;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(SaveFormatChoiceTest, EveryListedExtensionPreselectsItsEntryOnEveryOpenRoad)
{
    for (const auto& c : kListed) {
        const QString ext = QString::fromLatin1(c.ext);
        SCOPED_TRACE(c.ext);
        // The save dialog's own list names the extension under that entry.
        EXPECT_EQ(SaveFilterIndexForExt(ext), c.entry);
        if (!IsOpenableImageName(QStringLiteral("a.") + ext))
            continue;  // nothing of this kind can be opened
        const QString first = Picture(ext, QStringLiteral("a.") + ext);
        const QString second = Picture(ext, QStringLiteral("b.") + ext);

        // The open dialog.
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(first);
            qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        }
        ASSERT_EQ(form->CurrentFileName, QFileInfo(first).absoluteFilePath());
        EXPECT_EQ(PreselectedEntry(*form), c.entry) << "open dialog";

        // The folder navigator's next photo (its folder read on a worker).
        const auto settled = [&] {
            return QTest::qWaitFor([&] { return FolderNavigatorOf(form.get())->Side().Idle(); }, 10000);
        };
        ASSERT_TRUE(settled());
        QTest::mouseClick(form->OpenNextPhotoBtn, Qt::LeftButton);
        ASSERT_TRUE(settled());
        ASSERT_EQ(form->CurrentFileName, QFileInfo(second).absoluteFilePath());
        EXPECT_EQ(PreselectedEntry(*form), c.entry) << "navigator";

        // The recent pictures of the start panel: the first one opened.
        SetFirstSixPreview(form.get(), false);
        ASSERT_TRUE(QTest::qWaitFor([] { return !StartPanelThumbnailsPending(); }, 10000));
        ASSERT_EQ(form->Recent[1]->toolTip(), QFileInfo(first).fileName());
        QTest::mouseClick(form->Recent[1], Qt::LeftButton);
        ASSERT_EQ(form->CurrentFileName, QFileInfo(first).absoluteFilePath());
        EXPECT_EQ(PreselectedEntry(*form), c.entry) << "recent pictures";
    }
}

// Named on the command line, each kind of file preselects its entry too.
TEST(SaveFormatChoiceCommandLine, TheOpenedFileOfTheCommandLinePreselectsItsEntry)
{
    QTemporaryDir dir;
    for (const auto& c : kListed) {
        const QString ext = QString::fromLatin1(c.ext);
        if (!IsOpenableImageName(QStringLiteral("a.") + ext))
            continue;
        SCOPED_TRACE(c.ext);
        qvtest::PrepareProgramRun();
        const QString path = dir.filePath(QStringLiteral("photo.") + ext);
        TIEBitmap bmp(24, 16);
        bmp.Fill(40, 90, 140);
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        auto form = std::make_unique<TMainForm>(path);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return StartupFinished && form->HasPicture(); }, 30000));
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_EQ(dialogs.Seen().front().filterIndex + 1, c.entry);
        form.reset();
    }
}

// The real file dialog shows the preselected entry in its type box, and the
// entry the user leaves there is the format written.
TEST_F(SaveFormatChoiceTest, TheFileDialogShowsThePreselectedFormat)
{
    for (const char* ext : {"png", "gif", "psd", "bmp"}) {
        SCOPED_TRACE(ext);
        const QString path = Picture(QStringLiteral("real"), QStringLiteral("photo.") + QLatin1String(ext));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        const int entry = SaveFilterIndexForExt(QString::fromLatin1(ext));
        const QString target = dir.filePath(QStringLiteral("real/copy-") + QLatin1String(ext));
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
                                           [&](QWidget& w) {
                                               auto* dialog = qobject_cast<QFileDialog*>(&w);
                                               ASSERT_TRUE(dialog);
                                               auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                                               ASSERT_TRUE(types);
                                               EXPECT_EQ(types->currentIndex(), entry - 1);
                                               EXPECT_TRUE(types->currentText().contains(QString::fromLatin1(ext).toUpper()))
                                                   << types->currentText().toStdString();
                                               // A bare name typed in the dialog's folder.
                                               auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                               ASSERT_TRUE(name);
                                               name->setText(QFileInfo(target).fileName());
                                               QMetaObject::invokeMethod(dialog, "accept");
                                           }));
        // A name without an extension gets the chosen format's.
        EXPECT_TRUE(QFile::exists(target + QLatin1Char('.') + QLatin1String(ext)))
            << QDir(dir.filePath(QStringLiteral("real"))).entryList().join(' ').toStdString();
    }
}

// The type the user picks in the real dialog's "Типы файлов" is the format
// written when the typed name has no extension, whether it is picked with
// the mouse from the list or with the keys (Tab from the name to the box,
// arrows); the JPEG quality window shows for JPEG only.
TEST_F(SaveFormatChoiceTest, ThePickedTypeIsWrittenForANameWithoutExtension)
{
    int qualityShown = 0;
    SetJpegModalHook([&](QDialog&) {
        ++qualityShown;
        return int(QDialog::Accepted);
    });
    const auto restore = qScopeGuard([] { SetJpegModalHook({}); });
    const struct {
        const char* source;
        int picked;
        bool keyboard;
        const char* written;
    } rows[] = {
        {"png", sfBmp, false, "bmp"}, {"png", sfPsd, true, "psd"},  {"png", sfJpeg, false, "jpeg"},
        {"png", sfTiff, true, "tif"}, {"jpg", sfPng, false, "png"}, {"jpg", sfPng, true, "png"},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.source) + (r.keyboard ? " keys " : " mouse ") + r.written);
        ++row;
        const QString path = Picture(QStringLiteral("picked"), QStringLiteral("photo%1.%2").arg(row).arg(QLatin1String(r.source)));
        ImageModified = false;
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        const QString bare = QStringLiteral("copy%1").arg(row);
        qualityShown = 0;
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
                                           [&](QWidget& w) {
                                               auto* dialog = qobject_cast<QFileDialog*>(&w);
                                               ASSERT_TRUE(dialog);
                                               auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                                               auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                               ASSERT_TRUE(types && name);
                                               qvtest::TypeKeys(name, bare);
                                               if (!r.keyboard) {
                                                   qvtest::ChooseItem(types, r.picked - 1);
                                               } else {
                                                   // Tab past the dialog's buttons to the type box.
                                                   for (int k = 0; k < 6 && !types->hasFocus(); ++k)
                                                       qvtest::PressKey(dialog, Qt::Key_Tab);
                                                   ASSERT_TRUE(types->hasFocus());
                                                   const int steps = r.picked - 1 - types->currentIndex();
                                                   for (int k = 0; k < std::abs(steps); ++k)
                                                       qvtest::PressKey(types, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
                                               }
                                               ASSERT_EQ(types->currentIndex(), r.picked - 1);
                                               qvtest::PressKey(r.keyboard ? static_cast<QWidget*>(types) : name,
                                                                Qt::Key_Return);
                                           }));
        const QString written = dir.filePath(QStringLiteral("picked/") + bare + QLatin1Char('.') + QLatin1String(r.written));
        EXPECT_TRUE(QFile::exists(written)) << QDir(dir.filePath(QStringLiteral("picked"))).entryList().join(' ').toStdString();
        EXPECT_EQ(ImageFormatOfFile(written), ImageFormatFromName(written));
        EXPECT_EQ(qualityShown, r.picked == sfJpeg ? 1 : 0);
    }
}
