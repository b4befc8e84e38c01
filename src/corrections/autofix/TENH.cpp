#include "corrections/autofix/TENH.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "corrections/autofix/Enhance.h"
#include "corrections/common/PreviewSlot.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/Resamplers.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "shell/lang/QovLocalization.h"

namespace {

// The list of variants asks for room for two rows of them.
class TVariantList : public QListWidget {
public:
    using QListWidget::QListWidget;
    QSize sizeHint() const override { return {625, 417}; }
};

}  // namespace

TENH::TENH(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ENH"));
    setWindowTitle(CAPTION_MT_AUTO_ENHANCE);
    auto* v = new QVBoxLayout(this);
    // The list of variants keeps its size: so does the window, with no
    // resize border (whose grips under the window read as a cut row).
    v->setSizeConstraint(QLayout::SetFixedSize);
    MV1 = new TVariantList(this);
    MV1->setObjectName(QStringLiteral("MV1"));
    MV1->setViewMode(QListView::IconMode);
    MV1->setIconSize(QSize(200, 200));
    MV1->setMovement(QListView::Static);
    MV1->setResizeMode(QListView::Adjust);
    MV1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both colours its own: the names stay dark on the white list under
    // a dark desktop palette too.
    MV1->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"
                                      "QListWidget::item { border: 1px solid black; }"));
    TFramedSelectionDelegate::Install(MV1);
    // Two rows of three variants where the screen has room; on a lower
    // screen (a netbook at a larger font) the list gives up height and
    // scrolls, so the window and its buttons stay on the screen.
    MV1->setFixedWidth(625);
    MV1->setMinimumHeight(200);
    MV1->setMaximumHeight(417);
    v->addWidget(MV1);
    Waita = new QLabel(QStringLiteral("Идёт обработка изображения..."), this);
    Waita->setObjectName(QStringLiteral("Waita"));
    Waita->hide();
    v->addWidget(Waita);
    auto* buttons = new QHBoxLayout;
    btbtnOK = new QPushButton(QStringLiteral("Применить"), this);
    btbtnOK->setObjectName(QStringLiteral("btbtnOK"));
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btbtnCancel->setObjectName(QStringLiteral("btbtnCancel"));
    buttons->addStretch();
    buttons->addWidget(btbtnOK);
    buttons->addWidget(btbtnCancel);
    v->addLayout(buttons);
    connect(btbtnOK, &QPushButton::clicked, this, [this] { Safely([this] { sButton1Click(); }); });
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(MV1, &QListWidget::itemDoubleClicked, this, [this] {
        if (Selected() >= 0)
            sButton1Click();
    });
    connect(MV1, &QListWidget::itemSelectionChanged, this, [this] { Safely([this] { UpdateApply(); }); });
    UpdateApply();
}

void TENH::FormActivate2(const TBitmap32& picture, int SelectedImg)
{
    setWindowTitle(CAPTION_MT_AUTO_ENHANCE);
    const QString captions[kEnhanceVariants] = {CAPTION_MT_BEST0, CAPTION_MT_BEST1, CAPTION_MT_BEST2,
                                                CAPTION_MT_BEST3, CAPTION_MT_BEST4, CAPTION_MT_BEST5};
    MV1->clear();
    m_thumbs.assign(kEnhanceVariants, TBitmap32());
    TBitmap32 base;
    if (!picture.Empty()) {
        const bool high = picture.Height() > picture.Width();
        const int w = high ? std::max(1, int(std::lround(200.0 * picture.Width() / picture.Height()))) : 200;
        const int h = high ? 200 : std::max(1, int(std::lround(200.0 * picture.Height() / picture.Width())));
        ResizeBitmap32(picture, base, w, h, TLinearResampler());
        MakeOpaque(base);
    }
    for (int i = 0; i < kEnhanceVariants; ++i) {
        m_thumbs[size_t(i)] = base;
        ApplyEnhancement(m_thumbs[size_t(i)], i);
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(m_thumbs[size_t(i)].ToQImage())), captions[i], MV1);
        item->setSizeHint(QSize(206, 230));
    }
    Select(SelectedImg);
}

int TENH::Selected() const
{
    const QList<QListWidgetItem*> items = MV1->selectedItems();
    return items.isEmpty() ? -1 : MV1->row(items.first());
}

void TENH::Select(int index)
{
    MV1->clearSelection();
    if (index >= 0 && index < MV1->count()) {
        MV1->item(index)->setSelected(true);
        MV1->setCurrentRow(index);
    }
    UpdateApply();
}

void TENH::sButton1Click()
{
    const int selected = Selected();
    if (selected < 0)
        return;
    if (selected == 0) {
        MessageBox(this, CAPTION_MT_BEST6, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return;
    }
    SelImg = selected;
    accept();
}

void TENH::UpdateApply() { btbtnOK->setEnabled(Selected() >= 0); }
