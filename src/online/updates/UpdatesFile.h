#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The update list "updates.txt": UTF-16LE text after a byte-order mark;
// line 1 the newest version ("17.0"), line 2 unused, lines 3 and on the
// changes of the new version.

constexpr qint64 kMaxUpdatesFileBytes = 64 * 1024;

// The text of an update list: the byte-order mark dropped and the following
// bytes read in little-endian pairs (an odd last byte dropped). Empty when
// the bytes do not start with the UTF-16LE mark: such an answer is not an
// update list.
QString DecodeUpdatesText(const QByteArray& bytes);

// A version as a decimal number with "." as the point, whatever the
// system's locale; false when the text is not one.
bool ParseVersionNumber(const QString& text, double& value);

struct TUpdateDecision {
    enum TKind { Failed, UpToDate, Newer };
    TKind Kind = Failed;
    QString Version;      // the list's first line, when newer
    QStringList Changes;  // at most four, each "• " + the line
};

// What the window shows for a downloaded list (`text` empty: the download
// failed) against the program's own version.
TUpdateDecision DecideUpdate(const QString& text, const QString& ownVersion);
