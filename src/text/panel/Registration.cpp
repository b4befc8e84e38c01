// The text tool: the text panel of the side column, its text layer over the
// picture and the player and writer of the text caption step.
#include "shell/mainform/Subsystems.h"
#include "text/panel/TextPanel.h"

void QvRegister_text_panel(TSubsystemRegistry& r)
{
    r.AttachAfterFirstPaint(QStringLiteral("text: panel"), 810, AttachTextPanel);
}
