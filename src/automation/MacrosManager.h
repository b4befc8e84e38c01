#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <vector>

#include "automation/MacroParams.h"
#include "platform/gr32/TBitmap32.h"

class IMacroPlayerHost;
class TMacrosManager;

// Each new TMacros increments it first and takes the new value as its ID.
// The main window sets it to the largest function id of the function list
// before it creates the store, so macro ids follow the program's function ids.
extern int MacrosIDCounter;
// The per-user data folder that "$APPDIR#" stands for in parameter texts
// (no trailing separator). Set by the store; UserDataDir when empty.
extern QString MacrosAppDir;
QString CurrentMacrosAppDir();

// The macro icons of the main window's list.
constexpr int kMacrosIconCount = 63;

// playmaNone: a player raised an error; playmaRefused: a step was refused
// before it changed anything it kept (an operation the program does not
// know, a damaged value, a player that declined), and the picture is back
// as it was.
enum TPlayMacrosResult { playmaNone, playmaOK, playmaRefused };

// One step of a macro.
class TOperation {
public:
    TOperation(int operID, bool operChecked, const QString& operParam);

    int ID = 0;
    QString Parametrs;  // every parameter followed by "/|\"
    bool Checked = true;

    void CopyOperation(const TOperation& copied);
    void ClearParametrs() { Parametrs.clear(); }
    // Appends the piece as given (already in its stored form) and the terminator.
    void AddParametr(const QString& param);
    // A text: expands "$APPDIR#" (any letter case), escapes it as a piece.
    void AddStringParametr(const QString& param);
    void AddSeveralParametr(std::initializer_list<TMacroValue> values, bool clear);
    // The file line of the step, without folder substitution.
    QString GetOperationText() const;
    QString GetOperationName() const;
    QStringList ParamPieces() const { return SplitMacroParams(Parametrs); }
};

// One macro: a named, ordered list of steps.
class TMacros {
public:
    // A free-standing macro (being recorded or edited).
    TMacros();
    ~TMacros();
    TMacros(const TMacros&) = delete;
    TMacros& operator=(const TMacros&) = delete;

    // Loads a macro file; nullptr with a reason when the file cannot be read.
    static std::unique_ptr<TMacros> Load(const QString& macrosFile, QString* error = nullptr);

    int ID() const { return m_id; }
    QString Name;
    QString FileName;
    int IconNumber = 0;
    std::vector<std::unique_ptr<TOperation>> Operations;
    int OperationsCount() const { return int(Operations.size()); }
    TOperation* Operation(int n) const;  // nullptr outside the list

    // Independent copy of the other macro's steps, name, file and icon; the ID stays.
    void CopyMacros(const TMacros& copied);
    TOperation* AddOperation(int operID, const QString& operParam, bool operChecked);
    bool DelOperationByNumber(int numOperation);
    bool ReplaceOperations(int num1, int num2);

    // Writes the file; then, when Name differs from the file's base name,
    // moves it within its folder to Name + ".txt" (FileName follows only a
    // successful move; a taken or refused name keeps the old file name).
    // False only when writing failed.
    bool Save(QString* error = nullptr);

    // Replays the checked steps on the host's picture (see MacroPlayer.h).
    TPlayMacrosResult Play(TMacrosManager& manager, IMacroPlayerHost& host, QString* error = nullptr);

private:
    int m_id = 0;
};

// One category: a folder of macro files.
class TMacrosCategory {
public:
    // Loads every "*.txt" of the category folder; files that cannot be read
    // are left out and their paths added to skipped.
    TMacrosCategory(const QString& macrosPath, const QString& categoryName, QStringList* skipped = nullptr);
    TMacrosCategory(const TMacrosCategory&) = delete;
    TMacrosCategory& operator=(const TMacrosCategory&) = delete;

    QString Name;
    std::vector<std::unique_ptr<TMacros>> Macroses;
    // Macro files of the folder that could not be read, in file-name order:
    // the panel lists them as unreadable so the user can see and delete them.
    QStringList UnreadableFiles;
    int MacrosesCount() const { return int(Macroses.size()); }
    TMacros* Macros(int n) const;
    QString FolderPath() const { return m_root + QLatin1Char('/') + Name; }

    // nullptr (after a message) when the name is refused or taken.
    TMacros* CreateNewMacros(const QString& macrosName, int macrosIcon);
    bool DeleteMacrosByName(const QString& macrosName);
    bool DeleteMacrosByNumber(int num);
    void CopyCategory(const TMacrosCategory& copied);
    // Puts the macros in file-name order (letter case aside), the order the
    // folder is read in at start: a macro created or renamed during the run
    // stands where it will stand at the next start.
    void SortByName();

private:
    QString m_root;
};

// The macro store of the run.
class TMacrosManager {
public:
    // userRoot: the per-user "Actions" folder; programActions: the program
    // folder's "Actions" with the shipped categories; appDir: the per-user
    // data folder for "$APPDIR#" (UserDataDir when empty).
    TMacrosManager(const QString& userRoot, const QString& programActions, const QString& appDir = QString());
    ~TMacrosManager();
    TMacrosManager(const TMacrosManager&) = delete;
    TMacrosManager& operator=(const TMacrosManager&) = delete;

    std::vector<std::unique_ptr<TMacrosCategory>> Categoryes;
    int CategoryesCount() const { return int(Categoryes.size()); }
    TMacrosCategory* Category(int n) const;
    TMacrosCategory* CategoryByName(const QString& name) const;
    // The category new recordings go into.
    TMacrosCategory* UserCategory() const;
    static QString UserCategoryName();
    QString RootPath() const { return m_root; }

    bool Processing = false;
    bool Recording = false;
    bool FirstOperationGone = false;
    bool LastIsProcessing = false;
    bool CancelPressed = false;

    // The commit call does nothing while this is true: during batch
    // processing and while a replay runs (the replay makes its one history
    // point itself when it ends).
    bool CommitSuppressed(bool batchProcessing) const { return batchProcessing || Processing; }

    bool CreateNewCategory(const QString& categoryName);
    bool DeleteCategory(const QString& categoryName);
    static bool DelDir(const QString& path);

    TMacros* GetMacrosByID(int macrosID) const;
    TMacros* GetMacrosByFileName(const QString& macrosFileName) const;

    // Macro files that could not be read while loading, with their reasons.
    const QStringList& SkippedFiles() const { return m_skipped; }

    // During a replay: the picture from before the previous replayed step
    // (the fade step blends it); nullptr otherwise.
    const TBitmap32* PenUltimateBitmap() const { return m_penUltimate; }
    void SetPenUltimateBitmap(const TBitmap32* bitmap) { m_penUltimate = bitmap; }

private:
    void CopyShippedCategories(const QString& programActions);
    void LoadCategories();

    QString m_root;
    QStringList m_skipped;
    const TBitmap32* m_penUltimate = nullptr;
};

// The one store of the run (nullptr until the main window creates it).
extern TMacrosManager* MacrosManager;
