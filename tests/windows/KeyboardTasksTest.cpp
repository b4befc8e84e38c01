// Whole tasks with the keyboard alone, in the real window: the menus by Alt
// and the arrows, the controls by Tab, a choice in a list or a row of
// pictures by the arrows, a button or a list row by Enter. Each task ends
// with what the user sees: a new step of the history and the photo changed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <functional>

#include <dlfcn.h>

#include "automation/batch/TBatchPage.h"
#include "automation/panel/TMacrosInfoDlg.h"
#include "automation/panel/TMacrosPanel.h"
#include "automation/panel/TMacrosStartRecordDlg.h"
#include "compositions/collage/TAddSome.h"
#include "compositions/decor/DecorPanels.h"
#include "compositions/postcards/TSelectCard.h"
#include "output/browser/TForm1.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/FolderTree.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/widgets/KeyboardReach.h"
#include "corrections/toning/TFormToning.h"
#include "document/history/BmpManager.h"
#include "document/raw/RawPresets.h"
#include "document/raw/TFormOpenRAW.h"
#include "effects/catalogue/TFormEffect.h"
#include "platform/gr32/TImgView32.h"
#include "raw/BayerDng.h"
#include "raw/FakeRawDecoder.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "text/panel/TextPanel.h"
#include "text/sticker/TStickerForm.h"
#include "windows/OpenPicture.h"
#include "windows/WindowAudit.h"

namespace {

QWidget* Focus() { return QApplication::focusWidget(); }

// What a control says on the screen: a button's caption without "&".
QString Caption(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b ? b->text().remove(QLatin1Char('&')).simplified() : QString();
}

// Where a control is seen on the screen (a box's inner field counts as its box).
QRect SeenAt(QWidget* w)
{
    QWidget* parent = w->parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        w = parent;
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A box's inner field stands for its box.
QWidget* Control(QWidget* w)
{
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return parent;
    return w;
}

QString Named(QWidget* w)
{
    const QString caption = Caption(w);
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName() +
           (caption.isEmpty() ? QString() : QStringLiteral(" '") + caption + QLatin1Char('\''));
}

// Tab reads the window as the eye does: of two controls one above the
// other (sharing some columns) the upper comes first, of two beside each
// other (sharing some lines) the left one; the walk starts at the top left
// of the window. (Controls in separate columns and rows are free: a
// column is read through before the next.)
void ExpectReadingOrder(QList<QWidget*> order)
{
    ASSERT_FALSE(order.isEmpty());
    const auto topLeft = std::min_element(order.begin(), order.end(), [](QWidget* a, QWidget* b) {
        const QRect ra = SeenAt(a), rb = SeenAt(b);
        return std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left());
    });
    std::rotate(order.begin(), topLeft, order.end());
    QStringList wrong;
    for (qsizetype i = 0; i < order.size(); ++i)
        for (qsizetype j = i + 1; j < order.size(); ++j) {
            const QRect a = SeenAt(order[i]), b = SeenAt(order[j]);
            const bool sameColumns = std::min(a.right(), b.right()) > std::max(a.left(), b.left());
            const bool sameLines = std::min(a.bottom(), b.bottom()) > std::max(a.top(), b.top());
            if ((sameColumns && b.bottom() < a.top()) || (sameLines && b.right() < a.left()))
                wrong << Named(order[i]) + QStringLiteral(" before ") + Named(order[j]);
        }
    QStringList walk;
    for (QWidget* w : order)
        walk << Named(w);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.mid(0, 8).join(QStringLiteral("; ")).toStdString() << "\nTab order: "
                                 << walk.join(QStringLiteral(" > ")).toStdString();
}

class KeyboardTasks : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The frame tiles, masks and postcards are in the user's folder, as
        // the first-use copy lays them out before any window exists.
        qvtest::PrepareProgramRun({"/SFrames/", "/Masks/", "/Cards/"});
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

    // The panel's button reached by Tab and pressed by Enter, and the step
    // it makes.
    void FinishBy(const QString& button, QWidget* panel, int steps, const TBitmap32& before, const char* task)
    {
        ASSERT_TRUE(TabToButton(button, panel)) << task << ": Tab never reaches " << button.toStdString();
        Key(Qt::Key_Return);
        ExpectAStep(steps, before, task);
    }

    // A row of pictures: Tab to it, the next picture with Right (the one
    // before with Left when the last is marked).
    void ChooseNextPicture(QAbstractItemView* list, const char* task)
    {
        ASSERT_TRUE(TabTo(list)) << task << ": Tab never reaches the pictures";
        const int before = list->currentIndex().row();
        Key(before + 1 < list->model()->rowCount(list->rootIndex()) ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_NE(list->currentIndex().row(), before) << task << ": Right chose no other picture";
    }

    // A folder of a folder tree by Tab and the arrows: Right opens a folder
    // on the way, Down goes on.
    void ChooseFolderInTree(TFolderTree* tree, const QString& folder)
    {
        ASSERT_TRUE(TabTo(tree)) << "Tab never reaches the folders";
        for (int i = 0; i < 40 && QDir(tree->CurrentFolder()) != QDir(folder); ++i) {
            const bool into = folder.startsWith(tree->CurrentFolder() + QLatin1Char('/'));
            if (into && !tree->isExpanded(tree->currentIndex())) {
                Key(Qt::Key_Right);
                ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->currentIndex()) > 0; },
                                            qvtest::kWindowWaitMs));
            }
            Key(Qt::Key_Down);
        }
        ASSERT_EQ(QDir(tree->CurrentFolder()), QDir(folder)) << "the arrows never reached the folder";
    }

    // `n` small photos of different colours in a new folder of the user's
    // pictures.
    static QStringList PhotosInPictures(const QString& name, int n)
    {
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(name);
        QDir().mkpath(folder);
        QStringList photos;
        for (int i = 0; i < n; ++i) {
            QImage img(64, 48, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 360 / n, 200, 200));
            photos << QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i));
            if (!img.save(photos.last(), "JPG"))
                return {};
        }
        return photos;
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
    ASSERT_NO_FATAL_FAILURE(FinishBy(QStringLiteral("ОК"), panel, steps, before, "crop"));
    EXPECT_LT(form->ImgView->Bitmap().Width() * form->ImgView->Bitmap().Height(), before.Width() * before.Height())
        << "the photo was not cropped";
}

// A frame: the thumbnails by Tab, the next frame by Right, Enter shows it
// on the photo (as a double click does), ОК by Enter applies it.
TEST_F(KeyboardTasks, AFrame)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    MenuByKeys("N35");
    QWidget* panel = WaitPanel("FramePanel");
    ASSERT_TRUE(panel);
    auto* frames = TDecorPanels::Of(form.get())->BFrames;
    ASSERT_GE(frames->count(), 2) << "no frames to choose from";
    ChooseNextPicture(frames, "frame");
    Key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(form->ImgView->Bitmap() == before); }, qvtest::kWindowWaitMs))
        << "Enter on the frame did not show it";
    ASSERT_NO_FATAL_FAILURE(FinishBy(QStringLiteral("ОК"), panel, steps, before, "frame"));
    EXPECT_FALSE(panel->isVisible());
}

// A mask: the thumbnails by Tab, the next mask by Right (which shows it),
// ОК by Enter.
TEST_F(KeyboardTasks, AMask)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    MenuByKeys("N72");
    QWidget* panel = WaitPanel("MaskPanel");
    ASSERT_TRUE(panel);
    auto* masks = TDecorPanels::Of(form.get())->SMaska;
    ASSERT_GE(masks->count(), 2) << "no masks to choose from";
    ChooseNextPicture(masks, "mask");
    ASSERT_NO_FATAL_FAILURE(FinishBy(QStringLiteral("ОК"), panel, steps, before, "mask"));
    EXPECT_FALSE(panel->isVisible());
}

// A catalogue effect: the next category by the arrows on the category row
// (its page turns), a thumbnail of that page by Tab and Right, Enter shows
// the effect, OK by Enter brings it to the photo.
TEST_F(KeyboardTasks, ACatalogueEffect)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("N107"); },
        [&](QWidget& w) {
            auto* catalogue = qobject_cast<TFormEffect*>(&w);
            ASSERT_TRUE(catalogue);
            const QList<QAbstractButton*> categories = catalogue->CategoryButtons->buttons();
            ASSERT_TRUE(TabTo([&](QWidget* f) { return categories.contains(qobject_cast<QAbstractButton*>(f)); }))
                << "Tab never reaches the categories";
            // On along the row to a page of thumbnails (some pages show
            // settings of their own).
            const int page = catalogue->MegaTabs->currentIndex();
            QListWidget* thumbs = nullptr;
            for (int i = 0; i < categories.size() && !thumbs; ++i) {
                const int before = catalogue->MegaTabs->currentIndex();
                Key(Qt::Key_Right);
                const int turned = catalogue->MegaTabs->currentIndex();
                ASSERT_NE(turned, before) << "Right on the categories turned no page";
                ASSERT_TRUE(categories.contains(qobject_cast<QAbstractButton*>(Focus())))
                    << "the focus left the category row as the page turned";
                QListWidget* list = catalogue->Presets[size_t(turned)];
                if (QTest::qWaitFor([&] { return list->isVisible() && list->count() > 1; }, 1000))
                    thumbs = list;
            }
            ASSERT_TRUE(thumbs) << "no page of thumbnails";
            ASSERT_NE(catalogue->MegaTabs->currentIndex(), page);
            const TBitmap32 shown = catalogue->Imaga->Bitmap();
            ChooseNextPicture(thumbs, "catalogue effect");
            Key(Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue->OkButa->isEnabled(); }, qvtest::kWindowWaitMs))
                << "Enter on the thumbnail showed no effect";
            EXPECT_FALSE(catalogue->Imaga->Bitmap() == shown) << "the window's photo did not change";
            ASSERT_TRUE(TabTo(catalogue->OkButa)) << "Tab never reaches OK";
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs))
                << "Enter did not press OK";
        }))
        << "no catalogue window";
    ExpectAStep(steps, before, "catalogue effect");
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
    FinishBy(QStringLiteral("Применить"), panel, steps, before, "text");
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
            QList<QWidget*> order{first};
            int stops = 0;
            do {
                Key(Qt::Key_Tab);
                ASSERT_EQ(Focus()->window(), &wizard);
                if (!order.contains(Focus()))
                    order << Focus();
            } while (Focus() != first && ++stops < 300);
            EXPECT_LT(stops, 300);
            ExpectReadingOrder(order);
            QPointer<QWidget> window(&wizard);
            Key(Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs));
        }))
        << "Enter did not press Печать";
}

// Two steps undone by the arrows on the history list: the photo, the list
// and the menu's undo and redo show the step the arrows reach.
TEST_F(KeyboardTasks, UndoTwoStepsThroughTheHistoryList)
{
    const TBitmap32 opened = form->ImgView->Bitmap();
    const int steps = form->HList->count();
    MenuByKeys("N98");  // flip left to right
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->HList->count() == steps + 1; }, qvtest::kWindowWaitMs));
    const TBitmap32 flipped = form->ImgView->Bitmap();
    MenuByKeys("N99");  // and top to bottom
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->HList->count() == steps + 2; }, qvtest::kWindowWaitMs));
    ASSERT_FALSE(form->ImgView->Bitmap() == flipped);
    QAction* undo = form->Command(QStringLiteral("N2_UndoM"));
    QAction* redo = form->Command(QStringLiteral("N2_RedoM"));
    ASSERT_TRUE(TabTo(form->HList)) << "Tab never reaches the history";
    const struct {
        int row;
        const TBitmap32& photo;
        bool canUndo;
    } expected[] = {{steps, flipped, true}, {steps - 1, opened, steps > 1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.row);
        Key(Qt::Key_Up);
        EXPECT_EQ(form->HList->currentRow(), e.row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap() == e.photo; }, qvtest::kWindowWaitMs))
            << "the photo stayed at another step than the list shows";
        EXPECT_EQ(undo->isEnabled(), e.canUndo);
        EXPECT_TRUE(redo->isEnabled()) << "nothing to redo after a step back";
    }
    EXPECT_EQ(form->HList->currentItem()->text(), form->HList->item(0)->text());
    // Down goes forward again, the photo with it.
    Key(Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap() == flipped; }, qvtest::kWindowWaitMs));
    EXPECT_EQ(form->HList->count(), steps + 2) << "a move through the history made or dropped a step";
}

// The resize by keys: Tab to "Ширина", a width typed, Enter presses
// "Применить" (the window's default button) with the width taken.
TEST_F(KeyboardTasks, ResizeByATypedWidthAndEnter)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    const int width = before.Width() / 2;
    bool closed = false;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { MenuByKeys("N89"); },
                                       [&](QWidget& w) {
                                           auto* box = w.findChild<QSpinBox*>(QStringLiteral("PxW"));
                                           ASSERT_TRUE(box);
                                           ASSERT_TRUE(TabTo(box)) << "Tab never reaches Ширина";
                                           qvtest::TypeKeys(Focus(), QString::number(width));
                                           QPointer<QWidget> window(&w);
                                           Key(Qt::Key_Return);
                                           closed = QTest::qWaitFor([&] { return !window || !window->isVisible(); },
                                                                    qvtest::kWindowWaitMs);
                                       }))
        << "no resize window";
    ASSERT_TRUE(closed) << "Enter in Ширина did not press Применить";
    ExpectAStep(steps, before, "resize");
    EXPECT_EQ(form->ImgView->Bitmap().Width(), width);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), before.Height() * width / before.Width());
}

// A toning preset by keys: saved under a name typed over the proposed one,
// then left and chosen again by the arrows on the presets, each preset the
// arrows reach being the one the window applies.
TEST_F(KeyboardTasks, AToningPresetSavedUnderATypedNameAndChosenAgain)
{
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("ToningMI"); },
        [&](QWidget& w) {
            auto* toning = qobject_cast<TFormToning*>(&w);
            ASSERT_TRUE(toning);
            QListWidget* presets = toning->IENM0;
            ASSERT_TRUE(QTest::qWaitFor([&] { return presets->count() > 1 && toning->BitBtnOtherSettings->isEnabled(); },
                                        qvtest::kWindowWaitMs));
            ASSERT_TRUE(TabTo(toning->BitBtnOtherSettings)) << "Tab never reaches Точная настройка";
            Key(Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return toning->BtnSavePreset->isVisible(); }, qvtest::kWindowWaitMs));
            ASSERT_TRUE(TabTo(toning->BtnSavePreset)) << "Tab never reaches Сохранить пресет";
            ASSERT_TRUE(qvtest::WithNextWindow([&] { Key(Qt::Key_Return); },
                                               [&](QWidget&) {
                                                   qvtest::TypeKeys(Focus(), QStringLiteral("Мой тон"), false);
                                                   Key(Qt::Key_Return);
                                               }))
                << "Enter did not press Сохранить пресет";
            const QList<QListWidgetItem*> mine = presets->findItems(QStringLiteral("Мой тон"), Qt::MatchExactly);
            ASSERT_EQ(mine.size(), 1) << "the typed name was not the preset's name";
            const int row = presets->row(mine[0]);
            const int id = toning->GetIdActivePresetByIdxImg(row);
            ASSERT_TRUE(TabTo(presets)) << "Tab never reaches the presets";
            ASSERT_EQ(presets->currentRow(), row);
            Key(Qt::Key_Left);
            ASSERT_NE(presets->currentRow(), row);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return toning->Choice.LastIdActivePreset == toning->GetIdActivePresetByIdxImg(presets->currentRow()); },
                qvtest::kWindowWaitMs))
                << "the preset the arrows reached is not the one chosen";
            Key(Qt::Key_Right);
            ASSERT_EQ(presets->currentRow(), row);
            EXPECT_TRUE(QTest::qWaitFor([&] { return toning->Choice.LastIdActivePreset == id; }, qvtest::kWindowWaitMs))
                << "Мой тон was not chosen again";
        }))
        << "no toning window";
}

// RAW development with a preset kept from before, by keys: Ctrl+O opens a
// camera file (the desktop's file chooser answers with its name), in
// "Параметры RAW" Tab reaches the presets and Down chooses the kept one,
// whose settings the sliders and boxes then show and the next development
// takes; Enter presses "Продолжить", the window's default button, and the
// full-size development is the picture in the main window.
TEST_F(KeyboardTasks, RawDevelopmentWithAPreset)
{
    rawtest::FakeState fake;
    fake.data.pre_mul[0] = 2.0f;
    fake.data.pre_mul[1] = 1.0f;
    fake.data.pre_mul[2] = 1.5f;
    fake.data.width = 40;
    fake.data.height = 30;
    SetRawDecoderFactory([&fake] { return std::make_unique<rawtest::FakeDecoder>(fake); });
    auto realDecoder = qScopeGuard([] { SetRawDecoderFactory({}); });

    DlgOpenRAW::TPresetRecord evening(QStringLiteral("Вечер"));
    evening.WhiteBalanceCamera = true;
    evening.Gamma = 150;
    evening.ExpoShift = 4;
    DlgOpenRAW::TPresetManager kept;
    kept.AddPreset(evening);
    const QString library = GetUserDataPath(DlgOpenRAW::ProjectFileNameXML());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(library).path()));
    QString error;
    ASSERT_TRUE(DlgOpenRAW::SaveRawPresetLibrary(library, kept, &error)) << error.toStdString();

    const QString shot = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(shot));  // the fake develops it: only its name and kind matter
    TDialogAnswer name;
    name.result = mrOk;
    name.files = QStringList{shot};
    qvtest::ScriptedDialogs dialogs;
    dialogs.Answer(name);

    bool closed = false;
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { Key(Qt::Key_O, Qt::ControlModifier); },
        [&](QWidget& w) {
            auto* raw = qobject_cast<TFormOpenRAW*>(&w);
            ASSERT_TRUE(raw) << "Ctrl+O on a camera file opened " << w.metaObject()->className();
            QComboBox* presets = raw->PresetSetCB;
            ASSERT_EQ(presets->findText(QStringLiteral("Вечер")), 1) << "the kept preset is not offered";
            ASSERT_TRUE(TabTo(presets)) << "Tab never reaches the presets";
            ASSERT_EQ(presets->currentIndex(), 0);
            const size_t developed = fake.developed.size();
            Key(Qt::Key_Down);
            ASSERT_EQ(presets->currentText(), QStringLiteral("Вечер")) << "Down chose no other preset";
            EXPECT_EQ(raw->TrackBarGamma->Position(), 150);
            EXPECT_EQ(raw->SpinEditGamma->text(), QStringLiteral("150"));
            EXPECT_EQ(raw->TrackbarExpoShift->Position(), 4);
            EXPECT_TRUE(raw->RadioButtonWhiteBalanceCamera->isChecked());
            ASSERT_TRUE(QTest::qWaitFor([&] { return fake.developed.size() > developed && !TFormOpenRAW::Busy(); },
                                        qvtest::kWindowWaitMs))
                << "the chosen preset was not developed";
            EXPECT_FLOAT_EQ(fake.developed.back().exp_shift, 2.0f);
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Return);
            closed = QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs);
        }))
        << "Ctrl+O opened no window";
    ASSERT_TRUE(closed) << "Enter did not press Продолжить";
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Width() == 40; }, qvtest::kWindowWaitMs))
        << "the developed photo is not in the window";
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 30);
    ASSERT_FALSE(fake.developed.empty());
    const TRawOutputParams& last = fake.developed.back();
    EXPECT_EQ(last.half_size, 0) << "the photo was not developed at full size";
    EXPECT_FLOAT_EQ(last.exp_shift, 2.0f) << "the full-size development lost the preset";
    EXPECT_NEAR(last.gamm[0], 1.0 / 1.5, 1e-4);
}

// A control a user acts on (no caption, no box that only holds others, no
// link out of the work).
bool IsControl(QWidget* w)
{
    if (w->property(qv::kLeadsOut).toBool())
        return false;
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().contains(QStringLiteral("видео"), Qt::CaseInsensitive))
        return false;
    QWidget* parent = w->parentWidget();
    if (qobject_cast<QLineEdit*>(w) && parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return true;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           w->inherits("QTextEdit") || w->inherits("TImageButton");
}

struct TFocusCase {
    const char* name;
    const char* command;
    const char* first = nullptr;  // the control's name where the window names the one to land on
};

class WindowFocus : public KeyboardTasks, public ::testing::WithParamInterface<TFocusCase> {};

// A window opened by its menu item gives the focus to the first control in
// reading order that the user acts on, marked as Tab marks it; closed, it
// gives the focus back to the control that had it.
TEST_P(WindowFocus, LandsOnTheFirstControlAndGoesBackOnClose)
{
    const TFocusCase& c = GetParam();
    ASSERT_TRUE(TabTo(form->HList)) << "Tab never reaches the history";
    QWidget* before = Focus();
    const bool opened = qvtest::WithNextWindow(
        [&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.command)); },
        [&](QWidget& w) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Focus() && Focus()->window() == &w; }, qvtest::kWindowWaitMs))
                << "no control of the window has the focus";
            qvaudit::WaitStill(&w);
            QWidget* focus = Focus();
            ASSERT_TRUE(focus && focus->window() == &w) << "the focus left the window";
            EXPECT_TRUE(IsControl(focus) && focus->isVisible()) << "the focus is on " << Named(focus).toStdString();
            EXPECT_TRUE(w.testAttribute(Qt::WA_KeyboardFocusChange)) << "the control with the focus shows no mark";
            if (c.first) {
                // (A list the window fills after it shows takes the focus once filled.)
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return Focus() && Control(Focus())->objectName() == QLatin1String(c.first); },
                    qvtest::kWindowWaitMs))
                    << Named(Focus()).toStdString();
                focus = Focus();
            }
            // No control a user acts on stands above it in its columns or
            // left of it on its lines.
            const QRect at = SeenAt(focus);
            QStringList earlier;
            for (QWidget* other : w.findChildren<QWidget*>()) {
                if (other == focus || Control(other) == Control(focus) || !other->isVisible() || !other->isEnabled() ||
                    !(other->focusPolicy() & Qt::TabFocus) || !IsControl(other) || other->visibleRegion().isEmpty())
                    continue;
                const QRect r = SeenAt(other);
                const bool sameColumns = std::min(r.right(), at.right()) > std::max(r.left(), at.left());
                const bool sameLines = std::min(r.bottom(), at.bottom()) > std::max(r.top(), at.top());
                if ((sameColumns && r.bottom() < at.top()) || (sameLines && r.right() < at.left()))
                    earlier << Named(other);
            }
            EXPECT_TRUE(earlier.isEmpty()) << Named(focus).toStdString() << " has the focus; before it: "
                                           << earlier.mid(0, 6).join(QStringLiteral(", ")).toStdString();
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Escape);
            (void)QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 2000);
        });
    ASSERT_TRUE(opened) << c.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Focus() == before; }, qvtest::kWindowWaitMs))
        << "after the window closed the focus is on " << (Focus() ? Named(Focus()).toStdString() : "nothing");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowFocus,
    ::testing::Values(TFocusCase{"Toning", "ToningMI", "IENM0"}, TFocusCase{"Vignette", "VignetteMI"},
                      TFocusCase{"BlurBackground", "BlurBackgroundMI"}, TFocusCase{"Calendar", "N188"},
                      TFocusCase{"NewProject", "mnFileNew"}, TFocusCase{"PrintWizard", "mnPrint"},
                      TFocusCase{"Settings", "N110"}, TFocusCase{"Browser", "N75"}, TFocusCase{"Resize", "N89"},
                      TFocusCase{"Levels", "N140"}),
    [](const ::testing::TestParamInfo<TFocusCase>& i) { return std::string(i.param.name); });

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


namespace {

// A program of the system run on the test's X server; true when it ended well.
bool RunX(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return ok;
}

// Keys pressed on the X server's own keyboard (as a user's keyboard gives
// them, by the key's place on it), through its test extension.
bool XKeys(const QStringList& args) { return RunX(QStringLiteral("xdotool"), args); }

// Turns the X server's keyboard to its layout `group` (0 the first) and
// keeps it there, as the user's switch between layouts does, through the X
// library's keyboard extension.
bool LockKeyboardGroup(unsigned group)
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return false;
    using TOpen = void* (*)(const char*);
    using TLock = int (*)(void*, unsigned, unsigned);
    using TSync = int (*)(void*, int);
    using TClose = int (*)(void*);
    auto open = reinterpret_cast<TOpen>(dlsym(x11, "XOpenDisplay"));
    auto lock = reinterpret_cast<TLock>(dlsym(x11, "XkbLockGroup"));
    auto sync = reinterpret_cast<TSync>(dlsym(x11, "XSync"));
    auto close = reinterpret_cast<TClose>(dlsym(x11, "XCloseDisplay"));
    void* display = open && lock && sync && close ? open(nullptr) : nullptr;
    if (!display)
        return false;
    constexpr unsigned kCoreKeyboard = 0x0100;
    const bool locked = lock(display, kCoreKeyboard, group) != 0;
    sync(display, 0);
    close(display);
    return locked;
}

// The X server's keyboard as a Russian user's: a Latin layout first and the
// Russian one second, either of them on. Put back to the Latin layout alone
// when done.
class TRussianKeyboard {
public:
    TRussianKeyboard()
    {
        m_set = RunX(QStringLiteral("setxkbmap"),
                     {QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-option"), QString()});
    }
    ~TRussianKeyboard()
    {
        LockKeyboardGroup(0);
        RunX(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option"), QString()});
        qvtest::Settle(100);
    }
    // Turns the keyboard to the Russian layout or the Latin one, and waits
    // until the program reads the keys so: the key of "Е" types what that
    // layout gives into a box.
    bool Use(bool russian)
    {
        if (!m_set || !LockKeyboardGroup(russian ? 1 : 0))
            return false;
        QWidget* back = QApplication::activeWindow();
        QLineEdit probe;
        probe.setWindowTitle(QStringLiteral("layout probe"));
        probe.show();
        if (!qvtest::Activate(&probe))
            return false;
        probe.setFocus();
        const QString wanted = russian ? QStringLiteral("е") : QStringLiteral("t");
        const bool typed = QTest::qWaitFor(
            [&] {
                probe.clear();
                XKeys({QStringLiteral("key"), russian ? QStringLiteral("Cyrillic_ie") : QStringLiteral("t")});
                const bool got = QTest::qWaitFor([&] { return !probe.text().isEmpty(); }, 2000);
                m_seen = probe.text();
                return got && m_seen == wanted;
            },
            qvtest::kWindowWaitMs);
        probe.close();
        if (back)
            qvtest::Activate(back);
        return typed;
    }
    // What the key of "Е" typed last.
    QString Seen() const { return m_seen; }

private:
    bool m_set = false;
    QString m_seen;
};

}  // namespace

struct TMnemonicCase {
    const char* name;
    bool russianOn;        // the layout that is on
    const char* key;       // pressed with Alt: what the key gives in the layout that is on
    const char* menu;      // the menu it opens
    bool focusOnToolBar;   // the focus on a button of the tool bar (else on the photo)
};

void PrintTo(const TMnemonicCase& c, std::ostream* os) { *os << c.name; }

class MenuMnemonics : public KeyboardTasks, public ::testing::WithParamInterface<TMnemonicCase> {};

// Alt with the underlined letter of a menu opens it, on a keyboard with a
// Latin and a Russian layout as set in the X server: with the Russian
// layout on (the letter the key gives), and with the Latin one on (the
// same key, as the user's hand knows it), wherever the focus is; every
// press of a few in a row.
TEST_P(MenuMnemonics, AltAndTheUnderlinedLetterOpenTheMenu)
{
    const TMnemonicCase& c = GetParam();
    TRussianKeyboard keyboard;
    ASSERT_TRUE(keyboard.Use(c.russianOn)) << "the layout is not on: the key of Е typed '"
                                           << keyboard.Seen().toStdString() << "'";
    auto* menu = form->findChild<QMenu*>(QString::fromLatin1(c.menu));
    ASSERT_TRUE(menu);
    QWidget* focus = form->ImgView;
    if (c.focusOnToolBar) {
        QAction* open = form->Command(QStringLiteral("ToolButton10"));
        ASSERT_TRUE(open);
        focus = form->CoolBar2->widgetForAction(open);
    }
    ASSERT_TRUE(focus);
    int opened = 0;
    constexpr int kPresses = 4;
    for (int i = 0; i < kPresses; ++i) {
        ASSERT_TRUE(qvtest::Activate(form.get()));
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Focus() == focus; }, qvtest::kWindowWaitMs));
        ASSERT_TRUE(XKeys({QStringLiteral("keydown"), QStringLiteral("Alt_L"), QStringLiteral("key"),
                           QString::fromLatin1(c.key), QStringLiteral("keyup"), QStringLiteral("Alt_L")}));
        if (QTest::qWaitFor([&] { return menu->isVisible(); }, 3000))
            ++opened;
        // Esc closes the menu, Esc again leaves the menu bar.
        for (int k = 0; k < 4 && (QApplication::activePopupWidget() || form->menuBar()->activeAction()); ++k) {
            XKeys({QStringLiteral("key"), QStringLiteral("Escape")});
            qvtest::Settle(50);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }, qvtest::kWindowWaitMs));
    }
    EXPECT_EQ(opened, kPresses) << menu->title().toStdString() << " opened " << opened << " of " << kPresses << " times";
}

INSTANTIATE_TEST_SUITE_P(
    RussianLayout, MenuMnemonics,
    ::testing::Values(TMnemonicCase{"RussianOnAltE", true, "Cyrillic_ie", "N74", false},
                      TMnemonicCase{"RussianOnAltOFromTheToolBar", true, "Cyrillic_o", "N24", true},
                      TMnemonicCase{"LatinOnTheKeyOfE", false, "t", "N74", false},
                      TMnemonicCase{"LatinOnTheKeyOfOFromTheToolBar", false, "j", "N24", true}),
    [](const ::testing::TestParamInfo<TMnemonicCase>& i) { return std::string(i.param.name); });

// A list that acts on the row the keys move to (the postcard picker's cards)
// acts once per key press: its row change and a click on the row besides
// both ran its choice.
TEST_F(KeyboardTasks, ACardListActsOncePerKeyPress)
{
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("N25"); },
        [&](QWidget& w) {
            auto* picker = qobject_cast<TSelectCard*>(&w);
            ASSERT_TRUE(picker);
            QListWidget* cards = picker->Im(picker->TabCards->currentIndex());
            ASSERT_TRUE(cards);
            ASSERT_TRUE(QTest::qWaitFor([&] { return cards->count() >= 2; }, qvtest::kWindowWaitMs));
            ASSERT_TRUE(TabTo(cards)) << "Tab never reaches the cards";
            int runs = 0;
            QObject::connect(cards, &QListWidget::currentRowChanged, cards, [&runs] { ++runs; });
            QObject::connect(cards, &QListWidget::itemClicked, cards, [&runs] { ++runs; });
            // To the next card and back.
            for (int press = 1; press <= 2; ++press) {
                Key(press == 1 ? Qt::Key_Right : Qt::Key_Left);
                qvtest::Settle(100);
                EXPECT_EQ(runs, press) << "the card's choice ran " << runs << " times for " << press << " presses";
            }
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs));
        }))
        << "no postcard picker";
}

// Enter after a number typed into a box presses the window's own action
// with the number taken, never a button that brings the settings back (a
// window whose code names no default button).
TEST_F(KeyboardTasks, EnterAfterATypedNumberKeepsItAndPressesTheWindowsAction)
{
    // "Сохранить для Интернет": the quality typed is the one saved.
    {
        SCOPED_TRACE("Сохранить для Интернет");
        qvtest::ScriptedDialogs dialogs;
        const QString saved = dir.filePath(QStringLiteral("web.jpg"));
        dialogs.File(saved);
        int qualityAtSave = -1;
        ASSERT_TRUE(qvtest::WithNextWindow(
            [&] { MenuByKeys("WebSaverMI"); },
            [&](QWidget& w) {
                auto* quality = w.findChild<QSpinBox*>(QStringLiteral("SpinEditQuality"));
                auto* save = w.findChild<QPushButton*>(QStringLiteral("ButtonSave"));
                ASSERT_TRUE(quality && save);
                // (The first optimisation done, the window can save.)
                ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, qvtest::kWindowWaitMs));
                ASSERT_NE(quality->value(), 60);
                ASSERT_TRUE(TabTo(quality)) << "Tab never reaches Качество";
                qvtest::TypeKeys(Focus(), QStringLiteral("60"));
                // (The window saves what it has made of the typed quality.)
                auto* made = w.findChild<QLabel*>(QStringLiteral("LblQualityValue"));
                ASSERT_TRUE(made);
                ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled() && made->text() == QStringLiteral("60%"); },
                                            qvtest::kWindowWaitMs))
                    << "the window shows " << made->text().toStdString();
                ASSERT_TRUE(quality->hasFocus());
                Key(Qt::Key_Return);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.Seen().empty() || quality->value() != 60; },
                                            qvtest::kWindowWaitMs));
                qualityAtSave = quality->value();
                EXPECT_EQ(quality->value(), 60) << "Enter brought another quality back";
            }));
        ASSERT_EQ(dialogs.Seen().size(), 1u) << "Enter did not press Сохранить";
        EXPECT_EQ(dialogs.Seen().front().kind, TDialogRequest::SaveFile);
        EXPECT_EQ(qualityAtSave, 60);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(saved).size() > 0; }, qvtest::kWindowWaitMs));
    }
    // The undo settings: the limit typed is the one applied.
    {
        SCOPED_TRACE("Настройки менеджера отмены действий");
        auto* open = form->findChild<QPushButton*>(QStringLiteral("BitBtnUndoSetting"));
        ASSERT_TRUE(open);
        const int limit = form->BmpManager->MaxSizeInMemoryMb() + 100;
        ASSERT_TRUE(qvtest::WithNextWindow(
            [&] { qvtest::Click(open); },
            [&](QWidget& w) {
                auto* box = w.findChild<QSpinBox*>(QStringLiteral("MaxSizeInMemoryMb"));
                ASSERT_TRUE(box);
                ASSERT_TRUE(TabTo(box)) << "Tab never reaches the memory limit";
                qvtest::TypeKeys(Focus(), QString::number(limit));
                Key(Qt::Key_Return);
                EXPECT_TRUE(QTest::qWaitFor([&] { return form->BmpManager->MaxSizeInMemoryMb() == limit; },
                                            qvtest::kWindowWaitMs))
                    << "Enter did not apply the typed limit; the box shows " << box->value();
                EXPECT_EQ(box->value(), limit);
            }));
    }
}

// A 3D border: its panel by the menu, ОК by Tab and Enter.
TEST_F(KeyboardTasks, A3DBorder)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    MenuByKeys("N139");
    QWidget* panel = WaitPanel("ButPanel");
    ASSERT_TRUE(panel);
    ASSERT_NO_FATAL_FAILURE(FinishBy(QStringLiteral("ОК"), panel, steps, before, "3D border"));
    EXPECT_FALSE(panel->isVisible());
}

// A watermark of each kind the window makes by itself: the kind's button by
// Tab and Enter, the text typed for a text one, "Применить" by Tab and Enter.
TEST_F(KeyboardTasks, ATextAndAPictureWatermark)
{
    const struct {
        const char* kind;
        const char* text;  // typed into the text box; nullptr for a picture
    } rows[] = {{"Текст на всю площадь фото", "© Клавиши"}, {"Картинка на всю площадь фото", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const int steps = form->HList->count();
        const TBitmap32 before = form->ImgView->Bitmap();
        bool closed = false;
        ASSERT_TRUE(qvtest::WithNextWindow(
            [&] { MenuByKeys("WaterMakeMI"); },
            [&](QWidget& w) {
                ASSERT_TRUE(TabToButton(QString::fromUtf8(row.kind), &w)) << "Tab never reaches the kind";
                Key(Qt::Key_Return);
                QPushButton* apply = nullptr;
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        for (QPushButton* b : w.findChildren<QPushButton*>())
                            if (b->isVisible() && b->isEnabled() && Caption(b) == QStringLiteral("Применить"))
                                apply = b;
                        return apply != nullptr;
                    },
                    qvtest::kWindowWaitMs))
                    << "Enter on the kind turned no page";
                if (row.text) {
                    auto* text = w.findChild<QLineEdit*>(QStringLiteral("Txt"));
                    ASSERT_TRUE(text);
                    ASSERT_TRUE(TabTo(text)) << "Tab never reaches the text";
                    qvtest::TypeKeys(Focus(), QString::fromUtf8(row.text));
                    EXPECT_EQ(text->text(), QString::fromUtf8(row.text));
                }
                ASSERT_TRUE(TabTo(apply)) << "Tab never reaches Применить";
                QPointer<QWidget> window(&w);
                Key(Qt::Key_Return);
                closed = QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs);
            }))
            << "no watermark window";
        ASSERT_TRUE(closed) << "Enter did not press Применить";
        ExpectAStep(steps, before, row.kind);
    }
}

// A postcard: the picker by the menu, the next card by Tab and Right, OK by
// Enter; the card's panel then, its ОК by Tab and Enter.
TEST_F(KeyboardTasks, APostcard)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    bool closed = false;
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("N25"); },
        [&](QWidget& w) {
            auto* picker = qobject_cast<TSelectCard*>(&w);
            ASSERT_TRUE(picker);
            QListWidget* cards = picker->Im(picker->TabCards->currentIndex());
            ASSERT_TRUE(cards);
            ASSERT_TRUE(QTest::qWaitFor([&] { return cards->count() >= 2; }, qvtest::kWindowWaitMs));
            ChooseNextPicture(cards, "postcard");
            const QString chosen = cards->currentItem()->data(Qt::UserRole).toString();
            EXPECT_EQ(picker->CardName->text(), chosen) << "the card the arrows reached is not the one chosen";
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Return);
            closed = QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs);
        }))
        << "no postcard picker";
    ASSERT_TRUE(closed) << "Enter did not choose the card";
    QWidget* panel = WaitPanel("SetCard");
    ASSERT_TRUE(panel);
    FinishBy(QStringLiteral("ОК"), panel, steps, before, "postcard");
}

// The browser by keys: a folder of the user's pictures chosen in the
// folder tree by the arrows, the third photo by Tab and the arrows, opened
// by Enter; then, the browser opened again, the slide show started by Tab
// and Enter and stopped by Esc.
TEST_F(KeyboardTasks, TheBrowserAFolderTheThirdPhotoAndASlideShow)
{
    const QStringList photos = PhotosInPictures(QStringLiteral("Поездка"), 3);
    ASSERT_EQ(photos.size(), 3);
    const QString folder = QFileInfo(photos[0]).path();
    // The folder by the arrows in the tree, listed.
    const auto chooseFolder = [&](TForm1& browser) {
        ChooseFolderInTree(browser.STV, folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.ListingPending() && browser.ImageEnMView1->Model()->rowCount() == 3; },
                                    qvtest::kWindowWaitMs))
            << "the folder the arrows reached was not listed";
    };
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("N75"); },
        [&](QWidget& w) {
            auto* browser = qobject_cast<TForm1*>(&w);
            ASSERT_TRUE(browser);
            chooseFolder(*browser);
            ASSERT_TRUE(TabTo(browser->ImageEnMView1)) << "Tab never reaches the photos";
            while (browser->ImageEnMView1->currentIndex().row() < 2) {
                const int row = browser->ImageEnMView1->currentIndex().row();
                Key(Qt::Key_Right);
                ASSERT_GT(browser->ImageEnMView1->currentIndex().row(), row) << "Right moved to no next photo";
            }
            Key(Qt::Key_Return);
        }))
        << "no browser";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->CurrentFileName == photos[2]; }, qvtest::kWindowWaitMs))
        << "the third photo was not opened: " << form->CurrentFileName.toStdString();
    bool shown = false;
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("N75"); },
        [&](QWidget& w) {
            auto* browser = qobject_cast<TForm1*>(&w);
            ASSERT_TRUE(browser);
            if (QDir(browser->STV->CurrentFolder()) != QDir(folder))
                chooseFolder(*browser);
            ASSERT_TRUE(TabTo(browser->SlideShow)) << "Tab never reaches the slide show";
            shown = qvtest::WithNextWindow([&] { Key(Qt::Key_Return); },
                                           [&](QWidget& show) {
                                               EXPECT_TRUE(show.inherits("TSlideFormNew"));
                                               QPointer<QWidget> window(&show);
                                               Key(Qt::Key_Escape);
                                               EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); },
                                                                           qvtest::kWindowWaitMs))
                                                   << "Esc did not stop the slide show";
                                           });
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs));
        }))
        << "no browser the second time";
    EXPECT_TRUE(shown) << "Enter on Слайд-шоу started no slide show";
}

// The batch by keys: three photos added through "Добавить фото" (the
// desktop's file chooser answers), PNG chosen by typing on the format box,
// the resize ticked by Space and a width typed, the folder typed, the run
// started by Enter and its finished window closed by its "Закрыть". Three PNG files
// of that width are written.
TEST_F(KeyboardTasks, TheBatchOverThreePhotosWithAResizeAndANewFormat)
{
    QTemporaryDir in, out;
    ASSERT_TRUE(in.isValid() && out.isValid());
    QStringList photos;
    for (int i = 0; i < 3; ++i) {
        QImage img(80, 60, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 100, 200, 200));
        photos << in.filePath(QStringLiteral("photo%1.jpg").arg(i));
        ASSERT_TRUE(img.save(photos.last(), "JPG"));
    }
    TDialogAnswer chosen;
    chosen.result = mrOk;
    chosen.files = photos;
    qvtest::ScriptedDialogs dialogs;
    dialogs.Answer(chosen);
    constexpr int kWidth = 40;
    bool finished = false;
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("N189"); },
        [&](QWidget& w) {
            auto* page = w.findChild<TBatchPage*>();
            ASSERT_TRUE(page && page->isVisible()) << "the window is not on its batch page";
            ASSERT_TRUE(TabTo(page->OpenPhotoSB)) << "Tab never reaches Добавить фото";
            Key(Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return page->Files().size() == 3; }, qvtest::kWindowWaitMs))
                << "the photos were not added";
            ASSERT_TRUE(TabTo(page->BatchFormat)) << "Tab never reaches the format";
            qvtest::TypeKeys(Focus(), QStringLiteral("P"), false);
            ASSERT_EQ(page->BatchFormat->currentText(), QStringLiteral("PNG"));
            ASSERT_TRUE(TabTo(page->ResEn)) << "Tab never reaches the resize";
            if (!page->ResEn->isChecked())
                Key(Qt::Key_Space);
            ASSERT_TRUE(page->ResEn->isChecked());
            ASSERT_TRUE(TabTo(page->BWD)) << "Tab never reaches the width";
            qvtest::TypeKeys(Focus(), QString::number(kWidth));
            ASSERT_TRUE(TabTo(page->BaDir)) << "Tab never reaches the folder";
            qvtest::TypeKeys(Focus(), out.path());
            ASSERT_TRUE(TabTo(page->BitBtn1)) << "Tab never reaches Начать обработку";
            // (The progress window comes and goes before the finished one.)
            finished = qvtest::OpenNextWindow(
                           [&] { Key(Qt::Key_Return); },
                           [&](QWidget& done) {
                               ASSERT_TRUE(TabToButton(QStringLiteral("Закрыть"), &done));
                               QPointer<QWidget> window(&done);
                               Key(Qt::Key_Return);
                               EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); },
                                                           qvtest::kWindowWaitMs))
                                   << "Enter did not press Закрыть";
                           },
                           qvtest::kWindowWaitMs, [](QWidget& w) { return w.inherits("TFinaBatch"); }) ==
                       qvtest::TWindowOpening::Shown;
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs));
        }))
        << "no batch window";
    ASSERT_TRUE(finished) << "Enter on Начать обработку ran no batch";
    const QStringList written = QDir(out.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(written.size(), 3) << written.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : written)
        EXPECT_EQ(QImage(QDir(out.path()).filePath(name)).width(), kWidth) << name.toStdString();
}

// A sticker: a text typed in the text tool, "Выбрать подложку" by Tab and
// Enter, the next sticker by Tab and Right in its catalogue, OK by Tab and
// Enter, "Применить" by Tab and Enter.
TEST_F(KeyboardTasks, ASticker)
{
    const int steps = form->HList->count();
    const TBitmap32 before = form->ImgView->Bitmap();
    TTextPanel* text = TTextPanel::Of(form.get());
    ASSERT_TRUE(text);
    if (text->StyleGallery) {
        ASSERT_TRUE(qvtest::WithNextWindow([&] { MenuByKeys("N76"); },
                                           [&](QWidget& gallery) {
                                               ASSERT_TRUE(TabToButton(QStringLiteral("Добавить"), &gallery));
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
    qvtest::TypeKeys(Focus(), QStringLiteral("Наклейка"), false);
    Key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(TabTo(text->BaseLayerBtn)) << "Tab never reaches Выбрать подложку";
    int chosen = -1;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { Key(Qt::Key_Return); },
                                       [&](QWidget& w) {
                                           auto* catalogue = qobject_cast<TStickerForm*>(&w);
                                           ASSERT_TRUE(catalogue);
                                           ASSERT_GE(catalogue->EntryCount(), 2) << "no stickers to choose from";
                                           ChooseNextPicture(catalogue->StickerBrowser, "sticker");
                                           chosen = catalogue->StickerBrowser->currentIndex().row();
                                           EXPECT_EQ(catalogue->SelectedIndex(), chosen)
                                               << "the sticker the arrows reached is not the one chosen";
                                           ASSERT_TRUE(TabTo(catalogue->OkButton)) << "Tab never reaches OK";
                                           Key(Qt::Key_Return);
                                       }))
        << "Enter on Выбрать подложку opened no catalogue";
    EXPECT_TRUE(text->BaseLayerChbox->isChecked()) << "the sticker was not put under the text";
    FinishBy(QStringLiteral("Применить"), panel, steps, before, "sticker");
}

// A collage of four photos by keys: its window by the menu, "Далее >>" by
// Tab and Enter, the photos' folder in the tree by the arrows, "Добавить всё"
// and "Создать коллаж" by Tab and Enter; the collage saved by Ctrl+S (the
// desktop's file chooser answers with a name).
TEST_F(KeyboardTasks, ACollageOfFourPhotosSaved)
{
    const QStringList photos = PhotosInPictures(QStringLiteral("Коллаж"), 4);
    ASSERT_EQ(photos.size(), 4);
    const QString saved = dir.filePath(QStringLiteral("коллаж.jpg"));
    TDialogAnswer name;
    name.result = mrOk;
    name.files = QStringList{saved};
    qvtest::ScriptedDialogs dialogs;
    dialogs.Answer(name);
    ASSERT_TRUE(qvtest::WithNextWindow(
        [&] { MenuByKeys("N191"); },
        [&](QWidget& w) {
            auto* collage = qobject_cast<TAddSome*>(&w);
            ASSERT_TRUE(collage);
            ASSERT_TRUE(TabTo(collage->Button7)) << "Tab never reaches Далее";
            Key(Qt::Key_Return);
            ChooseFolderInTree(collage->Directa, QFileInfo(photos[0]).path());
            ASSERT_TRUE(QTest::qWaitFor([&] { return collage->Back->Model()->rowCount() == 4; }, qvtest::kWindowWaitMs))
                << "the folder the arrows reached was not listed";
            ASSERT_TRUE(TabTo(collage->Button2)) << "Tab never reaches Добавить всё";
            Key(Qt::Key_Return);
            ASSERT_EQ(collage->Photos().size(), 4);
            ASSERT_TRUE(TabTo(collage->CreateIt)) << "Tab never reaches Создать коллаж";
            QPointer<QWidget> window(&w);
            Key(Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs))
                << "Enter did not make the collage";
        }))
        << "no collage window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Width() > 200; }, qvtest::kWindowWaitMs))
        << "no collage in the window";
    ASSERT_TRUE(qvtest::Activate(form.get()));
    form->ImgView->setFocus(Qt::TabFocusReason);
    // The save's own window (the quality of a JPEG) keeps what it proposes: Enter.
    QString asked;
    qvtest::OpenNextWindow([&] { Key(Qt::Key_S, Qt::ControlModifier); },
                           [&](QWidget& w) {
                               asked = QString::fromLatin1(w.metaObject()->className());
                               QPointer<QWidget> window(&w);
                               Key(Qt::Key_Return);
                               EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); },
                                                           qvtest::kWindowWaitMs))
                                   << "Enter did not close " << asked.toStdString();
                           });
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(saved).size() > 0; }, qvtest::kWindowWaitMs))
        << "the collage was not saved";
    EXPECT_EQ(QImage(saved).size(), QSize(form->ImgView->Bitmap().Width(), form->ImgView->Bitmap().Height()));
}
