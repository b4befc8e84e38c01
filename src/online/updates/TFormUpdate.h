#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;
struct THttpResult;

// The update window: a progress and message panel while the list is fetched
// or when there is nothing to offer, and the new-version panel with the
// version, up to four changes and the download button. The menu command
// shows it at once; the automatic check keeps it hidden and shows it only
// for a newer version.
class TFormUpdate : public QDialog {
public:
    explicit TFormUpdate(QWidget* owner);

    // Starts the check, once per window.
    void FormActivate();
    // Applies a finished download (on the interface thread).
    void ShowResult(const THttpResult& result);
    // The text of a downloaded list, or the failure of the download.
    void ShowResult(const QString& text, const QString& error);

    bool Cancelled() const { return m_cancelled; }
    bool CheckStarted() const { return !m_firstActive; }
    bool ResultShown() const { return m_resultShown; }
    // The check's answer (or its failure) has come, shown or not.
    bool AnswerReceived() const { return m_answerReceived; }

    QWidget* PanelCheck = nullptr;
    QLabel* ImageWeb = nullptr;
    QLabel* LabelCheck = nullptr;
    QWidget* PanelBottom = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QWidget* PanelClient = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelText = nullptr;
    QLabel* Labels[4] = {};
    QWidget* PanelButtons = nullptr;
    QPushButton* ButtonMiddle = nullptr;
    QPushButton* ButtonClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowMessage(const QString& text);
    void ButtonCancelClick();
    void ButtonMiddleClick();

    bool m_firstActive = true;
    bool m_cancelled = false;
    bool m_resultShown = false;
    bool m_answerReceived = false;
};

// The start-up entry: when the last successful check ("CheckUpdates") is
// more than four days old and no modal window is open, checks in the
// background with a hidden window owned by `owner`; true when it started.
bool CheckUpdatesIfDue(QWidget* owner);
// The menu command "Проверить обновления": replaces the current update
// window by a new one and shows it modally until it is closed.
void MenuItemCheckUpdateClick(QWidget* mainForm);
// The current update window, or null.
TFormUpdate* CurrentUpdateWindow();
