#pragma once

#include <QString>

// Interface texts of the macro engine, looked up by their language keys in
// the language table; the few texts of the engine that are not there answer
// with their Russian text, an unknown key with the key itself so a missing
// text is visible instead of blank.
QString MacroText(const char* key);

// The fixed texts of the macro store that no language file replaces.
inline const QString kPopularCategoryName = QStringLiteral("Популярные");
