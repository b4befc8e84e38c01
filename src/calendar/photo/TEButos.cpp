/*
 * Shows a picture in a small preview and, on OK, passes it with its layer index and rectangle to
 * the callback given at construction. SetPicture must be called before the dialog is run, since OK
 * hands over just what it stored. Cancel closes the dialog without calling back.
 */
#include "calendar/photo/TEButos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TEButos::TEButos(QWidget* parent, TReBord reBord) : QDialog(parent), m_reBord(std::move(reBord))
{
    setObjectName(QStringLiteral("EButos"));
    setWindowTitle(QStringLiteral("Эффект кнопки"));
    auto* root = new QVBoxLayout(this);
    Preview = new QLabel(this);
    Preview->setMinimumSize(160, 120);
    Preview->setAlignment(Qt::AlignCenter);
    root->addWidget(Preview, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    row->addWidget(OkButton);
    row->addWidget(CancelButton);
    root->addLayout(row);
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TEButos::SetPicture(const TBitmap32& bitmap, int layerIndex, const TLayerRect& location)
{
    Bitmap = bitmap;
    LayerIndex = layerIndex;
    Location = location;
    if (!Bitmap.Empty()) {
        // copy() gives the preview its own pixels, independent of Bitmap's memory.
        const QImage img = Bitmap.ImageView().copy();
        // Scaled to fit the label's minimum of 160 x 120 with the proportion kept: 320 x 120
        // becomes 160 x 60.
        Preview->setPixmap(QPixmap::fromImage(img).scaled(Preview->minimumSize(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
    }
}

void TEButos::OkButtonClick()
{
    // With no callback, an empty bitmap or a negative index nothing is handed over, yet the dialog
    // still closes as accepted.
    if (m_reBord && !Bitmap.Empty() && LayerIndex >= 0)
        m_reBord(Bitmap, LayerIndex, Location);
    accept();
}
