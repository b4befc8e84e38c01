#pragma once

#include <QString>

class QWidget;

// The questions and messages around writing a picture file.

// True when path does not exist yet or the user agrees to replace it.
bool ConfirmReplaceFile(QWidget* parent, const QString& path);
// Why path cannot be replaced (a read-only file); empty when nothing stops it.
QString SaveTargetProblem(const QString& path);
// Why no picture can be saved under path, told before anything else is
// asked: its folder is gone (deleted or renamed) or is no folder. Empty when
// the folder is there.
QString SaveFolderProblem(const QString& path);
// The checks before a picture is written over the file under path, on the
// window's thread before the write starts: a file another program changed
// since it was opened, and a file with other names (hard links), which keep
// the old picture. Each asks; false when the user keeps the file as it is.
bool ConfirmWriteOver(QWidget* parent, const QString& path);
// Tells the user that the picture was not written and why.
void ReportSaveFailure(QWidget* parent, const QString& path, const QString& reason);

// The folder the last save wrote into, kept across runs: a save killed
// mid-write leaves its temporary file there, which the next start removes.
QString LastSaveFolder();
void RememberSaveFolder(const QString& folder);
