#pragma once

// What a screen reader says for a control. Most controls of the program's
// windows stand beside a caption (a label to their left or above them, a
// tool tip) rather than carrying a name of their own; this gives each control
// shown without an accessible name the name of its caption, and a button
// whose caption is padded or wrapped its caption as it reads. A control's
// name depends on it and its caption alone, never on what else is open: a
// slider and the box beside it under "Яркость" both say "Яркость", and the
// screen reader tells them apart by their kind. Controls that a caption does
// not tell apart get their names from the code, which stay as they are.

class QAbstractSlider;
class QLabel;
class QWidget;
class QString;

namespace qv {

// Installs the naming for every window of the application (once; later
// calls do nothing).
void InstallSpokenNames();
// Names the unnamed controls of `window` now (the installed naming does it
// shortly after any of its controls is shown).
void NameControls(QWidget* window);
// `slider` says the text of `label` as its value (a zoom slider's steps
// stand for the percent its label shows).
void SpeakValueFrom(QAbstractSlider* slider, QLabel* label);
// The caption a control stands by, without "&", a trailing colon or line
// breaks; empty when it has none.
QString CaptionOf(QWidget* control);
// What a screen reader says for a picture of a list that shows no caption:
// the title of its file ("Дерево") where it has a word; where the title is a
// number alone ("3.jpg"), the kind of picture with that number ("Шаблон 3");
// with no title, the kind with the picture's place in the list (from 1).
QString PictureRowName(const QString& kind, const QString& title, int place);

}  // namespace qv
