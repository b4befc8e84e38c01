/*
 * Builds the colour form and keeps one colour in step across its palettes, hue and saturation
 * field, brightness strip, swatch and text fields. Input from the controls ends in SetFromHsb or
 * SetFromRgb, which store m_h, m_s, m_b and m_color and repaint the swatch, the field's marker and
 * the strip. ShowValues then writes the colour into the text fields. Those writes raise
 * textChanged just as typing does, so m_updating is set around them and the three edit handlers
 * return at once while it is true. HSB is held in whole steps and is coarser than RGB, so m_color
 * is set again to the exact colour wherever one is known.
 */
#include "platform/dialogs/FormQovColorDialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/dialogs/ColorDialogParts.h"
#include "shell/lang/QovLocalization.h"

namespace {

// The screen picker's crosshair.
QIcon PickerIcon(const QColor& ink)
{
    // Drawn at 32 by 32 and shown at 16 by 16. The circle has its centre at 16,16 and a radius of
    // 9, and the four strokes stop 5 short of the centre, which leaves the aiming point open.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2.5));
    p.drawEllipse(QRectF(7, 7, 18, 18));
    p.drawLine(QPointF(16, 1), QPointF(16, 11));
    p.drawLine(QPointF(16, 21), QPointF(16, 31));
    p.drawLine(QPointF(1, 16), QPointF(11, 16));
    p.drawLine(QPointF(21, 16), QPointF(31, 16));
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pixmap);
}

// A field's text as an integer, 0 when it is not one, clamped to the range.
int FieldValue(const QLineEdit* edit, int high)
{
    // An emptied field counts as 0, and with a bound of 255 the text 300 gives 255.
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    return std::clamp(ok ? v : 0, 0, high);
}

// A field typed beyond its range is taken as its bound: it shows that bound
// at once, not the number that is not used.
void ShowTakenBound(QLineEdit* edit, int high)
{
    // Empty text is left alone, so the user can clear a field and type anew. setText raises
    // textChanged, so the caller must have m_updating set.
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok && v > high)
        edit->setText(QString::number(high));
}

// The validator lets in up to three digits and no sign, so numbers such as 999 do get through and
// are clamped later. It accepts empty text too: otherwise Qt would hold back editingFinished for
// an emptied field, and the value in use would not be put back into it.
QLineEdit* NumberField(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(3);
    edit->setFixedWidth(40);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), edit));
    return edit;
}

// QColor::name gives a leading # and lower case: #ff8000 becomes FF8000, the form HexEdited also
// brings typed text to.
QString HexText(const QColor& c) { return c.name(QColor::HexRgb).mid(1).toUpper(); }

const char* const kPickerRefused = "Screen colours cannot be read on this system";

}  // namespace

// Built once, on the first call, and shared by all forms. Cells run row by row, eight to a row, as
// the main palette lays them out.
const std::array<QColor, 48>& TFormQovColorDialog::DefaultMainColors()
{
    static const std::array<QColor, 48> colors = [] {
        std::array<QColor, 48> c{};
        const int hues[8] = {0, 30, 60, 120, 180, 210, 240, 300};
        // Saturated, light, medium, dark and deep rows of eight hues.
        const int sat[5] = {255, 128, 255, 255, 255};
        // Read in pairs with the saturations above. Row 1 has saturation 128 and value 255, so its
        // cell 2 (hue 60) is a pale yellow at index 10.
        const int val[5] = {255, 255, 192, 128, 64};
        for (int row = 0; row < 5; ++row)
            for (int i = 0; i < 8; ++i)
                c[size_t(row * 8 + i)] = QColor::fromHsv(hues[i], sat[row], val[row]).toRgb();
        // Greys ending in white.
        for (int i = 0; i < 8; ++i) {
            // Integer steps from black to white: 0 gives 0, 1 gives 36 and 7 gives exactly 255.
            const int g = i * 255 / 7;
            c[size_t(40 + i)] = QColor(g, g, g);
        }
        return c;
    }();
    return colors;
}

// Widgets are made first, then laid out, then connected. The first colour is set last, because
// setting it writes to nearly all of them.
TFormQovColorDialog::TFormQovColorDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormQovColorDialog"));
    setWindowTitle(SkinDialogTexts.Caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(SkinDialogTexts.BasicColors, this));
    MainPalette = new TColorCells(8, 6, this);
    for (int i = 0; i < 48; ++i)
        MainPalette->SetCellColor(i, DefaultMainColors()[size_t(i)]);
    left->addWidget(MainPalette);
    left->addWidget(new QLabel(SkinDialogTexts.CustomColors, this));
    AdditionalPalette = new TColorCells(8, 2, this);
    left->addWidget(AdditionalPalette);
    AddToCustomButton = new QPushButton(SkinDialogTexts.AddToCustomColors, this);
    left->addWidget(AddToCustomButton);
    left->addStretch(1);

    ColorField = new THueSatField(this);
    BrightnessStrip = new TBrightnessStrip(this);

    auto* fields = new QGridLayout;
    EditH = NumberField(this);
    EditS = NumberField(this);
    EditB = NumberField(this);
    EditRed = NumberField(this);
    EditGreen = NumberField(this);
    EditBlue = NumberField(this);
    const std::pair<QString, QLineEdit*> rows[6] = {
        {QStringLiteral("H :"), EditH},           {QStringLiteral("S :"), EditS},
        {QStringLiteral("B :"), EditB},           {SkinDialogTexts.Red, EditRed},
        {SkinDialogTexts.Green, EditGreen},       {SkinDialogTexts.Blue, EditBlue}};
    // The one-letter captions, and the hexadecimal code's, are said in full
    // Russian words to a screen reader.
    EditH->setAccessibleName(QStringLiteral("Оттенок"));
    EditS->setAccessibleName(QStringLiteral("Насыщенность"));
    EditB->setAccessibleName(QStringLiteral("Яркость"));
    // The first three rows fill columns 0 and 1, the other three columns 2 and 3. Green, at i = 4,
    // has its caption in row 1, column 2 and its field in column 3. The hexadecimal field goes
    // below blue.
    for (int i = 0; i < 6; ++i) {
        fields->addWidget(new QLabel(rows[i].first, this), i % 3, (i / 3) * 2);
        fields->addWidget(rows[i].second, i % 3, (i / 3) * 2 + 1);
    }
    EditHex = new QLineEdit(this);
    EditHex->setAccessibleName(QStringLiteral("Шестнадцатеричный код цвета"));
    EditHex->setMaxLength(6);
    EditHex->setFixedWidth(70);
    // Unfinished codes are acceptable as well, so leaving the field with three digits still raises
    // editingFinished, which puts the full code back.
    EditHex->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,6}")), EditHex));
    fields->addWidget(new QLabel(SkinDialogTexts.Hex, this), 3, 2);
    fields->addWidget(EditHex, 3, 3);

    Swatch = new QFrame(this);
    Swatch->setFrameShape(QFrame::Box);
    Swatch->setFixedSize(60, 40);
    // The swatch shows its colour as the Window colour of its palette, which a plain child widget
    // paints only with this set.
    Swatch->setAutoFillBackground(true);
    PickerButton = new QToolButton(this);
    // Drawn rather than a text glyph: no font the program can rely on has a
    // crosshair sign, and a missing glyph shows as an empty box.
    PickerButton->setIcon(PickerIcon(palette().color(QPalette::ButtonText)));
    PickerButton->setIconSize(QSize(16, 16));
    PickerButton->setToolTip(SkinDialogTexts.EyedropperHint);
    // Wayland does not let a program read the screen at will, so the picker is off from the start.
    // This comes after the plain tooltip is set, or that would replace the one giving the reason.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        DisablePicker();

    auto* swatchRow = new QHBoxLayout;
    swatchRow->addWidget(Swatch);
    swatchRow->addWidget(PickerButton);
    swatchRow->addStretch(1);

    auto* right = new QVBoxLayout;
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(ColorField);
    fieldRow->addWidget(BrightnessStrip);
    right->addLayout(fieldRow);
    right->addLayout(swatchRow);
    right->addLayout(fields);

    OkButton = new QPushButton(SkinDialogTexts.OK, this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(SkinDialogTexts.Cancel, this);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    // Not resizable; 545 wide as the dialog is known.
    setFixedSize(545, sizeHint().height());

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // SetFromRgb writes the text fields itself, so the palette clicks need no ShowValues. The
    // additional palette's selection stays, and with it the cell that AddToCustomClick will fill.
    connect(MainPalette, &TColorCells::CellClicked, this,
            [this](int i) { SetFromRgb(MainPalette->CellColor(i)); });
    connect(AdditionalPalette, &TColorCells::CellClicked, this, [this](int i) {
        // The colour no longer comes from the main palette, so no cell there may stay marked; -1
        // means none. The other ways of choosing a colour do the same.
        MainPalette->SetSelected(-1);
        SetFromRgb(AdditionalPalette->CellColor(i));
    });
    connect(AddToCustomButton, &QPushButton::clicked, this, &TFormQovColorDialog::AddToCustomClick);
    connect(PickerButton, &QToolButton::clicked, this, &TFormQovColorDialog::PickerClick);
    // The field gives hue and saturation only and the strip below brightness only; the missing
    // part is taken from the current values. SetFromHsb leaves the text fields alone, hence the
    // ShowValues after it.
    connect(ColorField, &THueSatField::Picked, this, [this](int h, int s) {
        MainPalette->SetSelected(-1);
        SetFromHsb(h, s, m_b);
        ShowValues(true, true, true);
    });
    connect(BrightnessStrip, &TBrightnessStrip::Picked, this, [this](int b) {
        MainPalette->SetSelected(-1);
        SetFromHsb(m_h, m_s, b);
        ShowValues(true, true, true);
    });
    // While the user types, the group being typed in is not rewritten apart from its bounds. When
    // editing ends it is shown as taken: 007 becomes 7 and an empty field becomes 0.
    for (QLineEdit* e : {EditH, EditS, EditB}) {
        connect(e, &QLineEdit::textChanged, this, &TFormQovColorDialog::HsbEdited);
        connect(e, &QLineEdit::editingFinished, this, [this] { ShowValues(true, false, false); });
    }
    for (QLineEdit* e : {EditRed, EditGreen, EditBlue}) {
        connect(e, &QLineEdit::textChanged, this, &TFormQovColorDialog::RgbEdited);
        connect(e, &QLineEdit::editingFinished, this, [this] { ShowValues(false, true, false); });
    }
    connect(EditHex, &QLineEdit::textChanged, this, &TFormQovColorDialog::HexEdited);
    connect(EditHex, &QLineEdit::editingFinished, this, [this] { ShowValues(false, false, true); });

    SetCurrentColor(Qt::black);
}

// Colours go to cells by position. An invalid one leaves its cell as it was, colours past the last
// cell are dropped, and a short list leaves the remaining cells unchanged.
void TFormQovColorDialog::SetMainColors(const QList<QColor>& colors)
{
    for (int i = 0; i < std::min<int>(int(colors.size()), MainPalette->Count()); ++i)
        if (colors[i].isValid())
            MainPalette->SetCellColor(i, colors[i]);
}

void TFormQovColorDialog::SetCustomColors(const QList<QColor>& colors)
{
    for (int i = 0; i < std::min<int>(int(colors.size()), AdditionalPalette->Count()); ++i)
        if (colors[i].isValid())
            AdditionalPalette->SetCellColor(i, colors[i]);
}

QList<QColor> TFormQovColorDialog::CustomColors() const { return AdditionalPalette->Colors(); }

// An invalid colour is taken as black.
void TFormQovColorDialog::SetCurrentColor(const QColor& color)
{
    SetFromRgb(color.isValid() ? color : QColor(Qt::black));
    ShowValues(true, true, true);
}

// Clamps its input, so callers may pass raw values. The text fields are left to the caller, who
// knows which group the user is typing in.
void TFormQovColorDialog::SetFromHsb(int h, int s, int b)
{
    m_h = std::clamp(h, 0, 359);
    m_s = std::clamp(s, 0, 100);
    m_b = std::clamp(b, 0, 100);
    // Qt takes the parts as fractions of 1: 120, 100, 100 becomes 0.333, 1, 1, which is pure
    // green.
    m_color = QColor::fromHsvF(float(m_h / 360.0), float(m_s / 100.0), float(m_b / 100.0)).toRgb();
    QPalette pal = Swatch->palette();
    pal.setColor(QPalette::Window, m_color);
    Swatch->setPalette(pal);
    ColorField->SetMarker(m_h, m_s);
    BrightnessStrip->SetValues(m_h, m_s, m_b);
}

// Alpha is dropped. The marker and the strip get whole HSB steps while m_color keeps the exact
// bytes: red 1, green 0, blue 0 has a brightness of 0.39 percent, shown as 0, and SetFromHsb alone
// would have made it black.
void TFormQovColorDialog::SetFromRgb(const QColor& color)
{
    const QColor rgb = color.toRgb();
    const QColor hsv = rgb.toHsv();
    // A grey has no hue: keep the one the field shows.
    const int h = hsv.hsvHue() < 0 ? m_h : hsv.hsvHue();
    SetFromHsb(h, qRound(hsv.hsvSaturationF() * 100), qRound(hsv.valueF() * 100));
    // The exact colour asked for, not its rounded HSB twin.
    m_color = QColor(rgb.red(), rgb.green(), rgb.blue());
    // SetFromHsb has just painted the swatch with the rounded colour, so it is painted again.
    QPalette pal = Swatch->palette();
    pal.setColor(QPalette::Window, m_color);
    Swatch->setPalette(pal);
    ShowValues(true, true, true);
}

// Writes only the groups asked for, so a handler can leave out the one being typed in. The old
// m_updating is put back rather than cleared, because HexEdited calls this with the flag already
// set and still needs it afterwards.
void TFormQovColorDialog::ShowValues(bool hsb, bool rgb, bool hex)
{
    const bool was = m_updating;
    m_updating = true;
    auto put = [](QLineEdit* e, const QString& text) {
        // setText moves the cursor to the end, so a field that already has the right text is not
        // touched.
        if (e->text() != text)
            e->setText(text);
    };
    if (hsb) {
        put(EditH, QString::number(m_h));
        put(EditS, QString::number(m_s));
        put(EditB, QString::number(m_b));
    }
    if (rgb) {
        put(EditRed, QString::number(m_color.red()));
        put(EditGreen, QString::number(m_color.green()));
        put(EditBlue, QString::number(m_color.blue()));
    }
    if (hex)
        put(EditHex, HexText(m_color));
    m_updating = was;
}

// Without the flag, each corrected field would start HsbEdited or RgbEdited again from inside
// itself.
void TFormQovColorDialog::ShowBounds(bool rgb)
{
    const bool was = m_updating;
    m_updating = true;
    if (rgb) {
        for (QLineEdit* e : {EditRed, EditGreen, EditBlue})
            ShowTakenBound(e, 255);
    } else {
        ShowTakenBound(EditH, 359);
        ShowTakenBound(EditS, 100);
        ShowTakenBound(EditB, 100);
    }
    m_updating = was;
}

void TFormQovColorDialog::HsbEdited()
{
    if (m_updating)
        return;
    MainPalette->SetSelected(-1);
    // Typing 400 as the hue turns the field to 359 here, before the values are read.
    ShowBounds(false);
    SetFromHsb(FieldValue(EditH, 359), FieldValue(EditS, 100), FieldValue(EditB, 100));
    ShowValues(false, true, true);
}

// Does the work of SetFromRgb without calling it, because that rewrites all the fields, and a red
// field just emptied would fill with 0 under the user's cursor.
void TFormQovColorDialog::RgbEdited()
{
    if (m_updating)
        return;
    MainPalette->SetSelected(-1);
    ShowBounds(true);
    const QColor c(FieldValue(EditRed, 255), FieldValue(EditGreen, 255), FieldValue(EditBlue, 255));
    const QColor hsv = c.toHsv();
    // 200, 100, 50 gives hue 20, saturation 75 and brightness 78. A grey has hue -1 and keeps the
    // current hue.
    SetFromHsb(hsv.hsvHue() < 0 ? m_h : hsv.hsvHue(), qRound(hsv.hsvSaturationF() * 100),
               qRound(hsv.valueF() * 100));
    m_color = c;
    QPalette pal = Swatch->palette();
    pal.setColor(QPalette::Window, m_color);
    Swatch->setPalette(pal);
    ShowValues(true, false, true);
}

void TFormQovColorDialog::HexEdited()
{
    if (m_updating)
        return;
    const QString text = EditHex->text();
    if (text != text.toUpper()) {
        const bool was = m_updating;
        m_updating = true;
        // setText would send the cursor to the end, and a digit typed in the middle of the code
        // would break the user's place.
        const int pos = EditHex->cursorPosition();
        EditHex->setText(text.toUpper());
        EditHex->setCursorPosition(pos);
        m_updating = was;
    }
    // Fewer than six digits keep the last valid colour.
    if (text.size() != 6)
        return;
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok)
        return;
    MainPalette->SetSelected(-1);
    const bool was = m_updating;
    m_updating = true;
    // FF8000 splits into 255, 128 and 0. SetFromRgb also writes the hexadecimal field, but the
    // text there is already the same in upper case, so the cursor stays.
    SetFromRgb(QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)));
    m_updating = was;
    ShowValues(true, true, false);
}

void TFormQovColorDialog::AddToCustomClick()
{
    // Into the selected additional cell, else the next one in turn.
    int at = AdditionalPalette->Selected();
    if (at < 0) {
        // The turn moves on only when no cell is selected. After the last cell, 15 of 16, it comes
        // back to 0 and replaces what is there.
        at = m_nextCustom;
        m_nextCustom = (m_nextCustom + 1) % AdditionalPalette->Count();
    }
    AdditionalPalette->SetCellColor(at, m_color);
}

void TFormQovColorDialog::DisablePicker()
{
    PickerButton->setEnabled(false);
    PickerButton->setToolTip(QStringLiteral("%1 (%2)").arg(SkinDialogTexts.EyedropperHint, QString::fromLatin1(kPickerRefused)));
}

// The grab sends the next press to this dialog instead of the widget under the cursor, and
// m_picking tells mousePressEvent to take it as a pick. The two are set and ended together.
void TFormQovColorDialog::PickerClick()
{
    m_picking = true;
    grabMouse(Qt::CrossCursor);
}

bool TFormQovColorDialog::PickScreenColor(const QPoint& globalPos)
{
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        return false;
    // grabWindow counts from the screen's own corner: global 2000,100 on a screen that starts at
    // 1920,0 is 80,100.
    const QPoint local = globalPos - screen->geometry().topLeft();
    const QPixmap pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1);
    // A null pixmap means that the screen could not be read, so the button is turned off with the
    // reason. The current colour stays.
    if (pixel.isNull()) {
        DisablePicker();
        return false;
    }
    MainPalette->SetSelected(-1);
    SetFromRgb(pixel.toImage().pixelColor(0, 0));
    return true;
}

void TFormQovColorDialog::mousePressEvent(QMouseEvent* event)
{
    if (m_picking) {
        // Picking ends before the screen is read, so the mouse is free again even when the read
        // fails. Any mouse button picks.
        m_picking = false;
        releaseMouse();
        PickScreenColor(event->globalPosition().toPoint());
        return;
    }
    QDialog::mousePressEvent(event);
}

void TFormQovColorDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape gives up the pick only. Passed on to QDialog, it would close the whole form as
    // cancelled.
    if (m_picking && event->key() == Qt::Key_Escape) {
        m_picking = false;
        releaseMouse();
        return;
    }
    QDialog::keyPressEvent(event);
}
