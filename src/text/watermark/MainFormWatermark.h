#pragma once

// The watermark command of the main window and the replay of the tiled
// text step (macro operation 47).

#include <QStringList>

#include <functional>

class TFormWatermark;
class TMainForm;

// Tests answer the window here instead of its modal loop (the return value
// is the dialog's result).
std::function<int(TFormWatermark&)>& WatermarkDialogShowHook();

// "Водяной знак" (WaterMakeMI, function 5170).
void WaterMarkShow(TMainForm* form);
// The player of operation 47: false with a reason when it failed.
bool PlayWTMTxtSq(TMainForm* form, const QStringList& pieces, QString* error);
// The parameter text of the tiled text being committed (empty otherwise).
QString AddSeveralParametrForWTM_TxtSq(TMainForm* form);

// Operations 49 (the tiled picture) and 48 (pictures on the photo).
bool PlayWTMImgSq(TMainForm* form, const QStringList& pieces, QString* error);
QString AddSeveralParametrForWTM_ImgtSq(TMainForm* form);
bool PlayWTMImgOnce(TMainForm* form, const QStringList& pieces, QString* error);
QString AddSeveralParametrForWTM_ImgOnce(TMainForm* form);

void AttachWatermark(TMainForm* form);
