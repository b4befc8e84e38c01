/*
 * Lets the user pick a mask picture for one montage layer, previews it and hands the choice back.
 * The dialog runner fills in the unmasked picture and the stored settings, builds the thumbnail
 * list, restores the stored selection and only then shows the window. Choosing a thumbnail masks a
 * fresh copy of Tempos and puts it in the view; the view's bitmap is itself the returned picture,
 * so it and MaskEnabled must change together. m_quiet silences the list's selection handler while
 * code moves the selection, and m_fitted decides whether a resized view is fitted again.
 */
#include "compositions/montage/mask/TFormMontageMask.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/widgets/SpokenNames.h"
#include "compositions/decor/DecorFiles.h"
#include "compositions/montage/mask/MontageMask.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/GuardedHandler.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QString kFormName = QStringLiteral("FormMontageMask");
constexpr int kThumbW = 63, kThumbH = 65;

// Keeps zoom factors to three decimals: 0.45454 becomes 0.455.
double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// The thumbnail: the mask shrunk into 63 x 65 on white.
QIcon Thumbnail(const TBitmap32& mask)
{
    QPixmap pix(kThumbW, kThumbH);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QImage img = mask.ImageView();
    // Proportions are kept and the rest stays white: a 200 x 100 mask is drawn 63 x 31, starting
    // 17 pixels down.
    const QSize s = img.size().scaled(kThumbW, kThumbH, Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((kThumbW - s.width()) / 2, (kThumbH - s.height()) / 2), s), img);
    p.end();
    // The chosen thumbnail keeps its own look: the red frame marks it.
    QIcon icon;
    icon.addPixmap(pix, QIcon::Normal);
    icon.addPixmap(pix, QIcon::Selected);
    return icon;
}

}  // namespace

TFormMontageMask::TFormMontageMask(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMontageMask"));
    setWindowTitle(QStringLiteral("Наложение маски"));
    setMinimumSize(800, 600);
    // The controls come first, because ScaleFitImg below already reads ImgView.
    BuildControls();
    LoadFromRegistry();
    ScaleFitImg();
}

TFormMontageMask::~TFormMontageMask() = default;

void TFormMontageMask::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    auto* left = new QVBoxLayout;
    body->addLayout(left);
    MaskFormLabel = new QLabel(QStringLiteral("Форма маски:"), this);
    MaskFormLabel->setVisible(false);
    MaskForm = new QComboBox(this);
    MaskForm->setObjectName(QStringLiteral("MaskForm"));
    MaskForm->addItems(MaskCategoryCaptions());
    MaskForm->setCurrentIndex(0);
    MaskForm->setVisible(false);
    left->addWidget(MaskFormLabel);
    left->addWidget(MaskForm);
    SMaska = new QListWidget(this);
    SMaska->setObjectName(QStringLiteral("SMaska"));
    SMaska->setViewMode(QListView::IconMode);
    SMaska->setIconSize(QSize(kThumbW, kThumbH));
    SMaska->setGridSize(QSize(kThumbW + 12, kThumbH + 12));
    SMaska->setResizeMode(QListView::Adjust);
    SMaska->setMovement(QListView::Static);
    SMaska->setSelectionMode(QAbstractItemView::SingleSelection);
    SMaska->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"));
    TFramedSelectionDelegate::Install(SMaska);
    SMaska->setMinimumWidth(3 * (kThumbW + 12) + 24);
    left->addWidget(SMaska, 1);
    ButtonClear = new QPushButton(QStringLiteral("Сбросить маску"), this);
    ButtonClear->setObjectName(QStringLiteral("ButtonClear"));
    left->addWidget(ButtonClear);

    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);
    ImgView = new TImgView32(this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    ImgView->SetSmoothDisplay(false);
    ImgView->SetBackground(QColor(0xC0, 0xC0, 0xC0));
    ImgView->SetWheelZooms(true);
    right->addWidget(ImgView, 1);

    ZoomPanel = new QWidget(this);
    auto* zoom = new QHBoxLayout(ZoomPanel);
    // Each call appends its button to the row, so the slider is added between the minus and plus
    // calls to stand between them.
    auto tool = [&](QToolButton*& b, const char* name, const char* text) {
        b = new QToolButton(ZoomPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        zoom->addWidget(b);
    };
    tool(FitButton, "FitButton", "Уместить");
    tool(Scale100Button, "Scale100Button", "100%");
    tool(ScaleDownButton, "ScaleDownButton", "-");
    ScaleTrackBar = new QSlider(Qt::Horizontal, ZoomPanel);
    ScaleTrackBar->setObjectName(QStringLiteral("ScaleTrackBar"));
    ScaleTrackBar->setRange(1, 800);
    ScaleTrackBar->setValue(100);
    ScaleTrackBar->setAccessibleName(QStringLiteral("Масштаб"));
    Scale100Button->setAccessibleName(QStringLiteral("Масштаб 100%"));
    ScaleDownButton->setAccessibleName(QStringLiteral("Уменьшить масштаб"));
    zoom->addWidget(ScaleTrackBar, 1);
    tool(ScaleUpButton, "ScaleUpButton", "+");
    ScaleUpButton->setAccessibleName(QStringLiteral("Увеличить масштаб"));
    ScaleEdit = new QLineEdit(QStringLiteral("100%"), ZoomPanel);
    ScaleEdit->setObjectName(QStringLiteral("ScaleEdit"));
    // Digits with an optional percent sign. An empty field also passes, and SetImageScaleStr then
    // drops it because it is not a number.
    ScaleEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*%?")), ScaleEdit));
    zoom->addWidget(ScaleEdit);
    ZoomPanel->setVisible(false);
    right->addWidget(ZoomPanel);

    auto* buttons = new QHBoxLayout;
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    buttons->addWidget(StatusBar, 1);
    ButtonApply = new QPushButton(QStringLiteral("Применить"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonApply->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonApply);
    buttons->addWidget(ButtonCancel);
    root->addLayout(buttons);

    connect(MaskForm, &QComboBox::currentIndexChanged, this, [this] { MaskFormChange(); });
    // Row -1 means no current item and is dropped. Code that moves the selection itself raises
    // m_quiet or blocks the list's signals, then applies the mask with a direct call.
    connect(SMaska, &QListWidget::currentRowChanged, this, Guarded(this, [this](int row) {
        if (!m_quiet && row >= 0)
            SMaskaImageSelect(row);
    }));
    connect(SMaska, &QListWidget::itemDoubleClicked, this, Guarded(this, [this] { SMaskaDblClick(); }));
    connect(ButtonClear, &QPushButton::clicked, this, [this] { ButtonClearClick(); });
    connect(ButtonApply, &QPushButton::clicked, this, Guarded(this, [this] { ButtonApplyClick(); }));
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ImgView, &TImgView32::MouseWheel, this, [this](bool up, const QPoint&) { ImgViewMouseWheel(up); });
    connect(ImgView, &TImgView32::Resized, this, [this] {
        if (m_fitted)
            ScaleFitImg();
    });
    // ShowScale blocks the slider's signals, so this runs for moves by the user and for
    // SetImageScaleStr, which relies on it to set the scale.
    connect(ScaleTrackBar, &QSlider::valueChanged, this, [this] { SetImageScale(); });
    connect(ScaleEdit, &QLineEdit::editingFinished, this, [this] { SetImageScaleStr(ScaleEdit->text()); });
    connect(FitButton, &QToolButton::clicked, this, [this] { ScaleFitImg(); });
    connect(Scale100Button, &QToolButton::clicked, this, [this] {
        m_fitted = false;
        ShowScale(1.0);
    });
    connect(ScaleUpButton, &QToolButton::clicked, this, [this] { ScaleUpButtonClick(); });
    connect(ScaleDownButton, &QToolButton::clicked, this, [this] { ScaleDownButtonClick(); });
}

void TFormMontageMask::LoadFromRegistry()
{
    LoadFormPlacement(this, kFormName);
    // A maximised window is left as it was loaded; any other is placed anew.
    if (!isMaximized())
        PlaceInScreenMiddle(this);
}

void TFormMontageMask::SaveToRegistry()
{
    SaveFormPlacement(this, kFormName);
}

// QDialog sends accept, reject and the closing of the window through here, so the placement is
// saved however the dialog ends.
void TFormMontageMask::done(int r)
{
    SaveToRegistry();
    QDialog::done(r);
}

int TFormMontageMask::SelectedIndex() const { return SMaska->currentRow(); }

// Rebuilds the thumbnails from the mask groups of the hidden combo box, all of them and not just
// its current one. Each file that loads gets a list item and an entry in MaskFilesShown at the
// same position, so one row number indexes both. Files that do not load are named in the status
// line. The first mask is then selected and applied.
void TFormMontageMask::MaskFormChange()
{
    {
        // Clearing and filling the list can move its current row, which would apply a mask from a
        // half-built list. The guard lowers the flag at the end of the block, also when loading
        // throws.
        m_quiet = true;
        const auto quiet = qScopeGuard([this] { m_quiet = false; });
        SMaska->clear();
        MaskFilesShown.clear();
        QStringList skipped;
        for (int category = 0; category < MaskForm->count(); ++category) {
            for (const QString& file : MaskFiles(category)) {
                TBitmap32 mask;
                if (!LoadDecorPicture(file, mask, nullptr)) {
                    skipped << QFileInfo(file).fileName();
                    continue;
                }
                // No captions under the thumbnails.
                auto* item = new QListWidgetItem(Thumbnail(mask), QString(), SMaska);
                // The item joined the list in its constructor, so count() is already its position
                // counted from one.
                item->setData(Qt::AccessibleTextRole, qv::PictureRowName(QStringLiteral("Маска"),
                                                                         QFileInfo(file).completeBaseName(), SMaska->count()));
                item->setSizeHint(QSize(kThumbW + 8, kThumbH + 8));
                MaskFilesShown << file;
            }
        }
        StatusBar->setText(skipped.isEmpty() ? QString()
                                             : QStringLiteral("Невозможно открыть файл: %1").arg(skipped.join(QStringLiteral(", "))));
    }
    // Without any mask picture there is nothing to apply.
    ButtonApply->setEnabled(SMaska->count() > 0);
    if (SMaska->count() > 0) {
        // The row is set quietly and the handler called by hand, so the first mask is applied
        // exactly once even if row 0 was already current.
        m_quiet = true;
        SMaska->setCurrentRow(0);
        m_quiet = false;
        SMaskaImageSelect(0);
    }
}

// Leaves MaskEnabled alone; a caller that needs the flag to match the view sets it itself.
void TFormMontageMask::ShowTempos()
{
    ImgView->Bitmap() = Tempos;
    ImgView->Changed();
}

// The index is only checked here. ApplyMask reads the row from the list again, so idx must already
// be the list's current row.
void TFormMontageMask::SMaskaImageSelect(int idx)
{
    if (idx < 0 || idx >= MaskFilesShown.size())
        return;
    ShowTempos();
    ApplyMask();
}

// The file name is set first because AdvMask2 reads it. Name and row are recorded even when the
// file cannot be read; MaskEnabled then tells that no mask is in force. MaskIdx is a row of the
// joint list and does not restart with each group.
void TFormMontageMask::ApplyMask()
{
    const int idx = SelectedIndex();
    if (idx < 0 || idx >= MaskFilesShown.size())
        return;
    MaskFileName = MaskFilesShown[idx];
    AdvMask2();
    MaskCategory = MaskForm->currentIndex();
    MaskIdx = idx;
}

void TFormMontageMask::AdvMask2()
{
    // Masking only ever lowers alpha and cannot be taken back, so it works on a copy and Tempos
    // stays fit for the next choice.
    TBitmap32 picture = Tempos;
    QString error;
    if (ApplyMaskFile(picture, MaskFileName, &error)) {
        ImgView->Bitmap() = std::move(picture);
        MaskEnabled = true;
    } else {
        // The view and the flag the montage reads back must agree: a mask
        // that could not be read leaves the layer unmasked.
        ImgView->Bitmap() = Tempos;
        MaskEnabled = false;
        // The status text is kept on one line, so line breaks in the message become spaces.
        StatusBar->setText(QString(error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    ImgView->Changed();
    ScaleFitImg();
}

void TFormMontageMask::ButtonApplyClick()
{
    if (SMaska->count() == 0)
        return;
    if (SelectedIndex() <= 0) {
        m_quiet = true;
        SMaska->setCurrentRow(0);
        m_quiet = false;
        SMaskaImageSelect(0);
    }
    accept();
}

void TFormMontageMask::SMaskaDblClick() { ButtonApplyClick(); }

void TFormMontageMask::ButtonClearClick()
{
    ShowTempos();
    MaskEnabled = false;
}

// Shows a scale set by code in the slider and the edit. The slider's signals are blocked because
// its handler would end the fit and snap the scale to a whole percent: a fit of 0.413 reads 41%
// but is still drawn at 0.413.
void TFormMontageMask::ShowScale(double scale)
{
    ImgView->SetScale(scale);
    const int percent = int(std::lround(scale * 100.0));
    ScaleTrackBar->blockSignals(true);
    ScaleTrackBar->setValue(std::clamp(percent, ScaleTrackBar->minimum(), ScaleTrackBar->maximum()));
    ScaleTrackBar->blockSignals(false);
    ScaleEdit->setText(QString::number(percent) + QLatin1Char('%'));
}

// A picture at least 50 pixels smaller than the view both ways is shown at 100%. A larger one is
// fitted by its tighter side with a tenth to spare: 1000 x 500 in a 600 x 400 view gives 600 /
// 1000 = 0.6, then 0.6 / 1.1 = 0.545.
void TFormMontageMask::ScaleFitImg()
{
    const TBitmap32& b = ImgView->Bitmap();
    if (b.Empty())
        return;
    const QSize client = ImgView->viewport()->size();
    double scale = 1.0;
    if (b.Width() > client.width() - 50 || b.Height() > client.height() - 50) {
        const double ratio = double(b.Width()) / b.Height() > double(client.width()) / std::max(1, client.height())
                                 ? double(client.width()) / b.Width()
                                 : double(client.height()) / b.Height();
        scale = Round3(ratio / 1.1);
    }
    // The floor keeps the scale above zero where the view is tiny and the rounding would give 0.
    ShowScale(std::max(scale, 0.001));
    m_fitted = true;
}

void TFormMontageMask::SetImageScale()
{
    const int percent = ScaleTrackBar->value();
    if (percent < 1 || percent > 2000)
        return;
    m_fitted = false;
    ImgView->SetScale(Round3(percent / 100.0));
    ScaleEdit->setText(QString::number(percent) + QLatin1Char('%'));
}

// Sets the scale by way of the slider, whose change handler does the actual work. Text that is no
// number leaves scale and edit as they were.
void TFormMontageMask::SetImageScaleStr(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char('%')).remove(QLatin1Char(' '));
    bool ok = false;
    const int percent = digits.toInt(&ok);
    if (!ok)
        return;
    // The slider's change snaps the scale; where it stays put the scale is
    // kept, so small steps still add up to the next whole percent.
    ScaleTrackBar->setValue(percent);
    ScaleEdit->setText(QString::number(std::clamp(percent, 1, 2000)) + QLatin1Char('%'));
}

void TFormMontageMask::ImgViewMouseWheel(bool up)
{
    m_fitted = false;
    double scale = ImgView->Scale();
    // The limits of 8.0 and 0.01 are the ends of the slider, 800 and 1 percent.
    scale = up ? std::min(scale * 1.1, 8.0) : std::max(scale / 1.1, 0.01);
    // The exact scale goes in before the rounded one. With the slider at 1%, steps up give 0.011,
    // 0.0121, 0.0133 and 0.0146, which all round to 1% and are kept; the fifth, 0.0161, rounds to
    // 2%, moves the slider and snaps to 0.02.
    ImgView->SetScale(scale);
    SetImageScaleStr(QString::number(std::lround(scale * 100.0)) + QLatin1Char('%'));
}

// Takes the same route as the wheel with a smaller step: 100% goes to 108%, and the next step of
// 116.64 snaps to 117%.
void TFormMontageMask::ScaleUpButtonClick()
{
    m_fitted = false;
    ImgView->SetScale(ImgView->Scale() * 1.08);
    SetImageScaleStr(QString::number(std::lround(ImgView->Scale() * 100.0)) + QLatin1Char('%'));
}

void TFormMontageMask::ScaleDownButtonClick()
{
    m_fitted = false;
    ImgView->SetScale(ImgView->Scale() / 1.08);
    SetImageScaleStr(QString::number(std::lround(ImgView->Scale() * 100.0)) + QLatin1Char('%'));
}

bool TMontageMaskDialog::Run(const TTagBitmap& record, const TBitmap32& cutOut, TMaskChoice& choice)
{
    TFormMontageMask dialog(m_parent);
    dialog.Tempos = cutOut;
    dialog.ShowTempos();
    dialog.MaskFileName = record.MaskFileName;
    dialog.MaskCategory = record.MaskCategory;
    dialog.MaskIdx = record.MaskIdx;
    dialog.MaskEnabled = record.MaskEnabled;
    // This selects and applies the first mask and so overwrites the fields copied above. The
    // stored choice is therefore read from the record again below; with an empty list the copied
    // values stand.
    dialog.MaskFormChange();
    const int count = dialog.SMaska->count();
    if (count > 0) {
        // The mask files found may be fewer than when the record was stored: row 7 in a list of 5
        // becomes row 4.
        const int idx = std::clamp(record.MaskIdx, 0, count - 1);
        dialog.SMaska->blockSignals(true);
        dialog.SMaska->setCurrentRow(idx);
        dialog.SMaska->blockSignals(false);
        // A record without a mask must show the bare layer, so the first mask applied by
        // MaskFormChange is taken off again. The row stays marked in the list.
        if (record.MaskCategory < 0 || record.MaskIdx < 0 || !record.MaskEnabled)
            dialog.ButtonClearClick();
        else
            dialog.ApplyMask();
    }
    dialog.ScaleFitImg();
    // On any other close the caller's choice is left untouched.
    if (ExecDialog(dialog) != QDialog::Accepted)
        return false;
    choice.MaskEnabled = dialog.MaskEnabled;
    choice.MaskFileName = dialog.MaskFileName;
    choice.MaskCategory = dialog.MaskCategory;
    choice.MaskIdx = dialog.MaskIdx;
    // The view holds exactly what the user saw: the masked picture, or the bare one when
    // MaskEnabled is false.
    choice.Picture = dialog.ImgView->Bitmap();
    return true;
}
