// A screen reader presses a control by its default action over the
// accessibility bus (the first action its interface offers). For every kind
// of button the program uses, that press does what a mouse click does: the
// owner hears the same click and the window shows the same.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QToolBar>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "compositions/decor/DecorPanels.h"
#include "effects/catalogue/TFormEffect.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"
#include "windows/WindowAudit.h"

namespace {

class BusPressTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // Frames and masks to choose from, as the first run copies them.
        qvtest::PrepareProgramRun({"/SFrames/", "/Masks/"});
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
    }
    QTemporaryDir dir;
};

// What the owner heard and the window showed after one press.
struct TOutcome {
    int clicks = 0;
    bool checked = false;
    QString shown;
    bool operator==(const TOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TOutcome& o)
{
    return out << o.clicks << " click(s), " << (o.checked ? "checked" : "not checked") << ", shows '"
               << o.shown.toStdString() << "'";
}

// Presses `b` once by `press`, from the state `reset` leaves, and tells what
// came of it; `shown` reads what the window shows.
TOutcome PressOnce(QAbstractButton* b, const std::function<void()>& reset, const std::function<QString()>& shown,
                   const std::function<void()>& press)
{
    reset();
    qvtest::Settle(50);
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    press();
    qvtest::Settle(150);
    return {int(clicked.count()), b->isChecked(), shown()};
}

// The mouse's click and the bus's default action on the same button.
void ExpectBusPressIsAClick(QAbstractButton* b, const std::function<void()>& reset,
                            const std::function<QString()>& shown)
{
    ASSERT_TRUE(b && b->isVisible() && b->isEnabled());
    SCOPED_TRACE(b->text().toStdString());
    const TOutcome click = PressOnce(b, reset, shown, [b] { qvaudit::PressButton(b); });
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_TRUE(a && a->actionInterface());
    const QStringList actions = a->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    const TOutcome bus = PressOnce(b, reset, shown, [&] { a->actionInterface()->doAction(actions.first()); });
    EXPECT_EQ(click.clicks, 1);
    EXPECT_EQ(bus, click) << "default action '" << actions.first().toStdString() << "'";
}

// The action of a menu item of the main window as the bus reaches it: the
// item, as a child of its menu.
QAccessibleActionInterface* MenuItemOnTheBus(TMainForm& form, const QString& command)
{
    QAction* action = form.Command(command);
    for (QMenu* menu : form.findChildren<QMenu*>()) {
        const int index = int(menu->actions().indexOf(action));
        if (index < 0)
            continue;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
        QAccessibleInterface* item = list ? list->child(index) : nullptr;
        return item ? item->actionInterface() : nullptr;
    }
    return nullptr;
}

// The action of a tool-bar button of the main window.
QAccessibleActionInterface* ToolBarButtonOnTheBus(TMainForm& form, const QString& command)
{
    QAction* action = form.Command(command);
    for (QToolBar* bar : form.findChildren<QToolBar*>())
        if (QWidget* button = action ? bar->widgetForAction(action) : nullptr) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            return a ? a->actionInterface() : nullptr;
        }
    return nullptr;
}

// The action of a button as the bus reaches it.
QAccessibleActionInterface* ButtonOnTheBus(QAbstractButton* button)
{
    QAccessibleInterface* a = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
    return a ? a->actionInterface() : nullptr;
}

// The push button that closes a window without its work: the Cancel of its
// row of buttons, or one captioned so.
QPushButton* CancelButton(QWidget& window)
{
    for (QDialogButtonBox* row : window.findChildren<QDialogButtonBox*>())
        if (QPushButton* b = row->button(QDialogButtonBox::Cancel); b && b->isVisible())
            return b;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QStringLiteral("Отмена"))
            return b;
    return nullptr;
}

// A press over the bus on a menu item or button that opens a modal window
// is answered while the window is up: the screen reader waits for no window
// to close (the bus would give up after its timeout, the reader hanging
// meanwhile).
TEST_F(BusPressTest, APressThatOpensAModalWindowIsAnsweredWhileTheWindowIsUp)
{
    const struct {
        const char* what;
        QAccessibleActionInterface* press;
    } cases[] = {
        {"Изображение › Изменение размера", MenuItemOnTheBus(*form, QStringLiteral("N89"))},
        {"Печать on the tool bar", ToolBarButtonOnTheBus(*form, QStringLiteral("ToolButton73"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.press);
        const QStringList actions = c.press->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        ASSERT_EQ(actions.first(), QAccessibleActionInterface::pressAction());
        bool answered = false, answeredWhileUp = false;
        qint64 answerMs = -1;
        const bool opened = qvtest::WithNextWindow(
            [&] {
                QElapsedTimer clock;
                clock.start();
                c.press->doAction(actions.first());
                answerMs = clock.elapsed();
                answered = true;
            },
            [&](QWidget& w) {
                answeredWhileUp = answered;
                EXPECT_TRUE(w.isModal() || QApplication::activeModalWidget() == &w) << "the window is not modal";
            });
        EXPECT_TRUE(opened) << "the press opened no window";
        EXPECT_TRUE(answeredWhileUp) << "the press was answered only once the window closed";
        EXPECT_LT(answerMs, 1000) << "the answer took " << answerMs << " ms";
    }
}

// While a modal window is open, a command pressed over the bus in the main
// window is refused, as a click there is: no window opens over the modal
// one, the photo and its history stay, and the modal window keeps the user.
// Several presses in a row stack nothing either. A button of the modal
// window itself is pressed as ever.
TEST_F(BusPressTest, ACommandPressedWhileAModalWindowIsOpenChangesNothing)
{
    // (The photo is a file of a folder: its delete button works once the
    // folder has been read.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->DelCurrentPhotoBtn->isEnabled(); }, qvtest::kWindowWaitMs));
    const struct {
        const char* modal;  // the menu item that opens the modal window
        const char* what;
    } modals[] = {
        {"N68", "Открыть фото"},
        {"N89", "Размер изображения"},
    };
    for (const auto& m : modals) {
        SCOPED_TRACE(m.what);
        const int steps = form->HList->count();
        const TBitmap32 before = form->ImgView->Bitmap();
        const bool opened = qvtest::WithNextWindow(
            [&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(m.modal)); },
            [&](QWidget& modal) {
                ASSERT_EQ(QApplication::activeModalWidget(), &modal);
                const struct {
                    const char* what;
                    QAccessibleActionInterface* press;
                } presses[] = {
                    {"Изображение › Кривые", MenuItemOnTheBus(*form, QStringLiteral("N141"))},
                    {"Отразить › Горизонтальное", MenuItemOnTheBus(*form, QStringLiteral("N98"))},
                    {"Печать on the tool bar", ToolBarButtonOnTheBus(*form, QStringLiteral("ToolButton73"))},
                    {"Удалить фото under the photo", ButtonOnTheBus(form->DelCurrentPhotoBtn)},
                };
                for (const auto& p : presses) {
                    SCOPED_TRACE(p.what);
                    ASSERT_TRUE(p.press);
                    const QStringList actions = p.press->actionNames();
                    ASSERT_FALSE(actions.isEmpty());
                    // (A window the press opened anyway is closed again, so
                    // the test goes on and says so.)
                    const qvtest::TWindowOpening opening = qvtest::OpenNextWindow(
                        [&] {
                            for (int i = 0; i < 3; ++i)
                                p.press->doAction(actions.first());
                            qvtest::Settle(300);
                        },
                        [](QWidget&) {}, 3000);
                    EXPECT_EQ(opening, qvtest::TWindowOpening::NoWindow) << "a window opened over the modal one";
                    EXPECT_EQ(QApplication::activeModalWidget(), &modal);
                    EXPECT_EQ(form->HList->count(), steps) << "the photo's history changed";
                    EXPECT_TRUE(form->ImgView->Bitmap() == before) << "the photo changed";
                }
                QPushButton* cancel = CancelButton(modal);
                ASSERT_TRUE(cancel) << "the modal window has no cancel button";
                QAccessibleActionInterface* press = ButtonOnTheBus(cancel);
                ASSERT_TRUE(press && !press->actionNames().isEmpty());
                press->doAction(press->actionNames().first());
                EXPECT_TRUE(QTest::qWaitFor([&] { return !modal.isVisible(); }, qvtest::kWindowWaitMs))
                    << "'" << cancel->text().toStdString() << "' pressed in the modal window left it open";
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(form->HList->count(), steps);
        EXPECT_TRUE(form->ImgView->Bitmap() == before);
        EXPECT_FALSE(form->BlockProcess());
    }
}

// The catalogue's category buttons are a row of tab-like buttons: a press
// over the bus turns the page as a click does.
TEST_F(BusPressTest, ACategoryButtonTurnsThePage)
{
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N107")); },
                                       [&](QWidget& w) {
                                           auto* catalogue = qobject_cast<TFormEffect*>(&w);
                                           ASSERT_TRUE(catalogue);
                                           QButtonGroup* group = catalogue->CategoryButtons;
                                           QAbstractButton* stylize = nullptr;
                                           for (QAbstractButton* b : group->buttons())
                                               if (b->text() == QStringLiteral("Стилизация"))
                                                   stylize = b;
                                           ASSERT_TRUE(stylize);
                                           ExpectBusPressIsAClick(
                                               stylize, [&] { qvaudit::PressButton(group->buttons().first()); },
                                               [&] { return QString::number(catalogue->MegaTabs->currentIndex()); });
                                           EXPECT_EQ(catalogue->MegaTabs->currentIndex(), group->id(stylize));
                                       }));
}

// A check box tells its owner of the click (the frame panel's stands for
// them all).
TEST_F(BusPressTest, ACheckBoxIsClicked)
{
    qvtest::ClickMenuItem(*form, QStringLiteral("N35"));
    auto* frame = form->findChild<QWidget*>(QStringLiteral("FramePanel"));
    ASSERT_TRUE(frame && QTest::qWaitFor([frame] { return frame->isVisible(); }, qvtest::kWindowWaitMs));
    auto* keep = frame->findChild<QCheckBox*>(QStringLiteral("SaveProp"));
    ExpectBusPressIsAClick(keep, [keep] { keep->setChecked(true); }, [] { return QString(); });

}

// What a row of pictures showed after one press on a picture: the row the
// keys are on, the rows marked and the photo shown.
struct TRowOutcome {
    int current = -1;
    QList<int> selected;
    TBitmap32 shown;
};

// Presses the picture `row` of `list` by `press` from the state `reset`
// leaves; `shown` is the photo the window shows.
TRowOutcome PressRow(QListWidget* list, int row, const std::function<void()>& reset,
                     const std::function<const TBitmap32&()>& shown, const std::function<void(int)>& press)
{
    reset();
    qvtest::Settle(100);
    press(row);
    qvtest::Settle(300);
    TRowOutcome out{list->currentRow(), {}, shown()};
    for (const QModelIndex& i : list->selectionModel()->selectedIndexes())
        out.selected << i.row();
    return out;
}

// A mouse click on a picture and the bus's default action on the same
// picture leave the same row chosen and the same photo shown.
void ExpectBusPressOnARowIsAClick(QListWidget* list, int row, const std::function<void()>& reset,
                                  const std::function<const TBitmap32&()>& shown, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(list && list->isVisible() && list->count() > row);
    const TRowOutcome click = PressRow(list, row, reset, shown, [list](int r) { qvtest::ClickRow(list, r); });
    ASSERT_EQ(click.current, row) << "the click chose no row";
    const TRowOutcome bus = PressRow(list, row, reset, shown, [list](int r) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
        ASSERT_TRUE(a);
        QAccessibleInterface* picture = a->child(r);
        ASSERT_TRUE(picture && picture->actionInterface()) << "the picture offers no action";
        const QStringList actions = picture->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        picture->actionInterface()->doAction(actions.first());
    });
    EXPECT_EQ(bus.current, click.current) << "the bus press left the keys on another row";
    EXPECT_EQ(bus.selected, click.selected);
    EXPECT_TRUE(bus.shown == click.shown) << "the bus press showed another photo than the click";
}

// The frame panel: a click chooses the frame OK applies (the row the keys
// are on; a picture only marked would leave OK on the frame before).
TEST_F(BusPressTest, AFramePictureIsChosenAsByAClick)
{
    qvtest::ClickMenuItem(*form, QStringLiteral("N35"));
    TDecorPanels* decor = TDecorPanels::Of(form.get());
    ASSERT_TRUE(decor && QTest::qWaitFor([&] { return decor->FramePanel->isVisible(); }, qvtest::kWindowWaitMs));
    QListWidget* frames = decor->BFrames;
    ExpectBusPressOnARowIsAClick(
        frames, 2, [frames] { frames->setCurrentRow(0); }, [&]() -> const TBitmap32& { return form->ImgView->Bitmap(); },
        "frames");
}

// The mask panel: a click on a mask shows it on the photo.
TEST_F(BusPressTest, AMaskPictureShowsAsByAClick)
{
    qvtest::ClickMenuItem(*form, QStringLiteral("N72"));
    TDecorPanels* decor = TDecorPanels::Of(form.get());
    ASSERT_TRUE(decor && QTest::qWaitFor([&] { return decor->MaskPanel->isVisible(); }, qvtest::kWindowWaitMs));
    QListWidget* masks = decor->SMaska;
    ExpectBusPressOnARowIsAClick(
        masks, 2, [masks] { masks->setCurrentRow(0); }, [&]() -> const TBitmap32& { return form->ImgView->Bitmap(); },
        "masks");
    EXPECT_FALSE(form->ImgView->Bitmap() == form->BaseBitmap) << "no mask shows";
}

// The catalogue's effect pictures: a click marks the effect "Просмотр" shows.
TEST_F(BusPressTest, ACataloguePictureIsMarkedAsByAClick)
{
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N107")); },
                                       [&](QWidget& w) {
                                           auto* catalogue = qobject_cast<TFormEffect*>(&w);
                                           ASSERT_TRUE(catalogue);
                                           QListWidget* list = catalogue->Presets[size_t(catalogue->MegaTabs->currentIndex())];
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() > 3; },
                                                                       qvtest::kWindowWaitMs));
                                           ExpectBusPressOnARowIsAClick(
                                               list, 1, [list] { list->setCurrentRow(list->count() - 1); },
                                               [&]() -> const TBitmap32& { return catalogue->Imaga->Bitmap(); },
                                               "catalogue");
                                       }));
}

}  // namespace
