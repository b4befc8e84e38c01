// The Effects menu's one-click commands on a real main window: one
// "Эффект перерисовки" step each, undo, failures that leave everything as
// it was, the tilt-shift holder, and macro operation 35 recorded and replayed.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

#include <array>
#include <atomic>
#include <map>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "automation/SearchFunctionManager.h"
#include "automation/dispatch/FunctionDispatcher.h"
#include "automation/dispatch/FunctionTable.h"
#include "effects/catalogue/EffectTable.h"
#include "effects/catalogue/TFormEffect.h"
#include "effects/oneclick/EffectCommands.h"
#include "effects/oneclick/OneClickEffects.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "online/tracking/TTrackingAPI.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

// Runs each test on a real main window with a photo opened from a temporary file. The temporary
// folder is a member, so it is removed only after TearDown has finished with the window.
class OneClickCommandsTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        // The hooks outlive a test, and the functions placed in them capture its locals by
        // reference. A failed ASSERT leaves the test before its own cleanup, so they are emptied
        // here, before the window is taken down.
        OneClickEffectTestHook() = {};
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }

    // The photo goes through a PNG file, which is lossless, so the opened pixels are exactly those
    // drawn. `shade` shifts red and blue and is part of the file name, giving different photos of
    // one size separate files. A failed ASSERT returns only from this helper; the calling test
    // goes on.
    void OpenPhoto(int w, int h, int shade = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t((x * 5 + shade) & 0xFF), uint8_t((y * 3 + 40) & 0xFF),
                             uint8_t(((x ^ y) * 4 + shade) & 0xFF));
        const QString path = dir.filePath(QStringLiteral("p%1x%2_%3.png").arg(w).arg(h).arg(shade));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    // This is the window's live bitmap, which the commands change. A test that needs the earlier
    // state must copy it into a TBitmap32 before running an effect.
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    // Counts all rows of the history list, including the one for the opened photo, so tests
    // compare it with an earlier count or with the current row.
    int Steps() const { return form->HList->count(); }

    QTemporaryDir dir;
};

// The rows of the one-click table, in table order.
std::vector<const TOneClickEffect*> TableRows()
{
    int count = 0;
    const TOneClickEffect* rows = OneClickEffectTable(&count);
    std::vector<const TOneClickEffect*> out;
    for (int i = 0; i < count; ++i)
        out.push_back(&rows[i]);
    return out;
}

}  // namespace

TEST_F(OneClickCommandsTest, EveryEntryAddsOneStepThatUndoesBitForBit)
{
    OpenPhoto(120, 90);
    const TBitmap32 original = Picture();
    for (const TOneClickEffect* e : TableRows()) {
        if (!e->menuItem)
            continue;
        SCOPED_TRACE(e->menuItem);
        QAction* action = form->Command(QString::fromLatin1(e->menuItem));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        // The loop always undoes back to the same row, so the expected numbers do not grow from
        // effect to effect: from row 0, a step selects row 1 and the list has 2 entries. An undone
        // step must not pile up when the next one is added.
        const int row = form->HList->currentRow();
        action->trigger();
        EXPECT_EQ(form->HList->currentRow(), row + 1);
        EXPECT_EQ(Steps(), row + 2);
        EXPECT_EQ(form->HList->item(row + 1)->text(), CAPTION_SM_EFFECTDRAW);
        EXPECT_NE(Picture(), original);
        EXPECT_EQ(EffectCommandState(form.get()).EffectNumber, e->number);
        EXPECT_FALSE(form->BlockProcess());
        // Undo has to restore the exact pixels, and the loop relies on it as well: every effect
        // starts from the same photo, and the comparison with `original` above keeps its meaning.
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        EXPECT_EQ(Picture(), original);
    }
    // A row without a menu item (the spray) is run by its number.
    for (const TOneClickEffect* e : TableRows()) {
        if (e->menuItem)
            continue;
        SCOPED_TRACE(e->number);
        const int row = form->HList->currentRow();
        ASSERT_TRUE(EffectVostrik(form.get(), e->number));
        EXPECT_EQ(form->HList->currentRow(), row + 1);
        EXPECT_NE(Picture(), original);
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    }
}

// The table against the main window's menu items. Each row has its own
// number and its own item, which is in the row's submenu under the row's
// caption. An item named after a number ("N181") is taken for that effect
// by whoever reads the menu, so such a name belongs to the row of its number
// only: a row named after another number, or a new effect whose number an
// item of another command already carries (the old scroll is "N181"), fails.
TEST_F(OneClickCommandsTest, TableRowsAgreeWithTheMainWindowsMenuItems)
{
    // Two indexes over the same rows. emplace refuses a key that is already present, so its
    // `second` turns false at the first duplicate number or item name.
    std::map<int, const TOneClickEffect*> byNumber;
    std::map<QString, const TOneClickEffect*> byItem;
    for (const TOneClickEffect* e : TableRows()) {
        SCOPED_TRACE(e->number);
        EXPECT_TRUE(byNumber.emplace(e->number, e).second) << "two rows have number " << e->number;
        if (!e->menuItem)
            continue;
        const QString name = QString::fromLatin1(e->menuItem);
        EXPECT_TRUE(byItem.emplace(name, e).second) << "two rows have item " << e->menuItem;
        QAction* action = form->Command(name);
        ASSERT_NE(action, nullptr) << e->menuItem;
        EXPECT_EQ(action->text().toStdString(), std::string(e->caption)) << e->menuItem;
        QMenu* submenu = form->Menu(QString::fromLatin1(e->menuParent));
        ASSERT_NE(submenu, nullptr) << e->menuParent;
        EXPECT_TRUE(submenu->actions().contains(action)) << e->menuItem << " is not in " << e->menuParent;
    }
    // With no menu rows the checks above would pass without testing anything.
    ASSERT_FALSE(byItem.empty());

    // Only a name made of N and digits counts as a claim on an effect number. "N173" claims 173,
    // while "HDR2" and "N2_UndoM" claim nothing.
    const QRegularExpression numbered(QStringLiteral("^N(\\d+)$"));
    int numberedItems = 0;
    for (QAction* action : form->findChildren<QAction*>()) {
        const QString name = action->objectName();
        // The walk also finds actions belonging to child widgets. Looking the name up again keeps
        // just the action that the window itself knows by that name.
        if (name.isEmpty() || form->Command(name) != action)
            continue;  // not a command of the window
        const QRegularExpressionMatch m = numbered.match(name);
        if (!m.hasMatch())
            continue;
        ++numberedItems;
        const int claimed = m.captured(1).toInt();
        const auto row = byItem.find(name);
        SCOPED_TRACE(name.toStdString() + " \"" + action->text().toStdString() + "\"");
        // An item with a table row must carry that row's number. Any other item must carry a
        // number that no row uses: "N181" passes only as long as 181 is not in the table.
        if (row != byItem.end())
            EXPECT_EQ(row->second->number, claimed) << "the row of this item has another number";
        else
            EXPECT_EQ(byNumber.count(claimed), 0u) << "effect " << claimed << " is another command's item";
    }
    EXPECT_GT(numberedItems, int(byItem.size()));  // the walk saw the other commands too
}

// A relief and an optical effect taken from the menu with the mouse: the
// photo on screen holds the colours worked out by hand from the effects'
// formulas (the numbers of OneClickValues, whose comments show the sums).
TEST_F(OneClickCommandsTest, MenuEffectsGiveTheirFormulasColours)
{
    struct Case {
        const char* item;
        int photo;  // 0 the relief's six columns (6 x 4), 1 a red ramp (9 x 9)
        std::vector<std::array<int, 3>> pixels;  // x, y, colour
    };
    // Colours are 0xRRGGBB. In the N197 case green and blue are constant across the photo and stay
    // 100 and 30, so red alone shows where a pixel was sampled: 0x68 at column 5 is 104, between
    // that column's 100 and the next one's 120.
    const Case cases[] = {
        {"N173", 0, {{0, 0, 0x494949}, {1, 1, 0xFFFFFF}, {2, 3, 0xFFFFFF}, {3, 0, 0x000000}, {5, 2, 0x494949}}},
        {"N178", 0, {{0, 0, 0xFF0083}, {1, 2, 0xFF0059}, {2, 0, 0x00FF59}, {4, 3, 0x000000}, {5, 1, 0xFF0083}}},
        {"N197", 1, {{5, 4, 0x68641E}, {7, 4, 0x8E641E}, {2, 4, 0x23641E}, {0, 0, 0x00641E}}},
    };
    // Two sharp edges, between columns 1 and 2 and between 3 and 4, with flat colour elsewhere.
    // Green runs opposite to red and blue is constant. Columns 0 and 5 have the same colour and
    // lie away from the edges, which is why the relief expects the same result in both.
    const uint8_t red[6] = {200, 200, 0, 0, 200, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const int w = c.photo == 0 ? 6 : 9, h = c.photo == 0 ? 4 : 9;
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (c.photo == 0)
                    bmp.SetPixel(x, y, red[x], uint8_t(200 - red[x]), 50);
                else
                    bmp.SetPixel(x, y, uint8_t(20 * x), 100, 30);
            }
        const QString path = dir.filePath(QStringLiteral("values%1.png").arg(c.photo));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        const int before = Steps();
        qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item));
        EXPECT_EQ(Steps(), before + 1);
        // Stops before the pixel reads below if the picture has not kept its width, since their
        // coordinates assume it.
        ASSERT_EQ(Picture().Width(), w);
        for (const auto& e : c.pixels)
            EXPECT_EQ(Picture().Pixel(e[0], e[1]), TColor32(0xFF000000u | uint32_t(e[2])))
                << std::hex << "(" << e[0] << ", " << e[1] << ")";
    }
}

TEST_F(OneClickCommandsTest, MenuHoldsTheGroupsBetweenLiquifyAndTheCatalogue)
{
    const QList<QAction*> items = form->Menu(QStringLiteral("N21"))->actions();
    const QStringList names = {"N143", "ArtEffectsMI", "TunnelEffectsMI", "OpticsEffectsMI", "HDREffectsMI", "N107"};
    const qsizetype first = items.indexOf(form->Command(names[0]));
    // indexOf gives -1 for an item that is not in the menu. Without this stop the positions below
    // would be counted from -1. The entries must follow one another directly, so even a separator
    // between them fails the test.
    ASSERT_GE(first, 0);
    for (int i = 1; i < names.size(); ++i)
        EXPECT_EQ(items.indexOf(form->Command(names[i])), first + i) << names[i].toStdString();
    EXPECT_EQ(form->Menu(QStringLiteral("HDREffectsMI"))->actions().size(), 3);
    EXPECT_EQ(form->Menu(QStringLiteral("ArtEffectsMI"))->actions().first(), form->Command(QStringLiteral("N173")));
}

// Each command is where the Effects menu shows it, under the caption the
// function list and the search give it, and its function id runs it.
TEST_F(OneClickCommandsTest, EachEntryIsItsMenuItemItsListedFunctionAndItsNumber)
{
    struct TItem {
        const char* name;
        const char* caption;
        int number;  // the effect it runs
        int id;      // its function id
    };
    // The expected values are written out here instead of being read from the effect table, so a
    // wrong edit in the table, the menu or the function list shows up as a disagreement. The
    // number usually repeats the item's name, but HDR2 runs effect 1002.
    const struct {
        const char* submenu;
        std::vector<TItem> items;  // in menu order
    } menus[] = {
        {"ArtEffectsMI", {{"N173", "Барельеф", 173, 4191}, {"N178", "Цветной рельеф", 178, 4192},
                          {"N175", "Акварель", 175, 4193}, {"N174", "Мокрое стекло", 174, 4194},
                          {"N176", "Эффект ряби", 176, 4195}, {"N180", "Изморозь", 180, 4196}}},
        {"TunnelEffectsMI", {{"N184", "Обычный тоннель", 184, 4211}, {"N187", "Глубокий тоннель", 187, 4212},
                             {"N185", "Эффект пирамиды", 185, 4213}}},
        {"OpticsEffectsMI", {{"N193", "Отдаление", 193, 4221}, {"N197", "Сильное отдаление", 197, 4222},
                             {"N194", "Приближение", 194, 4223}, {"N199", "Сильное приближение", 199, 4224},
                             {"N195", "Эффект линзы", 195, 4225}}},
        {"HDREffectsMI", {{"HDR2", "Псевдо HDR", 1002, 4231}, {"HDR3", "Контрастный HDR", 1003, 4232},
                          {"N216", "Максимальная детализация", 216, 4233}}},
    };
    TSearchFunctionManager list(ProgramDir + QStringLiteral("FunctionsList/"), QStringLiteral("ListFunction"));
    std::map<int, QString> listed;
    // Later lookups use operator[], which gives an empty string for an id missing from the list.
    // Such an id fails the caption comparison instead of stopping the test.
    for (const auto& f : list.MassFunctions)
        listed[f->id] = f->Name;

    OpenPhoto(60, 40);
    for (const auto& m : menus) {
        SCOPED_TRACE(m.submenu);
        QMenu* menu = form->Menu(QString::fromLatin1(m.submenu));
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        // The actions are indexed by position below, so a submenu with fewer entries than expected
        // has to end the test here.
        ASSERT_EQ(actions.size(), qsizetype(m.items.size()));
        for (size_t i = 0; i < m.items.size(); ++i) {
            const TItem& item = m.items[i];
            const QString name = QString::fromLatin1(item.name);
            const QString caption = QString::fromUtf8(item.caption);
            SCOPED_TRACE(item.name);
            EXPECT_EQ(actions[qsizetype(i)], form->Command(name));
            EXPECT_EQ(actions[qsizetype(i)]->text(), caption);
            const int id = item.id;
            EXPECT_EQ(listed[id], caption);  // the shipped function list and search
            const TFunctionRow* row = FindFunctionRow(id);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(QString::fromLatin1(row->control), name);
            EXPECT_EQ(QString::fromUtf8(row->caption), caption);

            // The id runs the item's effect, and the macro step names it.
            const int at = form->HList->currentRow();
            std::vector<int> ran;
            // The hook only notes the number and returns, so the effect still runs and commits its
            // step. Comparing the whole vector also catches an id that runs an effect twice.
            OneClickEffectTestHook() = [&ran](int number) { ran.push_back(number); };
            ASSERT_TRUE(CallFunction(form.get(), id, ftSimple));
            // `ran` lives for one pass of the loop, so the hook that refers to it has to go before
            // the pass ends.
            OneClickEffectTestHook() = {};
            const int number = item.number;
            ASSERT_EQ(ran, std::vector<int>{number});
            EXPECT_EQ(EffectCommandState(form.get()).EffectNumber, number);
            EXPECT_EQ(form->HList->currentRow(), at + 1);  // one step
            qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        }
    }
    // The relief in colour: one caption in the menu, another in the usage event.
    const TOneClickEffect* colourRelief = FindOneClickEffect(178);
    ASSERT_NE(colourRelief, nullptr);
    EXPECT_STREQ(colourRelief->caption, "Цветной рельеф");
    EXPECT_STREQ(colourRelief->word, "Цветной барельеф");
}

TEST_F(OneClickCommandsTest, UsageEventsNameGroupOriginAndEffect)
{
    TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    OpenPhoto(60, 40);
    // Searches from the newest message backwards, so an older event of the same group cannot stand
    // in for the one just sent. If there is none, the empty result fails the `contains` checks.
    auto lastEvent = [](const QString& group) {
        const QStringList& messages = TrackingAPI().Messages();
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->contains(QStringLiteral("EventName=") + group))
                return *it;
        return QString();
    };
    form->Command(QStringLiteral("N173"))->trigger();
    const QString relief = lastEvent(QStringLiteral("Эффекты художественные"));
    EXPECT_TRUE(relief.contains(QStringLiteral("Value1=Главное меню"))) << relief.toStdString();
    EXPECT_TRUE(relief.contains(QStringLiteral("Value2=Барельеф"))) << relief.toStdString();

    // The product wizard's word counts for a tunnel, not for an HDR look.
    form->RunWithOrigin(TCommandOrigin::Wizard, [&] { form->Command(QStringLiteral("N184"))->trigger(); });
    EXPECT_TRUE(lastEvent(QStringLiteral("Эффекты тоннеля")).contains(QStringLiteral("Value1=Создать изделие из фото")));
    form->RunWithOrigin(TCommandOrigin::Wizard, [&] { form->Command(QStringLiteral("HDR2"))->trigger(); });
    EXPECT_TRUE(lastEvent(QStringLiteral("HDR")).contains(QStringLiteral("Value1=Неопределённое место вызова")));

    // The spray sends none.
    const qsizetype count = TrackingAPI().Messages().size();
    ASSERT_TRUE(EffectVostrik(form.get(), 177));
    EXPECT_EQ(TrackingAPI().Messages().size(), count);
}

TEST_F(OneClickCommandsTest, WatercolourSetsArtDetAndReliefShowsItsValues)
{
    // The photo is 1600 columns wide but only 12 rows high, so the effects have just 19,200 pixels
    // to work through.
    OpenPhoto(1600, 12);
    ASSERT_TRUE(EffectVostrik(form.get(), 175));
    EXPECT_EQ(EffectCommandState(form.get()).ArtDet, 3);
    ASSERT_TRUE(EffectVostrik(form.get(), 178));
    // The state belongs to the window and stays after the effect has finished, which is why the
    // relief's settings can be read here once EffectVostrik has returned.
    const TEffectCommandState& s = EffectCommandState(form.get());
    EXPECT_EQ(s.EmbossAzimuth, 30);
    EXPECT_EQ(s.EmbossElevation, 45);
    EXPECT_EQ(s.EmbossDepth, 20);
    EXPECT_TRUE(s.EmbossBumpMap);
    EXPECT_EQ(s.EmbossChannel, 0);
}

TEST_F(OneClickCommandsTest, UnknownNumberCommitsTheUnchangedPicture)
{
    OpenPhoto(40, 30);
    const TBitmap32 original = Picture();
    const int before = Steps();
    // A number with no effect behind it still counts as a successful run and adds a history step.
    // This differs from a text that is not a number, which PlayEffectDraw refuses without a step.
    ASSERT_TRUE(EffectVostrik(form.get(), 4242));
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Picture(), original);
}

TEST_F(OneClickCommandsTest, FailingEffectLeavesPictureAndHistory)
{
    OpenPhoto(60, 40);
    const TBitmap32 original = Picture();
    const int before = Steps();
    // The hook throws for whatever effect is started, so both menu commands and the replayed step
    // below fail in the same way.
    OneClickEffectTestHook() = [](int) { throw std::runtime_error("routine failed"); };
    // From the menu the error goes to the error report; nothing is committed.
    int reports = 0;
    ShowErrorFormHook = [&reports](TErrorForm&) { ++reports; };
    // An exception that escaped a thread's function would end the process, so the error has to be
    // carried back to the window's thread before it can be reported. The two commands together
    // must give exactly two reports.
    form->Command(QStringLiteral("N184"))->trigger();  // a "wait" effect: worker thread
    form->Command(QStringLiteral("N193"))->trigger();
    ShowErrorFormHook = {};
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Picture(), original);
    EXPECT_FALSE(form->BlockProcess());
    // A replayed step reports it as the step's failure.
    QString error;
    // The throwing hook is still in place. Here the text comes back through `error` with a false
    // result, so that whoever replays the macro can name the failed step.
    EXPECT_FALSE(PlayEffectDraw(form.get(), {QStringLiteral("173")}, &error));
    EXPECT_EQ(error, QStringLiteral("routine failed"));
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Picture(), original);
}

// The effect is held on its worker thread until the window's own event loop has done some work.
// The hook sets `working` and waits; the timer then looks at the notice, sends a close request and
// sets `release`, after which the hook returns and trigger() can finish.
TEST_F(OneClickCommandsTest, WaitEffectsShowTheNoticeWhileTheWindowKeepsWorking)
{
    OpenPhoto(60, 40);
    const bool could = WaitFormCanShow;
    WaitFormCanShow = true;
    // Both flags are shared between the worker thread and the window's thread, so they must be
    // atomic.
    std::atomic<bool> working{false}, release{false};
    OneClickEffectTestHook() = [&](int) {
        working = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // Runs from the window's own event loop while the effect works.
    bool noticeShown = false, timerRan = false, closeAccepted = true;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Ticks before the effect has started are ignored, because the notice need not be up yet,
        // and the checks run only once.
        if (!working || timerRan)
            return;
        timerRan = true;
        noticeShown = WaitForm() && WaitForm()->isVisible();
        // A close request meanwhile is held back: the window stays.
        QCloseEvent close;
        // sendEvent delivers the event at once, so the window's answer can be read on the next
        // line. A new event counts as accepted until its receiver ignores it.
        QCoreApplication::sendEvent(form.get(), &close);
        closeAccepted = close.isAccepted();
        release = true;
    });
    poll.start();
    // `poll` is the context object: when it is destroyed at the end of the test, a pending call is
    // dropped and cannot write to `release` after that variable is gone.
    QTimer::singleShot(10000, &poll, [&] { release = true; });  // never hang the run
    form->Command(QStringLiteral("N184"))->trigger();
    poll.stop();
    WaitFormCanShow = could;
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(noticeShown);
    EXPECT_FALSE(WaitForm() && WaitForm()->isVisible());
    EXPECT_FALSE(closeAccepted);
    EXPECT_FALSE(form->closeform_started);
    EXPECT_EQ(form->HList->item(form->HList->currentRow())->text(), CAPTION_SM_EFFECTDRAW);
}

TEST_F(OneClickCommandsTest, WhileTiltShiftHoldsTheEffectChangesThePictureWithoutAStep)
{
    OpenPhoto(60, 40);
    const TBitmap32 original = Picture();
    const int before = Steps();
    // The test plays the part of the tilt-shift window: it takes the block and sets that window's
    // text. The effect must then change the pixels only, leaving the history, the text and the
    // block to the holder.
    form->SetBlockProcess(true);
    form->BlockText = QStringLiteral("Эффект миниатюры");
    ASSERT_TRUE(EffectVostrik(form.get(), 173));
    EXPECT_NE(Picture(), original);
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(form->BlockText, QStringLiteral("Эффект миниатюры"));
    EXPECT_TRUE(form->BlockProcess());  // the tilt-shift window still holds the picture
    // The test took the block itself, so it also gives it back before the window is taken down.
    form->SetBlockProcess(false);
}

TEST_F(OneClickCommandsTest, MacroOfThreeEffectsReplaysOnAnotherPhoto)
{
    OpenPhoto(90, 70);
    form->StartMacroRecording();
    for (const char* item : {"N173", "N193", "HDR2"})
        form->Command(QString::fromLatin1(item))->trigger();
    std::unique_ptr<TMacros> recorded = form->StopMacroRecording();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->OperationsCount(), 3);
    const QStringList numbers = {"173", "193", "1002"};
    for (int i = 0; i < 3; ++i) {
        // All three commands are recorded as the same operation and differ only in their single
        // parameter, the effect number as text. HDR2 is therefore stored as "1002", not under its
        // menu name.
        EXPECT_EQ(recorded->Operation(i)->ID, int(TMacroOperationId::EffectDraw));
        EXPECT_EQ(recorded->Operation(i)->ParamPieces(), QStringList{numbers[i]});
    }

    // Recording has already stopped, so opening this photo and the steps done by hand do not enter
    // the macro. Its size and colours differ from the first photo's, so pixels remembered from the
    // recording could not match.
    OpenPhoto(110, 80, 60);
    const TBitmap32 other = Picture();
    for (const char* item : {"N173", "N193", "HDR2"})
        form->Command(QString::fromLatin1(item))->trigger();
    const TBitmap32 byHand = Picture();
    ASSERT_NE(byHand, other);
    // Selecting the first history row brings back the freshly opened photo. The replay must start
    // from there; otherwise it would apply the effects on top of those done by hand.
    qvtest::ClickRow(form->HList, 0);
    ASSERT_EQ(Picture(), other);

    QString error;
    ASSERT_TRUE(form->PlayMacros(*recorded, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), byHand);
    EXPECT_FALSE(form->BlockProcess());
}

// A damaged effect number is refused before anything runs: no step, no change.
TEST_F(OneClickCommandsTest, NonNumericStepIsRefusedBeforeAnythingRuns)
{
    OpenPhoto(40, 30);
    const TBitmap32 original = Picture();
    const int before = Steps();
    // Kept to show that a refused step does not even record its number: the state must still name
    // whatever it named before the call.
    const int number = EffectCommandState(form.get()).EffectNumber;
    QString error;
    EXPECT_FALSE(PlayEffectDraw(form.get(), {QStringLiteral("abc")}, &error));
    EXPECT_EQ(error, QStringLiteral("Номер эффекта «abc» не является числом."));
    EXPECT_EQ(EffectCommandState(form.get()).EffectNumber, number);
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Picture(), original);
}

TEST_F(OneClickCommandsTest, FishEyeLeavesTheGeometricModeListOnItsFirstEntry)
{
    OpenPhoto(60, 40);
    bool shown = false;
    // The hook acts as the user: it moves the mode list to its last entry and then cancels. An
    // ASSERT in here leaves only the hook, so `shown` is checked afterwards to prove that the
    // right dialog appeared.
    SetModalShowHook([&](QDialog& d) {
        auto* w = qobject_cast<TFormEffect*>(&d);
        ASSERT_NE(w, nullptr);
        shown = true;
        EXPECT_EQ(w->MegaTabs->currentIndex(), ecGeometric);
        w->Modes[ecGeometric]->setCurrentIndex(w->Modes[ecGeometric]->count() - 1);
        d.reject();
    });
    FishEye(form.get());
    EXPECT_TRUE(shown);
    // The effect window is still there after its dialog has closed, so a choice left in the list
    // would be met at the next opening. The first entry has to be selected again even after a
    // cancel.
    EXPECT_EQ(FormEffect(form.get())->Modes[ecGeometric]->currentIndex(), 0);
    EXPECT_EQ(FormEffect(form.get())->Modes[ecGeometric]->currentText(), QStringLiteral("Рыбий глаз"));
}
