// The decoration panels of the main window and their commands: photo frame,
// mask, borders, the drop shadow and the 3D contour, with the macro players
// and writers of their operations.
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "automation/MacroOperationTable.h"
#include "compositions/decor/DecorFiles.h"
#include "compositions/decor/DecorPanels.h"
#include "corrections/filters/PictureCommand.h"
#include "document/history/BmpManager.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/widgets/KeyboardReach.h"
#include "platform/widgets/SpokenNames.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TSTC.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

using Id = TMacroOperationId;

// Goes through the same PlatformColorToColor32 that the steps use, so a colour box shows the
// channels a step would draw with. Alpha is not passed on, so the result is opaque.
QColor ToQColor(int platformColor)
{
    const TColor32 c = PlatformColorToColor32(platformColor);
    return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c));
}

// Red goes in the lowest byte, then green, then blue: QColor(0xFD, 0xB7, 0x9F) becomes 0x9FB7FD,
// which is 10467325, the starting colour of the borders. Alpha is dropped.
int ToPlatform(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QLabel* Header(const QString& text, QWidget* parent)
{
    auto* header = new QLabel(text, parent);
    header->setStyleSheet(QStringLiteral("font-weight: bold"));
    return header;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QFrame* NewPanel(TMainForm* f, const char* name, int height) { return NewSidePanel(f, name, height); }

QListWidget* ThumbnailList(const char* name, QSize icon, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setViewMode(QListView::IconMode);
    list->setIconSize(icon);
    list->setGridSize(icon + QSize(8, 8));
    // Static movement keeps the thumbnails from being dragged about. The row number is used as the
    // index into the file list, so the order on screen must stay the order of the files.
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    TFramedSelectionDelegate::Install(list);
    return list;
}

// Fills a thumbnail list with the pictures (no captions shown); an
// unreadable file keeps its place with an empty picture, so indexes stay the
// files'. A screen reader says each by its kind and number ("Рамка 3").
void FillThumbnails(QListWidget* list, const QStringList& files, const QString& kind)
{
    // Clearing and refilling would otherwise emit currentRowChanged, which on the mask list is
    // connected to a preview.
    const QSignalBlocker block(list);
    list->clear();
    const QSize icon = list->iconSize();
    for (const QString& file : files) {
        TBitmap32 bmp;
        QPixmap pixmap(icon);
        pixmap.fill(Qt::lightGray);
        // No reason is asked for on failure: the gray square filled above simply stays as the
        // icon. A picture that loads is stretched to the icon size without keeping its
        // proportions.
        if (LoadDecorPicture(file, bmp, nullptr))
            pixmap = QPixmap::fromImage(bmp.ToQImage().scaled(icon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        auto* item = new QListWidgetItem(QIcon(pixmap), QString());
        // count() is read before the item is added, so the spoken numbers start at 1 while the
        // rows start at 0.
        item->setData(Qt::AccessibleTextRole,
                      qv::PictureRowName(kind, QFileInfo(file).completeBaseName(), list->count() + 1));
        list->addItem(item);
    }
}

TSlimTrackBar* Slider(const char* name, int min, int max, int position, QWidget* parent)
{
    auto* s = new TSlimTrackBar(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->SetMin(min);
    s->SetMax(max);
    s->SetPosition(position);
    return s;
}

// A width box; `spoken` is what a screen reader says for it.
QSpinBox* UpDown(const char* name, const QString& spoken, int value, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range comes before the value because a spin box clamps setValue to the range it has at
    // that moment. The same clamp later stops any value set from code at 1000.
    s->setRange(0, 1000);
    s->setValue(value);
    s->setAccessibleName(spoken);
    return s;
}

// The picture of "Image1": a photo with a margin, a click widens the margins.
QIcon BordersIcon()
{
    // The photo is 28 by 20 at (6, 6), which leaves 6 pixels on each side of the 40 by 32 icon (40
    // - 6 - 28 = 6, 32 - 6 - 20 = 6). The white outline runs one pixel outside it. The margin has
    // the colour the borders start with.
    QPixmap pm(40, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(0, 0, 40, 32, QColor(0xFD, 0xB7, 0x9F));
    p.fillRect(6, 6, 28, 20, QColor(90, 130, 170));
    p.setPen(Qt::white);
    p.drawRect(5, 5, 29, 21);
    return QIcon(pm);
}

// The handler is copied into the connection, so callers may pass a temporary lambda. `context` is
// the receiver: once it is destroyed Qt drops the connection, and a late click can't reach a dead
// object.
void Guarded(TMainForm* f, QObject* context, QAbstractButton* b, std::function<void()> handler)
{
    QObject::connect(b, &QAbstractButton::clicked, context, [f, handler] { RunGuarded(f, handler); });
}

}  // namespace

// ---- Colour selector ------------------------------------------------------------------

TDecorColorBox::TDecorColorBox(const QColor& color, QWidget* parent) : QToolButton(parent)
{
    setFixedSize(48, 22);
    qv::SpeakKind(this, QStringLiteral("выбор цвета"));
    // Set before anything outside can connect to the box, so the Changed of the first colour
    // reaches no listener.
    SetColor(color);
    connect(this, &QToolButton::clicked, this, [this] { Choose(); });
}

void TDecorColorBox::SetColor(const QColor& color)
{
    // The icon test lets the first call through even if the colour equals the initial m_color,
    // since the swatch still has to be drawn. After that, setting the same colour again does
    // nothing and emits nothing.
    if (color == m_color && !icon().isNull())
        return;
    // Compared before m_color is overwritten. The signal goes out last, when the colour and the
    // swatch are both new, because listeners read the box again to build their step values.
    const bool changed = color != m_color;
    m_color = color;
    QPixmap pm(40, 14);
    pm.fill(color);
    setIcon(QIcon(pm));
    setIconSize(pm.size());
    if (changed)
        emit Changed();
}

void TDecorColorBox::Choose()
{
    TQovColorDialog dialog;
    dialog.Color = m_color;
    // A cancelled dialog leaves the colour alone, and accepting the colour already set ends in
    // SetColor's early return, so neither starts a preview.
    if (dialog.Execute(window()))
        SetColor(dialog.Color);
}

// ---- Panels ----------------------------------------------------------------------------

TDecorPanels::TDecorPanels(TMainForm* form) : QObject(form), m_form(form)
{
    // Of() finds the object by this name among the form's direct children, so the name and the
    // parent must both stay as they are.
    setObjectName(QStringLiteral("DecorPanels"));
    BuildFramePanel();
    BuildMaskPanel();
    BuildBorders();
    BuildButPanel();
    // The macro writers read the Committed values, so these start from the controls' defaults and
    // hold something valid before any OK. The panels must be built first, as the *Controls methods
    // read their widgets. The thumbnail lists are still empty here, which gives index 0.
    CommittedFrame = FrameControls();
    CommittedMask = MaskControls();
    CommittedBorders = BordersControls();
    CommittedContour = ContourControls();
}

// Gives null both for a null form and for a form that has no decoration panels attached.
TDecorPanels* TDecorPanels::Of(TMainForm* form)
{
    return form ? form->findChild<TDecorPanels*>(QStringLiteral("DecorPanels"), Qt::FindDirectChildrenOnly) : nullptr;
}

void TDecorPanels::Report(const QString& error)
{
    // The message is also kept, so the last failure can be read after it was shown. OpenPanel
    // clears it.
    LastError = error;
    ReportCommandError(m_form, error, nullptr);
}

// Visibility alone isn't enough: the form must also be held, and held under this panel's caption.
// The handlers start with this test, so a stray click, timer tick or control change does nothing
// while the panel is closed or another command holds the picture.
bool TDecorPanels::PanelOpen(const QFrame* panel, const QString& caption) const
{
    return panel && panel->isVisible() && m_form->BlockProcess() && m_form->BlockText == caption;
}

bool TDecorPanels::OpenPanel(QFrame* panel, const QString& caption, const QString& event, bool needsPicture)
{
    TMainForm* f = m_form;
    // If the hold is refused, nothing of the panel's state is touched. The usage event is passed
    // as a callback and is not sent from here directly.
    if (!HoldPictureForPanel(f, panel, caption, needsPicture, [&] { SendUsage(event, UsageOrigin(f)); }))
        return false;
    // The reduced copy belongs to one opening of a panel. Dropping it here makes PreviewSource
    // shrink the current photo and not reuse a copy of an earlier one.
    m_reduced.Delete();
    LastError.clear();
    return true;
}

// The success paths of OK and CancelPanel run this through a scope guard, so it comes after their
// last use of m_reduced. Code that asks whether a reduced copy exists has to do so before this.
void TDecorPanels::ClosePanel(QFrame* panel)
{
    m_reduced.Delete();
    ReleasePanelHold(m_form, panel);
}

void TDecorPanels::CancelPanel(QFrame* panel, const QString& caption)
{
    if (!PanelOpen(panel, caption))
        return;
    // The guard frees the picture on every way out, an exception included. Without it the form
    // could stay held by a panel that is gone.
    auto close = qScopeGuard([this, panel] { ClosePanel(panel); });
    TMainForm* f = m_form;
    // Compared before the photo is put back, while the view still holds the preview. A frame,
    // borders or a reduced copy change the size and need a new fit; if the size is the same, the
    // user's zoom and position are left as they are.
    const bool sizeChanged = f->ImgView->Bitmap().Width() != f->BaseBitmap.Width() ||
                             f->ImgView->Bitmap().Height() != f->BaseBitmap.Height();
    f->PreviewReduction = 1.0;
    f->ImgView->Bitmap() = f->BaseBitmap;
    f->ImgView->Changed();
    if (sizeChanged)
        f->ScaleFitImg();
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
}

// Returns a reference to either the photo itself or the shared reduced copy, so callers copy it
// before drawing. It also marks which of the two was given, and ShowPreview reads that mark to set
// the zoom scale. A call is therefore meant to be followed by the ShowPreview of its result.
const TBitmap32& TDecorPanels::PreviewSource()
{
    const TBitmap32& base = m_form->BaseBitmap;
    m_fromReduced = false;
    if (m_form->IsNornmalSize32(base, true))
        return base;
    // The copy is made on the first preview and reused for the later ones, so moving a slider
    // doesn't shrink the full photo again.
    if (m_reduced.Empty()) {
        const QScreen* screen = m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
        const QSize s = screen ? screen->geometry().size() : QSize(1024, 768);
        // The smaller ratio makes both sides fit the screen. A 6000 by 4000 photo on a 1920 by
        // 1080 screen has the ratios 0.32 and 0.27, so it becomes 1620 by 1080.
        const double k = std::min(double(s.width()) / base.Width(), double(s.height()) / base.Height());
        // The lower limit of 1 matters for very long pictures: 40000 by 10 on a screen 1920 wide
        // gives k = 0.048, and a height of 0.48 would round to 0.
        ResizeBitmap32(base, m_reduced, std::max(1, int(std::lround(base.Width() * k))),
                       std::max(1, int(std::lround(base.Height() * k))), TDraftResampler());
    }
    m_fromReduced = true;
    return m_reduced;
}

// Takes over the picture's pixels, so callers move in their working copy or a fresh copy of the
// photo. `fit` is for results whose size on screen differs from what was shown before.
void TDecorPanels::ShowPreview(TBitmap32&& picture, bool fit)
{
    // A preview made on the reduced copy is drawn larger than the photo
    // would be: the zoom label gives the photo's own scale.
    const TBitmap32& base = m_form->BaseBitmap;
    // The size test covers the failure paths: there PreviewSource has set the mark, but the caller
    // shows the photo itself, which must count as full size.
    const bool reduced = m_fromReduced && !m_reduced.Empty() &&
                         !(picture.Width() == base.Width() && picture.Height() == base.Height());
    // The mark is used up by one preview; PreviewSource sets it anew for the next.
    m_fromReduced = false;
    // With a 6000 wide photo and a 1620 wide copy this is 0.27. The copy's width is used and not
    // the picture's, because a frame or borders may have widened the picture.
    m_form->PreviewReduction = reduced ? double(m_reduced.Width()) / base.Width() : 1.0;
    m_form->ImgView->Bitmap() = std::move(picture);
    m_form->ImgView->Changed();
    if (fit)
        m_form->ScaleFitImg();
}

// ---- Photo frame ----------------------------------------------------------------------

void TDecorPanels::BuildFramePanel()
{
    FramePanel = NewPanel(m_form, "FramePanel", 403);
    auto* v = new QVBoxLayout(FramePanel);
    v->addWidget(Header(QStringLiteral("Рамки для фотографий"), FramePanel));
    BFrames = ThumbnailList("BFrames", QSize(55, 55), FramePanel);
    v->addWidget(BFrames, 1);
    v->addWidget(new QLabel(QStringLiteral("Глубина"), FramePanel));
    FWid = Slider("FWid", 2, 30, 7, FramePanel);
    v->addWidget(FWid);
    SaveProp = new QCheckBox(QStringLiteral("Сохранять пропорции"), FramePanel);
    SaveProp->setObjectName(QStringLiteral("SaveProp"));
    SaveProp->setChecked(true);
    v->addWidget(SaveProp);
    auto* buttons = new QHBoxLayout;
    Button26 = Button("Button26", QStringLiteral("Просмотр"), FramePanel);
    Button27 = Button("Button27", QStringLiteral("ОК"), FramePanel);
    Button28 = Button("Button28", QStringLiteral("Отмена"), FramePanel);
    for (QPushButton* b : {Button26, Button27, Button28})
        buttons->addWidget(b);
    v->addLayout(buttons);
    TMainForm* f = m_form;
    Guarded(f, this, Button26, [this] { Button26Click(); });
    Guarded(f, this, Button27, [this] { Button27Click(); });
    Guarded(f, this, Button28, [this] { Button28Click(); });
    qv::CancelWithEsc(FramePanel, Button28);
    // Choosing a tile draws nothing by itself: the preview comes from the button or a double
    // click. The mask list differs, as there every change of row draws.
    connect(BFrames, &QListWidget::itemDoubleClicked, this, [this, f] { RunGuarded(f, [this] { Button26Click(); }); });
}

TOperationValues TDecorPanels::FrameControls() const
{
    // currentRow() is -1 while nothing is selected, and the maximum turns that into tile 0.
    // Preview and OK test the row themselves first, so they never draw tile 0 for a missing
    // choice.
    return FrameValues(std::max(0, BFrames->currentRow()), FWid->Position(), SaveProp->isChecked());
}

void TDecorPanels::FillFrames()
{
    // ApplyFrameStep takes its list from the same FrameTileFiles, and FillThumbnails keeps a place
    // for each file, so a row here is the index the step expects.
    FrameFiles = FrameTileFiles();
    FillThumbnails(BFrames, FrameFiles, QStringLiteral("Рамка"));
}

bool TDecorPanels::N35Click()
{
    if (!OpenPanel(FramePanel, CAPTION_SM_FRAME, QStringLiteral("Фоторамка(добавить рамку)"), true))
        return false;
    // Starts with the first tile selected, so preview and OK have a row to work with. With no
    // tiles at all the panel still opens, and OK then asks for a frame.
    if (BFrames->count() > 0) {
        const QSignalBlocker block(BFrames);
        BFrames->setCurrentRow(0);
    }
    return true;
}

bool TDecorPanels::Button26Click()
{
    if (!PanelOpen(FramePanel, CAPTION_SM_FRAME) || BFrames->currentRow() < 0)
        return false;
    // A copy, because the step draws into it while the photo or the reduced copy must remain for
    // the next preview.
    TBitmap32 work = PreviewSource();
    QString error;
    if (!ApplyFrameStep(work, FrameControls(), &error)) {
        // Puts the plain photo back before the message, so a frame from an earlier preview doesn't
        // look like the result of the failed one.
        ShowPreview(TBitmap32(m_form->BaseBitmap), true);
        Report(error);
        return false;
    }
    ShowPreview(std::move(work), true);
    return true;
}

void TDecorPanels::Button27Click()
{
    if (!PanelOpen(FramePanel, CAPTION_SM_FRAME))
        return;
    TMainForm* f = m_form;
    if (BFrames->currentRow() < 0) {
        Report(MSG_PLEASE_SELECT_FRAME);
        return;
    }
    if (f->BmpManager)
        f->BmpManager->OptimizeSizeInMemory(false);
    // OK starts again from the full-size photo and never from the preview, which may have been
    // made on the reduced copy.
    TBitmap32 work = f->BaseBitmap;
    QString error;
    // Read once, before the work starts, so the work itself touches no widget, which matters when
    // it runs off the window's thread. The same values are recorded below, so the macro gets
    // exactly what was drawn.
    const TOperationValues values = FrameControls();
    // Tiled around the full-size photo: on a large one off the window's
    // thread, the notice up if it lasts.
    bool applied = false;
    {
        std::optional<TWaitNotice> wait;
        RunFullSizeWork(work, false, wait, [&] { applied = ApplyFrameStep(work, values, &error); });
    }
    if (!applied) {
        // The closing guard isn't set yet at this point, so after a failure the panel stays open
        // with its settings and the user can choose again.
        ShowPreview(TBitmap32(f->BaseBitmap), true);
        Report(error);
        return;
    }
    auto close = qScopeGuard([this] { ClosePanel(FramePanel); });
    ShowPreview(std::move(work), true);
    // Set before SaveTemp is given the same operation id, since the frame's macro writer reads
    // this field: from there on it yields the values of this commit and not those of the one
    // before.
    CommittedFrame = values;
    f->SaveTemp(CAPTION_SM_FRAME, Id::Frame);
}

void TDecorPanels::Button28Click() { CancelPanel(FramePanel, CAPTION_SM_FRAME); }

// ---- Mask ----------------------------------------------------------------------------------

void TDecorPanels::BuildMaskPanel()
{
    MaskPanel = NewPanel(m_form, "MaskPanel", 400);
    auto* v = new QVBoxLayout(MaskPanel);
    v->addWidget(Header(QStringLiteral("Наложение маски"), MaskPanel));
    v->addWidget(new QLabel(QStringLiteral("Форма маски"), MaskPanel));
    MaskForm = new QComboBox(MaskPanel);
    MaskForm->setObjectName(QStringLiteral("MaskForm"));
    MaskForm->addItems(MaskCategoryCaptions());
    // Set before the handlers are connected, so it lists no masks. The start-up hook calls
    // MaskFormChange for that.
    MaskForm->setCurrentIndex(0);
    v->addWidget(MaskForm);
    SMaska = ThumbnailList("SMaska", QSize(63, 65), MaskPanel);
    // The caption above names the combo box; the pictures are the masks.
    SMaska->setAccessibleName(QStringLiteral("Формы масок"));
    v->addWidget(SMaska, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Тип фона"), MaskPanel));
    MaskBack = new QComboBox(MaskPanel);
    MaskBack->setObjectName(QStringLiteral("MaskBack"));
    // The position of an entry is the "MaskBack" value stored in macros and cast to
    // TMaskBackground by ApplyMaskStep. Reordering the entries would change what recorded macros
    // draw.
    MaskBack->addItems({QStringLiteral("Однотонный"), QStringLiteral("Полупрозрачный"), QStringLiteral("Тонирование")});
    row->addWidget(MaskBack, 1);
    MaskColor = new TDecorColorBox(Qt::white, MaskPanel);
    MaskColor->setObjectName(QStringLiteral("MaskColor"));
    MaskColor->setAccessibleName(QStringLiteral("Цвет фона"));
    row->addWidget(MaskColor);
    v->addLayout(row);
    auto* buttons = new QHBoxLayout;
    Button29 = Button("Button29", QStringLiteral("Просмотр"), MaskPanel);
    Button30 = Button("Button30", QStringLiteral("ОК"), MaskPanel);
    Button31 = Button("Button31", QStringLiteral("Отмена"), MaskPanel);
    for (QPushButton* b : {Button29, Button30, Button31})
        buttons->addWidget(b);
    v->addLayout(buttons);
    TMainForm* f = m_form;
    Guarded(f, this, Button29, [this] { Button29Click(); });
    Guarded(f, this, Button30, [this] { Button30Click(); });
    Guarded(f, this, Button31, [this] { Button31Click(); });
    qv::CancelWithEsc(MaskPanel, Button31);
    // Shared by every control that should redraw at once. It may fire while the panel is closed,
    // for example when the masks are listed at start-up; Button29Click then returns at its
    // PanelOpen test.
    auto preview = [this, f] { RunGuarded(f, [this] { Button29Click(); }); };
    connect(MaskForm, &QComboBox::currentIndexChanged, this, [this, f] { RunGuarded(f, [this] { MaskFormChange(); }); });
    connect(MaskBack, &QComboBox::currentIndexChanged, this, preview);
    connect(MaskColor, &TDecorColorBox::Changed, this, preview);
    connect(SMaska, &QListWidget::currentRowChanged, this, preview);
    connect(SMaska, &QListWidget::itemDoubleClicked, this, preview);
}

TOperationValues TDecorPanels::MaskControls() const
{
    // Nothing selected is -1 for the lists and combo boxes, and it becomes 0 here. The result goes
    // to ApplyMaskStep as it is, with the mask counted within its category: category 2, row 3 is
    // the fourth file of the third category.
    return MaskValues(std::max(0, MaskForm->currentIndex()), std::max(0, MaskBack->currentIndex()),
                      std::max(0, SMaska->currentRow()), ToPlatform(MaskColor->Color()));
}

void TDecorPanels::MaskFormChange()
{
    // The folder comes from the category's index, never from the item's
    // text, which a language file may translate.
    MaskFilesShown = MaskFiles(MaskForm->currentIndex());
    FillThumbnails(SMaska, MaskFilesShown, QStringLiteral("Маска"));
    // A category without files switches off preview and OK and selects no row. The picture shown
    // before stays on screen.
    const bool any = !MaskFilesShown.isEmpty();
    Button29->setEnabled(any);
    Button30->setEnabled(any);
    if (any)
        SMaska->setCurrentRow(0);
}

bool TDecorPanels::N72Click()
{
    // Opening draws nothing. The list keeps the row it had, and the first preview comes with a
    // change, a double click or the button.
    return OpenPanel(MaskPanel, CAPTION_SM_MASK, QStringLiteral("Наложение маски"), true);
}

bool TDecorPanels::Button29Click()
{
    if (!PanelOpen(MaskPanel, CAPTION_SM_MASK) || SMaska->currentRow() < 0)
        return false;
    TBitmap32 work = PreviewSource();
    QString error;
    if (!ApplyMaskStep(work, MaskControls(), &error)) {
        ShowPreview(TBitmap32(m_form->BaseBitmap), false);
        Report(error);
        return false;
    }
    // The view is fitted again only if a reduced copy is in use, since that copy differs in size
    // from the photo. Otherwise the user's zoom is kept while masks are tried out.
    ShowPreview(std::move(work), !m_reduced.Empty());
    return true;
}

void TDecorPanels::Button30Click()
{
    if (!PanelOpen(MaskPanel, CAPTION_SM_MASK))
        return;
    TMainForm* f = m_form;
    if (SMaska->currentRow() < 0) {
        Report(MSG_PLEASE_SELECT_MASK);
        return;
    }
    TBitmap32 work = f->BaseBitmap;
    QString error;
    // Taken before the work goes to its own thread, because widgets may be read only on the
    // window's thread.
    const TOperationValues values = MaskControls();
    bool applied = false;
    {
        // The mask is scaled to the full-size photo and blended: long on a
        // large one, so on a thread of its own, the windows drawn meanwhile.
        std::optional<TWaitNotice> wait;
        RunFullSizeWork(work, true, wait, [&] { applied = ApplyMaskStep(work, values, &error); });
    }
    if (!applied) {
        ShowPreview(TBitmap32(f->BaseBitmap), false);
        Report(error);
        return;
    }
    auto close = qScopeGuard([this] { ClosePanel(MaskPanel); });
    // The view may still show the smaller preview, so the full-size result is fitted if a reduced
    // copy was made. This has to be asked before the guard runs ClosePanel, which empties
    // m_reduced.
    ShowPreview(std::move(work), !m_reduced.Empty());
    CommittedMask = values;
    f->SaveTemp(CAPTION_SM_MASK, Id::Mask);
}

void TDecorPanels::Button31Click() { CancelPanel(MaskPanel, CAPTION_SM_MASK); }

// ---- Borders ----------------------------------------------------------------------------

void TDecorPanels::BuildBorders()
{
    Borders = NewPanel(m_form, "Borders", 308);
    auto* v = new QVBoxLayout(Borders);
    v->addWidget(Header(QStringLiteral("Добавление границ"), Borders));
    auto* top = new QHBoxLayout;
    auto* widths = new QGroupBox(QStringLiteral("Параметры границ"), Borders);
    auto* grid = new QGridLayout(widths);
    Bord_up = UpDown("Bord_up", QStringLiteral("Граница сверху"), 20, widths);
    Bord_down = UpDown("Bord_down", QStringLiteral("Граница снизу"), 20, widths);
    Bord_left = UpDown("Bord_left", QStringLiteral("Граница слева"), 20, widths);
    Bord_right = UpDown("Bord_right", QStringLiteral("Граница справа"), 20, widths);
    const std::pair<const char*, QSpinBox*> rows[] = {
        {"Сверху", Bord_up}, {"Снизу", Bord_down}, {"Слева", Bord_left}, {"Справа", Bord_right}};
    // The four widths take rows 0 to 3, and the increment after the last one leaves r at 4, the
    // row of the colour label and box.
    int r = 0;
    for (const auto& [label, box] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), widths), r, 0);
        grid->addWidget(box, r++, 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("Цвет"), widths), r, 0);
    auto* colorRow = new QHBoxLayout;
    // 10467325 is 0x9FB7FD, that is red 0xFD, green 0xB7 and blue 0x9F, the same colour as the
    // margin in the icon from BordersIcon.
    BordColor = new TDecorColorBox(ToQColor(10467325), widths);
    BordColor->setObjectName(QStringLiteral("BordColor"));
    BordColor->setAccessibleName(QStringLiteral("Цвет границ"));
    Col = new QToolButton(widths);
    Col->setObjectName(QStringLiteral("Col"));
    // The pressed state stands for an open colour picker. ColClick sets it, and the picker's
    // target in AttachDecor releases it when a colour arrives.
    Col->setCheckable(true);
    Col->setText(QStringLiteral("+"));
    Col->setToolTip(QStringLiteral("Выбор цвета"));
    colorRow->addWidget(BordColor);
    colorRow->addWidget(Col);
    grid->addLayout(colorRow, r, 1);
    top->addWidget(widths, 1);
    Image1 = new QToolButton(Borders);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Образец границ"));
    Image1->setAutoRaise(true);
    Image1->setIcon(BordersIcon());
    Image1->setIconSize(QSize(40, 32));
    top->addWidget(Image1);
    v->addLayout(top);
    auto* contour = new QGroupBox(QStringLiteral("Внутренний контур"), Borders);
    auto* ch = new QHBoxLayout(contour);
    ch->addWidget(new QLabel(QStringLiteral("Размер"), contour));
    Cont = UpDown("Cont", QStringLiteral("Размер внутреннего контура"), 0, contour);
    ch->addWidget(Cont);
    ch->addWidget(new QLabel(QStringLiteral("Цвет"), contour));
    BContColor = new TDecorColorBox(Qt::white, contour);
    BContColor->setObjectName(QStringLiteral("BContColor"));
    BContColor->setAccessibleName(QStringLiteral("Цвет внутреннего контура"));
    ch->addWidget(BContColor);
    v->addWidget(contour);
    auto* buttons = new QHBoxLayout;
    Button16 = Button("Button16", QStringLiteral("Сброс"), Borders);
    Button14 = Button("Button14", QStringLiteral("ОК"), Borders);
    Button15 = Button("Button15", QStringLiteral("Отменить"), Borders);
    // Apart from the tool bar's undo, which reads the same.
    Button15->setAccessibleName(QStringLiteral("Отменить границы"));
    for (QPushButton* b : {Button16, Button14, Button15})
        buttons->addWidget(b);
    v->addLayout(buttons);

    // Gathers quick changes into one drawing: each change starts the 300 ms again, so changes at
    // 0, 100 and 200 ms give one preview at about 500 ms.
    TimerBorders.setSingleShot(true);
    TimerBorders.setInterval(300);
    TMainForm* f = m_form;
    connect(&TimerBorders, &QTimer::timeout, this, [this, f] { RunGuarded(f, [this] { TimerBordersTimer(); }); });
    for (QSpinBox* box : {Bord_up, Bord_down, Bord_left, Bord_right, Cont})
        connect(box, &QSpinBox::valueChanged, this, [this] { RestartTimerBorders(); });
    connect(BordColor, &TDecorColorBox::Changed, this, [this] { RestartTimerBorders(); });
    connect(BContColor, &TDecorColorBox::Changed, this, [this] { RestartTimerBorders(); });
    Guarded(f, this, Image1, [this] { Image1Click(); });
    Guarded(f, this, Col, [this] { ColClick(); });
    Guarded(f, this, Button16, [this] { Button16Click(); });
    Guarded(f, this, Button14, [this] { Button14Click(); });
    Guarded(f, this, Button15, [this] { Button15Click(); });
    qv::CancelWithEsc(Borders, Button15);
}

TOperationValues TDecorPanels::BordersControls() const
{
    return BordersValues(Bord_up->value(), Bord_down->value(), Bord_left->value(), Bord_right->value(), Cont->value(),
                         ToPlatform(BordColor->Color()), ToPlatform(BContColor->Color()));
}

bool TDecorPanels::N113Click()
{
    if (!OpenPanel(Borders, CAPTION_SM_BORDERS, QStringLiteral("Добавить границы"), true))
        return false;
    TimerBorders.start();  // the first preview after 300 ms
    return true;
}

void TDecorPanels::RestartTimerBorders()
{
    // A colour or width that changes while the panel is closed must not start the timer.
    if (!PanelOpen(Borders, CAPTION_SM_BORDERS))
        return;
    TimerBorders.stop();
    TimerBorders.start();
}

void TDecorPanels::TimerBordersTimer()
{
    // Button16Click also calls this directly, while a tick may still be waiting. Stopping the
    // timer keeps that tick from drawing the same values a second time.
    TimerBorders.stop();
    if (BorderProcessing || !PanelOpen(Borders, CAPTION_SM_BORDERS))
        return;
    // Blocks a second preview while one is being drawn. The guard clears the flag on every exit,
    // so a failed or throwing step doesn't leave previews switched off.
    BorderProcessing = true;
    auto done = qScopeGuard([this] { BorderProcessing = false; });
    TBitmap32 work = PreviewSource();
    QString error;
    if (!ApplyBordersStep(work, BordersControls(), &error)) {
        // the last preview stays; the reason is told once OK is pressed
        LastError = error;
        return;
    }
    ShowPreview(std::move(work), true);
}

void TDecorPanels::Image1Click()
{
    if (BorderProcessing || !PanelOpen(Borders, CAPTION_SM_BORDERS))
        return;
    TimerBorders.stop();
    // Each outer border grows by 5, so 20 becomes 25, and the boxes stop at their maximum of 1000.
    // The inner contour is left alone. With the signals blocked the four changes count as one, and
    // three quick clicks add 15 with a single preview.
    for (QSpinBox* box : {Bord_up, Bord_left, Bord_down, Bord_right}) {
        const QSignalBlocker block(box);
        box->setValue(box->value() + 5);
    }
    TimerBorders.start();
}

void TDecorPanels::ColClick()
{
    // The click has already toggled the checkable button by the time this runs, so each path sets
    // the state outright. A second click with the picker available leaves the button pressed and
    // opens the picker again.
    if (!PanelOpen(Borders, CAPTION_SM_BORDERS)) {
        Col->setChecked(false);
        return;
    }
    if (TSTC* picker = STC()) {
        Col->setChecked(true);
        picker->Open(m_form);
    } else {
        Col->setChecked(false);
    }
}

void TDecorPanels::Button16Click()
{
    if (!PanelOpen(Borders, CAPTION_SM_BORDERS))
        return;
    // Resets only the widths, to 20 for the four borders and 0 for the contour; both colours stay
    // as chosen.
    for (QSpinBox* box : {Bord_up, Bord_down, Bord_left, Bord_right, Cont}) {
        const QSignalBlocker block(box);
        box->setValue(box == Cont ? 0 : 20);
    }
    // With the flag set, TimerBordersTimer would return without drawing. It is called directly so
    // that the reset shows at once and not after the 300 ms.
    BorderProcessing = false;
    TimerBordersTimer();
}

void TDecorPanels::Button14Click()
{
    if (!PanelOpen(Borders, CAPTION_SM_BORDERS))
        return;
    TMainForm* f = m_form;
    // A waiting tick could otherwise start a preview of its own while OK is at work on the
    // picture.
    TimerBorders.stop();
    BorderProcessing = false;
    if (f->BmpManager)
        f->BmpManager->OptimizeSizeInMemory(false);
    // OK draws the whole picture once with the panel's values and commits
    // only what it drew; a result past the limits commits nothing.
    TBitmap32 work = f->BaseBitmap;
    QString error;
    const TOperationValues values = BordersControls();
    // Drawn around the full-size photo: on a large one off the window's
    // thread, the notice up if it lasts.
    bool applied = false;
    {
        std::optional<TWaitNotice> wait;
        RunFullSizeWork(work, false, wait, [&] { applied = ApplyBordersStep(work, values, &error); });
    }
    // Unlike the timer's preview, which keeps its last picture and only stores the reason, OK goes
    // back to the plain photo and shows the message. The panel stays open so that smaller widths
    // can be tried.
    if (!applied) {
        ShowPreview(TBitmap32(f->BaseBitmap), true);
        Report(error);
        return;
    }
    auto close = qScopeGuard([this] { ClosePanel(Borders); });
    ShowPreview(std::move(work), true);
    CommittedBorders = values;
    f->SaveTemp(CAPTION_SM_BORDERS, Id::Borders);
}

void TDecorPanels::Button15Click()
{
    // Stopped first, so no preview is due once the photo is back in the view.
    TimerBorders.stop();
    CancelPanel(Borders, CAPTION_SM_BORDERS);
}

// ---- Drop shadow -------------------------------------------------------------------------

bool TDecorPanels::N166Click(QString* error)
{
    TPictureCommand command;
    command.caption = CAPTION_SM_SHADOW;
    command.event = QStringLiteral("Добавить тень");
    command.origin = UsageOrigin(m_form);
    command.wait = true;
    command.operation = Id::Shadow;
    // The shadow has no panel and no settings, so it goes straight through RunPictureCommand. The
    // drawing function returns nothing, and a failure leaves it as an exception carrying the
    // reason in UTF-8.
    const bool done = RunPictureCommand(m_form, command, [](TBitmap32& picture) {
        QString why;
        if (!AddDropShadow(picture, &why))
            throw std::runtime_error(why.toStdString());
    }, error);
    // The view is fitted only after a success; after a failure it stays as it was.
    if (done)
        m_form->ScaleFitImg();
    return done;
}

// ---- 3D contour --------------------------------------------------------------------------

void TDecorPanels::BuildButPanel()
{
    ButPanel = NewPanel(m_form, "ButPanel", 227);
    auto* v = new QVBoxLayout(ButPanel);
    v->addWidget(Header(QStringLiteral("Трёхмерный контур"), ButPanel));
    v->addWidget(new QLabel(QStringLiteral("Ширина"), ButPanel));
    PDM = Slider("PDM", 1, 9, 3, ButPanel);
    v->addWidget(PDM);
    v->addWidget(new QLabel(QStringLiteral("Глубина"), ButPanel));
    Glub = Slider("Glub", 1, 100, 30, ButPanel);
    v->addWidget(Glub);
    RCNT = new QCheckBox(QStringLiteral("Внутренний контур"), ButPanel);
    RCNT->setObjectName(QStringLiteral("RCNT"));
    RCNT->setChecked(true);
    v->addWidget(RCNT);
    auto* buttons = new QHBoxLayout;
    Button24 = Button("Button24", QStringLiteral("ОК"), ButPanel);
    Button25 = Button("Button25", QStringLiteral("Отмена"), ButPanel);
    buttons->addWidget(Button24);
    buttons->addWidget(Button25);
    v->addLayout(buttons);
    TMainForm* f = m_form;
    auto change = [this, f] { RunGuarded(f, [this] { PDMChange(); }); };
    // Connected after the sliders got their starting positions, so building the panel triggers no
    // drawing. There is neither a preview button nor a delay here: each change draws at once.
    connect(PDM, &TSlimTrackBar::OnChange, this, change);
    connect(Glub, &TSlimTrackBar::OnChange, this, change);
    // clicked comes only from the user, unlike toggled, which would also fire for setChecked from
    // code.
    connect(RCNT, &QCheckBox::clicked, this, change);
    Guarded(f, this, Button24, [this] { Button24Click(); });
    Guarded(f, this, Button25, [this] { Button25Click(); });
    qv::CancelWithEsc(ButPanel, Button25);
}

TOperationValues TDecorPanels::ContourControls() const
{
    return ContourValues(RCNT->isChecked(), PDM->Position(), Glub->Position());
}

bool TDecorPanels::N139Click()
{
    if (!OpenPanel(ButPanel, CAPTION_SM_BUTTONIZE, QStringLiteral("Трёхмерный контур"), true))
        return false;
    // The controls already hold usable values, so the contour they describe is shown as soon as
    // the panel opens.
    PDMChange();
    return true;
}

void TDecorPanels::PDMChange()
{
    if (!PanelOpen(ButPanel, CAPTION_SM_BUTTONIZE))
        return;
    TBitmap32 work = PreviewSource();
    // The depth is measured against the width of the picture being drawn. For a 6000 wide photo
    // previewed at 1620, the preview passes 1620 and OK passes 6000, so the relief keeps its
    // proportion to the picture.
    const int base = work.Width();
    QString error;
    // The result isn't tested because ApplyContourStep returns true on each of its paths.
    ApplyContourStep(work, ContourControls(), base, &error);
    ShowPreview(std::move(work), !m_reduced.Empty());
}

void TDecorPanels::Button24Click()
{
    if (!PanelOpen(ButPanel, CAPTION_SM_BUTTONIZE))
        return;
    TMainForm* f = m_form;
    // Set before the work, unlike in the other OK handlers: the step has no refusal that would
    // need the panel kept open. From here on the panel closes on every way out.
    auto close = qScopeGuard([this] { ClosePanel(ButPanel); });
    TBitmap32 work = f->BaseBitmap;
    const TOperationValues values = ContourControls();
    QString error;
    {
        // The contour is drawn over the full-size photo: long on a large
        // one, so on a thread of its own, the windows drawn meanwhile.
        const int width = f->BaseBitmap.Width();
        std::optional<TWaitNotice> wait;
        RunFullSizeWork(work, true, wait, [&] { ApplyContourStep(work, values, width, &error); });
    }
    ShowPreview(std::move(work), !m_reduced.Empty());
    CommittedContour = values;
    f->SaveTemp(CAPTION_SM_BUTTONIZE, Id::Buttonize);
}

void TDecorPanels::Button25Click() { CancelPanel(ButPanel, CAPTION_SM_BUTTONIZE); }

// ---- Macro players ------------------------------------------------------------------------

// A replayed step applies its function to the picture with no panel shown
// and commits under its caption; a failure (an index past the list, an
// unreadable file, a result past the limits) fails the step.
struct TDecorPlayers {
    static bool Play(TMainForm* f, Id id, const QString& caption,
                     const std::function<bool(TBitmap32&, QString*)>& apply, QString* error)
    {
        // A held picture alone doesn't refuse the step: BlockAnotherFunction must also say that
        // the current holder stands in the way. The message names that holder.
        if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText)) {
            if (error)
                *error = QStringLiteral("Изображение занято: %1").arg(f->BlockText);
            return false;
        }
        // With no picture there is nothing to decorate, and the step passes, so a macro isn't
        // stopped by it.
        if (!f->HasPicture())
            return true;
        f->SetBlockProcess(true);
        f->BlockText = caption;
        // Frees the form on every way out, also when `apply` fails or throws.
        auto release = qScopeGuard([f] { f->SetBlockProcess(false); });
        // A replay starts from the picture in the view and works on a copy. If `apply` fails, the
        // copy is dropped, the view keeps its picture and nothing is saved.
        TBitmap32 work = f->ImgView->Bitmap();
        if (!apply(work, error))
            return false;
        f->ImgView->Bitmap() = std::move(work);
        f->ImgView->Changed();
        f->SaveTemp(caption, id);
        return true;
    }

    static void Register(TMainForm* f, TDecorPanels* p)
    {
        // `v` is captured by reference, which holds because Play calls `apply` before it returns.
        // Storing the function or moving it to a later call would need a copy of the values.
        f->RegisterMacroPlayer(int(Id::Frame), [f](const QStringList& pieces, QString* error) {
            const TOperationValues v = ReadOperationValues(Id::Frame, pieces);
            return Play(f, Id::Frame, CAPTION_SM_FRAME, [&v](TBitmap32& b, QString* e) { return ApplyFrameStep(b, v, e); },
                        error);
        });
        f->RegisterMacroPlayer(int(Id::Mask), [f](const QStringList& pieces, QString* error) {
            const TOperationValues v = ReadOperationValues(Id::Mask, pieces);
            return Play(f, Id::Mask, CAPTION_SM_MASK, [&v](TBitmap32& b, QString* e) { return ApplyMaskStep(b, v, e); },
                        error);
        });
        f->RegisterMacroPlayer(int(Id::Borders), [f](const QStringList& pieces, QString* error) {
            const TOperationValues v = ReadOperationValues(Id::Borders, pieces);
            return Play(f, Id::Borders, CAPTION_SM_BORDERS,
                        [&v](TBitmap32& b, QString* e) { return ApplyBordersStep(b, v, e); }, error);
        });
        f->RegisterMacroPlayer(int(Id::Buttonize), [f](const QStringList& pieces, QString* error) {
            const TOperationValues v = ReadOperationValues(Id::Buttonize, pieces);
            // Passes the picture's own width, as OK does, so the depth is scaled in the same way.
            return Play(f, Id::Buttonize, CAPTION_SM_BUTTONIZE,
                        [&v](TBitmap32& b, QString* e) { return ApplyContourStep(b, v, b.Width(), e); }, error);
        });
        // The shadow reuses the menu command, which does its own commit, so it doesn't go through
        // Play. It takes no parameters, hence no writer for it below.
        f->RegisterMacroPlayer(int(Id::Shadow), [p](const QStringList&, QString* error) {
            QString why;
            const bool done = p->N166Click(&why);
            if (!done && !why.isEmpty() && error)
                *error = why;
            // Not done but without a reason counts as passed; only a failure that gave a reason
            // fails the step.
            return done || why.isEmpty();
        });

        // The writers read the Committed fields when called, not when registered, so they give the
        // values of the latest OK. Play doesn't touch those fields, so a replay leaves them as
        // they were.
        f->RegisterMacroParamWriter(int(Id::Frame), [p] { return WriteOperationValues(Id::Frame, p->CommittedFrame); });
        f->RegisterMacroParamWriter(int(Id::Mask), [p] { return WriteOperationValues(Id::Mask, p->CommittedMask); });
        f->RegisterMacroParamWriter(int(Id::Borders),
                                    [p] { return WriteOperationValues(Id::Borders, p->CommittedBorders); });
        f->RegisterMacroParamWriter(int(Id::Buttonize),
                                    [p] { return WriteOperationValues(Id::Buttonize, p->CommittedContour); });
    }
};

// ---- Attach -------------------------------------------------------------------------------

void AttachDecor(TMainForm* f)
{
    // The form is the parent and destroys the object, so there is no delete here. The commands and
    // handlers registered with the form below hold the bare pointer.
    auto* p = new TDecorPanels(f);
    auto bind = [f](const char* item, TCommandOrigin origin, std::function<void()> command) {
        // Each command runs inside RunWithOrigin, so the same method can be bound to a menu item
        // and a tool button, as N35Click is, and still be told apart by where it was called from.
        f->BindCommand(QString::fromLatin1(item), [f, origin, command] {
            RunGuarded(f, [f, origin, command] { f->RunWithOrigin(origin, command); });
        });
    };
    bind("N35", TCommandOrigin::MainMenu, [p] { p->N35Click(); });
    bind("ToolButton8", TCommandOrigin::MainToolBar, [p] { p->N35Click(); });
    bind("N72", TCommandOrigin::MainMenu, [p] { p->N72Click(); });
    bind("N113", TCommandOrigin::MainMenu, [p] { p->N113Click(); });
    bind("N166", TCommandOrigin::MainMenu, [p] { p->N166Click(); });
    bind("N139", TCommandOrigin::MainMenu, [p] { p->N139Click(); });

    // The first function is the panel's OK, the second its cancel. The key is the caption's name
    // as text, not the caption itself, so the quotes are intended.
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_FRAME"), [p] { p->Button27Click(); }, [p] { p->Button28Click(); });
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_MASK"), [p] { p->Button30Click(); }, [p] { p->Button31Click(); });
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_BORDERS"), [p] { p->Button14Click(); },
                              [p] { p->Button15Click(); });
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_BUTTONIZE"), [p] { p->Button24Click(); },
                              [p] { p->Button25Click(); });
    f->RegisterSidePanel(p->FramePanel);
    f->RegisterSidePanel(p->MaskPanel);
    // Only the borders panel has a timer, so only it passes a callback to stop a preview that is
    // still waiting.
    f->RegisterSidePanel(p->Borders, [p] { p->TimerBorders.stop(); });
    f->RegisterSidePanel(p->ButPanel);

    // The target is handed to TSTC and not to this form, so it may be asked after the window is
    // gone. The guarded pointer turns null by then, and both functions test it first.
    QPointer<TDecorPanels> guard(p);
    TSTC::AddTarget({[guard] { return guard && guard->Borders->isVisible(); },
                     [guard](const QColor& c) {
                         if (!guard)
                             return;
                         guard->Col->setChecked(false);
                         // A new colour emits Changed, which starts the borders timer, so the
                         // picked colour shows up after the usual 300 ms.
                         guard->BordColor->SetColor(c);
                     }});

    // Start-up: the frame tiles and the first mask category are listed once.
    f->AddHook(TMainFormStage::Startup, [p] {
        p->FillFrames();
        // Also selects the first mask, which fires the preview handler; the panel is closed at
        // this stage, so that handler returns without drawing.
        p->MaskFormChange();
    });
    TDecorPlayers::Register(f, p);
}
