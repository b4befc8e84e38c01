/*
 * Shows a photo and its resized, sharpened and JPEG-compressed result on two tabs, and writes the
 * compressed bytes to a file on request. The first show starts TimerShow, whose handler encodes
 * the photo at quality 100 as a yardstick and loads the settings. After that the control handlers
 * store their values in fields and call RunOptimizer, which restarts TimerWebSaver; when it fires,
 * StartWebOptimize gathers the fields, runs one pass and keeps the bytes in m_result.
 * ButtonSaveClick writes m_result without encoding again. SetPicture has to be called before
 * TimerShow fires.
 */
#include "output/web/TFormWebSaver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "document/save/SaveTarget.h"
#include "document/save/SaveWork.h"
#include "online/notices/QovEventsStart.h"
#include "output/jpeg/JpegOptimize.h"
#include "output/jpeg/JpegSavePath.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/widgets/TScrollColumn.h"
#include "platform/widgets/TZoomBar.h"
#include "platform/win/RegistryRead.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/WindowPlacement.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/util/ShellUtils.h"
#include "online/prompts/PromptSettings.h"
#include "platform/widgets/KeyboardReach.h"

namespace {

const QString kFormName = QStringLiteral("FormWebSaver");
// Sizes a user may type: far beyond any web picture, short of an encoder's
// limits and of a resize that would not fit in memory.
constexpr int kMaxSide = 30000;
constexpr int kMaxPercent = 1000;

// Registry value names carry the form's name as a prefix, so Percent is stored as
// FormWebSaverPercent.
QString Value(const char* name) { return kFormName + QLatin1String(name); }

QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max, int value, const QString& suffix = {})
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // The range has to come before the value, because a spin box clips a value to its current
    // range; a new one runs from 0 to 99, so 100 would become 99.
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setSuffix(suffix);
    spin->setKeyboardTracking(true);
    return spin;
}

QSlider* MakeSlider(QWidget* parent, const char* name, int min, int max, int value, int ticks)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(min, max);
    slider->setValue(value);
    slider->setTickInterval(ticks);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

}  // namespace

// BuildControls sets the starting values before Connect joins the handlers, so none of them runs
// here. The order matters: the handlers reach TimerWebSaver through RunOptimizer, and the timers
// are made only after Connect.
TFormWebSaver::TFormWebSaver(QWidget* parent) : QDialog(parent), m_cache(std::make_unique<TSizedElManager>())
{
    setObjectName(kFormName);
    setWindowTitle(QStringLiteral("Сохранить для Интернет"));
    BuildControls();
    Connect();
    TimerShow = new QTimer(this);
    TimerShow->setSingleShot(true);
    TimerShow->setInterval(300);
    connect(TimerShow, &QTimer::timeout, this, [this] { TimerShowTimer(); });
    TimerWebSaver = new QTimer(this);
    TimerWebSaver->setSingleShot(true);
    TimerWebSaver->setInterval(ActiveIntervalTimer);
    connect(TimerWebSaver, &QTimer::timeout, this, [this] { TimerWebSaverTimer(); });
    ProgressPanel->hide();
    sVqSpinEditInterval->setValue(ActiveIntervalTimer);
    ButtonSave->setEnabled(false);
}

TFormWebSaver::~TFormWebSaver() = default;

void TFormWebSaver::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    root->addLayout(column, 0);
    // The settings scroll when the screen is too low for them (a large
    // desktop font); the buttons below them stay in sight.
    auto* settings = new QWidget(this);
    auto* left = new QVBoxLayout(settings);
    left->setContentsMargins(0, 0, 0, 0);

    GroupBoxSizes = new QGroupBox(QStringLiteral("Размер изображения:"), this);
    auto* sizes = new QGridLayout(GroupBoxSizes);
    sizes->addWidget(new QLabel(QStringLiteral("Пиксели:"), GroupBoxSizes), 0, 0);
    auto* px = new QHBoxLayout;
    SpinEditPxWidth = MakeSpin(GroupBoxSizes, "SpinEditPxWidth", 1, kMaxSide, 1);
    SpinEditPxHeight = MakeSpin(GroupBoxSizes, "SpinEditPxHeight", 1, kMaxSide, 1);
    SpinEditPxWidth->setAccessibleName(QStringLiteral("Ширина в пикселях"));
    SpinEditPxHeight->setAccessibleName(QStringLiteral("Высота в пикселях"));
    px->addWidget(SpinEditPxWidth);
    px->addWidget(new QLabel(QStringLiteral("x"), GroupBoxSizes));
    px->addWidget(SpinEditPxHeight);
    sizes->addLayout(px, 0, 1);
    sizes->addWidget(new QLabel(QStringLiteral("Проценты:"), GroupBoxSizes), 1, 0);
    SpinEditPercent = MakeSpin(GroupBoxSizes, "SpinEditPercent", 1, kMaxPercent, 100, QStringLiteral("%"));
    sizes->addWidget(SpinEditPercent, 1, 1);
    PanelAlgorithm = new QWidget(GroupBoxSizes);
    PanelAlgorithm->setObjectName(QStringLiteral("PanelAlgorithm"));
    auto* algorithm = new QHBoxLayout(PanelAlgorithm);
    algorithm->setContentsMargins(0, 0, 0, 0);
    algorithm->addWidget(new QLabel(QStringLiteral("Алгоритм:"), PanelAlgorithm));
    ComboBoxAlgorithm = new QComboBox(PanelAlgorithm);
    ComboBoxAlgorithm->setObjectName(QStringLiteral("ComboBoxAlgorithm"));
    ComboBoxAlgorithm->addItems({QStringLiteral("Линейный"), QStringLiteral("Бикубический")});
    algorithm->addWidget(ComboBoxAlgorithm);
    PanelAlgorithm->hide();
    sizes->addWidget(PanelAlgorithm, 2, 0, 1, 2);
    sizes->addWidget(new QLabel(QStringLiteral("Шаблон:"), GroupBoxSizes), 3, 0);
    ComboBoxSizePreset = new QComboBox(GroupBoxSizes);
    ComboBoxSizePreset->setObjectName(QStringLiteral("ComboBoxSizePreset"));
    // Connect casts the index to TSizePreset, so the entries must keep the order of its values,
    // with spreUser last.
    ComboBoxSizePreset->addItems({QStringLiteral("Полный размер"), QStringLiteral("Экономичный"),
                                  QStringLiteral("Оптимальный"), QStringLiteral("Максимальный(HD)"),
                                  QStringLiteral("Пользовательский")});
    sizes->addWidget(ComboBoxSizePreset, 3, 1);
    sizes->addWidget(new QLabel(QStringLiteral("Повышение резкости:"), GroupBoxSizes), 4, 0);
    ComboBoxSharp = new QComboBox(GroupBoxSizes);
    ComboBoxSharp->setObjectName(QStringLiteral("ComboBoxSharp"));
    ComboBoxSharp->addItems({QStringLiteral("Не повышать"), QStringLiteral("Легкое"), QStringLiteral("Среднее"),
                             QStringLiteral("Высокое")});
    sizes->addWidget(ComboBoxSharp, 4, 1);
    left->addWidget(GroupBoxSizes);

    auto* jpeg = new QGroupBox(QStringLiteral("Качество JPEG:"), this);
    auto* jpegLayout = new QVBoxLayout(jpeg);
    RBSettingsManual = new QRadioButton(QStringLiteral("Ручные настройки"), jpeg);
    RBSettingsManual->setObjectName(QStringLiteral("RBSettingsManual"));
    RBSettingsLimitSizes = new QRadioButton(QStringLiteral("Ограничить размер"), jpeg);
    RBSettingsLimitSizes->setObjectName(QStringLiteral("RBSettingsLimitSizes"));
    RBSettingsManual->setChecked(true);
    auto* radios = new QHBoxLayout;
    radios->addWidget(RBSettingsManual);
    radios->addWidget(RBSettingsLimitSizes);
    jpegLayout->addLayout(radios);

    PanelManual = new QWidget(jpeg);
    PanelManual->setObjectName(QStringLiteral("PanelManual"));
    auto* manual = new QHBoxLayout(PanelManual);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->addWidget(new QLabel(QStringLiteral("Качество:"), PanelManual));
    SlimTrackBarQuality = MakeSlider(PanelManual, "SlimTrackBarQuality", 1, 100, 80, 5);
    SpinEditQuality = MakeSpin(PanelManual, "SpinEditQuality", 1, 100, 80, QStringLiteral("%"));
    manual->addWidget(SlimTrackBarQuality, 1);
    manual->addWidget(SpinEditQuality);
    jpegLayout->addWidget(PanelManual);

    PanelSizes = new QWidget(jpeg);
    PanelSizes->setObjectName(QStringLiteral("PanelSizes"));
    auto* target = new QHBoxLayout(PanelSizes);
    target->setContentsMargins(0, 0, 0, 0);
    target->addWidget(new QLabel(QStringLiteral("Размер в КБ:"), PanelSizes));
    SpinEditSizesKb = MakeSpin(PanelSizes, "SpinEditSizesKb", 1, 9999, 1, QStringLiteral(" КБ"));
    target->addWidget(SpinEditSizesKb);
    jpegLayout->addWidget(PanelSizes);

    // One smoothing setting serves both modes.
    PanelManualSmooth = new QWidget(jpeg);
    PanelManualSmooth->setObjectName(QStringLiteral("PanelManualSmooth"));
    auto* smooth = new QHBoxLayout(PanelManualSmooth);
    smooth->setContentsMargins(0, 0, 0, 0);
    smooth->addWidget(new QLabel(QStringLiteral("Сглаживание:"), PanelManualSmooth));
    SlimTrackBarManualSmooth = MakeSlider(PanelManualSmooth, "SlimTrackBarManualSmooth", 0, 100, 0, 10);
    SpinEditManualSmooth = MakeSpin(PanelManualSmooth, "SpinEditManualSmooth", 0, 100, 0, QStringLiteral("%"));
    smooth->addWidget(SlimTrackBarManualSmooth, 1);
    smooth->addWidget(SpinEditManualSmooth);
    jpegLayout->addWidget(PanelManualSmooth);
    left->addWidget(jpeg);

    GroupBoxInfo = new QGroupBox(QStringLiteral("Информация об изображении:"), this);
    auto* info = new QGridLayout(GroupBoxInfo);
    auto addInfo = [&](int row, const QString& caption, QLabel*& value, const char* name) {
        info->addWidget(new QLabel(caption, GroupBoxInfo), row, 0);
        value = new QLabel(GroupBoxInfo);
        value->setObjectName(QLatin1String(name));
        info->addWidget(value, row, 1);
    };
    addInfo(0, QStringLiteral("Размер файла:"), LblSizeInfoValue, "LblSizeInfoValue");
    addInfo(1, QStringLiteral("Глубина цвета:"), LblColorDepthValue, "LblColorDepthValue");
    addInfo(2, QStringLiteral("Качество JPEG:"), LblQualityValue, "LblQualityValue");
    addInfo(3, QStringLiteral("Размеры изображения:"), LblDimensionsValue, "LblDimensionsValue");
    LblColorDepthValue->setText(QStringLiteral("24 ") + QStringLiteral("бит"));
    left->addWidget(GroupBoxInfo);

    CheckBoxCloseAfterSave = new QCheckBox(QStringLiteral("Закрыть окно после сохранения"), this);
    CheckBoxCloseAfterSave->setObjectName(QStringLiteral("CheckBoxCloseAfterSave"));
    CheckBoxCloseAfterSave->setChecked(true);
    left->addWidget(CheckBoxCloseAfterSave);
    DeselectBtn = new QPushButton(QStringLiteral("Сбросить настройки"), this);
    DeselectBtn->setObjectName(QStringLiteral("DeselectBtn"));
    left->addWidget(DeselectBtn);

    PanelInterval = new QWidget(this);
    auto* interval = new QHBoxLayout(PanelInterval);
    interval->addWidget(new QLabel(QStringLiteral("Интервал для нажатия:"), PanelInterval));
    sVqSpinEditInterval = MakeSpin(PanelInterval, "sVqSpinEditInterval", 2, 10000, 1000, QStringLiteral("мс"));
    interval->addWidget(sVqSpinEditInterval);
    sButtonInterval = new QPushButton(QStringLiteral("ОК"), PanelInterval);
    sButtonInterval->setObjectName(QStringLiteral("sButtonInterval"));
    interval->addWidget(sButtonInterval);
    PanelInterval->hide();
    left->addWidget(PanelInterval);
    left->addStretch(1);
    column->addWidget(new TScrollColumn(settings, this), 1);

    ButtonSave = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonVideo = new QPushButton(QStringLiteral("Посмотреть видеоурок"), this);
    qv::MarkAsLink(ButtonVideo);
    ButtonVideo->setObjectName(QStringLiteral("ButtonVideo"));
    ButtonClose = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    column->addWidget(ButtonSave);
    column->addWidget(ButtonVideo);
    column->addWidget(ButtonClose);

    auto* right = new QVBoxLayout;
    root->addLayout(right, 1);
    PageControlImages = new QTabWidget(this);
    PageControlImages->setObjectName(QStringLiteral("PageControlImages"));
    auto makeView = [this](const char* name) {
        auto* view = new TImgView32(PageControlImages);
        view->setObjectName(QLatin1String(name));
        view->SetSmoothDisplay(true);
        view->SetWheelZooms(true);
        view->setMinimumSize(320, 240);
        return view;
    };
    OriginalImg = makeView("OriginalImg");
    OptimizeImg = makeView("OptimizeImg");
    PageControlImages->addTab(OriginalImg, QStringLiteral("Оригинал"));
    PageControlImages->addTab(OptimizeImg, QStringLiteral("Оптимизированное"));
    // Kept out of the layouts because it floats over the tabs: StartWebOptimize moves it into
    // PageControlImages and centres it for each pass.
    ProgressPanel = new QLabel(QStringLiteral("Пожалуйста подождите, выполняется оптимизация..."), this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setAlignment(Qt::AlignCenter);
    ProgressPanel->setFrameShape(QFrame::Box);
    ProgressPanel->setAutoFillBackground(true);
    right->addWidget(PageControlImages, 1);
    ZoomPanelOptim = new TZoomBar(this);
    ZoomPanelOptim->setObjectName(QStringLiteral("ZoomPanelOptim"));
    // The bar works in percent and the views in factors, so a scale of 0.5 is read as 50 and 50 is
    // set as 0.5. ActiveView is asked at each call, which lets one bar serve both tabs.
    ZoomPanelOptim->SetTarget({[this] { return ActiveView()->Scale() * 100.0; },
                               [this](double z) { ActiveView()->SetScale(z / 100.0); },
                               [this] { FitView(ActiveView()); }});
    ZoomPanelOptim->FitButton->setChecked(true);
    // The views get their size when their page is laid out, after the window.
    ZoomPanelOptim->WatchView(OriginalImg->viewport());
    ZoomPanelOptim->WatchView(OptimizeImg->viewport());
    right->addWidget(ZoomPanelOptim);
}

// Joins the controls to the fields a pass reads. A slider and its spin box hold one value:
// whichever moves writes the field, then sets its partner under a QSignalBlocker, since otherwise
// the partner's handler would write the value again and call RunOptimizer a second time.
void TFormWebSaver::Connect()
{
    connect(SpinEditPxWidth, &QSpinBox::valueChanged, this, [this] { SpinEditPxWidthChange(); });
    connect(SpinEditPxHeight, &QSpinBox::valueChanged, this, [this] { SpinEditPxHeightChange(); });
    connect(SpinEditPercent, &QSpinBox::valueChanged, this, [this] { SpinEditPercentChange(); });
    connect(ComboBoxSizePreset, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0 || i > int(TSizePreset::spreUser)) {
            ComboBoxSizePreset->setCurrentIndex(0);
            return;
        }
        SizePresetChangeValue(TSizePreset(i));
    });
    connect(ComboBoxSharp, &QComboBox::currentIndexChanged, this, [this](int i) {
        FSharp = TSharp(std::clamp(i, 0, 3));
        RunOptimizer();
    });
    connect(ComboBoxAlgorithm, &QComboBox::currentIndexChanged, this, [this](int i) {
        FAlgorithm = i == 1 ? 11 : 8;
        RunOptimizer();
    });
    // The two radio buttons exclude each other, so the manual one toggles on a switch in either
    // direction and one connection covers both.
    connect(RBSettingsManual, &QRadioButton::toggled, this, [this] { RBSettingsManualClick(); });
    connect(SlimTrackBarQuality, &QSlider::valueChanged, this, [this](int v) {
        FQuality = v;
        QSignalBlocker b(SpinEditQuality);
        SpinEditQuality->setValue(v);
        RunOptimizer();
    });
    connect(SpinEditQuality, &QSpinBox::valueChanged, this, [this](int v) {
        FQuality = v;
        QSignalBlocker b(SlimTrackBarQuality);
        SlimTrackBarQuality->setValue(v);
        RunOptimizer();
    });
    connect(SlimTrackBarManualSmooth, &QSlider::valueChanged, this, [this](int v) {
        FManualSmooth = v;
        QSignalBlocker b(SpinEditManualSmooth);
        SpinEditManualSmooth->setValue(v);
        RunOptimizer();
    });
    connect(SpinEditManualSmooth, &QSpinBox::valueChanged, this, [this](int v) {
        FManualSmooth = v;
        QSignalBlocker b(SlimTrackBarManualSmooth);
        SlimTrackBarManualSmooth->setValue(v);
        RunOptimizer();
    });
    connect(SpinEditSizesKb, &QSpinBox::valueChanged, this, [this](int v) {
        FSizesKb = v;
        FOptimizedQuality = 0;
        RunOptimizer();
    });
    connect(sButtonInterval, &QPushButton::clicked, this, [this] {
        ActiveIntervalTimer = sVqSpinEditInterval->value();
        TimerWebSaver->setInterval(ActiveIntervalTimer);
    });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    connect(ButtonVideo, &QPushButton::clicked, this, [this] { ButtonVideoClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeselectBtn, &QPushButton::clicked, this, [this] { DeselectBtnClick(); });
    connect(PageControlImages, &QTabWidget::currentChanged, this, [this] {
        // The two tabs may hold pictures of different pixel sizes, so a fit is worked out again
        // for the tab just opened.
        if (ZoomPanelOptim->FitButtonDown())
            ZoomPanelOptim->FitenButton();
    });
    for (TImgView32* view : {OriginalImg, OptimizeImg}) {
        connect(view, &TImgView32::ScaleChanged, this, [this, view] {
            FollowView(view);
            // Whoever zoomed the view (a fit of its own, the first pass),
            // the bar shows the zoom the picture is drawn at.
            if (view == ActiveView())
                ZoomPanelOptim->ViewZoomChanged();
        });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, view] { FollowView(view); });
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, view] { FollowView(view); });
        connect(view, &TImgView32::MouseWheel, this, [this, view](bool up) {
            if (view != ActiveView())
                return;
            // The view's own proposal for a wheel turn is the step above or
            // below its zoom.
            const double zoom = view->Scale() * 100.0;
            ZoomPanelOptim->ViewZoomProposed(up ? ZoomStepAbove(zoom) : ZoomStepBelow(zoom));
        });
    }
}

// Gives both tabs the same picture to start with. TimerShowTimer later puts the decoded
// quality-100 copy on the first, and each successful pass replaces the second.
void TFormWebSaver::SetPicture(const TBitmap32& picture)
{
    OriginalImg->Bitmap() = picture;
    OriginalImg->Changed();
    OptimizeImg->Bitmap() = picture;
    OptimizeImg->Changed();
}

TImgView32* TFormWebSaver::ActiveView() const
{
    return PageControlImages->currentIndex() == 1 ? OptimizeImg : OriginalImg;
}

// Shrinks a picture that is too large and leaves a smaller one at 1.0 rather than enlarging it.
// The lesser of the two ratios is taken so that both sides fit: 4000x3000 in a view of 800x500
// gives 0.2 and 0.1667, and 0.1667 is used. An empty picture, or a view that has no size yet, also
// gets 1.0.
void TFormWebSaver::FitView(TImgView32* view)
{
    const TBitmap32& b = view->Bitmap();
    const QSize v = view->viewport()->size();
    if (b.Empty() || v.isEmpty()) {
        view->SetScale(1.0);
        return;
    }
    if (b.Width() > v.width() || b.Height() > v.height())
        view->SetScale(std::clamp(std::min(double(v.width()) / b.Width(), double(v.height()) / b.Height()), 0.01, 12.0));
    else
        view->SetScale(1.0);
}

// Copies zoom and scroll position to the other view. Its setters raise the same signals there,
// which would call back here, so m_following cuts the echo. The scale goes first because a scroll
// bar clips a value to the range it has at that moment.
void TFormWebSaver::FollowView(TImgView32* from)
{
    if (m_following)
        return;
    m_following = true;
    TImgView32* to = from == OriginalImg ? OptimizeImg : OriginalImg;
    to->SetScale(from->Scale());
    to->horizontalScrollBar()->setValue(from->horizontalScrollBar()->value());
    to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
    m_following = false;
}

// ---- Opening -------------------------------------------------------------------------

void TFormWebSaver::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first show starts the opening work, so a window hidden and shown again keeps its
    // result. m_shown also tells RunOptimizer that passes may start.
    if (!m_shown) {
        m_shown = true;
        TimerShow->start();
    }
}

// Does the slow part of opening once the window is up: encodes the photo at quality 100, notes the
// size in m_fullQuality, shows the decoded copy and hands the dimensions to SetStartParametrs,
// which schedules the first pass.
void TFormWebSaver::TimerShowTimer()
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The original page shows the photo as a quality-100 JPEG, and that
        // encoding's size is what the result is compared with.
        const TBitmap32 original = OriginalImg->Bitmap();
        QByteArray full;
        QString error;
        ++m_encodings;
        if (!original.Empty() && Encoder(original, 100, 0, full, &error)) {
            m_fullQuality = KilobytesOf(double(full.size()));
            TBitmap32 shown;
            // The decoded copy also becomes the source of later passes, since StartWebOptimize
            // reads OriginalImg. If decoding fails, the photo stays in place and the size already
            // noted is still used.
            if (DecodeJpegToBitmap32(full, shown, &error)) {
                OriginalImg->Bitmap() = std::move(shown);
                OriginalImg->Changed();
            }
        } else {
            ShowFailure(error.isEmpty() ? QStringLiteral("Нет изображения.") : error);
        }
        QApplication::restoreOverrideCursor();
        SetStartParametrs(original.Width(), original.Height(), true);
        FitView(OriginalImg);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ReportError(e);
    }
}

// Brings the window to its starting state, from the registry on opening and from the defaults on a
// reset. m_muted holds RunOptimizer back meanwhile, because SizePresetChangeValue calls it before
// the target size is set; the single timer start at the end covers all the changes.
void TFormWebSaver::SetStartParametrs(int mainWidth, int mainHeight, bool loadParamsFromRegistry)
{
    TimerWebSaver->stop();
    m_muted = true;
    mainWidth = std::max(1, mainWidth);
    mainHeight = std::max(1, mainHeight);
    // Width over height, so 3000x2000 gives 1.5; the lower bound of 1 above keeps zero out of the
    // division. The original sides must be stored before LoadFromRegistry, which compares them
    // with the saved preset.
    koefSize = double(mainWidth) / double(mainHeight);
    FOriginalWidth = mainWidth;
    FOriginalHeight = mainHeight;
    if (loadParamsFromRegistry)
        LoadFromRegistry();
    else
        SetDefualtParams();
    m_pass = {};
    FPxWidth = mainWidth;
    FPxHeight = mainHeight;
    // The percentage is the output's width against the picture's; one kept
    // from an earlier save would not match the sizes shown.
    FPercent = SizesFromWidth(FPxWidth, koefSize, mainWidth).Percent;
    {
        QSignalBlocker bw(SpinEditPxWidth), bh(SpinEditPxHeight), bp(SpinEditPercent);
        SpinEditPxWidth->setValue(FPxWidth);
        SpinEditPxHeight->setValue(FPxHeight);
        SpinEditPercent->setValue(FPercent);
    }
    // The full size set above has to be in place first, because SizesFromPreset takes it as the
    // current size and it stays in force when nothing is returned.
    SizePresetChangeValue(FSizePreset);
    FOptimizedQuality = 0;
    // Until the first pass the target box shows the photo's size at 100.
    FSizesKb = std::clamp(m_fullQuality, 1, 9999);
    {
        QSignalBlocker b(SpinEditSizesKb);
        SpinEditSizesKb->setValue(FSizesKb);
    }
    TimerWebSaver->setInterval(ActiveIntervalTimer);
    m_muted = false;
    FitView(OriginalImg);
    TimerWebSaver->start();
}

// ---- Settings ------------------------------------------------------------------------

void TFormWebSaver::LoadFromRegistry()
{
    TRegistry reg;
    // If the program's key cannot be opened, both readers return their defaults and loading goes
    // on.
    const bool open = OpenProgramRegistryKey(&reg);
    auto readInt = [&](const char* name, int lo, int hi, int def) {
        return open ? RegistryReadInt(reg, Value(name), lo, hi, def) : def;
    };
    auto readBool = [&](const char* name, bool def) { return open ? RegistryReadBool(reg, Value(name), def) : def; };
    FManualSettings = readBool("ManualSettings", true);
    FQuality = 80;  // the saved quality is never taken back
    FManualSmooth = readInt("ManualSmooth", 0, 100, 0);
    FSizesSmooth = readInt("SizesSmooth", 0, 100, 0);
    FPercent = readInt("Percent", 1, kMaxPercent, 100);
    readInt("Algorithm", 0, 255, 0);
    FAlgorithm = 0;
    FSharp = TSharp(readInt("Sharp", 0, 3, 0));
    FSizePreset = TSizePreset(readInt("SizePreset", 0, 4, int(TSizePreset::spreOptimal)));
    // A saved preset may be larger than this photo. SizePresetPxValue is asked with a huge picture
    // so that the photo's own size does not limit the answer; if that side is longer than the
    // photo's longer side, full size is chosen. spreUser is passed over because it stands for a
    // free size.
    const int longer = std::max(FOriginalWidth, FOriginalHeight);
    if (FSizePreset != TSizePreset::spreUser &&
        longer < SizePresetPxValue(FSizePreset, INT_MAX / 2, INT_MAX / 2, 0, 0))
        FSizePreset = TSizePreset::spreFull;
    const bool closeAfter = readBool("CheckBoxCloseAfterSave", true);

    // Held to the end of the method. Without the blockers a changed control would run its handler,
    // and the one for SpinEditPercent would call SizePresetChangNow and turn the loaded preset
    // into spreUser.
    QSignalBlocker b1(RBSettingsManual), b2(RBSettingsLimitSizes), b3(SlimTrackBarQuality), b4(SpinEditQuality),
        b5(SlimTrackBarManualSmooth), b6(SpinEditManualSmooth), b7(SpinEditPercent), b8(ComboBoxSharp),
        b9(ComboBoxSizePreset), b10(ComboBoxAlgorithm);
    // Both buttons are set because Qt does not uncheck the checked button of an exclusive pair on
    // request: when manual is checked and the limit mode is loaded, this call changes nothing and
    // the next one makes the switch.
    RBSettingsManual->setChecked(FManualSettings);
    RBSettingsLimitSizes->setChecked(!FManualSettings);
    SlimTrackBarQuality->setValue(FQuality);
    SpinEditQuality->setValue(FQuality);
    SlimTrackBarManualSmooth->setValue(FManualSmooth);
    SpinEditManualSmooth->setValue(FManualSmooth);
    SpinEditPercent->setValue(FPercent);
    ComboBoxSharp->setCurrentIndex(int(FSharp));
    ComboBoxSizePreset->setCurrentIndex(int(FSizePreset));
    ComboBoxAlgorithm->setCurrentIndex(0);
    CheckBoxCloseAfterSave->setChecked(closeAfter);
    ShowModePanels();
}

// The counterpart of LoadFromRegistry for the reset button. It leaves the registry alone until
// done writes it, and it does not touch CheckBoxCloseAfterSave, so the choice about closing
// survives a reset.
void TFormWebSaver::SetDefualtParams()
{
    FManualSettings = true;
    FQuality = 80;
    FManualSmooth = 0;
    FSizesSmooth = 0;
    FPercent = 100;
    FAlgorithm = 0;
    FSizePreset = TSizePreset::spreOptimal;
    FSharp = TSharp::shNone;
    QSignalBlocker b1(RBSettingsManual), b2(RBSettingsLimitSizes), b3(SlimTrackBarQuality), b4(SpinEditQuality),
        b5(SlimTrackBarManualSmooth), b6(SpinEditManualSmooth), b7(SpinEditPercent), b8(ComboBoxSharp),
        b9(ComboBoxSizePreset), b10(ComboBoxAlgorithm);
    RBSettingsManual->setChecked(true);
    RBSettingsLimitSizes->setChecked(false);
    SlimTrackBarQuality->setValue(80);
    SpinEditQuality->setValue(80);
    SlimTrackBarManualSmooth->setValue(0);
    SpinEditManualSmooth->setValue(0);
    SpinEditPercent->setValue(100);
    ComboBoxSharp->setCurrentIndex(0);
    ComboBoxSizePreset->setCurrentIndex(int(TSizePreset::spreOptimal));
    ComboBoxAlgorithm->setCurrentIndex(0);
    ShowModePanels();
}

// Called from done, so cancelling keeps the settings just as saving does. The value names have to
// match those in LoadFromRegistry. If the key cannot be opened, neither the placement nor the
// settings are written.
void TFormWebSaver::SaveToRegistry()
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        SaveWindowPlacement(this, reg, kFormName);
        reg.WriteBool(Value("ManualSettings"), FManualSettings);
        reg.WriteInteger(Value("Quality"), FQuality);
        reg.WriteInteger(Value("ManualSmooth"), FManualSmooth);
        reg.WriteInteger(Value("SizesSmooth"), FSizesSmooth);
        reg.WriteInteger(Value("Percent"), FPercent);
        reg.WriteInteger(Value("Algorithm"), FAlgorithm);
        reg.WriteInteger(Value("Sharp"), int(FSharp));
        reg.WriteInteger(Value("SizePreset"), int(FSizePreset));
        reg.WriteBool(Value("CheckBoxCloseAfterSave"), CheckBoxCloseAfterSave->isChecked());
    } catch (const std::exception&) {
        // Settings that cannot be kept are not worth a message at close.
    }
}

// Restores only the window's placement; the settings wait for SetStartParametrs, because the
// preset check needs the photo's size.
void TFormWebSaver::LoadFormFromRegistry()
{
    LoadFormPlacement(this, kFormName);
}

// Both accept and reject end here. The timers are stopped first so that no pass starts in a
// closing window, and the fresh cache releases what the old one held without waiting for the
// dialog to be destroyed.
void TFormWebSaver::done(int r)
{
    TimerShow->stop();
    TimerWebSaver->stop();
    SaveToRegistry();
    m_cache = std::make_unique<TSizedElManager>();
    QDialog::done(r);
}

void TFormWebSaver::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    ZoomPanelOptim->Refit();
}

// ---- Sizes ---------------------------------------------------------------------------

void TFormWebSaver::ApplySizes(const TWebSizes& s)
{
    // Width, height and percentage describe one size and change together. The boxes are filled
    // with their signals blocked because each handler would work out the other two again, and
    // rounding would shift the size: 1000 out of 3000 pixels is no whole percentage, and going
    // back from 33% gives 990.
    FPxWidth = s.Width;
    FPxHeight = s.Height;
    FPercent = s.Percent;
    QSignalBlocker bw(SpinEditPxWidth), bh(SpinEditPxHeight), bp(SpinEditPercent);
    SpinEditPxWidth->setValue(s.Width);
    SpinEditPxHeight->setValue(s.Height);
    SpinEditPercent->setValue(s.Percent);
}

// Marks the size as the user's own after an edit by hand. The combo box is blocked because its
// handler would go through SizePresetChangeValue and apply a size over the one just typed.
void TFormWebSaver::SizePresetChangNow()
{
    FSizePreset = TSizePreset::spreUser;
    QSignalBlocker b(ComboBoxSizePreset);
    ComboBoxSizePreset->setCurrentIndex(int(TSizePreset::spreUser));
}

// The typed width leads and the height follows: with koefSize 1.5, a width of 1200 goes with a
// height of 800. The percentage is measured against the picture on the original tab, with 1 as the
// least width so that an empty one does not give zero.
void TFormWebSaver::SpinEditPxWidthChange()
{
    ApplySizes(SizesFromWidth(SpinEditPxWidth->value(), koefSize, std::max(1, OriginalImg->Bitmap().Width())));
    // After a limited pass FSizesKb holds the size reached, while the box keeps the size asked for
    // unless the pass rewrote it. The target is read back from the box so that it does not creep
    // down: asked for 200 and given 187, the next pass would otherwise aim at 187.
    if (!FManualSettings) {
        FSizesKb = SpinEditSizesKb->value();
        FOptimizedQuality = 0;
    }
    SizePresetChangNow();
    RunOptimizer();
}

// The mirror of SpinEditPxWidthChange: the height leads, so 800 with koefSize 1.5 goes with a
// width of 1200.
void TFormWebSaver::SpinEditPxHeightChange()
{
    ApplySizes(SizesFromHeight(SpinEditPxHeight->value(), koefSize, std::max(1, OriginalImg->Bitmap().Width())));
    if (!FManualSettings) {
        FSizesKb = SpinEditSizesKb->value();
        FOptimizedQuality = 0;
    }
    SizePresetChangNow();
    RunOptimizer();
}

void TFormWebSaver::SpinEditPercentChange()
{
    ApplySizes(SizesFromPercent(SpinEditPercent->value(), koefSize, std::max(1, OriginalImg->Bitmap().Width())));
    SizePresetChangNow();
    RunOptimizer();
}

// Serves both the combo box and SetStartParametrs, which is why it sets the box itself with
// signals blocked. When SizesFromPreset returns nothing, the sizes stay as they are and no pass is
// asked for.
void TFormWebSaver::SizePresetChangeValue(TSizePreset preset)
{
    FSizePreset = preset;
    {
        QSignalBlocker b(ComboBoxSizePreset);
        ComboBoxSizePreset->setCurrentIndex(int(preset));
    }
    const auto sizes = SizesFromPreset(preset, FOriginalWidth, FOriginalHeight, FPxWidth, FPxHeight);
    if (!sizes)
        return;
    ApplySizes(*sizes);
    if (!FManualSettings) {
        FSizesKb = SpinEditSizesKb->value();
        FOptimizedQuality = 0;
    }
    RunOptimizer();
}

// ---- Modes ---------------------------------------------------------------------------

void TFormWebSaver::ShowModePanels()
{
    PanelManual->setVisible(FManualSettings);
    PanelSizes->setVisible(!FManualSettings);
}

// Each mode can take over where the other stopped. A manual pass leaves its size in the target
// box, so limiting starts from that size; a limited pass that keeps its target leaves the quality
// it found in FQuality, so manual work starts from there.
void TFormWebSaver::RBSettingsManualClick()
{
    FManualSettings = RBSettingsManual->isChecked();
    ShowModePanels();
    if (!FManualSettings)
        FSizesKb = SpinEditSizesKb->value();
    RunOptimizer();
}

// Takes the quality a limited pass has found. The signals are blocked because the handlers would
// ask for another pass over a result that has just been made.
void TFormWebSaver::SetQualityControls(int quality)
{
    // The quality shown is the one a manual pass uses.
    FQuality = quality;
    QSignalBlocker b1(SlimTrackBarQuality), b2(SpinEditQuality);
    SlimTrackBarQuality->setValue(quality);
    SpinEditQuality->setValue(quality);
}

// ---- The pass ------------------------------------------------------------------------

void TFormWebSaver::RunOptimizer()
{
    // Restarting the timer puts the pass off until the user pauses: with changes at 0 and at half
    // the delay, one pass runs at one and a half delays. The stop is unconditional, so a call made
    // while muted also cancels a waiting pass.
    TimerWebSaver->stop();
    if (!m_muted && m_shown)
        TimerWebSaver->start();
}

void TFormWebSaver::TimerWebSaverTimer()
{
    TimerWebSaver->stop();
    try {
        StartWebOptimize();
        // The first fit of the result comes after the pass, when OptimizeImg is on the open tab
        // and holds the resized picture; later passes refit only while the fit button is down.
        if (m_needFit) {
            m_needFit = false;
            FitView(OptimizeImg);
        }
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TFormWebSaver::StartWebOptimize()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard hides the panel and restores the cursor on each way out, the failure return and an
    // exception included.
    auto restore = qScopeGuard([this] {
        ProgressPanel->hide();
        QApplication::restoreOverrideCursor();
    });
    PageControlImages->setCurrentIndex(1);
    // Qt hides a widget when its parent is set, so show has to follow, and raise puts it above the
    // tab's content. The panel is centred: with tabs 900 wide and a panel of 340 it lands at 280.
    ProgressPanel->setParent(PageControlImages);
    ProgressPanel->adjustSize();
    ProgressPanel->resize(ProgressPanel->sizeHint() + QSize(40, 30));
    ProgressPanel->move((PageControlImages->width() - ProgressPanel->width()) / 2,
                        (PageControlImages->height() - ProgressPanel->height()) / 2);
    ProgressPanel->show();
    ProgressPanel->raise();
    // An ordinary update would wait for the event loop, which gets control back only after the
    // pass; repaint draws at once.
    ProgressPanel->repaint();

    TWebPassSettings s;
    s.PxWidth = FPxWidth;
    s.PxHeight = FPxHeight;
    s.Percent = FPercent;
    s.Smooth = FManualSmooth;
    s.Algorithm = FAlgorithm;
    s.Sharp = FSharp;
    s.Manual = FManualSettings;
    s.Quality = FQuality;
    s.TargetKb = FSizesKb;
    s.FirstPass = FirstSizeOptimize;
    // Counts each encoding the pass asks for and hands the arguments to Encoder unchanged;
    // TimerShowTimer adds its own to the same counter.
    const TWebEncoder counting = [this](const TBitmap32& p, int q, int sm, QByteArray& out, QString* e) {
        ++m_encodings;
        return Encoder(p, q, sm, out, e);
    };
    // The leading :: picks the free function, as the bare name would find this method. The window
    // owns m_pass and m_cache so that they last from one pass to the next.
    TWebPassResult r = ::StartWebOptimize(OriginalImg->Bitmap(), s, m_pass, *m_cache, counting);
    if (!r.Ok) {
        // Dropping the bytes keeps ButtonSaveClick from writing a result that no longer matches
        // the settings. The early return leaves FirstSizeOptimize alone, so the next pass still
        // counts as the first if none has succeeded.
        m_result.clear();
        ShowFailure(r.Error);
        return;
    }
    m_result = std::move(r.Jpeg);
    m_resultQuality = r.Quality;
    FOptimizedQuality = r.Quality;
    OptimizeImg->Bitmap() = std::move(r.Shown);
    OptimizeImg->Changed();
    // Worked out before FirstSizeOptimize is cleared below, so that the first successful pass puts
    // its own size into the target box.
    const bool rewrite = FirstSizeOptimize || r.RewriteTarget;
    if (ZoomPanelOptim->FitButtonDown())
        FitView(OptimizeImg);
    UpdateFileInfo(rewrite);
    FirstSizeOptimize = false;
    ButtonSave->setEnabled(true);
}

// Shows the figures of the last pass and turns FSizesKb from the size asked for into the size
// reached. In manual mode, or when the target is to be rewritten, that size goes into the target
// box; otherwise the typed target stays and the quality controls take the quality found.
void TFormWebSaver::UpdateFileInfo(bool rewriteTarget)
{
    FSizesKb = KilobytesOf(double(m_result.size()));
    if (rewriteTarget || FManualSettings) {
        QSignalBlocker b(SpinEditSizesKb);
        // The box stops at 9999 while the label below has no such limit, so a result of 12000 KB
        // reads 9999 here and 12000 there.
        SpinEditSizesKb->setValue(std::clamp(FSizesKb, 1, 9999));
    } else {
        SetQualityControls(m_resultQuality);
    }
    // True when the pass matched the yardstick encoding in TimerShowTimer: quality 100, the
    // picture's own size, no smoothing and no sharpening.
    const bool untouched = m_resultQuality == 100 && FPxWidth == OriginalImg->Bitmap().Width() &&
                           FPxHeight == OriginalImg->Bitmap().Height() && FManualSmooth == 0 &&
                           FSharp == TSharp::shNone;
    LblSizeInfoValue->setText(QString::number(FSizesKb) + QLatin1Char(' ') + QStringLiteral("КБ") +
                              WebSizeSuffix(FSizesKb, m_fullQuality, untouched));
    LblQualityValue->setText(QString::number(m_resultQuality) + QLatin1Char('%'));
    LblDimensionsValue->setText(QString::number(FPxWidth) + QStringLiteral("x") + QString::number(FPxHeight));
}

// The reason takes the place of the file size, so the next good pass overwrites it and enables the
// button again.
void TFormWebSaver::ShowFailure(const QString& reason)
{
    ButtonSave->setEnabled(false);
    LblSizeInfoValue->setText(reason);
}

// Handles exceptions, which the timer handlers catch because Qt does not support them leaving a
// slot. The result is dropped before the message box opens, so no bytes from an earlier pass
// remain to be saved.
void TFormWebSaver::ReportError(const std::exception& e)
{
    m_result.clear();
    ShowFailure(QString::fromUtf8(e.what()));
    MessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
}

// ---- Buttons -------------------------------------------------------------------------

void TFormWebSaver::ButtonSaveClick()
{
    if (m_result.isEmpty())
        return;
    const QFileInfo proposed(SaveFileName);
    // SaveFileName is split into folder and name for the prompt. Without one, both are passed
    // empty.
    const QString name = SaveFileName.isEmpty() ? QString() : proposed.completeBaseName() + QStringLiteral(".jpg");
    const QString path = AskJpegSavePath(this, QStringLiteral("Сохранить для Интернет"),
                                         SaveFileName.isEmpty() ? QString() : proposed.absolutePath(), name,
                                         QStringLiteral("JPEG Image File (%1)").arg(FormatPatterns(TImageFileFormat::Jpeg)));
    if (path.isEmpty())
        return;
    // A problem found with the target skips the write; outcome then keeps its starting value of
    // Failed and the text goes to ReportSaveFailure.
    QString error = SaveTargetProblem(path);
    TSaveOutcome outcome = TSaveOutcome::Failed;
    if (error.isEmpty()) {
        // The encoded bytes are shared with the worker, never written to.
        const QByteArray bytes = m_result;
        // The lambda holds path and bytes by reference, so both have to stay alive until the write
        // has ended.
        outcome = RunFileSave([&](QString& reason) { return WriteFileAtomic(path, bytes, &reason); }, error);
    }
    if (outcome == TSaveOutcome::Failed)
        ReportSaveFailure(this, path, error);
    // An outcome that is neither Failed nor Written ends here without a message, and the window
    // stays open for another try.
    if (outcome != TSaveOutcome::Written)
        return;
    // Closing through accept leads to done, which stores the settings; with the box unchecked the
    // same result can be saved again.
    if (CheckBoxCloseAfterSave->isChecked())
        accept();
}

void TFormWebSaver::DeselectBtnClick()
{
    // The photo is not encoded again: its dimensions and m_fullQuality from opening still hold,
    // and only the settings return to the defaults before a new pass is scheduled.
    SetStartParametrs(FOriginalWidth, FOriginalHeight, false);
}

void TFormWebSaver::ButtonVideoClick()
{
    OpenSitePage(this, QStringLiteral("save-for-web-video.php"));
}
