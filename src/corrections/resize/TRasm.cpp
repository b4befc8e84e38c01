/*
 * Runs the image-size dialog, whose numbers live in a TRasmModel while the widgets only show them.
 * A change in a field goes through FieldsChanged to the model, and ShowModel then writes the
 * model's values back to the fields with their signals blocked. SetStartParametrs gives the model
 * the picture, FormShow adds the stored choices, and FormClose stores those that differ from what
 * FormShow noted. The filter is the one choice kept in its combo box and not in the model.
 */
#include "corrections/resize/TRasm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/DecimalSpinBox.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

// Value names under the program's registry key. A renamed one makes choices stored earlier read as
// missing, so the defaults return.
const QString kRegEdKind = QStringLiteral("RasmEdKind");
const QString kRegResample = QStringLiteral("RasmResample");
const QString kRegSaveProp = QStringLiteral("SaveProp");

// A function-local static is built on the first call, so the hook can be set whatever the
// initialisation order of other files. It is empty until SetRasmModalHook fills it.
TRasmModalHook& ModalHook()
{
    static TRasmModalHook hook;
    return hook;
}

QIcon LockIcon(bool closed)
{
    // No separator is put between the two parts, so ProgramDir has to end in one.
    const QString file = ProgramDir + QStringLiteral("Resources/Images/Locks/") +
                         (closed ? QStringLiteral("Closed.png") : QStringLiteral("Open.png"));
    return QIcon(file);
}

// A stored index: missing gives the default, negative 0, beyond the list the last item.
int ReadIndex(const TRegistry& reg, const QString& name, int missing, int last)
{
    // A value that cannot be read counts as missing, so a damaged setting gives the default and
    // does not stop the dialog.
    try {
        if (!reg.ValueExists(name))
            return missing;
        // With last = 3 a stored 7 gives 3 and a stored -2 gives 0. The caller's last has to match
        // its combo box's last index.
        return std::clamp(reg.ReadInteger(name), 0, last);
    } catch (...) {
        return missing;
    }
}

}  // namespace

// Builds the widgets first and connects the field signals near the end, so the ranges and starting
// values set on the way do not reach the model as if the user had typed them.
TRasm::TRasm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Rasm"));
    setWindowTitle(QStringLiteral("Размер изображения"));
    auto* root = new QVBoxLayout(this);
    // Nothing here grows: the dialog keeps the size its contents ask for, in
    // any font, and offers no resize border (whose grips at its bottom read
    // as a cut row of buttons).
    root->setSizeConstraint(QLayout::SetFixedSize);
    // At least its designed width, which leaves its title whole beside the
    // title bar's buttons.
    root->addStrut(364);

    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("Подогнать под"), this));
    SizePresets = new QComboBox(this);
    SizePresets->setObjectName(QStringLiteral("SizePresets"));
    SizePresets->addItems(TRasmModel::PresetTexts());
    presetRow->addWidget(SizePresets, 1);
    root->addLayout(presetRow);

    SaveProp = new QCheckBox(QStringLiteral("Сохранять пропорции фото"), this);
    SaveProp->setObjectName(QStringLiteral("SaveProp"));
    SaveProp->setChecked(true);
    root->addWidget(SaveProp);

    // A lock button holds no state of its own. Its click is passed to SaveProp, so both locks and
    // the check box change the model by one path and cannot disagree.
    auto lockButton = [this](const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setIconSize(QSize(16, 32));
        connect(b, &QToolButton::clicked, this, [this] { SaveProp->click(); });
        return b;
    };

    auto* pixels = new QGroupBox(QStringLiteral("Размер в точках"), this);
    auto* pg = new QGridLayout(pixels);
    PxW = new QSpinBox(pixels);
    PxH = new QSpinBox(pixels);
    PxW->setObjectName(QStringLiteral("PxW"));
    PxH->setObjectName(QStringLiteral("PxH"));
    // The range stops typing beyond kMaxPixels, but it also means that a larger picture's real
    // size cannot be shown here; KeepsPictureSize deals with that case.
    for (QSpinBox* s : {PxW, PxH})
        s->setRange(1, TRasmModel::kMaxPixels);
    pg->addWidget(new QLabel(QStringLiteral("Ширина"), pixels), 0, 0);
    pg->addWidget(PxW, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("пикселов"), pixels), 0, 2);
    pg->addWidget(new QLabel(QStringLiteral("Высота"), pixels), 1, 0);
    pg->addWidget(PxH, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("пикселов"), pixels), 1, 2);
    ImgLockPropPx = lockButton("ImgLockPropPx");
    ImgLockPropPx->setAccessibleName(QStringLiteral("Пропорции размера в точках"));
    pg->addWidget(ImgLockPropPx, 0, 3, 2, 1);
    root->addWidget(pixels);

    auto* print = new QGroupBox(QStringLiteral("Печатный размер"), this);
    auto* sg = new QGridLayout(print);
    SmW = new TDecimalSpinBox(print);
    SmH = new TDecimalSpinBox(print);
    SmW->setObjectName(QStringLiteral("SmW"));
    SmH->setObjectName(QStringLiteral("SmH"));
    // Both sizes stand under "Ширина" and "Высота": the print size says so.
    SmW->setAccessibleName(QStringLiteral("Печатная ширина"));
    SmH->setAccessibleName(QStringLiteral("Печатная высота"));
    for (QDoubleSpinBox* s : {SmW, SmH}) {
        // Decimals go before the range because a double spin box rounds its bounds to the decimals
        // in force.
        s->setDecimals(2);
        s->setRange(TRasmModel::kMinPrint, TRasmModel::kMaxPrint);
        s->setSingleStep(0.1);
    }
    // Two boxes for one unit: the model holds a single value, and a choice in either box reaches
    // the other through ShowModel.
    EdKind = new QComboBox(print);
    EdKind2 = new QComboBox(print);
    EdKind->setObjectName(QStringLiteral("EdKind"));
    EdKind2->setObjectName(QStringLiteral("EdKind2"));
    EdKind->setAccessibleName(QStringLiteral("Единицы печатной ширины"));
    EdKind2->setAccessibleName(QStringLiteral("Единицы печатной высоты"));
    for (QComboBox* c : {EdKind, EdKind2})
        c->addItems({QStringLiteral("См"), QStringLiteral("Дюймы")});
    SmDP = new QSpinBox(print);
    SmDP->setObjectName(QStringLiteral("SmDP"));
    SmDP->setRange(1, TRasmModel::kMaxDpi);
    sg->addWidget(new QLabel(QStringLiteral("Ширина"), print), 0, 0);
    sg->addWidget(SmW, 0, 1);
    sg->addWidget(EdKind, 0, 2);
    sg->addWidget(new QLabel(QStringLiteral("Высота"), print), 1, 0);
    sg->addWidget(SmH, 1, 1);
    sg->addWidget(EdKind2, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("Разрешение"), print), 2, 0);
    sg->addWidget(SmDP, 2, 1);
    sg->addWidget(new QLabel(QStringLiteral("DPI"), print), 2, 2);
    ImgLockPropSm = lockButton("ImgLockPropSm");
    ImgLockPropSm->setAccessibleName(QStringLiteral("Пропорции печатного размера"));
    sg->addWidget(ImgLockPropSm, 0, 3, 2, 1);
    root->addWidget(print);

    TooLargeNote = new QLabel(this);
    TooLargeNote->setObjectName(QStringLiteral("TooLargeNote"));
    TooLargeNote->setWordWrap(true);
    TooLargeNote->hide();
    root->addWidget(TooLargeNote);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Фильтрация"), this));
    Resample = new QComboBox(this);
    Resample->setObjectName(QStringLiteral("Resample"));
    // The order is that of TResizeFilter, 0 to 3. The index itself is stored in the settings, so
    // moving an item changes the meaning of stored choices, and adding one needs a new upper bound
    // in FormShow.
    Resample->addItems({QStringLiteral("Без фильтрации"), QStringLiteral("Билинейная"), QStringLiteral("Бикубическая"),
                        QStringLiteral("Сплайн")});
    // The same default that FormShow uses when no filter is stored.
    Resample->setCurrentIndex(2);
    filterRow->addWidget(Resample, 1);
    root->addLayout(filterRow);
    root->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Применить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("Отмена"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    root->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);

    // Each handler hands one value to the model and leaves the other fields to FieldsChanged,
    // which shows whatever the model recalculated.
    connect(PxW, &QSpinBox::valueChanged, this, [this](int v) { FieldsChanged([&] { m_model.SetPxW(v); }); });
    connect(PxH, &QSpinBox::valueChanged, this, [this](int v) { FieldsChanged([&] { m_model.SetPxH(v); }); });
    connect(SmW, &QDoubleSpinBox::valueChanged, this, [this](double v) { FieldsChanged([&] { m_model.SetSmW(v); }); });
    connect(SmH, &QDoubleSpinBox::valueChanged, this, [this](double v) { FieldsChanged([&] { m_model.SetSmH(v); }); });
    connect(SmDP, &QSpinBox::valueChanged, this, [this](int v) { FieldsChanged([&] { m_model.SetDpi(v); }); });
    // While a field is being typed in, FieldsChanged may leave its text alone; once editing ends
    // it gets the model's value like the rest. The list's type is spelled out because QSpinBox*
    // and QDoubleSpinBox* give no common type to deduce.
    for (QAbstractSpinBox* field : std::initializer_list<QAbstractSpinBox*>{PxW, PxH, SmW, SmH, SmDP})
        connect(field, &QAbstractSpinBox::editingFinished, this, [this] { ShowModel(); });
    for (QComboBox* c : {EdKind, EdKind2})
        connect(c, &QComboBox::currentIndexChanged, this,
                [this](int i) { FieldsChanged([&] { m_model.SetUnit(i); }); });
    connect(SizePresets, &QComboBox::currentIndexChanged, this,
            [this](int i) { FieldsChanged([&] { m_model.ApplyPreset(i); }); });
    // The lock icons follow the user's switch here. ShowModel sets the check box with its signals
    // blocked, so code that changes the switch through the model has to call SetPropControls
    // itself, as FormShow does.
    connect(SaveProp, &QCheckBox::toggled, this, [this](bool on) {
        FieldsChanged([&] { m_model.SetSaveProp(on); });
        SetPropControls(on);
    });
    // The box was checked before its signal was connected, so the first icons are set by hand.
    SetPropControls(true);
}

void TRasm::FieldsChanged(const std::function<void()>& apply)
{
    // The model goes first: the comparison below needs the value it accepted, not the one it held
    // before.
    apply();
    // The field being typed in keeps what is typed while the model took it
    // as it stands. A value the model had to change (a print size beyond the
    // largest picture, or below one pixel) shows at once as taken: the box
    // never stands for a size other than the one that will be applied.
    QWidget* typing = nullptr;
    // With the focus elsewhere, for example on a combo box, typing stays null and each field is
    // rewritten.
    for (QAbstractSpinBox* field : std::initializer_list<QAbstractSpinBox*>{PxW, PxH, SmW, SmH, SmDP})
        if (field->hasFocus())
            typing = field;
    // 0.005 is half of the last place shown with two decimals: a box at 10.00 counts as taken when
    // the model holds 10.004, but is rewritten when it holds 10.006.
    const bool asTyped = (typing == PxW && PxW->value() == m_model.PxW()) ||
                         (typing == PxH && PxH->value() == m_model.PxH()) ||
                         (typing == SmW && std::abs(SmW->value() - m_model.SmW()) < 0.005) ||
                         (typing == SmH && std::abs(SmH->value() - m_model.SmH()) < 0.005) ||
                         (typing == SmDP && SmDP->value() == m_model.Dpi());
    ShowModel(asTyped ? typing : nullptr);
}

void TRasm::ShowModel() { ShowModel(nullptr); }

void TRasm::ShowModel(const QWidget* typing)
{
    // Without the blockers each setValue below would come back through FieldsChanged and make the
    // model recalculate from half-updated fields.
    const QSignalBlocker b1(PxW), b2(PxH), b3(SmW), b4(SmH), b5(SmDP), b6(EdKind), b7(EdKind2), b8(SizePresets),
        b9(SaveProp);
    // Only the spin boxes can be skipped. With a null typing the pointers differ for each of them,
    // so all are written.
    auto show = [typing](auto* field, auto value) {
        if (field != typing)
            field->setValue(value);
    };
    show(PxW, m_model.PxW());
    show(PxH, m_model.PxH());
    show(SmW, m_model.SmW());
    show(SmH, m_model.SmH());
    show(SmDP, m_model.Dpi());
    EdKind->setCurrentIndex(m_model.Unit());
    EdKind2->setCurrentIndex(m_model.Unit());
    SizePresets->setCurrentIndex(m_model.PresetIndex());
    SaveProp->setChecked(m_model.SaveProp());
}

// Changes only the look of the two locks; the model and the check box are left as they are.
void TRasm::SetPropControls(bool value)
{
    const QIcon icon = LockIcon(value);
    for (QToolButton* b : {ImgLockPropPx, ImgLockPropSm}) {
        b->setIcon(icon);
        b->setToolTip(value ? QStringLiteral("Пропорции сохраняются") : QStringLiteral("Пропорции не сохраняются"));
    }
}

int TRasm::ResampleIndex() const { return Resample->currentIndex(); }

void TRasm::SetStartParametrs(int w, int h, double fileDpi)
{
    m_pictureW = w;
    m_pictureH = h;
    m_model.Prepare(w, h, fileDpi);
    ShowModel();
    // Read back from the model and not taken from w and h, because for a picture beyond the limit
    // the fields show a reduced size.
    m_startPxW = m_model.PxW();
    m_startPxH = m_model.PxH();
    // One side over the limit is enough, since neither field can hold more than kMaxPixels.
    const bool tooLarge = std::max(w, h) > TRasmModel::kMaxPixels;
    if (tooLarge)
        TooLargeNote->setText(
            QStringLiteral("Размер изображения (%1 x %2 точек) больше, чем вмещают поля (не более %3 точек). "
                           "Поля показывают уменьшенный размер; если его не менять, «Применить» оставит "
                           "изображение как есть.")
                .arg(w)
                .arg(h)
                .arg(TRasmModel::kMaxPixels));
    // The dialog is used again for other pictures, so this also hides a note left by an earlier,
    // larger one.
    TooLargeNote->setVisible(tooLarge);
}

bool TRasm::KeepsPictureSize() const
{
    // Values are compared, not edits: a size that was changed and then put back counts as
    // unchanged. A picture within the limit gives false here whatever the fields show.
    return std::max(m_pictureW, m_pictureH) > TRasmModel::kMaxPixels && m_model.PxW() == m_startPxW &&
           m_model.PxH() == m_startPxH;
}

void TRasm::FormShow()
{
    TRegistry reg;
    if (OpenProgramRegistryKey(&reg)) {
        // Unit and switch are loaded before the preset is applied, so that the model works out its
        // fields with the user's choices in force.
        m_model.SetUnit(ReadIndex(reg, kRegEdKind, 0, 1));
        Resample->setCurrentIndex(ReadIndex(reg, kRegResample, 2, 3));
        // Proportions are kept when the value is missing or its read fails.
        bool keep = true;
        try {
            if (reg.ValueExists(kRegSaveProp))
                keep = reg.ReadBool(kRegSaveProp);
        } catch (...) {
        }
        m_model.SetSaveProp(keep);
    }
    // Runs even if the settings key could not be opened, so each showing starts from preset 0.
    m_model.ApplyPreset(0);
    ShowModel();
    // Taken again after the preset, because KeepsPictureSize has to compare with the numbers the
    // user first sees.
    m_startPxW = m_model.PxW();
    m_startPxH = m_model.PxH();
    SetPropControls(m_model.SaveProp());
    // Noted as shown, after clamping: a stored filter of 7 is noted as 3, and if left alone it is
    // not rewritten, since it will read as 3 again.
    m_shownUnit = m_model.Unit();
    m_shownResample = std::max(0, Resample->currentIndex());
    m_shownSaveProp = m_model.SaveProp() ? 1 : 0;
}

void TRasm::FormClose(bool accepted)
{
    if (!accepted) {
        // Zero tells the caller that no resolution was chosen; the stored choices stay as they
        // were.
        FDPI = 0;
        return;
    }
    // Set before the early return below, so the caller gets the resolution even when there is
    // nothing to store.
    FDPI = m_model.Dpi();
    const int unit = m_model.Unit();
    const int resample = std::max(0, Resample->currentIndex());
    const int saveProp = m_model.SaveProp() ? 1 : 0;
    // Choices as the dialog showed them need no write: they read back the
    // same (a value missing from the settings gives the same default), and
    // the settings file's write waits for the disk's sync, 10 ms and more
    // of the user's wait for the resized picture.
    if (unit == m_shownUnit && resample == m_shownResample && saveProp == m_shownSaveProp)
        return;
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    try {
        // The switch is written as 0 or 1 and read back by FormShow as a bool.
        reg.WriteIntegers({{kRegEdKind, unit}, {kRegResample, resample}, {kRegSaveProp, saveProp}});
    } catch (...) {
        // The choices are a convenience; a full disk must not fail the resize.
    }
}

TRasm* RasmForm(QWidget* mainWindow)
{
    // QPointer turns null when the dialog is destroyed, for instance with its parent, so no
    // dangling pointer is kept between calls.
    static QPointer<TRasm> own;
    return FormOfTheRun("TRasm", own, mainWindow);
}

// An empty hook brings back the real dialog.
void SetRasmModalHook(TRasmModalHook hook) { ModalHook() = std::move(hook); }

int ShowRasmModal(TRasm& dialog)
{
    // With a hook set, exec is not called and the hook's number is returned in place of the
    // dialog's result.
    if (ModalHook())
        return ModalHook()(dialog);
    return dialog.exec();
}
