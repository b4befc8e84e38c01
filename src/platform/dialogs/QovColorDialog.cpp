#include "platform/dialogs/QovColorDialog.h"

#include <QPushButton>

#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/FormQovColorDialog.h"
#include "shell/lang/QovLocalization.h"

namespace {

// The additional colours of the last use of any colour dialog: every colour
// box makes its own dialog, and the user's colours stay for the whole run.
QList<QColor>& RunCustomColors()
{
    static QList<QColor> colors;
    return colors;
}

QColor ParseColorText(const QString& text)
{
    const QString t = text.trimmed();
    return QColor(t.startsWith(QLatin1Char('#')) ? t : QLatin1Char('#') + t);
}

}  // namespace

bool TQovColorDialog::Execute(QWidget* parent)
{
    // The system dialog, or a test's answer to a colour request.
    if (FStandardDlg || (HasDialogHandler() && !HasModalShowHook())) {
        QColor c = Color;
        if (!GetColor(parent, SkinDialogTexts.Caption, c))
            return false;
        Color = c;
        return true;
    }

    TFormQovColorDialog form(parent);
    if (CustomColors.isEmpty())
        CustomColors = RunCustomColors();
    if (!CustomColors.isEmpty())
        form.SetCustomColors(CustomColors);
    if (!FMainColors.isEmpty()) {
        QList<QColor> main;
        for (const QString& text : FMainColors)
            main.append(ParseColorText(text));
        form.SetMainColors(main);
    }
    form.setResult(QDialog::Rejected);
    form.HelpButton->setVisible(ShowHelp);
    form.SetCurrentColor(Color);

    const int result = ExecDialog(form);
    CustomColors = form.CustomColors();
    RunCustomColors() = CustomColors;
    if (result != QDialog::Accepted)
        return false;
    Color = form.CurrentColor();
    return true;
}
