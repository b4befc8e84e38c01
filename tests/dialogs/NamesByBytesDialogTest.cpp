// File and folder names whose bytes are no valid text, met in the program's
// own file dialogs: a folder of such a name is entered and listed, a photo
// in it opened, edited and saved back over the very bytes it was opened
// from, and a name that looks like another is never taken for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "automation/MacroOperationTable.h"
#include "document/open/DocumentStatus.h"
#include "document/recent/RecentList.h"
#include "document/recent/TRecents.h"
#include "document/save/SaveFormats.h"
#include "output/jpeg/JpegForms.h"
#include "platform/fs/ReachableName.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

namespace {

constexpr TColor32 kMark = 0xFFFF0000u;

using qvtest::JpegBytes;
using qvtest::WriteNative;

QByteArray ReadNative(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

ino_t Inode(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? st.st_ino : 0;
}

// The names of a folder, as bytes (hidden ones too: a temporary file left
// behind shows).
QList<QByteArray> NamesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The superuser writes into any folder: a folder's read-only mark binds it
// only without its right to pass over file permissions, given up here for
// this thread (the one that saves) while the guard lives.
class TWithoutOverride {
public:
    TWithoutOverride()
    {
        if (::geteuid() != 0)
            return;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_old) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_old[0], m_old[1]};
        reduced[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~TWithoutOverride()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_old);
    }
    bool Holds() const { return ::geteuid() != 0 || m_dropped; }

private:
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_old[2] {};
    bool m_dropped = false;
};

class NamesByBytesDialogTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
        ASSERT_TRUE(temp.isValid());
        ForgetLastFileDialogFolder();
        base = QFile::encodeName(temp.path());
        folder = base + "/d\xe9j\xe0";
        photo = folder + "/photo\xff.jpg";
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        ASSERT_TRUE(WriteNative(photo, JpegBytes(Qt::blue)));
        SetJpegModalHook([](QDialog&) { return int(QDialog::Accepted); });
        form->SavaModa = QStringLiteral("1");
    }
    void TearDown() override
    {
        SetJpegModalHook({});
        MainFormFixture::TearDown();
        ::chmod(folder.constData(), 0755);
        for (const QByteArray& name : NamesIn(folder))
            ::unlink((folder + '/' + name).constData());
        ::rmdir(folder.constData());  // a name no text reaches: the folder's removal would leave it
        ForgetLastFileDialogFolder();
    }

    static QStringList Listed(QFileDialog& dialog) { return qvtest::FileDialogListed(dialog); }

    // What the dialog's look-in box lists, as its rows show.
    static QStringList Places(QComboBox& box)
    {
        QStringList rows;
        for (int r = 0; r < box.count(); ++r)
            rows << box.itemText(r);
        return rows;
    }

    // The look-in box of a dialog that shows `place`: the box names it, and
    // opened, lists it and its parents down to the root.
    static void ExpectLookInShows(QFileDialog& dialog, const QString& place)
    {
        auto* box = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        ASSERT_TRUE(box);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->currentText() == place; }, 5000))
            << box->currentText().toStdString();
        QStringList parents;
        for (QString p = place;; p = QFileInfo(p).absolutePath()) {
            parents << p;
            if (QFileInfo(p).isRoot())
                break;
        }
        QWidget* popup = box->view()->window();
        qvtest::Click(box);
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Places(*box).mid(0, parents.size()) == parents; }, 5000))
            << Places(*box).join(QLatin1Char('|')).toStdString();
        qvtest::PressKey(box->view(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 5000));
    }

    // Chooses a row of the dialog's list by its name (the nth of that name),
    // with the mouse, and presses Enter on it, as a user does.
    static void EnterRow(QFileDialog& dialog, const QString& name, int nth = 0)
    {
        auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_TRUE(view);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(dialog).contains(name); }, 5000))
            << dialog.directory().absolutePath().toStdString() << ": "
            << Listed(dialog).join(QLatin1Char('|')).toStdString();
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r) {
            const QModelIndex row = view->model()->index(r, 0, root);
            if (row.data().toString() != name || nth-- > 0)
                continue;
            view->scrollTo(row);
            qvtest::Click(view->viewport(), view->visualRect(row).center());
            qvtest::PressKey(view, Qt::Key_Return);
            return;
        }
    }

    // "Файл > Открыть фото" in the real dialog: from the temporary folder
    // into the folder named by bytes (when it starts elsewhere), where
    // `work` is done.
    void InOpenDialogInFolder(const std::function<void(QFileDialog&)>& work)
    {
        {
            // Started in the folder above, where the last dialog ended.
            qvtest::ScriptedDialogs start;
            start.File(QDir(temp.path()).filePath(QStringLiteral("any.jpg")));
            GetOpenFileName(nullptr, QString(), QString(), QStringLiteral("*"));
        }
        ASSERT_TRUE(qvtest::WithNextWindow(
            [&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); },
            [&](QWidget& w) {
                auto* dialog = qobject_cast<QFileDialog*>(&w);
                ASSERT_TRUE(dialog);
                // With a photo of that folder open, the dialog starts in it.
                if (NativeFileName(dialog->directory().absolutePath()) != folder)
                    EnterRow(*dialog, shownFolder);
                ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(*dialog).contains(shownPhoto); }, 5000))
                    << Listed(*dialog).join(QLatin1Char('|')).toStdString();
                work(*dialog);
            }));
    }

    void Change()
    {
        TBitmap32& bmp = form->ImgView->Bitmap();
        bmp.FillRect(0, 0, bmp.Width() / 2, bmp.Height(), kMark);
        form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
        ASSERT_TRUE(ImageModified);
    }

    static bool HasMark(const QByteArray& jpeg)
    {
        const QImage img = QImage::fromData(jpeg, "JPG");
        if (img.isNull())
            return false;
        const QColor left = img.pixelColor(2, img.height() / 2);
        const QColor right = img.pixelColor(img.width() - 3, img.height() / 2);
        return left.red() > 200 && left.blue() < 60 && right.blue() > 200;
    }

    QTemporaryDir temp;
    QByteArray base, folder, photo;
    const QString shownFolder = QStringLiteral("d\uFFFDj\uFFFD");
    const QString shownPhoto = QStringLiteral("photo\uFFFD.jpg");
};

// Entered through the open dialog, the folder lists its photo, which opens;
// edited, "Сохранить" replaces that very file (a new file renamed over it,
// camera data kept as for any save), and a look-alike made meanwhile beside
// it is left alone.
TEST_F(NamesByBytesDialogTest, APhotoOpenedThroughTheDialogIsSavedBackOverItsBytes)
{
    InOpenDialogInFolder([&](QFileDialog& dialog) { EnterRow(dialog, shownPhoto); });
    ASSERT_TRUE(form->HasPicture());
    ASSERT_EQ(Inode(QFile::encodeName(form->CurrentFileName)), Inode(photo));
    // The next dialog without a folder of its own starts in the photo's.
    EXPECT_EQ(NativeFileName(FileDialogStartFolder(QString())), folder);

    const QByteArray lookAlike = folder + "/photo\xfe.jpg";
    const QByteArray neighbour = JpegBytes(Qt::green);
    ASSERT_TRUE(WriteNative(lookAlike, neighbour));
    const ino_t before = Inode(photo);
    Change();
    {
        qvtest::ScriptedDialogs dialogs;
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
    }
    EXPECT_FALSE(ImageModified);
    EXPECT_NE(Inode(photo), before);  // replaced by a rename, not written over
    EXPECT_TRUE(HasMark(ReadNative(photo)));
    EXPECT_EQ(ReadNative(lookAlike), neighbour);
    EXPECT_EQ(NamesIn(folder), (QList<QByteArray>{"photo\xfe.jpg", "photo\xff.jpg"}));

    // "Сохранить как" starts where the photo lies; going up leads to the
    // folder that holds it, and back in, a new name typed there is written
    // in that folder.
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
                                       [&](QWidget& w) {
                                           auto* dialog = qobject_cast<QFileDialog*>(&w);
                                           ASSERT_TRUE(dialog);
                                           ASSERT_TRUE(QTest::qWaitFor(
                                               [&] { return Listed(*dialog).contains(shownPhoto); }, 5000))
                                               << Listed(*dialog).join(QLatin1Char('|')).toStdString();
                                           qvtest::Click(dialog->findChild<QToolButton*>(QStringLiteral("toParentButton")));
                                           ASSERT_TRUE(QTest::qWaitFor(
                                               [&] { return dialog->directory().absolutePath() == temp.path(); }, 5000))
                                               << dialog->directory().absolutePath().toStdString();
                                           EnterRow(*dialog, shownFolder);
                                           ASSERT_TRUE(QTest::qWaitFor(
                                               [&] { return Listed(*dialog).contains(shownPhoto); }, 5000));
                                           auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                           ASSERT_TRUE(name);
                                           qvtest::TypeKeys(name, QStringLiteral("copy.jpg"));
                                           qvtest::PressKey(name, Qt::Key_Return);
                                       }));
    EXPECT_TRUE(HasMark(ReadNative(folder + "/copy.jpg")));
    EXPECT_EQ(Inode(QFile::encodeName(form->CurrentFileName)), Inode(folder + "/copy.jpg"));
}

// The user is shown the folder and the photo where they lie, with
// replacement characters, never the run's link that reaches them: the open
// dialog's look-in box and its list of parents, the status bar once the
// photo is open, "Сохранить как" starting beside it, and a message about a
// file that could not be read; the program itself still reaches the file.
TEST_F(NamesByBytesDialogTest, TheRealPlaceIsShownNotTheLinkThatReachesIt)
{
    const QString place = QDir(temp.path()).filePath(shownFolder);
    InOpenDialogInFolder([&](QFileDialog& dialog) {
        ExpectLookInShows(dialog, place);
        EnterRow(dialog, shownPhoto);
    });
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(form->StatusPanels[0]->text().toStdString(), (place + QLatin1Char('/') + shownPhoto).toStdString());
    EXPECT_EQ(Inode(QFile::encodeName(StatusFileName(form.get()))), Inode(photo));

    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
                                       [&](QWidget& w) {
                                           auto* dialog = qobject_cast<QFileDialog*>(&w);
                                           ASSERT_TRUE(dialog);
                                           ExpectLookInShows(*dialog, place);
                                           qvtest::PressKey(dialog, Qt::Key_Escape);
                                       }));

    // A damaged file of that name, chosen in the dialog.
    const QByteArray damaged = folder + "/damaged\xff.jpg";
    ASSERT_TRUE(WriteNative(damaged, QByteArray(600, 'x')));
    std::optional<qvtest::ScriptedDialogs> messages;
    InOpenDialogInFolder([&](QFileDialog& dialog) {
        messages.emplace().Message(IDOK);
        EnterRow(dialog, QStringLiteral("damaged\uFFFD.jpg"));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages->Pending() == 0; }, 10000));
    EXPECT_TRUE(messages->LastText().contains(place + QStringLiteral("/damaged\uFFFD.jpg")))
        << messages->LastText().toStdString();
}

// A save into a folder that refuses new files fails, says so and leaves
// the photo as it was, byte for byte.
TEST_F(NamesByBytesDialogTest, AFailedSaveLeavesTheFileAsItWas)
{
    InOpenDialogInFolder([&](QFileDialog& dialog) { EnterRow(dialog, shownPhoto); });
    ASSERT_TRUE(form->HasPicture());
    ASSERT_EQ(Inode(QFile::encodeName(form->CurrentFileName)), Inode(photo));
    const QByteArray original = ReadNative(photo);
    Change();
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    {
        TWithoutOverride readOnly;
        ASSERT_TRUE(readOnly.Holds());
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        EXPECT_EQ(dialogs.Pending(), 0u);
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Не удалось сохранить файл")))
            << dialogs.LastText().toStdString();
    }
    ::chmod(folder.constData(), 0755);
    EXPECT_TRUE(ImageModified);
    EXPECT_EQ(ReadNative(photo), original);
    EXPECT_EQ(NamesIn(folder), QList<QByteArray>{"photo\xff.jpg"});
}

// Two names of one folder that show alike are two rows of the dialog, each
// opening its own file; given as it shows (a typed or scripted name), which
// one is meant cannot be known: "Сохранить как" over that name is refused
// with a message, and neither file changes.
TEST_F(NamesByBytesDialogTest, LookAlikeNamesAreNeverTakenForEachOther)
{
    const QByteArray lookAlike = folder + "/photo\xfe.jpg";
    const QByteArray neighbour = JpegBytes(Qt::green);
    ASSERT_TRUE(WriteNative(lookAlike, neighbour));
    const QByteArray original = ReadNative(photo);
    std::vector<ino_t> opened;
    for (int nth : {0, 1}) {
        SCOPED_TRACE(nth);
        InOpenDialogInFolder([&](QFileDialog& dialog) {
            EXPECT_EQ(Listed(dialog).count(shownPhoto), 2);
            EnterRow(dialog, shownPhoto, nth);
        });
        ASSERT_TRUE(form->HasPicture());
        opened.push_back(Inode(QFile::encodeName(form->CurrentFileName)));
    }
    std::sort(opened.begin(), opened.end());
    std::vector<ino_t> files{Inode(photo), Inode(lookAlike)};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(opened, files);

    // A picture saved as that name (the dialog's answer as it shows).
    const QString plain = QDir(temp.path()).filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(SaveImageFile(plain, TIEBitmap(9, 7), {}, nullptr));
    form->OpenNewFile(plain);
    ASSERT_TRUE(form->HasPicture());
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(QDir(temp.path()).filePath(shownFolder + QLatin1Char('/') + shownPhoto), sfJpeg - 1)
            .Message(IDOK);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
        EXPECT_EQ(dialogs.Pending(), 0u);
        EXPECT_TRUE(dialogs.LastText().contains(shownPhoto)) << dialogs.LastText().toStdString();
    }
    EXPECT_EQ(ReadNative(photo), original);
    EXPECT_EQ(ReadNative(lookAlike), neighbour);
    EXPECT_EQ(NamesIn(folder), (QList<QByteArray>{"photo\xfe.jpg", "photo\xff.jpg"}));
}

// A file dropped on the window comes as an address carrying the bytes of
// its name: that very file opens, not one that shows alike; the recent list
// keeps it by those bytes, and read again in a later run reaches it, or
// nothing once it is gone, never its look-alike.
TEST_F(NamesByBytesDialogTest, DroppedNamesAndTheRecentListKeepTheirBytes)
{
    const QByteArray lookAlike = folder + "/photo\xfe.jpg";
    ASSERT_TRUE(WriteNative(lookAlike, JpegBytes(Qt::green)));
    QMimeData mime;
    mime.setUrls({QUrl::fromEncoded("file://" + photo.toPercentEncoding("/"))});
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->HasPicture(); }, 5000));
    EXPECT_EQ(Inode(QFile::encodeName(form->CurrentFileName)), Inode(photo));

    const auto reached = [&](const QByteArray& native) {
        TRecentList reread(RecentFilesList().FileName());
        EXPECT_TRUE(reread.LoadXML());
        int count = 0;
        for (const TRecientElement& e : reread.ReMass)
            count += Inode(QFile::encodeName(e.FileName)) == Inode(native);
        return count;
    };
    // The list's file is written once the window has shown the photo.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached(photo) == 1; }, 5000));
    const ino_t lookAlikeInode = Inode(lookAlike);
    ASSERT_EQ(::unlink(photo.constData()), 0);
    ASSERT_EQ(::rename(lookAlike.constData(), (folder + "/other.jpg").constData()), 0);
    ASSERT_TRUE(WriteNative(lookAlike, JpegBytes(Qt::green)));  // the only name that shows so now
    ASSERT_NE(Inode(lookAlike), lookAlikeInode);
    EXPECT_EQ(reached(lookAlike), 0);
}

}  // namespace
