#pragma once

#include <QString>

// True when decoded text holds a character no text file of lines holds:
// a control character other than tab, CR and LF (NUL included), the
// replacement for bytes that did not decode, a lone surrogate or a
// noncharacter. Such a "list" is binary data, whatever its encoding was
// taken to be.
bool HoldsNonTextCharacters(const QString& text);
