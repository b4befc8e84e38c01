/*
 * Lets the user pick a ready-made background and paints it into the main picture. Showing the
 * window or changing the tab refills the thumbnail grid from that tab's folder. Choosing a
 * thumbnail copies its path to the hidden BackName field, and the painting step then reads
 * BackName and the option controls, not the grid. That split lets other code repaint a remembered
 * background without opening the window. The two flags must be set before each showing, because
 * closing resets them.
 */
#include "compositions/backgrounds/TAlbum.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <vector>

#include "compositions/backgrounds/BackgroundOps.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/Globals.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

constexpr int kThumbSide = 105;
constexpr int kTabHeightWithParams = 385;
constexpr int kTabHeightWithoutParams = 418;

// The two arrays run in parallel: tab i shows kTabCaptions[i] and reads kTabFolders[i], so entries
// must be added or moved in both together.
const char* const kTabFolders[] = {"Nature", "Fantasy", "Holiday", "Abstro", "Simple"};
const char* const kTabCaptions[] = {"Природа", "Фэнтези", "Праздники", "Абстракция", "Простые"};

// Starts at the widget itself and climbs its parents. Null when no main form is among them, and
// Button1Click then returns false instead of painting.
TMainForm* MainFormOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* form = qobject_cast<TMainForm*>(w))
            return form;
    return nullptr;
}

}  // namespace

TAlbum::TAlbum(QWidget* parent) : QDialog(parent), m_mainForm(MainFormOf(parent))
{
    setObjectName(QStringLiteral("Album"));
    setWindowTitle(QStringLiteral("Каталог фоновых изображений"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* column = new QVBoxLayout(this);
    m_tabPanel = new QWidget(this);
    m_tabPanel->setObjectName(QStringLiteral("BCCPanel"));
    auto* tabColumn = new QVBoxLayout(m_tabPanel);
    tabColumn->setContentsMargins(0, 0, 0, 0);
    tabColumn->setSpacing(0);
    BCC = new QTabBar(m_tabPanel);
    BCC->setObjectName(QStringLiteral("BCC"));
    for (const char* caption : kTabCaptions)
        BCC->addTab(QString::fromUtf8(caption));
    tabColumn->addWidget(BCC);
    Back = new TThumbnailGrid(kThumbSide, m_tabPanel);
    Back->setObjectName(QStringLiteral("Back"));
    // Named by what it holds, never by a caption near it (the options'
    // radio buttons below would lend it theirs).
    Back->setAccessibleName(QStringLiteral("Фоновые изображения"));
    Back->SetShowCaptions(false);
    Back->Model()->SetSpokenKind(QStringLiteral("Фон"));
    // Room for four thumbnails in a row: 4 * (105 + 12) + 24 = 492 pixels.
    Back->setMinimumWidth(4 * (kThumbSide + 12) + 24);
    tabColumn->addWidget(Back, 1);
    m_tabPanel->setFixedHeight(kTabHeightWithParams);
    column->addWidget(m_tabPanel);

    auto* options = new QHBoxLayout;
    SetProp = new QRadioButton(QStringLiteral("Растянуть фон"), this);
    SetProp->setObjectName(QStringLiteral("SetProp"));
    SetProp->setChecked(true);
    SetCrop = new QRadioButton(QStringLiteral("Обрезать фон"), this);
    SetCrop->setObjectName(QStringLiteral("SetCrop"));
    Blenda = new QCheckBox(QStringLiteral("Бледный фон"), this);
    Blenda->setObjectName(QStringLiteral("Blenda"));
    Textura = new QCheckBox(QStringLiteral("Имитация неровной поверхности"), this);
    Textura->setObjectName(QStringLiteral("Textura"));
    options->addWidget(SetProp);
    options->addWidget(SetCrop);
    options->addWidget(Blenda);
    options->addWidget(Textura);
    options->addStretch(1);
    column->addLayout(options);

    BackName = new QLineEdit(this);
    BackName->setObjectName(QStringLiteral("BackName"));
    BackName->hide();

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Выбрать"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    column->addLayout(buttons);

    const QImage placeholder(ProgramDir + QStringLiteral("Resources/Images/Start/Zaglushka.png"));
    if (!placeholder.isNull())
        Back->Model()->SetPlaceholder(placeholder);

    // No exception leaves a handler into Qt: it is reported where it happened.
    auto guarded = [this](void (TAlbum::*handler)()) {
        // The slot takes no arguments, so Qt drops whatever the signal carries; the handlers read
        // the current tab and selection from the controls instead.
        return [this, handler] { DeliverReportingErrors([&] { (this->*handler)(); return true; }); };
    };
    // Connected after the tabs were added, so building the tab bar reads no folder; the first fill
    // comes from FormShow.
    connect(BCC, &QTabBar::currentChanged, this, guarded(&TAlbum::BCCChange));
    connect(Back, &TThumbnailGrid::FileActivated, this, guarded(&TAlbum::ChooseClick));
    connect(Button1, &QPushButton::clicked, this, guarded(&TAlbum::ChooseClick));
    connect(Button2, &QPushButton::clicked, this, [this] {
        Button2Click();
        reject();
    });
}

QString TAlbum::TabFolder(int tab)
{
    // Any index outside the table, including the -1 of a tab bar with no current tab, falls back
    // to the first folder.
    if (tab < 0 || tab >= int(std::size(kTabFolders)))
        tab = 0;
    return GetUserDataPath(QStringLiteral("Data/Cards/") + QLatin1String(kTabFolders[tab]) + QLatin1Char('/'));
}

QString TAlbum::TextureFile() { return GetUserDataPath(QStringLiteral("Textures/01.jpg")); }

void TAlbum::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at each show event, so the folder is read again and files added since the last showing
    // appear.
    FormShow();
}

void TAlbum::FormShow()
{
    SetProp->setVisible(CanShowParams);
    SetCrop->setVisible(CanShowParams);
    Blenda->setVisible(CanShowParams);
    Textura->setVisible(CanShowParams);
    // With the options hidden the panel grows from 385 to 418 pixels, and the 33 extra go to the
    // grid, the stretching item of the panel's layout.
    m_tabPanel->setFixedHeight(CanShowParams ? kTabHeightWithParams : kTabHeightWithoutParams);
    if (BCC->currentIndex() < 0)
        BCC->setCurrentIndex(0);
    BCCChange();
}

void TAlbum::done(int result)
{
    // A caller's request (no painting, no options) lasts for one showing.
    CanPainToMainForm = true;
    CanShowParams = true;
    QDialog::done(result);
}

void TAlbum::BCCChange()
{
    std::vector<TThumbnailItem> items;
    for (const QString& file : ListBackgroundPictures(TabFolder(BCC->currentIndex())))
        items.push_back({file, QFileInfo(file).fileName()});
    // An empty list is handed over as well, so a folder without pictures does not keep the
    // previous tab's thumbnails.
    Back->SetFiles(items);
    if (!items.empty())
        Back->SelectRow(0);
}

TCatalogueBackground TAlbum::Choice() const
{
    TCatalogueBackground c;
    c.FileName = BackName->text();
    // The two radio buttons share a parent and so exclude each other; reading SetCrop alone
    // settles stretch or cut.
    c.Crop = SetCrop->isChecked();
    c.Pale = Blenda->isChecked();
    c.Texture = Textura->isChecked();
    // The paper's path is filled in only for the textured look, the one case in which the painter
    // loads it.
    c.TextureFile = c.Texture ? TextureFile() : QString();
    return c;
}

bool TAlbum::Button1Click()
{
    // Success without painting: ChooseClick then closes with OK, and the caller takes the file
    // from BackName.
    if (!CanPainToMainForm)
        return true;
    if (!m_mainForm || !m_mainForm->ImgView || m_mainForm->ImgView->Bitmap().Empty())
        return false;
    // A reference to the view's own bitmap, so the painting happens in place and the view must be
    // told through Changed() afterwards.
    TBitmap32& picture = m_mainForm->ImgView->Bitmap();
    QString error;
    if (!PaintCatalogueBackground(picture, Choice(), &error)) {
        ShowMessage(error);
        return false;
    }
    m_mainForm->ImgView->Changed();
    if (QLabel* panel = m_mainForm->StatusPanels[1])
        panel->setText(QString::number(picture.Width()) + QLatin1Char('x') + QString::number(picture.Height()));
    m_mainForm->ScaleFitImg();
    return true;
}

void TAlbum::ChooseClick()
{
    if (Back->Model()->rowCount() == 0)
        return;
    // With no selection, as after Button2Click has cleared it, the first thumbnail is taken.
    if (Back->SelectedRow() < 0)
        Back->SelectRow(0);
    // Must come before Button1Click, which paints whatever BackName holds.
    BackName->setText(Back->SelectedFile());
    // If the file cannot be painted the catalogue stays open for another choice, though BackName
    // already holds the failed one. Button1Click also has to run before accept(), which resets
    // CanPainToMainForm.
    if (Button1Click())
        accept();
}

void TAlbum::Button2Click() { Back->clearSelection(); }

int TAlbum::Execute() { return ExecDialog(*this); }

TAlbum* Album(TMainForm* form)
{
    // QPointer turns null when the window it tracks is destroyed, for example along with its
    // parent, so no dangling pointer is kept between calls.
    static QPointer<TAlbum> own;
    return FormOfTheRun<TAlbum>("TAlbum", own, form);
}
