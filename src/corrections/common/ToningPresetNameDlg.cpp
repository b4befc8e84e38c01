/*
 * Asks for a preset name and lets the dialog close with OK only after the length, character and
 * uniqueness checks pass. Saving runs the checks, keeps the verdict in DlgCanClose and calls done,
 * which ignores OK while that flag is false. Toning and RAW uniqueness comes from rules installed
 * in a map shared by the whole process, while text styles look for a file on disk. OwnerForm
 * chooses between them, so it must be set before a name is proposed or checked.
 */
#include "corrections/common/ToningPresetNameDlg.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

#include "platform/dialogs/Dialogs.h"
#include "shell/lang/QovLocalization.h"
#include "shell/userdata/UserDataPath.h"

const QString kMsgPresetNameUnsafe = QStringLiteral(
    "Имя пресета не может содержать символы \"/\" и \"\\\", две точки подряд и управляющие символы. "
    "Введите другое имя.");

namespace {

// A function-local static is built on first use, so a rule can be installed even during another
// source file's static initialisation.
std::map<TDlgOwnerForm, TPresetNameTaken>& Rules()
{
    static std::map<TDlgOwnerForm, TPresetNameTaken> rules;
    return rules;
}

TToningPresetNameDlg::TShowHook& ShowHook()
{
    static TToningPresetNameDlg::TShowHook hook;
    return hook;
}

// No entry, or an entry holding an empty function, means the name is free; installing an empty
// function therefore switches an owner's rule off.
bool Taken(TDlgOwnerForm owner, const QString& name)
{
    const auto it = Rules().find(owner);
    return it != Rules().end() && it->second && it->second(name);
}

}  // namespace

void SetPresetNameTakenRule(TDlgOwnerForm owner, TPresetNameTaken taken) { Rules()[owner] = std::move(taken); }

// An empty name passes here, as the length check refuses it. "a.b" passes and "a..b" does not. The
// Other_Control test adds 0x80 to 0x9F to the codes compared by number.
bool IsSafePresetName(const QString& name)
{
    if (name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 || ch.unicode() == 0x7F ||
            ch.category() == QChar::Other_Control)
            return false;
    return true;
}

TToningPresetNameDlg::TToningPresetNameDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ToningPresetNameDlg"));
    setWindowTitle(QStringLiteral("Записать"));
    // CustomizeWindowHint drops the default title bar controls, and only the title itself is asked
    // back.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    GroupBoxPresetName = new QGroupBox(QStringLiteral("Введите название пресета:"), this);
    GroupBoxPresetName->setMinimumWidth(410);
    EditPresetName = new QLineEdit(GroupBoxPresetName);
    EditPresetName->setObjectName(QStringLiteral("EditPresetName"));
    auto* groupLayout = new QVBoxLayout(GroupBoxPresetName);
    groupLayout->addWidget(EditPresetName);

    BitBtnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    BitBtnSave->setObjectName(QStringLiteral("BitBtnSave"));
    BitBtnSave->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnSave);
    buttons->addWidget(BitBtnCancel);
    auto* layout = new QVBoxLayout(this);
    // Nothing here grows: the dialog keeps the size its contents ask for,
    // in any font, and offers no resize border (whose grips at its bottom
    // read as a cut row of buttons).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(GroupBoxPresetName);
    layout->addLayout(buttons);

    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
}

bool TToningPresetNameDlg::IsNormalLengthPresetName(const QString& ValNamePreset, bool ShowWarning)
{
    // The size counts UTF-16 units, so a character outside the basic plane uses up two of the 100.
    const bool ok = !ValNamePreset.isEmpty() && ValNamePreset.size() <= 100;
    if (!ok && ShowWarning)
        MessageBox(this, MSG_TONING_NAME_PRESET_LENGTH, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
    return ok;
}

bool TToningPresetNameDlg::IsUniquePresetNameToning(const QString& ValNamePreset)
{
    return !Taken(TDlgOwnerForm::dlgofToning, ValNamePreset);
}

bool TToningPresetNameDlg::IsUniquePresetNameRAW(const QString& ValNamePreset)
{
    // The two built-in names are refused in any letter case, even with no rule installed; other
    // names go to the rule as typed.
    const QString lower = ValNamePreset.toLower();
    if (lower == CAPTION_DEFAULT_PRESET_NAME.toLower() || lower == CAPTION_USERS_PRESET_NAME.toLower())
        return false;
    return !Taken(TDlgOwnerForm::dlgofRAW, ValNamePreset);
}

bool TToningPresetNameDlg::IsUniquePresetNameTxtStyle(const QString& ValNamePreset)
{
    // The name is about to become part of a path, so separators and ".." must be refused before
    // the path is built.
    if (!IsSafePresetName(ValNamePreset))
        return false;
    const QString path = GetUserDataPath(QStringLiteral("\\TextStyles\\") + ValNamePreset + QStringLiteral(".xml"));
    // An empty path counts as not unique. exists() follows links and is false when a link's target
    // is gone, so without isSymLink such a name would look free.
    return !path.isEmpty() && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

bool TToningPresetNameDlg::IsUniquePresetName(const QString& ValNamePreset, bool ShowWarning)
{
    bool unique = true;
    QString message = MSG_TONING_NAME_PRESET_EXISTS;
    switch (OwnerForm) {
    case TDlgOwnerForm::dlgofToning:
        unique = IsUniquePresetNameToning(ValNamePreset);
        break;
    case TDlgOwnerForm::dlgofRAW:
        unique = IsUniquePresetNameRAW(ValNamePreset);
        break;
    case TDlgOwnerForm::dlgofTxtStyleDebug:
        unique = IsUniquePresetNameTxtStyle(ValNamePreset);
        message = QStringLiteral("Текстовый стиль с таким именем уже существует. Введите другое имя.");
        break;
    }
    if (!unique && ShowWarning)
        MessageBox(this, message, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
    return unique;
}

bool TToningPresetNameDlg::IsValidPresetName(const QString& ValNamePreset, bool ShowWarning)
{
    // The caret is remembered because a warning box takes the focus from the edit; afterwards the
    // user continues at the same place with nothing selected.
    const int caret = EditPresetName->cursorPosition();
    bool ok = IsNormalLengthPresetName(ValNamePreset, ShowWarning);
    if (ok && !IsSafePresetName(ValNamePreset)) {
        ok = false;
        if (ShowWarning)
            MessageBox(this, kMsgPresetNameUnsafe, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
    }
    // The short circuit skips the uniqueness rule for a name that already failed, so one call
    // shows at most one warning.
    ok = ok && IsUniquePresetName(ValNamePreset, ShowWarning);
    EditPresetName->setFocus();
    EditPresetName->deselect();
    EditPresetName->setCursorPosition(caret);
    return ok;
}

QString TToningPresetNameDlg::ProposeName(const QString& base) const
{
    // IsUniquePresetName is not const because it can open a message box; with ShowWarning false it
    // shows nothing and changes nothing in the dialog.
    auto* self = const_cast<TToningPresetNameDlg*>(this);
    auto unique = [self](const QString& name) { return self->IsUniquePresetName(name, false); };
    if (unique(base))
        return base;
    // With "Sepia" and "Sepia_2" taken the result is "Sepia_3". The bound ends the search when the
    // rule refuses every candidate; the name returned then is not known to be free, and saving
    // checks it again.
    for (int n = 2;; ++n) {
        const QString name = base + QLatin1Char('_') + QString::number(n);
        if (unique(name) || n > 1000000)
            return name;
    }
}

void TToningPresetNameDlg::SetShowHook(TShowHook hook) { ShowHook() = std::move(hook); }

int TToningPresetNameDlg::Execute()
{
    if (ShowHook())
        return ShowHook()(this);
    return exec();
}

void TToningPresetNameDlg::BitBtnSaveClick()
{
    // The verdict must be stored before done is called, because done reads it to decide whether OK
    // may close the dialog.
    DlgCanClose = IsValidPresetName(EditPresetName->text(), true);
    done(mrOk);
}

void TToningPresetNameDlg::BitBtnCancelClick()
{
    // Clears a refusal left by an earlier Save, so the flag does not stay false after cancelling.
    DlgCanClose = true;
    done(mrCancel);
}

void TToningPresetNameDlg::done(int result)
{
    if (result == mrOk && !DlgCanClose)
        return;  // a rejected name keeps the dialog open with its warning shown
    QDialog::done(result);
}
