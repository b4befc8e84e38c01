// The main view's commands: zoom by steps (slider, buttons, wheel), fit and
// 100 %, smooth display, the arrow, hand and zoom tools, the full-screen
// view and the enabling of the picture menus.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

#include "document/view/TFull.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TImageList.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

// The program's numbers of the view's tool cursors.
constexpr int kCursorHandOpen = 252;
constexpr int kCursorHandGrasp = 253;
constexpr int kCursorZoom = 317;

double RoundTo3(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }

QString PercentText(double zoom) { return QString::number(std::nearbyint(zoom), 'f', 0) + QLatin1Char('%'); }

enum class ViewTool { Arrow, Hand, Zoom };

}  // namespace

// ---- Zoom ------------------------------------------------------------------------

void TMainForm::ApplyZoom(double zoom)
{
    CurrentZoom = zoom;
    ImgView->SetScale(zoom / 100.0 / PreviewReduction);
    FitButton->setChecked(false);
    Scale100Button->setChecked(zoom == 100.0);
    ScaleLabel->setText(PercentText(zoom));
}

void TMainForm::ScaleTrackBarChange()
{
    if (CanZoom)
        ApplyZoom(ZoomStepValue(ScaleTrackBar->Position()));
    CanZoom = true;
}

void TMainForm::ScaleUpButtonClick()
{
    CanZoom = true;
    const int position = ScaleTrackBar->Position();
    if (NextZoomStepDiffers(position) && position < ScaleTrackBar->Max())
        ScaleTrackBar->SetPosition(position + 1);
    else
        ApplyZoom(ZoomStepValue(position));
}

void TMainForm::ScaleDownButtonClick()
{
    CanZoom = true;
    const int position = ScaleTrackBar->Position();
    if (PrevZoomStepDiffers(position) && position > ScaleTrackBar->Min())
        ScaleTrackBar->SetPosition(position - 1);
    else
        ApplyZoom(ZoomStepValue(position));
}

bool TMainForm::PointInComp(const QPoint& globalPos, const QWidget* comp) const
{
    if (!comp)
        return false;
    // Edges included, and the line just past the right and bottom edge.
    const QPoint p = comp->mapFromGlobal(globalPos);
    return p.x() >= 0 && p.y() >= 0 && p.x() <= comp->width() && p.y() <= comp->height();
}

bool TMainForm::ImgViewMouseWheel(bool up, const QPoint& globalPos)
{
    if (WheelZoom || !PointInComp(globalPos, TLPanel))
        return false;
    WheelZoom = true;
    auto done = qScopeGuard([this] { WheelZoom = false; });
    FitButton->setChecked(false);
    if (up)
        ScaleUpButtonClick();
    else
        ScaleDownButtonClick();
    return true;
}

void TMainForm::ScaleFitImg()
{
    if (!HasPicture())
        return;
    double zoom = FitZoom(ImgView->Bitmap().Width(), ImgView->Bitmap().Height(), ImgView->contentsRect().size());
    ImgView->SetScale(zoom / 100.0);
    zoom *= PreviewReduction;  // what the picture itself is drawn at
    CanZoom = false;
    Scale100Button->setChecked(false);
    FitButton->setChecked(true);
    ScaleTrackBar->SetPosition(ZoomStepIndexOf(zoom));
    // The slider's handler did not run when the position stayed: the next
    // move of the slider by the user must zoom all the same.
    CanZoom = true;
    ScaleLabel->setText(PercentText(zoom));
}

double TMainForm::FitZoom(double pw, double ph, const QSize& area) const
{
    // The whole client area, as if no scroll bar were showing: after the fit
    // none is needed.
    const double cw = area.width();
    const double ch = area.height();
    if (pw <= 0 || ph <= 0 || (cw - 50 >= pw && ch - 50 >= ph))
        return 100.0;
    const double f = pw / ph >= cw / ch ? cw / pw : ch / ph;
    return RoundTo3(f / 1.1) * 100.0;
}

QSize TMainForm::ExpectedViewArea() const
{
    // A window the window manager is still to maximize (a photo named on the
    // command line opens this early) gives the view what it grows by; the
    // title bar is not known before the window is framed.
    QSize growth(0, 0);
    if (isMaximized() && screen()) {
        const QSize frame = frameGeometry().size() - size();
        growth = (screen()->availableGeometry().size() - frame - size()).expandedTo(QSize(0, 0));
    }
    if (ImgView->isVisibleTo(this))
        return ImgView->contentsRect().size() + growth;
    // The start panel is up: the editor's layout will take the side panel,
    // the tool column and the two bars from the client panel.
    QSize area = TLPanel->size();
    if (!SidePanel->isVisibleTo(this))
        area.rwidth() -= SidePanel->width();
    if (!CoolBar->isVisibleTo(this) && !ToolPanelHidden)
        area.rwidth() -= CoolBar->width();
    if (!pnlImage->isVisibleTo(this))
        area.rheight() -= pnlImage->height();
    if (!CoolBar2->isVisibleTo(this))
        area.rheight() -= std::max(CoolBar2->height(), CoolBar2->sizeHint().height());
    return area + growth;
}

void TMainForm::N1001Click()
{
    Scale100Button->setChecked(true);
    FitButton->setChecked(false);
    {
        setUpdatesEnabled(false);
        auto thaw = qScopeGuard([this] { setUpdatesEnabled(true); });
        ImgView->SetScale(1.0 / PreviewReduction);
        ImgView->viewport()->update();
    }
    CanZoom = false;
    ScaleTrackBar->SetPosition(ZoomStepIndexOf(100.0));
    CanZoom = true;
    ScaleLabel->setText(QStringLiteral("100%"));
}

void TMainForm::SetImageScale(double percent)
{
    if (percent >= 1.0 && percent <= 2000.0)
        ImgView->SetScale(RoundTo3(percent / 100.0) / PreviewReduction);
}

// ---- Smooth display ---------------------------------------------------------------

void TMainForm::SetImageInterpolateCheck(bool isCheck)
{
    // The view's smoothing and the menu's check mark move together.
    ImgView->SetSmoothDisplay(isCheck);
    MIInterpolate->setChecked(isCheck);
}

bool TMainForm::GetImageInterpolateCheck() const { return MIInterpolate->isChecked(); }

void TMainForm::ImageInterpolateChecking() { SetImageInterpolateCheck(!GetImageInterpolateCheck()); }

// ---- Tools ---------------------------------------------------------------------------

namespace {

void SwitchViewTool(TMainForm* f, ViewTool tool)
{
    if (tool != ViewTool::Arrow && !f->HasPicture())
        return;
    if (f->BlockProcess() && f->BlockText == CAPTION_SM_CROP) {
        if (f->BlockAnotherFunction(f->BlockText)) {
            f->CoolToolBarFinished = true;
            return;
        }
    }
    TImageButtonIndex* button = f->mtArrow;
    switch (tool) {
    case ViewTool::Arrow:
        f->ImgView->SetCursorId(0, Qt::ArrowCursor);
        f->StatusPanels[2]->setText(
            CAPTION_SH_ARROW);
        break;
    case ViewTool::Hand:
        button = f->mtHand;
        f->ImgView->SetCursorId(kCursorHandOpen, Qt::OpenHandCursor);
        f->StatusPanels[2]->setText(CAPTION_SH_HAND);
        break;
    case ViewTool::Zoom: {
        button = f->mtZoom;
        const QPixmap glass = f->ToolNormalSmallImgList->GetIcon(2);
        f->ImgView->SetCursorId(kCursorZoom, glass.isNull() ? QCursor(Qt::CrossCursor) : QCursor(glass, 10, 10));
        f->StatusPanels[2]->setText(
            CAPTION_SH_ZOOM);
        break;
    }
    }
    f->OtherMainForm->SetDownToolImageIdxBtn(button);
}

}  // namespace

void TMainForm::mtArrowClick() { SwitchViewTool(this, ViewTool::Arrow); }
void TMainForm::mtHandClick() { SwitchViewTool(this, ViewTool::Hand); }
void TMainForm::mtZoomClick() { SwitchViewTool(this, ViewTool::Zoom); }

void TMainForm::ImgViewMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    ImgViewPressPoint = pos;
    if (ImgView->CursorId() == kCursorHandOpen)
        ImgView->SetCursorId(kCursorHandGrasp, Qt::ClosedHandCursor);
    if (mtZoom->Down()) {
        if (button == Qt::RightButton)
            ScaleDownButtonClick();
        else if (button == Qt::LeftButton)
            OtherMainForm->ScrollClickFromTool(pos.x(), pos.y());
    }
}

void TMainForm::ImgViewMouseMove(Qt::MouseButtons buttons, const QPoint& pos)
{
    if (mtHand->Down() && (buttons & Qt::LeftButton)) {
        ImgView->ScrollBy(ImgViewPressPoint.x() - pos.x(), ImgViewPressPoint.y() - pos.y());
        ImgViewPressPoint = pos;
    }
}

void TMainForm::ImgViewResize()
{
    BrushActiveArea = QSize(ImgView->viewport()->width() - 30, ImgView->viewport()->height() - 30);
}

// ---- Full screen and menus ----------------------------------------------------------

void TMainForm::N11Click()
{
    if (!HasPicture())
        return;
    if (BlockProcess() && BlockAnotherFunction(BlockText))
        return;
    // The application's full-screen form when it exists, else one for now.
    std::unique_ptr<TFull> own;
    auto* full = dynamic_cast<TFull*>(ApplicationForm(QStringLiteral("TFull")));
    if (!full) {
        own = std::make_unique<TFull>(this);
        full = own.get();
    }
    if (full->isVisible())
        return;  // already showing: its own modal loop runs
    SendFrameEvent(QStringLiteral("Полноэкранный просмотр"));
    FlattenSave();
    full->Image321->Bitmap() = FlattenBitmap;
    full->Image321->SetSmooth(true);
    auto release = qScopeGuard([full] { full->Image321->Bitmap().Delete(); });
    ExecDialog(*full);
    ImgView->viewport()->update();
}

void TMainForm::mnFileClick()
{
    const bool picture = HasPicture();
    for (const char* name : {"mnPrint", "mnSave", "mnSaveAs", "MISaveToScreen", "WebSaverMI", "N112"}) {
        if (QAction* a = Command(QString::fromLatin1(name)))
            a->setEnabled(picture && a->property("bound").toBool());
    }
    if (QMenu* quick = Menu(QStringLiteral("N13")))
        quick->menuAction()->setEnabled(picture);
    if (QAction* jpeg = Command(QStringLiteral("JPEG2"))) {
        jpeg->setEnabled(false);
        jpeg->setVisible(false);
    }
    // Save always asks for a name in save mode 0, so "Save as" is not offered.
    if (QAction* saveAs = Command(QStringLiteral("mnSaveAs")))
        saveAs->setVisible(SavaModa != QStringLiteral("0"));
}

void TMainForm::N4Click(QMenu* menu)
{
    const bool picture = HasPicture();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // Items without a command stay disabled whatever the picture.
        a->setEnabled(picture && (a->menu() || a->property("bound").toBool()));
    }
    if (QAction* tilt = Command(QStringLiteral("TiltShiftMI")))
        tilt->setVisible(false);
    for (const char* name : {"MaketImportMI", "JoinImagesMI"})
        if (QAction* a = Command(QString::fromLatin1(name)))
            a->setEnabled(a->property("bound").toBool());
}

// ---- Attaching ------------------------------------------------------------------------

void AttachMainView(TMainForm* f)
{
    RegisterFormFactory("TFull", [](QWidget* mainWindow) -> QWidget* { return new TFull(mainWindow); });

    QObject::connect(f->ScaleTrackBar, &TSlimTrackBar::OnChange, f, &TMainForm::ScaleTrackBarChange);
    QObject::connect(f->ScaleUpButton, &QToolButton::clicked, f, &TMainForm::ScaleUpButtonClick);
    QObject::connect(f->ScaleDownButton, &QToolButton::clicked, f, &TMainForm::ScaleDownButtonClick);
    QObject::connect(f->FitButton, &QToolButton::clicked, f, &TMainForm::ScaleFitImg);
    QObject::connect(f->Scale100Button, &QToolButton::clicked, f, &TMainForm::N1001Click);

    f->BindCommand(QStringLiteral("N10"), [f] { f->RunWithOrigin(TCommandOrigin::MainMenu, [f] { f->N10Click(); }); });
    f->BindCommand(QStringLiteral("N1001"), [f] { f->RunWithOrigin(TCommandOrigin::MainMenu, [f] { f->N1001Click(); }); });
    f->Command(QStringLiteral("N10"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+F")));
    f->Command(QStringLiteral("N1001"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+A")));
    f->BindCommand(QStringLiteral("N11"), [f] { f->RunWithOrigin(TCommandOrigin::MainMenu, [f] { f->N11Click(); }); });
    f->BindCommand(QStringLiteral("ToolButton55"),
                   [f] { f->RunWithOrigin(TCommandOrigin::MainToolBar, [f] { f->N11Click(); }); });

    f->MIInterpolate->setProperty("bound", true);
    QObject::connect(f->MIInterpolate, &QAction::triggered, f, [f](bool checked) { f->SetImageInterpolateCheck(checked); });
    QObject::connect(f->ImageInterpolate, &QCheckBox::clicked, f, &TMainForm::ImageInterpolateChecking);
    // Whoever sets the view's smoothing, the check mark shows it.
    QObject::connect(f->ImgView, &TImgView32::SmoothDisplayChanged, f->MIInterpolate, &QAction::setChecked);
    f->MIInterpolate->setChecked(f->ImgView->SmoothDisplay());

    QObject::connect(f->Menu(QStringLiteral("N1")), &QMenu::aboutToShow, f, &TMainForm::mnFileClick);
    // The save keys (Ctrl+S, Ctrl+Shift+S, Ctrl+P) work without the menu being
    // opened: a new picture enables its commands at once, not only when the
    // menu opened last, with no picture, shows again.
    f->AddHook(TMainFormStage::NewDocument, [f] { f->mnFileClick(); });

    const struct {
        TImageButtonIndex* button;
        void (TMainForm::*click)();
    } tools[] = {{f->mtArrow, &TMainForm::mtArrowClick},
                 {f->mtHand, &TMainForm::mtHandClick},
                 {f->mtZoom, &TMainForm::mtZoomClick}};
    for (const auto& t : tools) {
        t.button->setEnabled(true);
        QObject::connect(t.button, &TImageButton::OnClick, f, [f, click = t.click] {
            f->CoolToolBarFinished = false;
            f->RunWithOrigin(TCommandOrigin::ToolPanel, [f, click] { (f->*click)(); });
        });
    }

    QObject::connect(f->ImgView, &TImgView32::MouseDown, f,
                     [f](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos) {
                         f->ImgViewMouseDown(button, pos);
                     });
    QObject::connect(f->ImgView, &TImgView32::MouseMove, f, &TMainForm::ImgViewMouseMove);
    QObject::connect(f->ImgView, &TImgView32::MouseUp, f, [f](Qt::MouseButton, const QPoint&) {
        if (f->ImgView->CursorId() == kCursorHandGrasp)
            f->ImgView->SetCursorId(kCursorHandOpen, Qt::OpenHandCursor);
    });
    QObject::connect(f->ImgView, &TImgView32::MouseWheel, f,
                     [f](bool up, const QPoint& global) { f->ImgViewMouseWheel(up, global); });
    QObject::connect(f->ImgView, &TImgView32::Resized, f, &TMainForm::ImgViewResize);

    // The arrow is the tool at start.
    f->mtArrowClick();
}
