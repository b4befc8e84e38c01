/*
 * Lets the user adjust colour settings by sliders and presets while watching them on a reduced
 * copy of the picture. The five colour sliders hold their own values, but the balance and the
 * curve live in m_balance and m_curve, since their sliders show just one tonal range and three
 * points of them. A slider change updates that state and starts a short timer, whose timeout
 * renders m_small through ApplyColorMagic into m_preview. While m_setting is true the slider slots
 * return at once, which lets code move sliders without writing back into the state. Preset edits
 * reach m_presets only after the file was saved.
 */
#include "effects/colourmodule/TColorMagicWindow.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "document/open/FileMessages.h"
#include "platform/gr32/Resamplers.h"
#include "shell/errors/ApplicationErrors.h"

namespace {

// The range has to be set before the value: a new QSlider runs from 0 to 99 and would cut a value
// of 192 down to 99.
QSlider* MakeSlider(QWidget* parent, const char* name, int lo, int hi, int value)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setValue(value);
    s->setMinimumWidth(180);
    return s;
}

// Zero shifts and the diagonal curve, straight from the member defaults.
const TColorMagicParams kNeutral{};

}  // namespace

// Order matters here: the widgets and presets are set up before the signals are connected, so
// filling them runs no slot, and the notice about a damaged file comes last, when the window is
// complete.
TColorMagicWindow::TColorMagicWindow(QWidget* parent, const TBitmap32& picture, const QString& presetPath,
                                     std::function<void(const QString&)> message)
    : QDialog(parent), m_presetPath(presetPath), m_message(std::move(message))
{
    setObjectName(QStringLiteral("TColorMagicWindow"));
    setWindowTitle(QStringLiteral("Магия цвета"));
    setModal(true);

    // The preview works on a copy no larger than the preview area: a first
    // one before the window is laid out, remade for the area it really gets.
    m_picture = picture;
    MakeWorkingCopy(QSize(kPreviewSide, kPreviewSide));

    auto* root = new QHBoxLayout(this);
    Preview = new QLabel(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setMinimumSize(320, 240);
    Preview->setAlignment(Qt::AlignCenter);
    // Resize events of the label reach eventFilter, which refits the working copy once the layout
    // gives the label its real size.
    Preview->installEventFilter(this);
    root->addWidget(Preview, 1);

    auto* side = new QVBoxLayout;
    root->addLayout(side);

    auto* presets = new QGroupBox(QStringLiteral("Предустановки"), this);
    auto* pl = new QVBoxLayout(presets);
    PresetBox = new QComboBox(presets);
    PresetBox->setObjectName(QStringLiteral("PresetBox"));
    pl->addWidget(PresetBox);
    auto* nameRow = new QHBoxLayout;
    PresetName = new QLineEdit(presets);
    PresetName->setObjectName(QStringLiteral("PresetName"));
    PresetName->setPlaceholderText(QStringLiteral("Имя предустановки"));
    PresetName->setMaxLength(60);
    SavePresetButton = new QPushButton(QStringLiteral("Сохранить"), presets);
    DeletePresetButton = new QPushButton(QStringLiteral("Удалить"), presets);
    nameRow->addWidget(PresetName, 1);
    nameRow->addWidget(SavePresetButton);
    nameRow->addWidget(DeletePresetButton);
    pl->addLayout(nameRow);
    side->addWidget(presets);

    auto* colour = new QGroupBox(QStringLiteral("Цвет"), this);
    auto* cf = new QFormLayout(colour);
    Temperature = MakeSlider(colour, "Temperature", kColourAmountMin, kColourAmountMax, 0);
    Tint = MakeSlider(colour, "Tint", kColourAmountMin, kColourAmountMax, 0);
    Hue = MakeSlider(colour, "Hue", kHueMin, kHueMax, 0);
    Saturation = MakeSlider(colour, "Saturation", kColourAmountMin, kColourAmountMax, 0);
    Vibrance = MakeSlider(colour, "Vibrance", kColourAmountMin, kColourAmountMax, 0);
    cf->addRow(QStringLiteral("Температура"), Temperature);
    cf->addRow(QStringLiteral("Оттенок"), Tint);
    cf->addRow(QStringLiteral("Тон"), Hue);
    cf->addRow(QStringLiteral("Насыщенность"), Saturation);
    cf->addRow(QStringLiteral("Красочность"), Vibrance);
    side->addWidget(colour);

    auto* balance = new QGroupBox(QStringLiteral("Цветовой баланс"), this);
    auto* bf = new QFormLayout(balance);
    BalanceRange = new QComboBox(balance);
    BalanceRange->setObjectName(QStringLiteral("BalanceRange"));
    BalanceRange->addItems({QStringLiteral("Тени"), QStringLiteral("Средние тона"), QStringLiteral("Света")});
    BalanceRange->setCurrentIndex(1);
    BalanceRed = MakeSlider(balance, "BalanceRed", kColourAmountMin, kColourAmountMax, 0);
    BalanceGreen = MakeSlider(balance, "BalanceGreen", kColourAmountMin, kColourAmountMax, 0);
    BalanceBlue = MakeSlider(balance, "BalanceBlue", kColourAmountMin, kColourAmountMax, 0);
    bf->addRow(QStringLiteral("Диапазон"), BalanceRange);
    bf->addRow(QStringLiteral("Голубой — Красный"), BalanceRed);
    bf->addRow(QStringLiteral("Пурпурный — Зелёный"), BalanceGreen);
    bf->addRow(QStringLiteral("Жёлтый — Синий"), BalanceBlue);
    side->addWidget(balance);

    auto* curve = new QGroupBox(QStringLiteral("Кривая"), this);
    auto* kf = new QFormLayout(curve);
    // 64, 128 and 192 are the diagonal's own outputs at those inputs, so the sliders agree with
    // the default m_curve from the start.
    CurveShadows = MakeSlider(curve, "CurveShadows", 0, 255, 64);
    CurveMidtones = MakeSlider(curve, "CurveMidtones", 0, 255, 128);
    CurveHighlights = MakeSlider(curve, "CurveHighlights", 0, 255, 192);
    kf->addRow(QStringLiteral("Тени"), CurveShadows);
    kf->addRow(QStringLiteral("Средние тона"), CurveMidtones);
    kf->addRow(QStringLiteral("Света"), CurveHighlights);
    side->addWidget(curve);

    auto* buttons = new QHBoxLayout;
    ResetButton = new QPushButton(QStringLiteral("Сбросить"), this);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    OkButton->setDefault(true);
    buttons->addWidget(ResetButton);
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    side->addLayout(buttons);
    side->addStretch(1);

    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(40);
    // No error may leave a slot: each one is reported where it happened.
    connect(&m_previewTimer, &QTimer::timeout, this, ReportingErrors([this] { UpdatePreview(); }));

    QString notice;
    m_presets = LoadColourPresets(m_presetPath, &notice);
    FillPresetBox(QString());

    for (QSlider* s : {Temperature, Tint, Hue, Saturation, Vibrance, BalanceRed, BalanceGreen, BalanceBlue})
        connect(s, &QSlider::valueChanged, this, [this] { SliderChange(); });
    for (QSlider* s : {CurveShadows, CurveMidtones, CurveHighlights})
        connect(s, &QSlider::valueChanged, this, [this] { CurveSliderChange(); });
    // activated fires for a choice by the user, not for setCurrentIndex. FillPresetBox can
    // therefore select a freshly saved name without the preset being applied again.
    connect(PresetBox, &QComboBox::activated, this, [this](int i) {
        try {
            PresetBoxChange(i);
        } catch (...) {
            ReportCurrentException();
        }
    });
    connect(BalanceRange, &QComboBox::currentIndexChanged, this, [this](int i) { BalanceRangeChange(i); });
    connect(SavePresetButton, &QPushButton::clicked, this, ReportingErrors([this] { SavePresetButtonClick(); }));
    connect(DeletePresetButton, &QPushButton::clicked, this, ReportingErrors([this] { DeletePresetButtonClick(); }));
    connect(ResetButton, &QPushButton::clicked, this, ReportingErrors([this] { ResetButtonClick(); }));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Called directly rather than through the timer, so the first picture is there before the
    // window shows.
    UpdatePreview();
    if (!notice.isEmpty() && m_message)
        m_message(notice);
}

// The balance sliders cannot be read here: with the midtones showing, the shadow and highlight
// shifts exist only in m_balance. The curve comes from m_curve for the same reason, as it may have
// points the three sliders do not show.
TColorMagicParams TColorMagicWindow::Params() const
{
    TColorMagicParams p;
    p.temperatureTint = {Temperature->value(), Tint->value()};
    p.hue = {Hue->value()};
    p.saturation = {Saturation->value(), Vibrance->value()};
    p.balance = m_balance;
    p.curve = m_curve;
    return p;
}

// Clamps first, because m_balance and m_curve are assigned directly and no slider range limits
// them.
void TColorMagicWindow::SetParams(const TColorMagicParams& in)
{
    const TColorMagicParams p = ClampedColorMagicParams(in);
    // setValue emits valueChanged at once. With the slots muted, a preset's curve keeps its own
    // points instead of being rebuilt as five, and a single preview is scheduled at the end.
    m_setting = true;
    Temperature->setValue(p.temperatureTint.temperature);
    Tint->setValue(p.temperatureTint.tint);
    Hue->setValue(p.hue.degrees);
    Saturation->setValue(p.saturation.saturation);
    Vibrance->setValue(p.saturation.vibrance);
    // Both members must be in place before the two Show calls, which read them to position the
    // sliders.
    m_balance = p.balance;
    m_curve = p.curve;
    ShowBalanceRange();
    ShowCurveSliders();
    m_setting = false;
    SchedulePreview();
}

void TColorMagicWindow::PresetBoxChange(int index)
{
    // Entry 0 is the neutral setting.
    if (index <= 0 || size_t(index) > m_presets.size()) {
        SetParams(kNeutral);
        PresetName->clear();
        return;
    }
    // Box entries are one ahead of the list because of the neutral entry: entry 3 is m_presets[2].
    const TColourPreset& preset = m_presets[size_t(index - 1)];
    SetParams(preset.params);
    PresetName->setText(preset.name);
}

void TColorMagicWindow::SavePresetButtonClick()
{
    // simplified() trims the ends and joins inner whitespace, so "  a   b " is saved as "a b".
    const QString name = PresetName->text().simplified();
    if (name.isEmpty()) {
        if (m_message)
            m_message(QStringLiteral("Введите имя предустановки."));
        return;
    }
    // Works on a copy and commits after the write succeeds. On a failed save, the list and the box
    // still show what they did before.
    std::vector<TColourPreset> presets = m_presets;
    // A preset of the same name is overwritten in its place. Adding a second one would make the
    // reader refuse the whole file as damaged.
    auto it = std::find_if(presets.begin(), presets.end(), [&](const TColourPreset& p) { return p.name == name; });
    if (it != presets.end())
        it->params = Params();
    else
        presets.push_back(TColourPreset{name, Params()});
    QString error;
    if (!SaveColourPresets(m_presetPath, presets, &error)) {
        if (m_message)
            m_message(QStringLiteral("Не удалось сохранить предустановку:\n%1\n%2")
                              .arg(QDir::toNativeSeparators(m_presetPath), ExplainWriteFailure(error)));
        return;
    }
    m_presets = std::move(presets);
    FillPresetBox(name);
}

// Entry 0 is the neutral setting and cannot be deleted. After a deletion the box returns to it,
// while the sliders keep their current values.
void TColorMagicWindow::DeletePresetButtonClick()
{
    const int index = PresetBox->currentIndex();
    if (index <= 0 || size_t(index) > m_presets.size())
        return;
    std::vector<TColourPreset> presets = m_presets;
    presets.erase(presets.begin() + (index - 1));
    QString error;
    if (!SaveColourPresets(m_presetPath, presets, &error)) {
        if (m_message)
            m_message(QStringLiteral("Не удалось сохранить предустановки:\n%1\n%2")
                              .arg(QDir::toNativeSeparators(m_presetPath), ExplainWriteFailure(error)));
        return;
    }
    m_presets = std::move(presets);
    FillPresetBox(QString());
}

// The index is not needed, as ShowBalanceRange asks the box itself. Showing another range changes
// no setting, so no preview is scheduled.
void TColorMagicWindow::BalanceRangeChange(int) { ShowBalanceRange(); }

void TColorMagicWindow::ResetButtonClick()
{
    // This does not emit activated, so PresetBoxChange does not run and the name and the
    // parameters are reset explicitly below.
    PresetBox->setCurrentIndex(0);
    PresetName->clear();
    SetParams(kNeutral);
}

// Takes the tighter of the two ratios, capped at 1. A 1600x1200 picture in a 640x640 room gets
// min(1, 0.4, 0.533) = 0.4 and becomes 640x480. The max calls keep an empty picture or room from
// dividing by zero or giving a zero scale.
void TColorMagicWindow::MakeWorkingCopy(QSize room)
{
    const int w = m_picture.Width(), h = m_picture.Height();
    const double scale = std::min({1.0, double(std::max(1, room.width())) / std::max(w, 1),
                                   double(std::max(1, room.height())) / std::max(h, 1)});
    // A side that would round down to nothing stays at one pixel: 4000x2 at scale 0.16 gives
    // 640x1.
    const int sw = std::max(1, int(w * scale)), sh = std::max(1, int(h * scale));
    // At full size the picture itself serves as the copy. Otherwise it is resampled only when the
    // target size differs from the present copy, always from m_picture, so that repeated resizing
    // does not add up losses.
    if (scale >= 1.0)
        m_small = m_picture;
    else if (m_small.Width() != sw || m_small.Height() != sh)
        ResizeBitmap32(m_picture, m_small, sw, sh, TDraftResampler());
}

bool TColorMagicWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Preview && event->type() == QEvent::Resize && !m_picture.Empty()) {
        // The size is compared before and after, so a resize that leaves the copy's dimensions
        // alone costs no new render.
        const QSize before(m_small.Width(), m_small.Height());
        MakeWorkingCopy(Preview->contentsRect().size());
        if (QSize(m_small.Width(), m_small.Height()) != before)
            UpdatePreview();
    }
    // The event is passed on, so the label still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

void TColorMagicWindow::UpdatePreview()
{
    // This render already uses the current settings, so a pending one would only repeat it.
    m_previewTimer.stop();
    // Starts again from the uncorrected copy each time. ApplyColorMagic works in place, and
    // feeding it the last preview would apply the corrections twice.
    m_preview = m_small;
    ApplyColorMagic(m_preview, Params());
    if (!m_preview.Empty())
        Preview->setPixmap(QPixmap::fromImage(m_preview.ImageView()));
}

// Serves the colour sliders as well as the balance ones. When a colour slider moves, the range
// shown is simply stored again with the values it already has.
void TColorMagicWindow::SliderChange()
{
    if (m_setting)
        return;
    std::array<int, 3>* range = BalanceRange->currentIndex() == 0   ? &m_balance.shadows
                                : BalanceRange->currentIndex() == 2 ? &m_balance.highlights
                                                                    : &m_balance.midtones;
    *range = {BalanceRed->value(), BalanceGreen->value(), BalanceBlue->value()};
    SchedulePreview();
}

void TColorMagicWindow::CurveSliderChange()
{
    if (m_setting)
        return;
    // The ends stay where the curve had them; the three inner points follow the sliders.
    const TChannelTable t = ToneCurveTable(m_curve);
    // t was taken from the old curve, so its ends survive. With 0:30 128:128 255:230, moving
    // CurveShadows to 70 gives 0:30 64:70 128:128, then 192 at its slider's value, and 255:230.
    m_curve.points = {QPoint(0, t[0]), QPoint(64, CurveShadows->value()), QPoint(128, CurveMidtones->value()),
                      QPoint(192, CurveHighlights->value()), QPoint(255, t[255])};
    SchedulePreview();
}

void TColorMagicWindow::ShowBalanceRange()
{
    const std::array<int, 3>& range = BalanceRange->currentIndex() == 0   ? m_balance.shadows
                                      : BalanceRange->currentIndex() == 2 ? m_balance.highlights
                                                                          : m_balance.midtones;
    // The earlier value is restored rather than false, because SetParams calls this with the flag
    // already set and still needs it afterwards.
    const bool setting = m_setting;
    // Without this, switching from {10, 0, -10} to {0, 10, 20} would go wrong at the first
    // setValue: SliderChange would store {0, 0, -10} over the new range before its green and blue
    // were shown.
    m_setting = true;
    BalanceRed->setValue(range[0]);
    BalanceGreen->setValue(range[1]);
    BalanceBlue->setValue(range[2]);
    m_setting = setting;
}

// Reads the curve at the three slider inputs, whatever points it has. m_curve itself stays
// untouched until the user moves one of these sliders.
void TColorMagicWindow::ShowCurveSliders()
{
    const TChannelTable t = ToneCurveTable(m_curve);
    const bool setting = m_setting;
    m_setting = true;
    CurveShadows->setValue(t[64]);
    CurveMidtones->setValue(t[128]);
    CurveHighlights->setValue(t[192]);
    m_setting = setting;
}

// Rebuilds the box from m_presets. A name that is not in the list leaves the neutral entry
// selected.
void TColorMagicWindow::FillPresetBox(const QString& select)
{
    PresetBox->clear();
    PresetBox->addItem(QStringLiteral("(без предустановки)"));
    int current = 0;
    for (size_t i = 0; i < m_presets.size(); ++i) {
        PresetBox->addItem(m_presets[i].name);
        if (m_presets[i].name == select)
            current = int(i) + 1;
    }
    PresetBox->setCurrentIndex(current);
}

// start() restarts a running timer, so changes at 0, 10 and 20 ms lead to one render at about 60
// ms.
void TColorMagicWindow::SchedulePreview() { m_previewTimer.start(); }
