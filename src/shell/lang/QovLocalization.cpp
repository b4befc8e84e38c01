#include "shell/lang/QovLocalization.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <iterator>
#include <string_view>

#include "platform/win/TRegistry.h"
#include "shell/Globals.h"

#define QV_TEXT(section, name, text) QString name = QString::fromUtf8(text);
#define QV_TEXT_KEY(section, name, key, text) QString name = QString::fromUtf8(text);
#include "shell/lang/LangTexts.def"
#undef QV_TEXT
#undef QV_TEXT_KEY

namespace {

constexpr TLangText kTexts[] = {
#define QV_TEXT(section, name, text) {#section, #name, text, &name},
#define QV_TEXT_KEY(section, name, key, text) {#section, key, text, &name},
#include "shell/lang/LangTexts.def"
#undef QV_TEXT
#undef QV_TEXT_KEY
};

// The language file format is fixed: four sections of these sizes.
constexpr int CountInSection(std::string_view section)
{
    int n = 0;
    for (const TLangText& t : kTexts)
        if (section == t.section)
            ++n;
    return n;
}

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool SameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Keys are matched without regard to case, so no two may differ only in case;
// and each section's keys stand together.
constexpr bool KeysUniqueAndSectionsContiguous()
{
    constexpr std::size_t n = std::size(kTexts);
    int sectionChanges = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j)
            if (SameKey(kTexts[i].key, kTexts[j].key))
                return false;
        if (i > 0 && std::string_view(kTexts[i].section) != kTexts[i - 1].section)
            ++sectionChanges;
    }
    return sectionChanges == 3;
}

static_assert(std::size(kTexts) == 443);
static_assert(CountInSection("VERSION615") == 355);
static_assert(CountInSection("VERSION700") == 12);
static_assert(CountInSection("VERSION900") == 44);
static_assert(CountInSection("VERSION1000") == 32);
static_assert(KeysUniqueAndSectionsContiguous());

const QString kListFunction = QStringLiteral("ListFunction");

// Removes every character up to U+0020 (blanks, line breaks, other control
// characters) from both ends.
QString TrimControls(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 0x20)
        --end;
    return s.mid(begin, end - begin);
}

// A few built-in texts start or end with the blank that separates them from
// the number or name they are joined to ("Размер " + width). Trimming the
// language file's value would glue the words together, so the blanks of the
// built-in text are kept.
QString KeepJoiningBlanks(const QString& builtIn, QString value)
{
    if (value.isEmpty())
        return value;
    if (builtIn.startsWith(QLatin1Char(' ')) && !value.startsWith(QLatin1Char(' ')))
        value.prepend(QLatin1Char(' '));
    if (builtIn.endsWith(QLatin1Char(' ')) && !value.endsWith(QLatin1Char(' ')))
        value.append(QLatin1Char(' '));
    return value;
}

QString LanguageFileTitle(int code)
{
    switch (code) {
    case LanguageCodeFrench: return QStringLiteral("French.ini");
    case LanguageCodeGerman: return QStringLiteral("German.ini");
    case LanguageCodeItalian: return QStringLiteral("Italian.ini");
    case LanguageCodePolish: return QStringLiteral("Polish.ini");
    case LanguageCodeRussian: return QStringLiteral("Russian.ini");
    case LanguageCodeSpanish: return QStringLiteral("Spanish.ini");
    case LanguageCodeCzech: return QStringLiteral("Czech.ini");
    case LanguageCodeCustom: return QStringLiteral("Custom.ini");
    default: return QStringLiteral("English.ini");
    }
}

bool IsEnglishCode(int code) { return LanguageFileTitle(code) == QStringLiteral("English.ini"); }

QString FunctionsListBaseNameFor(int code)
{
    if (code == LanguageCodeFrench)
        return kListFunction + QStringLiteral("French");
    if (IsEnglishCode(code))
        return kListFunction + QStringLiteral("English");
    return kListFunction;
}

// A language file is text: a zero byte appears only in UTF-16, which starts
// with its byte-order mark. Anything else with one is not a language file
// (a picture or a program saved under its name), and is refused rather than
// read as a jumble of Windows-1251 characters.
bool LooksBinary(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = f.read(64 * 1024);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return false;
    return head.contains('\0');
}

const QHash<QString, QString*>& TextsByKey()
{
    static const QHash<QString, QString*> byKey = [] {
        QHash<QString, QString*> h;
        for (const TLangText& t : kTexts)
            h.insert(QString::fromUtf8(t.key).toLower(), t.value);
        return h;
    }();
    return byKey;
}

}  // namespace

std::unique_ptr<TIniFile> LanguageFile;
QString LanguageFileName;
QString FunctionsListBaseName = kListFunction;
int ABTestGroup = 0;
QString ABTestText;
TSkinDialogTexts SkinDialogTexts;

namespace {
// The colour dialogs read their texts once the program runs; this unit's own
// start-up fills them, after the texts above exist.
[[maybe_unused]] const bool kSkinTextsSet = (SetSkinDialogTexts(), true);
}  // namespace

std::span<const TLangText> LangTexts() { return kTexts; }

QString LangText(const QString& key)
{
    const QString* value = TextsByKey().value(key.toLower(), nullptr);
    return value ? *value : QString();
}

void ResetLanguageTexts()
{
    LanguageFile.reset();
    LanguageFileName.clear();
    FunctionsListBaseName = kListFunction;
    for (const TLangText& t : kTexts)
        *t.value = QString::fromUtf8(t.builtIn);
}

void SetSkinDialogTexts()
{
    SkinDialogTexts.AddToCustomColors = QStringLiteral("Добавить в набор");
    SkinDialogTexts.EyedropperHint = QStringLiteral("Определить цвет с помощью пипетки");
    SkinDialogTexts.BasicColors = QStringLiteral("Основные цвета:");
    SkinDialogTexts.CustomColors = QStringLiteral("Дополнительные цвета:");
    SkinDialogTexts.Caption = QStringLiteral("Выбор цвета");
    SkinDialogTexts.Red = QStringLiteral("Красный:");
    SkinDialogTexts.Green = QStringLiteral("Зеленый:");
    SkinDialogTexts.Blue = QStringLiteral("Синий:");
    SkinDialogTexts.Hex = QStringLiteral("Hex:");
    SkinDialogTexts.OK = QStringLiteral("OK");
    // The built-in text, not the current one: no language file has been read
    // when this runs, and it never runs again.
    for (const TLangText& t : kTexts)
        if (t.value == &CAPTION_CANCEL)
            SkinDialogTexts.Cancel = QString::fromUtf8(t.builtIn);
}

int StartupLanguageCode() { return LanguageCodeRussian; }

std::unique_ptr<TIniFile> OpenLanguageFile(int code, QString& fileName)
{
    QString dir = ProgramDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    fileName = dir + QStringLiteral("Lang/") + LanguageFileTitle(code);
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        fileName.clear();
        return nullptr;
    }
    auto file = std::make_unique<TIniFile>();
    if (!file->LoadFromFile(fileName) || LooksBinary(fileName))
        throw ELanguageFileError(fileName);
    return file;
}

QString QtTranslationLocale(int code)
{
    switch (code) {
    case LanguageCodeFrench: return QStringLiteral("fr");
    case LanguageCodeGerman: return QStringLiteral("de");
    case LanguageCodeItalian: return QStringLiteral("it");
    case LanguageCodePolish: return QStringLiteral("pl");
    case LanguageCodeRussian: return QStringLiteral("ru");
    case LanguageCodeSpanish: return QStringLiteral("es");
    case LanguageCodeCzech: return QStringLiteral("cs");
    default: return {};  // English and the custom language file
    }
}

bool InstallQtTranslation(int code)
{
    // One translator for the run, replaced when the language changes.
    static QTranslator* installed = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString locale = QtTranslationLocale(code);
    if (code == LanguageCodeRussian)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    else if (!locale.isEmpty())
        QLocale::setDefault(QLocale(locale));
    else if (code == LanguageCodeEnglish)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (locale.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
    return true;
}

void LoadLanguage(int code)
{
    LanguageFile.reset();
    LanguageFileName.clear();
    QString fileName;
    std::unique_ptr<TIniFile> file = OpenLanguageFile(code, fileName);
    // Qt's texts change with the program's, not before an unreadable file.
    InstallQtTranslation(code);
    FunctionsListBaseName = FunctionsListBaseNameFor(code);
    LanguageFile = std::move(file);
    LanguageFileName = fileName;
    ApplyLanguageTexts();
}

void ApplyLanguageTexts()
{
    if (!LanguageFile)
        return;
    for (const TLangText& t : kTexts) {
        const QString value =
            ReadLangText(QLatin1String(t.section), QString::fromUtf8(t.key), *t.value);
        *t.value = KeepJoiningBlanks(QString::fromUtf8(t.builtIn), value);
    }
}

QString ReadLangText(const QString& section, const QString& key, const QString& def)
{
    if (!LanguageFile)
        return def;
    QString value = LanguageFile->ReadString(section, key, def);
    value.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
    value = TrimControls(value);
    return value.isEmpty() ? TrimControls(def) : value;
}

quint16 LanguageRegistryValue(int code)
{
    switch (code) {
    case LanguageCodeFrench: return 12;
    case LanguageCodeGerman: return 7;
    case LanguageCodeItalian: return 16;
    case LanguageCodePolish: return 21;
    case LanguageCodeRussian: return 25;
    case LanguageCodeSpanish: return 10;
    case LanguageCodeCzech: return 5;
    default: return 9;  // English, and the custom language file
    }
}

bool OpenLanguageRegistryKey(TRegistry& registry)
{
    registry.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    try {
        return registry.OpenKey(QStringLiteral("\\Software\\") + MakerName + QLatin1Char('\\') + ProductName
                                    + QLatin1Char('\\'),
                                true);
    } catch (const std::exception&) {
        return false;
    }
}

void SetLanguage(int code)
{
    TRegistry registry;
    try {
        if (OpenLanguageRegistryKey(registry))
            registry.WriteInteger(QStringLiteral("Language"), LanguageRegistryValue(code));
    } catch (const std::exception&) {
        // The choice is loaded all the same; only its record is lost.
    }
    LoadLanguage(code);
}

bool NoModalFormOpen() { return QApplication::activeModalWidget() == nullptr; }
