#include "effects/oldscroll/MainFormOldScroll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "compositions/cancel/PanelCancel.h"
#include "effects/oldscroll/TOldSvitDlg.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

TOldScroll::TOldScroll(TMainForm* form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("OldScroll"));
    // Hidden: the dialog is the front; the panel keeps the values and buttons.
    SvitPanel = new QFrame(form);
    SvitPanel->setObjectName(QStringLiteral("SvitPanel"));
    SvitPanel->hide();
    auto* v = new QVBoxLayout(SvitPanel);
    SvitKind = new QComboBox(SvitPanel);
    SvitKind->addItems({QStringLiteral("Бумажный"), QStringLiteral("Загнутые уголки"), QStringLiteral("Декоративный"),
                        QStringLiteral("Свиток папируса"), QStringLiteral("Старинный")});
    SvitApp = new QComboBox(SvitPanel);
    SvitApp->addItems({QStringLiteral("Цветное наложение"), QStringLiteral("Монохромное наложение")});
    SvitRot = new QCheckBox(QStringLiteral("Повернуть свиток"), SvitPanel);
    Button34 = new QPushButton(QStringLiteral("Просмотр"), SvitPanel);
    Button35 = new QPushButton(QStringLiteral("ОК"), SvitPanel);
    Button36 = new QPushButton(QStringLiteral("Отмена"), SvitPanel);
    for (QWidget* w : std::initializer_list<QWidget*>{SvitKind, SvitApp, SvitRot, Button34, Button35, Button36})
        v->addWidget(w);
}

TOldScroll* TOldScroll::Of(TMainForm* form) { return form ? form->findChild<TOldScroll*>(QStringLiteral("OldScroll")) : nullptr; }

TOldScrollChoice TOldScroll::Choice() const
{
    return {SvitKind->currentIndex(), SvitApp->currentIndex(), SvitRot->isChecked()};
}

void TOldScroll::SetChoice(const TOldScrollChoice& c)
{
    SvitKind->setCurrentIndex(std::clamp(c.Kind, 0, SvitKind->count() - 1));
    SvitApp->setCurrentIndex(std::clamp(c.App, 0, SvitApp->count() - 1));
    SvitRot->setChecked(c.Rot);
}

bool TOldScroll::N181Click()
{
    TMainForm* f = m_form;
    if (!f->HasPicture())
        return false;
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return false;
    if (f->OtherMainForm && f->mtArrow)
        f->OtherMainForm->SetDownToolImageIdxBtn(f->mtArrow);
    f->CloseOtherPanels();
    if (f->MacroIsReplaying())
        return true;
    try {
        SendUsageEvent(QStringLiteral("Старый свиток"), f->CommandOrigin());
    } catch (...) {
    }
    f->BaseBitmap = f->ImgView->Bitmap();
    TOldSvitDlg dialog(f->BaseBitmap, EffectEngineSettings(f), f);
    Dialog = &dialog;
    auto forget = qScopeGuard([this] { Dialog = nullptr; });
    f->SetBlockProcess(true);
    f->BlockText = CAPTION_SM_SVIT;
    // Every opening starts from the first paper, colour print, not turned.
    dialog.CanRepaint = false;
    SetChoice({});
    dialog.SetChoice({});
    dialog.CanRepaint = true;
    const bool ok = ExecDialog(dialog) == QDialog::Accepted;
    if (ok) {
        // The dialog's last preview copied its choice to the main window's settings.
        SetChoice(dialog.Choice());
        Button35Click();
    } else {
        Button36Click();
    }
    return true;
}

bool TOldScroll::Render(const TBitmap32& source)
{
    TBitmap32 picture = source;
    TEffectResult r;
    {
        // The paper is laid over the full-size photo: long on a large one,
        // so it is laid on a thread of its own, the windows drawn meanwhile.
        // (The work has a copy of the settings, which it names its paper
        // in; the window's set takes them back once it is done.)
        const TOldScrollChoice choice = Choice();
        TEffectEngineSettings settings = EffectEngineSettings(m_form);
        std::optional<TWaitNotice> wait;
        RunBehindWaitNotice(wait, [&] { r = RenderOldScroll(picture, choice, settings); });
        EffectEngineSettings(m_form) = settings;
    }
    if (!r) {
        LastError = r.Error;
        return false;
    }
    m_form->ImgView->Bitmap() = std::move(picture);
    m_form->ImgView->Changed();
    return true;
}

bool TOldScroll::Button34Click()
{
    return Render(m_replaying ? m_form->ImgView->Bitmap() : m_form->BaseBitmap);
}

void TOldScroll::Release()
{
    SvitPanel->hide();
    m_form->SetBlockProcess(false);
    m_form->BlockText.clear();
}

bool TOldScroll::Button35Click()
{
    auto release = qScopeGuard([this] { Release(); });
    LastError.clear();
    if (!Button34Click()) {
        // Nothing is committed and the photo is as it was.
        if (!m_replaying) {
            m_form->ImgView->Bitmap() = m_form->BaseBitmap;
            m_form->ImgView->Changed();
            MessageBox(m_form, LastError, CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
        }
        return false;
    }
    const TOldScrollChoice c = Choice();
    CommittedParams = WriteMacroParams(int(TMacroOperationId::Svit),
                                       {{"SvitKind", c.Kind}, {"SvitApp", c.App}, {"SvitRot", c.Rot}});
    m_form->SaveTemp(CAPTION_SM_SVIT, TMacroOperationId::Svit);
    return true;
}

void TOldScroll::Button36Click()
{
    auto release = qScopeGuard([this] { Release(); });
    if (!m_form->BaseBitmap.Empty()) {
        m_form->ImgView->Bitmap() = m_form->BaseBitmap;
        m_form->ImgView->Changed();
    }
    AfterCancel(m_form);
}

bool TOldScroll::Play(const QStringList& pieces, QString* error)
{
    if (!N181Click()) {
        if (!m_form->HasPicture())
            return true;
        if (error)
            *error = QStringLiteral("Изображение занято: %1").arg(m_form->BlockText);
        return false;
    }
    const TMacroParamReader r(int(TMacroOperationId::Svit), pieces);
    SetChoice({r.Int("SvitKind"), r.Int("SvitApp"), r.Bool("SvitRot")});
    // The base copy is whatever an earlier opening left: a replay starts
    // from the picture the previous step made.
    m_replaying = true;
    auto done = qScopeGuard([this] { m_replaying = false; });
    if (!Button35Click()) {
        if (error)
            *error = LastError;
        return false;
    }
    return true;
}

void AttachOldScroll(TMainForm* form)
{
    auto* s = new TOldScroll(form);
    form->BindCommand(QStringLiteral("N181"), [form, s] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [s] { s->N181Click(); });
    });
    form->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_SVIT"), [s] { s->Button35Click(); },
                                 [s] { s->Button36Click(); });
    form->RegisterMacroPlayer(int(TMacroOperationId::Svit),
                              [s](const QStringList& pieces, QString* error) { return s->Play(pieces, error); });
    form->RegisterMacroParamWriter(int(TMacroOperationId::Svit), [s] { return s->CommittedParams; });
}
