#pragma once

#include <QString>

#include <functional>
#include <vector>

class TMainForm;

// What a function id names: a program function of the function table or a
// recorded macro (by its own ID).
enum TFunctionType { ftSimple = 0, ftMacros = 1 };

using TFunctionCommand = std::function<void()>;

// A subsystem registers the command of each function id it serves, from its
// attach function (see docs/ARCHITECTURE.md). A later registration of the
// same id replaces the earlier one.
void RegisterFunction(TMainForm* form, int id, TFunctionCommand command);
// Registers the command for every id the table runs from that control
// (5130 and 5140 share "LensCorrectionMI"; each effects category, "N102" and
// the others, serves all of its modes; the dispatcher presets the mode).
void RegisterFunctionControl(TMainForm* form, const QString& control, TFunctionCommand command);
// Forgets every registration of the window (its close).
void ClearFunctions(const TMainForm* form);

// True when CallFunction can start the id: a registered command, or a menu
// item of the table's row that a subsystem has bound.
bool IsFunctionRegistered(const TMainForm* form, int id);
// The ids of the table that nothing serves yet.
std::vector<int> UnregisteredFunctionIds(const TMainForm* form);

// The ids that work without an open picture: 1010, 1020, 1030 and 5160.
bool CanCallWithoutImage(int id);

// Runs the command of a function id as if its menu item or button had been
// used, or replays the macro with that ID through the macro panel. True when
// a command or macro was started (its own outcome does not count); false,
// after the error message, for an id nothing serves.
bool CallFunction(TMainForm* form, int id, TFunctionType kind);
// The same on the main window of the run.
bool CallFunction(int id, TFunctionType kind);

// The effects catalogue's preset (StartIdxForSearch): the 0-based mode the
// catalogue selects when a category opens, -1 for none. The dispatcher sets
// it around the category's command and puts it back to -1 afterwards, so a
// later plain menu call never sees a stale preset.
int EffectStartIdxForSearch();
void SetEffectStartIdxForSearch(int mode);
