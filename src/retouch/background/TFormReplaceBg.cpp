/*
 * Lets the user replace the background of a photo: the controls on the right choose the new
 * background, and an outline drawn on the picture marks the object. The controls themselves hold
 * the settings; the engine reads them through CurrentParams when its delay runs out, so a handler
 * only changes a control and asks for a run. The engine calls back to load a picture file, to
 * report a lacking outline and to show its result. Prepare has to hand over the photo before an
 * outline can be worked on. Settings are read from the registry in the constructor and written
 * back in done.
 */
#include "retouch/background/TFormReplaceBg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>
#include <memory>

#include "compositions/backgrounds/TAlbum.h"
#include "document/navigator/FileNavigator.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "platform/widgets/SpokenNames.h"
#include "platform/win/TRegistry.h"
#include "retouch/background/TFormHelpReplace.h"
#include "retouch/background/TReplaceBgEngine.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/dialogs/TWaitForm.h"

namespace {

// The position of a name is the gradient number given to the engine and stored in the registry, so
// reordering the list changes what saved settings mean. An entry left out at the end would be a
// null pointer and show as a blank item.
const char* const kGradNames[kReplaceBgGradientCount] = {
    "Диагональный двусторонний", "Радиальный центральный", "Радиальный верхний", "Радиальный нижний",
    "Радиальный левый", "Радиальный правый", "Радиальный угловой 1", "Радиальный угловой 2",
    "Радиальный угловой 3", "Радиальный угловой 4", "Горизонтальный", "Вертикальный",
    "Отражённый горизонтальный", "Отражённый вертикальный", "Диагональный линейный вперёд",
    "Диагональный линейный назад", "Диагональный отражённый вперёд", "Диагональный отражённый назад",
    "Стрела направо", "Стрела налево", "Стрела вверх", "Стрела вниз", "В форме алмаза", "В форме бабочки"};

// Indexed like the gradient names: the position goes into TReplaceBgParams::Placement and into the
// registry.
const char* const kPlacementNames[kReplaceBgPlacementCount] = {
    "Замостить", "Заполнить от центра", "Заполнить от левого верхнего угла", "Заполнить от левого нижнего угла",
    "Заполнить от правого верхнего угла", "Заполнить от правого нижнего угла"};

// Prefix of the value names in the registry; with another text the settings already stored would
// no longer be found.
const QString kForm = QStringLiteral("FormReplaceBg");

// The colour lives in the button's qvColor property, not in a member. A widget that never went
// through SetSwatch reads as 0.
TColor32 SwatchColor(const QWidget* w) { return TColor32(w->property("qvColor").toUInt()); }

} // namespace

TFormReplaceBg::TFormReplaceBg(QWidget* parent)
    : TBgDialogFrame(parent, kForm, QStringLiteral("Замена фона")), m_picture(new TBitmap32)
{
    m_engine = new TReplaceBgEngine(this);
    HintLbl->setText(QStringLiteral("Точно выделите объект, кликая левой кнопкой мыши по точкам, где виден изгиб. "
                                    "Для замыкания выделения дважды кликните мышью. Для отмены - нажмите клавишу ESC."));
    static_cast<QLabel*>(ProgressPanel)->setText(QStringLiteral("Пожалуйста, подождите, выполняется замена фона..."));

    auto* v = new QVBoxLayout(PanelRight);
    auto* group = new QGroupBox(QStringLiteral("Выбор фона:"), PanelRight);
    auto* g = new QVBoxLayout(group);
    auto swatch = [&](const char* name, TColor32 c) {
        auto* b = new QToolButton(group);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(48, 22);
        qv::SpeakKind(b, QStringLiteral("выбор цвета"));
        SetSwatch(b, c);
        return b;
    };
    BGNilRB = new QRadioButton(QStringLiteral("Без фона"), group);
    BGSolidRB = new QRadioButton(QStringLiteral("Цвет"), group);
    SCol = swatch("SCol", clWhite32);
    BGGradRB = new QRadioButton(QStringLiteral("Градиент"), group);
    // GC2 is the first gradient colour and GC1 the second, the reverse of their digits.
    // CurrentParams and the accessible names below follow the same pairing.
    GC2 = swatch("GC2", TReplaceBgParams{}.GradFirst);
    GC1 = swatch("GC1", TReplaceBgParams{}.GradSecond);
    GC2->setAccessibleName(QStringLiteral("Первый цвет градиента"));
    GC1->setAccessibleName(QStringLiteral("Второй цвет градиента"));
    Grads = new QComboBox(group);
    for (const char* n : kGradNames)
        Grads->addItem(QString::fromUtf8(n));
    Grads->setCurrentIndex(kReplaceBgDefaultGradient);
    BGGaleryRB = new QRadioButton(QStringLiteral("Из галереи"), group);
    auto* galeryBtn = new QPushButton(QStringLiteral("Выбрать"), group);
    BGFileRB = new QRadioButton(QStringLiteral("Из файла"), group);
    auto* fileBtn = new QPushButton(QStringLiteral("Выбрать"), group);
    fileBtn->setObjectName(QStringLiteral("FileBtn"));
    galeryBtn->setAccessibleName(QStringLiteral("Выбрать фон из галереи"));
    fileBtn->setAccessibleName(QStringLiteral("Выбрать файл фона"));
    FillPictureCB = new QComboBox(group);
    for (const char* n : kPlacementNames)
        FillPictureCB->addItem(QString::fromUtf8(n));
    FillPictureCB->setCurrentIndex(kReplaceBgDefaultPlacement);
    // The radio button's caption would tell a file list; these are the ways
    // the picture covers the background.
    FillPictureCB->setAccessibleName(QStringLiteral("Размещение фона из файла"));
    Grads->setAccessibleName(QStringLiteral("Вид градиента"));
    // Checked before the toggled handlers are connected, so the initial choice starts no engine
    // run.
    BGSolidRB->setChecked(true);
    auto row = [&](QWidget* a, QWidget* b, QWidget* c = nullptr) {
        auto* h = new QHBoxLayout;
        h->addWidget(a);
        h->addWidget(b);
        if (c)
            h->addWidget(c);
        h->addStretch(1);
        g->addLayout(h);
    };
    g->addWidget(BGNilRB);
    row(BGSolidRB, SCol);
    row(BGGradRB, GC2, GC1);
    g->addWidget(Grads);
    row(BGGaleryRB, galeryBtn);
    row(BGFileRB, fileBtn);
    g->addWidget(FillPictureCB);
    v->addWidget(group);

    auto* blur = new QGroupBox(QStringLiteral("Размытие границ:"), PanelRight);
    auto* bl = new QVBoxLayout(blur);
    BorderBlurBar = new QSlider(Qt::Horizontal, blur);
    BorderBlurBar->setRange(kReplaceBgFeatherMin, kReplaceBgFeatherMax);
    BorderBlurBar->setValue(kReplaceBgFeatherDefault);
    bl->addWidget(BorderBlurBar);
    v->addWidget(blur);
    auto* deselect = new QPushButton(QStringLiteral("Выделить другую область"), PanelRight);
    CBInvertSelection = new QCheckBox(QStringLiteral("Инвертировать выделение"), PanelRight);
    v->addWidget(deselect);
    v->addWidget(CBInvertSelection);
    v->addStretch(1);

    // Single-shot and only prepared here; showEvent starts it, so the tip comes after the dialog
    // is on the screen.
    TimerHelpDailogReplace = new QTimer(this);
    TimerHelpDailogReplace->setSingleShot(true);
    TimerHelpDailogReplace->setInterval(500);
    connect(TimerHelpDailogReplace, &QTimer::timeout, this, [this] { HelpDailogReplace(); });

    // The engine asks the dialog for settings and shows what it made.
    m_engine->Params = [this] { return CurrentParams(); };
    // Called in the middle of an engine run when the chosen kind needs a picture and CurrentParams
    // had none to give. It may open a file chooser or a message box.
    m_engine->LoadPicture = [this](TReplaceBgParams& p) { return LoadPictureFile(p); };
    m_engine->NoOutline = [this] {
        MessageBox(this, QStringLiteral("Фигура не выделена"), QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
    };
    m_engine->PictureChanged = [this] { ShowPicture(); };

    // A new outline is dropped as it begins while the engine is not ready to take one.
    connect(Imaga, &TLayerStackView::SelectionChanging, this, [this] {
        if (!m_engine->CanStartOutline())
            Imaga->DeSelect();
    });
    // The points are copied before DeSelect, because the view's own selection is given up here and
    // the engine keeps the outline from then on.
    connect(Imaga, &TLayerStackView::SelectionChange, this, [this] {
        const std::vector<QPoint> pts = Imaga->PolygonPoints();
        Imaga->DeSelect();
        m_engine->SelectionClosed(pts);
    });
    connect(Imaga, &TLayerStackView::Clicked, this, [this] { m_engine->ViewClicked(); });
    // Switching the kind makes two buttons emit toggled, the one going off and the one coming on;
    // only the latter asks for a run.
    for (QRadioButton* rb : {BGNilRB, BGSolidRB, BGGradRB, BGGaleryRB, BGFileRB})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                m_engine->LetsSelectAndEffect();
        });
    connect(static_cast<QToolButton*>(SCol), &QToolButton::clicked, this, [this] { SwatchClick(SCol, BGSolidRB); });
    connect(static_cast<QToolButton*>(GC1), &QToolButton::clicked, this, [this] { SwatchClick(GC1, BGGradRB); });
    connect(static_cast<QToolButton*>(GC2), &QToolButton::clicked, this, [this] { SwatchClick(GC2, BGGradRB); });
    connect(Grads, &QComboBox::currentIndexChanged, this, [this] { SetKindAndRun(BGGradRB); });
    // Unlike the gradient list, this one does not switch the kind: the catalogue and the file
    // share it, so there is no single button to check.
    connect(FillPictureCB, &QComboBox::currentIndexChanged, this, [this] {
        if (BGGaleryRB->isChecked() || BGFileRB->isChecked())
            m_engine->LetsSelectAndEffect();
    });
    connect(fileBtn, &QPushButton::clicked, this, [this] { FileBtnClick(); });
    connect(galeryBtn, &QPushButton::clicked, this, [this] { GaleryBtnClick(); });
    connect(deselect, &QPushButton::clicked, this, [this] { DeselectBtnClick(); });
    // Inverting changes the mask, so the cached cut has to be marked stale before the run. The
    // clicked signal, unlike toggled, is not emitted by setChecked.
    connect(CBInvertSelection, &QCheckBox::clicked, this, [this] {
        m_engine->MarkSelectChange();
        m_engine->LetsSelectAndEffect();
    });
    // The feather runs only once the slider is let go on a new value.
    auto featherChanged = [this](bool release) {
        // m_featherTag is the value the shown picture was made with. With a tag of 2, a key step
        // to 3 starts the delay and a step back to 2 before it ends stops it again.
        if (BorderBlurBar->value() != m_featherTag) {
            m_engine->MarkSelectChange();
            m_engine->LetsSelectAndEffect();
        } else if (!release) {
            m_engine->StopTimer();
        }
    };
    // While the mouse holds the slider, valueChanged is ignored; the release compares the final
    // value once. Changes by keyboard or wheel go through valueChanged directly.
    connect(BorderBlurBar, &QSlider::sliderPressed, this, [this] { m_engine->AnyBarMouseDown = true; });
    connect(BorderBlurBar, &QSlider::sliderReleased, this, [this, featherChanged] {
        m_engine->AnyBarMouseDown = false;
        featherChanged(true);
    });
    connect(BorderBlurBar, &QSlider::valueChanged, this, [this, featherChanged] {
        if (!m_engine->AnyBarMouseDown)
            featherChanged(false);
    });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });

    // The tool's own settings are read only if the frame's placement could be read; otherwise the
    // defaults set above stay.
    m_settingsRead = LoadPlacement();
    if (m_settingsRead)
        LoadFromRegistry();
}

// The bitmap has no Qt parent and must be freed here, while the engine and the widgets go with the
// dialog as its children.
TFormReplaceBg::~TFormReplaceBg() { delete m_picture; }

void TFormReplaceBg::SetSwatch(QWidget* swatch, TColor32 c)
{
    // Alpha is forced to opaque in the property, and the style sheet takes the lower 24 bits
    // padded to six digits: blue 0x0000FF becomes #0000ff, where unpadded it would be the invalid
    // #ff.
    swatch->setProperty("qvColor", uint(c | 0xFF000000u));
    swatch->setStyleSheet(QStringLiteral("background-color: #%1; border: 1px solid gray;")
                              .arg(uint(c & 0xFFFFFFu), 6, 16, QLatin1Char('0')));
}

TColor32 TFormReplaceBg::SColor() const { return SwatchColor(SCol); }

// Starts work on a photo. The engine must have it before ShowPicture, which takes the picture from
// the engine; the fit at the end is made even when the picture size has not changed.
void TFormReplaceBg::Prepare(const TBitmap32& photo, QSize workingSize)
{
    SetPhotoWidth(photo.Width());
    m_engine->Open(photo, workingSize);
    ShowPicture();
    FitenButton();
}

// The number of this kind is what SaveToRegistry stores and LoadFromRegistry uses as an index into
// its button array, so the enum and that array must keep the same order. None also stands for no
// button being checked.
TReplaceBgKind TFormReplaceBg::GetIdxFromComponents() const
{
    if (BGSolidRB->isChecked())
        return TReplaceBgKind::Color;
    if (BGGradRB->isChecked())
        return TReplaceBgKind::Gradient;
    if (BGGaleryRB->isChecked())
        return TReplaceBgKind::Catalogue;
    if (BGFileRB->isChecked())
        return TReplaceBgKind::File;
    return TReplaceBgKind::None;
}

TReplaceBgParams TFormReplaceBg::CurrentParams() const
{
    TReplaceBgParams p;
    p.Kind = GetIdxFromComponents();
    p.Color = SwatchColor(SCol);
    p.GradFirst = SwatchColor(GC2);
    p.GradSecond = SwatchColor(GC1);
    p.Gradient = Grads->currentIndex();
    p.Placement = FillPictureCB->currentIndex();
    p.Invert = CBInvertSelection->isChecked();
    p.Feather = BorderBlurBar->value();
    // The decoded picture is passed along only if it belongs to the file chosen now and that file
    // still exists. Otherwise Picture stays empty, which makes the engine call LoadPictureFile.
    const QString chosen = ChosenPictureFile(p.Kind);
    if (!chosen.isEmpty() && m_pictureLoadedFrom == chosen && QFileInfo::exists(chosen))
        p.Picture = *m_picture;
    return p;
}

// Fills params.Picture for the catalogue and file kinds and keeps the decoded bitmap for later
// runs. False makes the engine end its run with the plain photo shown.
bool TFormReplaceBg::LoadPictureFile(TReplaceBgParams& params)
{
    const bool catalogue = params.Kind == TReplaceBgKind::Catalogue;
    if (!catalogue && params.Kind != TReplaceBgKind::File)
        return false;
    // Without a chosen picture the chooser of the kind opens first.
    if (!QFileInfo(ChosenPictureFile(params.Kind)).isFile()) {
        if (catalogue)
            GaleryBtnClick();
        else
            FileBtnClick();
    }
    // Asked again because the chooser above may have changed the name, or may have been cancelled
    // and left none.
    const QString name = ChosenPictureFile(params.Kind);
    if (name.isEmpty() || !QFileInfo(name).isFile() || !IsNavigatorImageExt(name))
        return false;
    TIEBitmap ie;
    QString error;
    if (!LoadImageFile(name, ie, nullptr, &error) || ie.Width() <= 0) {
        MessageBox(this, QStringLiteral("Невозможно открыть файл.") + QLatin1Char('\n') + name,
                   QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    *m_picture = IEBitmapToNewBitmap32(ie);
    // Set only after decoding succeeded, so the name and the bitmap in m_picture stay a pair; a
    // failed load leaves the former pair untouched.
    m_pictureLoadedFrom = name;
    params.Picture = *m_picture;
    return true;
}

// Runs whenever the engine reports a new picture. It also records the current feather as drawn,
// which is what the slider handlers compare with.
void TFormReplaceBg::ShowPicture()
{
    const QSize before = Imaga->PictureSize();
    Imaga->SetPicture(m_engine->Picture());
    m_featherTag = BorderBlurBar->value();
    // The view is refitted only on request or when the picture size changes, as between the
    // working copy and full size, so an ordinary redraw keeps the user's zoom.
    if (m_engine->FitRequested() || before != Imaga->PictureSize())
        FitenButton();
}

// Checking a button that is already checked emits no toggled, so the run is requested directly;
// otherwise setChecked requests it through the toggled handler. Either way there is one request.
void TFormReplaceBg::SetKindAndRun(QRadioButton* rb)
{
    if (rb->isChecked())
        m_engine->LetsSelectAndEffect();
    else
        rb->setChecked(true);
}

void TFormReplaceBg::SwatchClick(QWidget* swatch, QRadioButton* rb)
{
    TQovColorDialog dlg;
    const TColor32 c = SwatchColor(swatch);
    dlg.Color = QColor(RedComponent(c), GreenComponent(c), BlueComponent(c));
    if (!dlg.Execute(this))
        return;
    // The swatch is changed before the run is requested, since CurrentParams takes the colour from
    // it. Cancelling the colour dialog changes neither colour nor kind.
    SetSwatch(swatch, Color32(uint8_t(dlg.Color.red()), uint8_t(dlg.Color.green()), uint8_t(dlg.Color.blue())));
    SetKindAndRun(rb);
}

// Gives an empty string for kinds without a picture, and for the catalogue when there is no album.
// The name is not checked here, so callers test that the file exists.
QString TFormReplaceBg::ChosenPictureFile(TReplaceBgKind kind) const
{
    if (kind == TReplaceBgKind::File)
        return BGFileName;
    if (kind == TReplaceBgKind::Catalogue)
        if (TAlbum* album = Album(MainForm))
            return album->BackName->text();
    return QString();
}

void TFormReplaceBg::GaleryBtnClick()
{
    TAlbum* album = Album(MainForm);
    if (!album)
        return;
    // The catalogue only records the chosen file here; nothing is painted
    // under the main picture and its look options stay hidden.
    album->CanPainToMainForm = false;
    album->CanShowParams = false;
    album->Execute();
    // The outcome is judged by the recorded name, not by how the album was closed: if it names an
    // existing file, that file is taken and the catalogue kind is selected.
    if (!QFileInfo(album->BackName->text()).isFile())
        return;
    // Forgetting the loaded name forces a fresh decode, even if the same path was chosen again and
    // its contents have changed.
    m_pictureLoadedFrom.clear();
    SetKindAndRun(BGGaleryRB);
}

void TFormReplaceBg::FileBtnClick()
{
    // The types the picture is read by (the navigator's names), camera RAW
    // left out: a background is a finished picture. The formats a result is
    // saved in come first, in their order, the first five with entries of
    // their own.
    std::vector<TImageFileFormat> all;
    for (TImageFileFormat f : ResultSaveFormats())
        if (CanReadFormat(f))
            all.push_back(f);
    // Adds the readable formats not listed yet, keeping the order: A, B from the first loop and B,
    // C here give A, B, C.
    for (TImageFileFormat f : FinishedPictureFormats())
        if (std::find(all.begin(), all.end(), f) == all.end())
            all.push_back(f);
    QStringList entries{QStringLiteral("Все графические файлы (%1)").arg(FormatPatterns(all))};
    // The minimum keeps first() within the list when fewer than five formats are readable.
    entries << NamedFormatEntries(QString(), TFormatList(all).first(std::min<size_t>(5, all.size())));
    const QString filter = entries.join(QStringLiteral(";;"));
    BGFileName = GetOpenFileName(this, QStringLiteral("Замена фона"), QString(), filter);
    if (BGFileName.isEmpty() || !QFileInfo(BGFileName).isFile())
        return;
    // The filter does not bind the user, who can type any name into the dialog, so the extension
    // is checked again.
    if (!IsNavigatorImageExt(BGFileName)) {
        MessageBox(nullptr, QStringLiteral("Выбранный файл не является изображением."), QStringLiteral("Внимание!"),
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_pictureLoadedFrom.clear();
    SetKindAndRun(BGFileRB);
}

bool TFormReplaceBg::OutlineInForce() const { return m_engine->HasOutline(); }

// Clears both places an outline can be: the one still being drawn in the view and the closed one
// held by the engine.
void TFormReplaceBg::DeselectBtnClick()
{
    Imaga->DeSelect();
    m_engine->Deselect();
    FitenButton();
}

// Redoes the work at full size and ends the dialog. On success the flattened photo is moved into
// Result, which the caller owns and may leave null; on failure the dialog is rejected and Result
// is not touched.
void TFormReplaceBg::ButtonApplyClick()
{
    TBitmap32 out;
    bool ok = false;
    {
        // The full-size work takes a while on a large photo: the wait notice
        // is on the screen before it starts.
        TWaitNotice wait;
        ShowProgress(true);
        // The progress panel is taken down on an exception too, before it travels on to the
        // caller.
        try {
            ok = m_engine->Apply(out);
        } catch (...) {
            ShowProgress(false);
            throw;
        }
        ShowProgress(false);
    }
    if (!ok) {
        reject();
        return;
    }
    if (Result)
        *Result = std::move(out);
    accept();
}

// The frame asks for the picture through the callback, which renders it at full size. The result
// goes out as the engine made it, without the flattening onto white that Apply does.
bool TFormReplaceBg::ButtonSaveClick()
{
    const bool ok = SaveRenderedToFile(PhotoPath, [this](TBitmap32& pic) {
        if (!m_engine->RunFullSize())
            return false;
        pic = m_engine->Picture();
        return true;
    });
    // The engine now holds the full-size picture, so the view is brought up to date and refitted.
    // The next change of a setting takes the engine back to the working size.
    ShowPicture();
    FitenButton();
    if (ok)
        SavedWas = true;
    return ok;
}

void TFormReplaceBg::LoadFromRegistry()
{
    TRegistry r;
    if (!r.OpenKeyReadOnly(ProgramRegistryKey))
        return;
    // Without the blockers the restored values would request runs, and a changed gradient would
    // also switch the kind to gradient through SetKindAndRun.
    const QSignalBlocker b1(Grads), b2(FillPictureCB), b3(BorderBlurBar);
    BorderBlurBar->setValue(BgReadInt(r, kForm + "BorderBlurBar", kReplaceBgFeatherMin, kReplaceBgFeatherMax, kReplaceBgFeatherDefault));
    const int method = BgReadInt(r, kForm + "MethodOfReplace", INT_MIN, INT_MAX, 1);
    QRadioButton* rbs[] = {BGNilRB, BGSolidRB, BGGradRB, BGGaleryRB, BGFileRB};
    // Stored numbers 1 to 4 pick the button at that index; 0 and anything out of range, such as 7,
    // fall back to no background.
    QRadioButton* rb = method >= 1 && method <= 4 ? rbs[method] : BGNilRB;
    if (!rb->isEnabled())
        rb = BGSolidRB;
    {
        // Only the restored button is silenced. The button it replaces still emits toggled, but
        // with false, which the handler ignores.
        const QSignalBlocker b(rb);
        rb->setChecked(true);
    }
    for (auto [w, name] : {std::pair{SCol, "SCol"}, std::pair{GC1, "GC1"}, std::pair{GC2, "GC2"}}) {
        const QString n = kForm + QString::fromLatin1(name);
        // Each colour has its own try, so one unreadable value leaves that swatch as it was and
        // the others are still read.
        try {
            if (r.ValueExists(n)) {
                const uint v = uint(r.ReadInteger(n));
                // Stored as the Windows colour 0x00BBGGRR.
                SetSwatch(w, Color32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)));
            }
        } catch (...) {
        }
    }
    Grads->setCurrentIndex(BgReadInt(r, kForm + "Grads", 0, kReplaceBgGradientCount - 1, kReplaceBgDefaultGradient));
    FillPictureCB->setCurrentIndex(BgReadInt(r, kForm + "FillPictureCB", 0, kReplaceBgPlacementCount - 1, kReplaceBgDefaultPlacement));
    BGFileName = r.ReadString(kForm + "BGFileName");
    const QString albumName = r.ReadString(kForm + "AlbumBackName");
    if (TAlbum* album = Album(MainForm); album && !albumName.isEmpty())
        album->BackName->setText(albumName);
    // The restored feather counts as drawn, so pressing and releasing the slider without moving it
    // starts no run.
    m_featherTag = BorderBlurBar->value();
}

void TFormReplaceBg::SaveToRegistry()
{
    try {
        SavePlacement();
        TRegistry r;
        if (!r.OpenKey(ProgramRegistryKey, true))
            return;
        r.WriteInteger(kForm + "BorderBlurBar", BorderBlurBar->value());
        r.WriteInteger(kForm + "MethodOfReplace", int(GetIdxFromComponents()));
        for (auto [w, name] : {std::pair{SCol, "SCol"}, std::pair{GC1, "GC1"}, std::pair{GC2, "GC2"}}) {
            const TColor32 c = SwatchColor(w);
            // Red goes into the lowest byte and alpha is dropped: red FF, green 80, blue 00 is
            // stored as 0x000080FF, which LoadFromRegistry splits back the same way.
            r.WriteInteger(kForm + QString::fromLatin1(name),
                           int(uint(RedComponent(c)) | uint(GreenComponent(c)) << 8 | uint(BlueComponent(c)) << 16));
        }
        r.WriteInteger(kForm + "Grads", Grads->currentIndex());
        r.WriteInteger(kForm + "FillPictureCB", FillPictureCB->currentIndex());
        // An empty name is not written, so the path stored earlier remains.
        if (!BGFileName.isEmpty())
            r.WriteString(kForm + "BGFileName", BGFileName);
        const QString albumName = ChosenPictureFile(TReplaceBgKind::Catalogue);
        if (!albumName.isEmpty())
            r.WriteString(kForm + "AlbumBackName", albumName);
    } catch (...) {
        // A settings store that cannot be written is reported once at close.
    }
}

void TFormReplaceBg::showEvent(QShowEvent* e)
{
    TBgDialogFrame::showEvent(e);
    raise();
    activateWindow();
    TimerHelpDailogReplace->start();
}

// Both accept and reject end here, so settings are saved on cancel as well. The timers are stopped
// first so that neither the tip nor a redraw starts in a dialog that is closing.
void TFormReplaceBg::done(int r)
{
    TimerHelpDailogReplace->stop();
    m_engine->StopTimer();
    SaveToRegistry();
    TBgDialogFrame::done(r);
}

// The tip is allowed when the value is absent or unreadable, and refused when the key cannot be
// opened, since switching the tip off could not be stored then either.
bool TFormReplaceBg::CanShowHelpDailogReplace()
{
    TRegistry r;
    if (!r.OpenKey(ProgramRegistryKey, true))
        return false;
    const QString n = kForm + QStringLiteral("CanShowHelpDailogReplace");
    try {
        return !r.ValueExists(n) || r.ReadBool(n);
    } catch (...) {
        return true;
    }
}

// The value is the permission for later openings, not a record that the tip was shown: true lets
// it appear again. A failed write is ignored.
void TFormReplaceBg::SetShowedHelpDailogReplace(bool value)
{
    try {
        TRegistry r;
        if (r.OpenKey(ProgramRegistryKey, true))
            r.WriteBool(kForm + QStringLiteral("CanShowHelpDailogReplace"), value);
    } catch (...) {
    }
}

// One hook shared by all dialogs and returned by reference so that it can be assigned. While it is
// empty the tip runs modally.
std::function<void(QDialog&)>& TFormReplaceBg::HelpShowHook()
{
    static std::function<void(QDialog&)> hook;
    return hook;
}

void TFormReplaceBg::HelpDailogReplace()
{
    // Stopped here as well because the method is public: a direct call must not be followed by a
    // second tip from the pending timer.
    TimerHelpDailogReplace->stop();
    if (!CanShowHelpDailogReplace())
        return;
    TFormHelpReplace tip(this);
    // Placed where it is drawn (centred on this window) before it shows, so
    // that what reports its place (a screen reader) says the same.
    tip.move(frameGeometry().center() - tip.rect().center());
    if (HelpShowHook()) {
        tip.show();
        HelpShowHook()(tip);
        tip.close();
    } else {
        ExecDialog(tip);
    }
    // Read after the tip has closed, while the object is still alive on the stack. A tip closed
    // with the toggle on stores false, and later openings skip it.
    SetShowedHelpDailogReplace(!tip.CheckBoxNoShow_Checked);
}
