/*
 * Shows a reduced, darkened copy of the photo with a movable crop rectangle, and on OK cuts the
 * matching part out of the file at full size. The constructor only builds the widgets;
 * FormActivate must be called before the dialog is run, as it fills m_display and m_bright and
 * creates FSelection with its rubber band. Dragging a handle passes through RBResizing, which
 * keeps the proportion, while painting goes through FSelection's OnPaint. Button2Click then scales
 * the rectangle from the copy to the full photo and leaves the cut in Result.
 */
#include "calendar/photo/TCropLa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "corrections/ops/ToneOps.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/FramedSelectionDelegate.h"

namespace {
// The crop window never shows more than this: a screen-sized copy.
constexpr int kDisplayW = 1600, kDisplayH = 1200;
constexpr int kCropLayerTag = 3;
}  // namespace

TCropLa::TCropLa(QWidget* parent, const QString& photoFile, double templateRatio, const QString& maskFolder)
    : QDialog(parent), m_photoFile(photoFile), m_templateRatio(templateRatio)
{
    setObjectName(QStringLiteral("CropLa"));
    setWindowTitle(QStringLiteral("Кадрирование слоя"));
    resize(760, 560);
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    Cropos = new TImgView32(this);
    Cropos->setObjectName(QStringLiteral("Cropos"));
    Cropos->SetSmoothDisplay(false);
    left->addWidget(Cropos, 1);
    root->addLayout(left, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Кадрирование"), this));
    CropMode = new QComboBox(this);
    // The order has to match TCropMode, because RBResizing casts the index to that enum.
    CropMode->addItems({QStringLiteral("Для выбранного шаблона"), QStringLiteral("Сохранять пропорции фото"),
                        QStringLiteral("Свободное кадрирование")});
    CropMode->setCurrentIndex(0);
    side->addWidget(CropMode);
    CMSK = new QCheckBox(QStringLiteral("Обрезать по маске"), this);
    side->addWidget(CMSK);
    DAVIS = new QListWidget(this);
    DAVIS->setViewMode(QListView::IconMode);
    DAVIS->setIconSize(QSize(64, 64));
    TFramedSelectionDelegate::Install(DAVIS);
    DAVIS->setVisible(false);
    side->addWidget(DAVIS, 1);
    side->addStretch();
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button4 = new QPushButton(QStringLiteral("Отмена"), this);
    side->addWidget(Button2);
    side->addWidget(Button4);
    root->addLayout(side);

    // This can fire before FormActivate has loaded anything; FitPhoto then returns at once because
    // m_display is empty.
    connect(Cropos, &TImgView32::Resized, this, [this] { FitPhoto(); });
    connect(CMSK, &QCheckBox::toggled, DAVIS, &QWidget::setVisible);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    FillMasks(maskFolder);
}

TCropLa::~TCropLa()
{
    // FormClose: the selection goes with the crop layer.
    if (Cropos) {
        // The rubber band lets go of FSelection before the layers are cleared, so it holds no
        // pointer to a layer that is going away. Clearing belongs here: the members OnPaint reads,
        // such as m_bright, are destroyed before the QDialog base deletes Cropos.
        if (RBLayer)
            RBLayer->SetChildLayer(nullptr);
        Cropos->Layers().Clear();
    }
}

void TCropLa::FillMasks(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png"), QStringLiteral("*.bmp")},
                                            QDir::Files, QDir::Name);
    for (const QString& f : files) {
        auto* item = new QListWidgetItem(QIcon(dir.filePath(f)), QFileInfo(f).completeBaseName(), DAVIS);
        // The item shows only the base name, so the full path is kept as user data.
        item->setData(Qt::UserRole, dir.filePath(f));
    }
}

// On failure it returns before any layer exists: FSelection stays null and LoadError holds the
// text for the caller to show.
bool TCropLa::FormActivate()
{
    TBitmap32 photo;
    TImageLoadOptions options;
    // The requested size lets the loader deliver a smaller picture. The size is still checked
    // below, so the display copy keeps within the limits whatever comes back.
    options.RequestedWidth = kDisplayW;
    options.RequestedHeight = kDisplayH;
    QString error;
    if (!QFileInfo(m_photoFile).isFile() || !LoadImageFile32(m_photoFile, photo, nullptr, &error, options) ||
        photo.Empty()) {
        LoadError = QStringLiteral("Невозможно открыть файл.") + QLatin1Char('\n') + m_photoFile;
        return false;
    }
    if (photo.Width() > kDisplayW || photo.Height() > kDisplayH) {
        // The smaller factor keeps both sides within the limit: 4000 x 3000 gives 0.4 and thus
        // 1600 x 1200. The lower bound of 1 is for very thin pictures: 20000 x 5 gives 0.08, and
        // the height of 0.4 would round to 0.
        const double k = std::min(double(kDisplayW) / photo.Width(), double(kDisplayH) / photo.Height());
        TBitmap32 small;
        ResizeBitmap32(photo, small, std::max(1, int(std::lround(photo.Width() * k))),
                       std::max(1, int(std::lround(photo.Height() * k))), TDraftResampler());
        photo = std::move(small);
    }
    m_display = std::move(photo);
    ApplyBrightness(m_display, -130);
    // Taken from the darkened copy and then brightened, so both bitmaps have the same size and one
    // rectangle fits either.
    m_bright = m_display;
    ApplyBrightness(m_bright, 200);
    m_display.SetDrawMode(TDrawMode::dmOpaque);
    Cropos->Bitmap() = m_display;
    Cropos->Changed();
    // Fitted now and again whenever the view takes its real size (the window
    // is made before it is shown).
    FitPhoto();

    auto& layers = Cropos->Layers();
    FSelection = new TPositionedLayer(&layers);
    FSelection->Tag = kCropLayerTag;
    FSelection->Scaled = true;
    FSelection->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    // The location is in pixels of the display copy, not of the view or the full photo;
    // Button2Click relies on that.
    FSelection->SetLocation(InitialCropRect(m_display.Width(), m_display.Height()));
    FSelection->OnPaint = [this](TCustomLayer* layer, TBitmap32& buffer, const TLayerMapping& mapping) {
        // Only the part of the frame that lies on the photo is lit, where it
        // lies: what OK cuts out.
        auto* l = static_cast<TPositionedLayer*>(layer);
        const TLayerRect on = ClampCropRect(l->Location(), m_bright.Width(), m_bright.Height());
        const TBitmap32 part = CropPhotoRect(m_bright, on);
        if (part.Empty())
            return;
        // Both corners go through the mapping, so the lit part follows the view's scale and
        // scrolling and lies exactly over its darkened counterpart.
        const QPointF a = mapping.ToBuffer(on.Left, on.Top), b = mapping.ToBuffer(on.Right, on.Bottom);
        StretchDrawLayer(buffer, TLayerRect{a.x(), a.y(), b.x(), b.y()}, part, false);
    };
    RBLayer = new TRubberbandLayer(&layers);
    RBLayer->MinWidth = 1;
    RBLayer->MinHeight = 1;
    RBLayer->SetChildLayer(FSelection);
    // r is changed in place before the rubber band takes it over. A plain move is left out: it
    // keeps the size, so the height need not be computed again.
    RBLayer->OnResizing = [this](TRubberbandLayer*, const TLayerRect&, TLayerRect& r, TDragState state,
                                 Qt::KeyboardModifiers) {
        if (state != TDragState::Move)
            RBResizing(r);
    };
    return true;
}

void TCropLa::FitPhoto()
{
    if (m_display.Empty())
        return;
    // The viewport may have no size yet; at least 1 keeps CropViewScale from falling back to its
    // 1.0 for empty sizes.
    const QSize vp = Cropos->viewport()->size();
    Cropos->SetScale(CropViewScale(m_display.Width(), m_display.Height(), std::max(1, vp.width()),
                                   std::max(1, vp.height())));
}

void TCropLa::RBResizing(TLayerRect& r)
{
    // currentIndex is -1 when the box has no choice; the clamp turns that into the template mode.
    const auto mode = TCropMode(std::clamp(CropMode->currentIndex(), 0, 2));
    double ratio = 0;
    if (mode == TCropMode::Template) {
        // Worked out at the first drag in template mode and kept from then on, also after a change
        // to another mode and back. At a template ratio of 1.5 a rectangle 300 wide becomes 200
        // high.
        if (m_keptRatio <= 0)
            m_keptRatio = CropRatio(mode, m_templateRatio, m_display.Width(), m_display.Height());
        ratio = m_keptRatio;
    } else {
        ratio = CropRatio(mode, m_templateRatio, m_display.Width(), m_display.Height());
    }
    r = KeepCropRatio(r, ratio);
}

void TCropLa::Button2Click()
{
    if (!FSelection || m_display.Empty()) {
        reject();
        return;
    }
    // Clamped on the display copy first, so the scaled corners cannot pass the full photo's edges
    // by more than floating-point rounding.
    const TLayerRect c = ClampCropRect(FSelection->Location(), m_display.Width(), m_display.Height());
    TBitmap32 full;
    QString error;
    // The file is read a second time, now without a requested size, because m_display is both
    // reduced and darkened.
    if (!LoadImageFile32(m_photoFile, full, nullptr, &error, TImageLoadOptions{}) || full.Empty()) {
        LoadError = QStringLiteral("Невозможно открыть файл.") + QLatin1Char('\n') + m_photoFile;
        reject();
        return;
    }
    // The rectangle was chosen on the screen-sized copy.
    const double kx = double(full.Width()) / m_display.Width(), ky = double(full.Height()) / m_display.Height();
    // With a 1600 x 1200 copy of a 4000 x 3000 photo both factors are 2.5, so 160 to 1440 across
    // becomes 400 to 3600. The factors are separate because each side of the copy was rounded by
    // itself.
    Result = CropPhotoRect(full, TLayerRect{c.Left * kx, c.Top * ky, c.Right * kx, c.Bottom * ky});
    Cropos->Bitmap() = Result;
    accept();
}
