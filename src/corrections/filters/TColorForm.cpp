#include "corrections/filters/TColorForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "corrections/common/PreviewSlot.h"
#include "corrections/filters/FilterOps.h"
#include "platform/gr32/Resamplers.h"
#include "shell/controls/TrackBar.h"

TColorForm::TColorForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ColorForm"));
    setWindowTitle(QStringLiteral("Колоризация"));
    setFixedSize(394, 408);
    auto* v = new QVBoxLayout(this);
    PreView = new QLabel(this);
    PreView->setObjectName(QStringLiteral("PreView"));
    PreView->setFixedSize(377, 249);
    PreView->setAlignment(Qt::AlignCenter);
    v->addWidget(PreView, 0, Qt::AlignHCenter);
    eHue = new TSlimTrackBar(Qt::Horizontal, this);
    eHue->setObjectName(QStringLiteral("eHue"));
    eHue->setAccessibleName(QStringLiteral("Оттенок"));
    eHue->SetMin(0);
    eHue->SetMax(359);
    eHue->SetPosition(179);
    eHue->setFixedWidth(353);
    v->addWidget(eHue, 0, Qt::AlignHCenter);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(353, 25);
    Image1->setScaledContents(true);
    TBitmap32 strip;
    HueStrip(strip, 353, 25);
    Image1->setPixmap(QPixmap::fromImage(strip.ToQImage()));
    v->addWidget(Image1, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    btnCurvesResetAllChannels = new QPushButton(QStringLiteral("Сброс"), this);
    btnCurvesResetAllChannels->setObjectName(QStringLiteral("btnCurvesResetAllChannels"));
    btnCurvesResetAllChannels->hide();
    btbtnOK = new QPushButton(QStringLiteral("OK"), this);
    btbtnOK->setObjectName(QStringLiteral("btbtnOK"));
    btbtnOK->setDefault(true);  // Enter accepts
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btbtnCancel->setObjectName(QStringLiteral("btbtnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnCurvesResetAllChannels);
    buttons->addWidget(btbtnOK);
    buttons->addWidget(btbtnCancel);
    v->addLayout(buttons);
    connect(eHue, &TSlimTrackBar::OnMouseUp, this, [this] { Safely([this] { eHueMouseUp2(); }); });
    connect(btnCurvesResetAllChannels, &QPushButton::clicked, this, [this] { Safely([this] { btnCurvesResetAllChannelsClick(); }); });
    connect(btbtnOK, &QPushButton::clicked, this, [this] {
        btbtnOKClick();
        accept();
    });
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TColorForm::SetPicture(const TBitmap32& picture)
{
    if (picture.Empty()) {
        m_copy.Delete();
        return;
    }
    const int h = std::max(1, int(std::lround(350.0 * picture.Height() / picture.Width())));
    ResizeBitmap32(picture, m_copy, 350, h, TLinearResampler());
    MakeOpaque(m_copy);
}

void TColorForm::btnCurvesResetAllChannelsClick()
{
    eHue->SetPosition(179);
    eHuePosition = 179;
    eHueMouseUp2();
}

void TColorForm::eHueMouseUp2()
{
    // Always from the untinted copy: the preview is never tinted twice.
    m_tinted = m_copy;
    ColorizeBitmap(m_tinted, ColorizeHue(eHue->Position()), 100, 1.1);
    PreView->setPixmap(QPixmap::fromImage(m_tinted.ToQImage()).scaled(PreView->size(), Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation));
}

void TColorForm::btbtnOKClick() { eHuePosition = eHue->Position(); }
