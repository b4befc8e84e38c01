#include "automation/MacroTexts.h"

#include <cstring>

#include "shell/lang/QovLocalization.h"

namespace {

struct TBuiltInText {
    const char* key;
    const char* text;
};

// Texts of the macro engine that are not in the language table: they stay
// Russian whatever the language file says.
constexpr TBuiltInText kTexts[] = {
    // Names typed by the user become file and folder names; these explain a refusal.
    {"MSG_MACROS_NAME_SEPARATOR", "Имя не может содержать символы «/» и «\\». Выберите другое имя."},
    {"MSG_MACROS_NAME_DOTS", "Имя не может содержать «..». Выберите другое имя."},
    {"MSG_MACROS_NAME_CONTROL", "Имя содержит недопустимые символы. Выберите другое имя."},
    {"MSG_MACROS_NAME_TOO_LONG", "Имя слишком длинное. Выберите более короткое имя."},

    {"CAPTION_MACROS_PROGRESS", "Выполнение скрипта"},

    // A replay refused at a step: the macro, the step (counted from 1), why.
    {"MSG_MACROS_STEP_UNKNOWN", "Сценарий «%1» не выполнен.\nШаг %2: неизвестная операция №%3."},
    {"MSG_MACROS_STEP_REFUSED", "Сценарий «%1» не выполнен.\nШаг %2 («%3»): %4"},
};

}  // namespace

QString MacroText(const char* key)
{
    if (!key)
        return {};
    const QString text = LangText(QString::fromUtf8(key));
    if (!text.isEmpty())
        return text;
    for (const TBuiltInText& t : kTexts)
        if (std::strcmp(t.key, key) == 0)
            return QString::fromUtf8(t.text);
    return QString::fromUtf8(key);
}
