#include "effects/pickers/TSelectMix.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "effects/pickers/PickerFiles.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/Globals.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

TSelectMix::TSelectMix(QWidget* mainWindow, const QString& folder) : QDialog(mainWindow), m_folder(folder)
{
    setObjectName(QStringLiteral("SelectMix"));
    setWindowTitle(QStringLiteral("Выбор изображения"));
    setModal(true);
    resize(545, 328);
    auto* v = new QVBoxLayout(this);
    MV1 = new TThumbnailGrid(90, this);
    MV1->setObjectName(QStringLiteral("MV1"));
    MV1->SetShowCaptions(false);
    MV1->setIconSize(QSize(90, 80));
    MV1->setGridSize(QSize(90 + 12, 80 + 12));
    v->addWidget(MV1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    OkButton = new QPushButton(QStringLiteral("ОК"), this);
    row->addWidget(OkButton);
    v->addLayout(row);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(MV1, &TThumbnailGrid::SelectionChanged, this, [this] { UpdateOk(); });
    connect(MV1, &TThumbnailGrid::FileActivated, this, &QDialog::accept);
    FormCreate();
}

void TSelectMix::FormCreate()
{
    QString folder = m_folder;
    if (folder.isEmpty()) {
        // The start-up copy of the user's data does not take this folder:
        // asking for each of the program's pictures copies the ones the user lacks.
        QString program = ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir;
        if (!program.endsWith(QLatin1Char('/')))
            program += QLatin1Char('/');
        for (const QString& file : ListPictureFiles(program + QStringLiteral("Data/Mix/")))
            GetUserDataPath(QStringLiteral("Data/Mix/") + QFileInfo(file).fileName());
        folder = GetUserDataPath(QStringLiteral("Data/Mix/"));
    }
    std::vector<TThumbnailItem> items;
    for (const QString& file : ListPictureFiles(folder))
        items.push_back({file, QString()});
    MV1->SetFiles(items);
    if (int(items.size()) > kFirstChoice)
        MV1->SelectRow(kFirstChoice);
    UpdateOk();
}

// OK applies the overlay with the chosen picture: without one it stays off.
void TSelectMix::UpdateOk() { OkButton->setEnabled(MV1->SelectedRow() >= 0); }

QString TSelectMix::SelectedFile() const { return MV1->SelectedFile(); }
int TSelectMix::SelectedIndex() const { return MV1->SelectedRow(); }

TSelectMix* SelectMix(TMainForm* mainForm)
{
    static QPointer<TSelectMix> own;
    return FormOfTheRun<TSelectMix>("TSelectMix", own, mainForm);
}
