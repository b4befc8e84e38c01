#pragma once

#include <QString>

// Interface texts of the macro engine, looked up by their language keys.
// Until the language table is wired in, every key answers with its built-in
// Russian text; an unknown key answers with the key itself so a missing text
// is visible instead of blank.
QString MacroText(const char* key);

// The fixed texts of the macro store that no language file replaces.
inline const QString kPopularCategoryName = QStringLiteral("Популярные");
inline const QString kFunctionListBaseName = QStringLiteral("ListFunction");
