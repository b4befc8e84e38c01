#pragma once

#include <QByteArray>

class QWidget;

// The news schedule and fetch. At most every two days the start-up fetches
// the description and the picture of the variant from the news folder of
// the maker's site ("NewsAddress", empty by default: nothing is fetched) and,
// once the program is not minimised, shows them in TFormNews2 when they are
// new and valid.

// True when it started a fetch (the start-up then offers nothing else).
// Writes "QovNews2Last" before the fetch; does nothing while the user has
// turned the news off ("QovNews2Check" False).
bool ShowNewsIfDue(QWidget* mainWindow);

// Starts the fetch from a news folder address (ending in '/'); the result is
// shown over `mainWindow`, or dropped when it is gone by then.
void StartNewsFetch(QWidget* mainWindow, const QString& address);

// On the interface thread: shows the fetched description and picture when
// they are new and valid; true when the window was shown.
bool ShowNews(QWidget* owner, const QByteArray& description, const QByteArray& picture, bool isBTest);

// Fetches started and not yet finished (shown or dropped); tests wait for 0.
int NewsFetchesUnderWay();

// How many times a fetched news found the program minimised and waited on:
// tests see the wait happen instead of timing it.
int NewsMinimisedWaits();
