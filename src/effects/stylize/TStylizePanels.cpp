/*
 * Builds the four option pages of the stylize tab and moves their state to and from a plain values
 * struct. The constructor appends the pages to the caller's stack, Read copies the controls into a
 * TStylizePanelValues, and Write puts such a struct back into the controls. Colours travel as
 * packed integers through the small picker button defined first. Enabling of the canvas controls
 * is derived from the radio buttons in one method, which both a click and Write run. Picture work
 * is left to the caller: the load button and a wood activation only invoke callbacks the owner may
 * set.
 */
#include "effects/stylize/TStylizePanels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "effects/pickers/PickerFiles.h"
#include "effects/stylize/StylizeOps.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/lang/QovLocalization.h"

namespace {

// The range goes in first because a slider clamps its value to the current range, and a new
// QSlider starts with 0..99.
QSlider* Slider(int lo, int hi, int value, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// A label above its control.
void AddLabelled(QVBoxLayout* v, const QString& label, QWidget* control, QWidget* parent)
{
    v->addWidget(new QLabel(label, parent));
    v->addWidget(control);
}

// drawRect with a one-pixel pen paints one pixel beyond the given width and height, so 35 x 15
// puts the border on the outermost pixels of the 36 x 16 pixmap. The border keeps a white swatch
// visible on a light button.
QIcon Swatch(const QColor& c)
{
    QPixmap p(36, 16);
    p.fill(c);
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 35, 15);
    return QIcon(p);
}

}  // namespace

// ---- Colour picker ----------------------------------------------------------------

TStylizeColorBox::TStylizeColorBox(const QColor& color, QWidget* parent) : QToolButton(parent), m_color(color)
{
    setIconSize(QSize(36, 16));
    setIcon(Swatch(color));
    connect(this, &QToolButton::clicked, this, [this] { Choose(); });
}

// Colour and icon change together here, and both the dialog and SetValue come through this method,
// so the swatch can't show a stale colour.
void TStylizeColorBox::SetColor(const QColor& color)
{
    m_color = color;
    setIcon(Swatch(color));
}

// Navy (0, 0, 128) gives 128 << 16 = 0x800000. Alpha is not stored.
int TStylizeColorBox::Value() const { return m_color.red() | (m_color.green() << 8) | (m_color.blue() << 16); }

// The inverse of Value: 0x800000 gives back (0, 0, 128). Bits above the third byte are masked off,
// and the colour is opaque.
void TStylizeColorBox::SetValue(int value) { SetColor(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF)); }

// The dialog starts from the current colour; when Execute returns false the picker keeps it.
void TStylizeColorBox::Choose()
{
    TQovColorDialog dialog;
    dialog.Color = m_color;
    if (dialog.Execute(window()))
        SetColor(dialog.Color);
}

// ---- Panels -------------------------------------------------------------------------

TStylizePanels::TStylizePanels(QStackedWidget* stack, const QString& programDir)
    : QObject(stack), m_programDir(programDir)
{
    // The order of these calls fixes the page numbers, since each one appends to the stack.
    // PageOfMode relies on it: mode 5 maps to page 3, the comic page. The stack must already hold
    // exactly one page.
    BuildPencil(stack);
    BuildWood(stack);
    BuildComic(stack);
    BuildGlow(stack);
}

void TStylizePanels::BuildPencil(QStackedWidget* stack)
{
    PenPan = new QGroupBox(QStringLiteral("Настройки рисования:"), stack);
    PenPan->setObjectName(QStringLiteral("PenPan"));
    auto* v = new QVBoxLayout(PenPan);
    Pencils = new QComboBox(PenPan);
    Pencils->setObjectName(QStringLiteral("Pencils"));
    // The item's index, not its text, is the stored value, so the order must match
    // TPencilDrawing::Pencils.
    Pencils->addItems({QStringLiteral("Один карандаш"), QStringLiteral("Шесть карандашей"),
                       QStringLiteral("Набор 12 карандашей")});
    Pencils->setCurrentIndex(0);
    AddLabelled(v, QStringLiteral("Рисование"), Pencils, PenPan);
    PenDBrid = Slider(2, 95, 50, PenPan);
    PenDBrid->setObjectName(QStringLiteral("PenDBrid"));
    AddLabelled(v, QStringLiteral("Прорисовка"), PenDBrid, PenPan);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(new QLabel(QStringLiteral("Цвет линии"), PenPan));
    PenCola = new TStylizeColorBox(QColor(0, 0, 128), PenPan);  // navy
    PenCola->setObjectName(QStringLiteral("PenCola"));
    lineRow->addWidget(PenCola);
    lineRow->addStretch();
    v->addLayout(lineRow);

    v->addWidget(new QLabel(QStringLiteral("Заливка холста:"), PenPan));
    // The explicit group gives Write something to switch exclusivity off on while it restores
    // stored states.
    auto* group = new QButtonGroup(PenPan);
    PenDColor = new QRadioButton(QStringLiteral("Цвет"), PenPan);
    PenDColor->setObjectName(QStringLiteral("PenDColor"));
    ZalCola = new TStylizeColorBox(Qt::white, PenPan);
    ZalCola->setObjectName(QStringLiteral("ZalCola"));
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(PenDColor);
    colourRow->addWidget(ZalCola);
    colourRow->addStretch();
    v->addLayout(colourRow);
    PenDText = new QRadioButton(QStringLiteral("Текстура"), PenPan);
    PenDText->setObjectName(QStringLiteral("PenDText"));
    LoadPText = new QPushButton(QStringLiteral("Загрузить"), PenPan);
    LoadPText->setObjectName(QStringLiteral("LoadPText"));
    // Inside a dialog an auto-default button could be pressed by Enter.
    LoadPText->setAutoDefault(false);
    auto* textureRow = new QHBoxLayout;
    textureRow->addWidget(PenDText);
    textureRow->addWidget(LoadPText);
    textureRow->addStretch();
    v->addLayout(textureRow);
    PenDSt = new QRadioButton(QStringLiteral("Однотонная штриховка областей"), PenPan);
    PenDSt->setObjectName(QStringLiteral("PenDSt"));
    v->addWidget(PenDSt);
    for (QRadioButton* b : {PenDColor, PenDText, PenDSt}) {
        group->addButton(b);
        // clicked comes from the user's action and not from setChecked, so code that sets these
        // buttons must update the enabling itself.
        connect(b, &QRadioButton::clicked, this, [this] { PenDColorClick(); });
    }
    // The colour picker is enabled from creation, so with this button on only the load button
    // needs disabling.
    PenDColor->setChecked(true);
    LoadPText->setEnabled(false);
    // The callback is tested at click time, so the owner may set it after construction; while it
    // is empty a click does nothing.
    connect(LoadPText, &QPushButton::clicked, this, [this] {
        if (OnLoadTexture)
            OnLoadTexture();
    });
    v->addWidget(new QLabel(QStringLiteral("Примечание:"), PenPan));
    auto* note = new QLabel(QStringLiteral("Для точной оценки результата просматривайте изображение в масштабе 100%."),
                            PenPan);
    note->setWordWrap(true);
    v->addWidget(note);
    v->addStretch();
    stack->addWidget(PenPan);
}

void TStylizePanels::BuildWood(QStackedWidget* stack)
{
    FirePan = new QGroupBox(stack);
    FirePan->setObjectName(QStringLiteral("FirePan"));
    auto* v = new QVBoxLayout(FirePan);
    WoodBrid = Slider(2, 95, 50, FirePan);
    WoodBrid->setObjectName(QStringLiteral("WoodBrid"));
    AddLabelled(v, QStringLiteral("Яркость"), WoodBrid, FirePan);
    NaDav = new QCheckBox(QStringLiteral("Имитация надавливания"), FirePan);
    NaDav->setObjectName(QStringLiteral("NaDav"));
    v->addWidget(NaDav);
    WoodBase = new TThumbnailGrid(138, FirePan);
    WoodBase->setObjectName(QStringLiteral("WoodBase"));
    WoodBase->SetShowCaptions(false);
    WoodBase->setIconSize(QSize(138, 90));
    WoodBase->setGridSize(QSize(138 + 12, 90 + 12));  // the boards are wider than tall
    v->addWidget(WoodBase, 1);
    connect(WoodBase, &TThumbnailGrid::FileActivated, this, [this] {
        if (OnPreview)
            OnPreview();
    });
    FillWoodBase();
    stack->addWidget(FirePan);
}

// A row's number becomes the wood index, and Read turns it into a file name: row 3 means 3.jpg in
// the full-size folder. The thumbnails must therefore list in the same order as the numbered
// pictures, without gaps.
void TStylizePanels::FillWoodBase()
{
    std::vector<TThumbnailItem> items;
    for (const QString& file : ListPictureFiles(WoodThumbnailFolder(m_programDir)))
        items.push_back({file, QString()});
    WoodBase->SetFiles(items);
}

void TStylizePanels::BuildComic(QStackedWidget* stack)
{
    ComixPanel = new QGroupBox(stack);
    ComixPanel->setObjectName(QStringLiteral("ComixPanel"));
    auto* v = new QVBoxLayout(ComixPanel);
    ComixPreset = new QComboBox(ComixPanel);
    ComixPreset->setObjectName(QStringLiteral("ComixPreset"));
    // The order must match the indices of ComicPreset, 0..4.
    ComixPreset->addItems({QStringLiteral("Стандартная"), QStringLiteral("Ультра-яркая"), QStringLiteral("Светлые тона"),
                           QStringLiteral("Чёрно-белая"), QStringLiteral("С обводкой")});
    ComixPreset->setCurrentIndex(0);
    AddLabelled(v, QStringLiteral("Пресет"), ComixPreset, ComixPanel);
    auto* picture = new QGroupBox(QStringLiteral("Параметры картинки"), ComixPanel);
    auto* p = new QVBoxLayout(picture);
    // BookIllustration adds 120 to the brightness, so this range gives an amount of 20..220, and
    // 120 at the start.
    ComxBrid = Slider(-100, 100, 0, picture);
    ComxBrid->setObjectName(QStringLiteral("ComxBrid"));
    AddLabelled(p, QStringLiteral("Яркость"), ComxBrid, picture);
    ComxHue = Slider(-100, 100, 2, picture);
    ComxHue->setObjectName(QStringLiteral("ComxHue"));
    AddLabelled(p, QStringLiteral("Краски"), ComxHue, picture);
    ComxMono = new QCheckBox(QStringLiteral("Чёрно-белое изображение"), picture);
    ComxMono->setObjectName(QStringLiteral("ComxMono"));
    p->addWidget(ComxMono);
    v->addWidget(picture);
    auto* contours = new QGroupBox(QStringLiteral("Параметры контуров"), ComixPanel);
    auto* c = new QVBoxLayout(contours);
    // AccentAges changes the saturation only beyond 3 in either direction, so the starting value 2
    // leaves the photo's colours as they are.
    ComxCont = Slider(-100, 100, 2, contours);
    ComxCont->setObjectName(QStringLiteral("ComxCont"));
    AddLabelled(c, QStringLiteral("Краски"), ComxCont, contours);
    ComxObvod = new QCheckBox(QStringLiteral("Обводить контуры"), contours);
    ComxObvod->setObjectName(QStringLiteral("ComxObvod"));
    c->addWidget(ComxObvod);
    v->addWidget(contours);
    v->addStretch();
    // Connected last because the handler writes to the sliders and check boxes created above;
    // filling the combo box earlier already changes its index.
    connect(ComixPreset, &QComboBox::currentIndexChanged, this, [this] { ComixPresetChange(); });
    stack->addWidget(ComixPanel);
}

void TStylizePanels::BuildGlow(QStackedWidget* stack)
{
    // Nothing is connected to this page's controls here; their state is picked up when Read runs.
    GlowSPanel = new QGroupBox(QStringLiteral("Параметры контуров"), stack);
    GlowSPanel->setObjectName(QStringLiteral("GlowSPanel"));
    auto* v = new QVBoxLayout(GlowSPanel);
    SGlowCont = Slider(-200, 200, 2, GlowSPanel);
    SGlowCont->setObjectName(QStringLiteral("SGlowCont"));
    AddLabelled(v, QStringLiteral("Яркость"), SGlowCont, GlowSPanel);
    SGlowSoft = new QCheckBox(QStringLiteral("Мягкие контуры"), GlowSPanel);
    SGlowSoft->setObjectName(QStringLiteral("SGlowSoft"));
    v->addWidget(SGlowSoft);
    v->addStretch();
    stack->addWidget(GlowSPanel);
}

// Both states are computed from the buttons rather than from the one clicked, so the method can be
// called at any time. With hatching on, or no button on, both controls are disabled.
void TStylizePanels::PenDColorClick()
{
    LoadPText->setEnabled(PenDText->isChecked());
    ZalCola->setEnabled(PenDColor->isChecked());
}

// Runs only when the index changes, so picking the preset already shown leaves hand-moved sliders
// alone.
void TStylizePanels::ComixPresetChange()
{
    const TComicPreset& p = ComicPreset(ComixPreset->currentIndex());
    ComxBrid->setValue(p.Brightness);
    ComxHue->setValue(p.Hue);
    ComxMono->setChecked(p.Mono);
    ComxCont->setValue(p.Edges);
    ComxObvod->setChecked(p.Outline);
}

// Call it before Read if the values should carry the selected wood row. The row is selected only
// if it exists, so at least four thumbnails are needed.
void TStylizePanels::BeforePreview(int mode)
{
    // With no wood chosen the effect takes picture 3, and shows it chosen.
    if (mode == 4 && WoodBase->SelectedRow() < 0 && WoodBase->Model()->rowCount() > kDefaultWoodIndex)
        WoodBase->SelectRow(kDefaultWoodIndex);
    // Only informs: the method returns nothing, so the caller isn't told to stop.
    if (mode == 3 && PenDText->isChecked() && ProgramTextureFile(TextureIndex, m_programDir).isEmpty())
        MessageBox(PenPan->window(), MSG_PLEASE_SELECT_TEXTURE, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
}

// Reads all four pages, whichever is showing. The comic preset itself is not among the values,
// only the settings it produced.
void TStylizePanels::Read(TStylizePanelValues& v) const
{
    v.Pencils = Pencils->currentIndex();
    v.PenDBrid = PenDBrid->value();
    v.PenCola = PenCola->Value();
    v.PenDColor = PenDColor->isChecked();
    v.ZalCola = ZalCola->Value();
    v.PenDText = PenDText->isChecked();
    v.TextureIndex = TextureIndex;
    v.PenDSt = PenDSt->isChecked();
    v.WoodBrid = WoodBrid->value();
    v.WoodIndex = WoodBase->SelectedRow();
    // With no row selected WoodIndex stays -1 while the file name already points to picture 3, so
    // the two fields differ on purpose.
    v.WoodFileName = WoodPicturePath(m_programDir, v.WoodIndex < 0 ? kDefaultWoodIndex : v.WoodIndex);
    v.NaDav = NaDav->isChecked();
    v.ComxHue = ComxHue->value();
    v.ComxBrid = ComxBrid->value();
    v.ComxCont = ComxCont->value();
    v.ComxMono = ComxMono->isChecked();
    v.ComxObvod = ComxObvod->isChecked();
    v.SGlowCont = SGlowCont->value();
    v.SGlowSoft = SGlowSoft->isChecked();
}

void TStylizePanels::Write(const TStylizePanelValues& v)
{
    {
        const QSignalBlocker block(ComixPreset);  // only the values, never a preset's
        // Clamped because an index outside the list would leave the combo box empty: 5 becomes 2,
        // and -1 becomes 0. The sliders clamp for themselves, so a stored PenDBrid of 0 shows as
        // 2.
        Pencils->setCurrentIndex(std::clamp(v.Pencils, 0, 2));
        PenDBrid->setValue(v.PenDBrid);
        PenCola->SetValue(v.PenCola);
        ZalCola->SetValue(v.ZalCola);
        // Stored radio states may leave none on; the group allows that here only.
        auto* group = PenDColor->group();
        if (group)
            group->setExclusive(false);
        // In an exclusive group, unchecking the button that is on has no effect: with three stored
        // false values the colour button would stay on.
        PenDColor->setChecked(v.PenDColor);
        PenDText->setChecked(v.PenDText);
        PenDSt->setChecked(v.PenDSt);
        // Restoring exclusivity doesn't choose a button, so a state with none on lasts until the
        // next click.
        if (group)
            group->setExclusive(true);
        TextureIndex = v.TextureIndex;
        WoodBrid->setValue(v.WoodBrid);
        NaDav->setChecked(v.NaDav);
        ComxHue->setValue(v.ComxHue);
        ComxBrid->setValue(v.ComxBrid);
        ComxCont->setValue(v.ComxCont);
        ComxMono->setChecked(v.ComxMono);
        ComxObvod->setChecked(v.ComxObvod);
        SGlowCont->setValue(v.SGlowCont);
        SGlowSoft->setChecked(v.SGlowSoft);
    }
    // setChecked emits no clicked signal, so the enabling is brought into line with the restored
    // buttons here.
    PenDColorClick();
}
