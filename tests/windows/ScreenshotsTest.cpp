// The README's pictures, taken from the program as a user sees it when
// QV_SCREENSHOT_DIR names a folder (scripts/screenshots runs it on a private
// X server of each screen size); without it there is nothing to do. A shot
// of a black window or of a caption cut off fails instead of being saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QScreen>

#include "shell/mainform/TMainForm.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"
#include "windows/WindowAudit.h"

namespace {

TEST(Screenshots, TheProgramAsAUserSeesIt)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    std::unique_ptr<TMainForm> form = qvaudit::StartProgram();
    ASSERT_TRUE(form);
    QScreen* screen = form->screen();
    ASSERT_TRUE(screen);
    const QSize size = screen->geometry().size();
    const QString suffix = QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());

    auto shoot = [&](const QString& name, QWidget* window) {
        (void)qvtest::WaitScreenStill(window);
        const qvtest::TCheckContext c{name, qvaudit::AuditPhotoSize(), qvaudit::kIntendedElides};
        bool clean = true;
        for (const qvtest::TWindowFinding& f : qvtest::CheckPainted(c, window) + qvtest::CheckCaptions(c, window)) {
            // Tool-bar buttons a narrow screen has no room for wait behind
            // the bar's "»", as they should.
            if (window == form.get() && f.subject.startsWith(QStringLiteral("tool-bar button")))
                continue;
            ADD_FAILURE() << f.Text().toStdString();
            clean = false;
        }
        if (!clean)
            return;
        // The whole screen, the window manager's frames included.
        const QString file = QDir(dir).filePath(name + suffix);
        EXPECT_TRUE(screen->grabWindow(0).save(file)) << file.toStdString();
        printf("saved %s\n", qPrintable(file));
    };

    {
        qvaudit::TAudit audit(*form);
        shoot(QStringLiteral("start"), form.get());
        ASSERT_TRUE(qvaudit::OpenPhoto(audit));
        shoot(QStringLiteral("main-photo"), form.get());
        const std::pair<const char*, const char*> windows[] = {
            {"lighting", "N215"},    // Изображение › Коррекция освещения
            {"vignette", "VignetteMI"},  // Изображение › Виньетирование
            {"watermark", "WaterMakeMI"},  // Оформление › Водяной знак
        };
        for (const auto& window : windows) {
            // Named copies: clang 14 refuses lambdas that capture structured bindings.
            const QString name = QString::fromLatin1(window.first);
            const QString command = QString::fromLatin1(window.second);
            qvtest::WithNextWindow([&] { qvaudit::Press(*form, command); },
                                   [&](QWidget& w) { shoot(name, &w); });
        }
    }
    qvaudit::StopProgram(form);
}

}  // namespace
