#pragma once

#include <QString>

class TMainForm;

enum class TRBResizingFor { rbrfMain, rbrftxtStyleDebug };

// The main window's companion: a plain object holding longer procedures and
// state that several subsystems share.
class TOtherMainForm {
public:
    explicit TOtherMainForm(TMainForm* mainForm) : m_main(mainForm) {}
    ~TOtherMainForm() { Clear(); }
    TOtherMainForm(const TOtherMainForm&) = delete;
    TOtherMainForm& operator=(const TOtherMainForm&) = delete;

    void InitialSelf();
    void Clear();

    // Registry counter of closes in this program version.
    void SetNumberCloseFormInCurrentVersion();
    int GetNumberCloseFormInCurrentVersion() const;

    bool ResizeManual = false;
    TRBResizingFor RBResizingFor = TRBResizingFor::rbrfMain;
    QString DLLFileNameMagic;
    bool OpenRAWNavigatorWithoutDlg = false;
    bool ShowRAWCheckBoxForAll = false;
    bool SetCropLocationProcess = false;
    bool IsInitToolPnl = false;
    int LastOpenedTextureIdx = -1;
    bool TextProcessing = false;
    bool FileNavigatorOpener = false;
    bool ShowDialogInStart = false;

private:
    TMainForm* m_main;
};
