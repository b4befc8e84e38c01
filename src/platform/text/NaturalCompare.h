#pragma once

#include <QString>

// Orders names as a person expects ("Log2" before "Log10"): -1, 0 or 1, the
// one order of names wherever the program sorts them (folders, file lists,
// catalogues). The names are compared lower-cased, with blanks and control
// characters at both ends left out and "_" read as a blank; runs of digits
// compare as numbers (a run too long for 64 bits counts as -1, before every
// other number), and a name that runs out first comes first. Names equal by
// these rules are ordered by their shorter digit runs first, then by their
// plain text, so only identical names compare as 0 and the order is total:
// a sort with it puts the same names in the same order every time.
int NaturalCompare(const QString& a, const QString& b);
