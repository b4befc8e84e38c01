#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

#include "shell/errors/SystemDescription.h"

// Everything the error report tells, gathered once when an error reaches the
// application. An empty optional is written as "nil".
struct TErrorReportData {
    QString AppName;
    QString Version;
    TSystemDescription OS;
    QSize ScreenSize{0, 0};
    std::optional<QString> ActiveForm;
    std::optional<QSize> MainFormSize;
    std::optional<QString> ActiveControl;
    QString PhotoName;
    QSize PhotoSize{0, 0};  // 0 x 0 without a picture
    QString ErrorName;
    QString ErrorMessage;
    std::optional<QStringList> StackTrace;
    int HistoryPointCount = 0;
    int HistoryItemIndex = -1;
    std::optional<QStringList> HistoryCaptions;  // no history store: nil
    QString BlockText;
};

// The plain-text report, one entry per line, in the order support reads it.
QStringList BuildErrorReport(const TErrorReportData& data);

// The short report used when gathering the full one failed: the program, the
// error, and what went wrong while gathering.
QStringList BuildFallbackErrorReport(const QString& appName, const QString& version, const QString& errorName,
                                     const QString& errorMessage, const QString& reportFailure);
