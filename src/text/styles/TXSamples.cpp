/*
 * Constructing the form runs the fill, into the same per-user folder where the style loader looks
 * for textures.
 */
#include "text/styles/TXSamples.h"

#include "shell/Globals.h"
#include "text/styles/StyleLoader.h"
#include "text/styles/TextStyle.h"

TTXSamples::TTXSamples(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TXSamples"));
    setWindowTitle(QStringLiteral("Каталог стилей"));
    FillFromDirectory();
}

int TTXSamples::FillFromDirectory()
{
    // ProgramDir has to end in a separator, as none is added here.
    return FillUserTextStyles(ProgramDir + QStringLiteral("TextStyles"), UserTextStylesDir());
}
