#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/fs/ReachableName.h"
#include "platform/imagesuite/ImageIO.h"

// The photo browser's plain work: the camera data rows, the description in
// the EXIF block, the favourites and the thumbnail geometry. No widgets.

// The ten rows of the photo data grid.
constexpr int kPhotoDataRows = 10;

// What the browser shows of a file's EXIF block.
struct TPhotoExif {
    bool HasExif = false;
    TExifCameraData Camera;   // ImageDescription decoded (UTF-8, else Windows-1251)
    int ExposureProgram = 0;  // 0 when absent
};

// Reads the EXIF block of a picture file (a regular file only). False when
// the file cannot be read; true with HasExif false when it has no EXIF data.
bool ReadPhotoExif(const QString& path, TPhotoExif& out, QString* error = nullptr);

// An EXIF date as the user reads dates: "2025:06:01 12:00:00" shows as
// "01.06.2025 12:00:00"; text that is no such date is shown as it is.
QString ExifDateText(const QString& exifDate);

// "Ручной"... "Пейзаж" for the exposure programs 1 to 8, empty otherwise.
QString ExposureProgramName(int program);

// The values of the ten rows. `previous` is what the cells held (a cell the
// data leave unchanged keeps it: exposure time 0, an unknown program). Without
// EXIF rows 2 to 9 show "...". An empty size leaves row 1 empty.
QStringList PhotoDataValues(const QString& fileName, QSize size, const TPhotoExif& exif,
                            const QStringList& previous);
// The rows with nothing chosen: rows 2 to 9 "...", the others kept.
QStringList EmptyPhotoDataValues(const QStringList& previous);

// Writes `text` as the EXIF image description (UTF-8; empty removes it) into
// a JPEG file. The file is rewritten through a temporary copy in its folder
// that replaces it only when complete; on failure it is left byte-identical
// and *error says why.
bool WritePhotoDescription(const QString& path, const QString& text, QString* error = nullptr);

// The entries that are existing folders, in order (repeats kept).
QStringList ExistingFolders(const QStringList& folders);

// A picture of a listed folder: its full name as the file system holds it,
// and a name the program opens it by (the same text where the bytes read as
// text, see ReachableFileName).
struct TBrowserEntry {
    QByteArray Native;
    QString Path;
    // False for a photo the user has no right to read: listed all the same,
    // so the browser can say why it shows nothing of it.
    bool Readable = true;
};

// The picture files of a folder that the program reads (regular, not
// hidden; no subfolders), in the program's natural order of their names,
// those the user may not read among them (Readable false). Read by the bytes
// of the names: a name that is no valid text is listed as well, shown with
// replacement characters. `stopped` (when given) is asked now and then; true
// ends the reading with what was found. A folder that cannot be read gives
// no entries and its error number in `error` (when given; 0 otherwise).
// Runs on any thread.
std::vector<TBrowserEntry> ListBrowserFolder(const QString& folder, const std::function<bool()>& stopped = {},
                                             int* error = nullptr);
// The photos of the folder the program can read.
QStringList BrowserImageFiles(const QString& folder);


// Thumbnail cell size of the size choice 0..3 (out of range: 0).
QSize BrowserThumbSize(int sizer);
// The photo's place inside a thumbnail of the "Современный" look: 16/94 to
// 77/94 of the cell's width, 49/188 to 140/188 of its height.
QRect ModernInnerRect(const QRect& cell);
// The frame of a selected thumbnail: red, green and blue changed by -50,
// +20, -50 (clamped), alpha kept.
QImage SelectedThumbFrame(const QImage& frame);
