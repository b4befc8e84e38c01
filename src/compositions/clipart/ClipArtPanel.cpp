// The clip-art command of the main window: the side panel with the groups
// and thumbnails, placing clips as picture layers (double click, the add
// button, a drag from the grid), OK and Cancel, and the player and writer
// of the macro operation.
#include "compositions/clipart/ClipArtPanel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QVBoxLayout>

#include "automation/MacroOperationTable.h"
#include "automation/MacroRecorder.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/TFormSelectImage.h"
#include "compositions/cancel/PanelCancel.h"
#include "corrections/filters/PictureCommand.h"
#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/dialogs/TDragDropForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

using Id = TMacroOperationId;

constexpr int kThumbSide = 88;
constexpr int kPanelHeight = 455;

// The grid's pointer events go to the panel's drag handlers first; the
// list keeps its own handling (selection, double click) except for moves
// while a drag is armed, which would select whatever thumbnail the pointer
// crosses.
class TGridMouseFilter : public QObject {
public:
    TGridMouseFilter(TMainForm* form, TClipArtPanel* panel) : QObject(panel), m_form(form), m_panel(panel) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        bool eat = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                RunGuarded(m_form, [&] { m_panel->ClipartListMouseDown(e->position().toPoint()); });
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            RunGuarded(m_form, [&] {
                eat = m_panel->ClipartListMouseMove(e->position().toPoint(), e->buttons(),
                                                    e->globalPosition().toPoint());
            });
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                RunGuarded(m_form, [&] { m_panel->ClipartListMouseUp(e->globalPosition().toPoint()); });
            break;
        }
        default:
            break;
        }
        return eat || QObject::eventFilter(watched, event);
    }

private:
    TMainForm* m_form;
    TClipArtPanel* m_panel;
};

QString CategoryValueName(const TMainForm* form)
{
    return form->objectName() + QStringLiteral("_ClipArtCategory");
}

}  // namespace

std::vector<TRecClipArt> ClipArtRecords(TLayerCollection& layers)
{
    std::vector<TRecClipArt> out;
    for (int i = 0; i < layers.Count(); ++i) {
        const auto* image = dynamic_cast<const TImageLayer*>(layers.Items(i));
        if (!image)
            continue;
        const TLayerRect r = image->Location();
        out.push_back({image->FileName(), r.Left, r.Right, r.Top, r.Bottom});
    }
    return out;
}

TClipArtPanel::TClipArtPanel(TMainForm* form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("ClipArtFunction"));
    BuildPanel();
}

TClipArtPanel* TClipArtPanel::Of(TMainForm* form)
{
    return form ? form->findChild<TClipArtPanel*>(QStringLiteral("ClipArtFunction"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void TClipArtPanel::BuildPanel()
{
    TMainForm* f = m_form;
    QWidget* host = f->ScrollBoxContent ? f->ScrollBoxContent : static_cast<QWidget*>(f);
    PanelClipArt = new QFrame(host);
    // The shared Cancel of the layer panels hides the panel by this name.
    PanelClipArt->setObjectName(QStringLiteral("ClipArtPanel"));
    PanelClipArt->setFrameShape(QFrame::StyledPanel);
    PanelClipArt->setFixedHeight(kPanelHeight);
    if (auto* column = qobject_cast<QVBoxLayout*>(host->layout()))
        column->addWidget(PanelClipArt);
    PanelClipArt->hide();

    auto* v = new QVBoxLayout(PanelClipArt);
    auto* header = new QLabel(QStringLiteral("Украшение фото"), PanelClipArt);
    header->setStyleSheet(QStringLiteral("font-weight: bold"));
    v->addWidget(header);
    ClipartGroupsBox = new QComboBox(PanelClipArt);
    ClipartGroupsBox->setObjectName(QStringLiteral("ClipartGroupsBox"));
    TFormSelectImage::SetupGroupsBox(ClipartGroupsBox, f);
    v->addWidget(ClipartGroupsBox);
    ClipartList = new TThumbnailGrid(kThumbSide, PanelClipArt);
    ClipartList->setObjectName(QStringLiteral("ClipartList"));
    // The header above names the panel; the list holds the pictures, whose
    // files are named in Latin letters ("fish").
    ClipartList->setAccessibleName(QStringLiteral("Украшения"));
    ClipartList->Model()->SetSpokenKind(QStringLiteral("Украшение"));
    ClipartList->SetShowCaptions(false);
    // The grid's own white with dark words on it, and room around the pictures.
    ClipartList->setStyleSheet(QStringLiteral(
        "QListView { background: white; color: black; padding: 7px 10px; } QListView QLabel { color: black; }"));
    v->addWidget(ClipartList, 1);
    AddClipArtButton = new QPushButton(QStringLiteral("Добавить к изображению"), PanelClipArt);
    AddClipArtButton->setObjectName(QStringLiteral("AddClipArtButton"));
    v->addWidget(AddClipArtButton);
    auto* buttons = new QHBoxLayout;
    ButtonClipArtOK = new QPushButton(QStringLiteral("ОК"), PanelClipArt);
    ButtonClipArtOK->setObjectName(QStringLiteral("ButtonClipArtOK"));
    ButtonClipArtCancel = new QPushButton(QStringLiteral("Отмена"), PanelClipArt);
    ButtonClipArtCancel->setObjectName(QStringLiteral("ButtonClipArtCancel"));
    buttons->addWidget(ButtonClipArtOK);
    buttons->addWidget(ButtonClipArtCancel);
    v->addLayout(buttons);

    auto guarded = [f](std::function<void()> h) { return [f, h] { RunGuarded(f, h); }; };
    connect(ClipartGroupsBox, &QComboBox::currentIndexChanged, this, guarded([this] { ClipartGroupsBoxChange(); }));
    connect(ClipartList, &TThumbnailGrid::FileActivated, this, guarded([this] { ClipartListDblClick(); }));
    ClipartList->viewport()->installEventFilter(new TGridMouseFilter(f, this));
    connect(AddClipArtButton, &QPushButton::clicked, this, guarded([this] { AddClipArtButtonClick(); }));
    connect(ButtonClipArtOK, &QPushButton::clicked, this, guarded([this] { ButtonClipArtOKClick(); }));
    connect(ButtonClipArtCancel, &QPushButton::clicked, this, guarded([this] { ButtonClipArtCancelClick(); }));
}

bool TClipArtPanel::Holding() const
{
    return m_form->BlockProcess() && m_form->BlockText == CAPTION_CLIP_ART;
}

void TClipArtPanel::Report(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_form->statusBar()->showMessage(line, 10000);
}

// ---- Opening and the groups ---------------------------------------------------------------------

bool TClipArtPanel::ClipArtMIClick()
{
    TMainForm* f = m_form;
    if (!f->HasPicture())
        return false;
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return false;
    SendUsage(QStringLiteral("Украшение фото"), UsageOrigin(f));
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    f->CloseOtherPanels();
    PanelClipArt->show();
    // A replay places its clips by name: the thumbnails are not needed.
    if (!m_replaying)
        LoadClipArtCategory();
    f->ScrollBox1Rangering(PanelClipArt);
    f->BaseBitmap = f->ImgView->Bitmap();
    f->SetBlockProcess(true);
    f->BlockText = CAPTION_CLIP_ART;
    if (TMainFormLayers* layers = TMainFormLayers::Of(f)) {
        layers->N53->setVisible(true);
        layers->N53->setShortcut(QKeySequence(Qt::Key_Delete));
    }
    return true;
}

void TClipArtPanel::LoadClipArtCategory()
{
    TRegistry registry;
    LoadClipArtCategory(registry);
}

void TClipArtPanel::LoadClipArtCategory(TRegistry& registry)
{
    int group = 0;
    const QString name = CategoryValueName(m_form);
    if (OpenProgramRegistryKey(&registry) && registry.ValueExists(name)) {
        try {
            group = std::clamp(registry.ReadInteger(name), 0, ClipartGroupsBox->count() - 1);
        } catch (const std::exception&) {
            group = 0;  // not a number: the first group
        }
    }
    {
        const QSignalBlocker block(ClipartGroupsBox);
        ClipartGroupsBox->setCurrentIndex(group);
    }
    ClipartGroupsBoxChange();
}

void TClipArtPanel::SaveClipArtCategory()
{
    const int group = ClipartGroupsBox->currentIndex();
    if (group < 0)
        return;
    TRegistry registry;
    try {
        if (OpenProgramRegistryKey(&registry))
            registry.WriteInteger(CategoryValueName(m_form), group);
    } catch (const std::exception&) {
        // The settings store records its failed write and the close says so;
        // the group is not worth stopping OK or Cancel for.
    }
}

void TClipArtPanel::ClipartGroupsBoxChange()
{
    const QStringList files = TFormSelectImage::GroupPictures(ClipartGroupsBox->currentIndex());
    std::vector<TThumbnailItem> items;
    items.reserve(size_t(files.size()));
    for (const QString& file : files)
        items.push_back({file, QFileInfo(file).completeBaseName()});
    ClipartList->SetFiles(items);
    if (!items.empty())
        ClipartList->SelectRow(0);
}

// ---- Placing clips ------------------------------------------------------------------------------

namespace {

// A clip layer as the command first makes it: the file loaded into a third
// of each side at the top-left corner. Null when the file cannot be read.
TImageLayer* NewClipLayer(TMainForm* f, const QString& fileName, QString* error)
{
    const TBitmap32& picture = f->ImgView->Bitmap();
    auto* layer = new TImageLayer(&f->ImgView->Layers());
    layer->AutoCrop = false;
    layer->IsClipart = true;
    layer->SetLocation({0, 0, double(picture.Width() / 3), double(picture.Height() / 3)});
    layer->SetFileName(fileName);
    layer->RepaintBitmap(true);
    if (!layer->LoadError().isEmpty()) {
        *error = BackgroundFileError(fileName);
        f->ImgView->Layers().Delete(layer);
        return nullptr;
    }
    return layer;
}

// The last step of every placement: the place, the pointer handling, the
// selection with its proportional frame, and the layer menu on the view.
void FinishClipLayer(TMainForm* f, TImageLayer* layer, const TLayerRect& place)
{
    layer->SetLocation(place);
    layer->Cropped = true;
    layer->Scaled = true;
    layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    if (TMainFormLayers* layers = TMainFormLayers::Of(f)) {
        layer->OnMouseDown = layers->LayerMouseDown;
        layers->SetSelection(layer);
        if (f->ImgView->Layers().Count() > 1)
            layers->SetPopupAssigned(true);
    }
    f->ImgView->viewport()->update();
}

}  // namespace

TImageLayer* TClipArtPanel::AddClipartFromClick(const QString& fileName, int massClipArtItemNom)
{
    TMainForm* f = m_form;
    if (!Holding() || !QFileInfo(fileName).isFile())
        return nullptr;
    QString error;
    TImageLayer* layer = NewClipLayer(f, fileName, &error);
    if (!layer) {
        Report(error);
        return nullptr;
    }
    const TBitmap32& picture = f->ImgView->Bitmap();
    TLayerRect box = ClipArtCentredBox(picture.Width(), picture.Height());
    if (massClipArtItemNom >= 0 && massClipArtItemNom < int(MassClipArt.size())) {
        const TLayerRect recorded = MassClipArt[size_t(massClipArtItemNom)].Rect();
        // A replayed place with no area (a damaged step) takes the centred third.
        if (recorded.Width() >= 1 && recorded.Height() >= 1)
            box = recorded;
    }
    FinishClipLayer(f, layer, FitClipInBox(box, layer->Bitmap().Width(), layer->Bitmap().Height()));
    return layer;
}

void TClipArtPanel::ClipartListDblClick() { AddClipartFromClick(ClipartList->SelectedFile(), -1); }

void TClipArtPanel::AddClipArtButtonClick() { AddClipartFromClick(ClipartList->SelectedFile(), -1); }

TImageLayer* TClipArtPanel::DropClipArt(const QString& fileName, const QPoint& globalPos, double grabX, double grabY)
{
    TMainForm* f = m_form;
    if (!Holding())
        return nullptr;
    QWidget* viewport = f->ImgView->viewport();
    const QPoint at = viewport->mapFromGlobal(globalPos);
    if (!viewport->isVisible() || !viewport->rect().contains(at) || !QFileInfo(fileName).isFile())
        return nullptr;
    QString error;
    TImageLayer* layer = NewClipLayer(f, fileName, &error);
    if (!layer) {
        Report(error);
        return nullptr;
    }
    const TBitmap32& picture = f->ImgView->Bitmap();
    const TLayerRect place =
        ClipArtDropBox(f->ImgView->ViewportToBitmap(QPointF(at)), picture.Width(), picture.Height(),
                       layer->Bitmap().Width(), layer->Bitmap().Height(), grabX, grabY);
    FinishClipLayer(f, layer, place);
    return layer;
}

// ---- Dragging from the grid ---------------------------------------------------------------------

void TClipArtPanel::ClipartListMouseDown(const QPoint& pos)
{
    TDragDropForm* ghost = DragDropForm();
    m_dragFile.clear();
    const QModelIndex index = ClipartList->indexAt(pos);
    if (!index.isValid()) {
        ClipartList->clearSelection();
        if (ghost)
            ghost->DragDrop = false;
        return;
    }
    ClipartList->scrollTo(index);
    ClipartList->SelectRow(index.row());
    m_dragFile = ClipartList->Model()->Item(index.row()).FileName;
    const QRect cell = ClipartList->visualRect(index);
    const QPoint inThumb(std::clamp(pos.x() - cell.left(), 0, std::max(0, cell.width() - 1)),
                         std::clamp(pos.y() - cell.top(), 0, std::max(0, cell.height() - 1)));
    if (ghost)
        ghost->Press(pos, inThumb);
}

bool TClipArtPanel::ClipartListMouseMove(const QPoint& pos, Qt::MouseButtons buttons, const QPoint& globalPos)
{
    TDragDropForm* ghost = DragDropForm();
    if (!ghost || !ghost->DragDrop || m_dragFile.isEmpty())
        return false;
    QPixmap thumbnail;
    if (!ghost->isVisible()) {
        // The thumbnail's pixels as the list shows them.
        const int row = ClipartList->SelectedRow();
        if (row >= 0)
            thumbnail = ClipartList->viewport()->grab(ClipartList->visualRect(ClipartList->Model()->index(row)));
    }
    ghost->Move(pos, buttons, thumbnail, globalPos);
    return ghost->DragDrop;
}

void TClipArtPanel::ClipartListMouseUp(const QPoint& globalPos)
{
    TDragDropForm* ghost = DragDropForm();
    if (!ghost)
        return;
    const int w = std::max(1, ghost->width()), h = std::max(1, ghost->height());
    const double grabX = double(ghost->MouseDx) / w, grabY = double(ghost->MouseDy) / h;
    const bool dragged = ghost->Release();
    const QString file = m_dragFile;
    m_dragFile.clear();
    if (dragged && !file.isEmpty())
        DropClipArt(file, globalPos, grabX, grabY);
}

// ---- OK and Cancel ------------------------------------------------------------------------------

void TClipArtPanel::ClosePanel()
{
    TMainForm* f = m_form;
    if (TDragDropForm* ghost = DragDropForm())
        ghost->Release();
    m_dragFile.clear();
    PanelClipArt->hide();
    if (TMainFormLayers* layers = TMainFormLayers::Of(f)) {
        layers->SetPopupAssigned(false);
        layers->N53->setShortcut(QKeySequence());
    }
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    f->ImgView->SetCursorId(0, Qt::ArrowCursor);
}

void TClipArtPanel::ButtonClipArtOKClick()
{
    TMainForm* f = m_form;
    if (!Holding()) {
        ClosePanel();
        return;
    }
    auto release = qScopeGuard([this, f] {
        MassClipArt.clear();
        ClosePanel();
        f->SetBlockProcess(false);
        f->BlockText.clear();
    });
    SaveClipArtCategory();
    TMainFormLayers* layers = TMainFormLayers::Of(f);
    if (layers && layers->RBLayer)
        layers->RBLayer->Options &= ~unsigned(roProportional);
    MassClipArt.clear();
    const std::vector<TRecClipArt> clips = ClipArtRecords(f->ImgView->Layers());
    if (f->MacroRecorder && f->MacroRecorder->IsRecording()) {
        MassClipArt = clips;
        m_recordedWidth = f->ImgView->Bitmap().Width();
    }
    if (layers)
        layers->mnFlattenClick();
    else
        f->ImgView->Layers().Clear();
    if (!clips.empty())
        f->SaveTemp(CAPTION_CLIP_ART, Id::ClipArt);
}

void TClipArtPanel::ButtonClipArtCancelClick()
{
    TMainForm* f = m_form;
    auto release = qScopeGuard([this, f] {
        MassClipArt.clear();
        ClosePanel();
        f->BlockText.clear();
    });
    if (Holding()) {
        SaveClipArtCategory();
        if (TMainFormLayers* layers = TMainFormLayers::Of(f); layers && layers->RBLayer)
            layers->RBLayer->Options &= ~unsigned(roProportional);
    }
    ::ButtonClipArtCancelClick(f);
}

void TClipArtPanel::DropPanel()
{
    TMainForm* f = m_form;
    if (!Holding())
        return;
    if (TMainFormLayers* layers = TMainFormLayers::Of(f)) {
        layers->SetSelection(nullptr);
        layers->FreeAndNillTempLayers();
    }
    f->ImgView->Layers().Clear();
    MassClipArt.clear();
    ClosePanel();
    f->SetBlockProcess(false);
    f->BlockText.clear();
}

// ---- The macro operation ------------------------------------------------------------------------

QString TClipArtPanel::AddSeveralParametrForClipArt() const
{
    return WriteClipArtStep(m_recordedWidth, MassClipArt, ProgramDir);
}

bool TClipArtPanel::PlayClipArt(const QStringList& pieces, QString* error)
{
    TMainForm* f = m_form;
    if (!f->HasPicture())
        return true;
    const TBitmap32& picture = f->ImgView->Bitmap();
    std::vector<TClipArtReplayItem> items;
    if (!ReadClipArtStep(pieces, picture.Width(), picture.Height(), ProgramDir, items))
        return true;  // no recorded width: the step does nothing
    bool opened = false;
    {
        m_replaying = true;
        auto done = qScopeGuard([this] { m_replaying = false; });
        opened = ClipArtMIClick();
    }
    if (!opened) {
        if (error)
            *error = QStringLiteral("Изображение занято: %1").arg(f->BlockText);
        return false;
    }
    MassClipArt.clear();
    for (const TClipArtReplayItem& item : items)
        MassClipArt.push_back(item.Record);
    for (const TClipArtReplayItem& item : items)
        if (!item.FileName.isEmpty())
            AddClipartFromClick(item.FileName, item.Index);
    ButtonClipArtOKClick();
    return true;
}

// ---- Attach -------------------------------------------------------------------------------------

void AttachClipArt(TMainForm* f)
{
    auto* p = new TClipArtPanel(f);
    // The menu item; the dispatcher's id reaches it by name.
    f->BindCommand(QStringLiteral("ClipArtMI"), [f, p] {
        RunGuarded(f, [f, p] { f->RunWithOrigin(TCommandOrigin::MainMenu, [p] { p->ClipArtMIClick(); }); });
    });
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_CLIP_ART"), [p] { p->ButtonClipArtOKClick(); },
                              [p] { p->ButtonClipArtCancelClick(); });
    f->RegisterSidePanel(p->PanelClipArt, [] {
        if (TDragDropForm* ghost = DragDropForm())
            ghost->Release();
    });
    // A new picture never keeps the clips of the one before.
    f->AddHook(TMainFormStage::NewDocument, [p] { p->DropPanel(); });
    f->RegisterMacroPlayer(int(Id::ClipArt),
                           [p](const QStringList& pieces, QString* error) { return p->PlayClipArt(pieces, error); });
    f->RegisterMacroParamWriter(int(Id::ClipArt), [p] { return p->AddSeveralParametrForClipArt(); });
}
