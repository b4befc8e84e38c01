#pragma once

#include <QString>

// The reason a file could not be read or written, as the user reads it: the
// common causes (no space left, no permission, a read-only disk, a damaged
// file) in the program's own words. The library's or the system's own words
// (English) go to the log, never to the user. A reason already in the
// program's words comes back as it is.
QString ExplainReadFailure(const QString& reason);
QString ExplainWriteFailure(const QString& reason);

// A failure to write or read a file within a longer message ("Обработка
// остановлена на файле ...: не удалось записать файл "...": На диске
// недостаточно места."): the file at fault and the reason in the program's
// words.
QString FileWriteFailure(const QString& path, const QString& reason);
QString FileReadFailure(const QString& path, const QString& reason);

// "Невозможно открыть файл.", the file's name on the second line and, when
// a reason is given, the reason in the program's words on the third.
QString CannotOpenFileMessage(const QString& path, const QString& reason = {});

// The same for a file the program keeps for the user (a preset library):
// content it cannot read is told as a damaged file, never as "not an image".
QString CannotOpenDataFileMessage(const QString& path, const QString& reason);

// "Не удалось записать файл", the file's name on the second line and the
// reason in the program's words on the third: a file the program keeps for
// the user (a list, a preset library) that could not be written.
QString CannotWriteFileMessage(const QString& path, const QString& reason);

class QWidget;
// When the last attempt to start the helper process (the camera RAW and
// metadata reader) failed, says so once in a run, on whichever road meets
// it first (browser, batch, recent list, save); true when it said it now.
bool TellHelperMissingOnce(QWidget* parent);
// Tests: the next failure is said again.
void ForgetHelperMissingTold();
