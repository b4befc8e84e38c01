// Feeds bytes to the old-log pass of the tracking client as an earlier run's
// "Log2.log": the reader must never crash, a log it cannot use is deleted,
// and a log written back after a failed re-send is a log it reads again with
// no more failed entries than before.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "online/tracking/OldLogs.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Exercise(const QByteArray& bytes, int failFrom)
{
    static QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("Log2.log"));
    {
        QFile f(file);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(f.write(bytes) == bytes.size());
    }
    TOldLog before;
    const bool parsed = ParseOldLog(bytes, before);
    for (const TOldLogEntry& e : before.Failed) {
        Check(e.FirstLine >= 0 && e.FirstLine < before.Lines.size());
        Check(before.Lines.at(e.FirstLine).startsWith(QLatin1String("[-][!]")));
        Check(!e.Name.isEmpty() && !e.Date.isEmpty());
    }

    int sends = 0;
    TOldLogSender sender;
    sender.SendToWeb = [&](const QString&, const QString& values, const QString&) {
        Check(values.contains(QLatin1String("; UserDate=")));
        return sends++ < failFrom;
    };
    sender.SendLogFile = [](const QString&, const QStringList&) { return true; };
    Check(SendOldLogs(dir.path(), QDir(dir.path()).filePath(QStringLiteral("Log1.log")), sender) ==
          QLatin1String("No error"));

    const bool writtenBack = QFile::exists(file);
    if (!parsed || !before.HasHeader || before.Failed.size() <= failFrom) {
        Check(!writtenBack);
        return;
    }
    Check(writtenBack);
    QFile f(file);
    Check(f.open(QIODevice::ReadOnly));
    TOldLog after;
    Check(ParseOldLog(f.readAll(), after));
    Check(after.HasHeader);
    Check(after.Failed.size() <= before.Failed.size());
    QFile::remove(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Exercise(bytes, 1 << 30);
    Exercise(bytes, 1);
    if (size > 1)
        Exercise(bytes.left(qsizetype(size / 2)), 0);
    return 0;
}
