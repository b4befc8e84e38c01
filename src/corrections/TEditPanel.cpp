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
#include <QShortcut>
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
#include "corrections/TEditPanel.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

// Builds the tone, colour balance, hue and free rotation pages and turns their sliders into
// previews and a saved edit. OpenEditPage copies the picture to BaseBitmap and takes the main
// window's process flag. From then on a slider change restarts a timer, whose handler copies the
// positions into State and has PreviewEditPage compute the picture again from BaseBitmap. OK saves
// the result, Cancel puts BaseBitmap back, and both clear the flag. State.page holds the open
// page, or -1 for none. AttachEditPanel makes the widgets, then the timers, then the connections,
// since the handlers use both.
void AttachCorrectionMacros(TEditPanel* panel);
void AttachRotationCommands(TEditPanel* panel);

namespace {

// The values are also tab indexes: OpenEditPage passes them to setCurrentIndex, so they must
// follow the order of the AddPage calls in BuildPages.
enum TEditPage { pgBrightness = 0, pgBalance = 1, pgHue = 2, pgRotate = 3 };

// The caption does three jobs: panel header, BlockText while the page is open, and the name
// SaveTemp gets on OK. Any number outside the first three pages, -1 included, gives the rotation
// caption, so callers test the page first.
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

// Like PageCaption, this falls back to rotation for an unknown page. ApplyEditPage and
// Button11Click therefore reject -1 before they ask.
TMacroOperationId EditPageOperation(int page)
{
    switch (page) {
    case pgBrightness: return TMacroOperationId::Contrast;
    case pgBalance: return TMacroOperationId::Balance;
    case pgHue: return TMacroOperationId::Hue;
    default: return TMacroOperationId::Rotate;
    }
}

// Packs one page's values under the parameter names of the operation table; AddSlider looks up its
// ranges by the same names, so a renamed key must change in both places. The values come from
// State and not from the sliders, so they are those of the last preview handler that ran.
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

// Each change pushes the preview back by the full interval. With 100 ms, changes at 0, 40 and 80
// ms give one preview at 180 ms, not three.
void Restart(QTimer* timer)
{
    timer->stop();
    timer->start();
}

// The timer is single-shot, so a burst of changes ends in one call of the preview, and it belongs
// to the panel, which deletes it.
QTimer* MakeTimer(TEditPanel* panel, int interval, void (TEditPanel::*preview)())
{
    auto* timer = new QTimer(panel);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, panel, preview);
    return timer;
}

// A slider whose range is its parameter's in the operation table.
TSlimTrackBar* AddSlider(QWidget* page, QGridLayout* grid, int row, TMacroOperationId op, const char* name,
                         const QString& left, const QString& right = QString())
{
    auto* slider = new TSlimTrackBar(Qt::Horizontal, page);
    slider->setObjectName(QString::fromLatin1(name));
    // The name is both the widget's object name and the key of the parameter in the table, so it
    // has to match an entry of this operation.
    const TMacroParamDef& param = CorrectionParam(op, name);
    slider->SetMin(int(param.minValue));
    slider->SetMax(int(param.maxValue));
    slider->SetPosition(0);
    auto* l = new QLabel(left, page);
    // Each slider takes two grid rows, labels above and the slider across both columns below: row
    // 2 puts its labels in grid row 4 and the slider in grid row 5.
    grid->addWidget(l, row * 2, 0);
    if (!right.isEmpty()) {
        auto* r = new QLabel(right, page);
        r->setAlignment(Qt::AlignRight);
        grid->addWidget(r, row * 2, 1);
    }
    grid->addWidget(slider, row * 2 + 1, 0, 1, 2);
    return slider;
}

QWidget* AddPage(QTabWidget* tabs, const QString& name, const QString& caption)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
}


// A failure to report is swallowed, so it can't keep the page from opening.
void SendUsage(const QString& name, const QString& v1, const QString& v2 = QString())
{
    try {
        TrackingAPI().SendEvent(name, v1, v2);
    } catch (...) {
    }
}

// Only creates the widgets and stores them in the panel. Nothing is connected yet, so setting
// ranges and positions here can't start a timer, and none exists at this point.
void BuildPages(TEditPanel* e)
{
    TMainForm* f = e->Form();
    QTabWidget* tabs = f->EditMTab;
    QWidget* p0 = AddPage(tabs, QStringLiteral("TabSheet6"), QStringLiteral("Яркость"));
    auto* g0 = new QGridLayout(p0);
    e->EBrid = AddSlider(p0, g0, 0, TMacroOperationId::Contrast, "EBrid", QStringLiteral("Яркость"));
    e->EContrast = AddSlider(p0, g0, 1, TMacroOperationId::Contrast, "EContrast", QStringLiteral("Контраст"));

    QWidget* p1 = AddPage(tabs, QStringLiteral("TabSheet7"), QStringLiteral("Баланс"));
    auto* g1 = new QGridLayout(p1);
    e->ERed = AddSlider(p1, g1, 0, TMacroOperationId::Balance, "ERed", QStringLiteral("Голубой"), QStringLiteral("Красный"));
    e->EGreen =
        AddSlider(p1, g1, 1, TMacroOperationId::Balance, "EGreen", QStringLiteral("Пурпурный"), QStringLiteral("Зелёный"));
    e->EBlue = AddSlider(p1, g1, 2, TMacroOperationId::Balance, "EBlue", QStringLiteral("Жёлтый"), QStringLiteral("Синий"));

    QWidget* p2 = AddPage(tabs, QStringLiteral("TabSheet8"), QStringLiteral("Оттенки"));
    auto* g2 = new QGridLayout(p2);
    e->EHue = AddSlider(p2, g2, 0, TMacroOperationId::Hue, "EHue", QStringLiteral("Оттенок"));
    e->ESat = AddSlider(p2, g2, 1, TMacroOperationId::Hue, "ESat", QStringLiteral("Насыщенность"));
    e->ELum = AddSlider(p2, g2, 2, TMacroOperationId::Hue, "ELum", QStringLiteral("Светлота"));

    QWidget* p3 = AddPage(tabs, QStringLiteral("TabSheet10"), QStringLiteral("Поворот"));
    auto* g3 = new QGridLayout(p3);
    e->ALV = new TSlimTrackBar(Qt::Horizontal, p3);
    e->ALV->setObjectName(QStringLiteral("ALV"));
    e->ALV->setAccessibleName(QStringLiteral("Угол поворота, ползунок"));
    const TMacroParamDef& angle = CorrectionParam(TMacroOperationId::Rotate, "ALV");
    e->ALV->SetMin(int(angle.minValue));
    e->ALV->SetMax(int(angle.maxValue));
    e->ALV->setTickPosition(QSlider::NoTicks);
    e->Angle = new QLineEdit(QStringLiteral("0"), p3);
    e->Angle->setObjectName(QStringLiteral("Angle"));
    e->Angle->setAccessibleName(QStringLiteral("Угол поворота, градусы"));
    // The pattern limits the characters, not their order: "--1,." and an empty text both pass.
    // That matters for leaving the edit, because QLineEdit reports editingFinished only for text
    // its validator accepts, and AngleExit needs that report to put the angle in use back.
    e->Angle->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.,]*")), e->Angle));
    e->AngleUpDown = new QSpinBox(p3);
    e->AngleUpDown->setObjectName(QStringLiteral("AngleUpDown"));
    e->AngleUpDown->setAccessibleName(QStringLiteral("Угол поворота, стрелки"));
    // The same range as the slider. QSpinBox clamps what setValue gives it, so a narrower range
    // would make it show another angle than the slider.
    e->AngleUpDown->setRange(int(angle.minValue), int(angle.maxValue));
    // Wide enough for the whole range's value ("-180") beside its arrows.
    e->AngleUpDown->setMinimumWidth(e->AngleUpDown->sizeHint().width());
    e->AngleUpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    e->sBitBtn1 = new QPushButton(QStringLiteral(" 90 влево  "), p3);
    e->sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    e->sBitBtn2 = new QPushButton(QStringLiteral("90  вправо"), p3);
    e->sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    e->CheckBoxAuroCropRotate = new QCheckBox(QStringLiteral("Обрезать автоматически"), p3);
    e->CheckBoxAuroCropRotate->setObjectName(QStringLiteral("CheckBoxAuroCropRotate"));
    g3->addWidget(e->ALV, 0, 0, 1, 2);
    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(e->Angle);
    angleRow->addWidget(e->AngleUpDown);
    g3->addLayout(angleRow, 0, 2);
    g3->addWidget(e->sBitBtn1, 1, 0);
    g3->addWidget(e->sBitBtn2, 1, 1);
    g3->addWidget(e->CheckBoxAuroCropRotate, 2, 0, 1, 3);
    // The pages are turned by the menu commands, never by tabs: the hidden
    // tab bar (the tab widget's focus proxy) takes no focus, or Tab would
    // stop on it, unseen, instead of walking the page's controls.
    tabs->tabBar()->hide();
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    tabs->setFocusPolicy(Qt::NoFocus);

    auto* buttons = new QHBoxLayout(f->EditPnlBtns);
    e->Button11 = new QPushButton(QStringLiteral("ОК"), f->EditPnlBtns);
    e->Button11->setObjectName(QStringLiteral("Button11"));
    e->Button12 = new QPushButton(QStringLiteral("Отмена"), f->EditPnlBtns);
    e->Button12->setObjectName(QStringLiteral("Button12"));
    e->Button13 = new QPushButton(QStringLiteral("Сброс"), f->EditPnlBtns);
    e->Button13->setObjectName(QStringLiteral("Button13"));
    buttons->addWidget(e->Button13);
    buttons->addStretch(1);
    buttons->addWidget(e->Button11);
    buttons->addWidget(e->Button12);
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------

namespace {

// The common opening of a page; false when the holder question refused.
bool OpenEditPage(TEditPanel* e, int page, const std::function<void()>& usageEvent)
{
    TMainForm* f = e->Form();
    // Comes before any change, so a refusal leaves the page that is open, its base copy and its
    // values as they were.
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return false;
    // Sent only once the holder test has let the command through, so a refused opening reports
    // nothing.
    usageEvent();
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    f->CloseOtherPanels();
    f->EditPanel->show();
    f->ScrollBox1Rangering(f->EditPanel);
    f->EditMTab->setCurrentIndex(page);
    // Taken after the holder question and the closing of other panels, because the holder's OK may
    // still write to the picture. An earlier copy would make Cancel and every preview go back to a
    // picture without that edit.
    f->BaseBitmap = f->ImgView->Bitmap();
    TEditPanelState& s = e->State;
    // PreviewEditPage reuses the reduced copy as long as reducedPreview is set, so one left from
    // an earlier opening would be shown in place of the new base.
    s.DropReducedCopy();
    s.page = page;
    s.ClearPreview();
    // The flag stays set for as long as the page is open, past the end of this function; the scope
    // guards of Button11Click and Button12Click clear it.
    f->SetBlockProcess(true);
    f->BlockText = PageCaption(page);
    if (s.header)
        s.header->setText(f->BlockText);
    return true;
}

}  // namespace

void TEditPanel::N73Click()
{
    OpenEditPage(this, pgBrightness, [this] {
        SendUsage(QStringLiteral("Яркость и контрастность"), m_form->CommandOrigin());
    });
}

void TEditPanel::N85Click()
{
    OpenEditPage(this, pgBalance,
                 [this] { SendUsage(QStringLiteral("Цветовой баланс"), m_form->CommandOrigin()); });
}

void TEditPanel::N86Click()
{
    OpenEditPage(this, pgHue,
                 [this] { SendUsage(QStringLiteral("Оттенки и насыщенность"), m_form->CommandOrigin()); });
}

// The event has the same name as that of the fixed turns, which send 90 or 180 as the value;
// "Свободный" tells the free rotation apart.
void TEditPanel::N96Click()
{
    OpenEditPage(this, pgRotate, [this] {
        SendUsage(QStringLiteral("Поворот"), m_form->CommandOrigin(), QStringLiteral("Свободный"));
    });
}

// ---- Previews ----------------------------------------------------------------------

namespace {

// What a page does to the picture with the values of its preview: the
// operation's own function, as its macro player calls it.
void ApplyEditPage(int page, const TEditPanelState& s, bool smooth, TBitmap32& picture)
{
    // Without this test a page of -1 would be carried out as a rotation, the fallback of
    // EditPageOperation.
    if (page < pgBrightness || page > pgRotate)
        return;
    const TCorrectionOperation* op = FindCorrectionOperation(EditPageOperation(page));
    op->apply(picture, EditPageValues(s, page), smooth, nullptr);
}

}  // namespace

// Every preview starts again from the base copy. A picture larger than the
// screen is previewed on a copy the size of the screen, so a slider stays
// responsive on a 24 MP photo; OK then applies the same values to the whole
// picture (Button11Click), so what is committed is what was shown.
void TEditPanel::PreviewEditPage(int page)
{
    TEditPanelState& s = State;
    const bool fit = m_form->FitButton && m_form->FitButton->isChecked();
    TBitmap32& picture = m_form->ImgView->Bitmap();
    // A picture that passes this test is previewed at full size, so the view already holds the
    // final result and OK has nothing to compute again.
    if (m_form->IsNornmalSize32(m_form->BaseBitmap, true)) {
        picture = m_form->BaseBitmap;
        ApplyEditPage(page, s, m_form->GetImageInterpolateCheck(), picture);
    } else {
        // The reduced copy is made by the first preview and kept for the next ones. The operation
        // works on the view's picture, never on reducedBase, so effects don't add up from one
        // preview to the next.
        if (!s.reducedPreview || s.reducedBase.Empty()) {
            const QSize screen = m_form->screen() ? m_form->screen()->geometry().size() : QSize(1024, 768);
            // The smaller ratio makes both sides fit. For 6000 x 4000 on a 1920 x 1080 screen the
            // ratios are 0.32 and 0.27, so k is 0.27 and the copy is 1620 x 1080.
            const double k = std::min(double(screen.width()) / m_form->BaseBitmap.Width(),
                                      double(screen.height()) / m_form->BaseBitmap.Height());
            // The lower limit of 1 matters for thin strips: 20000 x 4 on the same screen gives k =
            // 0.096 and a height of 0.384, which rounds to 0.
            ResizeBitmap32(m_form->BaseBitmap, s.reducedBase, std::max(1, int(std::lround(m_form->BaseBitmap.Width() * k))),
                           std::max(1, int(std::lround(m_form->BaseBitmap.Height() * k))), TDraftResampler());
            s.reducedPreview = true;
            // Saved only when the copy is made, while the view still has the scale of the full
            // picture. Later previews have changed that scale, and EndReducedPreview needs the
            // original.
            s.viewScaleBefore = m_form->ImgView->Scale();
            m_form->PreviewReduction = double(s.reducedBase.Width()) / m_form->BaseBitmap.Width();
        }
        picture = s.reducedBase;
        ApplyEditPage(page, s, m_form->GetImageInterpolateCheck(), picture);
        // Enlarges the view by as much as the picture shrank, so it keeps its size on screen: a
        // scale of 0.5 with a reduction of 0.27 becomes about 1.85.
        if (!fit)
            m_form->ImgView->SetScale(s.viewScaleBefore / m_form->PreviewReduction);
    }
    m_form->ImgView->Changed();
    // A free turn can change the picture's size, and a reduced copy has another size than the
    // base, so in both cases the fit has to be worked out again.
    if (fit && (page == pgRotate || s.reducedPreview))
        m_form->ScaleFitImg();
}

// Both sliders are read together, because every preview starts from the base and needs the whole
// set of values, not just the one that moved.
void TEditPanel::EBridMouseUp2()
{
    TimerBrightness->stop();
    State.brightness = TBrightnessContrastParams{EBrid->Position(), EContrast->Position()};
    PreviewEditPage(pgBrightness);
}

void TEditPanel::ERedMouseUp2()
{
    TimerBalance->stop();
    State.balance = TColorBalanceParams{ERed->Position(), EGreen->Position(), EBlue->Position()};
    PreviewEditPage(pgBalance);
}

// Runs from the timer and also directly on mouse release. Stopping the timer first keeps the same
// values from being previewed a second time 100 ms later.
void TEditPanel::EHueMouseUp2()
{
    TimerHue->stop();
    State.hue = THueSatLightParams{EHue->Position(), ESat->Position(), ELum->Position()};
    PreviewEditPage(pgHue);
}

// The angle counts from the base picture: moving from 10 to 20 shows a turn of 20 degrees, not 30.
// StepTo90 and the crop check box call this directly, without waiting for the timer.
void TEditPanel::ALVMouseUp2()
{
    TimerAngle->stop();
    State.angle = ALV->Position();
    State.angleAutoCrop = CheckBoxAuroCropRotate->isChecked();
    PreviewEditPage(pgRotate);
}

// Does nothing if no reduced preview is active. Callers put the full-size picture back into the
// view first, because the fit or the scale set here is meant for that picture. The fit button is
// read as it stands now, not as it was when the preview began.
void TEditPanel::EndReducedPreview()
{
    TEditPanelState& s = State;
    if (!s.reducedPreview)
        return;
    s.reducedPreview = false;
    s.reducedBase.Delete();
    m_form->PreviewReduction = 1.0;
    if (m_form->FitButton && m_form->FitButton->isChecked())
        m_form->ScaleFitImg();
    else
        m_form->ImgView->SetScale(s.viewScaleBefore);
}

// ---- OK, Cancel, Reset ----------------------------------------------------------------

void TEditPanel::Button11Click()
{
    TEditPanelState& s = State;
    // Runs on every way out, the early return and an exception included, so the process flag is
    // never left set. It also keeps s.page valid until the body has finished with it.
    auto finish = qScopeGuard([this, &s] {
        ResetBaros();
        s.page = -1;
        if (m_form->OtherMainForm)
            m_form->OtherMainForm->SetEditPanelSize(false);
        m_form->Waita->setVisible(true);
        m_form->SetBlockProcess(false);
    });
    if (s.page < 0)
        return;
    if (s.reducedPreview) {
        // What the preview showed, at full size.
        m_form->ImgView->Bitmap() = m_form->BaseBitmap;
        // The values come from State, so the result matches the last preview even if a slider has
        // moved since; ResetBaros then drops that waiting change.
        ApplyEditPage(s.page, s, m_form->GetImageInterpolateCheck(), m_form->ImgView->Bitmap());
        m_form->ImgView->Changed();
        EndReducedPreview();
    }
    // Has to come before the guard sets the page to -1, or the edit would be saved with the
    // caption and operation of a rotation.
    if (m_form->HasPicture())
        m_form->SaveTemp(PageCaption(s.page), EditPageOperation(s.page));
    m_form->EditPanel->hide();
}

void TEditPanel::Button12Click()
{
    TEditPanelState& s = State;
    // As with OK, the flag is released on every exit, even when no page was open.
    auto finish = qScopeGuard([this, &s] {
        s.page = -1;
        m_form->Waita->setVisible(true);
        m_form->SetBlockProcess(false);
        if (m_form->OtherMainForm)
            m_form->OtherMainForm->SetEditPanelSize(false);
    });
    if (s.page < 0)
        return;
    m_form->ImgView->Bitmap() = m_form->BaseBitmap;
    m_form->ImgView->Changed();
    EndReducedPreview();
    if (m_form->OtherMainForm && m_form->mtArrow)
        m_form->OtherMainForm->SetDownToolImageIdxBtn(m_form->mtArrow);
    m_form->EditPanel->hide();
    ResetBaros();
    // EndReducedPreview fits the view again only after a reduced preview. A rotation previewed at
    // full size may have changed the picture's size too, so the restored one is fitted here. The
    // page number is still valid, as the guard clears it later.
    if (s.page == pgRotate && m_form->FitButton && m_form->FitButton->isChecked())
        m_form->ScaleFitImg();
}

// The page stays open: BaseBitmap, State.page and the process flag are kept, so the sliders can be
// used again at once. The timers are stopped first, or a waiting preview could replace the
// restored picture.
void TEditPanel::Button13Click()
{
    ResetBaros();
    State.ClearPreview();
    m_form->ImgView->Bitmap() = m_form->BaseBitmap;
    m_form->ImgView->Changed();
    EndReducedPreview();
    if (m_form->EditMTab->currentIndex() >= pgRotate)
        m_form->N10Click();
}

void TEditPanel::ResetBaros()
{
    // The sliders go back to 0 without starting a preview: their change
    // reports are held back and every pending preview is dropped.
    const QSignalBlocker b1(EBrid), b2(EContrast), b3(ERed), b4(EGreen), b5(EBlue), b6(EHue), b7(ESat), b8(ELum),
        b9(ALV), b10(AngleUpDown), b11(Angle);
    for (TSlimTrackBar* s : {EBrid, EContrast, ERed, EGreen, EBlue, EHue, ESat, ELum, ALV})
        s->SetPosition(0);
    // With the slider's signals blocked, ALVChange doesn't run to copy its position to the other
    // two angle controls, so they are set here.
    AngleUpDown->setValue(0);
    Angle->setText(QStringLiteral("0"));
    // Blocked signals only prevent new starts. A timer already running would still fire, perhaps
    // after the page has closed, and overwrite the picture from BaseBitmap.
    for (QTimer* t : {TimerBrightness, TimerBalance, TimerHue, TimerAngle})
        t->stop();
}

// ---- Attaching ------------------------------------------------------------------------

TEditPanel::TEditPanel(TMainForm* form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("TEditPanel"));
}

// Finds the panel by the object name its constructor sets, among the form's direct children only.
// The result is null for a null form and until AttachEditPanel has run; AttachHorizon binds its
// command through it and so needs the panel to exist.
TEditPanel* TEditPanel::Of(const TMainForm* form)
{
    return form ? form->findChild<TEditPanel*>(QStringLiteral("TEditPanel"), Qt::FindDirectChildrenOnly) : nullptr;
}

void AttachEditPanel(TMainForm* f)
{
    static_assert(pgRotate == 3);
    auto* e = new TEditPanel(f);
    e->State.header = f->EditPanel->findChild<QLabel*>(QStringLiteral("HeaderControlEditPanel"));
    BuildPages(e);

    e->TimerBrightness = MakeTimer(e, 100, &TEditPanel::EBridMouseUp2);
    e->TimerBalance = MakeTimer(e, 100, &TEditPanel::ERedMouseUp2);
    e->TimerHue = MakeTimer(e, 100, &TEditPanel::EHueMouseUp2);
    // Typing and the arrows move the angle slider too, so they share this timer. Typing "45" with
    // 200 ms between the keys gives one preview at 45 and none at 4.
    e->TimerAngle = MakeTimer(e, 300, &TEditPanel::ALVMouseUp2);

    for (TSlimTrackBar* s : {e->EBrid, e->EContrast}) {
        QObject::connect(s, &TSlimTrackBar::OnChange, e, [e] { Restart(e->TimerBrightness); });
        QObject::connect(s, &TSlimTrackBar::OnMouseUp, e, [e] { Restart(e->TimerBrightness); });
    }
    for (TSlimTrackBar* s : {e->ERed, e->EGreen, e->EBlue}) {
        QObject::connect(s, &TSlimTrackBar::OnChange, e, [e] { Restart(e->TimerBalance); });
        QObject::connect(s, &TSlimTrackBar::OnMouseUp, e, [e] { Restart(e->TimerBalance); });
    }
    for (TSlimTrackBar* s : {e->EHue, e->ESat, e->ELum}) {
        QObject::connect(s, &TSlimTrackBar::OnChange, e, [e] { Restart(e->TimerHue); });
        QObject::connect(s, &TSlimTrackBar::OnMouseUp, e, [e] {
            Restart(e->TimerHue);
            // The call stops the timer just restarted, so releasing the mouse on a hue slider
            // previews at once and only once.
            e->EHueMouseUp2();
        });
    }

    QObject::connect(e->Button11, &QPushButton::clicked, e, [e] { e->Button11Click(); });
    QObject::connect(e->Button12, &QPushButton::clicked, e, [e] { e->Button12Click(); });
    QObject::connect(e->Button13, &QPushButton::clicked, e, [e] { e->Button13Click(); });
    // Esc cancels the open page as its "Отмена" does (the crop page has a
    // cancel button of its own), wherever the focus is in the main window.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), f->EditPanel);
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, e, [f] {
        // Only a button that is visible and enabled counts, so Esc acts on the page being shown.
        // The search ends with the first one clicked, and one key press never cancels twice.
        for (const char* name : {"CropCancel", "Button12"})
            for (QPushButton* b : f->EditPanel->findChildren<QPushButton*>(QString::fromLatin1(name)))
                if (b->isVisible() && b->isEnabled()) {
                    b->click();
                    return;
                }
    });
    // The four pages share one pair of handlers, since State.page tells them which page is open.
    for (const char* key : {"CAPTION_SM_CONTRAST", "CAPTION_SM_BALANCE", "CAPTION_SM_HUE", "CAPTION_SM_ROTATE"})
        f->RegisterHolderHandlers(QString::fromLatin1(key), [e] { e->Button11Click(); },
                                  [e] { e->Button12Click(); });
    // Clears the panel's own state only. Unlike Cancel it neither restores the picture nor
    // releases the process flag.
    f->RegisterSidePanel(f->EditPanel, [e] {
        e->ResetBaros();
        e->State.page = -1;
        e->State.DropReducedCopy();
    });
    // A new picture or a history move leaves no copy of the old one behind.
    for (TMainFormStage stage : {TMainFormStage::NewDocument, TMainFormStage::PictureResized})
        f->AddHook(stage, [e] { e->State.DropReducedCopy(); });

    BindPanelCommands(e, {{"N73", &TEditPanel::N73Click},
                          {"N85", &TEditPanel::N85Click},
                          {"N86", &TEditPanel::N86Click},
                          {"N96", &TEditPanel::N96Click}});
    // Connects to the angle controls and uses TimerAngle, so it must follow BuildPages and the
    // making of the timers.
    AttachRotationCommands(e);
    AttachCorrectionMacros(e);
}

// Each command runs with the main menu as its origin, which is what CommandOrigin then gives the
// usage events. The panel must not be null.
void BindPanelCommands(TEditPanel* e, std::initializer_list<TPanelCommand> commands)
{
    TMainForm* f = e->Form();
    for (const TPanelCommand& c : commands) {
        // Copied because the handler outlives the list: a reference to c would dangle once this
        // call returns.
        const auto command = c.command;
        f->BindCommand(QString::fromLatin1(c.name), [f, e, command] {
            f->RunWithOrigin(TCommandOrigin::MainMenu, [e, command] { (e->*command)(); });
        });
    }
}
