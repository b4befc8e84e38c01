#pragma once

// Painting a sticker backing's bitmap: a texture tiled so that a fixed
// number of tile rows falls on each text line, or a three-part picture whose
// left and right caps keep their shape while the part between them is
// stretched; every part is scaled to the backing's height. Pure functions
// over bitmaps: the destination is already sized to the backing.

#include <QString>

#include "platform/gr32/TBitmap32.h"

// The slice kinds of one painting pass.
enum TReapeaterRow { rrrrNone, rrrrTextures, rrrrleftPic, rrrrRightPic, rrrrcentrePic };

// What the painting reads of the sticker definition and the text.
struct TStickerPaintParams {
    int TexturePercent = 2;  // tile rows per text line, 1..10 as the definition reads it
    int PicturePXLeft = 0;   // cap widths in source pixels, 0..5000
    int PicturePXRight = 0;
    int TextLines = 1;  // lines of the text; 0 counts as 1
};

// Kept between the three passes of a picture: the first destination column
// after the left cap and the first one of the right cap.
struct TStickerPaintState {
    int StartXc = 0;
    int FinXc = 0;
};

// Tile rows per band: the texture percent for textures, 1 for the rest.
int getTexturesVerticalRepeat(TReapeaterRow row, int texturePercent);

// The destination columns [StX, FinX) of a slice newW wide in a bitmap
// bitmapWidth wide: textures 0..width, the left cap 0..newW, the right cap
// width - newW..width. Other kinds leave StX and FinX as they are.
void SetStartFinishX(int bitmapWidth, int& StX, int& FinX, TReapeaterRow row, int newW, int newH);

// The height of a texture tile on a backing H high: H / (percent x lines)
// raised to the next whole number, at least 1.
int TextureTileHeight(int H, int texturePercent, int textLines);

// The column range of the source picture (Wp wide) a picture slice takes,
// both ends included; first == last means the whole picture.
void PictureSliceColumns(TReapeaterRow row, int Wp, int pxLeft, int pxRight, int& first, int& last);

// Writes the prepared slice (newW x newH, already at its final size) into
// dest's columns [StartPX, FinishPX): textures and the centre repeat across
// and down in bands of newH rows, the caps are written once. Each written
// pixel replaces the destination pixel, alpha included.
void UniversalTexture(TBitmap32& dest, const TBitmap32& slice, TReapeaterRow row, int newW, int newH, int StartPX,
                      int FinishPX);

// Paints one slice kind of source (the loaded texture or picture) into bmp.
void RealTexture(TBitmap32& bmp, const TBitmap32& source, TReapeaterRow row, const TStickerPaintParams& params,
                 TStickerPaintState& state);

// The tiled texture from a file. False when the file is missing or cannot
// be read: dest then stays as it was.
bool ApplayTexture(const QString& textureFileName, TBitmap32& dest, const TStickerPaintParams& params);
// The same from a picture already loaded.
void PaintTexture(TBitmap32& dest, const TBitmap32& texture, const TStickerPaintParams& params);

// The three-part picture from a file: left cap, right cap, then the centre.
// False when the file is missing or cannot be read: dest stays as it was.
bool ApplayPicture(const QString& pictureFileName, TBitmap32& dest, const TStickerPaintParams& params,
                   TStickerPaintState* state = nullptr);
void PaintPicture(TBitmap32& dest, const TBitmap32& picture, const TStickerPaintParams& params,
                  TStickerPaintState* state = nullptr);

// The largest sticker texture or picture file read.
constexpr qint64 MaxStickerPictureBytes = 64LL * 1024 * 1024;

// Reads a sticker's texture or picture: a regular file of at most the cap
// that the image suite decodes. False with dst untouched otherwise.
bool LoadStickerPicture(const QString& fileName, TBitmap32& dst);
