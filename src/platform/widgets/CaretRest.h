#pragma once

class QObject;

// An application-wide watch that lets the text caret blink while the user
// works and holds it still, drawn, once the program has been left alone
// for a while (any key, click, wheel turn or focus change sets it blinking
// again). A caret that blinks for ever repaints its field twice a second in
// an idle program: the processor never rests, and with a screen reader on
// each blink is news passed over the accessibility bus. Owned by `parent`.
QObject* NewCaretRest(QObject* parent);
