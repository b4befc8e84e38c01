/*
 * Types into the search box of the main window and of the function catalogue, and checks the list
 * it shows, the function a chosen row starts and the tracking message that ends a search. Typing
 * starts a short timer, the timer's search fills the list, and the arrow keys and Enter choose a
 * row whose id is dispatched. Without a picture a file may be asked for first, and in the
 * catalogue the window only records the choice for its launcher. Tests use either the function
 * list from the program directory or a small artificial one, so that ids and row counts are known.
 * The later tests cover the box's place on the window, its settings after a restart and the undo
 * keys.
 */
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

#include "automation/SearchFunctionManager.h"
#include "automation/dispatch/FunctionDispatcher.h"
#include "automation/dispatch/FunctionWindows.h"
#include "automation/dispatch/TFormPhotoEffects.h"
#include "automation/search/MainFormSearch.h"
#include "automation/search/TFunctionSearchBox.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/ImageButton.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

using qvtest::ScriptedDialogs;

// Returns the lines of the newest message whose event name starts with the given one, or an empty
// list, for which EventHas is false.
QStringList LastEvent(const QString& name)
{
    const QStringList& messages = TrackingAPI().Messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->contains(QStringLiteral("EventName=") + name))
            return it->split(QStringLiteral("\r\n"));
    return {};
}

// Types letters of any script as key presses (QTest's own typing knows ASCII only).
bool EventHas(const QStringList& event, const QString& key, const QString& value)
{
    // Compares a whole line, so asking for the value 2 does not accept "Value4=25".
    return event.contains(key + QLatin1Char('=') + value);
}

// Each test starts with the program's own function list; tests that need fixed rows replace it
// through UseFunctions or the manager.
class SearchBoxTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
        // The box goes with its form, so a test that makes a new form has to fetch this pointer
        // again.
        box = MainSearchBox(form.get());
        ASSERT_TRUE(box);
        LoadShippedList();
    }
    // The program's function list (a test run has no first-run copy of it).
    void LoadShippedList()
    {
        // Cleared first, so that the manager holds only what the file brings.
        form->SearchFunctionManager->ClearMassFunctions();
        ASSERT_TRUE(form->SearchFunctionManager->LoadFunctionList(ProgramDir + QStringLiteral("FunctionsList/ListFunction1.txt")));
    }

    QString SavePicture()
    {
        TIEBitmap bmp(16, 12);
        // Red rises along x up to 135 and blue along y up to 77, so no value overflows a byte and
        // the picture is not one flat colour.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 9), 90, uint8_t(y * 7));
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        return path;
    }
    void OpenPicture()
    {
        form->OpenNewFile(SavePicture());
        ASSERT_TRUE(form->HasPicture());
    }
    // Types into the box as the user does and waits for the list.
    void Type(const QString& text)
    {
        // Adds to the text already in the box, so tests clear it before a new query. It returns
        // without waiting; WaitForList does that.
        box->EditSearch->setFocus();
        qvtest::TypeKeys(box->EditSearch, text, false);
    }
    // The list of an earlier query may still be visible while the timer for the new text runs.
    // Only a visible list with the timer at rest belongs to the current text. Gives false after
    // two seconds.
    bool WaitForList() { return QTest::qWaitFor([this] { return box->ResultsVisible() && !box->TimerSearchFunction.isActive(); }, 2000); }
    // The function list of the test: count functions that match "тест".
    void UseFunctions(int count)
    {
        TSearchFunctionManager& m = *form->SearchFunctionManager;
        m.ClearMassFunctions();
        // Ids count up from 3011: a count of 3 gives 3011, 3012 and 3013, and 0 leaves the list
        // empty. Name and search value are the same text.
        for (int i = 0; i < count; ++i)
            m.AddFunction(3011 + i, QStringLiteral("Тест %1").arg(i))->AddValue(QStringLiteral("Тест %1").arg(i));
    }
    // The row must exist, as item() gives null outside the list.
    int RowId(int row) const { return box->ListBoxSearchRes->item(row)->data(Qt::UserRole).toInt(); }

    TFunctionSearchBox* box = nullptr;
    QTemporaryDir dir;
};

// The letters are typed one at a time, so the state after the first can be told from that after
// the second.
TEST_F(SearchBoxTest, SecondLetterShowsTheListAfterTheDelay)
{
    Type(QStringLiteral("Я"));
    EXPECT_EQ(box->EditSearch->text(), QStringLiteral("я"));  // lower case forced
    // One letter shows nothing and starts no search that could show it later.
    EXPECT_FALSE(box->ResultsVisible());
    EXPECT_FALSE(box->TimerSearchFunction.isActive());
    Type(QStringLiteral("р"));
    EXPECT_TRUE(box->TimerSearchFunction.isActive());
    // The delay is in milliseconds.
    EXPECT_EQ(box->TimerSearchFunction.interval(), 100);
    ASSERT_TRUE(WaitForList());
    EXPECT_GT(box->ListBoxSearchRes->count(), 0);

    // The copyright sign alone is long enough in the main window.
    box->EditSearch->clear();
    // While a long process runs, typed keys are swallowed.
    form->SetLongProcessStarted(true);
    // The box was cleared just before, so an empty text afterwards shows that neither letter got
    // in.
    Type(QStringLiteral("ab"));
    form->SetLongProcessStarted(false);
    EXPECT_TRUE(box->EditSearch->text().isEmpty());
    EXPECT_TRUE(box->QueryLongEnough(QString(QChar(0x00A9))));
    EXPECT_FALSE(box->QueryLongEnough(QStringLiteral("a")));
}

// A capital typed in the middle of the text is lowered where it was typed:
// the caret stays after it, so the next letter follows it there.
TEST_F(SearchBoxTest, ACapitalTypedMidTextKeepsTheCaretAfterIt)
{
    // Seven letters; Home and three steps to the right then put the caret between the third and
    // the fourth.
    Type(QStringLiteral("яркость"));
    ASSERT_EQ(box->EditSearch->text(), QStringLiteral("яркость"));
    QTest::keyClick(box->EditSearch, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(box->EditSearch, Qt::Key_Right);
    ASSERT_EQ(box->EditSearch->cursorPosition(), 3);
    qvtest::TypeKeys(box->EditSearch, QStringLiteral("Ж"), false);
    EXPECT_EQ(box->EditSearch->text(), QStringLiteral("яркжость"));
    EXPECT_EQ(box->EditSearch->cursorPosition(), 4);
    // Two letters in one go show where the second lands. Had lowering the capital sent the caret
    // to the end, the text would read "яркжхостьа".
    qvtest::TypeKeys(box->EditSearch, QStringLiteral("Ха"), false);
    EXPECT_EQ(box->EditSearch->text(), QStringLiteral("яркжхаость"));
    EXPECT_EQ(box->EditSearch->cursorPosition(), 6);
}

// Follows one query from typing to the tracking message, with a fake in place of the function so
// that its run can be counted.
TEST_F(SearchBoxTest, EnterRunsTheRowWithItsLettersBold)
{
    OpenPicture();
    int called = 0;
    RegisterFunction(form.get(), 3012, [&] { ++called; });
    Type(QStringLiteral("ярк"));
    ASSERT_TRUE(WaitForList());
    // The row is looked up by id, since its position depends on what else in the list matches. If
    // it is absent, -1 stops the test below.
    int row = -1;
    for (int i = 0; i < box->ListBoxSearchRes->count(); ++i)
        if (RowId(i) == 3012)
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(box->ListBoxSearchRes->item(row)->data(Qt::UserRole + 2).toString(), QStringLiteral("Яркость и контраст"));
    // One flag per letter of the caption. The query "ярк" marks letters 0 to 2 and leaves 3
    // unmarked, and the capital at the start still matches the lowered query.
    const std::vector<bool> mask = GetMatchMask(QStringLiteral("Яркость и контраст"), box->EditSearch->text());
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && !mask[3]);
    EXPECT_FALSE(box->ListBoxSearchRes->grab().isNull());  // the rows paint

    QTest::keyClick(box->EditSearch, Qt::Key_Down);  // the top row
    // The first Down selected row 0, so as many further presses as the row's index reach it: row 2
    // takes three in all.
    for (int i = 0; i < row; ++i)
        QTest::keyClick(box->EditSearch, Qt::Key_Down);
    EXPECT_EQ(box->ListBoxSearchRes->currentRow(), row);
    QTest::keyClick(box->EditSearch, Qt::Key_Return);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(box->ResultsVisible());
    EXPECT_TRUE(box->EditSearch->text().isEmpty());
    // The message names the place of the search, the query as typed, the outcome and the caption
    // of the chosen row.
    const QStringList event = LastEvent(QStringLiteral("Поиск"));
    EXPECT_TRUE(EventHas(event, QStringLiteral("Value1"), QStringLiteral("Главное окно программы")));
    EXPECT_TRUE(EventHas(event, QStringLiteral("Value2"), QStringLiteral("ярк")));
    EXPECT_TRUE(EventHas(event, QStringLiteral("Value3"), QStringLiteral("Найдено")));
    EXPECT_TRUE(EventHas(event, QStringLiteral("Value4"), QStringLiteral("Яркость и контраст")));
    EXPECT_TRUE(TrackingAPI().CanSendEventsByUser);
}

TEST_F(SearchBoxTest, ListShowsAtMostFourRowsAndWrapsWithTheArrows)
{
    OpenPicture();
    struct Case {
        int functions;
        int rows;
    };
    // Five matches are capped at four visible rows, one gives one, and none still gives one row,
    // for the text that nothing was found.
    for (const Case c : {Case{5, 4}, Case{1, 1}, Case{0, 1}}) {
        UseFunctions(c.functions);
        box->EditSearch->clear();
        Type(QStringLiteral("тест"));
        ASSERT_TRUE(WaitForList()) << c.functions;
        // The frame is counted above and below the rows; with a frame of 1 pixel, four rows need
        // four row heights plus 2.
        EXPECT_EQ(box->PanelSearchResult->height(),
                  c.rows * TFunctionSearchBox::kRowHeight + 2 * box->PanelSearchResult->frameWidth());
        if (c.functions == 0) {
            EXPECT_EQ(box->ListBoxSearchRes->count(), 1);
            EXPECT_EQ(box->ListBoxSearchRes->item(0)->text(), CAPTION_NOT_FOUND_FUNCTIONS);
        }
    }
    UseFunctions(3);
    box->EditSearch->clear();
    Type(QStringLiteral("тест"));
    ASSERT_TRUE(WaitForList());
    QTest::keyClick(box->EditSearch, Qt::Key_Up);  // nothing selected: the bottom row
    EXPECT_EQ(box->ListBoxSearchRes->currentRow(), 2);
    // With three rows, Down from the last one (2) goes to 0, and Up from there goes back to 2.
    QTest::keyClick(box->EditSearch, Qt::Key_Down);
    EXPECT_EQ(box->ListBoxSearchRes->currentRow(), 0);
    QTest::keyClick(box->EditSearch, Qt::Key_Up);
    EXPECT_EQ(box->ListBoxSearchRes->currentRow(), 2);

    // A separators-only query finds nothing.
    box->EditSearch->clear();
    // Three characters are enough to start a search, so the list does open, with the not-found
    // text as its row.
    Type(QStringLiteral(" ,."));
    ASSERT_TRUE(WaitForList());
    EXPECT_EQ(box->ListBoxSearchRes->item(0)->text(), CAPTION_NOT_FOUND_FUNCTIONS);
}

// Each row shows its own picture at the left as the screen shows it: the
// function icon, the tool button's picture of a brush, a macro's icon, the
// default mark of a function without an icon of its own.
TEST_F(SearchBoxTest, RowsShowTheirFunctionOrMacroIcon)
{
    OpenPicture();
    TSearchFunctionManager& m = *form->SearchFunctionManager;
    m.ClearMassFunctions();
    // The four names share their first word, so one query brings all four rows.
    const int ids[] = {3011, 6010, 9001, 3012};
    m.AddFunction(3011, QStringLiteral("Тест баланс"))->AddValue(QStringLiteral("Тест баланс"));
    m.AddFunction(6010, QStringLiteral("Тест кисть"))->AddValue(QStringLiteral("Тест кисть"));
    TSearchFunction* macro = m.AddFunction(9001, QStringLiteral("Тест макрос"));
    macro->AddValue(QStringLiteral("Тест макрос"));
    // The macro flag and the icon number are set before the query is typed, so they are in place
    // when the row is built.
    macro->IsMacros = true;
    macro->IconNumber = 5;
    m.AddFunction(3012, QStringLiteral("Тест яркость"))->AddValue(QStringLiteral("Тест яркость"));
    Type(QStringLiteral("тест"));
    ASSERT_TRUE(WaitForList());
    ASSERT_EQ(box->ListBoxSearchRes->count(), 4);
    ASSERT_TRUE(qvtest::WaitShown(box->ListBoxSearchRes));
    // Taken from the viewport, because visualItemRect gives its rectangles in viewport
    // coordinates.
    const QImage screen = qvtest::WaitScreenStill(box->ListBoxSearchRes->viewport());
    ASSERT_FALSE(screen.isNull());
    std::map<int, QImage> icons;
    for (int row = 0; row < 4; ++row) {
        const QRect r = box->ListBoxSearchRes->visualItemRect(box->ListBoxSearchRes->item(row));
        // The icon starts 4 pixels right of the line edit's left edge and 6 below the row's top.
        // With the edit at 10 and the row at (0, 0) the square is cut at (14, 6).
        const QRect icon(r.left() + box->EditSearch->geometry().left() + 4, r.top() + 6, 16, 16);
        // One common pixel format, so that the images compare by colour and white can be tested
        // with qRgb.
        icons[RowId(row)] = screen.copy(icon).convertToFormat(QImage::Format_RGB32);
    }
    for (int a : ids)
        for (int b : ids)
            if (a < b) {
                EXPECT_TRUE(icons[a] != icons[b]) << a << " and " << b << " show the same picture";
            }
    // Id 3012 is left out, as it stands for the function that shows only the default mark.
    for (int id : {3011, 6010, 9001}) {
        const QImage& icon = icons[id];
        int coloured = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                coloured += icon.pixel(x, y) != qRgb(255, 255, 255);
        // More than 40 of the 256 pixels must differ from white, so a few stray dots do not count
        // as a picture.
        EXPECT_GT(coloured, 40) << id << ": no picture of its own";
    }
}

// Checks the side the list opens to in three places: on the start panel, then at the bottom and at
// the top of the window with a picture.
TEST_F(SearchBoxTest, ListOpensAwayFromTheEdgeTheBoxSitsOn)
{
    UseFunctions(2);
    // On the start panel the box is at the bottom: upwards.
    Type(QStringLiteral("тест"));
    ASSERT_TRUE(WaitForList());
    // The box changes its parent: the start panel while no picture is open, TLPanel once there is
    // one.
    EXPECT_EQ(box->PanelSearch->parentWidget(), form->SubActionPanel);
    // The list ends at or above the top edge of the box, so it opened upwards.
    EXPECT_LE(box->PanelSearchResult->geometry().bottom(), box->PanelSearch->geometry().top());
    QTest::mouseClick(form->OpenButton2->parentWidget(), Qt::LeftButton);
    EXPECT_FALSE(box->ResultsVisible());
    EXPECT_TRUE(EventHas(LastEvent(QStringLiteral("Поиск")), QStringLiteral("Value1"), QStringLiteral("СтартоваяПанель")));

    OpenPicture();
    EXPECT_EQ(box->PanelSearch->parentWidget(), form->TLPanel);
    EXPECT_TRUE(form->Menu(QStringLiteral("SeacrhMI"))->menuAction()->isEnabled());
    form->Command(QStringLiteral("SearchPositionBottomMI"))->trigger();
    // The query is typed again after each move, so that the list is placed anew for the new
    // position.
    box->EditSearch->clear();
    Type(QStringLiteral("тест"));
    ASSERT_TRUE(WaitForList());
    EXPECT_LE(box->PanelSearchResult->geometry().bottom(), box->PanelSearch->geometry().top());

    form->Command(QStringLiteral("SearchPositionTopMI"))->trigger();
    box->EditSearch->clear();
    Type(QStringLiteral("тест"));
    ASSERT_TRUE(WaitForList());
    EXPECT_GE(box->PanelSearchResult->geometry().top(), box->PanelSearch->geometry().bottom());

    // A click elsewhere closes the list, with the count of the rows.
    QTest::mouseClick(form->ImgView, Qt::LeftButton);
    EXPECT_FALSE(box->ResultsVisible());
    const QStringList event = LastEvent(QStringLiteral("Поиск"));
    EXPECT_TRUE(EventHas(event, QStringLiteral("Value3"), QStringLiteral("НеНайдено")));
    // Two functions were set up at the start and both match, hence the 2. When no row was chosen
    // this value holds the row count instead of a caption.
    EXPECT_TRUE(EventHas(event, QStringLiteral("Value4"), QStringLiteral("2")));

    form->Command(QStringLiteral("SearchOffMI"))->trigger();
    // isHidden asks for the panel's own state, while isVisible would also be false because of a
    // hidden parent.
    EXPECT_TRUE(box->PanelSearch->isHidden());
}

// The box over the picture draws nothing of its own but its line edit and
// button: every other pixel of the view's rows is the photo, the view's
// background or a blend of the two at the photo's edge, whether the box
// stands at the top or at the bottom.
TEST_F(SearchBoxTest, BoxOverThePictureDrawsNoLineAcrossIt)
{
    constexpr QRgb kPhoto = qRgb(200, 40, 40);
    // One flat colour, so any pixel that is neither photo nor background stands out.
    TIEBitmap bmp(3000, 2000);
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            bmp.SetPixel(x, y, uint8_t(qRed(kPhoto)), uint8_t(qGreen(kPhoto)), uint8_t(qBlue(kPhoto)));
    const QString path = dir.filePath(QStringLiteral("solid.png"));
    ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    form->showMaximized();
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    for (const char* position : {"SearchPositionTopMI", "SearchPositionBottomMI"}) {
        SCOPED_TRACE(position);
        qvtest::ClickMenuItem(*form, QString::fromLatin1(position));
        ASSERT_TRUE(box->PanelSearch->isVisible());
        const QImage shot = qvtest::WaitScreenStill(form->ImgView).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        const QRect area = form->ImgView->viewport()->geometry();
        // The view's background, in its corner (the fitted photo leaves a margin).
        const QRgb background = shot.pixel(area.left() + 2, area.bottom() - 2);
        // If the photo reached into the sampled corner, the two colours would be equal and the
        // check below would lose its second reference.
        ASSERT_NE(background, kPhoto);
        // Works in either order of a and b and allows 2 steps of rounding: for 200 and 240 it
        // accepts 198 to 242.
        const auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2; };
        // Red, green and blue are tested separately; a pixel passes only if all three lie between
        // the two colours.
        const auto ownPixel = [&](QRgb p) {
            return between(qRed(p), qRed(kPhoto), qRed(background)) &&
                   between(qGreen(p), qGreen(kPhoto), qGreen(background)) &&
                   between(qBlue(p), qBlue(kPhoto), qBlue(background));
        };
        // The box's controls, in the view's coordinates.
        QRegion controls;
        // findChildren goes down through all levels, so the parent is checked to keep only the
        // panel's direct children. The panel itself is not part of the region, so anything it
        // paints is tested.
        for (QWidget* c : box->PanelSearch->findChildren<QWidget*>())
            if (c->isVisible() && c->parentWidget() == box->PanelSearch)
                controls += QRect(form->ImgView->mapFromGlobal(c->mapToGlobal(QPoint(0, 0))), c->size());
        // Counted row by row, so that a line across the view is reported with its position; the
        // first bad row ends the test.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            int foreign = 0;
            for (int x = area.left(); x <= area.right(); ++x)
                foreign += !controls.contains(QPoint(x, y)) && !ownPixel(shot.pixel(x, y));
            ASSERT_EQ(foreign, 0) << "row " << y << ": " << std::hex << shot.pixel(area.center().x(), y);
        }
    }
}

TEST_F(SearchBoxTest, WithoutPictureARowFirstAsksForAFile)
{
    UseFunctions(1);  // id 3011, which needs a picture
    int called = 0;
    // Adds 1 when a picture is open and 100 when not, so a final 1 proves both a single run and
    // that the file was loaded before it.
    RegisterFunction(form.get(), 3011, [&] { called += form->HasPicture() ? 1 : 100; });
    {
        // Each script has its own block, so the first one is gone before the second is set up.
        ScriptedDialogs dialogs;
        dialogs.Cancel();
        Type(QStringLiteral("тест"));
        ASSERT_TRUE(WaitForList());
        QTest::keyClick(box->EditSearch, Qt::Key_Down);
        QTest::keyClick(box->EditSearch, Qt::Key_Return);
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(called, 0);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.File(SavePicture());
        box->EditSearch->clear();
        Type(QStringLiteral("тест"));
        ASSERT_TRUE(WaitForList());
        QTest::keyClick(box->EditSearch, Qt::Key_Down);
        QTest::keyClick(box->EditSearch, Qt::Key_Return);
        EXPECT_EQ(called, 1);
    }
}

// A row whose function nothing serves says so and keeps the picture.
TEST_F(SearchBoxTest, UnservedRowGivesTheMessageAndKeepsTheText)
{
    OpenPicture();
    TSearchFunctionManager& m = *form->SearchFunctionManager;
    m.ClearMassFunctions();
    m.AddFunction(6110, QStringLiteral("Тест кисть"))->AddValue(QStringLiteral("Тест кисть"));
    // A copy, so the comparison at the end is against the picture as it was before Enter.
    const TBitmap32 before = form->ImgView->Bitmap();
    Type(QStringLiteral("тест"));
    ASSERT_TRUE(WaitForList());
    ScriptedDialogs dialogs;
    // Queues the OK that closes the expected message.
    dialogs.Message(mrOk);
    QTest::keyClick(box->EditSearch, Qt::Key_Down);
    QTest::keyClick(box->EditSearch, Qt::Key_Return);
    EXPECT_EQ(dialogs.LastText(), MSG_ERR_CALL_FUNCTION);
    // A row that was served empties the box; here the query stays.
    EXPECT_EQ(box->EditSearch->text(), QStringLiteral("тест"));
    EXPECT_EQ(form->ImgView->Bitmap(), before);
}

// The brush tools found by their names start as their tool buttons do.
TEST_F(SearchBoxTest, EnterOnABrushRowStartsThatTool)
{
    OpenPicture();
    Type(QStringLiteral("штамп"));
    ASSERT_TRUE(WaitForList());
    ASSERT_GT(box->ListBoxSearchRes->count(), 0);
    // The stamp tool has to be the first row, so a single Down selects it.
    EXPECT_EQ(RowId(0), 6100);
    ScriptedDialogs dialogs;
    QTest::keyClick(box->EditSearch, Qt::Key_Down);
    QTest::keyClick(box->EditSearch, Qt::Key_Return);
    // No question and no error message came up, so the id is served and the open picture was
    // enough.
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_TRUE(form->btStamp->Down());
    auto* panel = form->findChild<QFrame*>(QStringLiteral("BrushPanel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
}

// Esc must reach the list and not the dialog, which would close on it by default.
TEST_F(SearchBoxTest, CatalogueEscClosesOnlyTheListWithTheCount)
{
    OpenPicture();
    UseFunctions(3);
    bool stillOpen = false;
    FormPhotoEffectsShowHook = [&](TFormPhotoEffects& catalogue) {
        TFunctionSearchBox* s = catalogue.Search;
        // The hook shows the window itself: key input and the isVisible check need it on screen.
        catalogue.show();
        s->EditSearch->setFocus();
        qvtest::TypeKeys(s->EditSearch, QStringLiteral("тест"), false);
        EXPECT_TRUE(QTest::qWaitFor([s] { return s->ResultsVisible() && !s->TimerSearchFunction.isActive(); }, 2000));
        EXPECT_LE(s->PanelSearchResult->geometry().bottom(), s->PanelSearch->geometry().top());
        QTest::keyClick(s->EditSearch, Qt::Key_Escape);
        EXPECT_FALSE(s->ResultsVisible());
        // Read before reject(), which closes the window in any case.
        stillOpen = catalogue.isVisible();
        catalogue.reject();
        return catalogue.result();
    };
    OpenButton2Click(form.get(), TCommandOrigin::MainToolBar);
    FormPhotoEffectsShowHook = {};
    EXPECT_TRUE(stillOpen);
    // Two messages are expected: one from the search with its place and row count, one from the
    // launcher with the way the catalogue was opened and how it ended.
    const QStringList search = LastEvent(QStringLiteral("Поиск"));
    EXPECT_TRUE(EventHas(search, QStringLiteral("Value1"), QStringLiteral("Каталог функций")));
    EXPECT_TRUE(EventHas(search, QStringLiteral("Value3"), QStringLiteral("НеНайдено")));
    EXPECT_TRUE(EventHas(search, QStringLiteral("Value4"), QStringLiteral("3")));
    const QStringList launcher = LastEvent(QStringLiteral("Каталог функций"));
    EXPECT_TRUE(EventHas(launcher, QStringLiteral("Value1"), QStringLiteral("Тулбар")));
    EXPECT_TRUE(EventHas(launcher, QStringLiteral("Value2"), QStringLiteral("Cancel")));
}

// A row chosen in the catalogue closes it with operation 23; the launcher
// then dispatches the row's id.
TEST_F(SearchBoxTest, CatalogueRowIsDispatchedByTheLauncher)
{
    OpenPicture();
    UseFunctions(1);
    int called = 0;
    RegisterFunction(form.get(), 3011, [&] { ++called; });
    FormPhotoEffectsShowHook = [&](TFormPhotoEffects& catalogue) {
        TFunctionSearchBox* s = catalogue.Search;
        catalogue.show();
        qvtest::TypeKeys(s->EditSearch, QStringLiteral("тест"), false);
        EXPECT_TRUE(QTest::qWaitFor([s] { return s->ResultsVisible() && !s->TimerSearchFunction.isActive(); }, 2000));
        QTest::keyClick(s->EditSearch, Qt::Key_Down);
        QTest::keyClick(s->EditSearch, Qt::Key_Return);
        // The window leaves its choice in these two fields: 23 says that a search row was taken,
        // and F_id says which function it names.
        EXPECT_EQ(catalogue.OperationIndex, 23);
        EXPECT_EQ(catalogue.F_id, 3011);
        EXPECT_EQ(called, 0);  // the window only chooses
        return catalogue.result();
    };
    OpenButton2Click(form.get(), TCommandOrigin::MainMenu);
    FormPhotoEffectsShowHook = {};
    // The function runs only after the hook has returned and the launcher has read the choice.
    EXPECT_EQ(called, 1);
    const QStringList launcher = LastEvent(QStringLiteral("Каталог функций"));
    EXPECT_TRUE(EventHas(launcher, QStringLiteral("Value2"), QStringLiteral("OK")));
    EXPECT_TRUE(EventHas(launcher, QStringLiteral("Value3"), QStringLiteral("Поиск")));
}

// The box's place and visibility outlive the run.
TEST_F(SearchBoxTest, PlacementPersistsAcrossARestart)
{
    OpenPicture();
    EXPECT_EQ(SearchAlign(form.get()), TopV);
    form->Command(QStringLiteral("SearchPositionBottomMI"))->trigger();
    form->close();
    form.reset();

    // The flag is still true from the first window; without this the wait below would end at once,
    // before the new window has started up.
    StartupFinished = false;
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    // The old pointer went with the old form, and the new form needs the function list loaded
    // again as well.
    box = MainSearchBox(form.get());
    LoadShippedList();
    OpenPicture();
    EXPECT_EQ(SearchAlign(form.get()), BottomV);
    EXPECT_TRUE(form->Command(QStringLiteral("SearchPositionBottomMI"))->isChecked());
    EXPECT_FALSE(box->PanelSearch->isHidden());

    // A second restart, now with the box switched off, checks that the hidden state is kept like
    // the position.
    form->Command(QStringLiteral("SearchOffMI"))->trigger();
    form->close();
    form.reset();
    StartupFinished = false;
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    box = MainSearchBox(form.get());
    LoadShippedList();
    OpenPicture();
    EXPECT_TRUE(box->PanelSearch->isHidden());
    EXPECT_TRUE(form->Command(QStringLiteral("SearchOffMI"))->isChecked());
}

}  // namespace

// A function started from the box leaves the focus there; Ctrl+Z and Ctrl+Y
// still undo and redo the photo, from the box and from every other one-line
// box the main window shows beside the photo.
TEST_F(SearchBoxTest, UndoKeysWorkOnThePhotoWhileABoxHasTheFocus)
{
    OpenPicture();
    // A widget can have the keyboard focus only in the active window, and the focus checks below
    // rely on that.
    ASSERT_TRUE(qvtest::Activate(form.get()));
    const TBitmap32 opened = form->ImgView->Bitmap();
    Type(QStringLiteral("Негатив"));
    ASSERT_TRUE(WaitForList());
    qvtest::PressKey(box->EditSearch, Qt::Key_Down);
    qvtest::PressKey(box->EditSearch, Qt::Key_Return);
    const TBitmap32 negative = form->ImgView->Bitmap();
    // Without a visible change the undo and redo checks below would prove nothing.
    ASSERT_NE(negative, opened);
    EXPECT_TRUE(box->EditSearch->hasFocus());

    QList<QWidget*> boxes;
    // Gathers the line edits, spin boxes and combo boxes the user can reach. The inner line edit
    // of a spin box or an editable combo box hands its focus to the outer widget, so it is skipped
    // as having a focus proxy.
    for (QWidget* w : form->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) &&
            w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
            boxes << w;
    // Guards against a filter that finds nothing, which would let the loop pass without a check.
    ASSERT_TRUE(boxes.contains(box->EditSearch));
    for (QWidget* w : boxes) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }, 2000));
        // Undo and then redo brings the picture back to the negative, so each box starts from the
        // same state.
        qvtest::PressKey(w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(form->ImgView->Bitmap(), opened);
        qvtest::PressKey(w, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(form->ImgView->Bitmap(), negative);
    }
    // The box's own text was left alone by the keys.
    EXPECT_TRUE(box->EditSearch->text().isEmpty());
}
