/*
 * Gives the gradient its starting colours and style; the second colour is looked up in the palette
 * once, when the dialog is constructed.
 */
#include "text/render/TFormGD.h"

#include "text/render/TextRenderer.h"

TFormGD::TFormGD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormGD"));
    setWindowTitle(QStringLiteral("FormGD"));
    GDE.SetColor1(WinColorToColor32(0x00FF0000u));  // clBlue
    GDE.SetColor2(WinColorToColor32(0xFF00000Fu));  // clBtnFace
    GDE.SetStyle(gsArrowD);
}

void TFormGD::CopyPattern(TBitmap32& dest, int width, int height)
{
    GDE.Draw(dest, QRect(0, 0, width, height));
}
