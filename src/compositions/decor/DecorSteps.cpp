/*
 * Builds and runs the four decoration steps that take parameters. The *Values functions pack plain
 * settings into a TOperationValues under the parameter names, and the Apply*Step functions read
 * the same names back, so a name changed in one place has to change in the other. The frame and
 * mask steps turn an index into a file, load it and only then hand the picture to the drawing
 * function. Borders and contour need no file.
 */
#include "compositions/decor/DecorSteps.h"

#include "compositions/decor/DecorFiles.h"
#include "compositions/decor/DecorOps.h"
#include "corrections/filters/FilterOps.h"
#include <algorithm>

#include "platform/gr32/TBitmap32.h"

namespace {

// Checks the index before the list is read: with 5 files, 0 to 4 pass, while 5 and -1 are refused.
// On refusal `file` keeps its old value, and the message is written only when the caller passed an
// `error`.
bool PickFile(const QStringList& files, int index, const char* what, QString* error, QString& file)
{
    if (index < 0 || index >= files.size()) {
        if (error)
            *error = QStringLiteral("%1 с номером %2 нет (их %3)").arg(QString::fromUtf8(what)).arg(index).arg(files.size());
        return false;
    }
    file = files[index];
    return true;
}

}  // namespace

TOperationValues FrameValues(int tile, int width, bool saveProportions)
{
    TOperationValues v;
    v.Set("BFrames", tile);
    v.Set("FWid", width);
    v.Set("SaveProp", saveProportions);
    return v;
}

TOperationValues MaskValues(int category, int background, int mask, int color)
{
    TOperationValues v;
    v.Set("MaskForm", category);
    v.Set("MaskBack", background);
    v.Set("SMaska", mask);
    v.Set("MaskColor", color);
    return v;
}

TOperationValues BordersValues(int up, int down, int left, int right, int contour, int color, int contourColor)
{
    TOperationValues v;
    v.Set("Bord_up", up);
    v.Set("Bord_down", down);
    v.Set("Bord_left", left);
    v.Set("Bord_right", right);
    v.Set("Cont", contour);
    v.Set("BordColor", color);
    v.Set("BContColor", contourColor);
    return v;
}

TOperationValues ContourValues(bool inner, int width, int depth)
{
    TOperationValues v;
    v.Set("RCNT", inner);
    v.Set("PDM", width);
    v.Set("Glub", depth);
    return v;
}

bool ApplyFrameStep(TBitmap32& picture, const TOperationValues& v, QString* error)
{
    QString file;
    if (!PickFile(FrameTileFiles(), v.Int("BFrames"), "Рамки", error, file))
        return false;
    TBitmap32 tile;
    if (!LoadDecorPicture(file, tile, error))
        return false;
    return SuperFraming(picture, tile, v.Int("FWid"), v.Bool("SaveProp"), error);
}

bool ApplyMaskStep(TBitmap32& picture, const TOperationValues& v, QString* error)
{
    QString file;
    if (!PickFile(MaskFiles(v.Int("MaskForm")), v.Int("SMaska"), "Маски", error, file))
        return false;
    TBitmap32 mask;
    if (!LoadDecorPicture(file, mask, error))
        return false;
    // The clamp keeps the cast to TMaskBackground within 0 to 2 whatever a macro holds: 7 becomes
    // 2, -1 becomes 0.
    return AdvMask(picture, mask, TMaskBackground(std::clamp(v.Int("MaskBack"), 0, 2)),
                   PlatformColorToColor32(v.Int("MaskColor")), error);
}

bool ApplyBordersStep(TBitmap32& picture, const TOperationValues& v, QString* error)
{
    TBorderParams p;
    p.up = v.Int("Bord_up");
    p.down = v.Int("Bord_down");
    p.left = v.Int("Bord_left");
    p.right = v.Int("Bord_right");
    p.contour = v.Int("Cont");
    p.color = PlatformColorToColor32(v.Int("BordColor"));
    p.contourColor = PlatformColorToColor32(v.Int("BContColor"));
    return DrawBorder(picture, p, error);
}

bool ApplyContourStep(TBitmap32& picture, const TOperationValues& v, int baseWidth, QString*)
{
    // An empty picture counts as success with nothing drawn.
    if (picture.Empty())
        return true;
    ButtonizeImage(picture, v.Int("PDM"), v.Int("Glub"), v.Bool("RCNT"), baseWidth > 0 ? baseWidth : picture.Width());
    return true;
}
