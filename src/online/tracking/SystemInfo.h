#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// What the tracking client reports about the machine, gathered once at the
// start of tracking on the interface thread. Nothing here identifies the
// hardware: the machine is known only by a random id kept in the settings.
struct TSystemInformationTracking {
    bool FoundInformation = false;
    QString OSVersion = QStringLiteral("Unkown");
    QString OSBits = QStringLiteral("Unkown");
    int OSLangID = 0;
    int OSTimezone = 0;  // whole hours east of UTC, daylight saving left out
    QString ScreenSize;
    QString ScreenPPI;
    int ScreenCountMonitors = 0;
    QString CPUVendor = QStringLiteral("Unkown");
    QString CPUModel = QStringLiteral("Unkown");
    int CPUCoreCount = 0;
    qint64 RAMSize = 0;  // MiB
    // No graphics context is made at start-up (a bad driver could take the
    // program down there), so the graphics fields say they were not found.
    QString GPUVendor = QStringLiteral("Unkown");
    QString GPUModel = QStringLiteral("Unkown");
    QString GPUFoundDrivers = QStringLiteral("Unkown");
    QString GPUOpenGLVersion = QStringLiteral("Unkown");
    QString AntivirusVendor = QStringLiteral("Unkown");
    QString EnvironmentApps;
};

bool GetSystemInformation(TSystemInformationTracking& info);
// The "SystemInfo" message values, one "Name=value" per line.
QString SystemInfoValues(const TSystemInformationTracking& info);

// Processor name and count of logical processors from /proc/cpuinfo text;
// false when either is missing.
bool ParseCpuInfo(const QByteArray& text, QString& name, int& cores);
// Takes the trade marks and the words "CPU" and "Processor" out of a
// processor name; the vendor is its first word, the model the rest.
void SplitCpuName(const QString& name, QString& vendor, QString& model);
// Total memory in MiB from /proc/meminfo text, 0 when not found.
qint64 ParseMemInfoMiB(const QByteArray& text);
// The user's language as a Windows language id (1049 for Russian), 0 when unknown.
int LanguageIdOf(const QString& localeName);
// Whole hours east of UTC of the zone's standard time at `when`, truncated towards zero.
int StandardTimeZoneHours(const QDateTime& when);

// 32 lower-case hexadecimal digits of the MD5 digest of the text's UTF-8 bytes.
QString GetMD5(const QString& text);

// Open times of windows, so a close can report how long a window was open.
class TWindowTimesHelper {
public:
    explicit TWindowTimesHelper(std::function<QDateTime()> clock = {});
    void SetClock(std::function<QDateTime()> clock);
    void OpenWindow(const QString& window);
    // Whole seconds since the last opening of that window (never negative),
    // which is then forgotten; 0 when it was not open.
    qint64 CloseWindow(const QString& window);
    void Clear() { m_windows.clear(); }

private:
    QDateTime Now() const;
    struct TWindowStartTime {
        QString Window;
        QDateTime StartTime;
    };
    std::vector<TWindowStartTime> m_windows;
    std::function<QDateTime()> m_clock;
};
