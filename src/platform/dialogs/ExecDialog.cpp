#include "platform/dialogs/ExecDialog.h"

#include <QDialog>

namespace {

TModalShowHook& Hook()
{
    static TModalShowHook hook;
    return hook;
}

}  // namespace

void SetModalShowHook(TModalShowHook hook) { Hook() = std::move(hook); }

bool HasModalShowHook() { return bool(Hook()); }

int ExecDialog(QDialog& dialog)
{
    if (!Hook())
        return dialog.exec();
    // The hook may install another for a window it opens in turn.
    const TModalShowHook hook = Hook();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    hook(dialog);
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}
