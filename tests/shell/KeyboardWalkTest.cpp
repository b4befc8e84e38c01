// The main window with the keyboard alone: Alt and a menu's marked letter
// open each top menu, the arrows and Enter choose an item, and Tab reaches
// the tool bar, the tool panel and the photo bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "platform/gr32/TImgView32.h"
#include "shell/controls/ImageButton.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

class KeyboardWalk : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
        ASSERT_TRUE(qvtest::Activate(form.get()));
    }
    // Alt with the letter marked in the caption.
    static QChar Mnemonic(const QString& caption)
    {
        const qsizetype at = caption.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < caption.size() ? caption.at(at + 1).toUpper() : QChar();
    }
    // As a user types it: Alt and the letter on the X server's keyboard
    // with the Russian layout (xdotool), to the active main window.
    void PressAlt(QChar letter)
    {
        ASSERT_TRUE(qvtest::Activate(form.get()));
        static const QString letters = QStringLiteral("абвгдежзийклмнопрстуфхцчшщъыьэюя");
        static const char* const names[] = {"a",  "be", "ve",    "ghe", "de",  "ie",       "zhe",   "ze",
                                            "i",  "shorti", "ka", "el",  "em",  "en",       "o",     "pe",
                                            "er", "es", "te",    "u",   "ef",  "ha",       "tse",   "che",
                                            "sha", "shcha", "hardsign", "yeru", "softsign", "e", "yu", "ya"};
        const qsizetype at = letters.indexOf(letter.toLower());
        ASSERT_GE(at, 0) << "not a Russian letter";
        XKeys({QStringLiteral("alt+Cyrillic_") + QString::fromLatin1(names[at])});
    }
    static void XKeys(const QStringList& keys)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys), 0);
    }
    // The private X server types Russian for these cases only.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("ru")}), 0);
    }
    static void TearDownTestSuite()
    {
        (void)QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    }
    static bool WaitPopup(QMenu* menu)
    {
        return QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu && menu->isVisible(); }, 5000);
    }
    void CloseMenus()
    {
        for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000));
        // The menu bar leaves its keyboard mode too.
        qvtest::PressKey(form.get(), Qt::Key_Escape);
    }
    QTemporaryDir dir;
};

TEST_F(KeyboardWalk, AltAndTheMarkedLetterOpenEveryTopMenu)
{
    const QStringList words = {"Файл", "Правка", "Изображение", "Эффекты", "Оформление", "Вид", "Сервис", "Справка"};
    QStringList shown;
    QSet<QChar> letters;
    for (QAction* top : form->menuBar()->actions()) {
        if (!top->isVisible() || !top->menu())
            continue;
        SCOPED_TRACE(top->text().toStdString());
        // The caption keeps its words; only the marker is added.
        shown << QString(top->text()).remove(QLatin1Char('&'));
        const QChar letter = Mnemonic(top->text());
        ASSERT_FALSE(letter.isNull()) << "no marked letter";
        EXPECT_FALSE(letters.contains(letter)) << "letter used twice";
        letters.insert(letter);
        PressAlt(letter);
        EXPECT_TRUE(WaitPopup(top->menu()));
        CloseMenus();
    }
    EXPECT_EQ(shown, words);
    // The program's keys stay: F10 ends the program, F1 is the help.
    EXPECT_EQ(form->Command(QStringLiteral("N16"))->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(form->Command(QStringLiteral("N40"))->shortcut(), QKeySequence(Qt::Key_F1));
}

// Alt pressed and released alone on the X keyboard puts the keyboard on the
// menu bar: the first menu is marked where it is drawn, Down opens it, Esc
// twice gives the photo back.
TEST_F(KeyboardWalk, AltAloneMovesTheKeyboardToTheMenuBar)
{
    QMenuBar* bar = form->menuBar();
    QAction* first = nullptr;
    for (QAction* top : bar->actions())
        if (top->isVisible() && top->menu()) {
            first = top;
            break;
        }
    ASSERT_TRUE(first);
    form->ImgView->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->hasFocus(); }, 5000));
    const QRect item = bar->actionGeometry(first);
    const QImage before = bar->grab(item).toImage();
    ASSERT_TRUE(qvtest::Activate(form.get()));
    XKeys({QStringLiteral("alt")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->activeAction() == first && bar->hasFocus(); }, 5000))
        << "the menu bar did not take the keyboard";
    EXPECT_NE(bar->grab(item).toImage(), before) << "the marked menu does not show";
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_TRUE(WaitPopup(first->menu()));
    CloseMenus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->hasFocus() && bar->activeAction() == nullptr; }, 5000));
    EXPECT_EQ(bar->grab(item).toImage(), before);
    // F10 stays the program's end, not the menu bar's key.
    EXPECT_EQ(form->Command(QStringLiteral("N16"))->shortcut(), QKeySequence(Qt::Key_F10));
}

TEST_F(KeyboardWalk, ArrowsAndEnterChooseAMenuItem)
{
    QMenu* help = form->Menu(QStringLiteral("N39"));
    ASSERT_TRUE(help);
    QAction* about = form->Command(QStringLiteral("N45"));
    const bool opened = qvtest::WithNextWindow(
        [&] {
            PressAlt(Mnemonic(help->title()));
            ASSERT_TRUE(WaitPopup(help));
            for (int i = 0; i < 30 && help->activeAction() != about; ++i)
                QTest::keyClick(help, Qt::Key_Down);
            ASSERT_EQ(help->activeAction(), about);
            QTest::keyClick(help, Qt::Key_Return);
        },
        [](QWidget& w) { EXPECT_EQ(w.objectName(), QStringLiteral("AboutZRX")); });
    EXPECT_TRUE(opened);
}

TEST_F(KeyboardWalk, TabReachesTheToolBarTheToolPanelAndThePhotoBar)
{
    form->ImgView->setFocus(Qt::OtherFocusReason);
    bool toolBar = false, toolPanel = false, photoBar = false;
    for (int i = 0; i < 300 && !(toolBar && toolPanel && photoBar); ++i) {
        qvtest::PressKey(form.get(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        ASSERT_EQ(focus->window(), form.get());
        toolBar |= form->CoolBar2->isAncestorOf(focus);
        toolPanel |= form->CoolBar->isAncestorOf(focus) && qobject_cast<TImageButton*>(focus);
        photoBar |= form->pnlImage->isAncestorOf(focus);
    }
    EXPECT_TRUE(toolBar);
    EXPECT_TRUE(toolPanel);
    EXPECT_TRUE(photoBar);
}

}  // namespace
