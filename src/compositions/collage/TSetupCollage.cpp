/*
 * Holds the collage settings in a dialog's controls and turns them into a plain settings value on
 * request. Settings() clamps the typed numbers before it reads them. CollagePresetChange() reads
 * that value, lets the preset overwrite it and writes it back to the controls, while
 * RandPosClick() ties each amplitude edit to its check box. The progress dialog is just a bar for
 * a caller to drive. Callers reach both dialogs through SetupCollage() and GenWait(), which keep
 * one static pointer each.
 */
#include "compositions/collage/TSetupCollage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "compositions/collage/CollageOps.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

// ---- The numeric edit ------------------------------------------------------------------

TUpDownEdit::TUpDownEdit(int min, int max, int value, QWidget* parent) : QSpinBox(parent)
{
    // The range has to come first: a new spin box spans 0..99, so a starting value of 120 would be
    // cut to 99 if it were set before the range.
    setRange(min, max);
    setValue(value);
    setMinimumWidth(70);
}

void TUpDownEdit::ClampText()
{
    // Works from the raw text and not from value(), which can lag behind while the text is not yet
    // an acceptable number.
    const int v = ClampEditText(lineEdit()->text(), minimum(), maximum());
    setValue(v);
    // The text is written as well, so the edit shows the clamped number even when the value itself
    // did not change.
    lineEdit()->setText(QString::number(v));
}

QValidator::State TUpDownEdit::validate(QString& input, int& pos) const
{
    // Anything may be typed; what cannot stand is clamped on leaving.
    const QValidator::State state = QSpinBox::validate(input, pos);
    // Qt refuses a keystroke whose result is Invalid. Reporting Intermediate instead lets a
    // letter, or 400 in a 1..150 edit, stay until the clamp replaces it.
    return state == QValidator::Acceptable ? state : QValidator::Intermediate;
}

// Qt calls this when editing ends on text that is not acceptable, for example on Enter. It uses
// the same clamp as ClampText(), so both ways out of the edit give the same number.
void TUpDownEdit::fixup(QString& input) const { input = QString::number(ClampEditText(input, minimum(), maximum())); }

void TUpDownEdit::leaveEvent(QEvent* event)
{
    ClampText();
    QSpinBox::leaveEvent(event);
}

void TUpDownEdit::focusOutEvent(QFocusEvent* event)
{
    // Clamped before the base handler runs, because that one emits editingFinished and its
    // listeners should read the final value.
    ClampText();
    QSpinBox::focusOutEvent(event);
}

// ---- Settings ---------------------------------------------------------------------------------

TSetupCollage::TSetupCollage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetupCollage"));
    setWindowTitle(QStringLiteral("Настройки коллажа"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Only the four number edits take their start from here; the check boxes start unchecked and
    // the lists at their first entry.
    const TCollageSettings defaults;

    auto* column = new QVBoxLayout(this);
    // Nothing here grows: the dialog keeps the size its contents ask for,
    // in any font, and offers no resize border (whose grips at its bottom
    // read as a cut row of buttons).
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* top = new QFormLayout();
    CollagePreset = new QComboBox(this);
    CollagePreset->setObjectName(QStringLiteral("CollagePreset"));
    // Entries are added in preset order, so the list index is the preset number that
    // CollagePresetChange() passes on.
    for (int i = 0; i < kCollagePresetCount; ++i)
        CollagePreset->addItem(CollagePresetCaption(i));
    top->addRow(QStringLiteral("Пресеты"), CollagePreset);
    column->addLayout(top);

    auto* basic = new QGroupBox(QStringLiteral("Основные параметры"), this);
    auto* basicForm = new QFormLayout(basic);
    CanvasPole = new TUpDownEdit(1, 150, defaults.CanvasPole, basic);
    CanvasPole->setObjectName(QStringLiteral("CanvasPole"));
    basicForm->addRow(QStringLiteral("Поля страницы"), CanvasPole);
    PhotoPole = new TUpDownEdit(1, 150, defaults.PhotoPole, basic);
    PhotoPole->setObjectName(QStringLiteral("PhotoPole"));
    basicForm->addRow(QStringLiteral("Расстояние между фото"), PhotoPole);
    LayForm = new QComboBox(basic);
    LayForm->setObjectName(QStringLiteral("LayForm"));
    // The position in this list is what Settings() stores as LayForm, so reordering the entries
    // changes the meaning of the stored number.
    LayForm->addItems({QStringLiteral("Прямоугольная"), QStringLiteral("Закруглённая"),
                       QStringLiteral("Закруглённая сглаженная"), QStringLiteral("Овальная")});
    basicForm->addRow(QStringLiteral("Форма"), LayForm);
    column->addWidget(basic);

    auto* turn = new QGroupBox(QStringLiteral("Поворот и наклон"), this);
    auto* turnForm = new QFormLayout(turn);
    RandPos = new QCheckBox(QStringLiteral("Случайное изменение положения"), turn);
    RandPos->setObjectName(QStringLiteral("RandPos"));
    turnForm->addRow(RandPos);
    PosAmp = new TUpDownEdit(1, 150, defaults.PosAmp, turn);
    PosAmp->setObjectName(QStringLiteral("PosAmp"));
    turnForm->addRow(QStringLiteral("Колебания до..."), PosAmp);
    RandAngle = new QCheckBox(QStringLiteral("Случайный угол наклона"), turn);
    RandAngle->setObjectName(QStringLiteral("RandAngle"));
    turnForm->addRow(RandAngle);
    AngleAmp = new TUpDownEdit(1, 100, defaults.AngleAmp, turn);
    AngleAmp->setObjectName(QStringLiteral("AngleAmp"));
    turnForm->addRow(QStringLiteral("Максимальный угол..."), AngleAmp);
    column->addWidget(turn);

    Button3 = new QPushButton(QStringLiteral("ОК"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(Button3);
    column->addLayout(row);

    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
    // activated fires only for a choice by the user, also when the same entry is picked again, so
    // a preset can be reapplied after its numbers were edited.
    connect(CollagePreset, &QComboBox::activated, this, [this] { CollagePresetChange(); });
    connect(RandPos, &QCheckBox::toggled, this, [this] { RandPosClick(); });
    connect(RandAngle, &QCheckBox::toggled, this, [this] { RandPosClick(); });
    RandPosClick();
}

TCollageSettings TSetupCollage::Settings()
{
    // An edit may still hold unclamped text here, for example when the mouse has not left it yet;
    // this is why the method is not const.
    for (TUpDownEdit* e : {CanvasPole, PhotoPole, PosAmp, AngleAmp})
        e->ClampText();
    TCollageSettings s;
    s.CanvasPole = CanvasPole->value();
    s.PhotoPole = PhotoPole->value();
    // currentIndex() is -1 when nothing is selected, which counts as the first form.
    s.LayForm = std::max(0, LayForm->currentIndex());
    s.RandPos = RandPos->isChecked();
    s.PosAmp = PosAmp->value();
    s.RandAngle = RandAngle->isChecked();
    s.AngleAmp = AngleAmp->value();
    return s;
}

void TSetupCollage::CollagePresetChange()
{
    // Starting from the current controls keeps the user's value for whatever the preset leaves
    // alone. LayForm is not written back below, so a preset never changes the form shown.
    TCollageSettings s = Settings();
    ApplyCollagePreset(CollagePreset->currentIndex(), s);
    CanvasPole->setValue(s.CanvasPole);
    PhotoPole->setValue(s.PhotoPole);
    PosAmp->setValue(s.PosAmp);
    AngleAmp->setValue(s.AngleAmp);
    RandPos->setChecked(s.RandPos);
    RandAngle->setChecked(s.RandAngle);
    // toggled fires only when a box really changes; this call brings the edits in line in either
    // case.
    RandPosClick();
}

void TSetupCollage::RandPosClick()
{
    // Disabling only blocks input: Settings() still reads the number, and it returns when the box
    // is checked again.
    PosAmp->setEnabled(RandPos->isChecked());
    AngleAmp->setEnabled(RandAngle->isChecked());
}

void TSetupCollage::showEvent(QShowEvent* event)
{
    // The lists start from their first entry on every show (the preset is
    // not applied); numbers and boxes keep what the user set.
    const QSignalBlocker b1(CollagePreset), b2(LayForm);
    // The chosen form is lost here, so a caller has to take Settings() before the dialog is shown
    // again.
    CollagePreset->setCurrentIndex(0);
    LayForm->setCurrentIndex(0);
    QDialog::showEvent(event);
}

// ---- Progress --------------------------------------------------------------------------------

TGenWait::TGenWait(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GenWait"));
    setWindowTitle(QStringLiteral("Идёт построение коллажа...."));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* column = new QVBoxLayout(this);
    PRB = new QProgressBar(this);
    PRB->setObjectName(QStringLiteral("PRB"));
    PRB->setTextVisible(false);
    PRB->setMinimumWidth(320);
    column->addWidget(PRB);
}

TSetupCollage* SetupCollage(TMainForm* form)
{
    // A QPointer turns null when the dialog is destroyed, for instance along with its parent, so
    // no dangling pointer is left for the next call.
    static QPointer<TSetupCollage> own;
    return FormOfTheRun<TSetupCollage>("TSetupCollage", own, form);
}

TGenWait* GenWait(TMainForm* form)
{
    static QPointer<TGenWait> own;
    return FormOfTheRun<TGenWait>("TGenWait", own, form);
}
