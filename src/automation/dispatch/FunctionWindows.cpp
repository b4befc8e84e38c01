// The function catalogue window and the start wizard in the main window:
// their launchers run the chosen command through the function dispatcher.
#include "automation/dispatch/FunctionWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

#include "automation/dispatch/FunctionDispatcher.h"
#include "automation/dispatch/TFormPhotoEffects.h"
#include "automation/dispatch/TWizardForm.h"
#include "automation/search/MainFormSearch.h"
#include "automation/search/TFunctionSearchBox.h"
#include "online/tracking/TTrackingAPI.h"
#include "shell/Globals.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/mainform/TMainForm.h"

#include <QLineEdit>

namespace {

// Links an operation index chosen in the catalogue window to the id to run and the text to report.
// Several indexes may lead to one command: 6 and 29 both run 5080, 4 and 31 both run 5070.
struct TCatalogueOperation {
    // Matches the Tag of a catalogue button, or 23 for a search row. Some indexes, such as 22,
    // have no button.
    int index;
    int functionId;  // the function id of its command; 0 for the search row
    // UTF-8 text, sent as the third value of the event; it is separate from the button's caption
    // and may differ from it.
    const char* value3;
};

// The catalogue launcher's operations: the command as a function id, and
// the text of the "Каталог функций" event.
const TCatalogueOperation kCatalogueOperations[] = {
    {1, 1030, "Создать коллаж"},
    {2, 5040, "Календарь"},
    {3, 5010, "Фоторамка(добавить рамку)"},
    {4, 5070, "Шаблоны открыток"},
    {5, 5060, "Трёхмерная композиция"},
    {6, 5080, "Старый свиток"},
    {7, 3011, "Цветовой баланс"},
    {8, 3012, "Яркость и контрастность"},
    {9, 3042, "Обрезка"},
    {10, 3021, "Выравнивание горизонта"},
    {11, 3013, "Коррекция освещения"},
    {12, 4000, "Каталог эффектов"},
    {13, 4001, "Замена фона"},
    {14, 3071, "Устранение дефектов: Эффект красных глаз"},
    {15, 4003, "Эффект миниатюры"},
    {16, 4180, "Пластические эффекты"},
    {17, 4192, "Цветной барельеф"},
    {18, 4211, "Тоннель обычный"},
    {19, 4141, "Геометрические"},
    {20, 4231, "Псевдо HDR"},
    {21, 3080, "Tекст(добавить надпись)"},  // the first letter is a Latin T
    {22, 4193, "Акварель"},
    {23, 0, "Поиск"},
    {24, 5110, "Фотомонтаж"},
    {25, 1040, "Сохранение фото для Web"},
    {26, 5130, "Коррекция дисторсии"},
    {27, 5120, "Виньетирование"},
    {28, 4002, "Размытие фона"},
    {29, 5080, "Старый свиток"},
    {30, 3014, "Оттенки и насыщенность"},
    {31, 5070, "Шаблоны открыток"},
    {32, 5100, "Украшение фото"},
    {33, 5150, "Тонирование"},
    {34, 3015, "Магия цвета"},
    {35, 5170, "Водяной знак"},
    {36, 5160, "Соединение фотографий"},
    {37, 3041, "Изменение размера"},
};

// The wizard's operations (its button Tags) as function ids.
int WizardFunctionId(int operationIndex)
{
    // The leading 0 fills the unused place of index 0, so a button Tag can be used directly: 13
    // gives 5160 and 14 gives 5050.
    static const int ids[] = {0, 1030, 5040, 5010, 5070, 5060, 5080, 3011, 3012, 3042, 3021, 3013, 4000, 5160, 5050};
    // An index outside 1 to 14 gives 0, which the wizard launcher treats like a cancelled window.
    // Both bounds have to follow the array when it grows.
    return operationIndex >= 1 && operationIndex <= 14 ? ids[operationIndex] : 0;
}

// Text of the entry point for the event. Only the three places that open the catalogue directly
// have their own text; any other origin is reported as undefined.
QString LauncherPlace(TCommandOrigin origin)
{
    switch (origin) {
    case TCommandOrigin::StartPanel:
    case TCommandOrigin::MainToolBar:
    case TCommandOrigin::MainMenu: return CommandOriginText(origin);
    default: return QStringLiteral("Неопределённое место вызова");
    }
}

// Runs a handler and reports whatever it throws, because an exception must not escape from a slot
// into Qt's event loop. The two buttons connected directly in AttachFunctionWindows go through it.
template <class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        ReportCurrentException();
    }
}

}  // namespace

void OpenButton2Click(TMainForm* form, TCommandOrigin origin)
{
    // Until startup has finished a click does nothing, and no event is sent.
    if (!StartupFinished)
        return;
    if (TFunctionSearchBox* box = MainSearchBox(form))
        box->EditSearch->clear();
    // OPDFileName is lent to the window: it holds the current picture's name, or nothing, while
    // the catalogue works, and gets its old value back through the guard below.
    const QString keptFileName = form->OPDFileName;
    form->OPDFileName = form->HasPicture() ? form->CurrentFileName : QString();
    // Runs on each way out, including the early return and an exception, so neither the borrowed
    // file name nor the raised flag can outlive this call.
    struct Restore {
        TMainForm* f;
        QString name;
        ~Restore()
        {
            f->OPDFileName = name;
            FormPhotoEffectsClicked = false;
        }
    } restore{form, keptFileName};

    const QString value1 = LauncherPlace(origin);
    QString value2 = QStringLiteral("Неизвестный результат");
    QString value3;
    // Held by pointer so that the window can be destroyed before the chosen command starts. This
    // is also why its results are copied into locals right after it closes.
    auto catalogue = std::make_unique<TFormPhotoEffects>(form);
    catalogue->Pages->setCurrentIndex(0);
    const int result = FormPhotoEffectsShowHook ? FormPhotoEffectsShowHook(*catalogue) : catalogue->exec();
    const int index = catalogue->OperationIndex;
    const bool canBitmapEmpty = catalogue->CanBitmapEmpty;
    const int fId = catalogue->F_id;
    const TFunctionType fType = catalogue->F_type;

    // Stays null for an index the table does not hold, such as the initial -1, and the call then
    // ends as "Cancel" even if the dialog was accepted.
    const TCatalogueOperation* operation = nullptr;
    for (const TCatalogueOperation& op : kCatalogueOperations)
        if (op.index == index)
            operation = &op;
    if (result == QDialog::Accepted && operation) {
        // Button 8 gives 3012 from the table. The search row has 0 there, so the id found by the
        // search is used instead.
        const int id = operation->functionId ? operation->functionId : fId;
        // A macro counts as needing a picture whatever its ID, since CanCallWithoutImage knows
        // function ids only.
        const bool needsPicture = fType == ftMacros || !CanCallWithoutImage(id);
        if (!form->HasPicture() && needsPicture && !canBitmapEmpty)
            return;
        // The chosen command still knows it came from the catalogue.
        if (index != 23)
            catalogue.reset();
        // Has to follow the reset above: the window's destructor clears this flag, and it must be
        // true while the command runs.
        FormPhotoEffectsClicked = true;
        value2 = QStringLiteral("OK");
        value3 = QString::fromUtf8(operation->value3);
        // The command comes from the catalogue, whether the catalogue was
        // opened from the toolbar, the menu or elsewhere.
        const TCommandOriginScope fromCatalogue(TCommandOrigin::FunctionCatalogue, true);
        // The kind follows the source of the id: table ids are simple functions, while a search
        // row may also be a macro. The result is not examined, so "OK" in the event means that a
        // choice was made, not that the command succeeded.
        CallFunction(form, id, operation->functionId ? ftSimple : fType);
    } else {
        value2 = QStringLiteral("Cancel");
    }
    // Sent after the command returns; an exception leaving the command would skip it.
    TrackingAPI().SendEvent(QStringLiteral("Каталог функций"), value1, value2, value3);
}

void VQButton1Click(TMainForm* form, TCommandOrigin origin, int page)
{
    if (!StartupFinished)
        return;
    // Only the start panel is named in the event. A call through function id 7000 comes with an
    // undefined origin.
    const QString value1 =
        origin == TCommandOrigin::StartPanel ? CommandOriginText(origin) : QStringLiteral("Неопределённое место вызова");
    QString value2 = QStringLiteral("Неизвестный результат");
    TWizardForm wizard(form);
    // A page number outside the stack falls back to the first page.
    wizard.WizardPages->setCurrentIndex(page >= 0 && page < wizard.WizardPages->count() ? page : 0);
    const int result = WizardFormShowHook ? WizardFormShowHook(wizard) : wizard.exec();
    const int id = WizardFunctionId(wizard.OperationIndex);
    if (result == QDialog::Accepted && id) {
        value2 = QStringLiteral("OK");
        // The lambda borrows the wizard and the id by reference, so it must run before this
        // function returns. The wizard object lives until then, which keeps WizardFormClicked true
        // during the command.
        form->RunWithOrigin(TCommandOrigin::Wizard, [&] {
            CallFunction(form, id, ftSimple);
            // The reflection opens with its preview shown.
            if (wizard.OperationIndex == 14)
                if (auto* preview = form->findChild<QAbstractButton*>(QStringLiteral("Button43")))
                    preview->click();
        });
    } else {
        value2 = QStringLiteral("Cancel");
    }
    TrackingAPI().SendEvent(QStringLiteral("Создать изделие из фото"), value1, value2);
}

// Registration.cpp declares this function itself instead of taking it from the header, so a
// changed signature has to be changed there too.
void AttachFunctionWindows(TMainForm* form)
{
    // Makes one handler per entry point. The inner lambda copies form and origin, because it is
    // called long after this function has returned.
    auto catalogue = [form](TCommandOrigin origin) {
        return [form, origin] { form->RunWithOrigin(origin, [form, origin] { OpenButton2Click(form, origin); }); };
    };
    QObject::connect(form->OpenButton2, &QPushButton::clicked, form,
                     [run = catalogue(TCommandOrigin::StartPanel)] { Guarded(run); });
    form->OpenButton2->setEnabled(true);
    form->BindCommand(QStringLiteral("FunctionCatBtn"), catalogue(TCommandOrigin::MainToolBar));
    form->BindCommand(QStringLiteral("CatalogOfFunctionsMI"), catalogue(TCommandOrigin::MainMenu));

    QObject::connect(form->VQButton1, &QPushButton::clicked, form, [form] {
        Guarded([form] {
            form->RunWithOrigin(TCommandOrigin::StartPanel,
                                [form] { VQButton1Click(form, TCommandOrigin::StartPanel, 0); });
        });
    });
    form->VQButton1->setEnabled(true);
    // Makes row 7000 of the function table callable through the dispatcher. The stored command
    // keeps a bare form pointer; the Destroy hook set in Registration.cpp drops it when the window
    // goes.
    RegisterFunction(form, 7000, [form] { VQButton1Click(form, TCommandOrigin::Undefined, 0); });
}
