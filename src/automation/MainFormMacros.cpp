// Macro recording and replay in the main window: the store and the function
// search are created with the window, the commit call hands its operations to
// the recorder, and a replay drives the registered operation players.
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QPointer>

#include <map>

#include "automation/MainFormMacros.h"

#include "automation/MacroPlayer.h"
#include "automation/MacroRecorder.h"
#include "automation/MacrosManager.h"
#include "automation/SearchFunctionManager.h"
#include "automation/TMacrosProgressingDlg.h"
#include "document/history/BmpManager.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"

namespace {

// Hooks and state that automation keeps for one main window: the players and parameter writers,
// both keyed by operation id, and the macro being recorded. The recorder works on that macro
// through a plain pointer, so it has to stay here until recording has stopped.
struct TMacroRegistry {
    QHash<int, TMainForm::TMacroPlayer> players;
    QHash<int, std::function<QString()>> writers;
    std::unique_ptr<TMacros> recording;  // the macro being recorded
};

// The macro store of the run, owned here; MacrosManager points at it.
std::unique_ptr<TMacrosManager>& Store()
{
    // Built on first use and alive until the process ends; the pointer inside may be empty between
    // a reset and the next CreateStore.
    static std::unique_ptr<TMacrosManager> store;
    return store;
}

// MacrosManager is only a borrowed pointer, so it has to be set again whenever Store() receives a
// new object.
void CreateStore()
{
    // ProgramDir is joined without a separator, so it has to end in one.
    Store() = std::make_unique<TMacrosManager>(GetUserDataPath(QStringLiteral("Actions")),
                                               ProgramDir + QStringLiteral("Actions"));
    MacrosManager = Store().get();
}

// The first call for a window adds an empty entry, so a lookup cannot fail. References into a
// std::map stay valid when other windows are added, which lets callers hold on to the result.
TMacroRegistry& Registry(const TMainForm* form)
{
    static std::map<const TMainForm*, TMacroRegistry> registries;
    return registries[form];
}

// What a replay needs of the main window.
class TMainFormMacroHost : public IMacroPlayerHost {
public:
    TMainFormMacroHost(TMainForm* form, TMacrosProgressingDlg* dialog) : m_form(form), m_dialog(dialog) {}

    TBitmap32 Picture() const override { return m_form->ImgView->Bitmap(); }
    void RestorePicture(const TBitmap32& picture) override
    {
        // The view's bitmap and BaseBitmap both receive the picture so that they agree; Changed()
        // comes last, when both are in place.
        m_form->ImgView->Bitmap() = picture;
        m_form->BaseBitmap = picture;
        m_form->ImgView->Changed();
    }
    bool RunOperation(int operationId, const QStringList& pieces, QString* error) override
    {
        return m_form->RunMacroOperation(operationId, pieces, error);
    }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    // None is passed because the history point stands for the whole replay and not for one
    // operation.
    void CommitReplay(const QString& caption) override { m_form->SaveTemp(caption, TMacroOperationId::None); }
    void SetProgress(int position) override
    {
        if (m_dialog)
            m_dialog->SetProgress(position);
    }
    void SetUserEventsEnabled(bool enabled) override { TrackingAPI().CanSendEventsByUser = enabled; }
    void SendUsageEvent(const QString& name, const QStringList& values) override
    {
        // value(i) yields an empty string past the end of the list, so a short list is fine;
        // entries after the eighth are not sent.
        TrackingAPI().SendEvent(name, values.value(0), values.value(1), values.value(2), values.value(3),
                                values.value(4), values.value(5), values.value(6), values.value(7));
    }

private:
    TMainForm* m_form;
    QPointer<TMacrosProgressingDlg> m_dialog;
};

}  // namespace

// Registering an id a second time replaces its earlier player.
void TMainForm::RegisterMacroPlayer(int operationId, TMacroPlayer player)
{
    Registry(this).players.insert(operationId, std::move(player));
}

void TMainForm::RegisterMacroParamWriter(int operationId, std::function<QString()> writer)
{
    Registry(this).writers.insert(operationId, std::move(writer));
}

// Success and error text come from the registered player unchanged. An id without a player fails
// before anything is run; 9999, for example, would give "Операция 9999 недоступна".
bool TMainForm::RunMacroOperation(int operationId, const QStringList& pieces, QString* error)
{
    const auto it = Registry(this).players.constFind(operationId);
    if (it == Registry(this).players.constEnd()) {
        if (error)
            *error = QStringLiteral("Операция %1 недоступна").arg(operationId);
        return false;
    }
    return (*it)(pieces, error);
}

// An operation without a writer gives an empty string, which the caller cannot tell from a writer
// that returned nothing.
QString TMainForm::MacroParams(int operationId) const
{
    const auto it = Registry(this).writers.constFind(operationId);
    return it == Registry(this).writers.constEnd() ? QString() : (*it)();
}

void TMainForm::StartMacroRecording()
{
    auto& recording = Registry(this).recording;
    // The registry keeps ownership and the recorder gets only the raw pointer, so the macro must
    // outlive the recording. As a new TMacros it also uses up one macro id.
    recording = std::make_unique<TMacros>();
    recording->Name = CAPTION_NEW_MACROS_NAME;
    MacroRecorder->Start(recording.get());
}

// Hands the recorded macro over to the caller, or nullptr when nothing is being recorded.
std::unique_ptr<TMacros> TMainForm::StopMacroRecording()
{
    if (!MacroRecorder->IsRecording())
        return nullptr;
    // Stop comes before the move, while the registry still owns the macro. currentRow() is -1 when
    // the list has no current row.
    MacroRecorder->Stop(HList->currentRow());
    return std::move(Registry(this).recording);
}

TPlayMacrosResult PlayMacrosInMainForm(TMainForm* form, TMacros& macros, QString* error)
{
    // On this early return the caller's error text is left untouched.
    if (!form->HasPicture() || !MacrosManager)
        return playmaNone;
    TMacrosProgressingDlg dialog(MacrosManager, form);
    dialog.Prepare(macros.Name, macros.OperationsCount());
    TMainFormMacroHost host(form, &dialog);
    // Stays playmaNone if the window is closed before the timer has started the replay.
    TPlayMacrosResult result = playmaNone;
    QString reason;
    // This only arms the timer; the macro is played inside exec(). Capturing the locals by
    // reference works because exec() does not return until the window is done.
    dialog.StartReplay([&] { result = macros.Play(*MacrosManager, host, &reason); });
    dialog.exec();
    if (error)
        *error = reason;
    // A replay that reports success although Cancel was pressed counts as not completed; a refusal
    // is passed on as it is.
    if (result == playmaOK && MacrosManager->CancelPressed)
        return playmaNone;
    return result;
}

bool TMainForm::PlayMacros(TMacros& macros, QString* error)
{
    return PlayMacrosInMainForm(this, macros, error) == playmaOK;
}

// The id counter is not set back, so reloaded macros get new ids: if ten macros had 5001 to 5010
// and nothing else was created since, they come back as 5011 to 5020. Ids remembered from before
// no longer lead to them.
void RecreateMacrosStore(TMainForm* form)
{
    // The recorder refers to the store: it goes first and comes back with it.
    form->MacroRecorder.reset();
    // Freed before CreateStore, which would otherwise build the new store while the old one still
    // exists.
    Store().reset();
    CreateStore();
    if (form->SearchFunctionManager) {
        auto& functions = form->SearchFunctionManager->MassFunctions;
        // Only the macro rows go; the program's functions keep their places and the reloaded
        // macros are appended after them.
        std::erase_if(functions, [](const auto& f) { return f->IsMacros; });
        form->SearchFunctionManager->LoadMacrosesAsFunctionList(MacrosManager);
    }
    form->MacroRecorder = std::make_unique<TMacroRecorder>(*MacrosManager);
}

void AttachAutomation(TMainForm* form)
{
    // The function list first: macro ids continue after the program's own.
    form->SearchFunctionManager =
        std::make_unique<TSearchFunctionManager>(GetUserDataPath(QStringLiteral("FunctionsList/")), FunctionsListBaseName);
    // With 6110 as the largest function id, the first macro loaded by CreateStore gets 6111. An
    // empty function list gives 0, so macros then start at 1.
    MacrosIDCounter = form->SearchFunctionManager->GetMaxID();
    CreateStore();
    form->SearchFunctionManager->LoadMacrosesAsFunctionList(MacrosManager);
    form->MacroRecorder = std::make_unique<TMacroRecorder>(*MacrosManager);
    // The macro category chosen last time, once the list is filled; written
    // back at close (the stored choice is kept while there is no list).
    form->AddHook(TMainFormStage::Startup, [form] {
        auto* categories = form->findChild<QComboBox*>(QStringLiteral("MacrosCategoryCB"));
        TRegistry reg;
        if (categories && OpenProgramRegistryKey(&reg)) {
            const int index = ReadMacCategoryIndex(reg);
            // A stored index past the end, such as 5 in a list of five, leaves the current choice
            // alone.
            if (index < categories->count())
                categories->setCurrentIndex(index);
        }
    });
    form->AddHook(TMainFormStage::Close, [form] {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        const QComboBox* categories = form->findChild<QComboBox*>(QStringLiteral("MacrosCategoryCB"));
        WriteMacCategoryIndex(reg, categories ? categories->currentIndex() : ReadMacCategoryIndex(reg));
    });
    // The recorder goes first because it refers to both the store and the macro being recorded.
    // Clearing the registry entry last frees the registered callbacks and any unfinished
    // recording.
    form->AddHook(TMainFormStage::Destroy, [form] {
        form->MacroRecorder.reset();
        form->SearchFunctionManager.reset();
        Store().reset();
        Registry(form) = TMacroRegistry{};
    });
}
