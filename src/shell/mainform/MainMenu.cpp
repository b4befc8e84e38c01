// The main menu and the main tool bar, declared as tables: every item has the
// name the rest of the program reaches it by. Items stay disabled until a
// command is bound to them.
#include <QAction>
#include <QFontMetrics>
#include <QHash>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/widgets/MenuBarFocus.h"
#include "platform/widgets/TwoLineCaption.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

// BuildMenus reads these rows from top to bottom and looks each parent up among the menus made so
// far, so a menu's row must stand above the rows that name it: N13 comes before BMP1. Only a row
// with `menu` set may leave the parent out.
struct MenuEntry {
    const char* name;    // the item's name; a menu when `menu` is true
    const char* parent;  // the menu it belongs to; nullptr for the menu bar
    const char* caption;
    // Read only for plain items; a menu's row leaves it nullptr. The text is in the form
    // QKeySequence parses, such as "Ctrl+Shift+S".
    const char* shortcut;
    bool menu;
    // A hidden item is still created and registered under its name, so it can be bound and shown
    // later.
    bool hidden;
};

// The top menus carry a mnemonic ("&"): Alt with the marked letter opens
// the menu from the keyboard.
// clang-format off
const MenuEntry kMenu[] = {
    {"N1", nullptr, "&Файл", nullptr, true, false},
    {"mnFileNew", "N1", "Новый проект", "Ctrl+N", false, false},
    {"N68", "N1", "Открыть фото", "Ctrl+O", false, false},
    {"N70", "N1", "Сканировать фото", nullptr, false, false},
    {"NedFiles", "N1", "Недавние файлы", nullptr, false, false},
    {"mnSave", "N1", "Сохранить", "Ctrl+S", false, false},
    {"mnSaveAs", "N1", "Сохранить как...", "Ctrl+Shift+S", false, false},
    {"N13", "N1", "Быстрый экспорт", nullptr, true, false},
    {"BMP1", "N13", "BMP", nullptr, false, false},
    {"JPEG1", "N13", "JPEG", nullptr, false, false},
    {"IFF1", "N13", "GIF", nullptr, false, false},
    {"GI1", "N13", "PNG", nullptr, false, false},
    {"IFF2", "N13", "TIFF", nullptr, false, false},
    {"JPEG2", "N1", "Оптимизация JPEG", nullptr, false, true},
    {"WebSaverMI", "N1", "Сохранить для Интернет", nullptr, false, false},
    {"N112", "N1", "Просмотр для печати", nullptr, false, true},
    {"mnPrint", "N1", "Печать", "Ctrl+P", false, false},
    {"MISaveToScreen", "N1", "Поместить на рабочий стол", nullptr, false, false},
    {"N16", "N1", "Выход", "F10", false, false},

    {"N8", nullptr, "&Правка", nullptr, true, false},
    {"N2_UndoM", "N8", "Отменить", "Ctrl+Z", false, false},
    {"N2_RedoM", "N8", "Повторить", "Ctrl+Y", false, false},
    {"N71", "N8", "Вернуться к исходному", nullptr, false, false},
    {"Fade1", "N8", "Приглушить эффект", nullptr, false, false},
    {"N23", "N8", "Копировать", "Ctrl+C", false, false},
    {"N22", "N8", "Вставить", "Ctrl+V", false, false},

    {"N4", nullptr, "&Изображение", nullptr, true, false},
    {"N73", "N4", "Яркость и контраст", nullptr, false, false},
    {"N85", "N4", "Цветовой баланс", nullptr, false, false},
    {"N86", "N4", "Оттенок / насыщенность", nullptr, false, false},
    {"N87", "N4", "Кадрирование", nullptr, false, false},
    {"N89", "N4", "Изменение размера", nullptr, false, false},
    {"N58", "N4", "Повернуть", nullptr, true, false},
    {"N904", "N58", "На 90 влево", nullptr, false, false},
    {"N903", "N58", "На 90 вправо", nullptr, false, false},
    {"N1802", "N58", "На 180", nullptr, false, false},
    {"N96", "N58", "Другой угол...", nullptr, false, false},
    {"N55", "N4", "Отразить", nullptr, true, false},
    {"N98", "N55", "Горизонтальное", nullptr, false, false},
    {"N99", "N55", "Вертикальное", nullptr, false, false},
    {"N220", "N4", "Выравнивание горизонта", nullptr, false, false},
    {"N79", "N4", "Авто уровни", nullptr, false, false},
    {"N93", "N4", "Авто контраст", nullptr, false, false},
    {"N140", "N4", "Уровни", nullptr, false, false},
    {"N141", "N4", "Кривые", nullptr, false, false},
    {"N215", "N4", "Коррекция освещения", nullptr, false, false},
    {"ToningMI", "N4", "Тонирование", nullptr, false, false},
    {"LensCorrectionMI", "N4", "Коррекция дисторсии", nullptr, false, false},
    {"MainMenuDefects", "N4", "Устранение дефектов", nullptr, true, false},
    {"N80", "MainMenuDefects", "Эффект красных глаз", nullptr, false, false},
    {"N82", "MainMenuDefects", "Шумы на фото", nullptr, false, false},
    {"N159", "MainMenuDefects", "Слишком светлое", nullptr, false, false},
    {"N160", "MainMenuDefects", "Слишком тёмное", nullptr, false, false},
    {"N161", "MainMenuDefects", "Бледные цвета", nullptr, false, false},
    {"N164", "MainMenuDefects", "Не хватает чёткости", nullptr, false, false},
    {"N165", "MainMenuDefects", "Нарушен цветовой баланс", nullptr, false, false},

    {"N21", nullptr, "&Эффекты", nullptr, true, false},
    {"N111", "N21", "Каталог улучшений", nullptr, false, false},
    {"N150", "N21", "Монохромный", nullptr, false, false},
    {"N151", "N21", "Колоризация", nullptr, false, false},
    {"N152", "N21", "Негатив", nullptr, false, false},
    {"N155", "N21", "Резкость", nullptr, false, false},
    {"N156", "N21", "Размытие", nullptr, false, false},
    {"N154", "N21", "Сильная резкость", nullptr, false, false},
    {"N153", "N21", "Сильное размытие", nullptr, false, false},
    {"N158", "N21", "Нерезкая маска", nullptr, false, false},
    {"TShiftMI", "N21", "Эффект миниатюры (Tilt-Shift)", nullptr, false, false},

    {"N24", nullptr, "&Оформление", nullptr, true, false},
    {"N76", "N24", "Добавить надпись", nullptr, false, false},
    {"N35", "N24", "Добавить рамку", nullptr, false, false},
    {"N72", "N24", "Маски (обработка краёв)", nullptr, false, false},
    {"N113", "N24", "Добавить границы", nullptr, false, false},
    {"N139", "N24", "Трёхмерный контур", nullptr, false, false},
    {"N217", "N24", "Трёхмерное отражение", nullptr, false, false},
    {"N166", "N24", "Добавить тень", nullptr, false, false},
    {"N181", "N24", "Старинный свиток", nullptr, false, false},
    {"ClipArtMI", "N24", "Украшение фото", nullptr, false, false},
    {"WaterMakeMI", "N24", "Водяной знак", nullptr, false, false},
    {"N25", "N24", "Шаблоны открыток", nullptr, false, false},
    {"N188", "N24", "Создать календарь", nullptr, false, false},

    {"N9", nullptr, "&Вид", nullptr, true, false},
    {"N10", "N9", "Уместить в окне", nullptr, false, false},
    {"N1001", "N9", "Масштаб 100%", nullptr, false, false},
    {"N11", "N9", "Полноэкранный просмотр", nullptr, false, false},
    {"SeacrhMI", "N9", "Поиск функций", nullptr, true, false},
    {"SearchPositionTopMI", "SeacrhMI", "Сверху", nullptr, false, false},
    {"SearchPositionBottomMI", "SeacrhMI", "Снизу", nullptr, false, false},
    {"N134", "N9", "Панель инструментов", nullptr, true, true},
    {"N135", "N134", "Сбоку", nullptr, false, false},
    {"N136", "N134", "Снизу", nullptr, false, false},
    {"N138", "N134", "Скрыть", nullptr, false, false},

    {"N74", nullptr, "С&ервис", nullptr, true, false},
    {"N75", "N74", "Просмотр и слайд-шоу", nullptr, false, false},
    {"N189", "N74", "Пакетная обработка", nullptr, false, false},
    {"N38", "N74", "Настройка шрифтов", nullptr, false, false},
    {"N110", "N74", "Настройки программы", nullptr, false, false},

    {"N39", nullptr, "&Справка", nullptr, true, false},
    {"N40", "N39", "Справочная система", "F1", false, false},
    {"Online1", "N39", "Онлайн учебник", nullptr, false, false},
    {"YouTubeLessonsMI", "N39", "Видеоуроки на YouTube", nullptr, false, false},
    {"N202", "N39", "Примеры обработки", nullptr, false, false},
    {"N44", "N39", "Задать вопрос", nullptr, false, false},
    {"N219", "N39", "Предложить новую функцию", nullptr, false, false},
    {"N41", "N39", "Сайт программы", nullptr, false, false},
    {"MenuItemCheckUpdate", "N39", "Проверить обновления", nullptr, false, false},
    {"N45", "N39", "О программе", nullptr, false, false},
    {"N214", "N39", "Language", nullptr, true, true},
    {"LangEnglishMI", "N214", "English", nullptr, false, false},
    {"LangFrenchMI", "N214", "French", nullptr, false, false},
    {"LangSpanishMI", "N214", "Spanish", nullptr, false, false},
    {"LangItalianMI", "N214", "Italian", nullptr, false, false},
};

// The names go into the same table as the menu items' names, so a button must not reuse one: the
// later entry would replace the earlier one and Command() would no longer find it.
struct ToolEntry {
    const char* name;
    const char* hint;
    const char* menuTwin;  // a menu item whose command the button shares, or nullptr
};

// Row order is the order of the buttons on the bar.
const ToolEntry kToolBar[] = {
    {"ToolButton10", "Открыть", nullptr},
    {"ToolButton34", "Сохранить", nullptr},
    {"ToolButton73", "Печать", nullptr},
    {"UndoBtn", "Отменить(Ctrl+Z)", nullptr},
    {"RedoBtn", "Повторить(Ctrl+Y)", nullptr},
    {"ToolButton55", "Полноэкранный просмотр", nullptr},
    {"ToolButton6", "Добавить надпись", nullptr},
    {"ToolButton8", "Добавить рамку", nullptr},
    {"ToolButton2", "Создать календарь", nullptr},
    {"ToolButton18", "Шаблоны открыток", nullptr},
    {"PhotomontageBtn", "Фотомонтаж", nullptr},
    {"ToolButton17", "Просмотр и слайд-шоу", nullptr},
    {"FunctionCatBtn", "Каталог функций", nullptr},
    {"ToolButton12", "Онлайн учебник", nullptr},
    {"ToolButton14", "Сайт программы", nullptr},
};
// clang-format on

// A screen reader lists a menu's items whether they are shown or not: a
// hidden item is kept out of its menu, and takes its place again (in the
// menu's order) when it is shown.
void KeepHiddenItemsOut(QWidget* menu)
{
    // The original positions are recorded once and shared by the handlers of all items, which
    // outlive this call. An action added to the menu later has no entry here and is never picked
    // as the place to insert before.
    auto order = std::make_shared<QHash<QAction*, int>>();
    // The loop needs this copy of the list, because place() takes actions out of the menu while
    // the loop is still running.
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        order->insert(actions[i], i);
    for (QAction* a : actions) {
        auto place = [menu, a, order] {
            // Being in the menu should match being visible. When the two already agree there is
            // nothing to do, so a repeated call changes nothing.
            const bool in = menu->actions().contains(a);
            if (a->isVisible() == in)
                return;
            if (!a->isVisible()) {
                // Removing an action only detaches it from the menu. The object lives on with its
                // owner, so the pointers kept in m_commands and in this handler stay usable.
                menu->removeAction(a);
                return;
            }
            QAction* before = nullptr;
            // The item goes before the first present action whose original position is higher.
            // With positions 0 to 4 and items 1 and 2 out, showing 2 finds 3 and gives 0, 2, 3, 4;
            // showing 1 then finds 2 and restores the full order. When no higher one is present,
            // `before` stays null and the item is appended.
            for (QAction* o : menu->actions())
                if (order->value(o, -1) > order->value(a)) {
                    before = o;
                    break;
                }
            menu->insertAction(before, a);
        };
        // The menu is the context object, so the connection ends with the menu and the handler
        // cannot run on a deleted one.
        QObject::connect(a, &QAction::visibleChanged, menu, place);
        // The signal reports only later changes, so items that are hidden from the start are taken
        // out here.
        place();
    }
}

}  // namespace

// Works in three passes whose order matters. The table comes first, so that registered items can
// name its menus and items; the registered items follow; hidden items are taken out last, because
// that step records each menu's order and has to see the complete list.
void TMainForm::BuildMenus()
{
    qv::ShowKeyboardMenuMark(menuBar());
    for (const MenuEntry& e : kMenu) {
        const QString name = QString::fromLatin1(e.name);
        const QString caption = QString::fromUtf8(e.caption);
        if (e.menu) {
            // The new menu is appended to its parent, so the order of the rows is also the order
            // on screen.
            QMenu* menu = e.parent ? m_menus.value(QString::fromLatin1(e.parent))->addMenu(caption)
                                   : menuBar()->addMenu(caption);
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            // A menu's entry in its parent is its menuAction, so that is what gets hidden; the
            // QMenu itself is only the popup.
            menu->menuAction()->setVisible(!e.hidden);
            // Menus from the table are registered here and not in m_commands. Command() therefore
            // returns nullptr for "N58", and a registered item that names such a menu as its
            // anchor goes to the end of its parent.
            m_menus.insert(name, menu);
            continue;
        }
        QAction* action = m_menus.value(QString::fromLatin1(e.parent))->addAction(caption);
        action->setObjectName(name);
        if (e.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
        // BindCommand enables the item once it has a handler.
        action->setEnabled(false);
        action->setVisible(!e.hidden);
        m_commands.insert(name, action);
    }
    // Items the subsystems declare themselves. An item whose anchor or parent
    // is still waiting to be placed waits for it, so registrations may come
    // in any order; a loop of anchors ends with the rest placed in order.
    using TMenuItem = TSubsystemRegistry::TMenuItem;
    // Places one registered item. It is dropped without a message when its parent menu does not
    // exist or when a command already has its name, so the first one placed under a name wins.
    auto place = [this](const TMenuItem& item) {
        QMenu* menu = m_menus.value(item.parent);
        if (!menu || m_commands.contains(item.name))
            return;
        // A null `before` means append. In a menu A, B, C the anchor B has index 1, so the item
        // goes before C; the anchor C has index 2 with nothing after it, so the item goes last. An
        // anchor that sits in another menu gives index -1 and also appends. Of two items with the
        // same anchor, the one placed later ends up nearer to it: X and then Y after A give A, Y,
        // X.
        QAction* before = nullptr;
        if (QAction* anchor = m_commands.value(item.after)) {
            const QList<QAction*> actions = menu->actions();
            const qsizetype at = actions.indexOf(anchor);
            if (at >= 0 && at + 1 < actions.size())
                before = actions.at(at + 1);
        }
        QAction* action = nullptr;
        // A submenu stays enabled, since it opens rather than runs a command, and it joins m_menus
        // so that later items can name it as their parent.
        if (item.menu) {
            auto* submenu = new QMenu(item.caption, menu);
            submenu->setObjectName(item.name);
            m_menus.insert(item.name, submenu);
            action = submenu->menuAction();
        } else {
            action = new QAction(item.caption, menu);
            action->setEnabled(false);
        }
        menu->insertAction(before, action);
        action->setObjectName(item.name);
        if (!item.shortcut.isEmpty())
            action->setShortcut(QKeySequence(item.shortcut));
        // Submenus are entered here as well, which lets later items use them as anchors and lets
        // the duplicate check above see them.
        m_commands.insert(item.name, action);
    };
    // The pointers refer to items inside the program-wide registry, which is constant once built,
    // so they hold for the whole loop.
    std::vector<const TMenuItem*> pending;
    QSet<QString> waiting;
    for (const TMenuItem& item : Subsystems().MenuItems()) {
        pending.push_back(&item);
        waiting.insert(item.name);
    }
    // An item waits only for names that are still to be placed. Table items, unknown names and
    // empty ones never hold it back, and neither does its own name, which could otherwise never be
    // satisfied.
    auto waits = [&waiting](const TMenuItem* p) {
        return (p->after != p->name && waiting.contains(p->after)) ||
               (p->parent != p->name && waiting.contains(p->parent));
    };
    // Each round places the first item that waits for nothing and erases it, so the loop ends
    // after as many rounds as there are items. If C (after B), B (after A) and A are registered in
    // that order, they are placed as A, B, C.
    while (!pending.empty()) {
        auto it = std::find_if(pending.begin(), pending.end(), [&](const TMenuItem* p) { return !waits(p); });
        // With X after Y and Y after X neither is ready. X is taken first and goes to the end, as
        // its anchor is not there yet; Y then waits for nothing and lands right after X.
        if (it == pending.end())
            it = pending.begin();  // a loop of anchors
        place(**it);
        // The name is released even when place() dropped the item, so whatever waits for it can
        // still go on. This has to come before the erase, which invalidates the iterator.
        waiting.remove((*it)->name);
        pending.erase(it);
    }
    // The menu bar is not in m_menus, so it needs a call of its own for the top menus.
    KeepHiddenItemsOut(menuBar());
    for (QMenu* menu : std::as_const(m_menus))
        KeepHiddenItemsOut(menu);
}

void TMainForm::BuildToolBar()
{
    // The title is what a screen reader says for the bar.
    CoolBar2 = addToolBar(QStringLiteral("Главная панель инструментов"));
    CoolBar2->setObjectName(QStringLiteral("CoolBar2"));
    CoolBar2->setMovable(false);
    CoolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolEntry& e : kToolBar) {
        const QString name = QString::fromLatin1(e.name);
        // The hint serves as both the caption and the tooltip. As the tooltip is set explicitly, a
        // later change of the caption does not alter it.
        QAction* action = CoolBar2->addAction(QString::fromUtf8(e.hint));
        action->setObjectName(name);
        action->setToolTip(QString::fromUtf8(e.hint));
        action->setEnabled(false);
        m_commands.insert(name, action);
        // Tab reaches the bar's buttons (a click still leaves the focus
        // where it was).
        if (QWidget* button = CoolBar2->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);
        // The button shows the caption on two lines (its icon text) and
        // keeps following the caption, which may change; a screen reader
        // says it on one line.
        auto layOut = [this, action] {
            // The split starts from the full caption each time, not from the icon text that an
            // earlier call has already split.
            const QString shown = TwoLineCaption(action->text(), CoolBar2->fontMetrics(), 0);
            // Setting the icon text emits changed() again, which calls this handler once more. The
            // comparison ends that: the second pass computes the same text and sets nothing.
            if (action->iconText() != shown)
                action->setIconText(shown);
            // The mnemonic mark and line breaks are not to be read out: "&Open\nfile" becomes
            // "Open file".
            if (QWidget* button = CoolBar2->widgetForAction(action))
                button->setAccessibleName(QString(action->text()).remove(QLatin1Char('&')).simplified());
        };
        connect(action, &QAction::changed, CoolBar2, layOut);
        // Nothing has emitted changed() since the connection was made, so the first layout is done
        // by hand.
        layOut();
    }
    // These two buttons stay registered while hidden, so binding a command to them still succeeds.
    Command(QStringLiteral("ToolButton12"))->setVisible(false);
    Command(QStringLiteral("ToolButton14"))->setVisible(false);
}

// A name holds one handler at a time: binding it again replaces the earlier handler and enables
// the action again.
void TMainForm::BindCommand(const QString& name, std::function<void()> handler)
{
    QAction* action = Command(name);
    // A command bound to a name the menus do not have would be reachable from
    // nowhere, silently: the mistake stops the start at once.
    if (!action)
        throw std::logic_error("BindCommand: no menu item or tool button named " + name.toStdString());
    // This drops every receiver of triggered, not only a handler bound here, so any other
    // connection to that signal has to be made after binding.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    // No exception may unwind through QAction::trigger (Qt's own clean-up of
    // the signal would be skipped): a failing command is reported here and
    // the window recovers as after any other error.
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
        try {
            handler();
        } catch (...) {
            ReportCurrentException();
        }
    });
    // Records on the action that it has a handler, separately from the enabled state, which can
    // change later.
    action->setProperty("bound", true);
    action->setEnabled(true);
}
