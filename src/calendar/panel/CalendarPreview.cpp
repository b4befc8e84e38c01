/*
 * Turns one panel state into a finished calendar page inside the caller's picture. The generator
 * lays the calendar out first and its source object yields the photo area; the background, the
 * backing and the photo follow, and the last stage merges the layers into the picture. A refused
 * generation returns before those later stages, while a failure in them adds a message and lets
 * the run go on. The step callback, when set, is called eight times in a full run, three of them
 * before the generator starts.
 */
#include "calendar/panel/CalendarPreview.h"

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TypeCalendar.h"
#include "calendar/panel/CalendarPanelState.h"
#include "calendar/photo/CalendarPhoto.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TLayers.h"

void WhitenCalendarBacking(TLayerCollection& layers, uint8_t alpha)
{
    // Every layer counts, the last one too.
    for (int i = 0; i < layers.Count(); ++i) {
        // The cast gives null for layers of another kind; they are skipped, as are bitmap layers
        // with a different tag.
        auto* layer = dynamic_cast<TBitmapLayer*>(layers.Items(i));
        if (!layer || layer->Tag != kCalendarMonthsAreaTag)
            continue;
        // The fill is opaque white, so how much shows through comes from the master alpha, which
        // counts in blend mode. An opacity of 50 arrives here as 128.
        layer->Bitmap().Clear(clWhite32);
        layer->Bitmap().SetDrawMode(TDrawMode::dmBlend);
        layer->Bitmap().SetMasterAlpha(alpha);
    }
}

TCalendarPreviewResult MakeCalendarPreview(TBitmap32& picture, TLayerCollection& layers, GeneratorCalendar& generator,
                                           const TCalendarPreviewInput& input)
{
    TCalendarPreviewResult result;
    const CalendarPanelState& s = *input.state;
    auto step = [&input] {
        if (input.step)
            input.step();
    };
    const TInfoOfGen info = MakeInfoOfGen(s, input.headK);
    step();  // fonts
    step();  // layout
    step();  // the other settings
    // The whitening and the merge below walk the whole list, so leftovers of an earlier preview
    // must be gone first.
    layers.Clear();
    QString error;
    if (!generator.Generate(info, &error)) {
        if (!error.isEmpty())
            result.messages << error;
        return result;
    }
    result.generated = true;
    if (generator.source1())
        result.photoArea = generator.source1()->freeRectRegion;
    else if (generator.source2())
        result.photoArea = generator.source2()->freeRectRegion;
    step();

    // A background file that cannot be read leaves the white page.
    const TCatalogueBackground noCatalogue;
    if (!SetBitBack(picture, BackgroundChoiceOf(s, input.catalogue ? *input.catalogue : noCatalogue), &error))
        result.messages << error;
    step();

    // Done before the merge, because afterwards the months area is no longer a layer of its own.
    if (s.backing)
        WhitenCalendarBacking(layers, BackingAlpha(s.backingOpacity));
    step();

    // Without a photo file there is nothing to place (nor to frame).
    if (s.photo && !s.photoFile.isEmpty() && PanelStyleHasPhoto(s.yearKind, s.yearKind ? s.yearStyle : s.monthStyle)) {
        TCalendarPhotoOptions o;
        o.photoFile = s.photoFile;
        o.manualCrop = s.fit == TCalFit::Manual;
        o.manualCropBitmap = input.manualCrop;
        // Manual and Auto both ask for Cover here; manualCrop tells them apart.
        o.fit = s.fit == TCalFit::Stretch ? TPhotoFit::Stretch : TPhotoFit::Cover;
        o.useMask = s.decor == TCalDecor::Mask;
        o.maskFile = s.maskFile;
        o.useFrame = s.decor == TCalDecor::Frame;
        o.frameFile = s.frameFile;
        o.dal = s.frameWidth;
        const TCalendarPhotoResult r = AddAutoPhoto(picture, layers, result.photoArea, o, nullptr);
        if (!r.message.isEmpty())
            result.messages << r.message;
    }
    step();

    // The merge goes to a separate bitmap because the picture is still being read as its bottom.
    // The layers are cleared before the result moves in, or they would be drawn over it again.
    TBitmap32 merged;
    FlattenLayers(picture, layers, merged);
    layers.Clear();
    picture = std::move(merged);
    step();
    return result;
}
