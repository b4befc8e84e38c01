#pragma once

// The metafile half of the decoder process's channel (frames as in
// RawWire.h). The WMF and EMF libraries, and every walk over a metafile's
// records, run only in the decoder process: the program sends a request
// record and the file's bytes as they are and reads one answer, checking
// each of its sizes before it allocates.
//
// The size comes first (okMetafileSize), before anything is drawn; the
// program ends the process if it will not take it. A WMF then comes back as
// pixels: width x height premultiplied-free ARGB words (0xAARRGGBB) row
// after row. An EMF (or a WMF that carries its drawing whole as an EMF)
// comes back as the SVG text its library writes, with the clip states the
// program applies while it draws that SVG.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/rawproc/RawWire.h"

namespace metafilewire {

// A block of numbers of its own, apart from the RAW commands.
enum TCommand : uint32_t {
    cmdWmfRender = 40,   // payload: TMetafileRequest, then the file
    cmdEmfToSvg = 41,    // payload: TMetafileRequest, then the file
};

// The answer to either command: okMetafileSize, then okWmfTexts (if any)
// and okWmfPicture, or okEmfClips (if any) and okEmfSvg; or answerRefused
// at any point.
enum TAnswer : uint32_t {
    okMetafileSize = 140,  // payload: TMetafilePicture, sent before the drawing starts
    okWmfPicture = 141,    // payload: width * height ARGB words
    okEmfSvg = 142,        // payload: the SVG text, at most TMetafileRequest::maxOutputBytes
    okWmfTexts = 143,      // payload: TWmfTextRun records, each followed by its text's bytes
    okEmfClips = 144,      // payload: TEmfClip records, at most kMaxEmfClips
    answerRefused = 149,   // payload: TMetafileRefusal
};

// Why a metafile was refused: for what it holds, never for the time it took.
enum TRefusal : int32_t {
    refusedDamaged = 1,
    refusedTooComplex = 2,   // more records, shapes or nesting than any drawing needs
    refusedTooLarge = 3,     // a frame or output past the caps
    refusedOutOfMemory = 4,
};

struct TMetafileRefusal {
    int32_t cause = refusedDamaged;
    int32_t width = 0, height = 0;   // the size refused (refusedTooLarge)
};

// What the decoder process may spend on one request: the processor time,
// and the address space it may add to what it holds when the request comes.
// The program sets both on the process as hard limits. Both bounds end the
// process, not the request: the program then refuses the file as damaged.
struct TMetafileLimits {
    uint32_t cpuSeconds = 60;                      // processor time, not the clock
    uint64_t addressSpaceBytes = 3ull << 30;
};

struct TMetafileRequest {
    TMetafileLimits limits;
    int32_t requestedWidth = 0, requestedHeight = 0;   // MetafileRenderSize
    int64_t maxPixels = 40ll * 1000 * 1000;            // of the drawing rendered
    int32_t maxSide = 30000;
    uint64_t maxOutputBytes = 256ull << 20;            // SVG text of an EMF
};

struct TMetafilePicture {
    int32_t naturalWidth = 0, naturalHeight = 0;
    int32_t width = 0, height = 0;
};

// Text in the Cyrillic code page, which the WMF library's device cannot
// draw (it takes each byte for a Latin letter): the decoder process leaves
// it undrawn and hands it to the program, which draws it over the page.
struct TWmfTextRun {
    float x = 0, y = 0;    // the start of its base line on the page, pixels
    float height = 0;      // the font's height, pixels
    float angle = 0;       // degrees, anticlockwise
    uint32_t rgb = 0;      // 0xRRGGBB
    int32_t weight = 400;
    uint8_t italic = 0, underline = 0, strikeout = 0, charset = 0;
    char face[32] = {};
    uint32_t bytes = 0;    // the text's bytes that follow the record
};
// One clip state of an EMF's SVG. The decoder process rewrites the EMF so
// that every change of the clip paints a shape (a marker) in its state's
// colour; the program draws no marker but clips with the shapes: a state's
// clip is its parent's (-1: the whole page) joined with its marker's shape
// by the mode (the format's region modes 1..5; 0 for the first state, no
// clip).
struct TEmfClip {
    int32_t parent = -1;
    int32_t mode = 0;
    uint32_t rgb = 0;   // 0xRRGGBB
};
inline constexpr uint64_t kMaxEmfClips = 50002;

// The text bytes of one drawing, all runs together.
inline constexpr uint64_t kMaxWmfTextBytes = 1ull << 20;
// The code page of such text.
inline constexpr uint8_t kCyrillicCharset = 204;

static_assert(std::is_trivially_copyable_v<TMetafileRequest>);
static_assert(std::is_trivially_copyable_v<TWmfTextRun>);
static_assert(std::is_trivially_copyable_v<TMetafilePicture>);
static_assert(std::is_trivially_copyable_v<TEmfClip>);

// A metafile larger than this is refused before any parsing: a few
// megabytes already make a very complex drawing.
inline constexpr uint64_t kMaxMetafileBytes = 32ull << 20;

// The size a metafile of natural size naturalWidth x naturalHeight renders
// at for a requested width and height: W with a proportional height when
// W > H, else H with a proportional width; the natural size when either is
// 0 or less.
inline void RenderSize(int naturalWidth, int naturalHeight, int requestedWidth, int requestedHeight, int& width,
                       int& height)
{
    width = naturalWidth;
    height = naturalHeight;
    if (requestedWidth <= 0 || requestedHeight <= 0 || naturalWidth <= 0 || naturalHeight <= 0)
        return;
    const auto side = [](double v) { return int(std::clamp(std::round(v), 1.0, 1e9)); };
    if (requestedWidth > requestedHeight) {
        width = requestedWidth;
        height = side(double(requestedWidth) * naturalHeight / naturalWidth);
    } else {
        width = side(double(requestedHeight) * naturalWidth / naturalHeight);
        height = requestedHeight;
    }
}

}  // namespace metafilewire
