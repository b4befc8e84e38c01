#include "retouch/tools/TBrushTools.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "automation/MacroOperationTable.h"
#include "document/history/BmpManager.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/win/TRegistry.h"
#include "retouch/brushes/BrushLayer.h"
#include "retouch/brushes/BrushSet.h"
#include "retouch/brushes/BrushTip.h"
#include "retouch/tools/ColorControls.h"
#include "retouch/tools/TBrushShape.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

const char* const kObjectName = "BrushTools";
constexpr int kPipetCursor = 326;
constexpr int kNoCursor = -1;
const QString kRegistryKey = QStringLiteral("Software\\Qov Software\\Quarvelink");

enum class Brush { Paint, Undo, Blur, Sharpen, Burn, Contrast, Saturation, Colorize, Stamp };

// The tools in the order the set-up looks for the pressed one.
struct TToolRow {
    TImageButtonIndex* TMainForm::*button;
    const char* title;
    const char* label;
    bool valueEnabled;
    const char* caption;
    const char* event;
    Brush brush;
};

const TToolRow kTools[] = {
    {&TMainForm::BtBrush, "Кисть рисования", "Уровень", false, "Кисть рисования", "Кисть рисования", Brush::Paint},
    {&TMainForm::btLastik, "Кисть отмены", "Эффект", false, "Кисть отмены", "Кисть отмены", Brush::Undo},
    {&TMainForm::btBluren, "Кисть размытия", "Размытие", true, "Кисть размытия", "Кисть размытие", Brush::Blur},
    {&TMainForm::btSharpen, "Кисть резкости", "Резкость", true, "Кисть резкости", "Кисть резкость", Brush::Sharpen},
    {&TMainForm::BtDark, "Кисть затемнения", "Затемнение", true, "Кисть затемнения", "Кисть затемнение", Brush::Burn},
    {&TMainForm::BtLight, "Кисть осветления", "Cветлота", true, "Кисть осветления", "Кисть осветление", Brush::Burn},
    {&TMainForm::btContrast, "Кисть контраста", "Контраст", true, "Кисть контраста", "Кисть контраст", Brush::Contrast},
    {&TMainForm::btSat, "Кисть насыщенности", "Насыщенность", true, "Кисть насыщенности", "Кисть насыщенность",
     Brush::Saturation},
    {&TMainForm::btColorize, "Кисть перекрашивания", "Эффект", false, "Кисть перекрашивания", "Кисть перекрашивание",
     Brush::Colorize},
    {&TMainForm::btStamp, "Инструмент \"Штамп\"", "Кисть штампа", false, "Кисть штампа", "Кисть штамп", Brush::Stamp},
};

bool IsDown(const TImageButtonIndex* b) { return b && b->Down(); }

TSlimTrackBar* Slider(QWidget* parent, const char* name, int min, int max, int position)
{
    auto* s = new TSlimTrackBar(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->SetMin(min);
    s->SetMax(max);
    s->SetPosition(position);
    return s;
}

}  // namespace

TBrushTools::TBrushTools(TMainForm* form) : QObject(form), m_form(form)
{
    setObjectName(QString::fromLatin1(kObjectName));
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    Clock = [started] { return started->elapsed(); };
    tmrUpdate.setInterval(50);
    Brushes = std::make_unique<TBrushSet>();
    BuildPanel();
}

TBrushTools::~TBrushTools() = default;

TBrushTools* TBrushTools::Of(TMainForm* form)
{
    return form ? form->findChild<TBrushTools*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly) : nullptr;
}

// ---- Panel -----------------------------------------------------------------------------

void TBrushTools::BuildPanel()
{
    TMainForm* f = m_form;
    QWidget* host = f->ScrollBoxContent ? f->ScrollBoxContent : f;
    BrushPanel = new QFrame(host);
    BrushPanel->setObjectName(QStringLiteral("BrushPanel"));
    BrushPanel->setFrameShape(QFrame::StyledPanel);
    BrushPanel->setFixedHeight(370);
    BrushPanel->hide();
    if (host->layout())
        host->layout()->addWidget(BrushPanel);
    auto* v = new QVBoxLayout(BrushPanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    BrushCon = new QLabel(BrushPanel);
    BrushCon->setObjectName(QStringLiteral("BrushCon"));
    BrushCon->setStyleSheet(QStringLiteral("font-weight: bold"));
    v->addWidget(BrushCon);

    // The stamp's hint panel over a gradient.
    StampInfoPanel = new QFrame(BrushPanel);
    StampInfoPanel->setObjectName(QStringLiteral("StampInfoPanel"));
    StampInfoPanel->setFixedHeight(44);
    StampInfoPanel->setAutoFillBackground(true);
    {
        QPalette pal = StampInfoPanel->palette();
        QLinearGradient g(0, 0, 0, 44);
        g.setColorAt(0, QColor(255, 250, 215));
        g.setColorAt(1, QColor(245, 225, 160));
        pal.setBrush(QPalette::Window, QBrush(g));
        // Its links (their own colour, below) and words are dark on its own
        // light yellow under any desktop palette.
        pal.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
        StampInfoPanel->setPalette(pal);
    }
    auto* sv = new QVBoxLayout(StampInfoPanel);
    sv->setContentsMargins(6, 2, 22, 2);
    for (const char* text : {"Как применять штамп?", "Обучающее видео"}) {
        auto* l = new QLabel(
            QStringLiteral("<a href=\"#\" style=\"color: #0645ad\">%1</a>").arg(QString::fromUtf8(text)), StampInfoPanel);
        l->setObjectName(QStringLiteral("StampInfoLbl"));
        connect(l, &QLabel::linkActivated, this, [this] {
            DeliverReportingErrors([this] {
                m_form->OpenWebPage(QStringLiteral("StampHelpPage"));
                return true;
            });
        });
        sv->addWidget(l);
    }
    CloseStampInfoBtn = new QToolButton(StampInfoPanel);
    CloseStampInfoBtn->setObjectName(QStringLiteral("CloseStampInfoBtn"));
    CloseStampInfoBtn->setText(QStringLiteral("×"));
    CloseStampInfoBtn->setAccessibleName(QStringLiteral("Закрыть"));
    CloseStampInfoBtn->setAutoRaise(true);
    CloseStampInfoBtn->setGeometry(0, 2, 18, 18);
    StampInfoPanel->installEventFilter(this);
    connect(CloseStampInfoBtn, &QToolButton::clicked, this, [this] { CloseStampInfoBtnClick(); });
    StampInfoPanel->hide();
    v->addWidget(StampInfoPanel);

    BrushProgPnl = new QWidget(BrushPanel);
    BrushProgPnl->setObjectName(QStringLiteral("BrushProgPnl"));
    BrushProgPnl->setFixedHeight(136);
    auto* pv = new QVBoxLayout(BrushProgPnl);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(1);
    pv->addWidget(new QLabel(QStringLiteral("Размер кисти"), BrushProgPnl));
    gSize = Slider(BrushProgPnl, "gSize", 10, 250, 45);
    pv->addWidget(gSize);
    pv->addWidget(new QLabel(QStringLiteral("Жёсткость"), BrushProgPnl));
    gHardNess = Slider(BrushProgPnl, "gHardNess", 0, 99, 0);
    pv->addWidget(gHardNess);
    pv->addWidget(new QLabel(QStringLiteral("Прозрачность"), BrushProgPnl));
    gOpacity = Slider(BrushProgPnl, "gOpacity", 1, 255, 255);
    pv->addWidget(gOpacity);
    NamBrush = new QLabel(QStringLiteral("Уровень"), BrushProgPnl);
    NamBrush->setObjectName(QStringLiteral("NamBrush"));
    pv->addWidget(NamBrush);
    gValue = Slider(BrushProgPnl, "gValue", 30, 100, 80);
    // The slider says the caption above it, also while a brush without a
    // level leaves the two no room and the caption nearest the slider is
    // "Прозрачность".
    NamBrush->setBuddy(gValue);
    pv->addWidget(gValue);
    v->addWidget(BrushProgPnl);

    CBStampFixSourse = new QCheckBox(QStringLiteral("Фиксировать источник штампа"), BrushPanel);
    CBStampFixSourse->setObjectName(QStringLiteral("CBStampFixSourse"));
    CBStampFixSourse->hide();
    v->addWidget(CBStampFixSourse);

    auto* row = new QHBoxLayout;
    pnlColor = new TColorSelector(BrushPanel);
    pnlColor->setObjectName(QStringLiteral("pnlColor"));
    row->addWidget(pnlColor);
    btPipet = new QToolButton(BrushPanel);
    btPipet->setObjectName(QStringLiteral("btPipet"));
    btPipet->setText(QStringLiteral("Пипетка"));
    btPipet->setCheckable(true);
    row->addWidget(btPipet);
    dbAnother = new QToolButton(BrushPanel);
    dbAnother->setCheckable(true);
    dbAnother->hide();
    Shapos = new QPushButton(QStringLiteral(" Форма \r\nкисти"), BrushPanel);
    Shapos->setObjectName(QStringLiteral("Shapos"));
    row->addWidget(Shapos);
    v->addLayout(row);
    Brusha = new QLineEdit(QStringLiteral("Brusha"), BrushPanel);
    Brusha->hide();

    CnPalos = new QTabWidget(BrushPanel);
    CnPalos->setObjectName(QStringLiteral("CnPalos"));
    // The main window has pages of its own ("Страницы"): these are the brush's.
    CnPalos->tabBar()->setAccessibleName(QStringLiteral("Страницы кисти"));
    BrushPage = new QWidget;
    auto* bl = new QVBoxLayout(BrushPage);
    imgMask = new QLabel(BrushPage);
    imgMask->setObjectName(QStringLiteral("imgMask"));
    imgMask->setAlignment(Qt::AlignCenter);
    imgMask->setMinimumHeight(100);
    bl->addWidget(imgMask);
    CnPalos->addTab(BrushPage, QStringLiteral("Кисть"));
    ColorsPage = new QWidget;
    auto* cl = new QVBoxLayout(ColorsPage);
    PalBox = new TPalBox(ColorsPage);
    PalBox->setObjectName(QStringLiteral("PalBox"));
    cl->addWidget(PalBox);
    CnPalos->addTab(ColorsPage, QStringLiteral("Цвета"));
    v->addWidget(CnPalos, 1);

    connect(gSize, &TSlimTrackBar::OnChange, this, [this] { gSizeChange(); });
    connect(gHardNess, &TSlimTrackBar::OnChange, this, [this] { gSizeChange(); });
    connect(gValue, &TSlimTrackBar::OnChange, this, [this] {
        if (Brushes)
            PassBrushValue(*Brushes, gValue->Position());
    });
    connect(&tmrUpdate, &QTimer::timeout, this, [this] { DeliverReportingErrors([this] { tmrUpdateTimer(); return true; }); });
    connect(pnlColor, &TColorSelector::Change, this, [this] { DeliverReportingErrors([this] { pnlColorChange(); return true; }); });
    connect(PalBox, &TPalBox::Change, this, [this] { DeliverReportingErrors([this] { PalBoxChange(); return true; }); });
    connect(btPipet, &QToolButton::clicked, this, [this] { DeliverReportingErrors([this] { btPipetClick(); return true; }); });
    connect(Shapos, &QPushButton::clicked, this, [this] { DeliverReportingErrors([this] { ShaposClick(); return true; }); });
    connect(CBStampFixSourse, &QCheckBox::clicked, this, [this] { CBStampFixSourseClick(); });
}

// ---- Tool activation ---------------------------------------------------------------------

void TBrushTools::CoolToolBarBrushClick(TImageButtonIndex* sender)
{
    CoolToolBarClicked = true;
    m_form->CoolToolBarFinished = false;
    CoolToolBarSended = false;
    BtBrushClick(sender);
    CoolToolBarClicked = false;
    CoolToolBarSended = false;
}

void TBrushTools::BtBrushClick(TImageButtonIndex* sender)
{
    TMainForm* f = m_form;
    if (!f->HasPicture() || (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))) {
        f->CoolToolBarFinished = true;
        return;
    }
    CoolToolBarSended = false;
    if (f->StatusPanels[2])
        f->StatusPanels[2]->clear();
    if (f->OtherMainForm)
        f->OtherMainForm->SetDownToolImageIdxBtn(sender);
    f->CloseOtherPanels();
    // The ring stands in for the mouse cursor (hidden after the panels
    // closed, since closing the brush panel gives the cursor back).
    f->ImgView->SetCursorId(kNoCursor, Qt::BlankCursor);
    dbAnother->setChecked(true);
    btPipet->setChecked(false);
    if (!FBrushLayer)
        FBrushLayer = new TBrushLayer(f->ImgView);
    BrushPanel->setFixedHeight(370);
    BrushPanel->show();
    f->ScrollBox1Rangering(BrushPanel);
    tmrUpdate.stop();
    UpdateSettings(f->BtBrush);
    SetScale();
    UpdateBrushTip();
    f->ImgView->viewport()->update();
    CoolToolBarSended = false;
}

bool TBrushTools::BrushDown() const
{
    for (const TToolRow& row : kTools)
        if (IsDown(m_form->*row.button))
            return true;
    return false;
}

void TBrushTools::SendToolEvent(const QString& eventName)
{
    if (CoolToolBarSended)
        return;
    CoolToolBarSended = true;
    try {
        TTrackingAPI& api = TrackingAPI();
        if (api.LastEventName() == eventName)
            return;
        QString value = QStringLiteral("Неопределённое место вызова");
        if (CoolToolBarClicked)
            value = QStringLiteral("ПанельКистей");
        else if (IsDown(m_form->btSat) && m_form->CommandOrigin() == QStringLiteral("Каталог функций"))
            value = m_form->CommandOrigin();
        api.SendEvent(eventName, value);
    } catch (...) {
        // A usage event never stops a tool.
    }
}

void TBrushTools::UpdateSettings(TImageButtonIndex* sender)
{
    TMainForm* f = m_form;
    TBrushSet& set = *Brushes;
    const bool fromButton = sender && sender == f->BtBrush;
    // 1.
    StampInfoPanel->hide();
    PassBrushValue(set, gValue->Position());
    SetMouseEvents(0);
    // 2.
    const bool colourTool = IsDown(f->BtBrush) || IsDown(f->btColorize);
    const int colorsIndex = CnPalos->indexOf(ColorsPage);
    CnPalos->setTabVisible(colorsIndex, colourTool);
    QFont bold = NamBrush->font();
    if (colourTool) {
        if (fromButton)
            CnPalos->setCurrentIndex(colorsIndex);
        pnlColor->setEnabled(true);
        btPipet->setEnabled(true);
        Shapos->setEnabled(true);
        gValue->setEnabled(false);
        NamBrush->setText(QStringLiteral("Уровень"));
        bold.setBold(false);
    } else {
        CnPalos->setCurrentIndex(CnPalos->indexOf(BrushPage));
        pnlColor->setEnabled(false);
        btPipet->setEnabled(false);
        Shapos->setEnabled(false);
        gValue->setEnabled(true);
        bold.setBold(true);
    }
    NamBrush->setFont(bold);
    // 3, 4.
    if (!IsDown(f->btStamp))
        StampActive = false;
    f->CoolToolBarFinished = false;
    // 5.
    for (const TToolRow& row : kTools) {
        if (!IsDown(f->*row.button))
            continue;
        if (row.brush != Brush::Saturation)
            BrushCon->setText(QString::fromUtf8(row.title));
        switch (row.brush) {
        case Brush::Paint: {
            QColor c = pnlColor->Color();
            c.setAlpha(255);
            set.b01->SetColor(c.rgba());
            cur = set.b01.get();
            break;
        }
        case Brush::Undo:
            set.b03->SetPattern(f->OpenedBitmap);
            cur = set.b03.get();
            break;
        case Brush::Blur: cur = set.b04.get(); break;
        case Brush::Sharpen: cur = set.b05.get(); break;
        case Brush::Burn:
            set.b06->SetBurn(row.button == &TMainForm::BtDark);
            cur = set.b06.get();
            break;
        case Brush::Contrast: cur = set.b07.get(); break;
        case Brush::Saturation: cur = set.b12.get(); break;
        case Brush::Colorize: cur = set.b13.get(); break;
        case Brush::Stamp: cur = set.b02.get(); break;
        }
        SetMouseEvents(1);
        NamBrush->setText(QString::fromUtf8(row.label));
        gValue->setEnabled(row.valueEnabled);
        f->CoolToolBarFinished = true;
        SendToolEvent(QString::fromUtf8(row.event));
        break;
    }
    // 6. The saturation tool's title is set here only, so a later set-up
    // from the colour controls leaves the red-eye command's own title.
    if (IsDown(f->btSat) && (BrushCon->text() == CAPTION_SM_REDEYETOOL || fromButton))
        BrushCon->setText(QStringLiteral("Кисть насыщенности"));
    // 7.
    if (IsDown(f->btColorize)) {
        set.b13->SetHue(PalBox->Hue());
        set.b13->SetSaturation(uint8_t(std::lround(PalBox->Saturation() * 2.5)));
        set.b13->SetLightness(int(std::lround(PalBox->Value() - 100.0)));
        Shapos->setEnabled(false);
    }
    // 8.
    if (IsDown(f->btStamp)) {
        bool hide = false;
        TRegistry reg;
        if (reg.OpenKeyReadOnly(kRegistryKey) && reg.ValueExists(QStringLiteral("HideStampInfoPanel"))) {
            try {
                hide = reg.ReadBool(QStringLiteral("HideStampInfoPanel"));
            } catch (const ERegistryException&) {
                hide = false;  // a value of another type counts as not set
            }
        }
        StampInfoPanel->setVisible(!hide);
        if (!StampActive) {
            set.b02->SetFixSource(CBStampFixSourse->isChecked());
            StampActive = true;
        }
    }
    // 9.
    {
        const bool sat = IsDown(f->btSat);
        gValue->SetMin(sat ? -255 : 30);
        gValue->SetMax(sat ? 200 : 100);
        if (fromButton)
            gValue->SetPosition(80);
        PassBrushValue(set, gValue->Position());
    }
    // 10.
    f->UpdateComponents();
    UpdateComponents();
}

void TBrushTools::UpdateComponents()
{
    TMainForm* f = m_form;
    SetgValueVisible(!(IsDown(f->btStamp) || IsDown(f->btLastik) || IsDown(f->btColorize) || IsDown(f->BtBrush) ||
                       btPipet->isChecked()));
    CBStampFixSourse->setVisible(IsDown(f->btStamp));
}

void TBrushTools::SetgValueVisible(bool value)
{
    gValue->setVisible(value);
    NamBrush->setVisible(value);
    BrushProgPnl->setFixedHeight(value ? 136 : 106);
    if (StampInfoPanel->isVisibleTo(BrushPanel))
        BrushPanel->setFixedHeight(369 + StampInfoPanel->height());
    else
        BrushPanel->setFixedHeight(value ? 369 : 339);
}

void TBrushTools::SetMouseEvents(int n) { MouseMode = BrushDown() ? (n == 1 ? 1 : 2) : 0; }

void TBrushTools::RemoveBrush()
{
    if (FBrushLayer) {
        TBrushLayer* layer = FBrushLayer;
        FBrushLayer = nullptr;
        try {
            if (m_form->ImgView->Layers().Contains(layer))
                delete layer;
        } catch (...) {
            // Freeing the ring never stops the tool switch.
        }
    }
    // Without the ring the hidden cursor comes back.
    if (m_form->ImgView->CursorId() == kNoCursor)
        m_form->ImgView->SetCursorId(0, Qt::ArrowCursor);
    m_form->ImgView->viewport()->update();
}

TImageButtonIndex* TBrushTools::ButtonOf(int number) const
{
    TMainForm* f = m_form;
    switch (number) {
    case 1: return f->btBluren;
    case 2: return f->BtBrush;
    case 3: return f->btColorize;
    case 4: return f->btContrast;
    case 5: return f->BtCrop;
    case 6: return f->BtDark;
    case 7: return f->btLastik;
    case 8: return f->BtLight;
    case 9: return f->btSat;
    case 10: return f->btSharpen;
    case 11: return f->btStamp;
    case 12: return f->mtArrow;
    case 13: return f->mtHand;
    case 14: return f->mtZoom;
    default: return nullptr;
    }
}

void TBrushTools::SetActiveBtnPallete(int numBtn)
{
    TMainForm* f = m_form;
    TImageButtonIndex* b = ButtonOf(numBtn);
    if (numBtn >= 15 && numBtn <= 17)
        return;  // buttons of the old tool bar: nothing to run
    if (!b || numBtn == 12) {
        f->mtArrowClick();
        return;
    }
    if (f->OtherMainForm)
        f->OtherMainForm->SetDownToolImageIdxBtn(b);
    if (numBtn == 5)
        emit b->OnClick();
    else if (numBtn == 13)
        f->mtHandClick();
    else if (numBtn == 14)
        f->mtZoomClick();
    else
        BtBrushClick(b);
}

int TBrushTools::GetActiveBtnPallete() const
{
    for (int n = 1; n <= 14; ++n)
        if (IsDown(ButtonOf(n)))
            return n;
    return 0;
}

void TBrushTools::StartRedEye()
{
    // The command has activated the saturation tool already.
    if (!IsDown(m_form->btSat) || !BrushPanel->isVisible())
        return;
    gValue->SetPosition(-255);
    PassBrushValue(*Brushes, gValue->Position());
    BrushCon->setText(CAPTION_SM_REDEYETOOL);
}

QString TBrushTools::ToolCaption() const
{
    for (const TToolRow& row : kTools)
        if (IsDown(m_form->*row.button))
            return QString::fromUtf8(row.caption);
    return QString();
}

// ---- Strokes ------------------------------------------------------------------------------

QPoint TBrushTools::PicturePos(const QPoint& viewPos) const
{
    const QPointF p = m_form->ImgView->ViewportToBitmap(QPointF(viewPos));
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

void TBrushTools::Dab(const QPoint& p)
{
    TBitmap32& picture = m_form->ImgView->Bitmap();
    cur->Paint(picture, p.x(), p.y(), p.x(), p.y());
    const int w = cur->Mask().Width();
    const int h = cur->Mask().Height();
    m_dirty |= QRect(p.x() - w / 2, p.y() - h / 2, w, h);
}

void TBrushTools::FlushDirty()
{
    if (m_dirty.isEmpty())
        return;
    m_form->ImgView->ChangedRect(m_dirty);
    m_dirty = QRect();
}

void TBrushTools::MouseDown001(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos)
{
    if (button != Qt::LeftButton || !cur)
        return;
    TMainForm* f = m_form;
    TBitmap32& picture = f->ImgView->Bitmap();
    // Window managers on Linux take Alt+drag for moving windows, so Ctrl
    // sets the stamp's source as well.
    m_alt = modifiers & (Qt::AltModifier | Qt::ControlModifier);
    m_stroke = false;
    FPoint001 = PicturePos(pos);
    if (cur == Brushes->b02.get()) {
        TCloneStampBrush* stamp = Brushes->b02.get();
        stamp->SetPattern(picture);
        if (m_alt) {
            stamp->SetAltPoint(FPoint001.x(), FPoint001.y());
            stamp->SetWorkSize(picture.Width(), picture.Height());
            m_stroke = true;  // the mouse-up may make a history point
            return;
        }
        if (!stamp->IsReady() || !stamp->IsNormaiWorkSize(picture.Width(), picture.Height())) {
            stamp->ClearPattern();
            stamp->SetWorkSize(-1, -1);
            MessageBox(f,
                       QStringLiteral("Для начала необходимо выбрать область на фотографии.\rНажмите клавишу ALT и "
                                      "щёлкните мышью в нужной точке."),
                       QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    cur->SetOpacity(uint8_t(gOpacity->Position()));
    cur->SetMask(FMask);
    cur->SetSource(picture);  // shares the pixels: the first dab gives the view its own copy
    cur->SetBlendFunc(BrushPixelCombine);
    m_stroke = true;
    Dab(FPoint001);
    FlushDirty();
}

void TBrushTools::MouseMove000(const QPoint& pos)
{
    if (FBrushLayer)
        FBrushLayer->SetCenter(pos);
}

void TBrushTools::MouseMove001(Qt::MouseButtons buttons, const QPoint& pos)
{
    TMainForm* f = m_form;
    QSize area = f->BrushActiveArea;
    if (area.isEmpty())
        area = QSize(f->ImgView->viewport()->width() - 30, f->ImgView->viewport()->height() - 30);
    if (pos.x() <= 10 || pos.y() <= 10 || pos.x() >= area.width() || pos.y() >= area.height()) {
        if (FBrushLayer)
            FBrushLayer->SetCenter(QPoint(5000, pos.y()));
        return;
    }
    if (FBrushLayer)
        FBrushLayer->SetCenter(pos);
    if (m_alt)
        return;
    if (!(buttons & Qt::LeftButton))
        return;
    if (pnlColor->Tag != 0) {
        if (pnlColor->Tag == 1)
            pnlColor->Tag = 0;
        return;
    }
    // Only a stroke its mouse-down started paints (a refused stamp stroke does not).
    if (!m_stroke || !cur || (cur == Brushes->b02.get() && !Brushes->b02->IsReady()))
        return;
    const QPoint p = PicturePos(pos);
    const double delta = double(gSize->Position()) / 4.0;
    const double dx = p.x() - FPoint001.x();
    const double dy = p.y() - FPoint001.y();
    if (std::sqrt(dx * dx + dy * dy) >= delta)
        BrushLine(FPoint001, p, delta, [this](QPoint at) { Dab(at); });
    FlushDirty();
}

void TBrushTools::MouseUp001(Qt::MouseButton button, const QPoint&)
{
    if (button != Qt::LeftButton)
        return;
    TMainForm* f = m_form;
    const auto release = qScopeGuard([f] { f->SetBlockProcess(false); });
    if (FBrushLayer)
        FBrushLayer->SetVisible(true);
    f->ImgView->viewport()->update();
    if (!m_stroke || !cur)
        return;
    m_stroke = false;
    const bool stamp = cur == Brushes->b02.get();
    const QString caption = ToolCaption();
    if (!stamp || !m_alt || !f->StampCommitted) {
        f->SaveTemp(caption, TMacroOperationId::None);
        if (stamp)
            f->StampCommitted = true;
    }
    if (stamp) {
        Brushes->b02->ClearPattern();
        Brushes->b02->SetFixAndDown(false);
        if (m_alt) {
            m_alt = false;
            return;
        }
    }
    m_alt = false;
    if (f->BmpManager && f->BmpManager->Count() > 0) {
        if (auto last = f->BmpManager->GetBitmap(f->BmpManager->Count() - 1)) {
            if (!last->SharesPixelsWith(f->ImgView->Bitmap())) {
                f->ImgView->Bitmap() = *last;
                f->ImgView->Changed();
            }
        }
    }
}

// ---- Tip and ring ---------------------------------------------------------------------------

void TBrushTools::UpdateBrushTip()
{
    if (!BrushDown())
        return;
    TMainForm* f = m_form;
    ++TipBuilds;
    const int size = gSize->Position();
    if (FBrushLayer)
        FBrushLayer->SetRadius(int(std::nearbyint(size * 0.5 * f->ImgView->Scale())));
    const TBitmap32* shape = nullptr;
    if (!RoundBrushFlag && IsDown(f->BtBrush)) {
        QString error;
        const QString file = Brusha->text();
        if (LoadBrushShape(file, FTempMask, &error)) {
            shape = &FTempMask;
        } else {
            // The round tip stands in, so the paint brush never silently does nothing.
            RoundBrushFlag = true;
            MessageBox(f, error, ProgramDisplayName, MB_OK | MB_ICONWARNING);
        }
    }
    BuildBrushTip(FMask, size, gHardNess->Position(), shape);
    // Preview: the tip centred on white.
    const QSize area = imgMask->size().expandedTo(QSize(size, size));
    MaskPreview.SetSize(area.width(), area.height());
    MaskPreview.Clear(clWhite32);
    FMask.DrawTo(MaskPreview, (area.width() - size) / 2, (area.height() - size) / 2);
    imgMask->setPixmap(QPixmap::fromImage(MaskPreview.ToQImage()));
    imgMask->update();
}

void TBrushTools::gSizeChange()
{
    tmrUpdate.start();
    FLastChanged = Clock();
}

void TBrushTools::tmrUpdateTimer()
{
    if (Clock() - FLastChanged < 450)
        return;
    m_form->setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { m_form->setUpdatesEnabled(true); });
    tmrUpdate.stop();
    UpdateBrushTip();
    m_form->ImgView->viewport()->update();
}

void TBrushTools::SetScale()
{
    if (BrushDown() && FBrushLayer)
        FBrushLayer->SetRadius(int(std::nearbyint(gSize->Position() / 2.0 * m_form->ImgView->Scale())));
}

// ---- Shape and colours -----------------------------------------------------------------------

void TBrushTools::ShaposClick()
{
    TMainForm* f = m_form;
    TBrushShape chooser(f);
    chooser.FormCreate(GetUserDataPath(QStringLiteral("Data/Brushes/")));
    chooser.SPText->clearSelection();
    bool selected = false;
    if (!BrushShapeName.isEmpty())
        selected = chooser.SelectFile(BrushShapeName);
    const bool round = RoundBrushFlag || !selected;
    chooser.RoundBrush->setChecked(round);
    chooser.BrushSpec->setChecked(!round);
    chooser.FormShow();
    if (ExecDialog(chooser) != QDialog::Accepted)
        return;
    RoundBrushFlag = chooser.RoundBrush->isChecked();
    const QString file = chooser.SelectedFile();
    if (!file.isEmpty()) {
        BrushShapeName = file;
        Brusha->setText(file);
    }
    gHardNess->SetPosition(95);
    UpdateBrushTip();
    tmrUpdate.stop();  // the slider's change needs no second rebuild
}

void TBrushTools::pnlColorChange()
{
    {
        const QSignalBlocker block(PalBox);
        PalBox->SetColor(pnlColor->Color());
    }
    UpdateSettings(nullptr);
}

void TBrushTools::PalBoxChange()
{
    {
        const QSignalBlocker block(pnlColor);
        pnlColor->SetColor(PalBox->Color());
    }
    if (btPipet->isChecked()) {
        RemoveBrush();
        const int tool = TempPipetBtn;
        TempPipetBtn = -1;
        TempPipetColor = QColor();
        btPipet->setChecked(false);
        SetActiveBtnPallete(tool);
        return;
    }
    if (BrushDown())
        UpdateSettings(nullptr);
    PalBox->update();
}

void TBrushTools::btPipetClick()
{
    TMainForm* f = m_form;
    if (btPipet->isChecked()) {
        TempPipetColor = pnlColor->Color();
        TempPipetBtn = GetActiveBtnPallete();
        if (f->OtherMainForm)
            f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
        RemoveBrush();
        UpdateSettings(nullptr);
        btPipet->setEnabled(true);
        const QPixmap picture(ProgramDir + QStringLiteral("Resources/Cursors/326.png"));
        f->ImgView->SetCursorId(kPipetCursor, picture.isNull() ? QCursor(Qt::CrossCursor) : QCursor(picture, 1, 30));
        if (f->ImgView->CursorId() == kPipetCursor)
            pnlColor->setEnabled(true);
        return;
    }
    if (TempPipetColor.isValid()) {
        const QSignalBlocker block(pnlColor);
        pnlColor->SetColor(TempPipetColor);
        const QSignalBlocker blockBox(PalBox);
        PalBox->SetColor(TempPipetColor);
    }
    RemoveBrush();
    const int tool = TempPipetBtn;
    TempPipetBtn = -1;
    TempPipetColor = QColor();
    SetActiveBtnPallete(tool);
}

void TBrushTools::PipetMove(const QPoint& pos)
{
    TMainForm* f = m_form;
    if (f->ImgView->CursorId() != kPipetCursor || !btPipet->isChecked())
        return;
    const QPoint p = PicturePos(pos);
    const TBitmap32& picture = f->ImgView->Bitmap();
    if (!picture.BoundsRect().contains(p))
        return;
    const QSignalBlocker block(pnlColor);
    pnlColor->SetColor(QColor::fromRgb(picture.Pixel(p.x(), p.y()) | 0xFF000000u));
}

void TBrushTools::PipetUp(const QPoint& pos)
{
    if (m_form->ImgView->CursorId() != kPipetCursor || !btPipet->isChecked())
        return;
    PipetMove(pos);
    btPipet->setChecked(false);
    {
        const QSignalBlocker block(PalBox);
        PalBox->SetColor(pnlColor->Color());
    }
    RemoveBrush();
    const int tool = TempPipetBtn;
    TempPipetBtn = -1;
    TempPipetColor = QColor();
    SetActiveBtnPallete(tool);
}

void TBrushTools::CBStampFixSourseClick() { Brushes->b02->SetFixSource(CBStampFixSourse->isChecked()); }

void TBrushTools::CloseStampInfoBtnClick()
{
    StampInfoPanel->hide();
    TRegistry reg;
    if (reg.OpenKey(kRegistryKey, true))
        reg.WriteBool(QStringLiteral("HideStampInfoPanel"), true);
    BrushPanel->setFixedHeight(std::max(0, BrushPanel->height() - StampInfoPanel->height()));
}

// ---- Document -------------------------------------------------------------------------------

void TBrushTools::CreateBrushes()
{
    const bool wasStamp = cur && Brushes && cur == Brushes->b02.get();
    Brushes = std::make_unique<TBrushSet>();
    cur = nullptr;
    StampActive = false;
    PassBrushValue(*Brushes, gValue->Position());
    if (BrushDown() || wasStamp)
        UpdateSettings(nullptr);
}

void TBrushTools::AfterHistoryChange()
{
    TMainForm* f = m_form;
    const TBitmap32& picture = f->ImgView->Bitmap();
    if (f->btLastik)
        f->btLastik->setEnabled(f->HasPicture() && picture.Width() == f->OpenedBitmap.Width() &&
                                picture.Height() == f->OpenedBitmap.Height());
}

void TBrushTools::AfterCommit(const QString& caption)
{
    AfterHistoryChange();
    // While the stamp is current, another operation makes it forget a source
    // that no longer fits the picture.
    if (!cur || !Brushes || cur != Brushes->b02.get() || caption == CAPTION_MT_STAMP)
        return;
    const TBitmap32& picture = m_form->ImgView->Bitmap();
    TCloneStampBrush* stamp = Brushes->b02.get();
    if (!stamp->IsNormaiWorkSize(picture.Width(), picture.Height()) || !stamp->IsReady() ||
        caption == CAPTION_SM_ROTATEFIX) {
        stamp->SetAltPoint(-1, -1);
        stamp->SetWorkSize(-1, -1);
    }
}

bool TBrushTools::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StampInfoPanel && event->type() == QEvent::Resize)
        CloseStampInfoBtn->move(StampInfoPanel->width() - CloseStampInfoBtn->width() - 2, 2);
    return QObject::eventFilter(watched, event);
}
