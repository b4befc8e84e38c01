// Turning the picture: the angle controls of the edit panel's rotation page,
// the fixed turns, the mirrors and straightening by a measured angle.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/TEditPanel.h"
#include "corrections/ops/GeometryOps.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/SpinText.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

// Sent before the holder test, so a refused command has still reported it.
void SendMenuEvent(const TMainForm* f, const QString& name, const QString& value = QString())
{
    try {
        TrackingAPI().SendEvent(name, f->CommandOrigin(), value);
    } catch (...) {
    }
}

// Shows the slider's angle in the edit unless what is being typed stands
// for it, the caret at the end.
void ShowTakenAngle(TEditPanel* f)
{
    if (TypedTextShows(f->Angle->text(), f->ALV->Position()))
        return;
    const QSignalBlocker block(f->Angle);
    f->Angle->setText(QString::number(f->ALV->Position()));
}

// The typed angle in whole degrees (a point or a comma before a fraction),
// limited to the slider's range, moves the slider; the text stays as typed
// while it stands for the angle taken, and shows the angle taken otherwise
// ("4" for "3.5", "180" for "250"). A number not begun ("", "-") moves
// nothing.
void AngleChange(TEditPanel* f)
{
    int v = 0;
    if (ParseTypedWholeNumber(f->Angle->text(), v)) {
        f->ALV->SetPosition(std::clamp(v, f->ALV->Min(), f->ALV->Max()));
        ShowTakenAngle(f);
    }
}

// Leaving the angle edit or pressing Enter shows the angle in use.
void AngleExit(TEditPanel* f)
{
    const QString shown = QString::number(f->ALV->Position());
    if (f->Angle->text() != shown) {
        const QSignalBlocker block(f->Angle);
        f->Angle->setText(shown);
    }
}

void ALVChange(TEditPanel* f)
{
    {
        const QSignalBlocker b1(f->AngleUpDown);
        const QSignalBlocker b2(f->Angle);
        f->AngleUpDown->setValue(f->ALV->Position());
        // The angle being typed keeps its text while it stands for the
        // slider's position.
        const bool following = f->Angle->hasFocus() && TypedTextShows(f->Angle->text(), f->ALV->Position());
        if (!following)
            f->Angle->setText(QString::number(f->ALV->Position()));
    }
    f->TimerAngle->stop();
    f->TimerAngle->start();
}

void StepTo90(TEditPanel* f, bool right)
{
    f->TimerAngle->stop();
    {
        const QSignalBlocker block(f->ALV);
        f->ALV->SetPosition(TOtherMainForm::GetTrueAngle(f->ALV->Position(), right));
    }
    const QSignalBlocker b1(f->AngleUpDown);
    const QSignalBlocker b2(f->Angle);
    f->AngleUpDown->setValue(f->ALV->Position());
    f->Angle->setText(QString::number(f->ALV->Position()));
    f->ALVMouseUp2();
}

}  // namespace

void TEditPanel::RotateOnFixAngel2(int ang)
{
    if (m_form->GetBlockProcess() && m_form->BlockAnotherFunction(m_form->BlockText))
        return;
    if (!m_form->HasPicture())
        return;
    m_form->SetBlockProcess(true);
    m_form->BlockText = CAPTION_SM_ROTATEFIX;
    FixAngle = (ang == 180 || ang == 270) ? ang : 90;
    // The view is not left to shrink the whole turned picture again before
    // it shows: its reduced copy is turned with the picture where the view
    // keeps its factor, and made on the way by the turn where the fit to
    // the window gives the upright picture another one.
    TImgView32* view = m_form->ImgView;
    int reducedFactor = 0;
    TBitmap32 reduced = view->TakeReducedCopy(reducedFactor);
    const bool fitted = m_form->FitButton && m_form->FitButton->isChecked();
    const TBitmap32& picture = view->Bitmap();
    const int newFactor = FixAngle == 180 || !fitted
        ? view->ReductionFactor()
        : TImgView32::ReductionFactorAt(
              m_form->FitZoom(picture.Height(), picture.Width(), view->contentsRect().size()) / 100.0);
    TBitmap32 made;
    bool turned = false;
    auto release = qScopeGuard([&] {
        view->Changed();
        m_form->SetBlockProcess(false);
        if (fitted)
            m_form->ScaleFitImg();
        if (!turned)
            return;
        if (!made.Empty())
            view->OfferReducedCopy(std::move(made), newFactor);
        else
            view->OfferTurnedReducedCopy(std::move(reduced), reducedFactor, FixAngle);
    });
    if (newFactor > 1 && newFactor != reducedFactor)
        RotateFixedReducing(view->Bitmap(), FixAngle, newFactor, made);
    else
        RotateFixed(view->Bitmap(), FixAngle);
    turned = true;
    m_form->SaveTemp(CAPTION_SM_ROTATEFIX, TMacroOperationId::RotateFix);
}

void TEditPanel::N903Click()
{
    SendMenuEvent(m_form, QStringLiteral("Поворот"), QStringLiteral("90"));
    RotateOnFixAngel2(90);
}

void TEditPanel::N904Click()
{
    SendMenuEvent(m_form, QStringLiteral("Поворот"), QStringLiteral("90"));
    RotateOnFixAngel2(270);
}

void TEditPanel::N1802Click()
{
    SendMenuEvent(m_form, QStringLiteral("Поворот"), QStringLiteral("180"));
    RotateOnFixAngel2(180);
}

void TEditPanel::Flipping2(bool vertical)
{
    if (m_form->GetBlockProcess() && m_form->BlockAnotherFunction(m_form->BlockText))
        return;
    if (!m_form->HasPicture())
        return;
    m_form->SetBlockProcess(true);
    m_form->BlockText = CAPTION_SM_FLIP;
    VerticalFlipping = vertical;
    auto release = qScopeGuard([this] {
        m_form->ImgView->Changed();
        m_form->SetBlockProcess(false);
    });
    TOperationValues values;
    values.Set("VerticalFlipping", vertical);
    FindCorrectionOperation(TMacroOperationId::Flip)->apply(m_form->ImgView->Bitmap(), values, false, nullptr);
    m_form->SaveTemp(CAPTION_SM_FLIP, TMacroOperationId::Flip);
}

void TEditPanel::N98Click()
{
    SendMenuEvent(m_form, QStringLiteral("Отражение: Горизонтальное"));
    Flipping2(false);
}

void TEditPanel::N99Click()
{
    SendMenuEvent(m_form, QStringLiteral("Отражение: Вертикальное"));
    Flipping2(true);
}

void AttachRotationCommands(TEditPanel* f)
{
    QObject::connect(f->ALV, &TSlimTrackBar::OnChange, f, [f] { ALVChange(f); });
    QObject::connect(f->Angle, &QLineEdit::textChanged, f, [f] { AngleChange(f); });
    QObject::connect(f->Angle, &QLineEdit::editingFinished, f, [f] { AngleExit(f); });
    QObject::connect(f->AngleUpDown, &QSpinBox::valueChanged, f, [f](int v) {
        const QSignalBlocker block(f->Angle);
        f->Angle->setText(QString::number(v));
        f->ALV->SetPosition(v);
    });
    QObject::connect(f->sBitBtn1, &QPushButton::clicked, f, [f] { StepTo90(f, false); });
    QObject::connect(f->sBitBtn2, &QPushButton::clicked, f, [f] { StepTo90(f, true); });
    QObject::connect(f->CheckBoxAuroCropRotate, &QCheckBox::clicked, f, [f] {
        if (f->State.page < 0)
            return;
        f->TimerAngle->stop();
        f->ALVMouseUp2();
    });

    // The menu's items: "На 90 вправо" turns clockwise, "На 90 влево" is the
    // 270-degree turn, "Горизонтальное" mirrors left to right.
    BindPanelCommands(f, {{"N903", &TEditPanel::N903Click},
                          {"N904", &TEditPanel::N904Click},
                          {"N1802", &TEditPanel::N1802Click},
                          {"N98", &TEditPanel::N98Click},
                          {"N99", &TEditPanel::N99Click}});
}
