/*
 * Lets the user choose a clip-art picture or a texture from the program's folders and leaves the
 * chosen path in FileName. ChangeOpenDlgType sets which kind is offered but does not fill the
 * list; ClipartGroupsBoxChange does that, either when the user picks another group or through
 * LoadClipArtSettingsFromRegistry. The constructor leaves the list empty, so a caller sets the
 * kind first and then loads the settings before showing the dialog. The group helpers map a combo
 * row to its caption, folder and pictures.
 */
#include "compositions/backgrounds/TFormSelectImage.h"
#include "effects/pickers/PickerFiles.h"

#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "compositions/backgrounds/BackgroundOps.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/TImageList.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

constexpr int kThumbSide = 90;
constexpr int kItemHeight = 28;
constexpr int kGroupIcon = 13;

struct TGroup {
    const char* text;
    const char* folder;
};
// The position in this table is the combo row and also the number read back from the registry, so
// reordering entries changes what a stored category means. Row 0 has no folder of its own and
// stands for all the others together.
constexpr TGroup kGroups[TFormSelectImage::kGroupCount] = {
    {"Все", ""},
    {"Животные", "Animals"},
    {"Романтика", "Romantic"},
    {"Авто", "Auto"},
    {"Красота", "Beauty"},
    {"Образование", "Education"},
    {"Цветы", "Flowers"},
    {"Зима, Новый год", "Winter"},
    {"Еда", "Foods"},
    {"Медицинские", "Medical"},
    {"Спорт", "Sport"},
    {"Техника", "Technical"},
    {"Туризм", "Tourism"},
    {"Разное", "Misc"},
};

// Each channel darkened by amount (the shade of a highlight).
QColor Shaded(const QColor& c, int amount)
{
    // Clamped at zero because QColor rejects negative channels: a red of 30 darkened by 45 becomes
    // 0, not -15.
    return QColor(std::max(0, c.red() - amount), std::max(0, c.green() - amount), std::max(0, c.blue() - amount));
}

// The group rows: a selected row on a vertical gradient of the highlight,
// the group icon 4 pixels from the left and the text 8 pixels after it.
class TGroupItemDelegate : public QStyledItemDelegate {
public:
    TGroupItemDelegate(QPixmap icon, QObject* parent) : QStyledItemDelegate(parent), m_icon(std::move(icon)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The 32 extra pixels leave room for the icon and its gaps; a 16-pixel icon, for instance,
        // moves the text 4 + 16 + 8 = 28 pixels in.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 32, kItemHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            const QColor hl = option.palette.color(QPalette::Highlight);
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            // Darker at the top (45 off each channel) than at the bottom (10 off).
            g.setColorAt(0, Shaded(hl, 45));
            g.setColorAt(1, Shaded(hl, 10));
            p->fillRect(r, g);
        } else {
            p->fillRect(r, option.palette.brush(QPalette::Base));
        }
        int x = r.left() + 4;
        // Without an icon the text simply moves left and starts 4 + 8 = 12 pixels in.
        if (!m_icon.isNull()) {
            p->drawPixmap(x, r.top() + (r.height() - m_icon.height()) / 2, m_icon);
            x += m_icon.width();
        }
        x += 8;
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
    }

private:
    QPixmap m_icon;
};

// Looks for the main form among the widget and its parents and takes the icon from its image list.
// A null pixmap, when either is absent, makes the delegate draw text only.
QPixmap GroupIcon(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* form = qobject_cast<TMainForm*>(w))
            return form->ToolNormalSmallImgList ? form->ToolNormalSmallImgList->GetIcon(kGroupIcon) : QPixmap();
    return QPixmap();
}

}  // namespace

TFormSelectImage::TFormSelectImage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSelectImage"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* column = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    LBLCategory = new QLabel(QStringLiteral("Категории:"), this);
    LBLCategory->setObjectName(QStringLiteral("LBLCategory"));
    ClipartGroupsBox = new QComboBox(this);
    ClipartGroupsBox->setObjectName(QStringLiteral("ClipartGroupsBox"));
    // Filled before currentIndexChanged is connected below, so adding the first row does not start
    // reading folders.
    SetupGroupsBox(ClipartGroupsBox, parent);
    groups->addWidget(LBLCategory);
    groups->addWidget(ClipartGroupsBox, 1);
    column->addLayout(groups);

    ClipartList = new TThumbnailGrid(kThumbSide, this);
    ClipartList->setObjectName(QStringLiteral("ClipartList"));
    ClipartList->SetShowCaptions(false);
    // Space for five thumbnails across and three down: 5 * 102 + 24 = 534 by 3 * 102 + 8 = 314
    // pixels.
    ClipartList->setMinimumSize(5 * (kThumbSide + 12) + 24, 3 * (kThumbSide + 12) + 8);
    column->addWidget(ClipartList, 1);

    auto* buttons = new QHBoxLayout;
    ButtonApply = new QPushButton(QStringLiteral("Добавить"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonApply->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ButtonApply);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);

    connect(ClipartGroupsBox, &QComboBox::currentIndexChanged, this,
            [this] { DeliverReportingErrors([this] { ClipartGroupsBoxChange(); return true; }); });
    connect(ClipartList, &TThumbnailGrid::FileActivated, this,
            [this](const QString& file) { ClipartListDblClick(file); });
    // The hint follows the mouse at once: a thumbnail's caption, nothing over
    // empty space.
    ClipartList->setMouseTracking(true);
    // The view emits entered only while mouse tracking is on; without it the hint would follow the
    // mouse only with a button held down.
    connect(ClipartList, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        const QString hint = index.isValid() ? ClipartList->Model()->Item(index.row()).Caption : QString();
        ClipartList->setToolTip(hint);
        QToolTip::showText(QCursor::pos(), hint, ClipartList);
    });
    connect(ClipartList, &QAbstractItemView::viewportEntered, this, [this] {
        ClipartList->setToolTip(QString());
        QToolTip::hideText();
    });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });

    ChangeOpenDlgType(odtClipArt);
}

void TFormSelectImage::SetupGroupsBox(QComboBox* box, QWidget* iconOwner)
{
    box->setMaxVisibleItems(kGroupCount);
    // A view does not take ownership of its delegate, so the box is made its parent and deletes
    // it.
    box->setItemDelegate(new TGroupItemDelegate(GroupIcon(iconOwner), box));
    for (int i = 0; i < kGroupCount; ++i)
        box->addItem(GroupText(i));
}

QString TFormSelectImage::GroupText(int item)
{
    return item >= 0 && item < kGroupCount ? QString::fromUtf8(kGroups[item].text) : QString();
}

QString TFormSelectImage::GroupFolder(int item)
{
    // Row 0 and indexes outside the table give an empty string, for which ListBackgroundPictures
    // returns no pictures.
    if (item < 1 || item >= kGroupCount)
        return QString();
    return ProgramDir + QStringLiteral("Images/Clipart/") + QLatin1String(kGroups[item].folder) + QLatin1Char('/');
}

QString TFormSelectImage::TextureFolder() { return ProgramDir + QStringLiteral("Textures/"); }

QStringList TFormSelectImage::GroupPictures(int item)
{
    // A real group lists its own folder. Anything else, row 0 as well as the -1 of an empty combo,
    // gathers every group.
    if (item >= 1 && item < kGroupCount)
        return ListBackgroundPictures(GroupFolder(item));
    QStringList all;
    // Starts at 1 to skip the row without a folder. Names are sorted within each group, and the
    // groups follow one another in table order.
    for (int i = 1; i < kGroupCount; ++i)
        all += ListBackgroundPictures(GroupFolder(i));
    return all;
}

void TFormSelectImage::ChangeOpenDlgType(TOpenDlgType newODT)
{
    // Only the kind and the visible controls change here; the thumbnails stay as they were until
    // ClipartGroupsBoxChange runs.
    FOpenDlgType = newODT;
    const bool clipArt = newODT == odtClipArt;
    ClipartGroupsBox->setVisible(clipArt);
    LBLCategory->setVisible(clipArt);
}

void TFormSelectImage::LoadClipArtSettingsFromRegistry()
{
    TRegistry registry;
    LoadClipArtSettingsFromRegistry(registry);
}

void TFormSelectImage::LoadClipArtSettingsFromRegistry(TRegistry& registry)
{
    int group = 0;
    // The value name is built from the object name, giving "FormSelectImage_ClipArtCategory" here;
    // renaming the object would lose sight of the stored category.
    const QString name = objectName() + QStringLiteral("_ClipArtCategory");
    if (OpenProgramRegistryKey(&registry) && registry.ValueExists(name)) {
        try {
            // A stored number outside the list is pulled to the nearest row: -3 becomes 0, and one
            // past the end becomes the last group.
            group = std::clamp(registry.ReadInteger(name), 0, ClipartGroupsBox->count() - 1);
        } catch (const std::exception&) {
            group = 0;  // not a number: the first group
        }
    }
    // Signals are blocked so that a changed index does not fill the list a second time. The direct
    // call below is still needed, because setCurrentIndex emits nothing when the row stays the
    // same.
    const QSignalBlocker block(ClipartGroupsBox);
    ClipartGroupsBox->setCurrentIndex(group);
    ClipartGroupsBoxChange();
}

void TFormSelectImage::ClipartGroupsBoxChange()
{
    // Stays empty for a kind other than clip art or texture, which then clears the list.
    QStringList files;
    if (FOpenDlgType == odtClipArt)
        files = GroupPictures(ClipartGroupsBox->currentIndex());
    else if (FOpenDlgType == odtTexture)
        files = ListBackgroundPictures(TextureFolder());
    std::vector<TThumbnailItem> items;
    items.reserve(size_t(files.size()));
    for (const QString& file : files) {
        // Textures may have a title of their own; when it is empty, and for clip art, the caption
        // is the file name without its last suffix, so "rose.v2.png" shows as "rose.v2".
        const QString title = FOpenDlgType == odtTexture ? TextureTitle(file) : QString();
        items.push_back({file, title.isEmpty() ? QFileInfo(file).completeBaseName() : title});
    }
    ClipartList->Model()->SetSpokenKind(FOpenDlgType == odtTexture ? QStringLiteral("Текстура")
                                                                   : QStringLiteral("Украшение"));
    // "Категории" names the combo box above; the list holds the pictures.
    ClipartList->setAccessibleName(FOpenDlgType == odtTexture ? QStringLiteral("Текстуры")
                                                              : QStringLiteral("Украшения"));
    ClipartList->SetFiles(items);
    if (!items.empty())
        ClipartList->SelectRow(0);
}

void TFormSelectImage::ButtonApplyClick()
{
    const QString file = ClipartList->SelectedFile();
    // A file deleted since the list was filled, or no selection at all, gives an empty FileName.
    // The dialog still closes with OK, so callers must check FileName as well as the result.
    FileName = !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
    accept();
}

void TFormSelectImage::ClipartListDblClick(const QString& fileName)
{
    // Takes the path from the activated thumbnail itself, so the result does not depend on the
    // current selection.
    FileName = fileName;
    accept();
}

int TFormSelectImage::Execute() { return ExecDialog(*this); }
