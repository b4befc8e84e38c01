#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The decisions and copies behind the first-run form: which data folders the
// user is missing, whether the ready-made macros or the function list are
// out of date, and the copies that put them right. Works on the globals
// ProgramDir and UserDataDir, like GetUserDataPath, and needs no window.
class TFirstCopyData {
public:
    // The data folders copied from the program folder into the per-user
    // folder, in order, each with a leading and a trailing '/'.
    static const QStringList& DataFolders();
    static QString ActionsFolder() { return QStringLiteral("/Actions/"); }
    static QString FunctionsListFolder() { return QStringLiteral("/FunctionsList/"); }

    // First line of VersionInfo.txt as a number: the program copy counts as
    // ProgramVersionNumber, the user's copy as 0 when missing, empty or not a number.
    static int ProgramVersionOf(const QString& versionFile);
    static int UserVersionOf(const QString& versionFile);

    // Called after every folder step (the form advances its progress bar)
    // and before long copies (the form repaints).
    std::function<void()> OnStep;
    std::function<void()> OnBusy;

    // The per-user folder without a trailing separator.
    QString CorrectAppDirName() const;

    // Whether the first-run form must be shown; also decides ActionsReload.
    // May already add the newest function list to the user's folder.
    bool NoExistSomeDir();
    bool ActionsReload() const { return m_actionsReload; }
    void SetActionsReload(bool reload) { m_actionsReload = reload; }

    // Whether the program ships a newer function list than the user has;
    // when it does, the newest list file is added to the user's folder.
    bool NeedUpdateFunctionsList(const QString& dirName);

    // Copies a data folder the user does not have yet, or finishes one whose
    // copy an earlier start could not finish: only the files missing there
    // are copied, a file the user has is never replaced.
    void CheckAndCopy(const QString& dirName);
    // Refreshes the ready-made macro categories from the program folder. The
    // files the program ships replace the user's copies; everything else the
    // user keeps: the own category, macros saved inside a ready-made
    // category, and categories the program no longer ships.
    void CheckAndCopyActions(const QString& dirName);

    // The copy steps the form runs once it shows: the work folders, then
    // every data folder of the table. The folders copied whole are written
    // last into the marker file, so the next start knows which copies an
    // interruption (a full disk, the program killed) left unfinished.
    void CopyAllFolders();

    // The marker file: one data folder copied whole a line.
    QString MarkerFileName() const;
    // Whether the folders' copy could not be finished, and why, in words for
    // the user (empty when it was).
    QString FailureText() const;
    int FailedFiles() const { return m_failedFiles; }

    // Copies the files of dirFrom missing in dirTo (subfolders included);
    // false when one could not be copied, the first failure's errno and file
    // kept. A file is written beside its name and renamed only when whole.
    bool FillMissing(const QString& dirFrom, const QString& dirTo);

    // Tests: while zero or more, the bytes the copies may still write; a
    // write beyond them fails as on a full disk (ENOSPC).
    static std::atomic<long long>& WriteBudgetForTest();

    // Copies the content of dirFrom into dirTo, subfolders included. Files
    // already in dirTo stay; an incoming file whose name is taken gets a
    // new name ("name (2).ext"). Folders of the same name are merged.
    static void CopyDir(const QString& dirFrom, const QString& dirTo);
    // Deletes a folder with everything in it (or a single file) for good.
    static bool DelDir(const QString& dir);

private:
    int HighestListNumber(const QString& folder) const;
    void LoadMarker();
    bool Complete(const QString& dirName) const { return m_done.contains(dirName); }
    bool CopyOneFile(const QString& from, const QString& to);
    void Step();
    void Busy();

    bool m_actionsReload = false;
    QStringList m_done;  // the folders copied whole, as the marker says
    bool m_markerLoaded = false;
    int m_failedFiles = 0;
    int m_failureErrno = 0;
    QString m_failedFile;
};
