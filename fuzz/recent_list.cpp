// Feeds bytes to the recent-files list reader as its "RecientLst.xml", whole
// and truncated, and checks what it keeps: at most a hundred entries, none
// without a name, sorted by date, and the same list after it is written and
// read again.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "document/recent/RecentList.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const QString& ListFile()
{
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("RecientLst.xml"));
    return file;
}

void WriteBytes(const QByteArray& bytes)
{
    QFile f(ListFile());
    Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(f.write(bytes) == bytes.size());
}

// Every named file "exists" unless its name says otherwise, so the reader
// keeps entries without touching the disk.
bool Exists(const QString& name) { return !name.isEmpty() && !name.contains(QStringLiteral("gone")); }

QDateTime Clock() { return QDateTime(QDate(2026, 3, 31), QTime(12, 0)); }

void Exercise(const QByteArray& bytes)
{
    WriteBytes(bytes);
    TRecentList list(ListFile(), &Clock, &Exists);
    const bool read = list.LoadXML();
    Check(list.Count == int(list.ReMass.size()));
    Check(list.Count <= TRecentList::MaxEntries);
    if (!read) {
        Check(list.Count == 0);
        Check(!QFile::exists(ListFile()));
        return;
    }
    for (size_t i = 0; i < list.ReMass.size(); ++i) {
        Check(!list.ReMass[i].FileName.isEmpty());
        Check(list.ReMass[i].FileDate.time() == QTime(0, 0));
        if (i > 0)
            Check(!(list.ReMass[i].FileDate < list.ReMass[i - 1].FileDate));
    }
    if (!list.SaveXML())
        return;
    TRecentList again(ListFile(), &Clock, &Exists);
    Check(again.LoadXML());
    Check(again.Count == list.Count);
    for (size_t i = 0; i < list.ReMass.size(); ++i)
        Check(again.ReMass[i].FileDate == list.ReMass[i].FileDate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Exercise(bytes);
    if (size > 1)
        Exercise(bytes.left(qsizetype(size / 2)));
    QFile::remove(ListFile() + QStringLiteral(".damaged"));
    return 0;
}
