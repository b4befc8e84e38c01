#pragma once

// The main window's one-click effect commands (the Effects menu's art,
// tunnel, optics and HDR items), the fish-eye entry of the catalogue, and
// the writer and player of macro operation 35 "EffectDraw".

#include <QString>

#include <functional>

class TMainForm;
class TOneClickOps;

// What the commands keep for the window: the last effect number (the macro
// recorder stores it), the watercolour iteration count and the emboss
// values the last relief used, as the window's controls would show them.
struct TEffectCommandState {
    int EffectNumber = -1;
    int ArtDet = 0;
    double EmbossAzimuth = 30, EmbossElevation = 45;
    int EmbossDepth = 20;
    bool EmbossBumpMap = false;
    int EmbossChannel = 0;
};
TEffectCommandState& EffectCommandState(TMainForm* form);

// Applies effect `number` to the main picture and commits it as one
// "Эффект перерисовки" step (operation 35). A number outside the table
// commits the unchanged picture. While the tilt-shift window holds the
// picture the effect changes it without a question and without a step.
// A refused holder question does nothing. A failing effect (a missing map,
// an error inside a routine) leaves the picture and the history as they
// were: the reason goes to `error` when given (a replay), else to a message
// box; an exception is passed on to the caller's error report. True when
// the effect ran.
bool EffectVostrik(TMainForm* form, int number, QString* error = nullptr);

// Opens the catalogue on the geometric category; once it has closed its
// mode list is back on its first entry, the fish-eye.
void FishEye(TMainForm* form);

// The player of operation 35: the one piece is the effect number; a piece
// that is not a number plays effect -1 (the picture is committed unchanged)
// and the step fails with the reason.
bool PlayEffectDraw(TMainForm* form, const QStringList& pieces, QString* error);

// Tests: runs inside every effect before the routines (may throw), and a
// set of routines in place of the effect library (nullptr: the library).
std::function<void(int number)>& OneClickEffectTestHook();
void SetOneClickOpsForTest(TOneClickOps* ops);
