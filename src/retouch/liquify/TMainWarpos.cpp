/*
 * Ties the liquify window's controls to the warp engine and the picture view. Prepare loads the
 * photo into the engine and starts the repeat timer; mouse events and timer ticks then send brush
 * strokes to the engine, which draws straight into the view's bitmap, and the handlers tell the
 * view what to repaint. That same bitmap is the result the caller reads after OK. The sliders and
 * mode buttons must keep three things in step: the engine's settings, its brush maps and the ring
 * on screen.
 */
#include "retouch/liquify/TMainWarpos.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

#include "document/save/SaveTarget.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "retouch/brushes/BrushLayer.h"
#include "retouch/liquify/TLiquifyEngine.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"

namespace {

// Used where a signal carries arguments or a condition comes first; handlers without arguments go
// through ReportingErrors.
template <class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        ReportCurrentException();
    }
}

}  // namespace

double LiquifyFitScale(QSize picture, QSize client)
{
    if (picture.isEmpty() || client.isEmpty())
        return 1.0;
    // A 980x500 picture in a 1000x800 client fails this test, as 980 is over 950, although it
    // would fit without the margin.
    const bool fits = picture.width() <= client.width() - 50 && picture.height() <= client.height() - 50;
    if (fits)
        return 1.0;
    // The wider shape decides the limiting side. For 2000x1000 in 1000x800 the ratios are 2 and
    // 1.25, so width limits: 1000 / 2000 = 0.5, and 0.5 / 1.1 gives about 0.45.
    const double pictureRatio = double(picture.width()) / picture.height();
    const double clientRatio = double(client.width()) / client.height();
    const double scale = pictureRatio >= clientRatio ? double(client.width()) / picture.width()
                                                     : double(client.height()) / picture.height();
    return scale / 1.1;
}

TMainWarpos::TMainWarpos(QWidget* parent) : QDialog(parent), m_engine(std::make_unique<TLiquifyEngine>())
{
    setObjectName(QStringLiteral("MainWarpos"));
    setWindowTitle(QStringLiteral("Пластические эффекты"));
    BuildControls();
}

// Defined here because unique_ptr needs the complete TLiquifyEngine to delete it, and the header
// only declares that class.
TMainWarpos::~TMainWarpos() = default;

// The reference points into the view, so it must be used before the window is destroyed.
const TBitmap32& TMainWarpos::Result() const { return DstImg->Bitmap(); }

void TMainWarpos::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    DstImg = new TImgView32(this);
    DstImg->setObjectName(QStringLiteral("DstImg"));
    // The window opens maximised; the picture gives up room to a screen
    // that holds less (a large desktop font) rather than push the tools and
    // the buttons off it.
    DstImg->setMinimumSize(320, 240);
    // The stage behind the picture, seen where the mesh pulled it away.
    DstImg->SetBackground(QColor(0x7F, 0x7F, 0x7F));
    DstImg->SetSmoothDisplay(false);
    DstImg->setMouseTracking(true);
    DstImg->viewport()->setMouseTracking(true);
    // The ring shows where the brush is; the arrow would hide its middle.
    DstImg->viewport()->setCursor(Qt::BlankCursor);
    // The viewport gets its own resize events, which the dialog would not see without this filter.
    DstImg->viewport()->installEventFilter(this);
    // Fires for the fit's own scale change too, which is why FitoClick sets m_fitted again after
    // SetScale.
    connect(DstImg, &TImgView32::ScaleChanged, this, [this] { m_fitted = false; });
    root->addWidget(DstImg, 1);

    auto* side = new QVBoxLayout;
    root->addLayout(side);
    auto* tools = new QGroupBox(QStringLiteral("Настройки инструментов"), this);
    auto* tl = new QVBoxLayout(tools);
    tl->addWidget(new QLabel(QStringLiteral("Установите нужный размер кисти и"), tools));
    tl->addWidget(new QLabel(QStringLiteral("изменяйте фото с помощью мыши:"), tools));
    tpWarp = new QRadioButton(QStringLiteral("Изменять форму объектов"), tools);
    tpWarp->setObjectName(QStringLiteral("tpWarp"));
    // Initial values for the buttons and sliders are set before any signal is connected, so no
    // handler runs while the window is still being built.
    tpWarp->setChecked(true);
    tpZoom = new QRadioButton(QStringLiteral("Изменять размеры объектов"), tools);
    tpZoom->setObjectName(QStringLiteral("tpZoom"));
    tl->addWidget(tpWarp);
    tl->addWidget(tpZoom);
    tl->addWidget(new QLabel(QStringLiteral("Размер"), tools));
    SizeBar = new QSlider(Qt::Horizontal, tools);
    SizeBar->setObjectName(QStringLiteral("SizeBar"));
    SizeBar->setRange(5, 500);
    SizeBar->setValue(100);
    tl->addWidget(SizeBar);
    tl->addWidget(new QLabel(QStringLiteral("Точная настройка обработанных участков"), tools));
    tl->addWidget(new QLabel(QStringLiteral("Уровень"), tools));
    ScaleBar = new QSlider(Qt::Horizontal, tools);
    ScaleBar->setObjectName(QStringLiteral("ScaleBar"));
    ScaleBar->setRange(-300, 300);
    ScaleBar->setValue(100);
    tl->addWidget(ScaleBar);
    side->addWidget(tools);

    side->addWidget(new QLabel(QStringLiteral("Масштаб"), this));
    auto* zoom = new QHBoxLayout;
    SpeedButton1 = new QPushButton(QStringLiteral("Приблизить"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("Отдалить"), this);
    Fito = new QPushButton(QStringLiteral("Подогнать"), this);
    // In a QDialog a focused auto-default button takes the Enter key. Turning that off on the push
    // buttons keeps Enter for OK.
    for (QPushButton* b : {SpeedButton1, SpeedButton2, Fito}) {
        b->setAutoDefault(false);
        zoom->addWidget(b);
    }
    side->addLayout(zoom);
    Button2 = new QPushButton(QStringLiteral("СБРОС"), this);
    Button2->setAutoDefault(false);
    side->addWidget(Button2);
    side->addStretch(1);
    auto* end = new QHBoxLayout;
    SpeedButton3 = new QPushButton(QStringLiteral("ОК"), this);
    SpeedButton4 = new QPushButton(QStringLiteral("Отмена"), this);
    SpeedButton3->setAutoDefault(false);
    SpeedButton3->setDefault(true);  // Enter accepts
    SpeedButton4->setAutoDefault(false);
    end->addWidget(SpeedButton3);
    end->addWidget(SpeedButton4);
    side->addLayout(end);

    BrushLayer = new TBrushLayer(DstImg);
    // Out of sight until the mouse comes over the view.
    BrushLayer->SetCenter(QPoint(-100000, -100000));

    // Only created here. Prepare starts it, once the engine has a picture to work on.
    UpdateTimer = new QTimer(this);
    UpdateTimer->setInterval(kLiquifyRepeatMs);

    // The hidden menu: no item shows, three act through their shortcuts.
    auto addHidden = [this](const QString& text, const QKeySequence& key) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only when its action belongs to a widget, so the action is added to the
        // window even though no menu shows it.
        addAction(a);
        return a;
    };
    OpenImageAction = addHidden(QStringLiteral("&Open Image..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveImageAction = addHidden(QStringLiteral("&Save Image..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    ResetMeshAction = addHidden(QStringLiteral("Reset Mesh"), QKeySequence(Qt::CTRL | Qt::Key_R));

    // Every handler reports what it throws (a picture that cannot get its
    // memory) instead of letting it cross Qt's event frame.
    connect(DstImg, &TImgView32::MouseDown, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint& p) {
        Guarded([&] { DstImgMouseDown(b, p); });
    });
    connect(DstImg, &TImgView32::MouseMove, this,
            [this](Qt::MouseButtons b, const QPoint& p) { Guarded([&] { DstImgMouseMove(b, p); }); });
    connect(DstImg, &TImgView32::MouseUp, this, ReportingErrors([this] { DstImgMouseUp(); }));
    connect(UpdateTimer, &QTimer::timeout, this, ReportingErrors([this] { UpdateTimerTimer(); }));
    // One switch of mode toggles both radio buttons, one off and one on. Acting only on the one
    // turned on rebuilds the brush once.
    connect(tpWarp, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Guarded([this] { tpWarpClick(); });
    });
    connect(tpZoom, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Guarded([this] { tpWarpClick(); });
    });
    connect(SizeBar, &QSlider::valueChanged, this, ReportingErrors([this] { SizeBarChange(); }));
    connect(SizeBar, &QSlider::sliderReleased, this, ReportingErrors([this] { GaugeMouseUp(); }));
    // A new level renders the whole picture, so values passed during a drag are skipped and
    // sliderReleased applies the last one. Keyboard and groove changes come through here at once.
    connect(ScaleBar, &QSlider::valueChanged, this, ReportingErrors([this] {
        if (!ScaleBar->isSliderDown())
            ScaleBarMouseUp();
    }));
    connect(ScaleBar, &QSlider::sliderReleased, this, ReportingErrors([this] { ScaleBarMouseUp(); }));
    connect(SpeedButton1, &QPushButton::clicked, this, ReportingErrors([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, ReportingErrors([this] { SpeedButton2Click(); }));
    connect(Fito, &QPushButton::clicked, this, ReportingErrors([this] { FitoClick(); }));
    connect(Button2, &QPushButton::clicked, this, ReportingErrors([this] { Button2Click(); }));
    connect(SpeedButton3, &QPushButton::clicked, this, &QDialog::accept);
    connect(SpeedButton4, &QPushButton::clicked, this, &QDialog::reject);
    connect(OpenImageAction, &QAction::triggered, this, ReportingErrors([this] { OpenImageClick(); }));
    connect(SaveImageAction, &QAction::triggered, this, ReportingErrors([this] { SaveImageClick(); }));
    connect(ResetMeshAction, &QAction::triggered, this, ReportingErrors([this] { ResetMeshClick(); }));
}

// Must run before the window is shown, because the fit in showEvent needs a picture in the view.
// m_prepared lets the timer handler start the timer again after each tick.
void TMainWarpos::Prepare(const TBitmap32& photo)
{
    m_photo = photo;  // shared until the photo changes
    ForFormActivate();
    m_prepared = true;
    UpdateTimer->start();
}

// The set-up from the photo: Src, the zero mesh and the brush. The first
// show adds the maximised window and the fitted view (showEvent).
void TMainWarpos::ForFormActivate()
{
    m_mouseDown = false;
    m_engine->Setup(m_photo, DstImg->Bitmap());
    // Setup has already put the engine back to level 100. The slider follows without its signal,
    // which would only lead back to the engine.
    SetScaleBarSilently(100);
    DstImg->Changed();
    // Size and mode are read from the controls, so a reset keeps the brush the user has chosen.
    m_engine->SetBrushSize(SizeBar->value());
    m_engine->SetMode(tpZoom->isChecked() ? TLiquifyMode::Zoom : TLiquifyMode::Warp);
    UpdateBrush();
}

void TMainWarpos::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The set-up belongs to the first show only: switching windows or coming
    // back from a file dialog keeps the brush work.
    if (m_shown || e->spontaneous())
        return;
    m_shown = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    // The viewport may not have its maximised size yet. This fit sets m_fitted, so the later
    // resize fits the picture again through eventFilter.
    FitoClick();
}

// The event is only observed; passing it to the base class lets the viewport still handle its
// resize.
bool TMainWarpos::eventFilter(QObject* watched, QEvent* event)
{
    // Scroll bars coming or going while the fit sets the scale resize the view too.
    if (watched == DstImg->viewport() && event->type() == QEvent::Resize && m_fitted && !m_fitting)
        FitoClick();
    return QDialog::eventFilter(watched, event);
}

void TMainWarpos::SetScaleBarSilently(int value)
{
    // Restoring the earlier state, instead of plainly unblocking, keeps a block set by a caller in
    // place.
    const bool was = ScaleBar->blockSignals(true);
    ScaleBar->setValue(value);
    ScaleBar->blockSignals(was);
}

// The brush size counts picture pixels while the ring is drawn in screen pixels, so whatever
// changes the size or the scale has to call this. Size 100 at scale 0.5 gives a radius of 25.
void TMainWarpos::UpdateRingRadius()
{
    BrushLayer->SetRadius(int(std::nearbyint(SizeBar->value() / 2.0 * DstImg->Scale())));
}

void TMainWarpos::UpdateBrush()
{
    m_engine->SetBrushSize(SizeBar->value());
    m_engine->UpdateBrush();
    UpdateRingRadius();
}

// Turns the pointer into the top-left corner of the brush square, which is the position the engine
// expects. With size 100, bitmap point (120.7, 80.2) gives (70, 30). Rounding is by floor because
// a cast would pull -0.5 to 0, and points left of or above the picture would land one pixel off.
QPoint TMainWarpos::BrushPosAt(const QPoint& viewportPos) const
{
    const QPointF p = DstImg->ViewportToBitmap(QPointF(viewportPos));
    const int half = m_engine->BrushSize() / 2;
    return QPoint(int(std::floor(p.x())) - half, int(std::floor(p.y())) - half);
}

// Records only where the stroke starts. Drawing comes from the next mouse move or timer tick.
void TMainWarpos::DstImgMouseDown(Qt::MouseButton button, const QPoint& viewportPos)
{
    // Only the left and the right button drag the brush (the middle one
    // does nothing, so the repeat never runs on a stale drag).
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    m_engine->BeginDrag(button == Qt::LeftButton ? TBrushToolMode::btmLeft : TBrushToolMode::btmRight,
                        BrushPosAt(viewportPos));
    m_mouseDown = true;
}

void TMainWarpos::DstImgMouseMove(Qt::MouseButtons buttons, const QPoint& viewportPos)
{
    // Done before the button test so that the ring follows the pointer when nothing is being
    // drawn.
    BrushLayer->SetCenter(viewportPos);
    // Both conditions count: the press must have started on the view, and a brush button must
    // still be down during this move.
    if (!m_mouseDown || !(buttons & (Qt::LeftButton | Qt::RightButton)))
        return;
    const QRect changed = m_engine->Apply(BrushPosAt(viewportPos), DstImg->Bitmap());
    if (!changed.isEmpty())
        DstImg->ChangedRect(changed);
}

void TMainWarpos::DstImgMouseUp()
{
    m_mouseDown = false;
    m_engine->EndDrag();
}

// Stopping first and starting again at the end counts the interval from the end of the work, so a
// slow brush stroke does not meet the next tick straight away.
void TMainWarpos::UpdateTimerTimer()
{
    UpdateTimer->stop();
    if (m_mouseDown) {
        const QRect changed = m_engine->Repeat(DstImg->Bitmap());
        if (!changed.isEmpty())
            DstImg->ChangedRect(changed);
    }
    if (m_prepared)
        UpdateTimer->start();
}

// Serves both radio buttons: the mode is read from tpZoom, and the maps are rebuilt because they
// depend on it.
void TMainWarpos::tpWarpClick()
{
    m_engine->SetMode(tpZoom->isChecked() ? TLiquifyMode::Zoom : TLiquifyMode::Warp);
    UpdateBrush();
}

// During a drag of the slider the engine's size and the ring change, but the maps are left for
// GaugeMouseUp, as rebuilding them for every value passed would be wasted work.
void TMainWarpos::SizeBarChange()
{
    m_engine->SetBrushSize(SizeBar->value());
    UpdateRingRadius();
    if (SizeBar->isSliderDown()) {
        // While dragged only the ring follows, in the middle of the view.
        BrushLayer->SetCenter(QPoint(DstImg->viewport()->width() / 2, DstImg->viewport()->height() / 2));
        return;
    }
    // A change by keyboard or a click on the groove ends at once.
    UpdateBrush();
}

void TMainWarpos::GaugeMouseUp() { UpdateBrush(); }

void TMainWarpos::ScaleBarMouseUp()
{
    // Skips a full render when the slider is released at the level already in force.
    if (ScaleBar->value() == m_engine->Level())
        return;
    m_engine->SetLevel(ScaleBar->value(), DstImg->Bitmap());
    DstImg->Changed();
}

// Zooming by hand raises ScaleChanged, which ends the fitted state, so a later resize leaves the
// chosen scale alone.
void TMainWarpos::SpeedButton1Click()
{
    DstImg->SetScale(DstImg->Scale() * 1.1);
    UpdateRingRadius();
}

void TMainWarpos::SpeedButton2Click()
{
    DstImg->SetScale(DstImg->Scale() / 1.1);
    UpdateRingRadius();
}

void TMainWarpos::FitoClick()
{
    const TBitmap32& b = DstImg->Bitmap();
    if (b.Empty())
        return;
    // SetScale can bring scroll bars in or out, which resizes the viewport. The flag stops
    // eventFilter from calling back into this method meanwhile.
    m_fitting = true;
    DstImg->SetScale(LiquifyFitScale(QSize(b.Width(), b.Height()), DstImg->viewport()->size()));
    m_fitting = false;
    m_fitted = true;  // after SetScale, whose change ends the fitted state
    UpdateRingRadius();
}

// Goes back to m_photo, so a picture opened in the window is dropped as well. ResetMeshClick
// clears only the warp and keeps that picture.
void TMainWarpos::Button2Click()
{
    // Start again from the main window's picture, keeping the zoom.
    ForFormActivate();
}

void TMainWarpos::ResetMeshClick()
{
    // The drag is ended first, so a button still held does not go on warping the fresh mesh at the
    // next tick.
    m_mouseDown = false;
    m_engine->EndDrag();
    m_engine->ResetMesh(DstImg->Bitmap());
    SetScaleBarSilently(100);
    DstImg->Changed();
}

void TMainWarpos::OpenImageClick()
{
    // Builds one filter entry from the openable formats. Extensions png and bmp would give "(*.png
    // *.bmp)" after the caption, with the flag leaving out the space before the first.
    QString filter = CAPTION_ALL_GRAPHIC_FORMAT + QStringLiteral(" (");
    bool first = true;
    for (const TImageExtEntry& e : ImageExtTable()) {
        if (!e.Openable)
            continue;
        filter += (first ? QStringLiteral("*.") : QStringLiteral(" *.")) + QString::fromLatin1(e.Ext);
        first = false;
    }
    filter += QLatin1Char(')');
    const QString path = GetOpenFileName(this, QString(), QString(), filter);
    if (path.isEmpty())
        return;
    const TBitmap32& src = m_engine->Source();
    TBitmap32 picture;
    QString error;
    bool ok = false;
    try {
        ok = LoadImageFile32(path, picture, nullptr, &error, TImageLoadOptions{}) && !picture.Empty();
        // A picture of another size is brought to the photo's, so OK always
        // covers the whole photo.
        if (ok && (picture.Width() != src.Width() || picture.Height() != src.Height()))
            ok = ResizeBitmap32(&picture, src.Width(), src.Height(), false, 0) && picture.Width() == src.Width() &&
                 picture.Height() == src.Height();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        MessageBox(this, MSG_FILE_NOT_OPEN + QLatin1Char('\n') + path, windowTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    // Reached only with a usable picture, so a cancelled or failed open leaves the source and mesh
    // untouched.
    m_mouseDown = false;
    m_engine->EndDrag();
    // The mesh and level stay, so the new picture appears with the existing warp already applied.
    m_engine->ReplaceSource(std::move(picture), DstImg->Bitmap());
    DstImg->Changed();
}

// Writes the view's bitmap, that is the warped picture at its own size, whatever the zoom.
void TMainWarpos::SaveImageClick()
{
    QString path = GetSaveFileName(this, QString(), QString(), QString(), QStringLiteral("Bitmaps (*.bmp)"));
    if (path.isEmpty())
        return;
    // The suffix is compared in lower case: "a.BMP" stays as it is, while "a.png" becomes
    // "a.png.bmp", so the name matches the format offered.
    if (QFileInfo(path).suffix().toLower() != QStringLiteral("bmp"))
        path += QStringLiteral(".bmp");
    QString error;
    bool ok = false;
    try {
        ok = SaveImageFile(path, Bitmap32ToNewIEBitmap(DstImg->Bitmap()), TImageIOParams{}, &error);
    } catch (const std::bad_alloc&) {
        // ok is still false here, so this text reaches the user through the same failure report as
        // an ordinary write error.
        error = QStringLiteral("Недостаточно памяти для записи изображения");
    }
    if (!ok)
        ReportSaveFailure(this, path, error);
}
