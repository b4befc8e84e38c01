#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TFolderTree;
class TMainForm;
class TSlimTrackBar;

// "Импорт шаблонов": turns the pictures of a folder into postcard templates
// of a new group in the user's card folder. The folder tree chooses the
// source, the list shows its files, the group name defaults to the folder's
// own name. The work is done by ImportTemplates; this window only reads its
// controls and reports.
class TImportNew : public QDialog {
    Q_OBJECT
public:
    explicit TImportNew(QWidget* parent = nullptr);

    TFolderTree* DLB = nullptr;  // the source folder (folders only)
    QListWidget* FLB = nullptr;         // the folder's *.psd, *.png, *.jpg files
    QLabel* ImageEnView1 = nullptr;     // the work area: the file being imported
    QLineEdit* TempName = nullptr;      // "Название группы шаблонов"
    TSlimTrackBar* JPEGComp = nullptr;  // template JPEG quality 20..100
    QLabel* JPEGCompLabel = nullptr;
    QProgressBar* CHS = nullptr;        // one step per file
    QPushButton* ImportBtn = nullptr;   // "Импортировать"
    QPushButton* Button2 = nullptr;     // "Закрыть"

    // The folder whose files are listed.
    QString Folder() const { return m_folder; }
    // The files FLB lists, full names, in list order.
    QStringList Files() const { return m_files; }
    int idx = -1;  // the file being imported

    // A folder chosen in the tree (or given by a test): the list, the group
    // name, the progress bar and the import button follow it.
    void SetFolder(const QString& path);
    void DLBChange();
    // Removes the characters a group name cannot hold, typed or pasted.
    void TempNameChange();
    // Imports every listed file; false when nothing ran or an error stopped it.
    bool ImportBtnClick();
    int Execute();

private:
    void BuildForm();
    QString m_folder;
    QStringList m_files;
};

// The import window of the run (the application form, or one of the main
// window's own).
TImportNew* ImportNewForm(TMainForm* form);
// The menu command: shows the window modally.
void MaketImportMIClick(TMainForm* form);
