// The commit call and the moves through the history: undo, redo, a click in
// the history list and the return to the picture as it was opened.
#include <QAction>
#include <QStringList>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "automation/MacroRecorder.h"
#include "automation/MacrosManager.h"
#include "document/history/BmpManager.h"
#include "document/history/InstanceList.h"
#include "document/history/SystemResources.h"
#include "document/history/TFormUndoSetting.h"
#include "online/prompts/StartupPrompts.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "shell/errors/ApplicationErrors.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ThreadHeap.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

// The status bar's size panel follows the picture of the current history
// point: after every commit, every move through the history and every
// newly opened picture.
void ShowPictureSize(TMainForm* form)
{
    QLabel* panel = form->StatusPanels[1];
    if (!panel)
        return;
    const TBitmap32& picture = form->ImgView->Bitmap();
    panel->setText(picture.Empty() ? QString() : QStringLiteral("%1x%2").arg(picture.Width()).arg(picture.Height()));
}

void LayOutViewCopyMemory(TMainForm* form);

// Lays out the memory of the next edit (TBmpManager::PrepareEditMemory) once
// the window has been repainted: the repaint after a commit or a move is
// still part of the user's wait, and touching a picture's worth of fresh
// pages beside it would slow it down. Qt queues the repaint at low
// priority; a request queued after it at the same priority comes after it.
//
// After an open it waits further, for the user's first input (the pointer
// moved, a key, a button or the wheel): a photo opened only to be looked at
// then costs the machine no second picture's worth of fresh memory (on a
// virtual machine the kernel's clearing of it took as long as the decoding),
// while a first command, which comes only after the hand has reached a menu
// or a key, still finds the memory laid out.
class TEditMemoryAfterRepaint : public QObject {
public:
    explicit TEditMemoryAfterRepaint(TMainForm* form) : QObject(form), m_form(form)
    {
        setObjectName(Name());
        // The window's thread lays out its heap a moment later: the expose
        // of what a dialog uncovered may still come, and the user waits
        // for it.
        m_heap.setSingleShot(true);
        m_heap.setInterval(kHeapDelayMs);
        connect(&m_heap, &QTimer::timeout, this, [this] {
            qv::PrepareThreadHeap(qv::kWindowThreadHeapReady);
            LayOutViewCopyMemory(m_form);
        });
    }
    ~TEditMemoryAfterRepaint() override { Disarm(); }

    static QString Name() { return QStringLiteral("EditMemoryAfterRepaint"); }

    void Request(bool atFirstInput)
    {
        // A later request decides: a commit after an open lays out at once.
        m_atFirstInput = atFirstInput;
        Disarm();
        if (m_queued)
            return;
        m_queued = true;
        QCoreApplication::postEvent(this, new QEvent(kType), Qt::LowEventPriority);
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kType)
            return QObject::event(e);
        m_queued = false;
        if (m_atFirstInput)
            Arm();
        else
            Prepare();
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (IsUsersInput(e))
            Prepare();  // disarms
        return QObject::eventFilter(watched, e);
    }

private:
    // Input only a user's hand makes. A window mapped or raised under a
    // still pointer gets motion events at the pointer's place too; those
    // are not the user's.
    bool IsUsersInput(QEvent* e) const
    {
        switch (e->type()) {
        case QEvent::MouseMove:
            return static_cast<QMouseEvent*>(e)->globalPosition().toPoint() != m_pointerAtArming;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:  // a shortcut's key never arrives as a key press
        case QEvent::Wheel:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            return true;
        default:
            return false;
        }
    }

    void Arm()
    {
        if (m_armed)
            return;
        m_pointerAtArming = QCursor::pos();
        QCoreApplication::instance()->installEventFilter(this);
        m_armed = true;
    }

    void Disarm()
    {
        if (!m_armed)
            return;
        m_armed = false;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

    void Prepare()
    {
        Disarm();
        if (m_form->BmpManager)
            m_form->BmpManager->PrepareEditMemory();
        // The next command's tables on this thread (a resize's weights)
        // and its smaller pictures (the view's shrunk copy of the result)
        // find their heap memory in place.
        m_heap.start();
    }

    static inline const QEvent::Type kType = QEvent::Type(QEvent::registerEventType());
    static constexpr int kHeapDelayMs = 250;
    TMainForm* m_form;
    QTimer m_heap;
    QPoint m_pointerAtArming;
    bool m_queued = false;
    bool m_atFirstInput = false;
    bool m_armed = false;
};

void PrepareEditMemory(TMainForm* form, bool atFirstInput)
{
    // Found by its name: the class has no meta-object of its own to be found by.
    if (auto* request = form->findChild<QObject*>(TEditMemoryAfterRepaint::Name(), Qt::FindDirectChildrenOnly))
        static_cast<TEditMemoryAfterRepaint*>(request)->Request(atFirstInput);
}

void PrepareEditMemoryAfterRepaint(TMainForm* form) { PrepareEditMemory(form, false); }

// The view's reduced copies of the history points it showed, for the way
// back: an undo or redo to one of them draws at once instead of reducing the
// whole picture again. A copy is kept only while the point on show is the
// very picture the view reduced (its pixels, shared), and it is used only for
// that same point: a point's picture never changes while it lives, so the
// copy stays good for as long as the point does. Keyed by the point and not
// by the pixel memory, which a later picture may be given again.
class TKeptViewCopies : public QObject {
public:
    explicit TKeptViewCopies(TMainForm* form) : QObject(form), m_form(form)
    {
        setObjectName(Name());
        // The view may outlive this object as the window is taken down.
        form->ImgView->SetReducedBuiltHook([guard = QPointer<TKeptViewCopies>(this)](const TBitmap32& reduced, int factor) {
            if (guard)
                guard->Keep(reduced, factor);
        });
    }
    static QString Name() { return QStringLiteral("KeptViewCopies"); }

    // The memory the copy of the next edit's result will go into, laid out
    // now (the window idle after its repaint) when no kept copy's memory
    // will be free for it: fresh pages touched in the repaint after the
    // command (some 6 MB at a small screen) would add their cost to the
    // user's wait for the result.
    void LayOutSpare()
    {
        const TImgView32& view = *m_form->ImgView;
        const int factor = view.ReductionFactor();
        const TBitmap32& picture = view.Bitmap();
        // The system short of memory by the history's own limits: the
        // copies give back what they hold, as the history's points go to disk.
        if (const TBmpManager* history = m_form->BmpManager.get();
            history && PhysicalMemoryIsShort(history->MinFreePhisicalSizeInMemoryMb(),
                                             history->MaxPercentOfSizeInMemory())) {
            m_kept.clear();
            m_spare = TBitmap32();
            return;
        }
        // A limit the user lowered since takes the oldest copies.
        while (!m_kept.empty() && KeptBytes() > BudgetBytes())
            m_kept.erase(m_kept.begin());
        if (factor < 2 || picture.Empty() || m_kept.size() >= kMostKept ||
            std::any_of(m_kept.begin(), m_kept.end(), [](const TKept& k) { return k.point.expired(); }))
            return;
        const QSize size = ReducedBoxSize(picture.Width(), picture.Height(), factor);
        if (QSize(m_spare.Width(), m_spare.Height()) == size)
            return;
        if (KeptBytes() + size_t(size.width()) * size_t(size.height()) * sizeof(TColor32) > BudgetBytes()) {
            m_spare = TBitmap32();
            return;
        }
        try {
            m_spare.SetSizeUninitialized(size.width(), size.height());
            // Every page written once: small blocks come unmapped.
            std::memset(m_spare.Bits(), 0, m_spare.ByteSize());
        } catch (const std::bad_alloc&) {
            m_spare = TBitmap32();
        }
    }

    // After the view was given `point`'s picture (and told it changed).
    void OfferTo(TImgView32& view, const std::shared_ptr<const TBitmap32>& point) const
    {
        for (const TKept& k : m_kept) {
            if (point && k.point.lock() == point && view.Bitmap().SharesPixelsWith(*point)) {
                view.OfferReducedCopyFrom(k.reduced, k.factor);
                return;
            }
        }
    }

private:
    // A handful of points back and forth: each copy is a picture the size
    // the screen shows.
    static constexpr size_t kMostKept = 6;
    // Together the copies take at most this share of the memory the user
    // lets the history's points take (an eighth: some 100 MB by default).
    static constexpr size_t kShareOfHistoryMemory = 8;
    struct TKept {
        std::weak_ptr<const TBitmap32> point;
        int factor = 0;
        TBitmap32 reduced;
    };

    void Keep(const TBitmap32& reduced, int factor)
    {
        TBmpManager* history = m_form->BmpManager.get();
        if (!history)
            return;
        const std::shared_ptr<const TBitmap32> point = history->HeldPicture(history->ItemIndex());
        if (!point || !m_form->ImgView->Bitmap().SharesPixelsWith(*point))
            return;
        // The copy goes into the memory of one whose point went (or of this
        // point's older copy), else of the oldest once there are enough: a
        // block new from the system would cost this repaint its fresh pages.
        const size_t budget = BudgetBytes();
        if (reduced.ByteSize() > budget)
            return;
        auto reuse = std::find_if(m_kept.begin(), m_kept.end(),
                                  [&](const TKept& k) { return k.point.expired() || k.point.lock() == point; });
        if (reuse == m_kept.end() && m_kept.size() >= kMostKept)
            reuse = m_kept.begin();
        TKept kept;
        if (reuse != m_kept.end()) {
            kept = std::move(*reuse);
            m_kept.erase(reuse);
        } else {
            kept.reduced = std::move(m_spare);
            m_spare = TBitmap32();
        }
        // The oldest make room for it within the budget.
        while (!m_kept.empty() && KeptBytes() + reduced.ByteSize() > budget)
            m_kept.erase(m_kept.begin());
        try {
            std::memcpy(kept.reduced.BitsOverwrittenKeepingAlphaOf(reduced), reduced.ConstBits(), reduced.ByteSize());
        } catch (const std::bad_alloc&) {
            return;  // nothing kept: the way back reduces the picture again
        }
        kept.point = point;
        kept.factor = factor;
        m_kept.push_back(std::move(kept));
    }

    size_t BudgetBytes() const
    {
        const TBmpManager* history = m_form->BmpManager.get();
        return history ? size_t(std::max(history->MaxSizeInMemoryMb(), 0)) * (size_t(1) << 20) / kShareOfHistoryMemory
                       : 0;
    }

    size_t KeptBytes() const
    {
        size_t bytes = 0;
        for (const TKept& k : m_kept)
            bytes += k.reduced.ByteSize();
        return bytes;
    }

    TMainForm* m_form;
    std::vector<TKept> m_kept;  // the newest last
    TBitmap32 m_spare;          // memory laid out for the next copy
};

void LayOutViewCopyMemory(TMainForm* form)
{
    if (auto* kept = form->findChild<QObject*>(TKeptViewCopies::Name(), Qt::FindDirectChildrenOnly))
        static_cast<TKeptViewCopies*>(kept)->LayOutSpare();
}

// The history list shows the store's captions after a commit. The commit
// drops the steps after the current one and adds one: only the rows from
// the first that differs are made again (the commit's own row always is),
// as a list refilled whole costs the commit a relayout of every row.
void SyncHistoryListAfterCommit(QListWidget* list, const QStringList& captions)
{
    int same = 0;
    const int common = std::min(list->count(), int(captions.size()) - 1);
    while (same < common && list->item(same)->text() == captions[same])
        ++same;
    if (same == 0) {
        list->clear();
        list->addItems(captions);
        return;
    }
    while (list->count() > same)
        delete list->takeItem(list->count() - 1);
    list->addItems(captions.mid(same));
}

}  // namespace

bool TMainForm::MacroIsReplaying() const { return MacrosManager && MacrosManager->Processing; }

void TMainForm::UpdateUndoRedoCommands()
{
    const int row = HList->currentRow();
    const bool undo = HasPicture() && row > 0;
    const bool redo = HasPicture() && row >= 0 && row < HList->count() - 1;
    for (const char* name : {"N2_UndoM", "UndoBtn"})
        Command(QString::fromLatin1(name))->setEnabled(undo);
    for (const char* name : {"N2_RedoM", "RedoBtn"})
        Command(QString::fromLatin1(name))->setEnabled(redo);
    QString s1;
    QString s2;
    if (BmpManager && row >= 0) {
        s1 = BmpManager->GetCaption(row);
        s2 = row + 1 < BmpManager->Count() ? BmpManager->GetCaption(row + 1) : QString();
        if (row == 0)
            s1.clear();
    }
    const QString undoCaption = CAPTION_SM_UNDO + QLatin1Char(' ') + s1;
    const QString redoCaption = CAPTION_SM_REDO + QLatin1Char(' ') + s2;
    Command(QStringLiteral("N2_UndoM"))->setText(undoCaption);
    Command(QStringLiteral("N2_RedoM"))->setText(redoCaption);
    Command(QStringLiteral("N2_UndoM"))->setToolTip(undoCaption);
    Command(QStringLiteral("N2_RedoM"))->setToolTip(redoCaption);
}

void TMainForm::SaveTemp(const QString& undo_capt, TMacroOperationId operation)
{
    if (PocketProcesing || MacroIsReplaying())
        return;
    if (!BmpManager)
        BmpManager = std::make_unique<TBmpManager>(UserDataDir);
    StampCommitted = false;

    TBitmap32& picture = ImgView->Bitmap();
    // Every point of the history is opaque, and the view holds exactly what
    // the history holds.
    MakeOpaque(picture);
    if (HList->currentRow() >= 0 && HList->currentRow() != BmpManager->ItemIndex())
        BmpManager->SetCurrent(HList->currentRow());
    if (!BmpManager->Add(picture, undo_capt)) {
        // The step is refused: the picture goes back to the point the
        // history stands on, so the list and the picture agree and every
        // point stays reachable. Only when that point cannot be had either
        // does the edit stay on screen, unsaved and not undoable.
        const QString why = BmpManager->LastError();
        std::shared_ptr<const TBitmap32> point =
            BmpManager->Count() > 0 ? BmpManager->GetBitmap(BmpManager->ItemIndex()) : nullptr;
        BmpManager->ClearError();
        if (point) {
            const QSize before(picture.Width(), picture.Height());
            ImgView->Bitmap() = *point;
            BaseBitmap = *point;
            MessageBox(this, MSG_HISTORY_STEP_REFUSED, ProgramDisplayName, MB_OK | MB_ICONWARNING);
            ImgView->Changed();
            ShowPictureSize(this);
            if (before != QSize(point->Width(), point->Height()))
                RunHooks(TMainFormStage::PictureResized);
            return;
        }
        ImageModified = true;
        MessageBox(this, why, ProgramDisplayName, MB_OK | MB_ICONWARNING);
        ImgView->Changed();
        return;
    }
    BaseBitmap = picture;
    SyncHistoryListAfterCommit(HList, BmpManager->GetStrings());
    HList->setCurrentRow(HList->count() - 1);
    HList->setProperty("Tag", HList->currentRow());

    UpdateUndoRedoCommands();
    Command(QStringLiteral("N2_UndoM"))->setText(CAPTION_SM_UNDO + QLatin1Char(' ') + undo_capt);
    ImageModified = true;
    // The step is stored, but the history could not keep within its limits
    // (the disk is short, steps went): said once the commit is complete,
    // over the list that shows what the history holds.
    const QString limits = BmpManager->LastError();
    BmpManager->ClearError();

    if (MacroRecorder && MacroRecorder->IsRecording())
        MacroRecorder->Commit(operation, BmpManager->ItemIndex(),
                              [this](int operationId) { return MacroParams(operationId); });
    ImgView->Changed();
    // The next edit's copy of this picture finds its memory mapped already.
    PrepareEditMemoryAfterRepaint(this);
    ShowPictureSize(this);
    UpdateComponents();
    LikeFunctionCommitted(this, undo_capt);
    if (!limits.isEmpty())
        MessageBox(this, limits, ProgramDisplayName, MB_OK | MB_ICONWARNING);
}

namespace {

// Undo and redo: one step back or forward in the history list, holding the
// picture meanwhile and releasing it on every path.
void StepHistory(TMainForm* form, int step)
{
    if (!form->HasPicture())
        return;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    form->SetBlockProcess(true);
    form->BlockText = QStringLiteral("UndoRedo");
    auto release = qScopeGuard([form] {
        form->SetBlockProcess(false);
        form->BlockText.clear();
    });
    QListWidget* list = form->HList;
    const int end = step < 0 ? 0 : list->count() - 1;
    if (list->count() == 0 || list->currentRow() == end)
        return;
    if (list->currentRow() < 0)
        list->setCurrentRow(step < 0 ? list->count() - 1 : 0);
    form->HListClick(list->currentRow() + step);
}

}  // namespace

void TMainForm::N2_UndoMClick() { StepHistory(this, -1); }

void TMainForm::N2_RedoMClick() { StepHistory(this, +1); }

void TMainForm::HListClick(int clickedRow)
{
    if (!HasPicture() || !BmpManager || clickedRow < 0 || clickedRow >= HList->count())
        return;
    // The list stays scrolled where the user clicked it: the moves of the
    // current row below would scroll the clicked row to an edge, and the
    // next click would land on another step.
    const int scrolled = HList->verticalScrollBar()->value();
    auto keepScroll = qScopeGuard([this, scrolled] {
        HList->verticalScrollBar()->setValue(scrolled);
        if (QListWidgetItem* item = HList->currentItem())
            HList->scrollToItem(item, QAbstractItemView::EnsureVisible);
    });
    const int standing = HList->currentRow();
    // While the holder question is asked, the list stands on the latest
    // commit, after which the holder's own commit would go.
    const int latest = HList->property("Tag").toInt();
    {
        const QSignalBlocker block(HList);
        HList->setCurrentRow(latest);
    }
    HListClicked = true;
    if (BlockProcess() && BlockText != QLatin1String("UndoRedo") && BlockAnotherFunction(BlockText)) {
        HListClicked = false;
        return;
    }
    HListClicked = false;

    // The list shows again the steps the history still holds (it dropped some).
    const auto showHeldSteps = [this] {
        const QSignalBlocker block(HList);
        HList->clear();
        HList->addItems(BmpManager->GetStrings());
        HList->setCurrentRow(BmpManager->ItemIndex());
        HList->setProperty("Tag", HList->count() - 1);
        UpdateUndoRedoCommands();
    };
    const int widthBefore = ImgView->Bitmap().Width();
    const int heightBefore = ImgView->Bitmap().Height();
    std::shared_ptr<const TBitmap32> point = BmpManager->GetBitmap(clickedRow);
    if (!point) {
        // A damaged or missing backup file: the store dropped that point.
        MessageBox(this, BmpManager->LastError(), ProgramDisplayName, MB_OK | MB_ICONWARNING);
        BmpManager->ClearError();
        showHeldSteps();
        return;
    }
    {
        const QSignalBlocker block(HList);
        HList->setCurrentRow(clickedRow);
    }
    ImgView->Bitmap() = *point;
    BaseBitmap = *point;
    UpdateUndoRedoCommands();
    // Going back to the point the history stands on (a window dropping a
    // preview) changes nothing the user made: the flag stays as it was.
    if (clickedRow != standing)
        ImageModified = true;
    BmpManager->StackUpdate(clickedRow, false);
    BmpManager->OptimizeSizeInMemory(true);
    BmpManager->OptimizeSizeOnDisk();
    if (BmpManager->Count() != HList->count())
        showHeldSteps();  // steps went to give the disk room
    if (!BmpManager->LastError().isEmpty()) {
        MessageBox(this, BmpManager->LastError(), ProgramDisplayName, MB_OK | MB_ICONWARNING);
        BmpManager->ClearError();
    }
    ImgView->Changed();
    if (auto* kept = findChild<QObject*>(TKeptViewCopies::Name(), Qt::FindDirectChildrenOnly))
        static_cast<TKeptViewCopies*>(kept)->OfferTo(*ImgView, point);
    // An edit from this point makes its own copy: its memory is laid out next.
    PrepareEditMemoryAfterRepaint(this);
    ShowPictureSize(this);
    if (ImgView->Bitmap().Width() != widthBefore || ImgView->Bitmap().Height() != heightBefore) {
        RunHooks(TMainFormStage::PictureResized);
        // A picture of another size is fitted as the command that changed
        // its size fitted it (a turn, a crop, a resize while the view is
        // fitted): the other picture's zoom would show it tiny or overflowing.
        if (FitButton && FitButton->isChecked())
            ScaleFitImg();
    }
}

void TMainForm::N71Click()
{
    if (!HasPicture()) {
        MessageBox(this, MSG_ORIGINAL_IS_EMPTY, QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (HList->count() <= 1)
        return;
    if (HList->currentItem() && HList->currentItem()->text() == CAPTION_SM_SRCIMAGE) {
        MessageBox(this, MSG_ORIGINAL_IS_LAST_UNDO, QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    SendUsageEvent(QStringLiteral("Исходное изображение"),
                   CommandOrigin());
    ImgView->Bitmap() = OpenedBitmap;
    SaveTemp(CAPTION_SM_SRCIMAGE, TMacroOperationId::SrcImage);
}

void AttachDocumentHistory(TMainForm* form)
{
    form->AddHook(TMainFormStage::NewDocument, [form] {
        ShowPictureSize(form);
        // The first edit of a picture just opened needs a picture's worth of
        // memory beside it like any other; faulted in during the command it
        // made that command several times slower than the same one later.
        // Laid out once the user's hand moves (see TEditMemoryAfterRepaint).
        PrepareEditMemory(form, true);
    });
    form->BindCommand(QStringLiteral("N2_UndoM"), [form] { form->N2_UndoMClick(); });
    form->BindCommand(QStringLiteral("N2_RedoM"), [form] { form->N2_RedoMClick(); });
    form->BindCommand(QStringLiteral("UndoBtn"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainToolBar, [form] { form->N2_UndoMClick(); }); });
    form->BindCommand(QStringLiteral("RedoBtn"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainToolBar, [form] { form->N2_RedoMClick(); }); });
    form->BindCommand(QStringLiteral("N71"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { form->N71Click(); }); });
    QObject::connect(form->HList, &QListWidget::itemClicked, form,
                     [form](QListWidgetItem* item) { form->HListClick(form->HList->row(item)); });
    new TEditMemoryAfterRepaint(form);
    new TKeptViewCopies(form);
    // Undo and redo start disabled until there is something to undo.
    form->UpdateUndoRedoCommands();

    auto* settings = new QPushButton(QStringLiteral("Настройки менеджера отмены действий"), form->Imagos);
    settings->setObjectName(QStringLiteral("BitBtnUndoSetting"));
    form->Imagos->layout()->addWidget(settings);
    QObject::connect(settings, &QPushButton::clicked, form, [form] {
        TFormUndoSetting::Open(form, [form] { return form->BmpManager.get(); });
    });

    // A backup file written in the background that fails is reported as a
    // failed write during the commit was: the step stays in memory.
    TBmpManager::SetSpillErrorHandler([guard = QPointer<TMainForm>(form)](const QString& message) {
        if (guard)
            MessageBox(guard, message, ProgramDisplayName, MB_OK | MB_ICONWARNING);
    });

    // After an error the picture returns to the point the history shows, and
    // the report lists the history's captions.
    ReturnToHistoryPointHook = [form] {
        if (!form->BmpManager || form->HList->currentRow() < 0)
            return;
        if (auto point = form->BmpManager->GetBitmap(form->HList->currentRow())) {
            form->ImgView->Bitmap() = *point;
            form->BaseBitmap = *point;
            form->ImgView->Changed();
        }
    };
    SelectArrowToolHook = [form] { form->mtArrowClick(); };
    HistoryCaptionsHook = [form] { return form->BmpManager ? form->BmpManager->GetStrings() : QStringList(); };
    form->AddHook(TMainFormStage::Destroy, [] {
        UnregisterInstanceHandle();
        ReturnToHistoryPointHook = nullptr;
        HistoryCaptionsHook = nullptr;
        SelectArrowToolHook = nullptr;
    });
}

void AttachScratchFolders(TMainForm*)
{
    // This copy of the program is listed while it runs, so the others know
    // its scratch folders are in use (the list is written to disk, so after
    // the first paint: no picture is open before then).
    RegisterInstanceHandle();
    // A copy that was killed left its backup folder behind: free that space
    // now rather than when the first picture is opened.
    TBmpManager::CleanupDeadInstances(UserDataDir);
}
