#pragma once

#include <QString>

class TMacrosCategory;

// The plain rules of the macro panel and its dialogs, kept apart from the
// widgets so they can be checked on their own.

// The characters the name box of a new macro swallows: " * / : < > ? \ |.
bool IsMacrosNameFilteredChar(QChar c);
// The text with every swallowed character removed (a pasted name).
QString FilterMacrosNameChars(const QString& text);

// The name proposed for a new recording in the category: baseName when no
// macro of the category has it, else baseName, a blank and the first number
// from 2 up that no macro has (exact comparison).
QString ProposeNewMacrosName(const TMacrosCategory* category, const QString& baseName);

// The row selected after a category is listed anew: the same category keeps
// its previous row (the last row when the list became shorter), another
// category starts at row 0; -1 for an empty list.
int RowAfterListing(bool sameCategory, int previousRow, int rowCount);

// The icon shown for a macro's icon number: numbers outside the icon list
// show icon 0.
int MacrosIconIndex(int iconNumber);

// Whether a typed name may become the macro file folder + "/" + name +
// ".txt". ownFile is the file the macro has now (empty for a new macro):
// the macro may keep its own file, in any letter case the file system tells
// apart. On refusal message holds the text to show.
enum class TMacrosNameCheck { Ok, Empty, Refused, Taken };
TMacrosNameCheck CheckMacrosFileName(const QString& folder, const QString& name, const QString& ownFile,
                                     QString* message);
