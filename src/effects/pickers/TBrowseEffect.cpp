#include "effects/pickers/TBrowseEffect.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/Globals.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

namespace {

struct TButtonInfo {
    const char* caption;
    const char* picture;  // Resources/Images/EffectBrowser/<picture>.png
    int choice;
};
// The tabs: 0 colour, 1 light, 2 geometric, 3 basic, 4 composite, 5 stylize, 6 nature.
constexpr TButtonInfo kButtons[8] = {
    {"Cветовые", "Light", 1},          {"Цветовые", "Colour", 0},         {"Базовые", "Basic", 3},
    {"Геометрические", "Geometric", 2}, {"Составные", "Composite", 4},    {"Стилизация", "Stylize", 5},
    {"Природные", "Nature", 6},         {"Монтаж", "Montage", TBrowseEffect::kMontage},
};

}  // namespace

TBrowseEffect::TBrowseEffect(QWidget* mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("BrowseEffect"));
    setWindowTitle(QStringLiteral("Каталог эффектов"));
    setModal(true);
    setFixedSize(760, 408);
    auto* v = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    QString images = ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir;
    if (!images.endsWith(QLatin1Char('/')))
        images += QLatin1Char('/');
    images += QStringLiteral("Resources/Images/EffectBrowser/");
    for (int i = 0; i < 8; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("sBitBtn%1").arg(i + 1));
        b->setText(QString::fromUtf8(kButtons[i].caption));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(160, 120));
        const QString picture = images + QLatin1String(kButtons[i].picture) + QStringLiteral(".png");
        if (QFileInfo(picture).isFile())
            b->setIcon(QIcon(picture));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const int k = i + 1;
        connect(b, &QToolButton::clicked, this, [this, k] { sBitBtnClick(k); });
        grid->addWidget(b, i / 4, i % 4);
        Buttons[size_t(i)] = b;
    }
    v->addLayout(grid, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setAutoDefault(false);
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        Choice = kNone;
        reject();
    });
    row->addWidget(CloseButton);
    v->addLayout(row);
}

int TBrowseEffect::ChoiceOfButton(int k) { return k >= 1 && k <= 8 ? kButtons[k - 1].choice : kNone; }

void TBrowseEffect::sBitBtnClick(int k)
{
    Choice = ChoiceOfButton(k);
    accept();
}

TBrowseEffect* BrowseEffect(TMainForm* mainForm)
{
    static QPointer<TBrowseEffect> own;
    return FormOfTheRun<TBrowseEffect>("TBrowseEffect", own, mainForm);
}
