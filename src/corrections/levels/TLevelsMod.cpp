/*
 * Builds the levels dialog and turns its boxes, buttons and bar drags into one set of settings,
 * m_levels, edited one channel at a time through m_channel. A handler changes m_levels,
 * levels_update redraws the controls and bars from it, and ExecuteGimpLevels passes it to
 * OnPreview. InFormShow must come before each use and InFormClose after it: between them
 * m_toolReady lets the handlers work and the histogram shares the picture. The dialog never writes
 * the picture itself.
 */
#include "corrections/levels/TLevelsMod.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "corrections/levels/BitmapCanvas.h"
#include "platform/widgets/SpokenNames.h"
#include "shell/errors/ApplicationErrors.h"

namespace {

constexpr int kBarWidth = 320;
constexpr int kBarHeight = 20;

// The gamma's arrows step its position; the box shows the gamma itself, as
// the value box beside it does.
class TGammaUpDown : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Position 25 is shown as 2.5, with the locale's decimal sign.
    QString textFromValue(int value) const override
    {
        return QLocale().toString(GammaFromPosition(value), 'g', QLocale::FloatingPointShortest);
    }
    // Must read back what textFromValue writes, so both use the same locale.
    int valueFromText(const QString& text) const override { return GammaPosition(QLocale().toDouble(text)); }
};

// A caller may pass a ready-made box, as the gamma does with its own subclass; otherwise a plain
// one is created.
QSpinBox* UpDown(QWidget* parent, int min, int max, int value, QSpinBox* s = nullptr)
{
    if (!s)
        s = new QSpinBox(parent);
    // Read-only text, working arrows; made so before the first value, which
    // a screen reader's view of the box follows from then on.
    if (auto* edit = s->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    // The range has to come first: a new QSpinBox allows 0 to 99 and would cut a value of 255 down
    // to 99.
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

TBitmapCanvas* Canvas(QWidget* parent, int w, int h)
{
    auto* c = new TBitmapCanvas(parent);
    c->setFixedSize(w, h);
    c->Bitmap.SetSize(w, h);
    c->Bitmap.Clear(clBlack32);  // opaque: the ramps keep the alpha they are drawn on
    return c;
}

TColor32 ButtonFace(const QWidget* w) { return w->palette().color(QPalette::Button).rgb() | 0xFF000000u; }

}  // namespace

TLevelsMod::TLevelsMod(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LevelsMod"));
    setWindowTitle(QStringLiteral("Уровни"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    cmbbxChannel = new QComboBox(this);
    cmbbxChannel->addItems({QStringLiteral("Яркость"), QStringLiteral("Красный"), QStringLiteral("Зелёный"),
                            QStringLiteral("Синий")});
    btnResetChannel = new QPushButton(QStringLiteral("Сбросить канал"), this);
    imgHistogram = Canvas(this, 312, 60);
    imgInputBar = Canvas(this, kBarWidth, kBarHeight);
    imgOutputBar = Canvas(this, kBarWidth, kBarHeight);
    updwnLevelsLowInput = UpDown(this, 0, 255, 0);
    edtLevelsGamma = new QLineEdit(QStringLiteral("1"), this);
    edtLevelsGamma->setReadOnly(true);
    qv::SpeakAsNumber(edtLevelsGamma, GammaFromPosition(kGammaPositionMin), GammaFromPosition(kGammaPositionMax));
    updwnLevelsGamma = UpDown(this, kGammaPositionMin, kGammaPositionMax, 10, new TGammaUpDown(this));
    updwnLevelsHighInput = UpDown(this, 0, 255, 255);
    updwnLevelsLowOutput = UpDown(this, 0, 255, 0);
    updwnLevelsHighOutput = UpDown(this, 0, 255, 255);
    cmbbxChannel->setAccessibleName(QStringLiteral("Канал"));
    updwnLevelsLowInput->setAccessibleName(QStringLiteral("Входные уровни, тени"));
    edtLevelsGamma->setAccessibleName(QStringLiteral("Входные уровни, гамма"));
    updwnLevelsGamma->setAccessibleName(QStringLiteral("Входные уровни, гамма, стрелки"));
    updwnLevelsHighInput->setAccessibleName(QStringLiteral("Входные уровни, света"));
    updwnLevelsLowOutput->setAccessibleName(QStringLiteral("Выходные уровни, тени"));
    updwnLevelsHighOutput->setAccessibleName(QStringLiteral("Выходные уровни, света"));
    btnResetLevelsTool = new QPushButton(QStringLiteral("Сброс уровней"), this);
    btnAutoAdjustment = new QPushButton(QStringLiteral("Авто уровни"), this);
    btnAutoAdjustment->setToolTip(QStringLiteral("Adjust levels automatically"));
    chckbxPreview = new QCheckBox(QStringLiteral("Просмотр"), this);
    chckbxPreview->setChecked(true);
    btbtnOK = new QPushButton(QStringLiteral("OK"), this);
    btbtnOK->setDefault(true);
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Канал"), this));
    top->addWidget(cmbbxChannel);
    top->addStretch();
    top->addWidget(btnResetChannel);
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(updwnLevelsLowInput);
    inputs->addStretch();
    inputs->addWidget(edtLevelsGamma);
    inputs->addWidget(updwnLevelsGamma);
    inputs->addStretch();
    inputs->addWidget(updwnLevelsHighInput);
    auto* outputs = new QHBoxLayout;
    outputs->addWidget(updwnLevelsLowOutput);
    outputs->addStretch();
    outputs->addWidget(updwnLevelsHighOutput);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(new QLabel(QStringLiteral("Уровни на входе"), this));
    left->addWidget(imgHistogram);
    left->addWidget(imgInputBar);
    left->addLayout(inputs);
    left->addWidget(new QLabel(QStringLiteral("Уровни на выходе"), this));
    left->addWidget(imgOutputBar);
    left->addLayout(outputs);
    auto* right = new QVBoxLayout;
    right->addWidget(btbtnOK);
    right->addWidget(btbtnCancel);
    right->addSpacing(12);
    right->addWidget(btnResetLevelsTool);
    right->addWidget(btnAutoAdjustment);
    right->addWidget(chckbxPreview);
    right->addStretch();
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right);
    // Nothing here grows: the dialog keeps the size its contents ask for,
    // in any font, and offers no resize border (whose grips at its bottom
    // read as a cut row of buttons).
    all->setSizeConstraint(QLayout::SetFixedSize);

    // The ramps leave kLevelsBarBorder columns free at each side, which matches the width that
    // LevelsMarkerPositions spreads the levels over. Twelve rows leave rows 12 to 19 of the bar
    // for the markers.
    f_InputColorBarBmp.SetSize(kBarWidth - 6, 12);
    f_InputColorBarBmp.Clear(clBlack32);
    f_OutputColorBarBmp.SetSize(kBarWidth - 6, 12);
    f_OutputColorBarBmp.Clear(clBlack32);

    // The activated signal comes from the user's choice only, so setCurrentIndex calls in the code
    // do not re-enter the handler.
    connect(cmbbxChannel, &QComboBox::activated, this, [this](int i) { ChangeLevelsChannelByIndex(i); });
    connect(btnResetChannel, &QPushButton::clicked, this, [this] { ResetChannel(); });
    connect(btnResetLevelsTool, &QPushButton::clicked, this, [this] { ResetLevelsTool(); });
    connect(btnAutoAdjustment, &QPushButton::clicked, this, [this] { btnAutoAdjustmentClick(); });
    connect(chckbxPreview, &QCheckBox::clicked, this, [this] { chckbxPreviewClick(); });
    // OK only ends the dialog; the command reads the settings afterwards and commits them.
    connect(btbtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each step of an up-down remaps the (screen-sized) preview at once.
    for (QSpinBox* s : {updwnLevelsLowInput, updwnLevelsHighInput, updwnLevelsLowOutput, updwnLevelsHighOutput})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            UpDownChanged();
            ExecuteGimpLevels();
        });
    // Gamma has its own handler because it also fills the value box beside it.
    connect(updwnLevelsGamma, &QSpinBox::valueChanged, this, [this] {
        GammaChanged();
        ExecuteGimpLevels();
    });
    imgInputBar->OnMouse = [this](TBitmapCanvas::TMouse kind, int x, int, bool) { InputBarMouse(int(kind), x); };
    imgOutputBar->OnMouse = [this](TBitmapCanvas::TMouse kind, int x, int, bool) { OutputBarMouse(int(kind), x); };
}

TLevelsMod::~TLevelsMod() = default;

// The same dialog object serves repeated commands, so everything left from the last picture is
// reset here. No preview is requested, since neutral levels would show the picture unchanged.
void TLevelsMod::InFormShow(const TBitmap32& picture)
{
    cmbbxChannel->setCurrentIndex(0);
    m_channel = 0;
    m_levels = TLevels();
    m_colorBar = TGimpColorBar32();
    m_histogram = TGimpHistogram32();
    m_histogram.prty_LineColor = 0;
    // Counts only the value channel now and shares the picture for the others, which is why
    // InFormClose has to release it.
    m_histogram.gimp_histogram_calculate(picture, m_channel);
    m_toolReady = true;
    f_Drawing = false;
    m_activeSlider = -1;
    DrawHistogram();
    levels_update(4095);
}

void TLevelsMod::InFormClose()
{
    // Stops the box, bar and auto handlers and the preview from acting on a closed dialog.
    m_toolReady = false;
    f_Drawing = false;
    // The closed dialog reads no further channel, and the picture must not
    // stay shared when the commit writes it.
    m_histogram.ReleasePicture();
}

// The first display of a channel also counts it, which takes a pass over the picture.
void TLevelsMod::DrawHistogram()
{
    m_histogram.gimp_histogram_view_expose(m_channel);
    imgHistogram->Bitmap = m_histogram.prty_HistogramMap();
    imgHistogram->Changed();
}

// Redraws the parts named by the bits of a_update: 1, 2, 4 are the input boxes (black, gamma,
// white), 8 and 16 the output boxes, 32 and 64 the input and output ramps, 128 and 256 their
// markers. 4095 covers them all. Bits 32 and 64 clear a whole bar, so they need 128 or 256 with
// them or the markers vanish.
void TLevelsMod::levels_update(int a_update)
{
    // Needed before the input ramp is drawn, as the ramp reads these tables.
    m_levels.levels_calculate_transfers();
    const int c = m_channel;
    {
        // Writing the boxes must not count as user input: a half-filled set of boxes would
        // otherwise be read back into m_levels. The blockers stop the signals, and the flag makes
        // the handlers return if one is reached anyway.
        f_CanChange = false;
        const QSignalBlocker b1(updwnLevelsLowInput), b2(updwnLevelsGamma), b3(updwnLevelsHighInput),
            b4(updwnLevelsLowOutput), b5(updwnLevelsHighOutput);
        if (a_update & 1)
            updwnLevelsLowInput->setValue(m_levels.low_input[c]);
        if (a_update & 2) {
            updwnLevelsGamma->setValue(GammaPosition(m_levels.gamma[c]));
            edtLevelsGamma->setText(QLocale().toString(m_levels.gamma[c], 'g', QLocale::FloatingPointShortest));
        }
        if (a_update & 4)
            updwnLevelsHighInput->setValue(m_levels.high_input[c]);
        if (a_update & 8)
            updwnLevelsLowOutput->setValue(m_levels.low_output[c]);
        if (a_update & 16)
            updwnLevelsHighOutput->setValue(m_levels.high_output[c]);
        f_CanChange = true;
    }
    m_colorBar.set_channel(c);
    TBitmap32& in = imgInputBar->Bitmap;
    TBitmap32& out = imgOutputBar->Bitmap;
    if (a_update & 32) {
        in.Clear(ButtonFace(this));
        const bool value = c == 0;
        // The value channel feeds its own table to all three colours; a colour channel uses the
        // tables of red, green and blue.
        m_colorBar.gimp_color_bar_set_buffers(m_levels.input[value ? 0 : 1], m_levels.input[value ? 0 : 2],
                                              m_levels.input[value ? 0 : 3]);
        m_colorBar.gimp_color_bar_expose(f_InputColorBarBmp);
        f_InputColorBarBmp.DrawTo(in, kLevelsBarBorder, 0);
    }
    if (a_update & 64) {
        out.Clear(ButtonFace(this));
        // A fresh ramp without tables: the output bar shows the channel's plain range whatever the
        // settings are, so dragging an output marker need not redraw it.
        TGimpColorBar32 ramp;
        ramp.set_channel(c);
        ramp.gimp_color_bar_expose(f_OutputColorBarBmp);
        f_OutputColorBarBmp.DrawTo(out, kLevelsBarBorder, 0);
    }
    // One call serves both bars because they have the same width.
    const TLevelsMarkers markers = LevelsMarkerPositions(m_levels, c, in.Width());
    if (a_update & 128) {
        // Wipes only the marker rows, so the ramp in rows 0 to 11 survives when bit 32 is not set.
        in.FillRect(0, 12, in.Width(), in.Height(), ButtonFace(this));
        DrawLevelsMarkers(in, markers, true);
    }
    if (a_update & 256) {
        out.FillRect(0, 12, out.Width(), out.Height(), ButtonFace(this));
        DrawLevelsMarkers(out, markers, false);
    }
    imgInputBar->Changed();
    imgOutputBar->Changed();
}

void TLevelsMod::ExecuteGimpLevels()
{
    // OnPreview is set only while the command runs the dialog, and settings made with the preview
    // off stay in m_levels.
    if (!m_toolReady || !chckbxPreview->isChecked() || !OnPreview)
        return;
    // Called from control signals: nothing thrown may cross the event frame.
    try {
        OnPreview(m_levels);
    } catch (...) {
        ReportCurrentException();
    }
}

// Ticking the box shows at once the settings made while it was off.
void TLevelsMod::chckbxPreviewClick() { ExecuteGimpLevels(); }

// Switches which channel the controls edit. The settings themselves do not change, so no preview
// is needed.
void TLevelsMod::ChangeLevelsChannelByIndex(int index)
{
    if (index < 0 || index > 3)
        return;
    m_channel = index;
    // Keeps the list in step when the channel is changed from code and not by the user.
    if (cmbbxChannel->currentIndex() != index)
        cmbbxChannel->setCurrentIndex(index);
    levels_update(4095);
    DrawHistogram();
}

void TLevelsMod::ResetChannel()
{
    m_levels.levels_channel_reset(m_channel);
    levels_update(4095);
    // levels_update blocks the boxes' signals, so the preview has to be asked for explicitly here
    // and in the other button handlers.
    ExecuteGimpLevels();
}

void TLevelsMod::ResetLevelsTool()
{
    m_levels.levels_init();
    levels_update(4095);
    ExecuteGimpLevels();
}

void TLevelsMod::btnAutoAdjustmentClick()
{
    // After InFormClose the picture is released and uncounted channels read as 0, which the
    // stretch would take for empty and reset.
    if (!m_toolReady)
        return;
    // Stretches red, green and blue whichever channel is shown, and resets value. Colours not yet
    // counted are counted during this call.
    m_levels.levels_stretch(&m_histogram, true);
    levels_update(4095);
    ExecuteGimpLevels();
}

void TLevelsMod::UpDownChanged()
{
    if (!f_CanChange || !m_toolReady)
        return;
    const int c = m_channel;
    // All four boxes are read whichever one changed. This is harmless because the boxes always
    // mirror the current channel, so the other three write back what is already stored.
    m_levels.low_input[c] = updwnLevelsLowInput->value();
    m_levels.high_input[c] = updwnLevelsHighInput->value();
    m_levels.low_output[c] = updwnLevelsLowOutput->value();
    m_levels.high_output[c] = updwnLevelsHighOutput->value();
    // The boxes already show the new values, so only the input ramp and the markers of both bars
    // are redrawn.
    levels_update(32 | 128 | 256);
}

void TLevelsMod::GammaChanged()
{
    if (!f_CanChange || !m_toolReady)
        return;
    m_levels.gamma[m_channel] = GammaFromPosition(updwnLevelsGamma->value());
    edtLevelsGamma->setText(QLocale().toString(m_levels.gamma[m_channel], 'g', QLocale::FloatingPointShortest));
    // Gamma moves the grey input marker and bends the input ramp; the output bar stays as it is.
    levels_update(32 | 128);
}

// Sets a channel's five positions from code. The boxes are filled with their signals blocked, so
// this does not start a preview.
void TLevelsMod::SetChannelUpDowns(int channel, const TLevelsChannelPositions& p)
{
    ChangeLevelsChannelByIndex(channel);
    SetChannelPositions(m_levels, m_channel, p);
    levels_update(4095);
}

// The gamma box is refreshed along with the two end points, since the grey marker sets it. All
// three markers are redrawn because moving black or white also shifts the grey one.
void TLevelsMod::InputBarMouse(int kind, int x) { BarMouse(kind, x, imgInputBar, 0, 2, 1 | 2 | 4 | 32 | 128); }

void TLevelsMod::OutputBarMouse(int kind, int x) { BarMouse(kind, x, imgOutputBar, 3, 4, 8 | 16 | 256); }

// Kind 0 grabs the nearest marker of this bar, kind 2 lets go, and other kinds drag what is held.
void TLevelsMod::BarMouse(int kind, int x, TBitmapCanvas* bar, int firstMarker, int lastMarker, int dragUpdate)
{
    if (!m_toolReady)
        return;
    const int width = bar->Bitmap.Width();
    // Falls through to the drag below, so a marker jumps to the pressed spot without waiting for a
    // move.
    if (kind == 0) {
        m_activeSlider = NearestLevelsMarker(LevelsMarkerPositions(m_levels, m_channel, width), x, firstMarker,
                                             lastMarker);
        f_Drawing = true;
    }
    if (kind == 2) {
        f_Drawing = false;
        m_activeSlider = -1;
        // The preview runs once on release; during the drag only the dialog's own bars and boxes
        // follow, which spares mapping the picture on every move.
        levels_update(4095);
        ExecuteGimpLevels();
        return;
    }
    // The drag state is shared by both bars: an input marker (0 to 2) is below the output bar's
    // first marker, 3, and is ignored there.
    if (!f_Drawing || m_activeSlider < firstMarker)
        return;
    DragLevelsMarker(m_levels, m_channel, m_activeSlider, x, width);
    levels_update(dragUpdate);
}
