#pragma once

class QObject;

// An application-wide watch that makes every spin box of the program take a
// number typed beyond its range as the nearest bound when the box is left
// or Enter is pressed ("0" in a 1..100 box becomes 1), the way the
// program's own spin edits do, instead of going back silently to the value
// it had before. A text that holds no number yet (a lone "-") still gives
// the value back. Owned by `parent`.
QObject* NewSpinBoxClamping(QObject* parent);
