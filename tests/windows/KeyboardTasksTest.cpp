// Whole tasks with the keyboard alone, in the real window: the menus by Alt
// and the arrows, the controls by Tab, a choice in a list or a row of
// pictures by the arrows, a button or a list row by Enter. Each task ends
// with what the user sees: a new step of the history and the photo changed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>

#include "automation/panel/TMacrosInfoDlg.h"
#include "automation/panel/TMacrosPanel.h"
#include "automation/panel/TMacrosStartRecordDlg.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "text/panel/TextPanel.h"
#include "windows/OpenPicture.h"

namespace {

QWidget* Focus() { return QApplication::focusWidget(); }

// What a control says on the screen: a button's caption without "&".
QString Caption(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b ? b->text().remove(QLatin1Char('&')).simplified() : QString();
}

class KeyboardTasks : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
        ASSERT_TRUE(qvtest::Activate(form.get()));
        form->ImgView->setFocus(Qt::OtherFocusReason);
    }

    // One key to whatever has the focus in the active window.
    void Key(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* to = Focus() ? Focus() : QApplication::activeWindow();
        ASSERT_TRUE(to) << "no window has the keyboard";
        QTest::keyClick(to, static_cast<Qt::Key>(key), m);
        qvtest::Settle(30);
    }

    // Tab until the focus is on a control `wanted` takes; false after more
    // presses than any window has stops.
    bool TabTo(const std::function<bool(QWidget*)>& wanted, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        for (int i = 0; i < 300; ++i) {
            if (Focus() && wanted(Focus()))
                return true;
            Key(Qt::Key_Tab, m);
        }
        return Focus() && wanted(Focus());
    }
    bool TabTo(QWidget* control)
    {
        return TabTo([control](QWidget* w) { return w == control || (control && control->isAncestorOf(w)); });
    }
    bool TabToButton(const QString& caption, QWidget* within = nullptr)
    {
        return TabTo([&](QWidget* w) { return Caption(w) == caption && (!within || within->isAncestorOf(w)); });
    }

    // The menu item as a user reaches it: Alt opens the menu bar, the arrows
    // go to its menu and along the menu (into a submenu with Right), Enter
    // chooses it.
    void MenuByKeys(const char* command)
    {
        QAction* target = form->Command(QString::fromLatin1(command));
        ASSERT_TRUE(target) << command;
        QList<QAction*> path;
        const std::function<bool(QMenu*)> find = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a == target || (a->menu() && find(a->menu()))) {
                    path.prepend(a);
                    return true;
                }
            }
            return false;
        };
        QMenuBar* bar = form->menuBar();
        for (QAction* top : bar->actions())
            if (top->menu() && find(top->menu())) {
                path.prepend(top);
                break;
            }
        ASSERT_GE(path.size(), 2) << command << " is in no menu";
        ASSERT_TRUE(qvtest::Activate(form.get()));
        QTest::keyClick(form.get(), Qt::Key_Alt);
        qvtest::Settle(50);
        for (int i = 0; i < 40 && bar->activeAction() != path[0]; ++i)
            QTest::keyClick(bar, Qt::Key_Right);
        ASSERT_EQ(bar->activeAction(), path[0]) << "Alt and the arrows did not reach the menu";
        QTest::keyClick(bar, Qt::Key_Down);
        QMenu* menu = path[0]->menu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
        for (qsizetype at = 1; at < path.size(); ++at) {
            for (int i = 0; i < 60 && menu->activeAction() != path[at]; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_EQ(menu->activeAction(), path[at]) << "the arrows did not reach " << path[at]->text().toStdString();
            if (at + 1 < path.size()) {
                QTest::keyClick(menu, Qt::Key_Right);
                menu = path[at]->menu();
                ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
            }
        }
        QTest::keyClick(menu, Qt::Key_Return);
        qvtest::Settle(100);
    }

    QWidget* WaitPanel(const char* name)
    {
        QWidget* p = form->findChild<QWidget*>(QString::fromLatin1(name));
        if (!p || !QTest::qWaitFor([p] { return p->isVisible(); }, qvtest::kWindowWaitMs))
            return nullptr;
        qvtest::Settle(200);
        return p;
    }

    // A new step in the history and the photo otherwise than before.
    void ExpectAStep(int steps, const TBitmap32& before, const char* task)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->HList->count() == steps + 1; }, qvtest::kWindowWaitMs))
            << task << ": no step was made (" << form->HList->count() << " steps)";
        EXPECT_FALSE(form->ImgView->Bitmap() == before) << task << ": the photo did not change";
        EXPECT_FALSE(form->BlockProcess()) << task;
    }

    // A row of pictures: Tab to it, the next picture with Right.
    void ChooseNextPicture(QAbstractItemView* list, const char* task)
    {
        ASSERT_TRUE(TabTo(list)) << task << ": Tab never reaches the pictures";
        const int before = list->currentIndex().row();
        Key(Qt::Key_Right);
        EXPECT_NE(list->currentIndex().row(), before) << task << ": Right chose no other picture";
    }

    QTemporaryDir dir;
};

TEST_F(KeyboardTasks, CropToARatio)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    MenuByKeys("N87");
    QWidget* panel = WaitPanel("EditPanel");
    ASSERT_TRUE(panel);
    auto* ratios = panel->findChild<QListView*>(QStringLiteral("CropPresetMView"));
    ASSERT_TRUE(ratios);
    ChooseNextPicture(ratios, "crop");
    ASSERT_TRUE(TabToButton(QStringLiteral("ОК"), panel)) << "Tab never reaches ОК";
    Key(Qt::Key_Return);
    ExpectAStep(steps, before, "crop");
    EXPECT_LT(form->ImgView->Bitmap().Width() * form->ImgView->Bitmap().Height(), before.Width() * before.Height())
        << "the photo was not cropped";
}

// The text tool: its style window's "Добавить" by Enter, the words typed,
// "Применить" by Enter.
TEST_F(KeyboardTasks, AText)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    TTextPanel* text = TTextPanel::Of(form.get());
    ASSERT_TRUE(text);
    if (text->StyleGallery) {
        ASSERT_TRUE(qvtest::WithNextWindow([&] { MenuByKeys("N76"); },
                                           [&](QWidget& gallery) {
                                               ASSERT_TRUE(TabToButton(QStringLiteral("Добавить"), &gallery))
                                                   << "Tab never reaches Добавить";
                                               Key(Qt::Key_Return);
                                           }))
            << "no style window";
    } else {
        MenuByKeys("N76");
    }
    QWidget* panel = WaitPanel("TextPanel");
    ASSERT_TRUE(panel);
    auto* box = panel->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(box);
    ASSERT_TRUE(TabTo(box)) << "Tab never reaches the text box";
    qvtest::TypeKeys(Focus(), QStringLiteral("Привет"), false);
    Key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(TabToButton(QStringLiteral("Применить"), panel)) << "Tab never reaches Применить";
    Key(Qt::Key_Return);
    ExpectAStep(steps, before, "text");
}

// A macro recorded and replayed: the "Сценарии" page by its tab, "Записать"
// by Enter, a name typed, a flip by the menu, the recording stopped by
// Enter; then Enter on the new macro's row replays it on the photo.
TEST_F(KeyboardTasks, RecordAndReplayAMacro)
{
    TMacrosPanel* macros = TMacrosPanel::Of(form.get());
    ASSERT_TRUE(macros);
    // The page's first-visit note is answered at once.
    TMacrosInfoDlg::ShowHook() = [](TMacrosInfoDlg&) { return int(QDialog::Rejected); };
    const auto forget = qScopeGuard([] { TMacrosInfoDlg::ShowHook() = {}; });
    QTabWidget* tabs = form->NavigationMacrosPC;
    ASSERT_TRUE(TabTo(tabs->tabBar())) << "Tab never reaches the page tabs";
    for (int i = 0; i < tabs->count() && tabs->currentWidget() != form->MacrosTS; ++i)
        Key(Qt::Key_Right);
    ASSERT_EQ(tabs->currentWidget(), form->MacrosTS);
    ASSERT_TRUE(TabTo(macros->RecordNewMacrosBitBtn)) << "Tab never reaches Записать";
    ASSERT_TRUE(qvtest::WithNextWindow([&] { Key(Qt::Key_Return); },
                                       [&](QWidget&) {
                                           qvtest::TypeKeys(Focus(), QStringLiteral("Клавишами"));
                                           Key(Qt::Key_Return);
                                       }))
        << "Enter did not press Записать";
    ASSERT_TRUE(QTest::qWaitFor([&] { return macros->MacrosRecordingPanel->isVisible(); }, qvtest::kWindowWaitMs));
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    MenuByKeys("N98");  // flip left to right
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->HList->count() == steps + 1; }, qvtest::kWindowWaitMs));
    const TBitmap32 flipped = form->ImgView->Bitmap();
    ASSERT_TRUE(TabTo(macros->StopRecordNewMacrosBitBtn)) << "Tab never reaches the stop button";
    // The recorded steps show in the editor; Enter keeps them.
    ASSERT_TRUE(qvtest::WithNextWindow([&] { Key(Qt::Key_Return); }, [&](QWidget&) { Key(Qt::Key_Return); }))
        << "Enter did not stop the recording";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !macros->MacrosRecordingPanel->isVisible(); }, qvtest::kWindowWaitMs));
    QList<QListWidgetItem*> rows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(rows = macros->MacrosListBox->findItems(QStringLiteral("Клавишами"), Qt::MatchExactly)).isEmpty(); },
        qvtest::kWindowWaitMs))
        << "the macro is not listed";
    ASSERT_TRUE(TabTo(macros->MacrosListBox)) << "Tab never reaches the macros";
    for (int i = 0; i < macros->MacrosListBox->count() && macros->MacrosListBox->currentItem() != rows[0]; ++i)
        Key(Qt::Key_Down);
    ASSERT_EQ(macros->MacrosListBox->currentItem(), rows[0]);
    Key(Qt::Key_Return);
    ExpectAStep(steps + 1, flipped, "macro replay");
    EXPECT_EQ(form->ImgView->Bitmap(), before) << "a flip replayed on the flipped photo gives the photo back";
}

// The print wizard: its tool-bar button by Tab and Enter, then Tab reaches
// every control on the way to "Печать", which is off without a printer.
TEST_F(KeyboardTasks, ThePrintWizardToItsPrintButton)
{
    QAction* print = form->Command(QStringLiteral("ToolButton73"));
    ASSERT_TRUE(print);
    QWidget* button = form->CoolBar2->widgetForAction(print);
    ASSERT_TRUE(TabTo(button)) << "Tab never reaches Печать on the tool bar";
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { Key(Qt::Key_Return); },
        [&](QWidget& wizard) {
            QPushButton* printButton = nullptr;
            for (QPushButton* b : wizard.findChildren<QPushButton*>())
                if (b->isVisible() && Caption(b) == QStringLiteral("Печать"))
                    printButton = b;
            ASSERT_TRUE(printButton);
            EXPECT_FALSE(printButton->isEnabled()) << "no printer here, yet Печать is on";
            // Tab goes round the window's controls back to where it began,
            // never leaving the window.
            QWidget* first = Focus();
            ASSERT_TRUE(first && first->window() == &wizard);
            int stops = 0;
            do {
                Key(Qt::Key_Tab);
                ASSERT_EQ(Focus()->window(), &wizard);
            } while (Focus() != first && ++stops < 300);
            EXPECT_LT(stops, 300);
            QPointer<QWidget> window(&wizard);
            Key(Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs));
        }))
        << "Enter did not press Печать";
}

}  // namespace

// A window that opens with links in its text and a button to close it: the
// focus lands on the button, so Enter closes the window as the user meant;
// it never follows the first link (which, without a help viewer, answers
// with a message that the help page cannot open).
TEST_F(KeyboardTasks, EnterClosesTheMacrosIntroductionWithoutFollowingItsLink)
{
    QTabWidget* tabs = form->NavigationMacrosPC;
    qvtest::ScriptedDialogs dialogs;  // any message fails the test
    bool closed = false;
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { qvtest::Click(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(form->MacrosTS)).center()); },
        [&](QWidget& w) {
            ASSERT_TRUE(w.inherits("TMacrosInfoDlg"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == &w; },
                qvtest::kWindowWaitMs));
            qvtest::Settle();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            EXPECT_TRUE(qobject_cast<QPushButton*>(focus)) << focus->metaObject()->className();
            qvtest::PressKey(focus, Qt::Key_Return);
            closed = QTest::qWaitFor([&] { return !w.isVisible(); }, qvtest::kWindowWaitMs);
        }));
    EXPECT_TRUE(closed);
}
