#pragma once

// Windows metafiles (WMF, with or without the placeable header, and EMF,
// EMF+ included) rendered to pixels with their alpha: transparent wherever
// the metafile paints nothing.

#include "platform/imagesuite/ImageIO.h"

#include <QByteArray>
#include <QImage>
#include <QString>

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

// RenderMetafile bounded in time: a render still running after
// kMetafileRenderMillis is abandoned (it finishes on its own thread and is
// thrown away) and the file is refused as damaged.
constexpr int kMetafileRenderMillis = 2000;
bool ReadMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
                  const TImageLoadOptions& options, QString& error);

// The WMF half, kept apart because the WMF library's headers clash with
// Qt's. chooseSize gets the natural size (pixels at 96 dpi) and answers the
// size to draw at, or false with a message to refuse.
using TMetafileSizeChoice = std::function<bool(int naturalWidth, int naturalHeight, QSize& size, QString& error)>;
bool RenderWmfToImage(const QByteArray& data, const TMetafileSizeChoice& chooseSize, QImage& out,
                      QString& error);

}  // namespace imageio
