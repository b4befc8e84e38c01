/*
 * Runs an operation chosen by its number for a given main window. Commands are kept in a registry
 * with one map per window; a call finds the number's row in the function table, prefers the
 * registered command and falls back on the row's bound menu item. Macros skip the table and are
 * searched in the macro manager. Registration has to come before the call, and a number with
 * neither command nor menu item ends in an error message.
 */
#include "automation/dispatch/FunctionDispatcher.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QScopeGuard>

#include <map>

#include "automation/MacrosManager.h"
#include "automation/dispatch/FunctionTable.h"
#include "platform/dialogs/Dialogs.h"
#include "shell/controls/ImageButton.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

std::map<const TMainForm*, std::map<int, TFunctionCommand>>& Registry()
{
    static std::map<const TMainForm*, std::map<int, TFunctionCommand>> registry;
    return registry;
}

// -1 means no preset; another value stands only while a command runs or after the setter was used.
int g_effectStartIdx = -1;

// An entry holding an empty command counts as not registered. The pointer leads into the map, so
// it is good only until that entry is erased.
const TFunctionCommand* RegisteredCommand(const TMainForm* form, int id)
{
    const auto f = Registry().find(form);
    if (f == Registry().end())
        return nullptr;
    const auto it = f->second.find(id);
    return it == f->second.end() || !it->second ? nullptr : &it->second;
}

// The menu item of the row when a subsystem has bound it.
QAction* BoundMenuCommand(const TMainForm* form, const TFunctionRow& row)
{
    QAction* action = form->Command(QString::fromLatin1(row.control));
    return action && action->property("bound").toBool() ? action : nullptr;
}

void ShowCallError(TMainForm* form)
{
    MessageBox(form, MSG_ERR_CALL_FUNCTION, QStringLiteral("Ошибка!"), MB_OK | MB_ICONERROR);
}

// The first macro with the number wins, in category order. True means it was found and started,
// not that its replay succeeded.
bool CallMacros(TMainForm* form, int id)
{
    if (!MacrosManager)
        return false;
    for (int i = 0; i < MacrosManager->CategoryesCount(); ++i) {
        const TMacrosCategory* category = MacrosManager->Category(i);
        for (int j = 0; j < category->MacrosesCount(); ++j) {
            TMacros* macros = category->Macros(j);
            if (!macros || macros->ID() != id)
                continue;
            // Through the macro panel when it is there, so the user sees which
            // macro runs; straight to the replay otherwise.
            auto* categories = form->findChild<QComboBox*>(QStringLiteral("MacrosCategoryCB"));
            auto* list = form->findChild<QAbstractItemView*>(QStringLiteral("MacrosListBox"));
            auto* play = form->findChild<QAbstractButton*>(QStringLiteral("PlayMacrosBitBtn"));
            if (categories && list && play && i < categories->count()) {
                // Row j counts within category i, so the category is chosen before the row.
                categories->setCurrentIndex(i);
                if (auto* widgetList = qobject_cast<QListWidget*>(list))
                    widgetList->setCurrentRow(j);
                else if (list->model())
                    list->setCurrentIndex(list->model()->index(j, 0));
                play->click();
            } else {
                form->PlayMacros(*macros);
            }
            return true;
        }
    }
    return false;
}

}  // namespace

// A second registration for the same window and number replaces the first.
void RegisterFunction(TMainForm* form, int id, TFunctionCommand command)
{
    Registry()[form][id] = std::move(command);
}

// Rows may share a control, and each of them gets its own copy of the command; a name no row has
// registers nothing.
void RegisterFunctionControl(TMainForm* form, const QString& control, TFunctionCommand command)
{
    for (const TFunctionRow& row : FunctionTable())
        if (QLatin1String(row.control) == control)
            RegisterFunction(form, row.id, command);
}

// Windows are keyed by address, so leftover entries would pass to a new window created at the same
// one.
void ClearFunctions(const TMainForm* form) { Registry().erase(form); }

// A number outside the function table is false even if a command was registered for it.
bool IsFunctionRegistered(const TMainForm* form, int id)
{
    const TFunctionRow* row = FindFunctionRow(id);
    return row && (RegisteredCommand(form, id) || BoundMenuCommand(form, *row));
}

std::vector<int> UnregisteredFunctionIds(const TMainForm* form)
{
    std::vector<int> ids;
    for (const TFunctionRow& row : FunctionTable())
        if (!IsFunctionRegistered(form, row.id))
            ids.push_back(row.id);
    return ids;
}

bool CanCallWithoutImage(int id) { return id == 1010 || id == 1020 || id == 1030 || id == 5160; }

int EffectStartIdxForSearch() { return g_effectStartIdx; }
void SetEffectStartIdxForSearch(int mode) { g_effectStartIdx = mode; }

// True means the call was dispatched: a command that throws is reported and still gives true.
bool CallFunction(TMainForm* form, int id, TFunctionType kind)
{
    if (!form)
        return false;
    if (kind == ftMacros) {
        if (CallMacros(form, id))
            return true;
        ShowCallError(form);
        return false;
    }

    const TFunctionRow* row = FindFunctionRow(id);
    const TFunctionCommand* command = row ? RegisteredCommand(form, id) : nullptr;
    QAction* menuItem = row && !command ? BoundMenuCommand(form, *row) : nullptr;
    if (!command && !menuItem) {
        ShowCallError(form);
        return false;
    }

    // A command that fails is reported here, as at its menu binding: the
    // callers are event handlers no exception may leave.
    try {
        // Runs on return and on exception alike, before the handler below. A row with mode 3 thus
        // gives 3 during the command and -1 afterwards.
        auto resetPreset = qScopeGuard([] { g_effectStartIdx = -1; });
        if (row->kind == TFunctionRowKind::EffectMode)
            g_effectStartIdx = row->mode;
        if (row->kind == TFunctionRowKind::Brush && form->OtherMainForm) {
            if (auto* button = form->findChild<TImageButtonIndex*>(QString::fromLatin1(row->control)))
                form->OtherMainForm->SetDownToolImageIdxBtn(button);
        }
        if (command) {
            const TFunctionCommand run = *command;  // the command may register again
            run();
        } else {
            menuItem->trigger();
        }
    } catch (...) {
        ReportCurrentException();
    }
    return true;
}

// Without a main window this gives false and shows no message.
bool CallFunction(int id, TFunctionType kind) { return CallFunction(MainForm, id, kind); }
