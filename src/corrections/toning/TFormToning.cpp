/*
 * Lets the user tone a photo while watching a reduced copy; the full-size photo is toned only on
 * applying or saving. Showing the dialog starts a timer that loads the presets, reads the stored
 * settings and draws the first preview. After that, controls and presets change Settings and reach
 * MakeToning at once or through TimerToning. The preview has three stages: TempImg is the reduced
 * photo, Layer0 adds saturation and contrast, and the view's bitmap adds the colour. Choice tracks
 * the active preset and whether the command buttons may be used, and closing goes through done().
 */
#include "corrections/toning/TFormToning.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/widgets/SpokenNames.h"
#include "platform/widgets/TZoomRule.h"
#include "corrections/common/ToningPresetNameDlg.h"
#include "document/open/FileMessages.h"
#include "document/save/SaveFormats.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "shell/util/DialogPlacement.h"
#include "shell/util/ScreenFit.h"
#include "shell/util/ShellUtils.h"
#include "online/prompts/PromptSettings.h"
#include "platform/widgets/KeyboardReach.h"

// An invalid size, the default, means that the real screen's size is used for the preview; a valid
// one replaces it.
QSize TFormToning::PreviewScreen;

namespace {

// Runs a handler's body with the control's change events detached.
template <class W, class F>
void Quiet(W* w, F&& f)
{
    // The former state is put back instead of plain false, so a call nested inside another on the
    // same control does not unblock it too early.
    const bool old = w->blockSignals(true);
    f();
    w->blockSignals(old);
}

QSpinBox* PercentSpin(QWidget* parent, int lo, int hi)
{
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    // The suffix is only shown: value() still gives the bare number.
    s->setSuffix(QStringLiteral("%"));
    return s;
}

QSlider* Track(QWidget* parent, int lo, int hi, int tick)
{
    auto* t = new QSlider(Qt::Horizontal, parent);
    t->setRange(lo, hi);
    // The tick is only the spacing of the marks; the slider still stops at each whole value.
    t->setTickInterval(tick);
    t->setTickPosition(QSlider::TicksBelow);
    return t;
}

QIcon Swatch(int windowsColour)
{
    QPixmap p(24, 24);
    // Windows colours keep red in the lowest byte and Qt keeps blue there, hence the conversion.
    // QColor::fromRgb ignores alpha, so the swatch is opaque.
    p.fill(QColor::fromRgb(WindowsColorToColor32(windowsColour)));
    return QIcon(p);
}


std::function<int(TFormToning*)>& ShowHook()
{
    // Built on first use and empty by default, in which case TFormToningShow runs the real dialog.
    static std::function<int(TFormToning*)> hook;
    return hook;
}

}  // namespace

void SetToningShowHook(std::function<int(TFormToning*)> hook) { ShowHook() = std::move(hook); }

int TFormToningShow(TFormToning* dlg)
{
    // The hook's result stands in for exec's, so the caller handles both in the same way.
    if (ShowHook())
        return ShowHook()(dlg);
    return dlg->exec();
}

// The photo is held by reference and applying writes into it, so it must outlive the dialog.
TFormToning::TFormToning(TBitmap32& photo, QWidget* owner) : QDialog(owner), m_photo(photo)
{
    setObjectName(QStringLiteral("FormToning"));
    setWindowTitle(CAPTION_TONING);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(800, 620);
    resize(984, 620);
    BuildControls();
    // Follows the default size, so that a stored placement can override it.
    LoadDialogPlacement(this, kToningFormName);
    // The rule holds this dialog's pointer, which is why the destructor takes it away again.
    SetPresetNameTakenRule(TDlgOwnerForm::dlgofToning,
                           [this](const QString& name) { return PresetManager.HasName(name); });
    // Fills the controls from the initial Settings; false keeps this from starting a run before
    // there is a preview.
    UpdateInterface(false);
    UpdateCommandButtons();
}

// Left in place, the rule would call into a destroyed dialog the next time a preset name is
// checked.
TFormToning::~TFormToning() { SetPresetNameTakenRule(TDlgOwnerForm::dlgofToning, {}); }

// Creates the controls first and connects them after, so that ranges and starting values do not
// run the handlers.
void TFormToning::BuildControls()
{
    auto* main = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    main->addLayout(body, 1);

    // The working view with its zoom bar.
    auto* left = new QVBoxLayout;
    body->addLayout(left, 1);
    IEN = new TImgView32(this);
    IEN->setObjectName(QStringLiteral("IEN"));
    IEN->SetBackground(QColor(192, 192, 192));
    IEN->SetWheelZooms(true);
    left->addWidget(IEN, 1);
    // A child of the view and in no layout, so it floats over the picture; resizeEvent keeps it
    // centred.
    ProgressPanel = new QLabel(QStringLiteral("Пожалуйста, подождите, идет обработка изображения..."), IEN);
    ProgressPanel->setAutoFillBackground(true);
    ProgressPanel->hide();
    auto* zoom = new QHBoxLayout;
    left->addLayout(zoom);
    FitButton = new QToolButton(this);
    FitButton->setText(QStringLiteral("Уместить"));
    FitButton->setToolTip(QStringLiteral("Уместить фото в окне"));
    FitButton->setCheckable(true);
    Scale100Button = new QToolButton(this);
    Scale100Button->setText(QStringLiteral("100%"));
    Scale100Button->setToolTip(QStringLiteral("Масштаб фото 100%"));
    Scale100Button->setCheckable(true);
    ScaleDownButton = new QToolButton(this);
    ScaleDownButton->setText(QStringLiteral("−"));
    ScaleDownButton->setToolTip(QStringLiteral("Уменьшить масштаб фото"));
    ScaleUpButton = new QToolButton(this);
    ScaleUpButton->setText(QStringLiteral("+"));
    ScaleUpButton->setToolTip(QStringLiteral("Увеличить масштаб фото"));
    ScaleTrackBar = new TSlimTrackBar(Qt::Horizontal, this);
    ScaleTrackBar->SetMin(1);
    ScaleTrackBar->SetMax(ZoomStepCount);
    ScaleTrackBar->SetPosition(13);
    ScaleLabel = new QLabel(QStringLiteral("100%"), this);
    ScaleTrackBar->setAccessibleName(QStringLiteral("Масштаб"));
    Scale100Button->setAccessibleName(QStringLiteral("Масштаб 100%"));
    // The controls speak of the photo's scale on the screen: the view shows
    // a reduced copy.
    m_zoom = new TZoomRule({FitButton, Scale100Button, ScaleLabel, ScaleDownButton, ScaleTrackBar, ScaleUpButton}, this);
    // The view's scale is a fraction of the reduced copy, and ShownRatio relates that copy to the
    // photo: a copy 1000 wide of a photo 4000 wide gives 0.25, so the copy at 100 % is the photo
    // at 25 %.
    m_zoom->SetView({[this] { return IEN->Scale() * 100.0; }, [this](double z) { IEN->SetScale(z / 100.0); },
                     [this] { FitView(); }, [this] { return ShownRatio(); }});
    zoom->addWidget(FitButton);
    zoom->addWidget(Scale100Button);
    zoom->addWidget(new QLabel(QStringLiteral("Масштаб:"), this));
    zoom->addWidget(ScaleDownButton);
    zoom->addWidget(ScaleTrackBar, 1);
    zoom->addWidget(ScaleUpButton);
    zoom->addWidget(ScaleLabel);
    BtnShowPreviewOnly2 = new QPushButton(QStringLiteral("Посмотреть оригинал"), this);
    BtnShowPreviewOnly2->setEnabled(false);
    zoom->addWidget(BtnShowPreviewOnly2);

    // The two pages, switched by buttons only.
    PageCrtlSettings = new QStackedWidget(this);
    // With a fixed width here, the view takes all the extra room when the window grows.
    PageCrtlSettings->setFixedWidth(300);
    body->addWidget(PageCrtlSettings);

    auto* page0 = new QWidget(PageCrtlSettings);
    auto* p0 = new QVBoxLayout(page0);
    p0->addWidget(new QLabel(QStringLiteral("Пресеты:"), page0));
    IENM0 = new QListWidget(page0);
    IENM0->setObjectName(QStringLiteral("IENM0"));
    IENM0->setViewMode(QListView::IconMode);
    IENM0->setIconSize(QSize(88, 88));
    // A caption may take two lines under its thumbnail (the first preset's is bold).
    QFont captionFont = IENM0->font();
    captionFont.setBold(true);
    // Sized for two lines of the bold font, the larger case. With a line spacing of 15 a cell is
    // 108 wide and 88 + 14 + 30 + 4 = 136 high.
    IENM0->setGridSize(QSize(88 + 2 * 10, 88 + 2 * 7 + 2 * QFontMetrics(captionFont).lineSpacing() + 4));
    IENM0->setResizeMode(QListView::Adjust);
    IENM0->setMovement(QListView::Static);
    IENM0->setTextElideMode(Qt::ElideLeft);
    IENM0->setWordWrap(true);
    IENM0->setContextMenuPolicy(Qt::CustomContextMenu);
    // The presets' names are dark on the list's own white under any palette.
    IENM0->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"));
    TFramedSelectionDelegate::Install(IENM0);
    // The filter makes the arrow keys choose a preset and Delete remove one.
    IENM0->installEventFilter(this);
    p0->addWidget(IENM0, 1);
    LblNoPresets = new QLabel(QStringLiteral("(пусто)"), page0);
    LblNoPresets->hide();
    p0->addWidget(LblNoPresets);
    BitBtnOtherSettings = new QPushButton(QStringLiteral("Точная настройка"), page0);
    p0->addWidget(BitBtnOtherSettings);
    p0->addWidget(new QLabel(QStringLiteral("Сила эффекта: "), page0));
    auto* opaqueRow = new QHBoxLayout;
    TrackBarOpaque = Track(page0, 1, 30, 3);
    SpinEditOpaque = PercentSpin(page0, 0, 30);
    // The box shows the strength ("0%" for the untoned photo, where the
    // slider stands at its start): the slider says the box's number.
    qv::SpeakValueFrom(TrackBarOpaque, SpinEditOpaque);
    opaqueRow->addWidget(TrackBarOpaque, 1);
    opaqueRow->addWidget(SpinEditOpaque);
    p0->addLayout(opaqueRow);
    PageCrtlSettings->addWidget(page0);

    auto* page1 = new QWidget(PageCrtlSettings);
    auto* p1 = new QGridLayout(page1);
    int row = 0;
    p1->addWidget(new QLabel(QStringLiteral("Точные настройки:"), page1), row++, 0, 1, 2);
    p1->addWidget(new QLabel(QStringLiteral("Цвет:   "), page1), row++, 0, 1, 2);
    ComboBoxColorize = new QComboBox(page1);
    ComboBoxColorize->setIconSize(QSize(24, 24));
    for (int i = 0; i < kToningColourCount; ++i)
        ComboBoxColorize->addItem(Swatch(ToningColourValue(i)), ToningColourName(i));
    // The extra item sits at index kToningColourCount, right after the table's colours.
    // UpdateInterface and ComboBoxColorizeChange both rely on that place to mean a colour outside
    // the table.
    ComboBoxColorize->addItem(CAPTION_ANOTHER_COLOR);
    p1->addWidget(ComboBoxColorize, row++, 0, 1, 2);
    p1->addWidget(new QLabel(QStringLiteral("Режимы смешивания:   "), page1), row++, 0, 1, 2);
    ComboRender = new QComboBox(page1);
    // Added in table order, so that ToningBlendCode can turn the chosen row back into its code.
    for (int i = 0; i < kToningBlendCount; ++i)
        ComboRender->addItem(ToningBlendCaption(i));
    p1->addWidget(ComboRender, row++, 0, 1, 2);
    p1->addWidget(new QLabel(QStringLiteral("Насыщенность: "), page1), row++, 0, 1, 2);
    TrackBarSaturation = Track(page1, -100, 100, 20);
    SpinEditSaturation = PercentSpin(page1, -100, 100);
    // The row advances only with the box, which puts slider and box side by side.
    p1->addWidget(TrackBarSaturation, row, 0);
    p1->addWidget(SpinEditSaturation, row++, 1);
    p1->addWidget(new QLabel(QStringLiteral("Контрастность: "), page1), row++, 0, 1, 2);
    TrackBarContrast = Track(page1, -100, 100, 20);
    SpinEditContrast = PercentSpin(page1, -100, 100);
    p1->addWidget(TrackBarContrast, row, 0);
    p1->addWidget(SpinEditContrast, row++, 1);
    CheckBoxContrastAuto = new QCheckBox(QStringLiteral("Автоконтраст"), page1);
    p1->addWidget(CheckBoxContrastAuto, row++, 0, 1, 2);
    p1->addWidget(new QLabel(QStringLiteral("Сила эффекта: "), page1), row++, 0, 1, 2);
    TrackBarOpaque2 = Track(page1, 1, 30, 3);
    SpinEditOpaque2 = PercentSpin(page1, 0, 30);
    qv::SpeakValueFrom(TrackBarOpaque2, SpinEditOpaque2);
    p1->addWidget(TrackBarOpaque2, row, 0);
    p1->addWidget(SpinEditOpaque2, row++, 1);
    BitBtnPresets = new QPushButton(CAPTION_BACK_TO_PRESETS, page1);
    BtnSavePreset = new QPushButton(QStringLiteral("Сохранить пресет"), page1);
    p1->addWidget(BitBtnPresets, row++, 0, 1, 2);
    p1->addWidget(BtnSavePreset, row++, 0, 1, 2);
    // The empty last row takes the spare height and keeps the controls together at the top.
    p1->setRowStretch(row, 1);
    PageCrtlSettings->addWidget(page1);

    auto* bottom = new QHBoxLayout;
    main->addLayout(bottom);
    VideoLessonBnt = new QPushButton(QStringLiteral("Посмотреть видеоурок"), this);
    qv::MarkAsLink(VideoLessonBnt);
    ButtonSave = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
    ButtonApply = new QPushButton(QStringLiteral("Применить"), this);
    ButtonApply->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(VideoLessonBnt);
    bottom->addStretch();
    bottom->addWidget(ButtonSave);
    bottom->addWidget(ButtonApply);
    bottom->addWidget(ButtonCancel);

    PopupMenuPresets = new QMenu(this);
    DeletePresetMI = PopupMenuPresets->addAction(QStringLiteral("Удалить"));

    // A short delay lets the window appear before the presets are loaded and the first preview is
    // drawn.
    TimerShow = new QTimer(this);
    TimerShow->setSingleShot(true);
    TimerShow->setInterval(300);
    // Each restart puts the run off by another second, so dragging a slider ends in one rendering
    // and not one per step.
    TimerToning = new QTimer(this);
    TimerToning->setSingleShot(true);
    TimerToning->setInterval(1000);
    // Waits for the resizing to settle before the picture is fitted again.
    ResizeTimer = new QTimer(this);
    ResizeTimer->setSingleShot(true);
    ResizeTimer->setInterval(500);

    // Every handler reports its failure instead of letting it cross the event loop.
    auto guarded = [this](void (TFormToning::*handler)()) {
        // The returned lambda takes no arguments, so Qt drops the signal's value and each handler
        // reads its control instead.
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
                ReportCurrentException();
            }
        };
    };
    connect(TimerShow, &QTimer::timeout, this, guarded(&TFormToning::TimerShowTimer));
    connect(TimerToning, &QTimer::timeout, this, guarded(&TFormToning::TimerToningTimer));
    // Refits only while the fit button is down; a zoom the user chose survives a resize.
    connect(ResizeTimer, &QTimer::timeout, this, [this] {
        if (FitButton->isChecked())
            FitenButton();
    });
    connect(TrackBarOpaque, &QSlider::valueChanged, this, guarded(&TFormToning::TrackBarOpaqueChange));
    connect(SpinEditOpaque, &QSpinBox::valueChanged, this, guarded(&TFormToning::SpinEditOpaqueChange));
    connect(TrackBarOpaque2, &QSlider::valueChanged, this, guarded(&TFormToning::TrackBarOpaque2Change));
    // The second page's box only moves its slider, which moves the first page's slider, whose
    // handler writes Settings.Opaque. Both pages thus share one writer.
    connect(SpinEditOpaque2, &QSpinBox::valueChanged, this, [this](int v) { TrackBarOpaque2->setValue(std::max(1, v)); });
    connect(TrackBarSaturation, &QSlider::valueChanged, this, guarded(&TFormToning::TrackBarSaturationChange));
    // The box drives the slider, and the slider's handler stores the value and writes it back to
    // the box with its signals blocked, so the two cannot chase each other.
    connect(SpinEditSaturation, &QSpinBox::valueChanged, TrackBarSaturation, &QSlider::setValue);
    connect(TrackBarContrast, &QSlider::valueChanged, this, guarded(&TFormToning::TrackBarContrastChange));
    connect(SpinEditContrast, &QSpinBox::valueChanged, TrackBarContrast, &QSlider::setValue);
    connect(CheckBoxContrastAuto, &QCheckBox::clicked, this, guarded(&TFormToning::CheckBoxContrastAutoClick));
    // activated comes only from the user, and also when the same item is picked again. That lets
    // the last item open the colour dialog a second time.
    connect(ComboBoxColorize, &QComboBox::activated, this, guarded(&TFormToning::ComboBoxColorizeChange));
    connect(ComboRender, &QComboBox::activated, this, guarded(&TFormToning::ComboRenderChange));
    connect(BitBtnOtherSettings, &QPushButton::clicked, this, guarded(&TFormToning::BitBtnOtherSettingsClick));
    connect(BitBtnPresets, &QPushButton::clicked, this, guarded(&TFormToning::BitBtnPresetsClick));
    connect(BtnSavePreset, &QPushButton::clicked, this, guarded(&TFormToning::PresetSave));
    connect(ButtonApply, &QPushButton::clicked, this, guarded(&TFormToning::ButtonApplyClick));
    connect(ButtonSave, &QPushButton::clicked, this, guarded(&TFormToning::ButtonSaveClick));
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(VideoLessonBnt, &QPushButton::clicked, this, guarded(&TFormToning::VideoLessonBntClick));
    connect(DeletePresetMI, &QAction::triggered, this, guarded(&TFormToning::DeletePresetMIClick));
    // The original shows only while the button is held down; releasing it draws the toned preview
    // again.
    connect(BtnShowPreviewOnly2, &QPushButton::pressed, this, [this] { ShowPreviewOnly2(false); });
    connect(BtnShowPreviewOnly2, &QPushButton::released, this, [this] { EndPreviewHold(); });
    connect(IENM0, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        try {
            IENM0Choose(IENM0->row(item), true);
        } catch (...) {
            ReportCurrentException();
        }
    });
    connect(IENM0, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A click beside the items gives no item and the row -1, so no menu opens.
        const int idx = IENM0->row(IENM0->itemAt(pos));
        if (idx >= 0) {
            // The row is selected first because DeletePreset works on the selection. This only
            // marks it; the preset is not loaded. The position is relative to the list's viewport,
            // hence the mapping below.
            SelectIndex(idx);
            BeforeDeletePreset(idx, true, IENM0->viewport()->mapToGlobal(pos));
        }
    });
    connect(IEN, &TImgView32::MouseWheel, this, [this](bool up, const QPoint&) { WheelZoom(up); });
}

QString TFormToning::LibraryPath() const { return GetUserDataPath(DlgToning::PresetLibrarySubPath()); }

// ---- showing and the runs ---------------------------------------------------

void TFormToning::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // With the focus on the list, the arrow keys choose presets from the start.
    IENM0->setFocus();
    TimerShow->start();
}

void TFormToning::TimerShowTimer()
{
    TimerShow->stop();
    // The presets come before the first run, so their thumbnails cannot rely on TempImg yet;
    // ShowOncePresetPriview handles that.
    CreatePresetProject();
    // With no presets to choose from, the dialog opens on the fine settings.
    if (PresetManager.length() == 0) {
        PageCrtlSettings->setCurrentIndex(1);
        BitBtnPresets->setText(CAPTION_TO_PRESETS);
    } else {
        PageCrtlSettings->setCurrentIndex(0);
        BitBtnPresets->setText(CAPTION_BACK_TO_PRESETS);
    }
    // Reads the stored settings, makes the reduced copy and draws it. It may also set
    // LastIdActivePreset to 0, which the next test looks at.
    MakeToning(toprResize | toprAddLayer | toprMakeToningRegistry);
    // Zero is what MakeToning sets when no colour is stored, and then it is kept. Otherwise both
    // ids come from the registry, with -1 for no preset; the saved one is what a cancelled dialog
    // writes back.
    if (Choice.LastIdActivePreset != 0) {
        TRegistry reg;
        int id = -1;
        if (OpenProgramRegistryKey(&reg) && IENM0->count() > 0)
            id = ReadToningLastIdActivePreset(reg, -1);
        Choice.LastIdActivePreset = Choice.LastIdSavedPreset = id;
    } else {
        Choice.LastIdSavedPreset = 0;
    }
    // No active preset means that the settings are the user's own, so the page where they can be
    // seen is opened.
    if (Choice.LastIdActivePreset == -1) {
        if (SelectedIndex() < 0) {
            PageCrtlSettings->setCurrentIndex(1);
            BitBtnPresets->setText(CAPTION_TO_PRESETS);
        }
        SelectIndex(-1);
    } else {
        // Only marks the row. The settings were already drawn from the registry, so loading the
        // preset here would discard a strength the user had changed.
        SelectIndex(GetIdxImgByIdActivePreset(Choice.LastIdActivePreset));
    }
    UpdateCommandButtons();
    // Comes last because fitting measures the bitmap that MakeToning has put into the view.
    FitenButton();
}

void TFormToning::RestartTimerToning(TToningProcess process)
{
    // One process is pending at a time and a later one replaces it. Moving saturation and then
    // contrast within a second gives one run for contrast, which still shows both, as the base is
    // rebuilt from the whole of Settings.
    TimerToning->stop();
    Choice.MainToningProcess = process;
    TimerToning->start();
}

void TFormToning::TimerToningTimer()
{
    TimerToning->stop();
    // Choice is asked when the timer fires, not when it was started, so a choice made in between
    // counts.
    if (Choice.DelayedRunAllowed())
        MakeToning(Choice.MainToningProcess);
}

// The flags decide where Settings come from and where the result goes. The registry and default
// flags replace Settings first; save and apply then tone the photo at full size and return, while
// the other runs redraw the preview.
void TFormToning::MakeToning(TToningProcess process, int)
{
    if (process == 0 || (process & toprNone))
        return;
    if (process & toprMakePresetPriview)
        return;  // thumbnails are rendered by ShowOncePresetPriview
    if (!(process & (toprMakeSave | toprMakeApplay)))
        ProgressPanel->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on each way out from here on, a cancelled file dialog and an exception included, so the
    // override cursor is taken off exactly once. After applying it runs on a dialog that is
    // already done, which works because the caller still owns the object.
    auto finish = qScopeGuard([this, process] {
        QApplication::restoreOverrideCursor();
        ProgressPanel->hide();
        UpdateControls();
        // The registry run is left out because it may have just set this flag itself.
        if (!(process & toprMakeToningRegistry))
            Choice.NilPresetIsActive = false;
        UpdateCommandButtons();
    });
    if (process & toprMakeSave) {
        // A name of its own beside the photo: one Enter must never write
        // over the original.
        const QFileInfo photo(SavedFileName);
        // For sea.png the name put to FreeFileName is sea.jpg in the same folder. A picture
        // without a file gets no proposal.
        const QString proposed =
            SavedFileName.isEmpty() ? QString() : FreeFileName(photo.absolutePath(), photo.completeBaseName() + QStringLiteral(".jpg"));
        const QString name = GetSaveFileName(this, QString(), SavedFileName.isEmpty() ? QString() : photo.absolutePath(), proposed,
                                             WritableFormatsFilter(TImageFileFormat::Jpeg));
        // A cancelled dialog leaves SavedFileName as it was.
        if (name.isEmpty())
            return;
        // A name typed as sea becomes sea.jpg. The result replaces SavedFileName, so the next save
        // starts from that folder and name.
        SavedFileName = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".jpg") : name;
    }
    if (process & toprMakeToningRegistry) {
        TRegistry reg;
        // Starts as true, so settings that cannot be opened are treated like settings without a
        // colour.
        bool colourMissing = true;
        Settings = OpenProgramRegistryKey(&reg) ? LoadToningSettings(reg, &colourMissing) : ToningRegistryDefaults();
        if (colourMissing) {
            Choice.LastIdActivePreset = 0;
            Choice.NilPresetIsActive = true;
        }
    }
    if (process & toprMakeToningDefault)
        Settings = ToningBuiltInDefaults();
    // Made on the first run and kept until the dialog closes, so later runs start from the same
    // reduced copy. The thumbnail source is made from that copy, not from the photo again.
    if (TempImg.Empty() && !m_photo.Empty()) {
        const QSize screen = PreviewScreen.isValid() ? PreviewScreen : PreviewScreenSize();
        TempImg = ReduceForToningPreview(m_photo, screen);
        const QSize thumb = ToningThumbSize(QSize(TempImg.Width(), TempImg.Height()));
        ResizeBitmap32(TempImg, PresetImg, thumb.width(), thumb.height(), TLinearResampler());
    }
    if (process & (toprMakeSave | toprMakeApplay)) {
        // Full size, from the main view's picture.
        TBitmap32 full(m_photo);
        // Works on full and not on m_photo, so an exception here leaves the main window's picture
        // as it was.
        ApplyToning(full, Settings);
        if (process & toprMakeSave) {
            QString error;
            // On failure the error is shown and the dialog stays open, so the user can try another
            // name.
            if (!SaveImageFile(SavedFileName, Bitmap32ToNewIEBitmap(full), TImageIOParams(), &error)) {
                MessageBox(this, error, CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
                return;
            }
            // Queues a preview run in place of toprMakeSave. Otherwise a timer started without a
            // new process, as TrackBarOpaqueChange does, would find the save still recorded.
            RestartTimerToning(toprAddLayer | toprMakeToningCurrent);
            return;
        }
        // The result goes into the caller's picture only here. The settings are stored on this
        // path alone, so a cancelled dialog does not change them.
        m_photo = std::move(full);
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg)) {
            SaveToningSettings(reg, Settings);
            WriteToningLastIdActivePreset(reg, Choice.LastIdActivePreset);
        }
        // Has to be set before done(), which runs FormClose: with the flag unset, that would put
        // the earlier preset id back into the registry.
        Applayed = true;
        done(mrOk);
        return;
    }
    // Layer0 already holds saturation and contrast, so a run with none of these flags only blends
    // the colour again. On the first run Layer0 is empty, which forces the rebuild.
    const bool rebuildBase =
        Layer0.Empty() || (process & (toprResize | toprSaturation | toprContrast | toprContrastAuto | kToningFullRun));
    RenderPreview(rebuildBase);
    // Shows the Settings just used; passing true would queue another run after each one, without
    // end.
    UpdateInterface(false);
}

void TFormToning::RenderPreview(bool rebuildBase)
{
    if (rebuildBase) {
        // Starts from the untouched copy each time, so saturation and contrast do not build up
        // from one run to the next.
        Layer0 = TempImg;
        PrepareToningBase(Layer0, Settings);
    }
    TBitmap32& view = IEN->Bitmap();
    // The same holds for the colour: it is blended over a fresh Layer0, not over the last preview.
    view = Layer0;
    BlendToningLayer(view, Settings);
    m_showsUntoned = false;
    IEN->Changed();
}

void TFormToning::UpdateInterface(bool MakeToningAfterUpdate)
{
    // Clamped first, so the controls and Settings hold the same numbers. The controls below are
    // set through Quiet, because their handlers would take the update for a change by the user and
    // queue a run.
    Settings = ClampToningSettings(Settings);
    // A colour that is not in the table gives a negative index and shows as the extra last item.
    const int colour = ToningColourIndex(Settings.Colorize);
    Quiet(ComboBoxColorize, [&] { ComboBoxColorize->setCurrentIndex(colour < 0 ? kToningColourCount : colour); });
    SetStrengthControls(Settings.Opaque);
    // A blend code that is not in the list shows as the first mode.
    Quiet(ComboRender, [&] { ComboRender->setCurrentIndex(std::max(0, ToningBlendIndex(Settings.RenderOperaton))); });
    Quiet(CheckBoxContrastAuto, [&] { CheckBoxContrastAuto->setChecked(Settings.ContrastAuto); });
    // Under automatic contrast the manual controls are locked and show EffectiveContrast, the same
    // value PresetSave stores.
    TrackBarContrast->setEnabled(!Settings.ContrastAuto);
    SpinEditContrast->setEnabled(!Settings.ContrastAuto);
    Quiet(TrackBarContrast, [&] { TrackBarContrast->setValue(Settings.EffectiveContrast()); });
    Quiet(SpinEditContrast, [&] { SpinEditContrast->setValue(Settings.EffectiveContrast()); });
    Quiet(TrackBarSaturation, [&] { TrackBarSaturation->setValue(Settings.Saturation); });
    Quiet(SpinEditSaturation, [&] { SpinEditSaturation->setValue(Settings.Saturation); });
    if (MakeToningAfterUpdate)
        RestartTimerToning(toprMakeToningCurrent);
}

void TFormToning::SetStrengthControls(int value)
{
    // The sliders begin at 1 and the boxes at 0: a value of 0 leaves the sliders at 1 while the
    // boxes read 0 %. Settings.Opaque is not touched.
    for (QSlider* t : {TrackBarOpaque, TrackBarOpaque2})
        Quiet(t, [&] { t->setValue(std::max(1, value)); });
    for (QSpinBox* s : {SpinEditOpaque, SpinEditOpaque2})
        Quiet(s, [&] { s->setValue(value); });
}

void TFormToning::UpdateCommandButtons()
{
    // Until something is chosen there is nothing to apply or save.
    const bool chosen = Choice.CommandsEnabled();
    // Apply stays enabled on row 0, the untoned photo, where ButtonApplyClick just closes the
    // dialog. Saving and viewing the original are disabled there. With no row selected the index
    // is -1, which counts as toned with the user's own settings.
    ButtonApply->setEnabled(chosen);
    const int idx = SelectedIndex();
    const bool toned = chosen && idx != 0;
    ButtonSave->setEnabled(toned);
    BtnShowPreviewOnly2->setEnabled(toned);
}

// ---- closing -----------------------------------------------------------------

void TFormToning::done(int result)
{
    // Cancel, Escape and the window's close button arrive here too, through reject(), so the
    // clean-up does not depend on how the dialog was closed.
    FormClose();
    QDialog::done(result);
}

void TFormToning::FormClose()
{
    // A second call finds the flag set and does nothing, so the library is not written twice.
    if (m_closed)
        return;
    m_closed = true;
    // A run that fired after this would find the working images gone and start to build them
    // again.
    TimerToning->stop();
    TimerShow->stop();
    try {
        // Without applying, the preset that was active at the start is stored again; DeletePreset
        // makes it -1 if that preset was deleted meanwhile.
        if (!Applayed) {
            Choice.LastIdActivePreset = Choice.LastIdSavedPreset;
            TRegistry reg;
            if (OpenProgramRegistryKey(&reg))
                WriteToningLastIdActivePreset(reg, Choice.LastIdActivePreset);
        }
        // Done after Cancel as well: added and deleted presets are kept although the photo was not
        // toned.
        SavePreset();
        SaveDialogPlacement(this, kToningFormName);
    } catch (...) {
        ReportCurrentException();
    }
    // Placed after the handler, so the images are released even if saving failed.
    TempImg.Delete();
    Layer0.Delete();
    PresetImg.Delete();
}

// ---- presets ------------------------------------------------------------------

void TFormToning::CreatePresetProject()
{
    // Loads once. After a failure ProjectLoaded stays false, so the next call from PresetSave or
    // PresetLoad tries again.
    if (ProjectLoaded)
        return;
    QString error;
    const QString stock = ProgramDir + QStringLiteral("/Presets/PresetToningProject_.xml");
    const DlgToning::TPresetLoadResult r = LoadPresetLibraryFile(LibraryPath(), stock, PresetManager, &error);
    SelectIndex(-1);
    // Both results are reported, but after Replaced the work goes on with the library that was
    // loaded.
    if (r == DlgToning::TPresetLoadResult::Failed || r == DlgToning::TPresetLoadResult::Replaced) {
        qWarning().noquote() << LibraryPath() << error;
        MessageBox(this, CannotOpenDataFileMessage(LibraryPath(), error), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    }
    if (r == DlgToning::TPresetLoadResult::Failed) {
        // Keeps SavePreset from writing over the file that could not be read.
        ProjectLoadFailed = true;
        return;
    }
    ProjectLoadFailed = false;
    ProjectLoaded = true;
    ShowPresetsPriview();
    SelectIndex(-1);
}

void TFormToning::ShowPresetsPriview()
{
    // Rows are added in the manager's order because a row number is used directly as a preset
    // index, as in GetIdActivePresetByIdxImg and DeletePreset.
    IENM0->clear();
    for (int i = 0; i < PresetManager.length(); ++i)
        ShowOncePresetPriview(i);
    UpdateControls();
}

void TFormToning::ShowOncePresetPriview(int Idx)
{
    const DlgToning::TPresetRecord* rec = PresetManager.GetItem(Idx);
    if (!rec)
        return;
    // During the first load there is no reduced copy yet, so the thumbnail source comes from the
    // photo itself. Later calls use the one MakeToning made.
    if (TempImg.Empty() && !m_photo.Empty()) {
        const QSize thumb = ToningThumbSize(QSize(m_photo.Width(), m_photo.Height()));
        ResizeBitmap32(m_photo, PresetImg, thumb.width(), thumb.height(), TLinearResampler());
    }
    // Toned on its own bitmap, so PresetImg stays plain for the next preset. The record with ID -1
    // stands for the untoned photo and is left as it is.
    TBitmap32 thumb(PresetImg);
    if (rec->ID_Preset != -1)
        ApplyToning(thumb, rec->Settings());
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb.ToQImage())), rec->NamePreset);
    item->setToolTip(rec->NamePreset);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The first row, the untoned photo, is set in bold.
    if (IENM0->count() == 0) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    IENM0->addItem(item);
}

void TFormToning::UpdateControls() { LblNoPresets->setVisible(IENM0->count() == 0); }

int TFormToning::SelectedIndex() const
{
    // The selection is asked and not the current row, because clearing the selection leaves the
    // current row where it was.
    const QList<QListWidgetItem*> sel = IENM0->selectedItems();
    return sel.isEmpty() ? -1 : IENM0->row(sel.front());
}

void TFormToning::SelectIndex(int idx)
{
    // Silent, so marking a row never counts as choosing it. An index out of range, such as -1,
    // just leaves nothing selected.
    Quiet(IENM0, [&] {
        IENM0->clearSelection();
        if (idx >= 0 && idx < IENM0->count()) {
            IENM0->setCurrentRow(idx);
            IENM0->item(idx)->setSelected(true);
        }
    });
}

int TFormToning::GetIdxImgByIdActivePreset(int IdActivePreset) const { return PresetManager.IndexOfId(IdActivePreset); }

int TFormToning::GetIdActivePresetByIdxImg(int IdxImg) const
{
    // No row gives -1, the same number as the untoned photo's ID, so a caller that must tell them
    // apart has to look at the row.
    if (IdxImg < 0 || IdxImg >= IENM0->count())
        return -1;
    const DlgToning::TPresetRecord* r = PresetManager.GetItem(IdxImg);
    return r ? r->ID_Preset : -1;
}

void TFormToning::PresetSave()
{
    TToningPresetNameDlg dlg(this);
    dlg.OwnerForm = TDlgOwnerForm::dlgofToning;
    // The names already taken are known to the name dialog through the rule set in the
    // constructor.
    dlg.EditPresetName->setText(dlg.ProposeName(CAPTION_NEW_TONING_PRESET_NAME));
    auto update = qScopeGuard([this] { UpdateControls(); });
    if (dlg.Execute() != mrOk)
        return;
    // The library has to be loaded before the new ID is taken, so that the existing IDs are
    // counted.
    CreatePresetProject();
    if (ProjectLoadFailed)
        return;  // the file could not be read: a new preset would be written over it
    DlgToning::TPresetRecord r;
    r.ID_Preset = PresetManager.GetNewMaxIDNumber();
    r.NamePreset = dlg.EditPresetName->text();
    r.Colorize = Settings.Colorize;
    r.Opaque = Settings.Opaque;
    r.RenderOperaton = Settings.RenderOperaton;
    // Under automatic contrast this is the value in effect, which can differ from
    // Settings.Contrast.
    r.Contrast = Settings.EffectiveContrast();
    r.ContrastAuto = Settings.ContrastAuto;
    r.Saturation = Settings.Saturation;
    r.DefualtPreset = false;
    // Only added in memory; the file is written when the dialog closes.
    const int idx = PresetManager.AddPreset(r);
    ShowOncePresetPriview(idx);
    // SelectIndex is silent, so the active ID is set by hand below. Nothing is drawn again, since
    // the preset was made from the current Settings.
    SelectIndex(IENM0->count() - 1);
    Choice.LastIdActivePreset = r.ID_Preset;
    IENM0->scrollToItem(IENM0->item(IENM0->count() - 1), QAbstractItemView::PositionAtTop);
    PageCrtlSettings->setCurrentIndex(0);
    UpdateCommandButtons();
}

bool TFormToning::SavePreset()
{
    if (!ProjectLoaded || ProjectLoadFailed)
        return false;  // never replace a library that could not be read
    QString error;
    // A failure is reported here; FormClose ignores the result and closes all the same.
    if (!SavePresetLibraryFile(LibraryPath(), PresetManager, &error)) {
        qWarning().noquote() << LibraryPath() << error;
        MessageBox(this, CannotWriteFileMessage(LibraryPath(), error), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool TFormToning::BeforeDeletePreset(int idx, bool WithPopup, const QPoint& globalPos)
{
    const DlgToning::TPresetRecord* r = PresetManager.GetItem(idx);
    if (!r)
        return false;
    // Built-in presets keep the menu entry grey. The return value says the same to the Delete key,
    // which opens no menu.
    DeletePresetMI->setEnabled(!r->DefualtPreset);
    // popup() returns at once. The deletion comes later from the menu entry and takes its row from
    // the selection.
    if (WithPopup)
        PopupMenuPresets->popup(globalPos);
    return !r->DefualtPreset;
}

void TFormToning::DeletePresetMIClick()
{
    const int answer = MessageBox(this, MSG_QUEST_PRESET_DEL, CAPTION_ATTENTION, MB_YESNOCANCEL | MB_ICONINFORMATION);
    if (answer == IDYES)
        DeletePreset();
    if (answer == IDYES || answer == IDNO)
        IENM0->setFocus();
}

void TFormToning::DeletePreset()
{
    // Reads the selection again, because the question and the menu have passed since the request;
    // with nothing selected there is no record and nothing is deleted.
    const int idx = SelectedIndex();
    const DlgToning::TPresetRecord* r = PresetManager.GetItem(idx);
    if (!r || r->DefualtPreset)
        return;
    // Copied first, because r points at the record that DelPreset removes.
    const int id = r->ID_Preset;
    PresetManager.DelPreset(idx);
    // Removed at the same index as in the manager, so rows and presets stay matched. takeItem
    // hands the item over to the caller, hence the delete.
    delete IENM0->takeItem(idx);
    // Otherwise cancelling the dialog would store the ID of a preset that no longer exists.
    if (id == Choice.LastIdSavedPreset)
        Choice.LastIdSavedPreset = -1;
    SelectIndex(-1);
    UpdateControls();
    // The preview and Settings stay as they are and from now on count as the user's own.
    Choice.LastIdActivePreset = -1;
    UpdateCommandButtons();
}

bool TFormToning::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release, when the list has already moved its current row on the press. The event
    // is passed on as usual afterwards.
    if (watched == IENM0 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        try {
            if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
                IENM0Choose(IENM0->currentRow(), false);
            } else if (key == Qt::Key_Delete) {
                if (BeforeDeletePreset(SelectedIndex(), false))
                    DeletePresetMIClick();
            }
        } catch (...) {
            ReportCurrentException();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- choosing ------------------------------------------------------------------

void TFormToning::IENM0Choose(int idx, bool byMouse)
{
    if (idx < 0 || idx >= IENM0->count() || m_startSelectImage)
        return;
    // Drawing or a message box inside can let another key or click in; the flag turns it away, and
    // the guard clears it even after an exception.
    m_startSelectImage = true;
    auto release = qScopeGuard([this] { m_startSelectImage = false; });
    // The active preset is not loaded again, unless the original button is disabled. After preset
    // 5 and then row 0 the active ID is still 5, and that second condition is what lets a click on
    // 5 bring the toning back.
    if (GetIdActivePresetByIdxImg(idx) != Choice.LastIdActivePreset || !BtnShowPreviewOnly2->isEnabled()) {
        SelectIndex(idx);
        if (idx > 0) {
            PresetLoad(-1);
        } else {
            ShowPreviewOnly2(true);
            // Only a mouse click sets the shown strength to 0; walking over row 0 with the arrow
            // keys leaves it alone.
            if (byMouse)
                SetStrengthControls(0);
        }
        UpdateCommandButtons();
        // Set after UpdateCommandButtons, which writes the same two buttons from Choice as well as
        // the row; here the row alone decides.
        BtnShowPreviewOnly2->setEnabled(idx > 0);
        ButtonSave->setEnabled(idx > 0);
    }
}

void TFormToning::PresetLoad(int NewOpaque)
{
    TimerToning->stop();
    // Goes before the selection is read, because a load that succeeds here refills the list and
    // clears it.
    CreatePresetProject();
    const int idx = SelectedIndex();
    Choice.LastIdActivePreset = GetIdActivePresetByIdxImg(idx);
    const DlgToning::TPresetRecord* r = PresetManager.GetItem(idx);
    if (!r)
        return;
    if (r->ID_Preset == -1) {
        ShowPreviewOnly2(true);
        return;
    }
    // Replaces all the settings, so the user's own changes are dropped when a preset is chosen.
    Settings = r->Settings();
    if (NewOpaque != -1)
        Settings.Opaque = NewOpaque;
    // With -1 the preset keeps its own strength and is drawn at once. A given strength comes from
    // the moving slider: for a preset of 15 and a slider at 20, Settings.Opaque becomes 20 and the
    // run waits for the timer.
    if (NewOpaque == -1) {
        MakeToning(toprMakeToningCurrent);
    } else {
        Choice.NilPresetIsActive = true;
        RestartTimerToning(toprMakeToningCurrent);
    }
}

void TFormToning::ShowPreviewOnly2(bool IgnoreShowProcess)
{
    // False means that the button is being held, and a second press during a hold is ignored. True
    // shows the untoned photo until the next preview run and also ends a hold.
    if (m_holding && !IgnoreShowProcess)
        return;
    m_holding = !IgnoreShowProcess;
    if (TempImg.Empty())
        return;
    // Only the view's bitmap is replaced. Layer0 keeps its base, so the toned preview can return
    // with a single blend.
    IEN->Bitmap() = TempImg;
    m_showsUntoned = true;
    IEN->Changed();
}

void TFormToning::EndPreviewHold()
{
    // A release after the hold was already ended, for example by choosing row 0, must not bring
    // the toning back.
    if (!m_holding)
        return;
    m_holding = false;
    RenderPreview(false);
}

// ---- controls ------------------------------------------------------------------

void TFormToning::TrackBarOpaqueChange()
{
    TimerToning->stop();
    // The strength from either page arrives here, and this is where a slider's value enters
    // Settings.
    Settings.Opaque = TrackBarOpaque->value();
    Quiet(SpinEditOpaque, [&] { SpinEditOpaque->setValue(Settings.Opaque); });
    // Choice answers with up to three separate actions, carried out in this order: clear the row,
    // start the timer, reload the active preset.
    const TToningChoice::TStrengthAction a = Choice.StrengthChanged(SelectedIndex());
    if (a.deselectStrip)
        SelectIndex(-1);
    if (a.restartTimer)
        TimerToning->start();
    if (a.reloadActivePreset) {
        // The row is marked first, because PresetLoad takes the preset from the selection. It then
        // keeps the preset's other settings and replaces only the strength.
        SelectIndex(GetIdxImgByIdActivePreset(Choice.LastIdActivePreset));
        PresetLoad(Settings.Opaque);
    }
    UpdateCommandButtons();
    // Set once more without the exception UpdateCommandButtons makes for row 0, so here only
    // Choice decides.
    BtnShowPreviewOnly2->setEnabled(Choice.CommandsEnabled());
    ButtonSave->setEnabled(Choice.CommandsEnabled());
}

void TFormToning::SpinEditOpaqueChange()
{
    int v = SpinEditOpaque->value();
    // A typed 0 becomes 1, the slider's lowest value. The box can still show 0 when
    // SetStrengthControls puts it there, since that is silent and does not come through here.
    if (v < 1) {
        v = 1;
        Quiet(SpinEditOpaque, [&] { SpinEditOpaque->setValue(1); });
    }
    TrackBarOpaque->setValue(v);
}

void TFormToning::BitBtnOtherSettingsClick()
{
    PageCrtlSettings->setCurrentIndex(1);
    BitBtnPresets->setText(CAPTION_BACK_TO_PRESETS);
    // Copied silently: a loud change would travel back to the first page's slider and count as a
    // new strength.
    Quiet(TrackBarOpaque2, [&] { TrackBarOpaque2->setValue(TrackBarOpaque->value()); });
    Quiet(SpinEditOpaque2, [&] { SpinEditOpaque2->setValue(TrackBarOpaque->value()); });
    ResizeTimer->start();
}

void TFormToning::BitBtnPresetsClick()
{
    PageCrtlSettings->setCurrentIndex(0);
    // With the user's own settings in force no preset may look chosen.
    if (Choice.LastIdActivePreset == -1)
        SelectIndex(-1);
}

void TFormToning::TrackBarOpaque2Change()
{
    TimerToning->stop();
    Quiet(SpinEditOpaque2, [&] { SpinEditOpaque2->setValue(TrackBarOpaque2->value()); });
    // Passes the value to the first page's slider, whose handler stores it and decides what to
    // redraw.
    TrackBarOpaque->setValue(TrackBarOpaque2->value());
}

void TFormToning::ComboBoxColorizeChange()
{
    const int idx = ComboBoxColorize->currentIndex();
    TimerToning->stop();
    // The last item asks for a colour, starting from the current one. On Cancel UpdateInterface
    // puts the combo box back to the colour in use.
    if (idx == kToningColourCount) {
        QColor colour = QColor::fromRgb(WindowsColorToColor32(Settings.Colorize));
        if (!GetColor(this, CAPTION_ANOTHER_COLOR, colour)) {
            UpdateInterface(false);
            return;
        }
        Settings.Colorize = Color32ToWindowsColor(colour.rgb());
    } else if (idx >= 0) {
        Settings.Colorize = ToningColourValue(idx);
    } else {
        return;
    }
    // Told before the run, because the run's closing step refreshes the buttons from Choice.
    Choice.OwnSettingsChanged();
    // Drawn at once: a pick from a list is a single event, while a slider sends many and waits for
    // the timer.
    MakeToning(toprColorize);
}

void TFormToning::ComboRenderChange()
{
    const int idx = ComboRender->currentIndex();
    if (idx < 0)
        return;
    TimerToning->stop();
    // Settings hold the blend's code, not its place in the list.
    Settings.RenderOperaton = ToningBlendCode(idx);
    Choice.OwnSettingsChanged();
    MakeToning(toprRender);
}

void TFormToning::TrackBarSaturationChange()
{
    TimerToning->stop();
    Settings.Saturation = TrackBarSaturation->value();
    Quiet(SpinEditSaturation, [&] { SpinEditSaturation->setValue(Settings.Saturation); });
    Choice.OwnSettingsChanged();
    // Each step of the slider restarts the second, so the base is rebuilt once, after the last
    // one.
    RestartTimerToning(toprSaturation);
    UpdateCommandButtons();
}

void TFormToning::TrackBarContrastChange()
{
    TimerToning->stop();
    Settings.Contrast = TrackBarContrast->value();
    // Silent, because the box's own signal would set the slider again.
    Quiet(SpinEditContrast, [&] { SpinEditContrast->setValue(Settings.Contrast); });
    Choice.OwnSettingsChanged();
    RestartTimerToning(toprContrast);
    UpdateCommandButtons();
}

void TFormToning::CheckBoxContrastAutoClick()
{
    TimerToning->stop();
    Settings.ContrastAuto = CheckBoxContrastAuto->isChecked();
    // The manual controls lock at once; the contrast they show is brought up to date by
    // UpdateInterface when the delayed run ends.
    TrackBarContrast->setEnabled(!Settings.ContrastAuto);
    SpinEditContrast->setEnabled(!Settings.ContrastAuto);
    Choice.OwnSettingsChanged();
    RestartTimerToning(toprContrastAuto);
    UpdateCommandButtons();
}

void TFormToning::ButtonApplyClick()
{
    TimerToning->stop();
    // Row 0 is the untoned photo: there is nothing to write, so the dialog closes as cancelled and
    // the caller records no history step.
    if (SelectedIndex() == 0) {
        done(mrCancel);
        return;
    }
    // Goes through the timer like a preview run, so it takes the place of one still waiting
    // instead of running beside it.
    RestartTimerToning(toprMakeApplay);
}

void TFormToning::ButtonSaveClick()
{
    TimerToning->stop();
    // As with applying, the save replaces a waiting preview run and starts after the timer's
    // second.
    RestartTimerToning(toprMakeSave);
}

void TFormToning::VideoLessonBntClick()
{
    OpenSitePage(this, QStringLiteral("toning-video.php"));
}

// ---- zoom ------------------------------------------------------------------------

double TFormToning::ShownRatio() const
{
    // A missing picture on either side gives 1.0, which avoids dividing by zero and treats the
    // view's scale as the photo's.
    const int shown = IEN->Bitmap().Width();
    return shown > 0 && m_photo.Width() > 0 ? double(shown) / m_photo.Width() : 1.0;
}

void TFormToning::FitView()
{
    // Fitted when the picture is wider or taller than the view, else at 100 %.
    const TBitmap32& b = IEN->Bitmap();
    // The viewport is the area the picture can really cover, without the widget's frame.
    const QSize area = IEN->viewport()->size();
    double zoom = 100;
    // The smaller ratio wins so that both sides fit: a 1600 x 900 copy in an 800 x 600 view gives
    // 0.5 and 0.67, so 50 %.
    if (!b.Empty() && (b.Width() > area.width() || b.Height() > area.height()))
        zoom = 100.0 * std::min(double(area.width()) / b.Width(), double(area.height()) / b.Height());
    // Held within 1 to 1200 percent, then turned into the fraction SetScale takes.
    IEN->SetScale(std::clamp(zoom, 1.0, 1200.0) / 100.0);
}

void TFormToning::FitenButton() { m_zoom->Fit(); }

void TFormToning::Scale100ButtonClick() { m_zoom->Scale100(); }

void TFormToning::ScaleStep(bool up)
{
    if (up)
        m_zoom->StepUp();
    else
        m_zoom->StepDown();
}

void TFormToning::WheelZoom(bool up)
{
    // The wheel runs opposite to the view's own proposal: 2 x current -
    // proposed, within the view's 1..1200 %.
    const double current = IEN->Scale() * 100;
    // At 100 % a turn up proposes 125 and ends at 2 x 100 - 125 = 75, while a turn down proposes
    // 80 and ends at 120.
    const double proposed = up ? current * 1.25 : current / 1.25;
    m_zoom->ZoomTo(std::clamp(2 * current - proposed, 1.0, 1200.0) * m_zoom->PhotoShare());
}

void TFormToning::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Tested because the constructor sizes the window before BuildControls has made these
    // controls.
    if (ProgressPanel && IEN) {
        ProgressPanel->adjustSize();
        // A panel 300 wide in a view 700 wide goes to x = 200. adjustSize comes first, so the
        // text's real size is what gets centred.
        ProgressPanel->move((IEN->width() - ProgressPanel->width()) / 2, (IEN->height() - ProgressPanel->height()) / 2);
    }
    // Restarted by each resize event, so the picture is fitted once, half a second after the last
    // one.
    if (ResizeTimer)
        ResizeTimer->start();
}
