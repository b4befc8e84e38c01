/*
 * Builds the calendar side panel and carries a calendar from the wizard to the saved page. The
 * widgets hold the settings: State reads them into a plain value and SetState writes one back, and
 * both the wizard's design and the style dialog's look go through that round trip.
 * LetsStartCalendar replaces the picture with a white page, holds it for the panel and starts the
 * Cndmake timer, whose handler applies the design and makes the first preview. Button1Click makes
 * every preview from scratch; Button40Click makes one more and saves it, and Button41Click puts
 * the current history bitmap back.
 */
#include "calendar/panel/TCalendarPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/panel/CalendarPreview.h"
#include "calendar/panel/TKindBrowser.h"
#include "calendar/panel/TTemplas.h"
#include "calendar/photo/MainFormCalendarPhoto.h"
#include "calendar/photo/TCalendarPhotoPage.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/TAlbum.h"
#include "compositions/cancel/PanelCancel.h"
#include "corrections/filters/PictureCommand.h"
#include "document/history/BmpManager.h"
#include "document/layers/MainFormLayers.h"
#include "effects/pickers/THolderForms.h"
#include "online/notices/QovEventsButton.h"
#include "online/prompts/PromptSettings.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/SpokenNames.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TFontBrowser.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "shell/controls/SpinBoxClamping.h"

namespace {

// The position in the list is the month number kept in the state, 0 to 11, so the order is part of
// the data.
const char* const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
// The index is the layout number, 0 to 7. CalendarStyleIsLandscape takes the styles above 1 as
// landscape, so the two portrait layouts have to stay first.
const char* const kYearStyles[kYearStyleCount] = {
    "Вертикальный 3 ряда",      "Вертикальный 2 ряда",    "Простой горизонтальный", "Горизонтальный по центру",
    "Горизонтальный нижний",    "Горизонтальный боковой", "Горизонтальный сверху",  "Горизонтальный круговой"};
// The index plus 8 is the layout number, so entry 3 stands for layout 11. The first three are
// portrait, and the styles above 2 count as landscape.
const char* const kMonthStyles[kMonthStyleCount] = {
    "Простой вертикальный",     "Крупный вертикальный",     "Вертикальный нижний",         "Горизонтальный слева",
    "Горионтальный справа",     "Горизонтальный по центру", "Горизнтальный центр - слева"};
// The index is stored as gradientType, so an entry moved here would change what a saved number or
// preset means; the default 12 is "Отражённый горизонтальный".
const char* const kGradientNames[kGradientListCount] = {
    "Без градиента", "Радиальный центральный", "Радиальный верхний", "Радиальный нижний", "Радиальный левый",
    "Радиальный правый", "Радиальный угловой 1", "Радиальный угловой 2", "Радиальный угловой 3",
    "Радиальный угловой 4", "Горизонтальный", "Вертикальный", "Отражённый горизонтальный",
    "Отражённый вертикальный", "Диагональный линейный вперёд", "Диагональный линейный назад",
    "Диагональный отражённый вперёд", "Диагональный отражённый назад", "Стрела направо", "Стрела налево",
    "Стрела вверх", "Стрела вниз", "В форме алмаза", "В форме бабочки"};

// The alpha is dropped on the way to Qt, and the way back builds an opaque colour, so a colour
// that passes through a dialog comes out opaque.
QColor ToQColor(TColor32 c) { return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)); }
TColor32 FromQColor(const QColor& c) { return Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

template <typename W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QSpinBox* NumberEdit(QWidget* parent, const char* name, int min, int max, int value)
{
    // Digits only: the spin box refuses anything else and clamps to its range.
    auto* e = Named(new QSpinBox(parent), name);
    // The range goes in before the value, because setValue clamps to whatever range is in force at
    // that moment.
    e->setRange(min, max);
    e->setValue(value);
    return e;
}

// Tabs with half the style's side padding: the four page names then fit the
// side column's width even beside its scroll bar, instead of hiding behind
// the tab bar's scroll arrows.
class TTightTabStyle : public QProxyStyle
{
public:
    // The proxy gets a fresh style created by name instead of the application's own style object,
    // because QProxyStyle takes ownership of its base and would delete it along with the tab bar.
    TTightTabStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        // Integer halving: a padding of 24 becomes 12, and 5 becomes 2. The other metrics pass
        // through unchanged.
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

// A file the presets name in the per-user folder is copied there from the
// program folder when the user does not have it yet.
void EnsureUserFile(const QString& path)
{
    // A file that is already there is left alone, so the user's own version of it is kept.
    if (path.isEmpty() || UserDataDir.isEmpty() || QFileInfo::exists(path))
        return;
    // The copy is asked for by the path relative to the user folder: with the folder "/u/data",
    // "/u/data/sub/a.png" is requested as "sub/a.png". A path outside the folder is left as it is.
    const QString base = UserDataDir + QLatin1Char('/');
    if (path.startsWith(base))
        GetUserDataPath(path.mid(base.size()));
}

const QString kPictureMissing = QStringLiteral("Пожалуйста, выберите фоновое изображение.");

}  // namespace

// ---- Colour box -------------------------------------------------------------------------------

TCalendarColorBox::TCalendarColorBox(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(48, 22);
    qv::SpeakKind(this, QStringLiteral("выбор цвета"));
    SetColor(clWhite32);
    connect(this, &QPushButton::clicked, this, [this] { Choose(); });
}

void TCalendarColorBox::SetColor(TColor32 color)
{
    // The alpha is forced to opaque, so 0x00FF0000 is kept as 0xFFFF0000. Color() therefore agrees
    // with what the button shows, since the style sheet gets a colour without alpha.
    m_color = color | 0xFF000000u;
    setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(m_color).name()));
}

void TCalendarColorBox::Choose()
{
    TQovColorDialog dialog;
    dialog.Color = ToQColor(m_color);
    // A cancelled dialog leaves both the stored colour and the button as they were.
    if (dialog.Execute(window()))
        SetColor(FromQColor(dialog.Color));
}

// ---- Building ---------------------------------------------------------------------------------

TCalendarPanel::TCalendarPanel(TMainForm* form) : QObject(form), m_form(form)
{
    // Of looks the panel up by this name among the form's direct children, so the two strings must
    // stay the same.
    setObjectName(QStringLiteral("CalendarPanel"));
    m_fonts[1].color = Color32(255, 0, 0);  // weekends red, the rest black, all "Arial"
    Cndmake.setSingleShot(true);
    // The first preview runs from the event loop 100 ms after the start, not inside the wizard's
    // command. Starting the timer again within that time restarts the wait, so one preview
    // results.
    Cndmake.setInterval(100);
    connect(&Cndmake, &QTimer::timeout, this, [this] { RunGuarded(m_form, [this] { CndmakeTimer(); }); });
    BuildPanel();
}

TCalendarPanel::~TCalendarPanel() = default;

TCalendarPanel* TCalendarPanel::Of(TMainForm* form)
{
    return form ? form->findChild<TCalendarPanel*>(QStringLiteral("CalendarPanel"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void TCalendarPanel::BuildPanel()
{
    // The order matters here: the page builders create the controls that the connections below
    // use, and SetState comes last because it writes to nearly all of them.
    TMainForm* f = m_form;
    CalendarPan = NewSidePanel(f, "CalendarPan", kExpandedHeight);
    auto* v = new QVBoxLayout(CalendarPan);
    // Narrow side margins: the pages need nearly all of the side column.
    v->setContentsMargins(2, 2, 2, 4);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Создание календаря"), CalendarPan);
    title->setStyleSheet(QStringLiteral("font-weight: bold"));
    header->addWidget(title, 1);
    HeaderExpand = Named(new QToolButton(CalendarPan), "HeaderExpand");
    HeaderExpand->setText(QStringLiteral("▼"));
    HeaderExpand->setToolTip(QStringLiteral("Развернуть панель"));
    HeaderCollapse = Named(new QToolButton(CalendarPan), "HeaderCollapse");
    HeaderCollapse->setText(QStringLiteral("▲"));
    HeaderCollapse->setToolTip(QStringLiteral("Свернуть панель"));
    // The header fits the collapsed panel's height.
    for (QToolButton* b : {HeaderExpand, HeaderCollapse})
        b->setFixedSize(kHeaderButton, kHeaderButton);
    header->addWidget(HeaderExpand);
    header->addWidget(HeaderCollapse);
    v->addLayout(header);

    Button1 = Named(new QPushButton(QStringLiteral("Просмотр"), CalendarPan), "Button1");
    v->addWidget(Button1);
    PageControl1 = Named(new QTabWidget(CalendarPan), "PageControl1");
    PageControl1->addTab(BuildMainPage(), QStringLiteral("Основное"));
    PageControl1->addTab(BuildBackgroundPage(), QStringLiteral("Фон"));
    PageControl1->addTab(BuildSettingsPage(), QStringLiteral("Настройки"));
    // The host gets the address of PhotoPage, not its value, because the page is built from this
    // very host a few lines below. The photo area is fetched through a function for a similar
    // reason: it changes with every generated preview.
    TCalendarPhotoPage::THost host = MainFormPhotoHost(
        f, &PhotoPage, [this] { return m_photoArea; }, [this] { Button1Click(); });
    // The page is made again from scratch for every change of the photo, so
    // a new photo never lands on the merged old one.
    host.addAutoPhoto = [this] { Button1Click(); };
    // Nothing to flatten: a preview ends with its layers already merged into the picture.
    host.flatten = [] {};
    PhotoPage = new TCalendarPhotoPage(host, PageControl1);
    PageControl1->addTab(PhotoPage, QStringLiteral("Фотография"));
    auto* tabStyle = new TTightTabStyle;
    // A widget does not take ownership of the style set on it, so the tab bar is made its parent
    // and deletes it.
    tabStyle->setParent(PageControl1->tabBar());
    PageControl1->tabBar()->setStyle(tabStyle);
    v->addWidget(PageControl1, 1);
    Waita = Named(new QProgressBar(CalendarPan), "Waita");
    Waita->setRange(0, 100);
    Waita->setValue(0);
    Waita->setTextVisible(false);
    Waita->setFixedHeight(8);
    v->addWidget(Waita);
    auto* buttons = new QHBoxLayout;
    Button40 = Named(new QPushButton(QStringLiteral("ОК"), CalendarPan), "Button40");
    Button41 = Named(new QPushButton(QStringLiteral("Отмена"), CalendarPan), "Button41");
    buttons->addWidget(Button40);
    buttons->addWidget(Button41);
    v->addLayout(buttons);
    // The widgets that HeaderSectionClick hides when the panel is collapsed. The header buttons
    // are left out, as they must stay reachable.
    m_body = {Button1, PageControl1, Waita, Button40, Button41};

    // Wraps a handler so that it runs through RunGuarded. The form and the handler are captured by
    // value because the connections outlive this function.
    auto guarded = [f](std::function<void()> h) { return [f, h] { RunGuarded(f, h); }; };
    connect(HeaderExpand, &QToolButton::clicked, this, guarded([this] { HeaderSectionClick(0); }));
    connect(HeaderCollapse, &QToolButton::clicked, this, guarded([this] { HeaderSectionClick(1); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button40, &QPushButton::clicked, this, guarded([this] { Button40Click(); }));
    connect(Button41, &QPushButton::clicked, this, guarded([this] { Button41Click(); }));
    // Switching between the two toggles both, so the handler runs twice per switch. It only
    // derives the other controls' state from the buttons, so the second run gives the same result.
    for (QRadioButton* b : {KindYear, KindMonth})
        connect(b, &QRadioButton::toggled, this, [this] { KindYearClick(); });
    for (QRadioButton* b : {VisibleHead, HeadYear, HeadText})
        connect(b, &QRadioButton::toggled, this, [this] { VisibleHeadClick(); });
    connect(PodCnd, &QCheckBox::toggled, this, [this] { PodCndClick(); });
    for (QRadioButton* b : {GCard, SK, GK, MFL})
        connect(b, &QRadioButton::toggled, this, [this] { CheckBackPan(); });
    connect(Button10, &QPushButton::clicked, this, guarded([this] { Button10Click(); }));
    connect(BackFileButton, &QPushButton::clicked, this, guarded([this] { BackFileButtonClick(); }));
    connect(Button8, &QPushButton::clicked, this, guarded([this] { Button8Click(); }));
    // The order is that of m_fonts: working days, weekends, month names, calendar title. The
    // object names mislead here: FontHeadMonthT opens the title's font and FontHeadCalendarT the
    // month names' font.
    const QPushButton* fontButtons[4] = {Button2, Button3, FontHeadCalendarT, FontHeadMonthT};
    for (int i = 0; i < 4; ++i)
        connect(fontButtons[i], &QPushButton::clicked, this, guarded([this, i] { FontButtonClick(i); }));
    // The year and month are remembered in Fotos.lst at close.
    connect(YearBase, &QComboBox::currentTextChanged, this, [f](const QString& t) { f->YearBaseText = t; });
    // An index of -1 means that nothing is selected; the month remembered before is then kept.
    connect(MonthBase, &QComboBox::currentIndexChanged, this, [f](int i) {
        if (i >= 0)
            f->MonthBaseIndex = i;
    });

    // Fills the controls with the defaults and runs the handlers, so that fields start enabled or
    // disabled to match the buttons.
    SetState(CalendarPanelState{});
}

QWidget* TCalendarPanel::BuildMainPage()
{
    // The page is created without a parent; addTab gives it to the tab widget, which owns it from
    // then on.
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->setContentsMargins(4, 4, 4, 4);
    KindYear = Named(new QRadioButton(QStringLiteral("Календарь на год"), page), "KindYear");
    KindMonth = Named(new QRadioButton(QStringLiteral("Календарь на месяц"), page), "KindMonth");
    g->addWidget(KindYear, 0, 0, 1, 2);
    g->addWidget(KindMonth, 1, 0, 1, 2);
    YearBase = Named(new QComboBox(page), "YearBase");
    YearBase->setAccessibleName(QStringLiteral("Год"));
    // Editable, because the list covers just the sixteen years from 2005 to 2020 and other years
    // have to be typed.
    YearBase->setEditable(true);
    for (int y = 2005; y <= 2020; ++y)
        YearBase->addItem(QString::number(y));
    YearBase->setValidator(NewClampingIntValidator(9999, YearBase));
    StepFromShownNumber(YearBase, 1, 9999);
    MonthBase = Named(new QComboBox(page), "MonthBase");
    MonthBase->setAccessibleName(QStringLiteral("Месяц"));
    for (const char* m : kMonths)
        MonthBase->addItem(QString::fromUtf8(m));
    g->addWidget(YearBase, 2, 0);
    g->addWidget(MonthBase, 2, 1);
    ComboBox1 = Named(new QComboBox(page), "ComboBox1");
    ComboBox1->setAccessibleName(QStringLiteral("Вид календаря на год"));
    for (const char* s : kYearStyles)
        ComboBox1->addItem(QString::fromUtf8(s));
    ComboBox3 = Named(new QComboBox(page), "ComboBox3");
    ComboBox3->setAccessibleName(QStringLiteral("Вид календаря на месяц"));
    for (const char* s : kMonthStyles)
        ComboBox3->addItem(QString::fromUtf8(s));
    // The two style lists have a row each, and KindYearClick shows the one for the chosen kind.
    // The hidden list keeps its index, so switching the kind back and forth does not lose the
    // style.
    g->addWidget(ComboBox1, 3, 0, 1, 2);
    g->addWidget(ComboBox3, 4, 0, 1, 2);
    Button8 = Named(new QPushButton(QStringLiteral("Стиль оформления"), page), "Button8");
    g->addWidget(Button8, 5, 0, 1, 2);
    PodCnd = Named(new QCheckBox(QStringLiteral("Подложка календаря"), page), "PodCnd");
    PodOpa = Named(new TSlimTrackBar(Qt::Horizontal, page), "PodOpa");
    PodOpa->setAccessibleName(QStringLiteral("Прозрачность подложки"));
    // The slider runs from 1 to 100, the same range BackingAlpha clamps to, so no position on it
    // is altered later.
    PodOpa->SetMin(kBackingOpacityMin);
    PodOpa->SetMax(kBackingOpacityMax);
    g->addWidget(PodCnd, 6, 0);
    g->addWidget(PodOpa, 6, 1);
    Button2 = Named(new QPushButton(QStringLiteral("Рабочие дни"), page), "Button2");
    Button3 = Named(new QPushButton(QStringLiteral("Выходные дни"), page), "Button3");
    FontHeadCalendarT = Named(new QPushButton(QStringLiteral("Названия месяцев"), page), "FontHeadCalendarT");
    FontHeadMonthT = Named(new QPushButton(QStringLiteral("Заголовок календаря"), page), "FontHeadMonthT");
    g->addWidget(Button2, 7, 0);
    g->addWidget(Button3, 7, 1);
    g->addWidget(FontHeadCalendarT, 8, 0);
    g->addWidget(FontHeadMonthT, 8, 1);
    // The empty last row takes the spare height, which keeps the controls together at the top.
    g->setRowStretch(9, 1);
    return page;
}

QWidget* TCalendarPanel::BuildBackgroundPage()
{
    // The four radio buttons below share this page as parent, and Qt makes such buttons exclusive.
    // Moving one into a container of its own would let two background kinds be checked at once.
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->setContentsMargins(4, 4, 4, 4);
    GCard = Named(new QRadioButton(QStringLiteral("Готовый"), page), "GCard");
    Button10 = Named(new QPushButton(QStringLiteral("Выбрать готовый фон"), page), "Button10");
    g->addWidget(GCard, 0, 0);
    g->addWidget(Button10, 0, 1, 1, 2);
    SK = Named(new QRadioButton(QStringLiteral("Однотонный"), page), "SK");
    SColor = Named(new TCalendarColorBox(page), "SColor");
    g->addWidget(SK, 1, 0);
    g->addWidget(SColor, 1, 1);
    GK = Named(new QRadioButton(QStringLiteral("Градиент"), page), "GK");
    SColor1 = Named(new TCalendarColorBox(page), "SColor1");
    SColor2 = Named(new TCalendarColorBox(page), "SColor2");
    SColor1->setAccessibleName(QStringLiteral("Первый цвет градиента"));
    SColor2->setAccessibleName(QStringLiteral("Второй цвет градиента"));
    g->addWidget(GK, 2, 0);
    g->addWidget(SColor1, 2, 1);
    g->addWidget(SColor2, 2, 2);
    GradType = Named(new QComboBox(page), "GradType");
    for (const char* n : kGradientNames)
        GradType->addItem(QString::fromUtf8(n));
    g->addWidget(GradType, 3, 0, 1, 3);
    MFL = Named(new QRadioButton(QStringLiteral("Из файла"), page), "MFL");
    g->addWidget(MFL, 4, 0, 1, 3);
    BackFile = Named(new QLineEdit(page), "BackFile");
    BackFileButton = Named(new QPushButton(QStringLiteral("..."), page), "BackFileButton");
    BackFileButton->setFixedWidth(28);
    BackFileButton->setAccessibleName(QStringLiteral("Выбрать файл"));
    g->addWidget(BackFile, 5, 0, 1, 2);
    g->addWidget(BackFileButton, 5, 2);
    FileCrop = Named(new QCheckBox(QStringLiteral("Растянуть фон"), page), "FileCrop");
    FMatte = Named(new QCheckBox(QStringLiteral("Матовый фон"), page), "FMatte");
    g->addWidget(FileCrop, 6, 0, 1, 3);
    g->addWidget(FMatte, 7, 0, 1, 3);
    g->setRowStretch(8, 1);
    return page;
}

QWidget* TCalendarPanel::BuildSettingsPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->setContentsMargins(4, 4, 4, 4);
    g->addWidget(new QLabel(QStringLiteral("Ориентация дней недели:"), page), 0, 0);
    OrientWeek = Named(new QComboBox(page), "OrientWeek");
    // The index is stored as orientWeek, so vertical must stay 0 and horizontal 1.
    OrientWeek->addItems({QStringLiteral("Вертикальная"), QStringLiteral("Горизонтальная")});
    g->addWidget(OrientWeek, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Отдалённость элементов"), page), 1, 0);
    // The starting values 3 and 1 repeat the defaults of CalendarPanelState, which SetState writes
    // again once the panel is built.
    BetweenMonthHor = NumberEdit(page, "BetweenMonthHor", kCalendarGapMin, kCalendarGapMax, 3);
    g->addWidget(BetweenMonthHor, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Отступы от края листа"), page), 2, 0);
    OtstupCalendar = NumberEdit(page, "OtstupCalendar", kCalendarMarginMin, kCalendarMarginMax, 1);
    g->addWidget(OtstupCalendar, 2, 1);
    // These three are exclusive through their common parent, apart from the radio buttons on the
    // other pages.
    VisibleHead = Named(new QRadioButton(QStringLiteral("Не показывать"), page), "VisibleHead");
    HeadYear = Named(new QRadioButton(QStringLiteral("Выводить только год"), page), "HeadYear");
    HeadText = Named(new QRadioButton(QStringLiteral("Произвольная надпись"), page), "HeadText");
    g->addWidget(VisibleHead, 3, 0, 1, 2);
    g->addWidget(HeadYear, 4, 0, 1, 2);
    g->addWidget(HeadText, 5, 0, 1, 2);
    NameCalendar = Named(new QLineEdit(page), "NameCalendar");
    g->addWidget(NameCalendar, 6, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Размер заголовка"), page), 7, 0);
    HeadK = Named(new TSlimTrackBar(Qt::Horizontal, page), "HeadK");
    HeadK->SetMin(kHeadKMin);
    HeadK->SetMax(kHeadKMax);
    g->addWidget(HeadK, 7, 1);
    g->setRowStretch(8, 1);
    return page;
}

// ---- State --------------------------------------------------------------------------------------

CalendarPanelState TCalendarPanel::State() const
{
    // Starts from the defaults, and fields without a control, such as antiAlias, typeOutDays and
    // the alignments, keep them. A different value handed to SetState for one of those is
    // therefore not returned here.
    CalendarPanelState s;
    s.yearKind = !KindMonth->isChecked();
    s.year = YearBase->currentText();
    // A combo box without a selection reports -1; it is read as the first entry, since these
    // numbers serve as indexes.
    s.month = std::max(0, MonthBase->currentIndex());
    s.yearStyle = std::max(0, ComboBox1->currentIndex());
    s.monthStyle = std::max(0, ComboBox3->currentIndex());
    s.backing = PodCnd->isChecked();
    s.backingOpacity = PodOpa->Position();
    s.dayFont = m_fonts[0];
    s.weekendFont = m_fonts[1];
    s.monthFont = m_fonts[2];
    s.titleFont = m_fonts[3];

    // Solid is the fallback: with none of the other three checked the page gets a single colour.
    s.background = GCard->isChecked() ? TCalBackground::Card
                   : GK->isChecked()  ? TCalBackground::Gradient
                   : MFL->isChecked() ? TCalBackground::File
                                      : TCalBackground::Solid;
    s.solidColor = SColor->Color();
    s.gradientType = std::max(0, GradType->currentIndex());
    s.gradient1 = SColor1->Color();
    s.gradient2 = SColor2->Color();
    s.backFile = BackFile->text();
    s.fileStretch = FileCrop->isChecked();
    s.fileMatte = FMatte->isChecked();

    s.orientWeek = std::max(0, OrientWeek->currentIndex());
    s.gap = BetweenMonthHor->value();
    s.margin = OtstupCalendar->value();
    s.title = HeadText->isChecked() ? TCalTitle::Free : HeadYear->isChecked() ? TCalTitle::Year : TCalTitle::None;
    s.titleText = NameCalendar->text();
    s.headK = HeadK->Position();

    s.photo = PhotoPage->AutoPhoto->isChecked();
    s.photoFile = PhotoPage->AddFilename->text();
    s.decor = PhotoPage->DFrame->isChecked()  ? TCalDecor::Frame
              : PhotoPage->DMask->isChecked() ? TCalDecor::Mask
                                              : TCalDecor::Simple;
    s.fit = PhotoPage->CaStretch->isChecked()    ? TCalFit::Stretch
            : PhotoPage->ManualCrop->isChecked() ? TCalFit::Manual
                                                 : TCalFit::Auto;
    // Without a frame dialog the defaults stay: no frame file and a width of 5. The mask file
    // below stays empty in the same way.
    if (TFrama* frame = Frama(m_form)) {
        s.frameFile = frame->PhotoFrame->text();
        s.frameWidth = frame->Dal->value();
    }
    if (TMaska* mask = Maska(m_form))
        s.maskFile = mask->MaskFile->text();
    // The page size has no control to read, so it travels in two members that SetState,
    // LetsStartCalendar and Button1Click update.
    s.pageWidth = m_pageWidth;
    s.pageHeight = m_pageHeight;
    return s;
}

void TCalendarPanel::SetState(const CalendarPanelState& s)
{
    (s.yearKind ? KindYear : KindMonth)->setChecked(true);
    // The signals stay connected while the state is written, so the year and month set here also
    // reach the form's remembered values.
    YearBase->setCurrentText(s.year);
    // Combo indexes are clamped so that a bad number still selects something: month 12 becomes 11,
    // December, and -1 becomes 0.
    MonthBase->setCurrentIndex(std::clamp(s.month, 0, 11));
    ComboBox1->setCurrentIndex(std::clamp(s.yearStyle, 0, kYearStyleCount - 1));
    ComboBox3->setCurrentIndex(std::clamp(s.monthStyle, 0, kMonthStyleCount - 1));
    PodCnd->setChecked(s.backing);
    PodOpa->SetPosition(s.backingOpacity);
    m_fonts[0] = s.dayFont;
    m_fonts[1] = s.weekendFont;
    m_fonts[2] = s.monthFont;
    m_fonts[3] = s.titleFont;

    switch (s.background) {
    case TCalBackground::Card: GCard->setChecked(true); break;
    case TCalBackground::Solid: SK->setChecked(true); break;
    case TCalBackground::Gradient: GK->setChecked(true); break;
    case TCalBackground::File: MFL->setChecked(true); break;
    }
    SColor->SetColor(s.solidColor);
    GradType->setCurrentIndex(std::clamp(s.gradientType, 0, kGradientListCount - 1));
    SColor1->SetColor(s.gradient1);
    SColor2->SetColor(s.gradient2);
    BackFile->setText(s.backFile);
    FileCrop->setChecked(s.fileStretch);
    FMatte->setChecked(s.fileMatte);

    OrientWeek->setCurrentIndex(std::clamp(s.orientWeek, 0, 1));
    BetweenMonthHor->setValue(s.gap);
    OtstupCalendar->setValue(s.margin);
    (s.title == TCalTitle::Free ? HeadText : s.title == TCalTitle::Year ? HeadYear : VisibleHead)->setChecked(true);
    NameCalendar->setText(s.titleText);
    HeadK->SetPosition(s.headK);

    (s.photo ? PhotoPage->AutoPhoto : PhotoPage->NoPhoto)->setChecked(true);
    PhotoPage->AddFilename->setText(s.photoFile);
    (s.decor == TCalDecor::Frame  ? PhotoPage->DFrame
     : s.decor == TCalDecor::Mask ? PhotoPage->DMask
                                  : PhotoPage->DSimple)
        ->setChecked(true);
    (s.fit == TCalFit::Stretch  ? PhotoPage->CaStretch
     : s.fit == TCalFit::Manual ? PhotoPage->ManualCrop
                                : PhotoPage->CaAuto)
        ->setChecked(true);
    if (TFrama* frame = Frama(m_form)) {
        // The file is fetched into the user folder before its path appears in the dialog, so the
        // field names a file that is already there if the copy worked.
        EnsureUserFile(s.frameFile);
        frame->PhotoFrame->setText(s.frameFile);
        frame->Dal->setValue(s.frameWidth);
    }
    if (TMaska* mask = Maska(m_form)) {
        EnsureUserFile(s.maskFile);
        mask->MaskFile->setText(s.maskFile);
    }
    // A leftover path under another background kind is not going to be painted, so nothing is
    // copied for it.
    if (s.background == TCalBackground::File)
        EnsureUserFile(s.backFile);
    m_pageWidth = s.pageWidth;
    m_pageHeight = s.pageHeight;

    // Qt emits toggled when a button changes, not when it is set to what it was. The handlers are
    // therefore called by hand, or the dependent controls could keep a stale enabled state.
    KindYearClick();
    VisibleHeadClick();
    PodCndClick();
    CheckBackPan();
    PhotoPage->AddDFrame->setEnabled(PhotoPage->DFrame->isChecked());
    PhotoPage->AddDMask->setEnabled(PhotoPage->DMask->isChecked());
    PhotoPage->ManualCropClick();
    PhotoPage->NoPhotoClick();
}

// ---- Control handlers ---------------------------------------------------------------------------

void TCalendarPanel::KindYearClick()
{
    // Serves both kind buttons. The month is disabled for a year calendar but keeps its index, so
    // it is back when the user returns to the month kind.
    const bool month = KindMonth->isChecked();
    MonthBase->setEnabled(month);
    ComboBox3->setVisible(month);
    ComboBox1->setVisible(!month);
}

void TCalendarPanel::VisibleHeadClick() { NameCalendar->setEnabled(HeadText->isChecked()); }

void TCalendarPanel::PodCndClick() { PodOpa->setEnabled(PodCnd->isChecked()); }

void TCalendarPanel::CheckBackPan()
{
    // The controls of the unchosen kinds are disabled, not cleared: their values survive a switch
    // of kind, and State reads them whether enabled or not.
    Button10->setEnabled(GCard->isChecked());
    const bool file = MFL->isChecked();
    BackFile->setEnabled(file);
    BackFileButton->setEnabled(file);
    FileCrop->setEnabled(file);
    FMatte->setEnabled(file);
    SColor->setEnabled(SK->isChecked());
    const bool gradient = GK->isChecked();
    SColor1->setEnabled(gradient);
    SColor2->setEnabled(gradient);
    GradType->setEnabled(gradient);
}

void TCalendarPanel::Button10Click()
{
    TAlbum* album = Album(m_form);
    if (!album)
        return;
    // Choosing only records the background; the next "Просмотр" paints it.
    album->CanPainToMainForm = false;
    album->Execute();
    // The flag is off just for this one choosing; it is put back once the call returns.
    album->CanPainToMainForm = true;
}

void TCalendarPanel::BackFileButtonClick()
{
    static constexpr TImageFileFormat kBackgrounds[] = {TImageFileFormat::Bmp, TImageFileFormat::Jpeg};
    const QString file = GetOpenFileName(m_form, QString(), QFileInfo(BackFile->text()).absolutePath(),
                                         QStringLiteral("Изображения (%1)").arg(FormatPatterns(kBackgrounds)));
    // An empty result leaves the earlier path in the field. A new path is shown but not painted
    // until the next preview.
    if (!file.isEmpty())
        BackFile->setText(file);
}

TKindBrowser* TCalendarPanel::KindBrowser()
{
    // Made at the first request and reused afterwards.
    if (!m_kindBrowser)
        m_kindBrowser = new TKindBrowser(m_form);
    return m_kindBrowser;
}

void TCalendarPanel::Button8Click()
{
    TKindBrowser* browser = KindBrowser();
    // An accepted dialog without a chosen look has Chosen below zero and is treated like a cancel.
    if (ExecDialog(*browser) != QDialog::Accepted || browser->Chosen < 0)
        return;
    // The look is laid over the present settings, so whatever it does not touch is written back as
    // it was read. The new look is then previewed at once.
    CalendarPanelState s = State();
    ApplyCalendarLook(s, browser->Chosen, UserDataDir);
    SetState(s);
    Button1Click();
}

void TCalendarPanel::FontButtonClick(int which)
{
    // m_fonts has four entries, and the number indexes it directly.
    if (which < 0 || which > 3)
        return;
    TFontBrowser* browser = FontBrowser();
    if (!browser)
        return;
    // A reference into m_fonts, so the assignments at the end are the whole update. They come
    // after the user accepted, and the new font appears with the next preview, which reads it
    // through State.
    TCalendarFont& font = m_fonts[which];
    TFontBrowser::TFontChoice choice;
    choice.name = font.name;
    choice.bold = font.style & fsBold;
    choice.italic = font.style & fsItalic;
    choice.underline = font.style & fsUnderline;
    choice.color = ToQColor(font.color);
    if (!browser->Choose(choice))
        return;
    font.name = choice.name;
    // The style is rebuilt from the three flags: bold and italic give fsBold | fsItalic. Other
    // style bits the font may have had are dropped.
    font.style = (choice.bold ? fsBold : 0u) | (choice.italic ? fsItalic : 0u) | (choice.underline ? fsUnderline : 0u);
    font.color = FromQColor(choice.color);
}

void TCalendarPanel::HeaderSectionClick(int section)
{
    // Collapsed, only the header stays: its title and the two buttons, so
    // the panel can always be expanded again.
    const bool expanded = section == 0;
    for (QWidget* w : m_body)
        w->setVisible(expanded);
    // Expanded, the pages get the height their controls need (the side
    // panel scrolls when the screen is lower).
    const int needed = CalendarPan->minimumSizeHint().height();
    CalendarPan->setFixedHeight(expanded ? std::max(kExpandedHeight, needed) : kCollapsedHeight);
    m_form->ScrollBox1Rangering(CalendarPan);
}

void TCalendarPanel::VkMIClick()
{
    const QString page = SitePage(QStringLiteral("add-vk.php"));
    // Without a site address there is no page to open, and the user is told so.
    if (page.isEmpty()) {
        ShowNoSiteAddress(m_form);
        return;
    }
    // Only a web address (http or https) goes to the desktop's browser.
    if (!OpenPromptLink(page, m_form))
        MessageBox(m_form, QStringLiteral("Не удалось открыть страницу: ") + page, QString(),
                   MB_OK | MB_ICONWARNING);
}

bool TCalendarPanel::Showing() const
{
    // All three conditions are needed: a block may belong to another panel, and its text tells
    // whose it is. OK and the start timer do nothing unless this holds.
    return CalendarPan->isVisible() && m_form->BlockProcess() && m_form->BlockText == CAPTION_SM_CALEND;
}

// ---- Generation ---------------------------------------------------------------------------------

void TCalendarPanel::ProgressStep()
{
    // Capped at the maximum: RunCalendar sets it to 7 while a full preview makes eight steps, so
    // the bar stays at 7 on the last one.
    Waita->setValue(std::min(Waita->value() + 1, Waita->maximum()));
    // The window stays alive between the stages; the user's input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TCalendarPanel::Button1Click()
{
    TMainForm* f = m_form;
    // Events are processed between the stages: a second request waits its turn.
    if (!f->ImgView || m_generating)
        return false;
    m_generating = true;
    // Clears the flag on every way out, including the early return for a missing background;
    // otherwise no later preview could run.
    auto done = qScopeGuard([this] { m_generating = false; });
    // One copy of the settings serves the whole run, so a control changed by an event between the
    // stages does not mix two states in one page.
    CalendarPanelState s = State();
    // The size is taken before the preview replaces the bitmap, and both the page turning and the
    // title factor work from it.
    const QSize picture(f->ImgView->Bitmap().Width(), f->ImgView->Bitmap().Height());
    TAlbum* album = Album(f);
    // Checked before any layer is touched, so a refusal leaves the last preview on the screen.
    if (BackgroundPictureMissing(s, album ? album->BackName->text() : QString())) {
        ShowMessage(kPictureMissing);
        return false;
    }
    if (TMainFormLayers* layers = TMainFormLayers::Of(f)) {
        // The selection and RBLayer are let go before the layers are deleted, or they would point
        // at layers that no longer exist.
        layers->SetSelection(nullptr);
        layers->RBLayer = nullptr;
    }
    f->ImgView->Layers().Clear();
    // On a 900 x 1200 picture a landscape style gives a page of 1200 x 900; a portrait style
    // leaves the size alone. The result goes into the members so that the next State starts from
    // the turned page.
    TurnPageForStyle(s, picture);
    m_pageWidth = s.pageWidth;
    m_pageHeight = s.pageHeight;

    // The input holds plain pointers to this value, to the state and to the crop bitmap, so all of
    // them have to live until MakeCalendarPreview returns.
    const TCatalogueBackground catalogue = album ? album->Choice() : TCatalogueBackground{};
    TCalendarPreviewInput input;
    input.state = &s;
    // Passed beside the state, so the slider's value is not reduced: a free title at 100 on a
    // picture 4000 pixels wide is drawn at 80, and the panel still shows 100.
    input.headK = GenerationHeadK(s, picture);
    input.catalogue = &catalogue;
    input.manualCrop = &PhotoPage->ManualCropResult;
    input.step = [this] { ProgressStep(); };
    // Kept in a member after the preview and replaced by the next one. It points at the view's
    // bitmap object, which remains the same object when the merged page is moved into it.
    m_generator = std::make_unique<GeneratorCalendar>(&f->ImgView->Bitmap(), &f->ImgView->Layers());
    Waita->setValue(0);
    const TCalendarPreviewResult r = MakeCalendarPreview(f->ImgView->Bitmap(), f->ImgView->Layers(), *m_generator, input);
    Waita->setValue(0);
    f->ImgView->Changed();
    if (r.generated) {
        // Kept for the photo page, which asks for the area through its host. A refused generation
        // leaves the former area, size text and zoom in place.
        m_photoArea = r.photoArea;
        if (QLabel* panel = f->StatusPanels[1])
            panel->setText(QString::number(f->ImgView->Bitmap().Width()) + QLatin1Char('x') +
                           QString::number(f->ImgView->Bitmap().Height()));
        f->ScaleFitImg();
    }
    // Shown after the page is on the screen. They do not make the result false: a page generated
    // without its photo still counts, and OK goes on with it.
    for (const QString& message : r.messages)
        MessageBox(f, message, QString(), MB_OK | MB_ICONWARNING);
    return r.generated;
}

bool TCalendarPanel::Button40Click()
{
    TMainForm* f = m_form;
    if (!Showing())
        return false;
    // An OK before the first generation still gets the wizard's design.
    if (Cndmake.isActive()) {
        // Stopped first, because the generation below processes events and the timer could
        // otherwise fire in the middle of it and apply the design again.
        Cndmake.stop();
        MakeFromTemlate();
    }
    // After a failed preview nothing is saved, and the panel stays open with the picture held, so
    // the user can change a setting and try again.
    if (!Button1Click())
        return false;
    // The preview has already merged the page, so what is saved is the complete calendar. The hold
    // is released after this, at the end.
    f->SaveTemp(CAPTION_SM_CALEND, TMacroOperationId(0));
    CalendarPan->hide();
    if (TMainFormLayers* layers = TMainFormLayers::Of(f))
        layers->mnFlattenClick();
    // Undoes the shorter range that RunCalendar set for the stages.
    Waita->setMaximum(100);
    // The generator refers to the view's bitmap and layers, so it is not kept once the calendar is
    // finished.
    m_generator.reset();
    ReleasePanelHold(f, CalendarPan);
    return true;
}

void TCalendarPanel::Button41Click()
{
    TMainForm* f = m_form;
    // Both must fail before a cancel is ignored: a panel that is hidden but still holds the
    // picture can be cancelled, and so can a visible one without the hold.
    if (!CalendarPan->isVisible() && f->BlockText != CAPTION_SM_CALEND)
        return;
    // A first preview still waiting on the timer would otherwise run after the cancel.
    Cndmake.stop();
    // The picture is let go however the rest ends.
    auto release = qScopeGuard([this, f] {
        ReleasePanelHold(f, CalendarPan);
        Waita->setMaximum(100);
        Waita->setValue(0);
        m_generator.reset();
    });
    if (TMainFormLayers* layers = TMainFormLayers::Of(f))
        layers->mnFlattenClick();
    // The bitmap of the selected history row is copied back over the preview. Without a history or
    // a selected row (-1) the picture stays as it is.
    if (f->BmpManager && f->HList && f->HList->currentRow() >= 0)
        if (const auto point = f->BmpManager->GetBitmap(f->HList->currentRow())) {
            f->ImgView->Bitmap() = *point;
            f->ImgView->Changed();
        }
    // A preview may have turned the page; the status bar tells the size of
    // the page that is back.
    if (QLabel* size = f->StatusPanels[1]) {
        // Read after the restore, so the text gives the restored size, for example "900x1200"; an
        // empty picture clears it.
        const TBitmap32& picture = f->ImgView->Bitmap();
        size->setText(picture.Empty() ? QString()
                                      : QStringLiteral("%1x%2").arg(picture.Width()).arg(picture.Height()));
    }
    f->N10Click();
    CalendarPan->hide();
    AfterCancel(f);
}

// ---- Start --------------------------------------------------------------------------------------

void TCalendarPanel::N188Click()
{
    TMainForm* f = m_form;
    // The other function is asked about just when a block is in force; a true answer leaves it in
    // place and the wizard stays closed.
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return;
    N17Click();
}

void TCalendarPanel::N17Click()
{
    TMainForm* f = m_form;
    TTemplas* wizard = Templas(f);
    // A replayed macro shows no wizard; LetsStartCalendar then reads the wizard's controls as they
    // stand.
    if (f->MacroIsReplaying()) {
        LetsStartCalendar();
        return;
    }
    // The year is set to the current one at every showing, whatever was chosen the last time. The
    // month and design are not touched here.
    wizard->YearBase->setCurrentText(QString::number(QDate::currentDate().year()));
    if (ExecDialog(*wizard) == QDialog::Accepted)
        LetsStartCalendar();
}

bool TCalendarPanel::RunCalendar()
{
    TMainForm* f = m_form;
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    // The other panels are closed before the picture is saved below, so the photo is the picture
    // they leave behind.
    f->CloseOtherPanels();
    // The photo of the calendar is the picture as it stands now.
    if (f->HasPicture()) {
        // The photo has to go to a file because the white page is about to take the picture's
        // place; every later preview reads it back from this path.
        const QString path = GetUserDataPath(QStringLiteral("CalenPhoto.bmp"));
        QString error;
        TImageIOParams params;
        if (path.isEmpty() || !SaveImageFile(path, Bitmap32ToNewIEBitmap(f->ImgView->Bitmap()), params, &error)) {
            MessageBox(f,
                       QStringLiteral("Не удалось сохранить фотографию для календаря.") +
                           (error.isEmpty() ? QString() : QStringLiteral("\n") + error),
                       QString(), MB_OK | MB_ICONWARNING);
            // The caller stops here too, before it replaces the document, so a photo that could
            // not be saved is still on the screen.
            return false;
        }
        PhotoPage->AddFilename->setText(path);
    } else {
        // Without a picture the path of the previous calendar's photo must not stay; an empty name
        // makes the preview skip the photo.
        PhotoPage->AddFilename->clear();
    }
    // The old crop was cut from an earlier photo and does not belong to this one.
    PhotoPage->ManualCropResult = TBitmap32();
    Waita->setMaximum(7);
    return true;
}

bool TCalendarPanel::LetsStartCalendar()
{
    TMainForm* f = m_form;
    TTemplas* wizard = Templas(f);
    // The picture gives way to the calendar page: unsaved changes are asked about first.
    if (!f->MacroIsReplaying() && !f->SaveChanges())
        return false;
    // The calendar's event tells only the tool bar apart.
    SendUsage(QStringLiteral("Календарь"), CurrentCommandOrigin() == TCommandOrigin::MainToolBar
                                                ? CommandOriginText(TCommandOrigin::MainToolBar)
                                                : CommandOriginText(TCommandOrigin::Undefined));
    // With no format selected the row is -1, and CalendarPageSize then gives the last format in
    // its list.
    const QSize size = CalendarPageSize(wizard->CndForm->currentRow());
    // Must come before StartNewDocument, since it saves the present picture as the calendar's
    // photo.
    if (!RunCalendar())
        return false;
    TBitmap32 page;
    page.SetSize(size.width(), size.height());
    page.Clear(clWhite32);
    StartNewDocument(f, std::move(page));
    // The hold is taken on the new white page. If it is refused, the page stays but the panel is
    // not set up and no preview is scheduled.
    if (!HoldPictureForPanel(f, CalendarPan, CAPTION_SM_CALEND, false, {}))
        return false;
    HeaderSectionClick(0);  // a new calendar starts with the panel expanded
    // The page size equals that of the white picture, so a style of the same orientation leaves
    // both as the wizard chose them.
    m_pageWidth = size.width();
    m_pageHeight = size.height();
    YearBase->setCurrentText(wizard->YearBase->currentText());
    // A month list without a selection counts as January.
    MonthBase->setCurrentIndex(std::max(0, wizard->MonthBase->currentIndex()));
    (wizard->KindMonth->isChecked() ? KindMonth : KindYear)->setChecked(true);
    // The year 2024 gives "Календарь 2024". It waits in the field and is used when the free title
    // is chosen.
    NameCalendar->setText(QStringLiteral("Календарь ") + wizard->YearBase->currentText());
    KindYearClick();
    f->ScrollBox1Rangering(CalendarPan);
    // The design is not applied yet; the timer's handler does that and then generates, so the
    // white page shows until then.
    Cndmake.start();
    return true;
}

void TCalendarPanel::CndmakeTimer()
{
    Cndmake.stop();
    // The calendar may have been cancelled during the wait; the design and the preview are then
    // skipped.
    if (!Showing())
        return;
    MakeFromTemlate();
    Button1Click();
}

void TCalendarPanel::MakeFromTemlate()
{
    TTemplas* wizard = Templas(m_form);
    // The year, month, kind and page size are already in the panel from LetsStartCalendar, so the
    // preset is laid over them. With no thumbnail selected the index is -1: no preset is applied,
    // but the weekday orientation and the two font options still are.
    CalendarPanelState s = State();
    ApplyDesignPreset(s, DesignGroup(wizard->KindYear->isChecked(), wizard->Albuma->isChecked()),
                      wizard->SelectedDesign(), wizard->MonthsCur->isChecked(), wizard->HeadCur->isChecked(),
                      UserDataDir);
    SetState(s);
}
