// A camera file opened through "Файл > Открыть" while its helper says
// nothing, or trickles frames a byte at a time: the window keeps answering,
// the wait notice comes up after its delay with "Отмена", which gives the
// open up (the photo on show stays, no message, no helper left running),
// and a request that outlasts its budget ends as a damaged file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <vector>

#include "document/raw/TFormOpenRAW.h"
#include "platform/gr32/TImgView32.h"
#include "platform/rawproc/RawProcess.h"
#include "raw/BayerDng.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "support/HelperStandIns.h"
#include "support/HelperWaitWatch.h"
#include "support/MainFormFixture.h"
#include "support/RawDevelopSteps.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// A stand-in helper named as the real one (so the tests see it among the
// program's helpers). `answer` runs with the channel as descriptor 3; a
// stand-in that reaches the end of its own leaves `ended` behind.
QString StandInHelper(const QString& folder, const QString& kind, const QByteArray& answer)
{
    const QString dir = QDir(folder).filePath(kind);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QLatin1String(rawwire::kDecoderProgramName));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The confinement report is not this helper's to give.
    f.write("#!/bin/sh\nexec 4>&-\n" + answer + "\ntouch '" + QFile::encodeName(path) + ".ended'\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Says nothing for a minute.
QByteArray Silence() { return "i=0\nwhile [ $i -lt 60 ]; do sleep 1; i=$((i+1)); done"; }

// Progress frames (kind 102, 4 bytes of stage 1), a byte every 50 ms, for
// about half a minute: the answer never comes, but the channel is never
// quiet for long.
QByteArray Trickle()
{
    return "i=0\nwhile [ $i -lt 30 ]; do\n"
           "  for b in 146 000 000 000 000 000 000 000 004 000 000 000 000 000 000 000 001 000 000 000; do\n"
           "    printf \"\\\\$b\" >&3; sleep 0.05\n"
           "  done\n"
           "  i=$((i+1))\n"
           "done";
}

class RawHelperWaitTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetWaitNoticeHook({});
        TFormOpenRAW::SetShowHook({});
        TRawDecoderProcess::SetTimeLimit(0);
        TRawDecoderProcess::SetProgram(m_installed);
        TRawDecoderProcess::EndIdleHelpers();
        qvtest::MainFormFixture::TearDown();
    }

    QTemporaryDir dir;
    const QString m_installed = TRawDecoderProcess::Program();
};

TEST_F(RawHelperWaitTest, TheWindowAnswersTheNoticeComesAndEndsTheWaitOrTheBudgetDoes)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const QString shownPath = dir.filePath(QStringLiteral("shown.png"));
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(shownPath));
    form->OpenNewFile(shownPath);
    ASSERT_EQ(form->ImgView->Bitmap().Width(), 40);
    const QString shot = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(shot));

    const struct {
        const char* name;
        QByteArray answer;
        int budgetMs;   // 0: the program's own, which the test never waits out
        bool pressCancel;
    } cases[] = {
        {"silent", Silence(), 0, true},
        {"trickle", Trickle(), 0, true},
        {"trickle-past-budget", Trickle(), 1500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString helper = StandInHelper(dir.path(), QString::fromLatin1(c.name), c.answer);
        TRawDecoderProcess::EndIdleHelpers();
        TRawDecoderProcess::SetProgram(helper);
        TRawDecoderProcess::SetTimeLimit(c.budgetMs);

        qvtest::ScriptedDialogs dialogs;
        dialogs.File(shot);
        if (!c.pressCancel)
            dialogs.Message(IDOK);
        const qvtest::THelperWaitSeen seen = qvtest::WatchHelperWait(
            [&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); }, c.pressCancel);

        EXPECT_EQ(seen.notices, 1);
        EXPECT_GE(seen.noticeAfterMs, kWaitNoticeDelayMs);
        EXPECT_TRUE(seen.cancelShown);
        EXPECT_TRUE(seen.ticked) << "the window's timer stood still while the helper was waited for";
        if (c.pressCancel) {
            // Given up without a word (the file dialog was the one question).
            EXPECT_EQ(dialogs.Seen().size(), 1u) << dialogs.LastText().toStdString();
        } else {
            EXPECT_TRUE(dialogs.LastText().startsWith(MSG_FILE_NOT_OPEN + QLatin1Char('\n') +
                                                      QDir::toNativeSeparators(shot) + QStringLiteral("\nФайл повреждён")))
                << dialogs.LastText().toStdString();
        }
        // The window is as it was before.
        EXPECT_EQ(form->CurrentFileName, QFileInfo(shownPath).absoluteFilePath());
        EXPECT_EQ(form->ImgView->Bitmap().Width(), 40);
        EXPECT_FALSE(WaitForm()->isVisible());
        // The helper waited for was ended by the program, not by its own end.
        ASSERT_EQ(seen.waitedFor.size(), 1u);
        EXPECT_TRUE(qvtest::HelperChildren().empty());
        EXPECT_FALSE(QFileInfo::exists(helper + QStringLiteral(".ended")));
    }
}

// A development in the RAW window that takes long (a full-size preview of a
// large photo): the notice comes up over it with "Отмена", which ends the
// development and its helper at once; the window stays, showing the
// picture it showed, and "Продолжить" then develops in a new helper.
TEST_F(RawHelperWaitTest, ALongDevelopmentInTheRawWindowIsCalledOffOnItsNotice)
{
    const QString path = dir.filePath(QStringLiteral("large.dng"));
    ASSERT_TRUE(qvtest::WriteSlowDng(path, 6000, 4000));
    bool pressed = false, stayed = false, sameWidth = false;
    std::vector<pid_t> developing;
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        dlg->show();
        EXPECT_TRUE(qvtest::WaitShown(dlg));
        const int shownWidth = dlg->Bitmap().Width();
        SetWaitNoticeHook([&](QWidget& notice, bool up) {
            if (!up || pressed || !TFormOpenRAW::Busy())
                return;
            developing = qvtest::HelperChildren();
            pressed = true;
            qvtest::Click(static_cast<TWaitForm&>(notice).ButtonCancel);
        });
        qvtest::StartFullSizePreview(*dlg);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed && !TFormOpenRAW::Busy(); }, 60000));
        SetWaitNoticeHook({});
        stayed = dlg->isVisible();
        sameWidth = dlg->Bitmap().Width() == shownWidth;
        qvtest::Click(dlg->ButtonOpen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 120000));
        return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    });
    qvtest::ScriptedDialogs dialogs;   // no message expected
    form->OpenNewFile(path);
    ASSERT_TRUE(pressed) << "no notice came up over the development";
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(sameWidth);
    ASSERT_EQ(developing.size(), 1u);
    EXPECT_TRUE(::kill(developing[0], 0) != 0 && errno == ESRCH);
    EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
    EXPECT_EQ(form->ImgView->Bitmap().Width() * form->ImgView->Bitmap().Height(), 6000 * 4000);
}

}  // namespace
