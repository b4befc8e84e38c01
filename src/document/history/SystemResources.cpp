#include "document/history/SystemResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct MemInfo {
    long long totalKb = 0;
    long long availableKb = 0;
};

MemInfo ReadMemInfo()
{
    MemInfo m;
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return m;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "MemTotal:")
            m.totalKb = parts[1].toLongLong();
        else if (parts[0] == "MemAvailable:")
            m.availableKb = parts[1].toLongLong();
    }
    return m;
}

int RoundedMb(double bytes) { return int(std::nearbyint(bytes / 1048576.0)); }

// The folder may not exist yet: ask about its nearest existing parent.
QString NearestExisting(const QString& path)
{
    QString probe = QDir::cleanPath(path);
    while (!probe.isEmpty() && !QFileInfo::exists(probe) && probe != QDir::rootPath())
        probe = QFileInfo(probe).absolutePath();
    return probe.isEmpty() ? QDir::rootPath() : probe;
}

}  // namespace

int AvailablePhysicalMemoryMb() { return RoundedMb(double(ReadMemInfo().availableKb) * 1024.0); }

int PhysicalMemoryLoadPercent()
{
    const MemInfo m = ReadMemInfo();
    if (m.totalKb <= 0)
        return 0;
    const long long used = std::max(0LL, m.totalKb - m.availableKb);
    return int(used * 100 / m.totalKb);
}

QString FileSystemRootOf(const QString& path)
{
    const QStorageInfo info(NearestExisting(path));
    return info.isValid() ? info.rootPath() : QDir::rootPath();
}

int FreeDiskSpaceMb(const QString& path)
{
    const QStorageInfo info(NearestExisting(path));
    if (!info.isValid())
        return -1;
    const qint64 bytes = std::min(info.bytesAvailable(), info.bytesFree());
    return bytes < 0 ? -1 : RoundedMb(double(bytes));
}

