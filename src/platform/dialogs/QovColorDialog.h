#pragma once

#include <QColor>
#include <QList>
#include <QStringList>

class QWidget;

// The program's colour dialog. Execute() shows our own form (a 48-colour
// main palette, 16 additional colours, a hue/saturation field with a
// brightness strip, a screen picker and entry fields that clamp what is
// typed) or, with StandardDlg set, the system's colour dialog.
//
//   TQovColorDialog dlg;
//   dlg.Color = current;
//   if (dlg.Execute(this)) current = dlg.Color;
//
// Color changes only on OK; the additional palette (CustomColors) is copied
// back on OK and on Cancel, so colours the user added are kept for the next
// use of the same instance. Tests work the form through the modal show hook
// (ExecDialog.h); with only a dialog handler installed, the request is
// answered as a colour dialog of the dialog layer.
class TQovColorDialog {
public:
    QColor Color = Qt::black;
    // The additional palette (up to 16 colours); empty at first.
    QList<QColor> CustomColors;
    // The main palette's 48 colours as "#RRGGBB" (or "RRGGBB") texts; empty
    // for the built-in palette.
    QStringList FMainColors;
    // Show the system's colour dialog instead of our form.
    bool FStandardDlg = false;
    // Show the "&Help" button.
    bool ShowHelp = false;

    // True when the user pressed OK.
    bool Execute(QWidget* parent = nullptr);
};
