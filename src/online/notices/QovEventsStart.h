#pragma once

#include <QString>

#include <memory>

class TMainForm;
class TQovEvent;
class TQovEventList;
class TQovEventsButton;

// The notices start: the first time in a run that a picture becomes the
// document (an opened file, the join result, the collage result) the run is
// counted, the notices button loads and fetches its list, and the program's
// own tip for that count joins the list once in its life.

// Once per run: counts the run ("CountRunsAndOpens"), wakes the button and
// adds the tip of the count. Later calls do nothing; failures are ignored.
void StartQovEvents(TMainForm* form);
// Whether StartQovEvents has run for this window.
bool QovEventStarted(const TMainForm* form);
// The window's count of earlier counted runs (0 before the start).
int CountRunsAndOpens(const TMainForm* form);
// The notices button of the window's top bar (null before the part is attached).
TQovEventsButton* QovEventsButtonOf(const TMainForm* form);

// Reads the registry value "CountRunsAndOpens" under the program key: absent
// gives 0 and writes 0; otherwise the value (below 1 counting as 0) plus 1,
// written back.
int LoadCountRunsAndOpens();

// The id of the tip for a count of earlier runs (0 to 5); empty beyond.
QString InternalEventIdForRun(int countRuns);
// The tip with that id: internal, valid from now on, news, its localised
// title and text, its link under the program's web address (empty when that
// setting is empty), its picture from the program folder. Null for an
// unknown id.
std::unique_ptr<TQovEvent> MakeInternalEvent(const QString& id, const QString& siteAddress);
// Adds the tip of the count unless it was ever added; true when it was.
bool CheckQovEventsInternal(TQovEventList& list, int countRuns, const QString& siteAddress);
// The registry value "WebSiteAddress" with a trailing '/', or empty.
QString EventsSiteAddress();

// Sets up the button in the window's top bar and the start on open.
void AttachQovEvents(TMainForm* form);
