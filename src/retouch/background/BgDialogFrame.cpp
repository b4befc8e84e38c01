/*
 * Lays out a dialog with a picture view, a zoom bar, save, apply and cancel buttons and a right
 * panel of fixed width, and remembers its size in the registry under the form's name. Zoom
 * requests go through m_zoom, which reads and sets the zoom of Imaga by callbacks. LoadPlacement
 * gathers the stored values and leaves the choice to DecideBgPlacement, which touches no window;
 * SavePlacement writes what the next LoadPlacement reads. SaveRenderedToFile gets its picture from
 * the caller's render function and flattens it or not by the file's format.
 */
#include "retouch/background/BgDialogFrame.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/imagesuite/FormatTable.h"
#include "platform/widgets/SpokenNames.h"
#include "platform/widgets/TZoomRule.h"
#include "platform/win/RegistryRead.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "platform/win/TRegistry.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/util/ShellUtils.h"
#include "shell/dialogs/TWaitForm.h"
#include "platform/widgets/KeyboardReach.h"

// Without a registry key the design size stays; a key without FirstOpen gives three quarters of
// the screen; otherwise the stored values count. The first two cases clear readSettings, which
// LoadPlacement hands on to its caller.
TBgPlacement DecideBgPlacement(const TBgStoredPlacement& stored, QSize designSize, const QRect& screen, QPoint topLeft)
{
    TBgPlacement d;
    d.size = designSize;
    d.topLeft = topLeft;
    if (!stored.keyExists) {
        d.readSettings = false;
        return d;
    }
    // A screen area of 1920 x 1040 gives 1440 x 780.
    const QSize def(int(std::lround(screen.width() * 0.75)), int(std::lround(screen.height() * 0.75)));
    if (!stored.firstOpen) {
        d.size = def;
        d.readSettings = false;
        return d;
    }
    // Zero and negative sizes count as missing. Width and height fall back separately, so one bad
    // value does not discard the other.
    auto valid = [](const std::optional<int>& v) { return v && *v > 0; };
    d.size = QSize(valid(stored.w) ? *stored.w : def.width(), valid(stored.h) ? *stored.h : def.height());
    if (stored.maximized) {
        d.maximize = true;
        return d;
    }
    // Past this test the window fits both ways, so the upper limits below cannot lie left of or
    // above the area's own corner.
    if (screen.width() < d.size.width() || screen.height() < d.size.height()) {
        d.maximize = true;
        return d;
    }
    // In an area from 0 to 1920 with a window 1440 wide, a left edge at 700 becomes 480 and one at
    // -50 becomes 0. The limit is built from left() plus width() because QRect::right() is one
    // pixel less.
    d.topLeft.setX(std::max(screen.left(), std::min(topLeft.x(), screen.left() + screen.width() - d.size.width())));
    d.topLeft.setY(std::max(screen.top(), std::min(topLeft.y(), screen.top() + screen.height() - d.size.height())));
    return d;
}

// Reflects the proposed zoom about the current one: at 100, a proposal of 125 gives 75 and one of
// 80 gives 120. A proposal above twice the current zoom would turn negative, so the clamp stops it
// at 1.
double MirrorWheelZoom(double current, double proposed)
{
    return std::clamp(2.0 * current - proposed, 1.0, 1200.0);
}

// Starts from the same list as BgSaveFilterIndexOfPath, so the dialog's entries and the indexes
// found from a path share one order.
QString BgSaveFilter()
{
    return NamedFormatEntries(QStringLiteral("Формат "), ResultSaveFormats()).join(QStringLiteral(";;"));
}

// The index counts from 1, as BgSaveFilterIndexOfPath returns it. The four positions named here
// keep their transparency and any other value, 0 included, is flattened; a change in the order of
// ResultSaveFormats has to be matched here.
bool BgSaveFlattens(int filterIndex)
{
    return !(filterIndex == 2 || filterIndex == 4 || filterIndex == 5 || filterIndex == 7);
}

// Gives the 1-based position of the first format that lists the extension, or 0 when none does.
// The suffix is lowercased first, so "A.PNG" and "a.png" give the same result.
int BgSaveFilterIndexOfPath(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    const TFormatList formats = ResultSaveFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (FormatExtensions(formats[i]).contains(ext))
            return int(i) + 1;
    return 0;
}

void TBgDialogFrame::keyPressEvent(QKeyEvent* e)
{
    // QDialog rejects on Escape, so an outline in force must take the key before it gets there;
    // with no outline the key closes the dialog as usual.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && OutlineInForce()) {
        e->accept();
        DeselectBtnClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

TBgDialogFrame::TBgDialogFrame(QWidget* parent, const QString& formName, const QString& caption)
    : QDialog(parent), m_formName(formName)
{
    setObjectName(formName);
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    setMinimumSize(800, 600);
    resize(884, 615);

    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    root->addLayout(left, 1);

    auto* panelVideo = new QWidget(this);
    panelVideo->setObjectName(QStringLiteral("PanelVideo"));
    auto* pv = new QHBoxLayout(panelVideo);
    pv->setContentsMargins(0, 0, 0, 0);
    HintLbl = new QLabel(panelVideo);
    HintLbl->setWordWrap(true);
    VideoLessonBnt = new QPushButton(QStringLiteral("Посмотреть видеоурок"), panelVideo);
    qv::MarkAsLink(VideoLessonBnt);
    pv->addWidget(HintLbl, 1);
    pv->addWidget(VideoLessonBnt);
    left->addWidget(panelVideo);

    Imaga = new TLayerStackView(this);
    Imaga->setObjectName(QStringLiteral("Imaga"));
    // The keys that drop an outline on the picture.
    connect(Imaga, &TLayerStackView::KeyReleased, this, [this](int key, bool keypad) {
        // With Num Lock on, the keypad's Del key arrives as a period or a comma, depending on the
        // layout.
        if (key == Qt::Key_Backspace || key == Qt::Key_Escape || key == Qt::Key_Delete
            || (keypad && (key == Qt::Key_Period || key == Qt::Key_Comma)))
            DeselectBtnClick();
    });
    left->addWidget(Imaga, 1);
    // A child of the view but in no layout, so it floats over the picture; ShowProgress sizes and
    // centres it.
    ProgressPanel = new QLabel(Imaga);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setAutoFillBackground(true);
    ProgressPanel->hide();

    auto* zoom = new QWidget(this);
    zoom->setObjectName(QStringLiteral("ZoomPanel"));
    auto* zl = new QHBoxLayout(zoom);
    zl->setContentsMargins(0, 0, 0, 0);
    FitButton = new QToolButton(zoom);
    FitButton->setText(QStringLiteral("Уместить"));
    FitButton->setToolTip(QStringLiteral("Уместить фото в окне"));
    FitButton->setCheckable(true);
    Scale100Button = new QToolButton(zoom);
    Scale100Button->setText(QStringLiteral("100%"));
    Scale100Button->setToolTip(QStringLiteral("Масштаб фото 100%"));
    Scale100Button->setCheckable(true);
    ScaleLabel = new QLabel(QStringLiteral("100%"), zoom);
    ScaleDownButton = new QToolButton(zoom);
    ScaleDownButton->setText(QStringLiteral("-"));
    ScaleDownButton->setToolTip(QStringLiteral("Уменьшить масштаб фото"));
    ScaleTrackBar = new QSlider(Qt::Horizontal, zoom);
    ScaleTrackBar->setRange(1, ZoomStepCount);
    ScaleTrackBar->setValue(13);
    ScaleTrackBar->setAccessibleName(QStringLiteral("Масштаб"));
    Scale100Button->setAccessibleName(QStringLiteral("Масштаб 100%"));
    ScaleUpButton = new QToolButton(zoom);
    ScaleUpButton->setText(QStringLiteral("+"));
    ScaleUpButton->setToolTip(QStringLiteral("Увеличить масштаб фото"));
    zl->addWidget(FitButton);
    zl->addWidget(Scale100Button);
    zl->addWidget(new QLabel(QStringLiteral("Масштаб:"), zoom));
    zl->addWidget(ScaleLabel);
    zl->addWidget(ScaleDownButton);
    zl->addWidget(ScaleTrackBar, 1);
    zl->addWidget(ScaleUpButton);
    left->addWidget(zoom);

    auto* bottom = new QHBoxLayout;
    ButtonSave = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
    ButtonApply = new QPushButton(QStringLiteral("Применить"), this);
    ButtonApply->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(ButtonSave);
    bottom->addStretch(1);
    bottom->addWidget(ButtonApply);
    bottom->addWidget(ButtonCancel);
    left->addLayout(bottom);

    PanelRight = new QWidget(this);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    PanelRight->setFixedWidth(250);
    root->addWidget(PanelRight);

    // The label gives the photo's scale on the screen, also while a reduced
    // copy of it is shown.
    m_zoom = new TZoomRule({FitButton, Scale100Button, ScaleLabel, ScaleDownButton, ScaleTrackBar, ScaleUpButton}, this);
    m_zoom->SetView({[this] { return Imaga->Zoom(); }, [this](double z) { Imaga->SetZoom(z); }, [this] { Imaga->Fit(); },
                     [this] {
                         const int shown = Imaga->PictureSize().width();
                         // A copy 1000 pixels wide of a 4000-pixel photo gives 0.25. With no photo
                         // or no picture the share is 1, which also avoids dividing by zero.
                         return m_photoWidth > 0 && shown > 0 ? double(shown) / m_photoWidth : 1.0;
                     }});
    connect(Imaga, &TLayerStackView::ZoomProposed, this, [this](double z) { ImagaZoomIn(z); });
    connect(VideoLessonBnt, &QPushButton::clicked, this, [this] { VideoLessonBntClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TBgDialogFrame::FitenButton() { m_zoom->Fit(); }

void TBgDialogFrame::Scale100ButtonClick() { m_zoom->Scale100(); }

void TBgDialogFrame::ScaleUpButtonClick() { m_zoom->StepUp(); }

void TBgDialogFrame::ScaleDownButtonClick() { m_zoom->StepDown(); }

void TBgDialogFrame::ImagaZoomIn(double proposed)
{
    // The mirror is taken in the view's own zoom, the one it proposed in.
    m_zoom->ZoomTo(MirrorWheelZoom(Imaga->Zoom(), proposed) * m_zoom->PhotoShare());
}

// Call it while the window still has its design size, because size() is passed on as that size.
// The result tells the caller whether the other stored settings are to be read too.
bool TBgDialogFrame::LoadPlacement()
{
    TRegistry reg;
    TBgStoredPlacement stored;
    stored.keyExists = reg.OpenKeyReadOnly(ProgramRegistryKey);
    // Both readers swallow exceptions, so a value that cannot be read counts as absent and the
    // dialog still opens.
    auto readBool = [&](const QString& n) {
        try {
            return reg.ValueExists(n) && reg.ReadBool(n);
        } catch (...) {
            return false;
        }
    };
    auto readInt = [&](const QString& n) -> std::optional<int> {
        try {
            if (reg.ValueExists(n))
                return reg.ReadInteger(n);
        } catch (...) {
        }
        return std::nullopt;
    };
    if (stored.keyExists) {
        stored.firstOpen = readBool(m_formName + QStringLiteral("FirstOpen"));
        stored.maximized = readBool(m_formName + QStringLiteral("Maximized"));
        stored.w = readInt(m_formName + QStringLiteral("W"));
        stored.h = readInt(m_formName + QStringLiteral("H"));
    }
    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
    const TBgPlacement d = DecideBgPlacement(stored, size(), area, pos());
    resize(d.size);
    // The window is moved only for a saved placement that is not maximized; in the other cases its
    // position is left alone.
    if (d.maximize)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (stored.keyExists && stored.firstOpen)
        move(d.topLeft);
    return d.readSettings;
}

void TBgDialogFrame::SavePlacement()
{
    TRegistry reg;
    if (!reg.OpenKey(ProgramRegistryKey, true))
        return;
    // This mark makes the next DecideBgPlacement use the stored values instead of the
    // three-quarter size.
    reg.WriteBool(m_formName + QStringLiteral("FirstOpen"), true);
    const bool maximized = windowState().testFlag(Qt::WindowMaximized);
    // A maximized or minimized window does not have its normal size, so the W and H saved earlier
    // are kept for the next opening.
    if (!maximized && !windowState().testFlag(Qt::WindowMinimized)) {
        reg.WriteInteger(m_formName + QStringLiteral("H"), height());
        reg.WriteInteger(m_formName + QStringLiteral("W"), width());
    }
    reg.WriteBool(m_formName + QStringLiteral("Maximized"), maximized);
}

void TBgDialogFrame::VideoLessonBntClick()
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(ProgramRegistryKey))
        return;
    const QString url = reg.ReadString(VideoLessonSetting(m_formName)).trimmed();
    // An empty or blank setting makes the click do nothing.
    if (!url.isEmpty())
        ShellOpenOrSay(this, url);
}

void TBgDialogFrame::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // While the fit button is checked the zoom has to follow the window, so it is computed again
    // after each resize.
    if (FitButton && FitButton->isChecked())
        FitenButton();
}

// Override cursors stack in Qt, so each call with true needs exactly one with false, or the wait
// cursor stays.
void TBgDialogFrame::ShowProgress(bool on)
{
    if (on) {
        // The label takes its text's size first, since the centring below uses its width and
        // height.
        ProgressPanel->adjustSize();
        ProgressPanel->move((Imaga->width() - ProgressPanel->width()) / 2, (Imaga->height() - ProgressPanel->height()) / 2);
        ProgressPanel->raise();
        ProgressPanel->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        ProgressPanel->hide();
        QApplication::restoreOverrideCursor();
    }
}

bool TBgDialogFrame::SaveRenderedToFile(const QString& photoPath, const std::function<bool(TBitmap32&)>& render)
{
    int filterIndex = 1;  // 0-based: PNG
    // Only the last extension is replaced: "a.b.jpg" is proposed as "a.b.png".
    const QString proposed = photoPath.isEmpty() ? QString() : QFileInfo(photoPath).completeBaseName() + QStringLiteral(".png");
    const QString dir = photoPath.isEmpty() ? QString() : QFileInfo(photoPath).absolutePath();
    QString path = GetSaveFileName(this, QStringLiteral("Сохранить в файл..."), dir, proposed, BgSaveFilter(), &filterIndex);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    // The extension in the path decides the format; the filter chosen in the dialog counts only
    // when no format knows that extension. The dialog's index starts at 0, hence the added 1.
    int index = BgSaveFilterIndexOfPath(path);
    if (index == 0)
        index = filterIndex + 1;
    bool ok = false;
    QString error;
    {
        // The block ends the wait notice before the error message is shown.
        TWaitNotice wait;  // a full-size render and write
        ShowProgress(true);
        try {
            TBitmap32 pic;
            // A render that returns false without an error text ends in a plain false, with no
            // message.
            if (render(pic)) {
                if (BgSaveFlattens(index))
                    FlattenOnto(pic, clWhite32);
                const TIEBitmap ie = Bitmap32ToNewIEBitmap(pic);
                ok = SaveImageFile(path, ie, TImageIOParams{}, &error);
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        ShowProgress(false);
    }
    if (!ok && !error.isEmpty())
        MessageBox(this, error, QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
    return ok;
}

int BgReadInt(const TRegistry& r, const QString& name, int lo, int hi, int def)
{
    return RegistryReadInt(r, name, lo, hi, def);
}

bool BgReadBool(const TRegistry& r, const QString& name, bool def) { return RegistryReadBool(r, name, def); }
