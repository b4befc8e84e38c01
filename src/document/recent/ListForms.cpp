/*
 * Builds the small list dialogs: favourite folders, a folder tree, saved batch packages and a
 * texture picker. The favourites and package windows share one scheme: a button handler sets
 * CloseCan and then calls accept() or reject(), and the overridden done() turns the close down
 * when the flag is false. That refusal holds for one attempt, because done() sets the flag back to
 * true. The folder and texture pickers close at once and leave the choice to be read from them
 * afterwards. Lists come from the per-user folder through ListFiles, except the textures, which
 * are read as a directory.
 */
#include "document/recent/ListForms.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "document/open/FileMessages.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/FolderTree.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"

namespace {

// The row has no parent yet; the addLayout call of the caller takes ownership. The stretch in
// front keeps both buttons at the right edge.
QHBoxLayout* ButtonRow(QPushButton* a, QPushButton* b)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(a);
    row->addWidget(b);
    return row;
}

}  // namespace

// ---- favourite folders ------------------------------------------------------------

TFavor::TFavor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Favor"));
    setWindowTitle(QStringLiteral("Избранные папки"));
    resize(360, 410);
    auto* column = new QVBoxLayout(this);
    FVL = new QListWidget(this);
    FVL->setObjectName(QStringLiteral("FVL"));
    column->addWidget(FVL, 1);
    Button3 = new QPushButton(QStringLiteral("Загрузить папку"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    column->addLayout(ButtonRow(Button3, Button1));
    connect(Button3, &QPushButton::clicked, this, [this] {
        // An empty list, or one whose first line is empty, may be closed without a selection, so
        // SelectedFolder can be empty after Accepted. With three folders and no current row the
        // flag becomes false, and accept() ends in the message of done() with the window still
        // open.
        CloseCan = FVL->count() == 0 || FVL->item(0)->text().isEmpty() || FVL->currentRow() >= 0;
        accept();
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        CloseCan = true;
        reject();
    });
    // A double click goes through the button, so it passes the same CloseCan test.
    connect(FVL, &QListWidget::itemDoubleClicked, Button3, &QPushButton::click);
}

void TFavor::LoadList()
{
    QStringList folders;
    QString error;
    // Only damage is reported; a missing file gives an empty list without a word. By the time the
    // message appears, LoadFavorites has already dealt with the damaged file.
    if (LoadFavorites(folders, &error) == TListFileRead::Damaged)
        MessageBox(this, CannotOpenFileMessage(FavoritesFileName()), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    FVL->clear();
    FVL->addItems(folders);
}

// The file is rewritten from the lines of FVL alone, so LoadList has to come first or the folders
// stored earlier are lost. When the write fails the new folder still stays in the window, though
// not on disk.
bool TFavor::AddFolder(const QString& folder)
{
    FVL->addItem(folder);
    QStringList lines;
    for (int i = 0; i < FVL->count(); ++i)
        lines << FVL->item(i)->text();
    QString error;
    if (!SaveFavorites(lines, &error)) {
        MessageBox(this, CannotWriteFileMessage(FavoritesFileName(), error), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

QString TFavor::SelectedFolder() const
{
    const QListWidgetItem* item = FVL->currentItem();
    return item && FVL->currentRow() >= 0 ? item->text() : QString();
}

void TFavor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The selection of an earlier showing is dropped first. The first folder is then preselected,
    // so the load button works at once unless the list is empty or starts with an empty line.
    FVL->setCurrentRow(-1);
    if (FVL->count() > 0 && !FVL->item(0)->text().isEmpty())
        FVL->setCurrentRow(0);
}

// accept(), reject() and the window's close button all end here, so one test covers them. The flag
// is set back before returning; otherwise the window could not be closed by its title bar after
// one refusal.
void TFavor::done(int result)
{
    if (!CloseCan) {
        MessageBox(this, MSG_CANT_SELECT_IDX, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        CloseCan = true;
        return;
    }
    QDialog::done(result);
}

// ---- folder picker ------------------------------------------------------------------

TOpenDir::TOpenDir(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OpenDir"));
    setWindowTitle(QStringLiteral("Открыть папку"));
    resize(302, 408);
    auto* column = new QVBoxLayout(this);
    STV = new TFolderTree(this);
    STV->setObjectName(QStringLiteral("STV"));
    column->addWidget(STV, 1);
    SOK = new QPushButton(QStringLiteral("Открыть папку"), this);
    SOK->setObjectName(QStringLiteral("SOK"));
    SNO = new QPushButton(QStringLiteral("Закрыть"), this);
    SNO->setObjectName(QStringLiteral("SNO"));
    column->addLayout(ButtonRow(SOK, SNO));
    connect(SOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(SNO, &QPushButton::clicked, this, &QDialog::reject);
    // Needs STV to exist already. The tree starts at the home folder until a caller sets another
    // path.
    SetPath(QDir::homePath());
}

QString TOpenDir::Path() const { return STV->CurrentFolder(); }

void TOpenDir::SetPath(const QString& folder) { STV->SetCurrentFolder(folder); }

// ---- saved batch packages ---------------------------------------------------------

TBatList::TBatList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BatList"));
    setWindowTitle(QStringLiteral("Сохранённые пакеты"));
    resize(311, 440);
    auto* column = new QVBoxLayout(this);
    FLD = new QListWidget(this);
    FLD->setObjectName(QStringLiteral("FLD"));
    column->addWidget(FLD, 1);
    SOK = new QPushButton(QStringLiteral("Открыть пакет"), this);
    SOK->setObjectName(QStringLiteral("SOK"));
    SOK->setDefault(true);
    SNO = new QPushButton(QStringLiteral("Закрыть"), this);
    SNO->setObjectName(QStringLiteral("SNO"));
    column->addLayout(ButtonRow(SOK, SNO));
    connect(SOK, &QPushButton::clicked, this, [this] {
        // The result of SOKClick is not looked at here: on failure it has cleared CloseCan, and
        // done() then swallows the accept().
        SOKClick();
        accept();
    });
    connect(SNO, &QPushButton::clicked, this, [this] {
        CloseCan = true;
        reject();
    });
    connect(FLD, &QListWidget::itemDoubleClicked, this, [this] {
        SOKClick();
        accept();
    });
}

// One handler serves the whole program, returned by reference so that it can be assigned. It is
// empty until someone sets it, and whatever it captures must live until it is replaced.
std::function<void(const QList<TPackageEntry>&)>& TBatList::PackageHandler()
{
    static std::function<void(const QList<TPackageEntry>&)> handler;
    return handler;
}

void TBatList::RefreshList()
{
    FLD->clear();
    const QDir folder(BatchFolder());
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files, QDir::Name))
        FLD->addItem(info.fileName());
}

QString TBatList::SelectedPackage() const
{
    const QListWidgetItem* item = FLD->currentItem();
    // The list shows bare file names, so the full path is put together again from the batch
    // folder.
    return item && FLD->currentRow() >= 0 ? QDir(BatchFolder()).filePath(item->text()) : QString();
}

bool TBatList::SOKClick()
{
    const QString package = SelectedPackage();
    if (package.isEmpty()) {
        MessageBox(this, MSG_NO_SELECTED_POCKET, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        CloseCan = false;
        return false;
    }
    QList<TPackageEntry> entries;
    QString error;
    if (!ReadBatchPackage(package, entries, &error)) {
        qWarning().noquote() << package << error;
        MessageBox(this, CannotOpenFileMessage(package), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        CloseCan = false;
        return false;
    }
    CloseCan = true;
    // The receiver runs while this window is still open, since accept() follows only after the
    // return. It also gets pictures marked missing, and an empty list for a package without lines.
    if (PackageHandler())
        PackageHandler()(entries);
    return true;
}

void TBatList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Clears a refusal left from before and reads the folder again, so packages saved since the
    // last showing appear.
    CloseCan = true;
    RefreshList();
}

void TBatList::done(int result)
{
    // The flag is copied before it is reset, so a failed opening blocks just this one close. No
    // message is needed here, as SOKClick has already shown one.
    const bool can = CloseCan;
    CloseCan = true;
    if (can)
        QDialog::done(result);
}

// ---- texture picker ---------------------------------------------------------------

namespace {

// The constructor reads these values and the destructor writes them, so both must keep to the same
// names and meanings.
const QString kTextureWS = QStringLiteral("TextureDlg_WS");
const QString kTextureW = QStringLiteral("TextureDlg_W");
const QString kTextureH = QStringLiteral("TextureDlg_H");
constexpr int kTextureSide = 100;

}  // namespace

TTextureForm::TTextureForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TextureForm"));
    setWindowTitle(QStringLiteral("Выбор текстуры"));
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(562, 299);
    auto* column = new QVBoxLayout(this);
    TextureBrowser = new TThumbnailGrid(kTextureSide, this);
    TextureBrowser->setObjectName(QStringLiteral("TextureBrowser"));
    TextureBrowser->SetShowCaptions(false);
    TextureBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(TextureBrowser, 1);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    column->addLayout(ButtonRow(OkButton, CancelButton));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(TextureBrowser, &TThumbnailGrid::FileActivated, OkButton, &QPushButton::click);

    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg)) {
            int state = 0;
            if (reg.ValueExists(kTextureWS))
                state = reg.ReadInteger(kTextureWS);
            // Only 2 restores a maximised window, and the stored size is then not applied. A
            // stored 1, written for a minimised window, takes the size branch like 0, so the
            // dialog never opens minimised.
            if (state == 2) {
                setWindowState(Qt::WindowMaximized);
            } else {
                int w = width(), h = height();
                if (reg.ValueExists(kTextureW))
                    w = reg.ReadInteger(kTextureW);
                if (reg.ValueExists(kTextureH))
                    h = reg.ReadInteger(kTextureH);
                // A value that is absent keeps the designed size, and extremes are limited: a
                // stored 50 by 9000 opens as 200 by 8000.
                resize(std::clamp(w, 200, 8000), std::clamp(h, 150, 8000));
            }
        }
    } catch (const std::exception&) {
        // Stored sizes that cannot be read leave the designed size.
    }

    std::vector<TThumbnailItem> items;
    const QDir folder(GetUserDataPath(QStringLiteral("\\Textures\\")));
    // Files are chosen by name alone, without being opened, and come in name order.
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files, QDir::Name))
        if (IsOpenableImageName(info.fileName()))
            items.push_back(TThumbnailItem{info.absoluteFilePath(), info.fileName()});
    TextureBrowser->SetFiles(items);
}

// Saving here rather than in a button handler covers OK, cancel and the title bar alike. The catch
// matters because an exception leaving a destructor would end the program.
TTextureForm::~TTextureForm()
{
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg)) {
            reg.WriteInteger(kTextureWS, isMaximized() ? 2 : (isMinimized() ? 1 : 0));
            reg.WriteInteger(kTextureW, width());
            reg.WriteInteger(kTextureH, height());
        }
    } catch (const std::exception&) {
        // Not worth a message.
    }
}

QString TTextureForm::SelectedFile() const { return TextureBrowser->SelectedFile(); }
