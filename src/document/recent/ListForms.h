#pragma once

#include <QDialog>

#include <functional>

#include "document/recent/ListFiles.h"

class QListWidget;
class QPushButton;
class TFolderTree;
class TThumbnailGrid;

// "Избранные папки": the user's favourite folders. Answers Accepted with
// the chosen folder as the selected line of FVL.
class TFavor : public QDialog {
    Q_OBJECT
public:
    explicit TFavor(QWidget* parent = nullptr);

    // Fills FVL from "Favorites.lst"; a damaged file is set aside with a message.
    void LoadList();
    // Appends a folder and writes the list; false (with a message) when it
    // cannot be written.
    bool AddFolder(const QString& folder);
    QString SelectedFolder() const;

    QListWidget* FVL = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button1 = nullptr;
    bool CloseCan = true;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

// "Открыть папку": a folder tree; its user reads Path() after OK.
class TOpenDir : public QDialog {
    Q_OBJECT
public:
    explicit TOpenDir(QWidget* parent = nullptr);
    QString Path() const;
    void SetPath(const QString& folder);

    TFolderTree* STV = nullptr;
    QPushButton* SOK = nullptr;
    QPushButton* SNO = nullptr;
};

// "Сохранённые пакеты": the saved batch packages. Opening one hands its
// pictures (with the missing ones marked) to the batch window.
class TBatList : public QDialog {
    Q_OBJECT
public:
    explicit TBatList(QWidget* parent = nullptr);

    // Who receives the opened package (the batch window sets it).
    static std::function<void(const QList<TPackageEntry>&)>& PackageHandler();

    void RefreshList();
    // False (the window stays) when no package is selected or it cannot be read.
    bool SOKClick();
    QString SelectedPackage() const;

    QListWidget* FLD = nullptr;
    QPushButton* SOK = nullptr;
    QPushButton* SNO = nullptr;
    bool CloseCan = true;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

// "Выбор текстуры": the textures of the user's "Textures" folder; answers
// Accepted with the chosen picture in SelectedFile(). Made for each use.
class TTextureForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextureForm(QWidget* parent = nullptr);
    ~TTextureForm() override;

    QString SelectedFile() const;

    TThumbnailGrid* TextureBrowser = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
