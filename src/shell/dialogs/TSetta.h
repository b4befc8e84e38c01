#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TMainForm;

// The program settings window ("Настройки программы", menu item N110): the
// save mode (chAs "0" make a copy, chNow "1" overwrite, chReq "2" ask) and
// whether files saved with Save As go into the recent files (RecentAs,
// line 10 of Fotos.lst). It edits the main window's SavaModa and NSN; both
// files are written at close. "Исходные" ticks chAs and RecentAs; OK stores,
// Cancel stores nothing.
class TSetta : public QDialog {
    Q_OBJECT
public:
    explicit TSetta(QWidget* parent = nullptr);

    // Sets the controls from a save mode and the Fotos.lst lines. A mode
    // other than "1" or "2" is the copy mode "0", which the save follows.
    void FormActivate(const QString& saveMode, const QStringList& fotosLines);
    // Writes the controls' state into the save mode and line 10 of the lines
    // (a shorter list is padded with empty lines).
    void Store(QString& saveMode, QStringList& fotosLines) const;
    // Activates, shows modally and stores on OK; true on OK.
    bool Execute(TMainForm* mainForm);

    QTabWidget* SetTabs = nullptr;
    QRadioButton* chAs = nullptr;
    QRadioButton* chNow = nullptr;
    QRadioButton* chReq = nullptr;
    QCheckBox* RecentAs = nullptr;
    QPushButton* ButtonDefaults = nullptr;  // "Исходные"
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
};
