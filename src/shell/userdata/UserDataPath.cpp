#include "shell/userdata/UserDataPath.h"

#include "shell/lang/QovLocalization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "shell/Globals.h"

namespace {

QString ToSlashes(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString CollapseSeparators(const QString& path)
{
    static const QRegularExpression runs(QStringLiteral("/{2,}"));
    QString out = path;
    out.replace(runs, QStringLiteral("/"));
    return out;
}

void EnsureFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkdir(path);
}

}  // namespace

QString GetAppDataFolder()
{
    // With no HOME and no absolute XDG_DATA_HOME, Qt would answer a folder
    // under the root folder: that is nobody's own place, so there is none.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if ((xdg.isEmpty() || !QDir::isAbsolutePath(xdg)) && qEnvironmentVariable("HOME").isEmpty())
        return {};
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    QDir().mkpath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString GetUserDataPath(const QString& subPath)
{
    // Both separators are accepted in SubPath; the program's own names are
    // written with '\', so everything is mapped to '/' first. The first-use
    // copy below looks for its source under the same mapping, otherwise a
    // name like "\Presets/raw.xml" could never be found in the program folder.
    QString stripped = ToSlashes(subPath);
    QString result = GetAppDataFolder();
    // No per-user place: no path at all, rather than one relative to
    // whatever the current folder is (start-up stops in that case).
    if (result.isEmpty())
        return {};

    // An absolute path inside the application-data folder is made relative
    // to the per-user folder; any other path is taken as relative as it is.
    if (!result.isEmpty() && stripped.startsWith(result)) {
        stripped.remove(0, result.size());
        if (!stripped.isEmpty() && stripped.startsWith(MakerName))
            stripped.remove(0, MakerName.size());
        if (!stripped.isEmpty() && stripped.startsWith(QLatin1Char('/')))
            stripped.remove(0, 1);
        if (!stripped.isEmpty() && stripped.startsWith(ProductName))
            stripped.remove(0, ProductName.size());
    }

    EnsureFolder(result + MakerName);
    result += MakerName + QLatin1Char('/') + ProductName;
    EnsureFolder(result);

    QString rest = stripped;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    for (qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0; slash = rest.indexOf(QLatin1Char('/'))) {
        result += QLatin1Char('/') + rest.left(slash + 1);
        rest.remove(0, slash + 1);
        EnsureFolder(result);
    }
    if (!rest.isEmpty())
        result += QLatin1Char('/') + rest;

    // First use of a file: take the program's copy. Folders are never copied here.
    if (!stripped.isEmpty() && !ProgramDir.isEmpty()) {
        const QString source = CollapseSeparators(ProgramDir + stripped);
        const QString target = CollapseSeparators(result);
        if (QFileInfo(source).isFile() && !QFileInfo::exists(target))
            QFile::copy(source, target);
    }
    return CollapseSeparators(result);
}

QString GetUserCachePath(const QString& subFolder)
{
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    if ((xdg.isEmpty() || !QDir::isAbsolutePath(xdg)) && qEnvironmentVariable("HOME").isEmpty())
        return {};
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return {};
    return CollapseSeparators(base + QLatin1Char('/') + MakerName + QLatin1Char('/') + ProductName + QLatin1Char('/') +
                              subFolder);
}

QString UsersMacrosFolderName()
{
    return CAPTION_USERS_MACROSES;
}

QString FunctionListBaseName()
{
    return FunctionsListBaseName;
}
