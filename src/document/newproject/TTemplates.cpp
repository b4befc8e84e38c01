/*
 * Runs the new project dialog, keeping the edits, the computed pixel size, the orientation
 * buttons, the miniature and the memory figure in step. Typing in the width or height redraws the
 * miniature at once and starts Timer1; when it fires, Perev computes ProjectWidth and
 * ProjectHeight from the edits. A format or orientation choice goes the other way, writing new
 * values into the edits, whose change signals start the timer again. Handlers that need the
 * computed size first run a pending Timer1Timer by hand, and so does the OK button before it
 * checks the size and accepts.
 */
#include "document/newproject/TTemplates.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "document/newproject/ProjectSize.h"
#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"

using namespace newproject;

namespace {

QLabel* PlacedLabel(QWidget* page, const QString& text, int x, int y, int w = 90)
{
    auto* label = new QLabel(text, page);
    label->setGeometry(x, y, w, 24);
    return label;
}

QSpinBox* PlacedSpin(QWidget* page, const char* name, int min, int max, int value, int x, int y)
{
    auto* spin = new QSpinBox(page);
    spin->setObjectName(QLatin1String(name));
    // The range has to come before the value: a new spin box stops at 99 and would clamp a default
    // such as 1600.
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setGroupSeparatorShown(false);
    spin->setGeometry(x, y, 90, 24);
    return spin;
}

}  // namespace

TTemplates::TTemplates(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Templates"));
    setWindowTitle(QStringLiteral("Новый проект"));
    setModal(true);

    PageControl1 = new QTabWidget(this);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    // The miniature's geometry is in this page's pixels, so the page keeps
    // its size.
    page->setFixedSize(640, 330);
    // The tab widget takes ownership of the page here, which is why it was made without a parent.
    PageControl1->addTab(page, QStringLiteral("Параметры страницы"));

    PlacedLabel(page, QStringLiteral("Ширина"), 16, 20);
    WI = PlacedSpin(page, "WI", kMinSide, kMaxSide, kDefaultWidth, 110, 20);
    PlacedLabel(page, QStringLiteral("Высота"), 16, 52);
    HE = PlacedSpin(page, "HE", kMinSide, kMaxSide, kDefaultHeight, 110, 52);
    Label3 = PlacedLabel(page, QStringLiteral("Точек"), 210, 20, 120);
    Label3->setObjectName(QStringLiteral("Label3"));
    CEP = new QComboBox(page);
    CEP->setObjectName(QStringLiteral("CEP"));
    CEP->setAccessibleName(QStringLiteral("Единицы размера"));
    // The order must follow TSizeUnit, since the list's index is cast straight to it.
    CEP->addItems({QStringLiteral("Точек"), QStringLiteral("Миллиметров")});
    CEP->setGeometry(210, 52, 120, 24);

    PlacedLabel(page, QStringLiteral("Разрешение"), 16, 92);
    Resol = PlacedSpin(page, "Resol", kMinDpi, kMaxDpi, kDefaultDpi, 110, 92);
    PlacedLabel(page, QStringLiteral("Точек на дюйм"), 210, 92, 120);

    PlacedLabel(page, QStringLiteral("Формат"), 16, 132);
    Shabl = new QComboBox(page);
    Shabl->setObjectName(QStringLiteral("Shabl"));
    // Items go in by table index, so the list's current index can be handed to FormatPixels
    // unchanged.
    for (int i = 0; i < kFormatCount; ++i)
        Shabl->addItem(QString::fromUtf8(PaperFormat(i).caption));
    Shabl->setGeometry(110, 132, 220, 24);

    auto* orientation = new QGroupBox(QStringLiteral("Ориентация"), page);
    orientation->setGeometry(16, 168, 314, 60);
    auto* orientationLayout = new QHBoxLayout(orientation);
    Book = new QRadioButton(QStringLiteral("Книжная"), orientation);
    Book->setObjectName(QStringLiteral("Book"));
    Alba = new QRadioButton(QStringLiteral("Альбомная"), orientation);
    Alba->setObjectName(QStringLiteral("Alba"));
    orientationLayout->addWidget(Book);
    orientationLayout->addWidget(Alba);
    Book->setChecked(true);

    PlacedLabel(page, QStringLiteral("Размер"), 16, 240);
    Label7 = PlacedLabel(page, QStringLiteral("000"), 110, 240);
    Label7->setObjectName(QStringLiteral("Label7"));
    PlacedLabel(page, QStringLiteral("Килобайт"), 210, 240);

    Label13 = new QLabel(QStringLiteral("Размер календаря не может быть меньше 1000 точек. \n"
                                        "Рекомендуемое разрешение для печати - 300 DPI"),
                         page);
    Label13->setObjectName(QStringLiteral("Label13"));
    Label13->setWordWrap(true);
    Label13->setGeometry(16, 272, 320, 48);

    SP = new QFrame(page);
    SP->setObjectName(QStringLiteral("SP"));
    SP->setFrameShape(QFrame::Box);
    SP->setAutoFillBackground(true);
    QPalette white = SP->palette();
    white.setColor(QPalette::Window, Qt::white);
    SP->setPalette(white);

    Button1 = new QPushButton(QStringLiteral("Создать проект"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each start() restarts the 50 ms, so a run of quick changes is computed once, after the last
    // of them.
    Timer1.setInterval(50);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Connected after the defaults are set, so building the dialog runs none of these handlers.
    connect(WI, &QSpinBox::valueChanged, this, [this] { Edit1Change(); });
    connect(HE, &QSpinBox::valueChanged, this, [this] { Edit2Change(); });
    connect(Resol, &QSpinBox::valueChanged, this, [this] { Edit3Change(); });
    // Only the person's choices run the handlers, as the program sets both
    // lists itself.
    connect(CEP, &QComboBox::activated, this, [this] { CEPChange(); });
    connect(Shabl, &QComboBox::activated, this, [this] { ShablChange(); });
    connect(Book, &QRadioButton::clicked, this, [this] { BookClick(); });
    connect(Alba, &QRadioButton::clicked, this, [this] { AlbaClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TTemplates::FormCreate()
{
    CEP->setCurrentIndex(0);
    Shabl->setCurrentIndex(0);
    ViewPage();
    // Called directly so that the size is known before the dialog is first shown: the default 1600
    // x 1200 selects Alba and shows 7500 kilobytes.
    Timer1Timer();
}

QSize TTemplates::ResultSize() const
{
    if (CEP->currentIndex() == int(TSizeUnit::Pixels))
        return {WI->value(), HE->value()};
    // In millimetres this is the size of the last Perev or format choice, so a pending timer has
    // to be run before the result is relied on.
    return {ProjectWidth, ProjectHeight};
}

void TTemplates::Perev()
{
    const QSize s = ProjectPixels(TSizeUnit(CEP->currentIndex()), WI->value(), HE->value(), Resol->value());
    ProjectWidth = s.width();
    ProjectHeight = s.height();
}

void TTemplates::ShowKiloBytes()
{
    Label7->setText(QString::number(KiloBytes(QSize(ProjectWidth, ProjectHeight))));
}

void TTemplates::Timer1Timer()
{
    // The method is also called directly while the timer is pending; stopping it avoids a second
    // run for the same change.
    Timer1.stop();
    Perev();
    // A square page matches neither branch and leaves the chosen orientation alone. setChecked
    // does not emit clicked, so BookClick and AlbaClick do not run from here.
    if (ProjectWidth < ProjectHeight)
        Book->setChecked(true);
    else if (ProjectWidth > ProjectHeight)
        Alba->setChecked(true);
    // The figure the edits' handlers could only show for the old size.
    ShowKiloBytes();
}

void TTemplates::Edit1Change()
{
    const QSignalBlocker other(HE);
    Timer1.start();
    ViewPage();
    ShowKiloBytes();
}

void TTemplates::Edit2Change()
{
    const QSignalBlocker other(WI);
    Timer1.start();
    ViewPage();
    ShowKiloBytes();
}

void TTemplates::Edit3Change()
{
    // Computed at once, without the timer. In millimetres a new resolution changes the pixel size;
    // in pixels ProjectPixels ignores it and the size stays.
    Perev();
    ShowKiloBytes();
}

void TTemplates::SetEdits(int width, int height)
{
    // A spin box signals only when its value really changes, and clamps to its range. Each changed
    // edit runs its handler, which starts the timer, so the project size is later recomputed from
    // what the edits hold.
    WI->setValue(width);
    HE->setValue(height);
}

void TTemplates::ShowProjectSizeInEdits()
{
    const TSizeUnit unit = TSizeUnit(CEP->currentIndex());
    Label3->setText(CEP->currentText());
    // The edits hold whole numbers, so millimetres round the size: at 300 dpi 1600 pixels show as
    // 135 mm, and the timer then computes 1594 pixels from them.
    const QSize shown = EditValues(unit, QSize(ProjectWidth, ProjectHeight), Resol->value());
    SetEdits(shown.width(), shown.height());
}

void TTemplates::CEPChange()
{
    // A size typed a moment ago is computed before it is shown in the new unit.
    if (Timer1.isActive())
        Timer1Timer();
    ShowProjectSizeInEdits();
}

void TTemplates::ShablChange()
{
    if (Timer1.isActive())
        Timer1Timer();
    const QSize format = FormatPixels(Shabl->currentIndex(), Resol->value());
    // Index 0, the user's own size, gives an empty format: the current project size is kept and
    // merely shown in millimetres.
    if (!format.isEmpty()) {
        ProjectWidth = format.width();
        ProjectHeight = format.height();
    }
    // Must precede ShowProjectSizeInEdits, which reads the unit from this list. Setting the index
    // from code does not emit activated, so CEPChange does not run.
    CEP->setCurrentIndex(int(TSizeUnit::Millimetres));
    ShowProjectSizeInEdits();
    // Refreshed explicitly because the edits stay silent when the format happens to give the
    // numbers they already hold. A4 at 300 dpi shows 297 x 210 mm and 33984 kilobytes.
    ViewPage();
    ShowKiloBytes();
}

void TTemplates::BookClick()
{
    // Brings the size up to date before it is compared. This may check the other button again; the
    // timer started by the swap below then sets the right one.
    if (Timer1.isActive())
        Timer1Timer();
    // Swaps only a page that is wider than tall, so a second click does nothing and a square stays
    // as it is. Both values are read before SetEdits changes either.
    if (ProjectWidth > ProjectHeight)
        SetEdits(HE->value(), WI->value());
}

void TTemplates::AlbaClick()
{
    if (Timer1.isActive())
        Timer1Timer();
    // The mirror case: 1200 x 1600 becomes 1600 x 1200, and the timer then swaps the project size
    // too.
    if (ProjectWidth < ProjectHeight)
        SetEdits(HE->value(), WI->value());
}

void TTemplates::ViewPage()
{
    // Uses the edits rather than the project size, so the miniature is current even while the
    // timer is pending. Only their ratio matters, whatever the unit.
    SP->setGeometry(ViewPageRect(WI->value(), HE->value()));
}

void TTemplates::Button1Click()
{
    // OK may be pressed within the 50 ms after a change; in millimetres ResultSize would then
    // still return the earlier size.
    if (Timer1.isActive())
        Timer1Timer();
    QString error;
    if (!CheckProjectSize(ResultSize(), &error)) {
        MessageBox(this, error, ProgramDisplayName, MB_OK | MB_ICONWARNING);
        return;
    }
    accept();
}
