#pragma once

// What the program knows about each picture format, in one table: its
// names, its extensions, how its first bytes are recognised, whether it
// opens and saves, which side of the decoder-process wall reads it, what
// metadata it holds, what "Сохранить как" offers for a file of it and its
// MIME types. The readers' extension table, the sniffer, every file
// dialog's filter, the navigator's list, the desktop entry's MimeType and
// the README's format table are made from it.
//
// Adding a format: one row here (and its reader and writer), then its tests.

#include "platform/imagesuite/ImageIO.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <span>

// The process that decodes a format's pixels or reads its metadata. Camera
// RAW, the metafiles and the metadata library run in the helper process,
// behind the wall; the rest in the editor.
enum class TReaderSide { Editor, Helper };

// Metadata a format carries and a save of it keeps.
enum TFormatMetadata : unsigned { fmNone = 0, fmExif = 1, fmIcc = 2, fmXmp = 4, fmIptc = 8 };

struct TImageFormatRow {
    TImageFileFormat Format;
    // The short name of save lists and the README ("TIFF"), and the long one
    // of the open dialogs ("TIFF Bitmap").
    const char* Name;
    const char* Title;
    // The extensions its filter entries list, in their order, space separated.
    const char* Extensions;
    // Of those, the ones the open road refuses by name.
    const char* RefusedByName;
    // Names of the format no filter lists (read when a caller asks for them).
    const char* MoreExtensions;
    // True when the first bytes are this format's; null when they carry no
    // signature and the name decides.
    bool (*Recognise)(const QByteArray& head);
    // A file of this format's name whose bytes read as this container is
    // still this format (most camera RAW files are TIFF inside).
    TImageFileFormat Container;
    // The reader a thumbnail of a file of this name is tried with when the
    // format has no reader of its own (a PDF is handed to the TIFF reader).
    TImageFileFormat PreviewReader;
    bool Opens;
    bool Saves;
    TReaderSide PixelsSide;
    TReaderSide MetadataSide;
    unsigned Metadata;  // TFormatMetadata bits
    // The entry "Сохранить как" shows, and so writes, for a file of this format.
    TImageFileFormat SaveAs;
    // The extension a bare name gets when that entry is chosen.
    const char* SaveAsExtension;
    // MIME types, space separated.
    const char* MimeTypes;
};

// The rows, in the order the sniffer asks them.
std::span<const TImageFormatRow> ImageFormatTable();
// The row of a format; null for Unknown.
const TImageFormatRow* ImageFormatRow(TImageFileFormat format);

QStringList FormatExtensions(TImageFileFormat format);         // its filter entries' names
QStringList FormatMoreExtensions(TImageFileFormat format);     // the names no filter lists
QStringList FormatRefusedExtensions(TImageFileFormat format);  // listed names the open road refuses

// Filter pieces for the dialog layer ("Name (*.a *.b);;...").
using TFormatList = std::span<const TImageFileFormat>;
// "*.tif *.tiff ..." for the formats, in their order.
QString FormatPatterns(TFormatList formats);
QString FormatPatterns(TImageFileFormat format);
// "tif,tiff,..." for the formats, in their order.
QString FormatExtensionWords(TFormatList formats);
QString FormatExtensionWords(TImageFileFormat format);
// One entry per format, each "<prefix><Name> (<patterns>)".
QStringList NamedFormatEntries(const QString& prefix, TFormatList formats);
// One entry per format, each "<Title> (<ext,ext>) (<patterns>)", as the open dialogs write them.
QStringList TitledFormatEntries(TFormatList formats);

// The formats the open dialogs of the main window, the montage and the
// watermark list (the RAW entry of the watermark excepted), in their order.
TFormatList OpenDialogFormats();
// The formats the main "Сохранить как" lists, in its order.
TFormatList SaveAsFormats();
// The formats a window that saves a finished result lists (toning,
// vignette, backgrounds, montage, join), in their order.
TFormatList ResultSaveFormats();
// The formats the folder navigator steps through.
TFormatList NavigatorFormats();
// The open dialog's formats but camera RAW, in its order: where a finished
// picture is chosen (the join, background replacement, the watermark's
// picture, the effects' mix picture).
TFormatList FinishedPictureFormats();

// The desktop entry's MimeType value: the types of every format that opens.
QString DesktopMimeTypes();
// The README's table of what a save keeps, one row per writable format.
QString ReadmeFormatTable();
// The README's table of where each metadata block lies in the formats that
// keep metadata, as they are read and written.
QString ReadmeMetadataPlacesTable();
