#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// What a step of the folder navigator asks for.
enum class TReopenFile { reopNone, reopNext, reopPrev, reopDelete, reopCurrent };

// True when the name ends in one of the extensions the navigator steps
// through (any letter case). This list is narrower than what the open
// command accepts: no metafiles and no icons.
bool IsNavigatorImageExt(const QString& fileName);

// The list of image files of the folder of the photo open in the main
// window, and the current position in it. Plain data and file-system work:
// no windows, no questions.
class TFileNavigator {
public:
    TFileNavigator() = default;
    ~TFileNavigator() { ClearFileLists(); }
    // A copy reads the folder on a worker while the window keeps the
    // original; the copy then takes the original's place.
    TFileNavigator(const TFileNavigator& other);
    TFileNavigator& operator=(const TFileNavigator& other);
    TFileNavigator(TFileNavigator&&) = default;
    TFileNavigator& operator=(TFileNavigator&&) = default;

    // The full name of the current file; empty (and forgotten) once the file
    // no longer exists. Assigning a name that does not exist stores nothing.
    QString CurFileName();
    void SetCurFileName(const QString& value);
    // Takes a name as the current file without looking at the disk (the
    // file the window shows): the next look at CurFileName checks it.
    void AssumeCurFileName(const QString& value);
    // The folder of the current file, with the same rule for folders.
    QString CurDirName();
    void SetCurDirName(const QString& value);
    // True when a folder was given and it no longer exists.
    bool FolderGone() const;
    // The last current file known to exist, and its extension with the dot.
    QString CurFileNameOld() const { return FCurFileNameOld; }
    void SetCurFileNameOld(const QString& value) { FCurFileNameOld = value; }
    QString CurExtNameOld() const { return FCurExtNameOld; }

    // Bare names of the image files of the current folder, in natural order.
    QStringList FileList;
    // The list as it was just before a deletion, while a replacement for the
    // deleted file is looked for; null until the first deletion.
    std::unique_ptr<QStringList> FileList2;

    int CountFiles() const { return int(FileList.size()); }

    // Takes a new current file and folder and lists the folder again.
    void SetNewFileData(const QString& valueFileName, const QString& valueDirName);
    // Lists the current folder again.
    void SetFileList();
    void DublicateFileList();

    void NextFile() { NewFile(TReopenFile::reopNext); }
    void PrevFile() { NewFile(TReopenFile::reopPrev); }
    void CurrFile() { NewFile(TReopenFile::reopCurrent); }
    // Lists the folder again and selects the file the step asks for as the
    // current file (wrapping around at both ends).
    void NewFile(TReopenFile newReopenFile);

    // Moves the current file to the user's trash; true when it is gone.
    bool DelFile() { return ToBasket(CurFileName()); }
    static bool ToBasket(const QString& deletedFileName);

    void ClearFileLists();

    // Lists the image files of the folder into the list, by bare name in
    // natural order. False, with the list emptied, when the folder does not
    // exist.
    bool GetFileAndPathList(const QString& path, QStringList& fileList);
    static bool IsCorrectFileName(const QString& fn, const QString& filedir);
    static bool IsImageExt(const QString& fileName) { return IsNavigatorImageExt(fileName); }

    // The full name of a bare name of the list.
    QString FullName(const QString& bareName);

private:
    bool SelectFromSnapshot(TReopenFile step);
    void SelectByOldName(TReopenFile step);

    QString FCurFileName;
    QString FCurDirName;
    QString FLastDirName;
    QString FCurFileNameOld;
    QString FCurExtNameOld;
};

// The navigator of the main window (null while there is none).
extern TFileNavigator* FileNavigator;
