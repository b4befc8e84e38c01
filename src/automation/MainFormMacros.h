#pragma once

#include "automation/MacrosManager.h"

class QString;
class TMainForm;

// Plays the macro on the main window's picture through the progress window
// (TMainForm::PlayMacros): playmaOK when it ran to its end and was not
// cancelled, playmaRefused when a step was refused (error says which, in
// words for the user), playmaNone after an error or a cancel.
TPlayMacrosResult PlayMacrosInMainForm(TMainForm* form, TMacros& macros, QString* error);

// Frees the macro store of the run and creates it anew from the per-user
// "Actions" folder (restoring the shipped categories and the user category
// when their folders are gone); the recorder and the macros of the function
// search follow the new store. Not while a recording or a replay runs.
void RecreateMacrosStore(TMainForm* form);
