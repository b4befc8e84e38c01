/*
 * Compares a picture with its JPEG encoding and saves that encoding to a file. On showing,
 * FormActivate copies the main form's flattened picture into SR; TryToSave then encodes it into
 * m_jpeg, decodes the bytes into DS and labels their size. The sliders and the check box are read
 * only when a preview or a save runs, so moving them changes nothing until then. FollowView keeps
 * both views at one zoom and scroll position.
 */
#include "output/jpeg/TVisualJPEG.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "document/save/SaveTarget.h"
#include "document/save/SaveWork.h"
#include "output/jpeg/JpegOptimize.h"
#include "output/jpeg/JpegSavePath.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/TMainForm.h"

namespace {

QSlider* MakeTrackBar(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    // The range goes in before the value, because QSlider clamps a value to the range in force:
    // under its default 0..99 a value of 100 would end as 99.
    bar->setRange(min, max);
    bar->setValue(value);
    bar->setTickInterval(10);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

TImgView32* MakeView(QWidget* parent, const char* name)
{
    auto* view = new TImgView32(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setMinimumSize(240, 200);
    view->SetSmoothDisplay(true);
    return view;
}

// The next zoom step above or below the scale (1.0 = 100 %).
double NextZoom(double scale, bool up)
{
    // The scale is a factor while the step functions work in percent, so 0.5 is asked as 50 and
    // the step found is divided by 100 again.
    return (up ? ZoomStepAbove(scale * 100.0) : ZoomStepBelow(scale * 100.0)) / 100.0;
}

}  // namespace

TVisualJPEG::TVisualJPEG(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VisualJPEG"));
    setWindowTitle(QStringLiteral("JPEG - оптимизация"));
    auto* layout = new QVBoxLayout(this);

    auto* views = new QGridLayout;
    views->addWidget(new QLabel(QStringLiteral("Исходное изображение"), this), 0, 0);
    views->addWidget(new QLabel(QStringLiteral("Изображение в формате JPEG"), this), 0, 1);
    SR = MakeView(this, "SR");
    DS = MakeView(this, "DS");
    views->addWidget(SR, 1, 0);
    views->addWidget(DS, 1, 1);
    Source = new QLabel(this);
    Source->setObjectName(QStringLiteral("Source"));
    Dest = new QLabel(this);
    Dest->setObjectName(QStringLiteral("Dest"));
    views->addWidget(Source, 2, 0);
    views->addWidget(Dest, 2, 1);
    // Only the row of the views takes spare height; the captions and the size labels keep theirs.
    views->setRowStretch(1, 1);
    layout->addLayout(views, 1);

    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("Качество картинки"), this), 0, 0);
    Compress = MakeTrackBar(this, "Compress", 1, 100, 80);
    settings->addWidget(Compress, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("Сглаживание"), this), 1, 0);
    Smooth = MakeTrackBar(this, "Smooth", 0, 100, 0);
    settings->addWidget(Smooth, 1, 1);
    Optimal = new QCheckBox(QStringLiteral("Оптимальный алгоритм сжатия"), this);
    Optimal->setObjectName(QStringLiteral("Optimal"));
    settings->addWidget(Optimal, 2, 0, 1, 2);
    layout->addLayout(settings);

    auto* buttons = new QHBoxLayout;
    sButton1 = new QPushButton(QStringLiteral("Просмотр"), this);
    sButton2 = new QPushButton(QStringLiteral("Закрыть"), this);
    sButton3 = new QPushButton(QStringLiteral("Сохранить"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton3->setObjectName(QStringLiteral("sButton3"));
    buttons->addWidget(sButton1);
    buttons->addStretch(1);
    buttons->addWidget(sButton3);
    buttons->addWidget(sButton2);
    layout->addLayout(buttons);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QStringLiteral(
        "Для масштабирования фото кликните по нему мышью и используйте колесо прокрутки. Для просмотра "
        "изменений нажмите \"Просмотр\""));
    layout->addWidget(StatusBar1);

    connect(sButton1, &QPushButton::clicked, this, &TVisualJPEG::TryToSave);
    connect(sButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(sButton3, &QPushButton::clicked, this, &TVisualJPEG::sButton3Click);

    for (TImgView32* view : {SR, DS}) {
        // Wheel events of a scroll area arrive at its viewport, so the filter is installed there
        // and eventFilter compares against the viewport.
        view->viewport()->installEventFilter(this);
        // Zoom and both scroll bars are reported separately, and each report copies the whole
        // position to the other view.
        connect(view, &TImgView32::ScaleChanged, this, [this, view] { FollowView(view); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, view] { FollowView(view); });
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, view] { FollowView(view); });
    }
    resize(900, 640);
}

void TVisualJPEG::FollowView(TImgView32* from)
{
    // Setting the other view makes it emit the same signals, which lead back here. The flag ends
    // those nested calls, so the two views do not keep answering each other.
    if (m_following)
        return;
    m_following = true;
    TImgView32* to = from == SR ? DS : SR;
    // The scale goes first: a scroll bar clamps setValue to its current range, and that range
    // depends on the zoom.
    to->SetScale(from->Scale());
    to->horizontalScrollBar()->setValue(from->horizontalScrollBar()->value());
    to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
    m_following = false;
}

bool TVisualJPEG::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        for (TImgView32* view : {SR, DS}) {
            if (watched != view->viewport())
                continue;
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // A purely horizontal wheel step has y of 0 and changes no zoom, yet it is consumed as
            // well. The new scale reaches the other view through ScaleChanged.
            if (wheel->angleDelta().y() != 0)
                view->SetScale(NextZoom(view->Scale(), wheel->angleDelta().y() > 0));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TVisualJPEG::FormActivate()
{
    if (MainForm) {
        // The flattening runs before the bitmap is copied, so the source shows the document as it
        // is now. Without a main form SR keeps the picture it had.
        MainForm->FlattenSave();
        SR->Bitmap() = MainForm->FlattenBitmap;
    }
    SR->Changed();
    // The source is measured uncompressed, from its width and height, and labelled with quality
    // 100.
    Source->setText(JpegSizeText(UncompressedKilobytes(SR->Bitmap().Width(), SR->Bitmap().Height()), 100));
    TryToSave();
}

void TVisualJPEG::TryToSave()
{
    TJpegOptimizeParams params;
    params.Quality = Compress->value();
    params.Smoothing = Smooth->value();
    params.Optimal = Optimal->isChecked();
    QString error;
    // Decoding is tried only after a successful encoding. If either step fails, the bytes, the
    // right picture and its size label are emptied together, so no earlier result stays beside the
    // new source.
    if (!EncodeJpegOptimized(SR->Bitmap(), params, m_jpeg, &error) || !DecodeJpegToBitmap32(m_jpeg, DS->Bitmap())) {
        m_jpeg.clear();
        DS->Bitmap().Delete();
        Dest->clear();
        DS->Changed();
        return;
    }
    Dest->setText(JpegSizeText(KilobytesOf(double(m_jpeg.size())), params.Quality));
    DS->Changed();
    // DS has just received a new bitmap, so it is brought back to the zoom and scroll position of
    // SR.
    FollowView(SR);
}

void TVisualJPEG::sButton3Click()
{
    if (SR->Bitmap().Empty())
        return;
    // A document C:/a/b.psd proposes b.jpg in C:/a; with no main form or no file name both the
    // folder and the name stay empty.
    const QString document = MainForm ? MainForm->CurrentFileName : QString();
    const QString dir = document.isEmpty() ? QString() : QFileInfo(document).absolutePath();
    const QString proposed =
        document.isEmpty() ? QString() : QFileInfo(document).completeBaseName() + QStringLiteral(".jpg");
    static constexpr TImageFileFormat kJpeg[] = {TImageFileFormat::Jpeg};
    const QString path = AskJpegSavePath(this, QStringLiteral("Сохранить JPEG"), dir, proposed,
                                         NamedFormatEntries(QString(), kJpeg).join(QString()));
    if (path.isEmpty())
        return;
    // The controls are read again here and the picture is encoded anew, so the file follows the
    // settings as they stand, not those of the last preview.
    TJpegOptimizeParams params;
    params.Quality = Compress->value();
    params.Smoothing = Smooth->value();
    params.Optimal = Optimal->isChecked();
    // A problem with the target skips the encoding and goes straight to the failure report below.
    QString error = SaveTargetProblem(path);
    if (error.isEmpty()) {
        // Encoded and written on the save's worker from a shared snapshot of
        // the picture shown.
        const TBitmap32 picture = SR->Bitmap();
        // The lambda holds path, params and picture by reference, so it must not outlive this
        // call. A failed encoding short-circuits the write, leaving the target untouched, and its
        // reason is what gets reported.
        const TSaveOutcome outcome = RunFileSave(
            [&](QString& reason) {
                QByteArray bytes;
                return EncodeJpegOptimized(picture, params, bytes, &reason) && WriteFileAtomic(path, bytes, &reason);
            },
            error);
        // After accept the next test returns, as Written is not Failed. An outcome that is neither
        // of the two leaves the window open without a message.
        if (outcome == TSaveOutcome::Written)
            accept();
        if (outcome != TSaveOutcome::Failed)
            return;
    }
    ReportSaveFailure(this, path, error);
}

void TVisualJPEG::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOverOwner(this);
    // The picture is taken again on showing, so a window that is hidden and shown again does not
    // keep an old source.
    FormActivate();
}

void TVisualJPEG::closeEvent(QCloseEvent* event)
{
    // Events already queued are handled before the close itself is passed to the base class.
    QCoreApplication::processEvents();
    QDialog::closeEvent(event);
}
