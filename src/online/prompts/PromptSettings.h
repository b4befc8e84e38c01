#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class TRegistry;
class QWidget;

// Small pieces the start-up prompts share: the news, the update check, the
// review and the social window keep their schedules as dates in the program
// key and reach the maker's site through addresses of the settings.

// The clock of the schedules; tests replace it (an empty function puts the
// real clock back).
void SetPromptClock(std::function<QDateTime()> clock);
QDateTime PromptNow();

// A date and time value of the program key, stored as days since 30 Dec 1899
// with the time as the fraction (the registry's date type). Absent or of
// another type: no value.
bool ReadRegDateTime(const TRegistry& reg, const QString& name, QDateTime& value);
void WriteRegDateTime(TRegistry& reg, const QString& name, const QDateTime& value);
// A Boolean value; `fallback` when absent or of another type.
bool ReadRegBool(const TRegistry& reg, const QString& name, bool fallback);

// Whole days between two moments, whichever comes first (the fraction of a
// day is cut off).
int WholeDaysBetween(const QDateTime& a, const QDateTime& b);

// A string value of the program key read as a folder address: trimmed, with
// a trailing '/' added; empty when absent or unreadable.
QString PromptServiceAddress(const QString& valueName);
// The page under the program's web site ("WebSiteAddress"); empty when the
// setting is empty.
QString SitePage(const QString& page);
// Opens a page of the site or a link of the maker's news through the
// desktop's browser (only http and https; tests catch it with
// SetEventLinkOpener). False when nothing was opened.
bool OpenPromptLink(const QString& url, QWidget* parent = nullptr);
// Opens a page of the program's web site; with no site address set, tells
// the user so over `parent` instead. False when nothing was opened.
bool OpenSitePage(QWidget* parent, const QString& page);

// Moves a borderless window by a drag: `grab` is the cursor's offset from the
// window's corner when the drag began; the grabbed point is kept inside the
// desktop's work area on the right and at the bottom.
void DragWindowTo(QWidget* window, const QPoint& globalCursor, const QPoint& grab);
