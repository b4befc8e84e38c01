#pragma once

// The clip-art function's rules without widgets: where a clip lands (the
// centred third, a drop at the pointer), the stored names of clips, and the
// parameter text of its macro step, written and read.

#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/gr32/TLayers.h"

// One placed clip: its file and its place in picture pixels.
struct TRecClipArt {
    QString FileName;
    double RLeft = 0;
    double RRight = 0;
    double RTop = 0;
    double RBottom = 0;
    // The name a replayed step stored for the clip (empty for a clip the
    // user placed): written back as it was read while it names the same file.
    QString StoredName = QString();

    TLayerRect Rect() const { return {RLeft, RTop, RRight, RBottom}; }
};

// A third of each side of a W x H picture, centred: where a clip goes
// when nothing else says where.
TLayerRect ClipArtCentredBox(int W, int H);

// The largest rectangle of a clipW : clipH proportion inside box, centred
// in it (or at its top-left corner).
TLayerRect FitClipInBox(const TLayerRect& box, int clipW, int clipH, bool topLeft = false);

// The place of a clip dropped at `at` (picture coordinates) on a W x H
// picture: a third of each side from the pointer, the clip's proportion at
// its top-left, moved up and left by the grab point (grabX, grabY: where the
// pointer held the thumbnail, as fractions of its size), pushed back inside
// the picture, and the proportion fitted centred once more.
TLayerRect ClipArtDropBox(const QPointF& at, int W, int H, int clipW, int clipH, double grabX, double grabY);

// The name a macro stores for a clip: relative to the program folder when
// the file lies inside it, else the full path unchanged.
QString ClipArtStoredName(const QString& fileName, const QString& programDir);

// The file a stored name stands for: a relative name inside the program
// folder (either slash; older steps begin with a backslash, as the folder's
// path without its last separator was cut from the front), or an absolute
// path. A name that climbs with ".." or is empty gives an empty result.
QString ResolveClipArtName(const QString& stored, const QString& programDir);

// The parameter text of the clip-art step: the picture's width, the count,
// then per clip its stored name and its left, top, right and bottom.
QString WriteClipArtStep(int pictureWidth, const std::vector<TRecClipArt>& clips, const QString& programDir);

// A clip of a replayed step, scaled to the picture it is replayed on.
struct TClipArtReplayItem {
    int Index = 0;       // its place in the step
    QString Stored;      // the name as stored
    QString FileName;    // the file it resolved to; empty when refused
    TRecClipArt Record;  // the scaled place (FileName is the resolved file)
};

// Reads a clip-art step for a W x H picture. Every coordinate is scaled
// by W / W0 (the recorded width), on both axes; a piece that is no number
// takes 0 for left and top, a third of the picture for right and bottom.
// Places are kept within a million pixels of the picture. A count larger
// than the pieces stops at the last complete clip. Returns
// false when the step does nothing (no recorded or current width).
bool ReadClipArtStep(const QStringList& pieces, int W, int H, const QString& programDir,
                     std::vector<TClipArtReplayItem>& out);
