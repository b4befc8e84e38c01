#pragma once

// The watermark window's pure work, without widgets: which kind a button
// builds, the reduced working copy, the tiled text (the line that fills the
// diagonal square, its row gap, its layer and rotation) and the full-size
// apply that the window and the macro player share.

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/gr32/TBitmap32.h"

class TTextLayer;
struct TLayerRect;

// The kinds of watermark, in the window's order.
enum TWaterMarkStyle { wtmNone, wtmOneText, wtmOneImage, wtmSquareText, wtmSquareImage };
// What a kind button does with the work already there.
enum TWaterMarkCleaner { wtmcCreate, wtmcClean, wtmcSkip };

// Create when nothing was built or the window is applying; skip to the same
// kind's work; otherwise drop the other kind's work first.
TWaterMarkCleaner NextStepPreparing(TWaterMarkStyle built, TWaterMarkStyle chosen, bool finalStep);

// The box the working copy is reduced into: the screen capped at 1024 each way.
QSize WatermarkPreviewBox(QSize screen);
// A picture counts as normal (kept at full size) when it fits the box in
// at least one direction, or while a macro replays.
bool IsNormalWatermarkSize(int width, int height, QSize box, bool replaying);

// The working copy of the photo and how much larger the photo is.
struct TWorkingCopy {
    TBitmap32 Bitmap;
    double RealSizeKoefX = 1.0, RealSizeKoefY = 1.0;
    bool Reduced() const { return RealSizeKoefX != 1.0 || RealSizeKoefY != 1.0; }
};
// A copy of the photo, reduced into the box (proportions kept) only when it
// is larger than the box both ways; a full-size copy when fullSize is set
// (applying, replaying).
TWorkingCopy MakeWorkingCopy(const TBitmap32& photo, QSize box, bool fullSize);

// ---- Tiled text ------------------------------------------------------------------------------

// The page's values, as the controls hold them.
struct TTiledTextParams {
    QString Text;
    QString FontName = QStringLiteral("Arial");
    int FontSize = 40;           // the size box, at least 15
    bool Bold = false, Italic = false;
    uint32_t Color = 0xFFFFFF;   // a Windows colour value (0x00BBGGRR)
    int Density = 4;             // slider 1..10
    int Opacity = 60;            // 0..100 %
    int Angle = -28;             // -180..180 degrees
};

// The values clamped into the controls' ranges (size at least 15 and at
// most the renderer's largest, density 1..10, opacity 0..100, angle
// -180..180); an empty font name becomes "Arial".
TTiledTextParams ClampTiledTextParams(TTiledTextParams p);

// The text has a character other than spaces.
bool IsNotNilTxt(const QString& text);
// The density step of a slider position: 10 - position.
int DensityStep(int sliderPosition);
// The gap in pixels between rows for a density step and font height.
int GetDensityOffset(int densityStep, double fontHeight);
// The master alpha of an opacity in percent: round(p x 2.55).
uint8_t OpacityToMasterAlpha(int percent);

// The multi-line text that fills the square of side hip.
struct TWaterMarkTxt {
    QString Text;       // the first line, then the rows that give the layer its height
    int LineCount = 0;  // lines in Text
    bool Blank = false; // the font draws nothing wide: show no watermark
};
// lineWidth measures one line at the layer's font. The unit is the text
// (a space when empty) followed by densityStep spaces; characters of the
// unit, cycling, are appended until the line is at least hip wide (found
// by doubling and halving, so a long line costs few measurements); then
// round(hip / (rowGap + fontHeight)) further lines follow. The further
// lines only give the layer its height (the renderer repeats the first
// line), so each holds the line's characters once: the same glyph box
// height at a fraction of the length. A unit that adds no width marks the
// text blank; a line stops at the renderer's longest line. A text more than
// twice as wide as hip keeps only its middle part that is hip wide: the
// centred line shows no more of it.
TWaterMarkTxt GetWaterMarkTxt(const QString& text, int densityStep, double hip, double fontHeight, int rowGap,
                              const std::function<double(const QString&)>& lineWidth);

// The diagonal of a picture.
double Diagonal(int width, int height);

// Sets the layer up for the page at the given font height over a picture
// of width x height: the tiled text centred on the picture in a square of
// side hip, rendered, master alpha from the opacity. False when the text
// is blank (the layer is then left unrendered).
bool BuildTiledTextLayer(TTextLayer& layer, const TTiledTextParams& p, double fontHeight, int width, int height);

// A tiled layer's bitmap turned by -layerAngle degrees (the turn of the
// view's bitmap layers) into its bounding size; the same bitmap when the
// angle is 0.
TBitmap32 RotateTiledBitmap(const TBitmap32& unrotated, int layerAngle);
// The box after a turn: the old box's rounded corner moved so the turned
// size keeps its centre (whole pixels, the difference halved toward zero).
TLayerRect RecentredTiledBox(const TLayerRect& oldBox, int turnedWidth, int turnedHeight);

// The full-size apply: the tiled text at fontHeight rendered over the
// photo's diagonal square, turned and merged by its opacity. The same
// pixels as the layer turned by RotateTiledBitmap, placed by
// RecentredTiledBox and flattened, computed only where the photo is. False
// (photo untouched) when the text is blank.
bool ApplyTiledTextWatermark(TBitmap32& photo, const TTiledTextParams& p, double fontHeight);

// ---- Macro operation 47 ----------------------------------------------------------------------

struct TWtmTxtSqStep {
    QString Text, FontName, FontSize;
    bool Bold = false, Italic = false;
    uint32_t Color = 0xFFFFFF;  // Windows colour value
    int Density = 4, Opacity = 60, Angle = -28;
    int PictureWidth = 0;
    double FinTxtSize = 0;
};
// The eleven pieces, each followed by the terminator.
QString WriteWtmTxtSqStep(const TWtmTxtSqStep& s);

// What a replay on a picture of width currentWidth builds.
struct TWtmTxtSqReplay {
    TTiledTextParams Params;  // FontSize already scaled by the widths
    double FinTxtSize = 0;    // the font height the full-size build uses
    bool Blank = false;       // nothing to do
};
// Pieces that are not numbers take defaults; a stored width of 0 or below
// replays without scaling; the size scales by W / W0 (15 when below 16).
TWtmTxtSqReplay ReadWtmTxtSqStep(const QStringList& pieces, int currentWidth);
