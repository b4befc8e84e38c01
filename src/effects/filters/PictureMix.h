#pragma once

// Routines several tools call directly: the picture mix that prints the photo
// into a paper or background picture (old scroll, the effects window's
// montage page), the resize by a resampler's name, and the tunnel with its
// raised-bevel rings (menu art effects).

#include <QString>

#include "effects/filters/EffectSupport.h"

class TMainForm;

// The main window's settings these routines read, in one place.
struct TEffectEngineSettings {
    int MixPole = 3;         // inset of the printed photo, percent of its width
    bool MixBlur = true;     // "Размытие краёв фотографии": soft photo edges through Area/Center.jpg
    bool MixLa = true;       // "Светлые поля": field (192, 192, 192), else (128, 128, 128)
    int SvitKind = 0;        // old-scroll paper 0..4 (Data/Canvas/<kind + 1>.jpg)
    int SvitApp = 0;         // 0 colour print, any other monochrome (by red)
    bool SvitRot = false;    // "Повернуть свиток": the paper turned by 90 degrees
    QString CanvasFileName;  // full path of the chosen paper picture
    int ArtDet = 0;          // watercolour iterations
};
// The main window's one set, made on first use; null gives a set of its own.
TEffectEngineSettings& EffectEngineSettings(TMainForm* form);
// The per-user paper picture of an old-scroll kind: <user data>/Data/Canvas/<kind + 1>.jpg.
QString CanvasPathForKind(int kind);

// Prints the photo in Bitmap into the paper s.CanvasFileName (turned 90
// degrees counter-clockwise when s.SvitRot), resampled to the photo's size:
// the photo, shrunk into the inset round(W * MixPole / 100) on each side and
// soft-edged through the centre mask when MixBlur, on a grey field, offsets
// every paper channel by round((that - 180) * Amount / 100) (colour print,
// SvitApp 0) or every channel by the red's offset (monochrome), clamped.
// Mode and Pack are not used. The result is opaque; progress follows rows.
// A paper that does not exist gives "Пожалуйста, выберите изображение для
// монтажа."; a damaged paper or centre mask "Невозможно открыть файл." and
// its name. On failure Bitmap is unchanged.
TEffectResult BlendMix(TBitmap32& Bitmap, int Mode, int Amount, int Pack, const TEffectEngineSettings& s,
                       const TEffectContext& ctx = {});

// The montage page's overlay settings and picture.
struct TPictureMixParams {
    int MixMethod = 0;     // 0 print, 1 colour print, 2 opaque, 3 screen, 4 darker, 5 lighter
    int MixOp = 100;       // print strength, percent (30..200)
    bool MixBlur = true;
    int MixPole = 3;
    bool MixLa = true;
    bool MixReady = true;  // a ready picture (PictureFile, or Data/Mix/7.jpg when empty) or the user's file
    QString PictureFile;
};
// The effects window's mix: the picture (resampled to the photo's size)
// becomes the background; methods 2..5 lay the inset photo over it by
// normal, screen, darker or lighter blend (through the centre mask when
// MixBlur), methods 0 and 1 print the photo into it as BlendMix does at
// MixOp percent (1 colour, 0 monochrome). The centre mask comes from the
// program folder. Failures as BlendMix's; progress follows rows.
TEffectResult ApplyPictureMix(TBitmap32& Imaga, const TPictureMixParams& p, const TEffectContext& ctx = {});
// <programDir>/Data/Mix/<n>.jpg and <programDir>/Area/Center.jpg.
QString MixPicturePath(const QString& programDir, int number);
QString CenterMaskPath(const QString& programDir);

// Resizes to NW x NH; NW = -1 follows NH and the aspect, then NH = -1 follows
// NW. Filter: "Nearest", "Biline" (draft), "Spline" (cubic kernel), "Bicube"
// (spline kernel); other names draw with the nearest pixel, a bitmap's
// default. The same size (as given) does nothing; sizes that come out
// below 1 leave the bitmap as it is.
void Resize32(TBitmap32& Bitmap, int NW, int NH, const QString& Filter);

// N = round(W / 100 * s) raised rings from the edge inwards, ring X1 with
// contrast round((N - r * X1) * (2400 / W) * (mt / 50)): the outermost ring
// is the strongest; a negative contrast sinks.
void Butos(TBitmap32& Bitmap, int r, int mt, double s);

// The tunnel: num copies of the picture shrinking inwards, inset by
// round(W * step * i) and round(H * step * i). blur 0 and 3 sink the copy's
// edge first, blur 1 raises it (Butos), blur 3 and above use the step 0.02,
// recolour the innermost copy and ring the whole picture after every copy;
// the others use 0.03 (blur 2 included).
void Tonnel(TBitmap32& Bitmap, int num, int blur);
