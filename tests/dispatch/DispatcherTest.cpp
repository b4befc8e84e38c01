/*
 * Checks how a function id becomes a running command: first the table against the function list on
 * disk, then calls through CallFunction on the fixture's main form. The form tests put recording
 * handlers in place by id, by control name or by menu binding, call an id and compare what the
 * handler saw. The effects preset, read with EffectStartIdxForSearch, is state the calls share: it
 * must hold the row's mode while the handler runs and be -1 again afterwards. Ids that fail are
 * judged by the messages ScriptedDialogs collects, macros by the selection found when the play
 * button is clicked.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <set>

#include "automation/MacrosManager.h"
#include "automation/SearchFunctionManager.h"
#include "automation/dispatch/FunctionDispatcher.h"
#include "automation/dispatch/FunctionTable.h"
#include "shell/controls/ImageButton.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/errors/TErrorForm.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

namespace {

using qvtest::ScriptedDialogs;

// The table and the shipped function list name the same 126 ids.
TEST(FunctionTable, HoldsEveryIdOfTheShippedFunctionList)
{
    qvtest::PrepareProgramRun();
    const auto& table = FunctionTable();
    EXPECT_EQ(table.size(), 126u);
    TSearchFunctionManager list(ProgramDir + QStringLiteral("FunctionsList/"), QStringLiteral("ListFunction"));
    ASSERT_EQ(list.GetFunctionsCount(), 126);
    // Sets ignore order and drop repeats: an id doubled on one side alone leaves 125 members
    // against 126, so the comparison fails although both counts were right.
    std::set<int> listed;
    for (const auto& f : list.MassFunctions)
        listed.insert(f->id);
    std::set<int> known;
    for (const TFunctionRow& row : table)
        known.insert(row.id);
    EXPECT_EQ(listed, known);

    const TFunctionRow* row = FindFunctionRow(4153);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->kind, TFunctionRowKind::EffectMode);
    EXPECT_STREQ(row->control, "N102");
    EXPECT_EQ(row->mode, 2);
    // An id without a row gives null, not a neighbouring row. The message test below uses 6110
    // again for this reason.
    EXPECT_EQ(FindFunctionRow(6110), nullptr);
    for (int id : {1010, 1020, 1030, 5160})
        EXPECT_TRUE(CanCallWithoutImage(id)) << id;
    for (int id : {1040, 3012, 7000, 6010})
        EXPECT_FALSE(CanCallWithoutImage(id)) << id;
}

class DispatcherTest : public qvtest::MainFormFixture {};

// Every id reaches its own command, with the effects preset and the pressed
// tool button set up first and the preset reset afterwards.
TEST_F(DispatcherTest, EveryIdReachesItsCommand)
{
    struct Seen {
        int id = 0;
        // -2 differs from the idle -1, so a preset that was never recorded cannot pass for "no
        // preset".
        int preset = -2;
        bool buttonDown = false;
    };
    std::vector<Seen> calls;
    for (const TFunctionRow& row : FunctionTable()) {
        // The handlers run after this loop has ended, so each keeps a pointer to its row; the
        // table must therefore hand out the same lasting rows on every call.
        const TFunctionRow* r = &row;
        RegisterFunction(form.get(), row.id, [&calls, r, this] {
            Seen s;
            s.id = r->id;
            // Preset and button are read inside the handler because the preset is already back at
            // -1 once CallFunction returns.
            s.preset = EffectStartIdxForSearch();
            if (r->kind == TFunctionRowKind::Brush) {
                auto* button = form->findChild<TImageButtonIndex*>(QString::fromLatin1(r->control));
                s.buttonDown = button && button->Down();
            }
            calls.push_back(s);
        });
    }
    EXPECT_TRUE(UnregisteredFunctionIds(form.get()).empty());

    for (const TFunctionRow& row : FunctionTable()) {
        // Emptied for each id, so the size of 1 proves that this id ran one handler, once.
        calls.clear();
        ASSERT_TRUE(CallFunction(form.get(), row.id, ftSimple)) << row.id;
        ASSERT_EQ(calls.size(), 1u) << row.id;
        EXPECT_EQ(calls[0].id, row.id);
        // Row 4153, an EffectMode row of mode 2, must see 2; a row of another kind must see -1,
        // which also reveals a preset left over from the id before.
        EXPECT_EQ(calls[0].preset, row.kind == TFunctionRowKind::EffectMode ? row.mode : -1) << row.id;
        if (row.kind == TFunctionRowKind::Brush) {
            EXPECT_TRUE(calls[0].buttonDown) << row.id;
        }
        EXPECT_EQ(EffectStartIdxForSearch(), -1) << row.id;
    }
}

TEST_F(DispatcherTest, SharedControlsServeEachOfTheirIds)
{
    int lens = 0;
    int stylize = -1;
    // Registered by control name, one handler serves several ids: 5130 and 5140 both end here, so
    // lens reaches 2. The ids 4153 and 4157 share N102 and differ only in the preset, 2 and 6.
    RegisterFunctionControl(form.get(), QStringLiteral("LensCorrectionMI"), [&] { ++lens; });
    RegisterFunctionControl(form.get(), QStringLiteral("N102"), [&] { stylize = EffectStartIdxForSearch(); });
    EXPECT_TRUE(CallFunction(form.get(), 5130, ftSimple));
    EXPECT_TRUE(CallFunction(form.get(), 5140, ftSimple));
    EXPECT_EQ(lens, 2);
    EXPECT_TRUE(CallFunction(form.get(), 4153, ftSimple));
    EXPECT_EQ(stylize, 2);
    EXPECT_EQ(EffectStartIdxForSearch(), -1);
    EXPECT_TRUE(CallFunction(form.get(), 4157, ftSimple));
    EXPECT_EQ(stylize, 6);
}

// Unknown ids, ids nothing serves yet and missing macros give the message.
TEST_F(DispatcherTest, IdsNothingServesGiveTheMessage)
{
    for (int id : {6110, 0, 99999}) {
        // A fresh script for each id keeps the count of seen messages at one.
        ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        EXPECT_FALSE(CallFunction(form.get(), id, ftSimple)) << id;
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, MSG_ERR_CALL_FUNCTION);
        EXPECT_EQ(dialogs.Seen()[0].caption, QStringLiteral("Ошибка!"));
        EXPECT_TRUE(dialogs.Seen()[0].flags & MB_ICONERROR);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        EXPECT_FALSE(CallFunction(form.get(), 987654, ftMacros));
        EXPECT_EQ(dialogs.LastText(), MSG_ERR_CALL_FUNCTION);
    }
    // A command that throws is reported, and still counts as started.
    RegisterFunction(form.get(), 3080, [] { throw std::runtime_error("broken"); });
    int reports = 0;
    ShowErrorFormHook = [&](TErrorForm&) { ++reports; };
    EXPECT_TRUE(CallFunction(form.get(), 3080, ftSimple));
    // The hook refers to the local counter, so it must be cleared before the test returns.
    ShowErrorFormHook = {};
    EXPECT_EQ(reports, 1);
}

// The started main window serves every id of the table on its own, menu
// items bound by their subsystems without a registration.
TEST_F(DispatcherTest, BoundMenuItemsNeedNoRegistration)
{
    EXPECT_EQ(UnregisteredFunctionIds(form.get()), std::vector<int>{});
    for (int id : {3012, 3011, 3024, 3025, 3041, 3042, 5150})
        EXPECT_TRUE(IsFunctionRegistered(form.get(), id)) << id;
    int triggered = 0;
    form->BindCommand(QStringLiteral("N35"), [&] { ++triggered; });
    EXPECT_TRUE(CallFunction(form.get(), 5010, ftSimple));
    EXPECT_EQ(triggered, 1);
    // A registration takes precedence over the menu item.
    int registered = 0;
    // The bound action stays in place; triggered remaining at 1 shows that the registration
    // replaces it for this call and does not run beside it.
    RegisterFunction(form.get(), 5010, [&] { ++registered; });
    EXPECT_TRUE(CallFunction(form.get(), 5010, ftSimple));
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(registered, 1);
}

// A macro of the third category: the panel shows that category and row,
// then its play button runs.
TEST_F(DispatcherTest, MacroIdSelectsItsCategoryAndRowAndPlays)
{
    ASSERT_TRUE(MacrosManager);
    for (const QString& name : {QStringLiteral("Вторая"), QStringLiteral("Третья")})
        ASSERT_TRUE(MacrosManager->CreateNewCategory(name));
    // Taken after both categories were created, so it is the index of the last one and at least 1.
    const int third = MacrosManager->CategoryesCount() - 1;
    TMacrosCategory* category = MacrosManager->Category(third);
    ASSERT_TRUE(category->CreateNewMacros(QStringLiteral("Первый"), 0));
    TMacros* target = category->CreateNewMacros(QStringLiteral("Последний"), 0);
    ASSERT_TRUE(target);

    // CallFunction gets only the form and the id, so these widgets must be the form's children and
    // carry the expected object names. The form also deletes them.
    auto* categories = new QComboBox(form.get());
    categories->setObjectName(QStringLiteral("MacrosCategoryCB"));
    for (int i = 0; i < MacrosManager->CategoryesCount(); ++i)
        categories->addItem(MacrosManager->Category(i)->Name);
    auto* list = new QListWidget(form.get());
    list->setObjectName(QStringLiteral("MacrosListBox"));
    list->addItems({QStringLiteral("Первый"), QStringLiteral("Последний")});
    auto* play = new QPushButton(form.get());
    play->setObjectName(QStringLiteral("PlayMacrosBitBtn"));
    int playedCategory = -1;
    int playedRow = -1;
    // The selection is read at the click, so it must be set before play is pressed. A filled combo
    // box starts at index 0 and the list at row -1, so the expected last category and row 1 cannot
    // come from the defaults.
    QObject::connect(play, &QPushButton::clicked, [&] {
        playedCategory = categories->currentIndex();
        playedRow = list->currentRow();
    });

    EXPECT_TRUE(CallFunction(form.get(), target->ID(), ftMacros));
    EXPECT_EQ(playedCategory, third);
    EXPECT_EQ(playedRow, 1);
}

}  // namespace
