#pragma once

#include <functional>

class QDialog;
class TBitmap32;
class TFormBlurBg;
class TFormBlurBg0;
class TMainForm;
class TOperationValues;
class QString;
struct TTiltShiftParams;

// The two commands of the Effects menu: blur background (one step "Размытие
// фона", no macro operation) and tilt-shift (one step "Эффект миниатюры",
// macro operation 44).
void BlurBackgroundMIClick(TMainForm* form);
void TShiftMIClick(TMainForm* form);
void AttachBlurBg(TMainForm* form);

// Tests answer the dialogs in place of the user.
std::function<int(TFormBlurBg&)>& BlurBgDialogShowHook();
std::function<int(TFormBlurBg0&)>& TiltShiftDialogShowHook();

// The tilt-shift step of a macro: the stored positions (and the boost)
// rendered at full size.
bool ApplyTiltShiftOperation(TBitmap32& picture, const TOperationValues& values, bool smooth, QString* error);
TTiltShiftParams TiltShiftParamsOf(const TOperationValues& values);
