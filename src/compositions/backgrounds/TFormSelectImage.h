#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class TRegistry;
class TThumbnailGrid;

enum TOpenDlgType { odtClipArt, odtTexture, odtPresetToning };

// Picks one picture of the program's clip-art groups or of its textures.
// Made on demand by its caller, set up, shown modally and freed; FileName is
// the result after OK (empty when nothing was picked).
class TFormSelectImage : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelectImage(QWidget* parent = nullptr);

    // The 14 groups: "Все" and the 13 folders under "Images/Clipart/".
    static constexpr int kGroupCount = 14;
    static QString GroupText(int item);
    // The program folder of a group 1..13, with a trailing '/'.
    static QString GroupFolder(int item);
    static QString TextureFolder();
    // The pictures a group (or the textures) shows, in order.
    static QStringList GroupPictures(int item);
    // Fills a group box with the 14 groups, drawn as the chooser draws them
    // (the group icon of iconOwner's main window beside each text).
    static void SetupGroupsBox(QComboBox* box, QWidget* iconOwner);

    TOpenDlgType OpenDlgType() const { return FOpenDlgType; }
    void ChangeOpenDlgType(TOpenDlgType newODT);
    // The stored group (<form name>_ClipArtCategory, clamped to the list);
    // group 0 when there is none. Fills the thumbnails.
    void LoadClipArtSettingsFromRegistry();
    void LoadClipArtSettingsFromRegistry(TRegistry& registry);
    void ClipartGroupsBoxChange();
    QString FileName;

    QLabel* LBLCategory = nullptr;
    QComboBox* ClipartGroupsBox = nullptr;
    TThumbnailGrid* ClipartList = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonCancel = nullptr;

    void ButtonApplyClick();
    void ClipartListDblClick(const QString& fileName);

    int Execute();

private:
    TOpenDlgType FOpenDlgType = odtClipArt;
};
