#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path through a temporary file in the same folder that is
// renamed over the target only when complete, so a failure (full disk,
// read-only folder) never damages an existing file. Returns false and a
// readable reason on failure.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Reads a whole file; false when it cannot be opened or read. Files larger
// than maxBytes are refused (false) so a damaged or hostile file cannot
// exhaust memory.
bool ReadWholeFile(const QString& path, QByteArray& out, qint64 maxBytes = 64 * 1024 * 1024,
                   QString* error = nullptr);
