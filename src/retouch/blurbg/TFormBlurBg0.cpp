/*
 * Turns slider values into a preview on the view and a full-size picture on Apply or Save. Prepare
 * keeps the photo twice, at full size and as a working copy that may be shrunk. A slider change
 * goes through LetsSelectAndEffect, which draws the guides at once and restarts BorderBlurTimer;
 * the timer then calls SetBackground, or just MakeSelection when automatic redrawing is off.
 * Renders start from m_work or m_full, never from m_shown, so the effect doesn't pile up. The
 * constructor reads the stored settings and done writes them, except in a replay.
 */
#include "retouch/blurbg/TFormBlurBg0.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPen>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "platform/widgets/TWrappedCheckBox.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/dialogs/TWaitForm.h"

#include <QScopeGuard>

namespace {

// Starts the name of each stored setting, so changing it loses the values users have saved.
const QString kForm = QStringLiteral("FormBlurBg0");

QSlider* Bar(QWidget* parent, int lo, int hi, int value)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

} // namespace

TFormBlurBg0::TFormBlurBg0(QWidget* parent, bool replaying)
    : TBgDialogFrame(parent, kForm, QStringLiteral("Эффект миниатюры (Tilt-Shift)")), m_replaying(replaying)
{
    HintLbl->setText(QStringLiteral("Задайте положение, ширину и угол резкой полосы ползунками справа."));
    static_cast<QLabel*>(ProgressPanel)->setText(QStringLiteral("Пожалуйста подождите, выполняется применение эффекта..."));
    // No zoom bar here, and no outline drawn by hand.
    FitButton->parentWidget()->hide();
    Imaga->SetPolygonSelectionEnabled(false);

    auto* v = new QVBoxLayout(PanelRight);
    auto* border = new QGroupBox(QStringLiteral("Размытие границ:"), PanelRight);
    BorderBlurBar = Bar(border, 0, 10, 5);
    (new QVBoxLayout(border))->addWidget(BorderBlurBar);
    v->addWidget(border);
    DeselectBtn = new QPushButton(QStringLiteral("Сбросить эффект"), PanelRight);
    v->addWidget(DeselectBtn);
    auto* bg = new QGroupBox(QStringLiteral("Размытие фона:"), PanelRight);
    BGBlurBar = Bar(bg, 0, 10, 1);
    (new QVBoxLayout(bg))->addWidget(BGBlurBar);
    v->addWidget(bg);

    // Fills one slider and spin edit pair; bar and edit are references, so the members themselves
    // are set. A pair takes two grid rows, which is why callers step the row by 2.
    auto paired = [](QGroupBox* box, QGridLayout* g, int row, const QString& caption, const QString& unit, int lo,
                     int hi, int value, QSlider*& bar, QSpinBox*& edit) {
        g->addWidget(new QLabel(caption, box), row, 0);
        edit = new QSpinBox(box);
        edit->setRange(lo, hi);
        edit->setValue(value);
        edit->setSuffix(unit);
        g->addWidget(edit, row, 1);
        bar = Bar(box, lo, hi, value);
        g->addWidget(bar, row + 1, 0, 1, 2);
    };
    auto* params = new QGroupBox(QStringLiteral("Параметры:"), PanelRight);
    auto* pg = new QGridLayout(params);
    paired(params, pg, 0, QStringLiteral("Ширина фокуса:"), QStringLiteral("%"), 1, 100, 35, FocusBar, FocusSEdit);
    paired(params, pg, 2, QStringLiteral("Угол поворота:"), QStringLiteral("°"), -180, 180, 0, AngleBar, AngleSedit);
    auto* satContr = new TWrappedCheckBox(QStringLiteral("Повысить контраст и насыщенность"), params);
    SatContrCB = satContr->Box();
    SatContrCB->setChecked(true);
    pg->addWidget(satContr, 4, 0, 1, 2);
    v->addWidget(params);
    auto* centre = new QGroupBox(QStringLiteral("Центр фокуса:"), PanelRight);
    auto* cg = new QGridLayout(centre);
    paired(centre, cg, 0, QStringLiteral("По горизонтали:"), QStringLiteral("%"), 0, 100, 50, XBar, XSEdit);
    paired(centre, cg, 2, QStringLiteral("По вертикали:"), QStringLiteral("%"), 0, 100, 60, YBar, YSEdit);
    v->addWidget(centre);
    ApplayTiltsBtn = new QPushButton(QStringLiteral("Просмотр эффекта"), PanelRight);
    AutomaticReTiltCB = new QCheckBox(QStringLiteral("Автоматически перерисовывать"), PanelRight);
    AutomaticReTiltCB->setChecked(true);
    // Matches the checked box above. The toggled handler is connected later and doesn't see that
    // setChecked, so the start state is set by hand.
    ApplayTiltsBtn->setEnabled(false);
    v->addWidget(ApplayTiltsBtn);
    v->addWidget(AutomaticReTiltCB);
    v->addStretch(1);

    // Starting a running timer begins the 500 ms anew, so dragging a slider leads to one render
    // after it rests.
    BorderBlurTimer = new QTimer(this);
    BorderBlurTimer->setSingleShot(true);
    BorderBlurTimer->setInterval(500);
    connect(BorderBlurTimer, &QTimer::timeout, this, [this] {
        BorderBlurTimer->stop();
        if (AutomaticReTiltCB->isChecked())
            SetBackground();
        else
            MakeSelection();
    });

    // Each slider and its spin edit mirror each other.
    for (auto [bar, edit] : {std::pair{FocusBar, FocusSEdit}, std::pair{AngleBar, AngleSedit}, std::pair{XBar, XSEdit},
                             std::pair{YBar, YSEdit}}) {
        // The blocker keeps the spin edit from answering with its own valueChanged, so one change
        // calls LetsSelectAndEffect once. The opposite handler below does the same.
        connect(bar, &QSlider::valueChanged, this, [this, edit = edit](int value) {
            const QSignalBlocker b(edit);
            edit->setValue(value);
            LetsSelectAndEffect();
        });
        connect(edit, &QSpinBox::valueChanged, this, [this, bar = bar](int value) {
            const QSignalBlocker b(bar);
            bar->setValue(value);
            LetsSelectAndEffect();
        });
    }
    for (QSlider* s : {BGBlurBar, BorderBlurBar})
        connect(s, &QSlider::valueChanged, this, [this] { LetsSelectAndEffect(); });
    // This box doesn't move the band, so the guides aren't redrawn and only the timer starts.
    connect(SatContrCB, &QCheckBox::toggled, this, [this] { BorderBlurTimer->start(); });
    connect(ApplayTiltsBtn, &QPushButton::clicked, this, [this] { SetBackground(); });
    connect(AutomaticReTiltCB, &QCheckBox::toggled, this,
            [this](bool on) { ApplayTiltsBtn->setEnabled(!on); });
    connect(DeselectBtn, &QPushButton::clicked, this, [this] { DeselectBtnClick(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });

    // By now the signals are connected, so LoadFromRegistry has to block them or loading would
    // start a redraw.
    if (!m_replaying && LoadPlacement())
        LoadFromRegistry();
}

// Shrinks the working copy when either side exceeds workingSize, keeping the proportions. A
// 4000x3000 photo with a 1000x1000 limit gives k = 0.25, a 1000x750 copy and RealSizeKoefX = 4. A
// replay keeps the full size and a factor of 1. Nothing is rendered here; the plain picture and
// the guides are shown.
void TFormBlurBg0::Prepare(const TBitmap32& photo, QSize workingSize)
{
    SetPhotoWidth(photo.Width());
    m_full = photo;
    m_work = photo;
    RealSizeKoefX = 1.0;
    if (!m_replaying && !photo.Empty() && workingSize.width() > 0 && workingSize.height() > 0
        && (photo.Width() > workingSize.width() || photo.Height() > workingSize.height())) {
        const double k = std::min(double(workingSize.width()) / photo.Width(), double(workingSize.height()) / photo.Height());
        // At least 1 pixel, since a very narrow photo could round to 0 and w is a divisor below.
        const int w = std::max(1, int(std::lround(photo.Width() * k)));
        const int h = std::max(1, int(std::lround(photo.Height() * k)));
        ResizeBitmap32(photo, m_work, w, h, TDraftResampler());
        RealSizeKoefX = double(photo.Width()) / w;
    }
    Show(m_work);
    MakeSelection();
}

TTiltShiftParams TFormBlurBg0::CurrentParams() const
{
    TTiltShiftParams p;
    p.BGBlur = BGBlurBar->value();
    p.Feather = BorderBlurBar->value();
    p.X = XBar->value();
    p.Y = YBar->value();
    p.Focus = FocusBar->value();
    p.Angle = AngleBar->value();
    p.SatContr = SatContrCB->isChecked();
    return p;
}

// Signals are blocked, so neither the mirroring nor the timer runs. That is why the slider and the
// spin edit are both set here, and why a caller that wants the view to follow must call
// MakeSelection or SetBackground itself.
void TFormBlurBg0::SetParams(const TTiltShiftParams& p)
{
    const QSignalBlocker b1(BGBlurBar), b2(BorderBlurBar), b3(XBar), b4(YBar), b5(FocusBar), b6(AngleBar);
    const QSignalBlocker e1(XSEdit), e2(YSEdit), e3(FocusSEdit), e4(AngleSedit), c(SatContrCB);
    BGBlurBar->setValue(p.BGBlur);
    BorderBlurBar->setValue(p.Feather);
    XBar->setValue(p.X);
    XSEdit->setValue(p.X);
    YBar->setValue(p.Y);
    YSEdit->setValue(p.Y);
    FocusBar->setValue(p.Focus);
    FocusSEdit->setValue(p.Focus);
    AngleBar->setValue(p.Angle);
    AngleSedit->setValue(p.Angle);
    SatContrCB->setChecked(p.SatContr);
}

// Rebuilds the guides from the sliders in the coordinates of the picture on the view. Without a
// picture the old guides are still removed.
void TFormBlurBg0::MakeSelection()
{
    const QSize s = Imaga->PictureSize();
    auto& guides = Imaga->Guides();
    guides.clear();
    if (s.isEmpty()) {
        Imaga->update();
        return;
    }
    const TTiltShiftParams p = CurrentParams();
    const TTiltBand band = TiltShiftBand(s.width(), s.height(), p, true);
    QPen dashed(QColor(255, 255, 0), 2, Qt::DashLine);
    QPen solid(QColor(255, 255, 0), 2);
    QPainterPath e1, e2, circle, cross;
    // The two dashed lines join corners 0 to 3 and 1 to 2, the long edges of the band.
    e1.moveTo(band.Points[0]);
    e1.lineTo(band.Points[3]);
    e2.moveTo(band.Points[1]);
    e2.lineTo(band.Points[2]);
    // Up to a focus of 6 the circle takes the band's half width; above that it stays at 3% of the
    // picture width, 30 pixels for a width of 1000.
    const double r = p.Focus <= 6 ? band.HalfWidth : 0.03 * s.width();
    const QPointF c = band.Centre;
    circle.addEllipse(c, r, r);
    cross.moveTo(c.x() - 0.75 * r, c.y());
    cross.lineTo(c.x() - 0.75 * r + 1.5 * r, c.y());
    cross.moveTo(c.x(), c.y() - 0.75 * r);
    cross.lineTo(c.x(), c.y() - 0.75 * r + 1.55 * r);
    guides.push_back({e1, dashed});
    guides.push_back({e2, dashed});
    guides.push_back({circle, solid});
    guides.push_back({cross, solid});
    Imaga->update();
}

void TFormBlurBg0::Show(const TBitmap32& picture)
{
    m_shown = picture;
    Imaga->SetPicture(picture);
    FitShown();
}

void TFormBlurBg0::FitShown() { Imaga->SetZoom(Imaga->FitZoom() * 0.98); }

void TFormBlurBg0::resizeEvent(QResizeEvent* e)
{
    // The view has its new size already (the layout goes first); the first
    // of these comes when the window is shown, which is when the view has
    // its real size at all.
    TBgDialogFrame::resizeEvent(e);
    // The result turns non-zero once the dialog is accepted, and the zoom is then left alone.
    // Before that, each resize replaces a zoom the user has chosen.
    if (result() == 0)
        FitShown();
}

// Renders the preview on the calling thread, so the window waits for it. The guides go first and
// stay away until the next slider change, leaving the result visible without lines.
bool TFormBlurBg0::SetBackground()
{
    // A direct call, as from the button, would otherwise be followed by a second render from the
    // pending timer.
    BorderBlurTimer->stop();
    Imaga->Guides().clear();
    ShowProgress(true);
    TBitmap32 out;
    try {
        RenderTiltShift(m_work, CurrentParams(), RealSizeKoefX, false, out);
    } catch (...) {
        // The panel must be hidden on failure too; the exception then goes on to the caller and
        // the old picture stays.
        ShowProgress(false);
        throw;
    }
    ShowProgress(false);
    ++Renders;
    Show(out);
    return true;
}

void TFormBlurBg0::LetsSelectAndEffect()
{
    MakeSelection();
    BorderBlurTimer->start();
}

// Only the view goes back: the sliders keep their values, so a later Apply still renders the
// effect they describe.
void TFormBlurBg0::DeselectBtnClick()
{
    // A pending redraw would bring the effect back a moment later.
    BorderBlurTimer->stop();
    // The untouched photo; the guides stay until the next change.
    m_shown = m_work;
    Imaga->SetPicture(m_work);
    FitShown();
}

// Renders m_full, puts the picture on white, hands it to Result and closes the dialog. If the
// render throws, accept isn't reached and the dialog stays open.
void TFormBlurBg0::ButtonApplyClick()
{
    BorderBlurTimer->stop();
    TBitmap32 out;
    {
        // The full-size work takes a while on a large photo: it runs on a
        // thread of its own behind the wait notice, the windows drawn
        // meanwhile.
        const TTiltShiftParams params = CurrentParams();
        // The values are read here because widgets may be used only on the GUI thread. The work
        // borrows them and out by reference, so they must outlive it.
        const double koefX = RealSizeKoefX;
        std::optional<TWaitNotice> wait;
        ShowProgress(true);
        // Declared after wait, so it is destroyed first: the panel is hidden before the notice
        // goes, also when an exception passes.
        const auto hide = qScopeGuard([this] { ShowProgress(false); });
        RunBehindWaitNotice(wait, [&] { RenderTiltShift(m_full, params, koefX, true, out); });
    }
    FlattenOnto(out, clWhite32);
    // Result may be null; the picture is then dropped and the dialog still accepts.
    if (Result)
        *Result = std::move(out);
    accept();
}

// Renders at full size straight into the bitmap that SaveRenderedToFile provides, and leaves the
// dialog open. SavedWas is set by a successful save and isn't cleared by a later failed one.
bool TFormBlurBg0::ButtonSaveClick()
{
    const bool ok = SaveRenderedToFile(PhotoPath, [this](TBitmap32& pic) {
        RenderTiltShift(m_full, CurrentParams(), RealSizeKoefX, true, pic);
        return true;
    });
    if (ok)
        SavedWas = true;
    return ok;
}

// Without the key, the constructor's values stay. The bounds and defaults given to the reads
// repeat those of the constructor, so change both together.
void TFormBlurBg0::LoadFromRegistry()
{
    TRegistry r;
    if (!r.OpenKeyReadOnly(ProgramRegistryKey))
        return;
    {
        const QSignalBlocker b(AutomaticReTiltCB);
        AutomaticReTiltCB->setChecked(false);
    }
    TTiltShiftParams p;
    p.BGBlur = BgReadInt(r, kForm + "BGBlurBar", 0, 10, 1);
    p.Feather = BgReadInt(r, kForm + "BorderBlurBar", 0, 10, 5);
    p.X = BgReadInt(r, kForm + "FocusHCenter", 0, 100, 50);
    p.Y = BgReadInt(r, kForm + "FocusVCenter", 0, 100, 60);
    p.Focus = BgReadInt(r, kForm + "FocusWidth", 1, 100, 35);
    p.Angle = BgReadInt(r, kForm + "AngleWidth", -180, 180, 0);
    p.SatContr = BgReadBool(r, kForm + "SatContrCB", true);
    SetParams(p);
    {
        const QSignalBlocker b(AutomaticReTiltCB);
        AutomaticReTiltCB->setChecked(BgReadBool(r, kForm + "AutomaticReTilt", true));
    }
    // The toggled signal was blocked above, so the button is brought in line by hand.
    ApplayTiltsBtn->setEnabled(!AutomaticReTiltCB->isChecked());
}

// The value names must match those in LoadFromRegistry. Exceptions are swallowed so that a failed
// write can't keep the dialog from closing.
void TFormBlurBg0::SaveToRegistry()
{
    try {
        SavePlacement();
        TRegistry r;
        if (!r.OpenKey(ProgramRegistryKey, true))
            return;
        const TTiltShiftParams p = CurrentParams();
        r.WriteInteger(kForm + "BGBlurBar", p.BGBlur);
        r.WriteInteger(kForm + "BorderBlurBar", p.Feather);
        r.WriteInteger(kForm + "FocusHCenter", p.X);
        r.WriteInteger(kForm + "FocusVCenter", p.Y);
        r.WriteInteger(kForm + "FocusWidth", p.Focus);
        r.WriteInteger(kForm + "AngleWidth", p.Angle);
        r.WriteBool(kForm + "SatContrCB", p.SatContr);
        r.WriteBool(kForm + "AutomaticReTilt", AutomaticReTiltCB->isChecked());
    } catch (...) {
    }
}

// Accepting and cancelling both end here, so the slider settings are stored even after a cancel. A
// replay skips that, or the macro's values would replace the user's own.
void TFormBlurBg0::done(int r)
{
    BorderBlurTimer->stop();
    Imaga->Guides().clear();
    if (!m_replaying)
        SaveToRegistry();
    TBgDialogFrame::done(r);
}
