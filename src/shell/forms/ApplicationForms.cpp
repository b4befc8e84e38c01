/*
 * Builds the windows listed in a fixed table and hands them out by class name. A registered
 * factory makes the window, and a placeholder dialog stands in where there is no factory or it
 * returns null. The windows are made either all at once or in deferred mode, where the recorded
 * owner marks that some are still to come and a chain of zero-length timers makes one per
 * event-loop turn. A request for a deferred window makes it on the spot, and the chain later skips
 * it. Factories have to be registered before their window is made, since a finished placeholder is
 * not replaced.
 */
#include "shell/forms/ApplicationForms.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/lang/QovLocalization.h"

const std::vector<TApplicationFormInfo>& ApplicationFormTable()
{
    // Row 0 is the main window, and the creation loops start at row 1 to pass over it, so it has
    // to stay first. Class names are the keys of both hashes: in deferred mode a repeated name
    // would count as already made. Captions are UTF-8.
    static const std::vector<TApplicationFormInfo> table = {
        {"TMainForm", "MainUnit", "Кварвелинк"},
        {"TNewImageForm", "NewImageUnit", "New Image"},
        {"TRGBALoaderForm", "RGBALoaderUnit", "New Bitmap Layer with Alpha Channel"},
        {"TTemplates", "CMStart", "Новый проект"},
        {"TFontBrowser", "FontSela", "Выбор шрифта"},
        {"TKindBrowser", "BrowseKind", "Выбор стиля"},
        {"TFrama", "Fram", "Добавить рамки"},
        {"TEButos", "ButEf", "Эффект кнопки"},
        {"TAlbum", "ALBS", "Каталог фоновых изображений"},
        {"TMaska", "SelFrame", "Выбрать маску"},
        {"TTemplas", "WithTemp", "Создание календаря"},
        {"TGenFonta", "AllFontos", "Общие настройки шрифтов"},
        {"TFull", "FullPrev", "Full"},
        {"TVisualJPEG", "JPOP", "JPEG - оптимизация"},
        {"TCropLa", "CropL", "Кадрирование слоя"},
        {"TAddSome", "AddMore", "Создание коллажа"},
        {"TGenWait", "GenStat", "Идёт построение коллажа...."},
        {"TSetupCollage", "SetCollage", "Настройки коллажа"},
        {"TFavor", "Favora", "Избранные папки"},
        {"TForm1", "Main", "Просмотр фотографий"},
        {"TOpenDir", "OpenFolder", "Открыть папку"},
        {"TBatList", "Bats", "Сохранённые пакеты"},
        {"TRasm", "Im_rasm", "Размер изображения"},
        {"TRecents", "ResFiles", "Недавние файлы"},
        {"TJpegSimple", "JpegLevel", "Настройка качества JPEG"},
        {"TSetta", "SettingsAll", "Настройки программы"},
        {"TSTC", "SetaTrans", "Выбор цвета"},
        {"TImaBest", "BestFilters", "ImaBest"},
        {"TTXSamples", "TextExa", "Каталог стилей"},
        {"TLevelsMod", "GR32_GimpLevelsToolDlg", "Уровни"},
        {"TCurvesMod", "GimpCurvesDlg", "Кривые"},
        {"TColorForm", "ColoraForma", "Колоризация"},
        {"TAIEffects", "AIMyFilters", "AIEffects"},
        {"TBrushShape", "SelectBrush", "Выбор формы кисти"},
        {"TFormEffect", "MainEffect", "Каталог эффектов"},
        {"TFilterSetup", "SetEffects", "Настройки эффекта"},
        {"TSelectMix", "MixSel", "Выбор изображения"},
        {"TBrowseEffect", "CatEf", "Каталог эффектов"},
        {"TWaitForm", "EfWaiter", "Применение эффекта"},
        {"TMainWater", "Water", "Test filters"},
        {"TSelectCard", "CardSelect", "Создание открытки"},
        {"TFormGD", "GDUnit", "FormGD"},
        {"TImportNew", "ImpTemp", "Импорт шаблонов"},
        {"TENH", "Enhance", "Автоматическое улучшение"},
        {"TSlideOpt", "OptSlides", "Настройки слайд-шоу"},
        {"TTexturesCat", "Textures", "Каталог текстур"},
        {"TSveMod", "SvetoEq", "Коррекция освещения"},
        {"TFinaBatch", "BatchFin", "Обработка завершена"},
        {"THoras", "Horiza", "Выравнивание горизонта"},
        {"TForm4", "HowHor", "Как выровнять горизонт"},
        {"TDragDropForm", "DragDropDlg", "DragDropForm"},
    };
    return table;
}

namespace {

QHash<QString, TFormFactory>& Factories()
{
    // Built on the first call, so a factory can be registered while another unit's globals are
    // still being initialized.
    static QHash<QString, TFormFactory> factories;
    return factories;
}

QHash<QString, QPointer<QWidget>>& Created()
{
    // When a form is destroyed its QPointer turns null but its key stays. contains() therefore
    // means "was made once" and value() means "still alive".
    static QHash<QString, QPointer<QWidget>> created;
    return created;
}

// The main window whose deferred forms are not all made yet.
QPointer<QWidget>& DeferredOwner()
{
    static QPointer<QWidget> owner;
    return owner;
}

// The form enters Created only after its factory returns, so in deferred mode a factory must not
// ask ApplicationForm for its own class: it would be called again without end.
QWidget* CreateForm(const TApplicationFormInfo& info, QWidget* mainWindow)
{
    const QString name = QString::fromLatin1(info.className);
    QWidget* form = nullptr;
    if (auto it = Factories().find(name); it != Factories().end())
        form = (*it)(mainWindow);
    if (!form)
        form = new TPlaceholderForm(info, mainWindow);
    // An explicit hide also keeps a plain child widget from a factory from appearing together with
    // its parent.
    form->hide();
    Created().insert(name, form);
    return form;
}

// Makes the next deferred form not made yet; false when none is left.
bool CreateNextDeferredForm()
{
    QWidget* owner = DeferredOwner();
    if (!owner)
        return false;
    const auto& table = ApplicationFormTable();
    // The scan restarts at row 1 each time. If TTemplates (row 3) was made on request, the turn
    // after row 2 goes straight to row 4.
    for (size_t i = 1; i < table.size(); ++i)
        if (!Created().contains(QString::fromLatin1(table[i].className))) {
            CreateForm(table[i], owner);
            return true;
        }
    // With no row left, clearing the owner ends deferred mode, and ApplicationForm only looks up
    // from then on.
    DeferredOwner() = nullptr;
    return false;
}

void CreateDeferredInTurns()
{
    // The owner is also the timer's context object, so a pending turn is dropped if the main
    // window is destroyed. The last form still schedules one more turn, which finds nothing and
    // stops the chain.
    QWidget* owner = DeferredOwner();
    if (owner && CreateNextDeferredForm())
        QTimer::singleShot(0, owner, &CreateDeferredInTurns);
}

}  // namespace

bool RegisterFormFactory(const char* className, TFormFactory factory)
{
    // A second registration under the same name replaces the first. The constant result lets the
    // call initialize a variable.
    Factories().insert(QString::fromLatin1(className), std::move(factory));
    return true;
}

TPlaceholderForm::TPlaceholderForm(const TApplicationFormInfo& info, QWidget* parent) : QDialog(parent)
{
    // Drops the leading letter of the class name: "TFrama" gives the object name "Frama".
    setObjectName(QString::fromLatin1(info.className).mid(1));
    setWindowTitle(QString::fromUtf8(info.caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(info.caption), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The toolkit's own caption would be English: the program's word.
    buttons->button(QDialogButtonBox::Close)->setText(CAPTION_CLOSE);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Nothing here grows: the window keeps the size its contents ask for
    // and offers no resize border (whose grips at its bottom read as a cut
    // row of buttons). It opens wide enough for its whole title as every
    // dialog of fixed size does.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CreateApplicationForms(QWidget* mainWindow)
{
    const auto& table = ApplicationFormTable();
    // Created is not consulted here, so a second call would make a second set of forms.
    for (size_t i = 1; i < table.size(); ++i)
        CreateForm(table[i], mainWindow);
}

void DeferApplicationForms(QWidget* mainWindow) { DeferredOwner() = mainWindow; }

void CreateDeferredApplicationForms()
{
    // One form a turn: the window answers between them.
    if (QWidget* owner = DeferredOwner())
        QTimer::singleShot(0, owner, &CreateDeferredInTurns);
}

QWidget* ApplicationForm(const QString& className)
{
    if (QWidget* form = Created().value(className).data())
        return form;
    // A form that was made and has since been destroyed is not made again: its key is still there,
    // and the caller gets nullptr.
    if (QWidget* owner = DeferredOwner(); owner && !Created().contains(className))
        for (const TApplicationFormInfo& info : ApplicationFormTable())
            if (className == QLatin1String(info.className) && className != QLatin1String("TMainForm"))
                return CreateForm(info, owner);
    return nullptr;
}

void ForgetApplicationForms()
{
    // A timer turn still pending finds no owner and ends without making a form.
    DeferredOwner() = nullptr;
    Created().clear();
}
