#pragma once

#include <functional>

class TCurvesMod;
class TMainForm;

// Shows the curves dialog modally and returns its result; tests replace it
// to work the dialog without blocking.
std::function<int(TCurvesMod& dialog)>& CurvesDialogShowHook();

// The Curves command ("Кривые"), its macro player and recorder.
void AttachCurves(TMainForm* form);
