#pragma once

// What a screen reader says for a control. Most controls of the program's
// windows stand beside a caption (a label to their left or above them, a
// tool tip) rather than carrying a name of their own; this gives each control
// shown without an accessible name the name of its caption, and a button
// whose caption is padded or wrapped its caption as it reads. A control's
// name depends on it and its caption alone, never on what else is open: a
// slider and the box beside it under "Яркость" both say "Яркость", and the
// screen reader tells them apart by their kind. A control standing by a
// check box or radio button, whose caption is that button's own name, says
// the caption and what it is ("Размытие краёв, величина"). Controls that a
// caption does not tell apart get their names from the code, which stay as
// they are.

#include <QList>

class QAbstractSlider;
class QLabel;
class QLineEdit;
class QSpinBox;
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
// stand for the percent its label shows). With `values`, the value of each
// position from the slider's minimum on, its number value is the label's
// number, within the first and last of them, and setting it moves the slider
// to the position of the nearest.
void SpeakValueFrom(QAbstractSlider* slider, QLabel* label, const QList<int>& values = {});
// `slider` says the number of `box` beside it, within the box's range: the
// number on the screen is the box's (a strength box that shows "0%" while
// the slider, which cannot go below 1, stands at its start). Setting it sets
// the box, which moves the slider.
void SpeakValueFrom(QAbstractSlider* slider, QSpinBox* box);
// `edit` shows a number from `lowest` to `highest` that another control
// sets: it says the number as its value, within that range.
void SpeakAsNumber(QLineEdit* edit, double lowest, double highest);
// What `control` is, said after a caption it takes from the check box or
// radio button it stands by (a colour button: "выбор цвета"), where its
// kind of widget does not say it.
void SpeakKind(QWidget* control, const QString& kind);
// The caption a control stands by, without "&", a trailing colon or line
// breaks; empty when it has none.
QString CaptionOf(QWidget* control);
// What a screen reader says for a picture of a list that shows no caption:
// the title of its file or data ("Дерево") where it is in Russian words;
// where the title is a number or a Latin file name ("3.jpg", "Style1"), the
// kind of picture and its place in the list (from 1) in words ("Шаблон
// номер три"). A ratio ("16:9") stands as it is.
QString PictureRowName(const QString& kind, const QString& title, int place);
// Whether a title is a ratio of two numbers ("3:2").
bool IsRatioTitle(const QString& title);
// A side panel a window shows beside its work is named, each time it shows,
// by the caption at its top ("Кадрирование"): no nameless frame on the bus.
// A name its code gave stays.
void NameByTopCaption(QWidget* panel);
// `n` (0..999) in Russian words ("двадцать один"); other numbers in digits.
QString NumberInWords(int n);

}  // namespace qv
