/*
 * Runs the blur background dialog on two copies of the photo: m_full, and m_work, which may be
 * reduced. A closed outline or a changed setting restarts RedrawTimer through LetsSelectAndEffect;
 * when it fires, SetBackground renders m_work and shows the result. Apply and save render m_full
 * instead, with the outline, kept in m_work's coordinates, scaled up by the RealSizeKoef factors.
 * Prepare has to come before either, as it sets the copies and the factors. Apply and Cancel both
 * end in done, which stops the timer and stores the settings.
 */
#include "retouch/blurbg/TFormBlurBg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "platform/widgets/TWrappedCheckBox.h"
#include "platform/win/TRegistry.h"
#include "retouch/background/ReplaceBgOps.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "shell/dialogs/TWaitForm.h"

namespace {

const QString kForm = QStringLiteral("FormBlurBg");

// The effect list in its fixed order; the item's index, never its text,
// chooses the effect, so a language file cannot break it.
const char* const kEffectTexts[int(TBlurBgEffect::Count)] = {
    "Без эффекта", "Монохромное фото", "Сепия", "Негатив", "Барельеф", "Цветной барельеф",
    "Рисунок карандашом", "Акварель", "Изморозь"};

QSlider* Bar(QWidget* parent, int lo, int hi, int value)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

} // namespace

TFormBlurBg::TFormBlurBg(QWidget* parent) : TBgDialogFrame(parent, kForm, QStringLiteral("Размытие фона"))
{
    HintLbl->setText(QStringLiteral("Точно выделите объект, кликая левой кнопкой мыши по точкам, где виден изгиб. "
                                    "Для замыкания выделения дважды кликните мышью. Для отмены - нажмите клавишу ESC."));
    // The cast is unchecked: the frame's ProgressPanel has to be a QLabel.
    static_cast<QLabel*>(ProgressPanel)->setText(QStringLiteral("Пожалуйста подождите, выполняется размытие фона..."));

    auto* v = new QVBoxLayout(PanelRight);
    auto* border = new QGroupBox(QStringLiteral("Размытие границ:"), PanelRight);
    BorderBlurBar = Bar(border, 1, 11, 2);
    (new QVBoxLayout(border))->addWidget(BorderBlurBar);
    v->addWidget(border);
    auto* deselect = new QPushButton(QStringLiteral("Выделить другую область"), PanelRight);
    v->addWidget(deselect);
    auto* bg = new QGroupBox(QStringLiteral("Размытие фона:"), PanelRight);
    BGBlurBar = Bar(bg, 1, 11, 1);
    (new QVBoxLayout(bg))->addWidget(BGBlurBar);
    v->addWidget(bg);

    auto* fx = new QGroupBox(QStringLiteral("Дополнительные эффекты:"), PanelRight);
    auto* fl = new QVBoxLayout(fx);
    EffectListBox = new QListWidget(fx);
    for (const char* t : kEffectTexts) {
        auto* item = new QListWidgetItem(QString::fromUtf8(t), EffectListBox);
        item->setSizeHint(QSize(0, 18));
    }
    EffectListBox->setCurrentRow(0);
    fl->addWidget(EffectListBox);
    fl->addWidget(new QLabel(QStringLiteral("Применять эффект к:"), fx));
    EffectBGRB = new QRadioButton(QStringLiteral("К фону"), fx);
    EffectSelRB = new QRadioButton(QStringLiteral("К выделенной области"), fx);
    EffectAllRB = new QRadioButton(QStringLiteral("Ко всему фото"), fx);
    EffectBGRB->setChecked(true);
    for (QRadioButton* rb : {EffectBGRB, EffectSelRB, EffectAllRB})
        fl->addWidget(rb);
    v->addWidget(fx);
    auto* blurBefore = new TWrappedCheckBox(QStringLiteral("Размывать перед применением эффекта"), PanelRight);
    blurBefore->setToolTip(QStringLiteral("Не влияет на эффекты «Монохромное фото», «Сепия» и «Негатив»"));
    BlurBeforeCB = blurBefore->Box();
    v->addWidget(blurBefore);
    v->addStretch(1);

    RedrawTimer = new QTimer(this);
    // A start while it is pending begins the 300 ms again, so a burst of changes ends in one run.
    RedrawTimer->setSingleShot(true);
    RedrawTimer->setInterval(300);
    connect(RedrawTimer, &QTimer::timeout, this, [this] { SetBackground(); });

    // An outline begun during a run is dropped, since the run reads m_outline by reference.
    connect(Imaga, &TLayerStackView::SelectionChanging, this, [this] {
        if (m_running)
            Imaga->DeSelect();
    });
    connect(Imaga, &TLayerStackView::SelectionChange, this, [this] {
        // The points are copied out before the view's selection is dropped; from here on the runs
        // use m_outline alone.
        m_outline = Imaga->PolygonPoints();
        Imaga->DeSelect();
        LetsSelectAndEffect();
    });
    connect(deselect, &QPushButton::clicked, this, [this] { DeselectBtnClick(); });
    // Sliders run once let go (or moved by the keyboard), like the other dialogs.
    for (QSlider* s : {BorderBlurBar, BGBlurBar}) {
        connect(s, &QSlider::sliderReleased, this, [this] { LetsSelectAndEffect(); });
        // While the slider is dragged its values are ignored and sliderReleased starts the run;
        // keyboard steps come with the slider up and pass here.
        connect(s, &QSlider::valueChanged, this, [this, s] {
            if (!s->isSliderDown())
                LetsSelectAndEffect();
        });
    }
    connect(EffectListBox, &QListWidget::currentRowChanged, this, [this] { LetsSelectAndEffect(); });
    // A change of target toggles two buttons, one off and one on; only the one going on counts.
    for (QRadioButton* rb : {EffectBGRB, EffectSelRB, EffectAllRB})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                LetsSelectAndEffect();
        });
    connect(BlurBeforeCB, &QCheckBox::toggled, this, [this] { LetsSelectAndEffect(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });

    // The defaults set above stay when LoadPlacement returns false.
    if (LoadPlacement())
        LoadFromRegistry();
}

void TFormBlurBg::Prepare(const TBitmap32& photo, QSize workingSize)
{
    SetPhotoWidth(photo.Width());
    m_full = photo;
    m_work = photo;
    RealSizeKoefX = RealSizeKoefY = 1.0;
    // Reduced only when the photo is larger both ways. 4000 x 3000 for 1600 x 900 gives k =
    // min(0.4, 0.3), so 1200 x 900; 4000 x 800 keeps its size and factors of 1.
    if (!photo.Empty() && workingSize.width() > 0 && workingSize.height() > 0 && photo.Width() > workingSize.width()
        && photo.Height() > workingSize.height()) {
        const double k = std::min(double(workingSize.width()) / photo.Width(), double(workingSize.height()) / photo.Height());
        const int w = std::max(1, int(std::lround(photo.Width() * k)));
        const int h = std::max(1, int(std::lround(photo.Height() * k)));
        ResizeBitmap32(photo, m_work, w, h, TDraftResampler());
        // Taken from the rounded size, each axis on its own, so that the working copy's far corner
        // maps back onto the photo's.
        RealSizeKoefX = double(photo.Width()) / w;
        RealSizeKoefY = double(photo.Height()) / h;
    }
    // A zero factor would collapse the outline when it is scaled up.
    if (RealSizeKoefX <= 0)
        RealSizeKoefX = 1.0;
    if (RealSizeKoefY <= 0)
        RealSizeKoefY = 1.0;
    m_outline.clear();
    Show(m_work);
    FitenButton();
}

int TFormBlurBg::GetIdxFromComponents()
{
    const int row = EffectListBox->currentRow();
    // A list without a current row gives -1. It goes back to the first row with signals blocked,
    // as this is called from within a run and must not schedule another.
    if (row < 0 || row >= EffectListBox->count()) {
        const QSignalBlocker b(EffectListBox);
        EffectListBox->setCurrentRow(0);
        return 0;
    }
    return row;
}

bool TFormBlurBg::EffectingBG() const { return EffectBGRB->isChecked() || EffectAllRB->isChecked(); }
bool TFormBlurBg::EffectingSelection() const { return EffectSelRB->isChecked() || EffectAllRB->isChecked(); }
bool TFormBlurBg::BluringBeforeAction() const { return BlurBeforeCB->isChecked(); }

TBlurBgParams TFormBlurBg::CurrentParams()
{
    TBlurBgParams p;
    p.Feather = BorderBlurBar->value();
    p.Blur = BGBlurBar->value();
    p.Effect = GetIdxFromComponents();
    p.Target = EffectAllRB->isChecked() ? TBlurBgTarget::All
             : EffectSelRB->isChecked() ? TBlurBgTarget::Selection
                                        : TBlurBgTarget::Background;
    p.BlurBefore = BluringBeforeAction();
    return p;
}

TBlurBgContext TFormBlurBg::Context(bool fullPass) const
{
    TBlurBgContext c;
    c.KoefX = RealSizeKoefX;
    c.FullPass = fullPass;
    c.PlasmaPath = GetUserDataPath(QStringLiteral("Data/Plasma/502.jpg"));
    // Points into the dialog and may be an empty bitmap; the frost effect treats that as a missing
    // map and reports PlasmaPath.
    c.Plasma = &m_plasma;
    return c;
}

bool TFormBlurBg::Run(const TBitmap32& photo, const std::vector<QPoint>& outline, bool fullPass, TBitmap32& out,
                      bool behindNotice)
{
    const TBlurBgParams params = CurrentParams();
    // The frost map is read on the first run that needs it. The flag is set before the attempt, so
    // a failed read is not repeated in this dialog.
    if (params.Effect == int(TBlurBgEffect::Frost) && !m_plasmaRead) {
        m_plasmaRead = true;
        TIEBitmap ie;
        const QString path = GetUserDataPath(QStringLiteral("Data/Plasma/502.jpg"));
        if (QFileInfo(path).isFile() && LoadImageFile(path, ie, nullptr, nullptr) && ie.Width() > 0)
            m_plasma = IEBitmapToNewBitmap32(ie);
    }
    QString warning;
    bool ok = false;
    // Settings and context are gathered before the render starts, so the code that may run on
    // another thread reads no widgets.
    const TBlurBgContext context = Context(fullPass);
    const auto render = [&] { ok = RunBlurBackground(photo, outline, params, context, out, &warning); };
    if (behindNotice) {
        // Long on a large photo: it runs on a thread of its own behind the
        // wait notice, the windows drawn meanwhile.
        std::optional<TWaitNotice> wait;
        RunBehindWaitNotice(wait, render);
    } else {
        render();
    }
    // Shown once the render is over. A failed effect does not fail the run, so the picture may
    // still be returned along with the notice.
    if (!warning.isEmpty())
        MessageBox(this, warning, QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
    return ok;
}

void TFormBlurBg::Show(const TBitmap32& picture)
{
    m_shown = picture;
    // The view is fitted again only when the size changes, so a rerun at the same size does not
    // ask for a new fit.
    const QSize before = Imaga->PictureSize();
    Imaga->SetPicture(picture);
    if (before != Imaga->PictureSize())
        FitenButton();
}

void TFormBlurBg::LetsSelectAndEffect()
{
    // Without an outline there is nothing to run, and starting the timer would bring up the notice
    // in SetBackground on each change of a setting.
    if (m_outline.size() >= 3)
        RedrawTimer->start();
}

bool TFormBlurBg::SetBackground()
{
    RedrawTimer->stop();
    if (m_running)
        return false;
    if (m_outline.size() < 3) {
        MessageBox(this, QStringLiteral("Фигура не выделена"), QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_running = true;
    ShowProgress(true);
    TBitmap32 out;
    bool ok = false;
    try {
        ok = Run(m_work, m_outline, false, out);
    } catch (...) {
        // Without this reset m_running would stay true and refuse every later run and outline.
        ShowProgress(false);
        m_running = false;
        throw;
    }
    ShowProgress(false);
    m_running = false;
    if (ok)
        Show(out);
    return ok;
}

void TFormBlurBg::DeselectBtnClick()
{
    // A run still pending would find the outline empty and show the notice.
    RedrawTimer->stop();
    Imaga->DeSelect();
    m_outline.clear();
    Show(m_work);
    // Show fits only on a change of size, so the fit is asked for here as well.
    FitenButton();
}

void TFormBlurBg::ButtonApplyClick()
{
    RedrawTimer->stop();
    if (m_outline.size() < 3) {
        MessageBox(this, QStringLiteral("Фигура не выделена"), QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        reject();
        return;
    }
    TBitmap32 out;
    bool ok = false;
    {
        // The full-size work takes a while on a large photo (Run puts up
        // the wait notice).
        ShowProgress(true);
        try {
            // With factors of 2 the point 300, 200 of the preview becomes 600, 400 on the photo.
            ok = Run(m_full, ScaleOutline(m_outline, RealSizeKoefX, RealSizeKoefY), true, out, true);
        } catch (...) {
            ShowProgress(false);
            throw;
        }
        ShowProgress(false);
    }
    if (!ok) {
        reject();
        return;
    }
    FlattenOnto(out, clWhite32);
    // The caller's bitmap is filled before accept, which ends the dialog and lets the caller read
    // it.
    if (Result)
        *Result = std::move(out);
    accept();
}

bool TFormBlurBg::ButtonSaveClick()
{
    const bool ok = SaveRenderedToFile(PhotoPath, [this](TBitmap32& pic) {
        // The outline is tested first, so without one nothing is rendered and the save gets false.
        return m_outline.size() >= 3 && Run(m_full, ScaleOutline(m_outline, RealSizeKoefX, RealSizeKoefY), true, pic);
    });
    // Set once and kept: a later failed save does not clear it. BlurBackgroundMIClick reports it.
    if (ok)
        SavedWas = true;
    return ok;
}

void TFormBlurBg::LoadFromRegistry()
{
    TRegistry r;
    if (!r.OpenKeyReadOnly(ProgramRegistryKey))
        return;
    // Loading stored values must not count as changes by the user, which would schedule a run.
    const QSignalBlocker b1(BGBlurBar), b2(BorderBlurBar), b3(EffectListBox), b4(BlurBeforeCB);
    BGBlurBar->setValue(BgReadInt(r, kForm + "BGBlurBar", 1, 11, 1));
    BorderBlurBar->setValue(BgReadInt(r, kForm + "BorderBlurBar", 1, 11, 2));
    const int idx = BgReadInt(r, kForm + "EffectListBox", 1, int(TBlurBgEffect::Count) - 1, 0);
    EffectListBox->setCurrentRow(idx);
    BlurBeforeCB->setChecked(BgReadBool(r, kForm + "BlurBeforeCB", false));
    const QSignalBlocker b5(EffectBGRB), b6(EffectSelRB), b7(EffectAllRB);
    if (BgReadBool(r, kForm + "EffectAllRB", false)) {
        EffectAllRB->setChecked(true);
    } else {
        // Tested before EffectBGRB, so if both are stored as true the background wins.
        if (r.ValueExists(kForm + "EffectSelRB") && BgReadBool(r, kForm + "EffectSelRB", false))
            EffectSelRB->setChecked(true);
        if (r.ValueExists(kForm + "EffectBGRB") && BgReadBool(r, kForm + "EffectBGRB", false))
            EffectBGRB->setChecked(true);
    }
    if (!EffectAllRB->isChecked() && !EffectBGRB->isChecked() && !EffectSelRB->isChecked())
        EffectBGRB->setChecked(true);
}

void TFormBlurBg::SaveToRegistry()
{
    // Called from done, where an exception would keep the dialog from closing.
    try {
        SavePlacement();
        TRegistry r;
        if (!r.OpenKey(ProgramRegistryKey, true))
            return;
        r.WriteInteger(kForm + "BGBlurBar", BGBlurBar->value());
        r.WriteInteger(kForm + "BorderBlurBar", BorderBlurBar->value());
        r.WriteInteger(kForm + "EffectListBox", GetIdxFromComponents());
        r.WriteBool(kForm + "BlurBeforeCB", BlurBeforeCB->isChecked());
        const bool all = EffectAllRB->isChecked();
        // At most one of the three is stored as true: with the whole photo chosen the other two
        // are written as false.
        r.WriteBool(kForm + "EffectAllRB", all);
        r.WriteBool(kForm + "EffectSelRB", !all && EffectSelRB->isChecked());
        r.WriteBool(kForm + "EffectBGRB", !all && EffectBGRB->isChecked());
    } catch (...) {
        // A settings store that cannot be written is reported once at close.
    }
}

void TFormBlurBg::done(int r)
{
    // Stopped first, so no pending run fires while the dialog closes.
    RedrawTimer->stop();
    SaveToRegistry();
    TBgDialogFrame::done(r);
}
