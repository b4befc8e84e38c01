// The one-click filters and defect fixes of the Image menu, the unsharp-mask
// side panel, colourize, and the macro players and writers of all of them.
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "automation/MacroOperationTable.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/filters/ImageOperations.h"
#include "corrections/filters/PictureCommand.h"
#include "corrections/filters/TColorForm.h"
#include "effects/filters/Convolve.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/filters/HueSatLight.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

using Id = TMacroOperationId;

TOperationValues UnsharpValues(int level)
{
    TOperationValues v;
    v.Set("UnMaskPos", level);
    return v;
}

TOperationValues ColorizeValues(int position)
{
    TOperationValues v;
    v.Set("eHuePosition", position);
    return v;
}

bool Run(TMainForm* f, Id id, const char* event, QString* e)
{
    return RunImageOperation(f, id, TOperationValues(), QString::fromUtf8(event), false, e);
}

// Red eye is painted with the saturation brush at full desaturation: the
// command presses the brush button for the user (its own press sends no
// usage event) and the brush panel commits. The brush panel sets its
// strength and header when it takes the picture.
void RedEye(TMainForm* f)
{
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return;
    SendUsage(QStringLiteral("Устранение дефектов: Эффект красных глаз"), UsageOrigin(f));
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
    // Off the window's thread on a large picture, as the one-click filters.
    TBitmap32 work = f->BaseBitmap;
    const TOperationValues values = UnsharpValues(SharpPanel().UnMaskPos->Position());
    std::optional<TWaitNotice> notice;
    RunFullSizeWork(work, false, notice, [&work, &values] {
        QString why;
        FindCorrectionOperation(Id::UnsharpMask)->apply(work, values, false, &why);
    });
    f->ImgView->Bitmap() = std::move(work);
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
    f->SaveTemp(CAPTION_SM_UNSHARPMASK, Id::UnsharpMask);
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
    SendUsage(QStringLiteral("Фильтры: Нерезкая маска"), UsageOrigin(f));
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
    return RunImageOperation(f, Id::Colorize, ColorizeValues(position), QString(), false, e);
}

bool Colorize(TMainForm* f, QString* e)
{
    if (!f->HasPicture())
        return false;
    TColorForm* form = ColorForm(f);
    {
        TPictureHold hold(f, CAPTION_SM_COLORIZE);
        if (!hold.ok)
            return false;
        SendUsage(QStringLiteral("Фильтры: Колоризация"), UsageOrigin(f));
        form->SetPicture(f->ImgView->Bitmap());
        form->btnCurvesResetAllChannelsClick();
        if (ShowCorrectionModal(*form) != QDialog::Accepted)
            return false;
    }
    return ColorizeImage2(f, form->eHuePosition, e);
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
    auto op = [](Id id, const char* event) -> TCommand {
        return [id, event](TMainForm* m, QString* e) { return Run(m, id, event, e); };
    };
    const std::pair<const char*, TCommand> commands[] = {
        {"N150", op(Id::Mono, "Фильтры: Монохромный")},
        {"N152", op(Id::Invert, "Фильтры: Негатив")},
        {"N155", op(Id::Sharp, "Фильтры: Резкость")},
        {"N154", op(Id::SharpHard, "Фильтры: Сильная резкость")},
        {"N156", op(Id::Blur, "Фильтры: Размытие")},
        {"N153", op(Id::BlurHard, "Фильтры: Сильное размытие")},
        {"N164", op(Id::Clarity, "Устранение дефектов: Не хватает чёткости")},
        {"N82",
         [](TMainForm* m, QString* e) {
             // a long run: the search box and other launchers wait for it
             const bool was = m->GetLongProcessStarted();
             m->SetLongProcessStarted(true);
             auto restore = qScopeGuard([m, was] { m->SetLongProcessStarted(was); });
             return Run(m, Id::NoiseBust, "Устранение дефектов: Шумы на фото", e);
         }},
        {"N161", op(Id::HuePale, "Устранение дефектов: Бледные цвета")},
        {"N165", op(Id::AutoBalance, "Устранение дефектов: Нарушен цветовой баланс")},
        {"N158", [](TMainForm* m, QString*) { return SharpOpen(m); }},
        {"N151", Colorize},
        {"N80", [](TMainForm* m, QString*) { RedEye(m); return true; }},
    };
    for (const auto& [item, run] : commands) {
        const TCommand command = run;
        f->BindCommand(QString::fromLatin1(item), [f, command] {
            RunGuarded(f, [f, command] { f->RunWithOrigin(TCommandOrigin::MainMenu, [f, command] { command(f, nullptr); }); });
        });
    }
    f->RegisterMacroParamWriter(int(Id::UnsharpMask),
                                [] { return WriteOperationValues(Id::UnsharpMask, UnsharpValues(SharpPanel().UnMaskPos->Position())); });
    f->RegisterMacroParamWriter(int(Id::Colorize),
                                [f] { return WriteOperationValues(Id::Colorize, ColorizeValues(ColorForm(f)->eHuePosition)); });
}
