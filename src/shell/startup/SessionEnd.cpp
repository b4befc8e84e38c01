/*
 * Turns the end of the user's session into an orderly close of the main window, keeping an edited
 * picture on disk where no one can answer a question. A signal handler writes one byte to a pipe;
 * a notifier on the event loop reads it, saves the picture, closes modal windows one by one and
 * then the main window. The session manager's request comes in separately and either asks the user
 * or saves the picture at once. Both ways share the file-wide form pointer and flags, set at
 * install and cleared at removal. At a later start the kept pictures are moved out of "new/" and
 * offered back.
 */
#include "shell/startup/SessionEnd.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/FileSystemCause.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};
// Modal windows closed one after another before the main window closes;
// one that refuses to close ends the wait after this many tries.
constexpr int kModalCloseTries = 40;

// Read end first, write end second; -1 means not made yet. Once made, the pair stays open and a
// later install uses it again.
int g_pipe[2] = {-1, -1};
QPointer<QSocketNotifier> g_notifier;
QPointer<TMainForm> g_form;
QMetaObject::Connection g_commitData;
// Set from the first signal until the user refuses the close or the handling is removed; further
// signals are ignored meanwhile.
bool g_ending = false;
bool g_pictureKept = false;

// Only a write: all else happens on the window's thread.
void OnEndSignal(int sig)
{
    // The signal can land between a failed system call and the code that reads its errno, so the
    // value is put back before returning.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // The write end does not block: a full pipe drops the byte instead of hanging the handler, and
    // the bytes already waiting still wake the reader.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// KeptPictureNoticeText puts a full stop after this phrase, so it carries none of its own.
QString SignalCause(int sig)
{
    switch (sig) {
    case SIGTERM:
        return QStringLiteral("система попросила программу завершиться (сигнал SIGTERM: выход из системы, "
                              "выключение или перезагрузка компьютера)");
    case SIGHUP:
        return QStringLiteral("закрыт терминал или завершён сеанс, из которого программа была запущена "
                              "(сигнал SIGHUP)");
    default:
        return QStringLiteral("программа получила сигнал завершения %1").arg(sig);
    }
}

QString SessionCause()
{
    return QStringLiteral("сеанс работы пользователя завершён (выход из системы)");
}

// The picture as the window shows it, kept in the user's data folder.
bool KeepFormPicture(TMainForm* form, const QString& cause)
{
    if (!form || !ImageModified || !form->HasPicture())
        return false;
    form->FlattenSave();
    // The view below borrows this bitmap's memory without a copy (a line of 800 pixels is 3200
    // bytes), so the bitmap must stay unchanged until KeepUnsavedPicture returns.
    const TBitmap32& flat = form->FlattenBitmap;
    // The flattened picture is opaque: written without its alpha, straight
    // from the bitmap's memory.
    const QImage view(reinterpret_cast<const uchar*>(flat.ConstBits()), flat.Width(), flat.Height(),
                      qsizetype(flat.Width()) * 4, QImage::Format_RGB32);
    QString error;
    if (KeepUnsavedPicture(view, form->CurrentFileName, cause, &error))
        return true;
    qWarning().noquote() << "The unsaved picture could not be kept:" << error;
    return false;
}

// While the run ends with nothing left to ask about, a window that would
// still ask something (a notice on the way out, a question of a dialog)
// is answered "Отмена" as soon as it shows: no one is there to answer it.
class TDialogDismisser : public QObject {
public:
    using QObject::QObject;

protected:
    // The rejection is queued, so the dialog finishes showing first; as the dialog is the timer's
    // context, one destroyed meanwhile gets no call.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<TDialogDismisser> g_dismisser;

// Repeated calls install one filter only. Deleting the filter object takes it off the application
// again, which is how a refused close and the removal undo this.
void DismissDialogsFromNowOn()
{
    if (g_dismisser || !qApp)
        return;
    g_dismisser = new TDialogDismisser(qApp);
    qApp->installEventFilter(g_dismisser);
}

// Closes at most one modal window per call, then calls itself through a timer so that nested
// dialog loops can return in between. The first retry comes at once, later ones after 50 ms: 40
// tries take about 39 x 50 = 1950 ms. At triesLeft 0 a modal window still open is no longer waited
// for.
void CloseTheWindow(int triesLeft)
{
    // A modal window (a dialog, a question) first: the main window's close
    // waits until its own loop has ended.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && triesLeft > 0) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(triesLeft == kModalCloseTries ? 0 : 50, qApp, [triesLeft] { CloseTheWindow(triesLeft - 1); });
        return;
    }
    // With no form, or a hidden one, there is nothing to close and the event loop is told to quit
    // directly.
    TMainForm* form = g_form;
    if (form && form->isVisible() && !form->close()) {
        // The user kept the window (the picture could not be kept and the
        // close asked): the program goes on, and a later end may try again.
        g_ending = false;
        delete g_dismisser;
        return;
    }
    QCoreApplication::quit();
}

// The picture is saved before any window is closed, so g_pictureKept already holds its answer when
// the form's close begins.
void EndBySignal(int sig)
{
    if (g_ending)
        return;
    g_ending = true;
    g_pictureKept = KeepFormPicture(g_form, SignalCause(sig));
    // Where the picture could not be kept the close still asks about it.
    if (g_pictureKept || !ImageModified)
        DismissDialogsFromNowOn();
    CloseTheWindow(kModalCloseTries);
}

// Empties the pipe, since the notifier fires again while bytes remain. Only the last byte counts:
// SIGTERM followed by SIGHUP gives one end, described as SIGHUP. The non-blocking read fails once
// the pipe is empty, which ends the loop.
void OnPipeReadable()
{
    unsigned char bytes[16];
    int sig = 0;
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n > 0) {
            sig = bytes[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (sig != 0)
        EndBySignal(sig);
}

#if QT_CONFIG(sessionmanager)
void OnCommitData(QSessionManager& manager)
{
    TMainForm* form = g_form;
    if (!form || !ImageModified || !form->HasPicture())
        return;
    if (manager.allowsInteraction()) {
        // The window's own question; "Отмена" keeps the session going.
        const bool go = form->SaveChanges();
        // Hands the interaction back whatever the answer was, so that other programs in the
        // session can ask their own questions.
        manager.release();
        if (!go) {
            manager.cancel();
            return;
        }
        // The user answered: the close that follows asks no second time.
        ImageModified = false;
        return;
    }
    // No one may be asked: the picture is kept for the next start.
    if (KeepFormPicture(form, SessionCause())) {
        g_pictureKept = true;
        ImageModified = false;
    }
}
#endif

// Matches the names KeepUnsavedPicture makes: eight date digits, six time digits and the process
// id, which is the captured group. Files with other names are neither moved nor pruned.
const QRegularExpression& KeptName()
{
    static const QRegularExpression name(QStringLiteral("^Unsaved-[0-9]{8}-[0-9]{6}-([0-9]+)\\.png$"));
    return name;
}

QString NoteOf(const QString& picture) { return picture.left(picture.size() - 4) + QStringLiteral(".txt"); }

// Takes the first line that starts with the key, a colon and a space: for the key "Cause", "Cause:
// x" gives "x". Without such a line the result is empty and the notice falls back to general
// wording.
QString ReadNoteLine(const QByteArray& note, const char* key)
{
    const QByteArray prefix = QByteArray(key) + ": ";
    for (const QByteArray& line : note.split('\n'))
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    return {};
}

}  // namespace

// Pipe and notifier come before the handlers, since a signal may arrive right after sigaction. If
// no pipe can be made, the signals keep the action they had.
void InstallSessionEndHandling(TMainForm* form)
{
    g_form = form;
    g_ending = false;
    g_pictureKept = false;
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
            qWarning() << "No pipe for the end-of-session signals:" << strerror(errno);
            return;
        }
    }
    if (!g_notifier) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(g_notifier, &QSocketNotifier::activated, qApp, [] { OnPipeReadable(); });
    }
    g_notifier->setEnabled(true);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kEndSignals)
        ::sigaction(sig, &action, nullptr);
#if QT_CONFIG(sessionmanager)
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Without this a second install would connect the handler twice.
        QObject::disconnect(g_commitData);
        // Direct, because the handler has to answer through the manager reference before the
        // signal returns.
        g_commitData = QObject::connect(app, &QGuiApplication::commitDataRequest, app, &OnCommitData,
                                        Qt::DirectConnection);
    }
#endif
}

// The signals go back first, so no new byte reaches the pipe while the rest is cleared. The
// notifier is only disabled, ready for the next install.
void RemoveSessionEndHandling()
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kEndSignals)
        ::sigaction(sig, &dfl, nullptr);
    if (g_notifier)
        g_notifier->setEnabled(false);
    QObject::disconnect(g_commitData);
    delete g_dismisser;
    g_form = nullptr;
    g_ending = false;
    g_pictureKept = false;
}

bool SessionEndKeptPicture() { return g_pictureKept; }

bool SessionEnding() { return g_ending; }

QString KeptPicturesFolder()
{
    const QString data = GetUserDataPath(QString());
    return data.isEmpty() ? QString() : data + QStringLiteral("/Unsaved/");
}

bool KeepUnsavedPicture(const QImage& picture, const QString& original, const QString& cause, QString* error)
{
    const QString folder = KeptPicturesFolder();
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("Не задана папка данных пользователя."));
    const QString fresh = folder + QStringLiteral("new/");
    if (!QDir().mkpath(fresh))
        return fail(FileSystemCause(errno, fresh));
    const QString base = fresh + QStringLiteral("Unsaved-%1-%2")
                                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                     .arg(::getpid());
    // The note first: a picture without its note would be shown without a name.
    QSaveFile note(base + QStringLiteral(".txt"));
    // A note that cannot be written does not stop the picture from being kept.
    if (note.open(QIODevice::WriteOnly)) {
        note.write("Original: " + original.toUtf8() + "\nCause: " + cause.toUtf8() + '\n');
        note.commit();
    }
    QSaveFile file(base + QStringLiteral(".png"));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QImageWriter writer(&file, "png");
    // Little compression: the session may not wait long.
    writer.setQuality(80);
    if (!writer.write(picture)) {
        file.cancelWriting();
        // The note may already be in place, and without its picture it would be left behind.
        QFile::remove(base + QStringLiteral(".txt"));
        return fail(writer.errorString());
    }
    if (!file.commit()) {
        QFile::remove(base + QStringLiteral(".txt"));
        return fail(file.errorString());
    }
    return true;
}

// Works in two passes: finished pictures move out of "new/", then the folder is cut to the newest
// kKeptPictures. The second pass runs even when "new/" is absent.
QList<TKeptPicture> TakeKeptPictures(const QString& folderPath)
{
    QList<TKeptPicture> taken;
    if (folderPath.isEmpty())
        return taken;
    const QDir folder(folderPath);
    const QDir fresh(folder.filePath(QStringLiteral("new")));
    if (fresh.exists()) {
        for (const QString& name : fresh.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            const QRegularExpressionMatch match = KeptName().match(name);
            if (!match.hasMatch())
                continue;
            // A run still going may still be writing it.
            const pid_t pid = pid_t(match.captured(1).toLongLong());
            // Signal 0 only tests whether the process exists. This run's own id is let through, as
            // an ended run may have had the same number.
            if (pid != ::getpid() && ::kill(pid, 0) == 0)
                continue;
            const QString picture = folder.filePath(name);
            const QString note = NoteOf(fresh.filePath(name));
            QByteArray noteBytes;
            {
                QFile file(note);
                if (file.open(QIODevice::ReadOnly))
                    noteBytes = file.read(64 * 1024);
            }
            // QFile::rename refuses an existing target, so an older file of that name is cleared
            // first.
            QFile::remove(picture);
            if (!QFile::rename(fresh.filePath(name), picture))
                continue;
            QFile::remove(NoteOf(picture));
            QFile::rename(note, NoteOf(picture));
            taken << TKeptPicture{picture, ReadNoteLine(noteBytes, "Original"), ReadNoteLine(noteBytes, "Cause")};
        }
    }
    // The names begin with date and time, so reversed name order is newest first. With 12
    // pictures, indexes 10 and 11 are removed.
    QStringList kept = folder.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::Reversed);
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const QString& n) { return !KeptName().match(n).hasMatch(); }),
               kept.end());
    for (qsizetype i = kKeptPictures; i < kept.size(); ++i) {
        const QString path = folder.filePath(kept.at(i));
        QFile::remove(path);
        QFile::remove(NoteOf(path));
        // A picture just moved can itself fall past the limit; it leaves the result too, or the
        // caller would offer a deleted file.
        taken.erase(std::remove_if(taken.begin(), taken.end(), [&](const TKeptPicture& k) { return k.picture == path; }),
                    taken.end());
    }
    return taken;
}

QString KeptPictureNoticeText(const TKeptPicture& kept)
{
    const QString cause = kept.cause.isEmpty() ? QStringLiteral("программа получила сигнал завершения") : kept.cause;
    const QString photo = kept.original.isEmpty()
        ? QStringLiteral("На изображении были несохранённые изменения.")
        : QStringLiteral("На изображении «%1» были несохранённые изменения.")
              .arg(QDir::toNativeSeparators(kept.original));
    // All three places are filled in one pass, so a percent sign in a file name is not taken for a
    // place marker.
    return QStringLiteral("Прошлый сеанс работы программы был завершён: %1.\n%2 Изображение с этими изменениями "
                          "сохранено в файле:\n%3\n\nОткрыть его сейчас?")
        .arg(cause, photo, QDir::toNativeSeparators(kept.picture));
}

QString OfferKeptPictures(QWidget* parent)
{
    QString chosen;
    for (const TKeptPicture& kept : TakeKeptPictures(KeptPicturesFolder())) {
        if (MessageBox(parent, KeptPictureNoticeText(kept), ProgramDisplayName, MB_YESNO | MB_ICONWARNING) == IDYES)
            chosen = kept.picture;
    }
    return chosen;
}
