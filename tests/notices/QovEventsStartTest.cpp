// The notices start on a real main window: the run counter, the program's
// own tips, the button's count and the list window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "NoticesTestUtil.h"
#include "online/notices/QovEvents.h"
#include "online/notices/QovEventsButton.h"
#include "online/notices/QovEventsStart.h"
#include "online/notices/TFormEventsList.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

using namespace noticestest;

namespace {

// The QVariant's type picks the storage: an invalid one ({}) deletes the value, an int is written
// as an integer and the rest as text, so "garbage" really lands in the registry as a string. The
// ASSERT leaves just this helper, not the calling test.
void SetSetting(const QString& name, const QVariant& value)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    if (!value.isValid())
        reg.DeleteValue(name);
    else if (value.typeId() == QMetaType::Int)
        reg.WriteInteger(name, value.toInt());
    else
        reg.WriteString(name, value.toString());
}

// Reads the stored counter without going through the code under test, so a check here does not
// itself count a run. A missing value gives -1 and sets *exists to false.
int ReadCount(bool* exists)
{
    TRegistry reg;
    OpenProgramRegistryKey(&reg);
    *exists = reg.ValueExists("CountRunsAndOpens");
    return *exists ? reg.ReadInteger("CountRunsAndOpens") : -1;
}

// A clean slate: no counter, no notices, no addresses; links go to the test.
class QovEventsStart : public qvtest::MainFormFixture {
protected:
    // The settings, the emptied events folder and the link opener are in place before the base
    // fixture sets up, so the main window starts from this state.
    void SetUp() override
    {
        SetSetting("CountRunsAndOpens", {});
        SetSetting("EventsAddress", {});
        SetSetting("WebSiteAddress", "https://site.example");
        QDir(GetUserDataPath("Events/")).removeRecursively();
        SetEventLinkOpener([this](const QUrl& url) { opened << url; });
        qvtest::MainFormFixture::SetUp();
    }
    // The base fixture goes first; then the opener, whose lambda holds this fixture's pointer, is
    // replaced by an empty one so that it cannot be called after the fixture is gone.
    void TearDown() override
    {
        qvtest::MainFormFixture::TearDown();
        SetEventLinkOpener({});
        SetSetting("WebSiteAddress", {});
    }
    // Opens a picture from a file, the path that starts the notices. A failed ASSERT returns from
    // this helper only, so the calling test still runs on.
    void OpenPicture()
    {
        const QString file = QDir(qvtest::TestHome()).filePath("photo.png");
        QImage(12, 10, QImage::Format_RGB32).save(file);
        form->OpenNewFile(file);
        ASSERT_TRUE(form->HasPicture());
    }
    TQovEventsButton* Button() const { return QovEventsButtonOf(form.get()); }
    // Links handed to the opener, in order; an empty list means that no click got through to it.
    QList<QUrl> opened;
};

// A missing counter loads as 0 and is written at once, while a stored one is raised by one before
// it is returned. That is why the absent value gives 0 but -7, taken as 0, gives 1, and unreadable
// text does the same.
TEST(QovEventsCounter, CountsRunsFromZero)
{
    SetSetting("CountRunsAndOpens", {});
    bool exists = false;
    EXPECT_EQ(LoadCountRunsAndOpens(), 0);
    EXPECT_EQ(ReadCount(&exists), 0);
    EXPECT_TRUE(exists);
    EXPECT_EQ(LoadCountRunsAndOpens(), 1);
    EXPECT_EQ(LoadCountRunsAndOpens(), 2);
    EXPECT_EQ(ReadCount(&exists), 2);
    SetSetting("CountRunsAndOpens", -7);  // below 1 counts as 0
    EXPECT_EQ(LoadCountRunsAndOpens(), 1);
    SetSetting("CountRunsAndOpens", "garbage");
    EXPECT_EQ(LoadCountRunsAndOpens(), 1);
    SetSetting("CountRunsAndOpens", {});
}

TEST(QovEventsTips, OneTipPerCountedRunAndEachOnlyOnce)
{
    ProgramDir = qvtest::BuiltProgramDir();
    QTemporaryDir dir;
    TQovEventList list(dir.path() + "/", QString());
    const QString site = "https://site.example/";
    // The index is the counter's value, which starts at 0, while the names count from 1: run 0
    // belongs to QOVEVENT_RUN1_TUTORIAL and run 5 to QOVEVENT_RUN6_SLIDEVORA.
    const char* expected[] = {"QOVEVENT_RUN1_TUTORIAL", "QOVEVENT_RUN2_POCKET",     "QOVEVENT_RUN3_JOIN",
                              "QOVEVENT_RUN4_WHITEBG",  "QOVEVENT_RUN5_CHANGEFACE", "QOVEVENT_RUN6_SLIDEVORA"};
    for (int run = 0; run < 6; ++run) {
        EXPECT_EQ(InternalEventIdForRun(run), expected[run]);
        EXPECT_TRUE(CheckQovEventsInternal(list, run, site)) << run;
        EXPECT_FALSE(CheckQovEventsInternal(list, run, site)) << run;  // already in the history
    }
    // 6 is the first value past the table and -1 lies before it; neither may add an event, so the
    // count below stays at six.
    for (int run : {6, 7, 100, -1})
        EXPECT_FALSE(CheckQovEventsInternal(list, run, site)) << run;
    ASSERT_EQ(list.GetCount(), 6);
    // New events go to the front of the list: after six additions the tip of run 0 has moved to
    // index 5 and that of run 5 is at index 0.
    const TQovEvent* tutorial = list.Event(5);
    EXPECT_EQ(tutorial->EventID, "QOVEVENT_RUN1_TUTORIAL");
    EXPECT_TRUE(tutorial->IsInternalEvent);
    EXPECT_EQ(tutorial->EventType, int(TEventType::etNews));
    EXPECT_EQ(tutorial->DateEnd, EventDateMax());
    EXPECT_EQ(tutorial->Title, QStringLiteral("Благодарим за установку программы «Кварвелинк»!"));
    EXPECT_EQ(tutorial->EventURL,
              "https://site.example/tutorial.php?utm_source=notice&utm_medium=insoft&utm_campaign=tutorial");
    EXPECT_EQ(tutorial->ImageFileName, "QOVEVENT_RUN1_TUTORIAL.png");
    EXPECT_EQ(tutorial->PngImage.size(), QSize(48, 38));
    EXPECT_EQ(list.Event(0)->EventURL,
              "https://site.example/from-soft-special.php?utm_source=cross&utm_medium=quarvelink&utm_campaign=notice");
    // Without a web address the tip comes without a link.
    EXPECT_TRUE(MakeInternalEvent("QOVEVENT_RUN2_POCKET", QString())->EventURL.isEmpty());
    EXPECT_EQ(MakeInternalEvent("QOVEVENT_UNKNOWN", site), nullptr);
}

TEST_F(QovEventsStart, FirstOpenedPictureCountsTheRunAndShowsTheTutorial)
{
    // The button is there from the start, but the run is not counted until a picture is opened
    // from a file.
    ASSERT_NE(Button(), nullptr);
    EXPECT_FALSE(QovEventStarted(form.get()));
    OpenPicture();
    EXPECT_TRUE(QovEventStarted(form.get()));
    bool exists = false;
    // The counter was deleted in SetUp, so the first load stores 0, and run 0 brings the tutorial.
    EXPECT_EQ(ReadCount(&exists), 0);
    TQovEventList* list = Button()->EventList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->Event(0)->EventID, "QOVEVENT_RUN1_TUTORIAL");
    EXPECT_EQ(list->GetCountActive(), 1);

    // The button draws the picture with the count while the tip is unseen.
    const QImage active = Button()->grab().toImage();
    list->Event(0)->UserIsSee = true;
    const QImage seen = Button()->grab().toImage();
    EXPECT_NE(active, seen);
    list->Event(0)->UserIsSee = false;

    // A second open in the same run counts nothing more.
    OpenPicture();
    // Counting again would have raised the stored 0 to 1 and added the second run's tip.
    EXPECT_EQ(ReadCount(&exists), 0);
    EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(QovEventsStart, APastedPictureStartsNothing)
{
    QImage pasted(8, 8, QImage::Format_RGB32);
    pasted.fill(Qt::red);
    QApplication::clipboard()->setImage(pasted);
    qvtest::ClickMenuItem(*form, QStringLiteral("N22"));
    ASSERT_TRUE(form->HasPicture());
    EXPECT_FALSE(QovEventStarted(form.get()));
    // Starts as true so that the check below passes only if ReadCount really found no value.
    bool exists = true;
    ReadCount(&exists);
    EXPECT_FALSE(exists);
    // The button has no list at all until the notices start, so callers of EventList() must expect
    // null.
    EXPECT_EQ(Button()->EventList(), nullptr);
}

TEST_F(QovEventsStart, LaterRunsAndTheHistory)
{
    // The fourth run's tip was shown once already: a reset counter does not bring it back.
    ASSERT_TRUE(WriteBytes(GetUserDataPath("Events/") + "internal_history.dat",
                           Utf16File("QOVEVENT_RUN4_WHITEBG\r\n")));
    // The stored 2 becomes 3 on loading, and run 3 maps to QOVEVENT_RUN4_WHITEBG, the very id
    // written to the history above; without that line the list would hold one tip.
    SetSetting("CountRunsAndOpens", 2);
    OpenPicture();
    EXPECT_EQ(CountRunsAndOpens(form.get()), 3);
    EXPECT_EQ(Button()->EventList()->GetCount(), 0);
}

TEST_F(QovEventsStart, NoTipFromTheSeventhCountedRunOn)
{
    // The stored 5 becomes 6, the first counter value without a tip. The list still exists, it is
    // merely empty.
    SetSetting("CountRunsAndOpens", 5);
    OpenPicture();
    EXPECT_EQ(CountRunsAndOpens(form.get()), 6);
    EXPECT_EQ(Button()->EventList()->GetCount(), 0);
}

TEST_F(QovEventsStart, TheListShowsTheTipAndAClickOpensItsLink)
{
    OpenPicture();
    TQovEventList* list = Button()->EventList();
    QTest::mouseClick(Button(), Qt::LeftButton);
    TFormEventsList* window = Button()->ListWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), TFormEventsList::kPanelWidth + 2);
    ASSERT_EQ(window->ListBoxEvents->count(), 1);
    EXPECT_FALSE(window->LabelEmpty->isVisible());
    // The window keeps its own note of which rows were active when it was filled, since showing
    // the list marks the events as seen.
    EXPECT_TRUE(window->EventsIsActive.value(0));
    // The tip's two lines of text, measured at the list's own width; the
    // window ends with the list.
    EXPECT_GE(window->ListBoxEvents->sizeHintForRow(0), 54);
    EXPECT_LT(window->ListBoxEvents->sizeHintForRow(0), 90);
    {
        // A short event at the front gives a row of the minimum height, 54, to compare with the
        // tutorial, which moves to row 1.
        auto shortOne = std::make_unique<TQovEvent>();
        shortOne->EventID = "short";
        shortOne->Text = "Short text";
        list->AddEvent(std::move(shortOne));
        Button()->ShowList();
        // ShowList replaces the window and destroys the old one, so each pointer from ListWindow()
        // is stale after the next call and has to be fetched again.
        TFormEventsList* two = Button()->ListWindow();
        EXPECT_EQ(two->ListBoxEvents->sizeHintForRow(0), 54);
        EXPECT_LT(two->ListBoxEvents->sizeHintForRow(1), 90);
        // Both rows at their upper bounds would give 9 + 36 + 54 + 90 + 2 = 191, so a window with
        // unused space below the list fails here.
        EXPECT_LT(two->height(), 9 + 36 + 54 + 90 + 2);
        Button()->ShowList();
        window = Button()->ListWindow();
        ASSERT_EQ(window->ListBoxEvents->count(), 2);
    }
    // QRect::bottom() is the last row inside the rectangle, hence the + 1; the - 2 and + 2 cancel.
    // A list whose bottom is 130 needs a window 140 high.
    EXPECT_EQ(window->height(), 9 + window->ListBoxEvents->geometry().bottom() + 1 - 2 + 2);
    // Showing marked it seen.
    EXPECT_EQ(list->GetCountActive(), 0);
    EXPECT_FALSE(window->PictureFor(0).isNull());

    // Row 1 is the tutorial now. visualItemRect gives viewport coordinates, so the click has to go
    // to the viewport and not to the list widget.
    const QRect item = window->ListBoxEvents->visualItemRect(window->ListBoxEvents->item(1));
    QTest::mouseClick(window->ListBoxEvents->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(),
              "https://site.example/tutorial.php?utm_source=notice&utm_medium=insoft&utm_campaign=tutorial");
    EXPECT_TRUE(list->Event(1)->UserIsClicked);
    EXPECT_FALSE(list->Event(0)->UserIsClicked);
    // The window goes away after the click, possibly only once events have been processed, so the
    // test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Button()->ListWindow() == nullptr; }, 2000));
}

TEST_F(QovEventsStart, OnlyWebLinksAreOpened)
{
    OpenPicture();
    TQovEventList* list = Button()->EventList();
    // The first three and the last have a scheme other than http or https, or none; "http:nohost"
    // has the right scheme but no host. Each round shows a fresh window, because the link is
    // changed in the event itself.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "http:nohost",
                             "ftp://site.example/x"}) {
        list->Event(0)->EventURL = QString::fromLatin1(link);
        Button()->ShowList();
        qvtest::ClickRow(Button()->ListWindow()->ListBoxEvents, 0);
        EXPECT_TRUE(opened.isEmpty()) << link;
    }
    EXPECT_TRUE(EventLinkToOpen("http://site.example/a").isValid());
}

TEST_F(QovEventsStart, AnEmptyListSaysSo)
{
    Button()->SetEventList(std::make_unique<TQovEventList>(QString(), QString()));
    Button()->ShowList();
    TFormEventsList* window = Button()->ListWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->LabelEmpty->isVisible());
    EXPECT_EQ(window->LabelEmpty->text(), QStringLiteral("Нет записей..."));
    EXPECT_FALSE(window->ListBoxEvents->isVisible());
    EXPECT_EQ(window->PanelEvents->height(), 200);
    // A second click replaces the window.
    QPointer<TFormEventsList> first = window;
    Button()->ShowList();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(Button()->ListWindow(), nullptr);
    EXPECT_TRUE(Button()->ListWindow()->isVisible());
}

TEST_F(QovEventsStart, NearTheRightEdgeTheWindowShiftsLeftWithItsArrow)
{
    Button()->SetEventList(std::make_unique<TQovEventList>(QString(), QString()));
    const QRect screen = Button()->screen()->geometry();
    const QPoint before = Button()->mapToGlobal(QPoint(Button()->width() / 2, Button()->height()));
    // Moves the form so that the middle of the button lands 30 pixels from the screen's right
    // edge. With the edge at 1919 and the button at 500 the shift is 1389, which puts it at 1889.
    form->move(form->x() + screen.right() - 30 - before.x(), form->y());
    Button()->ShowList();
    TFormEventsList* window = Button()->ListWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_LE(window->geometry().right(), screen.right() - 3);
    const QPoint tip = Button()->mapToGlobal(QPoint(Button()->width() / 2, Button()->height()));
    // DstPoint is the arrow's tip in window coordinates. However far the window moved left, its
    // position plus DstPoint must still meet the button's middle: a window at 1600 needs the tip
    // at 289 for a button at 1889.
    EXPECT_EQ(window->pos().x() + window->DstPoint.x(), tip.x());
}

// The list drops down with an arrow over its panel; beside the arrow the
// screen shows what lies behind, not black (no compositor runs here).
TEST_F(QovEventsStart, BesideTheArrowTheScreenShowsWhatIsBehind)
{
    Button()->SetEventList(std::make_unique<TQovEventList>(QString(), QString()));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    qvtest::Click(Button());
    TFormEventsList* window = nullptr;
    // The condition also assigns window, which the rest of the test uses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = Button()->ListWindow()) && window->isVisible(); }, 5000));
    ASSERT_TRUE(qvtest::WaitShown(window));
    const int arrow = window->DstPoint.x();
    const auto blackBesideArrow = [&](const QImage& shot) {
        int black = 0;
        // Looks at the rows above the panel and leaves out a band around the arrow that widens
        // upwards: with the panel at row 9 it skips 19 pixels each side in row 0 and 12 in row 7.
        // The mask drops the alpha byte, so just the colour decides.
        for (int y = 0; y < window->PanelEvents->y() - 1; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (std::abs(x - arrow) > 10 + (window->PanelEvents->y() - y) && (shot.pixel(x, y) & 0xFFFFFF) == 0)
                    ++black;
        return black;
    };
    // The screen catches up with the window's paint a moment after it is
    // shown; black that stays the whole wait is a fault.
    const QImage shot = qvtest::WaitScreen(window, [&](const QImage& s) { return blackBesideArrow(s) == 0; }, 5000);
    EXPECT_EQ(blackBesideArrow(shot), 0) << "black pixels above the panel beside the arrow";
    window->close();
}

}  // namespace
