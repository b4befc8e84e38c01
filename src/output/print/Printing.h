#pragma once

// Printing the print page: the print resolution, the printer's unprintable
// margins as lower limits of the page margins, the page rendered at print
// resolution from every photo read again at full size, and the jobs sent
// to the printer, one per copy.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "output/print/PageFormats.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TLayers.h"

class TPrinterBackend;
class TPrintPage;

// The print resolution: at most 600 dpi for the first three papers (the
// photo papers) and 300 for the others; without a printer (printerDpi 0)
// the cap itself.
int PrintDpi(int printerDpi, int paperIndex);

// The least whole margin in millimetres that keeps clear of an unprintable
// margin (rounded up, so nothing is cut).
int MarginMinimumMm(double unprintableMm);

// The paper in pixels at dpi, turned for landscape.
TPageSizePx PrintPaperSizePx(const TPageFormat& format, bool landscape, int dpi);

// One photo as the page shows it: where its picture comes from, its turn
// and mirrors, the part of the (turned) picture shown in fractions, and its
// rectangle on the page in preview pixels.
struct TPrintPhoto {
    QString FileName;                          // read at full size
    std::shared_ptr<const TBitmap32> Picture;  // or a picture in memory
    int Angle = 0;
    bool FlipHoriz = false, FlipVert = false;
    TLayerRect Crop{0, 0, 1, 1};
    TLayerRect Location;
    uint8_t MasterAlpha = 255;
};

// The photos of the page in stacking order (placeholders included).
std::vector<TPrintPhoto> PrintPhotosOf(const TPrintPage& page);

// Renders the margin rectangle of a white page at scale (sx, sy) of print
// pixels per preview pixel: a bitmap of round(sx * right - sx * left) x
// round(sy * bottom - sy * top), each photo read, turned, cut and resampled
// into its place one at a time (its full-size picture freed before the
// next). onPhoto is called after each photo with its index and may stop the
// work (false). A photo that cannot be read is left out and its file named
// in *failed. False when stopped or the bitmap cannot be made.
bool RenderPrintPage(const TLayerRect& margin, double sx, double sy, const std::vector<TPrintPhoto>& photos,
                     TBitmap32& out, const std::function<bool(int)>& onPhoto = {}, QStringList* failed = nullptr);

// What one print needs besides the page.
struct TPrintRequest {
    QString Printer;
    QString DocumentName;
    int PaperIndex = 0;  // in the paper list, for the resolution cap
    int Copies = 1;
};

// The progress of a print: Start gives the number of steps (the photos and
// the finished page); Step is called with the steps done, between photos
// and between copies, and answers false to stop.
struct TPrintProgress {
    std::function<void(int total)> Start;
    std::function<bool(int done)> Step;
};

struct TPrintResult {
    int JobsSent = 0;
    bool Stopped = false;
    bool Failed = false;
    QString Error;             // why a job or the rendering failed
    QStringList MissingFiles;  // photos left out
    TPageSizePx Size;          // the page image
};

// Prints the page: resolution D from the printer and the paper index, the
// paper's pixel size at D against the page bitmap gives the scale, the
// margin rectangle is rendered, and each copy (1 to 99) is one job placing
// the image at the page's margins from the paper's edge.
TPrintResult DoPrinting(TPrintPage& page, TPrinterBackend& backend, const TPrintRequest& request,
                        const TPrintProgress& progress = {});
