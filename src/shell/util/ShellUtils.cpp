#include "shell/util/ShellUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

#include "platform/dialogs/Dialogs.h"

namespace {

// Only '/' separates folders here; a backslash and ':' are ordinary characters
// of a file name ("12:30 party.jpg").
bool IsPathSeparator(QChar c) { return c == QLatin1Char('/'); }

}  // namespace

QUrl ShellOpenUrl(const QString& target)
{
    const QString t = target.trimmed();
    if (t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const QUrl url(t, QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && !url.host().isEmpty())
            return url;
        return {};
    }
    // Only an absolute local path; every other scheme (mailto:, file:,
    // javascript:...) and relative names are refused.
    if (!t.startsWith(QLatin1Char('/')))
        return {};
    const QFileInfo info(t);
    if (!info.exists())
        return {};
    // The desktop could run a program or a launcher handed to it.
    if (info.isFile()
        && (info.isExecutable() || info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0))
        return {};
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

namespace {

std::function<bool(const QUrl&)>& DesktopOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

}  // namespace

void SetDesktopOpener(std::function<bool(const QUrl&)> opener) { DesktopOpener() = std::move(opener); }

namespace {

// How long a launcher may take before it counts as having opened the target:
// some launchers stay until the viewer they started is closed.
constexpr int kLauncherPatienceMs = 8000;

// Runs the desktop's launcher on `url` and reports its exit status once.
void RunLauncher(const QUrl& url, std::function<void(bool)> done)
{
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done](bool opened) {
        // A launcher still running when the program ends is ended with it;
        // that is no answer, and a report then would build its message with
        // no application left to show it.
        if (*answered || QCoreApplication::closingDown())
            return;
        *answered = true;
        if (done) {
            try {
                done(opened);
            } catch (...) {
                // A failing report must not cross the event loop.
            }
        }
    };
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        // No launcher on this desktop: Qt's own way, whose answer is all there is.
        const bool opened = QDesktopServices::openUrl(url);
        QTimer::singleShot(0, qApp, [answer, opened] { answer(opened); });
        return;
    }
    auto* process = new QProcess(qApp);
    process->setProgram(launcher);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        answer(false);
        process->deleteLater();
    });
    QTimer::singleShot(kLauncherPatienceMs, process, [answer] { answer(true); });
    process->start();
}

}  // namespace

bool ShellOpen(const QString& target, std::function<void(bool opened)> done)
{
    const QUrl url = ShellOpenUrl(target);
    if (!url.isValid())
        return false;
    if (DesktopOpener()) {
        const bool opened = DesktopOpener()(url);
        if (done)
            done(opened);
        return true;
    }
    RunLauncher(url, std::move(done));
    return true;
}

bool ShellOpenOrSay(QWidget* parent, const QString& target, const QString& failText)
{
    const QString text =
        (failText.isEmpty() ? QStringLiteral("Не удалось открыть страницу: ") : failText) + target;
    QPointer<QWidget> over(parent);
    auto say = [over, text] {
        MessageBox(over ? over.data() : QApplication::activeWindow(), text, QStringLiteral("Внимание!"),
                   MB_OK | MB_ICONWARNING);
    };
    if (ShellOpen(target, [say](bool opened) {
            if (!opened)
                say();
        }))
        return true;
    say();
    return false;
}

bool OpenHelpPage(QWidget* parent, const QString& path)
{
    QPointer<QWidget> over(parent);
    auto say = [over, path] {
        MessageBox(over ? over.data() : QApplication::activeWindow(),
                   QStringLiteral("Не удалось открыть справку: на компьютере нет программы для просмотра её страниц "
                                  "или файл справки не найден.\nФайл справки: ") +
                       QDir::toNativeSeparators(path),
                   QStringLiteral("Справка"), MB_OK | MB_ICONWARNING);
    };
    if (ShellOpen(path, [say](bool opened) {
            if (!opened)
                say();
        }))
        return true;
    say();
    return false;
}

QString ExtractFileNameWithoutExt(const QString& fileName)
{
    qsizetype nameStart = 0;
    qsizetype dot = -1;
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const QChar c = fileName[i];
        if (IsPathSeparator(c)) {
            nameStart = i + 1;
            dot = -1;  // a dot before a separator is no extension
        } else if (c == QLatin1Char('.')) {
            dot = i;
        }
    }
    const qsizetype end = dot >= 0 ? dot : fileName.size();
    return fileName.mid(nameStart, end - nameStart);
}

bool CopyFileReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo target(to);
    QTemporaryFile temp(target.absolutePath() + QLatin1String("/.") + target.fileName()
                        + QLatin1String(".XXXXXX"));
    if (!temp.open())
        return false;
    char buf[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (temp.write(buf, n) != n)
            return false;
    }
    temp.setPermissions(source.permissions());
    if (!temp.flush() || fsync(temp.handle()) != 0)
        return false;
    // rename() over the target is atomic; QFile::rename refuses to replace.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

bool CopyIntoFolder(const QString& from, const QString& toDir)
{
    const QFileInfo source(from);
    if (!source.exists() || !QDir().mkpath(toDir))
        return false;
    const QString dest = QDir(toDir).filePath(source.fileName());
    if (source.isFile())
        return CopyFileReplacing(source.absoluteFilePath(), dest);
    const QDir sourceDir(source.absoluteFilePath());
    // A folder copied into itself would grow without end.
    const QString destAbs = QFileInfo(dest).absoluteFilePath();
    const QString srcAbs = sourceDir.absolutePath();
    if (destAbs == srcAbs || destAbs.startsWith(srcAbs + QLatin1Char('/')))
        return false;
    if (!QDir().mkpath(dest))
        return false;
    bool ok = true;
    QDirIterator it(srcAbs, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        const QString target = QDir(dest).filePath(sourceDir.relativeFilePath(entry.absoluteFilePath()));
        if (entry.isDir() && !entry.isSymLink())
            ok = QDir().mkpath(target) && ok;
        else if (entry.isFile())
            ok = QDir().mkpath(QFileInfo(target).absolutePath()) && CopyFileReplacing(entry.absoluteFilePath(), target) && ok;
    }
    return ok;
}

namespace {

// The trash in the user's data folder, made when missing; false when it
// cannot be had. Qt falls back on it for files of other file systems, and
// when it cannot be had either, Qt moves the file into a "files" folder of
// the current working directory instead of failing: so it must exist before
// anything is moved.
bool HomeTrashReady()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return false;
    const QString trash = data + QStringLiteral("/Trash");
    if (QFileInfo(trash).isDir())
        return true;
    if (!QDir().mkpath(trash))
        return false;
    QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(trash).isDir();
}

}  // namespace

bool MoveToTrash(const QString& path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return false;
    if (!HomeTrashReady())
        return false;
    QFile::moveToTrash(path);
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}
