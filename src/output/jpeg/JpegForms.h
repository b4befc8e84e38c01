#pragma once

// The two JPEG windows are application forms: made once at start-up and
// reused for the whole run, so their values last. These helpers find them
// (or make them when the run has no application forms, as in a test), show
// them modally, and register them with the form table.

#include <QDialog>

#include <functional>

class TJpegSimple;
class TVisualJPEG;

// The form of the run (the created application form, else one made now and
// owned by mainWindow).
TJpegSimple* JpegSimpleForm(QWidget* mainWindow);
TVisualJPEG* VisualJPEGForm(QWidget* mainWindow);

// Shows a JPEG window modally and returns its result. A test replaces the
// modal loop with its own answer (set the controls, return a result);
// an empty hook shows the window again.
using TJpegModalHook = std::function<int(QDialog&)>;
void SetJpegModalHook(TJpegModalHook hook);
int ShowJpegModal(QDialog& dialog);

// Puts both windows in place of their placeholders in the form table.
void RegisterJpegForms();
