/*
 * Builds the side tab that lists macro categories and their macros, and turns clicks, menu choices
 * and double-clicks into play, record, edit and delete commands. Signals reach the commands
 * through a wrapper that reports exceptions, and the commands work on the shared MacrosManager
 * store and the main window. The category combo's index serves as the category number and the list
 * row as the macro number, so the boxes must be refilled after the store changes;
 * SelectMacrosCategory does this and refreshes the buttons. A recording runs from
 * RecordNewMacrosBitBtnClick to MacrosRecordFinished, with TempMacros holding the working copy and
 * MacrosManager->Recording marking the state in between. Edits are made on copies and written back
 * to the store only once the editor is accepted.
 */
#include "automation/panel/TMacrosPanel.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

#include "automation/MacroRecorder.h"
#include "automation/MacrosManager.h"
#include "automation/MainFormMacros.h"
#include "automation/SearchFunctionManager.h"
#include "automation/panel/MacroPanelRules.h"
#include "automation/panel/MacrosIcons.h"
#include "automation/panel/TMacrosEditDlg.h"
#include "automation/panel/TMacrosInfoDlg.h"
#include "automation/panel/TMacrosStartRecordDlg.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TRegistry.h"
#include "shell/controls/ImageButton.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

// Used both by the delegate's size hint and by the size hint of each item, so the two have to
// agree.
constexpr int kRowHeight = 20;
constexpr int kRecordingBarHeight = 47;
const QColor kSelectedRow(0x33, 0x99, 0xFF);
// Name of the registry value that NavigationMacrosPCChange reads and, when the information window
// closes, writes.
const QString kFirstMacrosPageON = QStringLiteral("FirstMacrosPageON");
const QString kSaveEvent = QStringLiteral("Сценарий: Сохранение");

// Rows of 20 pixels: the macro's icon 4 pixels from the left, its name after it.
class TMacrosListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole row itself, without the base class, so background, icon, text and focus
    // frame all have to be drawn here, in that order.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // Rows of readable macros never set this role; the missing value is an invalid QVariant,
        // which converts to false.
        const bool unreadable = index.data(TMacrosPanel::kUnreadableRole).toBool();
        p->save();
        p->fillRect(r, selected ? kSelectedRow : QColor(Qt::white));
        const QPixmap icon = MacrosIcon(index.data(TMacrosPanel::kIconRole).toInt(), 16);
        if (unreadable)
            p->setOpacity(0.35);
        p->drawPixmap(r.x() + 4, r.y() + 1, icon);
        // Opacity is a painter setting and would fade the text too if it were not put back before
        // drawing the name.
        p->setOpacity(1.0);
        // An unreadable macro is told by its faded icon and italic name; its
        // grey would vanish on the selected row's blue, so there it is black.
        p->setPen(unreadable && !selected ? QColor(0x70, 0x70, 0x70) : QColor(Qt::black));
        QFont font = option.font;
        font.setItalic(unreadable);
        p->setFont(font);
        // The left margin of 4, the 16-pixel icon and a gap of 4: in a row starting at x = 0 the
        // name starts at 24.
        const int x = r.x() + 16 + 8;
        p->drawText(QRect(x, r.y() + 1, r.right() - x, r.height() - 1), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        // The row the keys act on while the list has the focus.
        if (option.state & QStyle::State_HasFocus) {
            // Moving the edges in by half a pixel centres the 1-pixel pen on the row's outermost
            // pixels, so the frame stays inside the row and is not cut off or left behind on a
            // neighbouring one.
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The items carry a size hint of width 0, which the base class returns, so a long name
        // does not widen the list.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }
};

void Attention(QWidget* parent, const QString& text)
{
    MessageBox(parent, text, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
}

// Finds a macro's current number by its file name, since numbers shift when the category is sorted
// or a macro is deleted. Gives -1 for a null category or when no name matches exactly.
int IndexOfFile(const TMacrosCategory* category, const QString& fileName)
{
    if (category)
        for (int i = 0; i < category->MacrosesCount(); ++i)
            if (category->Macroses[size_t(i)]->FileName == fileName)
                return i;
    return -1;
}

void SendSaveEvent(const QString& outcome, const TMacros& macros)
{
    try {
        TrackingAPI().SendEvent(kSaveEvent, outcome, macros.Name, QString::number(macros.OperationsCount()));
    } catch (...) {
        // A usage event never stops the command.
    }
}

}  // namespace

TMacrosPanel::TMacrosPanel(TMainForm* form, QWidget* parent) : QWidget(parent), m_form(form)
{
    setObjectName(QStringLiteral("MacrosPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    MacrosCategoryCB = new QComboBox(this);
    MacrosCategoryCB->setObjectName(QStringLiteral("MacrosCategoryCB"));
    MacrosCategoryCB->setAccessibleName(QStringLiteral("Категория сценариев"));
    MacrosCategoryCB->setEditable(false);
    column->addWidget(MacrosCategoryCB);

    MacrosListBox = new QListWidget(this);
    MacrosListBox->setObjectName(QStringLiteral("MacrosListBox"));
    // Lets the view measure one row and reuse the result, which holds because every row has the
    // same height.
    MacrosListBox->setUniformItemSizes(true);
    MacrosListBox->setItemDelegate(new TMacrosListDelegate(MacrosListBox));
    MacrosListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(MacrosListBox, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    auto makeButton = [this, buttons](const char* name, const QString& text, const char* art, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(MacrosButtonIcon(art));
        b->setToolTip(hint);
        // A click on a button leaves the keyboard focus in the list, so the keys go on acting on
        // the selected row.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
        return b;
    };
    PlayMacrosBitBtn = makeButton("PlayMacrosBitBtn", QStringLiteral("Запустить"), "Play",
                                  QStringLiteral("Запуск выделенного сценария для фото"));
    RecordNewMacrosBitBtn = makeButton("RecordNewMacrosBitBtn", CAPTION_REC_MACROS_REC, "Record",
                                       CAPTION_CREATE_NEW_MACROS);
    buttons->addStretch(1);
    EditMacrosBitBtn = makeButton("EditMacrosBitBtn", QString(), "Edit",
                                  QStringLiteral("Редактирование выделенного сценария"));
    DeleteMacrosBitBtn = makeButton("DeleteMacrosBitBtn", QString(), "Delete",
                                    QStringLiteral("Удаление выделенного сценария"));
    column->addLayout(buttons);

    MacrosMenu = new QMenu(this);
    MacrosMenu->setObjectName(QStringLiteral("MacrosMenu"));
    RecordNewMacrosPM = MacrosMenu->addAction(QStringLiteral("Записать новый"));
    RecordNewMacrosPM->setObjectName(QStringLiteral("RecordNewMacrosPM"));
    PlayMacrosPM = MacrosMenu->addAction(QStringLiteral("Запустить"));
    PlayMacrosPM->setObjectName(QStringLiteral("PlayMacrosPM"));
    EditMacrosPM = MacrosMenu->addAction(QStringLiteral("Реактировать"));
    EditMacrosPM->setObjectName(QStringLiteral("EditMacrosPM"));
    DeleteMacrosPM = MacrosMenu->addAction(QStringLiteral("Удалить"));
    DeleteMacrosPM->setObjectName(QStringLiteral("DeleteMacrosPM"));

    MacrosRecordingDlgTimer.setInterval(200);
    // Must come before the connections below: it creates StopRecordNewMacrosBitBtn, which one of
    // them uses.
    BuildRecordingBar();

    // The button, the menu item and the double-click share one handler, so each command checks its
    // own conditions instead of relying on a disabled button. A double-click on an unreadable row,
    // for example, reaches the play command and ends there, as no macro is selected.
    const auto play = [this] { Guarded(&TMacrosPanel::PlayMacrosBitBtnClick); };
    const auto record = [this] { Guarded(&TMacrosPanel::RecordNewMacrosBitBtnClick); };
    const auto edit = [this] { Guarded(&TMacrosPanel::EditMacrosBitBtnClick); };
    const auto remove = [this] { Guarded(&TMacrosPanel::DeleteMacrosBitBtnClick); };
    connect(PlayMacrosBitBtn, &QPushButton::clicked, this, play);
    connect(PlayMacrosPM, &QAction::triggered, this, play);
    connect(MacrosListBox, &QListWidget::itemDoubleClicked, this, play);
    connect(RecordNewMacrosBitBtn, &QPushButton::clicked, this, record);
    connect(RecordNewMacrosPM, &QAction::triggered, this, record);
    connect(EditMacrosBitBtn, &QPushButton::clicked, this, edit);
    connect(EditMacrosPM, &QAction::triggered, this, edit);
    connect(DeleteMacrosBitBtn, &QPushButton::clicked, this, remove);
    connect(DeleteMacrosPM, &QAction::triggered, this, remove);
    connect(StopRecordNewMacrosBitBtn, &QPushButton::clicked, this,
            [this] { Guarded(&TMacrosPanel::StopRecordNewMacrosBitBtnClick); });
    // This handler takes the new index, so it does not fit Guarded, which accepts commands without
    // arguments; it catches exceptions itself for the same reason.
    connect(MacrosCategoryCB, &QComboBox::currentIndexChanged, this, [this](int index) {
        try {
            MacrosCategoryCBChange(index);
        } catch (...) {
            ReportCurrentException();
        }
    });
    // Follows the user's moves through the list. While the list is refilled its signals are
    // blocked, so SelectMacrosCategory updates the buttons by itself at the end.
    connect(MacrosListBox, &QListWidget::currentRowChanged, this, [this] {
        UpdateMacrosBtns(ExistSelectiionMacros(MacrosCategoryCB, MacrosListBox), false);
    });
    connect(MacrosListBox, &QListWidget::customContextMenuRequested, this, &TMacrosPanel::MacrosListBoxContextMenu);
    connect(&MacrosRecordingDlgTimer, &QTimer::timeout, this, &TMacrosPanel::MacrosRecordingDlgTimerTimer);
}

// Defined here because destroying TempMacros needs the complete TMacros type, which the header
// only declares.
TMacrosPanel::~TMacrosPanel() = default;

TMacrosPanel* TMacrosPanel::Of(const TMainForm* form)
{
    // Searches the tab's children on each call and stores nothing, so the result is null while the
    // form, its tab or the panel does not exist.
    return form && form->MacrosTS ? form->MacrosTS->findChild<TMacrosPanel*>() : nullptr;
}

void TMacrosPanel::Guarded(void (TMacrosPanel::*command)())
{
    // Qt does not support exceptions that leave a slot and pass through its signal delivery, so
    // they have to end here.
    try {
        (this->*command)();
    } catch (...) {
        ReportCurrentException();
    }
}

void TMacrosPanel::BuildRecordingBar()
{
    // A thin bar across the top of the main window while a recording runs.
    MacrosRecordingPanel = new QToolBar(m_form);
    // The bar's parent is the main window, not this panel, so it can span the window and is shown
    // whichever side tab is open.
    MacrosRecordingPanel->setObjectName(QStringLiteral("MacrosRecordingPanel"));
    MacrosRecordingPanel->setMovable(false);
    MacrosRecordingPanel->setFloatable(false);
    // Takes the bar out of the main window's toolbar menu; otherwise the user could show or hide
    // it regardless of the recording state.
    MacrosRecordingPanel->toggleViewAction()->setVisible(false);
    MacrosRecordingPanel->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
    MacrosRecordingPanel->setContentsMargins(0, 0, 0, 0);
    MacrosRecordingPanel->setFixedHeight(kRecordingBarHeight);
    auto* bar = new QWidget(MacrosRecordingPanel);
    bar->setObjectName(QStringLiteral("MacrosRecordingBar"));
    bar->setFixedHeight(kRecordingBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the gradient is not inherited by the label and the
    // button on it.
    bar->setStyleSheet(QStringLiteral("QWidget#MacrosRecordingBar { background: qlineargradient(x1:0, y1:0, x2:0, "
                                      "y2:1, stop:0 #FFF4E8, stop:1 #F2C9A0); }"));
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    RecMacrosGOLabel = new QLabel(CAPTION_REC_MACROS_GO, bar);
    RecMacrosGOLabel->setObjectName(QStringLiteral("RecMacrosGOLabel"));
    RecMacrosGOLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #A01010"));
    StopRecordNewMacrosBitBtn = new QPushButton(CAPTION_REC_MACROS_STOP, bar);
    StopRecordNewMacrosBitBtn->setObjectName(QStringLiteral("StopRecordNewMacrosBitBtn"));
    StopRecordNewMacrosBitBtn->setIcon(MacrosButtonIcon("Stop"));
    StopRecordNewMacrosBitBtn->setToolTip(QStringLiteral("Остановить запись сценария"));
    row->addWidget(RecMacrosGOLabel);
    row->addStretch(1);
    row->addWidget(StopRecordNewMacrosBitBtn);
    MacrosRecordingPanel->addWidget(bar);
    // Starts a new toolbar row, so the bar does not share a line with the toolbars already at the
    // top.
    m_form->addToolBarBreak(Qt::TopToolBarArea);
    m_form->addToolBar(Qt::TopToolBarArea, MacrosRecordingPanel);
    MacrosRecordingPanel->hide();
}

// ---- Listing ------------------------------------------------------------------------

void TMacrosPanel::FillMacrosCategoryes(QComboBox* combo, QListWidget* list)
{
    {
        // Clearing and refilling would emit currentIndexChanged and list categories half-way
        // through; the single listing is done by the call after this block.
        const QSignalBlocker quiet(combo);
        combo->clear();
        // The entries are added in the store's order, one for each category, because
        // GetSelectedMacCategory uses the combo's index as the category number.
        if (MacrosManager)
            for (const auto& c : MacrosManager->Categoryes)
                combo->addItem(c->Name);
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
    SelectMacrosCategory(0, combo, list);
}

void TMacrosPanel::SelectMacrosCategory(int categoryNumber, QComboBox* combo, QListWidget* list)
{
    // The old category and row must be read before the list is cleared and the last category
    // overwritten, since they decide which row is selected afterwards. Values out of range become
    // 0: at the first listing the last category is -1, so it counts as 0.
    int previousCategory = LastSelectedMacrosCategory;
    if (previousCategory < 0 || previousCategory >= combo->count())
        previousCategory = 0;
    int previousRow = list->currentRow();
    if (previousRow < 0 || previousRow >= list->count())
        previousRow = 0;
    {
        // Without the blocker, emptying the list would emit currentRowChanged and update the
        // buttons against a half-built list.
        const QSignalBlocker quiet(list);
        list->clear();
    }
    // With no categories there is nothing to list: the list stays empty and the last category
    // keeps its value.
    if (combo->count() == 0) {
        MessageBox(m_form, MSG_CANT_READ_MACROS_CATEGORY, QStringLiteral("Ошибка!"), MB_OK | MB_ICONERROR);
        return;
    }
    // An index that no longer fits, such as -1 from a combo without a selection, lists the first
    // category.
    if (categoryNumber < 0 || categoryNumber >= combo->count())
        categoryNumber = 0;
    LastSelectedMacrosCategory = categoryNumber;

    const TMacrosCategory* category = MacrosManager ? MacrosManager->Category(categoryNumber) : nullptr;
    if (category) {
        const QSignalBlocker quiet(list);
        // Macros must be added first and in the category's own order: a row below MacrosesCount()
        // is taken directly as the macro's number.
        for (const auto& m : category->Macroses) {
            auto* item = new QListWidgetItem(m->Name, list);
            item->setData(kIconRole, MacrosIconIndex(m->IconNumber));
            item->setSizeHint(QSize(0, kRowHeight));
        }
        // Files that could not be read are shown, marked, and cannot be played.
        for (const QString& file : category->UnreadableFiles) {
            auto* item = new QListWidgetItem(
                QFileInfo(file).completeBaseName() + QStringLiteral(" (файл не читается)"), list);
            item->setData(kIconRole, 0);
            item->setData(kUnreadableRole, true);
            item->setToolTip(QStringLiteral("Файл сценария повреждён или не читается: ") + file);
            item->setSizeHint(QSize(0, kRowHeight));
        }
    }
    // The old row matters only in relation to its category. Relisting category 2 after an edit
    // passes true with the old row; switching from 2 to 0 passes false, as that row belonged to
    // another list.
    const int row = RowAfterListing(categoryNumber == previousCategory, previousRow, list->count());
    {
        const QSignalBlocker quiet(list);
        list->setCurrentRow(row);
    }
    UpdateMacrosBtns(ExistSelectiionMacros(combo, list), false);
}

void TMacrosPanel::MacrosCategoryCBChange(int index)
{
    SelectMacrosCategory(index);
}

bool TMacrosPanel::ExistSelectiionMacros(const QComboBox* combo, const QListWidget* list) const
{
    const TMacrosCategory* category = GetSelectedMacCategory(combo);
    // Rows of unreadable files do not count as a selection. With 3 macros and 2 unreadable files,
    // rows 0 to 2 give true, while rows 3 and 4, and -1 for no row, give false.
    return category && list->currentRow() >= 0 && list->currentRow() < category->MacrosesCount();
}

TMacros* TMacrosPanel::GetSelectedMacros(const QComboBox* combo, const QListWidget* list) const
{
    if (!ExistSelectiionMacros(combo, list))
        return nullptr;
    return GetSelectedMacCategory(combo)->Macros(list->currentRow());
}

TMacrosCategory* TMacrosPanel::GetSelectedMacCategory(const QComboBox* combo) const
{
    // Correct only while the combo still mirrors the store's categories; after the store is
    // rebuilt, FillMacrosCategoryes has to run first.
    return MacrosManager && combo ? MacrosManager->Category(combo->currentIndex()) : nullptr;
}

QString TMacrosPanel::GetMacrosFileNameByCatAndIdx(const TMacrosCategory* category, int index)
{
    const TMacros* m = category ? category->Macros(index) : nullptr;
    return m ? m->FileName : QString();
}

QString TMacrosPanel::SelectedUnreadableFile() const
{
    const TMacrosCategory* category = GetSelectedMacCategory();
    if (!category)
        return {};
    // Unreadable files follow the macros, so the macro count is their offset. With 3 macros, row 4
    // gives 1, the second unreadable file; a macro's row or no row gives a negative number and an
    // empty result.
    const int i = MacrosListBox->currentRow() - category->MacrosesCount();
    return i >= 0 && i < category->UnreadableFiles.size() ? category->UnreadableFiles.at(i) : QString();
}

// The caller passes in enabling whether a readable macro is selected; the category, the recording
// state and an unreadable selection are looked up here. With forPopupOnly the menu items change
// and the buttons keep their state.
void TMacrosPanel::UpdateMacrosBtns(bool enabling, bool forPopupOnly)
{
    const bool category = GetSelectedMacCategory() != nullptr;
    const bool recording = MacrosManager && MacrosManager->Recording;
    // An unreadable file can still be deleted.
    const bool deletable = enabling || !SelectedUnreadableFile().isEmpty();
    RecordNewMacrosPM->setEnabled(category && !recording);
    PlayMacrosPM->setEnabled(category && enabling);
    EditMacrosPM->setEnabled(category && enabling);
    DeleteMacrosPM->setEnabled(category && deletable);
    if (forPopupOnly)
        return;
    // Unlike the menu item, this button stays enabled during a recording, because it then serves
    // as the stop button.
    RecordNewMacrosBitBtn->setEnabled(category);
    PlayMacrosBitBtn->setEnabled(enabling);
    EditMacrosBitBtn->setEnabled(enabling);
    DeleteMacrosBitBtn->setEnabled(deletable);
}

void TMacrosPanel::MacrosListBoxContextMenu(const QPoint& pos)
{
    const QModelIndex index = MacrosListBox->indexAt(pos);
    // A right click selects the row under the pointer first, so the menu commands, which act on
    // the current row, apply to the row that was clicked.
    if (index.isValid())
        MacrosListBox->setCurrentRow(index.row());
    // Over empty space the current row stays as it was, but playing and editing are disabled in
    // the menu; the buttons below the list are left alone.
    UpdateMacrosBtns(index.isValid() && ExistSelectiionMacros(MacrosCategoryCB, MacrosListBox), true);
    MacrosListBox->viewport()->update();
    MacrosMenu->popup(MacrosListBox->viewport()->mapToGlobal(pos));
}

// ---- Playing ------------------------------------------------------------------------

void TMacrosPanel::PlayMacrosBitBtnClick()
{
    if (!m_form->HasPicture() || !MacrosManager)
        return;
    if (MacrosManager->Recording) {
        Attention(m_form, MSG_CANT_PLAY_WHILE_REC);
        return;
    }
    if (m_form->GetBlockProcess() && m_form->BlockAnotherFunction(m_form->BlockText))
        return;
    TMacros* macros = GetSelectedMacros();
    if (!macros)
        return;
    const double zoom = m_form->ImgView->Scale() * 100.0;
    // Scale() is a factor, so 0.333 becomes 33.3 and is kept as 33 percent. A scale that is zero,
    // negative or not finite falls back to 100, so the zoom restored after a cancel is usable.
    OldZoom = std::isfinite(zoom) && zoom > 0 ? int(std::lround(zoom)) : 100;
    QString error;
    const TPlayMacrosResult played = PlayMacrosInMainForm(m_form, *macros, &error);
    // A cancelled replay also gives the view its zoom back.
    if (MacrosManager && MacrosManager->CancelPressed)
        m_form->SetImageScale(OldZoom);
    // A macro that cannot be played as stored is the file's fault, not the
    // program's: a plain message says which step; an error goes to the report.
    if (played == playmaRefused) {
        Attention(m_form, error);
        return;
    }
    // Other failures that come with a text are thrown and end in Guarded, which reports them; a
    // failure without a text ends silently.
    if (played != playmaOK && !error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

// ---- Recording ----------------------------------------------------------------------

void TMacrosPanel::MacrosStartRecord()
{
    // The recorder gets a plain pointer while TempMacros keeps the ownership, so the macro must
    // not be destroyed before MacrosStopRecord has stopped the recorder.
    if (m_form->MacroRecorder)
        m_form->MacroRecorder->Start(TempMacros.get());
    if (MacrosManager)
        MacrosManager->Recording = true;
}

void TMacrosPanel::MacrosStopRecord()
{
    // Steps still undone when the recording stops are left out.
    if (m_form->MacroRecorder && m_form->MacroRecorder->IsRecording())
        m_form->MacroRecorder->Stop(m_form->HList->currentRow());
    // The flag is cleared even when no recorder was running, so a call without a recording does no
    // harm to the state.
    if (MacrosManager)
        MacrosManager->Recording = false;
}

void TMacrosPanel::ShowRecordingState(bool recording)
{
    // One button serves for both starting and stopping, so its icon and text follow the state. Its
    // start tooltip is put back by MacrosRecordFinished, not here.
    RecordNewMacrosBitBtn->setIcon(MacrosButtonIcon(recording ? "Stop" : "Record"));
    RecordNewMacrosBitBtn->setText(recording ? CAPTION_REC_MACROS_STOP : CAPTION_REC_MACROS_REC);
    if (recording) {
        StopRecordNewMacrosBitBtn->setText(CAPTION_REC_MACROS_STOP);
        RecordNewMacrosBitBtn->setToolTip(StopRecordNewMacrosBitBtn->toolTip());
        RecMacrosGOLabel->setText(CAPTION_REC_MACROS_GO);
    }
    MacrosRecordingPanel->setVisible(recording);
    // Reads MacrosManager->Recording as it is at this moment, so the result depends on whether the
    // caller has changed that flag yet.
    UpdateMacrosBtns(ExistSelectiionMacros(MacrosCategoryCB, MacrosListBox), false);
}

void TMacrosPanel::RecordNewMacrosBitBtnClick()
{
    if (!m_form->HasPicture())
        return;
    // While a recording runs, the same command ends it, which is why this test comes before the
    // checks for starting a new one.
    if (MacrosManager && MacrosManager->Recording) {
        MacrosRecordFinished();
        return;
    }
    if (MacrosManager && MacrosManager->Processing) {
        Attention(m_form, MSG_CANT_REC_WHILE_PLAY);
        return;
    }
    if (m_form->GetBlockProcess() && m_form->BlockAnotherFunction(m_form->BlockText))
        return;

    // The user's folder was removed while the program ran: the store is
    // built anew, which makes the folder again.
    const TMacrosCategory* user = MacrosManager ? MacrosManager->UserCategory() : nullptr;
    if (!user || !QFileInfo(user->FolderPath()).isDir()) {
        // The pointer in user belongs to the old store and must not be used from here on; the
        // category is looked up again below, once the boxes are refilled.
        RecreateMacrosStore(m_form);
        FillMacrosCategoryes();
    }
    if (!MacrosManager)
        return;
    const QString userName = MacrosManager->UserCategory() ? MacrosManager->UserCategory()->Name
                                                           : TMacrosManager::UserCategoryName();
    for (int i = 0; i < MacrosCategoryCB->count(); ++i)
        if (MacrosCategoryCB->itemText(i) == userName) {
            // New macros go into the user's category, so it is selected first. The listing is
            // called directly because the combo would send no signal if this entry were already
            // the current one, and the blocker prevents a second listing if it were not.
            const QSignalBlocker quiet(MacrosCategoryCB);
            MacrosCategoryCB->setCurrentIndex(i);
            SelectMacrosCategory(i);
        }

    TMacrosCategory* category = GetSelectedMacCategory();
    if (!category)
        return;
    TMacrosStartRecordDlg dialog(m_form);
    dialog.CategoryName = category->Name;
    dialog.CategoryFolder = category->FolderPath();
    dialog.MacrosNameEdit->setText(ProposeNewMacrosName(category, CAPTION_NEW_MACROS_NAME));
    if (dialog.Execute() != QDialog::Accepted)
        return;

    TMacros* created = category->CreateNewMacros(dialog.MacrosNameEdit->text(), 0);
    if (!created)
        return;  // the store said why
    QString error;
    // The recorder writes into a separate copy loaded from the new file, so the macro in the store
    // stays empty until the result is accepted in the editor.
    TempMacros = TMacros::Load(created->FileName, &error);
    if (!TempMacros) {
        // The macro was already added to the category, so a failed load has to take it out again;
        // otherwise an empty entry would remain.
        category->DeleteMacrosByNumber(IndexOfFile(category, created->FileName));
        Attention(m_form, error);
        return;
    }
    // The flag must be set before the display is updated: ShowRecordingState reads it to disable
    // the menu's record item.
    MacrosStartRecord();
    ShowRecordingState(true);
    // MacrosRecordFinished finds the category through this combo, so the choice must not change
    // while recording.
    MacrosCategoryCB->setEnabled(false);
}

void TMacrosPanel::StopRecordNewMacrosBitBtnClick()
{
    MacrosRecordFinished();
}

// Ends the recording, lets the user edit the result, then stores it or removes the new file. If
// there is no picture or another function blocks the window, it returns false before changing
// anything and the recording goes on.
bool TMacrosPanel::MacrosRecordFinished()
{
    if (!m_form->HasPicture())
        return false;
    if (m_form->GetBlockProcess() && m_form->BlockAnotherFunction(m_form->BlockText))
        return false;
    // Recording is still set here, so the menu's record item stays disabled for now; the relisting
    // near the end, after the flag is cleared, enables it again.
    ShowRecordingState(false);
    MacrosStopRecord();

    // Takes the macro out of the member, so TempMacros is empty from here on and the recorded
    // steps are freed when this method ends, whichever branch is taken.
    std::unique_ptr<TMacros> recorded = std::move(TempMacros);
    TMacrosCategory* category = GetSelectedMacCategory();
    bool saved = false;
    QString savedFile;
    if (category && recorded) {
        // Looked up by file name, as the new macro's number in the category was not kept when the
        // recording began.
        const int index = IndexOfFile(category, recorded->FileName);
        if (recorded->OperationsCount() > 0) {
            // The editor works on a second copy, so recorded keeps the state from the end of the
            // recording, which the usage event takes its name and step count from.
            TMacros copy;
            copy.CopyMacros(*recorded);
            TMacrosEditDlg editor(m_form);
            editor.TempMacros = &copy;
            editor.TempIconNum = copy.IconNumber;
            if (editor.Execute() == QDialog::Accepted) {
                if (TMacros* stored = category->Macros(index)) {
                    stored->CopyMacros(copy);
                    QString error;
                    if (!stored->Save(&error))
                        Attention(m_form, error);
                    // Registers the saved macro with the function search as well, so it can be
                    // found there without a restart.
                    if (m_form->SearchFunctionManager)
                        m_form->SearchFunctionManager->AddMacrosAsFunction(*stored);
                    // Kept before sorting: afterwards index may point to another macro, so the row
                    // is found again by this name.
                    savedFile = stored->FileName;
                    category->SortByName();  // the editor may have renamed it
                    saved = true;
                }
                SendSaveEvent(QStringLiteral("Сохранён"), *recorded);
            } else {
                // Declining the editor discards the recording along with the file that was created
                // for it at the start.
                category->DeleteMacrosByNumber(index);
                SendSaveEvent(QStringLiteral("ОтменаСохранения"), *recorded);
            }
        } else if (index >= 0) {
            // Nothing was recorded: the new, empty file goes away.
            category->DeleteMacrosByNumber(index);
        }
    }

    SelectMacrosCategory(MacrosCategoryCB->currentIndex());
    // The relisting chooses a row by its old number, which says nothing about where the new macro
    // was sorted in, so its row is set explicitly.
    if (saved && category)
        MacrosListBox->setCurrentRow(IndexOfFile(category, savedFile));
    MacrosRecordingDlgTimer.start();
    MacrosCategoryCB->setEnabled(true);
    RecordNewMacrosBitBtn->setToolTip(CAPTION_CREATE_NEW_MACROS);
    return saved;
}

void TMacrosPanel::MacrosRecordingDlgTimerTimer()
{
    MacrosRecordingDlgTimer.stop();
}

// ---- Editing and deleting -------------------------------------------------------------

void TMacrosPanel::EditMacrosBitBtnClick()
{
    if (MacrosManager && MacrosManager->Recording) {
        Attention(m_form, MSG_CANT_EDIT_WHILE_REC);
        return;
    }
    const TMacros* macros = GetSelectedMacros();
    if (!macros)
        return;
    // Editing relists the category and loses the scroll position, so it is read beforehand and put
    // back afterwards.
    const int top = MacrosListBox->verticalScrollBar()->value();
    MacrosEditing(macros->FileName);
    // The focus is taken only if the macros tab is still the open one; otherwise it would be
    // pulled away from another tab.
    if (m_form->NavigationMacrosPC->currentWidget() == m_form->MacrosTS && MacrosListBox->currentRow() >= 0) {
        MacrosListBox->setFocus();
        MacrosListBox->verticalScrollBar()->setValue(top);
    }
}

void TMacrosPanel::MacrosEditing(const QString& macrosFileName)
{
    // The category is listed anew on every path, also after an error.
    try {
        EditMacrosFile(macrosFileName);
    } catch (...) {
        // The exception is passed on after the relisting, so Guarded still reports it when the
        // command came from the panel.
        SelectMacrosCategory(MacrosCategoryCB->currentIndex());
        throw;
    }
    SelectMacrosCategory(MacrosCategoryCB->currentIndex());
}

void TMacrosPanel::EditMacrosFile(const QString& macrosFileName)
{
    QString error;
    // Loaded afresh from the file, so leaving the editor without accepting changes neither the
    // stored macro nor the file.
    std::unique_ptr<TMacros> copy = TMacros::Load(macrosFileName, &error);
    if (!copy) {
        Attention(m_form, error);
        return;
    }
    TMacrosEditDlg editor(m_form);
    editor.TempMacros = copy.get();
    editor.TempIconNum = copy->IconNumber;
    if (editor.Execute() != QDialog::Accepted || !MacrosManager)
        return;
    // Found by file name only after the editor closes, so no pointer into the store is held while
    // the dialog runs.
    TMacros* stored = MacrosManager->GetMacrosByFileName(macrosFileName);
    if (!stored)
        return;
    stored->CopyMacros(*copy);
    if (!stored->Save(&error))
        Attention(m_form, error);
    // The lookup does not tell which category holds the macro, so every one is sorted.
    for (const auto& category : MacrosManager->Categoryes)
        category->SortByName();  // a new name takes its place in the list
}

void TMacrosPanel::DeleteMacrosBitBtnClick()
{
    if (MacrosManager && MacrosManager->Recording) {
        Attention(m_form, MSG_CANT_EDIT_WHILE_REC);
        return;
    }
    TMacrosCategory* category = GetSelectedMacCategory();
    // Empty for a readable macro; this later decides between deletion through the category and
    // removal of the bare file.
    const QString unreadable = SelectedUnreadableFile();
    if (!category || (!ExistSelectiionMacros(MacrosCategoryCB, MacrosListBox) && unreadable.isEmpty()))
        return;
    if (MessageBox(m_form, MSG_DELETE_MACROS, CAPTION_ATTENTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (unreadable.isEmpty()) {
        // A macro's row equals its number in the category, because macros are listed before
        // unreadable files.
        category->DeleteMacrosByNumber(MacrosListBox->currentRow());
    } else {
        QFile::remove(unreadable);
        // The entry is dropped only when the file is really gone, including when something else
        // removed it first. If the removal fails, the row appears again after the relisting.
        if (!QFileInfo::exists(unreadable))
            category->UnreadableFiles.removeAll(unreadable);
    }
    SelectMacrosCategory(MacrosCategoryCB->currentIndex());
}

// ---- Tab change ------------------------------------------------------------------------

void TMacrosPanel::NavigationMacrosPCChange()
{
    if (m_form->NavigationMacrosPC->currentWidget() == m_form->MacrosTS) {
        bool firstVisit = true;
        TRegistry reg;
        try {
            // The window is due when the value is missing, true or unreadable; only a stored false
            // suppresses it.
            if (OpenProgramRegistryKey(&reg) && reg.ValueExists(kFirstMacrosPageON))
                firstVisit = reg.ReadBool(kFirstMacrosPageON);
        } catch (...) {
            firstVisit = true;  // an unreadable value counts as absent
        }
        // m_info is a QPointer and becomes null when the window is destroyed on closing, so
        // returning to the tab while it is still open does not create a second one.
        if (firstVisit && !m_info) {
            // The window's only button and its close box end it with Cancel,
            // so it shows on the first visit only. It does not hold up the
            // tab change: its answer is written when it closes.
            auto remember = [](int result) {
                try {
                    TRegistry r;
                    if (OpenProgramRegistryKey(&r))
                        r.WriteBool(kFirstMacrosPageON, result == QDialog::Accepted);
                } catch (...) {
                    // The settings store reports its own write failures at close.
                }
            };
            if (TMacrosInfoDlg::ShowHook()) {
                TMacrosInfoDlg info(m_form);
                // With a hook set, its result takes the place of the user's answer and is stored
                // at once; the window is a local object and is not opened here.
                remember(TMacrosInfoDlg::ShowHook()(info));
            } else {
                m_info = new TMacrosInfoDlg(m_form);
                m_info->setAttribute(Qt::WA_DeleteOnClose);
                // The handler may run long after this method has returned, which is fine because
                // it captures nothing and opens its own registry object.
                connect(m_info, &QDialog::finished, m_info, remember);
                m_info->open();
            }
        }
    }
    // Runs on every tab change, not just for the macros tab, whenever the crop button is down.
    if (m_form->BtCrop && m_form->BtCrop->Down() && m_form->OtherMainForm)
        m_form->OtherMainForm->SetEditPanelSize(true);
}
