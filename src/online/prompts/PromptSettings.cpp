/*
 * Small helpers shared by the prompts: a replaceable clock, dates and flags kept in the registry,
 * links to the program's site, window dragging and pictures. Registry values that are absent or of
 * the wrong type turn into a false result or a fallback. Page links run from SitePage through
 * OpenPromptLink to the notices' link opener.
 */
#include "online/prompts/PromptSettings.h"
#include "online/prompts/PromptWidgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "online/notices/QovEventsButton.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

std::function<QDateTime()>& Clock()
{
    // Empty until SetPromptClock is called, and then PromptNow uses the system time.
    static std::function<QDateTime()> clock;
    return clock;
}

// Day 0 of the registry's date type.
const QDateTime& Epoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

constexpr double kMsPerDay = 86400000.0;

}  // namespace

void SetPromptClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }

QDateTime PromptNow() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }

// Leaves value untouched when the entry is absent, no number or out of range. The number counts
// days from the epoch: 1.5 is noon on 31 December 1899.
bool ReadRegDateTime(const TRegistry& reg, const QString& name, QDateTime& value)
{
    if (!reg.ValueExists(name))
        return false;
    double days = 0;
    try {
        days = reg.ReadFloat(name);
    } catch (const ERegistryException&) {
        return false;
    }
    // Years 100 to 9999: anything else is no date.
    if (!std::isfinite(days) || days < -657434.0 || days > 2958466.0)
        return false;
    // Rounded to whole milliseconds, because a fraction of a day is rarely exact in a double.
    value = Epoch().addMSecs(qint64(std::llround(days * kMsPerDay)));
    return value.isValid();
}

void WriteRegDateTime(TRegistry& reg, const QString& name, const QDateTime& value)
{
    reg.WriteFloat(name, double(Epoch().msecsTo(value)) / kMsPerDay);
}

bool ReadRegBool(const TRegistry& reg, const QString& name, bool fallback)
{
    if (!reg.ValueExists(name))
        return fallback;
    try {
        return reg.ReadBool(name);
    } catch (const ERegistryException&) {
        return fallback;
    }
}

// Counts full 24-hour spans in either direction, not calendar days: 23:00 to 01:00 gives 0 and 47
// hours give 1. The cap keeps the result within int.
int WholeDaysBetween(const QDateTime& a, const QDateTime& b)
{
    const qint64 ms = std::llabs(a.msecsTo(b));
    return int(std::min<qint64>(ms / 86400000, 1000000000));
}

QString PromptServiceAddress(const QString& valueName)
{
    QString address;
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg))
            address = reg.ReadString(valueName).trimmed();
    } catch (...) {
        address.clear();
    }
    if (!address.isEmpty() && !address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

QString SitePage(const QString& page)
{
    const QString site = PromptServiceAddress(QStringLiteral("WebSiteAddress"));
    return site.isEmpty() ? QString() : site + page;
}

bool OpenPromptLink(const QString& url, QWidget* parent) { return !url.isEmpty() && OpenEventLink(url, parent); }

bool OpenSitePage(QWidget* parent, const QString& page)
{
    // An unset address and a page that would not open get different messages; both return false.
    const QString url = SitePage(page);
    if (url.isEmpty()) {
        ShowNoSiteAddress(parent);
        return false;
    }
    if (OpenPromptLink(url, parent))
        return true;
    MessageBox(parent, QStringLiteral("Не удалось открыть страницу: ") + url, QStringLiteral("Внимание!"),
               MB_OK | MB_ICONWARNING);
    return false;
}

void DragWindowTo(QWidget* window, const QPoint& globalCursor, const QPoint& grab)
{
    // The cursor is held at the work area's right and bottom edges, so the grabbed point stays in
    // reach. With the edge at 1919, a cursor at 1930 and a grab of 100, the window's left is 1819.
    QPoint cursor = globalCursor;
    if (QScreen* screen = QGuiApplication::screenAt(globalCursor) ? QGuiApplication::screenAt(globalCursor)
                                                                  : window->screen()) {
        const QRect area = screen->availableGeometry();
        cursor.setX(std::min(cursor.x(), area.right()));
        cursor.setY(std::min(cursor.y(), area.bottom()));
    }
    window->move(cursor - grab);
}

QString OnlinePromptPicturePath(const QString& name)
{
    // A quote or backslash in the program folder's path would end the url().
    QString path = ProgramDir + QStringLiteral("Resources/Online/") + name;
    path.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    return path;
}

QPixmap OnlinePromptPicture(const QString& name)
{
    return QPixmap(ProgramDir + QStringLiteral("Resources/Online/") + name);
}
