#pragma once

#include <functional>

class TLevelsMod;
class TMainForm;

// Shows the levels dialog modally and returns its result; tests replace it
// to work the dialog without blocking.
std::function<int(TLevelsMod& dialog)>& LevelsDialogShowHook();

// The Levels command ("Уровни"), its macro player and recorder.
void AttachLevels(TMainForm* form);
