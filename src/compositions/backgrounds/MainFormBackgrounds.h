#pragma once

// The main window's background commands: the calendar's page background
// painted onto the main picture.

class TMainForm;
struct TBackgroundChoice;

// Paints the main picture with the chosen background. The catalogue choice
// runs the catalogue's own "Выбрать" painting (its remembered BackName and
// options); a file shows the page size in the status bar and fits the view.
// An unreadable file shows "Невозможно открыть файл." with its name and
// leaves the picture as it was (false).
bool SetBitBack(TMainForm* form, const TBackgroundChoice& choice);
