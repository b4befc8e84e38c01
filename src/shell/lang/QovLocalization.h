#pragma once

#include <QString>

#include <memory>
#include <span>
#include <stdexcept>

#include "platform/win/TIniFile.h"

class TRegistry;

// The interface texts the program puts on screen from code. Every text is a
// global variable named after its language-file key that starts with its
// built-in Russian text; loading a language file replaces the texts by key.
// Texts designed into forms are not here and are never translated.
#define QV_TEXT(section, name, text) extern QString name;
#define QV_TEXT_KEY(section, name, key, text) extern QString name;
#include "shell/lang/LangTexts.def"
#undef QV_TEXT
#undef QV_TEXT_KEY

// One localizable text: its language-file section and key, its built-in
// text (UTF-8) and the variable that holds its current value.
struct TLangText {
    const char* section;
    const char* key;
    const char* builtIn;
    QString* value;
};

// All localizable texts in language-file order.
std::span<const TLangText> LangTexts();
// The current value of the text with that key (compared without regard to
// case); empty for an unknown key.
QString LangText(const QString& key);
// Puts every text back to its built-in value and closes the language file.
void ResetLanguageTexts();

// Language codes of the language menu and of start-up; any code not listed
// in the language table stands for English.
constexpr int LanguageCodeEnglish = 0;
constexpr int LanguageCodeFrench = 1;
constexpr int LanguageCodeGerman = 2;
constexpr int LanguageCodeItalian = 3;
constexpr int LanguageCodePolish = 4;
constexpr int LanguageCodeRussian = 5;
constexpr int LanguageCodeSpanish = 6;
constexpr int LanguageCodeCzech = 7;
constexpr int LanguageCodeCustom = 999;

// Raised when a language file exists but cannot be read; names the file.
class ELanguageFileError : public std::runtime_error {
public:
    ELanguageFileError(const QString& fileName)
        : std::runtime_error("Cannot read the language file " + fileName.toStdString()), m_fileName(fileName)
    {
    }
    const QString& FileName() const { return m_fileName; }

private:
    QString m_fileName;
};

// The open language file, or null; its full path, or empty.
extern std::unique_ptr<TIniFile> LanguageFile;
extern QString LanguageFileName;

// Base name of the numbered function-list files: "ListFunction", or the
// English or French variant while that language is chosen.
extern QString FunctionsListBaseName;

// The program runs no A/B test: group 0 and an empty group text.
extern int ABTestGroup;
extern QString ABTestText;

// Texts of the colour dialogs, set once at start and never translated.
struct TSkinDialogTexts {
    QString AddToCustomColors;
    QString EyedropperHint;
    QString BasicColors;
    QString CustomColors;
    QString Caption;
    QString Red;
    QString Green;
    QString Blue;
    QString Hex;
    QString OK;
    QString Cancel;
};
extern TSkinDialogTexts SkinDialogTexts;
void SetSkinDialogTexts();

// Makes Qt's own texts (standard buttons, file and message dialogs) follow
// the language of that code, from Qt's translations installed on the system;
// English, Qt's own language, for a code without one. False when no
// translation is found for a language that needs one.
bool InstallQtTranslation(int code);
// The locale name of Qt's translation for a code ("ru"), empty for English.
QString QtTranslationLocale(int code);

// Closes the current language file and applies the one of that code; Qt's
// own texts follow the same language. A
// missing file leaves every text as it is; an unreadable one raises
// ELanguageFileError with no file open and the texts unchanged.
void LoadLanguage(int code);
int StartupLanguageCode();
// The language file of that code in the program's Lang folder, or null when
// it does not exist; fileName becomes its full path, or empty.
std::unique_ptr<TIniFile> OpenLanguageFile(int code, QString& fileName);
// Replaces every text by its value in the open language file; nothing
// happens when no file is open.
void ApplyLanguageTexts();
// One value of the open language file: "|" becomes a line break, control
// characters and blanks are trimmed from both ends, and an absent or empty
// value gives the trimmed default.
QString ReadLangText(const QString& section, const QString& key, const QString& def);
// The language menu's choice: records it in the registry and loads it.
void SetLanguage(int code);
// The value recorded under "Language" for a language code.
quint16 LanguageRegistryValue(int code);
bool OpenLanguageRegistryKey(TRegistry& registry);
// True while no modal window is showing.
bool NoModalFormOpen();
