// The window audit: every window and side panel a menu item, a tool-bar
// button, a start-panel button or the function catalogue opens, and the
// windows a click or two inside them opens, checked on the 1366 x 768 screen
// with a photo of 3000 x 2000 open, as a user sees them, and once more 900 px
// wide where the user can narrow the window (TAudit::Check). One test per
// menu keeps each run short.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "automation/panel/TMacrosPanel.h"
#include "automation/panel/TMacrosStartRecordDlg.h"
#include "online/updates/TFormUpdate.h"
#include "effects/oneclick/EffectCommands.h"
#include "raw/BayerDng.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/mainform/TMainForm.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/startup/ProgramStart.h"
#include "shell/startup/StartupSteps.h"
#include "shell/userdata/TFirstCopyDataForm.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"
#include "windows/WindowAudit.h"

namespace {

using qvaudit::TAudit;

// Decides whether Open hands an entry to TAudit::Window or to TAudit::Panel. Panel is for a
// command whose controls appear in a side panel of the main window, Window for one that brings up
// a window of its own.
enum class TShows { Window, Panel };

// A window a menu item or tool-bar button opens, and the windows a user
// opens from inside it.
struct TEntry {
    // Decoded with fromUtf8, so it may be Cyrillic. The same text is the window's name in the
    // findings, so a change here also has to be made in the rows of the expected findings that use
    // it.
    const char* name;     // the window, as the print-out and the expected findings name it
    // Decoded with fromLatin1, so it has to stay plain ASCII, as the object names of the commands
    // are.
    const char* command;  // its menu item or tool-bar button (src/shell/mainform/MainMenu.cpp)
    // Rows are filled in by position: one that gives `inside` has to write TShows::Window out
    // first, while a plain window can stop after its command.
    TShows shows = TShows::Window;
    // Runs while the window or panel is still open, after its own checks. When left empty, Open
    // passes an empty function on and nothing is opened from inside.
    std::function<void(TAudit&, QWidget&)> inside = {};
};

// ---- Windows inside windows ---------------------------------------------------

// Turns the pages of a window that a button turns, checking each.
void TurnPages(TAudit& audit, QWidget& w, const QString& name, const QStringList& nextButtons)
{
    // Starts at 2 because the page the window opens on has been checked by the TAudit::Window call
    // that runs this step. Two buttons therefore give the names "страница 2" and "страница 3".
    int page = 2;
    for (const QString& next : nextButtons) {
        QWidget* button = w.findChild<QWidget*>(next);
        if (!button || !button->isVisible()) {
            // Recorded as a finding, not asserted, so the rest of the test goes on. The walk
            // itself ends here: the buttons after this one are not tried, since the page they
            // would be sought on was not reached.
            audit.Failed(name + QStringLiteral(", страница %1").arg(page), name, qvtest::kind::CannotOpen,
                         QStringLiteral("no button ") + next);
            return;
        }
        qvtest::Click(button);
        // The click only starts the page change; checking before the repaints have arrived would
        // judge a half-drawn page.
        qvaudit::WaitStill(&w);
        audit.Check(name + QStringLiteral(", страница %1").arg(page), name + QStringLiteral(" › далее"), &w);
        ++page;
    }
}

// Has the signature of TEntry::inside, so the menu row of the catalogue can name it directly, and
// the start window test calls it from a lambda. Two buttons are turned, which makes three pages
// with the first.
void CataloguePages(TAudit& audit, QWidget& w)
{
    TurnPages(audit, w, QStringLiteral("Каталог функций"), {QStringLiteral("ButtonNext1"), QStringLiteral("ButtonNext2")});
}

// A menu item of a window's own (by its name or caption), triggered as a
// click on it would.
void TriggerAction(QWidget& w, const char* name)
{
    // The object name is tried first. The loop below falls back to the caption and keeps the first
    // match, because it assigns only while `action` is null. So "BackGrMI" is met as a name and
    // "Каталог эффектов" can be met as a caption. The caption has to be equal to the last
    // character, any "&" in it included.
    QAction* action = w.findChild<QAction*>(QString::fromUtf8(name));
    for (QAction* a : w.findChildren<QAction*>())
        if (!action && a->text() == QString::fromUtf8(name))
            action = a;
    // A failed assertion returns from this helper alone; the caller carries on with its next line,
    // and the test is marked as failed.
    ASSERT_NE(action, nullptr) << name;
    // QAction::trigger() does nothing on a disabled action, so without this check the step would
    // go on as if the item had been chosen, with nothing to tell why no window came.
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
}


// Each of the four kinds of watermark has a page of its own; the text kinds
// reach the colour dialog.
void InsideWatermark(TAudit& audit, QWidget& w)
{
    const QString host = QStringLiteral("Водяной знак");
    // The colour dialog is audited once, from the first of the three pages that shows its button
    // enabled. If none does, the flag is still false after the loop and the dialog is reported as
    // one that cannot be opened.
    bool colourSeen = false;
    // "Надпись на фото" leaves the window for the text tool (its own entry).
    for (const char* kind : {"Текст на всю площадь фото", "Картинка на фото", "Картинка на всю площадь фото"}) {
        const QString caption = QString::fromUtf8(kind);
        QAbstractButton* b = qvaudit::ButtonByText(w, caption);
        if (!b) {
            // A kind without its button becomes a finding and the loop moves on, so the other
            // kinds are still checked.
            audit.Failed(host + QStringLiteral(": ") + caption, host, qvtest::kind::CannotOpen,
                         QStringLiteral("no button shows this caption"));
            continue;
        }
        qvtest::Click(b);
        qvaudit::WaitStill(&w);
        // The same window is checked again under a name with the kind added, for example "Водяной
        // знак: Картинка на фото", so that a finding tells which page it is on.
        audit.Check(host + QStringLiteral(": ") + caption, host + QStringLiteral(" › ") + caption, &w);
        if (QAbstractButton* colour = qvaudit::ButtonByText(w, QStringLiteral("Выбрать цвет"));
            colour && colour->isEnabled() && !colourSeen) {
            // The program's own colour dialog shows where no test answers colours.
            audit.RealDialogs([&] {
                audit.WindowFrom(w, host + QStringLiteral(": ") + caption, QStringLiteral("Выбрать цвет"),
                                 QStringLiteral("Выбор цвета (Color)"));
            });
            colourSeen = true;
        }
        // Goes back to the page with the choice of kinds, where the next turn of the loop looks
        // for its caption. The wait after it runs in either case, so the next search meets a
        // window at rest.
        if (QAbstractButton* back = qvaudit::ButtonByText(w, QStringLiteral("Назад")))
            qvtest::Click(back);
        qvaudit::WaitStill(&w);
    }
    if (!colourSeen)
        audit.Failed(QStringLiteral("Выбор цвета (Color)"), host + QStringLiteral(" › Выбрать цвет"),
                     qvtest::kind::CannotOpen, QStringLiteral("no page offers the button enabled"));
}

void InsideToning(TAudit& audit, QWidget& w)
{
    QAbstractButton* fine = qvaudit::ButtonByText(w, QStringLiteral("Точная настройка"));
    // Stops the step before the null pointer would be clicked. The assertion leaves this function
    // only; the audit of the window that called it continues.
    ASSERT_NE(fine, nullptr);
    qvtest::Click(fine);
    qvaudit::WaitStill(&w);
    // The fine settings are a changed state of the toning window, not a window of their own, so
    // `w` itself is checked again, under a second name.
    audit.Check(QStringLiteral("Тонирование: точная настройка"), QStringLiteral("Тонирование › Точная настройка"), &w);
    audit.WindowFrom(w, QStringLiteral("Тонирование"), QStringLiteral("Сохранить пресет"),
                     QStringLiteral("Имя пресета тонирования"));
}

void InsideHorizon(TAudit& audit, QWidget& w)
{
    audit.WindowFrom(w, QStringLiteral("Выравнивание горизонта"), QStringLiteral("Как провести?"),
                     QStringLiteral("Как провести линию горизонта"));
}

void InsideEffects(TAudit& audit, QWidget& w)
{
    // The opener is a menu item and not a button, so WindowFrom, which looks for a button by its
    // text, does not serve. Window takes any click, here an action found by its caption.
    audit.Window(QStringLiteral("Каталог эффектов: выбор эффекта"), QStringLiteral("Каталог эффектов › Эффекты › Каталог эффектов"),
                 [&w] { TriggerAction(w, "Каталог эффектов"); });
}

// Its tip opens by itself half a second after the window (checked as a
// window that opens by itself).
void InsideReplaceBackground(TAudit& audit, QWidget& w)
{
    audit.WindowFrom(w, QStringLiteral("Замена фона"), QStringLiteral("Выбрать"), QStringLiteral("Фотоальбом фонов"));
}

// The order matters. The three catalogues are opened on the montage as it comes up; then the open
// photo is added as a layer, and the cut-out and the mask are opened with that layer there.
void InsideMontage(TAudit& audit, QWidget& w)
{
    const QString host = QStringLiteral("Фотомонтаж");
    audit.Window(QStringLiteral("Фотоальбом фонов"), host + QStringLiteral(" › Добавить слой › Фон"),
                 [&w] { TriggerAction(w, "BackGrMI"); });
    audit.Window(QStringLiteral("Фотомонтаж: украшение"), host + QStringLiteral(" › Добавить слой › Украшение"),
                 [&w] { TriggerAction(w, "ClipartMI"); });
    audit.Window(QStringLiteral("Фотомонтаж: текстура"), host + QStringLiteral(" › Добавить слой › Текстура"),
                 [&w] { TriggerAction(w, "TekstureMI"); });
    // The open photo as a layer, then its cut-out and its mask.
    TriggerAction(w, "MainFormMI");
    // Adding the photo is not awaited through TAudit::Window as the items above are, so the step
    // has to wait by itself until the layer is drawn before it checks.
    qvaudit::WaitStill(&w);
    audit.Check(QStringLiteral("Фотомонтаж со слоем"), host + QStringLiteral(" › Добавить слой › Фото"), &w);
    audit.WindowFrom(w, host, QStringLiteral("Обрезать фото"), QStringLiteral("Обрезка фото"));
    audit.WindowFrom(w, host, QStringLiteral("Задать маску"), QStringLiteral("Маска слоя"));
}

void InsideCollage(TAudit& audit, QWidget& w)
{
    const QString host = QStringLiteral("Создание коллажа");
    audit.WindowFrom(w, host, QStringLiteral("Загрузить из Избранного"), QStringLiteral("Избранное"));
    // PressButton and not Click: it hits a check box or radio button on its mark and any other
    // button in its middle, so it serves whichever kind this one is. The ready background is
    // chosen through the next button once this choice is made.
    if (QAbstractButton* ready = qvaudit::ButtonByText(w, QStringLiteral("Готовый")))
        qvaudit::PressButton(ready);
    audit.WindowFrom(w, host + QStringLiteral(" › Готовый"), QStringLiteral("Выбрать готовый фон"),
                     QStringLiteral("Фотоальбом фонов"));
    // Turns the collage window to its second page, which is checked under its own name. The
    // settings window after it is opened from that page, as its path "› Далее >>" says.
    if (QAbstractButton* next = qvaudit::ButtonByText(w, QStringLiteral("Далее >>"))) {
        qvtest::Click(next);
        qvaudit::WaitStill(&w);
        audit.Check(QStringLiteral("Создание коллажа: фотографии"), host + QStringLiteral(" › Далее >>"), &w);
    }
    audit.WindowFrom(w, host + QStringLiteral(" › Далее >>"), QStringLiteral("Настройки"),
                     QStringLiteral("Настройки коллажа"));
}

// The slide show can start only once a photo is listed. The test that runs this step therefore
// gives TAudit::Window the `listed` condition, which holds the checks and this step back until
// that button is enabled.
void InsideBrowser(TAudit& audit, QWidget& w)
{
    const QString host = QStringLiteral("Просмотр фотографий");
    audit.WindowFrom(w, host, QStringLiteral("Настроить"), QStringLiteral("Настройки слайд-шоу"));
    audit.WindowFrom(w, host, QStringLiteral("Слайд-шоу"), QStringLiteral("Слайд-шоу"));
}

void InsideBatch(TAudit& audit, QWidget& w)
{
    const QString host = QStringLiteral("Пакетная обработка");
    audit.WindowFrom(w, host, QStringLiteral("Добавить папку"), QStringLiteral("Выбор папки"));
    audit.WindowFrom(w, host, QStringLiteral("Загрузить пакет"), QStringLiteral("Сохранённые пакеты"));
}

// A window whose choice opens a side panel of the main window: `choose`
// makes the choice in it and closes it.
void PanelAfterWindow(TAudit& audit, TMainForm& form, const QString& panel, const QString& windowName,
                      const QString& command, const std::function<void(QWidget&)>& choose,
                      const TAudit::TInside& inside = {})
{
    // Taken before anything is opened, and used twice: as it stands for the window, and with "›
    // выбор" added for the panel the choice leads to.
    const QString path = qvaudit::MenuPath(form, command);
    // Two audits nested in one another. The click given to Panel is itself a whole Window step: it
    // presses the command, checks the window and runs `choose`, which closes it by making the
    // choice. Panel then finds the side panel this opened, checks it and runs `inside`. The last
    // argument of Window is false because after the choice the panel is open, and a second opening
    // would disturb it; nullptr and {} just fill the places before it.
    audit.Panel(
        panel, path + QStringLiteral(" › выбор"),
        [&] { audit.Window(windowName, path, [&] { qvaudit::Press(form, command); }, choose, nullptr, {}, false); },
        inside);
}

void InsideTextPanel(TAudit& audit, QWidget& panel)
{
    const QString host = QStringLiteral("Надпись");
    // The button for choosing a texture is used with the texture fill selected, so the fill is
    // switched first and the window opened after it.
    qvaudit::ClickButton(panel, QStringLiteral("Текстура"));
    audit.WindowFrom(panel, host + QStringLiteral(" › Текстура"), QStringLiteral("Выбрать текстуру"),
                     QStringLiteral("Выбор текстуры"));
    // Switches the fill back from texture to plain colour, so that the style and colour steps
    // below do not run on the panel as the texture step left it.
    qvaudit::ClickButton(panel, QStringLiteral("Цвет"));
    audit.WindowFrom(panel, host, QStringLiteral("Выбрать стиль"), QStringLiteral("Выбор стиля надписи"));
    // A colour box opens the program's own colour dialog.
    audit.RealDialogs([&] {
        // The colour box is found by its object name, not by a caption. RealDialogs has to
        // surround the step: outside it the dialog layer answers the colour dialog itself and no
        // window would show.
        audit.Window(QStringLiteral("Выбор цвета (Color)"), host + QStringLiteral(" › цвет текста"),
                     [&panel] { qvtest::Click(panel.findChild<QWidget*>(QStringLiteral("FoColo"))); });
    });
    // A different window from the colour dialog above, hence the different name, and it opens
    // without RealDialogs.
    audit.Window(QStringLiteral("Выбор цвета"), host + QStringLiteral(" › +"),
                 [&panel] { qvtest::Click(panel.findChild<QWidget*>(QStringLiteral("ToolButton21"))); });
    // Ticking the backing opens its catalogue at once.
    audit.Window(QStringLiteral("Каталог подложек"), host + QStringLiteral(" › Подложка"),
                 [&panel] { qvaudit::PressButton(qvaudit::ButtonByText(panel, QStringLiteral("Подложка"))); });
    // The catalogue that ticking the backing opened is reached here by the second way, its own
    // button, under the same window name.
    audit.WindowFrom(panel, host, QStringLiteral("Выбрать подложку"), QStringLiteral("Каталог подложек"));
    if (QWidget* more = panel.findChild<QWidget*>(QStringLiteral("ShowTxtAddonsSB"))) {
        // Unfolds the further settings and checks the whole panel once more. It comes last, so the
        // steps above have met the panel as it first opens.
        qvtest::Click(more);
        qvaudit::WaitStill(&panel);
        audit.Check(QStringLiteral("Надпись: контур, тень, поворот"), host + QStringLiteral(" › [Контур, тень, поворот...]"),
                    &panel);
    }
}

// ---- The fixture ------------------------------------------------------------------

// The large-font program runs these tests too, under a name of its own and
// with the checks of fitting the screen (TChecks::Fit).
#ifndef QV_AUDIT_SUITE
#define QV_AUDIT_SUITE WindowAudit
#endif

// Each test starts the program as on a fresh installation (StartProgram).
class QV_AUDIT_SUITE : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, but TearDown still runs, with
    // `audit` empty. The audit is made second because it keeps a reference to the form.
    void SetUp() override
    {
        form = qvaudit::StartProgram();
        ASSERT_TRUE(form);
        audit = std::make_unique<TAudit>(*form);
    }
    void TearDown() override
    {
        // The audit goes before the form: it holds a TMainForm reference and a running watch over
        // the windows, neither of which may outlive the main window.
        audit.reset();
        qvaudit::StopProgram(form);
    }

    // The assertion leaves just this helper. The tests wrap the call in ASSERT_NO_FATAL_FAILURE,
    // which ends the test body too; without it the menus would be audited with no photo open.
    void OpenPhoto() { ASSERT_TRUE(qvaudit::OpenPhoto(*audit)); }

    // Audits one table row. A command that cannot be used is recorded with Failed and not
    // asserted, so OpenAll goes on to the next row and Report decides at the end whether the
    // finding fails the test.
    void Open(const TEntry& e)
    {
        const QString command = QString::fromLatin1(e.command);
        const QString name = QString::fromUtf8(e.name);
        const QString path = qvaudit::MenuPath(*form, command);
        QAction* action = qvtest::FindCommand(*form, command);
        if (!action) {
            // There is no action to describe, so the bare command stands where the menu path
            // would.
            audit->Failed(name, command, qvtest::kind::CannotOpen, QStringLiteral("no menu item ") + command);
            return;
        }
        if (!action->isEnabled() || !action->isVisible()) {
            // An item that is both disabled and hidden reads as "disabled"; "hidden" appears just
            // for one that is enabled but not visible.
            audit->Failed(name, path, qvtest::kind::CannotOpen,
                          QStringLiteral("the item is %1").arg(action->isEnabled() ? "hidden" : "disabled"));
            return;
        }
        // The command is captured by value and pressed afresh at each call, since TAudit::Window
        // may run the click a second time to check the place of the window again.
        auto press = [this, command] { qvaudit::Press(*form, command); };
        TAudit::TInside inside;
        // Wrapped only when the row has a step: a wrapper around an empty std::function would look
        // callable and throw std::bad_function_call when run. The row is captured by reference,
        // which holds because Window and Panel finish before Open returns.
        if (e.inside)
            inside = [this, &e](QWidget& w) { e.inside(*audit, w); };
        if (e.shows == TShows::Panel)
            audit->Panel(name, path, press, inside);
        else
            audit->Window(name, path, press, inside);
    }
    // The rows run in their order in one program with one photo, so whatever a step leaves changed
    // is met by the rows after it.
    void OpenAll(std::initializer_list<TEntry> entries)
    {
        for (const TEntry& e : entries)
            Open(e);
    }
    // A button of the tool panel at the view's left.
    void OpenTool(const QString& name, TImageButton* tool)
    {
        // These buttons are named in the path by their "hint" property, the text a user knows them
        // by, and not by a menu path.
        const QString path = QStringLiteral("Панель инструментов слева › ") + tool->property("hint").toString();
        if (!tool->isVisible() || !tool->isEnabled()) {
            audit->Failed(name, path, qvtest::kind::CannotOpen, QStringLiteral("the tool button is hidden or disabled"));
            return;
        }
        audit->Panel(name, path, [tool] { qvtest::Click(tool); },
                     [this, name](QWidget& panel) {
                         // The brush's shape is chosen where the tool has one.
                         QAbstractButton* shape = qvaudit::ButtonByText(panel, QStringLiteral("Форма кисти"));
                         if (shape && shape->isEnabled() && !m_shapeSeen) {
                             // Opened from the first tool whose panel offers the button enabled,
                             // then not again in this test; the other brushes lead to the same
                             // window and would repeat its checks.
                             audit->WindowFrom(panel, name, QStringLiteral("Форма кисти"), QStringLiteral("Форма кисти"));
                             m_shapeSeen = true;
                         }
                     });
    }

    // Declared before `audit`, so that even without TearDown the members would be destroyed in the
    // right order: the audit first, the form after it.
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TAudit> audit;
    // GoogleTest makes a new fixture object for each test, so the brush shape window is looked at
    // once per test, not once per run.
    bool m_shapeSeen = false;
};

TEST_F(QV_AUDIT_SUITE, StartWindow)
{
    // Runs with no photo open. The start page belongs to the main window, so the form itself is
    // checked, before any click changes it.
    audit->Check(QStringLiteral("Стартовое окно"), QStringLiteral("старт программы"), form.get());
    audit->Window(QStringLiteral("Каталог функций"), QStringLiteral("Стартовое окно › Обработать фотографию"),
                  [this] { qvtest::Click(form->OpenButton2); },
                  [this](QWidget& w) { CataloguePages(*audit, w); });
    audit->Window(QStringLiteral("Мастер редактирования изображения"),
                  QStringLiteral("Стартовое окно › Создать изделие из фото"), [this] { qvtest::Click(form->VQButton1); });
    audit->Window(QStringLiteral("Мастер печати"), QStringLiteral("Стартовое окно › Печать фотографий"),
                  [this] { qvtest::Click(form->VQButton2); });
    // The findings gathered above are judged here: those not expected fail the test. It has to be
    // the last step, since a finding recorded after it would go unreported, and a fatal assertion
    // before it leaves the test without this summary.
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, FileMenuAndMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    // The first visit of the macros tab tells what macros are; the window is
    // taken on purpose before the main window's tabs are looked through.
    const QString macros = QStringLiteral("Главное окно › Сценарии");
    // The class name keeps the audit from taking another window for this one. The last argument is
    // false because the window belongs to the first visit of the tab: a second click would not
    // bring it up again.
    audit->Window(QStringLiteral("О сценариях"), macros + QStringLiteral(" (первое посещение)"), [this] {
        qvtest::Click(form->NavigationMacrosPC->tabBar(),
                      form->NavigationMacrosPC->tabBar()->tabRect(form->NavigationMacrosPC->indexOf(form->MacrosTS)).center());
    }, {}, "TMacrosInfoDlg", {}, false);
    audit->Check(QStringLiteral("Главное окно"), QStringLiteral("Файл › Открыть фото"), form.get());
    audit->Window(QStringLiteral("Настройки менеджера отмены действий"),
                  QStringLiteral("Главное окно › История › Настройки менеджера отмены действий"), [this] {
                      qvtest::Click(qvaudit::ButtonByText(*form, QStringLiteral("Настройки менеджера отмены действий")));
                  });
    OpenAll({
        {"Новый проект", "mnFileNew"},
        {"Недавние файлы", "NedFiles"},
        {"Сохранить для Интернет", "WebSaverMI"},
        {"Мастер печати", "mnPrint"},
    });
    // A camera RAW file opens through its development window.
    const QTemporaryDir raws;
    const QString raw = raws.filePath(QStringLiteral("Снимок.dng"));
    rawtest::TDngSpec spec;
    spec.width = 1500;
    spec.height = 1000;
    ASSERT_TRUE(rawtest::WriteBayerDng(raw, spec));
    // Queued before the click: a file dialog with no name waiting is answered with Cancel, and
    // then no RAW file would be opened. The temporary folder lives to the end of the test, so the
    // file stays there while its window is open.
    audit->AnswerNextFileDialog(raw);
    audit->Window(QStringLiteral("Открытие RAW"), qvaudit::MenuPath(*form, QStringLiteral("N68")) +
                                                      QStringLiteral(" › Снимок.dng"),
                  [this] { qvaudit::Press(*form, QStringLiteral("N68")); });
    // The macros: their tab beside the history, recording, editing.
    qvtest::Click(form->NavigationMacrosPC->tabBar(),
                  form->NavigationMacrosPC->tabBar()->tabRect(form->NavigationMacrosPC->indexOf(form->MacrosTS)).center());
    // Everything below looks for its controls inside the macros tab, so the test ends here if that
    // page did not become the current one.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->NavigationMacrosPC->currentWidget() == form->MacrosTS; },
                                qvtest::kWindowWaitMs));
    qvaudit::WaitStill(form->MacrosTS);
    audit->WindowFrom(*form->MacrosTS, macros, QStringLiteral("Записать"), QStringLiteral("Запись сценария"));
    // The shipped macros are in the first category (the user's own is chosen at first).
    if (auto* categories = form->MacrosTS->findChild<QComboBox*>(QStringLiteral("MacrosCategoryCB"))) {
        // Set directly on the combo box, not clicked. The list of macros is refilled by the
        // change, which is why the wait follows before the list is read.
        categories->setCurrentIndex(0);
        qvaudit::WaitStill(form->MacrosTS);
    }
    if (auto* list = form->MacrosTS->findChild<QListWidget*>(QStringLiteral("MacrosListBox")); list && list->count() > 0) {
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list widget, whose frame would shift it. The item has to be selected for the edit
        // button to have a macro to open.
        qvtest::Click(list->viewport(), list->visualItemRect(list->item(0)).center());
        audit->Window(QStringLiteral("Редактирование сценария"), macros + QStringLiteral(" › изменить"), [this] {
            qvtest::Click(form->MacrosTS->findChild<QWidget*>(QStringLiteral("EditMacrosBitBtn")));
        });
    } else {
        audit->Failed(QStringLiteral("Редактирование сценария"), macros, qvtest::kind::CannotOpen,
                      QStringLiteral("no macro in the list"));
    }
    // The open dialog itself, as the user sees it (a detailed list).
    audit->RealDialogs([this] {
        // No file name is queued here: within RealDialogs the program's file dialog comes up as a
        // real window, which is sought by its class and then cancelled.
        audit->Window(QStringLiteral("Открытие фото: выбор файла"), qvaudit::MenuPath(*form, QStringLiteral("N68")),
                      [this] { qvaudit::Press(*form, QStringLiteral("N68")); }, {}, "QFileDialog");
    });
    // "Сохранить как..." with a JPEG name asks the quality.
    // Each opening saves a copy of its own (the window's answer does not stop the save).
    const QTemporaryDir saves;
    int copies = 0;
    audit->Window(QStringLiteral("Качество JPEG"), qvaudit::MenuPath(*form, QStringLiteral("mnSaveAs")) +
                                                       QStringLiteral(" › Копия.jpg"),
                  [&] {
                      // The lambda runs once for each opening, so the name is queued inside it.
                      // `copies` goes up before use: the first save writes Копия1.jpg and a second
                      // one Копия2.jpg, and neither meets a file that is already there.
                      audit->AnswerNextFileDialog(saves.filePath(QStringLiteral("Копия%1.jpg").arg(++copies)));
                      qvaudit::Press(*form, QStringLiteral("mnSaveAs"));
                  });
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, ImageMenu)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    OpenAll({
        {"Яркость и контраст", "N73", TShows::Panel},
        {"Цветовой баланс", "N85", TShows::Panel},
        {"Оттенок / насыщенность", "N86", TShows::Panel},
        {"Кадрирование", "N87", TShows::Panel},
        {"Размер изображения", "N89"},
        {"Поворот на другой угол", "N96", TShows::Panel},
        {"Выравнивание горизонта", "N220", TShows::Window, InsideHorizon},
        {"Уровни", "N140"},
        {"Кривые", "N141"},
        {"Коррекция освещения", "N215"},
        {"Тонирование", "ToningMI", TShows::Window, InsideToning},
        {"Коррекция дисторсии", "LensCorrectionMI"},
        {"Виньетирование", "VignetteMI"},
        {"Магия цвета", "ColorMagicMI"},
        {"Эффект красных глаз", "N80", TShows::Panel},
    });
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, EffectsMenu)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    // A long effect's wait notice, checked while the effect waits for it.
    {
        // Set by timer callbacks on the GUI thread and polled by the effect's hook, hence atomic.
        // The hook blocks by sleeping, so it has to run on another thread: on the GUI thread it
        // would keep those timers from ever firing.
        std::atomic<bool> release{false};
        bool checked = false;
        OneClickEffectTestHook() = [&release](int) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        const QString path = qvaudit::MenuPath(*form, QStringLiteral("N184"));
        // The hook is told of the notice both ways; a call with `shown` false is passed over. The
        // check is put off with a zero timer, so it does not run inside the call that shows the
        // notice.
        SetWaitNoticeHook([&](QWidget& notice, bool shown) {
            if (!shown)
                return;
            // The notice may be gone by the time the timer fires. As the timer's context object it
            // then cancels the callback, and the guarded pointer covers the callback itself.
            QPointer<QWidget> guard(&notice);
            // From the window's own loop, once the effect has started.
            QTimer::singleShot(0, &notice, [&, guard] {
                if (guard)
                    audit->Check(QStringLiteral("Ожидание"), path, guard);
                checked = true;
                // Set after the check and not before it: once released, the effect runs to its end
                // and takes the notice away.
                release = true;
            });
        });
        // If the notice never shows, nothing else would set `release` and the effect would wait
        // for good. After four times the usual window wait this timer frees it, and the
        // expectation below fails instead of the run hanging.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&release] { release = true; });
        safety.start(4 * qvtest::kWindowWaitMs);
        // A global flag that lets the notice show; the old value is kept and put back, so the
        // windows audited below meet the program as before.
        const bool could = WaitFormCanShow;
        WaitFormCanShow = true;
        qvaudit::Press(*form, QStringLiteral("N184"));
        (void)QTest::qWaitFor([&] { return release.load(); }, 4 * qvtest::kWindowWaitMs);
        WaitFormCanShow = could;
        // Both hooks refer to local variables of this block. They have to be cleared before it
        // ends, or the effects opened below would call them with references to variables that no
        // longer exist.
        SetWaitNoticeHook({});
        OneClickEffectTestHook() = {};
        // An expectation and not an assertion, so the rest of the effects menu is still audited
        // when the notice did not come.
        EXPECT_TRUE(checked) << "the wait notice did not show";
    }
    // Eight rows open the effects catalogue, each by its own command and under its own name, so a
    // finding tells the category. Just the last, N107, also goes on to the window inside it.
    OpenAll({
        {"Автоматическое улучшение", "N111"},
        {"Колоризация", "N151"},
        {"Нерезкая маска", "N158", TShows::Panel},
        {"Эффект миниатюры (Tilt-Shift)", "TShiftMI"},
        {"Каталог эффектов: Цветовые", "N105"},
        {"Каталог эффектов: Световые", "N100"},
        {"Каталог эффектов: Базовые", "N104"},
        {"Каталог эффектов: Геометрические", "N101"},
        {"Каталог эффектов: Стилизация", "N102"},
        {"Каталог эффектов: Природные", "N103"},
        {"Каталог эффектов: Составные", "N168"},
        {"Каталог эффектов", "N107", TShows::Window, InsideEffects},
        {"Замена фона", "ChangeBackgroundMI", TShows::Window, InsideReplaceBackground},
        {"Размытие фона", "BlurBackgroundMI"},
        {"Пластические эффекты", "N143"},
    });
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, DecorationMenu)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    OpenAll({
        {"Выбор стиля надписи", "N76"},
        {"Добавить рамку", "N35", TShows::Panel},
        {"Маски (обработка краёв)", "N72", TShows::Panel},
        {"Добавить границы", "N113", TShows::Panel},
        {"Трёхмерный контур", "N139", TShows::Panel},
        {"Трёхмерное отражение", "N217", TShows::Panel},
        {"Старинный свиток", "N181"},
        {"Украшение фото", "ClipArtMI", TShows::Panel},
    });
    audit->Report();
}

// The decoration menu's windows that make something of the photo.
TEST_F(QV_AUDIT_SUITE, DecorationMenuMakers)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    // The postcard and calendar windows are cancelled here, before any choice. The side panels
    // they lead to when a choice is made are audited in PostcardAndCalendarPanelsAfterAChoice.
    OpenAll({
        {"Водяной знак", "WaterMakeMI", TShows::Window, InsideWatermark},
        {"Создание открытки", "N25"},
        {"Создание календаря", "N188"},
        {"3D-композиция", "N3D1", TShows::Panel},
        {"Фотомонтаж", "PhotomontageMI", TShows::Window, InsideMontage},
        {"Создание коллажа", "N191", TShows::Window, InsideCollage},
        {"Импорт шаблонов", "MaketImportMI"},
        {"Соединить фотографии", "JoinImagesMI"},
    });
    audit->Report();
}

// The panels the main window shows once a window of the decoration menu
// made its choice: the text tool, the postcard and the calendar.
TEST_F(QV_AUDIT_SUITE, TextPanelAfterAChoice)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    // "Добавить" accepts the style and closes the window, which is what brings up the text panel
    // that InsideTextPanel then goes through.
    PanelAfterWindow(*audit, *form, QStringLiteral("Надпись"), QStringLiteral("Выбор стиля надписи"),
                     QStringLiteral("N76"), [](QWidget& w) { qvaudit::ClickButton(w, QStringLiteral("Добавить")); },
                     [this](QWidget& panel) { InsideTextPanel(*audit, panel); });
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, PostcardAndCalendarPanelsAfterAChoice)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    PanelAfterWindow(*audit, *form, QStringLiteral("Открытка"), QStringLiteral("Создание открытки"),
                     QStringLiteral("N25"), [](QWidget& w) {
                         // Something has to be chosen in the list before OK, so that the window
                         // ends with a choice and the panel follows.
                         qvaudit::ChooseAnItem(w);
                         qvaudit::ClickButton(w, QStringLiteral("OK"));
                     });
    PanelAfterWindow(
        *audit, *form, QStringLiteral("Календарь"), QStringLiteral("Создание календаря"), QStringLiteral("N188"),
        [](QWidget& w) {
            // Goes to the last page without knowing how many there are: the loop ends as soon as
            // no button shows "Далее >>". If it is gone after two clicks, the third lookup returns
            // nullptr and stops the loop. The limit of five keeps a window that goes on offering
            // the button from holding the test for ever.
            for (int step = 0; step < 5 && qvaudit::ButtonByText(w, QStringLiteral("Далее >>")); ++step)
                qvaudit::ClickButton(w, QStringLiteral("Далее >>"));
            qvaudit::ChooseAnItem(w);
            qvaudit::ClickButton(w, QStringLiteral("Создать календарь"));
        },
        [this](QWidget& panel) {
            const QString host = QStringLiteral("Календарь");
            audit->WindowFrom(panel, host, QStringLiteral("Стиль оформления"), QStringLiteral("Стиль оформления календаря"));
            audit->WindowFrom(panel, host, QStringLiteral("Рабочие дни"), QStringLiteral("Выбор шрифта"));
            // Here and in the two steps below, a click first turns the panel to the part
            // concerned, and the window is then opened by a button of that part. Swapping the two
            // lines would look for the button before its part is shown.
            qvaudit::ClickButton(panel, QStringLiteral("Готовый"));
            audit->WindowFrom(panel, host + QStringLiteral(" › Готовый"), QStringLiteral("Выбрать готовый фон"),
                              QStringLiteral("Фотоальбом фонов"));
            qvaudit::ClickButton(panel, QStringLiteral("Наложить рамку"));
            audit->WindowFrom(panel, host + QStringLiteral(" › Наложить рамку"), QStringLiteral("Выбрать рамку"),
                              QStringLiteral("Выбор рамки"));
            qvaudit::ClickButton(panel, QStringLiteral("Точная обрезка >>"));
            audit->WindowFrom(panel, host + QStringLiteral(" › Точная обрезка"), QStringLiteral("Кадрирование фото"),
                              QStringLiteral("Кадрирование фото"));
        });
    audit->Report();
}

// While a macro is being recorded its banner stands over the window: every
// side panel still shows its buttons without scrolling.
TEST_F(QV_AUDIT_SUITE, SidePanelsUnderTheRecordingBanner)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    TMacrosPanel* macros = TMacrosPanel::Of(form.get());
    ASSERT_TRUE(macros);
    QTabWidget* tabs = form->NavigationMacrosPC;
    qvtest::Click(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(form->MacrosTS)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->currentWidget() == form->MacrosTS; }, qvtest::kWindowWaitMs));
    qvaudit::WaitStill(form->MacrosTS);
    // The naming window is just passed through: saving the name in it is what starts the
    // recording. OnTheWay marks it as the test's own, so it is not reported as a window that
    // opened by itself.
    audit->OnTheWay([&] { qvtest::Click(macros->RecordNewMacrosBitBtn); },
                    [](QWidget& w) {
                        auto* name = dynamic_cast<TMacrosStartRecordDlg*>(&w);
                        // If another window came up, the cast gives null and the lambda returns
                        // here without clicking. The recording then does not start, and the wait
                        // for the banner below ends the test.
                        ASSERT_TRUE(name);
                        qvtest::Click(name->SaveBitBtn);
                    });
    // Without the banner the rows below would merely repeat the ordinary panel checks under other
    // names, so the test ends if it does not appear within five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return macros->MacrosRecordingPanel->isVisible(); }, 5000));
    qvaudit::WaitStill(form.get());
    // "(запись)" in the names keeps these findings apart from those of the same panels without the
    // banner, so a fault that occurs under it alone can be told from a general one.
    OpenAll({
        {"Яркость и контраст (запись)", "N73", TShows::Panel},
        {"Цветовой баланс (запись)", "N85", TShows::Panel},
        {"Оттенок / насыщенность (запись)", "N86", TShows::Panel},
        {"Кадрирование (запись)", "N87", TShows::Panel},
        {"Поворот на другой угол (запись)", "N96", TShows::Panel},
        {"Эффект красных глаз (запись)", "N80", TShows::Panel},
        {"Нерезкая маска (запись)", "N158", TShows::Panel},
        {"Добавить рамку (запись)", "N35", TShows::Panel},
        {"Маски (обработка краёв) (запись)", "N72", TShows::Panel},
        {"Добавить границы (запись)", "N113", TShows::Panel},
        {"Трёхмерный контур (запись)", "N139", TShows::Panel},
        {"Трёхмерное отражение (запись)", "N217", TShows::Panel},
        {"Украшение фото (запись)", "ClipArtMI", TShows::Panel},
        {"3D-композиция (запись)", "N3D1", TShows::Panel},
    });
    OpenTool(QStringLiteral("Кисти: Кисть (запись)"), form->BtBrush);
    // The windows passed on the way keep their usual names; the suffix is given to the panel,
    // whose room the banner takes.
    PanelAfterWindow(*audit, *form, QStringLiteral("Надпись (запись)"), QStringLiteral("Выбор стиля надписи"),
                     QStringLiteral("N76"), [](QWidget& w) { qvaudit::ClickButton(w, QStringLiteral("Добавить")); });
    PanelAfterWindow(*audit, *form, QStringLiteral("Открытка (запись)"), QStringLiteral("Создание открытки"),
                     QStringLiteral("N25"), [](QWidget& w) {
                         qvaudit::ChooseAnItem(w);
                         qvaudit::ClickButton(w, QStringLiteral("OK"));
                     });
    // The same way through the calendar window as in PostcardAndCalendarPanelsAfterAChoice, but
    // with no `inside`: the windows opened from the panel are audited there, and here the panel's
    // own layout is what counts.
    PanelAfterWindow(*audit, *form, QStringLiteral("Календарь (запись)"), QStringLiteral("Создание календаря"),
                     QStringLiteral("N188"), [](QWidget& w) {
                         for (int step = 0; step < 5 && qvaudit::ButtonByText(w, QStringLiteral("Далее >>")); ++step)
                             qvaudit::ClickButton(w, QStringLiteral("Далее >>"));
                         qvaudit::ChooseAnItem(w);
                         qvaudit::ClickButton(w, QStringLiteral("Создать календарь"));
                     });
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, ViewServiceAndHelpMenus)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    OpenAll({
        {"Полноэкранный просмотр", "N11"},

        {"Настройка шрифтов", "N38"},
        {"Настройки программы", "N110"},
        {"Каталог функций", "CatalogOfFunctionsMI", TShows::Window, CataloguePages},
        {"О программе", "N45"},
    });
    // The browser lists the pictures folder in the background: it is
    // checked once the photo there is listed (its slide show can start).
    // The batch processing is the same window on its batch page.
    const auto listed = [](QWidget& w) {
        // Answers with the state of the first visible button that has this caption. Until such a
        // button exists the answer is false, so the audit keeps waiting instead of checking an
        // empty browser.
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("Слайд-шоу"))
                return b->isEnabled();
        return false;
    };
    audit->Window(QStringLiteral("Просмотр фотографий"), qvaudit::MenuPath(*form, QStringLiteral("N75")),
                  [this] { qvaudit::Press(*form, QStringLiteral("N75")); },
                  [this](QWidget& w) { InsideBrowser(*audit, w); }, nullptr, listed);
    audit->Window(QStringLiteral("Пакетная обработка"), qvaudit::MenuPath(*form, QStringLiteral("N189")),
                  [this] { qvaudit::Press(*form, QStringLiteral("N189")); },
                  [this](QWidget& w) { InsideBatch(*audit, w); });
    // The update check shows its answer once the network has answered.
    audit->Window(QStringLiteral("Проверить обновления"), qvaudit::MenuPath(*form, QStringLiteral("MenuItemCheckUpdate")),
                  [this] { qvaudit::Press(*form, QStringLiteral("MenuItemCheckUpdate")); }, {}, nullptr,
                  [](QWidget& w) {
                      // A window of another class gives a null cast and so counts as not ready, as
                      // does an update window still waiting for its answer.
                      auto* update = dynamic_cast<TFormUpdate*>(&w);
                      return update && update->ResultShown();
                  });
    // The join window has no menu item; the function catalogue reaches it.
    audit->Window(QStringLiteral("Соединить фотографии"), QStringLiteral("Каталог функций › Соединить фото"),
                  [this] {
                      // The whole route is inside the click, from the tool bar on, so it can be
                      // walked again from the start for a second opening. The catalogue is itself
                      // a window on the way, which is why the class TFormJoinImages is named: the
                      // audit must not take the catalogue for the window sought.
                      audit->OnTheWay([this] { qvaudit::Press(*form, QStringLiteral("FunctionCatBtn")); },
                                      [](QWidget& catalogue) {
                                          // ButtonJoin is on the page this button turns to, so the
                                          // two clicks cannot change places.
                                          qvtest::Click(catalogue.findChild<QWidget*>(QStringLiteral("ButtonNext1")));
                                          qvtest::Click(catalogue.findChild<QWidget*>(QStringLiteral("ButtonJoin")));
                                      });
                  },
                  {}, "TFormJoinImages");
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, ToolBar)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    // Windows also opened by a menu item keep the name they have there, so one row of the expected
    // findings serves both ways in. No row has an `inside`; what these windows open is gone
    // through in the menu tests.
    OpenAll({
        {"Мастер печати", "ToolButton73"},
        {"Полноэкранный просмотр", "ToolButton55"},
        {"Выбор стиля надписи", "ToolButton6"},
        {"Добавить рамку", "ToolButton8", TShows::Panel},
        {"Создание календаря", "ToolButton2"},
        {"Создание открытки", "ToolButton18"},
        {"Фотомонтаж", "PhotomontageBtn"},
        {"Просмотр фотографий", "ToolButton17"},
        {"Каталог функций", "FunctionCatBtn"},
    });
    audit->Report();
}

TEST_F(QV_AUDIT_SUITE, ToolPanelAndNotices)
{
    ASSERT_NO_FATAL_FAILURE(OpenPhoto());
    const std::pair<const char*, TImageButton*> tools[] = {
        {"Кисти: Кисть", form->BtBrush},       {"Кисти: Размытие", form->btBluren},
        {"Кисти: Резкость", form->btSharpen},  {"Кисти: Штамп", form->btStamp},
        {"Кисти: Контраст", form->btContrast}, {"Кисти: Осветление", form->BtLight},
        {"Кисти: Затемнение", form->BtDark},   {"Кисти: Насыщенность", form->btSat},
        {"Кисти: Перекрашивание", form->btColorize}, {"Кисти: Кисть отмены", form->btLastik},
    };
    // The brushes run in the order of the table, so the brush shape window is opened from the
    // first of them that offers it.
    for (const auto& [name, tool] : tools)
        OpenTool(QString::fromUtf8(name), tool);
    // Calls Panel directly instead of OpenTool, with a path written out, since this tool is no
    // brush and has no shape to look for.
    audit->Panel(QStringLiteral("Кадрирование"), QStringLiteral("Панель инструментов слева › Кадрирование"),
                 [this] { qvtest::Click(form->BtCrop); });
    // The notices bell, on its own bar beside the tool bar; its list drops
    // down under it.
    const QString bellPath = QStringLiteral("Панель инструментов › уведомления");
    // The result may be null, and the waiting condition allows for that: without a bell the wait
    // runs its full time, and the step is then recorded as one that cannot be opened.
    QWidget* bell = form->findChild<QWidget*>(QStringLiteral("QovEventsButton"));
    (void)QTest::qWaitFor([bell] { return bell && bell->isVisible(); }, qvtest::kWindowWaitMs);
    if (bell)
        qvaudit::WaitStill(bell);
    if (!bell || !bell->isVisible()) {
        audit->Failed(QStringLiteral("Уведомления"), bellPath, qvtest::kind::CannotOpen,
                      QStringLiteral("the bell is not on screen"));
    } else {
        qvtest::Click(bell);
        QWidget* list = nullptr;
        (void)QTest::qWaitFor([&] {
            // The list is a top-level window and not a child of the bell, so it is sought among
            // all of those by its object name. It may exist hidden, hence the test that it is
            // visible.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("FormEventsList") && w->isVisible())
                    list = w;
            return list != nullptr;
        }, qvtest::kWindowWaitMs);
        if (list && qvtest::WaitShown(list)) {
            // The list is checked by hand with Check, which does not close what it looks at, so
            // the test closes it itself afterwards.
            audit->Check(QStringLiteral("Уведомления"), bellPath, list);
            list->close();
        } else {
            audit->Failed(QStringLiteral("Уведомления"), bellPath, qvtest::kind::CannotOpen,
                          QStringLiteral("no list dropped down"));
        }
    }
    audit->Report();
}

}  // namespace
