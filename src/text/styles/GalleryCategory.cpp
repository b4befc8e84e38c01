/*
 * Drives the modal style picker, where the row chosen in the category list decides which preview
 * files fill the thumbnail grid. Category names come from the per-user gallery folder, while the
 * pictures for them are looked up under the program folder. showEvent calls Prepare unless it has
 * already run, and Prepare goes through SelectCategory, the one place that fills the grid and
 * records the filled row. Layout and scrolling are repeated once the view has its real size.
 * ButtonOKClick copies the selection into the public fields before it closes the dialog.
 */
#include "text/styles/GalleryCategory.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/widgets/KeyboardReach.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/Globals.h"
#include "text/styles/TextStyle.h"

namespace {

constexpr int kThumbSide = 160;
// A thumbnail's cell: the picture and the frame the selection draws.
constexpr int kThumbCell = kThumbSide + 12;
constexpr int kRowHeight = 26;

// The category rows: a gradient under the selected row, the folder icon
// 8 pixels in, the caption after it with an ellipsis when it is too long.
class TCategoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole row without calling the base class: background, icon, caption and focus
    // ring, each over the one before.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The font and pen changed below are put back by restore, as the view goes on to paint
        // other rows with the same painter.
        painter->save();
        const QRect r = option.rect;
        const QColor listColour = option.palette.color(QPalette::Base);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            // The blue gradient goes with a white list, which is what the dialog's constructor
            // sets; any other base colour gets the orange one.
            if (listColour == QColor(Qt::white)) {
                g.setColorAt(0, QColor(154, 232, 253));
                g.setColorAt(1, QColor(72, 157, 242));
            } else {
                g.setColorAt(0, QColor(255, 232, 144));
                g.setColorAt(1, QColor(245, 160, 80));
            }
            painter->fillRect(r, g);
        } else {
            painter->fillRect(r, listColour);
        }
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        const int side = 16;
        // Centred in height: in a 26-pixel row the icon starts (26 - 16) / 2 = 5 pixels down.
        icon.paint(painter, QRect(r.left() + 8, r.top() + (r.height() - side) / 2, side, side));
        QFont font = option.font;
        font.setPointSize(10);
        painter->setFont(font);
        painter->setPen(selected ? QColor(Qt::black) : option.palette.color(QPalette::Text));
        // The caption starts 32 pixels in: 8 before the icon, 16 of icon and 8 after it. The width
        // loses the same 32, so the ellipsis falls inside the row's right edge.
        const QRect textRect(r.left() + side + 16, r.top(), r.width() - side - 16, r.height());
        const QString text =
            painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // The ring on the row the keys are on, as the style marks a focused
        // row of its own lists (only while the keys move the focus).
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Only the QStyleOption part is assigned, which brings over the state, palette and
            // direction; the rectangle and background are then set for this row.
            focus.QStyleOption::operator=(option);
            focus.rect = r;
            focus.backgroundColor = selected ? QColor(72, 157, 242) : listColour;
            const QWidget* view = option.widget;
            (view ? view->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width still follows the base class, but the height is fixed whatever the font.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }
};

QString CategoryCaption(const QString& galleryFolder, const QString& folder)
{
    // The last row of every gallery, of pictures of no kind above: a Latin
    // folder name would be the one word of the list a Russian reader (or a
    // screen reader reading it in Russian) cannot take.
    if (folder == QLatin1String("Misc"))
        return QStringLiteral("Разное");
    // The names below have captions in the TextStyles gallery only. The comparison is exact, so a
    // folder not listed shows under its own name.
    if (galleryFolder != QLatin1String("TextStyles"))
        return folder;
    if (folder == QLatin1String("1WithoutBackground"))
        return QStringLiteral("Прозрачный фон");
    if (folder == QLatin1String("2BackgroundTextures"))
        return QStringLiteral("Простой фон");
    if (folder == QLatin1String("3BackgroundPictures"))
        return QStringLiteral("Стикеры");
    return folder;
}

QStringList PictureFilters()
{
    QStringList filters;
    // The filters follow the formats Qt can read at run time; "png" becomes "*.png".
    for (const QByteArray& ext : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.") + QString::fromLatin1(ext);
    return filters;
}

}  // namespace

QStringList GalleryCategoryFolders(const QString& userGalleryFolder)
{
    // A missing folder gives an empty list, which leaves the dialog with only the "Все" row.
    QStringList folders = QDir(userGalleryFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    SortNatural(folders);
    // indexOf gives -1 when there is no such folder, and the natural order then stands. The order
    // matters beyond display, since a list row minus one indexes this list.
    const qsizetype misc = folders.indexOf(QStringLiteral("Misc"));
    if (misc >= 0)
        folders.move(misc, folders.size() - 1);
    return folders;
}

// TextStyleElement counts in the order of this result, so a change of order would make a
// remembered index point at another picture.
QStringList GalleryCategoryPictures(const QString& programGalleryFolder, const QString& category)
{
    QStringList out;
    const QDir gallery(programGalleryFolder);
    // A gap in the numbers does not end the search: with only "Misc (1).png" and "Misc (3).png"
    // present, both are taken.
    for (int i = 1; i <= 20; ++i) {
        const QString sibling = gallery.filePath(QStringLiteral("%1 (%2).png").arg(category).arg(i));
        if (QFileInfo(sibling).isFile())
            out << sibling;
    }
    const QDir dir(gallery.filePath(category));
    QStringList names = dir.entryList(PictureFilters(), QDir::Files, QDir::NoSort);
    SortNatural(names);
    for (const QString& n : names)
        out << dir.filePath(n);
    return out;
}

// Splits the width left beside the scroll bar into whole columns and shares the remainder among
// columns + 1 gaps. For a client width of 550, a bar of 17 and a cell of 172, 533 / 172 gives 3
// columns and the remainder 17 / 4 gives a gap of 4.
TThumbLayout ThumbnailLayout(int clientWidth, int scrollBarWidth, int thumbWidth)
{
    TThumbLayout l;
    // Guards the division below. The defaults, one column and no gap, also stand when not even one
    // column fits.
    if (thumbWidth <= 0)
        return l;
    const int usable = std::max(0, clientWidth - scrollBarWidth);
    const int columns = usable / thumbWidth;
    if (columns >= 1) {
        l.columns = columns;
        l.gap = (usable % thumbWidth) / (columns + 1);
    }
    return l;
}

TFormGalleryCategory::TFormGalleryCategory(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormGalleryCategory"));
    setWindowTitle(QStringLiteral("Выбор стиля"));
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    resize(754, 431);

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    ListBoxCategory = new QListWidget(this);
    ListBoxCategory->setObjectName(QStringLiteral("ListBoxCategory"));
    ListBoxCategory->setAccessibleName(QStringLiteral("Категории стилей"));
    ListBoxCategory->setItemDelegate(new TCategoryDelegate(ListBoxCategory));
    // The categories' white, and their names dark on it, under any palette.
    QPalette pal = ListBoxCategory->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    ListBoxCategory->setPalette(pal);
    ListBoxCategory->setFixedWidth(190);
    row->addWidget(ListBoxCategory);

    BrowserGallery = new TThumbnailGrid(kThumbSide, this);
    BrowserGallery->setObjectName(QStringLiteral("BrowserGallery"));
    BrowserGallery->setAccessibleName(QStringLiteral("Стили категории"));
    BrowserGallery->SetShowCaptions(false);
    BrowserGallery->Model()->SetSpokenKind(QStringLiteral("Стиль"));
    BrowserGallery->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays on, so the width that ApplyThumbnailLayout sets aside for it is taken up
    // whatever the number of thumbnails.
    BrowserGallery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette gp = BrowserGallery->palette();
    gp.setColor(QPalette::Base, Qt::white);
    BrowserGallery->setPalette(gp);
    row->addWidget(BrowserGallery, 1);
    column->addLayout(row, 1);

    auto* buttons = new QHBoxLayout;
    ShowDglCheckBoxStop = new QCheckBox(QStringLiteral("Больше не показывать это окно"), this);
    ShowDglCheckBoxStop->setObjectName(QStringLiteral("ShowDglCheckBoxStop"));
    // Hidden by default; TTextStyles::StartGallery shows it at the start of the text tool.
    ShowDglCheckBoxStop->hide();
    buttons->addWidget(ShowDglCheckBoxStop);
    buttons->addStretch(1);
    ButtonOK = new QPushButton(QStringLiteral("Добавить"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    QFont bold = ButtonOK->font();
    bold.setBold(true);
    ButtonOK->setFont(bold);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a thumbnail clicks the button, so it takes the same path as OK.
    connect(BrowserGallery, &TThumbnailGrid::FileActivated, ButtonOK, &QPushButton::click);
    // A row chosen with the keys or the mouse fills the thumbnails; a click
    // on the row already chosen fills them again from the first.
    ListBoxCategory->setProperty(qv::kActsOnRowChange, true);
    connect(ListBoxCategory, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the list in Prepare can report row -1, which must not fill the grid.
        if (row >= 0)
            SelectCategory(row);
    });
    connect(ListBoxCategory, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = ListBoxCategory->row(item);
        // When a click moves to a new row, currentRowChanged has already filled the grid, so this
        // check avoids loading the same files twice.
        if (row != m_filledRow || BrowserGallery->SelectedRow() != 0)
            SelectCategory(row);
    });
}

void TFormGalleryCategory::Prepare()
{
    m_prepared = true;
    CategoryFolders.clear();
    ListBoxCategory->clear();
    ListBoxCategory->addItem(QStringLiteral("Все"));
    CategoryFolders = GalleryCategoryFolders(UserDataDir + QLatin1Char('/') + GalleryFolderName);
    for (const QString& f : CategoryFolders)
        ListBoxCategory->addItem(CategoryCaption(GalleryFolderName, f));

    // The list holds one row more than CategoryFolders: with 4 folders, rows 0 to 4 are valid. A
    // value of -1 or one past the end falls back to "Все".
    const int rowIndex =
        TextStyleCategory >= 0 && TextStyleCategory < ListBoxCategory->count() ? TextStyleCategory : 0;
    SelectCategory(rowIndex);
    const int count = BrowserGallery->Model()->rowCount();
    // Checked against the grid just filled, so the category has to be selected first. An index of
    // 40 in a category of 25 pictures becomes 0.
    const int element = TextStyleElement >= 0 && TextStyleElement < count ? TextStyleElement : 0;
    if (count > 0)
        BrowserGallery->SelectRow(element);
    ApplyThumbnailLayout();
    ScrollToSelection();
}

void TFormGalleryCategory::ApplyThumbnailLayout()
{
    // The view's inner width with the scroll bar still in it, as ThumbnailLayout takes the bar off
    // itself.
    const int client = BrowserGallery->width() - 2 * BrowserGallery->frameWidth();
    const int scrollBar = BrowserGallery->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, BrowserGallery);
    const TThumbLayout layout = ThumbnailLayout(client, scrollBar, kThumbCell);
    // Each cell takes its share of the spare width; the picture stays
    // centred in it, so the gaps between thumbnails are equal.
    const QSize cell(kThumbCell + layout.gap, BrowserGallery->gridSize().height());
    // Setting the grid size makes the view lay out its items again, so an unchanged size is
    // skipped.
    if (BrowserGallery->gridSize() != cell)
        BrowserGallery->setGridSize(cell);
}

void TFormGalleryCategory::ScrollToSelection()
{
    const int element = BrowserGallery->SelectedRow();
    if (element < 0)
        return;
    if (element <= 6) {
        BrowserGallery->scrollToTop();
        return;
    }
    // With element 10 selected, the row holding element 4 goes to the top.
    BrowserGallery->scrollTo(BrowserGallery->Model()->index(element - 6, 0), QAbstractItemView::PositionAtTop);
}

void TFormGalleryCategory::SelectCategory(int row)
{
    {
        // Blocked, since setCurrentRow would emit currentRowChanged and lead back into this
        // method.
        const QSignalBlocker block(ListBoxCategory);
        ListBoxCategory->setCurrentRow(row);
    }
    m_filledRow = row;
    // ProgramDir is joined without a separator and so has to end in one, while Prepare adds one
    // after UserDataDir.
    const QString program = ProgramDir + GalleryFolderName;
    std::vector<TThumbnailItem> items;
    auto add = [&](const QString& category) {
        for (const QString& file : GalleryCategoryPictures(program, category))
            items.push_back({file, QString()});
    };
    // Row 0 joins the pictures of all folders in list order, and row n shows CategoryFolders[n -
    // 1]. A row outside the list leaves the grid empty.
    if (row == 0) {
        for (const QString& c : CategoryFolders)
            add(c);
    } else if (row >= 1 && row <= CategoryFolders.size()) {
        add(CategoryFolders[row - 1]);
    }
    BrowserGallery->SetFiles(items);
    if (!items.empty())
        BrowserGallery->SelectRow(0);
}

void TFormGalleryCategory::showEvent(QShowEvent* event)
{
    // A second show of the same dialog keeps its list and selection.
    if (!m_prepared)
        Prepare();
    QDialog::showEvent(event);
    // Now that the view has its size: lay out, then scroll.
    ApplyThumbnailLayout();
    ScrollToSelection();
}

void TFormGalleryCategory::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // May run before Prepare, as it needs only the grid widget that the constructor makes.
    ApplyThumbnailLayout();
}

void TFormGalleryCategory::ButtonOKClick()
{
    const int element = BrowserGallery->SelectedRow();
    // With no thumbnail selected, as in an empty category, the file is empty and the element
    // negative.
    GalleryFile = element >= 0 ? BrowserGallery->SelectedFile() : QString();
    TextStyleCategory = ListBoxCategory->currentRow();
    TextStyleElement = element;
    // Comes last, as it ends the dialog and the caller then reads the fields. On cancel they keep
    // the values they came in with.
    accept();
}
