/*
 * Runs the wizard that collects the page format, the calendar's kind and date, and a design. The
 * constructor builds three tabs, connects the signals and lets FormCreate set the starting values.
 * The forward button walks the tabs, and entering the design tab fills the thumbnails and turns
 * that button into the one that accepts the dialog. The kind and orientation buttons together
 * select the folder the thumbnails come from, so a change of either calls for a new fill. Row
 * numbers carry meaning here: SelectedDesign returns the list position, which follows the order of
 * the files.
 */
#include "calendar/panel/TTemplas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include "calendar/model/CalendarModel.h"
#include "calendar/panel/CalendarPanelState.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "shell/Globals.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/widgets/SpokenNames.h"
#include "shell/controls/SpinBoxClamping.h"

namespace {

// Also part of the logic: CreateCndClick compares the button's caption with this text before it
// accepts.
const QString kCreate = QStringLiteral("Создать календарь");
const QString kNext = QStringLiteral("Далее >>");
constexpr int kThumbSize = 120;

// The order is the row number in CndForm, and FormCreate selects by that number, so inserting an
// entry shifts the default.
const char* const kFormats[] = {"Лист A4 (210 x 297 мм)", "Лист B5 (176 x 250 мм)", "Фото 9 x 13 см",
                                "Фото 10 x 15 см",        "Фото 15 x 21 см",        "Фото 20 x 30 см",
                                "1600 x 1200 точек"};

const char* const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// Returns a null icon for a file that fails the chunk check or cannot be decoded; FillThumbnails
// still adds a row for it, so the numbering of the other designs holds.
QIcon Thumbnail(const QString& file)
{
    if (!PngFileChunkLengthsFit(file))
        return {};
    QImageReader reader(file);
    const QSize size = reader.size();
    // The scaled size has to be set before read(), so that the reader delivers a small image: 1200
    // x 800 becomes 120 x 80. When the size cannot be told in advance, the image is read at its
    // full size.
    if (size.isValid())
        reader.setScaledSize(size.scaled(kThumbSize, kThumbSize, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The design thumbnails as they are, never tinted; the chosen one framed.
class TDesignDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The same cell for each picture whatever its shape: 120 + 2 * 8 = 136 pixels each way.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(kThumbSize + 2 * kCellMargin, kThumbSize + 2 * kCellMargin);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect cell = option.rect;
        p->save();
        p->fillRect(cell, option.palette.base());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QRect box = cell.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
        const QPixmap picture = icon.pixmap(box.size());
        // QIcon may return a pixmap smaller than asked for, so it is scaled up to the box here.
        // For a null picture QSize::scaled returns the box itself, which gives the selection frame
        // a place even in a row without an image.
        const QSize shown = picture.size().scaled(box.size(), Qt::KeepAspectRatio);
        const QRect at(box.left() + (box.width() - shown.width()) / 2, box.top() + (box.height() - shown.height()) / 2,
                       shown.width(), shown.height());
        if (!picture.isNull())
            p->drawPixmap(at, picture);
        if (option.state & QStyle::State_Selected) {
            // Taking the Active colour group keeps the frame's colour the same when the window or
            // the list is not active.
            QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight), kFrameWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            // d = 2 + 3 / 2 = 3 in whole numbers. drawRect puts its right and bottom lines one
            // pixel beyond the QRect's own edge, so those sides move by d - 1 = 2 and all four
            // stay equally far from the picture. The cell margin of 8 leaves room for the pen.
            const int d = kFrameGap + kFrameWidth / 2;
            p->drawRect(at.adjusted(-d, -d, d - 1, d - 1));
        }
        p->restore();
    }

    static constexpr int kCellMargin = 8;
    static constexpr int kFrameWidth = 3;
    static constexpr int kFrameGap = 2;
};

}  // namespace

TTemplas::TTemplas(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Templas"));
    setWindowTitle(QStringLiteral("Создание календаря"));
    auto* v = new QVBoxLayout(this);
    TeTabs = new QTabWidget(this);
    TeTabs->setObjectName(QStringLiteral("TeTabs"));
    v->addWidget(TeTabs);

    auto* sizePage = new QWidget(TeTabs);
    auto* sv = new QVBoxLayout(sizePage);
    sv->addWidget(new QLabel(QStringLiteral("Формат календаря:"), sizePage));
    CndForm = new QListWidget(sizePage);
    CndForm->setObjectName(QStringLiteral("CndForm"));
    for (const char* f : kFormats)
        CndForm->addItem(QString::fromUtf8(f));
    sv->addWidget(CndForm);
    TeTabs->addTab(sizePage, QStringLiteral("Размер"));

    auto* setPage = new QWidget(TeTabs);
    auto* gv = new QVBoxLayout(setPage);
    KindYear = new QRadioButton(QStringLiteral("Календарь на год"), setPage);
    KindYear->setObjectName(QStringLiteral("KindYear"));
    // Radio buttons with the same parent exclude each other, so this pair on setPage is
    // independent of the orientation pair on designPage.
    KindYear->setChecked(true);
    KindMonth = new QRadioButton(QStringLiteral("Календарь на месяц"), setPage);
    KindMonth->setObjectName(QStringLiteral("KindMonth"));
    gv->addWidget(KindYear);
    gv->addWidget(KindMonth);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Год:"), setPage));
    YearBase = new QComboBox(setPage);
    YearBase->setObjectName(QStringLiteral("YearBase"));
    YearBase->setEditable(true);
    // These are only suggestions: the box is editable, so other years can be typed.
    for (int y = 2015; y <= 2030; ++y)
        YearBase->addItem(QString::number(y));
    // Digits only; the generation clamps the number to the years it makes.
    YearBase->setValidator(NewClampingIntValidator(9999, YearBase));
    StepFromShownNumber(YearBase, 1, 9999);
    dateRow->addWidget(YearBase);
    dateRow->addWidget(new QLabel(QStringLiteral("Месяц:"), setPage));
    MonthBase = new QComboBox(setPage);
    MonthBase->setObjectName(QStringLiteral("MonthBase"));
    for (const char* m : kMonths)
        MonthBase->addItem(QString::fromUtf8(m));
    dateRow->addWidget(MonthBase);
    gv->addLayout(dateRow);
    MonthsCur = new QCheckBox(QStringLiteral("Выделять названия месяцев жирным шрифтом и курсивом"), setPage);
    MonthsCur->setObjectName(QStringLiteral("MonthsCur"));
    HeadCur = new QCheckBox(QStringLiteral("Выделять название календаря жирным шрифтом"), setPage);
    HeadCur->setObjectName(QStringLiteral("HeadCur"));
    gv->addWidget(MonthsCur);
    gv->addWidget(HeadCur);
    gv->addStretch(1);
    TeTabs->addTab(setPage, QStringLiteral("Настройки"));

    auto* designPage = new QWidget(TeTabs);
    auto* dv = new QVBoxLayout(designPage);
    auto* orient = new QHBoxLayout;
    Booka = new QRadioButton(QStringLiteral("Книжная"), designPage);
    Booka->setObjectName(QStringLiteral("Booka"));
    Albuma = new QRadioButton(QStringLiteral("Альбомная"), designPage);
    Albuma->setObjectName(QStringLiteral("Albuma"));
    Albuma->setChecked(true);
    orient->addWidget(Booka);
    orient->addWidget(Albuma);
    orient->addStretch(1);
    dv->addLayout(orient);
    TempView = new QListWidget(designPage);
    TempView->setObjectName(QStringLiteral("TempView"));
    TempView->setAccessibleName(QStringLiteral("Шаблоны оформления"));
    TempView->setViewMode(QListView::IconMode);
    TempView->setIconSize(QSize(kThumbSize, kThumbSize));
    TempView->setResizeMode(QListView::Adjust);
    // Icon mode would let the user drag items about by default; Static pins them.
    TempView->setMovement(QListView::Static);
    // The view does not take ownership of a delegate, so the list is made its parent to have it
    // freed.
    TempView->setItemDelegate(new TDesignDelegate(TempView));
    dv->addWidget(TempView);
    NoDesigns = new QLabel(QStringLiteral("Шаблоны оформления не найдены: календарь будет создан без шаблона."),
                           designPage);
    NoDesigns->setObjectName(QStringLiteral("NoDesigns"));
    NoDesigns->setWordWrap(true);
    NoDesigns->hide();
    dv->addWidget(NoDesigns);
    TeTabs->addTab(designPage, QStringLiteral("Шаблон"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CreateCnd = new QPushButton(kNext, this);
    CreateCnd->setObjectName(QStringLiteral("CreateCnd"));
    CreateCnd->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(CreateCnd);
    buttons->addWidget(Button2);
    v->addLayout(buttons);
    resize(560, 440);

    // Connected only after the widgets have their first values, so the setChecked calls above run
    // no handler. One button of each pair is enough, because it toggles whichever of the two is
    // clicked.
    connect(KindYear, &QRadioButton::toggled, this, [this] { KindYearClick(); });
    connect(Booka, &QRadioButton::toggled, this, [this](bool) { BookaClick(); });
    connect(TeTabs, &QTabWidget::currentChanged, this, [this] { TeTabsChange(); });
    connect(CreateCnd, &QPushButton::clicked, this, [this] { CreateCndClick(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

// Runs once, at the end of construction, so later runs of the same dialog keep what the user set.
// Row 6 is the last format, 1600 x 1200. KindYearClick is called by hand because the initial check
// came before the connection.
void TTemplas::FormCreate()
{
    CndForm->setCurrentRow(6);
    MonthBase->setCurrentIndex(0);
    KindYearClick();
}

// Does not refill the thumbnails, although the folder depends on the kind: the kind buttons sit on
// another tab, and TeTabsChange refills on the way back to the designs.
void TTemplas::KindYearClick() { MonthBase->setEnabled(KindMonth->isChecked()); }

QString TTemplas::TemplateFolder() const
{
    return GetUserDataPath(TemplateSubPath());
}

// The two radio pairs give four folders: the starting state yields Templates/Year/Hor/, month with
// portrait yields Templates/Month/Vert/. The trailing slash matters, as file names are appended
// directly.
QString TTemplas::TemplateSubPath() const
{
    return QStringLiteral("Templates/%1/%2/")
        .arg(KindYear->isChecked() ? QStringLiteral("Year") : QStringLiteral("Month"),
             Albuma->isChecked() ? QStringLiteral("Hor") : QStringLiteral("Vert"));
}

// Rebuilds the list from scratch. Clearing it drops the selection too, so after each refill
// SelectedDesign returns -1 until a design is picked again.
void TTemplas::FillThumbnails()
{
    TempView->clear();
    const QString sub = TemplateSubPath();
    QStringList files = ListBackgroundPictures(TemplateFolder());
    // Only a folder with no pictures at all triggers the copy; one that holds even a single design
    // is shown as it is. The copying is a side effect of GetUserDataPath, whose result is ignored
    // here.
    if (files.isEmpty()) {
        // The user's folder lacks the designs: they are copied from the program folder.
        for (const QString& shipped : ListBackgroundPictures(ProgramDir + sub))
            GetUserDataPath(sub + QFileInfo(shipped).fileName());
        files = ListBackgroundPictures(TemplateFolder());
    }
    for (const QString& file : files) {
        // Captions are cleared: the thumbnails speak for themselves.
        auto* item = new QListWidgetItem(Thumbnail(file), QString(), TempView);
        item->setData(Qt::UserRole, file);
        // The thumbnail shows a calendar made with the preset of its place:
        // it is named by what that calendar looks like.
        const int place = TempView->count() - 1;
        const QString design = DesignName(DesignGroup(KindYear->isChecked(), Albuma->isChecked()), place);
        item->setData(Qt::AccessibleTextRole,
                      !design.isEmpty() ? design
                                        : qv::PictureRowName(QStringLiteral("Шаблон"),
                                                             QFileInfo(file).completeBaseName(), place + 1));
    }
    NoDesigns->setVisible(files.isEmpty());
}

// Page 2 is the design page, by the order of the addTab calls. Once it has been visited, neither
// the caption nor m_createReady goes back, so from then on the button accepts from whichever tab
// is open.
void TTemplas::TeTabsChange()
{
    if (TeTabs->currentIndex() != 2)
        return;
    FillThumbnails();
    CreateCnd->setText(kCreate);
    m_createReady = true;
}

// The count test also refills a list that was filled earlier when the orientation changes while
// another tab is shown.
void TTemplas::BookaClick()
{
    if (TeTabs->currentIndex() == 2 || TempView->count() > 0)
        FillThumbnails();
}

// From the first tab, the first click opens tab 1 and the second opens tab 2, whose change signal
// sets the ready state; the third click accepts. On the last tab min() yields the current index
// and setCurrentIndex would emit nothing, so TeTabsChange is called directly.
void TTemplas::CreateCndClick()
{
    if (!m_createReady || CreateCnd->text() != kCreate) {
        const int next = std::min(TeTabs->currentIndex() + 1, TeTabs->count() - 1);
        if (next != TeTabs->currentIndex())
            TeTabs->setCurrentIndex(next);  // runs TeTabsChange
        else
            TeTabsChange();
        return;
    }
    accept();
}

int TTemplas::SelectedDesign() const
{
    const QList<QListWidgetItem*> selected = TempView->selectedItems();
    return selected.isEmpty() ? -1 : TempView->row(selected.first());
}

TTemplas* Templas(TMainForm* form)
{
    // The pointer survives between calls and becomes null by itself when the dialog is destroyed,
    // so it never dangles.
    static QPointer<TTemplas> own;
    return FormOfTheRun<TTemplas>("TTemplas", own, form);
}
