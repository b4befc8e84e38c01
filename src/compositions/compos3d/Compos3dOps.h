#pragma once

// The 3D composition and the 3D reflection as plain operations: the panels'
// preview and OK and the macro players call these same functions, so a
// replay makes the pixels the panel made. Each leaves the picture as it was
// and says why when a file it needs cannot be read.

#include <QString>
#include <QStringList>

#include "compositions/compos3d/ProjectiveOps.h"

// ---- 3D composition ---------------------------------------------------------------

constexpr int kPerspectivePresetCount = 8;

// The corners of preset 0..7 for a w x h source; false (corners untouched)
// for any other number.
bool PerspectivePresetCorners(int preset, double w, double h, TQuadCorners& corners);

// Which of rounded corners, shadow and glow take effect. The panel keeps
// the glow apart from the other two: the rounded corners and the shadow
// disable the glow box, the glow disables both of them.
struct TDecorationFlags {
    bool Round = false;
    bool Shadow = false;
    bool Glow = false;
};
// The boxes as the panel enables them after the three are set in the order
// rounded corners, shadow, glow (the order a macro sets them): a box that
// ends up disabled does not count.
TDecorationFlags EffectiveDecorations(bool round, bool shadow, bool glow);

enum class TComposition3DBackground { Catalogue, Solid, Gradient };

struct TComposition3DParams {
    int Preset = 0;
    TDecorationFlags Decorations;         // as they take effect
    TComposition3DBackground Background = TComposition3DBackground::Solid;
    QString BackFile;                     // Catalogue: the picture's full name
    TColor32 Color = clWhite32;           // Solid
    int GradientIndex = 0;                // Gradient: entry of the 24-entry list
    TColor32 GradientBegin = Color32(0x00, 0x80, 0xFF);  // the panel's $FF8000
    TColor32 GradientEnd = Color32(0xFA, 0xFC, 0xE9);    // and $E9FCFA
};

// The files the composition reads.
struct TComposition3DFiles {
    QString RoundMask;  // "Data/Special/Mask01.jpg"
    QString GlowMask;   // "Masks/M11.jpg"
};
TComposition3DFiles Composition3DFiles();  // in the user's folder

// Renders the composition: the glow (the picture grows by 30 % of its
// width both ways), the rounded corners, the warp onto the preset's corners
// over the background, the shadow. The picture keeps its size (grown by the
// glow). A catalogue picture that no longer exists falls back to the plain
// colour; a mask or background that cannot be read fails with the message.
bool Compose3D(TBitmap32& picture, const TComposition3DParams& params, const TComposition3DFiles& files,
               QString* error);

// The catalogue picture a composition names by its file name: found in the
// background catalogue's folders (a full name is reduced to its file name);
// empty when no catalogue folder holds it.
QString FindCatalogueBackground(const QString& name);

// ---- 3D reflection ------------------------------------------------------------------

TQuadCorners ReflectionPhotoCorners(double w, double h);
TQuadCorners ReflectionMirrorCorners(double w, double h);
// The result's height and where the reflection starts.
int ReflectionHeight(int w, int h);
int ReflectionTop(int w, int h);

struct TReflectionParams {
    int Opacity = 150;           // master alpha of the reflection, 30..190
    TColor32 Color = clWhite32;  // the background
};
QString ReflectionMaskFile();  // "Data/Special/MaskRef01.jpg" in the user's folder

// The photo turned in perspective at the top of a picture 1.6 times as tall,
// on the colour, with its fading mirror image below.
bool Reflect3D(TBitmap32& picture, const TReflectionParams& params, const QString& maskFile, QString* error);
