/*
 * Keeps the list of searchable functions and finds those that match a typed query. The commands
 * are parsed from a list file in code page 1251, the macros of a store are appended as further
 * functions, and a search turns the list into pairs of function id and phrase index. The match
 * test and the highlight mask split and fold the query in the same way, so they agree on what an
 * occurrence is. The list has to be filled before a search, and each search replaces the results
 * of the one before.
 */
#include "automation/SearchFunctionManager.h"

#include "shell/lang/QovLocalization.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "automation/MacroTexts.h"
#include "automation/MacrosManager.h"
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"

namespace {

constexpr qint64 kMaxListFileBytes = 16 * 1024 * 1024;

// Covers the blank and the printable ASCII punctuation. Tabs, other control characters and
// non-ASCII marks such as the no-break space are not separators and stay part of a word.
bool IsSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == 32 || (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) ||
           (u >= 123 && u <= 126);
}

// Letter case and ё folded, one character for one, so positions in the
// folded text are positions in the original.
QString Fold(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        if (c == QChar(0x0451) || c == QChar(0x0401))  // ё, Ё
            c = QChar(0x0435);                          // е
        else if (!c.isSurrogate())
            c = c.toLower();
    }
    return out;
}

// Both arguments must already be folded. The word may lie anywhere, so "rop" is found in "crop".
bool IsWordInValue(const QString& foldedWord, const QString& foldedValue)
{
    return foldedValue.size() >= foldedWord.size() && foldedValue.contains(foldedWord);
}

// Function ids that change the current picture.
bool NeedsPicture(int id)
{
    // These are the only ids held back while there is no picture; another such function has to be
    // added here.
    return id == 2010 || id == 2020;
}

}  // namespace

// Words keep their order, letter case and repetitions: "Blur, 2" gives "Blur" and "2".
QStringList ExtractSearchWords(const QString& searchTxt)
{
    QStringList words;
    QString word;
    for (const QChar c : searchTxt) {
        if (IsSeparator(c)) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no separator after it to store it.
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// The order of the words does not matter: "size im" matches "Image size".
bool IsValueMatch(const QString& value, const QString& searchTxt)
{
    const QStringList words = ExtractSearchWords(searchTxt);
    // Without this check the loop below would have nothing to reject and an empty query would
    // match every phrase.
    if (words.isEmpty())
        return false;
    const QString folded = Fold(value);
    for (const QString& w : words)
        if (!IsWordInValue(Fold(w), folded))
            return false;
    return true;
}

// Marks each word on its own, even when other words of the query are missing from the phrase.
std::vector<bool> GetMatchMask(const QString& value, const QString& searchTxt)
{
    std::vector<bool> mask(size_t(value.size()), false);
    const QString folded = Fold(value);
    for (const QString& w : ExtractSearchWords(searchTxt)) {
        const QString fw = Fold(w);
        qsizetype from = 0;
        while (from < folded.size()) {
            const qsizetype at = folded.indexOf(fw, from);
            if (at < 0)
                break;
            for (qsizetype k = at; k < at + fw.size() && k < value.size(); ++k)
                mask[size_t(k)] = true;
            // Goes on behind the hit, so hits of one word do not overlap: "aa" in "aaa" marks the
            // first two characters. The loop advances because ExtractSearchWords returns no empty
            // words.
            from = at + fw.size();
        }
    }
    return mask;
}

// ----------------------------------------------------------- TSearchFunction

QString TSearchFunction::GetValueByNumber(int nom_value) const
{
    return (nom_value >= 0 && nom_value < GetValuesCount()) ? MassValues[nom_value] : QString();
}

// Phrases are tried in stored order, so a match in the name at entry 0 wins over later phrases.
int TSearchFunction::GetFirstValidValueNumber(const QString& searchTxt) const
{
    for (int i = 0; i < GetValuesCount(); ++i)
        if (IsValueMatch(MassValues[i], searchTxt))
            return i;
    return -1;
}

// Without a match the number is -1, which GetValueByNumber turns into an empty string.
QString TSearchFunction::GetFirstValidValueString(const QString& searchTxt) const
{
    return GetValueByNumber(GetFirstValidValueNumber(searchTxt));
}

// ---------------------------------------------------- TSearchFunctionManager

TSearchFunctionManager::TSearchFunctionManager(const QString& folder, const QString& baseName)
{
    // Without a list file the manager simply starts empty.
    const QString file = FindNewestFunctionList(folder, baseName);
    if (!file.isEmpty())
        LoadFunctionList(file);
}

// Numbers are compared as values, so with the base "ListFunction" the file ending in 12 beats the
// one ending in 9 although it sorts before it by name.
QString TSearchFunctionManager::FindNewestFunctionList(const QString& folder, const QString& baseName)
{
    const QString base = baseName.isEmpty() ? FunctionsListBaseName : baseName;
    QString best;
    int bestNumber = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files) {
        if (!f.fileName().startsWith(base))
            continue;
        bool ok = false;
        int number = f.completeBaseName().mid(base.size()).toInt(&ok);
        // A file whose name continues with something other than a number ranks as -1: it can be
        // chosen while nothing better is found, and a file numbered 0 or higher replaces it.
        if (!ok)
            number = -1;
        // Equal numbers keep the file found first.
        if (best.isEmpty() || number > bestNumber) {
            best = f.absoluteFilePath();
            bestNumber = number;
        }
    }
    return best;
}

// The functions are added to those already present; a failed read leaves the list as it was.
bool TSearchFunctionManager::LoadFunctionList(const QString& listFileName)
{
    QByteArray bytes;
    if (!ReadWholeFile(listFileName, bytes, kMaxListFileBytes))
        return false;
    LoadFunctionListText(DecodeCp1251(bytes));
    return true;
}

// Works line by line, with current as the function that "VAL=" phrases belong to. Any other line
// ends that function, and phrases after a rejected header are dropped until the next valid one.
void TSearchFunctionManager::LoadFunctionListText(const QString& text)
{
    // The pair "\r\n" stands first so that it counts as one break. Split in two, it would produce
    // an empty line, which ends the current function and loses its phrases.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString kId = QStringLiteral("ID=");
    const QString kName = QStringLiteral("NAME=");
    const QString kVal = QStringLiteral("VAL=");
    TSearchFunction* current = nullptr;
    for (const QString& line : text.split(lineBreak)) {
        if (current && line.startsWith(kVal)) {
            const QString phrase = line.mid(kVal.size());
            if (!phrase.isEmpty())
                current->AddValue(phrase);
            continue;
        }
        current = nullptr;
        if (!line.contains(kId) || !line.contains(kName))
            continue;
        // "ID=" id, one blank, "NAME=" name.
        const qsizetype nameAt = line.indexOf(kName);
        // The name can start at position 5 at the earliest: three characters of "ID=", one digit
        // and the blank.
        if (nameAt < kId.size() + 2)
            continue;
        // For "ID=2010 NAME=Crop", nameAt is 8, so 8 - 1 - 3 = 4 characters are taken: "2010".
        const QString idText = line.mid(kId.size(), nameAt - 1 - kId.size());
        const QString name = line.mid(nameAt + kName.size());
        // Stricter than toInt, which would also accept a sign.
        if (!digits.match(idText).hasMatch() || name.isEmpty())
            continue;
        bool ok = false;
        const int id = idText.toInt(&ok);
        // An id of digits only can still be too large for int, such as 9999999999.
        if (!ok)
            continue;
        current = AddFunction(id, name);
        current->AddValue(name);
    }
}

// Ids are not checked for duplicates; GetFunctionByID returns the first one added. The list owns
// the function, and the returned pointer stays valid while the list grows, until that function is
// removed.
TSearchFunction* TSearchFunctionManager::AddFunction(int f_id, const QString& f_Name)
{
    MassFunctions.push_back(std::make_unique<TSearchFunction>(f_id, f_Name));
    return MassFunctions.back().get();
}

// Appends without looking for macros already listed, so they have to be removed before a reload,
// as RecreateMacrosStore does.
void TSearchFunctionManager::LoadMacrosesAsFunctionList(const TMacrosManager* manager)
{
    if (!manager)
        return;
    for (const auto& category : manager->Categoryes)
        for (const auto& m : category->Macroses)
            if (!m->Name.isEmpty())
                AddMacrosAsFunction(*m);
}

// Takes name and icon as they are now; a later change to the macro does not reach this entry. The
// caption prefix is part of the phrase and can be searched for too.
TSearchFunction* TSearchFunctionManager::AddMacrosAsFunction(const TMacros& curMacros)
{
    const QString name = MacroText("CAPTION_SCRIPT") + QStringLiteral(": ") + curMacros.Name;
    TSearchFunction* f = AddFunction(curMacros.ID(), name);
    f->AddValue(name);
    f->IconNumber = curMacros.IconNumber;
    f->IsMacros = true;
    return f;
}

// Counts macros as well, so AttachAutomation calls it before they are listed. An empty list gives
// 0.
int TSearchFunctionManager::GetMaxID() const
{
    int maxId = 0;
    bool any = false;
    for (const auto& f : MassFunctions) {
        if (!any || f->id > maxId)
            maxId = f->id;
        any = true;
    }
    return any ? maxId : 0;
}

TSearchFunction* TSearchFunctionManager::GetFunctionByID(int f_id) const
{
    for (const auto& f : MassFunctions)
        if (f->id == f_id)
            return f.get();
    return nullptr;
}

// A query without words matches nothing and so just empties the results.
void TSearchFunctionManager::StartSearch(const QString& searchTxt, bool bitmapEmpty)
{
    MassResSearch.clear();
    for (const auto& f : MassFunctions) {
        const int index = f->GetFirstValidValueNumber(searchTxt);
        if (index >= 0 && CanAddResultWihtBitmapEmpty(*f, bitmapEmpty))
            MassResSearch.push_back(TSearchResult{f->id, index});
    }
}

// nom_value is a position in MassFunctions, neither a function id nor a row of the search results.
int TSearchFunctionManager::GetValidValueNumberOfFunction(const QString& searchTxt, int nom_value) const
{
    if (searchTxt.isEmpty() || nom_value < 0 || nom_value >= GetFunctionsCount())
        return -1;
    return MassFunctions[size_t(nom_value)]->GetFirstValidValueNumber(searchTxt);
}

bool TSearchFunctionManager::CanAddResultWihtBitmapEmpty(const TSearchFunction& curFunction, bool bitmapEmpty)
{
    // Macros are listed even without a picture.
    return !(bitmapEmpty && !curFunction.IsMacros && NeedsPicture(curFunction.id));
}

// The function's own icon goes first, then the table by id. Icon 0 is valid, as for 3080, so
// callers have to test for -1 to detect a missing icon.
int TSearchFunctionManager::GetIconIndexByFunctionID(int function_id) const
{
    if (const TSearchFunction* f = GetFunctionByID(function_id); f && f->IconNumber != -1)
        return f->IconNumber;
    static const int table[][2] = {
        {1010, 28}, {3011, 23}, {3022, 20}, {3041, 21}, {3042, 116}, {6110, 116}, {3080, 0},  {4001, 37},
        {4180, 30}, {5010, 5},  {5040, 27}, {5070, 29}, {5100, 38},  {5110, 43},  {5160, 45}, {6010, 52},
        {6020, 121}, {6030, 36}, {6040, 123}, {6050, 126}, {6060, 53}, {6070, 125}, {6080, 89}, {6090, 120},
        {6100, 117}};
    for (const auto& row : table)
        if (row[0] == function_id)
            return row[1];
    return -1;
}
