#include "platform/fs/ReachableName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <utility>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The links of the run: one folder of the system's temporary folder, a
// folder inside it per link, each made read-only once its link is in.
// Removed when the program ends.
class TNameLinks {
public:
    ~TNameLinks()
    {
        if (m_base.isEmpty())
            return;
        // The links go, one by one, never what they lead to (a link to a
        // folder is never walked into), then their folders.
        for (int i = 1; i <= m_count; ++i)
            chmod((m_base + '/' + QByteArray::number(i)).constData(), S_IRWXU);
        for (const QString& link : std::as_const(m_links))
            unlink(QFile::encodeName(link).constData());
        for (int i = 1; i <= m_count; ++i)
            rmdir((m_base + '/' + QByteArray::number(i)).constData());
        rmdir(m_base.constData());
    }

    QString LinkTo(const QByteArray& native)
    {
        const QMutexLocker lock(&m_mutex);
        if (const auto it = m_links.constFind(native); it != m_links.cend())
            return it.value();
        if (m_base.isEmpty()) {
            QByteArray base = QFile::encodeName(QDir::tempPath()) + "/quarvelink-names-XXXXXX";
            if (!mkdtemp(base.data()))
                return {};
            m_base = base;
        }
        const QByteArray folder = m_base + '/' + QByteArray::number(m_count + 1);
        if (mkdir(folder.constData(), S_IRWXU) != 0)
            return {};
        ++m_count;
        const QString shown = QFileInfo(QFile::decodeName(native)).fileName();
        const QByteArray link = folder + '/' + QFile::encodeName(shown);
        if (symlink(native.constData(), link.constData()) != 0)
            return {};
        chmod(folder.constData(), S_IRUSR | S_IXUSR);
        const QString name = QFile::decodeName(link);
        m_links.insert(native, name);
        m_targets.insert(name, native);
        return name;
    }

    // The bytes `path` stands for when it is a link of the run or lies in a
    // linked folder; empty otherwise.
    QByteArray Target(const QString& path)
    {
        const QMutexLocker lock(&m_mutex);
        if (m_targets.isEmpty())
            return {};
        qsizetype longest = -1;
        QByteArray out;
        for (auto it = m_targets.cbegin(); it != m_targets.cend(); ++it) {
            const QString& link = it.key();
            if (link.size() <= longest || !path.startsWith(link))
                continue;
            if (path.size() != link.size() && path.at(link.size()) != QLatin1Char('/'))
                continue;
            longest = link.size();
            out = it.value() + QFile::encodeName(path.mid(link.size()));
        }
        return out;
    }

private:
    QMutex m_mutex;
    QByteArray m_base;
    int m_count = 0;
    QHash<QByteArray, QString> m_links;
    QHash<QString, QByteArray> m_targets;
};

TNameLinks& NameLinks()
{
    static TNameLinks links;
    return links;
}

bool Exists(const QByteArray& native)
{
    struct stat st {};
    return lstat(native.constData(), &st) == 0;
}

}  // namespace

QString ReachableFileName(const QByteArray& native)
{
    const QString text = QFile::decodeName(native);
    if (QFile::encodeName(text) == native)
        return text;
    return NameLinks().LinkTo(native);
}

QByteArray NativeFileName(const QString& path)
{
    QByteArray target = NameLinks().Target(path);
    return target.isEmpty() ? QFile::encodeName(path) : target;
}

QString ResolveShownFileName(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QByteArray native = "/";
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray folder = native;
        if (!native.endsWith('/'))
            native += '/';
        const QByteArray written = native + QFile::encodeName(part);
        if (Exists(written)) {
            native = written;
            continue;
        }
        // A name that shows as `part` (only a name holding a replacement
        // character can show otherwise than its bytes).
        if (!part.contains(QChar::ReplacementCharacter))
            return path;
        DIR* dir = opendir(folder.constData());
        if (!dir)
            return path;
        QByteArray found;
        int matches = 0;
        while (const dirent* e = readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == ".." || QFile::decodeName(name) != part)
                continue;
            found = name;
            ++matches;
        }
        closedir(dir);
        if (matches != 1)
            return path;
        native += found;
    }
    const QString reached = ReachableFileName(native);
    return reached.isEmpty() ? path : reached;
}
