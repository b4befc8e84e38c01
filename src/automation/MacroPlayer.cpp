#include "automation/MacroPlayer.h"

#include <QScopeGuard>

#include <exception>
#include <optional>

#include "automation/MacroOperationTable.h"
#include "automation/MacroTexts.h"
#include "automation/MacrosManager.h"
#include "platform/win/TIniFile.h"

QString ReplayCaption(const QString& macrosName)
{
    return MacroText("CAPTION_SCRIPT") + QLatin1Char(' ') + macrosName;
}

namespace {

// Why a step cannot be played as stored, or an empty text: an operation the
// program does not know. A value beyond its control's range is no reason:
// the player sets the control, which clamps it, as an older macro file
// expects; a piece that is no number takes its default.
QString StepProblem(const QString& macrosName, int index, const TOperation& op)
{
    if (!FindMacroOperation(op.ID))
        return MacroText("MSG_MACROS_STEP_UNKNOWN").arg(macrosName, QString::number(index + 1), QString::number(op.ID));
    return QString();
}

}  // namespace

TPlayMacrosResult TMacros::Play(TMacrosManager& manager, IMacroPlayerHost& host, QString* error)
{
    manager.Processing = true;
    manager.FirstOperationGone = false;
    manager.LastIsProcessing = false;
    manager.CancelPressed = false;

    int checkedCount = 0;
    int lastChecked = -1;
    // The replay's own usage event, sent at every end.
    auto sendEvent = [&](int executedSteps, bool ok) {
        host.SendUsageEvent(QStringLiteral("Сценарий: Выполнен"),
                            {Name, QString::number(OperationsCount()), QString::number(checkedCount),
                             QString::number(executedSteps), ok ? QStringLiteral("Успешно") : QStringLiteral("НеУспешно"),
                             QString(), QString(), QString()});
    };
    for (int i = 0; i < OperationsCount(); ++i)
        if (Operations[size_t(i)]->Checked) {
            ++checkedCount;
            lastChecked = i;
        }

    // Every step to be played is checked first: a damaged macro changes nothing.
    for (int i = 0; i <= lastChecked; ++i) {
        const TOperation& op = *Operations[size_t(i)];
        if (!op.Checked)
            continue;
        const QString problem = StepProblem(Name, i, op);
        if (problem.isEmpty())
            continue;
        manager.Processing = false;
        sendEvent(0, false);
        if (error)
            *error = problem;
        return playmaRefused;
    }

    host.SetUserEventsEnabled(false);
    // The picture the replay started from: a cancelled or failed replay
    // returns to it and leaves the history exactly as it was.
    const TBitmap32 start = host.Picture();
    std::optional<TBitmap32> penUltimate;
    std::optional<TBitmap32> spare;
    manager.SetPenUltimateBitmap(nullptr);
    int executed = 0;
    bool failed = false;
    bool refused = false;
    QString reason;

    {
        auto clearPen = qScopeGuard([&manager] { manager.SetPenUltimateBitmap(nullptr); });
        try {
            for (int i = 0; i <= lastChecked; ++i) {
                host.ProcessEvents();
                manager.LastIsProcessing = i == lastChecked;
                if (manager.CancelPressed)
                    break;
                host.SetProgress(i + 1);
                const TOperation& op = *Operations[size_t(i)];
                if (!op.Checked)
                    continue;
                // Keep the picture from before the previous step for the fade step.
                if (executed == 0) {
                    penUltimate = start;
                } else if (executed == 1) {
                    spare = host.Picture();
                } else {
                    penUltimate = std::move(spare);
                    spare = host.Picture();
                }
                manager.SetPenUltimateBitmap(penUltimate ? &*penUltimate : nullptr);
                QString stepError;
                if (!host.RunOperation(op.ID, op.ParamPieces(), &stepError)) {
                    failed = true;
                    refused = true;
                    if (stepError.isEmpty())
                        stepError = QStringLiteral("операция не выполнена.");
                    reason = MacroText("MSG_MACROS_STEP_REFUSED")
                                 .arg(Name, QString::number(i + 1), MacroOperationName(op.ID), stepError);
                    break;
                }
                ++executed;
            }
        } catch (const std::exception& e) {
            failed = true;
            reason = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failed = true;
            reason = QStringLiteral("unknown error");
        }
    }

    host.SetUserEventsEnabled(true);
    manager.Processing = false;
    manager.LastIsProcessing = false;
    if (failed || manager.CancelPressed) {
        host.RestorePicture(start);
    } else if (executed > 0) {
        host.CommitReplay(ReplayCaption(Name));
        manager.FirstOperationGone = true;
    }

    sendEvent(executed, !failed);
    if (failed && error)
        *error = reason;
    return refused ? playmaRefused : failed ? playmaNone : playmaOK;
}
