#include "document/history/SystemResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

struct MemInfo {
    long long totalKb = 0;
    long long availableKb = 0;
};

// Every commit weighs the history against these figures: the file is read
// with one call into a buffer of its own and only its two lines are parsed.
MemInfo ReadMemInfo()
{
    MemInfo m;
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return m;
    char text[4096];
    ssize_t n;
    do
        n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return m;
    text[n] = '\0';
    const auto field = [&text](const char* key) -> long long {
        const char* at = std::strstr(text, key);
        return at ? std::strtoll(at + std::strlen(key), nullptr, 10) : 0;
    };
    m.totalKb = field("MemTotal:");
    m.availableKb = field("MemAvailable:");
    return m;
}

int RoundedMb(double bytes) { return int(std::nearbyint(bytes / 1048576.0)); }

int AvailableMemoryMb(const MemInfo& m) { return RoundedMb(double(m.availableKb) * 1024.0); }

int MemoryLoadPercent(const MemInfo& m)
{
    if (m.totalKb <= 0)
        return 0;
    const long long used = std::max(0LL, m.totalKb - m.availableKb);
    return int(used * 100 / m.totalKb);
}

// The folder may not exist yet: ask about its nearest existing parent.
QString NearestExisting(const QString& path)
{
    QString probe = QDir::cleanPath(path);
    while (!probe.isEmpty() && !QFileInfo::exists(probe) && probe != QDir::rootPath())
        probe = QFileInfo(probe).absolutePath();
    return probe.isEmpty() ? QDir::rootPath() : probe;
}

}  // namespace

int AvailablePhysicalMemoryMb() { return AvailableMemoryMb(ReadMemInfo()); }

int PhysicalMemoryLoadPercent() { return MemoryLoadPercent(ReadMemInfo()); }

bool PhysicalMemoryIsShort(int minAvailableMb, int maxLoadPercent)
{
    const MemInfo m = ReadMemInfo();
    return AvailableMemoryMb(m) < minAvailableMb || MemoryLoadPercent(m) > maxLoadPercent;
}

QString FileSystemRootOf(const QString& path)
{
    const QStorageInfo info(NearestExisting(path));
    return info.isValid() ? info.rootPath() : QDir::rootPath();
}

int FreeDiskSpaceMb(const QString& path)
{
    // Asked at every commit: the file system is asked directly, without the
    // list of mounts a storage query reads first.
    const QByteArray where = QFile::encodeName(NearestExisting(path));
    struct statvfs fs {};
    int rc;
    do
        rc = ::statvfs(where.constData(), &fs);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return -1;
    const double unit = double(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    return RoundedMb(double(std::min(fs.f_bavail, fs.f_bfree)) * unit);
}
