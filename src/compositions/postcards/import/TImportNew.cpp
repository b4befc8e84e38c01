/*
 * Lets the user pick a folder of pictures and turn them into a group of card templates, with the
 * import loop running on the GUI thread. BuildForm creates the controls and connects them after
 * their starting values are set. From then on a change in the tree goes through DLBChange to
 * SetFolder, which refills m_files and updates the list, the suggested group name, the progress
 * range and the import button. ImportBtnClick checks the name, passes a copy of m_files to
 * ImportTemplates, follows it through a callback, puts the controls back and then reports.
 */
#include "compositions/postcards/import/TImportNew.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

#include "compositions/postcards/import/TemplateImportOps.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/FolderTree.h"
#include "shell/controls/TrackBar.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

namespace {

const char* const kDoneText =
    "Шаблоны успешно загружены. Они будут доступны после перезапуска программы в разделе Оформление > Шаблоны "
    "открыток.";

}  // namespace

TImportNew::TImportNew(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportNew"));
    setWindowTitle(QStringLiteral("Импорт шаблонов"));
    BuildForm();
}

void TImportNew::BuildForm()
{
    auto* root = new QVBoxLayout(this);

    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(panel1);
    panelLayout->addWidget(new QLabel(
        QStringLiteral("В данном окне вы можете импортировать в программу шаблоны в формате PSD и PNG с каналом "
                       "прозрачности"),
        panel1));
    panelLayout->addWidget(new QLabel(
        QStringLiteral("для дальнейшего использования в \"Кварвелинка\" - как шаблоны открыток."), panel1));
    root->addWidget(panel1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    // Widgets created with the splitter as parent join it by themselves, so the order of creation
    // gives tree, list and preview from left to right.
    DLB = new TFolderTree(split);
    DLB->setObjectName(QStringLiteral("DLB"));
    FLB = new QListWidget(split);
    FLB->setObjectName(QStringLiteral("FLB"));
    ImageEnView1 = new QLabel(split);
    ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
    ImageEnView1->setAlignment(Qt::AlignCenter);
    ImageEnView1->setWordWrap(true);
    ImageEnView1->setMinimumSize(240, 180);
    ImageEnView1->setStyleSheet(QStringLiteral("background: white; color: black"));
    root->addWidget(split, 1);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Название группы шаблонов"), this));
    TempName = new QLineEdit(QStringLiteral("Новая группа"), this);
    TempName->setObjectName(QStringLiteral("TempName"));
    nameRow->addWidget(TempName, 1);
    root->addLayout(nameRow);

    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(QStringLiteral("Качество сжатия файла"), this));
    JPEGComp = new TSlimTrackBar(Qt::Horizontal, this);
    JPEGComp->setObjectName(QStringLiteral("JPEGComp"));
    JPEGComp->SetMin(20);
    JPEGComp->SetMax(100);
    // The label below has to start with the same number, because OnChange is connected later and
    // will not fill it in.
    JPEGComp->SetPosition(80);
    qualityRow->addWidget(JPEGComp, 1);
    JPEGCompLabel = new QLabel(QStringLiteral("80"), this);
    qualityRow->addWidget(JPEGCompLabel);
    root->addLayout(qualityRow);

    CHS = new QProgressBar(this);
    CHS->setObjectName(QStringLiteral("CHS"));
    // An empty range would make Qt draw a busy bar while nothing runs.
    CHS->setRange(0, 1);
    CHS->setValue(0);
    CHS->setTextVisible(false);
    root->addWidget(CHS);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ImportBtn = new QPushButton(QStringLiteral("Импортировать"), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(ImportBtn);
    buttons->addWidget(Button2);
    root->addLayout(buttons);

    // The tree opens at the desktop (the home folder where there is none);
    // choosing a folder there does not count as the user's choice.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    DLB->SetCurrentFolder(start);
    // Connected after SetCurrentFolder, so the starting folder does not reach SetFolder: the list
    // stays empty and the import button disabled until the folder changes.
    connect(DLB, &TFolderTree::CurrentFolderChanged, this, [this] { DLBChange(); });
    connect(TempName, &QLineEdit::textChanged, this, [this] { TempNameChange(); });
    connect(JPEGComp, &TSlimTrackBar::OnChange, this,
            [this] { JPEGCompLabel->setText(QString::number(JPEGComp->Position())); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 560);
}

void TImportNew::DLBChange()
{
    const QString folder = DLB->CurrentFolder();
    if (!folder.isEmpty())
        SetFolder(folder);
}

void TImportNew::SetFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return;
    m_folder = info.absoluteFilePath();
    m_files = TemplateSourceFiles(m_folder);
    FLB->clear();
    for (const QString& file : m_files)
        FLB->addItem(QFileInfo(file).fileName());
    // The folder's own name suggests the group (the root has none).
    const QString name = FilterGroupName(info.fileName());
    // A path ending in a slash has an empty file name too; the group name already in the field
    // then stays.
    if (!name.isEmpty())
        TempName->setText(name);
    if (!m_files.isEmpty()) {
        // Five files give the range 0..4. A single file would give 0..0, the busy bar, so the
        // maximum is at least 1.
        CHS->setRange(0, std::max(1, int(m_files.size()) - 1));
        CHS->setValue(0);
    }
    ImportBtn->setEnabled(!m_files.isEmpty());
}

void TImportNew::TempNameChange()
{
    const QString text = TempName->text();
    const QString kept = FilterGroupName(text);
    if (kept == text)
        return;
    // The cursor stays where it was, less the characters dropped before it.
    const int cursor = TempName->cursorPosition();
    // With "ab:?cd" and the cursor at 4, the text before it filters from "ab:?" to "ab", so 2
    // characters were dropped and the cursor goes to 2.
    const int dropped = cursor - int(FilterGroupName(text.left(cursor)).size());
    // Without the block setText would emit textChanged and enter this method again. It also moves
    // the cursor to the end, hence the explicit position afterwards.
    const QSignalBlocker block(TempName);
    TempName->setText(kept);
    TempName->setCursorPosition(cursor - dropped);
}

bool TImportNew::ImportBtnClick()
{
    const QString group = TempName->text();
    QString why;
    if (!CheckGroupName(group, &why)) {
        MessageBox(this, why, QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
        return false;
    }
    // The button is disabled for an empty list, but this method is public and can be called
    // without it.
    if (m_files.isEmpty())
        return false;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    ImportBtn->setEnabled(false);
    Button2->setEnabled(false);
    // Shared by reference between the direct call of restore and the copy held by the scope guard,
    // so the cleanup runs once. A second run could pop an override cursor that was set elsewhere.
    bool restored = false;
    const auto restore = [this, &restored] {
        if (restored)
            return;
        restored = true;
        idx = -1;
        ImageEnView1->clear();
        CHS->setValue(0);
        ImportBtn->setEnabled(!m_files.isEmpty());
        Button2->setEnabled(true);
        QApplication::restoreOverrideCursor();
    };
    const auto restoreOnException = qScopeGuard(restore);
    // Events are processed during the import, so the loop works on its own copy, which a change of
    // m_files cannot touch.
    const QStringList files = m_files;
    const auto show = [this, &files](int i) {
        idx = i;
        // After the last file the callback passes i equal to files.size(); the label then keeps
        // the last name.
        if (i < files.size())
            ImageEnView1->setText(QFileInfo(files[i]).fileName());
        // Let the window repaint between files, without taking new clicks.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    show(0);
    const TTemplateImportResult result = ImportTemplates(files, group, JPEGComp->Position(), [&](int i) {
        // The callback runs after file i, so the bar and the label move on to the next one. With
        // five files the values are 1, 2, 3, 4 and again 4, as the maximum is size - 1.
        CHS->setValue(std::min(i + 1, CHS->maximum()));
        show(i + 1);
    });
    // The closing message shows the normal cursor and an idle window.
    restore();
    if (result.Ok()) {
        MessageBox(this, QString::fromUtf8(kDoneText), QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        return true;
    }
    QString text = TemplateImportFailureMessage(result);
    // The added sentence refers to the templates counted at the end of the message, so it is left
    // out when that count is 0.
    if (result.Imported > 0)
        text += QStringLiteral("\nОни будут доступны после перезапуска программы в разделе Оформление > Шаблоны "
                               "открыток.");
    MessageBox(this, text, QStringLiteral("Импорт шаблонов"), MB_OK | MB_ICONERROR);
    return false;
}

int TImportNew::Execute() { return ExecDialog(*this); }

TImportNew* ImportNewForm(TMainForm* form)
{
    // The QPointer becomes null when the window is destroyed, so the static cannot keep a dangling
    // pointer between calls.
    static QPointer<TImportNew> own;
    return FormOfTheRun<TImportNew>("TImportNew", own, form);
}

void MaketImportMIClick(TMainForm* form)
{
    if (TImportNew* dialog = ImportNewForm(form))
        dialog->Execute();
}
