#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TMacros;
class TMacrosManager;

// One searchable function: a program command or a macro.
class TSearchFunction {
public:
    TSearchFunction(int f_id, const QString& f_Name) : id(f_id), Name(f_Name) {}

    int id = 0;
    QString Name;
    QStringList MassValues;  // the search phrases; entry 0 is the name
    int IconNumber = -1;
    bool IsMacros = false;

    void ClearMassValues() { MassValues.clear(); }
    void AddValue(const QString& value_String) { MassValues.append(value_String); }
    int GetValuesCount() const { return int(MassValues.size()); }
    QString GetValueByNumber(int nom_value) const;
    // Index of the first phrase that matches the query, -1 when none does.
    int GetFirstValidValueNumber(const QString& searchTxt) const;
    QString GetFirstValidValueString(const QString& searchTxt) const;
};

struct TSearchResult {
    int FunctionID = 0;
    int ValueIndex = 0;
};

// The words of a query: split at blanks and ASCII punctuation, empty words dropped.
QStringList ExtractSearchWords(const QString& searchTxt);
// Every word occurs in the phrase, ignoring letter case and ё/е; a query
// without words matches nothing.
bool IsValueMatch(const QString& value, const QString& searchTxt);
// One flag per character of the phrase: true where an occurrence of a query
// word lies (drawn in bold in the result list).
std::vector<bool> GetMatchMask(const QString& value, const QString& searchTxt);

// The function list of the run: the program's commands read from the newest
// function list file, followed by the macros of the store.
class TSearchFunctionManager {
public:
    TSearchFunctionManager() = default;
    // Reads the newest list file of folder (see FindNewestFunctionList).
    explicit TSearchFunctionManager(const QString& folder, const QString& baseName = QString());

    std::vector<std::unique_ptr<TSearchFunction>> MassFunctions;
    std::vector<TSearchResult> MassResSearch;

    void ClearMassFunctions() { MassFunctions.clear(); }
    // The numbered list file ("ListFunction" + number + ".txt") with the
    // highest number in folder; empty when there is none.
    static QString FindNewestFunctionList(const QString& folder, const QString& baseName = QString());
    // Adds the functions of a list file; false when it cannot be read.
    bool LoadFunctionList(const QString& listFileName);
    // Adds the functions of a list's decoded text.
    void LoadFunctionListText(const QString& text);
    TSearchFunction* AddFunction(int f_id, const QString& f_Name);

    // Lists every named macro of every category. A macro keeps its own ID,
    // so the function dispatcher finds exactly the macro the row shows.
    void LoadMacrosesAsFunctionList(const TMacrosManager* manager);
    TSearchFunction* AddMacrosAsFunction(const TMacros& curMacros);

    int GetMaxID() const;
    int GetFunctionsCount() const { return int(MassFunctions.size()); }
    TSearchFunction* GetFunctionByID(int f_id) const;

    // Fills MassResSearch: one row per matching function, in list order.
    void StartSearch(const QString& searchTxt, bool bitmapEmpty);
    int GetValidValueNumberOfFunction(const QString& searchTxt, int nom_value) const;
    // Functions that change the current picture are not listed without one.
    static bool CanAddResultWihtBitmapEmpty(const TSearchFunction& curFunction, bool bitmapEmpty);
    int GetIconIndexByFunctionID(int function_id) const;
};
