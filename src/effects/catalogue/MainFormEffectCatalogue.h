#pragma once

// The main window's side of the effects catalogue: its opener, the commit
// of its result, and the writer and player of macro operation 36.

#include <QString>
#include <QStringList>

class TMainForm;

// Opens the catalogue on a category by code (105 colour, 100 light, 101
// geometric, 104 basic, 168 composite, 102 stylize, 103 nature; 107 the tab
// last shown). During a macro replay the rebuilt chain runs on the main
// picture at once, without the window; false, with the reason, when that
// failed. An empty picture or a refused holder question does nothing.
bool CatalogOfEffects(TMainForm* form, int code, QString* error = nullptr);

// Commits the main picture as one "Применение эффекта" step (operation 36).
void SaveExtSpec(TMainForm* form);

// The player of operation 36: rebuilds the chain from the pieces and
// replays it; false with the reason for a damaged step.
bool PlayEffect(TMainForm* form, const QStringList& pieces, QString* error);

// The category tab of an opener code, -1 for none (107 and unknown codes).
int EffectCategoryOfCode(int code);
