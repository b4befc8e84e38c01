#pragma once

// The watermark window's picture work without widgets: the clip folders
// (user copies and the program's defaults), the tiled picture grid, the
// geometry of pictures placed on the photo, the full-size applies and the
// steps of macro operations 48 (pictures on the photo) and 49 (the tiled
// picture).

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/gr32/TBitmap32.h"

// ---- Clip lists ------------------------------------------------------------------------------

// The user's clip folder "WatermarkClips/" (created) and the program's
// "WatermarkDefaultClips/" (the program folder alone when the sub-folder is
// missing); both end with a separator.
QString UserClipFolder();
QString DefaultClipFolder();
// The default logo's full path in the default folder.
QString DefaultLogoPath(const QString& defaultFolder);

// The program reads the file as a picture (by its extension).
bool IsWatermarkImageExt(const QString& fileName);

// The pictures of a list, in order: the user's folder, then the default
// folder (each sorted by name); cell 0, the add cell, is not included.
QStringList ClipListFiles(const QString& userFolder, const QString& defaultFolder);

// True when the default logo exists, or the user's folder holds a picture.
bool ExistsAppDataCliparts(const QString& userFolder, const QString& defaultFolder);

// The first free name for a copy of file in folder: name.ext, then
// name_0.ext, name_1.ext...
QString UniqueClipTarget(const QString& fileName, const QString& folder);
// Copies the file into the folder under that name; the copy's path, or an
// empty path when the copy failed.
QString AddClipToAppData(const QString& fileName, const QString& folder);
// The file exists and lies directly in the user's folder.
bool IsUserAddedFile(const QString& fileName, const QString& userFolder);
// Deletes a user copy; false (nothing deleted) for any other file.
bool DelClipFile(const QString& fileName, const QString& userFolder);

// ---- Tiled picture ---------------------------------------------------------------------------

struct TTiledImageParams {
    QString FileName;
    int Size = 4;      // 1..10
    int Density = 4;   // 1..10
    int Opacity = 60;  // 0..100 %
    int Angle = -28;   // -180..180
};
TTiledImageParams ClampTiledImageParams(TTiledImageParams p);

// k = 12 - size (11 at size 1, 2 at size 10).
int GetkoefClipartSize(int sizeStep);
// The gap between tiles: round(((w + h) div 2) x f), f from the density table.
int GetDensityImgOffset(int density, int tileWidth, int tileHeight);
// The tile size for a picture of srcW x srcH on a photo of W x H: the
// picture's proportions fitted into (W div k) x (H div k), rounded, at
// least 1 x 1.
QSize TiledImageTileSize(int W, int H, int sizeStep, int srcW, int srcH);

// Reads a picture with its alpha, no EXIF turn; false (out untouched) when
// it cannot be read.
bool LoadSrcImg(const QString& fileName, TBitmap32& out, QString* error = nullptr);
// The picture resampled (linear) to the tile size.
TBitmap32 MakeTile(const TBitmap32& src, QSize tile);

// The unrotated canvas of side canvasW x canvasH: transparent white, the
// tile blended at (col x stepX, row x stepY) for cols = CW div stepX + 2
// and rows = CH div stepY + 2.
TBitmap32 FillWatermakrImgLayer(const TBitmap32& tile, int canvasW, int canvasH, int gap);

// The whole tiled picture on a photo of its own size: the grid on the
// diagonal square, turned by the angle about the photo's centre and merged
// by the opacity. False (photo untouched) when the picture cannot be used.
bool ApplyTiledImageWatermark(TBitmap32& photo, const TBitmap32& picture, const TTiledImageParams& p);

// ---- Pictures on the photo -------------------------------------------------------------------

namespace DlgWatermark {
// One placed picture (the clip art panel has a record of the same name).
struct TRecClipArt {
    int ID = -1;
    QString FileName;
    double RLeft = 0, RRight = 0, RTop = 0, RBottom = 0;
    int RAngle = 0;
    int RTransparency = 100;  // always a percentage here
    int OldLocationW = 0, OldLocationH = 0, OldBitmapW = 0, OldBitmapH = 0;
    QRectF Box() const { return QRectF(QPointF(RLeft, RTop), QPointF(RRight, RBottom)); }
    void SetBox(const QRectF& r)
    {
        RLeft = r.left();
        RTop = r.top();
        RRight = r.right();
        RBottom = r.bottom();
    }
};
}  // namespace DlgWatermark

// The centred third of a W x H photo with the picture's proportions fitted in.
QRectF CentredThirdBox(int W, int H, int picW, int picH);
// The box of a thumbnail dropped at (x, y) bitmap pixels, grabbed at
// (grabX, grabY) of a thumbnail of thumbW x thumbH: a third of the photo
// shrunk to the picture's proportions at its left top, moved so the grabbed
// point lies under the drop point, pushed inside, then fitted centred.
QRectF DropBox(int W, int H, int picW, int picH, double x, double y, int grabX, int grabY, int thumbW, int thumbH);
// Inside the photo, edges in order.
bool IsValidNewLocation(const QRectF& box, int W, int H);
// A box pulled back inside (left, right and top; the height follows the
// width), as after a turn that pushed it out; the same box when valid.
QRectF CardAfterRotate(const QRectF& box, double oldWidth, int W, int H);
// The duplicate's box: half the size toward the photo's centre.
QRectF DuplicateBox(const QRectF& box, int W, int H);
// The new index of a layer moved by a stacking item (tag 1..4) among count
// layers whose topmost is the selection frame.
int ReorderIndex(int index, int count, int tag);
// Which stacking items apply: tag 1 and 3 when below count - 2, 2 and 4 when above 0.
bool ReorderEnabled(int index, int count, int tag);

// A picture's unrotated size after a frame resize: round(w / oldLocW x oldBmpW).
int ScaledBitmapSide(double boxSide, int oldLocationSide, int oldBitmapSide);
// The picture resampled to w x h (proportions kept) and turned by -angle
// degrees about its centre into its bounding size.
TBitmap32 RenderClipPicture(const TBitmap32& unrotated, int w, int h, int angle);
// The box after a turn: the old box's centre kept, the turned size b x d.
QRectF RecentredClipBox(const QRectF& oldBox, int b, int d);

// The unturned size (rounded, at least 1 x 1) of a picture of picW x picH
// whose bounds, turned by angle degrees, fill the box: the box's own size
// when unturned, otherwise each side scaled as the picture's turned bounds
// scale to the box.
QSize UnturnedClipSize(const QRectF& turnedBox, int picW, int picH, int angle);

// One picture to merge: its picture, its box as the page shows it (the
// turned picture's bounds), angle and opacity.
struct TPlacedPicture {
    TBitmap32 Picture;
    QRectF Box;  // the turned picture's bounds, photo pixels
    int Angle = 0;
    int Opacity = 100;
};
// Merges the pictures in order. Each is resampled to its unturned size
// (UnturnedClipSize), turned about its centre, put with its centre at the
// box's centre (the unturned left top on whole pixels) and blended by its
// opacity. The result depends on the values alone, so a step replayed from
// the same values gives the same pixels.
void ApplyPicturesOnPhoto(TBitmap32& photo, const std::vector<TPlacedPicture>& pictures);
// The same for records (box, angle, opacity) with their pictures, paired
// by index; records without a usable picture are left out.
void ApplyClipRecords(TBitmap32& photo, const std::vector<DlgWatermark::TRecClipArt>& records,
                      const std::vector<TBitmap32>& pictures);
// A record's box as a stored step reads it back (numbers written with 15
// significant digits), so that applying the record and replaying its step
// use the same values.
DlgWatermark::TRecClipArt StoredClipRecord(DlgWatermark::TRecClipArt r);

// ---- Macro operations 48 and 49 --------------------------------------------------------------

// "$APPDIR#" at the start of a stored file name stands for the program folder.
QString ExpandAppDir(const QString& fileName);

QString WriteWtmImgOnceStep(int width, int height, const std::vector<DlgWatermark::TRecClipArt>& records);
struct TWtmImgOnceReplay {
    bool Nothing = false;  // W0, H0, W or H of 0
    std::vector<DlgWatermark::TRecClipArt> Records;  // existing files only, boxes scaled
};
// False with a reason when the record count is beyond the pieces present.
bool ReadWtmImgOnceStep(const QStringList& pieces, int W, int H, TWtmImgOnceReplay& out, QString* error);

QString WriteWtmImgSqStep(const TTiledImageParams& p);
// Nothing to do (false) when the file does not exist.
bool ReadWtmImgSqStep(const QStringList& pieces, TTiledImageParams& out);
