/*
 * Shows the watermark window: a first page to choose a kind, then a page each for tiled text,
 * tiled pictures and pictures placed on the photo. The text page works on a working copy of the
 * photo; its controls feed TextSqParams, and two single-shot timers redraw or turn the text layer
 * once the user pauses. Applying sets FinalStep, builds the mark again at full size, flattens the
 * view and accepts, after which the caller takes ResultBitmap. WaterMarkType decides which view
 * that is, and FinalStep and Replaying make the same click handlers skip the preview. A macro
 * replay drives an unshown window through those same handlers.
 */
#include "text/watermark/TFormWatermark.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/WindowPlacement.h"
#include "shell/controls/SpinBoxClamping.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "shell/util/ScreenFit.h"
#include "text/layer/TextLayer.h"
#include "text/render/TextRenderer.h"
#include "platform/widgets/KeyboardReach.h"

namespace {

const QString kTextSq = QStringLiteral("TextSq");

// Joins the window name, the page's group and the value name, so the values of different pages can
// share one registry key without clashing.
QString RegName(const QString& group, const QString& name)
{
    return QLatin1String(kFormWatermarkName) + group + name;
}

// The preview picture of a kind on the first page, drawn here.
QPixmap KindPreview(int tag)
{
    QPixmap pix(300, 200);
    QPainter p(&pix);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(90, 140, 200));
    sky.setColorAt(1, QColor(200, 180, 120));
    // A new QPixmap has undefined content, so the sky must cover the whole of it before anything
    // else is drawn.
    p.fillRect(pix.rect(), sky);
    p.setBrush(QColor(60, 110, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(-60, 120, 260, 160));
    p.drawEllipse(QRect(120, 130, 260, 160));
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink(255, 255, 255, 150);
    p.setPen(ink);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    // The tags 1 to 4 are the ones BuildFrame gives to the buttons and picture labels; the default
    // branch draws kind 4.
    switch (tag) {
    case 1:
        p.drawText(QRect(0, 150, 290, 40), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("© Моё фото"));
        break;
    case 2:
        p.translate(150, 100);
        p.rotate(-28);
        // The origin is now the centre of the picture and the axes are turned. The corners lie
        // about 180 pixels away (150 and 100 to the sides), so rows from -200 to 190 still reach
        // them.
        for (int y = -200; y < 200; y += 30)
            p.drawText(QPointF(-250, y), QStringLiteral("Образец  Образец  Образец  Образец  Образец"));
        break;
    case 3:
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(220, 120, 60, 60));
        break;
    default:
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        p.translate(150, 100);
        p.rotate(-28);
        for (int y = -200; y < 200; y += 50)
            for (int x = -250; x < 250; x += 50)
                p.drawEllipse(QRect(x, y, 18, 18));
        break;
    }
    return pix;
}

// The colour button's glyph: a 14 x 14 square of the colour, in memory.
QIcon ColorGlyph(const QColor& c)
{
    QPixmap pix(14, 14);
    pix.fill(c);
    QPainter p(&pix);
    p.setPen(Qt::black);
    // An outline drawn with a one-pixel pen is one pixel wider than its rectangle, so 13 fills the
    // 14 pixels exactly.
    p.drawRect(0, 0, 13, 13);
    return QIcon(pix);
}

// Red goes into the lowest byte, the reverse of the usual RGB order. Red 255, green 128, blue 0
// gives 0x0080FF, or 33023. Alpha is dropped, and FromWin returns an opaque colour.
TColorWin ToWin(const QColor& c)
{
    return TColorWin(c.red()) | (TColorWin(c.green()) << 8) | (TColorWin(c.blue()) << 16);
}

QColor FromWin(TColorWin c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

QString WatermarkOpenFilter()
{
    // Every type the main open dialog offers, camera RAW included, with the
    // words of each format's entry; RAW has no entry of its own here.
    const TFormatList entries = FinishedPictureFormats();
    // "Name|*.a;*.b|" pairs.
    const auto pair = [](const QString& name, TFormatList formats) {
        // The patterns arrive with blanks between them and the filter needs semicolons, so "*.a
        // *.b" becomes "*.a;*.b". Each pair ends with its own bar, which lets the next one simply
        // be appended.
        return name + QStringLiteral(" (") + FormatExtensionWords(formats) + QStringLiteral(")|") +
               FormatPatterns(formats).replace(QLatin1Char(' '), QLatin1Char(';')) + QLatin1Char('|');
    };
    QString filter = pair(QStringLiteral("Все графические файлы"), OpenDialogFormats());
    // The one-element list points at the loop variable f. It is used up inside the call and must
    // not be kept beyond it.
    for (TImageFileFormat f : entries)
        filter += pair(QString::fromLatin1(ImageFormatRow(f)->Title), TFormatList(&f, 1));
    return filter;
}

// False means the program's key could not be opened and p is as it was. With true, values that are
// missing or unreadable keep what the caller put into p, so the caller should fill it with its
// defaults first. The text is the exception: it is set to the standard wording and not read from
// the registry.
bool LoadTextSqSettings(TTiledTextParams& p)
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(ProgramRegistryKey))
        return false;
    p.Text = QStringLiteral("Новый текст");
    auto readInt = [&](const QString& name, int& out) {
        if (!reg.ValueExists(RegName(kTextSq, name)))
            return;
        // A value that exists but can't be read as a number throws; the catch keeps the value p
        // already had, and the remaining settings are still read.
        try {
            out = reg.ReadInteger(RegName(kTextSq, name));
        } catch (...) {
        }
    };
    auto readBool = [&](const QString& name, bool& out) {
        if (!reg.ValueExists(RegName(kTextSq, name)))
            return;
        try {
            out = reg.ReadBool(RegName(kTextSq, name));
        } catch (...) {
        }
    };
    if (reg.ValueExists(RegName(kTextSq, QStringLiteral("FontName"))))
        p.FontName = reg.ReadString(RegName(kTextSq, QStringLiteral("FontName")));
    // The size is stored as a string, so it is converted here. Text that is no number leaves the
    // size alone.
    if (reg.ValueExists(RegName(kTextSq, QStringLiteral("FontSize")))) {
        bool ok = false;
        const int size = reg.ReadString(RegName(kTextSq, QStringLiteral("FontSize"))).trimmed().toInt(&ok);
        if (ok)
            p.FontSize = size;
    }
    int color = int(p.Color);
    readInt(QStringLiteral("FontColor"), color);
    // Only the three colour bytes are kept, which also clears the upper bits of a negative number
    // from the registry.
    p.Color = uint32_t(color) & 0xFFFFFFu;
    readBool(QStringLiteral("FontBold"), p.Bold);
    readBool(QStringLiteral("FontItalic"), p.Italic);
    readInt(QStringLiteral("Density"), p.Density);
    readInt(QStringLiteral("Opacity"), p.Opacity);
    readInt(QStringLiteral("Angle"), p.Angle);
    // The text is put back after the clamping, so the limits apply to the numbers and font but
    // can't alter the wording.
    const QString text = p.Text;
    p = ClampTiledTextParams(p);
    p.Text = text;
    return true;
}

// The value names and types must match those in LoadTextSqSettings, including the font size as a
// string. The text itself is not stored.
void SaveTextSqSettings(const TTiledTextParams& p)
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    try {
        reg.WriteString(RegName(kTextSq, QStringLiteral("FontName")), p.FontName);
        reg.WriteString(RegName(kTextSq, QStringLiteral("FontSize")), QString::number(p.FontSize));
        reg.WriteInteger(RegName(kTextSq, QStringLiteral("FontColor")), int(p.Color & 0xFFFFFFu));
        reg.WriteBool(RegName(kTextSq, QStringLiteral("FontBold")), p.Bold);
        reg.WriteBool(RegName(kTextSq, QStringLiteral("FontItalic")), p.Italic);
        reg.WriteInteger(RegName(kTextSq, QStringLiteral("Density")), p.Density);
        reg.WriteInteger(RegName(kTextSq, QStringLiteral("Opacity")), p.Opacity);
        reg.WriteInteger(RegName(kTextSq, QStringLiteral("Angle")), p.Angle);
    } catch (...) {
        // The store records the failure; the close says so once.
    }
}

// A function set here stands in for the colour dialog in FoColoClick. It gets the current colour
// by reference, may change it, and returns whether the choice counts.
std::function<bool(QColor&)>& TFormWatermark::ColorDialogHook()
{
    static std::function<bool(QColor&)> hook;
    return hook;
}

// The order matters: BuildFrame creates the pages and views, the page builders then fill them, and
// only a finished window can take its stored size and lay out the first page.
TFormWatermark::TFormWatermark(TMainForm* mainForm, QWidget* parent) : QDialog(parent), m_main(mainForm)
{
    setObjectName(QLatin1String(kFormWatermarkName));
    setWindowTitle(QStringLiteral("Водяной знак"));
    setMinimumSize(800, 690);
    resize(988, 850);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // There may be no primary screen, in which case 1024 x 768 stands in. With a main form the
    // value is replaced just below.
    ScreenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    if (mainForm)
        ScreenSize = PreviewScreenSize();

    // Single-shot timers let a run of changes end in one redraw: 500 ms after the last text
    // change, 300 ms after the last turn. BtnTextSquareClick later shortens the second to 10 ms.
    TimerText.setSingleShot(true);
    TimerText.setInterval(500);
    TimerAngelImg.setSingleShot(true);
    TimerAngelImg.setInterval(300);
    connect(&TimerText, &QTimer::timeout, this, [this] { TimerTextTimer(); });
    connect(&TimerAngelImg, &QTimer::timeout, this, [this] { TimerAngelImgTimer(); });

    BuildFrame();
    BuildTextPage();
    UserClipsDir = UserClipFolder();
    DefaultClipsDir = DefaultClipFolder();
    BuildImgSqPage();
    BuildImgOncePage();
    ODFilter = WatermarkOpenFilter();
    LoadFromRegistryFormSizes();
    UpdateBackBtns();
    FormResize();
}

TFormWatermark::~TFormWatermark()
{
    TimerText.stop();
    TimerAngelImg.stop();
}

// Uses two grid rows, the caption and then the slider with its edit, and moves row on past both.
// The slider is returned and the edit comes back through the reference; side owns them. Nothing is
// connected here, so the caller must tie the two together.
TSlimTrackBar* AddSliderRow(QGridLayout* g, int& row, QWidget* side, const TSliderRowSpec& spec, TsVqSpinEdit*& edit)
{
    g->addWidget(new QLabel(spec.caption, side), row++, 0, 1, 3);
    auto* s = new TSlimTrackBar(Qt::Horizontal, side);
    s->setObjectName(spec.name);
    s->SetMin(spec.lo);
    s->SetMax(spec.hi);
    s->SetPosition(spec.pos);
    edit = new TsVqSpinEdit(side);
    edit->setObjectName(spec.editName);
    edit->SetMinValue(spec.editLo);
    edit->SetMaxValue(spec.editHi);
    edit->SetAddChar(spec.suffix);
    // The shown number is given separately because it need not equal the position: the density
    // slider stands at 4 while its edit reads "40%".
    edit->setText(QString::number(spec.shown) + spec.suffix);
    g->addWidget(s, row, 0, 1, 2);
    g->addWidget(edit, row++, 2);
    return s;
}

// The order in which pages are added fixes their index: 0 for the choice, 1 for tiled text, 2 for
// the tiled picture, 3 for placed pictures. UpdateBackBtns and NextButtonClick compare against
// these numbers.
void TFormWatermark::BuildFrame()
{
    auto* root = new QVBoxLayout(this);
    WizardPages = new QStackedWidget(this);
    WizardPages->setObjectName(QStringLiteral("WizardPages"));
    root->addWidget(WizardPages, 1);

    // Page 0: the four kinds.
    TabSheetSelectMark = new QWidget;
    TabSheetSelectMark->setObjectName(QStringLiteral("TabSheetSelectMark"));
    auto* zeroLayout = new QVBoxLayout(TabSheetSelectMark);
    PnlZeroStep = new QWidget(TabSheetSelectMark);
    zeroLayout->addWidget(PnlZeroStep);
    LblWTMZeroStepBig = new QLabel(QStringLiteral("Добавить водяной знак"), PnlZeroStep);
    QFont big = LblWTMZeroStepBig->font();
    big.setPointSize(big.pointSize() + 8);
    LblWTMZeroStepBig->setFont(big);
    LblWTMZeroStepBig->setAlignment(Qt::AlignHCenter);
    LblWTMZeroStepLittle = new QLabel(
        QStringLiteral("Выберите тип водяного знака и добавьте его на своё\r\nизображение, перейдя в нужный раздел"),
        PnlZeroStep);
    LblWTMZeroStepLittle->setAlignment(Qt::AlignHCenter);
    PnlBntZeroIn = new QWidget(PnlZeroStep);
    auto* buttons = new QVBoxLayout(PnlBntZeroIn);
    auto makeKind = [&](const QString& name, const QString& caption, int tag) {
        auto* b = new QPushButton(caption, PnlBntZeroIn);
        b->setObjectName(name);
        // The tag links a button to its preview: eventFilter reads it when the mouse enters the
        // button and shows the label with the same tag.
        b->setProperty("Tag", tag);
        b->setMinimumSize(260, 44);
        b->installEventFilter(this);
        buttons->addWidget(b);
        return b;
    };
    BtnTextOne = makeKind(QStringLiteral("BtnTextOne"), QStringLiteral("Надпись на фото"), 1);
    BtnTextSquare = makeKind(QStringLiteral("BtnTextSquare"), QStringLiteral("Текст на всю площадь фото"), 2);
    BtnImgOne = makeKind(QStringLiteral("BtnImgOne"), QStringLiteral("Картинка на фото"), 3);
    BtnImgSquare = makeKind(QStringLiteral("BtnImgSquare"), QStringLiteral("Картинка на всю площадь фото"), 4);
    // PnlZeroStep has no layout of its own; FormResize places its children by hand and needs the
    // button panel's real height, so the panel is sized here.
    PnlBntZeroIn->adjustSize();
    PnlImgZeroStep = new QWidget(PnlZeroStep);
    PnlImgZeroStep->resize(300, 200);
    // The four previews lie on top of each other at the same place, and SetImageZeroStep keeps one
    // visible. The first is shown until the mouse reaches a button.
    for (int i = 0; i < 4; ++i) {
        ImageWTM[i] = new QLabel(PnlImgZeroStep);
        ImageWTM[i]->setPixmap(KindPreview(i + 1));
        ImageWTM[i]->setProperty("Tag", i + 1);
        ImageWTM[i]->setGeometry(0, 0, 300, 200);
        ImageWTM[i]->setVisible(i == 0);
    }
    connect(BtnTextOne, &QPushButton::clicked, this, [this] { BtnTextOneClick(); });
    connect(BtnTextSquare, &QPushButton::clicked, this, [this] { BtnTextSquareClick(); });
    connect(BtnImgOne, &QPushButton::clicked, this, [this] { BtnImgOneClick(); });
    connect(BtnImgSquare, &QPushButton::clicked, this, [this] { BtnImgSquareClick(); });
    WizardPages->addWidget(TabSheetSelectMark);

    // Pages 1 to 3, each with its own view.
    TabSheetTxtSquare = new QWidget;
    TabSheetTxtSquare->setObjectName(QStringLiteral("TabSheetTxtSquare"));
    ImgView = new TImgView32(TabSheetTxtSquare);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    WizardPages->addWidget(TabSheetTxtSquare);
    TabSheetImgSquare = new QWidget;
    TabSheetImgSquare->setObjectName(QStringLiteral("TabSheetImgSquare"));
    ImgViewImg = new TImgView32(TabSheetImgSquare);
    ImgViewImg->setObjectName(QStringLiteral("ImgViewImg"));
    (new QVBoxLayout(TabSheetImgSquare))->addWidget(ImgViewImg);
    WizardPages->addWidget(TabSheetImgSquare);
    TabSheetImgOnce = new QWidget;
    TabSheetImgOnce->setObjectName(QStringLiteral("TabSheetImgOnce"));
    ImgViewOne = new TImgView32(TabSheetImgOnce);
    ImgViewOne->setObjectName(QStringLiteral("ImgViewOne"));
    (new QVBoxLayout(TabSheetImgOnce))->addWidget(ImgViewOne);
    WizardPages->addWidget(TabSheetImgOnce);
    // The tiled pages cover the photo and end at its edges.
    ImgView->SetClipsLayers(true);
    ImgViewImg->SetClipsLayers(true);
    for (TImgView32* v : {ImgView, ImgViewImg, ImgViewOne}) {
        v->SetBackground(QColor(80, 80, 80));
        // The whole picture stays in sight as the window changes size.
        connect(v, &TImgView32::Resized, this, [this, v] { FitView(v); });
    }
    // The panel gets its size from the page layout, which can happen apart from a resize of the
    // window. Watching it lets FormResize work with the final size.
    PnlZeroStep->installEventFilter(this);

    // Bottom buttons.
    auto* bottom = new QHBoxLayout;
    VideoLessonBnt = new QPushButton(QStringLiteral("Посмотреть видеоурок"), this);
    qv::MarkAsLink(VideoLessonBnt);
    VideoLessonBnt->setObjectName(QStringLiteral("VideoLessonBnt"));
    BackButton = new QPushButton(QStringLiteral("Назад"), this);
    BackButton->setObjectName(QStringLiteral("BackButton"));
    BackButton->setEnabled(false);
    NextButton = new QPushButton(QStringLiteral("Далее"), this);
    NextButton->setObjectName(QStringLiteral("NextButton"));
    NextButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    bottom->addWidget(VideoLessonBnt);
    bottom->addStretch(1);
    bottom->addWidget(BackButton);
    bottom->addWidget(NextButton);
    bottom->addWidget(CancelButton);
    root->addLayout(bottom);
    connect(VideoLessonBnt, &QPushButton::clicked, this, [this] { VideoLessonBntClick(); });
    connect(BackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });

    // Starts as a child of the window; ShowProgress moves it into the view that is being
    // processed.
    ProgressPanel = new QLabel(QStringLiteral("Пожалуйста, подождите, идёт обработка изображения..."), this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setAlignment(Qt::AlignCenter);
    ProgressPanel->setFrameShape(QFrame::Box);
    ProgressPanel->setAutoFillBackground(true);
    ProgressPanel->resize(420, 60);
    ProgressPanel->hide();
}

// Fills the page BuildFrame made with the view on the left and a column of controls 280 pixels
// wide on the right. The values set here are the ones used when no settings can be read.
void TFormWatermark::BuildTextPage()
{
    auto* layout = new QHBoxLayout(TabSheetTxtSquare);
    layout->addWidget(ImgView, 1);
    auto* side = new QWidget(TabSheetTxtSquare);
    side->setFixedWidth(280);
    auto* g = new QGridLayout(side);
    int row = 0;
    auto label = [&](const QString& text) { g->addWidget(new QLabel(text, side), row++, 0, 1, 3); };

    label(QStringLiteral("Текст"));
    // The first text the page shows, also when no settings can be read.
    Txt = new QLineEdit(QStringLiteral("Новый текст"), side);
    Txt->setObjectName(QStringLiteral("Txt"));
    g->addWidget(Txt, row++, 0, 1, 3);

    label(QStringLiteral("Шрифт"));
    Fontos = new QFontComboBox(side);
    Fontos->setObjectName(QStringLiteral("Fontos"));
    Fontos->setEditable(false);
    Fontos->setCurrentFont(QFont(InstalledFontFamily(QStringLiteral("Arial"))));
    g->addWidget(Fontos, row++, 0, 1, 3);

    FoSize = new QComboBox(side);
    FoSize->setObjectName(QStringLiteral("FoSize"));
    FoSize->setAccessibleName(QStringLiteral("Размер шрифта"));
    FoSize->setEditable(true);
    // The list starts at 15 because that is the smallest size FoSizeChange accepts.
    for (int s = 15; s <= 32; ++s)
        FoSize->addItem(QString::number(s));
    for (int s : {34, 36, 40, 42, 44, 46, 48, 50, 54, 58, 62, 66, 70, 74, 78, 85, 90, 95, 100, 120, 150, 180, 200})
        FoSize->addItem(QString::number(s));
    // Digits only, at most three.
    FoSize->lineEdit()->setValidator(NewClampingIntValidator(999, FoSize));
    FoSize->setCurrentText(QStringLiteral("40"));
    // Focus and key events of an editable combo box can arrive at its inner line edit, so
    // eventFilter must watch both.
    FoSize->installEventFilter(this);
    FoSize->lineEdit()->installEventFilter(this);
    BoldButton = new QToolButton(side);
    BoldButton->setObjectName(QStringLiteral("BoldButton"));
    BoldButton->setText(QStringLiteral("Ж"));
    BoldButton->setCheckable(true);
    ItBut = new QToolButton(side);
    ItBut->setObjectName(QStringLiteral("ItBut"));
    ItBut->setText(QStringLiteral("К"));
    ItBut->setCheckable(true);
    // The letters are the styles' pictures; the names say them in words.
    BoldButton->setToolTip(QStringLiteral("Жирный"));
    BoldButton->setAccessibleName(QStringLiteral("Жирный"));
    ItBut->setToolTip(QStringLiteral("Курсив"));
    ItBut->setAccessibleName(QStringLiteral("Курсив"));
    g->addWidget(FoSize, row, 0);
    g->addWidget(BoldButton, row, 1);
    g->addWidget(ItBut, row++, 2);

    FoColo = new QPushButton(QStringLiteral("Выбрать цвет"), side);
    FoColo->setObjectName(QStringLiteral("FoColo"));
    FoColo->setIcon(ColorGlyph(QovCDColor));
    g->addWidget(FoColo, row++, 0, 1, 3);

    auto slider = [&](const QString& caption, const QString& name, int lo, int hi, int pos, TsVqSpinEdit*& edit,
                      const QString& editName, const QString& suffix, int elo, int ehi, int shown) {
        return AddSliderRow(g, row, side, {caption, name, lo, hi, pos, editName, suffix, elo, ehi, shown}, edit);
    };
    // The slider counts tenths from 1 to 10 while the edit shows 10 to 100 percent; the handlers
    // multiply or divide by 10 between them.
    TrackBarDensity = slider(QStringLiteral("Плотность"), QStringLiteral("TrackBarDensity"), 1, 10, 4,
                             EditDensityTxtSq, QStringLiteral("EditDensityTxtSq"), QStringLiteral("%"), 10, 100, 40);
    EditDensityTxtSq->SetIncrement(10);
    // The density goes in tenths: typing is refused, the arrows, the Up and
    // Down keys and the wheel step by one tenth.
    EditDensityTxtSq->SetEditorEnabled(false);
    LayerOpacity = slider(QStringLiteral("Непрозрачность"), QStringLiteral("LayerOpacity"), 0, 100, 60,
                          EditOpacityTxtSq, QStringLiteral("EditOpacityTxtSq"), QStringLiteral("%"), 0, 100, 60);
    GaugeBarTextAngle = slider(QStringLiteral("Угол поворота"), QStringLiteral("GaugeBarTextAngle"), -180, 180, -28,
                               EditAngle, QStringLiteral("EditAngle"), QStringLiteral("°"), -180, 180, -28);
    BtnLeft90TxtSq = new QPushButton(QStringLiteral("90° влево  "), side);
    BtnLeft90TxtSq->setObjectName(QStringLiteral("BtnLeft90TxtSq"));
    BtnRight90TxtSq = new QPushButton(QStringLiteral("90° вправо"), side);
    BtnRight90TxtSq->setObjectName(QStringLiteral("BtnRight90TxtSq"));
    g->addWidget(BtnLeft90TxtSq, row, 0);
    g->addWidget(BtnRight90TxtSq, row++, 1, 1, 2);
    g->setRowStretch(row, 1);
    layout->addWidget(side);

    // The connections come last, so the starting values set above don't run a handler on a
    // half-built page.
    connect(Txt, &QLineEdit::textChanged, this, [this] { TxtChange(); });
    connect(Fontos, &QFontComboBox::currentFontChanged, this, [this] { FontosChange(); });
    connect(FoSize, &QComboBox::currentTextChanged, this, [this] { FoSizeChange(); });
    connect(BoldButton, &QToolButton::clicked, this, [this] { TxtChange(); });
    connect(ItBut, &QToolButton::clicked, this, [this] { TxtChange(); });
    connect(FoColo, &QPushButton::clicked, this, [this] { FoColoClick(); });
    connect(TrackBarDensity, &TSlimTrackBar::OnChange, this, [this] { TrackBarDensityChange(); });
    connect(EditDensityTxtSq, &TsBaseSpinEdit::OnChange, this,
            [this] { TrackBarDensity->SetPosition(EditDensityTxtSq->Value() / 10); });
    connect(LayerOpacity, &TSlimTrackBar::OnChange, this, [this] { LayerOpacityChange(); });
    // textEdited fires for typing but not for text set by code, so the slider can write its value
    // into the edit without being called back.
    connect(EditOpacityTxtSq, &QLineEdit::textEdited, this, [this] {
        LayerOpacity->SetPosition(std::clamp(EditOpacityTxtSq->Value(), 0, 100));
    });
    connect(GaugeBarTextAngle, &TSlimTrackBar::OnChange, this, [this] { GaugeBarTextAngleChange(); });
    connect(EditAngle, &QLineEdit::textEdited, this, [this] { EditAngleChange(); });
    connect(BtnLeft90TxtSq, &QPushButton::clicked, this, [this] { BtnLeft90TxtSqClick(); });
    connect(BtnRight90TxtSq, &QPushButton::clicked, this, [this] { BtnRight90TxtSqClick(); });
}

// ---- Frame --------------------------------------------------------------------------------------

void TFormWatermark::LoadFromRegistryFormSizes()
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(ProgramRegistryKey)) {
        // With no program key to read, the size is worked out from the screen, but is not allowed
        // below the minimum of the window.
        resize(ScreenLessFifteenPercent(ScreenSize).expandedTo(minimumSize()));
        return;
    }
    LoadWindowPlacement(this, reg, QLatin1String(kFormWatermarkName));
}

void TFormWatermark::SaveToRegistryFormSizes()
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    // This runs while the window closes, so a failed write is dropped and the closing goes on.
    try {
        SaveWindowPlacement(this, reg, QLatin1String(kFormWatermarkName));
    } catch (...) {
    }
}

void TFormWatermark::FormResize()
{
    // A resize may arrive before BuildFrame has made the panel.
    if (!PnlZeroStep)
        return;
    const int H = PnlZeroStep->height(), W = PnlZeroStep->width();
    // Centres the buttons in the space below the top 125 pixels. With H = 725 and buttons 200 high
    // this is 300 - 100 + 125 = 325. At W = 900 the buttons start at 482 and the 300-pixel preview
    // at 134, which leaves a gap around the middle.
    const int btnTop = (H - 125) / 2 - PnlBntZeroIn->height() / 2 + 125;
    PnlBntZeroIn->move(W / 2 + 32, btnTop);
    PnlImgZeroStep->move(W / 2 - PnlImgZeroStep->width() - 16,
                         btnTop + PnlBntZeroIn->height() / 2 - PnlImgZeroStep->height() / 2);
    // Puts the heading halfway into the space above the buttons, (325 - 125) / 2 = 100 in the same
    // example; a low window can't push it above the top edge.
    const int bigTop = std::max(0, (btnTop - 125) / 2);
    LblWTMZeroStepBig->setGeometry(0, bigTop, W, LblWTMZeroStepBig->sizeHint().height());
    const int littleTop = LblWTMZeroStepBig->geometry().bottom() + (height() - 125) / 100 + 10;
    LblWTMZeroStepLittle->setGeometry(0, littleTop, W, LblWTMZeroStepLittle->sizeHint().height());
}

void TFormWatermark::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TFormWatermark::SetImageZeroStep(int tag)
{
    for (QLabel* l : ImageWTM)
        l->setVisible(l->property("Tag").toInt() == tag);
}


// Only watches: whatever it reacts to is still passed on at the end, so Return and focus changes
// keep their normal effect.
bool TFormWatermark::eventFilter(QObject* watched, QEvent* event)
{
    // Other controls' events come in while the window is still being built.
    if (FoSize && (watched == FoSize || watched == FoSize->lineEdit()) &&
        (event->type() == QEvent::FocusOut ||
         (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter))))
        ShowFontSizeInUse();
    if (watched == PnlZeroStep && event->type() == QEvent::Resize)
        FormResize();
    // Of the watched buttons, those with a Tag are the four kinds, so hovering over one switches
    // the preview.
    if (event->type() == QEvent::Enter)
        if (auto* b = qobject_cast<QPushButton*>(watched); b && b->property("Tag").isValid())
            SetImageZeroStep(b->property("Tag").toInt());
    return QDialog::eventFilter(watched, event);
}

int TFormWatermark::CurrentPage() const { return WizardPages->currentIndex(); }

void TFormWatermark::ShowPage(QWidget* page)
{
    // The page must change first, because UpdateBackBtns decides by the current page.
    WizardPages->setCurrentWidget(page);
    UpdateBackBtns();
}

void TFormWatermark::UpdateBackBtns()
{
    const bool first = CurrentPage() == 0;
    BackButton->setVisible(!first);
    NextButton->setVisible(!first);
    if (first)
        return;
    // Both buttons are enabled before the page has its say. The SetVisible call for the page then
    // may switch Next off again, for instance when there is no text, so this order must stay.
    BackButton->setEnabled(true);
    NextButton->setEnabled(true);
    NextButton->setText(QStringLiteral("Применить"));
    QFont f = NextButton->font();
    f.setBold(true);
    NextButton->setFont(f);
    if (CurrentPage() == 1)
        SetVisibleTxt();
    else if (CurrentPage() == 2)
        SetVisibleImgSqComponents(ImgSqBuilt);
    else if (CurrentPage() == 3)
        SetVisibleImgOnceComponents(FSelection != nullptr);
}

void TFormWatermark::BackButtonClick()
{
    // A redraw still waiting would otherwise run with the choice page in front. Layers and
    // WaterMarkType are kept, which lets NextStepPreparing decide what to do when a kind is chosen
    // again.
    TimerText.stop();
    TimerAngelImg.stop();
    ShowPage(TabSheetSelectMark);
}

void TFormWatermark::CancelButtonClick() { reject(); }

void TFormWatermark::VideoLessonBntClick()
{
    if (m_main)
        m_main->OpenWebPage(QStringLiteral("WatermarkVideoAddress"));
}

void TFormWatermark::BtnTextOneClick()
{
    // No page follows for this kind: the window closes at once, and WaterMarkShow sees the type
    // and starts the text tool.
    WaterMarkType = wtmOneText;
    accept();
}


// Compares the kind in use with the one just chosen. BtnTextSquareClick acts on the answer:
// wtmcSkip shows the page as it was left, wtmcClean drops the old layers first, and other answers
// go straight on to building.
TWaterMarkCleaner TFormWatermark::NextStepPreparing(TWaterMarkStyle chosen) const
{
    return ::NextStepPreparing(WaterMarkType, chosen, FinalStep);
}

void TFormWatermark::SetTempMainImg()
{
    // Reset first, so that without a main form the factors are neutral and a text size multiplied
    // by them stays the same.
    RealSizeKoefX = RealSizeKoefY = 1.0;
    if (!m_main)
        return;
    TWorkingCopy copy =
        MakeWorkingCopy(m_main->ImgView->Bitmap(), WatermarkPreviewBox(ScreenSize), FinalStep || Replaying);
    TmpMainImg = std::move(copy.Bitmap);
    RealSizeKoefX = copy.RealSizeKoefX;
    RealSizeKoefY = copy.RealSizeKoefY;
}

void TFormWatermark::FreeAndNillTempLayers()
{
    // The text page has no selection frame; only the reference goes.
    TextLayer = nullptr;
}

void TFormWatermark::ClearLayersAndBitmaps()
{
    // The layer lists and the pointers into them have to go together, or TextLayer, FSelection or
    // RBLayer would point at layers already cleared. The views keep their base bitmaps until a
    // page sets new ones, and the size factors are left alone too.
    TmpMainImg = TBitmap32();
    TempLayer_Bitmap = TBitmap32();
    FreeAndNillTempLayers();
    for (TImgView32* v : {ImgView, ImgViewImg, ImgViewOne})
        v->Layers().Clear();
    FSelection = nullptr;
    RBLayer = nullptr;
    SrcBtm = TBitmap32();
    ImgSqBuilt = false;
    OldBitmapW = OldBitmapH = -1;
}

// Merges the layers of the current kind's view into its bitmap. A view without layers keeps its
// bitmap, which is the case after BuildTextAtFullSize, where the text is already in the picture.
void TFormWatermark::mnFlattenClick()
{
    FreeAndNillTempLayers();
    TImgView32* view = WaterMarkType == wtmOneImage ? ImgViewOne : WaterMarkType == wtmSquareImage ? ImgViewImg : ImgView;
    if (view->Layers().Count() > 0) {
        // The merge goes into a separate bitmap because the base and the layers are both read
        // while it runs. They are replaced once it is complete.
        TBitmap32 merged;
        FlattenLayers(view->Bitmap(), view->Layers(), merged);
        view->Layers().Clear();
        view->Bitmap() = std::move(merged);
    }
    view->Changed();
}

const TBitmap32& TFormWatermark::ResultBitmap() const
{
    // This choice must match the one in mnFlattenClick, or the caller would get a view that was
    // not flattened. The reference lives as long as the window, so callers take a copy.
    const TImgView32* view =
        WaterMarkType == wtmOneImage ? ImgViewOne : WaterMarkType == wtmSquareImage ? ImgViewImg : ImgView;
    return view->Bitmap();
}

void TFormWatermark::FitView(TImgView32* view)
{
    const TBitmap32& b = view->Bitmap();
    const QSize vp = view->viewport()->size();
    if (b.Empty() || vp.isEmpty())
        return;
    // Scales down to the tighter side but not above 1. A 1600 x 1200 picture in an 800 x 500 view
    // gives min(1, 0.5, 0.417), so 0.417. The check above also prevents a division by zero.
    view->SetScale(std::min({1.0, double(vp.width()) / b.Width(), double(vp.height()) / b.Height()}));
}

void TFormWatermark::ShowProgress(TImgView32* view)
{
    // A replay works on a window that is not shown, so there is nothing to paint.
    if (!isVisible())
        return;
    // Qt hides a widget when its parent changes, so it must be shown again below. The position
    // counts from the new parent, hence the move comes after.
    ProgressPanel->setParent(view);
    ProgressPanel->move(int(std::nearbyint(view->width() / 2.0 - ProgressPanel->width() / 2.0)),
                        int(std::nearbyint(view->height() / 2.0 - ProgressPanel->height() / 2.0)));
    ProgressPanel->show();
    ProgressPanel->raise();
    // repaint draws at once. An ordinary update would wait for the event loop, which the coming
    // work keeps busy until it is done.
    repaint();
    ProgressPanel->repaint();
}

void TFormWatermark::NextButtonClick()
{
    // Each branch asks for both the page and the kind, so Next does nothing when the two do not
    // belong together.
    if (CurrentPage() == 2 && WaterMarkType == wtmSquareImage) {
        if (!ImgSqBuilt)
            return;
        // Set before the click below, which then takes the final path and not the preview.
        FinalStep = true;
        const TTiledImageParams p = ImgSqParams();
        SaveImgSqSettings(p, LastDialogueFN);
        ShowProgress(ImgViewImg);
        ODFileName = FileNameImg;
        BtnImgSquareClick();
        mnFlattenClick();
        ProgressPanel->hide();
        accept();
        return;
    }
    if (CurrentPage() == 3 && WaterMarkType == wtmOneImage) {
        SaveImgOnceSettings(LayerOpacityImgOnce->Position(), TrackBarOnce->Position(), LastDialogueFN);
        ShowProgress(ImgViewOne);
        // With no picture placed there is nothing to apply, so the window ends as cancelled. The
        // slider settings have been saved by then.
        if (PictureLayers().empty()) {
            reject();
            return;
        }
        ButtonClipArtOKClick();
        ProgressPanel->hide();
        accept();
        return;
    }
    if (CurrentPage() != 1 || WaterMarkType != wtmSquareText)
        return;
    // Blank text, or a font that drew nothing, leaves the window open; applying it would commit an
    // unchanged photo.
    if (!IsNotNilTxt() || !TextDrawn)
        return;
    // BtnTextSquareClick reads this flag to build on the full-size photo and to keep the controls
    // from being reloaded from the registry.
    FinalStep = true;
    SaveTextSqSettings(TextSqParams());
    ShowProgress(ImgView);
    if (RealSizeKoefX != 1.0 && RealSizeKoefY != 1.0) {
        // Rebuilt from the full-size photo with the size scaled up.
        BtnTextSquareClick();
    } else {
        // The preview is the photo's size: the same text, built once more
        // straight into the photo.
        BuildTextAtFullSize(FoSizeValue());
    }
    mnFlattenClick();
    ProgressPanel->hide();
    accept();
}

void TFormWatermark::done(int result)
{
    // Accepting, rejecting and closing the window all lead here, so the size is saved in one
    // place; the flag keeps it to one time. The bitmaps of the views are left alone because
    // WaterMarkShow reads the result after the dialog has ended.
    if (!m_closed) {
        m_closed = true;
        TimerText.stop();
        TimerAngelImg.stop();
        SaveToRegistryFormSizes();
        // Glyph files of older versions of the window.
        const QString data = GetUserDataPath(QString());
        // With an empty path the folder name would start at the root of the disk, and the removal
        // below would look there.
        if (!data.isEmpty()) {
            QDir glyphs(data + QStringLiteral("/Temp/GlyphsWTM"));
            if (glyphs.exists())
                glyphs.removeRecursively();
        }
        TmpMainImg = TBitmap32();
        TempLayer_Bitmap = TBitmap32();
    }
    QDialog::done(result);
}

void TFormWatermark::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

// ---- Tiled text ---------------------------------------------------------------------------------

int TFormWatermark::FoSizeValue() const { return m_lastFontSize; }

// Takes a snapshot of the page as it stands. The size comes from the last accepted value and not
// from the box, which may hold a half-typed number.
TTiledTextParams TFormWatermark::TextSqParams() const
{
    TTiledTextParams p;
    p.Text = Txt->text();
    p.FontName = Fontos->currentFont().family();
    p.FontSize = FoSizeValue();
    p.Bold = BoldButton->isChecked();
    p.Italic = ItBut->isChecked();
    p.Color = ToWin(QovCDColor);
    p.Density = TrackBarDensity->Position();
    p.Opacity = LayerOpacity->Position();
    p.Angle = GaugeBarTextAngle->Position();
    return p;
}

void TFormWatermark::SetTextSqControls(const TTiledTextParams& in)
{
    // The signals are blocked so that setting eleven controls doesn't start redraws or let one
    // control overwrite another. What the handlers would have done is therefore done by hand
    // below: the size in use, the button icon and the texts of the edits.
    const TTiledTextParams p = ClampTiledTextParams(in);
    const QSignalBlocker b1(Txt), b2(Fontos), b3(FoSize), b4(BoldButton), b5(ItBut), b6(TrackBarDensity),
        b7(LayerOpacity), b8(GaugeBarTextAngle), b9(EditDensityTxtSq), b10(EditOpacityTxtSq), b11(EditAngle);
    // The text comes from the unclamped input, while the other values come from the clamped copy.
    Txt->setText(in.Text);
    Fontos->setCurrentFont(QFont(InstalledFontFamily(p.FontName)));
    FoSize->setCurrentText(QString::number(p.FontSize));
    // FoSizeChange is blocked, so without this line the text would still be drawn at the earlier
    // size.
    m_lastFontSize = p.FontSize;
    BoldButton->setChecked(p.Bold);
    ItBut->setChecked(p.Italic);
    QovCDColor = FromWin(p.Color);
    FoColo->setIcon(ColorGlyph(QovCDColor));
    TrackBarDensity->SetPosition(p.Density);
    EditDensityTxtSq->setText(QString::number(p.Density * 10) + QStringLiteral("%"));
    LayerOpacity->SetPosition(p.Opacity);
    EditOpacityTxtSq->setText(QString::number(p.Opacity) + QStringLiteral("%"));
    GaugeBarTextAngle->SetPosition(p.Angle);
    EditAngle->setText(QString::number(p.Angle) + QStringLiteral("°"));
}

// Collects what the macro step stores. Unlike TextSqParams it takes the size as the text in the
// box, and adds the photo's width and the size used at full scale, which a replay reads back
// through ReadWtmTxtSqStep.
TWtmTxtSqStep TFormWatermark::TextSqStep(int pictureWidth) const
{
    TWtmTxtSqStep s;
    s.Text = Txt->text();
    s.FontName = Fontos->currentFont().family();
    s.FontSize = FoSize->currentText();
    s.Bold = BoldButton->isChecked();
    s.Italic = ItBut->isChecked();
    s.Color = ToWin(QovCDColor);
    s.Density = TrackBarDensity->Position();
    s.Opacity = LayerOpacity->Position();
    s.Angle = GaugeBarTextAngle->Position();
    s.PictureWidth = pictureWidth;
    s.FinTxtSize = finTxtSize;
    return s;
}

bool TFormWatermark::IsNotNilTxt() const { return ::IsNotNilTxt(Txt->text()); }

void TFormWatermark::BuildTextAtFullSize(double fontHeight)
{
    // Draws the text straight into a copy of the main photo, without a layer. The timers are
    // stopped first, so a waiting preview redraw can't put a layer back on the finished picture.
    // The main photo itself stays unchanged until the caller commits.
    TimerText.stop();
    TimerAngelImg.stop();
    ImgView->Layers().Clear();
    TextLayer = nullptr;
    TBitmap32 photo = m_main ? m_main->ImgView->Bitmap() : TBitmap32();
    hip = Diagonal(photo.Width(), photo.Height());
    // The height is passed apart from the parameters, whose FontSize still holds the size for the
    // preview.
    TextDrawn = ApplyTiledTextWatermark(photo, TextSqParams(), fontHeight);
    ImgView->Bitmap() = std::move(photo);
    ImgView->Changed();
}

// Serves three callers: the choice button, which builds a preview; NextButtonClick, which sets
// FinalStep; and the macro replay, which sets Replaying. The last two end at the return in the
// middle and need the controls to be filled already.
void TFormWatermark::BtnTextSquareClick()
{
    const TWaterMarkCleaner step = NextStepPreparing(wtmSquareText);
    if (step == wtmcSkip) {
        WaterMarkType = wtmSquareText;
        ShowPage(TabSheetTxtSquare);
        return;
    }
    if (step == wtmcClean)
        ClearLayersAndBitmaps();
    WaterMarkType = wtmSquareText;
    TimerAngelImg.setInterval(10);
    ShowPage(TabSheetTxtSquare);

    // For a preview reduced by a factor of 4, size 40 is drawn at 160 on the photo, so the mark
    // keeps its proportions. The factor is still the one SetTempMainImg left, as
    // ClearLayersAndBitmaps does not reset it. A replay uses the recorded size instead.
    if (FinalStep || Replaying) {
        // Applying or replaying: the full-size photo, the size scaled up
        // when the page was previewed on a reduced copy.
        if (!Replaying)
            finTxtSize = FoSizeValue() * RealSizeKoefX;
        // Zero means that no full-scale size is known, and the size in use is taken.
        BuildTextAtFullSize(finTxtSize > 0 ? finTxtSize : FoSizeValue());
        return;
    }

    // Held false while the page is being filled; the guard sets it back on every way out of the
    // function.
    CanUpdate = false;
    auto restore = qScopeGuard([this] { CanUpdate = true; });
    // The current controls serve as defaults for settings missing from the registry. If the key
    // can't be opened, the controls stay as they are.
    TTiledTextParams p = TextSqParams();
    if (LoadTextSqSettings(p))
        SetTextSqControls(p);
    // The working copy has to be in the view before the text is added, since RenderTextLayer takes
    // its dimensions from the view's bitmap.
    SetTempMainImg();
    ImgView->Layers().Clear();
    TextLayer = nullptr;
    ImgView->Bitmap() = TmpMainImg;
    WaterMarkAddText();
    // WaterMarkAddText turns the text by the Layer_Angle left from earlier. This call takes the
    // angle from the slider and turns it again, so the preview agrees with the control.
    TimerAngelImgTimer();
    ImgView->Changed();
    FitView(ImgView);
    UpdateBackBtns();
}

void TFormWatermark::WaterMarkAddText()
{
    // The layer is created once and used again for later redraws. Whoever clears the layers of
    // ImgView must also set TextLayer to null, or this test would keep a dead pointer.
    if (!TextLayer) {
        TextLayer = new TTextLayer(&ImgView->Layers());
        TextLayer->Tag = 55;
    }
    RenderTextLayer();
    SetVisibleTxt();
}

// Builds the unturned text and keeps it in TempLayer_Bitmap with its box. Every turn starts from
// that copy, so moving the angle slider back and forth doesn't blur the text more and more.
void TFormWatermark::RenderTextLayer()
{
    if (!TextLayer)
        return;
    const TBitmap32& picture = ImgView->Bitmap();
    hip = Diagonal(picture.Width(), picture.Height());
    TextDrawn = BuildTiledTextLayer(*TextLayer, TextSqParams(), FoSizeValue(), picture.Width(), picture.Height());
    if (!TextDrawn) {
        // With the copy emptied, RotateTextLayer returns early and can't bring back the previous
        // text.
        TempLayer_Bitmap = TBitmap32();
        OldBitmapW = OldBitmapH = -1;
        return;
    }
    TempLayer_Bitmap = TextLayer->Bitmap();
    TempLayerBox = TextLayer->Location();
    OldBitmapW = TempLayer_Bitmap.Width();
    OldBitmapH = TempLayer_Bitmap.Height();
    // Cleared so that the turn right after isn't refused by the guard at the top of
    // RotateTextLayer.
    RotateProcessed = false;
    RotateTextLayer();
}

void TFormWatermark::RotateTextLayer()
{
    // RotateProcessed keeps a turn from starting inside another one, should a repaint or signal
    // lead back here. The guard below clears it again when the turn ends.
    if (RotateProcessed || !TextLayer || TempLayer_Bitmap.Empty())
        return;
    RotateProcessed = true;
    auto done = qScopeGuard([this] { RotateProcessed = false; });
    TBitmap32 turned = RotateTiledBitmap(TempLayer_Bitmap, Layer_Angle);
    // The turned bitmap is new, so blending and opacity must be set on it each time;
    // LayerOpacityChange touches just the bitmap in place at that moment.
    turned.SetDrawMode(TDrawMode::dmBlend);
    turned.SetMasterAlpha(OpacityToMasterAlpha(LayerOpacity->Position()));
    // The size is read before the bitmap is moved into the layer; afterwards turned no longer
    // holds it.
    const int w = turned.Width(), h = turned.Height();
    TextLayer->Bitmap() = std::move(turned);
    // Turning changes the size of the bitmap, so the box is worked out anew from the unturned one.
    // Starting from the layer's present box would let shifts add up.
    TextLayer->SetLocation(RecentredTiledBox(TempLayerBox, w, h));
    TextLayer->Changed();
    ImgView->Changed();
}

// Starting a running timer begins its wait again, so fast typing leads to one redraw after the
// pause and not one for each letter.
void TFormWatermark::DoText() { TimerText.start(); }

void TFormWatermark::TimerTextTimer()
{
    TimerText.stop();
    // A call that arrives while a redraw is under way returns without drawing.
    if (BlockedTxt) {
        BlockedTxtAgain = true;
        return;
    }
    BlockedTxt = true;
    auto release = qScopeGuard([this] {
        BlockedTxt = false;
        BlockedTxtAgain = false;
    });
    // Taken before the rendering, which ends in a turn by this angle.
    Layer_Angle = GaugeBarTextAngle->Position();
    RenderTextLayer();
    SetVisibleTxt();
}

void TFormWatermark::TimerAngelImgTimer()
{
    // Also called directly, when a turn shouldn't wait; stopping the timer then avoids a second
    // turn. The angle is noted even without a layer, so a text added later starts from it.
    TimerAngelImg.stop();
    Layer_Angle = GaugeBarTextAngle->Position();
    if (!TextLayer)
        return;
    RotateTextLayer();
}

void TFormWatermark::SetVisibleTxt()
{
    // Two conditions are kept apart. The controls need a layer and a text that isn't blank, so
    // they stay usable when a font draws nothing and another can be picked. Next also needs
    // something drawn. The text box isn't in the list, so a blank text can be filled in again.
    const bool text = IsNotNilTxt();
    if (TextLayer)
        TextLayer->SetVisible(text && TextDrawn);
    const bool on = TextLayer && text;
    for (QWidget* w : std::initializer_list<QWidget*>{Fontos, FoSize, BoldButton, ItBut, FoColo, TrackBarDensity,
                                                      EditDensityTxtSq, LayerOpacity, EditOpacityTxtSq,
                                                      GaugeBarTextAngle, EditAngle, BtnLeft90TxtSq, BtnRight90TxtSq})
        w->setEnabled(on);
    // Next is shared by the pages, so its state is touched here just while the text page is in
    // front.
    if (CurrentPage() == 1)
        NextButton->setEnabled(on && TextDrawn);
    ImgView->Changed();
}

void TFormWatermark::TxtChange()
{
    // Also serves the bold and italic buttons. A blank text starts no redraw; SetVisibleTxt hides
    // the layer at once.
    if (IsNotNilTxt())
        DoText();
    SetVisibleTxt();
}

void TFormWatermark::FontosChange()
{
    if (IsNotNilTxt())
        DoText();
    SetVisibleTxt();
}

void TFormWatermark::FoSizeChange()
{
    bool ok = false;
    int v = FoSize->currentText().trimmed().toInt(&ok);
    // A box without a number counts as 15, the smallest size accepted. A number below that is
    // passed over: on the way to 18 the "1" changes nothing, and the earlier size stays in use.
    if (!ok)
        v = 15;
    // The size is taken even before there is a text, so the text typed
    // next is drawn at the size the box shows.
    if (v > 14) {
        // The box lets three digits through, so larger numbers are cut to MaxTextFontHeight here.
        m_lastFontSize = std::min(v, int(MaxTextFontHeight));
        if (IsNotNilTxt())
            FontosChange();
    }
    SetVisibleTxt();
}

void TFormWatermark::ShowFontSizeInUse()
{
    // A number below the smallest size ("1" on the way to "18") or no number
    // at all is not taken: once the box is left it shows the size in use.
    bool ok = false;
    const int typed = FoSize->currentText().trimmed().toInt(&ok);
    if (ok && typed == m_lastFontSize)
        return;
    // Blocked because this only corrects what is shown. With 40 in use and 9 in the box, the box
    // returns to 40 and no redraw starts.
    const QSignalBlocker block(FoSize);
    FoSize->setEditText(QString::number(m_lastFontSize));
}

void TFormWatermark::FoColoClick()
{
    // Works on a copy, so a cancelled dialog leaves the colour in use untouched.
    QColor c = QovCDColor;
    bool ok = false;
    if (ColorDialogHook()) {
        ok = ColorDialogHook()(c);
    } else {
        TQovColorDialog dlg;
        dlg.Color = c;
        ok = dlg.Execute(this);
        c = dlg.Color;
    }
    if (ok) {
        // The colour is kept even while the text is blank, and the next text is drawn in it.
        QovCDColor = c;
        FoColo->setIcon(ColorGlyph(c));
        if (IsNotNilTxt())
            DoText();
    }
    SetVisibleTxt();
}

void TFormWatermark::TrackBarDensityChange()
{
    {
        // Without the blocker the edit's OnChange would set the slider again from inside the
        // slider's own change.
        const QSignalBlocker block(EditDensityTxtSq);
        EditDensityTxtSq->setText(QString::number(TrackBarDensity->Position() * 10) + QStringLiteral("%"));
    }
    // Density changes the layout of the tiles, so the text is rebuilt after the usual pause;
    // opacity and angle get by with less.
    if (IsNotNilTxt())
        DoText();
    SetVisibleTxt();
}

void TFormWatermark::LayerOpacityChange()
{
    if (IsNotNilTxt()) {
        if (TextLayer) {
            // Opacity is applied as the bitmap is blended, so it shows at once without drawing the
            // text again. RotateTextLayer reads the same slider, which keeps the value through
            // later turns.
            TextLayer->Bitmap().SetMasterAlpha(OpacityToMasterAlpha(LayerOpacity->Position()));
            TextLayer->Changed();
        }
        const QSignalBlocker block(EditOpacityTxtSq);
        EditOpacityTxtSq->SetValue(LayerOpacity->Position());
    }
    SetVisibleTxt();
}

void TFormWatermark::GaugeBarTextAngleChange()
{
    if (IsNotNilTxt()) {
        // A new movement starts the wait afresh. The text itself isn't built again: a turn works
        // from the copy RenderTextLayer kept.
        TimerAngelImg.stop();
        {
            const QSignalBlocker block(EditAngle);
            EditAngle->SetValue(GaugeBarTextAngle->Position());
        }
        // When applying, or with AngelAfterText set, the turn happens at once; otherwise it waits
        // for the slider to rest, as turning a large bitmap at each step would make the slider
        // drag.
        if (FinalStep || AngelAfterText)
            TimerAngelImgTimer();
        else
            TimerAngelImg.start();
    }
    SetVisibleTxt();
}

void TFormWatermark::EditAngleChange()
{
    if (IsNotNilTxt()) {
        // What is typed stays; the edit clamps it when the user leaves it.
        GaugeBarTextAngle->SetPosition(std::clamp(EditAngle->Value(), -180, 180));
    }
    SetVisibleTxt();
}

void TFormWatermark::BtnLeft90TxtSqClick()
{
    // The flag gives the direction, false for left and true in BtnRight90TxtSqClick. The new angle
    // goes through the slider, whose change handler updates the edit and turns the layer.
    if (IsNotNilTxt())
        GaugeBarTextAngle->SetPosition(TOtherMainForm::GetTrueAngle(GaugeBarTextAngle->Position(), false));
    SetVisibleTxt();
}

void TFormWatermark::BtnRight90TxtSqClick()
{
    if (IsNotNilTxt())
        GaugeBarTextAngle->SetPosition(TOtherMainForm::GetTrueAngle(GaugeBarTextAngle->Position(), true));
    SetVisibleTxt();
}
