// Where windows and controls land on the 1366 x 768 screen: the notices
// button stays in sight beside a tool bar too wide for the screen, and the
// windows the program opens come up framed, over the main window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QWindow>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <cstdlib>

#include "automation/batch/TBatchPage.h"
#include "automation/panel/TMacrosPanel.h"
#include "compositions/collage/TAddSome.h"
#include "corrections/toning/TFormToning.h"
#include "online/notices/QovEventsButton.h"
#include "online/notices/QovEventsStart.h"
#include "online/prompts/SocialForm.h"
#include "retouch/background/TFormReplaceBg.h"
#include "online/updates/TFormUpdate.h"
#include "output/browser/TForm1.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/OwnerCentring.h"
#include "platform/windows/XConnection.h"
#include "platform/windows/WindowManagerFont.h"
#include "shell/Globals.h"
#include "shell/dialogs/TFinaBatch.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "platform/imagesuite/ImageIO.h"
#include "document/raw/RawDecoder.h"
#include "raw/BayerDng.h"
#include "raw/FakeRawDecoder.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "windows/OpenPicture.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"

namespace {

// The settings file the test desktop's window manager read, when the
// desktop names it on its root window; empty when it does not.
QString WindowManagerSettingsFile()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_OB_CONFIG_FILE")});
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0)
        return {};
    const QString answer = QString::fromUtf8(xprop.readAllStandardOutput());
    const qsizetype first = answer.indexOf(QLatin1Char('"'));
    const qsizetype last = answer.lastIndexOf(QLatin1Char('"'));
    return first >= 0 && last > first ? answer.mid(first + 1, last - first - 1) : QString();
}

// Writes the window manager's settings and has it read them again.
bool SetWindowManagerSettings(const QString& file, const QByteArray& settings)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(settings) != settings.size())
        return false;
    out.close();
    return QProcess::execute(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")}) == 0;
}

class ScreenPlacementTest : public qvtest::MainFormFixture {
protected:
    void OpenPicture() { qvtest::OpenGradientPicture(*form, dir); }

    // Opens a photo and has the window manager draw titles with the settings
    // `change` makes of its own, once the main window's title bar shows them,
    // to the end of the test (they are put back then). Titles reach the
    // window manager with the program's name after them, as the program's
    // start makes them. The caller returns on a skip or a fatal failure.
    void ChangeTitleFont(const std::function<void(QString& settings)>& change)
    {
        m_settingsFile = WindowManagerSettingsFile();
        if (m_settingsFile.isEmpty() || !QFileInfo(m_settingsFile).isWritable())
            GTEST_SKIP() << "the window manager's settings cannot be changed on this desktop";
        QFile in(m_settingsFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        m_original = in.readAll();
        in.close();
        QString larger = QString::fromUtf8(m_original);
        change(larger);
        if (HasFatalFailure())
            return;
        OpenPicture();
        m_displayName = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName(ProgramDisplayName);
        m_changed = true;
        // The main window's title bar grows with the font once the window
        // manager has read its settings again, and shrinks back after.
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return TitleBarHeight() > 10; }, qvtest::kWindowWaitMs));
        m_defaultBar = TitleBarHeight();
        ASSERT_TRUE(SetWindowManagerSettings(m_settingsFile, larger.toUtf8()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return TitleBarHeight() > m_defaultBar; }, qvtest::kWindowWaitMs))
            << "the window manager never took the larger font";
    }
    void TearDown() override
    {
        if (m_changed) {
            SetWindowManagerSettings(m_settingsFile, m_original);
            EXPECT_TRUE(QTest::qWaitFor([&] { return TitleBarHeight() == m_defaultBar; }, qvtest::kWindowWaitMs))
                << "the window manager kept the larger font";
            QGuiApplication::setApplicationDisplayName(m_displayName);
        }
        qvtest::MainFormFixture::TearDown();
    }
    int TitleBarHeight() const { return form->windowHandle()->frameMargins().top(); }


    // The window is framed by the window manager (it has a title bar) and
    // its middle lies over the main window. The frames are read from the
    // windows themselves: a widget's frame geometry keeps the margins it had
    // at its last move, and the window manager may announce its frame later.
    void ExpectFramedOverTheMainWindow(QWidget& w)
    {
        const auto frameOf = [](QWidget& widget) {
            return widget.windowHandle() ? widget.windowHandle()->frameGeometry() : widget.frameGeometry();
        };
        // The window manager frames and places the window in its own time.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return w.geometry().top() > frameOf(w).top() && frameOf(*form).contains(frameOf(w).center());
            },
            qvtest::kWindowWaitMs))
            << "the window was never framed over the main window";
        const QRect frame = frameOf(w);
        const QRect client = w.geometry();
        EXPECT_GE(client.top() - frame.top(), 10) << "no title bar";
        EXPECT_TRUE(frameOf(*form).contains(frame.center())) << frame.center().x() << "," << frame.center().y();
    }

    QTemporaryDir dir;
    QString m_settingsFile;
    QByteArray m_original;
    QString m_displayName;
    bool m_changed = false;
    int m_defaultBar = 0;
};

TEST_F(ScreenPlacementTest, NoticesButtonStaysInSightOnAFullWidthScreen)
{
    OpenPicture();
    form->showMaximized();
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    TQovEventsButton* bell = QovEventsButtonOf(form.get());
    ASSERT_TRUE(bell);
    EXPECT_TRUE(bell->isVisible());
    const QRect onForm(bell->mapTo(form.get(), QPoint(0, 0)), bell->size());
    EXPECT_TRUE(form->rect().contains(onForm)) << onForm.x() << "," << onForm.y();
    EXPECT_FALSE(qvtest::AllBlack(qvtest::WaitPainted(bell)));
}

TEST_F(ScreenPlacementTest, UpdateCheckFailureIsFramedOverTheMainWindow)
{
    // No update address is set: the check fails at once.
    QString message;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("MenuItemCheckUpdate")); },
                                       [&](QWidget& w) {
                                           auto* update = dynamic_cast<TFormUpdate*>(&w);
                                           ASSERT_TRUE(update);
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return update->ResultShown(); }, 5000));
                                           message = update->LabelCheck->text();
                                           ExpectFramedOverTheMainWindow(w);
                                       }));
    EXPECT_EQ(message, QStringLiteral("Не удалось проверить обновления..."));
}

// Sees the window put left of the screen, however soon it is brought back.
struct TMovedLeftOfTheScreen : QObject {
    bool Seen = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move && static_cast<QMoveEvent*>(event)->pos().x() < 0)
            Seen = true;
        return false;
    }
};

// Where the window manager leaves a window that has just opened, on a busy
// machine, need not be where the program asked: a frame put around the
// window at its place puts the title bar above the screen. Such a window is
// brought back inside the screen as it settles, but one the user has begun
// to work in stays where it is put. The update check's answer, and the RAW
// window, which places itself as the others do.
TEST_F(ScreenPlacementTest, AWindowLeftOffTheScreenAsItOpensComesBackInside)
{
    xcb_connection_t* x = qv::XConnection();
    ASSERT_TRUE(x);
    // Moves the window as the window manager would, unknown to the program.
    const auto leaveAt = [x](QWidget& w, QPoint client) {
        const uint32_t at[] = {uint32_t(client.x()), uint32_t(client.y())};
        xcb_configure_window(x, xcb_window_t(w.internalWinId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        xcb_flush(x);
    };
    const auto frameOf = [](QWidget& w) { return w.windowHandle()->frameGeometry(); };
    // A camera file the RAW window opens, developed by a stand-in decoder.
    rawtest::FakeState fake;
    fake.data.width = 40;
    fake.data.height = 30;
    SetRawDecoderFactory([&fake] { return std::make_unique<rawtest::FakeDecoder>(fake); });
    const auto realDecoder = qScopeGuard([] { SetRawDecoderFactory({}); });
    const QString shot = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(shot));
    qvtest::ScriptedDialogs dialogs;
    TDialogAnswer chosen;
    chosen.result = mrOk;
    chosen.files = QStringList{shot};
    dialogs.Answer(chosen);
    const struct {
        const char* window;
        const char* command;
        const char* objectName;  // of the window that opens, where it matters
    } cases[] = {{"the update check's answer", "MenuItemCheckUpdate", nullptr},
                 {"Параметры RAW", "N68", "FormOpenRAW"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_TRUE(qvtest::WithNextWindow(
            [&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.command)); },
            [&](QWidget& w) {
                if (c.objectName)
                    ASSERT_EQ(w.objectName(), QLatin1String(c.objectName));
                const QRect area = w.screen()->availableGeometry();
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return w.geometry().top() > frameOf(w).top(); }, qvtest::kWindowWaitMs))
                    << "never framed";
                TMovedLeftOfTheScreen moved;
                w.installEventFilter(&moved);
                leaveAt(w, QPoint(-40, 0));
                ASSERT_TRUE(QTest::qWaitFor([&] { return moved.Seen; }, qvtest::kWindowWaitMs))
                    << "the window manager did not move it";
                EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(frameOf(w)); }, qvtest::kWindowWaitMs))
                    << "left at " << frameOf(w).x() << "," << frameOf(w).y();
                // The user presses a key in it: from now on its place is theirs.
                QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Shift);
                leaveAt(w, QPoint(-40, 0));
                EXPECT_TRUE(QTest::qWaitFor([&] { return frameOf(w).left() < 0; }, qvtest::kWindowWaitMs));
                QTest::qWait(1000);
                EXPECT_LT(frameOf(w).left(), 0) << "taken from where the user put it";
                w.removeEventFilter(&moved);
            }));
    }
}

TEST_F(ScreenPlacementTest, MessageBoxOfAHiddenWindowOpensOverTheMainWindow)
{
    QDialog hidden(form.get());  // a form that is not on screen
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MessageBox(&hidden, QStringLiteral("Текст"), QStringLiteral("Внимание!"), MB_OK); },
        [&](QWidget& w) {
            EXPECT_TRUE(qobject_cast<QMessageBox*>(&w));
            ExpectFramedOverTheMainWindow(w);
        }));
}

// The window's middle is the owner's middle, unless the screen's edge
// pushed it aside; checked where the window manager leaves it. A frameless
// window is its own frame.
void ExpectCentredOver(QWidget& w, QWidget& owner)
{
    const auto frameOf = [](QWidget& widget) {
        if (widget.windowFlags() & Qt::FramelessWindowHint)
            return widget.geometry();
        return widget.windowHandle() ? widget.windowHandle()->frameGeometry() : widget.frameGeometry();
    };
    QRect last = frameOf(w);
    QElapsedTimer still;
    still.start();
    const bool settled = QTest::qWaitFor(
        [&] {
            if (frameOf(w) != last) {
                last = frameOf(w);
                still.restart();
            }
            const bool framed = (w.windowFlags() & Qt::FramelessWindowHint) || w.geometry().top() > last.top();
            return framed && still.elapsed() > 300;
        },
        qvtest::kWindowWaitMs);
    EXPECT_TRUE(settled) << "the window manager never left the window framed and still";
    const QRect frame = frameOf(w);
    const QRect area = owner.screen()->availableGeometry();
    QRect expected(QPoint(0, 0), frame.size());
    expected.moveCenter(frameOf(owner).center());
    expected.moveLeft(std::max(area.left(), std::min(expected.left(), area.right() - expected.width() + 1)));
    expected.moveTop(std::max(area.top(), std::min(expected.top(), area.bottom() - expected.height() + 1)));
    EXPECT_TRUE(area.contains(frame)) << "off screen";
    EXPECT_LE(std::abs(frame.center().x() - expected.center().x()), 30)
        << "x " << frame.x() << " expected " << expected.x() << " size " << frame.width() << "x" << frame.height()
        << " owner " << frameOf(owner).x() << "," << frameOf(owner).y() << " " << frameOf(owner).width() << "x"
        << frameOf(owner).height() << " state " << int(w.windowState()) << " " << w.metaObject()->className();
    EXPECT_LE(std::abs(frame.center().y() - expected.center().y()), 30)
        << "y " << frame.y() << " expected " << expected.y();
}

// A window opened a second time comes over the main window again, and a
// message of a window comes over that window, on every opening.
TEST_F(ScreenPlacementTest, AWindowOpenedAgainComesOverItsOwner)
{
    OpenPicture();
    // The window's first-use help stays away.
    TFormReplaceBg::HelpShowHook() = [](QDialog&) {};
    auto noHelp = qScopeGuard([] { TFormReplaceBg::HelpShowHook() = {}; });
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("ChangeBackgroundMI")); },
                                           [&](QWidget& w) { ExpectCentredOver(w, *form); }));
    }
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.DeleteValue(QStringLiteral("WebSiteAddress"));
    }
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        TFormSocial social(form.get());
        ASSERT_TRUE(qvtest::WithNextWindow([&] { ExecDialog(social); },
                                           [&](QWidget& w) {
                                               ExpectCentredOver(w, *form);
                                               // "Адрес сайта программы не задан…"
                                               EXPECT_TRUE(qvtest::WithNextWindow(
                                                   [&] { qvtest::Click(social.ButtonVkontakte); },
                                                   [&](QWidget& message) {
                                                       EXPECT_TRUE(qobject_cast<QMessageBox*>(&message));
                                                       ExpectCentredOver(message, social);
                                                   }));
                                           }));
    }
}

// Dialogs in which nothing grows keep the size their contents ask for: the
// window manager gives them no resize strip at their bottom (its grips read
// as a row of buttons cut by the frame), and every control lies whole
// inside the window.
TEST_F(ScreenPlacementTest, DialogsOfFixedContentsOpenWholeWithoutAResizeStrip)
{
    OpenPicture();
    using TCheck = std::function<void(QWidget&)>;
    const TCheck check = [](QWidget& w) {
        EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the user can resize it";
        // Framed by the window manager: a border and no handle below.
        QWindow* handle = w.windowHandle();
        ASSERT_TRUE(handle);
        EXPECT_TRUE(QTest::qWaitFor([&] { return handle->frameMargins().top() > 10; }, qvtest::kWindowWaitMs));
        EXPECT_LE(handle->frameMargins().bottom(), 2) << w.windowTitle().toStdString();
        // Wide enough for its whole title beside the title bar's buttons.
        EXPECT_TRUE(QTest::qWaitFor([&] { return handle->frameGeometry().width() >= TitleBarFrameWidth(&w); },
                                    qvtest::kWindowWaitMs))
            << handle->frameGeometry().width() << " of " << TitleBarFrameWidth(&w);
        for (const qvtest::TWindowFinding& f : qvtest::CheckCutControls({w.windowTitle(), {}, {}}, &w))
            ADD_FAILURE() << f.Text().toStdString();
        for (QPushButton* b : w.findChildren<QPushButton*>())
            EXPECT_TRUE(w.rect().contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())))
                << b->text().toStdString();
    };
    // Opens a window through the main menu and runs `inspect` on it.
    const auto throughMenu = [&](const char* item, const TCheck& inspect) {
        EXPECT_EQ(qvtest::OpenNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(item)); }, inspect),
                  qvtest::TWindowOpening::Shown);
    };
    // Presses a button of a window already open and checks the window it opens.
    const auto throughButton = [&](QWidget* button) {
        ASSERT_TRUE(button);
        EXPECT_EQ(qvtest::OpenNextWindow([&] { qvtest::Click(button); }, check), qvtest::TWindowOpening::Shown);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> routes = {
        {"Уровни", [&] { throughMenu("N140", check); }},
        {"Кривые", [&] { throughMenu("N141", check); }},
        {"Размер изображения", [&] { throughMenu("N89", check); }},
        {"Настройка шрифтов", [&] { throughMenu("N38", check); }},
        {"Обновление",
         [&] {
             // No update address is set: the check fails at once and the
             // window takes its size for the message.
             throughMenu("MenuItemCheckUpdate", [&](QWidget& w) {
                 auto* update = dynamic_cast<TFormUpdate*>(&w);
                 ASSERT_TRUE(update);
                 ASSERT_TRUE(QTest::qWaitFor([&] { return update->ResultShown(); }, 5000));
                 check(w);
             });
         }},
        {"Настройки слайд-шоу",
         [&] {
             // The browser starts in the user's pictures folder: a photo there.
             const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
             QDir().mkpath(pictures);
             QFile::copy(dir.filePath(QStringLiteral("p.png")), pictures + QStringLiteral("/p.png"));
             throughMenu("N75", [&](QWidget& w) {
                 auto* browser = dynamic_cast<TForm1*>(&w);
                 ASSERT_TRUE(browser);
                 ASSERT_TRUE(QTest::qWaitFor([&] { return browser->ShowOpt->isEnabled(); }, 5000));
                 throughButton(browser->ShowOpt);
             });
         }},
        {"Настройки коллажа",
         [&] {
             throughMenu("N191", [&](QWidget& w) {
                 auto* collage = dynamic_cast<TAddSome*>(&w);
                 ASSERT_TRUE(collage);
                 qvtest::Click(collage->Button7);  // "Далее >>"
                 ASSERT_TRUE(QTest::qWaitFor([&] { return collage->Button5->isVisible(); }, 5000));
                 throughButton(collage->Button5);
             });
         }},
        {"О сценариях",
         [&] {
             // The first visit of the macros tab tells what macros are.
             QTabWidget* tabs = form->NavigationMacrosPC;
             EXPECT_EQ(qvtest::OpenNextWindow(
                           [&] {
                               qvtest::Click(tabs->tabBar(),
                                             tabs->tabBar()->tabRect(tabs->indexOf(form->MacrosTS)).center());
                           },
                           [&](QWidget& w) {
                               ASSERT_TRUE(w.inherits("TMacrosInfoDlg"));
                               check(w);
                           }),
                       qvtest::TWindowOpening::Shown);
         }},
        {"Запись сценария",
         [&] {
             TMacrosPanel* macros = TMacrosPanel::Of(form.get());
             ASSERT_TRUE(macros);
             QTabWidget* tabs = form->NavigationMacrosPC;
             qvtest::Click(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(form->MacrosTS)).center());
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return tabs->currentWidget() == form->MacrosTS; }, qvtest::kWindowWaitMs));
             throughButton(macros->RecordNewMacrosBitBtn);
         }},
        {"Название пресета тонирования",
         [&] {
             throughMenu("ToningMI", [&](QWidget& w) {
                 auto* toning = dynamic_cast<TFormToning*>(&w);
                 ASSERT_TRUE(toning);
                 qvtest::Click(toning->BitBtnOtherSettings);  // "Точная настройка"
                 ASSERT_TRUE(QTest::qWaitFor([&] { return toning->BtnSavePreset->isVisible(); }, 5000));
                 throughButton(toning->BtnSavePreset);
             });
         }},
    };
    for (const auto& [name, open] : routes) {
        SCOPED_TRACE(name);
        open();
    }
}

// The window checks find a window the user can resize though nothing in it
// grows, and leave every window they try at the size and place it had.
TEST_F(ScreenPlacementTest, AResizableWindowInWhichNothingGrowsIsFound)
{
    struct TCase {
        const char* name;
        std::function<void(QDialog&, QVBoxLayout&)> build;
        bool finding;
    };
    const auto labelAndButton = [](QDialog& d, QVBoxLayout& l) {
        l.addWidget(new QLabel(QStringLiteral("Текст, который не растёт вместе с окном"), &d));
        l.addWidget(new QPushButton(QStringLiteral("Закрыть"), &d));
    };
    const std::vector<TCase> cases = {
        {"only a caption and a button", labelAndButton, true},
        {"a list", [&](QDialog& d, QVBoxLayout& l) {
             labelAndButton(d, l);
             l.addWidget(new QListWidget(&d));
         }, false},
        {"a list on the page not shown", [&](QDialog& d, QVBoxLayout& l) {
             auto* pages = new QStackedWidget(&d);
             pages->addWidget(new QLabel(QStringLiteral("Шаг первый"), pages));
             pages->addWidget(new QListWidget(pages));
             l.addWidget(pages);
         }, false},
        {"of a fixed size", [&](QDialog& d, QVBoxLayout& l) {
             labelAndButton(d, l);
             l.setSizeConstraint(QLayout::SetFixedSize);
         }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog(form.get());
        dialog.setWindowTitle(QStringLiteral("Проверка"));
        auto* layout = new QVBoxLayout(&dialog);
        c.build(dialog, *layout);
        dialog.show();
        ASSERT_TRUE(qvtest::WaitShown(&dialog));
        // Placed over the main window, framed and still, as the user sees it.
        qvtest::Settle(300);
        const QRect placed = dialog.geometry();
        const QList<qvtest::TWindowFinding> found = qvtest::CheckResizableGrows({QString::fromLatin1(c.name), {}, {}}, &dialog);
        EXPECT_EQ(!found.isEmpty(), c.finding);
        EXPECT_EQ(dialog.geometry(), placed);
        // Nothing the window manager reports later moves it either.
        qvtest::Settle(300);
        EXPECT_EQ(dialog.geometry(), placed);
        EXPECT_EQ(dialog.windowHandle()->geometry(), placed);
    }
}

// A dialog whose layout keeps it at its contents' size opens wide enough
// for its title, and stays so when its layout runs again.
TEST_F(ScreenPlacementTest, ADialogOfFixedContentsIsWidenedForItsTitleForGood)
{
    QDialog dialog(form.get());
    dialog.setWindowTitle(QStringLiteral("Очень длинный заголовок небольшого окна настроек"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("Мало"), &dialog);
    layout->addWidget(label);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog.show();
    ASSERT_TRUE(qvtest::WaitShown(&dialog));
    const int needed = TitleBarFrameWidth(&dialog);
    const auto frameWidth = [&] { return dialog.windowHandle()->frameGeometry().width(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameWidth() >= needed; }, qvtest::kWindowWaitMs))
        << frameWidth() << " of " << needed;
    // Its contents change and its layout runs again.
    label->setText(QStringLiteral("Чуть больше"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_GE(frameWidth(), needed);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the user can resize it";
}

// The title bar of a window as the screen shows it.
QImage TitleBarImage(QWidget& w)
{
    QWindow* handle = w.windowHandle();
    const QRect frame = handle->frameGeometry();
    const int bar = handle->geometry().top() - frame.top();
    return w.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), bar).toImage();
}

// The runs of columns of a title bar (first and last column) where the
// window manager drew white ink, the title's letters and the buttons'
// symbols on the active bar, right of the window menu.
std::vector<std::pair<int, int>> InkRuns(const QImage& bar)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 22; x < bar.width(); ++x)
        for (int y = 3; y < bar.height() - 3; ++y) {
            const QColor c = bar.pixelColor(x, y);
            if (std::min({c.red(), c.green(), c.blue()}) > 235) {
                if (!runs.empty() && runs.back().second == x - 1)
                    runs.back().second = x;
                else
                    runs.emplace_back(x, x);
                break;
            }
        }
    return runs;
}

// How wide the title's ink is, left of `buttons` (the first column of the
// bar's buttons).
int InkWidthBefore(const std::vector<std::pair<int, int>>& runs, int buttons)
{
    int first = -1, last = -1;
    for (const auto& [from, to] : runs)
        if (to < buttons) {
            first = first < 0 ? from : first;
            last = to;
        }
    return first < 0 ? 0 : last - first + 1;
}

// The columns of a window's title bar where the window manager drew its
// title's letters (white on the active bar), between the window menu at the
// left and the three buttons at the right: how wide the title shows.
int TitleInkWidth(QWidget& w)
{
    const QImage bar = TitleBarImage(w);
    return InkWidthBefore(InkRuns(bar), bar.width() - 52);
}

// What `read` gives once two reads a moment apart agree (the window
// manager's paint has arrived).
int Settled(const std::function<int()>& read)
{
    int last = read();
    int now = last;
    (void)QTest::qWaitFor(
        [&] {
            QTest::qWait(100);
            now = read();
            const bool same = now == last && now > 0;
            last = now;
            return same;
        },
        qvtest::kWindowWaitMs);
    return now;
}

// "Сохранить как..." with a JPEG name asks the quality in a small window:
// its title shows as whole as in a window wide enough for any title (the
// window manager shortens a title too wide for its bar with "...").
TEST_F(ScreenPlacementTest, TheJpegQualityWindowShowsItsWholeTitle)
{
    OpenPicture();
    // Titles reach the window manager with the program's name after them, as
    // the program's start sets it.
    const QString displayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(ProgramDisplayName);
    auto name = qScopeGuard([&] { QGuiApplication::setApplicationDisplayName(displayName); });
    const QString target = dir.filePath(QStringLiteral("Копия.jpg"));
    SetDialogHandler([&](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::SaveFile) {
            a.result = mrOk;
            a.files = {target};
            a.filterIndex = r.filterIndex;
        }
        return a;
    });
    auto reset = qScopeGuard([] { SetDialogHandler({}); });
    const qvtest::TWindowOpening opened = qvtest::OpenNextWindow(
        [&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
        [&](QWidget& w) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, qvtest::kWindowWaitMs));
            const int shown = Settled([&] { return TitleInkWidth(w); });
            // The same title on a window as wide as the screen allows.
            QWidget wide(&w, Qt::Window);
            wide.setWindowTitle(w.windowTitle());
            wide.resize(1000, 80);
            wide.show();
            ASSERT_TRUE(qvtest::WaitShown(&wide));
            wide.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return wide.isActiveWindow(); }, qvtest::kWindowWaitMs));
            const int whole = Settled([&] { return TitleInkWidth(wide); });
            EXPECT_GT(whole, 100);
            EXPECT_GE(shown, whole - 1) << "the title '" << w.windowTitle().toStdString() << "' shows " << shown
                                        << " px of its " << whole << " px in a frame of "
                                        << w.windowHandle()->frameGeometry().width();
        });
    EXPECT_EQ(opened, qvtest::TWindowOpening::Shown);
}

// The title font a window manager's settings name for the active window:
// read whole, or nothing for settings without one or damaged ones.
TEST(WindowManagerTitleFont, ReadFromItsSettingsOrNothing)
{
    const auto settings = [](const char* fonts) {
        return QByteArray("<?xml version=\"1.0\"?>\n<openbox_config><theme><name>Clearlooks</name>") + fonts +
               "</theme></openbox_config>";
    };
    const char* inactive = "<font place=\"InactiveWindow\"><name>serif</name><size>20</size></font>";
    struct Case {
        const char* name;
        QByteArray settings;
        bool found;
        double points;
        bool bold, italic;
    };
    const Case cases[] = {
        {"default", settings("<font place=\"ActiveWindow\"><name>sans</name><size>8</size><!-- points -->"
                             "<weight>bold</weight><slant>normal</slant></font>"),
         true, 8, true, false},
        {"after another place's",
         settings(QByteArray(inactive) + "<font place=\"ActiveWindow\"><name>sans</name><size>11</size>"
                                         "<weight>normal</weight><slant>italic</slant></font>"),
         true, 11, false, true},
        {"none for the active window", settings(inactive), false, 0, false, false},
        {"cut short", QByteArray("<openbox_config><theme><font place=\"ActiveWindow\"><name>sans</name><size>8"),
         false, 0, false, false},
        {"no size", settings("<font place=\"ActiveWindow\"><name>sans</name></font>"), false, 0, false, false},
        {"absurd size", settings("<font place=\"ActiveWindow\"><name>sans</name><size>90000</size></font>"), false,
         0, false, false},
        {"not settings", QByteArray("\x89PNG\r\n\x1a\n"), false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QFont> font = TitleFontFromWindowManagerSettings(c.settings);
        ASSERT_EQ(font.has_value(), c.found);
        if (!font)
            continue;
        EXPECT_EQ(font->family(), QStringLiteral("sans"));
        EXPECT_EQ(font->pointSizeF(), c.points);
        EXPECT_EQ(font->bold(), c.bold);
        EXPECT_EQ(font->italic(), c.italic);
    }
}

// The title bar of a window that has taken the focus, once the window
// manager's paint of it has settled.
QImage SettledTitleBar(QWidget& w)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, qvtest::kWindowWaitMs))
        << w.windowTitle().toStdString();
    QImage bar;
    (void)Settled([&] {
        bar = TitleBarImage(w);
        return int(InkRuns(bar).size());
    });
    return bar;
}

// The window's title shows as whole as on a window as wide as the screen
// allows, beside the same buttons.
void ExpectWholeTitle(QWidget& w)
{
    const QImage bar = SettledTitleBar(w);
    QWidget wide(&w, Qt::Window);
    wide.setWindowTitle(w.windowTitle());
    wide.resize(1200, 80);
    wide.show();
    ASSERT_TRUE(qvtest::WaitShown(&wide));
    wide.activateWindow();
    const QImage wideBar = SettledTitleBar(wide);
    const std::vector<std::pair<int, int>> wideRuns = InkRuns(wideBar);
    ASSERT_GT(wideRuns.size(), 3u);
    // The wide bar ends in its three buttons; the window's stand as far
    // from its right edge.
    const int buttonsFromRight = wideBar.width() - wideRuns[wideRuns.size() - 3].first;
    const int whole = InkWidthBefore(wideRuns, wideBar.width() - buttonsFromRight);
    const int shown = InkWidthBefore(InkRuns(bar), bar.width() - buttonsFromRight);
    EXPECT_GT(whole, 100);
    EXPECT_GE(shown, whole - 1) << "the title '" << w.windowTitle().toStdString() << "' shows " << shown
                                << " px of its " << whole << " px in a frame of " << bar.width();
    wide.hide();
    w.activateWindow();
}

// A long picture command's wait notice shows its whole title on a desktop
// whose window manager draws titles in a larger font than its default
// (the test desktop's settings are changed for the test and put back).
TEST_F(ScreenPlacementTest, TheWaitNoticeShowsItsWholeTitleInALargerTitleFont)
{
    // The active window's title in bold sans of 11 points.
    ChangeTitleFont([](QString& settings) {
        static const QRegularExpression activeFont(
            QStringLiteral("<font place=\"ActiveWindow\">.*?<size>(\\d+)</size>"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch size = activeFont.match(settings);
        ASSERT_TRUE(size.hasMatch()) << "no title font in the window manager's settings";
        settings.replace(size.capturedStart(1), size.capturedLength(1), QStringLiteral("11"));
    });
    if (IsSkipped() || HasFatalFailure())
        return;
    QString title;
    SetWaitNoticeHook([&](QWidget& notice, bool up) {
        if (!up || !title.isEmpty())
            return;
        title = notice.windowTitle();
        ExpectWholeTitle(notice);
    });
    auto noHook = qScopeGuard([] { SetWaitNoticeHook({}); });
    qvtest::ClickMenuItem(*form, QStringLiteral("N153"));
    ASSERT_FALSE(title.isEmpty()) << "the notice never showed";
}


// With the window manager's titles in bold sans of 12 points, the windows
// with the longest titles show them whole: each is opened as a user opens
// it (the test desktop's settings are changed for the test and put back).
TEST_F(ScreenPlacementTest, LongTitlesShowWholeInABold12PointTitleFont)
{
    ChangeTitleFont([](QString& settings) {
        static const QRegularExpression activeFont(QStringLiteral("<font place=\"ActiveWindow\">.*?</font>"),
                                                   QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch font = activeFont.match(settings);
        ASSERT_TRUE(font.hasMatch()) << "no title font in the window manager's settings";
        settings.replace(font.capturedStart(), font.capturedLength(),
                         QStringLiteral("<font place=\"ActiveWindow\"><name>sans</name><size>12</size>"
                                        "<weight>bold</weight><slant>normal</slant></font>"));
    });
    if (IsSkipped() || HasFatalFailure())
        return;
    // The program's windows, made as the program's start makes them.
    CreateApplicationForms(form.get());
    auto forms = qScopeGuard([] { ForgetApplicationForms(); });
    const auto throughMenu = [&](const char* item, const std::function<void(QWidget&)>& inspect) {
        EXPECT_EQ(qvtest::OpenNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(item)); }, inspect),
                  qvtest::TWindowOpening::Shown)
            << item;
    };
    const auto whole = [](QWidget& w) { ExpectWholeTitle(w); };
    throughMenu("N89", whole);   // "Размер изображения"
    throughMenu("N38", whole);   // "Общие настройки шрифтов"
    throughMenu("N110", whole);  // "Настройки программы"
    // "Пакетная обработка": the batch page's "Добавить папку" opens
    // "Открыть папку", and "Старт" the progress window.
    const QString photo = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(QFileInfo::exists(photo));
    QString progressTitle;
    TBatchPage::FileDoneHook() = [&](TBatchProgressDlg* progress, int index) {
        if (index == 0) {
            progressTitle = progress->windowTitle();
            ExpectWholeTitle(*progress);
        }
    };
    auto noHook = qScopeGuard([] { TBatchPage::FileDoneHook() = {}; });
    TFinaBatch::OpenFolderHook() = [](const QString&) {};
    auto noFolder = qScopeGuard([] { TFinaBatch::OpenFolderHook() = {}; });
    QTemporaryDir out;
    throughMenu("N189", [&](QWidget& w) {
        auto* browser = dynamic_cast<TForm1*>(&w);
        ASSERT_TRUE(browser);
        TBatchPage* page = TBatchPage::Of(browser);
        ASSERT_TRUE(page);
        EXPECT_EQ(qvtest::OpenNextWindow([&] { qvtest::Click(page->OpenDirSB); },
                                         [&](QWidget& folders) {
                                             EXPECT_EQ(folders.windowTitle(), QStringLiteral("Открыть папку"));
                                             ExpectWholeTitle(folders);
                                             static_cast<QDialog&>(folders).reject();
                                         }),
                  qvtest::TWindowOpening::Shown);
        page->AddFiles({photo});
        page->BaDir->setText(out.path());
        SetModalShowHook([](QDialog& d) {
            if (auto* f = qobject_cast<TFinaBatch*>(&d))
                f->ButtonClose->click();
        });
        qvtest::Click(page->BitBtn1);  // "Старт"
        SetModalShowHook({});
        static_cast<QDialog&>(w).reject();
    });
    EXPECT_EQ(progressTitle, QStringLiteral("Пакетная обработка"));
}

}  // namespace
