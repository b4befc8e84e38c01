// What a screen reader says for the controls of the program's windows. The
// window audit checks every window for empty, repeated and developer's
// names; these cases check what the names say where a caption is shared.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

class AccessibleNamesTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
    }

    QTemporaryDir dir;
};

QString Value(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Value) : QString();
}

// The levels window: a combo box says what it chooses, with the item it
// shows as its value; the six level boxes under two shared captions each say
// which level they hold.
TEST_F(AccessibleNamesTest, ComboBoxesAndBoxesUnderOneCaptionSayWhatTheyAre)
{
    QStringList names;
    QString comboName, comboValue;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                                       [&](QWidget& w) {
                                           auto* combo = w.findChild<QComboBox*>();
                                           ASSERT_NE(combo, nullptr);
                                           (void)QTest::qWaitFor([&] { return !qvtest::SpokenName(combo).isEmpty() &&
                                                                              qvtest::SpokenName(combo) != combo->currentText(); });
                                           comboName = qvtest::SpokenName(combo);
                                           comboValue = Value(combo);
                                           for (QWidget* c : w.findChildren<QWidget*>())
                                               if (c->isVisible() && c->inherits("QSpinBox"))
                                                   names << qvtest::SpokenName(c);
                                       }));
    EXPECT_EQ(comboName, QStringLiteral("Канал"));
    EXPECT_EQ(comboValue, QStringLiteral("Яркость"));
    EXPECT_TRUE(names.contains(QStringLiteral("Входные уровни, тени"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Выходные уровни, света"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
}

// A slider and the number box beside it stand under one caption: the
// slider says it is the slider, the box that it is the number.
TEST_F(AccessibleNamesTest, ASliderAndItsBoxTellThemselvesApart)
{
    QStringList names;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("VignetteMI")); },
                                       [&](QWidget& w) {
                                           auto spoken = [&] {
                                               names.clear();
                                               for (QWidget* c : w.findChildren<QWidget*>())
                                                   if (c->isVisible() && (c->inherits("QSlider") || c->inherits("TsVqSpinEdit")))
                                                       names << qvtest::SpokenName(c);
                                               return names.contains(QStringLiteral("Затемнение, ползунок"));
                                           };
                                           (void)QTest::qWaitFor(spoken, qvtest::kWindowWaitMs);
                                       }));
    for (const char* name : {"Затемнение, ползунок", "Затемнение, число", "Глубина, ползунок", "Глубина, число",
                             "Размытие краёв, ползунок", "Размытие краёв, число"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name << ": " << names.join(QLatin1Char('|')).toStdString();
}

}  // namespace
