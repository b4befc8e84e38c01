/*
 * Asks for the name of a new macro and lets the window close as accepted only after the name
 * passes its check. Execute() runs the dialog modally or hands it to a hook. While the user edits,
 * the event filter drops single unwanted keys and MacrosNameEditChange() cleans whatever else gets
 * in. The "Записать" button runs the name check, and DlgCanClose carries the outcome to
 * closeEvent(), so each new showing has to set that flag again.
 */
#include "automation/panel/TMacrosStartRecordDlg.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "automation/MacrosManager.h"
#include "automation/panel/MacroPanelRules.h"
#include "platform/dialogs/Dialogs.h"
#include "shell/lang/QovLocalization.h"

TMacrosStartRecordDlg::TMacrosStartRecordDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MacrosStartRecordDlg"));
    setWindowTitle(QStringLiteral("Записать"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    // Nothing here grows: the dialog keeps the size its contents ask for,
    // in any font, and offers no resize border (whose grips at its bottom
    // read as a cut row of buttons).
    column->setSizeConstraint(QLayout::SetFixedSize);
    GroupBox = new QGroupBox(QStringLiteral("Введите название сценария:"), this);
    auto* box = new QVBoxLayout(GroupBox);
    MacrosNameEdit = new QLineEdit(GroupBox);
    MacrosNameEdit->setObjectName(QStringLiteral("MacrosNameEdit"));
    MacrosNameEdit->setMinimumWidth(280);
    // The dialog sees the edit's keys before the edit does, so eventFilter() can swallow one and
    // the text never changes.
    MacrosNameEdit->installEventFilter(this);
    box->addWidget(MacrosNameEdit);
    column->addWidget(GroupBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SaveBitBtn = new QPushButton(QStringLiteral("Записать"), this);
    SaveBitBtn->setObjectName(QStringLiteral("SaveBitBtn"));
    SaveBitBtn->setDefault(true);
    ExitBitBtn = new QPushButton(QStringLiteral("Отмена"), this);
    ExitBitBtn->setObjectName(QStringLiteral("ExitBitBtn"));
    buttons->addWidget(SaveBitBtn);
    buttons->addWidget(ExitBitBtn);
    column->addLayout(buttons);

    connect(SaveBitBtn, &QPushButton::clicked, this, &TMacrosStartRecordDlg::SaveBitBtn0Click);
    connect(ExitBitBtn, &QPushButton::clicked, this, &TMacrosStartRecordDlg::ExitBitBtn0Click);
    connect(MacrosNameEdit, &QLineEdit::textChanged, this, &TMacrosStartRecordDlg::MacrosNameEditChange);
}

// Returns a reference to one static function object shared by all instances. It starts empty,
// which tests as false in Execute(), and a caller installs a hook by assigning to the returned
// reference.
std::function<int(TMacrosStartRecordDlg&)>& TMacrosStartRecordDlg::ShowHook()
{
    static std::function<int(TMacrosStartRecordDlg&)> hook;
    return hook;
}

int TMacrosStartRecordDlg::Execute()
{
    if (ShowHook()) {
        // The hook path shows no window, so showEvent() does not run and the flag is set here
        // instead.
        DlgCanClose = true;
        return ShowHook()(*this);
    }
    return exec();
}

void TMacrosStartRecordDlg::showEvent(QShowEvent* event)
{
    // A name refused in an earlier showing leaves the flag false. Without this reset the reopened
    // window would ignore its close button.
    DlgCanClose = true;
    QDialog::showEvent(event);
    MacrosNameEdit->setFocus();
    // With the old text selected, the first typed character replaces it.
    MacrosNameEdit->selectAll();
}

bool TMacrosStartRecordDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Typing a character no macro name may hold does nothing.
    if (watched == MacrosNameEdit && event->type() == QEvent::KeyPress) {
        // Keys such as the arrows give an empty text and pass through. Input of several characters
        // passes too and is cleaned in MacrosNameEditChange().
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && IsMacrosNameFilteredChar(text.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TMacrosStartRecordDlg::closeEvent(QCloseEvent* event)
{
    // The flag is false after SaveBitBtn0Click() has refused a name; the close is then ignored and
    // the window stays.
    if (!DlgCanClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TMacrosStartRecordDlg::MacrosNameEditChange()
{
    // A pasted name loses the characters the keyboard could not type.
    const QString text = MacrosNameEdit->text();
    const QString filtered = FilterMacrosNameChars(text);
    // This test also ends the recursion: the setText() below emits textChanged and enters this
    // slot again, now with text that has nothing left to remove.
    if (filtered == text)
        return;
    // Counts the characters dropped to the left of the caret, so that it stays beside the same
    // neighbour. With the caret at 5 and two of those five characters dropped, removedBefore is 2
    // and the caret goes to 3. It must be worked out before setText(), which moves the caret to
    // the end.
    const int removedBefore = MacrosNameEdit->cursorPosition() -
                              FilterMacrosNameChars(text.left(MacrosNameEdit->cursorPosition())).size();
    const int cursor = MacrosNameEdit->cursorPosition() - removedBefore;
    MacrosNameEdit->setText(filtered);
    MacrosNameEdit->setCursorPosition(cursor);
}

void TMacrosStartRecordDlg::SaveBitBtn0Click()
{
    QString message;
    const TMacrosNameCheck check = CheckMacrosFileName(CategoryFolder, MacrosNameEdit->text(), QString(), &message);
    // Set before either way out, so that closeEvent() agrees with the result of the check. On a
    // refusal the message filled in by the check is shown and the typed name stays for correction.
    DlgCanClose = check == TMacrosNameCheck::Ok;
    if (!DlgCanClose) {
        MessageBox(this, message, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return;
    }
    accept();
}

void TMacrosStartRecordDlg::ExitBitBtn0Click()
{
    // Cancelling needs no valid name, so the flag is raised first in case an earlier refusal left
    // it false.
    DlgCanClose = true;
    if (MacrosManager)
        MacrosManager->Recording = false;
    reject();
}
