#pragma once

#include <vector>

// How the dispatcher starts a function of the table.
enum class TFunctionRowKind {
    Command,       // the command runs as from its menu item or button
    EffectMode,    // the effects catalogue opens one category with a mode preselected
    Brush,         // the retouching tool button is shown pressed, then the brush command runs
};

// One function id the function list, the catalogue and the wizard know.
struct TFunctionRow {
    int id;
    const char* command;  // the main window's command ("N73Click")
    const char* control;  // the control it runs from, by object name ("N73")
    const char* caption;  // the control's caption or hint
    bool needsImage;
    TFunctionRowKind kind;
    int mode;  // EffectMode: the 0-based mode of the category; -1 otherwise
};

// The 126 function ids, in id order. Declared once; the dispatcher, the
// function catalogue window and the start wizard read it.
const std::vector<TFunctionRow>& FunctionTable();
// The row of an id; nullptr for an id the table does not know.
const TFunctionRow* FindFunctionRow(int id);
