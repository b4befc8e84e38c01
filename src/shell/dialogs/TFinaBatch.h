#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// The notice at the end of a batch run ("Обработка завершена"): set
// ResultDir to the output folder and call Execute(). The link line shows
// the folder; a click on it or on "Открыть папку" opens the folder in the
// desktop's file manager and closes the notice; "Закрыть" closes it.
class TFinaBatch : public QDialog {
    Q_OBJECT
public:
    explicit TFinaBatch(QWidget* parent = nullptr);

    QString ResultDir;
    // Shows the notice modally with the link set to ResultDir.
    int Execute();
    // Opens ResultDir (as a local folder, never as a command) and closes.
    void OpenResultDir();

    QLabel* Label1 = nullptr;      // "Фотографии сохранены."
    QLabel* ResultLink = nullptr;  // the folder, link-styled
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonClose = nullptr;

    // How a folder is opened (the desktop's launcher by default); tests replace it.
    static std::function<void(const QString& folder)>& OpenFolderHook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The batch notice of the run (nullptr without a main window).
TFinaBatch* FinaBatch();
