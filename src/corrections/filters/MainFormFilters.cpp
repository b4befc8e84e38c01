// The one-click filters and defect fixes of the Image menu, the unsharp-mask
// side panel, colourize, and the macro players and writers of all of them.
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "automation/MacroParams.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/filters/PictureCommand.h"
#include "corrections/filters/TColorForm.h"
#include "effects/filters/Convolve.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/filters/HueSatLight.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

enum : int {
    opMono = 10,
    opColorize = 11,
    opInvert = 12,
    opSharp = 13,
    opSharpHard = 14,
    opUnsharpMask = 15,
    opBlur = 16,
    opBlurHard = 17,
    opClarity = 28,
    opNoise = 29,
    opPale = 30,
    opAutoBalance = 31,
};

QString MenuOrigin(const TMainForm* f) { return UsageOrigin(f); }

bool Mono(TMainForm* f, QString* e)
{
    return RunPictureCommand(f, {CAPTION_SM_MONO, QStringLiteral("Фильтры: Монохромный"), MenuOrigin(f)},
                             MonochromeBitmap, e);
}

bool Negative(TMainForm* f, QString* e)
{
    return RunPictureCommand(f, {CAPTION_SM_INVERT, QStringLiteral("Фильтры: Негатив"), MenuOrigin(f)}, NegativeBitmap,
                             e);
}

bool Sharp(TMainForm* f, QString* e, bool hard)
{
    const TPictureCommand c{hard ? CAPTION_SM_SHARPHARD : CAPTION_SM_SHARP,
                            hard ? QStringLiteral("Фильтры: Сильная резкость") : QStringLiteral("Фильтры: Резкость"),
                            MenuOrigin(f)};
    return RunPictureCommand(f, c, [hard](TBitmap32& b) { SharpenBitmap24(b, hard ? 5 : 3); }, e);
}

bool Blur(TMainForm* f, QString* e, bool hard)
{
    const TPictureCommand c{hard ? CAPTION_SM_BLURHARD : CAPTION_SM_BLUR,
                            hard ? QStringLiteral("Фильтры: Сильное размытие") : QStringLiteral("Фильтры: Размытие"),
                            MenuOrigin(f), true};
    return RunPictureCommand(f, c, [hard](TBitmap32& b) { GaussianBlurBitmap32(b, hard ? 5 : 2); }, e);
}

bool Clarity(TMainForm* f, QString* e)
{
    return RunPictureCommand(f,
                             {CAPTION_SM_UNSHARPMASKCLARITY_CYR, QStringLiteral("Устранение дефектов: Не хватает чёткости"),
                              MenuOrigin(f)},
                             [](TBitmap32& b) { SharpenBitmap32(&b, &b, 0, 3); }, e);
}

bool NoiseBust(TMainForm* f, QString* e)
{
    const bool wasLong = f->GetLongProcessStarted();
    f->SetLongProcessStarted(true);
    const bool done = RunPictureCommand(
        f, {CAPTION_SM_NOISEBUST, QStringLiteral("Устранение дефектов: Шумы на фото"), MenuOrigin(f), true},
        [](TBitmap32& b) { MedianFilter(b, NoiseWindowSide(b.Width()), NoiseWindowSide(b.Height())); }, e);
    f->SetLongProcessStarted(wasLong);
    return done;
}

bool Pale(TMainForm* f, QString* e)
{
    return RunPictureCommand(f, {CAPTION_SM_HUEPALE, QStringLiteral("Устранение дефектов: Бледные цвета"), MenuOrigin(f)},
                             [f](TBitmap32& b) {
                                 TImaBest::AutoContrast(b);
                                 f->BaseBitmap = b;
                                 AdjustHueSatLight32(f->BaseBitmap, b, 0, 100, 0);
                             },
                             e);
}

bool AutoBalance(TMainForm* f, QString* e)
{
    return RunPictureCommand(
        f, {CAPTION_SM_AUTOBALANCE, QStringLiteral("Устранение дефектов: Нарушен цветовой баланс"), MenuOrigin(f)},
        TImaBest::AutoLevels, e);
}

// Red eye is painted with the saturation brush at full desaturation: the
// command presses the brush button for the user (its own press sends no
// usage event) and the brush panel commits. The brush panel sets its
// strength and header when it takes the picture.
void RedEye(TMainForm* f)
{
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return;
    SendUsage(QStringLiteral("Устранение дефектов: Эффект красных глаз"), UsageOrigin(f, true));
    if (!f->btSat)
        return;
    TrackingAPI().CanSendEventsByUser = false;
    auto track = qScopeGuard([] { TrackingAPI().CanSendEventsByUser = true; });
    if (f->OtherMainForm)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->btSat);
    emit f->btSat->OnClick();
    if (f->BlockProcess())
        f->BlockText = CAPTION_MT_SAT;
}

// ---- Unsharp-mask panel ---------------------------------------------------------------

struct TSharpPanel {
    QFrame* panel = nullptr;
    TSlimTrackBar* UnMaskPos = nullptr;
    QPushButton* Button17 = nullptr;
    QPushButton* Button21 = nullptr;
    QPushButton* Button22 = nullptr;
};

TSharpPanel& SharpPanel()
{
    static TSharpPanel p;
    return p;
}

void BuildSharpPanel(TMainForm* f)
{
    TSharpPanel& s = SharpPanel();
    s.panel = new QFrame(f->ScrollBoxContent);
    s.panel->setObjectName(QStringLiteral("SharpPanel"));
    s.panel->setFrameShape(QFrame::StyledPanel);
    s.panel->setFixedHeight(211);
    auto* v = new QVBoxLayout(s.panel);
    auto* header = new QLabel(QStringLiteral("Нерезкая маска"), s.panel);
    header->setStyleSheet(QStringLiteral("font-weight: bold"));
    v->addWidget(header);
    for (const char* line : {"Нерезкая маска - это оптимальный способ", "повышения чёткости фотографии. Просмотр",
                             "рекомендуется в масштабе 100%."})
        v->addWidget(new QLabel(QString::fromUtf8(line), s.panel));
    v->addWidget(new QLabel(QStringLiteral("Уровень"), s.panel));
    s.UnMaskPos = new TSlimTrackBar(Qt::Horizontal, s.panel);
    s.UnMaskPos->setObjectName(QStringLiteral("UnMaskPos"));
    s.UnMaskPos->SetMin(1);
    s.UnMaskPos->SetMax(8);
    s.UnMaskPos->SetPosition(3);
    v->addWidget(s.UnMaskPos);
    auto* buttons = new QHBoxLayout;
    s.Button17 = new QPushButton(QStringLiteral("Просмотр"), s.panel);
    s.Button21 = new QPushButton(QStringLiteral("ОК"), s.panel);
    s.Button22 = new QPushButton(QStringLiteral("Отмена"), s.panel);
    s.Button17->setObjectName(QStringLiteral("Button17"));
    s.Button21->setObjectName(QStringLiteral("Button21"));
    s.Button22->setObjectName(QStringLiteral("Button22"));
    for (QPushButton* b : {s.Button17, s.Button21, s.Button22})
        buttons->addWidget(b);
    v->addLayout(buttons);
    if (auto* column = qobject_cast<QVBoxLayout*>(f->ScrollBoxContent->layout()))
        column->addWidget(s.panel);
    s.panel->hide();
}

bool SharpPanelOpen(TMainForm* f)
{
    return SharpPanel().panel && SharpPanel().panel->isVisible() && f->BlockProcess() &&
           f->BlockText == CAPTION_SM_UNSHARPMASK;
}

void SharpPreview(TMainForm* f)
{
    if (!SharpPanelOpen(f))
        return;
    f->ImgView->Bitmap() = f->BaseBitmap;
    SharpenBitmap32(&f->ImgView->Bitmap(), &f->BaseBitmap, 0, float(SharpPanel().UnMaskPos->Position()));
    f->ImgView->Changed();
}

void SharpClose(TMainForm* f)
{
    SharpPanel().panel->hide();
    f->SetBlockProcess(false);
}

void SharpOk(TMainForm* f)
{
    if (!SharpPanelOpen(f))
        return;
    auto close = qScopeGuard([f] { SharpClose(f); });
    SharpPreview(f);
    f->SaveTemp(CAPTION_SM_UNSHARPMASK);
}

void SharpCancel(TMainForm* f)
{
    if (!SharpPanelOpen(f))
        return;
    auto close = qScopeGuard([f] { SharpClose(f); });
    f->ImgView->Bitmap() = f->BaseBitmap;
    f->ImgView->Changed();
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
}

bool SharpOpen(TMainForm* f)
{
    if (!f->HasPicture())
        return false;
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return false;
    SendUsage(QStringLiteral("Фильтры: Нерезкая маска"), MenuOrigin(f));
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    f->CloseOtherPanels();
    TSharpPanel& s = SharpPanel();
    s.panel->show();
    f->ScrollBox1Rangering(s.panel);
    f->BaseBitmap = f->ImgView->Bitmap();
    f->SetBlockProcess(true);
    f->BlockText = CAPTION_SM_UNSHARPMASK;
    return true;
}

// ---- Colourize --------------------------------------------------------------------------

TColorForm* ColorForm(TMainForm* f)
{
    static QPointer<TColorForm> own;
    return FormOfTheRun("TColorForm", own, f);
}

bool ColorizeImage2(TMainForm* f, int position, QString* e)
{
    return RunPictureCommand(f, {CAPTION_SM_COLORIZE, QString(), QString()},
                             [position](TBitmap32& b) { ColorizeBitmap(b, ColorizeHue(position), 100, 1.1); }, e);
}

bool Colorize(TMainForm* f, QString* e)
{
    if (!f->HasPicture())
        return false;
    TColorForm* form = ColorForm(f);
    if (f->MacroIsReplaying())
        return ColorizeImage2(f, form->eHuePosition, e);
    {
        TPictureHold hold(f, CAPTION_SM_COLORIZE);
        if (!hold.ok)
            return false;
        SendUsage(QStringLiteral("Фильтры: Колоризация"), MenuOrigin(f));
        form->SetPicture(f->ImgView->Bitmap());
        form->btnCurvesResetAllChannelsClick();
        if (ShowCorrectionModal(*form) != QDialog::Accepted)
            return false;
    }
    return ColorizeImage2(f, form->eHuePosition, e);
}

QString Params(std::initializer_list<TMacroValue> values)
{
    QString text;
    for (const TMacroValue& v : values)
        text += FormatMacroValue(v) + kMacroParamTerminator;
    return text;
}

}  // namespace

void AttachImageFilters(TMainForm* f)
{
    RegisterFormFactory("TColorForm", [](QWidget* mainWindow) -> QWidget* { return new TColorForm(mainWindow); });
    BuildSharpPanel(f);
    QObject::connect(SharpPanel().Button17, &QPushButton::clicked, f, [f] { RunGuarded(f, [f] { SharpPreview(f); }); });
    QObject::connect(SharpPanel().Button21, &QPushButton::clicked, f, [f] { RunGuarded(f, [f] { SharpOk(f); }); });
    QObject::connect(SharpPanel().Button22, &QPushButton::clicked, f, [f] { RunGuarded(f, [f] { SharpCancel(f); }); });
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_UNSHARPMASK"), [f] { SharpOk(f); }, [f] { SharpCancel(f); });
    f->RegisterSidePanel(SharpPanel().panel);

    using TCommand = std::function<bool(TMainForm*, QString*)>;
    struct Entry {
        const char* item;
        int op;  // 0: not a macro operation
        TCommand run;
    };
    const Entry entries[] = {
        {"N150", opMono, Mono},
        {"N152", opInvert, Negative},
        {"N155", opSharp, [](TMainForm* m, QString* e) { return Sharp(m, e, false); }},
        {"N154", opSharpHard, [](TMainForm* m, QString* e) { return Sharp(m, e, true); }},
        {"N156", opBlur, [](TMainForm* m, QString* e) { return Blur(m, e, false); }},
        {"N153", opBlurHard, [](TMainForm* m, QString* e) { return Blur(m, e, true); }},
        {"N164", opClarity, Clarity},
        {"N82", opNoise, NoiseBust},
        {"N161", opPale, Pale},
        {"N165", opAutoBalance, AutoBalance},
        {"N158", 0, [](TMainForm* m, QString*) { return SharpOpen(m); }},
        {"N151", 0, Colorize},
        {"N80", 0, [](TMainForm* m, QString*) { RedEye(m); return true; }},
    };
    for (const Entry& entry : entries) {
        const TCommand run = entry.run;
        f->BindCommand(QString::fromLatin1(entry.item),
                       [f, run] { RunGuarded(f, [f, run] { f->RunWithOrigin(f->MainMenuClicked, [f, run] { run(f, nullptr); }); }); });
        if (entry.op)
            f->RegisterMacroPlayer(entry.op, [f, run](const QStringList&, QString* error) { return run(f, error); });
    }

    f->RegisterMacroParamWriter(opUnsharpMask, [] { return Params({SharpPanel().UnMaskPos->Position()}); });
    f->RegisterMacroPlayer(opUnsharpMask, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opUnsharpMask, pieces);
        if (!SharpOpen(f)) {
            if (error)
                *error = QStringLiteral("Не удалось открыть панель: %1").arg(CAPTION_SM_UNSHARPMASK);
            return false;
        }
        SharpPanel().UnMaskPos->SetPosition(r.Int(1));
        SharpOk(f);
        return true;
    });
    f->RegisterMacroParamWriter(opColorize, [f] { return Params({ColorForm(f)->eHuePosition}); });
    f->RegisterMacroPlayer(opColorize, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opColorize, pieces);
        ColorForm(f)->eHuePosition = r.Int(1);
        return Colorize(f, error);
    });
}
