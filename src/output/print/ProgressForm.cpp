/*
 * Builds the print progress dialog and turns each way of dismissing it into a request to stop. The
 * Cancel button, the window's close button and Escape all set Stopped and leave the window on
 * screen; only HideProgress takes it away. ShowProgress clears Stopped, so it has to be called
 * before the work starts reading the flag.
 */
#include "output/print/ProgressForm.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/windows/OwnerCentring.h"

namespace {

QString WithEllipsis(const QString& text)
{
    // Text that already ends in three dots is returned as is; empty text becomes just the dots.
    return text.endsWith(QStringLiteral("...")) ? text : text + QStringLiteral("...");
}

}  // namespace

TProgressForm::TProgressForm(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Печать..."));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The owner takes no input while the work runs, but the work itself
    // does not wait for this window.
    setWindowModality(Qt::WindowModal);
    auto* root = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    auto* box = new QHBoxLayout(GroupBox1);
    Image1 = new QLabel(GroupBox1);
    // SetImage scales to this label's size, so the size is fixed here rather than left to the
    // layout.
    Image1->setFixedSize(48, 48);
    box->addWidget(Image1);
    auto* right = new QVBoxLayout;
    Label1 = new QLabel(QStringLiteral("Страница..."), GroupBox1);
    ProgressBar = new QProgressBar(GroupBox1);
    ProgressBar->setMinimumWidth(280);
    right->addWidget(Label1);
    right->addWidget(ProgressBar);
    box->addLayout(right, 1);
    root->addWidget(GroupBox1);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    // As the default button it also answers Enter, so Enter asks for a stop too.
    CancelButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    root->addLayout(buttons);
    connect(CancelButton, &QPushButton::clicked, this, [this] { Stopped = true; });
}

void TProgressForm::SetCaption(const QString& text) { setWindowTitle(WithEllipsis(text)); }

void TProgressForm::SetText(const QString& text) { Label1->setText(WithEllipsis(text)); }

// The picture is fitted inside the 48 by 48 label with its proportions kept: 200 by 100 becomes 48
// by 24. A null image empties the label.
void TProgressForm::SetImage(const QImage& picture)
{
    if (picture.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TProgressForm::ShowProgress()
{
    // A stop asked for in an earlier run must not end this one.
    Stopped = false;
    adjustSize();
    CentreOverOwner(this);
    show();
}

void TProgressForm::HideProgress() { hide(); }

void TProgressForm::closeEvent(QCloseEvent* event)
{
    Stopped = true;
    event->ignore();  // the work hides the window when it ends
}

// QDialog calls this for Escape; the base version, which would hide the dialog, is deliberately
// not called.
void TProgressForm::reject() { Stopped = true; }
