// The text tool's panel and the life of its text layer: start, live
// update, placement, OK and Cancel, the panel's controls and the text edit.
#include "text/panel/TextPanel.h"
#include "text/render/TextRenderer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFontComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "automation/MacroOperationTable.h"
#include "automation/MacroRecorder.h"
#include "compositions/cancel/PanelCancel.h"
#include "corrections/filters/PictureCommand.h"
#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/SpokenNames.h"
#include "platform/win/TRegistry.h"
#include "shell/controls/SpinBoxClamping.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TSTC.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextMacroStep.h"
#include "text/panel/TextPlacement.h"
#include "text/render/StickerFile.h"
#include "text/sticker/StickerBacking.h"

namespace {

// Written to the layer's Tag when AddTextClick creates it. PlayText starts through AddTextClick
// too, so a replayed caption carries the same mark as one typed by hand.
constexpr int kTextLayerTag = 55;
// The floor of the font size. FoSizeNumber falls back to it, FitFontSize raises smaller fits to
// it, and the retry in TimerUpdateTextTimerHelp stops halving here. FoSizeChange also ignores
// typed numbers below it, so these places must keep using the same value.
constexpr int kMinFontSize = 15;
// ApllasClick restarts the single-shot timer with this delay, so a burst of typing or a dragged
// slider ends in one layout, 400 ms after the last change, and not in one per event.
constexpr int kUpdateDelayMs = 400;
// The constructor gives the panel this name and Of() searches the form's children for it, so both
// must use the same constant.
const char* const kObjectName = "TextPanelTool";
// The registry value stores the opposite of what the code needs: true means the gallery is not to
// be shown, and AddTextClick negates it on reading.
const QString kGalleryValue = QStringLiteral("ShowDglCheckBoxStopShowDglCheckBoxStop");

TColor32 ToColor32(const QColor& c) { return Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }
// Red goes into the lowest byte and blue into the third, so pure red gives 0x0000FF and pure blue
// 0xFF0000. ToColor32 builds the renderer's own layout instead; the two results are not
// interchangeable.
TColorWin ToWinColor(const QColor& c) { return TColorWin(c.red()) | (TColorWin(c.green()) << 8) | (TColorWin(c.blue()) << 16); }
QColor FromWin(TColorWin c)
{
    const TColor32 c32 = WinColorToColor32(c);
    return QColor(RedComponent(c32), GreenComponent(c32), BlueComponent(c32));
}

// Window painting stays frozen while an update moves the layers and the
// frame several times; the outermost freeze unfreezes on every path.
class TPaintFreeze {
public:
    // m_was is true only if this object is the one that switched painting off. A nested freeze
    // finds updates already disabled, keeps false and leaves the switching back to the outer one.
    // A null widget also gives false, so nothing is touched.
    explicit TPaintFreeze(QWidget* w) : m_widget(w), m_was(w && w->updatesEnabled())
    {
        if (m_was)
            w->setUpdatesEnabled(false);
    }
    ~TPaintFreeze()
    {
        if (m_was && m_widget)
            m_widget->setUpdatesEnabled(true);
    }
    TPaintFreeze(const TPaintFreeze&) = delete;
    TPaintFreeze& operator=(const TPaintFreeze&) = delete;

private:
    // A QPointer, because the widget may be destroyed while the freeze is alive; the destructor
    // then finds null and does not call into a dead object.
    QPointer<QWidget> m_widget;
    bool m_was;
};

// The number FoSize shows: 15 when it is not one.
int FoSizeNumber(const QComboBox* box)
{
    // Only text that is no whole number falls back: "" and "abc" give 15, while "7" gives 7.
    // Callers must do their own check against the minimum.
    bool ok = false;
    const int v = box->currentText().trimmed().toInt(&ok);
    return ok ? v : kMinFontSize;
}

// The text edit: tabs become blanks however they arrive, Ctrl+C and Ctrl+V
// stay with the edit while it has the focus, and the panel's own menu pops up.
class TRtfEdit : public QPlainTextEdit {
public:
    explicit TRtfEdit(QWidget* parent) : QPlainTextEdit(parent) {}
    // Set by BuildPanel to open the panel's TextMenu. While it is empty, contextMenuEvent falls
    // back to Qt's standard menu.
    std::function<void()> PopupMenu;

protected:
    bool event(QEvent* e) override
    {
        // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes
        // the key arrive as an ordinary KeyPress in this edit, so a window action bound to the
        // same keys does not fire while text is being typed.
        if (e->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Cut) ||
                k->matches(QKeySequence::SelectAll) || k->matches(QKeySequence::Undo)) {
                e->accept();
                return true;
            }
        }
        return QPlainTextEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // The box takes Tab as a blank; Ctrl+Tab and Ctrl+Shift+Tab leave it,
        // as from any text box that takes Tab.
        const bool tabKey = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        // Shift+Tab reaches Qt as Key_Backtab, so both keys are tested; the focus goes forward
        // only for Key_Tab without Shift. Ctrl together with Alt is left to the base class.
        if (tabKey && (e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & Qt::AltModifier)) {
            // The text box's own step refuses while it is editable.
            QWidget::focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
            return;
        }
        // A plain Tab becomes one blank. A Key_Backtab without Ctrl does not match here and goes
        // on to the base class.
        if (e->key() == Qt::Key_Tab && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            insertPlainText(QStringLiteral(" "));
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    // Paste and drop both arrive here. Inserting the text as plain text drops any formatting of
    // the source, and replacing tabs here covers what keyPressEvent can't see. Data without text
    // is left to the base class.
    void insertFromMimeData(const QMimeData* source) override
    {
        if (source && source->hasText()) {
            QString text = source->text();
            text.replace(QLatin1Char('\t'), QLatin1Char(' '));
            insertPlainText(text);
            return;
        }
        QPlainTextEdit::insertFromMimeData(source);
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (PopupMenu) {
            PopupMenu();
            e->accept();
            return;
        }
        QPlainTextEdit::contextMenuEvent(e);
    }
};

// The range is set before the position, so the position is judged against the final limits. The
// positions given in BuildPanel are provisional: SetStartValues replaces them at every start, for
// example 0 by 255 for LayerOpacity.
TSlimTrackBar* Slider(const char* name, int min, int max, int position, QWidget* parent)
{
    auto* s = new TSlimTrackBar(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->SetMin(min);
    s->SetMax(max);
    s->SetFrequency(25);
    s->SetPosition(position);
    return s;
}

// The button holds a pressed state, which FontosChange reads for bold, italic and alignment. The
// three alignment buttons get their mutual exclusion from the QButtonGroup in BuildPanel, not from
// here.
QToolButton* SpeedButton(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setCheckable(true);
    b->setAutoRaise(true);
    return b;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The pictures of the extra-settings button: 5 shows "more", 6 "less".
QIcon AddonsIcon(bool expanded)
{
    QImage img(12, 12, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = 0; y < 6; ++y)
        for (int x = y; x < 11 - y; ++x)
            img.setPixel(x, expanded ? 8 - y : 3 + y, qRgb(60, 60, 60));
    return QIcon(QPixmap::fromImage(img));
}

// The alignment buttons' pictures: lines of two lengths flush left,
// centred or flush right.
QIcon AlignIcon(int align)
{
    QImage img(14, 12, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int row = 0; row < 4; ++row) {
        const int len = row % 2 == 0 ? 12 : 7;
        // The long lines (12 pixels) start at x = 1 in all three pictures. Only the short ones (7
        // pixels) move: they start at 1 for left, (14 - 7) / 2 = 3 for centre and 13 - 7 = 6 for
        // right.
        const int x0 = align == 0 ? 1 : align == 1 ? (14 - len) / 2 : 13 - len;
        for (int x = x0; x < x0 + len; ++x)
            img.setPixel(x, 1 + row * 3, qRgb(50, 50, 50));
    }
    return QIcon(QPixmap::fromImage(img));
}

// The menu label is also the caption: choosing an item puts its text into the edit unchanged. The
// literals are read with fromUtf8, so the source has to stay in UTF-8.
const char* const kGreetings[] = {"Поздравляем!",     "С праздником!",    "С Новым Годом!",
                                  "С Днём Рождения!", "С Днём свадьбы!", "С Днём 8 Марта!",
                                  "С Днём защитника отечества!"};
const char* const kLabels[] = {"Путешествие", "Наш круиз", "Прогулка по городу", "Вечеринка", "Наша семья"};

}  // namespace

// ---- Colour selector --------------------------------------------------------------------

TTextColorBox::TTextColorBox(const QColor& color, QWidget* parent) : QToolButton(parent)
{
    setFixedSize(48, 22);
    qv::SpeakKind(this, QStringLiteral("выбор цвета"));
    // The colour and its swatch are set directly and not through SetColor, which would skip the
    // swatch if the colour equalled the member's initial value and would emit Changed.
    m_color = color;
    QPixmap pm(40, 14);
    pm.fill(color);
    setIcon(QIcon(pm));
    setIconSize(pm.size());
    connect(this, &QToolButton::clicked, this, [this] {
        TQovColorDialog dialog;
        dialog.Color = m_color;
        if (dialog.Execute(window()))
            SetColor(dialog.Color);
    });
}

// Setting the colour already shown does nothing, so no live update starts. A real change emits
// Changed whether the user or the program made it, which is why SetStartValues blocks the signals
// of the boxes first.
void TTextColorBox::SetColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    QPixmap pm(40, 14);
    pm.fill(color);
    setIcon(QIcon(pm));
    emit Changed();
}

// ---- The panel --------------------------------------------------------------------------

TTextPanel::TTextPanel(TMainForm* form) : QObject(form), m_form(form)
{
    // The panel is a direct child of the form under this name, which is what Of() relies on. The
    // form also owns it and deletes it with its other children.
    setObjectName(QString::fromLatin1(kObjectName));
    TimerUpdateText.setSingleShot(true);
    TimerUpdateText.setInterval(kUpdateDelayMs);
    connect(&TimerUpdateText, &QTimer::timeout, this, [this] { RunGuarded(m_form, [this] { TimerUpdateTextTimer(); }); });
    // The controls and their connections are made before Backing exists. BuildPanel must therefore
    // not call anything that uses Backing; the ResetDecor at its end touches controls only.
    BuildPanel();
    Backing = new TStickerBacking(this, form);
    // Filtering at the application lets eventFilter see keys whichever widget has the focus. It
    // also means the filter runs for every event of the program, so its early exits must stay
    // cheap.
    qApp->installEventFilter(this);
}

TTextPanel::~TTextPanel()
{
    // qApp is null once the application object is gone, and there is then no filter list to leave.
    if (qApp)
        qApp->removeEventFilter(this);
}

TTextPanel* TTextPanel::Of(TMainForm* form)
{
    return form ? form->findChild<TTextPanel*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly) : nullptr;
}

TMainFormLayers* TTextPanel::Layers() const { return TMainFormLayers::Of(m_form); }

// Null when there is no text layer or the slot holds a layer of another type. The other methods
// use this as the test whether the tool has something to work on, and look the layer up again
// after steps that may have removed it.
TTextLayer* TTextPanel::TextLayer() const
{
    TMainFormLayers* layers = Layers();
    return layers ? dynamic_cast<TTextLayer*>(layers->TextLayer) : nullptr;
}

// True for a step played by PlayText and for any replay the form reports. It keeps the style
// gallery closed and stops the live update from reading the panel's controls.
bool TTextPanel::Replaying() const { return m_replaying || m_form->MacroIsReplaying(); }

// All three must hold: a text layer exists, the form is locked by a running function, and the lock
// carries this tool's caption. Without the last test, arrow keys and OK could act during another
// function's lock.
bool TTextPanel::Editing() const
{
    return TextLayer() && m_form->BlockProcess() && m_form->BlockText == CAPTION_SM_TEXT;
}

void TTextPanel::BuildPanel()
{
    TMainForm* f = m_form;
    QWidget* host = f->ScrollBoxContent ? f->ScrollBoxContent : static_cast<QWidget*>(f);
    TextPanel = new QFrame(host);
    TextPanel->setObjectName(QStringLiteral("TextPanel"));
    TextPanel->setFrameShape(QFrame::StyledPanel);
    TextPanel->hide();
    // The panel goes to the top of the side column when the host has a vertical layout. With any
    // other layout it stays a plain child widget of the host.
    if (host->layout())
        if (auto* column = qobject_cast<QVBoxLayout*>(host->layout()))
            column->insertWidget(0, TextPanel);
    auto* v = new QVBoxLayout(TextPanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
    auto* header = new QLabel(QStringLiteral("Надписи"), TextPanel);
    header->setObjectName(QStringLiteral("HeaderControl7"));
    header->setStyleSheet(QStringLiteral("font-weight: bold"));
    v->addWidget(header);

    // Text.
    auto* textBox = new QGroupBox(QStringLiteral("Текст надписи"), TextPanel);
    textBox->setObjectName(QStringLiteral("GroupBox14"));
    auto* tv = new QVBoxLayout(textBox);
    auto* rtf = new TRtfEdit(textBox);
    Rtf = rtf;
    Rtf->setObjectName(QStringLiteral("Rtf"));
    Rtf->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With Tab kept out of focus changing, the key reaches TRtfEdit::keyPressEvent, which turns it
    // into a blank.
    Rtf->setTabChangesFocus(false);
    Rtf->setFixedHeight(70);
    Rtf->setPlainText(QStringLiteral("Новый текст"));
    tv->addWidget(Rtf);
    v->addWidget(textBox);

    TextMenu = new QMenu(Rtf);
    TextMenu->setObjectName(QStringLiteral("TextMenu"));
    N116 = TextMenu->addAction(QStringLiteral("Копировать"));
    N116->setObjectName(QStringLiteral("N116"));
    N117 = TextMenu->addAction(QStringLiteral("Вставить"));
    N117->setObjectName(QStringLiteral("N117"));
    N114 = TextMenu->addAction(QStringLiteral("Очистить"));
    N114->setObjectName(QStringLiteral("N114"));
    TextMenu->addSeparator();
    QMenu* greetings = TextMenu->addMenu(QStringLiteral("Поздравления"));
    for (const char* g : kGreetings)
        GreetingItems << greetings->addAction(QString::fromUtf8(g));
    QMenu* labels = TextMenu->addMenu(QStringLiteral("Надписи"));
    for (const char* l : kLabels)
        GreetingItems << labels->addAction(QString::fromUtf8(l));
    // The paste item is refreshed before the menu opens, since the clipboard may have changed
    // since the last time. The menu appears at the mouse pointer.
    rtf->PopupMenu = [this] {
        TextMenuPopup();
        TextMenu->popup(QCursor::pos());
    };

    // Main settings.
    auto* mainBox = new QGroupBox(QStringLiteral("Основные параметры"), TextPanel);
    mainBox->setObjectName(QStringLiteral("GroupBox13"));
    auto* mg = new QGridLayout(mainBox);
    mg->addWidget(new QLabel(QStringLiteral("Шрифт"), mainBox), 0, 0);
    Fontos = new QFontComboBox(mainBox);
    Fontos->setObjectName(QStringLiteral("Fontos"));
    Fontos->setFontFilters(QFontComboBox::ScalableFonts);
    // Not editable, so currentText, which FontosChange hands to the renderer, is the name of a
    // listed family and not half-typed text.
    Fontos->setEditable(false);
    mg->addWidget(Fontos, 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("Размер"), mainBox), 1, 0);
    FoSize = new QComboBox(mainBox);
    FoSize->setObjectName(QStringLiteral("FoSize"));
    FoSize->setEditable(true);
    // A typed size is used but not added to the list, so Enter does not make the list grow.
    FoSize->setInsertPolicy(QComboBox::NoInsert);
    for (int s = 15; s <= 32; ++s)
        FoSize->addItem(QString::number(s));
    for (int s : {34, 36, 40, 42, 44, 46, 48, 50, 54, 58, 62, 66, 70, 74, 78, 85, 90, 95, 100, 120, 150, 180, 200})
        FoSize->addItem(QString::number(s));
    // Typed sizes have at most three digits, as in the watermark's size
    // box: a fourth key is refused, so the box never shows a number it does
    // not stand for. Sizes the program writes (a wide photo's tenth) may be
    // larger.
    FoSize->lineEdit()->setValidator(NewClampingIntValidator(999, FoSize));
    FoSize->setEditText(QStringLiteral("30"));
    mg->addWidget(FoSize, 1, 1);
    auto* row = new QHBoxLayout;
    BoldButton = SpeedButton("BoldButton", QStringLiteral("Ж"), mainBox);
    ItBut = SpeedButton("ItBut", QStringLiteral("К"), mainBox);
    // The letters are the styles' pictures; the names say them in words.
    BoldButton->setToolTip(QStringLiteral("Жирный"));
    BoldButton->setAccessibleName(QStringLiteral("Жирный"));
    ItBut->setToolTip(QStringLiteral("Курсив"));
    ItBut->setAccessibleName(QStringLiteral("Курсив"));
    ToolButton3 = SpeedButton("ToolButton3", QString(), mainBox);
    ToolButton7 = SpeedButton("ToolButton7", QString(), mainBox);
    ToolButton11 = SpeedButton("ToolButton11", QString(), mainBox);
    ToolButton3->setIcon(AlignIcon(0));
    ToolButton7->setIcon(AlignIcon(1));
    ToolButton11->setIcon(AlignIcon(2));
    ToolButton3->setToolTip(QStringLiteral("По левому краю"));
    ToolButton7->setToolTip(QStringLiteral("По центру"));
    ToolButton11->setToolTip(QStringLiteral("По правому краю"));
    auto* alignGroup = new QButtonGroup(mainBox);
    // Exclusive, so a click on one alignment releases the others and FontosChange finds no more
    // than one of the three pressed.
    alignGroup->setExclusive(true);
    for (QToolButton* b : {ToolButton3, ToolButton7, ToolButton11})
        alignGroup->addButton(b);
    ToolButton3->setChecked(true);
    Button20 = Button("Button20", QStringLiteral("Выбрать стиль"), mainBox);
    for (QWidget* w : std::initializer_list<QWidget*>{BoldButton, ItBut, ToolButton3, ToolButton7, ToolButton11})
        row->addWidget(w);
    row->addWidget(Button20, 1);
    mg->addLayout(row, 2, 0, 1, 2);
    v->addWidget(mainBox);

    // Look.
    auto* lookBox = new QGroupBox(QStringLiteral("Оформление текста"), TextPanel);
    lookBox->setObjectName(QStringLiteral("GroupBox12"));
    auto* lg = new QGridLayout(lookBox);
    RadioButtonFillSolid = new QRadioButton(QStringLiteral("Цвет"), lookBox);
    RadioButtonFillSolid->setObjectName(QStringLiteral("RadioButtonFillSolid"));
    RadioButtonFillGradient = new QRadioButton(QStringLiteral("Градиент"), lookBox);
    RadioButtonFillGradient->setObjectName(QStringLiteral("RadioButtonFillGradient"));
    RadioButtonFillTexture = new QRadioButton(QStringLiteral("Текстура"), lookBox);
    RadioButtonFillTexture->setObjectName(QStringLiteral("RadioButtonFillTexture"));
    RadioButtonFillSolid->setChecked(true);
    FoColo = new TTextColorBox(Qt::black, lookBox);
    FoColo->setObjectName(QStringLiteral("FoColo"));
    ToolButton21 = new QToolButton(lookBox);
    ToolButton21->setObjectName(QStringLiteral("ToolButton21"));
    ToolButton21->setText(QStringLiteral("✚"));
    ToolButton21->setToolTip(QStringLiteral("Определение цвета шрифта"));
    ColorSelectGradient1 = new TTextColorBox(Qt::blue, lookBox);
    ColorSelectGradient1->setObjectName(QStringLiteral("ColorSelectGradient1"));
    ColorSelectGradient2 = new TTextColorBox(Qt::white, lookBox);
    ColorSelectGradient2->setObjectName(QStringLiteral("ColorSelectGradient2"));
    BitBtnTexture = Button("BitBtnTexture", QStringLiteral("Выбрать текстуру"), lookBox);
    lg->addWidget(RadioButtonFillSolid, 0, 0);
    auto* solidRow = new QHBoxLayout;
    solidRow->addWidget(FoColo);
    solidRow->addWidget(ToolButton21);
    solidRow->addStretch(1);
    lg->addLayout(solidRow, 0, 1);
    lg->addWidget(RadioButtonFillGradient, 1, 0);
    auto* gradRow = new QHBoxLayout;
    gradRow->addWidget(ColorSelectGradient1);
    gradRow->addWidget(ColorSelectGradient2);
    gradRow->addStretch(1);
    lg->addLayout(gradRow, 1, 1);
    lg->addWidget(RadioButtonFillTexture, 2, 0);
    lg->addWidget(BitBtnTexture, 2, 1);
    BaseLayerChbox = new QCheckBox(QStringLiteral("Подложка"), lookBox);
    BaseLayerChbox->setObjectName(QStringLiteral("BaseLayerChbox"));
    BaseLayerBtn = Button("BaseLayerBtn", QStringLiteral("Выбрать подложку"), lookBox);
    lg->addWidget(BaseLayerChbox, 3, 0);
    lg->addWidget(BaseLayerBtn, 3, 1);
    v->addWidget(lookBox);

    // The extra settings' bar and group.
    ShowHideTxtAddonsPanel = new QWidget(TextPanel);
    ShowHideTxtAddonsPanel->setObjectName(QStringLiteral("ShowHideTxtAddonsPanel"));
    auto* bar = new QHBoxLayout(ShowHideTxtAddonsPanel);
    bar->setContentsMargins(0, 0, 0, 0);
    ShowTxtAddonsLbl = new QLabel(QStringLiteral("[Контур, тень, поворот...]"), ShowHideTxtAddonsPanel);
    ShowTxtAddonsLbl->setObjectName(QStringLiteral("ShowTxtAddonsLbl"));
    ShowTxtAddonsSB = new QToolButton(ShowHideTxtAddonsPanel);
    ShowTxtAddonsSB->setObjectName(QStringLiteral("ShowTxtAddonsSB"));
    ShowTxtAddonsSB->setAutoRaise(true);
    ShowTxtAddonsSB->setIcon(AddonsIcon(false));
    bar->addWidget(ShowTxtAddonsLbl);
    bar->addStretch(1);
    bar->addWidget(ShowTxtAddonsSB);
    ShowTxtAddonsLbl->installEventFilter(this);
    v->addWidget(ShowHideTxtAddonsPanel);

    TxtAddonsGroupBox = new QGroupBox(QStringLiteral("Дополнительные парамеры"), TextPanel);
    TxtAddonsGroupBox->setObjectName(QStringLiteral("TxtAddonsGroupBox"));
    auto* ag = new QGridLayout(TxtAddonsGroupBox);
    ag->addWidget(new QLabel(QStringLiteral("Прозрачность"), TxtAddonsGroupBox), 0, 0);
    LayerOpacity = Slider("LayerOpacity", 0, 255, 0, TxtAddonsGroupBox);
    ag->addWidget(LayerOpacity, 0, 1, 1, 2);
    EnProp = new QCheckBox(QStringLiteral("Пропорции"), TxtAddonsGroupBox);
    EnProp->setObjectName(QStringLiteral("EnProp"));
    Ratios = Slider("Ratios", 50, 200, 50, TxtAddonsGroupBox);
    ag->addWidget(EnProp, 1, 0);
    ag->addWidget(Ratios, 1, 1, 1, 2);
    Contas = new QCheckBox(QStringLiteral("Контур"), TxtAddonsGroupBox);
    Contas->setObjectName(QStringLiteral("Contas"));
    SC = Slider("SC", 1, 7, 7, TxtAddonsGroupBox);
    ContColor = new TTextColorBox(QColor(0, 255, 0), TxtAddonsGroupBox);
    ContColor->setObjectName(QStringLiteral("ContColor"));
    ag->addWidget(Contas, 2, 0);
    ag->addWidget(SC, 2, 1);
    ag->addWidget(ContColor, 2, 2);
    Shadas = new QCheckBox(QStringLiteral("Тень"), TxtAddonsGroupBox);
    Shadas->setObjectName(QStringLiteral("Shadas"));
    ShadColor = new TTextColorBox(Qt::black, TxtAddonsGroupBox);
    ShadColor->setObjectName(QStringLiteral("ShadColor"));
    ag->addWidget(Shadas, 3, 0);
    ag->addWidget(ShadColor, 3, 2);
    CheckBoxTextAngle = new QCheckBox(QStringLiteral("Поворот"), TxtAddonsGroupBox);
    CheckBoxTextAngle->setObjectName(QStringLiteral("CheckBoxTextAngle"));
    GaugeBarTextAngle = Slider("GaugeBarTextAngle", -180, 180, 7, TxtAddonsGroupBox);
    BitBtn2 = Button("BitBtn2", QStringLiteral("Сброс"), TxtAddonsGroupBox);
    ag->addWidget(CheckBoxTextAngle, 4, 0);
    ag->addWidget(GaugeBarTextAngle, 4, 1);
    ag->addWidget(BitBtn2, 4, 2);
    TxtAddonsGroupBox->hide();
    v->addWidget(TxtAddonsGroupBox);

    // Hidden: the background of the text.
    AlphaCheck = new QCheckBox(QStringLiteral("Прозрачный фон"), TextPanel);
    AlphaCheck->setObjectName(QStringLiteral("AlphaCheck"));
    AlphaCheck->setChecked(true);
    AlphaCheck->hide();
    BcColo = new TTextColorBox(FromWin(15780518), TextPanel);
    BcColo->setObjectName(QStringLiteral("BcColo"));
    BcColo->setEnabled(false);
    BcColo->hide();
    Apllas = Button("Apllas", QStringLiteral("Просмотр"), TextPanel);
    Apllas->hide();

    auto* buttons = new QWidget(TextPanel);
    buttons->setObjectName(QStringLiteral("sPanel2"));
    auto* bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    Button18 = Button("Button18", QStringLiteral("Применить"), buttons);
    Button19 = Button("Button19", QStringLiteral("Отмена"), buttons);
    bh->addWidget(Button18);
    bh->addWidget(Button19);
    v->addWidget(buttons);

    // The style gallery, the texture chooser and the sticker catalogue come
    // with the text styles and stickers.
    Button20->setEnabled(false);
    BitBtnTexture->setEnabled(false);

    // ---- Handlers (every one guarded: nothing crosses the Qt frame) ----
    auto guarded = [f](std::function<void()> h) { return [f, h = std::move(h)] { RunGuarded(f, h); }; };
    // The common handler of the controls that only need a fresh live update. ApllasClick does not
    // read them; TimerUpdateTextTimerHelp does so through SetTextParams when the timer runs out.
    auto apply = guarded([this] { ApllasClick(); });
    connect(Rtf, &QPlainTextEdit::textChanged, this, apply);
    connect(Fontos, &QFontComboBox::currentFontChanged, this, guarded([this] { FontosChange(); }));
    // A size can arrive by typing or from the list, and a choice from the list may raise both
    // signals. Running FoSizeChange twice does no harm, because the second call sets the same
    // values and restarts the timer.
    connect(FoSize, &QComboBox::editTextChanged, this, guarded([this] { FoSizeChange(); }));
    connect(FoSize, &QComboBox::activated, this, guarded([this] { FoSizeChange(); }));
    for (QToolButton* b : {BoldButton, ItBut, ToolButton3, ToolButton7, ToolButton11})
        connect(b, &QToolButton::clicked, this, guarded([this] { FontosChange(); }));
    // Changing the fill toggles two buttons, the old one off and the new one on, so apply may run
    // twice. Each run only restarts the timer, and one update reads the final choice.
    for (QRadioButton* r : {RadioButtonFillSolid, RadioButtonFillGradient, RadioButtonFillTexture})
        connect(r, &QRadioButton::toggled, this, [this, r, apply](bool on) {
            if (on || !r->isChecked())
                apply();
        });
    for (TTextColorBox* c : {FoColo, ColorSelectGradient1, ColorSelectGradient2, ContColor, ShadColor, BcColo})
        connect(c, &TTextColorBox::Changed, this, apply);
    connect(ToolButton21, &QToolButton::clicked, this, guarded([this] { ToolButton2100Click(); }));
    // The check boxes are connected through clicked and not toggled. Qt emits clicked for the
    // user's action but not for setChecked, so the program can set a box without running its
    // handler.
    connect(BaseLayerChbox, &QCheckBox::clicked, this, guarded([this] { BaseLayerChboxClick(); }));
    connect(BaseLayerBtn, &QPushButton::clicked, this, guarded([this] { BaseLayerBtnClick(); }));
    connect(LayerOpacity, &TSlimTrackBar::OnChange, this, apply);
    connect(EnProp, &QCheckBox::clicked, this, apply);
    connect(Ratios, &TSlimTrackBar::OnChange, this, apply);
    connect(Contas, &QCheckBox::clicked, this, apply);
    connect(SC, &TSlimTrackBar::OnChange, this, apply);  // the outline width's change
    connect(Shadas, &QCheckBox::clicked, this, apply);
    connect(CheckBoxTextAngle, &QCheckBox::clicked, this, apply);
    connect(GaugeBarTextAngle, &TSlimTrackBar::OnChange, this, guarded([this] { GaugeBarTextAngleChange(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { ClearAngleTextLayer(); }));
    connect(AlphaCheck, &QCheckBox::clicked, this, apply);
    connect(Apllas, &QPushButton::clicked, this, apply);
    connect(ShowTxtAddonsSB, &QToolButton::clicked, this, guarded([this] { ShowTxtAddonsSBClick(); }));
    connect(Button18, &QPushButton::clicked, this, guarded([this] { Button18Click(); }));
    connect(Button19, &QPushButton::clicked, this, guarded([this] { Button19Click(); }));
    connect(N116, &QAction::triggered, this, [this] { Rtf->copy(); });
    connect(N117, &QAction::triggered, this, [this] { Rtf->paste(); });
    connect(N114, &QAction::triggered, this, [this] { Rtf->clear(); });
    // The chosen phrase replaces the whole text and is not inserted at the cursor. The textChanged
    // signal that follows starts the live update.
    for (QAction* a : GreetingItems)
        connect(a, &QAction::triggered, this, [this, a] { Rtf->setPlainText(a->text()); });
    connect(TextMenu, &QMenu::aboutToShow, this, [this] { TextMenuPopup(); });
    ResetDecor();
}

void TTextPanel::TextMenuPopup()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // mimeData can be null, for instance when the clipboard gives nothing, and then pasting is
    // switched off like for contents without text.
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    N117->setEnabled(data && data->hasText());
}

void TTextPanel::SetParams()
{
    // Shows the text edit on white while the caption's background is transparent and on the chosen
    // background colour otherwise. Only the edit's palette changes here; the layer gets its
    // background from SetTextParams.
    const QColor back = AlphaCheck->isChecked() ? QColor(Qt::white) : BcColo->Color();
    QPalette pal = Rtf->palette();
    pal.setColor(QPalette::Base, back);
    Rtf->setPalette(pal);
    Rtf->viewport()->update();
}

void TTextPanel::ShowTxtAddonsSBClick()
{
    // isVisible is also false while a parent is hidden, so it tells the group's own state only
    // when the panel is on screen, as it is when its button or label is clicked.
    const bool show = !TxtAddonsGroupBox->isVisible();
    TxtAddonsGroupBox->setVisible(show);
    ShowTxtAddonsLbl->setText(show ? QStringLiteral("Скрыть дополнительные параметры")
                                   : QStringLiteral("[Контур, тень, поворот...]"));
    ShowTxtAddonsSB->setIcon(AddonsIcon(show));
    TextPanel->adjustSize();
    // The side column takes the panel's new height, and the scroll range
    // that goes with it, once the layouts asked for have run: the panel's
    // buttons are then brought into sight below the settings shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (TextPanel->isVisible())
        m_form->ScrollBox1Rangering(TextPanel);
}

void TTextPanel::ResetDecor()
{
    // The outline, shadow and proportion controls can be used only while their box is ticked. The
    // angle slider is left out, because SetEnabledTxtAngle and SetTextParams handle it.
    SC->setEnabled(Contas->isChecked());
    ContColor->setEnabled(Contas->isChecked());
    ShadColor->setEnabled(Shadas->isChecked());
    Ratios->setEnabled(EnProp->isChecked());
}

// Switching the angle off also unticks its box, so the next SetTextParams gives the text an angle
// of 0. Switching it on does not tick the box again; the slider follows the box. The signals are
// blocked so that this cannot start a live update from inside ApllasClick.
void TTextPanel::SetEnabledTxtAngle(bool enabled)
{
    const QSignalBlocker b1(CheckBoxTextAngle);
    const QSignalBlocker b2(GaugeBarTextAngle);
    if (!enabled)
        CheckBoxTextAngle->setChecked(false);
    CheckBoxTextAngle->setEnabled(enabled);
    BitBtn2->setEnabled(enabled);
    GaugeBarTextAngle->setEnabled(CheckBoxTextAngle->isChecked());
}

void TTextPanel::ClearAngleTextLayer()
{
    // With a backing and a turned text, the reset goes through the sticker code and then puts
    // selection and frame on the backing. In all other cases the slider returns to 0 and
    // ApllasClick lays the text out. The slider's signal is blocked both times, so the reset does
    // not start a second update.
    if (Backing && BaseLayerChbox->isChecked() && GaugeBarTextAngle->Position() != 0) {
        {
            const QSignalBlocker block(GaugeBarTextAngle);
            GaugeBarTextAngle->SetPosition(0);
        }
        Backing->OpenStickerCatalog(true);
        TMainFormLayers* layers = Layers();
        // A null layers pointer gives a null argument, and dynamic_cast of null is null, so inside
        // the branch layers is known to be valid.
        if (TPositionedLayer* base = dynamic_cast<TPositionedLayer*>(layers ? layers->BaseLayer : nullptr)) {
            layers->SetSelection(base);
            if (layers->RBLayer) {
                layers->RBLayer->SetChildLayer(base);
                layers->RBLayer->SetLocation(base->Location());
            }
        }
        return;
    }
    {
        const QSignalBlocker block(GaugeBarTextAngle);
        GaugeBarTextAngle->SetPosition(0);
    }
    ApllasClick();
}

void TTextPanel::GaugeBarTextAngleChange()
{
    GaugeBarTextAngle->setToolTip(QString::number(GaugeBarTextAngle->Position()));
    ApllasClick();
}

void TTextPanel::BaseLayerChboxClick()
{
    // The flag is off only while the backing box is being handled. The scope guard turns it on
    // again on every way out, an exception included.
    StatringTxtEnabled = false;
    auto restore = qScopeGuard([this] { StatringTxtEnabled = true; });
    if (Backing && TextLayer())
        Backing->BaseLayerChboxClick();
}

void TTextPanel::BaseLayerBtnClick()
{
    if (Backing && TextLayer())
        Backing->OpenStickerCatalog(false);
}

void TTextPanel::ToolButton2100Click()
{
    // The picked colour does not come back here. It arrives through the target that
    // AttachTextPanel registers with TSTC, which sets FoColo and selects the solid fill.
    if (TSTC* picker = STC())
        picker->Open(m_form);
}

// ---- Start --------------------------------------------------------------------------------

void TTextPanel::SetStartValues()
{
    // The program sets these itself: no handler runs meanwhile.
    const QSignalBlocker blocks[] = {
        QSignalBlocker(Rtf),          QSignalBlocker(FoSize),         QSignalBlocker(Fontos),
        QSignalBlocker(BoldButton),   QSignalBlocker(ItBut),          QSignalBlocker(RadioButtonFillSolid),
        QSignalBlocker(FoColo),       QSignalBlocker(ColorSelectGradient1), QSignalBlocker(ColorSelectGradient2),
        QSignalBlocker(LayerOpacity), QSignalBlocker(EnProp),         QSignalBlocker(Ratios),
        QSignalBlocker(Contas),       QSignalBlocker(SC),             QSignalBlocker(ContColor),
        QSignalBlocker(Shadas),       QSignalBlocker(ShadColor),      QSignalBlocker(CheckBoxTextAngle),
        QSignalBlocker(GaugeBarTextAngle), QSignalBlocker(AlphaCheck), QSignalBlocker(BcColo)};
    const int W = m_form->ImgView->Bitmap().Width();
    // A tenth of the picture's width, rounded: a width of 1234 gives 123. AddTextClick uses the
    // same formula for the layer, so box and text agree at the start. A picture 100 wide gives 10
    // here, which the first FitFontSize raises to 15.
    FoSize->setEditText(QString::number(int(std::nearbyint(W / 10.0))));
    Rtf->setPlainText(QStringLiteral("Новый текст"));
    BoldButton->setChecked(false);
    ItBut->setChecked(false);
    RadioButtonFillSolid->setChecked(true);
    FoColo->SetColor(Qt::black);
    // Blue: the value is in Windows order, with blue in the third byte. FromWin converts it for
    // the colour box.
    ColorSelectGradient1->SetColor(FromWin(0xFF0000));
    ColorSelectGradient2->SetColor(Qt::white);
    LayerOpacity->SetPosition(255);
    EnProp->setChecked(false);
    Ratios->SetPosition(100);
    Contas->setChecked(false);
    SC->SetPosition(4);
    ContColor->SetColor(FromWin(0x00FF00));
    Shadas->setChecked(false);
    ShadColor->SetColor(Qt::black);
    CheckBoxTextAngle->setChecked(false);
    GaugeBarTextAngle->SetPosition(0);
    AlphaCheck->setChecked(true);
    BcColo->SetColor(FromWin(15780518));
    BcColo->setEnabled(false);
    // The fill controls follow the solid choice.
    FoColo->setVisible(true);
    ToolButton21->setVisible(true);
    ColorSelectGradient1->setVisible(false);
    ColorSelectGradient2->setVisible(false);
    BitBtnTexture->setVisible(false);
    // Called after the angle box has been unticked, so the box and the reset button become usable
    // while the slider stays disabled until the box is ticked.
    SetEnabledTxtAngle(true);
    ResetDecor();

    TxtAddonsGroupBox->hide();
    ShowTxtAddonsLbl->setText(QStringLiteral("[Контур, тень, поворот...]"));
    ShowTxtAddonsSB->setIcon(AddonsIcon(false));
}

// Returns false when there is no picture, when the form is held by another function, when the
// gallery is cancelled or when the form has no layers object. The menu and tool button ignore the
// result; PlayText turns it into a skipped step or an error. On success a selected, rendered text
// layer exists and the form is locked for this tool.
bool TTextPanel::AddTextClick()
{
    TMainForm* f = m_form;
    ErrorApplay = false;
    Backing->StickerSelectedName.clear();
    if (!f->HasPicture())
        return false;
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return false;
    {
        const QSignalBlocker b1(ToolButton3), b2(ToolButton7), b3(ToolButton11);
        ToolButton3->setChecked(false);
        ToolButton7->setChecked(false);
        ToolButton11->setChecked(false);
    }

    // The style gallery, unless the user asked not to see it again; never
    // during a replay.
    bool showGallery = true;
    {
        TRegistry reg;
        reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
        // A missing key, a missing value and a value that can't be read as a Boolean all leave
        // showGallery true, so a registry problem shows the gallery and does not stop the tool.
        if (reg.OpenKeyReadOnly(ProgramRegistryKey) && reg.ValueExists(kGalleryValue)) {
            try {
                showGallery = !reg.ReadBool(kGalleryValue);
            } catch (const ERegistryException&) {
            }
        }
    }
    bool styleChosen = false;
    if (showGallery && !Replaying() && StyleGallery) {
        const TTextGalleryResult r = StyleGallery();
        // Cancelling leaves before other panels are closed, the form is locked or a layer is made,
        // so there is nothing to take back.
        if (r == TTextGalleryResult::Cancelled)
            return false;
        styleChosen = r == TTextGalleryResult::Chosen;
    }

    // The origin is what RunWithOrigin noted around the call in AttachTextPanel. It is used only
    // for the usage report and does not change how the tool starts.
    QString origin;
    switch (CurrentCommandOrigin()) {
    case TCommandOrigin::FunctionCatalogue: origin = QStringLiteral("Каталог функций"); break;
    case TCommandOrigin::MainToolBar: origin = QStringLiteral("Тулбар"); break;
    case TCommandOrigin::MainMenu: origin = QStringLiteral("Главное меню"); break;
    default: origin = QStringLiteral("Неопределённое место вызова"); break;
    }
    SendUsage(QStringLiteral("Tекст(добавить надпись)"), origin);

    // StatringTxt lets the guard in TimerUpdateTextTimerHelp call RepaintTextLocation. That method
    // clears it once a backing layer is found, so the correction against the backing is made once
    // per start; OK and Cancel clear it too.
    StatringTxt = true;
    StatringTxtEnabled = true;
    {
        const QSignalBlocker block(Fontos);
        // "Arial" itself, or the face that stands in for it here.
        const int arial = Fontos->findText(InstalledFontFamily(QStringLiteral("Arial")));
        // findText gives -1 when the family is not listed. The box then keeps the font it shows,
        // and FontosChange uses that.
        if (arial >= 0)
            Fontos->setCurrentIndex(arial);
        SetParams();
    }
    {
        const QSignalBlocker block(BaseLayerChbox);
        BaseLayerChbox->setChecked(false);
    }
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    // Must come before the new layer is made: this panel is itself registered as a side panel, and
    // its close handler is DropLayer, which would delete the text layer.
    f->CloseOtherPanels();

    SetStartValues();
    TextPanel->show();
    TextPanel->adjustSize();
    // Lets the panel lay itself out and paint before the slower setup. User input is held back, so
    // no click or key can reach the half-started tool.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    TMainFormLayers* layers = Layers();
    if (!layers)
        return false;
    TImgView32* view = f->ImgView;
    // The picture as it is now is what Cancel puts back.
    f->BaseBitmap = view->Bitmap();

    // Painting stays off from here to the end, across the first live update, its own nested freeze
    // and the centring, so the text is not seen jumping to its place.
    TPaintFreeze freeze(f);
    TextBegin = true;
    auto endSetup = qScopeGuard([this] { TextBegin = false; });

    // The layer belongs to the view's layer collection. DropLayer removes it with the collection's
    // Delete, so no other owner may delete it.
    auto* layer = new TTextLayer(&view->Layers());
    layers->TextLayer = layer;
    layer->OriginalText = QStringLiteral("Новый текст");
    layer->Text.SetFillSolid(ToColor32(FoColo->Color()));
    layer->Text.FillGradient().SetColor1(ToColor32(ColorSelectGradient1->Color()));
    layer->Text.FillGradient().SetColor2(ToColor32(ColorSelectGradient2->Color()));
    layer->Text.SetFillMode(RadioButtonFillGradient->isChecked()  ? tfmGradient
                            : RadioButtonFillTexture->isChecked() ? tfmTexture
                                                                  : tfmSolid);
    // Takes font, size, styles and alignment from the controls. It also starts the delayed update
    // through ApllasClick; the direct TimerUpdateTextTimer call below stops that timer, so setup
    // does not cause a second layout later.
    FontosChange();
    layer->Text.SetCoreAngle(0);
    layer->Text.SetContureEnable(Contas->isChecked());
    layer->Text.SetContureLength(SC->Position());
    layer->Text.SetContureColor(ToColor32(ContColor->Color()));
    layer->Text.SetShadowEnable(Shadas->isChecked());
    layer->Text.SetShadowColor(ToColor32(ShadColor->Color()));
    layer->Bitmap().SetMasterAlpha(uint8_t(LayerOpacity->Position()));

    const double W = view->Bitmap().Width(), H = view->Bitmap().Height();
    // The height has to be set before the first location is worked out, because FirstTextLocation
    // takes the font height the text object reports.
    layer->Text.SetFontHeight(std::nearbyint(W / 10));
    const TLayerRect first = FirstTextLocation(W, H, layer->Text.FontHeight());
    layer->Proportionality = false;
    layer->ProportionalValue = 1;
    // A plain caption starts flush left, one with a style from the gallery centred. The button's
    // signals are blocked, so FontosChange does not run; the live updates carry on with the value
    // the layer already has.
    if (!styleChosen) {
        const QSignalBlocker block(ToolButton3);
        ToolButton3->setChecked(true);
    } else {
        const QSignalBlocker block(ToolButton7);
        ToolButton7->setChecked(true);
    }
    layer->SetLocation(first);
    layer->Tag = kTextLayerTag;
    layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    layer->RepaintText();
    layers->SetSelection(layer);
    // The frame takes the text as its child and the same rectangle. TimerUpdateTextTimerHelp
    // decides by the frame's child whether text or backing is being edited, so this link must
    // exist before the first update.
    if (layers->RBLayer) {
        layers->RBLayer->SetChildLayer(layer);
        layers->RBLayer->SetLocation(layer->Location());
    }
    layers->LayerInterpolateClick(true);

    // The lock and the caption below are what Editing() tests. Until both are set, OK would drop
    // the layer and the arrow keys would not move it.
    f->SetBlockProcess(true);
    f->BlockText = CAPTION_SM_TEXT;
    f->ScrollBox1Rangering(TextPanel);

    // Called directly and not through the timer, since the centring that follows needs the
    // rectangle of the text as rendered, not the provisional first one.
    TimerUpdateTextTimer();

    // Centre the rendered text on the picture.
    if (layers->RBLayer && layers->Selection()) {
        const TLayerRect centred = CentredAt(layers->RBLayer->Location(), W / 2, H / 2);
        layers->Selection()->SetLocation(centred);
        layers->RBLayer->SetChildLayer(layers->Selection());
    }
    // A fresh backing state and an empty, hidden backing layer.
    Backing->StartTool();
    if (styleChosen && ApplyPreset) {
        ApplyPreset();
        // For texture and picture stickers the selected name is the definition's path with the
        // last extension replaced by .png: /s/frame.xml gives /s/frame.png, and /s/a.b.xml gives
        // /s/a.b.png. With no definition file the name stays empty, as cleared at the top.
        if (Backing->StickerCreator && (Backing->StickerCreator->StickerType == sttyTexture ||
                                        Backing->StickerCreator->StickerType == sttyPicture)) {
            const QFileInfo def(Backing->StickerCreator->StickerFullFileName());
            if (!def.fileName().isEmpty())
                Backing->StickerSelectedName = def.absolutePath() + QLatin1Char('/') + def.completeBaseName() +
                                               QStringLiteral(".png");
        }
    }
    view->viewport()->update();
    return true;
}

// ---- Live update ----------------------------------------------------------------------------

void TTextPanel::ApllasClick()
{
    // Stopping first and starting last makes every change wait the full delay anew. Without a text
    // layer the timer stays stopped, so a late signal from a control cannot start an update after
    // the tool has ended.
    TimerUpdateText.stop();
    if (!TextLayer())
        return;
    SelectSomething();
    // The backing is laid out anew.
    Backing->OldLocationW = -1;
    Backing->notFirstRotateBaseLayer = false;
    // Whether the text may be turned depends on the backing, so the angle controls are brought
    // into line with it at each change, but only once a sticker object exists.
    if (Backing->StickerCreator)
        SetEnabledTxtAngle(Backing->RotationAllowed());
    TimerUpdateText.start();
}

// An existing selection is kept. Without one, the backing is selected if its box is ticked and it
// is visible, otherwise the text. The live update returns early when nothing is selected, so
// callers run this first.
void TTextPanel::SelectSomething()
{
    TMainFormLayers* layers = Layers();
    if (!layers || layers->Selection())
        return;
    if (BaseLayerChbox->isChecked() && Backing->Visible())
        layers->SetSelection(Backing->BaseLayer());
    else if (TTextLayer* layer = TextLayer())
        layers->SetSelection(layer);
}

void TTextPanel::TimerUpdateTextTimer() { TimerUpdateTextTimerHelp(); }

// Fits the font to the layer's rectangle, rounds it, limits it to 15 through MaxTextFontHeight and
// writes the result to both the size box and the layer. Returns true when the size ends at 15.
// With resetOffsets, a size that had to be raised also clears the distance between text and
// backing: 9.2 becomes 9, then 15 with the offsets cleared; 14.6 rounds to 15 and keeps them.
bool TTextPanel::FitFontSize(bool resetOffsets)
{
    TTextLayer* layer = TextLayer();
    if (!layer)
        return false;
    const QSignalBlocker block(FoSize);
    layer->AdaptiveText(layer->Location());
    double h = layer->Text.FontHeight();
    if (!std::isfinite(h))
        h = kMinFontSize;
    // Converting a double outside the range of int is undefined behaviour in C++, so the value is
    // limited before the cast. The real upper limit follows on the next line.
    int size = int(std::clamp(std::nearbyint(h), -1e9, 1e9));
    size = std::min(size, int(MaxTextFontHeight));
    if (size < kMinFontSize) {
        size = kMinFontSize;
        if (resetOffsets)
            Backing->Offsets = {};
    }
    FoSize->setEditText(QString::number(size));
    // The height is read back from the box, so the layer gets exactly the number the user sees and
    // not the unrounded fit.
    layer->Text.SetFontHeight(FoSizeNumber(FoSize));
    return size == kMinFontSize;
}

// The live update: takes the controls' values, fits the font, renders, pulls the text into the
// picture, fits again and lays out the backing. The scope guard does the second half: frame,
// offsets, correction of the place and the retry with a smaller font. Two of these steps call this
// method again, so state must be consistent before each of them.
void TTextPanel::TimerUpdateTextTimerHelp()
{
    // Direct calls from AddTextClick, PlayText or OK may come while the timer is running. Stopping
    // it here keeps the same change from being laid out twice.
    TimerUpdateText.stop();
    TMainFormLayers* layers = Layers();
    TTextLayer* layer = TextLayer();
    if (!layers || !layer)
        return;
    ErrorApplay = false;
    TextProcessing = true;
    TPaintFreeze freeze(m_form);
    SelectSomething();
    // The place is taken before anything below moves a layer. RepaintTextLocation later needs it
    // as the text's starting place, next to the place the layout produced.
    const TLayerRect start = GetActualTextLocation();
    useOldActualLocationGlobal = false;
    const TBitmap32& picture = m_form->ImgView->Bitmap();
    const double W = picture.Width(), H = picture.Height();

    // Runs on the early return for a missing selection as well. It is declared after the freeze,
    // and locals are destroyed in reverse order, so all its moves and nested updates happen before
    // painting is switched on again.
    auto finish = qScopeGuard([&] {
        TextProcessing = false;
        ResetDecor();
        TTextLayer* l = TextLayer();
        auto* base = dynamic_cast<TPositionedLayer*>(layers->BaseLayer);
        if (TVqRubberbandLayer* rb = layers->RBLayer) {
            // A frame on the backing follows the backing. Otherwise the text's rectangle goes to
            // the frame and to the layer the frame holds, since the update may have moved the text
            // without the frame.
            if (base && rb->ChildLayer() == base) {
                rb->SetLocation(base->Location());
            } else if (l) {
                if (TPositionedLayer* child = rb->ChildLayer())
                    child->SetLocation(l->Location());
                rb->SetLocation(l->Location());
            }
            rb->BringToFront();
        }
        if (l && base && base->Visible()) {
            // The offset is the text's corner minus the backing's: text at 120 and backing at 100
            // give 20. It is taken only while the backing is visible, so a hidden backing's
            // rectangle does not replace the last useful distance.
            Backing->Offsets.Left = l->Location().Left - base->Location().Left;
            Backing->Offsets.Top = l->Location().Top - base->Location().Top;
        }
        if (StatringTxt)
            RepaintTextLocation(start);
        if (ErrorApplay) {
            // The backing could not be sized or painted: a smaller font, down
            // to 15, and again. At 15 the text stays without it, and a
            // backing that was never painted is not left on show.
            if (MinimumMark) {
                ErrorApplay = false;
                if (TImageLayer* base = Backing->BaseLayer())
                    base->SetVisible(false);
            } else if (TTextLayer* t = TextLayer()) {
                // Halves the font and tries again: 80 becomes 40, while 25 gives 12, which is
                // raised to 15 and clears the offsets because the old distance belonged to a
                // larger text.
                int size = int(std::nearbyint(t->Text.FontHeight() / 2));
                if (size < kMinFontSize) {
                    size = kMinFontSize;
                    Backing->Offsets = {};
                }
                {
                    // Without the blocker the new text would run FoSizeChange and start the timer,
                    // on top of the direct call below.
                    const QSignalBlocker block(FoSize);
                    FoSize->setEditText(QString::number(size));
                }
                t->Text.SetFontHeight(size);
                TimerUpdateTextTimerHelp();
            }
            // The nested call may have cleared the error, so the flag is tested again. The box
            // then shows whether a backing is really visible, without running the box's handler.
            if (!ErrorApplay) {
                const QSignalBlocker block(BaseLayerChbox);
                BaseLayerChbox->setChecked(Backing->Visible());
            }
        }
        m_form->ImgView->viewport()->update();
    });

    if (!layers->Selection())
        return;
    // During a replay the layer holds the values read from the step, while the controls still show
    // the start values. Reading the controls here would overwrite the step.
    if (!Replaying())
        SetTextParams();
    // Remembered for the guard: if the backing then fails, a text already at 15 cannot get
    // smaller, so the backing is hidden and no retry is made.
    MinimumMark = FitFontSize(true);
    layer->RepaintText();
    const TLayerRect shrunk = ShrinkIntoPicture(layer->Location(), W, H);
    TVqRubberbandLayer* rb = layers->RBLayer;
    if (rb && rb->ChildLayer() == layer)
        layers->Selection()->SetLocation(shrunk);
    // A frame that holds neither the text nor the backing, or nothing at all, is put on the
    // selected layer, so that the steps below and the guard work with a known child.
    if (rb && rb->ChildLayer() != layer && rb->ChildLayer() != layers->BaseLayer)
        rb->SetChildLayer(layers->Selection());
    layer->BringToFront();
    if (rb && rb->ChildLayer() == layer)
        rb->SetLocation(shrunk);
    else
        layer->SetLocation(shrunk);
    // The rectangle may just have shrunk, so the font is fitted a second time to the final one.
    // The offsets are kept, because the first fit has already cleared them if that was needed.
    FitFontSize(false);
    // The backing is laid out last, since it is placed around the text's final rectangle and font.
    // The caption test keeps it from running before AddTextClick has taken the lock.
    if (m_form->BlockText == CAPTION_SM_TEXT && BaseLayerChbox->isChecked())
        Backing->LayoutInLiveUpdate();
}

// A remembered rectangle wins over the frame's child and is used once: reading it clears the flag.
// With neither, a default rectangle is returned.
TLayerRect TTextPanel::GetActualTextLocation()
{
    TLayerRect r;
    TMainFormLayers* layers = Layers();
    if (useOldActualLocationGlobal)
        r = oldActualLocationGlobal;
    else if (layers && layers->RBLayer && layers->RBLayer->ChildLayer())
        r = layers->RBLayer->ChildLayer()->Location();
    useOldActualLocationGlobal = false;
    return r;
}

void TTextPanel::RepaintTextLocation(const TLayerRect& actual)
{
    // Only with a backing layer beside the text; the backing arrives with the stickers.
    TMainFormLayers* layers = Layers();
    TTextLayer* layer = TextLayer();
    if (!layers || !layer || !layers->BaseLayer)
        return;
    auto* base = dynamic_cast<TPositionedLayer*>(layers->BaseLayer);
    if (!base)
        return;
    // Cleared before the nested update below. Its guard would otherwise come back into this
    // method.
    StatringTxt = false;
    const TLayerRect corrected =
        CorrectTextLocation(BaseLayerChbox->isChecked(), base->Location(), layer->Location(), actual);
    // When the corrected place equals the present one, the second update is left out, since it
    // would only repeat the layout.
    if (IsIdentLocations(corrected, layer->Location()))
        return;
    layer->SetLocation(corrected);
    TimerUpdateTextTimerHelp();
}

// Copies the controls to the text layer: proportions, text, colours, outline, shadow, angle and
// fill. Font name, size, style and alignment are not read here but in FontosChange, so a new
// control of that kind belongs there.
void TTextPanel::SetTextParams()
{
    TMainFormLayers* layers = Layers();
    TTextLayer* layer = TextLayer();
    if (!layers || !layers->Selection() || !layer)
        return;
    TGR32_Text& t = layer->Text;
    // Proportions: only the glyphs' width follows the ratio.
    layer->Proportionality = EnProp->isChecked();
    // The slider runs from 50 to 200, which gives 0.5 to 2.0. The value is stored even with the
    // box unticked, but the font scale uses it only when ticked: at 150 the glyphs are 1.5 times
    // as wide, or 1.0 without the tick. The vertical scale is kept.
    layer->ProportionalValue = Ratios->Position() / 100.0;
    layer->SetLocation(layer->Location());
    t.SetFontScale({EnProp->isChecked() ? layer->ProportionalValue : 1.0, t.FontScale().Y});

    QString text = Rtf->toPlainText();
    // Needed although the edit replaces tabs too: text put in with setPlainText does not pass
    // through its key and paste handling.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // The edit separates lines with LF alone, while the layer and the macro step use CR LF: "a",
    // LF, "b" becomes "a", CR, LF, "b".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    layer->OriginalText = text;

    t.SetBackgroundTransparent(AlphaCheck->isChecked());
    t.SetBackgroundColor(ToWinColor(BcColo->Color()));
    layer->Bitmap().SetMasterAlpha(uint8_t(std::clamp(LayerOpacity->Position(), 0, 255)));
    t.SetContureEnable(Contas->isChecked());
    t.SetContureLength(SC->Position());
    t.SetContureColor(ToColor32(ContColor->Color()));
    t.SetShadowEnable(Shadas->isChecked());
    t.SetShadowColor(ToColor32(ShadColor->Color()));
    if (CheckBoxTextAngle->isChecked()) {
        GaugeBarTextAngle->setEnabled(true);
        // The sign is turned round: a slider position of 30 gives the text an angle of -30. An
        // unticked box gives 0 and leaves the slider's position as it is, so ticking it again
        // brings the old angle back.
        t.SetCoreAngle(-GaugeBarTextAngle->Position());
    } else {
        GaugeBarTextAngle->setEnabled(false);
        t.SetCoreAngle(0);
    }
    const bool solid = RadioButtonFillSolid->isChecked();
    const bool gradient = RadioButtonFillGradient->isChecked();
    const bool texture = RadioButtonFillTexture->isChecked();
    FoColo->setVisible(solid);
    ToolButton21->setVisible(solid);
    ColorSelectGradient1->setVisible(gradient);
    ColorSelectGradient2->setVisible(gradient);
    BitBtnTexture->setVisible(texture);
    // Only the mode selects what is drawn. The solid and gradient colours below are stored in
    // every mode, so switching the fill does not lose them.
    t.SetFillMode(gradient ? tfmGradient : texture ? tfmTexture : tfmSolid);
    t.SetFillSolid(ToColor32(FoColo->Color()));
    t.FillGradient().SetColor1(ToColor32(ColorSelectGradient1->Color()));
    t.FillGradient().SetColor2(ToColor32(ColorSelectGradient2->Color()));
}

void TTextPanel::FontosChange()
{
    // If nothing is selected, the block below would be skipped and the new font lost until the
    // next change, so a layer is selected first.
    SelectSomething();
    TMainFormLayers* layers = Layers();
    TTextLayer* layer = TextLayer();
    if (layers && layers->Selection() && layer) {
        TGR32_Text& t = layer->Text;
        t.SetFontName(Fontos->currentText());
        bool ok = false;
        const int size = FoSize->currentText().trimmed().toInt(&ok);
        // Text that is not a number leaves the layer's height as it was, and the name, style and
        // alignment are still applied.
        if (ok)
            t.SetFontHeight(size);
        TFontStyles style = 0;
        if (BoldButton->isChecked())
            style |= fsBold;
        if (ItBut->isChecked())
            style |= fsItalic;
        t.SetFontStyle(style);
        // With no alignment button pressed, none of the three tests applies and the text keeps the
        // alignment it has.
        if (ToolButton3->isChecked())
            t.SetCoreHAlign(tahLeft);
        if (ToolButton7->isChecked())
            t.SetCoreHAlign(tahCenter);
        if (ToolButton11->isChecked())
            t.SetCoreHAlign(tahRight);
    }
    ApllasClick();
}

void TTextPanel::ShowFontSizeInUse()
{
    // A number below the smallest size ("0", "1" on the way to "18") or no
    // number at all is not taken: once the box is left it shows the size the
    // text has.
    TTextLayer* layer = TextLayer();
    bool ok = false;
    const int typed = FoSize->currentText().trimmed().toInt(&ok);
    // A number from 15 up has already been taken by FoSizeChange and stays. Anything else is
    // replaced: with the text at 48, a box left at "7" or empty shows "48" again. The signals are
    // blocked because the text itself does not change.
    if (!layer || (ok && typed >= kMinFontSize))
        return;
    const double h = layer->Text.FontHeight();
    if (!std::isfinite(h))
        return;
    const QSignalBlocker block(FoSize);
    FoSize->setEditText(QString::number(int(std::nearbyint(h))));
}

void TTextPanel::FoSizeChange()
{
    // While "18" is being typed, the "1" is below 15 and is ignored, and "18" is applied. An empty
    // box counts as 15 and passes, but FontosChange then finds no number and leaves the height
    // alone.
    if (FoSizeNumber(FoSize) >= kMinFontSize)
        FontosChange();
}

// ---- OK and Cancel --------------------------------------------------------------------------

void TTextPanel::Button18Click()
{
    TMainForm* f = m_form;
    // The detached copies must live until SaveTemp is done, because the parameter writer reads
    // them. Releasing them and the lock in a guard covers the early return and exceptions as well.
    auto finish = qScopeGuard([this, f] {
        StatringTxt = false;
        TextLayerForMacros.reset();
        Backing->BaseLayerForMacros.reset();
        f->SetBlockProcess(false);
    });
    // Read before the timer is stopped, because a stopped timer no longer tells that a change was
    // waiting.
    const bool pending = TimerUpdateText.isActive();
    TimerUpdateText.stop();
    TMainFormLayers* layers = Layers();
    TTextLayer* layer = TextLayer();
    // OK without a running edit, for instance after the layer has gone, commits nothing. It drops
    // what is left and hides the panel, and the guard still releases the lock.
    if (!layers || !layer || !Editing()) {
        DropLayer();
        TextPanel->hide();
        return;
    }
    // A change still waiting for its live update is laid out first. Without
    // one the layers go in as the preview shows them: a further update would
    // fit the font to a shrunk rectangle a second time and render a smaller
    // caption than the one shown.
    if (pending)
        TimerUpdateTextTimerHelp();
    // The copies are made only while a macro is recorded, and before the merge, which takes the
    // layers apart. The null collection keeps them out of the view. A backing is copied only when
    // its box is ticked.
    if (f->MacroRecorder && f->MacroRecorder->IsRecording()) {
        TextLayerForMacros = std::make_unique<TTextLayer>(nullptr);
        TextLayerForMacros->CopyFrom(layer, true);
        Backing->BaseLayerForMacros.reset();
        if (BaseLayerChbox->isChecked())
            if (TImageLayer* base = Backing->BaseLayer()) {
                Backing->BaseLayerForMacros = std::make_unique<TImageLayer>(nullptr);
                Backing->BaseLayerForMacros->CopyFrom(base, true);
                Backing->BaseLayerForMacros->SetLocation(base->Location());
            }
    }
    // First the layers are merged into the picture, then SaveTemp stores the result under this
    // tool's caption and operation. The other order would store a picture without the caption.
    layers->mnFlattenClick();
    f->SaveTemp(CAPTION_SM_TEXT, TMacroOperationId::Text);
    TextPanel->hide();
    Backing->EndTool();
}

void TTextPanel::Button19Click()
{
    TMainForm* f = m_form;
    // Runs after everything below, so the form stays locked until the picture is back and the
    // panel is closed, whichever way the method is left.
    auto finish = qScopeGuard([this, f] {
        StatringTxt = false;
        TextLayerForMacros.reset();
        f->SetBlockProcess(false);
        if (f->OtherMainForm)
            f->OtherMainForm->SetPanelNexPhotoSize();
    });
    // Stopped first, so that no delayed update can work on the layers while they are being
    // removed.
    TimerUpdateText.stop();
    ButtonClipArtCancelClick(f);
    TextPanel->hide();
    Backing->EndTool();
    AfterCancel(f);
}

void TTextPanel::DropLayer()
{
    TimerUpdateText.stop();
    TMainFormLayers* layers = Layers();
    if (!layers)
        return;
    // The backing goes first. The selection is cleared before the text layer is deleted, and the
    // slot set to null afterwards, so that neither is left pointing at a deleted layer. Nothing is
    // merged: the caption is discarded.
    Backing->DropLayer();
    TLayerCollection& all = m_form->ImgView->Layers();
    if (TTextLayer* layer = TextLayer()) {
        layers->SetSelection(nullptr);
        all.Delete(layer);
    }
    layers->TextLayer = nullptr;
    m_form->ImgView->viewport()->update();
}

// Gives the parameter text for the recorded step. It returns an empty string unless OK made a copy
// of the text layer, which it does only while recording.
QString TTextPanel::AddSeveralParametrForText() const
{
    // Read while OK commits: the detached copy outlives the merge.
    if (!TextLayerForMacros)
        return QString();
    const TBitmap32& picture = m_form->ImgView->Bitmap();
    TTextStepBacking backing;
    backing.Checked = BaseLayerChbox->isChecked();
    backing.HasSticker = Backing->StickerCreator != nullptr;
    if (Backing->StickerCreator) {
        // A colour backing has no definition file: its stale name would
        // replay another sticker, so none is written.
        if (Backing->StickerCreator->StickerType != sttyColorSolid)
            backing.StickerFile = Backing->StickerCreator->StickerFileName;
        else {
            backing.Colour = true;
            backing.ColourValue = uint32_t(Backing->StickerCreator->ColorSolidValue);
        }
    }
    // Without a copied backing the location keeps its default value. The recorded rectangles
    // belong to the picture size passed below, which PlayText needs to scale them to another
    // picture.
    if (Backing->BaseLayerForMacros)
        backing.Location = Backing->BaseLayerForMacros->Location();
    return WriteTextStep(TextStepFromLayer(*TextLayerForMacros, picture.Width(), picture.Height(), backing));
}

// ---- Placement by hand ----------------------------------------------------------------------

void TTextPanel::ImgViewMouseUpHelp()
{
    TMainFormLayers* layers = Layers();
    TTextLayer* layer = TextLayer();
    if (!layers || !layers->Selection() || !layer || !TextPanel->isVisible())
        return;
    // OldTextHeight is noted at mouse down. A plain move keeps the height and needs no new layout,
    // while a drag that resizes the text changes it and starts the live update. Both values are
    // rounded, so 80.3 and 79.8 count as equal.
    if (int(std::nearbyint(layer->Location().Height())) != OldTextHeight)
        ApllasClick();
}

// Moves the layer in the frame by one arrow key press, with the step depending on Shift and the
// picture's size. Returns false, with nothing moved, for other keys or when the tool is not
// editing.
bool TTextPanel::MoveByKey(int key, bool shift)
{
    TMainFormLayers* layers = Layers();
    if (!layers || !Editing() || !layers->Selection() || !layers->RBLayer || !layers->RBLayer->ChildLayer())
        return false;
    int direction = 0;
    switch (key) {
    case Qt::Key_Left: direction = 1; break;
    case Qt::Key_Right: direction = 2; break;
    case Qt::Key_Up: direction = 3; break;
    case Qt::Key_Down: direction = 4; break;
    default: return false;
    }
    const TBitmap32& picture = m_form->ImgView->Bitmap();
    const int step = TOtherMainForm::GetLayerNudgeStep(direction, shift, 1, picture.Width(), picture.Height());
    const TLayerRect moved = NudgeRect(layers->RBLayer->Location(), direction, step, picture.Width(), picture.Height());
    // Layer and frame get the same rectangle, so the frame stays around what it holds. No live
    // update is needed, because the size does not change.
    layers->RBLayer->ChildLayer()->SetLocation(moved);
    layers->RBLayer->SetLocation(moved);
    // With the backing on, the other layer follows.
    Backing->PairAfterKeyMove();
    m_form->ImgView->viewport()->update();
    return true;
}

bool TTextPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The label works as a second button for the extra settings. Its release event is consumed
    // here, so it goes no further.
    if (watched == ShowTxtAddonsLbl && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded(m_form, [this] { ShowTxtAddonsSBClick(); });
        return true;
    }
    const QEvent::Type type = event->type();
    if ((watched == FoSize || watched == FoSize->lineEdit()) &&
        (type == QEvent::FocusOut ||
         (type == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                       static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter))))
        ShowFontSizeInUse();
    // Most of the program's events end here, with a cheap type test before the costlier Editing().
    // The method may still be called for any object, so nothing above this line may assume a key
    // event.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !Editing())
        return false;
    // The keys move the text only while the picture's side has the focus,
    // never while an edit has it; each key is handled once, at the focus.
    QWidget* focus = m_form->focusWidget();
    if (!focus || watched != focus)
        return false;
    TImgView32* view = m_form->ImgView;
    const bool pictureSide = focus == view || focus == view->viewport() || focus == m_form->pnlImage ||
                             focus == m_form->CoolBar || focus == m_form->PanelSearch;
    if (!pictureSide)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        RunGuarded(m_form, [this, key] { MoveByKey(key->key(), key->modifiers() & Qt::ShiftModifier); });
    } else if (NeedUpdateTxtAfterHandResize) {
        RunGuarded(m_form, [this] { TimerUpdateTextTimer(); });
    }
    // The key is not consumed, so the focused widget and the program's shortcuts still receive it.
    return false;
}

// ---- Macro operation 32 ---------------------------------------------------------------------

bool TTextPanel::PlayText(const QStringList& pieces, QString* error)
{
    TMainForm* f = m_form;
    // Set before AddTextClick, which would otherwise open the style gallery, and kept until the
    // commit, so that the live updates leave the step's values alone.
    m_replaying = true;
    auto done = qScopeGuard([this] { m_replaying = false; });
    if (!AddTextClick()) {
        // With no picture the step counts as done and the macro goes on. Any other refusal is
        // reported as an error naming the function that holds the picture.
        if (!f->HasPicture())
            return true;
        if (error)
            *error = QStringLiteral("Изображение занято: %1").arg(f->BlockText);
        return false;
    }
    TTextLayer* layer = TextLayer();
    TMainFormLayers* layers = Layers();
    if (!layer || !layers)
        return false;
    const TBitmap32& picture = f->ImgView->Bitmap();
    const double W = picture.Width(), H = picture.Height();
    TTextStep step = ReadTextStep(pieces, picture.Width());
    ApplyTextStep(*layer, step);

    // The size of the picture it was recorded on.
    const double W0 = step.PictureWidth, H0 = step.PictureHeight;
    const double k = RecordedTextScale(W0, H0, W, H);
    // The recorded height is multiplied by the scale between the recorded and the present picture,
    // so the caption keeps its relation to the picture. The rectangle below uses the same factor.
    layer->Text.SetFontHeight(layer->Text.FontHeight() * k);
    const TLayerRect scaled =
        BringRectIntoPicture(ScaleRecordedTextRect(step.Location, W0, H0, W, H, k), W, H);
    // Rendered at the scaled font first, so the live update fits the font
    // to the scaled rectangle from the text's own size.
    layer->RepaintText();
    // When the frame holds the text, the rectangle is set through the frame, otherwise on the
    // layer itself.
    if (layers->RBLayer && layers->RBLayer->ChildLayer() == layer)
        layers->RBLayer->SetLocation(scaled);
    else
        layer->SetLocation(scaled);
    TimerUpdateTextTimer();
    // The backing: its sticker loaded, the box ticked, the backing at its
    // recorded place, and the text placed once more. A sticker that is not
    // there replays without a backing.
    bool withBacking = false;
    if (step.Backing) {
        // A sticker object may be left from earlier use. It is reused, and the name, type and
        // colour set below replace the old values.
        if (!Backing->StickerCreator)
            Backing->StickerCreator = std::make_unique<TStickerCreator>();
        TStickerCreator& sticker = *Backing->StickerCreator;
        sticker.StickerFileName = step.StickerFile;
        // The stored colour is used only when the step names no definition file. A step with a
        // file goes through loading, and if that fails withBacking stays false and the text is
        // played alone.
        if (step.StickerFile.isEmpty() && step.HasBackingColour) {
            // A colour backing has no definition file: the step holds its colour.
            sticker.StickerType = sttyColorSolid;
            sticker.ColorSolidValue = int(step.BackingColour);
            sticker.Loaded = true;
            withBacking = true;
        } else {
            withBacking = sticker.LoadXMLSticker(sticker.StickerFullFileName(), f);
        }
    }
    {
        // The box must be set before the next update, which lays out the backing only when it is
        // ticked. Its signals are blocked, so no handler interferes.
        const QSignalBlocker block(BaseLayerChbox);
        BaseLayerChbox->setChecked(withBacking);
    }
    TImageLayer* base = Backing->BaseLayer();
    if (withBacking && base) {
        base->SetVisible(true);
        base->SetLocation(BringRectIntoPicture(step.BackingLocation, W, H));
        // The frame goes on the backing, so that the update below keeps the recorded place of the
        // backing and does not treat the text as the layer being moved.
        if (layers->RBLayer) {
            layers->RBLayer->SetChildLayer(base);
            layers->RBLayer->SetLocation(base->Location());
        }
        Backing->OldLocationW = -1;
        Backing->notFirstRotateBaseLayer = false;
        TimerUpdateTextTimer();
    }
    if (layers->RBLayer) {
        if (withBacking && base) {
            layers->RBLayer->SetChildLayer(base);
            layers->RBLayer->SetLocation(base->Location());
        } else {
            layers->RBLayer->SetChildLayer(layer);
            layers->RBLayer->SetLocation(layer->Location());
        }
    }
    // The step is committed on the same path as the user's OK, with merging, SaveTemp and release
    // of the lock. The direct updates above have stopped the timer, so OK does not lay the text
    // out again.
    Button18Click();
    return true;
}

// ---- Attach ---------------------------------------------------------------------------------

void AttachTextPanel(TMainForm* f)
{
    auto* p = new TTextPanel(f);
    // The panel watches every event of the program and its label's. Taking
    // the window apart sends focus, child and destroy events from widgets
    // whose destructors are already running, the font size box among them:
    // the panel stops watching while the window is still whole.
    f->AddHook(TMainFormStage::Destroy, [panel = QPointer<TTextPanel>(p)] {
        // The QPointer turns null if the panel was deleted before the hook runs, and there is then
        // no filter to remove.
        if (!panel)
            return;
        if (qApp)
            qApp->removeEventFilter(panel);
        panel->ShowTxtAddonsLbl->removeEventFilter(panel);
    });
    // The origin is active only while AddTextClick runs, which is where CurrentCommandOrigin reads
    // it for the usage report.
    auto start = [f, p](TCommandOrigin origin) {
        RunGuarded(f, [f, p, origin] { f->RunWithOrigin(origin, [p] { p->AddTextClick(); }); });
    };
    // The menu item and the tool button; the dispatcher triggers the menu item.
    f->BindCommand(QStringLiteral("N76"), [start] { start(TCommandOrigin::MainMenu); });
    f->BindCommand(QStringLiteral("ToolButton6"), [start] { start(TCommandOrigin::MainToolBar); });
    // While this tool holds the form, its lock can be ended from outside the panel. These handlers
    // lead to the same OK and Cancel as the buttons, so both ways clean up alike.
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_TEXT"), [p] { p->Button18Click(); },
                              [p] { p->Button19Click(); });
    // Another command closing the panels drops the text layer with it.
    f->RegisterSidePanel(p->TextPanel, [p] { p->DropLayer(); });
    if (TMainFormLayers* layers = TMainFormLayers::Of(f)) {
        layers->TextPanelShowing = [p] { return p->TextPanel->isVisible(); };
        // Text and backing stay together while the frame drags either.
        layers->ResizeHooks.StickerPairing = [p](TRubberbandLayer* sender, const TLayerRect& newLocation,
                                                 bool sizeKeepingMove) {
            p->Backing->PairOnResize(sender, newLocation, sizeKeepingMove);
        };
    }

    // The picker's target list belongs to TSTC and not to this form, so the entry may outlive the
    // panel. The guarded pointer makes both callbacks do nothing then.
    QPointer<TTextPanel> guard(p);
    TSTC::AddTarget({[guard] { return guard && guard->TextPanel->isVisible(); },
                     [guard](const QColor& c) {
                         if (!guard)
                             return;
                         guard->FoColo->SetColor(c);
                         guard->RadioButtonFillSolid->setChecked(true);
                         // Called explicitly because the two lines above may signal nothing:
                         // picking the colour already set, with the solid fill already chosen,
                         // changes neither control.
                         guard->ApllasClick();
                     }});

    TImgView32* view = f->ImgView;
    QObject::connect(view, &TImgView32::MouseDown, p, [p](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
        // Notes the height before a possible drag, for the comparison in ImgViewMouseUpHelp.
        // Without a text layer the old value stays, and that method returns before using it.
        if (TTextLayer* layer = p->TextLayer())
            p->OldTextHeight = int(std::nearbyint(layer->Location().Height()));
    });
    QObject::connect(view, &TImgView32::MouseUp, p, [f, p](Qt::MouseButton, const QPoint&) {
        RunGuarded(f, [p] { p->ImgViewMouseUpHelp(); });
    });

    // Reading and writing of the step are registered under the same operation number, so the
    // pieces AddSeveralParametrForText writes are the ones PlayText receives. A change to the
    // step's layout has to be made on both sides.
    f->RegisterMacroPlayer(int(TMacroOperationId::Text),
                           [p](const QStringList& pieces, QString* error) { return p->PlayText(pieces, error); });
    f->RegisterMacroParamWriter(int(TMacroOperationId::Text), [p] { return p->AddSeveralParametrForText(); });
}
