/*
 * Runs the lighting dialog, which works out settings on a reduced copy of the picture and leaves
 * the picture itself to its caller. InFormAcrivate must come before the dialog is shown: it builds
 * m_work and loads the first preset. Presets, bar releases and the contrast box all end in
 * Button1Click, which gathers the bars into token, corrects m_work into m_preview and shows that.
 * After OK the command reads token and AdContrastChecked and repeats the correction on the whole
 * picture.
 */
#include "corrections/lighting/TSveMod.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "corrections/autofix/AutoFixes.h"
#include "corrections/common/PreviewSlot.h"
#include "platform/gr32/Resamplers.h"
#include "shell/controls/TrackBar.h"

// Rows are picked by the index of ColorPres, so their order and number must match its items and
// the clamp in ColorPresChange.
const TSveMod::TPreset TSveMod::kPresets[6] = {
    {0, 20, 60, 50, 100, 50, false},     // Исходный
    {0, 150, 60, 100, 100, 50, false},   // Осветление
    {150, 0, 60, 100, 100, 50, false},   // Затемнение
    {70, 70, 80, 100, 100, 50, false},   // Детализация
    {180, 180, 80, 100, 100, 50, false}, // Псевдо HDR
    {150, 150, 80, 100, 100, 50, true},  // Ультра HDR
};

namespace {

// Each bar takes two grid rows, caption above track: row 2 fills grid rows 4 and 5.
TSlimTrackBar* Bar(QWidget* parent, QGridLayout* grid, int row, const char* name, const char* caption, int min,
                   int max, int position)
{
    auto* bar = new TSlimTrackBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->SetMin(min);
    bar->SetMax(max);
    bar->SetPosition(position);
    grid->addWidget(new QLabel(QString::fromUtf8(caption), parent), row * 2, 0);
    grid->addWidget(bar, row * 2 + 1, 0);
    return bar;
}

}  // namespace

TSveMod::TSveMod(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SveMod"));
    setWindowTitle(QStringLiteral("Коррекция освещения"));
    auto* h = new QHBoxLayout(this);
    // The preview and the controls beside it keep their sizes: the window
    // keeps theirs and offers no resize border (whose grips under the
    // window read as a cut row).
    h->setSizeConstraint(QLayout::SetFixedSize);
    ImgMain = new QLabel(this);
    ImgMain->setObjectName(QStringLiteral("ImgMain"));
    ImgMain->setFixedSize(625, 553);
    ImgMain->setAlignment(Qt::AlignCenter);
    ImgMain->setStyleSheet(QStringLiteral("background: #808080"));
    h->addWidget(ImgMain);
    auto* side = new QWidget(this);
    auto* grid = new QGridLayout(side);
    h->addWidget(side);
    grid->addWidget(new QLabel(QStringLiteral("Пресеты"), side), 0, 0);
    ColorPres = new QComboBox(side);
    ColorPres->setObjectName(QStringLiteral("ColorPres"));
    ColorPres->addItems({QStringLiteral("Исходный"), QStringLiteral("Осветление"), QStringLiteral("Затемнение"),
                         QStringLiteral("Детализация"), QStringLiteral("Псевдо HDR"), QStringLiteral("Ультра HDR")});
    grid->addWidget(ColorPres, 1, 0);
    auto* bars = new QWidget(side);
    auto* g = new QGridLayout(bars);
    gSA = Bar(bars, g, 0, "gSA", "Осветление тёмных областей", 0, 200, 20);
    gHA = Bar(bars, g, 1, "gHA", "Затемнение светлых областей", 0, 200, 0);
    gCI = Bar(bars, g, 2, "gCI", "Детализация", 0, 100, 50);
    // The heading sits in grid row 6, where the caption of bar row 3 would go, so the bars below
    // continue from row 4.
    g->addWidget(new QLabel(QStringLiteral("Дополнительные настройки"), bars), 6, 0);
    gHS = Bar(bars, g, 4, "gHS", "Насыщенность", 0, 200, 50);
    gRR = Bar(bars, g, 5, "gRR", "Реалистичность", 1, 200, 100);
    gCR = Bar(bars, g, 6, "gCR", "Глубина обработки", 0, 100, 50);
    grid->addWidget(bars, 2, 0);
    AdContrast = new QCheckBox(QStringLiteral("Усиление контраста"), side);
    AdContrast->setObjectName(QStringLiteral("AdContrast"));
    grid->addWidget(AdContrast, 3, 0);
    btnCurvesResetAllChannels = new QPushButton(QStringLiteral("Сброс настроек"), side);
    btnCurvesResetAllChannels->setObjectName(QStringLiteral("btnCurvesResetAllChannels"));
    grid->addWidget(btnCurvesResetAllChannels, 4, 0);
    auto* buttons = new QHBoxLayout;
    btbtnOK = new QPushButton(QStringLiteral("OK"), side);
    btbtnOK->setObjectName(QStringLiteral("btbtnOK"));
    btbtnOK->setDefault(true);  // Enter accepts
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), side);
    btbtnCancel->setObjectName(QStringLiteral("btbtnCancel"));
    buttons->addWidget(btbtnOK);
    buttons->addWidget(btbtnCancel);
    grid->addLayout(buttons, 5, 0);

    // Moving a bar previews nothing until the button is released.
    for (TSlimTrackBar* bar : {gSA, gHA, gCI, gHS, gRR, gCR})
        connect(bar, &TSlimTrackBar::OnMouseUp, this, [this] { Safely([this] { Button1Click(); }); });
    // Qt emits clicked for the user's clicks but not for setChecked, so loading a preset starts no
    // extra render here.
    connect(AdContrast, &QCheckBox::clicked, this, [this] { Safely([this] { Button1Click(); }); });
    connect(ColorPres, qOverload<int>(&QComboBox::activated), this, [this] { Safely([this] { ColorPresChange(); }); });
    connect(btnCurvesResetAllChannels, &QPushButton::clicked, this, [this] { Safely([this] { btnCurvesResetAllChannelsClick(); }); });
    // OK reads no bars: the command gets token as Button1Click last filled it, so a new control
    // needs its own connection to that method.
    connect(btbtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ColorPres->setCurrentIndex(0);
}

void TSveMod::InFormAcrivate(const TBitmap32& picture)
{
    // Dropped first, so an empty picture cannot leave the previous one on show in later renders.
    m_work.Delete();
    if (!picture.Empty()) {
        const bool wide = picture.Width() > picture.Height();
        // The long side becomes 600, also for smaller pictures: 3000 x 2000 gives 600 x 400. The
        // floor of 1 matters for thin strips, where 10000 x 5 would round to height 0.
        const int w = wide ? 600 : std::max(1, int(std::lround(600.0 * picture.Width() / picture.Height())));
        const int h = wide ? std::max(1, int(std::lround(600.0 * picture.Height() / picture.Width()))) : 600;
        ResizeBitmap32(picture, m_work, w, h, TLinearResampler());
    }
    ColorPres->setCurrentIndex(0);
    // Called directly because activated does not fire when the index is set from code.
    ColorPresChange();
}

void TSveMod::ColorPresChange()
{
    // An unselected combo box reports -1, which falls back to preset 0.
    const int index = std::clamp(ColorPres->currentIndex(), 0, 5);
    const TPreset& p = kPresets[index];
    const QSignalBlocker b1(gHA), b2(gSA), b3(gCI), b4(gHS), b5(gRR), b6(gCR);
    gHA->SetPosition(p.gHA);
    gSA->SetPosition(p.gSA);
    gCI->SetPosition(p.gCI);
    gHS->SetPosition(p.gHS);
    gRR->SetPosition(p.gRR);
    gCR->SetPosition(p.gCR);
    SetAdContrast(p.adContrast);
    Button1Click();
}

// Fills token even when there is no picture to preview. Rendering always starts from the untouched
// m_work, so repeated changes do not add up.
void TSveMod::Button1Click()
{
    token.Highlights = gHA->Position();
    token.Hsaturation = gHS->Position();
    token.Shadows = gSA->Position();
    // One saturation bar drives both highlights and shadows.
    token.Ssaturation = gHS->Position();
    token.Radius = gRR->Position();
    token.Slevels = gCI->Position();
    // Reversed, since a higher Compression narrows the affected tones: bar 100 gives Compression 0
    // and tonal width 1, bar 0 gives 100 and width 0.5.
    token.Compression = 100 - gCR->Position();
    if (m_work.Empty())
        return;
    AdjustShadowsHighlights(m_work, m_preview, token);
    if (AdContrast->isChecked())
        TImaBest::AutoContrast(m_preview);
    // Fitted to the label with proportions kept: a 400 x 600 preview shrinks to 368 x 553.
    ImgMain->setPixmap(QPixmap::fromImage(m_preview.ToQImage()).scaled(ImgMain->size(), Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation));
}

void TSveMod::btnCurvesResetAllChannelsClick()
{
    ColorPres->setCurrentIndex(0);
    ColorPresChange();
}

// Kept apart from token, as TParams has no field for the contrast step.
bool TSveMod::AdContrastChecked() const { return AdContrast->isChecked(); }

void TSveMod::SetAdContrast(bool checked)
{
    const QSignalBlocker block(AdContrast);
    AdContrast->setChecked(checked);
}
