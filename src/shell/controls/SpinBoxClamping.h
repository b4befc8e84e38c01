#pragma once

class QObject;

// An application-wide watch that makes every spin box of the program take a
// number typed beyond its range as the nearest bound when the box is left
// or Enter is pressed ("0" in a 1..100 box becomes 1), the way the
// program's own spin edits do, instead of going back silently to the value
// it had before. A text that holds no number yet (a lone "-") still gives
// the value back. A digit that takes the number past the far end of the
// range ("20000" in a 1..15000 box), which the box itself would refuse,
// gives the box that end at once rather than leaving what was typed before
// it. Owned by `parent`.
QObject* NewSpinBoxClamping(QObject* parent);

class QValidator;

// A validator for a number box made of an edit (an editable combo box):
// whole numbers from 0 to `hi`, where a digit that takes the number past
// `hi` gives `hi` itself instead of being refused.
QValidator* NewClampingIntValidator(int hi, QObject* parent);

class QComboBox;

// An editable combo box of numbers (a year among a list of years) steps by
// its arrows and its wheel from the number it shows, by one, within
// `lo`..`hi`: not from the row of its list it happened to be on, which a
// number set or typed as text leaves where it was (2026 shown, Down gave
// the list's second row). A number the list holds becomes its current row.
void StepFromShownNumber(QComboBox* box, int lo, int hi);
