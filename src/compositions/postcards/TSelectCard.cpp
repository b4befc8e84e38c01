#include "compositions/postcards/TSelectCard.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "compositions/backgrounds/BackgroundOps.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/widgets/KeyboardReach.h"
#include "platform/widgets/SpokenNames.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

namespace {

constexpr int kThumb = 125;

QIcon Thumbnail(const QString& file)
{
    QPixmap pm(kThumb, kThumb);
    pm.fill(Qt::white);
    TBitmap32 bmp;
    if (LoadBackgroundPicture(file, bmp, nullptr)) {
        const QImage img = bmp.ToQImage().scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&pm);
        p.drawImage((kThumb - img.width()) / 2, (kThumb - img.height()) / 2, img);
    }
    return QIcon(pm);
}

}  // namespace

TSelectCard::TSelectCard(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectCard"));
    setWindowTitle(QStringLiteral("Создание открытки"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* column = new QVBoxLayout(this);
    TabCards = new QTabWidget(this);
    TabCards->setObjectName(QStringLiteral("TabCards"));
    TabCards->setMinimumSize(4 * (kThumb + 14) + 30, 2 * (kThumb + 14) + 40);
    column->addWidget(TabCards, 1);
    CardName = new QLineEdit(this);
    CardName->setObjectName(QStringLiteral("CardName"));
    CardName->hide();
    auto* modes = new QHBoxLayout;
    RadioButton1 = new QRadioButton(QStringLiteral("Формат шаблона"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    SavePhotoSize = new QRadioButton(QStringLiteral("Формат фото"), this);
    SavePhotoSize->setObjectName(QStringLiteral("SavePhotoSize"));
    SavePhotoProp = new QRadioButton(QStringLiteral("Пропорции фото"), this);
    SavePhotoProp->setObjectName(QStringLiteral("SavePhotoProp"));
    for (QRadioButton* r : {RadioButton1, SavePhotoSize, SavePhotoProp})
        modes->addWidget(r);
    modes->addStretch(1);
    column->addLayout(modes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btbtnOK = new QPushButton(QStringLiteral("OK"), this);
    btbtnOK->setObjectName(QStringLiteral("btbtnOK"));
    btbtnOK->setDefault(true);
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btbtnCancel->setObjectName(QStringLiteral("btbtnCancel"));
    buttons->addWidget(btbtnOK);
    buttons->addWidget(btbtnCancel);
    column->addLayout(buttons);
    // The highlighted card of the tab shown is the one OK builds.
    connect(TabCards, &QTabWidget::currentChanged, this, [this](int tab) {
        if (QListWidget* list = Im(tab))
            OneCardSelect(list);
    });
    connect(btbtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    CreateCardTabs();
}

void TSelectCard::CreateCardTabs()
{
    while (TabCards->count() > 0) {
        QWidget* page = TabCards->widget(0);
        TabCards->removeTab(0);
        delete page;
    }
    const QStringList categories = CardCategories();
    for (int n = 0; n < categories.size(); ++n) {
        auto* list = new QListWidget(TabCards);
        list->setObjectName(QStringLiteral("Im%1").arg(n));
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(kThumb, kThumb));
        list->setGridSize(QSize(kThumb + 12, kThumb + 12));
        list->setMovement(QListView::Static);
        list->setResizeMode(QListView::Adjust);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"));
        TFramedSelectionDelegate::Install(list);
        TabCards->addTab(list, categories.at(n));
        // A click chooses the card even when it is highlighted already (the
        // first card of every tab is, without a selection signal).
        list->setProperty(qv::kActsOnRowChange, true);
        connect(list, &QListWidget::currentRowChanged, this, [this, list] { OneCardSelect(list); });
        connect(list, &QListWidget::itemClicked, this, [this, list] { OneCardSelect(list); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    }
}

QListWidget* TSelectCard::Im(int tab) const
{
    return tab >= 0 && tab < TabCards->count() ? qobject_cast<QListWidget*>(TabCards->widget(tab)) : nullptr;
}

void TSelectCard::FillCards()
{
    for (int n = 0; n < TabCards->count(); ++n) {
        QListWidget* list = Im(n);
        if (!list)
            continue;
        const QSignalBlocker block(list);
        list->clear();
        for (const QString& file : CardTemplates(TabCards->tabText(n))) {
            auto* item = new QListWidgetItem(Thumbnail(file), QString());
            item->setData(Qt::UserRole, file);
            item->setToolTip(QFileInfo(file).completeBaseName());
            // The cards' files are numbered ("01"): a number alone says
            // nothing read aloud.
            item->setData(Qt::AccessibleTextRole,
                          qv::PictureRowName(QStringLiteral("Открытка"), item->toolTip(), list->count() + 1));
            list->addItem(item);
        }
        if (list->count() > 0)
            list->setCurrentRow(0);
    }
    CardName->setText(FirstTemplate());
}

QString TSelectCard::FirstTemplate() const
{
    const QListWidget* list = Im(0);
    return list && list->count() > 0 ? list->item(0)->data(Qt::UserRole).toString() : QString();
}

void TSelectCard::OneCardSelect(QListWidget* list)
{
    if (const QListWidgetItem* item = list->currentItem())
        CardName->setText(item->data(Qt::UserRole).toString());
}

TCardSizeMode TSelectCard::SizeMode() const
{
    if (SavePhotoSize->isChecked())
        return TCardSizeMode::PhotoSize;
    if (SavePhotoProp->isChecked())
        return TCardSizeMode::PhotoProportions;
    return TCardSizeMode::Template;
}

void TSelectCard::SetSizeMode(TCardSizeMode mode)
{
    switch (mode) {
    case TCardSizeMode::PhotoSize: SavePhotoSize->setChecked(true); break;
    case TCardSizeMode::PhotoProportions: SavePhotoProp->setChecked(true); break;
    case TCardSizeMode::Template: RadioButton1->setChecked(true); break;
    }
}

int TSelectCard::Execute() { return ExecDialog(*this); }

TSelectCard* SelectCard(TMainForm* form)
{
    static QPointer<TSelectCard> own;
    return FormOfTheRun<TSelectCard>("TSelectCard", own, form);
}
