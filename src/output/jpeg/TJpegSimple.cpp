/*
 * Builds a small form with one number edit and a default button that accepts it, and centres it
 * over its owner on showing.
 */
#include "output/jpeg/TJpegSimple.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/windows/OwnerCentring.h"
#include "shell/controls/VqSpinEdit.h"

TJpegSimple::TJpegSimple(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JpegSimple"));
    setWindowTitle(QStringLiteral("Настройка качества JPEG"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Качество изображения"), this);
    JComp = new TsVqSpinEdit(this);
    JComp->setObjectName(QStringLiteral("JComp"));
    // These limits are also the ones Quality clamps to.
    JComp->SetMinValue(5);
    JComp->SetMaxValue(100);
    JComp->setText(QStringLiteral("80"));
    row->addWidget(Label1);
    row->addWidget(JComp);
    layout->addLayout(row);
    sButton1 = new QPushButton(QStringLiteral("Сохранить"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setDefault(true);
    layout->addWidget(sButton1, 0, Qt::AlignHCenter);
    connect(sButton1, &QPushButton::clicked, this, &QDialog::accept);
}

// Clamping covers an edit holding a number out of range: 3 reads as 5 and 250 as 100.
int TJpegSimple::Quality() { return std::clamp(JComp->Value(), JComp->MinValue(), JComp->MaxValue()); }

void TJpegSimple::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOverOwner(this);
    // Focus goes to the number, so it can be typed at once and Enter presses the default button.
    JComp->setFocus();
}
