#pragma once

// Windows metafiles (WMF, with or without the placeable header, and EMF,
// EMF+ included) rendered to pixels with their alpha: transparent wherever
// the metafile paints nothing.

#include "platform/imagesuite/ImageIO.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

#include "platform/rawproc/MetafileProcess.h"
#include "platform/rawproc/MetafileWire.h"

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
// before anything is drawn, drawings that hold more than any drawing needs
// (records, nesting, painting) with MetafileTooComplexMessage(), and
// damaged files. The file's records are read, and the WMF and EMF libraries
// run, only in the decoder process (TMetafileProcess); the SVG an EMF
// becomes is drawn here. Every bound is
// on what the file holds, none on the clock: the same file gets the same
// answer on a busy machine.
bool ReadMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, const TImageLoadOptions& options,
                  QString& error);
QString MetafileTooComplexMessage();
// The answer when the wait was stopped (TMetafileProcess::SetWaitHandler).
QString MetafileStoppedMessage();

// Painting the SVG of an EMF may ask for, in pixels covered (each shape its
// area on the page, a few more for each): the same bound the WMF drawing
// has in the decoder process.
constexpr qint64 kMaxMetafilePaintedPixels = 500LL * 1000 * 1000;
// Elements of that SVG the renderer is given at most.
constexpr qint64 kMaxSvgElements = 2 * 1000 * 1000;
// What reading and drawing that SVG may cost the program, in bytes, by
// SvgCost: a drawing past it is refused as too complex before the
// renderer sees it.
constexpr qint64 kMaxSvgCostBytes = 160LL << 20;
// What the renderer is measured to take for an SVG: the text with its
// wide copy, a node and what drawing it holds for each element, and each
// number of the elements' data (path points); the pictures it carries
// are counted by their pixels apart. One pass over the text.
qint64 SvgCost(const QByteArray& svg);

// Where the metafile libraries run: the decoder process, unless a fuzz
// harness puts the same code in its own process. Answers 0 or a
// metafilewire::TRefusal (or a TMetafileProcess code), as
// TMetafileProcess::Render does.
struct TMetafileLibraries {
    std::function<int(uint32_t command, const QByteArray& file, const metafilewire::TMetafileRequest& request,
                      const TMetafileProcess::TSizeOk& sizeOk, TMetafileAnswer& answer)>
        Render;
};
void SetMetafileLibraries(const TMetafileLibraries& libraries);

}  // namespace imageio
