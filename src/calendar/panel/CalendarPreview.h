#pragma once

// One calendar preview as the panel's "Просмотр" makes it, on a picture and
// its layer list: the calendar generated over a white page, the background
// painted under it, the months-area backing whitened, the photo placed and
// everything merged into the picture. No widgets; the panel and the
// benchmark call the same function.

#include <QString>
#include <QStringList>

#include <functional>

#include "calendar/model/CalendarTypes.h"

class GeneratorCalendar;
class TBitmap32;
class TLayerCollection;
struct CalendarPanelState;
struct TCatalogueBackground;

struct TCalendarPreviewInput {
    const CalendarPanelState* state = nullptr;
    int headK = 100;                              // GenerationHeadK of the picture
    const TCatalogueBackground* catalogue = nullptr;  // "Готовый": the catalogue's choice
    const class TBitmap32* manualCrop = nullptr;  // the crop window's result
    std::function<void()> step;                   // called after each stage
};

struct TCalendarPreviewResult {
    bool generated = false;   // false: the page was refused and nothing changed
    TCalRect photoArea;       // the layout's photo area (zero when none)
    QStringList messages;     // what the user is told (missing files...)
};

// Layers in `layers` are replaced. The generator is the caller's, so the
// photo area stays known for the crop window after the merge.
TCalendarPreviewResult MakeCalendarPreview(TBitmap32& picture, TLayerCollection& layers, GeneratorCalendar& generator,
                                           const TCalendarPreviewInput& input);

// Whitens every months-area layer (tag 57) and blends it at the alpha.
void WhitenCalendarBacking(TLayerCollection& layers, uint8_t alpha);
