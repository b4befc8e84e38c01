#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// A crash by signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) leaves a
// report in the user's data folder, and the next start says so.
//
// The handler runs on a stack of its own (so a stack overflow is reported
// too) and writes with plain system calls into a path made ready when it was
// installed: first the frames as the C library gives them (no allocation),
// then the same frames named as the error report names them. Naming needs
// the heap; should the crash have left it locked, a timer cuts that part
// short. The signal is then raised again with its default action, so the
// process ends as it would have without the report.
//
// A report lies in "CrashReports/new/" until a start takes it up: it is then
// moved to "CrashReports/" and shown by its path there.
void InstallCrashReporter(const QString& reportFolder);

// Gives the calling thread a stack of its own for the handler, so that a
// stack overflow on it is reported too (the thread that installs the
// handler has one already). Kept until the thread ends. For threads that
// run code over hostile input (a decoder reading a file).
void GiveThreadCrashStack();

// The folder of the reports under the user's data folder.
QString CrashReportFolder();

// Moves the reports the crashed runs left in the folder's "new/" into the
// folder and returns their new paths, oldest first. Reports of a process
// still running are left (it may still be writing). Only the newest
// kKeptCrashReports stay in the folder.
QStringList TakeNewCrashReports(const QString& reportFolder);
constexpr int kKeptCrashReports = 10;

// The start-up notice for the reports just taken up. A report says whether
// the picture had unsaved changes when the run crashed (the handler reads
// the window thread's flag); the notice says they were lost, or that there
// were none.
QString CrashNoticeText(const QStringList& reports);
// Takes up the reports of crashed runs and tells the user about them.
void ShowCrashReportNotice(QWidget* parent);
