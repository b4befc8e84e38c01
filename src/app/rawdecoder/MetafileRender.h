#pragma once

// The metafile libraries' side of the decoder process, as plain functions
// over a file's bytes: a WMF played through the WMF library's own raster
// device into ARGB pixels, an EMF turned into SVG text by the EMF library,
// each after the record walks of MetafileRecords.h. No Qt and nothing of
// the editor: the decoder process serves them over its channel
// (MetafileService.cpp) and the fuzz harnesses call them directly.
//
// Every bound is on what the file holds (records, the painting its shapes
// ask for, the size of what comes out), never on the clock, so a file gets
// the same answer however busy the machine is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MetafileRecords.h"
#include "platform/rawproc/MetafileWire.h"

namespace metafilerender {

using metafilerecords::kMaxRecords;
// Painting a drawing may ask for, in pixels covered (each shape counts its
// area on the page, a line its length, a bitmap its pixels, each shape a
// few more): a dozen times over the largest page a drawing renders at.
inline constexpr int64_t kMaxPaintedPixels = 500ll * 1000 * 1000;

// 0 when rendered, else a metafilewire::TRefusal. sizeChosen is called with
// the sizes once they are known, before anything is drawn; its false ends
// the render (refusedTooLarge). pixels gets width * height 0xAARRGGBB words;
// texts the runs of Cyrillic text left undrawn, each record followed by its
// bytes (metafilewire::TWmfTextRun).
using TSizeChosen = std::function<bool(const metafilewire::TMetafilePicture&)>;
int RenderWmf(const uint8_t* data, size_t size, const metafilewire::TMetafileRequest& request,
              const TSizeChosen& sizeChosen, metafilewire::TMetafilePicture& picture, std::vector<uint32_t>& pixels,
              std::string& texts, metafilewire::TMetafileRefusal& refusal);

// 0 with the SVG text (transparency applied) and the clip states the
// program applies while it draws it, else a metafilewire::TRefusal.
// sizeChosen as for RenderWmf, before the library reads the records.
int EmfToSvg(const uint8_t* data, size_t size, const metafilewire::TMetafileRequest& request,
             const TSizeChosen& sizeChosen, metafilewire::TMetafilePicture& picture,
             std::vector<metafilewire::TEmfClip>& clips, std::string& svg, metafilewire::TMetafileRefusal& refusal);

// What one request answers: pixels and texts (a WMF), or an SVG and its
// clip states (an EMF, or the EMF a WMF carries whole).
struct TResult {
    metafilewire::TMetafilePicture picture;
    std::vector<uint32_t> pixels;
    std::string texts;
    std::vector<metafilewire::TEmfClip> clips;
    std::string svg;
    bool isSvg = false;
    metafilewire::TMetafileRefusal refusal;
};
// One request of the metafile block (metafilewire::TCommand): 0 with the
// result, else a metafilewire::TRefusal (in result.refusal too).
int Render(uint32_t command, const uint8_t* data, size_t size, const metafilewire::TMetafileRequest& request,
           const TSizeChosen& sizeChosen, TResult& result);

// Reads the WMF library's standard fonts (its 13 faces, by the names and
// folders the library gives) into memory, while the helper may still open
// files: every drawing of this process then finds them there, and none
// opens a font file by path. For a helper the kernel refused its empty
// root, which can open no file at all once confined; called before the
// confinement. Making the faces costs a drawing some 40 ms, so a process
// that may open the fonts (its empty root holds them, or it is a fuzz
// harness) does not call it and the library opens the faces it needs.
void KeepStandardFonts();

// The WMF's records walked as the library plays them: refusedDamaged for a
// record shorter than its own header (the library would play it forever)
// and for a record of function 0 that is not the end record (the library
// plays past it, the walks here would not), refusedTooComplex past
// kMaxRecords, else 0.
int CheckWmfRecords(const uint8_t* data, size_t size);

}  // namespace metafilerender
