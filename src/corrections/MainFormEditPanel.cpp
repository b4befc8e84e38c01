// The edit panel of the main window: the brightness and contrast, colour
// balance, hue and saturation and free rotation pages, their debounced
// previews from the base copy, OK, Cancel and Reset.
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/EditPanelState.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

void AttachCorrectionMacros(TMainForm* form);
void AttachRotationCommands(TMainForm* form);

namespace {

// The numbers are also the tab indexes in EditMTab, so they must follow the order in which
// BuildPages adds the pages.
enum TEditPage { pgBrightness = 0, pgBalance = 1, pgHue = 2, pgRotate = 3 };

// The caption serves as the panel header, as BlockText while the page holds the picture, and as
// the caption OK passes to SaveTemp. Numbers outside the first three pages give the rotation
// caption, so a closed panel's -1 has to be ruled out by the caller.
const QString& PageCaption(int page)
{
    switch (page) {
    case pgBrightness:
        return CAPTION_SM_CONTRAST;
    case pgBalance:
        return CAPTION_SM_BALANCE;
    case pgHue:
        return CAPTION_SM_HUE;
    default:
        return CAPTION_SM_ROTATE;
    }
}

}  // namespace

// Like PageCaption, it falls back to rotation for any other number, including -1. ApplyEditPage
// and Button11Click test the page before relying on it.
TMacroOperationId EditPageOperation(int page)
{
    switch (page) {
    case pgBrightness: return TMacroOperationId::Contrast;
    case pgBalance: return TMacroOperationId::Balance;
    case pgHue: return TMacroOperationId::Hue;
    default: return TMacroOperationId::Rotate;
    }
}

// Reads the stored preview values and not the sliders. The names must be exactly those the apply
// functions ask for: a misspelt one raises no error there and simply reads as 0 or false.
TOperationValues EditPageValues(const TEditPanelState& s, int page)
{
    TOperationValues v;
    switch (page) {
    case pgBrightness:
        v.Set("EBrid", s.brightness.brightness);
        v.Set("EContrast", s.brightness.contrast);
        break;
    case pgBalance:
        v.Set("ERed", s.balance.red);
        v.Set("EGreen", s.balance.green);
        v.Set("EBlue", s.balance.blue);
        break;
    case pgHue:
        v.Set("EHue", s.hue.hue);
        v.Set("ESat", s.hue.saturation);
        v.Set("ELum", s.hue.lightness);
        break;
    default:
        v.Set("ALV", s.angle);
        v.Set("CheckBoxAuroCropRotate", s.angleAutoCrop);
        break;
    }
    return v;
}

namespace {

// Each call pushes the timeout back by the full interval, so a dragged slider causes a preview
// only once it rests.
void Restart(QTimer* timer)
{
    timer->stop();
    timer->start();
}

// The timer belongs to the form and fires once per start. With an interval of 100 ms, restarts at
// 0, 60 and 120 ms lead to a single preview at 220 ms.
QTimer* MakeTimer(TMainForm* form, int interval, void (TMainForm::*preview)())
{
    auto* timer = new QTimer(form);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, form, preview);
    return timer;
}

// A slider whose range is its parameter's in the operation table.
TSlimTrackBar* AddSlider(QWidget* page, QGridLayout* grid, int row, TMacroOperationId op, const char* name,
                         const QString& left, const QString& right = QString())
{
    auto* slider = new TSlimTrackBar(Qt::Horizontal, page);
    slider->setObjectName(QString::fromLatin1(name));
    // Throws when the row has no such parameter, so a wrong name shows up as soon as the panel is
    // built. The name doubles as the slider's object name.
    const TMacroParamDef& param = CorrectionParam(op, name);
    slider->SetMin(int(param.minValue));
    slider->SetMax(int(param.maxValue));
    slider->SetPosition(0);
    auto* l = new QLabel(left, page);
    // Each slider takes two grid rows, labels above and track below: row 1 puts its labels in grid
    // row 2 and the slider in grid row 3, across both columns.
    grid->addWidget(l, row * 2, 0);
    if (!right.isEmpty()) {
        auto* r = new QLabel(right, page);
        r->setAlignment(Qt::AlignRight);
        grid->addWidget(r, row * 2, 1);
    }
    grid->addWidget(slider, row * 2 + 1, 0, 1, 2);
    return slider;
}

// The tab index comes from the order of the calls, which is why pages must be added in TEditPage
// order.
QWidget* AddPage(QTabWidget* tabs, const QString& name, const QString& caption)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
}


void SendUsage(const QString& name, const QString& v1, const QString& v2 = QString())
{
    // Usage reporting must not stop the command, so any exception from it is dropped and the page
    // still opens.
    try {
        TrackingAPI().SendEvent(name, v1, v2);
    } catch (...) {
    }
}

// Creates the four pages and the button row. The handlers and AttachEditPanel use these widgets
// through the form's fields, so this has to run before any signal is connected.
void BuildPages(TMainForm* f)
{
    QTabWidget* tabs = f->EditMTab;
    QWidget* p0 = AddPage(tabs, QStringLiteral("TabSheet6"), QStringLiteral("Яркость"));
    auto* g0 = new QGridLayout(p0);
    f->EBrid = AddSlider(p0, g0, 0, TMacroOperationId::Contrast, "EBrid", QStringLiteral("Яркость"));
    f->EContrast = AddSlider(p0, g0, 1, TMacroOperationId::Contrast, "EContrast", QStringLiteral("Контраст"));

    QWidget* p1 = AddPage(tabs, QStringLiteral("TabSheet7"), QStringLiteral("Баланс"));
    auto* g1 = new QGridLayout(p1);
    f->ERed = AddSlider(p1, g1, 0, TMacroOperationId::Balance, "ERed", QStringLiteral("Голубой"), QStringLiteral("Красный"));
    f->EGreen =
        AddSlider(p1, g1, 1, TMacroOperationId::Balance, "EGreen", QStringLiteral("Пурпурный"), QStringLiteral("Зелёный"));
    f->EBlue = AddSlider(p1, g1, 2, TMacroOperationId::Balance, "EBlue", QStringLiteral("Жёлтый"), QStringLiteral("Синий"));

    QWidget* p2 = AddPage(tabs, QStringLiteral("TabSheet8"), QStringLiteral("Оттенки"));
    auto* g2 = new QGridLayout(p2);
    f->EHue = AddSlider(p2, g2, 0, TMacroOperationId::Hue, "EHue", QStringLiteral("Оттенок"));
    f->ESat = AddSlider(p2, g2, 1, TMacroOperationId::Hue, "ESat", QStringLiteral("Насыщенность"));
    f->ELum = AddSlider(p2, g2, 2, TMacroOperationId::Hue, "ELum", QStringLiteral("Светлота"));

    QWidget* p3 = AddPage(tabs, QStringLiteral("TabSheet10"), QStringLiteral("Поворот"));
    auto* g3 = new QGridLayout(p3);
    f->ALV = new TSlimTrackBar(Qt::Horizontal, p3);
    f->ALV->setObjectName(QStringLiteral("ALV"));
    // One table entry sets the limits of both the slider and the spin box, so the two cover the
    // same angles.
    const TMacroParamDef& angle = CorrectionParam(TMacroOperationId::Rotate, "ALV");
    f->ALV->SetMin(int(angle.minValue));
    f->ALV->SetMax(int(angle.maxValue));
    f->ALV->setTickPosition(QSlider::NoTicks);
    f->Angle = new QLineEdit(QStringLiteral("0"), p3);
    f->Angle->setObjectName(QStringLiteral("Angle"));
    // Only the characters are limited, not their order: "-" or "1.2.3" is accepted although
    // neither is a number, so code reading this field has to handle a failed conversion.
    f->Angle->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), f->Angle));
    f->AngleUpDown = new QSpinBox(p3);
    f->AngleUpDown->setObjectName(QStringLiteral("AngleUpDown"));
    f->AngleUpDown->setRange(int(angle.minValue), int(angle.maxValue));
    f->AngleUpDown->setFixedWidth(22);
    f->AngleUpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    f->sBitBtn1 = new QPushButton(QStringLiteral(" 90 влево  "), p3);
    f->sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    f->sBitBtn2 = new QPushButton(QStringLiteral("90  вправо"), p3);
    f->sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    f->CheckBoxAuroCropRotate = new QCheckBox(QStringLiteral("Обрезать автоматически"), p3);
    f->CheckBoxAuroCropRotate->setObjectName(QStringLiteral("CheckBoxAuroCropRotate"));
    g3->addWidget(f->ALV, 0, 0, 1, 2);
    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(f->Angle);
    angleRow->addWidget(f->AngleUpDown);
    g3->addLayout(angleRow, 0, 2);
    g3->addWidget(f->sBitBtn1, 1, 0);
    g3->addWidget(f->sBitBtn2, 1, 1);
    g3->addWidget(f->CheckBoxAuroCropRotate, 2, 0, 1, 3);
    // With the tab bar hidden the user cannot switch pages here; OpenEditPage chooses the page.
    tabs->tabBar()->hide();

    auto* buttons = new QHBoxLayout(f->EditPnlBtns);
    f->Button11 = new QPushButton(QStringLiteral("ОК"), f->EditPnlBtns);
    f->Button11->setObjectName(QStringLiteral("Button11"));
    f->Button12 = new QPushButton(QStringLiteral("Отмена"), f->EditPnlBtns);
    f->Button12->setObjectName(QStringLiteral("Button12"));
    f->Button13 = new QPushButton(QStringLiteral("Сброс"), f->EditPnlBtns);
    f->Button13->setObjectName(QStringLiteral("Button13"));
    // The stretch separates Reset on the left from OK and Cancel on the right.
    buttons->addWidget(f->Button13);
    buttons->addStretch(1);
    buttons->addWidget(f->Button11);
    buttons->addWidget(f->Button12);
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------

namespace {

// The common opening of a page; false when the holder question refused.
bool OpenEditPage(TMainForm* f, int page, const std::function<void()>& usageEvent)
{
    // Asked before anything is changed or reported, so a refusal leaves the current holder, its
    // panel and the usage count as they were.
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return false;
    usageEvent();
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    // Comes before the state is filled: the close handler registered for this panel sets the page
    // to -1 and resets the sliders, which would undo a page set earlier.
    f->CloseOtherPanels();
    f->EditPanel->show();
    f->ScrollBox1Rangering(f->EditPanel);
    f->EditMTab->setCurrentIndex(page);
    // Taken once per opening, after the other panels are closed. Every preview starts from this
    // copy, and Cancel and Reset put it back, so it must not change while the page is open.
    f->BaseBitmap = f->ImgView->Bitmap();
    TEditPanelState& s = *f->EditPanelState;
    s.DropReducedCopy();
    s.page = page;
    // Starts from zero values, so nothing from the previous page's run can be committed by an OK
    // pressed before the first preview.
    s.ClearPreview();
    // From here the page holds the picture; Button11Click and Button12Click release it. BlockText
    // tells another command who the holder is.
    f->SetBlockProcess(true);
    f->BlockText = PageCaption(page);
    if (s.header)
        s.header->setText(f->BlockText);
    return true;
}

}  // namespace

// The usage event is handed over as a function so that it is sent only when the page really opens.
void TMainForm::N73Click()
{
    OpenEditPage(this, pgBrightness, [this] {
        SendUsage(QStringLiteral("Яркость и контрастность"), CommandOrigin());
    });
}

void TMainForm::N85Click()
{
    OpenEditPage(this, pgBalance,
                 [this] { SendUsage(QStringLiteral("Цветовой баланс"), CommandOrigin()); });
}

void TMainForm::N86Click()
{
    OpenEditPage(this, pgHue,
                 [this] { SendUsage(QStringLiteral("Оттенки и насыщенность"), CommandOrigin()); });
}

void TMainForm::N96Click()
{
    OpenEditPage(this, pgRotate, [this] {
        SendUsage(QStringLiteral("Поворот"), CommandOrigin(), QStringLiteral("Свободный"));
    });
}

// ---- Previews ----------------------------------------------------------------------

namespace {

// What a page does to the picture with the values of its preview: the
// operation's own function, as its macro player calls it.
void ApplyEditPage(int page, const TEditPanelState& s, bool smooth, TBitmap32& picture)
{
    // EditPageOperation maps unknown numbers to rotation, so without this test a closed panel
    // would turn the picture.
    if (page < pgBrightness || page > pgRotate)
        return;
    const TCorrectionOperation* op = FindCorrectionOperation(EditPageOperation(page));
    // The result and the reason are ignored: brightness, balance, hue and rotation, as declared in
    // CorrectionOperations.cpp, all return true.
    op->apply(picture, EditPageValues(s, page), smooth, nullptr);
}

}  // namespace

// Every preview starts again from the base copy. A picture larger than the
// screen is previewed on a copy the size of the screen, so a slider stays
// responsive on a 24 MP photo; OK then applies the same values to the whole
// picture (Button11Click), so what is committed is what was shown.
void TMainForm::PreviewEditPage(int page)
{
    TEditPanelState& s = *EditPanelState;
    const bool fit = FitButton && FitButton->isChecked();
    TBitmap32& picture = ImgView->Bitmap();
    if (IsNornmalSize32(BaseBitmap, true)) {
        // Starting from the base keeps previews from piling up: moving a slider from 10 to 20
        // applies 20 to the base, not 20 on top of 10.
        picture = BaseBitmap;
        ApplyEditPage(page, s, GetImageInterpolateCheck(), picture);
    } else {
        // Later previews of the same run reuse the copy; only the first pays for the resizing.
        if (!s.reducedPreview || s.reducedBase.Empty()) {
            const QSize screen = this->screen() ? this->screen()->geometry().size() : QSize(1024, 768);
            // The smaller ratio makes both sides fit. A 6000 x 4000 picture on a 1920 x 1080
            // screen has ratios 0.32 and 0.27, so the copy is 1620 x 1080.
            const double k = std::min(double(screen.width()) / BaseBitmap.Width(),
                                      double(screen.height()) / BaseBitmap.Height());
            // At least one pixel is kept per side: a 20000 x 2 picture on a screen 1920 wide has k
            // = 0.096, and its height of 0.192 would otherwise round to 0.
            ResizeBitmap32(BaseBitmap, s.reducedBase, std::max(1, int(std::lround(BaseBitmap.Width() * k))),
                           std::max(1, int(std::lround(BaseBitmap.Height() * k))), TDraftResampler());
            s.reducedPreview = true;
            // Saved only when the copy is made. Later previews already show an enlarged scale, and
            // saving that would lose the user's own.
            s.viewScaleBefore = ImgView->Scale();
        }
        // The values are applied to the shown picture, leaving reducedBase unchanged for the next
        // preview.
        picture = s.reducedBase;
        ApplyEditPage(page, s, GetImageInterpolateCheck(), picture);
        // Enlarges the view by as much as the copy was reduced, so the picture keeps its size on
        // screen: scale 0.25 with widths 6000 and 1620 becomes about 0.93. The width comes from
        // reducedBase because a turn may have changed that of the shown picture.
        if (!fit)
            ImgView->SetScale(s.viewScaleBefore * double(BaseBitmap.Width()) / s.reducedBase.Width());
    }
    ImgView->Changed();
    // Only a rotation or the reduced copy changes the picture's dimensions; the tone pages at full
    // size need no new fit.
    if (fit && (page == pgRotate || s.reducedPreview))
        ScaleFitImg();
}

void TMainForm::EBridMouseUp2()
{
    // Drops a pending timeout, so a direct call is not followed by a second, identical preview.
    TimerBrightness->stop();
    // The slider positions enter the state only here, together with the preview they produce. A
    // move whose timer has not yet fired is therefore not part of what OK commits.
    EditPanelState->brightness = TBrightnessContrastParams{EBrid->Position(), EContrast->Position()};
    PreviewEditPage(pgBrightness);
}

void TMainForm::ERedMouseUp2()
{
    TimerBalance->stop();
    // All three channels are taken together, since the preview restarts from the base and needs
    // the complete set.
    EditPanelState->balance = TColorBalanceParams{ERed->Position(), EGreen->Position(), EBlue->Position()};
    PreviewEditPage(pgBalance);
}

void TMainForm::EHueMouseUp2()
{
    TimerHue->stop();
    EditPanelState->hue = THueSatLightParams{EHue->Position(), ESat->Position(), ELum->Position()};
    PreviewEditPage(pgHue);
}

void TMainForm::ALVMouseUp2()
{
    TimerAngle->stop();
    EditPanelState->angle = ALV->Position();
    // The crop setting is stored with the angle, so the full-size pass on OK and the recorded
    // macro use the setting this preview had, even if the box is changed afterwards.
    EditPanelState->angleAutoCrop = CheckBoxAuroCropRotate->isChecked();
    PreviewEditPage(pgRotate);
}

// Callers put the full-size picture back into the view first; the fit or the saved scale would
// otherwise be applied to the small copy. Does nothing when the preview ran at full size.
void TMainForm::EndReducedPreview()
{
    TEditPanelState& s = *EditPanelState;
    if (!s.reducedPreview)
        return;
    s.reducedPreview = false;
    s.reducedBase.Delete();
    if (FitButton && FitButton->isChecked())
        ScaleFitImg();
    else
        ImgView->SetScale(s.viewScaleBefore);
}

// ---- OK, Cancel, Reset ----------------------------------------------------------------

void TMainForm::Button11Click()
{
    TEditPanelState& s = *EditPanelState;
    // Runs on every way out, including the early return and an exception, so the picture is not
    // left held. ResetBaros also stops the timers, which keeps a late preview from overwriting the
    // committed picture.
    auto finish = qScopeGuard([this, &s] {
        ResetBaros();
        s.page = -1;
        if (OtherMainForm)
            OtherMainForm->SetEditPanelSize(false);
        Waita->setVisible(true);
        SetBlockProcess(false);
    });
    if (s.page < 0)
        return;
    // Without a reduced copy the view already holds the full-size result, and applying the values
    // again is not needed.
    if (s.reducedPreview) {
        // What the preview showed, at full size.
        ImgView->Bitmap() = BaseBitmap;
        ApplyEditPage(s.page, s, GetImageInterpolateCheck(), ImgView->Bitmap());
        ImgView->Changed();
        EndReducedPreview();
    }
    // The page must still be set here, since the caption and the operation id both come from it;
    // the guard sets it to -1 only when the function ends.
    if (HasPicture())
        SaveTemp(PageCaption(s.page), EditPageOperation(s.page));
    EditPanel->hide();
}

void TMainForm::Button12Click()
{
    TEditPanelState& s = *EditPanelState;
    // Releases the picture on every way out, also when no page was open.
    auto finish = qScopeGuard([this, &s] {
        s.page = -1;
        Waita->setVisible(true);
        SetBlockProcess(false);
        if (OtherMainForm)
            OtherMainForm->SetEditPanelSize(false);
    });
    if (s.page < 0)
        return;
    // The base goes back before EndReducedPreview, which sets the scale for a full-size picture.
    ImgView->Bitmap() = BaseBitmap;
    ImgView->Changed();
    EndReducedPreview();
    if (OtherMainForm && mtArrow)
        OtherMainForm->SetDownToolImageIdxBtn(mtArrow);
    EditPanel->hide();
    ResetBaros();
    // A rotation preview at full size has changed the dimensions, which EndReducedPreview ignores
    // because no reduced copy was in use. The page is still readable, as the guard has not run
    // yet.
    if (s.page == pgRotate && FitButton && FitButton->isChecked())
        ScaleFitImg();
}

// Returns to the state just after opening: the panel stays open and the picture stays held. The
// timers are stopped first, so no pending preview brings the old values back, and an OK pressed
// now commits zeros.
void TMainForm::Button13Click()
{
    ResetBaros();
    EditPanelState->ClearPreview();
    ImgView->Bitmap() = BaseBitmap;
    ImgView->Changed();
    // Also clears the reduced flag, so the next preview of a large picture makes a new copy and
    // saves the current scale again.
    EndReducedPreview();
    if (EditMTab->currentIndex() >= pgRotate)
        N10Click();
}

void TMainForm::ResetBaros()
{
    // The sliders go back to 0 without starting a preview: their change
    // reports are held back and every pending preview is dropped.
    const QSignalBlocker b1(EBrid), b2(EContrast), b3(ERed), b4(EGreen), b5(EBlue), b6(EHue), b7(ESat), b8(ELum),
        b9(ALV), b10(AngleUpDown), b11(Angle);
    // The blockers last until the function returns, so the spin box and the angle text below are
    // covered too. The preview values in the state are not touched; Button13Click clears them
    // itself.
    for (TSlimTrackBar* s : {EBrid, EContrast, ERed, EGreen, EBlue, EHue, ESat, ELum, ALV})
        s->SetPosition(0);
    AngleUpDown->setValue(0);
    Angle->setText(QStringLiteral("0"));
    for (QTimer* t : {TimerBrightness, TimerBalance, TimerHue, TimerAngle})
        t->stop();
}

void TMainForm::EditMTabChange()
{
    ImgView->Bitmap() = BaseBitmap;
    ImgView->Changed();
}

// ---- Attaching ------------------------------------------------------------------------

void AttachEditPanel(TMainForm* f)
{
    // AttachCorrectionMacros counts the pages from 0 to 3 in plain numbers, so a renumbering has
    // to be carried over there as well.
    static_assert(pgRotate == 3);
    auto* state = new TEditPanelState(f);
    f->EditPanelState = state;
    // May be null when the panel has no such label; OpenEditPage tests it before setting the text.
    state->header = f->EditPanel->findChild<QLabel*>(QStringLiteral("HeaderControlEditPanel"));
    BuildPages(f);

    // The timers call the same methods that a direct preview uses. The three tone pages wait 100
    // ms after the last change, the rotation 300 ms.
    f->TimerBrightness = MakeTimer(f, 100, &TMainForm::EBridMouseUp2);
    f->TimerBalance = MakeTimer(f, 100, &TMainForm::ERedMouseUp2);
    f->TimerHue = MakeTimer(f, 100, &TMainForm::EHueMouseUp2);
    f->TimerAngle = MakeTimer(f, 300, &TMainForm::ALVMouseUp2);

    for (TSlimTrackBar* s : {f->EBrid, f->EContrast}) {
        QObject::connect(s, &TSlimTrackBar::OnChange, f, [f] { Restart(f->TimerBrightness); });
        QObject::connect(s, &TSlimTrackBar::OnMouseUp, f, [f] { Restart(f->TimerBrightness); });
    }
    for (TSlimTrackBar* s : {f->ERed, f->EGreen, f->EBlue}) {
        QObject::connect(s, &TSlimTrackBar::OnChange, f, [f] { Restart(f->TimerBalance); });
        QObject::connect(s, &TSlimTrackBar::OnMouseUp, f, [f] { Restart(f->TimerBalance); });
    }
    for (TSlimTrackBar* s : {f->EHue, f->ESat, f->ELum}) {
        QObject::connect(s, &TSlimTrackBar::OnChange, f, [f] { Restart(f->TimerHue); });
        // Releasing the mouse previews at once. EHueMouseUp2 stops the timer restarted just before
        // it, so only one preview is made.
        QObject::connect(s, &TSlimTrackBar::OnMouseUp, f, [f] {
            Restart(f->TimerHue);
            f->EHueMouseUp2();
        });
    }

    QObject::connect(f->Button11, &QPushButton::clicked, f, [f] { f->Button11Click(); });
    QObject::connect(f->Button12, &QPushButton::clicked, f, [f] { f->Button12Click(); });
    QObject::connect(f->Button13, &QPushButton::clicked, f, [f] { f->Button13Click(); });
    // The keys name the captions that PageCaption returns, one per page, so a new page needs its
    // key here. The first handler commits as OK does, the second cancels.
    for (const char* key : {"CAPTION_SM_CONTRAST", "CAPTION_SM_BALANCE", "CAPTION_SM_HUE", "CAPTION_SM_ROTATE"})
        f->RegisterHolderHandlers(QString::fromLatin1(key), [f] { f->Button11Click(); },
                                  [f] { f->Button12Click(); });
    // Only the panel's own state is cleared here. The copy is dropped without restoring the view's
    // scale, which is what sets DropReducedCopy apart from EndReducedPreview.
    f->RegisterSidePanel(f->EditPanel, [f] {
        f->ResetBaros();
        f->EditPanelState->page = -1;
        f->EditPanelState->DropReducedCopy();
    });
    // A new picture or a history move leaves no copy of the old one behind.
    for (TMainFormStage stage : {TMainFormStage::NewDocument, TMainFormStage::PictureResized})
        f->AddHook(stage, [f] { f->EditPanelState->DropReducedCopy(); });

    // The stored handler outlives this helper, so the form and the method pointer are captured by
    // value. Running under the MainMenu origin lets the page commands report through CommandOrigin
    // where they were started.
    auto menu = [f](const char* name, void (TMainForm::*command)()) {
        f->BindCommand(QString::fromLatin1(name),
                       [f, command] { f->RunWithOrigin(TCommandOrigin::MainMenu, [f, command] { (f->*command)(); }); });
    };
    menu("N73", &TMainForm::N73Click);
    menu("N85", &TMainForm::N85Click);
    menu("N86", &TMainForm::N86Click);
    menu("N96", &TMainForm::N96Click);

    AttachRotationCommands(f);
    AttachCorrectionMacros(f);
}
