#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The window that shows an error report and asks the user to send it to
// support. Lives only while one report is shown.
class TErrorForm : public QDialog {
    Q_OBJECT
public:
    explicit TErrorForm(QWidget* parent = nullptr);

    QFrame* MainPanel = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* sLabel7 = nullptr;
    QPlainTextEdit* ErrMemo = nullptr;
    QFrame* sPanel1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;

    // The support page the report button opens. Without one the button is
    // hidden: there is nowhere to send the report.
    QString Support_URL() const { return m_supportURL; }
    void SetSupport_URL(const QString& url);

public slots:
    void FormCreate();
    void BitBtn1Click();

private:
    QString m_supportURL;
};
