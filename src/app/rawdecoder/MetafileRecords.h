#pragma once

// The decoder process's own walks over a metafile's records, before the WMF
// or EMF library sees the file: checks of what the libraries read unchecked,
// and the rewrites that make them draw what the file means (clipping and
// transparency for the EMF library, cleared rectangles for the WMF one).
// Plain functions over bytes, no Qt: the file's bytes are parsed only in
// this process.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rawproc/MetafileWire.h"

namespace metafilerecords {

using TBytes = std::string_view;

// Records a drawing may hold (the EMF+ records inside its comments count as
// records too): far past a drawing of many thousand shapes.
inline constexpr int64_t kMaxRecords = 500 * 1000;
// Drawing states saved and not yet restored. Each costs the drawing
// libraries a copy of the whole state; real drawings nest a few dozen deep.
inline constexpr int kMaxSavedStates = 10000;

// --- EMF ---

// True for the bytes of an EMF: its header record and signature.
bool IsEmf(TBytes d);

// Checks the record list before the library walks it: every record lies
// whole inside the file, the list ends with its end record, the header's
// description and pixel format lie inside the header, and each comment's
// data, and each EMF+ record inside an EMF+ comment (its size and its data
// size), lies inside its own record. refusedDamaged or refusedTooComplex
// (past kMaxRecords), else 0.
int CheckEmf(TBytes d);

// The natural size of an EMF in pixels at screen resolution; false for a
// header that gives none.
bool EmfNaturalSize(TBytes d, int& width, int& height);

// Where the file clips, rewrites it so that each change of the clip paints
// a marker shape the program recognises by its colour (clips get one state
// each, metafilewire::TEmfClip); rewritten and clips stay empty when
// nothing clips or the file carries EMF+ records (which bring their own
// clipping). refusedTooComplex for saved states nested past kMaxSavedStates
// or more clip changes than any drawing makes, else 0.
int PlanEmfClipping(TBytes d, std::string& rewritten, std::vector<metafilewire::TEmfClip>& clips);

// The brushes an EMF's plain records make after a partly transparent EMF+
// fill get marker colours (rewritten; empty when there is none);
// argbOfMarker gives each marker's real colour. WithTransparency puts the
// real colours and their opacity into the SVG the library wrote.
using TTransparency = std::unordered_map<uint32_t, uint32_t>;   // marker 0xRRGGBB -> 0xAARRGGBB
void PlanEmfTransparency(TBytes d, std::string& rewritten, TTransparency& argbOfMarker);
std::string WithTransparency(const std::string& svg, const TTransparency& argbOfMarker);

// --- WMF ---

// The EMF a WMF carries whole in its comment records; empty when there is
// none or its chunks do not add up.
std::string EmbeddedEmf(TBytes d);

// Checks the bitmap each bitmap record carries the way the WMF library
// reads it.
bool WmfBitmapsSound(TBytes d);

// The deepest nesting of the WMF's saved states.
int WmfSaveDepth(TBytes d);

// The file with a clip over the whole page ahead of each excluded
// rectangle (the library takes one out of "no clip" as out of nothing).
std::string WithExclusionsFromTheWholePage(TBytes d);

// The natural size a placeable WMF header declares, at screen resolution.
bool PlaceableWmfSize(TBytes d, int& width, int& height);

}  // namespace metafilerecords
