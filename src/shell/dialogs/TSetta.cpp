/*
 * Lets the user edit the save mode, held as a string, and one flag kept among the lines of a list.
 * Execute is the whole round trip: FormActivate loads the controls, the dialog runs modally, and
 * Store writes back only after OK. Between those steps the controls themselves hold the state, so
 * a cancelled run leaves the main window's values untouched.
 */
#include "shell/dialogs/TSetta.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/dialogs/ExecDialog.h"
#include "platform/widgets/TWrappedCheckBox.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/FotosList.h"

namespace {

// A box with its caption beside it; the box keeps the caption as the name a
// screen reader says.
template <class TBox>
TBox* AddOption(QVBoxLayout* layout, QWidget* parent, const QString& caption)
{
    // The box has no text of its own; the caption is a separate widget that can wrap. Aligning the
    // box to the top keeps it beside the caption's first line.
    auto* box = new TBox(parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(new TWrappedCaption(caption, box, parent), 1);
    layout->addLayout(row);
    return box;
}

}  // namespace

TSetta::TSetta(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Setta"));
    setWindowTitle(QStringLiteral("Настройки программы"));
    setFixedSize(393, 282);

    SetTabs = new QTabWidget(this);
    auto* page = new QWidget(SetTabs);
    SetTabs->addTab(page, QStringLiteral("Общие"));
    auto* group = new QGroupBox(QStringLiteral("Сохранение файлов"), page);
    // The window keeps its designed 393x282: narrow margins leave the
    // options the width and height they need.
    auto* g = new QVBoxLayout(group);
    g->setContentsMargins(6, 4, 6, 4);
    g->setSpacing(4);
    auto* intro = new QLabel(QStringLiteral("После обработки открытого файла по команде \"Сохранить\":"), group);
    intro->setWordWrap(true);
    g->addWidget(intro);
    // The three radio buttons exclude one another only because they share `group` as parent. One
    // given another parent could be ticked alongside them.
    chAs = AddOption<QRadioButton>(g, group, QStringLiteral("Сохранять файл как ..., то есть делать копию"));
    chNow = AddOption<QRadioButton>(g, group, QStringLiteral("Сразу перезаписывать файл (исходный будет изменён)"));
    chReq = AddOption<QRadioButton>(g, group, QStringLiteral("Запрашивать подтверждение на перезапись файла"));
    // None is ticked until an activation reads the mode: a mode that is none
    // of the three shows no choice.
    auto* line = new QFrame(group);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    g->addWidget(line);
    RecentAs = AddOption<QCheckBox>(g, group, QStringLiteral("Добавлять файлы, \"Сохранённые как...\" в Недавние"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(group);
    pageLayout->addStretch(1);

    ButtonDefaults = new QPushButton(QStringLiteral("Исходные"), this);
    ButtonOk = new QPushButton(QStringLiteral("ОК"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Enter presses this button unless another one has the focus. Without a default set, Qt would
    // pick a button itself.
    ButtonOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonDefaults);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(SetTabs, 1);
    layout->addLayout(buttons);

    // Changes the controls only, so Cancel still discards it. Ticking chAs unticks the other two
    // modes.
    connect(ButtonDefaults, &QPushButton::clicked, this, [this] {
        chAs->setChecked(true);
        RecentAs->setChecked(true);
    });
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetta::FormActivate(const QString& saveMode, const QStringList& fotosLines)
{
    // The whole string must match: "01" or "1 " is none of the three modes.
    if (saveMode == QLatin1String("1"))
        chNow->setChecked(true);
    else if (saveMode == QLatin1String("2"))
        chReq->setChecked(true);
    else if (saveMode == QLatin1String("0"))
        chAs->setChecked(true);
    // Any other mode leaves the choices as they were.
    TFotosList fotos;
    fotos.SetLines(fotosLines);
    RecentAs->setChecked(fotos.SaveAsToRecent());
}

void TSetta::Store(QString& saveMode, QStringList& fotosLines) const
{
    // With no button ticked the mode passes through unchanged: "7" loaded into a new window is
    // still "7" after OK.
    if (chAs->isChecked())
        saveMode = QStringLiteral("0");
    else if (chNow->isChecked())
        saveMode = QStringLiteral("1");
    else if (chReq->isChecked())
        saveMode = QStringLiteral("2");
    TFotosList fotos;
    // The caller's lines are loaded first because the result replaces the whole list below.
    // Starting from an empty one would lose the other entries.
    fotos.SetLines(fotosLines);
    fotos.SetSaveAsToRecent(RecentAs->isChecked());
    fotosLines = fotos.Lines();
}

bool TSetta::Execute(TMainForm* mainForm)
{
    // The main window must not be null. Loading on each run also clears away ticks left by an
    // earlier cancelled one.
    FormActivate(mainForm->SavaModa, mainForm->NSN);
    // Anything but OK, Esc included, leaves here before Store.
    if (ExecDialog(*this) != QDialog::Accepted)
        return false;
    // Both values are changed in place, in memory. The true that follows means OK was pressed, not
    // that a setting differs.
    Store(mainForm->SavaModa, mainForm->NSN);
    return true;
}
