/*
 * Builds the effect dialog and keeps its settings, controls and preview in step. A change of a
 * control ends up in Settings and restarts TimerVignette; when the timer fires, the preview source
 * is loaded afresh and GenerateVignette darkens it in place. Prepare must come before any preview
 * run, since it stores the photo and picks the source those runs read. Saving applies the same
 * effect to a full-size copy of the photo, apart from the preview. Stored settings are read at the
 * end of construction and written back at destruction.
 */
#include "corrections/vignette/TFormVignette.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "corrections/vignette/FitImage.h"
#include "document/history/InstanceList.h"
#include "document/save/SaveFormats.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "shell/util/DialogPlacement.h"
#include "shell/util/ScreenFit.h"
#include "shell/util/ShellUtils.h"
#include "online/prompts/PromptSettings.h"
#include "platform/widgets/KeyboardReach.h"

// A default QSize is -1 x -1 and so counts as empty, which makes Prepare ask for the real screen.
QSize TFormVignette::PreviewScreen;

namespace {

QString ProgramFolder() { return ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir; }

// A click on a mask picture ticks its radio button.
class TClickLabel : public QLabel {
public:
    // A plain callback does the work of a signal, so the class needs no Q_OBJECT.
    std::function<void()> OnClick;
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLabel::mouseReleaseEvent(e);
        if (OnClick)
            OnClick();
    }
};

TsVqSpinEdit* PercentEdit(QWidget* parent, int lo, int hi)
{
    auto* e = new TsVqSpinEdit(parent);
    e->SetMinValue(lo);
    e->SetMaxValue(hi);
    e->SetAddChar(QStringLiteral("%"));
    // Four characters hold the longest value, "100%".
    e->setMaxLength(4);
    e->setFixedWidth(64);
    return e;
}

TSlimTrackBar* Bar(QWidget* parent, int lo, int hi, int ticks)
{
    auto* b = new TSlimTrackBar(Qt::Horizontal, parent);
    b->SetMin(lo);
    b->SetMax(hi);
    b->SetFrequency(ticks);
    b->setTickPosition(QSlider::TicksBelow);
    return b;
}


}  // namespace

// The hook lives in a function-local static and is handed out by reference, so a function assigned
// to it stays in force for later dialogs until it is replaced. While it is empty the command runs
// exec().
std::function<int(TFormVignette&)>& VignetteDialogShowHook()
{
    static std::function<int(TFormVignette&)> hook;
    return hook;
}

// The order counts: controls first, then the scratch folder and starting values, then the slider
// connections, and the stored settings last. Values set before the connections cannot start a
// preview run; those read afterwards are held back by m_loading.
TFormVignette::TFormVignette(QWidget* owner) : QDialog(owner)
{
    setObjectName(kVignetteFormName);
    setWindowTitle(CAPTION_VIGNETTE);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(800, 620);
    resize(984, 620);

    Img = new TFitImage(this);
    HintLbl = new QLabel(QStringLiteral("Виньетирование - эффект затемнения по краям фото.\n"
                                        "Рекомендуется для портретных снимков."),
                         this);
    ButtonVideo = new QPushButton(QStringLiteral("Посмотреть видеоурок"), this);
    qv::MarkAsLink(ButtonVideo);

    auto* groupForm = new QGroupBox(QStringLiteral("Форма:"), this);
    auto* grid = new QGridLayout(groupForm);
    for (int i = 0; i < 6; ++i) {
        auto* pic = new TClickLabel(groupForm);
        pic->setFixedSize(64, 48);
        pic->setCursor(Qt::PointingHandCursor);
        TBitmap32 thumb;
        QString error;
        LoadPictureToBitmap32(&thumb, VignetteMasksFolder(ProgramFolder()) + VignetteThumbFileName(i), 0, 0, false,
                              false, error);
        // A thumbnail that cannot be read leaves its label blank; the radio button below it still
        // selects the shape.
        if (error.isEmpty() && !thumb.Empty())
            pic->setPixmap(QPixmap::fromImage(thumb.ToQImage()));
        ImageVignette[size_t(i)] = pic;
        // The six buttons share one parent, and Qt keeps a single radio button checked among
        // siblings.
        auto* radio = new QRadioButton(groupForm);
        // The shapes are pictures; a screen reader says which one in order.
        radio->setAccessibleName(QStringLiteral("Форма %1").arg(i + 1));
        ButtonVignette[size_t(i)] = radio;
        // Each shape takes two grid rows, picture above button: shape 4 has its picture at row 2,
        // column 1 and its button at row 3, column 1.
        grid->addWidget(pic, (i / 3) * 2, i % 3);
        grid->addWidget(radio, (i / 3) * 2 + 1, i % 3, Qt::AlignHCenter);
        // click() emits clicked and so reaches ButtonVignetteClick; setChecked() would tick the
        // button without changing Settings.
        pic->OnClick = [radio] { radio->click(); };
        connect(radio, &QRadioButton::clicked, this, ReportingErrors([this, i] { ButtonVignetteClick(i); }));
    }
    ButtonVignette[0]->setChecked(true);

    auto* groupTransp = new QGroupBox(QStringLiteral("Затемнение:"), this);
    TrackBarTransp = Bar(groupTransp, 0, 100, 10);
    SpinEditTransp = PercentEdit(groupTransp, 0, 100);
    auto* lt = new QHBoxLayout(groupTransp);
    lt->addWidget(TrackBarTransp);
    lt->addWidget(SpinEditTransp);

    auto* groupDepth = new QGroupBox(QStringLiteral("Глубина:"), this);
    TrackBarDepth = Bar(groupDepth, 1, 20, 2);
    SpinEditDepth = PercentEdit(groupDepth, 1, 20);
    auto* ld = new QHBoxLayout(groupDepth);
    ld->addWidget(TrackBarDepth);
    ld->addWidget(SpinEditDepth);

    auto* groupBlur = new QGroupBox(this);
    CheckBoxBlurUse = new QCheckBox(QStringLiteral("Размытие краёв"), groupBlur);
    TrackBarBlur = Bar(groupBlur, 0, 100, 10);
    SpinEditBlur = PercentEdit(groupBlur, 0, 100);
    // The check box says "Размытие краёв"; the slider and box are its amount.
    TrackBarBlur->setAccessibleName(QStringLiteral("Размытие краёв, величина"));
    SpinEditBlur->setAccessibleName(QStringLiteral("Размытие краёв, величина"));
    auto* lb = new QGridLayout(groupBlur);
    lb->addWidget(CheckBoxBlurUse, 0, 0, 1, 2);
    lb->addWidget(TrackBarBlur, 1, 0);
    lb->addWidget(SpinEditBlur, 1, 1);

    DeselectBtn = new QPushButton(this);
    ButtonOK = new QPushButton(QStringLiteral("Применить"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonSave = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
    TimerVignette = new QTimer(this);
    TimerVignette->setInterval(300);

    auto* side = new QVBoxLayout;
    side->addWidget(groupForm);
    side->addWidget(groupTransp);
    side->addWidget(groupDepth);
    side->addWidget(groupBlur);
    side->addWidget(DeselectBtn);
    side->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(HintLbl);
    left->addWidget(Img, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ButtonVideo);
    bottom->addWidget(ButtonSave);
    bottom->addStretch(1);
    bottom->addWidget(ButtonOK);
    bottom->addWidget(ButtonCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);

    // Creation: this copy's preview folder, emptied; dead copies' folders gone.
    SetVignetteFolder();
    // The path has to be set before this removal, because a QDir made from an empty string stands
    // for the current directory. The removal takes the folder itself too, so it is created again
    // right after.
    QDir(VignetteFolderApp).removeRecursively();
    SetVignetteFolder();
    CleanupDeadInstanceScratch(UserDataDir);

    SyncControls();
    CheckBoxBlurUse->setChecked(false);
    TrackBarBlur->setEnabled(false);
    SpinEditBlur->setEnabled(false);
    SetClearMode(TClearMode::clmodeClear);

    // Ties a slider to its number box. The slider's handler is the one place of the pair that
    // writes Settings; the box merely moves the slider, so both ways of input take the same path.
    auto barChanged = [this](TSlimTrackBar* bar, TsVqSpinEdit* edit, std::function<void(int)> set) {
        connect(bar, &TSlimTrackBar::OnChange, this, ReportingErrors([this, bar, edit, set] {
                    // SyncControls moves the sliders to show values Settings already holds; these
                    // moves must neither write them back nor start a run.
                    if (m_loading)
                        return;
                    TimerVignette->stop();
                    set(bar->Position());
                    {
                        // Without the blocker the box would answer this change by moving the
                        // slider again.
                        const QSignalBlocker quiet(edit);
                        edit->SetValue(bar->Position());
                    }
                    // Restarting on each change means a drag gives one preview, 300 ms after the
                    // last move, and not one for every step.
                    TimerVignette->start();
                }));
        connect(edit, &TsVqSpinEdit::OnChange, this, ReportingErrors([bar, edit] { bar->SetPosition(edit->Value()); }));
    };
    // The slider counts darkening, while Transp counts the light that is kept: slider 30 stores
    // 70, and slider 0 stores 100, which leaves the colours unchanged.
    barChanged(TrackBarTransp, SpinEditTransp, [this](int p) { Settings.SetTransp(100 - p); });
    // Depth is the size of the mask's rectangle in percent of the picture, so a deeper vignette is
    // a smaller number: slider 20 stores 100, the picture's own size, and slider 1 stores 119,
    // which pushes the mask's edges outside the picture.
    barChanged(TrackBarDepth, SpinEditDepth, [this](int p) { Settings.SetDepth(120 - p); });
    barChanged(TrackBarBlur, SpinEditBlur, [this](int p) { Settings.SetBlur(p); });
    // clicked is not emitted by setChecked, so SyncControls can set the box without starting a
    // run.
    connect(CheckBoxBlurUse, &QCheckBox::clicked, this, ReportingErrors([this] {
                TimerVignette->stop();
                const bool on = CheckBoxBlurUse->isChecked();
                TrackBarBlur->setEnabled(on);
                SpinEditBlur->setEnabled(on);
                Settings.SetBlurUse(on);
                TimerVignette->start();
            }));
    connect(TimerVignette, &QTimer::timeout, this, ReportingErrors([this] {
                // A QTimer repeats by default; stopping it here makes each restart give a single
                // run.
                TimerVignette->stop();
                CreateVignetteForMode(VignetteMode);
            }));
    connect(DeselectBtn, &QPushButton::clicked, this, ReportingErrors([this] { DeselectBtnClick(); }));
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        // The dialog object lives on while the command makes its full-size run, so a pending
        // preview is dropped here.
        TimerVignette->stop();
        accept();  // the command makes the full-size run and commits
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonSave, &QPushButton::clicked, this, ReportingErrors([this] { ButtonSaveClick(); }));
    connect(ButtonVideo, &QPushButton::clicked, this,
            [this] { OpenSitePage(this, QStringLiteral("vignette-effect-video.php")); });

    // Comes last because SyncControls writes to controls that must all exist by then.
    LoadFromRegistry();
}

// Runs after Cancel as well as after "Применить", so the settings are kept either way.
TFormVignette::~TFormVignette()
{
    TimerVignette->stop();
    QDir(VignetteFolderApp).removeRecursively();
    // An exception leaving a destructor would end the program.
    try {
        SaveToRegistry();
    } catch (...) {
        // A settings store that cannot be written is reported at the close.
    }
    CleanupDeadInstanceScratch(UserDataDir);
}

// The instance number in the path keeps copies of the program running side by side from deleting
// each other's previews.
void TFormVignette::SetVignetteFolder()
{
    VignetteFolderApp = GetUserDataPath(QStringLiteral("\\Temp\\Images\\")) + QString::number(CurrentInstanceId())
        + QLatin1Char('/');
    QDir().mkpath(VignetteFolderApp);
}

// Picks a name without creating the file: with 0.bmp and 1.bmp present it gives 2.bmp, and gives
// it again until that file is written.
QString TFormVignette::GetNewFileName() const
{
    for (int n = 0;; ++n) {
        const QString name = VignetteFolderApp + QString::number(n) + QStringLiteral(".bmp");
        if (!QFileInfo::exists(name))
            return name;
    }
}

// The mode names what the next click will do: clmodeClear while the effect is shown, clmodePreview
// while the plain picture is.
void TFormVignette::SetClearMode(TClearMode value)
{
    FClearMode = value;
    DeselectBtn->setText(value == TClearMode::clmodePreview ? CAPTION_VIGNETTE_PREVIEW : CAPTION_VIGNETTE_CLEAR);
}

// Shows Settings in the controls without starting a preview run. The sliders' handlers are muted
// by m_loading, and the previous value is put back on leaving, so a nested call does not unmute an
// outer one.
void TFormVignette::SyncControls()
{
    const bool wasLoading = m_loading;
    m_loading = true;
    auto back = qScopeGuard([&] { m_loading = wasLoading; });
    const int m = Settings.FMaskFormNum;
    if (m >= 0 && m < 6)
        ButtonVignette[size_t(m)]->setChecked(true);
    auto show = [](TsVqSpinEdit* e, int v) { e->setText(QString::number(v) + e->AddChar()); };
    show(SpinEditTransp, 100 - Settings.FTransp);
    show(SpinEditDepth, 120 - Settings.FDepth);
    // The field is read directly because GetBlur() gives 0 while the blur is off, and the chosen
    // amount would vanish from the box.
    show(SpinEditBlur, Settings.FBlur);
    TrackBarTransp->SetPosition(100 - Settings.FTransp);
    TrackBarDepth->SetPosition(120 - Settings.FDepth);
    TrackBarBlur->SetPosition(Settings.FBlur);
    CheckBoxBlurUse->setChecked(Settings.FBlurUse);
    TrackBarBlur->setEnabled(Settings.FBlurUse);
    SpinEditBlur->setEnabled(Settings.FBlurUse);
}

// Must run before the dialog is shown. A photo counts as fitting only if both sides do: on a
// 1920x1080 screen 1920x1080 is used as it is, while 1000x1500 is shrunk and written to a file.
void TFormVignette::Prepare(const TBitmap32& photo)
{
    m_photo = photo;  // shares the memory
    const QSize screen = PreviewScreen.isEmpty() ? PreviewScreenSize() : PreviewScreen;
    if (photo.Width() <= screen.width() && photo.Height() <= screen.height()) {
        PreviewImgFileName = QStringLiteral("MainForm");
    } else {
        TBitmap32 small = photo;
        ResizeBitmap32ToConstParam(small, true, screen);
        const QString name = GetNewFileName();
        if (!SaveBitmap32ToFile(small, name))
            throw std::runtime_error("the preview file could not be written");
        // Set only after the file is written, so the name never points at a failed save.
        PreviewImgFileName = name;
    }
    // The run below already uses the current settings, so a pending one would only repeat it.
    TimerVignette->stop();
    CreateVignetteForMode(VignetteMode);
}

// Puts the untouched source back into the view. Each run needs this first: GenerateVignette works
// in place, and without a reload every change would darken the already darkened preview once more.
void TFormVignette::LoadPreview(TVignetteMode mode)
{
    if (mode != TVignetteMode::vigmodePreview)
        return;
    if (PreviewImgFileName == QStringLiteral("MainForm")) {
        Img->Bitmap() = m_photo;
    } else {
        TBitmap32 b;
        QString error;
        LoadPictureToBitmap32(&b, PreviewImgFileName, 0, 0, false, false, error);
        // The loader reports failure through the error text, but a picture without pixels is
        // refused as well; both become an exception for the caller.
        if (!error.isEmpty() || b.Empty())
            throw std::runtime_error(error.isEmpty() ? "the preview file is empty" : error.toStdString());
        Img->Bitmap() = std::move(b);
    }
    Img->Changed();
}

void TFormVignette::CreateVignetteForMode(TVignetteMode mode)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard also covers a throw from loading or from the effect: the override cursor is a
    // stack and each push needs its pop, and the button must offer "clear" again.
    auto done = qScopeGuard([this] {
        SetClearMode(TClearMode::clmodeClear);
        QApplication::restoreOverrideCursor();
        Img->Changed();
    });
    LoadPreview(mode);
    if (mode != TVignetteMode::vigmodePreview)
        return;  // the full-size runs are the command's and the save's own
    const TBitmap32 mask = LoadVignetteMask(ProgramFolder(), Settings.GetMaskFormNum());
    GenerateVignette(Img->Bitmap(), Settings, mask);
    // Reached only when nothing threw, so failed runs are not counted.
    ++PreviewRuns;
}

void TFormVignette::RestartTimer()
{
    TimerVignette->stop();
    TimerVignette->start();
}

void TFormVignette::ButtonVignetteClick(int index)
{
    TimerVignette->stop();
    Settings.SetMaskFormNum(index);
    TimerVignette->start();
}

// Switches between plain picture and effect. Going back to the effect needs no change of mode
// here: the run started by the timer sets clmodeClear when it ends.
void TFormVignette::DeselectBtnClick()
{
    if (FClearMode == TClearMode::clmodePreview) {
        RestartTimer();
    } else {
        LoadPreview(VignetteMode);
        SetClearMode(TClearMode::clmodePreview);
    }
}

// Applies the effect to a full-size copy and writes it out; the dialog stays open and the main
// photo is not changed.
void TFormVignette::ButtonSaveClick()
{
    // The proposed name drops only the last extension: "a.b.jpg" gives "a.b". Without a photo file
    // both the folder and the name start empty.
    QString name = GetSaveFileName(this, QString(),
                                   SavedFileName.isEmpty() ? QString() : QFileInfo(SavedFileName).absolutePath(),
                                   QFileInfo(SavedFileName).completeBaseName(),
                                   WritableFormatsFilter(TImageFileFormat::Png));
    if (name.isEmpty())
        return;
    // A name typed without an extension gets the one of the filter's default format.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".png");
    const TVignetteMode was = VignetteMode;
    VignetteMode = TVignetteMode::vigmodeSave;
    // Puts the mode back on every way out, a throw included; left at vigmodeSave, later timer runs
    // would skip the preview.
    auto back = qScopeGuard([this, was] { VignetteMode = was; });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    TBitmap32 full = m_photo;  // full size; the photo and the preview stay as they are
    const TBitmap32 mask = LoadVignetteMask(ProgramFolder(), Settings.GetMaskFormNum());
    GenerateVignette(full, Settings, mask);
    QString error;
    // The writers replace a file only once the new one is complete.
    if (!SaveImageFile(name, Bitmap32ToNewIEBitmap(full), TImageIOParams(), &error))
        MessageBox(this, error.isEmpty() ? name : error, QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
}

void TFormVignette::LoadFromRegistry()
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    // Placement is restored ahead of the FirstOpen test and does not depend on it.
    LoadDialogPlacement(this, kVignetteFormName);
    // A missing value or one that cannot be read as this type gives the fallback, so one bad entry
    // does not stop the others from loading.
    auto readBool = [&](const QString& name, bool fallback) {
        try {
            return reg.ValueExists(name) ? reg.ReadBool(name) : fallback;
        } catch (...) {
            return fallback;
        }
    };
    auto readInt = [&](const QString& name, int fallback) {
        try {
            return reg.ValueExists(name) ? reg.ReadInteger(name) : fallback;
        } catch (...) {
            return fallback;
        }
    };
    if (!readBool(kVignetteFormName + QStringLiteral("FirstOpen"), false))
        return;  // a first opening keeps the settings of creation
    // These are stored units, not slider positions: the fallback Depth of 100 shows as 20 on its
    // slider.
    Settings.SetMaskFormNum(readInt(kVignetteFormName + QStringLiteral("MaskFormNum"), 0));
    Settings.SetTransp(readInt(kVignetteFormName + QStringLiteral("Transp"), 50));
    Settings.SetDepth(readInt(kVignetteFormName + QStringLiteral("Depth"), 100));
    Settings.SetBlur(readInt(kVignetteFormName + QStringLiteral("Blur"), 20));
    Settings.SetBlurUse(readBool(kVignetteFormName + QStringLiteral("BlurUse"), false));
    SyncControls();
}

void TFormVignette::SaveToRegistry()
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    SaveDialogPlacement(this, kVignetteFormName);
    reg.WriteInteger(kVignetteFormName + QStringLiteral("MaskFormNum"), Settings.FMaskFormNum);
    reg.WriteInteger(kVignetteFormName + QStringLiteral("Transp"), Settings.FTransp);
    reg.WriteInteger(kVignetteFormName + QStringLiteral("Depth"), Settings.FDepth);
    // The raw field again: GetBlur() would store 0 for a blur that is merely switched off and lose
    // the amount.
    reg.WriteInteger(kVignetteFormName + QStringLiteral("Blur"), Settings.FBlur);
    reg.WriteBool(kVignetteFormName + QStringLiteral("BlurUse"), Settings.FBlurUse);
}
