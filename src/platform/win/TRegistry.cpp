/*
 * Offers registry-like keys with typed values on top of one INI file, where a key path is a
 * section name and a parent key may exist only as the beginning of longer names. Key and value
 * operations reach the file through TheStore, a copy shared by all objects and reloaded when the
 * file's name, time or size differs. An object itself holds just the open key and whether it is
 * read-only, so a key must be opened before values are read or written. SetRaw changes the copy
 * and Save puts it on disk.
 */
#include "platform/win/TRegistry.h"

#include "platform/win/TIniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

// Values are stored as "<type>:<data>" lines in sections named after the key
// paths. Strings are percent-encoded so blanks and line breaks survive.
namespace {

const QString kKeyMarker = QStringLiteral("@key");  // keeps empty keys in the file

// Time and size are those of the file as last loaded or saved; size -1 stands for no file.
struct Store {
    QString fileName;
    QDateTime stamp;
    qint64 size = -1;
    TIniFile ini;
};

Store& TheStore()
{
    static Store store;
    const QString name = TRegistry::StoreFileName();
    QFileInfo fi(name);
    // Taken before the load: if the file changes in between, the older stamp makes the next call
    // load again.
    const QDateTime stamp = fi.exists() ? fi.lastModified() : QDateTime();
    const qint64 size = fi.exists() ? fi.size() : -1;
    if (store.fileName != name || store.stamp != stamp || store.size != size) {
        store.fileName = name;
        store.ini.LoadFromFile(name);
        store.stamp = stamp;
        store.size = size;
    }
    return store;
}

// Set by a failed Save and cleared by TakeWriteFailure. While it is set, SetRaw no longer skips
// equal values, since the copy may hold what the disk lacks.
bool g_writeFailed = false;

void Save(Store& store)
{
    // The folder may not exist yet at the first save.
    QDir().mkpath(QFileInfo(store.fileName).absolutePath());
    if (!store.ini.UpdateFile()) {
        g_writeFailed = true;
        throw ERegistryException("Failed to write the settings registry");
    }
    // Asked anew after the write, so the program's own save is not taken for an outside change and
    // loaded again.
    QFileInfo fi(store.fileName);
    store.stamp = fi.lastModified();
    store.size = fi.size();
}

// Both slashes separate and empty parts vanish: "/A//B/" becomes "A\B".
QString Canonical(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

bool IsUnder(const QString& parent, const QString& child)
{
    // The added backslash keeps "A\BC" from counting as a child of "A\B"; a key is not under
    // itself either.
    return child.startsWith(parent + QLatin1Char('\\'), Qt::CaseInsensitive);
}

}  // namespace

QString TRegistry::StoreFileName()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Qov Software/Quarvelink.conf");
}

bool TRegistry::TakeWriteFailure()
{
    const bool failed = g_writeFailed;
    g_writeFailed = false;
    return failed;
}

QString TRegistry::Resolve(const QString& key) const
{
    // A leading slash starts at the root, anything else at the open key: "Sub" under "A\B" is
    // "A\B\Sub".
    if (key.startsWith(QLatin1Char('\\')) || key.startsWith(QLatin1Char('/')) || m_current.isEmpty())
        return Canonical(key);
    return Canonical(m_current + QLatin1Char('\\') + key);
}

bool TRegistry::KeyExists(const QString& key) const
{
    const QString path = Resolve(key);
    // The root always exists. Below it a key also exists through its children alone: a section
    // "A\B\C" is enough for "A\B".
    if (path.isEmpty())
        return true;
    const Store& s = TheStore();
    for (const QString& sec : s.ini.ReadSections())
        if (sec.compare(path, Qt::CaseInsensitive) == 0 || IsUnder(path, sec))
            return true;
    return false;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    const QString path = Resolve(key);
    if (!KeyExists(key)) {
        if (!canCreate)
            return false;
        Store& s = TheStore();
        // Writing the marker creates the section, and with it the key.
        s.ini.WriteString(path, kKeyMarker, QStringLiteral("1"));
        Save(s);
    }
    // Changed only after all else succeeded, so a refused or failed open leaves the former key
    // open.
    m_current = path;
    m_readOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    if (!KeyExists(key))
        return false;
    m_current = Resolve(key);
    m_readOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    m_current.clear();
    m_readOnly = false;
}

bool TRegistry::DeleteKey(const QString& key)
{
    const QString path = Resolve(key);
    // An empty path is the root, which is never deleted.
    if (path.isEmpty())
        return false;
    Store& s = TheStore();
    bool any = false;
    // ReadSections returns its own list of names, so sections can be erased during the loop; one
    // save follows for all of them.
    for (const QString& sec : s.ini.ReadSections())
        if (sec.compare(path, Qt::CaseInsensitive) == 0 || IsUnder(path, sec)) {
            s.ini.EraseSection(sec);
            any = true;
        }
    if (any)
        Save(s);
    return any;
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList out;
    const Store& s = TheStore();
    for (const QString& sec : s.ini.ReadSections()) {
        if (!m_current.isEmpty() && !IsUnder(m_current, sec))
            continue;
        // The extra 1 skips the backslash. With "A" open, "A\B\C" and "A\B\D" both yield "B",
        // which is listed once.
        const QString rest = m_current.isEmpty() ? sec : sec.mid(m_current.size() + 1);
        const QString child = rest.section(QLatin1Char('\\'), 0, 0);
        if (!child.isEmpty() && !out.contains(child, Qt::CaseInsensitive))
            out << child;
    }
    return out;
}

// Without an open key, or when asked for the marker, nothing is found, so the readers treat both
// like an absent value.
QString TRegistry::RawValue(const QString& name, bool* found) const
{
    const Store& s = TheStore();
    *found = !m_current.isEmpty() && name != kKeyMarker && s.ini.ValueExists(m_current, name);
    return *found ? s.ini.ReadString(m_current, name, QString()) : QString();
}

bool TRegistry::ValueExists(const QString& name) const
{
    bool found = false;
    RawValue(name, &found);
    return found;
}

bool TRegistry::DeleteValue(const QString& name)
{
    if (!ValueExists(name) || m_readOnly)
        return false;
    Store& s = TheStore();
    s.ini.DeleteKey(m_current, name);
    Save(s);
    return true;
}

QStringList TRegistry::GetValueNames() const
{
    if (m_current.isEmpty())
        return {};
    QStringList names = TheStore().ini.ReadSection(m_current);
    names.removeAll(kKeyMarker);
    return names;
}

// True means the copy has changed and the caller must save it; false means there is nothing to
// write.
bool TRegistry::SetRaw(const QString& name, const QString& raw)
{
    if (m_current.isEmpty())
        throw ERegistryException("No registry key is open");
    if (m_readOnly)
        throw ERegistryException("The registry key is open read-only");
    Store& s = TheStore();
    // Every save rewrites and syncs the whole file; a value written back
    // unchanged (settings stored on every close of a window or history)
    // costs nothing.
    if (!g_writeFailed && s.ini.ValueExists(m_current, name) && s.ini.ReadString(m_current, name, QString()) == raw)
        return false;
    s.ini.WriteString(m_current, name, raw);
    return true;
}

void TRegistry::WriteRaw(const QString& name, const QString& raw)
{
    if (SetRaw(name, raw))
        Save(TheStore());
}

void TRegistry::WriteIntegers(std::initializer_list<std::pair<QString, int>> values)
{
    bool changed = false;
    // SetRaw stands left of || so that it runs for each value; the other way round, the first
    // change would skip the rest. One save covers them all.
    for (const auto& [name, value] : values)
        changed = SetRaw(name, QStringLiteral("dword:") + QString::number(value)) || changed;
    if (changed)
        Save(TheStore());
}

int TRegistry::ReadInteger(const QString& name) const
{
    bool found = false;
    const QString raw = RawValue(name, &found);
    bool ok = false;
    // Without the prefix ok stays false, so an absent value, another type and a malformed number
    // all end in the exception.
    const int v = raw.startsWith(QLatin1String("dword:")) ? raw.mid(6).toInt(&ok) : 0;
    if (!found || !ok)
        throw ERegistryException(("Invalid data type for '" + name + "'").toStdString());
    return v;
}

bool TRegistry::ReadBool(const QString& name) const { return ReadInteger(name) != 0; }

double TRegistry::ReadFloat(const QString& name) const
{
    bool found = false;
    const QString raw = RawValue(name, &found);
    double v = 0;
    // ParseDecimal also takes the point that WriteFloat stores. Unlike a string, an absent number
    // throws.
    if (!found || !raw.startsWith(QLatin1String("float:")) || !ParseDecimal(raw.mid(6), v))
        throw ERegistryException(("Invalid data type for '" + name + "'").toStdString());
    return v;
}

QString TRegistry::ReadString(const QString& name) const
{
    bool found = false;
    const QString raw = RawValue(name, &found);
    // An absent string reads as empty, while a value of another type throws.
    if (!found)
        return QString();
    if (raw.startsWith(QLatin1String("sz:")))
        return QUrl::fromPercentEncoding(raw.mid(3).toLatin1());
    throw ERegistryException(("Invalid data type for '" + name + "'").toStdString());
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const
{
    bool found = false;
    const QString raw = RawValue(name, &found);
    if (!found)
        return QByteArray();
    // "hex:0aff" gives the two bytes 0A and FF.
    if (raw.startsWith(QLatin1String("hex:")))
        return QByteArray::fromHex(raw.mid(4).toLatin1());
    throw ERegistryException(("Invalid data type for '" + name + "'").toStdString());
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    WriteRaw(name, QStringLiteral("dword:") + QString::number(value));
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteFloat(const QString& name, double value)
{
    // Seventeen significant digits bring a double back exactly.
    WriteRaw(name, QStringLiteral("float:") + QString::number(value, 'g', 17));
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing: "a b" is stored
    // as "sz:a%20b".
    WriteRaw(name, QStringLiteral("sz:") + QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value)
{
    // Empty data is stored as a bare "hex:", so the value still exists and reads back empty.
    WriteRaw(name, QStringLiteral("hex:") + QString::fromLatin1(value.toHex()));
}
