// The one-holder rule: only one function may hold the picture at a time.
#include <QFrame>
#include <QListWidget>
#include <QScopeGuard>

#include <cmath>

#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/KeyboardReach.h"
#include "platform/widgets/SpokenNames.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/controls/ImageButton.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

bool TMainForm::GetBlockProcess()
{
    // Any command that asks about the holder also closes the search results.
    if (PanelSearch)
        PanelSearch->setProperty("resultsVisible", false);
    return FBlockProcess;
}

void TMainForm::RegisterHolderHandlers(const QString& captionKey, THolderHandler ok, THolderHandler cancel)
{
    for (HolderRow& row : m_holderRows)
        if (row.captionKey == captionKey) {
            row.ok = std::move(ok);
            row.cancel = std::move(cancel);
            return;
        }
    m_holderRows.push_back(HolderRow{captionKey, std::move(ok), std::move(cancel)});
}

void TMainForm::RegisterSidePanel(QWidget* panel, std::function<void()> onHide)
{
    m_sidePanels.push_back(SidePanelEntry{panel, std::move(onHide)});
    qv::LandFocusWhenShown(panel);
    qv::NameByTopCaption(panel);
    qv::CancelSidePanelWithEsc(panel);
}

bool TMainForm::BlockAnotherFunction(const QString& saveTempString, const QString& warningMsg)
{
    const QString question = warningMsg.isEmpty() ? MSG_EDIT_NOT_OVER : warningMsg;
    const int answer = MessageBox(this, question, ProgramDisplayName, MB_YESNOCANCEL | MB_ICONINFORMATION);
    if (answer != IDYES && answer != IDNO)
        return answer == IDCANCEL;

    {
        // The holder is released even when its handler fails; the failure
        // then goes on to the error report and the command does not go on.
        auto release = qScopeGuard([this] { SetBlockProcess(false); });
        for (const HolderRow& row : m_holderRows) {
            if (LangText(row.captionKey) != saveTempString)
                continue;
            const THolderHandler& handler = answer == IDYES ? row.ok : row.cancel;
            if (handler)
                handler();
            break;
        }
        CloseOtherPanels();
    }
    // Yes with a pending history jump commits the holder and drops the jump.
    return answer == IDYES && HListClicked;
}

void TMainForm::CloseOtherPanels()
{
    for (const SidePanelEntry& entry : m_sidePanels) {
        if (!entry.panel || !entry.panel->isVisible())
            continue;
        entry.panel->hide();
        if (entry.onHide)
            entry.onHide();
    }
    if (StartPanel && StartPanel->isVisible())
        StartPanel->hide();

    // The view goes back to its neutral tool through the arrow's own command
    // (button, cursor and hint together), unless a retouch tool or the crop
    // tool is in use.
    bool toolInUse = false;
    for (const TImageButtonIndex* b : {BtBrush, btBluren, btSharpen, btStamp, btContrast, BtLight, BtDark, btSat,
                                       btColorize, btLastik, BtCrop})
        toolInUse = toolInUse || (b && b->Down());
    if (toolInUse || !mtArrow || !OtherMainForm)
        return;
    // While the crop still holds the picture (its question is being answered)
    // the arrow's command would ask that same question again: only its button.
    if (BlockProcess() && BlockText == CAPTION_SM_CROP)
        OtherMainForm->SetDownToolImageIdxBtn(mtArrow);
    else
        mtArrowClick();
}

void TMainForm::UpdateComponents()
{
    const bool picture = HasPicture();
    for (const char* name : {"ToolButton34", "ToolButton73", "ToolButton55", "ToolButton6", "ToolButton8",
                             "ToolButton2", "ToolButton18", "N71", "MISaveToScreen"}) {
        if (QAction* a = Command(QString::fromLatin1(name)))
            a->setEnabled(picture && a->property("bound").toBool());
    }
    if (QAction* a = Command(QStringLiteral("FunctionCatBtn")))
        a->setEnabled(a->property("bound").toBool());
    GlobalCanClose = true;
}

void TMainForm::SetLongProcessStarted(bool value)
{
    FLongProcess = value;
    if (PanelSearch)
        PanelSearch->setProperty("longProcess", value);
}

void TMainForm::LimitImageSizeForFunction(const QString& caption)
{
    if (!ImgView)
        return;
    const TBitmap32& bmp = ImgView->Bitmap();
    long long w = bmp.Width();
    long long h = bmp.Height();
    bool shrink = false;
    // Nearest integer with halves to even, as everywhere in the program.
    auto step = [](long long v) { return static_cast<long long>(std::nearbyint(double(v) * 0.99)); };
    if (caption == CAPTION_SM_REFLECT) {
        while (double(w) * double(h) * 1.6 > 25000000.0 && w > 0 && h > 0) {
            w = step(w);
            h = step(h);
            shrink = true;
        }
    } else if (caption == CAPTION_SM_3D) {
        while (w > 0 && h > 0) {
            const long long m = static_cast<long long>(std::nearbyint(double(w) * 0.3));
            if ((w + m) * (h + m) <= 25000000LL)
                break;
            w = step(w);
            h = step(h);
            shrink = true;
        }
    }
    if (shrink && ResizeImageHook)
        ResizeImageHook(int(w), int(h));
}
