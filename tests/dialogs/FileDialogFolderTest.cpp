// Where the file dialogs start and what a typed name means: with no current
// file they start in the folder the last dialog ended in (the user's
// Pictures folder the first time, the home folder without one), never in
// the program's working folder, and a name typed in them is a file of the
// folder they show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class FileDialogFolder : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        ForgetLastFileDialogFolder();
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        ASSERT_FALSE(pictures.isEmpty());
        ASSERT_TRUE(QDir().mkpath(pictures));
        ASSERT_NE(QFileInfo(pictures).absoluteFilePath(), QDir::currentPath());
        MainFormFixture::SetUp();
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
    }
    void TearDown() override
    {
        MainFormFixture::TearDown();
        QDir(pictures).removeRecursively();
        ForgetLastFileDialogFolder();
    }
    static QString Photo(const QString& folder, const QString& name, QColor colour)
    {
        QDir().mkpath(folder);
        QImage img(12, 8, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = QDir(folder).filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // "Открыть фото" with a name typed into the dialog; the folder it
    // started in.
    QString OpenTyped(const QString& typed)
    {
        qvtest::ScriptedDialogs dialogs;
        if (ImageModified)
            dialogs.Message(IDNO);  // the pasted picture is not kept
        dialogs.File(typed);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        EXPECT_EQ(dialogs.Pending(), 0u);
        for (const TDialogRequest& r : dialogs.Seen())
            if (r.kind == TDialogRequest::OpenFile)
                return r.directory;
        return QString();
    }
    void Paste()
    {
        QImage pasted(7, 5, QImage::Format_RGB32);
        pasted.fill(QColor(200, 10, 30));
        QApplication::clipboard()->setImage(pasted);
        qvtest::ScriptedDialogs dialogs;
        if (ImageModified)
            dialogs.Message(IDNO);
        qvtest::ClickMenuItem(*form, QStringLiteral("N22"));
        ASSERT_EQ(form->ImgView->Bitmap().Width(), 7);
        ASSERT_TRUE(form->CurrentFileName.isEmpty());
    }

    QString pictures;
    QTemporaryDir other;
};

TEST_F(FileDialogFolder, OpenAndSaveStartInTheLastFolderAndTakeTypedNamesThere)
{
    const QString inPictures = Photo(pictures, QStringLiteral("a.png"), Qt::green);
    const QString inOther = Photo(other.path(), QStringLiteral("b.png"), Qt::blue);
    Photo(other.path(), QStringLiteral("c.png"), Qt::yellow);

    // From the start page: the Pictures folder, and a typed name is its file.
    EXPECT_EQ(OpenTyped(QStringLiteral("a.png")), pictures);
    EXPECT_EQ(form->CurrentFileName, inPictures);

    // With a current file: that file's folder, as before.
    EXPECT_EQ(OpenTyped(inOther), pictures);
    EXPECT_EQ(form->CurrentFileName, inOther);

    // After a paste there is no current file: the last folder used.
    Paste();
    EXPECT_EQ(OpenTyped(QStringLiteral("c.png")), other.path());
    EXPECT_EQ(form->CurrentFileName, other.filePath(QStringLiteral("c.png")));

    // "Сохранить как" of a pasted picture: the same rule, the typed name
    // written in the folder shown.
    Paste();
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(QStringLiteral("pasted.png"), 1);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_EQ(dialogs.Seen().front().kind, TDialogRequest::SaveFile);
        EXPECT_EQ(dialogs.Seen().front().directory, other.path());
    }
    EXPECT_TRUE(QFileInfo(other.filePath(QStringLiteral("pasted.png"))).isFile());
    EXPECT_FALSE(QFileInfo(QDir::current().filePath(QStringLiteral("pasted.png"))).exists());
}

TEST_F(FileDialogFolder, WithoutAPicturesFolderTheHomeFolder)
{
    ASSERT_TRUE(QDir(pictures).removeRecursively());
    qvtest::ScriptedDialogs dialogs;
    dialogs.Cancel();
    qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen().front().directory, QDir::homePath());
}

}  // namespace
