// The 3D composition and 3D reflection panels of the main window, their
// commands, and the players and writers of their macro operations.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/TAlbum.h"
#include "compositions/compos3d/Compos3dPanels.h"
#include "compositions/decor/DecorOps.h"
#include "compositions/decor/DecorPanels.h"
#include "corrections/filters/PictureCommand.h"
#include "document/history/BmpManager.h"
#include "effects/filters/PictureMix.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/widgets/KeyboardReach.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

using Id = TMacroOperationId;

// The order is data: a row's position goes out as GradientIndex and is stored in macro steps under
// Grad3D, so inserting or moving a name changes what saved steps draw. Counting from 0, row 10 is
// the horizontal gradient selected at startup.
const char* const kGradientNames[kGradientListCount] = {
    "Без градиента", "Радиальный центральный", "Радиальный верхний", "Радиальный нижний", "Радиальный левый",
    "Радиальный правый", "Радиальный угловой 1", "Радиальный угловой 2", "Радиальный угловой 3",
    "Радиальный угловой 4", "Горизонтальный", "Вертикальный", "Отражённый горизонтальный",
    "Отражённый вертикальный", "Диагональный линейный вперёд", "Диагональный линейный назад",
    "Диагональный отражённый вперёд", "Диагональный отражённый назад", "Стрела направо", "Стрела налево",
    "Стрела вверх", "Стрела вниз", "В форме алмаза", "В форме бабочки"};

QColor ToQColor(int platformColor)
{
    const TColor32 c = PlatformColorToColor32(platformColor);
    return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c));
}

// Red goes to the low byte and blue to the third: QColor(255, 128, 0) becomes 0x0080FF. Alpha is
// not stored.
int ToPlatform(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

TColor32 ToColor32(const QColor& c) { return Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

QPushButton* Button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QFrame* NewPanel(TMainForm* f, const char* name, int height) { return NewSidePanel(f, name, height); }

QLabel* Header(const QString& text, QWidget* parent)
{
    auto* header = new QLabel(text, parent);
    header->setStyleSheet(QStringLiteral("font-weight: bold"));
    return header;
}

// Connects to clicked, which Qt does not emit for setChecked. Code that sets a box or radio button
// therefore has to call the matching click rule itself. The connection ends when the context
// object is destroyed.
void Guarded(TMainForm* f, QObject* context, QAbstractButton* b, std::function<void()> handler)
{
    QObject::connect(b, &QAbstractButton::clicked, context, [f, handler] { RunGuarded(f, handler); });
}

}  // namespace

// The form owns this object as its QObject parent. The object name is the key that Of searches
// for, so the two strings must stay the same.
TCompos3dPanels::TCompos3dPanels(TMainForm* form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("Compos3dPanels"));
    BuildPersPanel();
    BuildDmReflex();
}

TCompos3dPanels* TCompos3dPanels::Of(TMainForm* form)
{
    return form ? form->findChild<TCompos3dPanels*>(QStringLiteral("Compos3dPanels"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

// LastError is set even when no message is shown, because PlayStep reads it after the OK handler
// to learn whether a replayed step failed.
void TCompos3dPanels::Report(const QString& error)
{
    LastError = error;
    // A replay hands the reason to its player instead of asking the user.
    if (!Playing && !m_form->MacroIsReplaying())
        ReportCommandError(m_form, error, nullptr);
}

// The preview, OK and Cancel handlers start with this test. The panel must be visible and the
// form's block must carry this panel's own caption, so a click that arrives while another command
// holds the picture does nothing.
bool TCompos3dPanels::PanelOpen(const QFrame* panel, const QString& caption) const
{
    return panel && panel->isVisible() && m_form->BlockProcess() && m_form->BlockText == caption;
}

// Returns true once the picture is held for this panel. A refused hold leaves LastError as it was;
// a granted one clears it, so an error from an earlier use of the panel is not taken for a new
// one.
bool TCompos3dPanels::OpenPanel(QFrame* panel, const QString& caption, const QString& event)
{
    TMainForm* f = m_form;
    if (!HoldPictureForPanel(f, panel, caption, true, [&] { SendUsage(event, UsageOrigin(f)); }))
        return false;
    LastError.clear();
    return true;
}

void TCompos3dPanels::ClosePanel(QFrame* panel) { ReleasePanelHold(m_form, panel); }

// Undoes previews by putting BaseBitmap back in the view. The scope guard runs on leaving the
// function, so the hold is released after the picture is restored and refitted. If the panel does
// not hold the picture, nothing changes.
void TCompos3dPanels::CancelPanel(QFrame* panel, const QString& caption)
{
    if (!PanelOpen(panel, caption))
        return;
    auto close = qScopeGuard([this, panel] { ClosePanel(panel); });
    TMainForm* f = m_form;
    f->ImgView->Bitmap() = f->BaseBitmap;
    f->ImgView->Changed();
    f->ScaleFitImg();
}

// Each run starts again from BaseBitmap, so previews do not pile up: a second one with other
// settings replaces the first. The render callback works on a copy, which the view takes after
// success. On failure the view returns to BaseBitmap and the reason goes to LastError; showing it
// is left to the caller.
bool TCompos3dPanels::Render(const QString& caption, const std::function<bool(TBitmap32&, QString*)>& render)
{
    TMainForm* f = m_form;
    f->ImgView->Bitmap() = f->BaseBitmap;
    // The size limit of these functions shrinks the picture in the view.
    f->LimitImageSizeForFunction(caption);
    TBitmap32 work = f->ImgView->Bitmap();
    QString error;
    bool done = false;
    {
        TWaitNotice wait;
        done = render(work, &error);
    }
    if (!done) {
        f->ImgView->Bitmap() = f->BaseBitmap;
        f->ImgView->Changed();
        LastError = error;
        return false;
    }
    f->ImgView->Bitmap() = std::move(work);
    f->ImgView->Changed();
    f->ScaleFitImg();
    return true;
}

// ---- 3D composition -----------------------------------------------------------------------

void TCompos3dPanels::BuildPersPanel()
{
    PersPanel = NewPanel(m_form, "PersPanel", 416);
    auto* v = new QVBoxLayout(PersPanel);
    v->addWidget(Header(QStringLiteral("3D-композиция"), PersPanel));
    Compos3D = new QListWidget(PersPanel);
    Compos3D->setObjectName(QStringLiteral("Compos3D"));
    Compos3D->setViewMode(QListView::IconMode);
    Compos3D->setIconSize(QSize(67, 65));
    Compos3D->setGridSize(QSize(75, 73));
    Compos3D->setMovement(QListView::Static);
    Compos3D->setResizeMode(QListView::Adjust);
    Compos3D->setSelectionMode(QAbstractItemView::SingleSelection);
    TFramedSelectionDelegate::Install(Compos3D);
    v->addWidget(Compos3D, 1);
    PRound = new QCheckBox(QStringLiteral("Закруглять края"), PersPanel);
    PRound->setObjectName(QStringLiteral("PRound"));
    ShadP = new QCheckBox(QStringLiteral("Тень"), PersPanel);
    ShadP->setObjectName(QStringLiteral("ShadP"));
    SvechP = new QCheckBox(QStringLiteral("Свечение"), PersPanel);
    SvechP->setObjectName(QStringLiteral("SvechP"));
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* b : {PRound, ShadP, SvechP})
        boxes->addWidget(b);
    v->addLayout(boxes);

    auto* grid = new QGridLayout;
    CompReady = new QRadioButton(QStringLiteral("Готовый"), PersPanel);
    CompReady->setObjectName(QStringLiteral("CompReady"));
    ChooseBack = Button("ChooseBack", QStringLiteral("Выбрать готовый фон"), PersPanel);
    CompSK = new QRadioButton(QStringLiteral("Однотонный"), PersPanel);
    CompSK->setObjectName(QStringLiteral("CompSK"));
    CompSK->setChecked(true);
    Comp3DColor = new TDecorColorBox(Qt::white, PersPanel);
    Comp3DColor->setObjectName(QStringLiteral("Comp3DColor"));
    Comp3DColor->setToolTip(QStringLiteral("Выбрать цвет"));
    CompGK = new QRadioButton(QStringLiteral("Градиент"), PersPanel);
    CompGK->setObjectName(QStringLiteral("CompGK"));
    Grad3D = new QComboBox(PersPanel);
    Grad3D->setObjectName(QStringLiteral("Grad3D"));
    Grad3D->setAccessibleName(QStringLiteral("Вид градиента"));
    for (const char* name : kGradientNames)
        Grad3D->addItem(QString::fromUtf8(name));
    Grad3d1 = new TDecorColorBox(ToQColor(0xFF8000), PersPanel);
    Grad3d1->setObjectName(QStringLiteral("Grad3d1"));
    Grad3d1->setAccessibleName(QStringLiteral("Первый цвет градиента"));
    Grad3d2 = new TDecorColorBox(ToQColor(0xE9FCFA), PersPanel);
    Grad3d2->setObjectName(QStringLiteral("Grad3d2"));
    Grad3d2->setAccessibleName(QStringLiteral("Второй цвет градиента"));
    grid->addWidget(CompReady, 0, 0);
    grid->addWidget(ChooseBack, 0, 1, 1, 2);
    grid->addWidget(CompSK, 1, 0);
    grid->addWidget(Comp3DColor, 1, 1);
    grid->addWidget(CompGK, 2, 0);
    grid->addWidget(Grad3d1, 2, 1);
    grid->addWidget(Grad3d2, 2, 2);
    // The gradient list gets a row of its own: beside the radio buttons its
    // longest style would make the panel wider than the side column.
    grid->addWidget(Grad3D, 3, 0, 1, 3);
    v->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    Button37 = Button("Button37", QStringLiteral("Просмотр"), PersPanel);
    Button38 = Button("Button38", QStringLiteral("ОК"), PersPanel);
    Button39 = Button("Button39", QStringLiteral("Отмена"), PersPanel);
    for (QPushButton* b : {Button37, Button38, Button39})
        buttons->addWidget(b);
    v->addLayout(buttons);

    TMainForm* f = m_form;
    Guarded(f, this, PRound, [this] { PRoundClick(); });
    Guarded(f, this, ShadP, [this] { PRoundClick(); });
    Guarded(f, this, SvechP, [this] { SvechPClick(); });
    for (QRadioButton* r : {CompReady, CompSK, CompGK})
        Guarded(f, this, r, [this] { CompReadyClick(); });
    Guarded(f, this, ChooseBack, [this] { ChooseBackClick(); });
    Guarded(f, this, Button37, [this] { Button37Click(); });
    Guarded(f, this, Button38, [this] { Button38Click(); });
    Guarded(f, this, Button39, [this] { Button39Click(); });
    connect(Compos3D, &QListWidget::itemDoubleClicked, this, [this, f] { RunGuarded(f, [this] { Button37Click(); }); });
    qv::CancelWithEsc(PersPanel, Button39);
    // Brings the enabled states into line with the solid background checked above, as setChecked
    // did not run the rule.
    CompReadyClick();
}

// The row number is the preset number that CompositionParams passes on. A picture that fails to
// load still gets its row, or later presets would shift: without a row for 3.jpg, row 3 would
// stand for preset 4.
void TCompos3dPanels::FillPresets()
{
    const QSignalBlocker block(Compos3D);
    Compos3D->clear();
    const QSize icon = Compos3D->iconSize();
    for (int i = 0; i < kPerspectivePresetCount; ++i) {
        const QString file = GetUserDataPath(QStringLiteral("Data/Pers/%1.jpg").arg(i));
        TBitmap32 bmp;
        QString error;
        auto* item = new QListWidgetItem;
        item->setData(Qt::AccessibleTextRole, QStringLiteral("Композиция %1").arg(i + 1));
        if (LoadBackgroundPicture(file, bmp, &error)) {
            item->setIcon(QIcon(QPixmap::fromImage(bmp.ToQImage().scaled(icon, Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation))));
        } else {
            item->setText(QFileInfo(file).fileName());  // the missing picture's name in its place
        }
        Compos3D->addItem(item);
    }
    Compos3D->setCurrentRow(0);
}

// Glow excludes rounding and shadow. The rule changes what is enabled and leaves the check marks
// alone, so a box can be checked yet disabled; CompositionParams counts such a box as off.
void TCompos3dPanels::PRoundClick() { SvechP->setEnabled(!PRound->isChecked() && !ShadP->isChecked()); }

// The reverse direction of the rule in PRoundClick: a checked glow disables the other two boxes,
// an unchecked one frees both.
void TCompos3dPanels::SvechPClick()
{
    PRound->setEnabled(!SvechP->isChecked());
    ShadP->setEnabled(!SvechP->isChecked());
}

// Just the controls that belong to the checked background accept input. Call it after any
// setChecked on the three radio buttons.
void TCompos3dPanels::CompReadyClick()
{
    for (QWidget* w : std::initializer_list<QWidget*>{Grad3D, Grad3d1, Grad3d2})
        w->setEnabled(CompGK->isChecked());
    Comp3DColor->setEnabled(CompSK->isChecked());
    ChooseBack->setEnabled(CompReady->isChecked());
}

// The chosen picture is not returned here: CompositionParams and CompositionValues read it later
// from the album's BackName. Without an album the button does nothing.
void TCompos3dPanels::ChooseBackClick()
{
    TAlbum* album = Album(m_form);
    if (!album)
        return;
    album->CanPainToMainForm = false;
    album->CanShowParams = false;
    album->Execute();
}

// Opens the panel with the solid background and no catalogue picture, while preset, decorations
// and colours keep their last values. The result tells the macro player whether the controls may
// be set.
bool TCompos3dPanels::N3D1Click()
{
    if (!OpenPanel(PersPanel, CAPTION_SM_3D, QStringLiteral("Трёхмерная композиция")))
        return false;
    CompSK->setChecked(true);
    CompReadyClick();
    if (TAlbum* album = Album(m_form))
        album->BackName->clear();
    if (Compos3D->currentRow() < 0 && Compos3D->count() > 0)
        Compos3D->setCurrentRow(0);
    return true;
}

TComposition3DParams TCompos3dPanels::CompositionParams() const
{
    TComposition3DParams p;
    p.Preset = Compos3D->currentRow() < 0 ? 0 : Compos3D->currentRow();
    // A decoration counts when its box is both checked and enabled. With glow checked, the
    // rounding and shadow boxes are disabled, so a check mark that a macro step left on them has
    // no effect.
    p.Decorations = {PRound->isChecked() && PRound->isEnabled(), ShadP->isChecked() && ShadP->isEnabled(),
                     SvechP->isChecked() && SvechP->isEnabled()};
    if (CompReady->isChecked())
        p.Background = TComposition3DBackground::Catalogue;
    else if (CompGK->isChecked())
        p.Background = TComposition3DBackground::Gradient;
    else
        p.Background = TComposition3DBackground::Solid;
    if (const TAlbum* album = Album(m_form))
        p.BackFile = FindCatalogueBackground(album->BackName->text());
    p.Color = ToColor32(Comp3DColor->Color());
    p.GradientIndex = std::max(0, Grad3D->currentIndex());
    p.GradientBegin = ToColor32(Grad3d1->Color());
    p.GradientEnd = ToColor32(Grad3d2->Color());
    return p;
}

// The raw state of the panel for a macro step, under the keys that SetCompositionPieces reads
// back; a key changed in one place must change in the other. Check marks are stored without the
// enabled test, as the replay runs the click rules again.
std::vector<std::pair<const char*, TMacroValue>> TCompos3dPanels::CompositionValues() const
{
    const TAlbum* album = Album(m_form);
    // The catalogue picture is stored by its file name: the catalogue's
    // folders are the user's own, so a full name would not travel.
    const QString back = album ? QFileInfo(album->BackName->text()).fileName() : QString();
    return {{"Compos3D", std::max(0, Compos3D->currentRow())},
            {"PRound", PRound->isChecked()},
            {"ShadP", ShadP->isChecked()},
            {"SvechP", SvechP->isChecked()},
            {"CompReady", CompReady->isChecked()},
            {"CompSK", CompSK->isChecked()},
            {"CompGK", CompGK->isChecked()},
            {"BackName", back},
            {"Comp3DColor", ToPlatform(Comp3DColor->Color())},
            {"Grad3d1", ToPlatform(Grad3d1->Color())},
            {"Grad3d2", ToPlatform(Grad3d2->Color())},
            {"Grad3D", std::max(0, Grad3D->currentIndex())}};
}

// Expects the panel to be open already: N3D1Click resets the background and the catalogue name, so
// values set before it would be lost.
void TCompos3dPanels::SetCompositionPieces(const QStringList& pieces)
{
    const TMacroParamReader r(int(Id::Compos3D), pieces);
    const int preset = r.Int("Compos3D");
    if (preset < Compos3D->count())
        Compos3D->setCurrentRow(preset);
    // Each box runs its click rule as it is set, in the panel's order.
    PRound->setChecked(r.Bool("PRound"));
    PRoundClick();
    ShadP->setChecked(r.Bool("ShadP"));
    PRoundClick();
    SvechP->setChecked(r.Bool("SvechP"));
    // This call also clears up after the last use: if glow was on and the step has it off,
    // rounding and shadow were still disabled up to here and are freed now.
    SvechPClick();
    // Radio buttons: a True checks the button (the group unchecks the others).
    const bool ready = r.Bool("CompReady"), solid = r.Bool("CompSK"), gradient = r.Bool("CompGK");
    // Several flags or none may be set. Gradient wins over solid, solid over catalogue, and none
    // gives solid: with ready and solid both true, solid is selected.
    if (gradient)
        CompGK->setChecked(true);
    else if (solid || !ready)
        CompSK->setChecked(true);
    else
        CompReady->setChecked(true);
    CompReadyClick();
    if (TAlbum* album = Album(m_form))
        album->BackName->setText(r.Text("BackName"));
    Comp3DColor->SetColor(ToQColor(r.Int("Comp3DColor")));
    Grad3d1->SetColor(ToQColor(r.Int("Grad3d1")));
    Grad3d2->SetColor(ToQColor(r.Int("Grad3d2")));
    Grad3D->setCurrentIndex(std::clamp(r.Int("Grad3D"), 0, Grad3D->count() - 1));
}

// Draws the preview, and OK runs it too. The parameters and file names are read before Render
// starts, and the lambda may capture them by reference because Render calls it before returning.
// True means that the composed picture is in the view.
bool TCompos3dPanels::Button37Click()
{
    if (!PanelOpen(PersPanel, CAPTION_SM_3D))
        return false;
    const TComposition3DParams params = CompositionParams();
    const TComposition3DFiles files = Composition3DFiles();
    if (!Render(CAPTION_SM_3D, [&](TBitmap32& b, QString* e) { return Compose3D(b, params, files, e); })) {
        Report(LastError);
        return false;
    }
    return true;
}

// OK composes again from BaseBitmap even after a preview, so the committed picture matches the
// controls as they stand now.
void TCompos3dPanels::Button38Click()
{
    if (!PanelOpen(PersPanel, CAPTION_SM_3D))
        return;
    // The image is released whatever happens.
    auto close = qScopeGuard([this] { ClosePanel(PersPanel); });
    if (m_form->BmpManager)
        m_form->BmpManager->OptimizeSizeInMemory(false);
    // After a failure the guard is dismissed and the hold released by hand, so that the restored
    // picture is fitted to the view once the panel has closed. Nothing is saved, and
    // CommittedComposition keeps its last value.
    if (!Button37Click()) {
        close.dismiss();
        ClosePanel(PersPanel);
        m_form->ScaleFitImg();
        return;
    }
    // The parameter writer registered in AttachCompos3d returns this string, so it has to be ready
    // before SaveTemp commits the step.
    CommittedComposition = WriteMacroParams(int(Id::Compos3D), CompositionValues());
    m_form->SaveTemp(CAPTION_SM_3D, Id::Compos3D);
}

void TCompos3dPanels::Button39Click() { CancelPanel(PersPanel, CAPTION_SM_3D); }

// ---- 3D reflection -------------------------------------------------------------------------

void TCompos3dPanels::BuildDmReflex()
{
    DmReflex = NewPanel(m_form, "DmReflex", 180);
    auto* v = new QVBoxLayout(DmReflex);
    v->addWidget(Header(QStringLiteral("Трёхмерное отражение"), DmReflex));
    v->addWidget(new QLabel(QStringLiteral("Прозрачность"), DmReflex));
    RefOpas = new TSlimTrackBar(Qt::Horizontal, DmReflex);
    RefOpas->setObjectName(QStringLiteral("RefOpas"));
    // The start position of 150 lies inside this range. The position is passed to the operation
    // and stored in macro steps without scaling.
    RefOpas->SetMin(30);
    RefOpas->SetMax(190);
    RefOpas->SetPosition(150);
    v->addWidget(RefOpas);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Цвет фона"), DmReflex));
    RefColor = new TDecorColorBox(Qt::white, DmReflex);
    RefColor->setObjectName(QStringLiteral("RefColor"));
    RefColor->setToolTip(QStringLiteral("Выбрать цвет"));
    row->addWidget(RefColor);
    row->addStretch(1);
    v->addLayout(row);
    auto* buttons = new QHBoxLayout;
    Button43 = Button("Button43", QStringLiteral("Просмотр"), DmReflex);
    Button23 = Button("Button23", QStringLiteral("ОК"), DmReflex);
    Button42 = Button("Button42", QStringLiteral("Отмена"), DmReflex);
    for (QPushButton* b : {Button43, Button23, Button42})
        buttons->addWidget(b);
    v->addLayout(buttons);
    TMainForm* f = m_form;
    Guarded(f, this, Button43, [this] { Button43Click(); });
    Guarded(f, this, Button23, [this] { Button23Click(); });
    Guarded(f, this, Button42, [this] { Button42Click(); });
    qv::CancelWithEsc(DmReflex, Button42);
}

TReflectionParams TCompos3dPanels::ReflectionParams() const
{
    return {RefOpas->Position(), ToColor32(RefColor->Color())};
}

// Unlike N3D1Click it resets no control, so the panel opens with the last position and colour.
bool TCompos3dPanels::N217Click()
{
    return OpenPanel(DmReflex, CAPTION_SM_REFLECT, QStringLiteral("Трёхмерное отражение"));
}

// The counterpart of Button37Click: the mask's file name is settled before Render, and a render
// failure is reported from here with the hold still in place.
bool TCompos3dPanels::Button43Click()
{
    if (!PanelOpen(DmReflex, CAPTION_SM_REFLECT))
        return false;
    const TReflectionParams params = ReflectionParams();
    const QString mask = ReflectionMaskFile();
    if (!Render(CAPTION_SM_REFLECT, [&](TBitmap32& b, QString* e) { return Reflect3D(b, params, mask, e); })) {
        Report(LastError);
        return false;
    }
    return true;
}

// A failed render needs no clean-up of its own: Render has put the base picture back and the guard
// releases the hold. The parameters are written after success and before SaveTemp, as for the
// composition.
void TCompos3dPanels::Button23Click()
{
    if (!PanelOpen(DmReflex, CAPTION_SM_REFLECT))
        return;
    auto close = qScopeGuard([this] { ClosePanel(DmReflex); });
    if (m_form->BmpManager)
        m_form->BmpManager->OptimizeSizeInMemory(false);
    if (!Button43Click())
        return;
    CommittedReflection = WriteMacroParams(int(Id::Reflect), {{"RefOpas", RefOpas->Position()},
                                                                {"RefColor", ToPlatform(RefColor->Color())}});
    m_form->SaveTemp(CAPTION_SM_REFLECT, Id::Reflect);
}

void TCompos3dPanels::Button42Click() { CancelPanel(DmReflex, CAPTION_SM_REFLECT); }

// ---- Attach ---------------------------------------------------------------------------------

namespace {

// A replayed step opens the panel through its command, sets the controls
// and presses OK, as the user would; a file that cannot be read fails the
// step and leaves the picture.
bool PlayStep(TMainForm* f, TCompos3dPanels* p, bool opened, const std::function<void()>& ok, QString* error)
{
    // An unopened panel has two outcomes. With no picture there is nothing to do and the step
    // counts as done; otherwise the step fails, and BlockText goes into the error to name what
    // holds the picture.
    if (!opened) {
        if (!f->HasPicture())
            return true;
        if (error)
            *error = QStringLiteral("Изображение занято: %1").arg(f->BlockText);
        return false;
    }
    p->LastError.clear();
    // While Playing is set, Report stores the error without a message. The OK handlers return
    // nothing, so LastError, cleared just before, is the sign of failure.
    p->Playing = true;
    ok();
    p->Playing = false;
    if (!p->LastError.isEmpty()) {
        if (error)
            *error = p->LastError;
        return false;
    }
    return true;
}

}  // namespace

// The panels object is a child of the form, so the raw pointers kept by the lambdas below stay
// valid as long as the form exists. Call it once per form: Of looks for one child by a fixed name.
void AttachCompos3d(TMainForm* f)
{
    auto* p = new TCompos3dPanels(f);
    // Both menu commands get the same wrappers: RunGuarded outside and RunWithOrigin inside, so
    // the origin covers the whole command, including the usage report made in OpenPanel.
    auto bind = [f](const char* item, TCommandOrigin origin, std::function<void()> command) {
        f->BindCommand(QString::fromLatin1(item), [f, origin, command] {
            RunGuarded(f, [f, origin, command] { f->RunWithOrigin(origin, command); });
        });
    };
    bind("N3D1", TCommandOrigin::MainMenu, [p] { p->N3D1Click(); });
    bind("N217", TCommandOrigin::MainMenu, [p] { p->N217Click(); });
    // The key is the literal text CAPTION_SM_3D, not the constant that PanelOpen compares with
    // BlockText.
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_3D"), [p] { p->Button38Click(); }, [p] { p->Button39Click(); });
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_REFLECT"), [p] { p->Button23Click(); },
                              [p] { p->Button42Click(); });
    f->RegisterSidePanel(p->PersPanel);
    f->RegisterSidePanel(p->DmReflex);
    // The size limit of these functions shrinks the picture through this
    // hook; nothing else provides it yet, so the draft resize is given here.
    if (!f->ResizeImageHook) {
        f->ResizeImageHook = [f](int width, int height) {
            TBitmap32& picture = f->ImgView->Bitmap();
            // Source and target are the same bitmap here. A width or height below 1 is raised to
            // 1.
            ResizeBitmap32(picture, picture, std::max(1, width), std::max(1, height), TDraftResampler());
            f->ImgView->Changed();
        };
    }

    // The preset pictures are loaded at the startup stage rather than on attaching. The decoration
    // panels are looked up then too, and skipped if absent.
    f->AddHook(TMainFormStage::Startup, [f, p] {
        p->FillPresets();
        p->Grad3D->setCurrentIndex(10);
        if (TDecorPanels* decor = TDecorPanels::Of(f)) {
            decor->MaskForm->setCurrentIndex(0);
            decor->MaskBack->setCurrentIndex(0);
        }
        TEffectEngineSettings& engines = EffectEngineSettings(f);
        engines.SvitKind = 0;
        engines.SvitApp = 0;
    });

    // The panel is opened first and the controls are set after it, because N3D1Click resets part
    // of them. If it did not open, the controls stay untouched and PlayStep decides the outcome.
    f->RegisterMacroPlayer(int(Id::Compos3D), [f, p](const QStringList& pieces, QString* error) {
        const bool opened = p->N3D1Click();
        if (opened)
            p->SetCompositionPieces(pieces);
        return PlayStep(f, p, opened, [p] { p->Button38Click(); }, error);
    });
    f->RegisterMacroPlayer(int(Id::Reflect), [f, p](const QStringList& pieces, QString* error) {
        const bool opened = p->N217Click();
        if (opened) {
            const TMacroParamReader r(int(Id::Reflect), pieces);
            p->RefOpas->SetPosition(r.Int("RefOpas"));
            p->RefColor->SetColor(ToQColor(r.Int("RefColor")));
        }
        return PlayStep(f, p, opened, [p] { p->Button23Click(); }, error);
    });
    // The writers hand out the strings of the last committed step, not the present state of the
    // controls, which the user may have changed since.
    f->RegisterMacroParamWriter(int(Id::Compos3D), [p] { return p->CommittedComposition; });
    f->RegisterMacroParamWriter(int(Id::Reflect), [p] { return p->CommittedReflection; });
}
