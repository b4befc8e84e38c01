/*
 * Lets the user pick photos from folders, order them into a collage list and choose the sheet's
 * format and background. Two string lists hold the state: m_back for the open folder's pictures
 * and m_photos for the collage, and the two thumbnail grids are rebuilt from them so that a grid
 * row is also a list index. Buttons and drops add photos through InsertPhotos, which moves names
 * between the lists and refreshes the grids and the status line. Accepting the dialog draws
 * nothing; the collage command afterwards takes the photos and calls PresetSize to get the painted
 * background.
 */
#include "compositions/collage/TAddSome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/fs/ReachableName.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/TAlbum.h"
#include "compositions/collage/CollageOps.h"
#include "compositions/collage/TSetupCollage.h"
#include "compositions/decor/DecorPanels.h"
#include "document/navigator/FileNavigator.h"
#include "document/recent/ListForms.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/FolderTree.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/text/NaturalCompare.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

namespace {

// The drag between the two thumbnail lists carries the file names.
const QString kCollageMime = QStringLiteral("application/x-quarvelink-collage-files");

// The position of a name is its meaning: PresetSize hands the combo box index straight to
// GradFull, so reordering this table would make a caption paint a different gradient.
const char* const kGradientNames[kGradientListCount] = {
    "Диагональный двусторонний", "Радиальный центральный", "Радиальный верхний", "Радиальный нижний",
    "Радиальный левый", "Радиальный правый", "Радиальный угловой 1", "Радиальный угловой 2",
    "Радиальный угловой 3", "Радиальный угловой 4", "Горизонтальный", "Вертикальный",
    "Отражённый горизонтальный", "Отражённый вертикальный", "Диагональный линейный вперёд",
    "Диагональный линейный назад", "Диагональный отражённый вперёд", "Диагональный отражённый назад",
    "Стрела направо", "Стрела налево", "Стрела вверх", "Стрела вниз", "В форме алмаза", "В форме бабочки",
};

// Just red, green and blue are passed on; an alpha value in the QColor is dropped.
TColor32 ToColor32(const QColor& c) { return Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// The pictures of a folder the lists show: regular files with a picture
// extension, in natural name order.
QStringList FolderPictures(const QString& folder)
{
    QStringList out;
    // The directory is read unsorted because the natural sort below decides the order anyway.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : entries)
        if (info.isFile() && IsNavigatorImageExt(info.fileName()))
            out << info.absoluteFilePath();
    // Whole paths are compared, but they share the folder part, so the names decide: photo2.jpg
    // comes before photo10.jpg.
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
    return out;
}

// Pairs each full path with its bare name as the caption, keeping the order. SelectedOf and
// N1Click depend on that, since they use grid rows as indexes into the string lists.
std::vector<TThumbnailItem> Items(const QStringList& files)
{
    std::vector<TThumbnailItem> items;
    items.reserve(size_t(files.size()));
    for (const QString& f : files)
        items.push_back({f, QFileInfo(f).fileName()});
    return items;
}

}  // namespace

// Builds the widgets first, then sets the starting values, and connects the signals last, so the
// handlers do not run on a half-built window. The cast leaves m_mainForm null when the parent is
// not the main form, which is why some handlers check it or fall back to this dialog.
TAddSome::TAddSome(QWidget* parent) : QDialog(parent), m_mainForm(qobject_cast<TMainForm*>(parent))
{
    setObjectName(QStringLiteral("AddSome"));
    setWindowTitle(QStringLiteral("Создание коллажа"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(980, 680);

    auto* column = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    column->addWidget(splitter, 1);

    // Left: the folders and their pictures.
    auto* left = new QWidget(splitter);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto* favRow = new QHBoxLayout();
    SpeedButton1 = new QToolButton(left);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Добавить в Избранное"));
    SpeedButton1->setToolTip(QStringLiteral("Добавление папки в Избранное"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton2 = new QToolButton(left);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("Загрузить из Избранного"));
    SpeedButton2->setToolTip(QStringLiteral("Загрузка папки из Избранного"));
    SpeedButton2->setAutoRaise(true);
    favRow->addWidget(SpeedButton1);
    favRow->addWidget(SpeedButton2);
    favRow->addStretch(1);
    leftColumn->addLayout(favRow);
    Directa = new TFolderTree(left);
    Directa->setObjectName(QStringLiteral("Directa"));
    leftColumn->addWidget(Directa, 2);
    Back = new TThumbnailGrid(105, left);
    Back->setObjectName(QStringLiteral("Back"));
    Back->setAccessibleName(QStringLiteral("Фотографии папки"));
    Back->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // An item view receives its mouse events on the viewport, not on the view itself, so the
    // filter that starts a drag has to sit there.
    Back->viewport()->installEventFilter(this);
    leftColumn->addWidget(Back, 3);
    auto* addRow = new QHBoxLayout();
    Button1 = new QPushButton(QStringLiteral("Добавить выделенные"), left);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Добавить всё"), left);
    Button2->setObjectName(QStringLiteral("Button2"));
    addRow->addWidget(Button1);
    addRow->addWidget(Button2);
    leftColumn->addLayout(addRow);
    DoubFiles = new QCheckBox(QStringLiteral("Допускать дублирование файлов"), left);
    DoubFiles->setObjectName(QStringLiteral("DoubFiles"));
    leftColumn->addWidget(DoubFiles);

    // Right: the settings panel over the collage's photos.
    auto* right = new QWidget(splitter);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);

    SetPan = new QGroupBox(QStringLiteral("Настройка коллажа"), right);
    SetPan->setObjectName(QStringLiteral("SetPan"));
    auto* setColumn = new QVBoxLayout(SetPan);
    auto* groupBack = new QGroupBox(QStringLiteral("Фон коллажа"), SetPan);
    groupBack->setObjectName(QStringLiteral("GroupBox2"));
    auto* backGrid = new QGridLayout(groupBack);
    CompReady = new QRadioButton(QStringLiteral("Готовый"), groupBack);
    CompReady->setObjectName(QStringLiteral("CompReady"));
    ChooseBack = new QPushButton(QStringLiteral("Выбрать готовый фон"), groupBack);
    ChooseBack->setObjectName(QStringLiteral("ChooseBack"));
    CompSK = new QRadioButton(QStringLiteral("Цвет"), groupBack);
    CompSK->setObjectName(QStringLiteral("CompSK"));
    // The three background buttons share one parent and are therefore exclusive by themselves. One
    // must be checked from the start, as PresetSize picks the background by asking each in turn.
    CompSK->setChecked(true);
    Comp3DColor = new TDecorColorBox(Qt::white, groupBack);
    Comp3DColor->setObjectName(QStringLiteral("Comp3DColor"));
    Comp3DColor->setToolTip(QStringLiteral("Выбрать цвет"));
    CompGK = new QRadioButton(QStringLiteral("Градиент"), groupBack);
    CompGK->setObjectName(QStringLiteral("CompGK"));
    Grad3D = new QComboBox(groupBack);
    Grad3D->setObjectName(QStringLiteral("Grad3D"));
    for (const char* name : kGradientNames)
        Grad3D->addItem(QString::fromUtf8(name));
    // The window's colours: $FF8000 and $E9FCFA in the platform's blue-green-red order.
    Grad3d1 = new TDecorColorBox(QColor(0x00, 0x80, 0xFF), groupBack);
    Grad3d1->setObjectName(QStringLiteral("Grad3d1"));
    Grad3d2 = new TDecorColorBox(QColor(0xFA, 0xFC, 0xE9), groupBack);
    Grad3d2->setObjectName(QStringLiteral("Grad3d2"));
    Grad3d1->setAccessibleName(QStringLiteral("Первый цвет градиента"));
    Grad3d2->setAccessibleName(QStringLiteral("Второй цвет градиента"));
    backGrid->addWidget(CompReady, 0, 0);
    backGrid->addWidget(ChooseBack, 0, 1, 1, 3);
    backGrid->addWidget(CompSK, 1, 0);
    backGrid->addWidget(Comp3DColor, 1, 1);
    backGrid->addWidget(CompGK, 2, 0);
    backGrid->addWidget(Grad3D, 2, 1);
    backGrid->addWidget(Grad3d1, 2, 2);
    backGrid->addWidget(Grad3d2, 2, 3);
    setColumn->addWidget(groupBack);

    auto* groupSheet = new QGroupBox(QStringLiteral("Формат листа"), SetPan);
    groupSheet->setObjectName(QStringLiteral("GroupBox1"));
    auto* sheetColumn = new QVBoxLayout(groupSheet);
    CndForm = new QComboBox(groupSheet);
    CndForm->setObjectName(QStringLiteral("CndForm"));
    // Captions are added in format order, so the combo box index can go unchanged to
    // SheetFormatSize in SheetSize.
    for (int i = 0; i < kSheetFormatCount; ++i)
        CndForm->addItem(SheetFormatCaption(i));
    sheetColumn->addWidget(CndForm);
    auto* orient = new QHBoxLayout();
    orient->addWidget(new QLabel(QStringLiteral("Ориентация"), groupSheet));
    CoBook = new QRadioButton(QStringLiteral("Книжная"), groupSheet);
    CoBook->setObjectName(QStringLiteral("CoBook"));
    CoAlbum = new QRadioButton(QStringLiteral("Альбомная"), groupSheet);
    CoAlbum->setObjectName(QStringLiteral("CoAlbum"));
    // The orientation buttons form their own exclusive pair because their parent is this group
    // box, not the background one. SheetSize reads just CoBook; the landscape case is simply
    // CoBook being off.
    CoAlbum->setChecked(true);
    orient->addWidget(CoBook);
    orient->addWidget(CoAlbum);
    orient->addStretch(1);
    sheetColumn->addLayout(orient);
    setColumn->addWidget(groupSheet);
    setColumn->addStretch(1);
    Button7 = new QPushButton(QStringLiteral("Далее >>"), SetPan);
    Button7->setObjectName(QStringLiteral("Button7"));
    auto* nextRow = new QHBoxLayout();
    nextRow->addStretch(1);
    nextRow->addWidget(Button7);
    setColumn->addLayout(nextRow);
    rightColumn->addWidget(SetPan, 1);

    m_photoArea = new QWidget(right);
    auto* photoColumn = new QVBoxLayout(m_photoArea);
    photoColumn->setContentsMargins(0, 0, 0, 0);
    CollagePhotos = new TThumbnailGrid(105, m_photoArea);
    CollagePhotos->setObjectName(QStringLiteral("CollagePhotos"));
    CollagePhotos->setAccessibleName(QStringLiteral("Фотографии коллажа"));
    CollagePhotos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CollagePhotos->setAcceptDrops(true);
    CollagePhotos->viewport()->setAcceptDrops(true);
    // Drag and drop events also arrive at the viewport; eventFilter answers them there before the
    // view's own drop handling can.
    CollagePhotos->viewport()->installEventFilter(this);
    CollagePhotos->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* n1 = new QAction(QStringLiteral("Удалить выделенные"), CollagePhotos);
    n1->setObjectName(QStringLiteral("N1"));
    n1->setShortcut(QKeySequence::Delete);
    // Delete acts only while the photo list or a child of it has the focus, so the key keeps its
    // usual meaning elsewhere in the window.
    n1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto* n2 = new QAction(QStringLiteral("Очистить список"), CollagePhotos);
    n2->setObjectName(QStringLiteral("N2"));  // the old pop-up item had no work of its own
    CollagePhotos->addAction(n1);
    CollagePhotos->addAction(n2);
    connect(n1, &QAction::triggered, this, [this] { N1Click(); });
    photoColumn->addWidget(CollagePhotos, 1);
    CoLab = new QLabel(QStringLiteral("В это окно можно перетаскивать фото для создания коллажа"), CollagePhotos);
    CoLab->setObjectName(QStringLiteral("CoLab"));
    // The hint lies on top of the list outside any layout, hence the explicit move and adjustSize;
    // mouse events pass through it to the list beneath.
    CoLab->setAttribute(Qt::WA_TransparentForMouseEvents);
    CoLab->move(12, 12);
    CoLab->adjustSize();
    auto* listRow = new QHBoxLayout();
    Button3 = new QPushButton(QStringLiteral("Удалить выделенные"), m_photoArea);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("Очистить список"), m_photoArea);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button5 = new QPushButton(QStringLiteral("Настройки"), m_photoArea);
    Button5->setObjectName(QStringLiteral("Button5"));
    listRow->addWidget(Button3);
    listRow->addWidget(Button4);
    listRow->addStretch(1);
    listRow->addWidget(Button5);
    photoColumn->addLayout(listRow);
    rightColumn->addWidget(m_photoArea, 1);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    CreateIt = new QPushButton(QStringLiteral("Создать коллаж"), this);
    CreateIt->setObjectName(QStringLiteral("CreateIt"));
    // Stays disabled until EstCollage runs for the first time, which happens when the photo list
    // is first refreshed.
    CreateIt->setEnabled(false);
    Button6 = new QPushButton(QStringLiteral("Закрыть окно"), this);
    Button6->setObjectName(QStringLiteral("Button6"));
    bottom->addWidget(CreateIt);
    bottom->addWidget(Button6);
    column->addLayout(bottom);

    STB = new QStatusBar(this);
    STB->setObjectName(QStringLiteral("STB"));
    STB->setSizeGripEnabled(false);
    const int widths[3] = {250, 150, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(STB);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        // The third panel alone gets a stretch factor, so the advice text takes the spare width
        // while the hint and the photo count keep theirs.
        STB->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    column->addWidget(STB);

    // FormCreate.
    CndForm->setCurrentIndex(kDefaultSheetFormat);
    // Holds just until the window is shown, as showEvent selects entry 0.
    Grad3D->setCurrentIndex(10);
    StatusPanels[0]->setText(QStringLiteral("Фотографии можно перетаскивать мышью"));
    StatusPanels[1]->setText(QStringLiteral("Фото не выбраны"));
    StatusPanels[2]->setText(QStringLiteral("Добавление..."));
    // Called by hand because the toggled signals are not connected yet; without it the colour and
    // gradient controls would not match the checked button.
    CompReadyClick();

    // The home folder is listed when the window is first shown, not at start-up.
    Directa->SetCurrentFolder(QDir::homePath());
    // Connected after the home folder was set above, so that first change does not reach
    // DirectaChange and m_listed is left for showEvent to act on.
    connect(Directa, &TFolderTree::CurrentFolderChanged, this, [this] { DirectaChange(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { N1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] {
        if (TSetupCollage* setup = SetupCollage(m_mainForm))
            ExecDialog(*setup);
    });
    connect(Button7, &QPushButton::clicked, this, [this] { ShowSetPan(false); });
    // QDialog::accept ends in the overridden done, which can still refuse to close the window.
    connect(CreateIt, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    // One choice raises toggled twice, for the button going off and for the one going on. The
    // handler only copies the current state to the controls, so running it twice does no harm.
    for (QRadioButton* r : {CompReady, CompSK, CompGK})
        connect(r, &QRadioButton::toggled, this, [this] { CompReadyClick(); });
    connect(ChooseBack, &QPushButton::clicked, this, [this] { ChooseBackClick(); });

    ShowSetPan(true);
}

QString TAddSome::Folder() const { return Directa->CurrentFolder(); }

// Opens a folder chosen elsewhere, such as from the favourites. A path that is not a folder, or
// that the tree cannot select, leaves the picture list as it was.
void TAddSome::SetFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    Directa->collapseAll();
    if (!Directa->SetCurrentFolder(folder))
        return;
    DirectaChange();
}

// Reads the current folder again and rebuilds m_back from it. A missing folder returns before
// m_listed is set, so the old list stays and the next showEvent tries again if nothing was listed
// before.
void TAddSome::DirectaChange()
{
    const QString folder = Folder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    m_listed = true;
    m_back = FolderPictures(folder);
    if (!DoubFiles->isChecked()) {
        // What the list holds already is not offered twice.
        m_back.erase(std::remove_if(m_back.begin(), m_back.end(), [this](const QString& f) { return m_photos.contains(f); }),
                     m_back.end());
    }
    Back->SetFiles(Items(m_back));
    if (!m_back.isEmpty())
        Back->SelectRow(0);
}

// Translates the selected rows of a grid into file names; a grid other than Back is taken to show
// m_photos. The names come in the order the selection model reports them, which need not be the
// order on screen, and rows outside the list are skipped.
QStringList TAddSome::SelectedOf(TThumbnailGrid* grid) const
{
    QStringList out;
    const QModelIndexList rows = grid->selectionModel()->selectedIndexes();
    const QStringList& files = grid == Back ? m_back : m_photos;
    for (const QModelIndex& i : rows)
        if (i.row() >= 0 && i.row() < files.size())
            out << files[i.row()];
    return out;
}

// Adds the usable files to the collage before row at and returns how many were taken. Names that
// are not existing picture files are dropped silently, so callers may pass whatever a drag
// delivered. Any at outside 0 to the list's size means append, which is how the drop handler's -1
// works.
int TAddSome::InsertPhotos(const QStringList& files, int at)
{
    // Without duplicates a file already listed (say, dropped again from a
    // file manager) is not added a second time.
    const bool single = !DoubFiles->isChecked();
    // Collected separately before either list changes, because Button2Click passes m_back itself
    // and the removal below edits it. With duplicates off, files a, a, b against a collage already
    // holding b give just a.
    QStringList accepted;
    for (const QString& f : files)
        if (IsNavigatorImageExt(f) && QFileInfo(f).isFile() &&
            !(single && (m_photos.contains(f) || accepted.contains(f))))
            accepted << f;
    if (accepted.isEmpty())
        return 0;
    if (at < 0 || at > m_photos.size())
        at = int(m_photos.size());
    // Adding i keeps the files in their given order: x and y put at 1 into a, b, c give a, x, y,
    // b, c. Inserting both at the same index would turn them round.
    for (int i = 0; i < accepted.size(); ++i)
        m_photos.insert(at + i, accepted[i]);
    // Without duplicates a photo is offered on one side only, so what was added leaves the folder
    // list. With duplicates it stays there and can be added again.
    if (!DoubFiles->isChecked())
        for (const QString& f : accepted)
            m_back.removeAll(f);
    RefreshLists();
    return int(accepted.size());
}

void TAddSome::Button1Click() { InsertPhotos(SelectedOf(Back)); }

void TAddSome::Button2Click()
{
    Back->selectAll();
    // The files come from m_back, not from the selection; selecting them all affects just the
    // grid.
    InsertPhotos(m_back);
}

// Removes the selected photos from the collage list. It works on rows rather than names, so when a
// file is listed twice only the selected copy goes.
void TAddSome::N1Click()
{
    const QModelIndexList rows = CollagePhotos->selectionModel()->selectedIndexes();
    std::vector<int> drop;
    for (const QModelIndex& i : rows)
        drop.push_back(i.row());
    // Highest row first, since each removal shifts the rows after it: for rows 1 and 3, taking 1
    // first would move the photo at 3 to 2 and the next removal would hit its neighbour.
    std::sort(drop.begin(), drop.end(), std::greater<int>());
    drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
    for (int r : drop)
        if (r >= 0 && r < m_photos.size())
            m_photos.removeAt(r);
    RefreshLists();
}

void TAddSome::Button4Click()
{
    m_photos.clear();
    RefreshLists();
    // The folder is read again after the list is cleared, so that pictures left out because the
    // collage held them are offered once more. In the other order DirectaChange would still filter
    // them out.
    DirectaChange();
}

// Brings both grids and the status line in step with the string lists; call it after changing
// m_photos or m_back.
void TAddSome::RefreshLists()
{
    CollagePhotos->SetFiles(Items(m_photos));
    // The folder grid is refilled only if its row count or first name differs from m_back, which
    // spares it when photos were added with duplicates allowed. Item(0) is reached only when the
    // counts are equal and not zero, so the row exists.
    if (Back->Model()->rowCount() != m_back.size() ||
        (!m_back.isEmpty() && Back->Model()->Item(0).FileName != m_back.first()))
        Back->SetFiles(Items(m_back));
    UpdateStatus();
}

// Shows the photo count, hides the drop hint once there is a photo, and passes on to the advice,
// which also enables the create button.
void TAddSome::UpdateStatus()
{
    StatusPanels[1]->setText(CollagePhotoCountText(int(m_photos.size())));
    CoLab->setVisible(m_photos.isEmpty());
    EstCollage();
}

void TAddSome::EstCollage()
{
    // The leading colons call the free function from the collage operations; without them the name
    // would resolve to this method, which takes no argument.
    const TCollageAdvice advice = ::EstCollage(int(m_photos.size()));
    StatusPanels[2]->setText(advice.Text);
    QFont f = StatusPanels[2]->font();
    f.setBold(advice.Bold);
    StatusPanels[2]->setFont(f);
    CreateIt->setEnabled(true);
}

void TAddSome::SpeedButton1Click()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return;
    // A QPointer turns null when its window is destroyed, so the static cannot be left pointing at
    // a deleted form.
    static QPointer<TFavor> own;
    TFavor* favor = FormOfTheRun<TFavor>("TFavor", own, m_mainForm ? static_cast<QWidget*>(m_mainForm) : this);
    favor->LoadList();
    // The confirmation appears only when AddFolder reports success.
    if (favor->AddFolder(folder))
        MessageBox(this, QStringLiteral("Выбранная папка успешно добавлена в Избранное."), QStringLiteral("Внимание!"),
                   MB_OK | MB_ICONINFORMATION);
}

void TAddSome::SpeedButton2Click()
{
    static QPointer<TFavor> own;
    TFavor* favor = FormOfTheRun<TFavor>("TFavor", own, m_mainForm ? static_cast<QWidget*>(m_mainForm) : this);
    favor->LoadList();
    if (ExecDialog(*favor) != QDialog::Accepted)
        return;
    const QString folder = favor->SelectedFolder();
    if (folder.isEmpty())
        return;
    // A favourite may name a folder that has since gone; it is checked here because SetFolder
    // would return without telling the user.
    if (!QFileInfo(folder).isDir()) {
        MessageBox(this,
                   QStringLiteral("Не удалось найти указанную папку. Возможно, она была удалена или переименована."),
                   QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    SetFolder(folder);
}

// Enables just the controls that belong to the checked background kind; the values in the others
// are kept, not reset.
void TAddSome::CompReadyClick()
{
    Grad3D->setEnabled(CompGK->isChecked());
    Grad3d1->setEnabled(CompGK->isChecked());
    Grad3d2->setEnabled(CompGK->isChecked());
    Comp3DColor->setEnabled(CompSK->isChecked());
    ChooseBack->setEnabled(CompReady->isChecked());
}

void TAddSome::ChooseBackClick()
{
    TAlbum* album = Album(m_mainForm);
    // The catalogue only names the background here; the sheet is painted
    // when the collage is made.
    album->CanPainToMainForm = false;
    // The choice is not copied here: PresetSize asks the same catalogue window for it when the
    // sheet is painted.
    album->Execute();
}

QSize TAddSome::SheetSize() const { return SheetFormatSize(CndForm->currentIndex(), CoBook->isChecked()); }

// Sizes the sheet and paints the chosen background over whatever it held. False comes only from a
// catalogue background that could not be painted, with error passed on to that call for the
// reason. The size itself is not judged here; MakeCollage tests for an empty sheet afterwards.
bool TAddSome::PresetSize(TBitmap32& sheet, QString* error) const
{
    const QSize size = SheetSize();
    sheet.SetSize(size.width(), size.height());
    // White is the base for the cases below; it is what remains when the ready background is
    // checked but none was chosen in the catalogue.
    sheet.Clear(clWhite32);
    if (CompSK->isChecked()) {
        sheet.Clear(ToColor32(Comp3DColor->Color()));
    } else if (CompGK->isChecked()) {
        GradFull(sheet, TGradientKind::Collage, Grad3D->currentIndex(), ToColor32(Grad3d1->Color()),
                 ToColor32(Grad3d2->Color()));
    } else if (CompReady->isChecked()) {
        const TCatalogueBackground choice = Album(m_mainForm)->Choice();
        if (!choice.FileName.isEmpty() && !PaintCatalogueBackground(sheet, choice, error))
            return false;
    }
    return true;
}

// Swaps the right half between the sheet settings and the photo list, so exactly one of the two is
// set visible. Button7 leads to the photos, and showing the window leads back to the settings.
void TAddSome::ShowSetPan(bool show)
{
    SetPan->setVisible(show);
    m_photoArea->setVisible(!show);
}

void TAddSome::showEvent(QShowEvent* event)
{
    // FormShow and FormActivate.
    Grad3D->setCurrentIndex(0);
    ShowSetPan(true);
    StatusPanels[0]->setText(QStringLiteral("Фотографии можно перетаскивать мышью"));
    // The advice (and with it "Создать коллаж") waits for the first photo:
    // an empty list has nothing to create from.
    if (m_photos.isEmpty()) {
        StatusPanels[1]->setText(CollagePhotoCountText(0));
        CoLab->setVisible(true);
        StatusPanels[2]->setText(QStringLiteral("Добавление..."));
    } else {
        UpdateStatus();
    }
    if (CndForm->currentIndex() < 0)
        CndForm->setCurrentIndex(kDefaultSheetFormat);
    // The folder is read on the first show; later shows keep the list from before, since the
    // window and its lists outlive a single run of the dialog.
    if (!m_listed)
        DirectaChange();
    QDialog::showEvent(event);
    if (Directa->currentIndex().isValid())
        Directa->scrollTo(Directa->currentIndex(), QAbstractItemView::PositionAtCenter);
}

// Both accept and reject pass through here, so the empty list is refused whichever way the dialog
// is accepted, while closing it with another result still works.
void TAddSome::done(int result)
{
    // OK needs at least one photo; the window then stays open.
    if (result == QDialog::Accepted && m_photos.isEmpty())
        return;
    QDialog::done(result);
}

// Starts a drag carrying the selected folder pictures. It is offered as a copy and changes no list
// itself; the drop handler does that through InsertPhotos.
void TAddSome::StartDragFromBack()
{
    const QStringList files = SelectedOf(Back);
    if (files.isEmpty())
        return;
    auto* mime = new QMimeData;
    // One path per line in UTF-8; the drop branch of eventFilter splits the data the same way, so
    // both ends must change together.
    mime->setData(kCollageMime, files.join(QLatin1Char('\n')).toUtf8());
    auto* drag = new QDrag(Back);
    drag->setMimeData(mime);
    // value(0) gives an invalid index instead of failing when nothing is selected, and the drag
    // then simply has no thumbnail.
    const QModelIndex first = Back->selectionModel()->selectedIndexes().value(0);
    const QIcon icon = first.isValid() ? first.data(Qt::DecorationRole).value<QIcon>() : QIcon();
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(64, 64));
    // exec returns only when the drag is over, so a drop on the collage list has already changed
    // m_back and m_photos by then.
    drag->exec(Qt::CopyAction);
}

// Watches two viewports: the folder grid's, to tell a drag from a click, and the collage list's,
// to take drops. Returning true keeps an event from the view; false lets it go on as usual.
bool TAddSome::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Back->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            m_pressPos = e->position().toPoint();
            // Only a press on a thumbnail starts a drag; elsewhere the view
            // draws its selection rectangle.
            m_pressed = e->button() == Qt::LeftButton && Back->indexAt(m_pressPos).isValid();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressed = false;
        } else if (event->type() == QEvent::MouseMove && m_pressed) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The distance is the sum of both directions: with a start distance of 10, a move of 6
            // across and 5 down counts as 11 and starts the drag, while 4 and 5 does not.
            if ((e->buttons() & Qt::LeftButton) &&
                (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before the drag starts, because the button release ends the drag and may
                // not reach this viewport; a flag left set could start another drag on a later
                // move.
                m_pressed = false;
                StartDragFromBack();
                return true;
            }
        }
        // The view still needs these events for its own selection, so the filter only observes
        // them.
        return false;
    }
    if (watched == CollagePhotos->viewport()) {
        auto accepts = [](const QMimeData* mime) { return mime && (mime->hasFormat(kCollageMime) || mime->hasUrls()); };
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (accepts(e->mimeData()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList files;
            // The window's own format goes first; otherwise the local files among the URLs are
            // taken and web addresses are skipped. Folders and other non-pictures are sorted out
            // in InsertPhotos.
            if (e->mimeData()->hasFormat(kCollageMime))
                files = QString::fromUtf8(e->mimeData()->data(kCollageMime)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            else
                for (const QUrl& url : e->mimeData()->urls())
                    if (url.isLocalFile())
                        files << ReachableLocalFile(url);
            const QModelIndex at = CollagePhotos->indexAt(e->position().toPoint());
            // Dropping on a photo inserts before it; dropping on empty space gives -1, which
            // appends.
            InsertPhotos(files, at.isValid() ? at.row() : -1);
            e->acceptProposedAction();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gives the collage window under the name its factory is registered with, so the two strings must
// stay the same. The caller does not own the result and must not delete it.
TAddSome* AddSome(TMainForm* form)
{
    static QPointer<TAddSome> own;
    return FormOfTheRun<TAddSome>("TAddSome", own, form);
}
