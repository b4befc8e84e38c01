/*
 * Turns gathered error data into lines of plain text, which the caller joins with newlines for the
 * error form. Both builders work only from their arguments, so the order of the appends is the
 * order of the report. When gathering the data or building the full report throws, the caller
 * falls back to the short one.
 */
#include "shell/errors/ErrorReport.h"

namespace {

// Width comes first: 1920 by 1080 gives "1920X1080". A default QSize gives "-1X-1".
QString SizeText(const QSize& s)
{
    return QString::number(s.width()) + QLatin1Char('X') + QString::number(s.height());
}

}  // namespace

QStringList BuildErrorReport(const TErrorReportData& d)
{
    QStringList lines;
    lines << QStringLiteral("App: ") + d.AppName + QStringLiteral("; Version: ") + d.Version;
    lines << QStringLiteral("CompanyOS: ") + d.OS.Vendor + QStringLiteral("; OS: ") + d.OS.System
                 + QLatin1Char(' ') + d.OS.Edition + QLatin1Char(' ') + d.OS.Bits;
    lines << QStringLiteral("ScreenSize: ") + SizeText(d.ScreenSize);
    // "nil" means no active window; a window without an object name leaves the value blank.
    lines << QStringLiteral("ActiveForm: ") + d.ActiveForm.value_or(QStringLiteral("nil"));
    lines << (d.MainFormSize ? QStringLiteral("MainFormSize: ") + SizeText(*d.MainFormSize)
                             : QStringLiteral("MainForm: nil"));
    lines << QStringLiteral("ActiveControl: ") + d.ActiveControl.value_or(QStringLiteral("nil"));
    lines << QStringLiteral("PhotoName: ") + d.PhotoName;
    lines << QStringLiteral("PhotoSize: Height=") + QString::number(d.PhotoSize.height())
                 + QStringLiteral("; Width=") + QString::number(d.PhotoSize.width());
    lines << QStringLiteral("ErrorName: ") + d.ErrorName;
    lines << QStringLiteral("ErrorMessage: ") + d.ErrorMessage;
    // The frames are appended as separate lines between the two markers. An empty but set list
    // would still print both markers.
    if (d.StackTrace) {
        lines << QStringLiteral("ErrorStackTrace: ") << QStringLiteral("Start- ") << *d.StackTrace
              << QStringLiteral("-Finish");
    } else {
        lines << QStringLiteral("ErrorStackTrace: nil");
    }
    lines << QStringLiteral("HistoryPointCount: ") + QString::number(d.HistoryPointCount) + QStringLiteral(" 0");
    lines << QStringLiteral("HistoryItemIndex : ") + QString::number(d.HistoryItemIndex);
    // Unset prints "nil", while a set but empty list prints no history line. Numbering starts at
    // 0, the oldest point.
    if (!d.HistoryCaptions) {
        lines << QStringLiteral("HistoryArray : nil");
    } else {
        for (qsizetype i = 0; i < d.HistoryCaptions->size(); ++i)
            lines << QStringLiteral("HistoryArrayIndex N") + QString::number(i) + QStringLiteral(" : ")
                         + d.HistoryCaptions->at(i);
    }
    lines << QStringLiteral("CurrentOperationText: ") + (d.BlockText.isEmpty() ? QStringLiteral("nil") : d.BlockText);
    return lines;
}

// Takes ready strings only, so it doesn't depend on the data whose gathering failed; reportFailure
// tells why.
QStringList BuildFallbackErrorReport(const QString& appName, const QString& version, const QString& errorName,
                                     const QString& errorMessage, const QString& reportFailure)
{
    return {QStringLiteral("App: ") + appName + QStringLiteral("; Version: ") + version,
            QStringLiteral("ErrorName: ") + errorName, QStringLiteral("ErrorMessage: ") + errorMessage,
            QStringLiteral("ReportError: ") + reportFailure};
}
