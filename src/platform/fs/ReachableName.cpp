#include "platform/fs/ReachableName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QUrl>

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

    // For the run's folder or one of its link folders, the bytes of what a
    // link in it leads to; empty for any other folder.
    QByteArray HeldTarget(const QString& folder)
    {
        const QMutexLocker lock(&m_mutex);
        if (m_base.isEmpty())
            return {};
        const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
        if (native != m_base && !(native.startsWith(m_base + '/') && native.indexOf('/', m_base.size() + 1) < 0))
            return {};
        for (auto it = m_targets.cbegin(); it != m_targets.cend(); ++it) {
            const QByteArray link = QFile::encodeName(it.key());
            if (native == m_base || link.left(link.lastIndexOf('/')) == native)
                return it.value();
        }
        return {};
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

// The folder part of a full name in bytes ("/" for a name at the root).
QByteArray FolderOf(const QByteArray& native)
{
    const qsizetype slash = native.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : native.left(slash);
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

QString ResolveShownFileName(const QString& path, bool* ambiguous)
{
    if (ambiguous)
        *ambiguous = false;
    // Only a name holding a replacement character can show otherwise than
    // its bytes.
    if (path.isEmpty() || !path.contains(QChar::ReplacementCharacter))
        return path;
    // Walked by bytes from where the run's links lead: those bytes are
    // exact, and a name inside a linked folder is looked up in the user's
    // folder itself.
    const QByteArray given = NativeFileName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QByteArray native = "/";
    for (const QByteArray& bytes : given.split('/')) {
        if (bytes.isEmpty())
            continue;
        const QByteArray folder = native;
        if (!native.endsWith('/'))
            native += '/';
        const QByteArray written = native + bytes;
        // A part as shown (text holding a replacement character) may stand
        // for any name of its folder that shows so, the one written so
        // among them: it is taken only when it is the only one.
        const QString part = QFile::decodeName(bytes);
        if (!part.contains(QChar::ReplacementCharacter) || QFile::encodeName(part) != bytes) {
            if (!Exists(written))
                return path;
            native = written;
            continue;
        }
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
        if (matches > 1 && ambiguous)
            *ambiguous = true;
        if (matches != 1)
            return path;
        native += found;
    }
    const QString reached = ReachableFileName(native);
    return reached.isEmpty() ? path : reached;
}

QString ResolveShownSaveName(const QString& path, bool* ambiguous)
{
    bool twice = false;
    const QString existing = ResolveShownFileName(path, &twice);
    if (ambiguous)
        *ambiguous = twice;
    if (twice || existing != path || path.isEmpty() || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return existing;
    // A new name: its folder is looked up, the name itself is as written.
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = ResolveShownFileName(info.absolutePath(), &twice);
    if (ambiguous)
        *ambiguous = twice;
    if (twice || folder == info.absolutePath() || !QFileInfo(folder).isDir())
        return path;
    return QDir(folder).filePath(info.fileName());
}

QString ReachableFolderOf(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString reached = ReachableFileName(FolderOf(NativeFileName(absolute)));
    return reached.isEmpty() ? QFileInfo(absolute).absolutePath() : reached;
}

QString ShownFileName(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return path;
    const QString clean = QDir::cleanPath(path);
    if (const QByteArray target = NameLinks().Target(clean); !target.isEmpty())
        return QFile::decodeName(target);
    if (const QByteArray held = NameLinks().HeldTarget(clean); !held.isEmpty())
        return QFile::decodeName(FolderOf(held));
    return path;
}

QString LinkHolderPlace(const QString& folder)
{
    const QByteArray target = NameLinks().HeldTarget(folder);
    return target.isEmpty() ? QString() : ReachableFileName(FolderOf(target));
}

QString ReachableLocalFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // A name on another machine's share has no bytes of ours to keep.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    const QByteArray native = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!native.startsWith('/'))
        return url.toLocalFile();
    const QString reached = ReachableFileName(native);
    return reached.isEmpty() ? url.toLocalFile() : reached;
}
