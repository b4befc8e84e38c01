#pragma once

// The rectangle rules that keep a text and its sticker backing together, in
// picture pixels: the backing around a text, the text inside a backing, the
// ratio kept from the user's last click, and a picture sticker's margins.
// Pure functions. A rule whose divisor is zero (an empty rectangle, a
// picture without a text area) leaves its rectangle as it was and returns
// false.

#include "platform/gr32/TLayers.h"
#include "text/render/StickerFile.h"

// What the rules read of the sticker definition.
struct TStickerShape {
    TStickerType Type = sttyNone;
    int Wp = 0, Hp = 0;  // the picture's size the insets refer to
    int PXLeft = 0, PXRight = 0;  // cap widths
    int PXLeftTxt = 0, PXRightTxt = 0, PXTopTxt = 0, PXBottomTxt = 0;  // text insets
};
TStickerShape StickerShapeOf(const TStickerCreator& sticker);

// The margin of colour and texture backings: 0.3 x the font height of a
// "0" fitted to the text's rectangle, nearest integer (halves to even).
int StickerMargin(double zeroFontHeight);

// The backing around the text (UpdateStickerLocation). Colour and texture:
// the text's full rendered size fullW x fullH about the text rectangle's
// centre (each coordinate rounded), widened by margin on every side.
// Picture: the caps and insets scaled by the text rectangle over the
// picture's text area. Other types change nothing.
bool StickerAroundText(const TStickerShape& s, const TLayerRect& text, double fullW, double fullH, int margin,
                       TLayerRect& backing);

// The ratio a click on the text sets (TxtLayerMouseDownKoef): the text's
// width, or text width / (backing width - text width) when they differ.
double TextClickKoef(double textWidth, double backingWidth);
// The ratio a click on the backing sets (BaseLayerMouseDown): the backing's
// width, or backing width / (backing width - text width) when they differ.
double BackingClickKoef(double backingWidth, double textWidth);

// The backing by the ratio (UpdateStickerLocationCentered), colour and
// texture only: the text widened by text width / koef / 2 on every side.
bool StickerByKoef(const TStickerShape& s, const TLayerRect& text, double koefBaseTxt, TLayerRect& backing);

// The text inside a resized backing (UpdateStickerTxtLocationCentered).
// Colour and texture: the same gap on the left, right and top, the text's
// proportions kept (koefSimple = backing width / text width). Picture: the
// caps scaled by the backing's height, the insets by the stretched part;
// the text's offsets from the backing are returned. Other types: false.
struct TStickerOffsets {
    double Left = -1, Top = -1;  // -1: not computed yet
};
bool TextInBacking(const TStickerShape& s, const TLayerRect& backing, const TLayerRect& text, double koefSimple,
                   TLayerRect& result, TStickerOffsets* offsets);

// The backing following a moved text (UpdateStickerLocationCenteredSimple):
// its size kept, centred on the text's new rectangle.
TLayerRect BackingFollowsText(const TLayerRect& backing, const TLayerRect& newText);

// The text following a moved backing (UpdateStickerTxtLocationCenteredSimple).
// Colour and texture: its size kept, centred. Picture: at the stored
// offsets, computed first (as for a resized backing) while they are -1.
// Other types: the text as it is.
TLayerRect TextFollowsBacking(const TStickerShape& s, const TLayerRect& newBacking, const TLayerRect& text,
                              double koefSimple, TStickerOffsets& offsets);
