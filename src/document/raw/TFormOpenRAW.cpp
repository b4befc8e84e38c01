/*
 * Runs the RAW window: it opens a file through a decoder, shows the developed picture and develops
 * it again as settings change. A control's handler writes into S and calls RunRAW; the timer then
 * leads through ApplyRAW, DrawImage and Develop to a new bitmap in the view. Progress reports let
 * the user act during a development, so g_busy, m_changedWhileBusy, m_pendingDone and
 * m_continuePending hold changes, closing and acceptance until Develop ends. Opening works the
 * other way, from the decoder's parameters into S and then into the controls. Presets stay in
 * memory and are saved when the window finishes.
 */
#include "document/raw/TFormOpenRAW.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/widgets/SpokenNames.h"
#include "platform/widgets/TZoomRule.h"
#include "corrections/common/ToningPresetNameDlg.h"
#include "document/open/FileMessages.h"
#include "platform/fs/ReachableName.h"
#include "document/raw/RawDecoder.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TImgView32.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/WindowPlacement.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "shell/util/DialogPlacement.h"
#include "shell/util/ShellUtils.h"
#include "online/prompts/PromptSettings.h"
#include "platform/widgets/KeyboardReach.h"

TFormOpenRAW* FormOpenRAW = nullptr;

namespace {

// True while Develop runs. It is shared by all instances of the window, so a second one cannot
// open a file during a development either.
bool g_busy = false;
// The hook is a local static, so it exists from the first call on, whatever the order in which
// other static objects are set up. ShowModal runs it instead of the modal loop when it is set.
TFormOpenRAW::TShowHook& ShowHook()
{
    static TFormOpenRAW::TShowHook hook;
    return hook;
}

const QString kFormName = QStringLiteral("FormOpenRAW");
// The window's designed minimum size.
const QSize kDesignedMinimum(900, 750);
const QString kHalfSizeValue = QStringLiteral("RAW_HalfSize");
const QString kNotInDecoder = QStringLiteral("Установленный декодер RAW не поддерживает эту настройку");

template <class W, class F>
void Quiet(W* w, F&& f)
{
    // The earlier state is put back rather than plain false, so a widget that was already silenced
    // by an outer call stays silenced.
    const bool old = w->blockSignals(true);
    f();
    w->blockSignals(old);
}

// The preset list's items: the selected one on blue, the one under the
// mouse on pale blue, text on one line cut with an ellipsis.
class TPresetItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QColor back = Qt::white;
        if (option.state & QStyle::State_Selected)
            back = QColor(51, 153, 255);
        else if (option.state & QStyle::State_MouseOver)
            back = QColor(209, 223, 255);
        p->save();
        p->setPen(back);
        p->setBrush(back);
        // With a one-pixel pen drawRect covers one more column and row than the rectangle's size,
        // so the rectangle is made smaller by one to stay inside the item.
        p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        p->setPen(option.palette.color(QPalette::Text));
        // Three pixels are left free on each side. TimerShowTimer adds the same 6 pixels when it
        // measures the list's width.
        const QRect r = option.rect.adjusted(3, 0, -3, 0);
        const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width());
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 22);
    }
};

QString ErrorText(const std::exception& e)
{
    return QStringLiteral("Ошибка : ") + ExceptionClassName(e) + QLatin1Char(' ') + QString::fromUtf8(e.what());
}

}  // namespace

bool TFormOpenRAW::Busy() { return g_busy; }
void TFormOpenRAW::SetShowHook(TShowHook hook) { ShowHook() = std::move(hook); }

// The order matters: the handlers need the controls, and the two fixed list items must be there
// before CreatePresetProject inserts the saved presets between them. The items are added quietly
// because the list's handler is already connected and would start working on a window without a
// file.
TFormOpenRAW::TFormOpenRAW(QWidget* owner) : QDialog(owner)
{
    setObjectName(kFormName);
    setWindowTitle(QStringLiteral("Параметры RAW"));
    BuildControls();
    ConnectControls();
    Quiet(PresetSetCB, [&] {
        PresetSetCB->addItem(CAPTION_DEFAULT_PRESET_NAME);
        PresetSetCB->addItem(CAPTION_USERS_PRESET_NAME);
    });
    // The rule captures this window, so the destructor has to take it back. It lets the name
    // dialog ask whether a preset of that name is already in PresetManager.
    SetPresetNameTakenRule(TDlgOwnerForm::dlgofRAW, [this](const QString& name) { return PresetManager.HasName(name); });
    CreatePresetProject();
    LoadPlacement();
}

TFormOpenRAW::~TFormOpenRAW()
{
    // Taken back first: the rule reads PresetManager, which is destroyed with this object.
    SetPresetNameTakenRule(TDlgOwnerForm::dlgofRAW, {});
    if (m_decoder)
        m_decoder->Close();
    // Another window may have become the current one meanwhile; its pointer is left alone.
    if (FormOpenRAW == this)
        FormOpenRAW = nullptr;
}

TBitmap32& TFormOpenRAW::Bitmap() { return Img32->Bitmap(); }

// Creates the widgets and sets their ranges only. Signals are connected later by ConnectControls,
// so the values set here start no development.
void TFormOpenRAW::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    // Left: the picture with the shot information and the zoom bar.
    auto* left = new QVBoxLayout;
    body->addLayout(left, 1);
    LblInfo = new QLabel(this);
    LblInfo2 = new QLabel(this);
    LblInfo3 = new QLabel(this);
    for (QLabel* l : {LblInfo, LblInfo2, LblInfo3})
        left->addWidget(l);
    ProgressBarLoading = new QProgressBar(this);
    // The upper end equals the highest position RawProgressPosition returns.
    ProgressBarLoading->setRange(0, 20);
    ProgressBarLoading->hide();
    left->addWidget(ProgressBarLoading);
    Img32 = new TImgView32(this);
    Img32->SetBackground(QColor(128, 128, 128));
    Img32->SetWheelZooms(true);
    left->addWidget(Img32, 1);
    auto* zoom = new QHBoxLayout;
    left->addLayout(zoom);
    FitButton = new QToolButton(this);
    FitButton->setText(QStringLiteral("Уместить"));
    FitButton->setCheckable(true);
    FitButton->setChecked(true);
    Scale100Button = new QToolButton(this);
    Scale100Button->setText(QStringLiteral("100%"));
    Scale100Button->setCheckable(true);
    ScaleDownButton = new QToolButton(this);
    ScaleDownButton->setText(QStringLiteral("-"));
    ScaleDownButton->setAccessibleName(QStringLiteral("Уменьшить"));
    ScaleTrackBar = new TSlimTrackBar(this);
    ScaleTrackBar->setOrientation(Qt::Horizontal);
    ScaleTrackBar->SetMin(1);
    ScaleTrackBar->SetMax(ZoomStepCount);
    ScaleTrackBar->SetPosition(13);
    ScaleTrackBar->setAccessibleName(QStringLiteral("Масштаб"));
    ScaleUpButton = new QToolButton(this);
    ScaleUpButton->setText(QStringLiteral("+"));
    ScaleUpButton->setAccessibleName(QStringLiteral("Увеличить"));
    ScaleLabel = new QLabel(QStringLiteral("100%"), this);
    Scale100Button->setAccessibleName(QStringLiteral("Масштаб 100%"));
    m_zoom = new TZoomRule({FitButton, Scale100Button, ScaleLabel, ScaleDownButton, ScaleTrackBar, ScaleUpButton}, this);
    // The zoom controls speak of the photo: a half-size preview is half the
    // photo's size, so the view shows it twice as large as the zoom says,
    // and "100%" shows the photo's pixels one to one.
    m_zoom->SetView({[this] { return Img32->Scale() * 100.0; }, [this](double z) { Img32->SetScale(z / 100.0); },
                     [this] { FitView(); }, [this] { return PreviewPerPhoto(); }});
    // Remembers the zoom in terms of the photo, so Develop can set it again when the preview
    // changes between half and full size.
    connect(m_zoom, &TZoomRule::ZoomChanged, this, [this](double z) { m_photoZoom = z; });
    zoom->addWidget(FitButton);
    zoom->addWidget(Scale100Button);
    zoom->addWidget(ScaleDownButton);
    zoom->addWidget(ScaleTrackBar, 1);
    zoom->addWidget(ScaleUpButton);
    zoom->addWidget(ScaleLabel);

    // Right: presets, the two settings pages, the half-size choice.
    auto* rightPanel = new QWidget(this);
    rightPanel->setFixedWidth(330);
    body->addWidget(rightPanel);
    auto* right = new QVBoxLayout(rightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    PresetLbl = new QLabel(QStringLiteral("Пресеты обработки:"), rightPanel);
    right->addWidget(PresetLbl);
    auto* presetRow = new QHBoxLayout;
    right->addLayout(presetRow);
    PresetSetCB = new QComboBox(rightPanel);
    PresetSetCB->setItemDelegate(new TPresetItemDelegate(PresetSetCB));
    PresetSaveBtn = new QToolButton(rightPanel);
    PresetSaveBtn->setText(QStringLiteral("+"));
    PresetSaveBtn->setToolTip(QStringLiteral("Сохранить"));
    PresetDelBtn = new QToolButton(rightPanel);
    PresetDelBtn->setText(QStringLiteral("×"));
    PresetDelBtn->setToolTip(QStringLiteral("Удалить"));
    PresetDelBtn->setEnabled(false);
    presetRow->addWidget(PresetSetCB, 1);
    presetRow->addWidget(PresetSaveBtn);
    presetRow->addWidget(PresetDelBtn);

    SettingPageCtrl = new QTabWidget(rightPanel);
    right->addWidget(SettingPageCtrl, 1);
    auto* mainPage = new QWidget;
    auto* otherPage = new QWidget;
    SettingPageCtrl->addTab(mainPage, QStringLiteral(" Основное "));
    SettingPageCtrl->addTab(otherPage, QStringLiteral(" Другое "));

    auto slider = [](QWidget* parent, int lo, int hi) {
        auto* bar = new TSlimTrackBar(parent);
        bar->setOrientation(Qt::Horizontal);
        bar->SetMin(lo);
        bar->SetMax(hi);
        return bar;
    };
    auto spin = [](QWidget* parent, int lo, int hi) {
        auto* s = new TsVqSpinEdit(parent);
        s->SetMinValue(lo);
        s->SetMaxValue(hi);
        s->setFixedWidth(70);
        // The number lives in the text: start with one, so every value shows.
        s->setText(QString::number(std::max(lo, 0)));
        // Digits, the minus sign and the point only.
        s->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), s));
        return s;
    };
    auto row = [](QGridLayout* g, int r, QWidget* a, QWidget* b) {
        g->addWidget(a, r, 0);
        g->addWidget(b, r, 1);
    };

    auto* mg = new QGridLayout(mainPage);
    int r = 0;
    mg->addWidget(new QLabel(QStringLiteral("Баланс белого:"), mainPage), r++, 0, 1, 2);
    RadioButtonWhiteBalanceAutomatic = new QRadioButton(QStringLiteral("Автоматическая настройка"), mainPage);
    RadioButtonWhiteBalanceCamera = new QRadioButton(QStringLiteral("Настройки камеры"), mainPage);
    RadioButtonWhiteBalanceManual = new QRadioButton(QStringLiteral("Ручная корректировка"), mainPage);
    RadioButtonWhiteBalanceAutomatic->setChecked(true);
    for (QRadioButton* b : {RadioButtonWhiteBalanceAutomatic, RadioButtonWhiteBalanceCamera, RadioButtonWhiteBalanceManual})
        mg->addWidget(b, r++, 0, 1, 2);
    // One slider step is 100 units in S, which is 0.01 of a multiplier: position 150 is stored as
    // 15000 and reaches the decoder as 1.5.
    TrackBarWhiteBalanceRed = slider(mainPage, 1, 300);
    TrackBarWhiteBalanceGreen = slider(mainPage, 1, 300);
    TrackBarWhiteBalanceBlue = slider(mainPage, 1, 300);
    SpinEditRed = spin(mainPage, 1, 300);
    SpinEditGreen = spin(mainPage, 1, 300);
    SpinEditBlue = spin(mainPage, 1, 300);
    row(mg, r++, TrackBarWhiteBalanceRed, SpinEditRed);
    row(mg, r++, TrackBarWhiteBalanceGreen, SpinEditGreen);
    row(mg, r++, TrackBarWhiteBalanceBlue, SpinEditBlue);
    mg->addWidget(new QLabel(QStringLiteral("Гамма-коррекция и экспозиция:"), mainPage), r++, 0, 1, 2);
    mg->addWidget(new QLabel(QStringLiteral("Гамма:"), mainPage), r++, 0, 1, 2);
    TrackBarGamma = slider(mainPage, 1, 400);
    SpinEditGamma = spin(mainPage, 1, 400);
    row(mg, r++, TrackBarGamma, SpinEditGamma);
    mg->addWidget(new QLabel(QStringLiteral("Коррекция экспозиции:"), mainPage), r++, 0, 1, 2);
    // Steps are quarters of a doubling, so the range runs from a factor of 0.25 at -8 to a factor
    // of 8 at 12.
    TrackbarExpoShift = slider(mainPage, -8, 12);
    SpinEditExpoShift = spin(mainPage, -8, 12);
    row(mg, r++, TrackbarExpoShift, SpinEditExpoShift);
    mg->addWidget(new QLabel(QStringLiteral("Сохранение деталей в светлых областях:"), mainPage), r++, 0, 1, 2);
    TrackBarExpoPreserve = slider(mainPage, 0, 100);
    SpinEditExpoPreserve = spin(mainPage, 0, 100);
    row(mg, r++, TrackBarExpoPreserve, SpinEditExpoPreserve);
    BtnRotateLeft = new QPushButton(QStringLiteral("Повернуть -90°"), mainPage);
    BtnRotateRight = new QPushButton(QStringLiteral("Повернуть +90°"), mainPage);
    row(mg, r++, BtnRotateLeft, BtnRotateRight);
    mg->setRowStretch(r++, 1);
    LblSetDefualt = new QPushButton(QStringLiteral("Сбросить настройки"), mainPage);
    LblSetDefualt->setFlat(true);
    LblSetDefualt->setCursor(Qt::PointingHandCursor);
    // A link of the desktop's palette: readable on the window's own
    // background, light or dark.
    LblSetDefualt->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); border: none; text-decoration: underline; }"));
    mg->addWidget(LblSetDefualt, r++, 0, 1, 2, Qt::AlignHCenter);

    auto* og = new QGridLayout(otherPage);
    r = 0;
    og->addWidget(new QLabel(QStringLiteral("Подавление шумов:"), otherPage), r++, 0, 1, 2);
    CBFBDD = new QComboBox(otherPage);
    CBFBDD->addItems({QStringLiteral("Не использовать"), QStringLiteral("Легкое подавление шумов"),
                      QStringLiteral("Полное подавление шумов")});
    og->addWidget(CBFBDD, r++, 0, 1, 2);
    og->addWidget(new QLabel(QStringLiteral("Подавление импульсных шумов:"), otherPage), r++, 0, 1, 2);
    TrackBarImpulseNoiseSuppressClean = slider(otherPage, 0, 10);
    TrackBarImpulseNoiseSuppressColor = slider(otherPage, 0, 10);
    SpinEditImpulseNoiseSuppressClean = spin(otherPage, 0, 10);
    SpinEditImpulseNoiseSuppressColor = spin(otherPage, 0, 10);
    row(og, r++, TrackBarImpulseNoiseSuppressClean, SpinEditImpulseNoiseSuppressClean);
    row(og, r++, TrackBarImpulseNoiseSuppressColor, SpinEditImpulseNoiseSuppressColor);
    // The installed decoder has no impulse-noise filter: the values are kept
    // in presets for decoders that have it, the controls only show them.
    for (QWidget* w : std::initializer_list<QWidget*>{TrackBarImpulseNoiseSuppressClean, TrackBarImpulseNoiseSuppressColor,
                                                      SpinEditImpulseNoiseSuppressClean, SpinEditImpulseNoiseSuppressColor}) {
        w->setEnabled(false);
        w->setToolTip(kNotInDecoder);
    }
    og->addWidget(new QLabel(QStringLiteral("Уровень черного и контраст:"), otherPage), r++, 0, 1, 2);
    // This range holds only until a file is opened; SetBlackSlider then sets the lower end to suit
    // the file's black level.
    TrackbarBlackCommon = slider(otherPage, -100, 100);
    SpinEditBlackCommon = spin(otherPage, -100, 100);
    row(og, r++, TrackbarBlackCommon, SpinEditBlackCommon);
    og->setRowStretch(r, 1);
    // The sliders stand under captions shared by several rows: each says its own.
    const struct {
        QWidget* bar;
        QWidget* box;
        const char* name;
    } named[] = {{TrackBarWhiteBalanceRed, SpinEditRed, "Баланс белого, красный"},
                 {TrackBarWhiteBalanceGreen, SpinEditGreen, "Баланс белого, зелёный"},
                 {TrackBarWhiteBalanceBlue, SpinEditBlue, "Баланс белого, синий"},
                 {TrackBarGamma, SpinEditGamma, "Гамма"},
                 {TrackbarExpoShift, SpinEditExpoShift, "Коррекция экспозиции"},
                 {TrackBarExpoPreserve, SpinEditExpoPreserve, "Сохранение деталей в светлых областях"},
                 {TrackBarImpulseNoiseSuppressClean, SpinEditImpulseNoiseSuppressClean, "Подавление импульсных шумов, яркость"},
                 {TrackBarImpulseNoiseSuppressColor, SpinEditImpulseNoiseSuppressColor, "Подавление импульсных шумов, цвет"},
                 {TrackbarBlackCommon, SpinEditBlackCommon, "Уровень черного и контраст"}};
    for (const auto& n : named) {
        n.bar->setAccessibleName(QString::fromUtf8(n.name) + QStringLiteral(", ползунок"));
        n.box->setAccessibleName(QString::fromUtf8(n.name) + QStringLiteral(", число"));
    }

    CheckBoxHalfSize = new QCheckBox(QStringLiteral("Ускорить загрузку превью"), rightPanel);
    right->addWidget(CheckBoxHalfSize);

    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom);
    VideoLessonBnt = new QPushButton(QStringLiteral("Посмотреть видеоурок"), this);
    qv::MarkAsLink(VideoLessonBnt);
    CheckBoxForAll = new QCheckBox(QStringLiteral("Применить для всех последующих RAW-файлов в пакетной обработке"), this);
    // Hidden here and decided anew in showEvent from RAWOpening.
    CheckBoxForAll->setVisible(false);
    ButtonOpen = new QPushButton(QStringLiteral("Продолжить"), this);
    ButtonOpen->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(VideoLessonBnt);
    bottom->addWidget(CheckBoxForAll);
    bottom->addStretch(1);
    bottom->addWidget(ButtonOpen);
    bottom->addWidget(ButtonCancel);

    // Every change restarts this single-shot timer, so dragging a slider leads to one development
    // half a second after the last movement instead of one for each step.
    TimerRAW = new QTimer(this);
    TimerRAW->setSingleShot(true);
    TimerRAW->setInterval(500);
    // Gives the window a moment to be laid out before TimerShowTimer measures the preset list
    // against its real width.
    TimerShow = new QTimer(this);
    TimerShow->setSingleShot(true);
    TimerShow->setInterval(50);
}

// The track bar leads and the number box follows. A typed number only moves the bar; the bar's
// signal then stores the value through apply, rewrites the box and asks for a development. Typing
// 150 for red moves the bar to 150, puts 15000 into S.WhiteBalanceRed and starts the timer.
void TFormOpenRAW::PairTrackBar(TSlimTrackBar* bar, TsVqSpinEdit* spin, std::function<void(int)> apply, bool manual)
{
    connect(bar, &QSlider::valueChanged, this, [this, bar, spin, apply, manual] {
        // Qt does not support exceptions that leave a slot and pass through its event loop, so
        // they are reported here.
        try {
            apply(bar->Position());
            // Quiet, or the box would answer by setting the bar again.
            Quiet(spin, [&] { spin->SetValue(bar->Position()); });
            RunRAW(manual);
        } catch (...) {
            ReportCurrentException();
        }
    });
    // An empty box is what the user sees between deleting the old number and typing a new one; the
    // bar keeps its place until there is a number.
    connect(spin, &TsBaseSpinEdit::OnChange, this, [bar, spin] {
        if (!spin->text().isEmpty())
            bar->SetPosition(spin->Value());
    });
}

void TFormOpenRAW::ConnectControls()
{
    // Wraps a member handler so that an exception is reported and does not reach Qt's event loop.
    auto guarded = [this](void (TFormOpenRAW::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
                ReportCurrentException();
            }
        };
    };
    PairTrackBar(TrackBarWhiteBalanceRed, SpinEditRed, [this](int v) { S.WhiteBalanceRed = v * 100; });
    PairTrackBar(TrackBarWhiteBalanceGreen, SpinEditGreen, [this](int v) { S.WhiteBalanceGreen = v * 100; });
    PairTrackBar(TrackBarWhiteBalanceBlue, SpinEditBlue, [this](int v) { S.WhiteBalanceBlue = v * 100; });
    PairTrackBar(TrackBarGamma, SpinEditGamma, [this](int v) { S.Gamma = v; });
    PairTrackBar(TrackbarExpoShift, SpinEditExpoShift, [this](int v) { S.ExpoShift = v; });
    PairTrackBar(TrackBarExpoPreserve, SpinEditExpoPreserve, [this](int v) { S.ExpoPreserve = float(v); });
    PairTrackBar(TrackBarImpulseNoiseSuppressClean, SpinEditImpulseNoiseSuppressClean,
                 [this](int v) { S.SetImpulseNoiseSuppressClean(v); });
    PairTrackBar(TrackBarImpulseNoiseSuppressColor, SpinEditImpulseNoiseSuppressColor,
                 [this](int v) { S.SetImpulseNoiseSuppressColor(v); });
    // Moving this slider also leaves the automatic black level. Otherwise WriteRawSettings would
    // go on sending the marks for the file's own level and the offset would have no effect.
    PairTrackBar(TrackbarBlackCommon, SpinEditBlackCommon, [this](int v) {
        S.BlackLevelAuto = false;
        S.BlackLevelManual = true;
        S.SetBlackCommon(v);
    });
    // The clicked signal comes only from the user, not from setChecked, so showing settings in the
    // buttons does not run the handler.
    for (QRadioButton* b : {RadioButtonWhiteBalanceAutomatic, RadioButtonWhiteBalanceCamera, RadioButtonWhiteBalanceManual})
        connect(b, &QRadioButton::clicked, this, guarded(&TFormOpenRAW::WhiteBalanceRadioClick));
    // Unlike clicked, this signal is also sent when the program changes the index, which is why
    // SetInterfaceOnly silences this box.
    connect(CBFBDD, &QComboBox::currentIndexChanged, this, [this](int i) {
        S.SetFBDD(i);
        try {
            RunRAW(true);
        } catch (...) {
            ReportCurrentException();
        }
    });
    connect(BtnRotateLeft, &QPushButton::clicked, this, [this] { RotateBy(-1); });
    connect(BtnRotateRight, &QPushButton::clicked, this, [this] { RotateBy(1); });
    // Half size is a matter of the preview and no part of a preset, so RunRAW is told to leave the
    // selected preset as it is.
    connect(CheckBoxHalfSize, &QCheckBox::clicked, this, [this](bool on) {
        S.HalfSize = on;
        RunRAW(false);
    });
    connect(TimerRAW, &QTimer::timeout, this, guarded(&TFormOpenRAW::TimerRAWTimer));
    connect(TimerShow, &QTimer::timeout, this, guarded(&TFormOpenRAW::TimerShowTimer));
    connect(ButtonOpen, &QPushButton::clicked, this, guarded(&TFormOpenRAW::ButtonOpenClick));
    // reject ends in the overridden done, so cancelling during a development is put off in the
    // same way as closing.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(PresetSetCB, &QComboBox::currentIndexChanged, this, guarded(&TFormOpenRAW::PresetSetCBChange));
    connect(PresetSaveBtn, &QToolButton::clicked, this, guarded(&TFormOpenRAW::PresetSave));
    connect(PresetDelBtn, &QToolButton::clicked, this, guarded(&TFormOpenRAW::PresetDelBtnClick));
    connect(LblSetDefualt, &QPushButton::clicked, this, guarded(&TFormOpenRAW::LblSetDefualtClick));
    connect(VideoLessonBnt, &QPushButton::clicked, this,
            [this] { OpenSitePage(this, QStringLiteral("open-raw-video.php")); });
    // The picture is fitted to the size the view really has, which the
    // layout gives it only after the window's own resize.
    connect(Img32, &TImgView32::Resized, this, [this] {
        if (FitButton->isChecked() && !Img32->Bitmap().Empty())
            ScaleFitImg();
    });
    connect(Img32, &TImgView32::MouseWheel, this, [this](bool up, const QPoint&) {
        if (WheelZoom)
            return;  // the previous notch is still being handled
        WheelZoom = true;
        // The flag is cleared on every way out of the handler, also when a zoom step throws;
        // otherwise the wheel would stay dead.
        auto done = qScopeGuard([this] { WheelZoom = false; });
        // With the fit button still down, the next resize would fit the picture again and undo the
        // chosen zoom.
        FitButton->setChecked(false);
        ZoomStep(up);
    });
    connect(SettingPageCtrl, &QTabWidget::currentChanged, this, [this](int page) {
        // Disabled colour edits repaint in their disabled look.
        if (page == 0 && !SpinEditRed->isEnabled())
            for (TsVqSpinEdit* s : {SpinEditRed, SpinEditGreen, SpinEditBlue})
                s->update();
    });
}

// ---- opening and developing ---------------------------------------------------

bool TFormOpenRAW::OpenFile(const QString& AFileName, bool APreviewMode)
{
    // Every call works on a new decoder. The sequence is open, unpack, read the parameters into S
    // and the controls, write them back, develop. Each catch below clears libraw_inited, which
    // makes ApplyRAW do nothing from then on, and the call returns false.
    try {
        // The decoder in use must not be closed under a running development. The exception is
        // caught below and shown as a message.
        if (g_busy)
            throw ERawError(QStringLiteral("A development is running"));
        if (m_decoder)
            m_decoder->Close();
        m_waitCancelled = false;
        WaitCancelled = false;
        FileName = AFileName;
        m_decoder = MakeRawDecoder();
        m_decoder->Open(AFileName);
        // Set as soon as the file is open, before unpacking; the handlers below take it back if a
        // later step fails.
        libraw_inited = true;
        // A preview takes just the picture embedded in the file and skips unpacking and
        // developing. It returns true even when there is none, so the caller has to check for an
        // empty bitmap, as OpenRawWithDialog does.
        if (APreviewMode) {
            TBitmap32 thumb;
            if (m_decoder->Thumbnail(thumb)) {
                Img32->Bitmap() = std::move(thumb);
                Img32->Changed();
            }
            return true;
        }
        m_decoder->Unpack();
        // "0" tells ApplyInterfaceToParameters to take the size from the file now opened instead
        // of keeping the one shown for the file before.
        Info.WidthValue = QStringLiteral("0");
        Info.HeightValue = QStringLiteral("0");
        // The decoder's values have to reach S first. The other way round, settings left over from
        // an earlier file would overwrite the parameters of this one.
        ApplyParametersToInterface();
        ApplyInterfaceToParameters();
        for (TSlimTrackBar* b : {TrackBarWhiteBalanceRed, TrackBarWhiteBalanceGreen, TrackBarWhiteBalanceBlue})
            b->SetFrequency(30);
        QString failure;
        // Only a failure with a text is an error here. A call-off returns false without a text and
        // is told by m_waitCancelled.
        if (!DrawImage(&failure) && !failure.isEmpty())
            throw ERawError(failure);
        // The first development called off: the open is given up.
        if (m_waitCancelled)
            throw ERawCancelled(QString());
        if (FitButton->isChecked())
            ScaleFitImg();
        return true;
    } catch (const ERawCancelled&) {
        // "Отмена" on the wait notice: nothing to tell, nothing opened.
        libraw_inited = false;
        // Lets the caller tell a call-off from a failure: OpenRawWithDialog returns Cancelled
        // instead of Failed.
        WaitCancelled = true;
    } catch (const ERawError& e) {
        // Nothing is developed from a file that failed; the reason is in
        // the program's words and names the file.
        libraw_inited = false;
        MessageBox(this, CannotOpenFileMessage(AFileName, QString::fromUtf8(e.what())), QString(),
                   MB_OK | MB_ICONERROR);
    } catch (const std::bad_alloc&) {
        libraw_inited = false;
        MessageBox(this, CannotOpenFileMessage(AFileName, QStringLiteral("Недостаточно памяти для изображения")),
                   QString(), MB_OK | MB_ICONERROR);
    } catch (const std::exception& e) {
        libraw_inited = false;
        MessageBox(this, ErrorText(e), QString(), MB_OK | MB_ICONERROR);
    }
    return false;
}

bool TFormOpenRAW::ApplyRAW(QString* failure)
{
    // With no file open there is nothing to develop, and that counts as success.
    if (!libraw_inited || !m_decoder)
        return true;
    // The only place, besides OpenFile, where S reaches the decoder. A change made in S during a
    // development therefore takes effect with the next call.
    ApplyInterfaceToParameters();
    return DrawImage(failure);
}

// Fills S from the decoder's parameters and shows it in the controls. The half-size choice is
// settled apart, because ReadRawSettings does not set it.
void TFormOpenRAW::ApplyParametersToInterface()
{
    TRawOutputParams& p = m_decoder->Params();
    // For the first file in this window the choice saved by ButtonOpenClick is used, and half size
    // if none was saved.
    if (FirstStartHalf) {
        FirstStartHalf = false;
        S.HalfSize = true;
        try {
            TRegistry reg;
            if (OpenProgramRegistryKey(&reg) && reg.ValueExists(kHalfSizeValue))
                S.HalfSize = reg.ReadBool(kHalfSizeValue);
        } catch (const std::exception&) {
            // An unreadable value leaves the preview at half size.
        }
        Quiet(CheckBoxHalfSize, [&] { CheckBoxHalfSize->setChecked(S.HalfSize); });
    } else if (!ReStartDefaultHalf) {
        S.HalfSize = p.half_size != 0;
    }
    const bool half = S.HalfSize;
    ReadRawSettings(p, m_decoder->Data(), S);
    S.HalfSize = half;
    // Needs BlackCommonDefault, which ReadRawSettings has just set.
    SetBlackSlider();
    SetInterfaceOnly();
}

void TFormOpenRAW::SetBlackSlider()
{
    // Both controls are silenced, as their handlers would switch S to the manual black level and
    // start a development merely because the slider was put back to 0.
    Quiet(TrackbarBlackCommon, [&] {
        Quiet(SpinEditBlackCommon, [&] {
            // Keeps the resulting level from falling below zero. A level of 512 can go down by 100
            // to 412, and a level of 100 down to 0, but with a level of 64 the slider only goes
            // up.
            const int lo = S.BlackCommonDefault > 99 ? -100 : 0;
            TrackbarBlackCommon->SetMin(lo);
            SpinEditBlackCommon->SetMinValue(lo);
            TrackbarBlackCommon->SetPosition(0);
            SpinEditBlackCommon->SetValue(0);
        });
    });
}

void TFormOpenRAW::ApplyInterfaceToParameters()
{
    WriteRawSettings(S, m_decoder->Data(), m_decoder->Params());
    // The size first shown for a file is kept through later developments, while the other labels
    // are built anew. An empty text or "0" means that no size has been taken yet.
    const QString w = Info.WidthValue, h = Info.HeightValue;
    Info = MakeRawShotInfo(m_decoder->Data());
    bool number = false;
    w.toInt(&number);
    if (number && w != QStringLiteral("0")) {
        Info.WidthValue = w;
        Info.HeightValue = h;
    }
    LblInfo->setText(Info.LblInfo());
    LblInfo2->setText(Info.LblInfo2());
    LblInfo3->setText(ShownFileName(FileName));
}

void TFormOpenRAW::OnProgress(unsigned stage)
{
    // The decoder reports from the thread that waits for it: the bar moves
    // on the window's thread, which keeps answering meanwhile.
    if (QThread::currentThread() != thread()) {
        const int position = RawProgressPosition(stage);
        // The bar is the call's context object, so Qt drops a queued call if the bar is gone by
        // then.
        QMetaObject::invokeMethod(
            ProgressBarLoading, [bar = ProgressBarLoading, position] { bar->setValue(position); }, Qt::QueuedConnection);
        // m_pendingDone holds the result of a postponed close, and -1 when there is none; both of
        // QDialog's own results are 0 or more. If "Продолжить" is waiting, the decoder is not
        // stopped.
        if (m_pendingDone >= 0 && !m_continuePending && m_decoder)
            m_decoder->Stop();
        return;
    }
    // Handling events here means that any handler of the window can run inside Process. That is
    // why RunRAW, TimerRAWTimer, ButtonOpenClick, PresetSetCBChange and done look at g_busy first.
    ProgressBarLoading->setValue(RawProgressPosition(stage));
    // The interface stays alive while the decoder works.
    QApplication::processEvents();
    // The window was cancelled or closed meanwhile: the development is of
    // no use any more, and the decoder stops at once.
    if (m_pendingDone >= 0 && !m_continuePending && m_decoder)
        m_decoder->Stop();
}

// Runs a development and decides who reports its failure: a caller that passes failureOut gets the
// text, otherwise a message is shown. False with an empty text means called off or stopped, and
// nothing is said.
bool TFormOpenRAW::DrawImage(QString* failureOut)
{
    QString failure;
    const bool ok = Develop(failure);
    if (failureOut)
        *failureOut = failure;
    else if (!ok && !failure.isEmpty())
        // Said once the development is over; the next change or "Продолжить"
        // develops again (in a fresh helper if this one ended).
        MessageBox(this, failure, QString(), MB_OK | MB_ICONERROR);
    return ok;
}

bool TFormOpenRAW::Develop(QString& failure)
{
    // Develops with the parameters already in the decoder. It returns true only once the new
    // picture is in the view. On false the old picture stays, and failure holds the reason, or is
    // empty if the work was called off or stopped.
    ProgressBarLoading->setValue(0);
    ProgressBarLoading->show();
    TimerRAW->stop();
    g_busy = true;
    m_changedWhileBusy = false;
    // Noted before the work begins, since the check box may be clicked during it.
    // LastDevelopedHalf must describe the picture that was made, not the latest wish.
    const bool half = m_decoder->Params().half_size != 0;
    // Runs on every way out, including the early returns. g_busy is cleared before anything that
    // was put off is started, because those steps would otherwise be put off again.
    auto finish = qScopeGuard([this] {
        TimerRAW->stop();
        ProgressBarLoading->hide();
        g_busy = false;
        // A change made during the development is developed next.
        if (m_changedWhileBusy)
            TimerRAW->start();
        // The close that done() put off is carried out now, through the event loop, so that
        // Develop and its callers have left the stack before the window finishes.
        if (m_pendingDone >= 0 && !m_continuePending) {
            const int result = m_pendingDone;
            m_pendingDone = -1;
            QTimer::singleShot(0, this, [this, result] { done(result); });
        }
        // Comes back to ButtonOpenClick, which set this flag while a development was running.
        // m_continueRun tells it that this is the second pass for the same click.
        if (m_continuePending) {
            m_continuePending = false;
            QTimer::singleShot(0, this, [this] {
                try {
                    m_continueRun = true;
                    ButtonOpenClick();
                } catch (...) {
                    ReportCurrentException();
                }
            });
        }
    });
    auto progress = [this](unsigned stage) { OnProgress(stage); };
    try {
        m_decoder->Process(progress);
    } catch (const ERawCancelled&) {
        // "Отмена" on the wait notice: the picture shown stays, nothing said.
        m_waitCancelled = true;
        return false;
    } catch (const ERawStopped&) {
        // The decoder ended with the development; the window is closing.
        libraw_inited = false;
        return false;
    } catch (const ERawError& e) {
        failure = QString::fromUtf8(e.what());
        // One more try without the impulse-noise filter (a helper that
        // ended is not the filter's doing).
        if (m_decoder->Params().cfa_clean > 0 && !IsHelperFailure(failure)) {
            m_decoder->Params().cfa_clean = 0;
            try {
                m_decoder->Process(progress);
                // An empty text is what lets the code below go on to make the picture.
                failure.clear();
            } catch (const ERawCancelled&) {
                m_waitCancelled = true;
                return false;
            } catch (const ERawStopped&) {
                libraw_inited = false;
                return false;
            } catch (const ERawError& again) {
                failure = QString::fromUtf8(again.what());
            }
        }
    }
    if (!failure.isEmpty())
        return false;
    // The picture is made in a bitmap of its own and moved into the view at the end, so a failure
    // in MakeImage leaves the shown one whole.
    TBitmap32 developed;
    try {
        m_decoder->MakeImage(developed);
    } catch (const ERawCancelled&) {
        m_waitCancelled = true;
        return false;
    } catch (const ERawStopped&) {
        libraw_inited = false;
        return false;
    } catch (const ERawError& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    Img32->Bitmap() = std::move(developed);
    Img32->Changed();
    ++DevelopCount;
    LastDevelopedHalf = half;
    // From a half-size preview to the full size or back the photo keeps its
    // zoom (a fitted view is fitted again by the caller).
    if (half != m_shownHalf) {
        // Has to be set before SetZoom, which reads it through PreviewPerPhoto. At a photo zoom of
        // 50% a half-size preview is drawn at scale 1 and the full-size picture at 0.5.
        m_shownHalf = half;
        SetZoom(m_photoZoom);
    }
    return true;
}

// ---- settings changes -----------------------------------------------------------

void TFormOpenRAW::RunRAW(bool ManualChange)
{
    // Every change of a setting comes through here. It develops nothing itself but starts the
    // waiting time again, so quick changes are gathered into one development.
    TimerRAW->stop();
    // After a change by hand the settings no longer match the selected preset, so the last item,
    // the user's own settings, is selected. This is done quietly, or the list's handler would take
    // it for a choice.
    if (ManualChange && PresetSetCB->count() > 0)
        Quiet(PresetSetCB, [&] { PresetSetCB->setCurrentIndex(PresetSetCB->count() - 1); });
    // Develop stops the timer when it ends; this flag makes it start the timer once more, so the
    // change is not lost.
    if (g_busy)
        m_changedWhileBusy = true;
    TimerRAW->start();
    UpdateControls();
}

void TFormOpenRAW::TimerRAWTimer()
{
    TimerRAW->stop();
    // The timer can run out inside the progress handler's event processing. Starting a second
    // development there would enter the decoder again, so the change is only noted.
    if (g_busy) {
        m_changedWhileBusy = true;
        return;
    }
    ApplyRAW();
    // The new picture may have other proportions, after a rotation for example, so a fitted view
    // is fitted again.
    if (FitButton->isChecked())
        ScaleFitImg();
}

void TFormOpenRAW::RotateBy(int quarterTurns)
{
    // The index wraps, so a turn to the left from 0 gives 3, which goes to the decoder as flip
    // code 5.
    S.SetRotateIdx(S.RotateIdx + quarterTurns);
    RunRAW(true);
}

void TFormOpenRAW::WhiteBalanceRadioClick()
{
    // The three flags are copied from the buttons together, so a click clears the mode that was
    // set before. WriteRawSettings takes the first flag that is set, in this same order.
    S.WhiteBalanceAutomatic = RadioButtonWhiteBalanceAutomatic->isChecked();
    S.WhiteBalanceCamera = RadioButtonWhiteBalanceCamera->isChecked();
    S.WhiteBalanceManual = RadioButtonWhiteBalanceManual->isChecked();
    // The multipliers reach the decoder only in manual mode, so their controls are live only then.
    for (QWidget* w : std::initializer_list<QWidget*>{TrackBarWhiteBalanceRed, TrackBarWhiteBalanceGreen,
                                                      TrackBarWhiteBalanceBlue, SpinEditRed, SpinEditGreen, SpinEditBlue})
        w->setEnabled(S.WhiteBalanceManual);
    RunRAW(true);
}

void TFormOpenRAW::SetInterfaceOnly()
{
    // Track bars are silenced because their handlers write into S. A white balance of 21349 is
    // shown as 213, and a bar that answered would store 21300 and start a development as well. The
    // black-level pair is missing here: SetBlackSlider and SetParamsFromPresetLoad2 set it.
    const QList<QObject*> quiet = {RadioButtonWhiteBalanceAutomatic, RadioButtonWhiteBalanceCamera,
                                   RadioButtonWhiteBalanceManual, TrackBarWhiteBalanceRed, TrackBarWhiteBalanceGreen,
                                   TrackBarWhiteBalanceBlue, TrackBarGamma, TrackbarExpoShift, TrackBarExpoPreserve,
                                   TrackBarImpulseNoiseSuppressClean, TrackBarImpulseNoiseSuppressColor, CBFBDD};
    QList<bool> old;
    for (QObject* o : quiet)
        old.append(o->blockSignals(true));
    // Puts back each object's earlier state, even if one of the assignments below throws.
    auto restore = qScopeGuard([&] {
        for (int i = 0; i < quiet.size(); ++i)
            quiet[i]->blockSignals(old[i]);
    });
    RadioButtonWhiteBalanceAutomatic->setChecked(S.WhiteBalanceAutomatic);
    RadioButtonWhiteBalanceCamera->setChecked(S.WhiteBalanceCamera);
    RadioButtonWhiteBalanceManual->setChecked(S.WhiteBalanceManual);
    // S holds ten-thousandths of a multiplier and the box hundredths, so 15000 is shown as 150.
    SpinEditRed->SetValue(int(std::nearbyint(S.WhiteBalanceRed / 100.0)));
    SpinEditGreen->SetValue(int(std::nearbyint(S.WhiteBalanceGreen / 100.0)));
    SpinEditBlue->SetValue(int(std::nearbyint(S.WhiteBalanceBlue / 100.0)));
    SpinEditGamma->SetValue(S.Gamma);
    SpinEditExpoShift->SetValue(S.ExpoShift);
    SpinEditExpoPreserve->SetValue(int(std::nearbyint(S.ExpoPreserve)));
    CBFBDD->setCurrentIndex(S.FBDD);
    SpinEditImpulseNoiseSuppressClean->SetValue(S.ImpulseNoiseSuppressClean);
    SpinEditImpulseNoiseSuppressColor->SetValue(S.ImpulseNoiseSuppressColor);
    // The spin edits' own handlers move their track bars (quiet above).
    TrackBarWhiteBalanceRed->SetPosition(SpinEditRed->Value());
    TrackBarWhiteBalanceGreen->SetPosition(SpinEditGreen->Value());
    TrackBarWhiteBalanceBlue->SetPosition(SpinEditBlue->Value());
    TrackBarGamma->SetPosition(S.Gamma);
    TrackbarExpoShift->SetPosition(S.ExpoShift);
    TrackBarExpoPreserve->SetPosition(int(std::nearbyint(S.ExpoPreserve)));
    TrackBarImpulseNoiseSuppressClean->SetPosition(S.ImpulseNoiseSuppressClean);
    TrackBarImpulseNoiseSuppressColor->SetPosition(S.ImpulseNoiseSuppressColor);
    for (QWidget* w : std::initializer_list<QWidget*>{TrackBarWhiteBalanceRed, TrackBarWhiteBalanceGreen,
                                                      TrackBarWhiteBalanceBlue, SpinEditRed, SpinEditGreen, SpinEditBlue})
        w->setEnabled(S.WhiteBalanceManual);
}

// Accepts the settings and closes the window once a full-size picture is there. A click during a
// development only leaves a note; Develop's end then calls this a second time.
void TFormOpenRAW::ButtonOpenClick()
{
    // Ignores another click after the window was accepted; ShowModal clears the flag for the next
    // showing.
    if (m_finished)
        return;
    const bool afterDevelopment = m_continueRun;
    m_continueRun = false;
    // On the second pass S.HalfSize has already been set to false below, and saving it would
    // replace the user's choice.
    if (!afterDevelopment) {
        try {
            TRegistry reg;
            if (OpenProgramRegistryKey(&reg))
                reg.WriteBool(kHalfSizeValue, S.HalfSize);
        } catch (const std::exception&) {
            // The choice is a convenience; the picture still opens.
        }
    }
    // From here on developments are at full size, whatever the check box shows.
    S.HalfSize = false;
    // Read before the timer is stopped, since stopping it would hide the fact that a change still
    // waits to be developed.
    const bool changePending = TimerRAW->isActive() || m_changedWhileBusy;
    TimerRAW->stop();
    if (g_busy) {
        // Developed at full size as soon as the running one ends.
        m_continuePending = true;
        return;
    }
    // The caller takes a full-size picture that shows every setting.
    // A development that failed keeps the window open, its reason said.
    if ((LastDevelopedHalf || changePending) && !ApplyRAW())
        return;
    m_finished = true;
    done(QDialog::Accepted);
}

// ---- presets --------------------------------------------------------------------

void TFormOpenRAW::CreatePresetProject()
{
    // Loads the library once. After a failure the flag stays false, so PresetSave,
    // PresetSetCBChange and SetDamagedLibraryAside can try again; after a success a second call
    // must not insert the names twice.
    if (FProjectLoaded)
        return;
    QString error;
    const QString path = GetUserDataPath(DlgOpenRAW::ProjectFileNameXML());
    const DlgOpenRAW::TRawPresetLoad r = DlgOpenRAW::LoadRawPresetLibrary(path, PresetManager, &error);
    if (r == DlgOpenRAW::TRawPresetLoad::Failed) {
        // Told once the window shows (SetDamagedLibraryAside): a message
        // before it would read as if the photo were broken, and a window
        // that is never shown (batch, montage) leaves the file alone.
        FProjectLoadFailed = true;
        FProjectLoadError = error;
        qWarning().noquote() << path << error;
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    FProjectLoadFailed = false;
    FProjectLoadError.clear();
    // Each name goes in just before the last item, which keeps the order of List. With three
    // presets, item 0 is the default, 1 to 3 are List[0] to List[2] and 4 is the user's settings.
    // Every handler here relies on list item i standing for preset i - 1.
    Quiet(PresetSetCB, [&] {
        for (const DlgOpenRAW::TPresetRecord& rec : PresetManager.List)
            PresetSetCB->insertItem(PresetSetCB->count() - 1, rec.NamePreset);
        PresetSetCB->setCurrentIndex(0);
    });
    FProjectLoaded = true;
    UpdateControls();
}

void TFormOpenRAW::SetDamagedLibraryAside()
{
    // Called a moment after the window is shown, and has work only if loading failed.
    if (!FProjectLoadFailed)
        return;
    const QString path = GetUserDataPath(DlgOpenRAW::ProjectFileNameXML());
    // The path is checked first, so that only an existing file, and not a folder of that name, is
    // moved.
    const bool aside = QFileInfo(path).isFile() && SetFileAside(path);
    MessageBox(this, CannotOpenDataFileMessage(path, FProjectLoadError), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    // Works only with the file out of the way, because the loader writes a new library where it
    // finds none. Otherwise FProjectLoadFailed stays set, and SavePreset2 goes on leaving the file
    // alone.
    if (aside)
        CreatePresetProject();  // an empty library, written at once
    UpdateControls();
}

void TFormOpenRAW::SavePreset2()
{
    // A library that could not be read is left as it is: writing the empty
    // list over it would lose the presets it holds.
    if (!FProjectLoaded || FProjectLoadFailed)
        return;
    // This runs only from FinishShown, so presets added or deleted live in memory until the window
    // finishes. They are saved whether it was accepted or cancelled. A failed save is reported but
    // does not keep the window open.
    QString error;
    const QString path = GetUserDataPath(DlgOpenRAW::ProjectFileNameXML());
    if (!DlgOpenRAW::SaveRawPresetLibrary(path, PresetManager, &error)) {
        qWarning().noquote() << path << error;
        MessageBox(this, CannotWriteFileMessage(path, error), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    }
}

void TFormOpenRAW::FillPreset2(DlgOpenRAW::TPresetRecord& r) const
{
    r.Gamma = S.Gamma;
    r.WhiteBalanceAutomatic = S.WhiteBalanceAutomatic;
    r.WhiteBalanceCamera = S.WhiteBalanceCamera;
    r.WhiteBalanceManual = S.WhiteBalanceManual;
    r.WhiteBalanceRed = S.WhiteBalanceRed;
    r.WhiteBalanceGreen = S.WhiteBalanceGreen;
    r.WhiteBalanceBlue = S.WhiteBalanceBlue;
    r.ExpoShift = S.ExpoShift;
    r.ExpoPreserve = S.ExpoPreserve;
    r.BlackLevelAuto = S.BlackLevelAuto;
    r.BlackLevelManual = S.BlackLevelManual;
    // The slider's offset is stored, not the level in S, because each file has its own base level.
    // With a base of 512, a level of 492 is kept as -20 and can be applied to a file with another
    // base.
    r.BlackCommon = TrackbarBlackCommon->Position();
    r.FBDD = S.FBDD;
    r.ImpulseNoiseSuppressClean = S.ImpulseNoiseSuppressClean;
    r.ImpulseNoiseSuppressColor = S.ImpulseNoiseSuppressColor;
}

void TFormOpenRAW::SetParamsFromPresetLoad2(const DlgOpenRAW::TPresetRecord& in)
{
    // Works on a clamped copy, so the record in the library stays as it is. Only S and the
    // black-level pair are changed here; the caller shows the rest with SetInterfaceOnly and
    // starts the development.
    DlgOpenRAW::TPresetRecord r = in;
    r.Clamp();
    S.Gamma = r.Gamma;
    S.WhiteBalanceAutomatic = r.WhiteBalanceAutomatic;
    S.WhiteBalanceCamera = r.WhiteBalanceCamera;
    S.WhiteBalanceManual = r.WhiteBalanceManual;
    S.WhiteBalanceRed = r.WhiteBalanceRed;
    S.WhiteBalanceGreen = r.WhiteBalanceGreen;
    S.WhiteBalanceBlue = r.WhiteBalanceBlue;
    S.ExpoShift = r.ExpoShift;
    S.ExpoPreserve = r.ExpoPreserve;
    S.BlackLevelAuto = r.BlackLevelAuto;
    S.BlackLevelManual = r.BlackLevelManual;
    // Silenced because the bar's handler would force the manual black mode and start a
    // development, overriding the mode just taken from the preset.
    Quiet(TrackbarBlackCommon, [&] {
        Quiet(SpinEditBlackCommon, [&] {
            // A file with a low black level has 0 as the slider's lower end, so an offset of -20
            // saved with another file becomes 0 here.
            TrackbarBlackCommon->SetPosition(std::max(r.BlackCommon, TrackbarBlackCommon->Min()));
            SpinEditBlackCommon->SetValue(TrackbarBlackCommon->Position());
        });
    });
    // Counts the level anew from this file's own base, using the position the slider really took.
    S.SetBlackCommon(TrackbarBlackCommon->Position());
    S.SetFBDD(r.FBDD);
    S.SetImpulseNoiseSuppressClean(r.ImpulseNoiseSuppressClean);
    S.SetImpulseNoiseSuppressColor(r.ImpulseNoiseSuppressColor);
}

void TFormOpenRAW::SelectPresetItem(int index)
{
    Quiet(PresetSetCB, [&] { PresetSetCB->setCurrentIndex(index); });
}

void TFormOpenRAW::PresetSave()
{
    // The delete button is brought up to date on every way out, also after a cancelled name
    // dialog.
    auto update = qScopeGuard([this] { UpdateControls(); });
    TToningPresetNameDlg dlg(this);
    dlg.OwnerForm = TDlgOwnerForm::dlgofRAW;
    dlg.EditPresetName->setText(dlg.ProposeName(CAPTION_NEW_RAW_PRESET_NAME));
    if (dlg.Execute() != mrOk)
        return;
    // Gives a library that failed to load another chance before the preset is taken.
    CreatePresetProject();
    if (FProjectLoadFailed) {
        // A preset the library cannot keep is not offered as kept.
        MessageBox(this,
                   CannotOpenDataFileMessage(GetUserDataPath(DlgOpenRAW::ProjectFileNameXML()), FProjectLoadError),
                   CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        return;
    }
    DlgOpenRAW::TPresetRecord r(dlg.EditPresetName->text());
    FillPreset2(r);
    // The record must stand at the end of List, because its name goes in at the end of the saved
    // names; otherwise list positions and presets would no longer match.
    PresetManager.AddPreset(r);
    // Just before the last item, so the user's settings stay at the end.
    const int at = PresetSetCB->count() > 1 ? PresetSetCB->count() - 1 : PresetSetCB->count();
    Quiet(PresetSetCB, [&] {
        PresetSetCB->insertItem(at, r.NamePreset);
        PresetSetCB->setCurrentIndex(at);
    });
    // The new name may be wider than the drop-down list, so its width is measured again.
    TimerShowTimer();
}

void TFormOpenRAW::PresetDelBtnClick()
{
    const int index = PresetSetCB->currentIndex();
    // Only saved presets can be deleted: item 0 and the last item fall outside 1 to length().
    if (index < 1 || index > PresetManager.length())
        return;
    if (MessageBox(this, MSG_QUEST_PRESET_DEL, CAPTION_ATTENTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Quiet(PresetSetCB, [&] {
        // Item and record go together, and quietly, so that the list's handler never sees one
        // without the other. The last item is then selected: S still holds the deleted preset's
        // settings, now simply as the user's own, and nothing has to be developed.
        PresetManager.DelPreset(index - 1);
        PresetSetCB->removeItem(index);
        PresetSetCB->setCurrentIndex(PresetSetCB->count() - 1);
    });
    UpdateControls();
    TimerShowTimer();
}

void TFormOpenRAW::PresetSetCBChange()
{
    // Done before the index is read, because loading inserts items and moves the selection to 0.
    CreatePresetProject();
    const int index = PresetSetCB->currentIndex();
    const int last = PresetSetCB->count() - 1;
    // A saved preset is copied into S. The last item changes nothing, since it stands for the
    // settings as they are.
    if (index >= 1 && index < last) {
        if (const DlgOpenRAW::TPresetRecord* r = PresetManager.GetItem(index - 1))
            SetParamsFromPresetLoad2(*r);
    } else if (index == 0) {
        // The defaults come from the decoder, so the file is opened again to read them. That needs
        // the file still to be there, and OpenFile refuses during a development.
        if (!FileName.isEmpty() && QFileInfo(FileName).isFile() && !g_busy) {
            ReStartDefaultHalf = true;
            auto restore = qScopeGuard([this] { ReStartDefaultHalf = false; });
            OpenFile(FileName, false);
        }
    }
    SetInterfaceOnly();
    UpdateControls();
    // Item 0 was already developed by OpenFile. False keeps the chosen preset selected; true would
    // move the selection to the last item at once.
    if (index >= 1 && index < last)
        RunRAW(false);
}

void TFormOpenRAW::LblSetDefualtClick()
{
    // Selected quietly and then handled by hand, so the reset also works when item 0 was already
    // selected and the list would send no signal.
    SelectPresetItem(0);
    PresetSetCBChange();
}

void TFormOpenRAW::UpdateControls()
{
    const int index = PresetSetCB->currentIndex();
    // The delete button is live only for the saved presets between the first and the last item.
    PresetDelBtn->setEnabled(index >= 1 && index < PresetSetCB->count() - 1);
}

void TFormOpenRAW::TimerShowTimer()
{
    TimerShow->stop();
    const QFontMetrics fm(PresetSetCB->font());
    // The drop-down list is made wide enough for the longest name, but never narrower than the box
    // and never past the right edge of the panel. The 6 pixels are the margins the item delegate
    // leaves.
    int width = PresetSetCB->width();
    for (int i = 0; i < PresetSetCB->count(); ++i)
        width = std::max(width, fm.horizontalAdvance(PresetSetCB->itemText(i)) + 6);
    const int maxWidth = std::max(PresetSetCB->width(), PresetSetCB->parentWidget()->width() - PresetSetCB->x());
    PresetSetCB->view()->setMinimumWidth(std::min(width, maxWidth));
}

// ---- zoom ---------------------------------------------------------------------------

double TFormOpenRAW::PreviewPerPhoto() const { return m_shownHalf ? 0.5 : 1.0; }

void TFormOpenRAW::SetZoom(double percent)
{
    // The percentage speaks of the photo, the view's scale of the bitmap. At 50% a half-size
    // preview gets 0.5 / 0.5 = 1, and a full-size picture gets 0.5.
    Img32->SetScale(percent / 100.0 / PreviewPerPhoto());
    m_zoom->ViewZoomChanged();
}

void TFormOpenRAW::FitView()
{
    const TBitmap32& b = Img32->Bitmap();
    // Leaves 50 pixels free in each direction. In a very small view this can fall to zero or
    // below, in which case the scale stays 1.
    const int cw = Img32->viewport()->width() - 50, ch = Img32->viewport()->height() - 50;
    double scale = 1;
    // Only a picture that is too large is scaled; a smaller one stays at 1 and is never enlarged.
    if (!b.Empty() && (b.Width() > cw || b.Height() > ch) && cw > 0 && ch > 0) {
        const double ratio = double(b.Width()) / b.Height();
        const double view = double(cw) / ch;
        // The side that is tighter decides. For 3000 x 2000 in a free area of 900 x 700, the ratio
        // 1.5 exceeds 1.29, so the width gives 900 / 3000 = 0.3.
        const double f = ratio < view ? double(ch) / b.Height() : double(cw) / b.Width();
        scale = std::nearbyint(f * 1000.0) / 1000.0;
    }
    Img32->SetScale(scale);
}

void TFormOpenRAW::ScaleFitImg() { m_zoom->Fit(); }

void TFormOpenRAW::ZoomStep(bool up)
{
    if (up)
        m_zoom->StepUp();
    else
        m_zoom->StepDown();
}

// ---- life ---------------------------------------------------------------------------

void TFormOpenRAW::LoadPlacement()
{
    // Placed as every large window: three quarters of the screen the first
    // time, then as the user left it; the designed least size is lowered as
    // the window shows to what the screen holds with the frame the window
    // manager gives it, and the window is kept inside the screen while the
    // window manager frames it, however late.
    setMinimumSize(kDesignedMinimum);
    TRegistry reg;
    try {
        (void)OpenProgramRegistryKey(&reg);
    } catch (const std::exception&) {
        // Unreadable placement values: the first opening's size.
    }
    // On a screen of 1920 x 1080 the first size is 1440 x 810.
    LoadWindowPlacement(this, reg, kFormName,
                        [](const QSize& screen) { return QSize(screen.width() * 3 / 4, screen.height() * 3 / 4); });
}

int TFormOpenRAW::ShowModal()
{
    // Cleared here, so a window that was accepted once can be shown and accepted again.
    m_finished = false;
    if (ShowHook()) {
        // The hook takes the place of the real window, so the preparation and the saving that
        // showing and closing would bring are called by hand. Its result goes back unchanged and
        // therefore has to be one of the values callers compare with, such as mrOk.
        showEvent(nullptr);
        const int r = ShowHook()(this);
        FinishShown();
        return r;
    }
    const int r = exec();
    return r == QDialog::Accepted ? mrOk : mrCancel;
}

void TFormOpenRAW::showEvent(QShowEvent* event)
{
    // ShowModal passes null when there is no real show event, and the base class must not get
    // that.
    if (event)
        QDialog::showEvent(event);
    CheckBoxForAll->setVisible(RAWOpening == TRAWOpeningFor::rawofPocket);
    SettingPageCtrl->setCurrentIndex(0);
    TimerShow->start();
    // Put off until the event loop runs again, so that the message about the library comes up over
    // a window already shown.
    if (FProjectLoadFailed)
        QTimer::singleShot(0, this, [this] {
            try {
                SetDamagedLibraryAside();
            } catch (...) {
                ReportCurrentException();
            }
        });
}

void TFormOpenRAW::FinishShown()
{
    // A development still waiting would be of no use to a window that is closing.
    TimerRAW->stop();
    SavePreset2();
    try {
        SaveDialogPlacement(this, kFormName);
    } catch (const std::exception&) {
        // The placement is a convenience.
    }
}

void TFormOpenRAW::done(int result)
{
    // Closing waits for a running development: its progress handler is on
    // this dialog's stack.
    if (g_busy) {
        // The result is kept and the window stays open. The next progress report stops the
        // decoder, and Develop's clean-up then calls done again with this value.
        m_pendingDone = result;
        return;
    }
    // Asked before the base class hides the window. When a hook ran instead of the real window,
    // ShowModal calls FinishShown itself, and the library must not be saved twice.
    if (isVisible())
        FinishShown();
    QDialog::done(result);
}

void TFormOpenRAW::closeEvent(QCloseEvent* event)
{
    // The base class calls reject, which leads to done. If done puts the close off, the window is
    // still visible and Qt ignores the event.
    QDialog::closeEvent(event);
}
