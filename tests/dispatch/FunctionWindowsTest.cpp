/*
 * Drives the function catalogue and the start wizard through their launchers and checks which
 * function id a button leads to and what the tracking messages then say. A show hook gets the
 * opened window, clicks in it as the user would and returns its result; the launcher then runs the
 * chosen function and reports the outcome. In the first fixture, fakes registered under the
 * function ids note their calls, while the second leaves the real commands in place. The hooks are
 * shared by the whole program, so they have to be emptied when a test ends.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <map>

#include "automation/dispatch/FunctionDispatcher.h"
#include "automation/dispatch/FunctionTable.h"
#include "automation/dispatch/FunctionWindows.h"
#include "automation/dispatch/TFormPhotoEffects.h"
#include "automation/dispatch/TWizardForm.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

namespace {

using qvtest::ScriptedDialogs;

// Searches from the newest message back and cuts the first hit into its lines, so that contains()
// compares a whole line such as "Value2=OK". With no hit the list is empty and such a check fails.
// The name is matched by its beginning: a longer event name that starts the same way is found too.
QStringList LastEvent(const QString& name)
{
    const QStringList& messages = TrackingAPI().Messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->contains(QStringLiteral("EventName=") + name))
            return it->split(QStringLiteral("\r\n"));
    return {};
}

// Every function id served by a fake that notes which one ran.
class FunctionWindowsTest : public qvtest::MainFormFixture {
protected:
    // The base class makes the form, so it goes first; the fakes are registered on that form.
    void SetUp() override
    {
        MainFormFixture::SetUp();
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
        for (const TFunctionRow& row : FunctionTable()) {
            // A copy for the lambda to keep, as the row reference ends with each pass of the loop.
            const int id = row.id;
            // Id 7000 keeps its real handler, because the wizard test launches the wizard through
            // it.
            if (id != 7000)
                RegisterFunction(form.get(), id, [this, id] { called.push_back(id); });
        }
    }
    void TearDown() override
    {
        // The hooks hold lambdas that refer to locals of the finished test; left in place they
        // would be called with dangling references.
        FormPhotoEffectsShowHook = {};
        WizardFormShowHook = {};
        MainFormFixture::TearDown();
    }
    // The file name is fixed, so a second call in the same test overwrites the first picture.
    QString SavePicture()
    {
        TIEBitmap bmp(8, 6);
        const QString path = dir.filePath(QStringLiteral("w.png"));
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        return path;
    }
    // A failed ASSERT in here ends only this helper, and the calling test goes on.
    void OpenPicture()
    {
        form->OpenNewFile(SavePicture());
        ASSERT_TRUE(form->HasPicture());
    }

    // Ids in the order in which their fakes ran. Tests empty it before a launch they want to count
    // alone.
    std::vector<int> called;
    QTemporaryDir dir;
};

// Launches the catalogue once per button, so each click is tied to its own dispatched id and its
// own tracking message.
TEST_F(FunctionWindowsTest, EveryCatalogueButtonReachesItsCommand)
{
    OpenPicture();
    // Button tag to function id, for instance tag 8 to 3012. A tag without an entry makes at()
    // throw, so a new button needs a line here as well as the new count below.
    const std::map<int, int> expected = {
        {8, 3012}, {9, 3042}, {11, 3013}, {7, 3011}, {13, 4001}, {33, 5150}, {21, 3080}, {24, 5110},
        {16, 4180}, {34, 3015}, {35, 5170}, {12, 4000}, {10, 3021}, {36, 5160}, {28, 4002}, {37, 3041},
        {26, 5130}, {32, 5100}, {31, 5070}, {30, 3014}, {20, 4231}, {14, 3071}, {15, 4003}, {27, 5120},
    };
    ASSERT_EQ(TFormPhotoEffects::Buttons().size(), 24u);
    for (const TFormPhotoEffects::TButtonInfo& b : TFormPhotoEffects::Buttons()) {
        called.clear();
        FormPhotoEffectsShowHook = [&](TFormPhotoEffects& catalogue) {
            EXPECT_TRUE(FormPhotoEffectsClicked);
            catalogue.Pages->setCurrentIndex(b.page);
            // A missing button is not clicked; the launch then runs nothing and the size check
            // below stops the test.
            QToolButton* button = catalogue.ButtonOfTag(b.tag);
            EXPECT_TRUE(button);
            if (button)
                button->click();
            return catalogue.result();
        };
        OpenButton2Click(form.get(), TCommandOrigin::StartPanel);
        // Exactly one function may run. The ASSERT also protects the read of called[0] on the next
        // line.
        ASSERT_EQ(called.size(), 1u) << b.name;
        EXPECT_EQ(called[0], expected.at(b.tag)) << b.name;
        const QStringList event = LastEvent(QStringLiteral("Каталог функций"));
        EXPECT_TRUE(event.contains(QStringLiteral("Value1=СтартоваяПанель")));
        EXPECT_TRUE(event.contains(QStringLiteral("Value2=OK")));
    }
    // The flag is true while the window is up, as checked in the hook, and must be false again
    // after the last launch.
    EXPECT_FALSE(FormPhotoEffectsClicked);
}

TEST_F(FunctionWindowsTest, CataloguePagesTurnWithTheArrows)
{
    // Built directly, without the launcher: turning pages needs neither the hook nor a visible
    // window.
    TFormPhotoEffects catalogue(form.get());
    struct Step {
        int from;
        bool forward;
        int to;
    };
    // Both directions from each of the three pages, including the wraps from 2 forward to 0 and
    // from 0 back to 2.
    for (const Step s : {Step{0, true, 1}, Step{1, true, 2}, Step{2, true, 0}, Step{0, false, 2}, Step{1, false, 0},
                         Step{2, false, 1}}) {
        catalogue.Pages->setCurrentIndex(s.from);
        // The arrows are numbered from 1 by the page they stand on: forward from page 0 is
        // ButtonNext1, back from page 2 is ButtonBack3.
        const QString name = QStringLiteral("%1%2").arg(s.forward ? "ButtonNext" : "ButtonBack").arg(s.from + 1);
        auto* arrow = catalogue.findChild<QPushButton*>(name);
        ASSERT_TRUE(arrow) << name.toStdString();
        arrow->click();
        EXPECT_EQ(catalogue.Pages->currentIndex(), s.to) << name.toStdString();
    }
}

// Without a picture: the join starts at once, any other button asks for a
// file first and the window stays open when that is cancelled.
TEST_F(FunctionWindowsTest, CatalogueWithoutPictureAsksExceptForJoin)
{
    FormPhotoEffectsShowHook = [&](TFormPhotoEffects& catalogue) {
        catalogue.ButtonOfTag(36)->click();
        return catalogue.result();
    };
    {
        ScriptedDialogs dialogs;  // no dialog expected
        OpenButton2Click(form.get(), TCommandOrigin::MainMenu);
    }
    EXPECT_EQ(called, std::vector<int>{5160});

    called.clear();
    bool stayedOpen = false;
    FormPhotoEffectsShowHook = [&](TFormPhotoEffects& catalogue) {
        ScriptedDialogs dialogs;
        dialogs.Cancel();
        catalogue.ButtonOfTag(8)->click();
        // The window counts as open while it is not accepted and no operation is recorded, -1
        // meaning none.
        stayedOpen = catalogue.result() != QDialog::Accepted && catalogue.OperationIndex == -1;
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        // Ends the window without a choice, which the launcher reports as Cancel.
        catalogue.reject();
        return catalogue.result();
    };
    OpenButton2Click(form.get(), TCommandOrigin::MainMenu);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(called.empty());
    EXPECT_TRUE(LastEvent(QStringLiteral("Каталог функций")).contains(QStringLiteral("Value2=Cancel")));
}

TEST_F(FunctionWindowsTest, EveryWizardButtonReachesItsCommand)
{
    OpenPicture();
    const std::map<int, int> expected = {{1, 1030}, {2, 5040}, {3, 5010},  {4, 5070},  {5, 5060},
                                         {6, 5080}, {13, 5160}, {14, 5050}, {7, 3011},  {8, 3012},
                                         {9, 3042}, {10, 3021}, {11, 3013}, {12, 4000}};
    // A button under the name the wizard's launch looks for; it counts its clicks over all the
    // launches below.
    auto* preview = new QPushButton(form.get());
    preview->setObjectName(QStringLiteral("Button43"));
    int previews = 0;
    QObject::connect(preview, &QPushButton::clicked, [&] { ++previews; });
    ASSERT_EQ(TWizardForm::Buttons().size(), 14u);
    for (const TWizardForm::TButtonInfo& b : TWizardForm::Buttons()) {
        called.clear();
        // Set anew for each button, as the lambda refers to the loop's own b.
        WizardFormShowHook = [&](TWizardForm& wizard) {
            EXPECT_TRUE(WizardFormClicked);
            wizard.WizardPages->setCurrentIndex(b.page);
            wizard.ButtonOfTag(b.tag)->click();
            return wizard.result();
        };
        // The dispatcher's id 7000 is the same launcher.
        EXPECT_TRUE(CallFunction(form.get(), 7000, ftSimple));
        ASSERT_EQ(called.size(), 1u) << b.name;
        EXPECT_EQ(called[0], expected.at(b.tag)) << b.name;
        EXPECT_TRUE(LastEvent(QStringLiteral("Создать изделие из фото")).contains(QStringLiteral("Value2=OK")));
    }
    // The count is not reset between the buttons, so 1 means that a single one of the 14 launches
    // clicked it.
    EXPECT_EQ(previews, 1);  // the reflection opens with its preview
    EXPECT_FALSE(WizardFormClicked);
}

// Three launches one after another: a command that needs no picture, a question that is cancelled,
// and a question answered with a file.
TEST_F(FunctionWindowsTest, WizardWithoutPicture)
{
    // The collage needs no picture and no question.
    WizardFormShowHook = [&](TWizardForm& wizard) {
        wizard.ButtonOfTag(1)->click();
        return wizard.result();
    };
    {
        ScriptedDialogs dialogs;
        VQButton1Click(form.get(), TCommandOrigin::StartPanel);
    }
    EXPECT_EQ(called, std::vector<int>{1030});
    const QStringList ok = LastEvent(QStringLiteral("Создать изделие из фото"));
    EXPECT_TRUE(ok.contains(QStringLiteral("Value1=СтартоваяПанель")));
    EXPECT_TRUE(ok.contains(QStringLiteral("Value2=OK")));

    // A frame asks for a picture; cancelled, the wizard stays open; "Закрыть"
    // sends Cancel.
    called.clear();
    bool stayedOpen = false;
    WizardFormShowHook = [&](TWizardForm& wizard) {
        // Lives only inside the hook, so the queued answer serves the question raised by the
        // click.
        ScriptedDialogs dialogs;
        dialogs.Cancel();
        wizard.ButtonOfTag(3)->click();
        stayedOpen = wizard.result() != QDialog::Accepted && wizard.OperationIndex == -1;
        wizard.NextButton->click();
        return wizard.result();
    };
    VQButton1Click(form.get(), TCommandOrigin::Undefined);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(called.empty());
    const QStringList cancel = LastEvent(QStringLiteral("Создать изделие из фото"));
    EXPECT_TRUE(cancel.contains(QStringLiteral("Value1=Неопределённое место вызова")));
    EXPECT_TRUE(cancel.contains(QStringLiteral("Value2=Cancel")));

    // With a file chosen in that question the frame command runs on it.
    WizardFormShowHook = [&](TWizardForm& wizard) {
        ScriptedDialogs dialogs;
        dialogs.File(SavePicture());
        wizard.ButtonOfTag(3)->click();
        return wizard.result();
    };
    VQButton1Click(form.get(), TCommandOrigin::StartPanel);
    EXPECT_TRUE(form->HasPicture());
    // The list was emptied before the cancelled launch, which added nothing, so the one entry
    // comes from this launch.
    EXPECT_EQ(called, std::vector<int>{5010});
}

}  // namespace

namespace {

// The catalogue over the real commands, in a window of its own for each
// command tried.
class CatalogueOriginTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
        // The text tool starts without its style gallery.
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteBool(QStringLiteral("ShowDglCheckBoxStopShowDglCheckBoxStop"), true);
    }
    void TearDown() override
    {
        FormPhotoEffectsShowHook = {};
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }
    void NewWindowWithPicture()
    {
        // The flag is global: a change made by the command tried before would otherwise carry over
        // to the new window.
        ImageModified = false;
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        TIEBitmap bmp(16, 12);
        const QString path = dir.filePath(QStringLiteral("o.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    QTemporaryDir dir;
};

}  // namespace

// The text tool and the colour module chosen in the function catalogue say
// they came from the catalogue, whether the catalogue was opened from the
// toolbar or the menu.
TEST_F(CatalogueOriginTest, CommandsChosenInTheCatalogueComeFromTheCatalogue)
{
    // Button tag and the event its command sends. Both openers are tried with both commands, four
    // runs in all.
    const struct {
        int tag;
        const char* event;
    } commands[] = {{21, "Tекст(добавить надпись)"}, {34, "Магия цвета"}};
    for (const char* opener : {"FunctionCatBtn", "CatalogOfFunctionsMI"})
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(opener) + " " + c.event);
            // Frees the old window first. Assigning the result of make_unique alone would build
            // the new form while the old one still exists.
            form.reset();
            NewWindowWithPicture();
            // Messages from earlier runs stay in the list; starting the search here keeps an old
            // event from passing for a new one.
            const qsizetype before = TrackingAPI().Messages().size();
            FormPhotoEffectsShowHook = [&](TFormPhotoEffects& catalogue) {
                for (const TFormPhotoEffects::TButtonInfo& b : TFormPhotoEffects::Buttons())
                    if (b.tag == c.tag)
                        catalogue.Pages->setCurrentIndex(b.page);
                catalogue.ButtonOfTag(c.tag)->click();
                return catalogue.result();
            };
            // The colour module's window is cancelled.
            SetModalShowHook([](QDialog& d) { d.reject(); });
            form->Command(QString::fromLatin1(opener))->trigger();
            SetModalShowHook({});
            FormPhotoEffectsShowHook = {};
            QStringList said;
            const QStringList& messages = TrackingAPI().Messages();
            // There is no break, so the newest matching message is the one kept.
            for (qsizetype i = before; i < messages.size(); ++i)
                if (messages[i].contains(QStringLiteral("EventName=") + QString::fromUtf8(c.event)))
                    said = messages[i].split(QStringLiteral("\r\n"));
            ASSERT_FALSE(said.isEmpty());
            EXPECT_TRUE(said.contains(QStringLiteral("Value1=Каталог функций"))) << said.join(' ').toStdString();
        }
}
