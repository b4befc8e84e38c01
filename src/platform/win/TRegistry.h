#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <stdexcept>
#include <utility>

// Raised by the typed reads when a value is missing or holds another type.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TRootKey { HKEY_CURRENT_USER };

// The per-user settings registry: keys (paths separated by '\') holding typed
// values. Key and value names are compared without regard to case. The store
// is one file, $XDG_CONFIG_HOME/Qov Software/Quarvelink.conf; every write
// goes to disk at once (atomically), every read sees other processes' writes.
class TRegistry {
public:
    TRegistry() = default;

    void SetRootKey(TRootKey root) { m_root = root; }
    TRootKey RootKey() const { return m_root; }

    // Key names starting with '\' are absolute, others relative to the open key.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    QString CurrentPath() const { return m_current; }
    bool KeyExists(const QString& key) const;
    bool DeleteKey(const QString& key);
    QStringList GetKeyNames() const;

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    QStringList GetValueNames() const;

    int ReadInteger(const QString& name) const;  // throws ERegistryException
    bool ReadBool(const QString& name) const;    // throws ERegistryException
    double ReadFloat(const QString& name) const; // throws ERegistryException
    QString ReadString(const QString& name) const;  // empty when missing
    QByteArray ReadBinaryData(const QString& name) const;

    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);
    void WriteFloat(const QString& name, double value);
    void WriteString(const QString& name, const QString& value);
    void WriteBinaryData(const QString& name, const QByteArray& value);
    // Several whole numbers with one write of the file: a dialog's choices,
    // stored as its result is awaited, cost one sync of the disk, not one each.
    void WriteIntegers(std::initializer_list<std::pair<QString, int>> values);

    // The file that holds the store.
    static QString StoreFileName();
    // True when a write to the store failed (each failed write also throws
    // ERegistryException) since the last call; the record is then cleared.
    // The close asks it to say once, plainly, that settings were not saved.
    static bool TakeWriteFailure();

private:
    QString Resolve(const QString& key) const;
    QString RawValue(const QString& name, bool* found) const;
    void WriteRaw(const QString& name, const QString& raw);
    // Sets the value in the store held in memory; false when it already had it.
    bool SetRaw(const QString& name, const QString& raw);

    TRootKey m_root = TRootKey::HKEY_CURRENT_USER;
    QString m_current;  // canonical path of the open key; empty when none
    bool m_readOnly = false;
};
