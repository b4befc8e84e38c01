/*
 * Lets the user pick a font family, style and colour. The font of the sample line TestSt is the
 * working state: list clicks change its family, the check boxes its style, and Choose() reads the
 * answer back from it. The colour is kept apart, as item data in ColorIt. Choose() loads the
 * caller's values, runs the dialog and writes to the caller's structure only on OK.
 */
#include "shell/dialogs/TFontBrowser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialogs/ExecDialog.h"
#include "platform/widgets/KeyboardReach.h"
#include "shell/dialogs/DialogArt.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

namespace {

// The colour box: a default entry, the sixteen standard colours and four
// extended ones, with readable names.
struct NamedColor {
    const char* name;
    QRgb rgb;
};
// The values carry no alpha byte; QColor built from a QRgb ignores alpha, so the colours come out
// opaque.
constexpr NamedColor kColors[] = {
    {"Чёрный", 0x000000},       {"Тёмно-красный", 0x800000}, {"Зелёный", 0x008000},
    {"Оливковый", 0x808000},    {"Тёмно-синий", 0x000080},   {"Фиолетовый", 0x800080},
    {"Сине-зелёный", 0x008080}, {"Серый", 0x808080},         {"Серебристый", 0xC0C0C0},
    {"Красный", 0xFF0000},      {"Салатовый", 0x00FF00},     {"Жёлтый", 0xFFFF00},
    {"Синий", 0x0000FF},        {"Пурпурный", 0xFF00FF},     {"Голубой", 0x00FFFF},
    {"Белый", 0xFFFFFF},        {"Серо-зелёный", 0xC0DCC0},  {"Небесный", 0xA6CAF0},
    {"Кремовый", 0xFFFBF0},     {"Средне-серый", 0xA0A0A4},
};
// The default entry's colour: the window text colour.
const QColor kDefaultColor(Qt::black);

QIcon ColorIcon(const QColor& c)
{
    QPixmap px(16, 12);
    px.fill(c);
    QPainter p(&px);
    p.setPen(Qt::black);
    // drawRect() outlines one pixel beyond the given width and height, so 15 by 11 covers the edge
    // of the 16 by 12 pixmap.
    p.drawRect(0, 0, 15, 11);
    return QIcon(px);
}

}  // namespace

TFontBrowser::TFontBrowser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontBrowser"));
    setWindowTitle(QStringLiteral("Выбор шрифта"));
    setFixedSize(529, 277);

    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(13);
    RealFont = new QListWidget(this);
    RealFont->setObjectName(QStringLiteral("RealFont"));
    RealFont->setFixedSize(280, 169);
    RealFont->setFont(tahoma);
    RealFont->setUniformItemSizes(true);
    QStringList families;
    // Private system families and fonts that do not scale smoothly are left out.
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::isSmoothlyScalable(family))
            families.append(family);
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    for (const QString& family : families) {
        // Passing the list to the constructor appends the item and hands its ownership to the
        // list.
        auto* item = new QListWidgetItem(family, RealFont);
        // Every row gets the same height, as setUniformItemSizes() above requires.
        item->setSizeHint(QSize(0, 20));
    }

    TestSt = new QLineEdit(QStringLiteral("Шрифт отображается нормально"), this);
    TestSt->setObjectName(QStringLiteral("TestSt"));
    TestSt->setAccessibleName(QStringLiteral("Образец шрифта"));
    TestSt->setReadOnly(true);
    TestSt->setFixedWidth(280);

    BoldIt = new QCheckBox(QStringLiteral("Жирный"), this);
    ItaIt = new QCheckBox(QStringLiteral("Курсив"), this);
    UnderIt = new QCheckBox(QStringLiteral("Подчёркнутый"), this);
    ColorIt = new QComboBox(this);
    ColorIt->setObjectName(QStringLiteral("ColorIt"));
    ColorIt->setAccessibleName(QStringLiteral("Цвет"));
    // The default entry must stay at index 0, because SetSelectedColor() starts its search at 1.
    ColorIt->addItem(ColorIcon(kDefaultColor), QStringLiteral("По умолчанию"), kDefaultColor);
    for (const NamedColor& c : kColors)
        ColorIt->addItem(ColorIcon(QColor(c.rgb)), QString::fromUtf8(c.name), QColor(c.rgb));

    auto* right = new QGridLayout;
    const std::pair<QCheckBox*, const char*> boxes[3] = {{BoldIt, "Bold"}, {ItaIt, "Italic"}, {UnderIt, "Underline"}};
    for (int i = 0; i < 3; ++i) {
        auto* picture = new QLabel(this);
        // The fixed size keeps the check boxes aligned even when DialogArt() returns an empty
        // picture.
        picture->setFixedSize(24, 24);
        picture->setPixmap(DialogArt(QString::fromLatin1(boxes[i].second)));
        right->addWidget(picture, i, 0);
        right->addWidget(boxes[i].first, i, 1);
    }
    right->addWidget(ColorIt, 3, 0, 1, 2);
    right->setRowStretch(4, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(RealFont);
    left->addWidget(TestSt);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addSpacing(12);
    top->addLayout(right, 1);

    ButtonOk = new QPushButton(QStringLiteral("ОК"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    RealFont->setProperty(qv::kActsOnRowChange, true);
    connect(RealFont, &QListWidget::itemClicked, this, [this] { SetSampleName(); });
    connect(RealFont, &QListWidget::currentRowChanged, this, [this] {
        // Rows that FindMyFont() selects while the window is hidden do not touch the sample; the
        // constructor and FormActivate() call SetSampleName() themselves afterwards. Once the
        // window is visible, this is what makes keyboard movement through the list update the
        // sample.
        if (isVisible())
            SetSampleName();
    });
    for (QCheckBox* box : {BoldIt, ItaIt, UnderIt})
        connect(box, &QCheckBox::clicked, this, &TFontBrowser::StyleBoxClick);

    // "Arial", or the face that stands in for it here.
    FindMyFont(QStringLiteral("Arial"));
    // Substitutes are tried in order until one is in the list. If none is, the family that the
    // font system really resolves "Arial" to is tried last.
    if (!RealFont->currentItem())
        for (const QString& substitute : QFont::substitutes(QStringLiteral("Arial")))
            if (!RealFont->currentItem())
                FindMyFont(substitute);
    if (!RealFont->currentItem())
        FindMyFont(QFontInfo(QFont(QStringLiteral("Arial"))).family());
    SetSampleName();
}

void TFontBrowser::FindMyFont(const QString& name)
{
    // The comparison is exact and case-sensitive. Without a match the current row stays, which the
    // constructor relies on when it tests currentItem() after each try.
    for (int i = 0; i < RealFont->count(); ++i)
        if (RealFont->item(i)->text() == name)
            RealFont->setCurrentRow(i);
}

void TFontBrowser::SetSampleName()
{
    // Without a selected line the sample keeps its font.
    if (QListWidgetItem* item = RealFont->currentItem()) {
        // Working on a copy of the sample's font keeps its size and style; only the family
        // changes.
        QFont f = TestSt->font();
        f.setFamily(item->text());
        TestSt->setFont(f);
    }
}

void TFontBrowser::FormActivate()
{
    // The boxes follow the sample, not the other way round, so the wanted style must already be in
    // TestSt when this runs.
    const QFont f = TestSt->font();
    BoldIt->setChecked(f.bold());
    ItaIt->setChecked(f.italic());
    UnderIt->setChecked(f.underline());
    SetSampleName();
}

void TFontBrowser::StyleBoxClick()
{
    QFont f = TestSt->font();
    f.setBold(BoldIt->isChecked());
    f.setItalic(ItaIt->isChecked());
    f.setUnderline(UnderIt->isChecked());
    TestSt->setFont(f);
}

QColor TFontBrowser::SelectedColor() const
{
    const QVariant v = ColorIt->currentData();
    // The data is invalid when no entry is current; the default colour stands in then.
    return v.isValid() ? v.value<QColor>() : kDefaultColor;
}

void TFontBrowser::SetSelectedColor(const QColor& color)
{
    // The first entry of that colour after the default one; a colour the
    // box lacks is added as its own entry.
    for (int i = 1; i < ColorIt->count(); ++i) {
        // rgb() always reports full opacity, so two colours that differ only in alpha count as
        // equal. Black selects the named entry at index 1, not the default one.
        if (ColorIt->itemData(i).value<QColor>().rgb() == color.rgb()) {
            ColorIt->setCurrentIndex(i);
            return;
        }
    }
    const QString name = color.name(QColor::HexRgb).toUpper();
    // The entry is stored without alpha, so a later call with the same colour finds it instead of
    // adding another. Added entries stay in the box as long as the form lives.
    ColorIt->addItem(ColorIcon(color), name, QColor(color.rgb()));
    ColorIt->setCurrentIndex(ColorIt->count() - 1);
}

bool TFontBrowser::Choose(TFontChoice& choice)
{
    SetSelectedColor(choice.color);
    // A name missing from the list leaves the earlier row selected, and OK then returns that row's
    // family instead of the name passed in.
    FindMyFont(choice.name);
    QFont f = TestSt->font();
    f.setBold(choice.bold);
    f.setItalic(choice.italic);
    f.setUnderline(choice.underline);
    TestSt->setFont(f);
    // Has to follow the style set just above, since it copies that style to the check boxes; it
    // also gives the sample the family of the selected row.
    FormActivate();
    // Cancelling leaves the caller's choice untouched, though the sample keeps what the user tried
    // until the next call loads new values.
    if (ExecDialog(*this) != QDialog::Accepted)
        return false;
    const QFont chosen = TestSt->font();
    choice.color = SelectedColor();
    choice.name = chosen.family();
    choice.bold = chosen.bold();
    choice.italic = chosen.italic();
    choice.underline = chosen.underline();
    return true;
}

TFontBrowser* FontBrowser()
{
    static QPointer<TFontBrowser> own;
    // Without a main window the form is looked up by class name; qobject_cast turns a null or a
    // form of another class into nullptr, so callers must check the result.
    if (!MainForm)
        return qobject_cast<TFontBrowser*>(ApplicationForm(QStringLiteral("TFontBrowser")));
    return FormOfTheRun<TFontBrowser>("TFontBrowser", own, MainForm);
}
