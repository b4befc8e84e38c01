#pragma once

// The small dialog that asks the name of a new preset: toning presets, camera
// RAW presets and text styles. The owner kind chooses the uniqueness rule.

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QGroupBox;
class QPushButton;

enum class TDlgOwnerForm { dlgofToning, dlgofRAW, dlgofTxtStyleDebug };

// Whether a name is already taken among an owner's presets (toning, RAW);
// each owner installs its own while its library is open.
using TPresetNameTaken = std::function<bool(const QString& name)>;
void SetPresetNameTakenRule(TDlgOwnerForm owner, TPresetNameTaken taken);

// The name becomes part of a file path for text styles, and lands in files
// of the others: no folder separators, no "..", no control characters, and
// not one of the names a folder reserves ("." and "..").
bool IsSafePresetName(const QString& name);
extern const QString kMsgPresetNameUnsafe;

class TToningPresetNameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TToningPresetNameDlg(QWidget* owner = nullptr);

    TDlgOwnerForm OwnerForm = TDlgOwnerForm::dlgofToning;
    bool DlgCanClose = true;

    QGroupBox* GroupBoxPresetName = nullptr;
    QLineEdit* EditPresetName = nullptr;
    QPushButton* BitBtnSave = nullptr;
    QPushButton* BitBtnCancel = nullptr;

    // Length first, then (only when that passed) the path safety and the
    // owner's uniqueness rule; with showWarning a failed check says why.
    bool IsValidPresetName(const QString& ValNamePreset, bool ShowWarning);
    bool IsNormalLengthPresetName(const QString& ValNamePreset, bool ShowWarning);
    bool IsUniquePresetName(const QString& ValNamePreset, bool ShowWarning);
    static bool IsUniquePresetNameToning(const QString& ValNamePreset);
    static bool IsUniquePresetNameRAW(const QString& ValNamePreset);
    static bool IsUniquePresetNameTxtStyle(const QString& ValNamePreset);

    // The proposal "<base>", "<base>_2"... that the owner's rule accepts.
    QString ProposeName(const QString& base) const;

    // A hook that answers the dialog instead of showing it (tests): it gets
    // the dialog with the proposal in the edit and returns the result.
    using TShowHook = std::function<int(TToningPresetNameDlg*)>;
    static void SetShowHook(TShowHook hook);
    // Shows the dialog modally (or through the hook).
    int Execute();

    void BitBtnSaveClick();
    void BitBtnCancelClick();

protected:
    void done(int result) override;
};
