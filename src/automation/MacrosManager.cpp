/*
 * Keeps macros as text files in category folders under one root and mirrors them in memory. The
 * manager first copies shipped folders the user lacks, then loads each category, which loads its
 * macros, which hold their steps as terminated parameter texts. Ownership runs down the same chain
 * through unique_ptr, so a raw pointer handed out stays valid while lists grow or get sorted, and
 * ends when its object is deleted. Edits to steps stay in memory until TMacros::Save, while
 * creating and deleting macros or categories touches the disk at once.
 */
#include "automation/MacrosManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "automation/MacroFile.h"
#include "automation/MacroNames.h"
#include "automation/MacroOperationTable.h"
#include "automation/MacroTexts.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/SafeFile.h"
#include "shell/Globals.h"

// Raised by each TMacros constructor, so the first macro gets ID 1. The number is not part of the
// data Save writes and may differ in the next run.
int MacrosIDCounter = 0;
QString MacrosAppDir;
TMacrosManager* MacrosManager = nullptr;

namespace {

void ShowAttention(const QString& text)
{
    MessageBox(nullptr, text, MacroText("CAPTION_ATTENTION"), MB_OK | MB_ICONINFORMATION);
}

QStringList SortedSubfolders(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Reading, saving and string parameters all take the folder from here, so they agree on what the
// folder mark stands for.
QString CurrentMacrosAppDir()
{
    return MacrosAppDir.isEmpty() ? UserDataDir : MacrosAppDir;
}

// ---------------------------------------------------------------- TOperation

TOperation::TOperation(int operID, bool operChecked, const QString& operParam)
    : ID(operID), Parametrs(operParam), Checked(operChecked)
{
}

void TOperation::CopyOperation(const TOperation& copied)
{
    ID = copied.ID;
    Parametrs = copied.Parametrs;
    Checked = copied.Checked;
}

// Adds the text as it is, so the caller must escape it first: a terminator inside param would
// split it into two pieces and shift every later one.
void TOperation::AddParametr(const QString& param)
{
    Parametrs += param + kMacroParamTerminator;
}

void TOperation::AddStringParametr(const QString& param)
{
    QString p = param;
    const QString appDir = CurrentMacrosAppDir();
    // The mark is expanded before escaping, so characters of the folder path that the code page
    // cannot hold get escaped too. With no folder known the mark stays in the text.
    if (!appDir.isEmpty())
        p.replace(kMacroAppDirMark, appDir, Qt::CaseInsensitive);
    AddParametr(EscapeMacroPiece(p));
}

void TOperation::AddSeveralParametr(std::initializer_list<TMacroValue> values, bool clear)
{
    if (clear)
        ClearParametrs();
    for (const TMacroValue& v : values) {
        // Strings take their own path because FormatMacroValue would escape them without expanding
        // the folder mark. The values 3 and true become "3/|\True/|\", added after the existing
        // pieces unless clear is set.
        if (const QString* s = std::get_if<QString>(&v))
            AddStringParametr(*s);
        else
            AddParametr(FormatMacroValue(v));
    }
}

QString TOperation::GetOperationText() const
{
    return FormatMacroStepLine(TMacroFileStep{ID, Parametrs, Checked});
}

QString TOperation::GetOperationName() const
{
    return MacroOperationName(ID);
}

// ------------------------------------------------------------------- TMacros

TMacros::TMacros() : m_id(++MacrosIDCounter) {}

TMacros::~TMacros() = default;

std::unique_ptr<TMacros> TMacros::Load(const QString& macrosFile, QString* error)
{
    TMacroFileData data;
    if (!ReadMacroFile(macrosFile, CurrentMacrosAppDir(), data, error))
        return nullptr;
    auto m = std::make_unique<TMacros>();
    m->FileName = macrosFile;
    // The name comes from the file and not from its content; only the last suffix is cut, so
    // "a.b.txt" gives "a.b".
    m->Name = QFileInfo(macrosFile).completeBaseName();
    // An icon number outside 0 to kMacrosIconCount - 1 falls back to 0 instead of failing the
    // load.
    m->IconNumber = (data.icon >= 0 && data.icon < kMacrosIconCount) ? data.icon : 0;
    // Operation numbers are not checked against the operation table here; Play refuses a checked
    // step with an unknown one.
    for (const TMacroFileStep& s : data.steps)
        m->AddOperation(s.id, s.params, s.checked);
    return m;
}

TOperation* TMacros::Operation(int n) const
{
    return (n >= 0 && n < OperationsCount()) ? Operations[size_t(n)].get() : nullptr;
}

void TMacros::CopyMacros(const TMacros& copied)
{
    // Without this check, clearing Operations would destroy the very steps about to be copied.
    if (&copied == this)
        return;
    Operations.clear();
    for (const auto& op : copied.Operations)
        AddOperation(op->ID, op->Parametrs, op->Checked);
    // The copy keeps its own ID but takes the file name, so Save on either object writes the same
    // file.
    Name = copied.Name;
    FileName = copied.FileName;
    IconNumber = copied.IconNumber;
}

TOperation* TMacros::AddOperation(int operID, const QString& operParam, bool operChecked)
{
    Operations.push_back(std::make_unique<TOperation>(operID, operChecked, operParam));
    return Operations.back().get();
}

bool TMacros::DelOperationByNumber(int numOperation)
{
    if (numOperation < 0 || numOperation >= OperationsCount())
        return false;
    // Later steps move down by one index, so a loop that deletes several steps should run from the
    // end.
    Operations.erase(Operations.begin() + numOperation);
    return true;
}

bool TMacros::ReplaceOperations(int num1, int num2)
{
    if (!Operation(num1) || !Operation(num2))
        return false;
    // Only the owning pointers trade places; a TOperation pointer held elsewhere still leads to
    // the same step, now at the other index.
    std::swap(Operations[size_t(num1)], Operations[size_t(num2)]);
    return true;
}

bool TMacros::Save(QString* error)
{
    if (FileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("the macro has no file");
        return false;
    }
    TMacroFileData data;
    data.icon = IconNumber;
    for (const auto& op : Operations)
        data.steps.push_back(TMacroFileStep{op->ID, op->Parametrs, op->Checked});
    // The content goes to the old file name first. A rename that fails or is skipped below
    // therefore loses nothing, and Save still returns true.
    if (!WriteFileAtomic(FileName, FormatMacroFile(data, CurrentMacrosAppDir()), error))
        return false;

    // A changed Name becomes the file name only here: with file "a.txt" and Name "b" the file
    // turns into "b.txt". If "b.txt" is taken, FileName stays "a.txt" and the next load names the
    // macro "a" again.
    const QFileInfo info(FileName);
    if (Name != info.completeBaseName() && CheckMacrosName(Name)) {
        const QString target = info.absolutePath() + QLatin1Char('/') + Name + QStringLiteral(".txt");
        // QFile::rename never replaces an existing file: a taken name keeps the old one.
        if (!QFileInfo::exists(target) && QFile::rename(FileName, target))
            FileName = target;
    }
    return true;
}

// ----------------------------------------------------------- TMacrosCategory

TMacrosCategory::TMacrosCategory(const QString& macrosPath, const QString& categoryName, QStringList* skipped)
    : Name(categoryName), m_root(macrosPath)
{
    const QDir dir(FolderPath());
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files) {
        QString reason;
        if (auto m = TMacros::Load(f.absoluteFilePath(), &reason)) {
            Macroses.push_back(std::move(m));
            continue;
        }
        // One bad file does not stop the others from loading. Its path is kept here, and the
        // reason goes only to the caller's list.
        UnreadableFiles.append(f.absoluteFilePath());
        if (skipped)
            skipped->append(f.absoluteFilePath() + QStringLiteral(": ") + reason);
    }
    SortByName();
}

void TMacrosCategory::SortByName()
{
    // Sorts by file name, which can differ from Name until Save renames the file. Letter case
    // decides only between names otherwise equal, so "a.txt" comes before "B.txt" and the order
    // does not depend on how the files were loaded.
    std::stable_sort(Macroses.begin(), Macroses.end(), [](const auto& a, const auto& b) {
        const QString x = QFileInfo(a->FileName).fileName(), y = QFileInfo(b->FileName).fileName();
        const int c = x.compare(y, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : x < y;
    });
}

TMacros* TMacrosCategory::Macros(int n) const
{
    return (n >= 0 && n < MacrosesCount()) ? Macroses[size_t(n)].get() : nullptr;
}

TMacros* TMacrosCategory::CreateNewMacros(const QString& macrosName, int macrosIcon)
{
    Q_UNUSED(macrosIcon);  // a new macro always starts with icon 0
    QString reason;
    if (!CheckMacrosName(macrosName, &reason)) {
        ShowAttention(reason);
        return nullptr;
    }
    const QString path = FolderPath() + QLatin1Char('/') + macrosName + QStringLiteral(".txt");
    if (QFileInfo::exists(path)) {
        ShowAttention(MacroText("MSG_NEW_MACROS_EXIST"));
        return nullptr;
    }
    QDir().mkpath(FolderPath());
    // An empty file is written and then loaded like any other, so a new macro gets its fields the
    // same way as a stored one.
    if (!WriteFileAtomic(path, QByteArray(), &reason)) {
        ShowAttention(reason);
        return nullptr;
    }
    auto m = TMacros::Load(path, &reason);
    if (!m) {
        ShowAttention(reason);
        return nullptr;
    }
    // Taken before the move empties m; sorting then moves only the owning pointers, so this
    // address stays right while the index may change.
    TMacros* created = m.get();
    Macroses.push_back(std::move(m));
    SortByName();
    return created;
}

bool TMacrosCategory::DeleteMacrosByName(const QString& macrosName)
{
    // Only the first macro with this exact name is deleted.
    for (int i = 0; i < MacrosesCount(); ++i)
        if (Macroses[size_t(i)]->Name == macrosName)
            return DeleteMacrosByNumber(i);
    return false;
}

bool TMacrosCategory::DeleteMacrosByNumber(int num)
{
    TMacros* m = Macros(num);
    if (!m)
        return false;
    // A copy, because the erase below destroys m while the path is still needed for the result.
    const QString file = m->FileName;
    if (QFileInfo::exists(file))
        QFile::remove(file);
    else
        ShowAttention(MacroText("MSG_NOT_MACROS_EXIST"));
    // The entry leaves the list whether or not a file was removed. The result tells whether the
    // file is gone from disk, so one that was already missing also gives true.
    Macroses.erase(Macroses.begin() + num);
    return !QFileInfo::exists(file);
}

void TMacrosCategory::CopyCategory(const TMacrosCategory& copied)
{
    if (&copied == this)
        return;
    Name = copied.Name;
    m_root = copied.m_root;
    UnreadableFiles = copied.UnreadableFiles;
    Macroses.clear();
    for (const auto& src : copied.Macroses) {
        // Each copied macro is a new object with a new ID, so an ID from the source category does
        // not find the copy.
        auto m = std::make_unique<TMacros>();
        m->CopyMacros(*src);
        Macroses.push_back(std::move(m));
    }
}

// ------------------------------------------------------------ TMacrosManager

TMacrosManager::TMacrosManager(const QString& userRoot, const QString& programActions, const QString& appDir)
    : m_root(QDir::cleanPath(userRoot))
{
    // Must be set before LoadCategories, since every macro file is read with this folder.
    if (!appDir.isEmpty())
        MacrosAppDir = appDir;
    // Runs before loading so that folders copied now appear in this same start.
    CopyShippedCategories(programActions);
    LoadCategories();
}

TMacrosManager::~TMacrosManager()
{
    if (MacrosManager == this)
        MacrosManager = nullptr;
}

QString TMacrosManager::UserCategoryName()
{
    return MacroText("CAPTION_USERS_MACROSES");
}

void TMacrosManager::CopyShippedCategories(const QString& programActions)
{
    if (programActions.isEmpty() || !QFileInfo(programActions).isDir())
        return;
    const QString userLower = UserCategoryName().toLower();
    for (const QString& name : SortedSubfolders(programActions)) {
        // The user's own category is never filled from the program folder, whatever the letter
        // case of its name.
        if (name.toLower() == userLower)
            continue;
        const QString target = m_root + QLatin1Char('/') + name;
        // A category the user still has keeps exactly what the user left in it.
        if (QFileInfo::exists(target))
            continue;
        // A folder that cannot be made skips this category only. One the user deleted no longer
        // exists and is copied again at the next start.
        if (!QDir().mkpath(target))
            continue;
        const QDir source(programActions + QLatin1Char('/') + name);
        // Only files directly in the category folder are copied, not its subfolders.
        for (const QString& file : source.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            QFile::copy(source.filePath(file), target + QLatin1Char('/') + file);
    }
}

void TMacrosManager::LoadCategories()
{
    QDir().mkpath(m_root);
    const QString userLower = UserCategoryName().toLower();
    // The list order is fixed here: the popular category first if its folder exists, the others by
    // name, the user's category last.
    if (QFileInfo(m_root + QLatin1Char('/') + kPopularCategoryName).isDir())
        Categoryes.push_back(std::make_unique<TMacrosCategory>(m_root, kPopularCategoryName, &m_skipped));
    QString userFolder;
    for (const QString& name : SortedSubfolders(m_root)) {
        if (name == kPopularCategoryName)
            continue;
        // The folder may be spelled in another letter case than the current text. The first match
        // is used, and further ones are left out of the list.
        if (name.toLower() == userLower) {
            if (userFolder.isEmpty())
                userFolder = name;
            continue;
        }
        Categoryes.push_back(std::make_unique<TMacrosCategory>(m_root, name, &m_skipped));
    }
    // The user's category is added even when no folder was found, so the list is never empty after
    // loading.
    if (userFolder.isEmpty()) {
        userFolder = UserCategoryName();
        QDir().mkpath(m_root + QLatin1Char('/') + userFolder);
    }
    Categoryes.push_back(std::make_unique<TMacrosCategory>(m_root, userFolder, &m_skipped));
}

TMacrosCategory* TMacrosManager::Category(int n) const
{
    return (n >= 0 && n < CategoryesCount()) ? Categoryes[size_t(n)].get() : nullptr;
}

TMacrosCategory* TMacrosManager::CategoryByName(const QString& name) const
{
    for (const auto& c : Categoryes)
        if (c->Name == name)
            return c.get();
    return nullptr;
}

TMacrosCategory* TMacrosManager::UserCategory() const
{
    const QString userLower = UserCategoryName().toLower();
    // Compared without letter case, unlike CategoryByName, because the category carries its
    // folder's own spelling.
    for (const auto& c : Categoryes)
        if (c->Name.toLower() == userLower)
            return c.get();
    return nullptr;
}

bool TMacrosManager::CreateNewCategory(const QString& categoryName)
{
    QString reason;
    if (!CheckMacrosName(categoryName, &reason)) {
        ShowAttention(reason);
        return false;
    }
    const QString path = m_root + QLatin1Char('/') + categoryName;
    if (QFileInfo::exists(path)) {
        ShowAttention(MacroText("MSG_NEW_CATEGORY_EXIST"));
        // The message appears either way, but an existing folder counts as success; a plain file
        // of that name does not.
        return QFileInfo(path).isDir();
    }
    if (!QDir().mkpath(path))
        return false;
    // Appended after the user's category; the next load puts it in its sorted place.
    Categoryes.push_back(std::make_unique<TMacrosCategory>(m_root, categoryName, &m_skipped));
    return true;
}

bool TMacrosManager::DeleteCategory(const QString& categoryName)
{
    // A refused name never reaches the file system: ".." would leave the root.
    const QString path = m_root + QLatin1Char('/') + categoryName;
    if (!CheckMacrosName(categoryName) || !QFileInfo(path).isDir()) {
        ShowAttention(MacroText("MSG_NOT_CATEGORY_EXIST"));
        return false;
    }
    // Deletes everything in the folder, not just macro files. The category and its macros then
    // leave memory even if some files could not be removed, so pointers to them end here.
    const bool removed = DelDir(path);
    for (auto it = Categoryes.begin(); it != Categoryes.end(); ++it)
        if ((*it)->Name == categoryName) {
            Categoryes.erase(it);
            break;
        }
    return removed;
}

bool TMacrosManager::DelDir(const QString& path)
{
    return QDir(path).removeRecursively();
}

TMacros* TMacrosManager::GetMacrosByID(int macrosID) const
{
    for (const auto& c : Categoryes)
        for (const auto& m : c->Macroses)
            if (m->ID() == macrosID)
                return m.get();
    return nullptr;
}

TMacros* TMacrosManager::GetMacrosByFileName(const QString& macrosFileName) const
{
    // Compares the stored path text exactly, including letter case, and a Save that renames the
    // file changes the path to look for.
    for (const auto& c : Categoryes)
        for (const auto& m : c->Macroses)
            if (m->FileName == macrosFileName)
                return m.get();
    return nullptr;
}
