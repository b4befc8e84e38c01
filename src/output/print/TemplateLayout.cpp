/*
 * Lays templates out on the print page and keeps the layout in step with the page's settings.
 * OpenComposition is the central path: it reads the text file, turns its cells into rectangles of
 * the page's grid, matches photos to them by PorNo and finishes with RecalcOffsets. Changes to the
 * page only start OffsetsTimer, some setting a flag first; the timer's handler weighs the flags,
 * asks the user where needed and opens the active template again. The Old fields describe the grid
 * the photos were last placed on, and RecalcOffsets needs them to recover each photo's cell.
 */
#include "output/print/TemplateLayout.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

#include "document/layers/ImageLayer.h"
#include "document/layers/VqLayers.h"
#include "output/print/PageGeometry.h"
#include "output/print/PrintPage.h"
#include "output/print/Templates.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"

namespace {

// The grid of a template must have a row and a column; the folder is the
// user's, so a file without them is refused rather than divided by.
const QString kNoGridMessage = QStringLiteral(
    "Шаблон не может быть применён: в его файле нет ни одной строки или ни одного столбца ячеек.");

}  // namespace

TPrintTemplates::TPrintTemplates(TPrintPage* page, QObject* parent) : QObject(parent), m_page(page)
{
    // Starting a running timer restarts it, so a burst of changes leads to one relayout, 500 ms
    // after the last.
    OffsetsTimer.setSingleShot(true);
    OffsetsTimer.setInterval(kOffsetsTimerMs);
    connect(&OffsetsTimer, &QTimer::timeout, this, [this] {
        DeliverReportingErrors([this] {
            OffsetsTimerTimer();
            return true;
        });
    });
}

void TPrintTemplates::UpdateMarginRect()
{
    TPrintPage& p = *m_page;
    p.FieldLayer->SetLocation(
        MarginRect(p.PageW, p.PageH, p.ScaleKoef, p.FieldLeft, p.FieldTop, p.FieldRight, p.FieldBottom));
    p.FieldLayer->BringToFront();
}

void TPrintTemplates::DeletePlaceholders()
{
    TPrintPage& p = *m_page;
    for (TImageLayer* layer : p.PhotoLayers())
        if (p.IsPlaceholder(layer))
            p.DeletePhotoLayer(layer);
}

bool TPrintTemplates::OpenComposition(const QString& file, bool reload)
{
    TPrintPage& p = *m_page;
    const TLayerRect m0 = p.MarginRectangle();
    // The closing RecalcOffsets measures the photos from this corner, the same one the new grid
    // starts from.
    OldFLeft = m0.Left;
    OldFTop = m0.Top;
    if (WaitPanel)
        WaitPanel(true);
    LoadCompositionProcessed = true;
    // Runs on every way out, refusals included. ActiveComposition changes only on success, so
    // after a refusal LastComposition names the template that is still active.
    const auto done = qScopeGuard([&] {
        OrientationChanged = false;
        LastComposition = p.ActiveComposition;
        if (WaitPanel)
            WaitPanel(false);
        LoadCompositionProcessed = false;
        p.Zaglushka = false;
    });
    QWidget* parent = p.DialogParent;

    TLayoutTemplate t;
    if (!ReadLayoutTemplateFile(file, t)) {
        MessageBox(parent, MSG_NO_EXIST_COMPOSITION, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (t.Orientation == TTemplateOrientation::Unknown) {
        if (MessageBox(parent, MSG_ERROR_ORIENTATION, CAPTION_ATTENTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        // The layout follows the page's own orientation whatever is answered.
        MessageBox(parent, MSG_SET_LANDSCAPE_ORIENTATION, CAPTION_ATTENTION, MB_YESNO | MB_ICONQUESTION);
    }
    // Written as !(x > 0) so that NaN is refused along with zero and negatives; both sizes are
    // divisors in TemplateCellRect. The checks down to the grid's all come before any layer is
    // touched.
    if (!t.PageSizeRead || !(t.W > 0) || !(t.H > 0)) {
        MessageBox(parent, MSG_CANT_READ_PAGE_SIZE, CAPTION_ATTENTION, MB_OK | MB_ICONQUESTION);
        return false;
    }
    if (t.Rows < 1 || t.Cols < 1) {
        MessageBox(parent, kNoGridMessage, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    Row0 = t.Rows;
    Col0 = t.Cols;
    // Placeholders of another template must not compete with photos for the new cells. When the
    // same file is reopened they stay and are matched by PorNo like photos.
    if (reload && file != LastComposition)
        DeletePlaceholders();

    const TCellGrid grid =
        MakeCellGrid(p.MarginRectangle(), p.ScaleKoef, p.FieldOffsetH, p.FieldOffsetV, t.Rows, t.Cols);
    // Cell sizes are kept in preview pixels but gaps in millimetres; RecalcOffsets scales the gaps
    // itself.
    OldWidth = grid.CellW();
    OldHeight = grid.CellH();
    OldShVert0 = p.FieldOffsetV;
    OldShHoriz0 = p.FieldOffsetH;

    std::vector<TLayerRect> cells;
    for (const TTemplateCell& c : t.Cells) {
        TLayerRect r;
        // A cell that gives no rectangle is left out and the later ones move up, so an index into
        // cells need not be the cell's position in the file.
        if (TemplateCellRect(grid, t.W, t.H, c, r))
            cells.push_back(r);
    }
    // Taken before placeholders are added: assigned and used hold positions in this list, and the
    // removal at the end looks only at layers that were here before.
    const std::vector<TImageLayer*> existing = p.PhotoLayers();
    std::vector<int> porNos;
    for (TImageLayer* layer : existing)
        porNos.push_back(layer->PorNo);
    const std::vector<int> assigned = AssignTemplateCells(porNos, int(cells.size()));
    std::vector<bool> used(existing.size(), false);
    for (size_t i = 0; i < cells.size(); ++i) {
        TImageLayer* layer = nullptr;
        if (assigned[i] >= 0) {
            layer = existing[size_t(assigned[i])];
            used[size_t(assigned[i])] = true;
        } else {
            p.Zaglushka = true;
            layer = p.AddPlaceholderLayer();
            p.Zaglushka = false;
            // A cell gets -1 only once every photo has one, so stopping here leaves no photo
            // unplaced for the reload step below to delete.
            if (!layer)
                break;  // the placeholder picture is missing: said once
        }
        layer->CompositionMode = true;
        layer->AutoCrop = true;
        layer->SetLocation(cells[i]);
        layer->CalcAutoCrop(true);
        p.SetSelection(layer);
    }
    // With five photos and four cells, reload removes the one left over; without reload it stays
    // where it was.
    if (reload)
        for (size_t i = 0; i < existing.size(); ++i)
            if (!used[i])
                p.DeletePhotoLayer(existing[i]);

    // Must be set before RecalcOffsets, which takes the number of cells from this file name.
    p.ActiveComposition = file;
    p.CompNoChange = true;
    UpdateMarginRect();
    RecalcOffsets();
    return true;
}

// Moves photos by grid arithmetic alone, without reading the template again: RelayoutRect finds
// each photo's column, row and spans on the old grid and gives the same cell on the present one.
// Does nothing until a template has set Row0 and Col0.
void TPrintTemplates::RecalcOffsets()
{
    if (Row0 == 0 || Col0 == 0)
        return;
    TPrintPage& p = *m_page;
    const int n = TemplateCellCount(p.ActiveComposition);
    const double k = p.ScaleKoef;
    const TPreviousLayout old{OldShHoriz0 * k, OldShVert0 * k, OldWidth, OldHeight, OldFLeft, OldFTop};
    const TCellGrid grid = MakeCellGrid(p.MarginRectangle(), k, p.FieldOffsetH, p.FieldOffsetV, Row0, Col0);

    std::vector<TImageLayer*> photos = p.PhotoLayers();
    std::stable_sort(photos.begin(), photos.end(),
                     [](const TImageLayer* a, const TImageLayer* b) { return a->PorNo < b->PorNo; });
    // Only the first n photos by PorNo belong to the template, n coming from its file name; the
    // others keep their place.
    if (int(photos.size()) > n)
        photos.resize(size_t(std::max(n, 0)));
    bool hideFrame = false;
    for (TImageLayer* layer : photos) {
        TLayerRect r;
        if (!RelayoutRect(layer->Location(), old, grid, r)) {
            // The photo stays where it is, and the selection is dropped at the end.
            hideFrame = true;
            continue;
        }
        layer->CompositionMode = true;
        layer->AutoCrop = true;
        layer->SetLocation(r);
        layer->CalcAutoCrop(true);
        if (p.NotPropChecked) {
            layer->RepaintBitmap(true);
            layer->SetLocation(r);
        }
    }
    // The present grid becomes the old one, so another call with no change in between gives each
    // photo its own cell again.
    OldShVert0 = p.FieldOffsetV;
    OldShHoriz0 = p.FieldOffsetH;
    OldWidth = grid.CellW();
    OldHeight = grid.CellH();
    const TLayerRect m = p.MarginRectangle();
    OldFLeft = m.Left;
    OldFTop = m.Top;
    if (p.FitChecked)
        p.AllFit();
    else
        p.SetSelection(p.Selection());
    if (hideFrame)
        p.SetSelection(nullptr);
    p.PaintFieldCrop0();
    p.UpdateInterface();
    p.PrintImg->viewport()->update();
}

// Placeholders are not counted. For a template named 004... four photos pass without a question
// and a fifth asks; orientationChanged only chooses the wording.
bool TPrintTemplates::ColLayerInCompNoMore(const QString& file, bool orientationChanged)
{
    TPrintPage& p = *m_page;
    const int cells = TemplateCellCount(file);
    // A template whose name gives no cell count is never applied, however
    // many photos there are.
    if (cells == 0)
        return false;
    int photos = 0;
    for (TImageLayer* layer : p.PhotoLayers())
        if (!p.IsPlaceholder(layer))
            ++photos;
    if (photos > cells)
        return MessageBox(p.DialogParent, orientationChanged ? MSG_COMP_LAYERS_VERY_MATCH : MSG_COMP_LAYERS_VERY_MATCH2,
                          CAPTION_ATTENTION, MB_YESNO | MB_ICONQUESTION) == IDYES;
    return true;
}

void TPrintTemplates::AddCompositionToPrintImg(const QString& previewFile)
{
    TPrintPage& p = *m_page;
    p.CompNoChange = false;
    p.FitChecked = false;
    p.NotPropChecked = true;
    Q_EMIT ProportionsUnchecked();
    // A relayout still pending for the previous template must not run after this choice.
    OffsetsTimer.stop();
    if (previewFile.isEmpty()) {
        MessageBox(p.DialogParent, MSG_NO_SELECTED_COMPOSITION, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
    } else if (!QFileInfo(previewFile).isFile()) {
        MessageBox(p.DialogParent, MSG_NO_EXIST_COMPOSITION, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
    } else if (IsEmptyTemplatePreview(previewFile)) {
        p.ActiveComposition.clear();
        p.CompNoChange = false;
        DeletePlaceholders();
    } else {
        const QString text = TemplateTextFile(previewFile);
        if (ColLayerInCompNoMore(text, false))
            OpenComposition(text, true);
    }
    p.PaintFieldCrop0();
    p.UpdateInterface();
    p.PrintImg->viewport()->update();
}

// Clearing CompNoChange keeps the timer's handler from reopening the template unasked when photos
// outnumber cells; the other flag selects the wording about the page.
void TPrintTemplates::PaperChanged()
{
    ChangePrintersParam = true;
    m_page->CompNoChange = false;
    OffsetsTimer.start();
}

void TPrintTemplates::OrientationChangedByUser()
{
    OrientationChanged = true;
    OffsetsTimer.start();
}

// No flag is set, so a template with CompNoChange still true is laid out again without a question
// and without dropping photos.
void TPrintTemplates::MarginsOrGapsChanged() { OffsetsTimer.start(); }

void TPrintTemplates::FitCheckBoxClick(bool checked)
{
    TPrintPage& p = *m_page;
    const bool unchangedTemplate = !p.ActiveComposition.isEmpty() && p.CompNoChange;
    if (!unchangedTemplate) {
        p.FitCheckBoxClick(checked);
        OffsetsTimer.start();
        return;
    }
    // With the template still as laid out, checking the box fits the photos at once, and
    // unchecking it reopens the template to put them back into its cells.
    p.FitChecked = checked;
    p.NotPropChecked = !checked;
    if (checked)
        p.AllFit();
    else
        OpenComposition(p.ActiveComposition, true);
    p.UpdateInterface();
}

void TPrintTemplates::OffsetsTimerTimer()
{
    TPrintPage& p = *m_page;
    OffsetsTimer.stop();
    TLayerCollection& layers = p.PrintImg->Layers();
    // The selection is remembered by index because reopening the template may delete the layer;
    // the index is checked again before use.
    const int kept = p.Selection() ? p.Selection()->Index() : -1;
    p.SetSelection(nullptr);
    const QString active = p.ActiveComposition;
    if (!active.isEmpty()) {
        if ((p.CompNoChange && !ChangePrintersParam) || OrientationChanged) {
            // Refusing the question only turns reload off: the template is still laid out for the
            // new orientation and surplus photos stay.
            const bool reload = OrientationChanged && ColLayerInCompNoMore(active, true);
            OpenComposition(active, reload);
        } else if (ColLayerInCompNoMore(active, false)) {
            // Reached after a paper change or when CompNoChange is false. If the photos fit or the
            // user agrees to lose some, the template is reloaded; otherwise a second question
            // offers a layout that drops none, and a no there leaves the page alone.
            OpenComposition(active, true);
        } else if (MessageBox(p.DialogParent,
                              ChangePrintersParam ? MSG_RELOAD_COMPOSITION_PAGE : MSG_RELOAD_COMPOSITION_USER,
                              CAPTION_ATTENTION, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            OpenComposition(active, false);
        }
    }
    p.UpdateInterface();
    // Cleared only now, since the choice of branch and of question above depends on it.
    ChangePrintersParam = false;
    if (kept >= 0 && kept < layers.Count())
        if (auto* layer = dynamic_cast<TImageLayer*>(layers.Items(kept)); p.IsImageLayer(layer))
            p.SetSelection(layer);
    p.UpdateInterface();
    p.PrintImg->viewport()->update();
}
