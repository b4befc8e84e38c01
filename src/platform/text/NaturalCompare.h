#pragma once

#include <QString>

// Orders names as a person expects ("Log2" before "Log10"): -1, 0 or 1. Case
// and "_" against " " do not matter; runs of digits compare as numbers (a run
// too long for 64 bits counts as the largest number).
int NaturalCompare(const QString& a, const QString& b);
