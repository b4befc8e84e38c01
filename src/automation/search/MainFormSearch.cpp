// The main window's host of the function search box: on the start panel
// while no picture is open, over the picture (top or bottom) or hidden
// otherwise; a chosen row runs through the function dispatcher.
#include "automation/search/MainFormSearch.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include "automation/dispatch/FunctionDispatcher.h"
#include "automation/dispatch/FunctionWindows.h"
#include "automation/search/TFunctionSearchBox.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TRegistry.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

constexpr int kBoxHeight = 32;
constexpr int kMargin = 6;

// Keeps the box's place: follows the picture area's size and takes the box
// back to the start panel when the picture is closed.
class TSearchPlacement : public QObject {
public:
    TSearchPlacement(TMainForm* form, TFunctionSearchBox* box) : QObject(box), m_form(form), m_box(box)
    {
        setObjectName(QStringLiteral("SearchPlacement"));
    }

    TAlignVertical Align = TopV;

    bool OverPicture() const { return m_box->PanelSearch->parentWidget() == m_form->TLPanel; }

    void Layout()
    {
        QWidget* panel = m_box->PanelSearch;
        if (OverPicture()) {
            const QRect view = m_form->ImgView->geometry();
            const int top = Align == TopV ? view.top() : view.bottom() + 1 - kBoxHeight;
            // The box stands over the picture: only its line edit and
            // button are drawn, no frame that would cross the photo.
            panel->setGeometry(view.left(), top, view.width(), kBoxHeight);
        } else {
            QWidget* start = m_form->SubActionPanel;
            panel->setGeometry(kMargin, start->height() - kMargin - kBoxHeight, start->width() - 2 * kMargin,
                               kBoxHeight);
        }
        panel->raise();
        m_box->ResizePanelSearchResult();
    }

    void SetPosition(TAlignVertical align)
    {
        Align = align;
        Check(align == TopV ? "SearchPositionTopMI" : "SearchPositionBottomMI");
        Layout();
        m_box->PanelSearch->setVisible(m_form->HasPicture());
    }

    void SearchOff()
    {
        m_box->SetVisiblePanelSeachResult(false);
        m_box->PanelSearch->hide();
        Check("SearchOffMI");
    }

    void StoreSettings()
    {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        reg.WriteInteger(RegValue::PanelSearchAlign, int(Align));
        reg.WriteBool(RegValue::PanelSearchVisible, !m_box->PanelSearch->isHidden());
    }

    void ToStartPanel()
    {
        if (OverPicture())
            StoreSettings();
        m_box->SetParentPanel(m_form->SubActionPanel);
        Layout();
        m_box->PanelSearch->show();
        if (QMenu* menu = m_form->Menu(QStringLiteral("SeacrhMI")))
            menu->menuAction()->setEnabled(false);
    }

    void ToPicture()
    {
        QMenu* menu = m_form->Menu(QStringLiteral("SeacrhMI"));
        if (menu && !menu->menuAction()->isEnabled()) {
            m_box->SetParentPanel(m_form->TLPanel);
            TAlignVertical align = TopV;
            bool visible = true;
            TRegistry reg;
            try {
                if (OpenProgramRegistryKey(&reg)) {
                    if (reg.ValueExists(RegValue::PanelSearchAlign))
                        align = reg.ReadInteger(RegValue::PanelSearchAlign) == int(TopV) ? TopV : BottomV;
                    if (reg.ValueExists(RegValue::PanelSearchVisible))
                        visible = reg.ReadBool(RegValue::PanelSearchVisible);
                }
            } catch (const ERegistryException&) {
                // A damaged value keeps the defaults.
            }
            SetPosition(align);
            if (!visible)
                SearchOff();
        }
        if (menu)
            menu->menuAction()->setEnabled(m_form->HasPicture());
    }

    // Stops following the window's panels. Called while the window is still
    // whole: once its destructor has run, its members must not be read, and
    // taking its widgets apart still sends their events here.
    void Detach()
    {
        if (!m_form)
            return;
        m_form->ActionPanel->removeEventFilter(this);
        m_form->ImgView->removeEventFilter(this);
        m_form = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_form)
            return false;
        if (watched == m_form->ActionPanel && event->type() == QEvent::Show && OverPicture())
            ToStartPanel();
        else if (watched == m_form->ImgView && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
                 OverPicture())
            Layout();
        return false;
    }

private:
    void Check(const char* name)
    {
        if (QAction* a = m_form->Command(QString::fromLatin1(name)))
            a->setChecked(true);
    }

    TMainForm* m_form;
    TFunctionSearchBox* m_box;
};

TSearchPlacement* Placement(const TMainForm* form)
{
    TFunctionSearchBox* box = MainSearchBox(form);
    // No meta-object of its own: found by name among the box's children.
    return box ? static_cast<TSearchPlacement*>(
                     box->findChild<QObject*>(QStringLiteral("SearchPlacement"), Qt::FindDirectChildrenOnly))
               : nullptr;
}

void RunChosenRow(TMainForm* form, TFunctionSearchBox* box, int id, bool isMacros)
{
    // The search event went out when the list closed; the open dialog and the
    // command send no usage events of their own.
    TTrackingAPI& tracking = TrackingAPI();
    tracking.CanSendEventsByUser = false;
    struct Unmute {
        TTrackingAPI& t;
        ~Unmute() { t.CanSendEventsByUser = true; }
    } unmute{tracking};
    const bool withoutImage = !isMacros && CanCallWithoutImage(id);
    if (!form->HasPicture() && !withoutImage)
        form->N68Click();
    if (!form->HasPicture() && !withoutImage)
        return;
    bool started = false;
    form->RunWithOrigin(TCommandOrigin::Search,
                        [&] { started = CallFunction(form, id, isMacros ? ftMacros : ftSimple); });
    if (started)
        box->EditSearch->clear();
}

}  // namespace

TFunctionSearchBox* MainSearchBox(const TMainForm* form)
{
    return form && form->PanelSearch ? form->PanelSearch->findChild<TFunctionSearchBox*>(QString(), Qt::FindDirectChildrenOnly)
                                     : nullptr;
}

TAlignVertical SearchAlign(const TMainForm* form)
{
    const TSearchPlacement* p = Placement(form);
    return p ? p->Align : TopV;
}

void SetSearchPanelToMainForm(TMainForm* form)
{
    if (TSearchPlacement* p = Placement(form))
        p->ToPicture();
}

void AttachMainFormSearch(TMainForm* form)
{
    TFunctionSearchBox::TCallbacks callbacks;
    callbacks.PictureEmpty = [form] { return !form->HasPicture(); };
    callbacks.LongProcess = [form] { return form->GetLongProcessStarted(); };
    callbacks.FocusPicture = [form] { form->ImgView->setFocus(); };
    callbacks.ListBelow = [form] {
        const TSearchPlacement* p = Placement(form);
        return p && p->OverPicture() && p->Align == TopV;
    };
    callbacks.EventPlace = [form] {
        QWidget* parent = form->PanelSearch->parentWidget();
        if (parent == form->SubActionPanel)
            return QStringLiteral("СтартоваяПанель");
        if (parent == form->TLPanel)
            return QStringLiteral("Главное окно программы");
        return QStringLiteral("Неопределённое место вызова");
    };
    callbacks.RunRow = [form](int id, bool isMacros) { RunChosenRow(form, MainSearchBox(form), id, isMacros); };
    auto* box = new TFunctionSearchBox(TFunctionSearchBox::MainWindowHost, form->PanelSearch,
                                 form->SearchFunctionManager.get(), std::move(callbacks));
    auto* placement = new TSearchPlacement(form, box);
    form->ActionPanel->installEventFilter(placement);
    form->ImgView->installEventFilter(placement);
    placement->Layout();

    QObject::connect(box->BtnSearchCatalog, &QToolButton::clicked, form, [form] {
        try {
            OpenButton2Click(form, TCommandOrigin::Undefined);
        } catch (...) {
            ReportCurrentException();
        }
    });

    // The place menu: top, bottom or hidden, offered while a picture is open.
    auto* group = new QActionGroup(form);
    for (const char* name : {"SearchPositionTopMI", "SearchPositionBottomMI", "SearchOffMI"})
        if (QAction* a = form->Command(QString::fromLatin1(name))) {
            a->setCheckable(true);
            group->addAction(a);
        }
    if (QMenu* menu = form->Menu(QStringLiteral("SeacrhMI")))
        menu->menuAction()->setEnabled(false);
    form->BindCommand(QStringLiteral("SearchPositionTopMI"), [placement] { placement->SetPosition(TopV); });
    form->BindCommand(QStringLiteral("SearchPositionBottomMI"), [placement] { placement->SetPosition(BottomV); });
    form->BindCommand(QStringLiteral("SearchOffMI"), [placement] { placement->SearchOff(); });

    form->AddHook(TMainFormStage::NewDocument, [form] { SetSearchPanelToMainForm(form); });
    form->AddHook(TMainFormStage::Destroy, [placement, box = QPointer<TFunctionSearchBox>(box)] {
        placement->Detach();
        if (box)
            box->Detach();
    });
    // After the shell's own settings: the box's real place and visibility.
    form->AddHook(TMainFormStage::Close, [form] {
        TSearchPlacement* p = Placement(form);
        try {
            if (p && form->HasPicture() && p->OverPicture())
                p->StoreSettings();
        } catch (const ERegistryException&) {
            // The shell has said once that the settings could not be saved.
        }
    });
}
