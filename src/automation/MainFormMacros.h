#pragma once

class TMainForm;

// Frees the macro store of the run and creates it anew from the per-user
// "Actions" folder (restoring the shipped categories and the user category
// when their folders are gone); the recorder and the macros of the function
// search follow the new store. Not while a recording or a replay runs.
void RecreateMacrosStore(TMainForm* form);
