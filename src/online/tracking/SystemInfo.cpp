/*
 * Gathers facts about the machine and turns them into the text of a tracking message.
 * GetSystemInformation asks Qt for the system, language, zone and screens, reads the two /proc
 * files, and passes their text to the small parsers here, which work on plain arguments and so can
 * be run without a real machine. SystemInfoValues then writes the filled record as lines.
 * Separately, TWindowTimesHelper keeps a list of open windows and their start times, which a close
 * searches from the newest end.
 */
#include "online/tracking/SystemInfo.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QTimeZone>

#include "platform/fs/SafeFile.h"

// Each logical processor has its own block in the text, so the "processor" lines are counted while
// the first non-empty "model name" is kept. Eight blocks give cores = 8 and one name. On false the
// outputs may be partly filled.
bool ParseCpuInfo(const QByteArray& text, QString& name, int& cores)
{
    name.clear();
    cores = 0;
    for (const QByteArray& raw : text.split('\n')) {
        const int colon = raw.indexOf(':');
        if (colon < 0)
            continue;
        // The key is compared whole after trimming the tabs before the colon, so "model" is not
        // taken for "model name".
        const QByteArray key = raw.left(colon).trimmed();
        if (key == "processor")
            ++cores;
        else if (key == "model name" && name.isEmpty())
            name = QString::fromUtf8(raw.mid(colon + 1)).trimmed();
    }
    return !name.isEmpty() && cores > 0;
}

// For example, "Acme(R) X1(TM) CPU @ 2GHz" becomes "Acme X1  @ 2GHz", then "Acme X1 @ 2GHz", and
// splits into "Acme" and "X1 @ 2GHz".
void SplitCpuName(const QString& name, QString& vendor, QString& model)
{
    QString s = name;
    for (const char* mark : {"(R)", "(TM)", "(r)", "(tm)", "CPU", "Processor"})
        s.remove(QLatin1String(mark));
    // Removing a word leaves the blanks on both sides of it; the loop repeats because one pass
    // over a longer run can still leave a pair.
    while (s.contains(QLatin1String("  ")))
        s.replace(QLatin1String("  "), QLatin1String(" "));
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    // A one-word name serves as both vendor and model, so neither is left empty.
    if (blank < 0) {
        vendor = s;
        model = s;
    } else {
        vendor = s.left(blank);
        model = s.mid(blank + 1);
    }
}

// The line gives KiB, so "MemTotal: 16384000 kB" yields 16384000 / 1024 = 16000. A number that
// does not parse or is not positive gives 0.
qint64 ParseMemInfoMiB(const QByteArray& text)
{
    for (const QByteArray& raw : text.split('\n')) {
        if (!raw.startsWith("MemTotal:"))
            continue;
        QByteArray number = raw.mid(9).trimmed();
        const int blank = number.indexOf(' ');
        if (blank >= 0)
            number = number.left(blank);
        bool ok = false;
        const qint64 kib = number.toLongLong(&ok);
        return ok && kib > 0 ? kib / 1024 : 0;
    }
    return 0;
}

// The first matching row wins, so a row with a country must stand before its bare language:
// "en_GB" stops at 2057, while "en_US" passes that row and matches "en" for 1033.
int LanguageIdOf(const QString& localeName)
{
    static const struct {
        const char* prefix;
        int id;
    } table[] = {
        {"ru", 1049}, {"uk", 1058}, {"be", 1059}, {"kk", 1087}, {"en_GB", 2057}, {"en", 1033},
        {"de", 1031}, {"fr", 1036}, {"es", 3082}, {"it", 1040}, {"pl", 1045}, {"pt_BR", 1046},
        {"pt", 2070}, {"tr", 1055}, {"cs", 1029}, {"nl", 1043}, {"zh", 2052}, {"ja", 1041},
    };
    for (const auto& row : table) {
        // A two-letter prefix must be the whole name or be followed by "_", so a longer language
        // code that merely begins with the same letters does not match.
        const QLatin1String prefix(row.prefix);
        if (localeName == prefix || localeName.startsWith(prefix + QLatin1Char('_')) ||
            (prefix.size() > 2 && localeName.startsWith(prefix)))
            return row.id;
    }
    return 0;
}

// Integer division drops part hours: an offset of 19800 seconds gives 5, and -12600 gives -3.
int StandardTimeZoneHours(const QDateTime& when)
{
    return QTimeZone::systemTimeZone().standardTimeOffset(when) / 3600;
}

bool GetSystemInformation(TSystemInformationTracking& info)
{
    // Starting from a fresh record clears an earlier result, so whatever cannot be found keeps its
    // default.
    info = TSystemInformationTracking();
    try {
        // A kernel version of "6.8.0-45-generic" is reported as "6.8"; the section call also cuts
        // a suffix from the second part, as in "8-rc1".
        const QStringList kernel = QSysInfo::kernelVersion().split(QLatin1Char('.'));
        if (kernel.size() >= 2)
            info.OSVersion = kernel.at(0) + QLatin1Char('.') + kernel.at(1).section(QLatin1Char('-'), 0, 0);
        const QString arch = QSysInfo::currentCpuArchitecture();
        info.OSBits = arch.contains(QLatin1String("64")) ? QStringLiteral("x64") : QStringLiteral("x32");
        info.OSLangID = LanguageIdOf(QLocale::system().name());
        info.OSTimezone = StandardTimeZoneHours(QDateTime::currentDateTime());

        // Screens exist only under a QGuiApplication; in a console program the screen fields keep
        // their defaults.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                // Qt gives the geometry in device-independent pixels, so 1280x720 at a ratio of
                // 1.5 is reported as 1920x1080.
                const QSize size = screen->geometry().size() * screen->devicePixelRatio();
                info.ScreenSize = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
                info.ScreenPPI = QStringLiteral("%1ppi").arg(qRound(screen->logicalDotsPerInch()));
            }
            info.ScreenCountMonitors = int(QGuiApplication::screens().size());
        }

        QByteArray text;
        QString cpuName;
        int cores = 0;
        if (ReadWholeFile(QStringLiteral("/proc/cpuinfo"), text, 4 * 1024 * 1024) &&
            ParseCpuInfo(text, cpuName, cores)) {
            SplitCpuName(cpuName, info.CPUVendor, info.CPUModel);
            info.CPUCoreCount = cores;
        }
        if (ReadWholeFile(QStringLiteral("/proc/meminfo"), text, 1024 * 1024))
            info.RAMSize = ParseMemInfoMiB(text);
        // Set last, so an exception on the way leaves the flag false, and InitSDK then queues no
        // "SystemInfo" message.
        info.FoundInformation = true;
    } catch (...) {
        info.FoundInformation = false;
    }
    return info.FoundInformation;
}

QString SystemInfoValues(const TSystemInformationTracking& i)
{
    const QStringList lines = {
        QStringLiteral("OSVersion=") + i.OSVersion,
        QStringLiteral("OSBits=") + i.OSBits,
        QStringLiteral("OSLang=") + QString::number(i.OSLangID),
        QStringLiteral("OSZone=") + QString::number(i.OSTimezone),
        QStringLiteral("ScreenSize=") + i.ScreenSize,
        QStringLiteral("ScreenPPI=") + i.ScreenPPI,
        QStringLiteral("ScreenMonitors=") + QString::number(i.ScreenCountMonitors),
        QStringLiteral("CPUVendor=") + i.CPUVendor,
        QStringLiteral("CPUModel=") + i.CPUModel,
        QStringLiteral("CPUCore=") + QString::number(i.CPUCoreCount),
        QStringLiteral("RAM=") + QString::number(i.RAMSize),
        QStringLiteral("GPUVendor=") + i.GPUVendor,
        QStringLiteral("GPUModel=") + i.GPUModel,
        QStringLiteral("GPUDrivers=") + i.GPUFoundDrivers,
        QStringLiteral("GPUOpenGL=") + i.GPUOpenGLVersion,
        QStringLiteral("AntivirusVendor=") + i.AntivirusVendor,
        QStringLiteral("EnvApps=") + i.EnvironmentApps,
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString GetMD5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

TWindowTimesHelper::TWindowTimesHelper(std::function<QDateTime()> clock) : m_clock(std::move(clock)) {}

void TWindowTimesHelper::SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

QDateTime TWindowTimesHelper::Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

void TWindowTimesHelper::OpenWindow(const QString& window) { m_windows.push_back({window, Now()}); }

qint64 TWindowTimesHelper::CloseWindow(const QString& window)
{
    // Searched from the back, so when the same name was opened twice the newest opening is closed
    // first and the older one stays.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (it->Window != window)
            continue;
        // The clock may have been set back since the opening, hence the floor of 0; 2900 ms counts
        // as 2 seconds.
        const qint64 seconds = std::max<qint64>(0, it->StartTime.msecsTo(Now()) / 1000);
        // erase needs a forward iterator, and base() of a reverse iterator points one element
        // further on, so next(it).base() is the element that `it` refers to.
        m_windows.erase(std::next(it).base());
        return seconds;
    }
    return 0;
}
