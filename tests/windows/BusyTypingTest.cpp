// Typing on a busy machine: keys come from the X server one by one, a few
// dozen milliseconds apart, while the window's work (a preview worked out
// again after each change, a loaded machine) holds the event loop longer
// than that between them. The value typed arrives whole: every key is
// taken, in order, and what the box shows and the window applies is the
// number typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

#include "corrections/levels/TLevelsMod.h"
#include "corrections/resize/TRasm.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

// Keys through the X server as a user's keyboard sends them, `delayMs`
// apart, while this process's event loop keeps running.
class XTyping {
public:
    void Start(const QStringList& args)
    {
        m_xdotool.start(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(m_xdotool.waitForStarted(30000));
    }
    // Waits, running the event loop, until every key was sent.
    void Finish()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_xdotool.state() == QProcess::NotRunning; }, 120000))
            << "xdotool never finished";
        EXPECT_EQ(m_xdotool.exitCode(), 0) << m_xdotool.readAllStandardError().toStdString();
    }
    void Type(const QString& text, int delayMs)
    {
        Start({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
        Finish();
    }
    void Keys(const QStringList& keys, int delayMs)
    {
        Start(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + keys);
        Finish();
    }

private:
    QProcess m_xdotool;
};

// A busy event loop: every `everyMs` the interface thread is held for
// `holdMs`, as a slow preview or a loaded machine holds it.
class BusyLoop {
public:
    BusyLoop(int everyMs, int holdMs)
    {
        m_timer.setInterval(everyMs);
        QObject::connect(&m_timer, &QTimer::timeout, [holdMs] { QThread::msleep(holdMs); });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class BusyTyping : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        qvtest::OpenGradientPicture(*form, dir, 400, 300);
    }
    QTemporaryDir dir;
};

QString Shown(QSpinBox* box) { return box->findChild<QLineEdit*>()->text(); }

}  // namespace

// "3000" typed into the width of "Размер изображения", key by key: the box
// shows 3000 and "Применить" makes the picture 3000 wide.
TEST_F(BusyTyping, ResizeWidthTakesEveryKey)
{
    qvtest::ScriptedDialogs dialogs;
    bool typed = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N89")); },
                           [&](QWidget& w) {
                               auto* rasm = dynamic_cast<TRasm*>(&w);
                               ASSERT_NE(rasm, nullptr);
                               ASSERT_TRUE(qvtest::Activate(rasm));
                               qvtest::Click(rasm->PxW);
                               ASSERT_TRUE(rasm->PxW->hasFocus());
                               XTyping keys;
                               keys.Keys({QStringLiteral("ctrl+a")}, 0);
                               {
                                   BusyLoop busy(60, 200);
                                   keys.Type(QStringLiteral("3000"), 80);
                               }
                               (void)QTest::qWaitFor([&] { return Shown(rasm->PxW) == QLatin1String("3000"); }, 10000);
                               EXPECT_EQ(Shown(rasm->PxW), QStringLiteral("3000"));
                               typed = true;
                               qvtest::Click(rasm->Button1);
                           });
    ASSERT_TRUE(typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Width() != 400; }, 30000));
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 3000);
    EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
}

// "Входные уровни, тени" of "Уровни" takes its value by its arrows (the box
// itself is read-only): twenty presses of Up, each previewed on the picture
// while the loop is held, give 20, and OK commits levels with black at 20.
TEST_F(BusyTyping, LevelsShadowsTakeEveryArrow)
{
    qvtest::ScriptedDialogs dialogs;
    bool pressed = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                           [&](QWidget& w) {
                               auto* levels = dynamic_cast<TLevelsMod*>(&w);
                               ASSERT_NE(levels, nullptr);
                               ASSERT_TRUE(levels->chckbxPreview->isChecked());
                               ASSERT_TRUE(qvtest::Activate(levels));
                               QSpinBox* shadows = levels->updwnLevelsLowInput;
                               qvtest::Click(shadows);
                               ASSERT_TRUE(shadows->hasFocus());
                               XTyping keys;
                               {
                                   BusyLoop busy(60, 200);
                                   // Digits first: the read-only box refuses them and stays at 0.
                                   keys.Type(QStringLiteral("20"), 80);
                                   keys.Keys(QStringList(20, QStringLiteral("Up")), 80);
                               }
                               (void)QTest::qWaitFor([&] { return shadows->value() == 20; }, 10000);
                               EXPECT_EQ(shadows->value(), 20);
                               EXPECT_EQ(Shown(shadows), QStringLiteral("20"));
                               EXPECT_EQ(levels->Levels().low_input[0], 20);
                               pressed = true;
                               qvtest::Click(levels->btbtnOK);
                           });
    ASSERT_TRUE(pressed);
    // Red 10 lies below the black point of 20 and becomes 0; red 200 is
    // stretched over the rest of the range: 255 * 180 / 235.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->GetBlockProcess(); }, 30000));
    const TBitmap32& picture = form->ImgView->Bitmap();
    EXPECT_EQ(RedComponent(picture.Pixel(10, 5)), 0);
    EXPECT_NEAR(RedComponent(picture.Pixel(200, 5)), 195, 1);
    EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
}
