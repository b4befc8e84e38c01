// What the accessibility bus says of the controls, against what the screen
// shows (support/BusChecks.cpp, which the window audit runs on every
// window too), in the windows and pages the faults were found in: the
// calendar wizard on its last page, the photo browser with its batch page
// hidden, the main window with the calendar panel over its history. The
// calendar designs are named by what they show, and a window opened again
// stands where the bus learnt it stood.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "calendar/panel/CalendarPanelState.h"
#include "support/MainFormFixture.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

class BusStatesTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
    }

    QTemporaryDir dir;
};

QStringList Findings(QWidget& window) { return qvtest::BusContradictions(&window); }

// The windows of the table: each opened as a user opens it, and turned to
// the page that hides others where it has pages.
struct TWindowCase {
    const char* name;
    const char* command;
    std::function<void(QWidget&)> turn = {};
};

void NextPage(QWidget& w, int times)
{
    for (int i = 0; i < times; ++i) {
        auto* next = w.findChild<QWidget*>(QStringLiteral("CreateCnd"));
        ASSERT_NE(next, nullptr);
        qvtest::Click(next);
        qvtest::Settle(100);
    }
}

TEST_F(BusStatesTest, NoWindowSaysWhatItsScreenContradicts)
{
    const TWindowCase cases[] = {
        {"Размер изображения", "N89"},
        {"Уровни", "N140"},
        {"Тонирование", "ToningMI"},
        {"Создание календаря, страница 3", "N188", [](QWidget& w) { NextPage(w, 2); }},
        {"Просмотр фотографий", "N75"},
    };
    {
        SCOPED_TRACE("the main window");
        qvtest::Settle(200);
        const QStringList found = Findings(*form);
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
    for (const TWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found;
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.command)); },
                                           [&](QWidget& w) {
                                               if (c.turn)
                                                   c.turn(w);
                                               qvtest::Settle(200);
                                               found = Findings(w);
                                           }));
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
}

// The calendar panel opens over the right column: the history under it is
// not on the screen, and the bus does not say its rows are.
TEST_F(BusStatesTest, TheCalendarPanelHidesWhatItCovers)
{
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N188")); },
                                       [&](QWidget& w) {
                                           NextPage(w, 3);  // the third press creates the calendar
                                       }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* panel = form->findChild<QWidget*>(QStringLiteral("CalendarPan"));
        return panel && panel->isVisible();
    }, qvtest::kWindowWaitMs));
    qvtest::Settle(300);
    const QStringList found = Findings(*form);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The designs of the calendar wizard are named by what their pictures
// show, each its own name, never by a number.
TEST_F(BusStatesTest, CalendarDesignsAreNamedByWhatTheyShow)
{
    QStringList names;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N188")); },
                                       [&](QWidget& w) {
                                           NextPage(w, 2);
                                           auto* list = w.findChild<QListWidget*>(QStringLiteral("TempView"));
                                           ASSERT_NE(list, nullptr);
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() > 0; }));
                                           QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
                                           for (int i = 0; i < a->childCount(); ++i)
                                               names << a->child(i)->text(QAccessible::Name);
                                       }));
    ASSERT_EQ(names.size(), kDesignPresetCount) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(QLatin1Char('|')).toStdString();
    for (const QString& n : names)
        EXPECT_FALSE(n.contains(QStringLiteral("номер")) || n.isEmpty()) << n.toStdString();
    EXPECT_EQ(names.first().toStdString(), "Светло-серый фон, фото в рамке");
    EXPECT_EQ(names.at(1).toStdString(), "Фон с переходом от зелёного к жёлтому, фото в фигурной маске");
}

// A window opened a second time stands where it stood the first time, so
// that what the bus learnt of it then still points at what is drawn.
TEST_F(BusStatesTest, AWindowOpenedAgainStandsWhereItStood)
{
    QList<QRect> places;
    for (int opening = 0; opening < 2; ++opening)
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N89")); },
                                           [&](QWidget& w) {
                                               // Once the window manager has put it where it stays.
                                               QRect last;
                                               QElapsedTimer still;
                                               still.start();
                                               (void)QTest::qWaitFor([&] {
                                                   if (w.geometry() != last) {
                                                       last = w.geometry();
                                                       still.restart();
                                                   }
                                                   return still.elapsed() > 400;
                                               }, qvtest::kWindowWaitMs);
                                               QSpinBox* width = nullptr;
                                               for (auto* box : w.findChildren<QSpinBox*>())
                                                   if (qvtest::SpokenName(box) == QStringLiteral("Ширина"))
                                                       width = box;
                                               ASSERT_NE(width, nullptr);
                                               places << QAccessible::queryAccessibleInterface(width)->rect();
                                           }));
    ASSERT_EQ(places.size(), 2);
    EXPECT_LE((places[0].topLeft() - places[1].topLeft()).manhattanLength(), 2)
        << places[0].y() << " then " << places[1].y();
}

}  // namespace
