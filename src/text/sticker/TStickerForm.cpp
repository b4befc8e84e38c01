/*
 * Runs the catalogue dialog in which the user picks a colour or a picture as backing. The
 * constructor restores the last colour, saves it as a swatch image and puts that ahead of the
 * listed pictures, so a grid row is also an index into m_entries. The OK button, a double click on
 * a picture and a newly chosen colour all end in OkButtonClick, which fills the caller's sticker
 * and accepts only on success. Color is shared by the swatch painting, the swatch file and the
 * registry value; storing it there takes a separate call to SaveToRegistry.
 */
#include "text/sticker/TStickerForm.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "compositions/backgrounds/BackgroundOps.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/fs/SafeFile.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "text/render/StickerFile.h"

namespace {

const QString kSwatchName = QStringLiteral("TempColorImageFileName.jpg");
// Used for the grid's icons and cells as well as for placing the painted swatch, so both follow a
// change here.
constexpr int kThumbW = 135, kThumbH = 90;

// Windows colour order: red in the low byte.
int ToWinColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
QColor FromWinColor(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Entry 0 shows the chosen colour itself (a thumbnail cache could still
// hold the swatch file's previous colour) with the palette symbol over it.
class TSwatchDelegate : public TFramedSelectionDelegate {
public:
    explicit TSwatchDelegate(TStickerForm* form) : TFramedSelectionDelegate(QColor(Qt::red), form), m_form(form) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class paints first, so the fill below covers whatever thumbnail it drew for row
        // 0.
        TFramedSelectionDelegate::paint(p, option, index);
        if (index.row() != 0)
            return;
        const QRect r = option.rect;
        // The thumbnail box is centred in the cell and shrunk by 2 pixels per side to 131 x 86. In
        // a cell 147 wide it starts (147 - 135) / 2 + 2 = 8 pixels in.
        const QRect swatch(r.left() + (r.width() - kThumbW) / 2 + 2, r.top() + (r.height() - kThumbH) / 2 + 2,
                           kThumbW - 4, kThumbH - 4);
        p->fillRect(swatch, m_form->Color);
        p->setPen(QColor(90, 90, 90));
        // A one-pixel outline extends one pixel past the rectangle at the right and bottom; the
        // adjustment keeps it on the swatch.
        p->drawRect(swatch.adjusted(0, 0, -1, -1));
        const QImage img = TStickerForm::PaletteSymbol();
        // Centred in the thumbnail's rectangle, halves truncated.
        const int left = r.left() + r.width() / 2 - img.width() / 2;
        const int top = r.top() + r.height() / 2 - img.height() / 2;
        p->drawImage(left, top, img);
    }

private:
    // The form is referenced and its colour not copied, so each repaint shows the current Color.
    TStickerForm* m_form;
};

}  // namespace

QString StickerColorValueName() { return QStringLiteral("StickerFormLastColorofSticker"); }

QColor LastStickerColor()
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    // A key that does not open, a missing value and a read that throws all end at the default
    // colour below.
    if (reg.OpenKeyReadOnly(ProgramRegistryKey) && reg.ValueExists(StickerColorValueName())) {
        try {
            return FromWinColor(reg.ReadInteger(StickerColorValueName()));
        } catch (const ERegistryException&) {
        }
    }
    return FromWinColor(kDefaultStickerColor);
}

QImage TStickerForm::PaletteSymbol()
{
    // Built once, on the first call. ProgramDir must be set by then, as a later change has no
    // effect on the symbol.
    static const QImage symbol = [] {
        QImage img(ProgramDir + QStringLiteral("Resources/Images/Sticker/Palette.png"));
        if (!img.isNull())
            return img;
        // Drawn here when the data folder lacks it.
        img = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be cleared before painting with
        // transparency.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(240, 230, 210));
        p.setPen(QPen(QColor(90, 70, 50), 1.5));
        p.drawEllipse(QRectF(2, 4, 28, 24));
        const QColor dots[] = {Qt::red, QColor(255, 200, 0), QColor(0, 170, 0), Qt::blue};
        // Four dots 5.5 apart, alternating in height: x is 6, 11.5, 17 and 22.5, y is 9, 12, 9 and
        // 12.
        for (int i = 0; i < 4; ++i) {
            p.setBrush(dots[i]);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(6 + i * 5.5, 9 + (i % 2) * 3, 5, 5));
        }
        return img;
    }();
    return symbol;
}

TStickerForm::TStickerForm(TStickerCreator* sticker, QWidget* parent) : QDialog(parent), m_sticker(sticker)
{
    setObjectName(QStringLiteral("StickerForm"));
    setWindowTitle(QStringLiteral("Каталог подложек"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(694, 422);
    auto* v = new QVBoxLayout(this);
    StickerBrowser = new TThumbnailGrid(kThumbW, this);
    StickerBrowser->setObjectName(QStringLiteral("StickerBrowser"));
    StickerBrowser->SetShowCaptions(false);
    StickerBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StickerBrowser->setItemDelegate(new TSwatchDelegate(this));
    v->addWidget(StickerBrowser, 1);
    ImageColors = new QLabel(this);
    ImageColors->setObjectName(QStringLiteral("ImageColors"));
    ImageColors->setPixmap(QPixmap::fromImage(PaletteSymbol()));
    ImageColors->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    v->addLayout(buttons);

    // 1-3: the colour, the swatch, the entries with the swatch first.
    Color = LastStickerColor();
    FN_ColorImage = GetUserDataPath(QStringLiteral("Temp/Sticker/")) + kSwatchName;
    // Needs both Color and FN_ColorImage, and runs before SetFiles so that the file is written
    // before the grid is given its path.
    WriteSwatch();
    QString folder = ProgramDir + QStringLiteral("Sticker");
    if (!QFileInfo(folder).isDir())
        folder = ProgramDir;
    m_entries = ListBackgroundPictures(folder);
    // Puts the swatch at index 0; the delegate and the click handlers rely on that row number.
    m_entries.prepend(FN_ColorImage);
    std::vector<TThumbnailItem> items;
    for (const QString& f : m_entries)
        items.push_back({f, QString()});
    // The first picture is the colour swatch (the captions are not shown).
    items.front().Caption = QStringLiteral("Цвет подложки");
    StickerBrowser->Model()->SetSpokenKind(QStringLiteral("Подложка"));
    StickerBrowser->SetFiles(items);
    // Thumbnails of 135 x 90 without captions.
    StickerBrowser->setIconSize(QSize(kThumbW, kThumbH));
    StickerBrowser->setGridSize(QSize(kThumbW + 12, kThumbH + 12));

    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(StickerBrowser, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { StickerBrowserClick(index.row()); });
    connect(StickerBrowser, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Row 0 is left out because a single click on it already opens the colour dialog and
        // confirms the choice.
        if (index.row() != 0)
            OkButtonClick();
    });
}

TStickerForm::~TStickerForm() = default;

QString TStickerForm::EntryFile(int index) const
{
    // An index out of range, such as -1, gives an empty string.
    return index >= 0 && index < m_entries.size() ? m_entries[index] : QString();
}

int TStickerForm::SelectedIndex() const { return StickerBrowser->SelectedRow(); }

void TStickerForm::SelectIndex(int index) { StickerBrowser->SelectRow(index); }

void TStickerForm::ScrollToEntry(int index)
{
    // Keeps up to eight entries above the wanted one: index 8 scrolls to 0, index 9 to 1, index 20
    // to 12.
    const int top = index < 9 ? 0 : index - 8;
    const QModelIndex m = StickerBrowser->model()->index(top, 0);
    if (m.isValid())
        StickerBrowser->scrollTo(m, QAbstractItemView::PositionAtTop);
}

bool TStickerForm::WriteSwatch()
{
    if (FN_ColorImage.isEmpty())
        return false;
    QImage swatch(100, 50, QImage::Format_RGB888);
    swatch.fill(Color);
    QByteArray bytes;
    {
        // The inner scope closes the buffer before bytes is used. Encoding in memory first means
        // that a failed encoding leaves the existing swatch file alone.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!swatch.save(&buffer, "JPEG"))
            return false;
    }
    return WriteFileAtomic(FN_ColorImage, bytes);
}

void TStickerForm::StickerBrowserClick(int index)
{
    if (index != 0)
        return;
    TQovColorDialog dialog;
    dialog.Color = Color;
    // Cancelling keeps the old colour, the swatch file and the open catalogue as they are.
    if (!dialog.Execute(this))
        return;
    Color = dialog.Color;
    WriteSwatch();
    // The delegate paints row 0 from Color, so the view has to be told to repaint.
    StickerBrowser->viewport()->update();
    // OkButtonClick reads the grid's selection and not this index, so row 0 must be selected by
    // now; code that calls this method directly has to select it first.
    OkButtonClick();
}

void TStickerForm::OkButtonClick()
{
    // Set before any check, so each early return leaves the result rejected while the dialog stays
    // open; only accept() changes it.
    setResult(QDialog::Rejected);
    if (!m_sticker)
        return;
    const int index = SelectedIndex();
    if (index < 0 || index >= EntryCount()) {
        MessageBox(this, QStringLiteral("Файл не выбран"), QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
        return;
    }
    if (index == 0) {
        m_sticker->StickerType = sttyColorSolid;
        // Opaque ARGB with red in the high colour byte, the reverse of the registry order: pure
        // red is 0xFFFF0000 here but 255 there.
        m_sticker->ColorSolidValue = int(0xFF000000u | (uint32_t(Color.red()) << 16) | (uint32_t(Color.green()) << 8) |
                                         uint32_t(Color.blue()));
        accept();
        return;
    }
    const QFileInfo picture(EntryFile(index));
    // completeBaseName drops only the last suffix, so "a.b.jpg" is paired with "a.b.xml" in the
    // same folder.
    const QString definition = picture.absolutePath() + QLatin1Char('/') + picture.completeBaseName() +
                               QStringLiteral(".xml");
    if (!QFileInfo(definition).exists()) {
        MessageBox(this, QStringLiteral("Файл не найден"), QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
        return;
    }
    // When loading returns false the dialog stays open and StickerFileName is not set here.
    if (m_sticker->LoadXMLSticker(definition, this)) {
        // Only the file name is kept, without its folder.
        m_sticker->StickerFileName = QFileInfo(definition).fileName();
        accept();
    }
}

void TStickerForm::SaveToRegistry()
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    try {
        // Written in the byte order that LastStickerColor decodes. An ERegistryException is
        // swallowed, so the caller gets no sign of a failed write.
        reg.WriteInteger(StickerColorValueName(), ToWinColor(Color));
    } catch (const ERegistryException&) {
    }
}
