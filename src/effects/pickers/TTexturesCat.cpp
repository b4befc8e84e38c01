#include "effects/pickers/TTexturesCat.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "effects/pickers/PickerFiles.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

TTexturesCat::TTexturesCat(QWidget* mainWindow, const QString& programDir)
    : QDialog(mainWindow), m_programDir(programDir)
{
    setObjectName(QStringLiteral("TexturesCat"));
    setWindowTitle(QStringLiteral("Каталог текстур"));
    setModal(true);
    resize(497, 328);
    auto* v = new QVBoxLayout(this);
    MV1 = new TThumbnailGrid(70, this);
    MV1->setObjectName(QStringLiteral("MV1"));
    MV1->SetShowCaptions(false);
    v->addWidget(MV1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    row->addWidget(OkButton);
    row->addWidget(CancelButton);
    v->addLayout(row);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(MV1, &TThumbnailGrid::FileActivated, this, &QDialog::accept);
    FormCreate();
}

void TTexturesCat::FormCreate()
{
    std::vector<TThumbnailItem> items;
    for (const QString& file : ProgramTextureFiles(m_programDir))
        items.push_back({file, TextureTitle(file)});
    // Read by what each shows, else as a numbered texture.
    MV1->Model()->SetSpokenKind(QStringLiteral("Текстура"));
    MV1->SetFiles(items);
    if (!items.empty())
        MV1->SelectRow(0);
    // Nothing to choose: OK would only mean "no texture".
    OkButton->setEnabled(!items.empty());
}

int TTexturesCat::SelectedIndex() const { return MV1->SelectedRow(); }
QString TTexturesCat::SelectedFile() const { return MV1->SelectedFile(); }
void TTexturesCat::Select(int index) { MV1->SelectRow(index); }

TTexturesCat* TexturesCat(TMainForm* mainForm)
{
    static QPointer<TTexturesCat> own;
    return FormOfTheRun<TTexturesCat>("TTexturesCat", own, mainForm);
}
