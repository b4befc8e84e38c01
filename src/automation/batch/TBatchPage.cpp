/*
 * Fills the batch tab of the photo browser: it keeps the list of pictures, gathers the settings
 * and carries a run from the start button to the result window. The list is m_files, and file
 * choosers, drops, folder reads, the viewer and saved packages change it through SetItems, which
 * keeps the grid in step. BitBtn1Click turns the controls into TBatchSettings and hands a
 * TBatchRun the page's host, which lends the main window's picture to the macro replay; that
 * picture is put back when the run ends. Events are processed after each file, which is how Cancel
 * gets through while the loop is busy.
 */
#include "automation/batch/TBatchPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/fs/FolderRead.h"
#include "platform/fs/ReachableName.h"
#include "automation/MacroPlayer.h"
#include "automation/MacrosManager.h"
#include "automation/panel/MacrosIcons.h"
#include "automation/panel/TMacrosPanel.h"
#include "document/open/FileMessages.h"
#include "document/recent/ListForms.h"
#include "output/browser/BrowserOps.h"
#include "output/browser/TForm1.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/dialogs/TFinaBatch.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

// Registry value holding the index of the macro category: FormClose writes it and FormActivate
// reads it back.
const QString kCategoryValue = QStringLiteral("MacCategoryPocket12_0");
constexpr int kThumbSide = 96;
// Compared in dropEvent with the length of the whole local path, not of the bare file name.
constexpr int kMaxDroppedNameLength = 255;

// Refuses the characters a file name cannot hold while typing, and strips
// any that get in otherwise.
class TNameCharFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key press, so the character does not reach the edit line.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Pasted or programmatic text brings no key press of its own here; the editTextChanged
        // handler in GuardNameBox cleans that.
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Keys that give no text, such as the arrows, have an empty text() and pass through.
            if (text.size() == 1 && IsForbiddenNameChar(text[0]))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Two layers keep the text clean: the key filter stops a forbidden character before it shows, and
// the change handler removes those that arrive by another way. The filter is a child of the box
// and goes with it.
void GuardNameBox(QComboBox* box)
{
    // Has to come first: a combo box has no line edit until it is editable, and the next line uses
    // it.
    box->setEditable(true);
    box->lineEdit()->installEventFilter(new TNameCharFilter(box));
    QObject::connect(box, &QComboBox::editTextChanged, box, [box](const QString& text) {
        const QString clean = StripForbiddenNameChars(text);
        if (clean != text) {
            // Setting the cleaned text would emit editTextChanged again; with the box's signals
            // blocked the handler does not run a second time for its own change.
            const QSignalBlocker quiet(box);
            box->setEditText(clean);
        }
    });
}

// Macro rows: the macro's icon 4 pixels from the left, the name after it,
// and a check mark at the right edge, filled on the selected row.
class TMacroRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole row itself, background included, and takes the selection from the option's
    // state. The check mark is therefore the selection shown a second time, not a separate state
    // to keep.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(option.rect, selected ? QColor(51, 153, 255) : option.palette.base().color());
        const QPixmap icon = MacrosIcon(index.data(TMacrosPanel::kIconRole).toInt(), 16);
        // Centres the 16 pixel icon in the row; the check box starts at the same height.
        const int iy = option.rect.top() + (option.rect.height() - 16) / 2;
        if (!icon.isNull())
            p->drawPixmap(option.rect.left() + 4, iy, icon);
        // The name starts 28 pixels in (4 margin, 16 icon, 8 gap) and stops 24 short of the right
        // edge, clear of the check box. In a row covering x 0 to 199 the text runs from 28 to 175
        // and the box from 181 to 194.
        const QRect text = option.rect.adjusted(4 + 16 + 8, 0, -24, 0);
        p->setPen(selected ? Qt::white : option.palette.text().color());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        const QRect box(option.rect.right() - 18, iy, 14, 14);
        p->setPen(selected ? Qt::white : Qt::gray);
        p->setBrush(Qt::NoBrush);
        p->drawRect(box);
        if (selected) {
            p->setPen(QPen(Qt::white, 2));
            // Two strokes make the tick. Measured from the box's corner they go from (3, 6) down
            // to (5, 10) and then up to (11, 3); both use the same middle point, so a change to
            // one needs the same change in the other.
            p->drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
            p->drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2, box.top() + 3);
        }
        p->restore();
    }
};

// The main window's side of a run: its picture carries the macro replay,
// RAW files go through the RAW dialog, the progress window takes Cancel.
class TPageHost : public IBatchHost {
public:
    // The three pointers are borrowed. The page and the progress window must outlive the host; the
    // form may be null, and PlayMacro then has nothing to do.
    TPageHost(TBatchPage* page, TMainForm* form, TBatchProgressDlg* progress)
        : m_page(page), m_form(form), m_progress(progress)
    {
    }

    // The replay works on the main window, so the file's picture is copied into it, changed there
    // and copied back. The window's former picture is lost at this point; BitBtn1Click has saved
    // it beforehand and restores it after the run.
    bool PlayMacro(TBitmap32& picture, QString* error) override
    {
        TMacros* macros = m_page->SelectedMacros();
        // No selected macro, no manager or no main window counts as success, and the picture goes
        // on unchanged.
        if (!macros || !MacrosManager || !m_form)
            return true;
        // Both bitmaps take the new picture, as in RestorePicture; setting one alone would leave
        // the other with the picture of the file before.
        m_form->ImgView->Bitmap() = picture;
        m_form->BaseBitmap = picture;
        // Switched off again for each replay. It is not switched on here but in the scope guard of
        // BitBtn1Click, once the whole run is over.
        WaitFormCanShow = false;
        TReplayHost host(m_form);
        QString reason;
        const TPlayMacrosResult played = macros->Play(*MacrosManager, host, &reason);
        // Read back before the outcome is looked at, so the caller's picture is overwritten on
        // failure too and should not be used after a false.
        picture = m_form->ImgView->Bitmap();
        if (played != playmaOK) {
            // The player may fail without giving a reason; the result window still needs some text
            // to show.
            if (error)
                *error = reason.isEmpty() ? QStringLiteral("сценарий не выполнен") : reason;
            return false;
        }
        return true;
    }
    TBatchRawAnswer AskRaw(const QString& file, TBitmap32& picture, DlgOpenRAW::TPresetRecord& settings,
                           bool& forAll, QString* error) override
    {
        return TBatchRawDialogs::Ask(m_page->window(), file, picture, settings, forAll, error);
    }
    bool DevelopRaw(const QString& file, const DlgOpenRAW::TPresetRecord& settings, TBitmap32& picture,
                    QString* error) override
    {
        return TBatchRawDialogs::Develop(m_page->window(), file, settings, picture, error);
    }
    bool AskSkipAllRaw() override
    {
        return MessageBox(m_page->window(), MSG_CAN_USE_RAW_IN_POCKET, CAPTION_ATTENTION,
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    // The index counts from 0 and the two bars use it differently. With three files BaWait runs
    // from 0 to 2 and is full at index 2, while the progress window adds one and shows 3 of 3.
    void FileDone(int index) override
    {
        m_page->BaWait->setValue(index);
        m_progress->SetDone(index, QString());
        if (TBatchPage::FileDoneHook())
            TBatchPage::FileDoneHook()(m_progress, index);
        // Clicks and repaints wait for this call, a press of Cancel among them. Since it can also
        // deliver other events to the page, BitBtn1Click refuses to start while m_running is set.
        QApplication::processEvents();
    }
    // Reads the flag that CancelClick sets; asking does not clear it, so a cancelled run stays
    // cancelled.
    bool CancelRequested() override { return m_progress->CancelPressed(); }
    void TellMetadataDropped() override
    {
        MessageBox(m_page->window(),
                   QStringLiteral("Модуль чтения файлов не смог подготовить сведения о снимке (EXIF, XMP, IPTC): "
                                  "фото записываются без них."),
                   CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
    }

private:
    // The replay inside a run makes no history point and shows no progress.
    class TReplayHost : public IMacroPlayerHost {
    public:
        explicit TReplayHost(TMainForm* form) : m_form(form) {}
        TBitmap32 Picture() const override { return m_form->ImgView->Bitmap(); }
        // Puts a picture back into both bitmaps, matching the way PlayMacro sets them before the
        // replay.
        void RestorePicture(const TBitmap32& picture) override
        {
            m_form->ImgView->Bitmap() = picture;
            m_form->BaseBitmap = picture;
        }
        // The operation changes the main window's picture in place; Picture and the read-back in
        // PlayMacro see its result there.
        bool RunOperation(int operationId, const QStringList& pieces, QString* error) override
        {
            return m_form->RunMacroOperation(operationId, pieces, error);
        }
        // Empty on purpose for a batch: events are handled between files in FileDone, not between
        // the steps of a macro.
        void ProcessEvents() override {}
        void CommitReplay(const QString&) override {}

    private:
        TMainForm* m_form;
    };

    TBatchPage* m_page;
    TMainForm* m_form;
    TBatchProgressDlg* m_progress;
};

}  // namespace

// ---- the list-name dialog ----------------------------------------------------------

TPocketSaveDlg::TPocketSaveDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PocketSaveDlg"));
    setWindowTitle(QStringLiteral("Сохранение пакета"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Имя пакета:"), this);
    SName = new QLineEdit(this);
    SName->setObjectName(QStringLiteral("SName"));
    layout->addWidget(Label1);
    layout->addWidget(SName);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    SOK = new QPushButton(QStringLiteral("ОК"), this);
    // Makes Enter in the name box press OK and so go through the checks of SOKClick.
    SOK->setDefault(true);
    SNO = new QPushButton(QStringLiteral("Отмена"), this);
    row->addWidget(SOK);
    row->addWidget(SNO);
    layout->addLayout(row);
    connect(SOK, &QPushButton::clicked, this, &TPocketSaveDlg::SOKClick);
    connect(SNO, &QPushButton::clicked, this, &QDialog::reject);
    Prepare();
}

// Called by the constructor and again by ToolButton7Click before showing. The suggested name is
// selected, so typing replaces it at once.
void TPocketSaveDlg::Prepare()
{
    SName->setText(MSG_NEW_POCKET);
    SName->selectAll();
}

// Both the checks and the save use this trimmed form, so a name of blanks counts as empty and
// outer blanks do not reach the saved name.
QString TPocketSaveDlg::Name() const
{
    return SName->text().trimmed();
}

void TPocketSaveDlg::SOKClick()
{
    // Each refused name returns without accept(), which leaves the dialog open with the text still
    // there to correct. The empty name is tested first because it has a message of its own.
    if (Name().isEmpty()) {
        MessageBox(this, MSG_NIL_NAME_POCKET, CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
        return;
    }
    QString why;
    if (!CheckBatchListName(Name(), &why)) {
        MessageBox(this, why, CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
        return;
    }
    accept();
}

// ---- the progress window ------------------------------------------------------------

TBatchProgressDlg::TBatchProgressDlg(int count, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BatchProgressDlg"));
    setWindowTitle(QStringLiteral("Пакетная обработка"));
    // The window is opened with show(), not exec(), so the run can go on under it; being
    // application modal it still keeps input from the program's other windows.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    Label = new QLabel(QStringLiteral("Обработка фотографий..."), this);
    Bar = new QProgressBar(this);
    // At least 1, because Qt draws a range of 0 to 0 as a busy bar with no position.
    Bar->setRange(0, std::max(1, count));
    Bar->setValue(0);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    layout->addWidget(Label);
    layout->addWidget(Bar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ButtonCancel);
    layout->addLayout(row);
    resize(380, 110);
    connect(ButtonCancel, &QPushButton::clicked, this, &TBatchProgressDlg::CancelClick);
}

// Takes the index of the finished file and shows a count: index 2 of a list of 5 sets the bar to 3
// and the text to 3 of 5. The total is read back from the bar's maximum, which the constructor set
// from the list's length.
void TBatchProgressDlg::SetDone(int index, const QString&)
{
    Bar->setValue(index + 1);
    Label->setText(QStringLiteral("Обработано фотографий: %1 из %2").arg(index + 1).arg(Bar->maximum()));
}

void TBatchProgressDlg::CancelClick()
{
    // Nothing is interrupted here. The run asks for this flag before its next file, so the current
    // file is finished first; the disabled button and the text tell the user that the press was
    // taken.
    m_cancel = true;
    ButtonCancel->setEnabled(false);
    Label->setText(QStringLiteral("Обработка будет остановлена после текущего файла..."));
}

// ---- the page ----------------------------------------------------------------------------

std::function<void(TBatchProgressDlg*, int)>& TBatchPage::FileDoneHook()
{
    // One hook shared by all pages, made on first use. It starts empty, and calling an empty
    // std::function throws, which is why FileDone tests it before the call.
    static std::function<void(TBatchProgressDlg*, int)> hook;
    return hook;
}

TBatchPage* TBatchPage::Of(const TForm1* browser)
{
    // Works because the constructor makes the page a child of the browser's BatchPage. Null comes
    // back for a null browser, for one without that tab and for one whose page is not built yet.
    return browser && browser->BatchPage ? browser->BatchPage->findChild<TBatchPage*>() : nullptr;
}

TBatchPage::TBatchPage(TForm1* browser, TMainForm* mainForm)
    : QWidget(browser->BatchPage), m_browser(browser), m_main(mainForm)
{
    setObjectName(QStringLiteral("BatchPageContent"));
    // This layout belongs to the browser's tab and makes the page fill it; the page's own layout
    // is made in BuildList.
    auto* pageLayout = new QHBoxLayout(browser->BatchPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(this);
    setAcceptDrops(true);
    // The order matters: BuildSettings adds its column to the layout made by BuildList, and
    // UpdateEnabling touches controls from both the naming and the size groups, which must exist
    // by then.
    BuildList();
    BuildSettings();
    UpdateEnabling();

    // The page is the context object of these connections, so they end with it and cannot call a
    // page that is gone.
    connect(browser, &TForm1::BatchPageShowing, this, [this] { Guarded([this] { FormActivate(); }); });
    connect(browser, &TForm1::BatchPageClosing, this, [this] { Guarded([this] { FormClose(); }); });
    connect(browser, &TForm1::AddToBatch, this,
            [this](const QStringList& files) { Guarded([this, files] { AddFromViewer(files); }); });
}

TBatchPage::~TBatchPage() = default;

// Commands started by signals go through here because an exception must not escape from a slot
// into Qt's event loop. The command is dropped at the point of the throw; steps it had already
// taken stay.
void TBatchPage::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (...) {
        ReportCurrentException();
    }
}

void TBatchPage::BuildList()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* left = new QWidget(this);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);

    ToolPanel = new QWidget(left);
    // The panel's resize events come to eventFilter, which chooses between captions and icons for
    // the two package buttons.
    ToolPanel->installEventFilter(this);
    auto* tools = new QHBoxLayout(ToolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    auto tool = [this](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new QToolButton(ToolPanel);
        b->setObjectName(name);
        b->setText(caption);
        // A button without a hint uses its caption, so the text stays available when
        // ToolPanelResize reduces the button to an icon.
        b->setToolTip(hint.isEmpty() ? caption : hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    OpenPhotoSB = tool(QStringLiteral("OpenPhotoSB"), QStringLiteral("Добавить фото"), {});
    OpenDirSB = tool(QStringLiteral("OpenDirSB"), QStringLiteral("Добавить папку"), {});
    DelSelectedSB = tool(QStringLiteral("DelSelectedSB"), QStringLiteral("✕"), QStringLiteral("Удалить выделенные"));
    ClearSB = tool(QStringLiteral("ClearSB"), QStringLiteral("⌫"), QStringLiteral("Удалить все"));
    LoadPockSB = tool(QStringLiteral("LoadPockSB"), QStringLiteral("Загрузить пакет"), {});
    SavePockSB = tool(QStringLiteral("SavePockSB"), QStringLiteral("Сохранить пакет"), {});
    for (QToolButton* b : {OpenPhotoSB, OpenDirSB, DelSelectedSB, ClearSB})
        tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(LoadPockSB);
    tools->addWidget(SavePockSB);
    ll->addWidget(ToolPanel);

    BatchView = new TThumbnailGrid(kThumbSide, left);
    BatchView->setObjectName(QStringLiteral("BatchView"));
    BatchView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BatchView->setContextMenuPolicy(Qt::CustomContextMenu);
    BatchView->setTextElideMode(Qt::ElideLeft);  // long names keep their ends
    // The centre button lies outside the layout, so the page has to hear of the grid's resizes to
    // move it along.
    BatchView->installEventFilter(this);
    ll->addWidget(BatchView, 1);
    // Over the list, as the list's sibling: a list's own children are no
    // part of what a screen reader finds in the window.
    AddPhotoCentreBtn = new QPushButton(QStringLiteral("Добавить фото для обработки"), left);
    AddPhotoCentreBtn->setObjectName(QStringLiteral("AddPhotoCentreBtn"));
    AddPhotoCentreBtn->adjustSize();

    BaWait = new QProgressBar(left);
    BaWait->setObjectName(QStringLiteral("BaWait"));
    BaWait->setRange(0, 0);
    BaWait->setValue(0);
    BaWait->setTextVisible(false);
    // The idle bar ends up with a range of 0 to 1, since 0 to 0 would show it as busy.
    BaWait->setRange(0, 1);
    ll->addWidget(BaWait);
    outer->addWidget(left, 3);

    BatchMenu = new QMenu(this);
    QAction* del = BatchMenu->addAction(QStringLiteral("Удалить"));
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    QAction* clear = BatchMenu->addAction(QStringLiteral("Очистить список"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QAction* view = BatchMenu->addAction(QStringLiteral("Просмотр"));
    view->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    for (QAction* a : {del, clear, view}) {
        // The keys work while the focus is in the grid, to which the actions are added for this
        // purpose. A window-wide Delete would compete with editing in the folder and name boxes.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        BatchView->addAction(a);
    }
    connect(del, &QAction::triggered, this, [this] { Guarded([this] { ToolButton9Click(); }); });
    // The menu command clears the list without asking; the tool button goes through
    // ToolButton3Click, which asks first.
    connect(clear, &QAction::triggered, this, [this] { Guarded([this] { N21Click(); }); });
    connect(view, &QAction::triggered, this, [this] { Guarded([this] { ToolButton4Click(); }); });
    // A scroll area reports this position in its viewport's coordinates, so the viewport has to do
    // the mapping; the grid itself would be off by its frame.
    connect(BatchView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { BatchMenu->popup(BatchView->viewport()->mapToGlobal(pos)); });

    connect(OpenPhotoSB, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton1Click(); }); });
    connect(AddPhotoCentreBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ToolButton1Click(); }); });
    connect(OpenDirSB, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton2Click(); }); });
    connect(DelSelectedSB, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton9Click(); }); });
    connect(ClearSB, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton3Click(); }); });
    connect(LoadPockSB, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton6Click(); }); });
    connect(SavePockSB, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton7Click(); }); });
}

void TBatchPage::BuildSettings()
{
    SettingsArea = new QScrollArea(this);
    SettingsArea->setWidgetResizable(true);
    SettingsArea->setMinimumWidth(280);
    auto* content = new QWidget(SettingsArea);
    auto* cl = new QVBoxLayout(content);

    auto* save = new QGroupBox(QStringLiteral("Параметры сохранения"), content);
    auto* sg = new QGridLayout(save);
    BatchFormat = new QComboBox(save);
    BatchFormat->setObjectName(QStringLiteral("BatchFormat"));
    BatchFormat->addItems(BatchFormatNames());
    // The position in the list is the value of TBatchFormat: Settings casts the index straight
    // back. The names from BatchFormatNames must therefore keep the order of the enumeration.
    BatchFormat->setCurrentIndex(int(TBatchFormat::Jpeg));
    JQ = new QSpinBox(save);
    JQ->setObjectName(QStringLiteral("JQ"));
    JQ->setRange(10, 100);
    JQ->setValue(80);
    BaDir = new QLineEdit(save);
    BaDir->setObjectName(QStringLiteral("BaDir"));
    BaDirButton = new QPushButton(QStringLiteral("..."), save);
    BaDirButton->setFixedWidth(30);
    BaDirButton->setAccessibleName(QStringLiteral("Выбрать папку"));
    sg->addWidget(new QLabel(QStringLiteral("Формат"), save), 0, 0);
    sg->addWidget(BatchFormat, 0, 1, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("Качество"), save), 1, 0);
    sg->addWidget(JQ, 1, 1, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("Папка"), save), 2, 0);
    sg->addWidget(BaDir, 2, 1);
    sg->addWidget(BaDirButton, 2, 2);
    cl->addWidget(save);

    auto* names = new QGroupBox(QStringLiteral("Имена файлов"), content);
    auto* ng = new QGridLayout(names);
    // The three naming buttons exclude one another because they share a parent. ALW and ALH sit in
    // ResizeGroup and form a set of their own, so choosing one side does not disturb the naming.
    NameSame = new QRadioButton(QStringLiteral("Без изменения"), names);
    NameAdd = new QRadioButton(QStringLiteral("Добавить"), names);
    NameSeq = new QRadioButton(QStringLiteral("Номер"), names);
    NameSeq->setChecked(true);
    AddWord = new QComboBox(names);
    AddWord->setObjectName(QStringLiteral("AddWord"));
    GuardNameBox(AddWord);
    AddWord->addItems(BatchAddWordEntries());
    AddWord->setCurrentIndex(0);
    AddSeq = new QComboBox(names);
    AddSeq->setObjectName(QStringLiteral("AddSeq"));
    GuardNameBox(AddSeq);
    AddSeq->addItems(BatchSequenceEntries());
    AddSeq->setCurrentIndex(0);
    OnlyName = new QCheckBox(QStringLiteral("Только переименовать"), names);
    ng->addWidget(NameSame, 0, 0, 1, 2);
    ng->addWidget(NameAdd, 1, 0);
    ng->addWidget(AddWord, 1, 1);
    ng->addWidget(NameSeq, 2, 0);
    ng->addWidget(AddSeq, 2, 1);
    ng->addWidget(OnlyName, 3, 0, 1, 2);
    cl->addWidget(names);

    ResEn = new QCheckBox(QStringLiteral("Изменить размер фото"), content);
    cl->addWidget(ResEn);
    ResizeGroup = new QGroupBox(QStringLiteral("Размер изображений"), content);
    auto* rg = new QGridLayout(ResizeGroup);
    BWD = new QSpinBox(ResizeGroup);
    BWD->setObjectName(QStringLiteral("BWD"));
    BWD->setRange(kBatchMinSide, kBatchMaxSide);
    BWD->setValue(800);
    BHT = new QSpinBox(ResizeGroup);
    BHT->setObjectName(QStringLiteral("BHT"));
    BHT->setRange(kBatchMinSide, kBatchMaxSide);
    BHT->setValue(600);
    SavePropos = new QCheckBox(QStringLiteral("Сохранять пропорции"), ResizeGroup);
    SavePropos->setChecked(true);
    ALW = new QRadioButton(QStringLiteral("Ширине"), ResizeGroup);
    ALH = new QRadioButton(QStringLiteral("Высоте"), ResizeGroup);
    ALW->setChecked(true);
    BatchFilter = new QComboBox(ResizeGroup);
    BatchFilter->setObjectName(QStringLiteral("BatchFilter"));
    BatchFilter->addItems(BatchFilterNames());
    BatchFilter->setCurrentIndex(kBatchDefaultFilter);
    BatchRes = new QCheckBox(QStringLiteral("Повышение резкости"), ResizeGroup);
    rg->addWidget(new QLabel(QStringLiteral("Ширина"), ResizeGroup), 0, 0);
    rg->addWidget(BWD, 0, 1);
    rg->addWidget(new QLabel(QStringLiteral("Высота"), ResizeGroup), 1, 0);
    rg->addWidget(BHT, 1, 1);
    rg->addWidget(SavePropos, 2, 0, 1, 2);
    rg->addWidget(new QLabel(QStringLiteral("Выравнивать по:"), ResizeGroup), 3, 0, 1, 2);
    rg->addWidget(ALW, 4, 0);
    rg->addWidget(ALH, 4, 1);
    rg->addWidget(new QLabel(QStringLiteral("Фильтр"), ResizeGroup), 5, 0);
    rg->addWidget(BatchFilter, 5, 1);
    rg->addWidget(BatchRes, 6, 0, 1, 2);
    cl->addWidget(ResizeGroup);

    UseMacrosChBox = new QCheckBox(QStringLiteral("Применить Сценарий"), content);
    cl->addWidget(UseMacrosChBox);
    MacrosGroup = new QGroupBox(QStringLiteral("Сценарии"), content);
    auto* mg = new QVBoxLayout(MacrosGroup);
    MacrosCategoryCB = new QComboBox(MacrosGroup);
    MacrosCategoryCB->setObjectName(QStringLiteral("BatchMacrosCategoryCB"));
    MacrosListBox = new QListWidget(MacrosGroup);
    MacrosListBox->setObjectName(QStringLiteral("BatchMacrosListBox"));
    MacrosListBox->setItemDelegate(new TMacroRowDelegate(MacrosListBox));
    MacrosListBox->setMinimumHeight(140);
    mg->addWidget(MacrosCategoryCB);
    mg->addWidget(MacrosListBox);
    cl->addWidget(MacrosGroup);
    cl->addStretch(1);

    SettingsArea->setWidget(content);
    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(SettingsArea, 1);
    BitBtn1 = new QPushButton(QStringLiteral(" Начать обработку"), right);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setMinimumHeight(32);
    rl->addWidget(BitBtn1);
    // The cast relies on BuildList having given the page a QHBoxLayout. The list has stretch 3 and
    // this column 2, so wider windows are shared in that proportion.
    static_cast<QHBoxLayout*>(layout())->addWidget(right, 2);

    // Connected after the controls are built and given their first values, so the setChecked calls
    // above do not run UpdateEnabling while later controls are still missing. The constructor
    // makes the first call.
    for (QRadioButton* r : {NameSame, NameAdd, NameSeq, ALW, ALH})
        connect(r, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    connect(NameSame, &QRadioButton::toggled, this, [this](bool on) {
        // Keeping the name and copying only would copy a file onto itself.
        if (on)
            OnlyName->setChecked(false);
    });
    for (QCheckBox* c : {OnlyName, ResEn, SavePropos, UseMacrosChBox})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(BatchFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    connect(BaDirButton, &QPushButton::clicked, this, [this] { Guarded([this] { BaDirButtonClick(); }); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the box from code does not load a category by this way.
    connect(MacrosCategoryCB, &QComboBox::activated, this,
            [this](int index) { Guarded([this, index] { MacrosCategoryCBChange(index); }); });
    // The delegate draws the check mark from the selection, so the whole visible list is redrawn
    // after a click.
    connect(MacrosListBox, &QListWidget::itemClicked, this, [this] { MacrosListBox->viewport()->update(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
}

// ---- enabling ------------------------------------------------------------------------------

void TBatchPage::UpdateEnabling()
{
    // Passes the plain check states to BatchEnabling and applies its answer. Ticks are not changed
    // here: a box that becomes disabled keeps its tick for later, and Settings ignores it
    // meanwhile.
    TBatchControlsState st;
    st.Naming = NameSame->isChecked() ? TBatchNaming::Same
                : NameAdd->isChecked() ? TBatchNaming::AddWord
                                       : TBatchNaming::Sequence;
    st.OnlyName = OnlyName->isChecked();
    st.Resize = ResEn->isChecked();
    st.UseMacro = UseMacrosChBox->isChecked();
    st.KeepProportions = SavePropos->isChecked();
    st.AlignWidth = ALW->isChecked();
    const TBatchEnabling e = BatchEnabling(st);
    AddWord->setEnabled(e.AddWord);
    AddSeq->setEnabled(e.AddSeq);
    OnlyName->setEnabled(e.OnlyName);
    ResEn->setEnabled(e.Resize);
    UseMacrosChBox->setEnabled(e.UseMacro);
    ResizeGroup->setVisible(e.ResizeGroupVisible);
    MacrosGroup->setVisible(e.MacroGroupVisible);
    BWD->setEnabled(e.WidthEdit);
    BHT->setEnabled(e.HeightEdit);
    ALW->setEnabled(e.AlignRadios);
    ALH->setEnabled(e.AlignRadios);
    // Quality depends on the format, which is not part of TBatchControlsState, so it is decided
    // here.
    JQ->setEnabled(BatchFormat->currentIndex() == int(TBatchFormat::Jpeg));
    // Copying only: the format, quality and folder's format do not apply.
    BatchFormat->setEnabled(!(e.OnlyName && st.OnlyName));
}

void TBatchPage::ToolPanelResize()
{
    // Which captions fit and how wide the two buttons are is worked out from the panel's width,
    // again at each of its resizes.
    const TBatchListButtons b = BatchListButtonsFor(ToolPanel->width());
    // A narrow panel turns a button into a picture of what it does (open, save);
    // its caption stays its tool tip and the name a screen reader says.
    const auto show = [this](QToolButton* button, bool caption, QStyle::StandardPixmap icon) {
        // An empty icon is set along with the caption, so nothing of the narrow form remains when
        // the panel grows again.
        button->setIcon(caption ? QIcon() : style()->standardIcon(icon, nullptr, button));
        button->setToolButtonStyle(caption ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    };
    show(LoadPockSB, b.LoadCaption, QStyle::SP_DialogOpenButton);
    show(SavePockSB, b.SaveCaption, QStyle::SP_DialogSaveButton);
    LoadPockSB->setFixedWidth(b.LoadWidth);
    SavePockSB->setFixedWidth(b.SaveWidth);
    static_cast<QHBoxLayout*>(ToolPanel->layout())->setSpacing(1);
}

bool TBatchPage::eventFilter(QObject* watched, QEvent* event)
{
    // The events are watched and not consumed: both cases fall through to the base class, and the
    // widgets handle their resize as usual.
    if (watched == ToolPanel && event->type() == QEvent::Resize)
        ToolPanelResize();
    if (watched == BatchView && event->type() == QEvent::Resize)
        PlaceCentreButton();
    return QWidget::eventFilter(watched, event);
}

void TBatchPage::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, and the button is then placed from the grid's geometry.
    QWidget::resizeEvent(event);
    PlaceCentreButton();
}

// Also called by SetItems and FormActivate, since the button's visibility depends on the list and
// not just on the size.
void TBatchPage::PlaceCentreButton()
{
    AddPhotoCentreBtn->adjustSize();
    // The button and the grid have the same parent, so the grid's geometry can be used directly. A
    // grid at (0, 30) of 500 by 400 puts a button of 200 by 26 at (150, 217): half of the free
    // 300, and 30 plus half of the free 374.
    AddPhotoCentreBtn->move(BatchView->geometry().topLeft() +
                            QPoint((BatchView->width() - AddPhotoCentreBtn->width()) / 2,
                                   (BatchView->height() - AddPhotoCentreBtn->height()) / 2));
    AddPhotoCentreBtn->setVisible(m_files.isEmpty());
    // Siblings overlap by stacking order; without this the grid could cover the button.
    AddPhotoCentreBtn->raise();
}

// ---- settings ------------------------------------------------------------------------------

TBatchSettings TBatchPage::Settings() const
{
    TBatchSettings s;
    // An empty choice has index -1, which becomes 0; other values outside the five formats are
    // likewise brought into range before the cast.
    s.Format = TBatchFormat(std::clamp(BatchFormat->currentIndex(), 0, 4));
    s.JpegQuality = JQ->value();
    s.OutputDir = BaDir->text().trimmed();
    const QString defaultDir = BatchDefaultOutputDir();
    s.CreateMissingOutputDir = !defaultDir.isEmpty() && QDir::cleanPath(QDir::fromNativeSeparators(s.OutputDir)) ==
                                                            QDir::cleanPath(defaultDir);
    s.Naming = NameSame->isChecked() ? TBatchNaming::Same
               : NameAdd->isChecked() ? TBatchNaming::AddWord
                                      : TBatchNaming::Sequence;
    s.AddWord = AddWord->currentText();
    s.AddSeq = AddSeq->currentText();
    // Typing in an editable combo box leaves its current index alone, so the index by itself does
    // not prove that an entry is in use. It is kept when the text still equals that entry's; -1
    // says the text was typed and AddSeq holds it.
    s.AddSeqEntry = AddSeq->currentText() == AddSeq->itemText(AddSeq->currentIndex()) ? AddSeq->currentIndex() : -1;
    // The same rule that greys out the controls is asked again, so the run and the page agree on
    // what applies.
    const TBatchEnabling e = BatchEnabling({s.Naming, OnlyName->isChecked(), ResEn->isChecked(),
                                            UseMacrosChBox->isChecked(), SavePropos->isChecked(),
                                            ALW->isChecked()});
    // A tick in a disabled box counts as off. The same holds for Resize and UseMacro below.
    s.OnlyName = e.OnlyName && OnlyName->isChecked();
    s.Resize = e.Resize && ResEn->isChecked();
    s.Width = ClampBatchSide(BWD->value());
    s.Height = ClampBatchSide(BHT->value());
    s.KeepProportions = SavePropos->isChecked();
    s.AlignWidth = ALW->isChecked();
    s.Filter = BatchFilter->currentIndex();
    s.Sharpen = BatchRes->isChecked();
    s.UseMacro = e.UseMacro && UseMacrosChBox->isChecked();
    return s;
}

// The reverse of Settings. Setting the controls fires their signals where a value changes, so
// UpdateEnabling may run several times with a mixture of old and new values; the call at the end
// settles it.
void TBatchPage::SetSettings(const TBatchSettings& s)
{
    BatchFormat->setCurrentIndex(int(s.Format));
    JQ->setValue(s.JpegQuality);
    BaDir->setText(s.OutputDir);
    (s.Naming == TBatchNaming::Same ? NameSame : s.Naming == TBatchNaming::AddWord ? NameAdd : NameSeq)
        ->setChecked(true);
    AddWord->setEditText(s.AddWord);
    // An index that names an existing entry wins over the text; -1 or one past the end falls back
    // to the typed text.
    if (s.AddSeqEntry >= 0 && s.AddSeqEntry < AddSeq->count())
        AddSeq->setCurrentIndex(s.AddSeqEntry);
    else
        AddSeq->setEditText(s.AddSeq);
    // Comes after the naming buttons: switching NameSame on clears this box, and in the other
    // order the given value could be lost.
    OnlyName->setChecked(s.OnlyName);
    ResEn->setChecked(s.Resize);
    BWD->setValue(ClampBatchSide(s.Width));
    BHT->setValue(ClampBatchSide(s.Height));
    SavePropos->setChecked(s.KeepProportions);
    (s.AlignWidth ? ALW : ALH)->setChecked(true);
    // The upper bound relies on the list being filled, which BuildSettings has done; std::clamp
    // needs a low bound that is not above the high one.
    BatchFilter->setCurrentIndex(std::clamp(s.Filter, 0, BatchFilter->count() - 1));
    BatchRes->setChecked(s.Sharpen);
    UseMacrosChBox->setChecked(s.UseMacro);
    UpdateEnabling();
}

void TBatchPage::FormActivate()
{
    // Format, filter and output folder return to their defaults each time the page is shown. The
    // other settings keep what the user last chose.
    BatchFormat->setCurrentIndex(int(TBatchFormat::Jpeg));
    BatchFilter->setCurrentIndex(kBatchDefaultFilter);
    BaDir->setText(QDir::toNativeSeparators(BatchDefaultOutputDir()));
    if (TMacrosPanel* panel = TMacrosPanel::Of(m_main)) {
        int category = 0;
        TRegistry reg;
        try {
            // A missing key, a missing value and a failed read all leave category 0; a stored
            // negative number is raised to 0.
            if (OpenProgramRegistryKey(&reg) && reg.ValueExists(kCategoryValue))
                category = std::max(0, reg.ReadInteger(kCategoryValue));
        } catch (const std::exception&) {
            category = 0;
        }
        // Filled before the stored index is tested, because the number of categories is not known
        // earlier. A stored 7 with five categories falls back to 0.
        panel->FillMacrosCategoryes(MacrosCategoryCB, MacrosListBox);
        if (category >= MacrosCategoryCB->count())
            category = 0;
        {
            // The index is set quietly, and the macros of the category are then loaded by the
            // explicit call below.
            const QSignalBlocker quiet(MacrosCategoryCB);
            MacrosCategoryCB->setCurrentIndex(category);
        }
        if (MacrosCategoryCB->count() > 0)
            panel->SelectMacrosCategory(category, MacrosCategoryCB, MacrosListBox);
    }
    UpdateEnabling();
    PlaceCentreButton();
}

void TBatchPage::FormClose()
{
    TRegistry reg;
    // An empty category box has index -1 and is stored as 0. If the key cannot be opened the
    // choice is not kept.
    if (OpenProgramRegistryKey(&reg))
        reg.WriteInteger(kCategoryValue, std::max(0, MacrosCategoryCB->currentIndex()));
}

void TBatchPage::MacrosCategoryCBChange(int index)
{
    if (TMacrosPanel* panel = TMacrosPanel::Of(m_main))
        panel->SelectMacrosCategory(index, MacrosCategoryCB, MacrosListBox);
}

// Asked by PlayMacro for each file, so the answer comes from the list box at that moment. Null
// means there is no panel or the panel reports no selection, and the replay is then passed over.
TMacros* TBatchPage::SelectedMacros() const
{
    TMacrosPanel* panel = TMacrosPanel::Of(m_main);
    return panel ? panel->GetSelectedMacros(MacrosCategoryCB, MacrosListBox) : nullptr;
}

void TBatchPage::BaDirButtonClick()
{
    const QString folder = GetExistingDirectory(window(), QStringLiteral("Выберите папку"), BaDir->text());
    // An empty answer leaves the folder already in the box.
    if (!folder.isEmpty())
        BaDir->setText(QDir::toNativeSeparators(folder));
}

// ---- the list ----------------------------------------------------------------------------------

QStringList TBatchPage::Files() const
{
    return m_files;
}

// The one place that assigns m_files. Row n of the grid stands for m_files[n], a rule
// ToolButton9Click depends on when it deletes by row. A selectRow of -1 or past the end selects
// nothing here and leaves that to the caller.
void TBatchPage::SetItems(const QStringList& files, int selectRow)
{
    m_files = files;
    std::vector<TThumbnailItem> items;
    items.reserve(size_t(files.size()));
    // The grid gets the full path to load and the bare name to show.
    for (const QString& f : files)
        items.push_back({f, QFileInfo(f).fileName()});
    BatchView->SetFiles(items);
    if (selectRow >= 0 && selectRow < files.size()) {
        BatchView->SelectRow(selectRow);
        BatchView->setCurrentIndex(BatchView->Model()->index(selectRow));
    }
    PlaceCentreButton();
}

// Called after SetItems with the size the list had before. With four files present and two added,
// firstAdded is 4, the row of the first new one. If the list is still empty the row works out as
// -1 and nothing is selected.
void TBatchPage::SelectAfterAdding(bool wasEmpty, int firstAdded)
{
    int row = wasEmpty ? 0 : firstAdded;
    if (row >= m_files.size())
        row = int(m_files.size()) - 1;
    if (row >= 0) {
        BatchView->SelectRow(row);
        BatchView->setCurrentIndex(BatchView->Model()->index(row));
    }
}

// Keeps names the program can open that are existing files, and returns how many it took. There is
// no comparison with the list, so a file already there gets a second row.
int TBatchPage::AddFiles(const QStringList& files)
{
    QStringList accepted;
    for (const QString& f : files)
        if (IsOpenableImageName(f) && QFileInfo(f).isFile())
            accepted.append(QFileInfo(f).absoluteFilePath());
    // Returns before SetItems, so a request with nothing usable leaves the list and its selection
    // as they were.
    if (accepted.isEmpty())
        return 0;
    const bool wasEmpty = m_files.isEmpty();
    const int first = int(m_files.size());
    SetItems(m_files + accepted, -1);
    SelectAfterAdding(wasEmpty, first);
    return int(accepted.size());
}

void TBatchPage::ToolButton1Click()
{
    // Every name the list takes (AddFiles keeps what the open road accepts).
    QStringList patterns;
    // Each openable entry gives one pattern, for example *.png. The filter is a convenience: names
    // chosen under the all-files entry are still sorted out by AddFiles.
    for (const TImageExtEntry& e : ImageExtTable())
        if (e.Openable)
            patterns << QStringLiteral("*.") + QLatin1String(e.Ext);
    const QStringList files = GetOpenFileNames(
        window(), QStringLiteral("Добавить фото"), QString(),
        QStringLiteral("Изображения (%1);;Все файлы (*)").arg(patterns.join(QLatin1Char(' '))));
    AddFiles(files);
}

void TBatchPage::ToolButton2Click()
{
    // The program's own folder dialog is used when it is registered; otherwise the plain folder
    // chooser does the same job.
    auto* dialog = qobject_cast<TOpenDir*>(ApplicationForm(QStringLiteral("TOpenDir")));
    QString folder;
    if (dialog) {
        if (ExecDialog(*dialog) != QDialog::Accepted)
            return;
        folder = dialog->Path();
    } else {
        folder = GetExistingDirectory(window(), QStringLiteral("Добавить папку"), QString());
    }
    if (!folder.isEmpty())
        AddFolder(folder);
}

// Returns at once: the folder is read in the background, and its files join the list later through
// AddReadFolders. The order is queued before the read starts, so the answer has an entry to find.
void TBatchPage::AddFolder(const QString& folder)
{
    if (!m_folderNotice)
        m_folderNotice = new TFolderReadNotice(this, [this](bool on) { m_browser->SayFolderReading(on); });
    // The number ties an answer to its order. A path would not do, since the same folder can be
    // asked for twice.
    const quint64 id = ++m_folderReadId;
    m_folderReads.push_back({id, false, {}});
    m_folderNotice->Start();
    ReadFolderOffThread(
        this,
        [folder] { return BrowserImageFiles(folder); },
        [this, id](QStringList files) {
            // An answer whose number is no longer queued belongs to an order removed by
            // DropFolderReads. The loop then ends without a match and the files are discarded.
            for (TFolderReadOrder& r : m_folderReads)
                if (r.id == id) {
                    r.done = true;
                    r.files = std::move(files);
                    // Matches the Start made for this order; dropped orders are covered by StopAll
                    // instead.
                    m_folderNotice->Stop();
                    Guarded([this] { AddReadFolders(); });
                    return;
                }
        });
}

void TBatchPage::AddReadFolders()
{
    // Folders enter the list in the order they were asked for, not in the order they finish. If A
    // and then B are requested and B is ready first, the loop stops at A; when A arrives, both are
    // added, A before B.
    while (!m_folderReads.empty() && m_folderReads.front().done) {
        const QStringList files = std::move(m_folderReads.front().files);
        m_folderReads.pop_front();
        if (files.isEmpty())
            continue;
        // Measured again for each folder, because the one before may have filled the list. After
        // several folders the selection rests on the first file of the last one that had any.
        const bool wasEmpty = m_files.isEmpty();
        const int first = int(m_files.size());
        SetItems(m_files + files, -1);
        SelectAfterAdding(wasEmpty, first);
    }
}

void TBatchPage::DropFolderReads()
{
    // The reads themselves are not stopped; with the queue empty their answers find no order. The
    // notice is null until the first folder has been added.
    m_folderReads.clear();
    if (m_folderNotice)
        m_folderNotice->StopAll();
}

void TBatchPage::ToolButton9Click()
{
    const QModelIndexList selected = BatchView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    QList<int> rows;
    for (const QModelIndex& i : selected)
        rows.append(i.row());
    // Highest row first, so a removal does not shift the rows still to be removed. With rows 1 and
    // 3 of six files, 3 goes and then 1.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QStringList files = m_files;
    for (int r : rows)
        if (r >= 0 && r < files.size())
            files.removeAt(r);
    // After the sort rows.back() is the lowest removed row, so the selection moves to the file
    // that took its place: row 1 in that example. Removing the end of the list selects the new
    // last file, and removing everything gives -1.
    SetItems(files, std::min(rows.back(), int(files.size()) - 1));
}

void TBatchPage::ToolButton3Click()
{
    const QString title = m_main ? m_main->windowTitle() : ProgramDisplayName;
    if (MessageBox(window(), CAPTION_SM_DELETEALL, title, MB_YESNO | MB_ICONQUESTION) == IDYES)
        N21Click();
}

void TBatchPage::N21Click()
{
    // Before clearing, or a folder still being read would put its files into the emptied list.
    DropFolderReads();
    SetItems({}, -1);
}

void TBatchPage::ToolButton4Click()
{
    // Goes to the browser's first tab when a row is selected and does nothing otherwise.
    if (BatchView->SelectedRow() >= 0)
        m_browser->MTabs->setCurrentIndex(0);
}

void TBatchPage::ToolButton7Click()
{
    if (m_files.isEmpty()) {
        MessageBox(window(), MSG_POCKET_NO_IMAGES, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Copied before the dialog opens, because its event loop may let a folder read finish and
    // extend m_files. The list saved is the one present at the click.
    const QStringList list = m_files;  // the BatchList of the save
    TPocketSaveDlg dialog(window());
    dialog.Prepare();
    if (ExecDialog(dialog) != QDialog::Accepted)
        return;
    QString error;
    if (!SaveBatchList(dialog.Name(), list, &error)) {
        MessageBox(window(), error, CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        return;
    }
    MessageBox(window(), MSG_POCKET_SAVE_SUCCESS, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
}

void TBatchPage::ToolButton6Click()
{
    // The registered form belongs to the program. Without one, a form made here does the work and
    // is deleted when the method returns.
    auto* list = qobject_cast<TBatList*>(ApplicationForm(QStringLiteral("TBatList")));
    std::unique_ptr<TBatList> own;
    if (!list) {
        own = std::make_unique<TBatList>(window());
        list = own.get();
    }
    QList<TPackageEntry> received;
    // Tells a dialog closed without a choice from a package that holds no files; the received list
    // is empty in both cases.
    bool got = false;
    // The handler is shared by the whole program, so the former one is kept to be put back.
    auto previous = TBatList::PackageHandler();
    TBatList::PackageHandler() = [&](const QList<TPackageEntry>& entries) {
        received = entries;
        got = true;
    };
    // The handler set above refers to local variables and must not outlive them. The guard puts
    // the former one back on each way out, an exception from the dialog included.
    auto restore = qScopeGuard([&] { TBatList::PackageHandler() = previous; });
    ExecDialog(*list);
    if (!got)
        return;
    QStringList files, missing;
    // Entries marked Missing go to their own list, to be reported rather than added.
    for (const TPackageEntry& e : received)
        (e.Missing ? missing : files).append(e.FileName);
    LoadList(files, missing);
}

void TBatchPage::LoadList(const QStringList& files, const QStringList& missing)
{
    // A package replaces the list, so folders asked for earlier must not be added to it
    // afterwards.
    DropFolderReads();
    SetItems(files, files.isEmpty() ? -1 : 0);
    if (!missing.isEmpty()) {
        QStringList shown;
        for (const QString& m : missing)
            shown.append(QDir::toNativeSeparators(m));
        MessageBox(window(),
                   QStringLiteral("Некоторые файлы пакета не найдены и не добавлены:\n") + shown.join(QLatin1Char('\n')),
                   CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
    }
}

void TBatchPage::AddFromViewer(const QStringList& files)
{
    const int added = AddFiles(files);
    // One accepted file is enough for the success message, and so is an empty request. The error
    // is for names that were given and all refused.
    if (added > 0 || files.isEmpty())
        MessageBox(window(), MSG_ADD_TO_POCKET_SUCCESS, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
    else
        MessageBox(window(), MSG_NO_ADD_TO_POCKET, CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
}

void TBatchPage::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is accepted while the batch tab is the one in front; dropEvent tests the same again,
    // as the tab may change in between.
    if (event->mimeData()->hasUrls() && m_browser->MTabs->currentWidget() == m_browser->BatchPage)
        event->acceptProposedAction();
}

void TBatchPage::dropEvent(QDropEvent* event)
{
    if (m_browser->MTabs->currentWidget() != m_browser->BatchPage)
        return;
    QStringList files;
    // Web addresses and overlong paths are passed over one by one, and the rest of the drop is
    // still used.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && url.toLocalFile().size() <= kMaxDroppedNameLength)
            files.append(ReachableLocalFile(url));
    Guarded([this, files] { AddFiles(files); });
    event->acceptProposedAction();
}

// ---- the run -----------------------------------------------------------------------------------------

bool TBatchPage::BitBtn1Click()
{
    // FileDone runs the event loop in the middle of a run, so this method can be entered again
    // before it has returned. The flag makes a second start do nothing.
    if (m_running)
        return false;
    if (m_files.isEmpty()) {
        MessageBox(window(), MSG_NO_IMAGES_FOR_PROGRESS, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // Without the helper process the run reads no camera RAW file and writes
    // no photo's camera data: said before it starts, once in a run.
    if (!TRawDecoderProcess::CanStart())
        TellHelperMissingOnce(window());
    // Read once before the first file: later changes to the controls do not affect the run, and
    // the result window gets the same output folder.
    const TBatchSettings settings = Settings();
    m_running = true;
    BatchView->setCursor(Qt::WaitCursor);
    // The last index is one less than the number of files. A single file would give 0 to 0, which
    // Qt shows as busy, hence at least 1.
    BaWait->setRange(0, std::max(1, int(m_files.size()) - 1));
    BaWait->setValue(0);
    // The main window's picture carries the macro replays; it comes back at the end.
    TBitmap32 kept;
    TBitmap32 keptBase;
    if (m_main) {
        // Both bitmaps are kept because PlayMacro overwrites both.
        kept = m_main->ImgView->Bitmap();
        keptBase = m_main->BaseBitmap;
        m_main->PocketProcesing = true;
    }
    // Declared outside the inner block: the host and the scope guard refer to it, and both are
    // gone before it is destroyed.
    TBatchProgressDlg progress(int(m_files.size()), window());
    progress.show();
    // The first file is read and changed before the event loop runs again:
    // the window is drawn first, not left blank for its time.
    PaintOnTheScreen(&progress);
    TBatchResult result;
    {
        // Runs at the end of the block whether the run returns or throws, so the button, the wait
        // window and the main window's picture recover in either case. It is declared before the
        // host and the run, so it acts after they are destroyed, and it finishes before the result
        // window opens.
        auto restore = qScopeGuard([&] {
            m_running = false;
            WaitFormCanShow = true;
            if (m_main) {
                m_main->PocketProcesing = false;
                m_main->ImgView->Bitmap() = kept;
                m_main->BaseBitmap = keptBase;
                m_main->ImgView->Changed();
            }
            BaWait->setValue(0);
            BatchView->unsetCursor();
            progress.hide();
        });
        TPageHost host(this, m_main, &progress);
        // The run has its own copy of the list, so files that join m_files while events are
        // processed are not part of it.
        TBatchRun run(m_files, settings, host);
        result = run.Run();
    }
    m_lastResult = result;
    // Without this form a finished or cancelled run ends silently and a failure is told in a
    // message box.
    if (TFinaBatch* fina = FinaBatch()) {
        fina->ResultDir = settings.OutputDir;
        fina->Label1->setWordWrap(true);
        fina->Label1->setText(BatchResultText(result));
        // Each renamed file has a line of its own.
        const int renamedLines = result.Renamed.isEmpty() ? 0 : int(std::min<qsizetype>(result.Renamed.size(), 9)) + 1;
        // Each line adds 18 pixels. Three renamed files count as 3 + 1 = 4 lines, a height of 170
        // + 72 = 242; from nine files on it stays at 10 lines and 350. A failure without renames
        // gets 170, and a plain result the small size.
        fina->setFixedSize(result.Failed || renamedLines ? QSize(520, 170 + 18 * renamedLines) : QSize(407, 122));
        fina->Execute();
    } else if (result.Failed) {
        MessageBox(window(), BatchResultText(result), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    }
    // True says that a run took place, even one that failed or was cancelled; how it ended is in
    // m_lastResult.
    return true;
}
