// A screen reader presses a control by its default action over the
// accessibility bus (the first action its interface offers). For every kind
// of button the program uses, that press does what a mouse click does: the
// owner hears the same click and the window shows the same.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "effects/catalogue/TFormEffect.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"
#include "windows/WindowAudit.h"

namespace {

class BusPressTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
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

}  // namespace
