/*
 * Builds the photo page and turns clicks on it into host callbacks. The radios themselves hold the
 * choices; the main window reads them when the photo is placed, so a handler only has to enable
 * the right buttons and, where the picture changes, call PlaceAgain. Each host callback is tested
 * before it is called, and a missing dialog counts as cancelled. FrameDialogOk carries the frame
 * dialog's outcome over to a later click on DSimple.
 */
#include "calendar/photo/TCalendarPhotoPage.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/dialogs/Dialogs.h"

namespace {
// Compared with the host's status text in PlaceAgain, so it must match that text exactly.
const QString kNewCalendar = QStringLiteral("Новый календарь");
}  // namespace

TCalendarPhotoPage::TCalendarPhotoPage(THost host, QWidget* parent) : QWidget(parent), m_host(std::move(host))
{
    auto* root = new QVBoxLayout(this);
    auto* photoBox = new QGroupBox(QStringLiteral("Фотография"), this);
    auto* pl = new QVBoxLayout(photoBox);
    NoPhoto = new QRadioButton(QStringLiteral("Без фото"), photoBox);
    AutoPhoto = new QRadioButton(QStringLiteral("Одна фотография"), photoBox);
    AutoPhoto->setChecked(true);
    // The explicit groups make each set of radios exclusive: checking one button unchecks the
    // others of its set.
    auto* g0 = new QButtonGroup(this);
    g0->addButton(NoPhoto);
    g0->addButton(AutoPhoto);
    pl->addWidget(NoPhoto);
    pl->addWidget(AutoPhoto);
    auto* fileRow = new QHBoxLayout;
    AddFilename = new QLineEdit(photoBox);
    AddFilename->setReadOnly(true);
    Button4 = new QPushButton(QStringLiteral("Выбрать"), photoBox);
    fileRow->addWidget(AddFilename, 1);
    fileRow->addWidget(Button4);
    pl->addLayout(fileRow);
    root->addWidget(photoBox);

    auto* sizeBox = new QGroupBox(this);
    auto* sl = new QVBoxLayout(sizeBox);
    CaAuto = new QRadioButton(QStringLiteral("Автоматически"), sizeBox);
    CaStretch = new QRadioButton(QStringLiteral("Растягивание"), sizeBox);
    ManualCrop = new QRadioButton(QStringLiteral("Точная обрезка >>"), sizeBox);
    CaAuto->setChecked(true);
    auto* g1 = new QButtonGroup(this);
    for (QRadioButton* b : {CaAuto, CaStretch, ManualCrop}) {
        g1->addButton(b);
        sl->addWidget(b);
    }
    Cadros = new QPushButton(QStringLiteral("Кадрировать фото"), sizeBox);
    Cadros->setEnabled(false);
    sl->addWidget(Cadros);
    root->addWidget(sizeBox);

    auto* decoBox = new QGroupBox(this);
    auto* dl = new QVBoxLayout(decoBox);
    DSimple = new QRadioButton(QStringLiteral("Простое фото"), decoBox);
    DFrame = new QRadioButton(QStringLiteral("Наложить рамку"), decoBox);
    // It stays in the group although hidden, so checking it from code still unchecks DSimple and
    // DFrame.
    DMask = new QRadioButton(decoBox);   // hidden: presets still check it
    DSimple->setChecked(true);
    AddDFrame = new QPushButton(QStringLiteral("Выбрать рамку"), decoBox);
    AddDMask = new QPushButton(QStringLiteral("Выбрать маску"), decoBox);
    AddDFrame->setEnabled(false);
    AddDMask->setEnabled(false);
    auto* g2 = new QButtonGroup(this);
    for (QRadioButton* b : {DSimple, DFrame, DMask})
        g2->addButton(b);
    dl->addWidget(DSimple);
    dl->addWidget(DFrame);
    dl->addWidget(AddDFrame);
    dl->addWidget(DMask);
    dl->addWidget(AddDMask);
    DMask->setVisible(false);
    AddDMask->setVisible(false);
    root->addWidget(decoBox);
    root->addStretch();

    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(AddDFrame, &QPushButton::clicked, this, [this] { AddDFrameClick(); });
    connect(AddDMask, &QPushButton::clicked, this, [this] { AddDMaskClick(); });
    connect(Cadros, &QPushButton::clicked, this, [this] { CadrosClick(); });
    // clicked comes from the user and not from setChecked, so code that checks a radio must also
    // set the dependent buttons, as Button4Click does with Cadros.
    for (QRadioButton* b : {DSimple, DFrame, DMask})
        connect(b, &QRadioButton::clicked, this, [this] { DSimpleClick(); });
    for (QRadioButton* b : {CaAuto, CaStretch, ManualCrop})
        connect(b, &QRadioButton::clicked, this, [this] { ManualCropClick(); });
    for (QRadioButton* b : {NoPhoto, AutoPhoto})
        connect(b, &QRadioButton::clicked, this, [this] { NoPhotoClick(); });
}

TPhotoFit TCalendarPhotoPage::Fit() const
{
    // CaAuto and ManualCrop both give Cover; the hand crop is passed on separately, through
    // ManualCrop's own state.
    return CaStretch->isChecked() ? TPhotoFit::Stretch : TPhotoFit::Cover;
}

void TCalendarPhotoPage::PlaceAgain()
{
    // Without a statusText callback the text is empty, which differs from kNewCalendar, so the
    // photo is placed.
    const QString status = m_host.statusText ? m_host.statusText() : QString();
    if (status != kNewCalendar && m_host.addAutoPhoto)
        m_host.addAutoPhoto();
}

// A cancelled dialog or a file refused by isImageExt returns before anything on the page has
// changed, so the old photo and its fitting stay.
void TCalendarPhotoPage::Button4Click()
{
    const QString file = m_host.openImageFileName ? m_host.openImageFileName() : QString();
    if (file.isEmpty())
        return;
    if (m_host.isImageExt && !m_host.isImageExt(file)) {
        MessageBox(this, QStringLiteral("Выбранный файл не является изображением."), QStringLiteral("Внимание!"),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    AddFilename->setText(file);
    ManualCrop->setChecked(false);
    // A crop made by hand belongs to the previous photo. With CaAuto checked ManualCrop is off, so
    // the next placing does not ask for the old ManualCropResult.
    CaAuto->setChecked(true);
    Cadros->setEnabled(false);
    // Placing comes before flattening, so that the new photo is already there when the layers are
    // merged. The flattening runs even when PlaceAgain did nothing.
    PlaceAgain();
    if (m_host.flatten)
        m_host.flatten();
}

void TCalendarPhotoPage::AddDFrameClick()
{
    const int r = m_host.execFrameDialog ? m_host.execFrameDialog() : int(mrCancel);
    // Overwritten on each run, so cancelling the dialog after an earlier OK sets it back to false.
    FrameDialogOk = r == mrOk;
    if (FrameDialogOk)
        PlaceAgain();
}

void TCalendarPhotoPage::DSimpleClick()
{
    AddDFrame->setEnabled(DFrame->isChecked());
    AddDMask->setEnabled(DMask->isChecked());
    // Going back to the simple photo needs a new placing only if the frame dialog last ended with
    // OK. Checking DFrame places nothing yet; that waits for the dialog's OK.
    if (DSimple->isChecked() && FrameDialogOk)
        PlaceAgain();
}

void TCalendarPhotoPage::AddDMaskClick()
{
    const int r = m_host.execMaskDialog ? m_host.execMaskDialog() : int(mrCancel);
    if (r == mrOk)
        PlaceAgain();
}

void TCalendarPhotoPage::ManualCropClick() { Cadros->setEnabled(ManualCrop->isChecked()); }

void TCalendarPhotoPage::CadrosClick()
{
    // The return value is not needed: the host's callback stores the crop and has the photo placed
    // itself.
    if (AutoPhoto->isChecked() && m_host.execCropDialog)
        m_host.execCropDialog();
}

// Switches the buttons only. The picture in the main view stays until the next placing, which then
// finds NoPhoto or AutoPhoto checked.
void TCalendarPhotoPage::NoPhotoClick()
{
    const bool on = AutoPhoto->isChecked();
    Button4->setEnabled(on);
    ManualCrop->setEnabled(on);
    if (on) {
        // With a photo again in use, the crop button follows ManualCrop, the same rule as in
        // ManualCropClick.
        Cadros->setEnabled(ManualCrop->isChecked());
        Cadros->setText(QStringLiteral("Кадрирование фото"));
        QFont f = Cadros->font();
        f.setBold(false);
        Cadros->setFont(f);
    } else {
        Cadros->setEnabled(false);
    }
}
