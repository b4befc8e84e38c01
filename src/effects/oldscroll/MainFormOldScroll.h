#pragma once

// The main window's old-scroll command ("Старинный свиток", N181) and macro
// operation 40: the hidden panel `SvitPanel` holds the three settings and the
// handlers that render and commit, which the dialog's OK and a replay press.

#include <QObject>
#include <QString>

#include "effects/oldscroll/OldScrollOps.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;
class TMainForm;
class TOldSvitDlg;

class TOldScroll : public QObject {
    Q_OBJECT
public:
    explicit TOldScroll(TMainForm* form);
    static TOldScroll* Of(TMainForm* form);

    // The opener: true when it went on (the picture was free or given up).
    // During a replay it stops after closing the other panels.
    bool N181Click();
    // Renders the choice of the panel from source into the picture.
    bool Button34Click();
    // "ОК": renders, commits "Старинный свиток" (operation 40), hides the
    // panel; always releases the picture. A paper that cannot be read
    // commits nothing and puts the base copy back.
    bool Button35Click();
    // "Отмена": the base copy back, the panel hidden; always releases.
    void Button36Click();

    // The panel's settings (the main window's SvitKind, SvitApp, SvitRot).
    TOldScrollChoice Choice() const;
    void SetChoice(const TOldScrollChoice& c);

    // The player of operation 40 (false with the reason).
    bool Play(const QStringList& pieces, QString* error);
    // The parameters of the last commit, for the macro writer.
    QString CommittedParams;
    QString LastError;

    // The dialog of the present opening (null otherwise).
    TOldSvitDlg* Dialog = nullptr;

    QFrame* SvitPanel = nullptr;
    QComboBox* SvitKind = nullptr;
    QComboBox* SvitApp = nullptr;
    QCheckBox* SvitRot = nullptr;
    QPushButton* Button34 = nullptr;
    QPushButton* Button35 = nullptr;
    QPushButton* Button36 = nullptr;

private:
    bool Render(const TBitmap32& source);
    void Release();

    TMainForm* m_form;
    bool m_replaying = false;  // the replay renders from the picture as the macro left it
};

void AttachOldScroll(TMainForm* form);
