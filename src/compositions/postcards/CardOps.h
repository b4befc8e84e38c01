#pragma once

// The postcard's plain parts: the card catalogue of the user's "Cards/"
// folder, the template with its mask made into the card layer, and the
// arithmetic of the photo layer under it (first size, turn, keeping it in
// the card). No widgets; the card panel and the macro player call these.

#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TLayers.h"

// ---- Catalogue ----------------------------------------------------------------------

// The user's card folder, with a trailing '/'.
QString CardsFolder();
// The categories: the sub-folders of the card folder in natural order.
QStringList CardCategories();
// The templates of a category: its "*.jpg" files in natural order (full
// names). A template whose mask is missing is left out.
QStringList CardTemplates(const QString& category);
// The mask lies beside the template: its full file name followed by ".jpeg".
QString CardMaskFile(const QString& templateFile);

// ---- The card layer -----------------------------------------------------------------

enum class TCardSizeMode { Template, PhotoSize, PhotoProportions };

// The card's size: the template's own; the photo's; or the template's
// width with the photo's proportion (W x round(W / (pw / ph))).
QSize CardSize(TCardSizeMode mode, QSize templateSize, QSize photoSize);

// The template, resized by the mode (bicubic), with the mask stretched over
// it as alpha: light keeps the card, dark lets the photo through. False with
// the message (the card untouched) when a file cannot be read.
bool BuildCardLayer(const QString& templateFile, TCardSizeMode mode, QSize photoSize, TBitmap32& card,
                    QString* error);

// ---- The photo layer ----------------------------------------------------------------

// The photo's first size under a card of W x H: at most 0.9 of the card's
// height, then at most 0.9 of its width, proportions kept.
QSize CardPhotoSize(QSize photo, QSize card);

// The photo of the given unturned size (proportions kept, transparent
// around) turned by angle degrees about its centre: the bitmap of its box.
TBitmap32 TurnCardPhoto(const TBitmap32& photo, int width, int height, int angle);

// The unturned size, of the given proportions, whose turn by angle degrees
// fits a box of boxW x boxH: the size the committed photo is turned at, a
// function of nothing but its box and angle (at least 1 x 1).
QSize CardUnturnedSize(double boxW, double boxH, int angle, QSize proportions);

// What the turn remembers between turns.
struct TCardTurnState {
    int OldLocationW = 0, OldLocationH = 0;  // the box when last turned
    int OldBitmapW = 0, OldBitmapH = 0;      // the unturned size
    int OldAngle = 0;
};

// Scales the unturned size by the box's change since the last turn.
void ScaleUnturnedSize(TCardTurnState& s, int boxW, int boxH);
// The turned box of nw x nh keeps the old box's centre exactly.
TLayerRect TurnedBox(const TLayerRect& box, int nw, int nh);

// Keeps a turned photo in the card: nothing changes (false) while `box`
// lies inside W x H; else a box larger than the card is shrunk about its
// centre until it fits (its proportions kept, so the photo is never
// squeezed), and the box is moved in past the edges it crosses.
bool CardAfterRotateBox(const TLayerRect& box, double W, double H, TLayerRect& out);

// A template as a macro stores it: "<category>/<file>" inside the card
// folder, so a step travels between users.
QString CardTemplateKey(const QString& templateFile);
// The template a stored name means: its category and file looked up in the
// user's card folder (a full name is read the same way); empty when there is
// no such template.
QString ResolveCardTemplate(const QString& name);
