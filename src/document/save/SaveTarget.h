#pragma once

#include <QString>

class QWidget;

// The questions and messages around writing a picture file.

// True when path does not exist yet or the user agrees to replace it.
bool ConfirmReplaceFile(QWidget* parent, const QString& path);
// Why path cannot be replaced (a read-only file); empty when nothing stops it.
QString SaveTargetProblem(const QString& path);
// Tells the user that the picture was not written and why.
void ReportSaveFailure(QWidget* parent, const QString& path, const QString& reason);

// The folder the last save wrote into, kept across runs: a save killed
// mid-write leaves its temporary file there, which the next start removes.
QString LastSaveFolder();
void RememberSaveFolder(const QString& folder);
