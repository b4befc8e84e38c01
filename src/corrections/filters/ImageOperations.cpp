/*
 * Binds macro operation ids to functions that change a picture, and runs them. Registration puts
 * each pair on the shared list of corrections, marked as a picture command. RunImageOperation
 * finds the entry by id and hands its function to RunPictureCommand, while the macro players read
 * the stored values and take the same path. The list must therefore be filled before the players
 * are registered, since they are made from its entries.
 */
#include "corrections/filters/ImageOperations.h"

#include <stdexcept>
#include <utility>

#include "automation/MacroOperationTable.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/autofix/Enhance.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/filters/PictureCommand.h"
#include "corrections/lighting/ShadowsHighlights.h"
#include "effects/filters/Convolve.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/filters/HueSatLight.h"
#include "platform/gr32/TBitmap32.h"
#include "shell/mainform/TMainForm.h"

namespace {

using Id = TMacroOperationId;

// The functions up to AutoBalance share one signature so that they fit the table below; those
// without settings leave the values unnamed.
bool AutoContrast(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    TImaBest::AutoContrast(p);
    return true;
}

bool AutoLevels(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    TImaBest::AutoLevels(p);
    return true;
}

bool Mono(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    MonochromeBitmap(p);
    return true;
}

bool Colorize(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    // Only the hue is adjustable: slider position 0 is hue 359, at full saturation and luminosity
    // 1.1.
    ColorizeBitmap(p, ColorizeHue(v.Int("eHuePosition")), 100, 1.1);
    return true;
}

bool Invert(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    NegativeBitmap(p);
    return true;
}

bool Sharp(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    SharpenBitmap24(p, 3);
    return true;
}

bool SharpHard(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    // Strength has to stay below 6, or SharpenBitmap24 only makes the picture opaque.
    SharpenBitmap24(p, 5);
    return true;
}

bool UnsharpMask(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    SharpenBitmap32(&p, &p, 0, float(v.Int("UnMaskPos")));
    return true;
}

bool Blur(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    GaussianBlurBitmap32(p, 2);
    return true;
}

bool BlurHard(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    GaussianBlurBitmap32(p, 5);
    return true;
}

bool ShadHiSve(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    // Filled by position, so this order must follow the fields of TParams.
    const TParams params{v.Int("Highlights"), v.Int("Shadows"),     v.Int("Slevels"), v.Int("Hsaturation"),
                         v.Int("Ssaturation"), v.Int("Compression"), v.Int("Radius")};
    // The adjustment reads this copy while it writes its result to p.
    const TBitmap32 source = p;
    AdjustShadowsHighlights(source, p, params);
    // Runs last, so that it works on the adjusted lighting and not on the source.
    if (v.Bool("AdContrast"))
        TImaBest::AutoContrast(p);
    return true;
}

bool ShadHi(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    const bool tooLight = v.Bool("SveModLighting");
    // The flag chooses which of the two amounts gets 150; the other stays 0.
    CorrectSvet(p, tooLight ? 150 : 0, tooLight ? 0 : 150);
    return true;
}

bool AutoEnhance(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    ApplyEnhancement(p, v.Int("SelImg"));
    return true;
}

bool Clarity(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    SharpenBitmap32(&p, &p, 0, 3);
    return true;
}

bool NoiseBust(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    // Each side sets its own window size. An 800 x 20 picture gives 16 x 0, and a zero on either
    // side means MedianFilter only makes the picture opaque.
    MedianFilter(p, NoiseWindowSide(p.Width()), NoiseWindowSide(p.Height()));
    return true;
}

bool HuePale(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    // The contrast step comes first, and the saturation, hue and light change then works on its
    // result.
    TImaBest::AutoContrast(p);
    // In place: the picture's input is the history's, and a copy of the
    // contrast step's result beside the output would be a third picture.
    AdjustHueSatLight32(p, p, 0, 100, 0);
    return true;
}

bool AutoBalance(TBitmap32& p, const TOperationValues&, bool, QString*)
{
    // Does the same as AutoLevels, but under its own id, so it has its own caption and macro step.
    TImaBest::AutoLevels(p);
    return true;
}

// Long runs on a large picture show the wait cursor.
bool Waits(Id id)
{
    switch (id) {
    case Id::Blur:
    case Id::BlurHard:
    case Id::ShadHiSve:
    case Id::ShadHi:
    case Id::AutoEnhance:
    case Id::NoiseBust:
        return true;
    default:
        return false;
    }
}

}  // namespace

void RegisterImageCorrectionOperations()
{
    using Apply = bool (*)(TBitmap32&, const TOperationValues&, bool, QString*);
    // An operation missing here isn't registered by this function, and RunImageOperation returns
    // false for an id it can't find on the list.
    const std::pair<Id, Apply> ops[] = {
        {Id::AutoContrast, AutoContrast}, {Id::AutoLevels, AutoLevels}, {Id::Mono, Mono},
        {Id::Colorize, Colorize},         {Id::Invert, Invert},         {Id::Sharp, Sharp},
        {Id::SharpHard, SharpHard},       {Id::UnsharpMask, UnsharpMask}, {Id::Blur, Blur},
        {Id::BlurHard, BlurHard},         {Id::ShadHiSve, ShadHiSve},   {Id::ShadHi, ShadHi},
        {Id::AutoEnhance, AutoEnhance},   {Id::Clarity, Clarity},       {Id::NoiseBust, NoiseBust},
        {Id::HuePale, HuePale},           {Id::AutoBalance, AutoBalance},
    };
    // The replay kind is what RunImageOperation and the player registration check; an entry with
    // another kind is passed over by both.
    for (const auto& [id, apply] : ops)
        RegisterCorrectionOperation({id, apply, TOperationReplay::PictureCommand});
}

bool RunImageOperation(TMainForm* f, TMacroOperationId id, const TOperationValues& values, const QString& event,
                       bool wait, QString* error)
{
    const TCorrectionOperation* op = FindCorrectionOperation(id);
    if (!op || op->replay != TOperationReplay::PictureCommand)
        return false;
    // A caller can add the wait cursor but can't turn it off for the operations listed in Waits.
    const TPictureCommand command{MacroOperationCaption(int(id)), event, UsageOrigin(f), wait || Waits(id), id};
    return RunPictureCommand(
        f, command,
        [op, &values](TBitmap32& picture) {
            QString why;
            // The picture function returns nothing, so a failure leaves it as an exception
            // carrying the reason.
            if (!op->apply(picture, values, false, &why))
                throw std::runtime_error(why.toStdString());
        },
        error);
}

void RegisterImageOperationPlayers(TMainForm* f)
{
    // Walks the shared list, so picture commands that other folders have registered by then get a
    // player here too.
    for (const TCorrectionOperation& op : CorrectionOperations()) {
        if (op.replay != TOperationReplay::PictureCommand)
            continue;
        // Copied so that the player holds the id itself and not a reference to the list entry.
        const Id id = op.id;
        f->RegisterMacroPlayer(int(id), [f, id](const QStringList& pieces, QString* error) {
            // The empty event means that a replayed step sends no usage event.
            return RunImageOperation(f, id, ReadOperationValues(id, pieces), QString(), false, error);
        });
    }
}
