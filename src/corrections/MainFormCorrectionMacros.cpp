// Macro recording and replay of the edit panel, the fixed turns, the mirrors
// and straightening: what each commit stores and how a stored step is played.
#include <QLocale>
#include <QScopeGuard>
#include <QSignalBlocker>

#include "automation/MacroParams.h"
#include "corrections/EditPanelState.h"
#include "corrections/ops/GeometryOps.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

enum : int {
    opBalance = 3,
    opContrast = 6,
    opHue = 7,
    opRotateFix = 20,
    opRotate = 21,
    opHorizon = 22,
    opFlip = 23,
};

QString Params(std::initializer_list<TMacroValue> values)
{
    QString text;
    for (const TMacroValue& v : values)
        text += FormatMacroValue(v) + kMacroParamTerminator;
    return text;
}

// Opens a page through its command, sets its sliders with their previews
// held back, renders the preview once and presses OK.
bool PlayPanel(TMainForm* f, void (TMainForm::*open)(), const QString& caption,
               const std::vector<std::pair<TSlimTrackBar*, int>>& values, void (TMainForm::*preview)(),
               QString* error)
{
    (f->*open)();
    if (!f->BlockProcess() || f->BlockText != caption) {
        if (error)
            *error = QStringLiteral("Не удалось открыть панель: %1").arg(caption);
        return false;
    }
    for (const auto& [slider, value] : values) {
        const QSignalBlocker block(slider);
        slider->SetPosition(value);
    }
    (f->*preview)();
    f->Button11Click();
    return true;
}

}  // namespace

bool RunHorizonDialog(TMainForm* f);

void TMainForm::Horizontabling2()
{
    bool ok = false;
    const double angle = QLocale(QLocale::Russian).toDouble(EditPanelState->ugl, &ok);
    const double value = ok ? angle : EditPanelState->ugl.toDouble(&ok);
    if (!ok)
        throw std::invalid_argument("'" + EditPanelState->ugl.toStdString() + "' is not a valid floating point value");
    RotateAndCrop(ImgView->Bitmap(), -value);
    ImgView->Changed();
    SaveTemp(CAPTION_SM_ROTATEHORIZ);
}

void TMainForm::N220Click()
{
    if (GetBlockProcess() && BlockAnotherFunction(BlockText))
        return;
    if (!HasPicture())
        return;
    SetBlockProcess(true);
    BlockText = CAPTION_SM_ROTATEHORIZ;
    auto release = qScopeGuard([this] { SetBlockProcess(false); });
    // A replayed step already holds its angle; by hand it is measured first.
    if (MacroIsReplaying() || RunHorizonDialog(this))
        Horizontabling2();
}

void AttachCorrectionMacros(TMainForm* f)
{
    f->RegisterMacroParamWriter(opContrast, [f] {
        const auto& p = f->EditPanelState->brightness;
        return Params({p.brightness, p.contrast});
    });
    f->RegisterMacroParamWriter(opBalance, [f] {
        const auto& p = f->EditPanelState->balance;
        return Params({p.red, p.green, p.blue});
    });
    f->RegisterMacroParamWriter(opHue, [f] {
        const auto& p = f->EditPanelState->hue;
        return Params({p.hue, p.saturation, p.lightness});
    });
    f->RegisterMacroParamWriter(opRotate, [f] { return Params({f->EditPanelState->angle}); });
    f->RegisterMacroParamWriter(opRotateFix, [f] { return Params({f->FixAngle}); });
    f->RegisterMacroParamWriter(opFlip, [f] { return Params({f->VerticalFlipping}); });
    f->RegisterMacroParamWriter(opHorizon, [f] { return Params({f->EditPanelState->ugl}); });

    f->RegisterMacroPlayer(opContrast, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opContrast, pieces);
        return PlayPanel(f, &TMainForm::N73Click, CAPTION_SM_CONTRAST, {{f->EBrid, r.Int(1)}, {f->EContrast, r.Int(2)}},
                         &TMainForm::EBridMouseUp2, error);
    });
    f->RegisterMacroPlayer(opBalance, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opBalance, pieces);
        return PlayPanel(f, &TMainForm::N85Click, CAPTION_SM_BALANCE,
                         {{f->ERed, r.Int(1)}, {f->EGreen, r.Int(2)}, {f->EBlue, r.Int(3)}}, &TMainForm::ERedMouseUp2,
                         error);
    });
    f->RegisterMacroPlayer(opHue, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opHue, pieces);
        return PlayPanel(f, &TMainForm::N86Click, CAPTION_SM_HUE,
                         {{f->EHue, r.Int(1)}, {f->ESat, r.Int(2)}, {f->ELum, r.Int(3)}}, &TMainForm::EHueMouseUp2,
                         error);
    });
    f->RegisterMacroPlayer(opRotate, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opRotate, pieces);
        return PlayPanel(f, &TMainForm::N96Click, CAPTION_SM_ROTATE, {{f->ALV, r.Int(1)}}, &TMainForm::ALVMouseUp2,
                         error);
    });
    f->RegisterMacroPlayer(opRotateFix, [f](const QStringList& pieces, QString*) {
        // Stored turns other than 180 and 270 turn 90 degrees clockwise.
        bool ok = false;
        const int angle = pieces.value(0).trimmed().toInt(&ok);
        f->RotateOnFixAngel2(ok ? angle : 90);
        return true;
    });
    f->RegisterMacroPlayer(opFlip, [f](const QStringList& pieces, QString*) {
        const TMacroParamReader r(opFlip, pieces);
        f->Flipping2(r.Bool(1, true));
        return true;
    });
    f->RegisterMacroPlayer(opHorizon, [f](const QStringList& pieces, QString* error) {
        f->EditPanelState->ugl = pieces.value(0);
        try {
            f->N220Click();
        } catch (const std::exception& e) {
            if (error)
                *error = QString::fromStdString(e.what());
            return false;
        }
        return true;
    });
}
