#pragma once

// Windows metafiles (WMF, with or without the placeable header, and EMF,
// EMF+ included) rendered to pixels with their alpha: transparent wherever
// the metafile paints nothing.

#include "platform/imagesuite/ImageIO.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>

namespace imageio {

enum class TMetafileKind { None, Wmf, Emf };

// The kind a file's first bytes declare: an EMF by its header record, a WMF
// by its placeable header or by its own header.
TMetafileKind MetafileKindOf(const QByteArray& head);

// The size a metafile of natural size naturalWidth x naturalHeight renders at
// for a requested width and height: W with a proportional height when W > H,
// else H with a proportional width; the natural size when either is 0 or less.
QSize MetafileRenderSize(int naturalWidth, int naturalHeight, int requestedWidth, int requestedHeight);

// Renders a metafile into out (with an alpha channel) at the size the
// options ask (MetafileRenderSize). Refuses, with a message, oversized frames
// before anything is drawn, and damaged files. Synchronous: the fuzzers call
// it; the readers call ReadMetafile, which bounds it in time.
bool RenderMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
                    const TImageLoadOptions& options, QString& error);

// How long a drawing may take to render. The render watches the clock while
// it draws and gives up past it, refusing the file with
// MetafileTooComplexMessage(); what it spent is freed before it answers.
constexpr int kMetafileRenderMillis = 5000;
QString MetafileTooComplexMessage();

// RenderMetafile on a thread of its own. A render that is still running a
// while after its own time bound (stuck in a step it cannot leave halfway)
// is abandoned: it finishes on its thread and is thrown away, and the file
// is refused as too complex.
constexpr int kMetafileAbandonMillis = kMetafileRenderMillis + 3000;
bool ReadMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
                  const TImageLoadOptions& options, QString& error);

// The WMF half, kept apart because the WMF library's headers clash with
// Qt's. chooseSize gets the natural size (pixels at 96 dpi) and answers the
// size to draw at, or false with a message to refuse.
// A placeable file comes at the frame its header declares, whatever part of
// it is drawn on. Playing stops, refusing the file as too complex, once the
// clock passes the deadline.
using TMetafileSizeChoice = std::function<bool(int naturalWidth, int naturalHeight, QSize& size, QString& error)>;
bool RenderWmfToImage(const QByteArray& data, const TMetafileSizeChoice& chooseSize,
                      std::chrono::steady_clock::time_point deadline, QImage& out, QString& error);

}  // namespace imageio
