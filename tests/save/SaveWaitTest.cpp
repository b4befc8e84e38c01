// Saves run off the window's thread. Each road's write is held at its end
// (the file complete beside its target, not yet renamed over it) until the
// window's thread has shown the wait notice and run a timer of its own:
// the window answers while the file is written, the document is still
// unsaved then, and "Отмена" there leaves the old file as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <vector>

#include <xcb/xcb.h>

#include "automation/MacroOperationTable.h"
#include "document/save/SaveFormats.h"
#include "output/jpeg/JpegForms.h"
#include "output/jpeg/TVisualJPEG.h"
#include "output/web/TFormWebSaver.h"
#include "platform/fs/WriteCancel.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "shell/Globals.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/mainform/TMainForm.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "support/ThreadSignal.h"
#include "support/WindowDriver.h"
#include "support/XSend.h"

namespace {

// What the window's thread saw while a save was held.
struct THeldSave {
    bool held = false;                 // the write reached its end and waited
    bool onWorker = false;             // ... on a thread other than the window's
    bool releasedByWindow = false;     // the window's timer let it go
    int notices = 0;
    QString caption;
    bool cancelShown = false;
    bool modifiedWhileHeld = false;
    QString titleWhileHeld;
    QByteArray targetWhileHeld;
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sends the window manager's close (WM_DELETE_WINDOW) to `window` through
// the X server and waits until the program has taken it in. False when it
// cannot be done.
bool SendWindowManagerClose(QWidget& window)
{
    xcb_connection_t* c = qvtest::XConnection();
    if (!c)
        return false;
    const xcb_atom_t protocols = qvtest::InternAtom(c, "WM_PROTOCOLS"), del = qvtest::InternAtom(c, "WM_DELETE_WINDOW");
    if (!protocols || !del)
        return false;
    const bool seen = qvtest::SendThroughX(
        window,
        [&](xcb_connection_t* c, xcb_window_t target) { qvtest::SendCloseRequest(c, target, protocols, del); },
        QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    // The close itself, queued behind the mark, is handled too.
    QCoreApplication::processEvents();
    return seen;
}

class SaveWait : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        SetJpegModalHook([this](QDialog& dialog) { return jpegWindow ? jpegWindow(dialog) : int(QDialog::Accepted); });
    }
    void TearDown() override
    {
        SetBeforeReplaceHook({});
        SetWaitNoticeHook({});
        SetJpegModalHook({});
        MainFormFixture::TearDown();
    }

    QString Photo(const QString& name, int w = 600, int h = 400)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(qvtest::WriteGradientPhoto(path, w, h));
        return path;
    }
    void OpenChanged(const QString& path)
    {
        form->OpenNewFile(path);
        TBitmap32& bmp = form->ImgView->Bitmap();
        bmp.FillRect(0, 0, bmp.Width() / 2, bmp.Height(), 0xFFFF0000u);
        form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
        ASSERT_TRUE(ImageModified);
    }

    // Runs `save`, holding the write of `target` at its end until the
    // notice is up and a timer of the window's thread has run; `onNotice`
    // acts on the notice first (a press of "Отмена"). `failWith` fails the
    // replacement with that errno once released.
    THeldSave HoldSave(const QString& target, const std::function<void()>& save,
                       const std::function<void(TWaitForm&)>& onNotice = {}, int failWith = 0)
    {
        THeldSave seen;
        qvtest::TThreadSignal release(std::chrono::seconds(15));
        const QString name = QFileInfo(target).fileName();
        std::atomic<bool> held{false}, onWorker{false}, released{false};
        SetBeforeReplaceHook([&](const QString& path) {
            if (QFileInfo(path).fileName() != name)
                return 0;
            held = true;
            onWorker = QThread::currentThread() != qApp->thread();
            released = release.Wait();
            return failWith;
        });
        SetWaitNoticeHook([&](QWidget& notice, bool up) {
            auto* wait = qobject_cast<TWaitForm*>(&notice);
            if (!up || !wait)
                return;
            ++seen.notices;
            seen.caption = wait->windowTitle();
            seen.cancelShown = wait->ButtonCancel->isVisible();
            // The release comes from a timer of the window's thread, which
            // runs only while that thread is not the one writing.
            QTimer::singleShot(0, wait, [&, wait] {
                seen.modifiedWhileHeld = ImageModified;
                seen.titleWhileHeld = form->StatusPanels[0]->text();
                seen.targetWhileHeld = Bytes(target);
                if (onNotice)
                    onNotice(*wait);
                release.Set();
            });
        });
        save();
        SetBeforeReplaceHook({});
        SetWaitNoticeHook({});
        seen.held = held;
        seen.onWorker = onWorker;
        seen.releasedByWindow = released;
        return seen;
    }

    QStringList FilesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir dir{qvtest::TestHome() + QStringLiteral("/savewaitXXXXXX")};
    std::function<int(QDialog&)> jpegWindow;
};

}  // namespace

// Every road that writes a file: the window's thread shows the notice with
// "Отмена" and runs its timers while the file is written on a worker; the
// document counts as saved only once the file is whole under its name.
TEST_F(SaveWait, EverySaveRoadWritesOnAWorkerBehindTheNotice)
{
    struct TRoad {
        const char* name;
        const char* target;
        bool marksDocument;
        std::function<void(const QString& target)> save;
    };
    const TRoad roads[] = {
        {"Сохранить", "photo.jpg", true,
         [&](const QString&) {
             form->SavaModa = QStringLiteral("1");
             qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
         }},
        {"Сохранить как PNG", "copy.png", true,
         [&](const QString& target) {
             qvtest::ScriptedDialogs dialogs;
             dialogs.File(target, sfPng - 1);
             qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
             EXPECT_EQ(dialogs.Pending(), 0u);
         }},
        {"Быстрый экспорт JPEG, с окном качества", "fast.jpg", true,
         [&](const QString& target) {
             qvtest::ScriptedDialogs dialogs;
             dialogs.File(target, sfJpeg - 1);
             qvtest::ClickMenuItem(*form, QStringLiteral("JPEG1"));
             EXPECT_EQ(dialogs.Pending(), 0u);
         }},
        {"JPEG - оптимизация", "visual.jpg", false,
         [&](const QString& target) {
             jpegWindow = [&, target](QDialog& dialog) {
                 auto* visual = qobject_cast<TVisualJPEG*>(&dialog);
                 if (!visual)
                     return int(QDialog::Accepted);
                 visual->show();
                 EXPECT_TRUE(qvtest::WaitShown(visual));
                 qvtest::ScriptedDialogs dialogs;
                 dialogs.File(target);
                 qvtest::Click(visual->sButton3);
                 visual->hide();
                 return visual->result();
             };
             form->JPEG2Click();
             jpegWindow = {};
         }},
        {"Сохранить для Интернет", "web.jpg", false,
         [&](const QString& target) {
             TFormWebSaver saver(form.get());
             form->FlattenSave();
             saver.SetPicture(form->FlattenBitmap);
             saver.SaveFileName = target;
             saver.show();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !saver.Result().isEmpty(); }, 10000));
             qvtest::ScriptedDialogs dialogs;
             dialogs.File(target);
             qvtest::Click(saver.ButtonSave);
         }},
    };
    const QString source = Photo(QStringLiteral("photo.jpg"));
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.name);
        OpenChanged(source);
        const QString target = dir.filePath(QString::fromUtf8(road.target));
        const QByteArray before = Bytes(target);
        const THeldSave seen = HoldSave(target, [&] { road.save(target); });

        EXPECT_TRUE(seen.held);
        EXPECT_TRUE(seen.onWorker);
        EXPECT_TRUE(seen.releasedByWindow);
        EXPECT_EQ(seen.notices, 1);
        EXPECT_EQ(seen.caption.toStdString(), "Сохранение файла");
        EXPECT_TRUE(seen.cancelShown);
        // Until the rename the old file (or nothing) stands under the name.
        EXPECT_EQ(seen.targetWhileHeld, before);
        EXPECT_TRUE(seen.modifiedWhileHeld);
        EXPECT_EQ(seen.titleWhileHeld, QFileInfo(source).absoluteFilePath());

        TIEBitmap back;
        QString error;
        EXPECT_TRUE(LoadImageFile(target, back, nullptr, &error)) << error.toStdString();
        EXPECT_GT(back.Width(), 0);
        EXPECT_EQ(ImageModified, !road.marksDocument);
        if (road.marksDocument) {
            EXPECT_EQ(form->CurrentFileName, QFileInfo(target).absoluteFilePath());
        }
        EXPECT_FALSE(WaitForm()->isVisible());
        EXPECT_FALSE(form->BlockProcess());
    }
}

// "Отмена" pressed while the file is written leaves the old file byte for
// byte, no temporary file beside it, no message, and the picture unsaved.
TEST_F(SaveWait, OtmenaLeavesTheOldFileAsItWas)
{
    struct TCase {
        const char* name;
        const char* target;
        bool saveAs;
    };
    const TCase cases[] = {{"Сохранить JPEG", "photo.jpg", false}, {"Сохранить как PNG", "other.png", true}};
    const QString source = Photo(QStringLiteral("photo.jpg"));
    Photo(QStringLiteral("other.png"), 300, 200);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenChanged(source);
        const QString target = dir.filePath(QString::fromUtf8(c.target));
        const QByteArray before = Bytes(target);
        const QStringList filesBefore = FilesInDir();
        qvtest::ScriptedDialogs dialogs;
        if (c.saveAs)
            dialogs.File(target, sfPng - 1).Message(IDYES);  // and yes, replace it
        const THeldSave seen = HoldSave(
            target,
            [&] {
                form->SavaModa = QStringLiteral("1");
                qvtest::ClickMenuItem(*form, QString::fromLatin1(c.saveAs ? "mnSaveAs" : "mnSave"));
            },
            [](TWaitForm& notice) { qvtest::Click(notice.ButtonCancel); });
        EXPECT_TRUE(seen.held);
        EXPECT_EQ(seen.notices, 1);
        EXPECT_EQ(Bytes(target), before);
        EXPECT_EQ(FilesInDir(), filesBefore);
        EXPECT_EQ(dialogs.Pending(), 0u);
        EXPECT_EQ(dialogs.Seen().size(), c.saveAs ? 2u : 0u);  // the file and the replace question only
        EXPECT_TRUE(ImageModified);
        EXPECT_EQ(form->CurrentFileName, QFileInfo(source).absoluteFilePath());
        EXPECT_FALSE(WaitForm()->isVisible());
        EXPECT_FALSE(form->BlockProcess());
    }
}

// A failure on the worker comes back to the window as the save's message,
// with its cause; the document stays unsaved and the old file as it was.
TEST_F(SaveWait, AFailureOnTheWorkerIsSaidOnTheWindow)
{
    const QString source = Photo(QStringLiteral("photo.jpg"));
    OpenChanged(source);
    const QByteArray before = Bytes(source);
    form->SavaModa = QStringLiteral("1");
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    const THeldSave seen =
        HoldSave(source, [&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSave")); }, {}, ENOSPC);
    EXPECT_TRUE(seen.held);
    EXPECT_EQ(seen.notices, 1);
    EXPECT_EQ(dialogs.Pending(), 0u);
    EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Не удалось сохранить файл")));
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("недостаточно места")));
    EXPECT_TRUE(ImageModified);
    EXPECT_EQ(Bytes(source), before);
    EXPECT_EQ(FilesInDir(), QStringList{QStringLiteral("photo.jpg")});
}

// A close of the main window asked for while the file is written (by the
// program, or by the window manager's close button, which the toolkit would
// drop under the modal notice) waits for the save's end, then is made: the
// document is saved, so nothing is asked.
TEST_F(SaveWait, ACloseDuringTheSaveWaitsForIt)
{
    const QString source = Photo(QStringLiteral("photo.jpg"));
    const struct {
        const char* name;
        std::function<bool()> close;
    } cases[] = {
        {"close()", [&] { return form->close(); }},
        {"the window manager", [&] { return !SendWindowManagerClose(*form); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!form->isVisible()) {
            form->show();
            ASSERT_TRUE(qvtest::WaitShown(form.get()));
        }
        OpenChanged(source);
        form->SavaModa = QStringLiteral("1");
        bool closedWhileHeld = true;
        qvtest::ScriptedDialogs dialogs;
        const THeldSave seen = HoldSave(source, [&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSave")); },
                                        [&](TWaitForm&) { closedWhileHeld = c.close() || !form->isVisible(); });
        EXPECT_TRUE(seen.releasedByWindow);
        EXPECT_FALSE(closedWhileHeld);
        EXPECT_FALSE(ImageModified);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
        EXPECT_TRUE(dialogs.Seen().empty());
    }
}

// "Отмена" reaches the encoders between rows: a JPEG stops within a row
// group of the flag, and a stopped PNG or TIFF write never creates its file
// nor replaces the one there.
TEST(WriteCancel, TheWritersStopBetweenRowsAndLeaveTheFile)
{
    std::atomic<bool> cancel{false};
    const TWriteCancelScope scope(&cancel);
    std::vector<uint8_t> row(3 * 256, 128);
    int asked = 0;
    const TJpegRows rows{false, 256, 2000, [&](int y) {
                             asked = std::max(asked, y + 1);
                             if (y == 100)
                                 cancel = true;
                             return row.data();
                         }};
    QByteArray out;
    QString error;
    EXPECT_FALSE(EncodeJpegToMemory(rows, TJpegEncodeParams{}, out, &error));
    EXPECT_EQ(error, WriteStoppedMessage());
    EXPECT_LE(asked, 128);

    QTemporaryDir dir;
    TIEBitmap picture(300, 200);
    for (const char* name : {"a.png", "b.tif", "c.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        cancel = true;
        EXPECT_FALSE(SaveImageFile(path, picture, TImageIOParams{}, &error));
        EXPECT_EQ(error, WriteStoppedMessage());
        EXPECT_FALSE(QFile::exists(path));
        // Not stopped, the same write makes the file; stopped again, it stays.
        cancel = false;
        ASSERT_TRUE(SaveImageFile(path, picture, TImageIOParams{}, &error)) << error.toStdString();
        const QByteArray before = Bytes(path);
        cancel = true;
        EXPECT_FALSE(SaveImageFile(path, TIEBitmap(40, 30), TImageIOParams{}, &error));
        EXPECT_EQ(Bytes(path), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}
