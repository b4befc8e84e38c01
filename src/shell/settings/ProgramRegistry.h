#pragma once

#include <QString>

#include "shell/Globals.h"

class TRegistry;

// The program's key in the settings registry.
inline const QString ProgramRegistryKey =
    QStringLiteral("\\Software\\") + MakerName + QLatin1Char('\\') + ProductName;

// Sets the registry's root to the current user and opens the program key,
// creating it when missing. False when registry is null or the key cannot
// be opened; never throws.
bool OpenProgramRegistryKey(TRegistry* registry);

class QWidget;
// A large window's placement under the program key ("<formName>W" and the
// rest, see platform/windows/WindowPlacement.h): read before it is shown (the
// screen less 15 % both ways when the key cannot be opened), saved at close
// (a placement that cannot be kept is not worth a message). True when the key
// was read.
bool LoadFormPlacement(QWidget* window, const QString& formName);
void SaveFormPlacement(const QWidget* window, const QString& formName);

// Values the shell keeps under the program key.
namespace RegValue {
inline const QString MainWindowState = QStringLiteral("MainWindow.state");
inline const QString MainWindowX = QStringLiteral("MainWindow.X");
inline const QString MainWindowY = QStringLiteral("MainWindow.Y");
inline const QString MainWindowCX = QStringLiteral("MainWindow.CX");
inline const QString MainWindowCY = QStringLiteral("MainWindow.CY");
inline const QString MainFormFirstOpen = QStringLiteral("MainFormFirstOpen");
inline const QString MainFormWS = QStringLiteral("MainForm_WS");
inline const QString MacCategoryMain = QStringLiteral("MacCategoryMain12_0");
inline const QString PanelSearchVisible = QStringLiteral("MainForm_PanelSearch_Visible");
inline const QString PanelSearchAlign = QStringLiteral("MainForm_PanelSearch_Align");
inline const QString HideStampInfoPanel = QStringLiteral("HideStampInfoPanel");
}  // namespace RegValue

// Placement values of a dialog that remembers where it was: the form's name
// followed by the setting ("FormVignette" + "FirstOpen").
namespace FormPlacementValue {
inline QString FirstOpen(const QString& formName) { return formName + QStringLiteral("FirstOpen"); }
inline QString Maximized(const QString& formName) { return formName + QStringLiteral("Maximized"); }
inline QString Width(const QString& formName) { return formName + QLatin1Char('W'); }
inline QString Height(const QString& formName) { return formName + QLatin1Char('H'); }
inline QString Left(const QString& formName) { return formName + QLatin1Char('L'); }
inline QString Top(const QString& formName) { return formName + QLatin1Char('T'); }
}  // namespace FormPlacementValue

// "MainForm_WS" as written at close: 0 for a normal window, 2 for a
// minimized or maximized one.
int MainFormWindowStateValue(bool minimized, bool maximized);

// The macro category list's index: 0 when absent, unreadable or negative.
int ReadMacCategoryIndex(const TRegistry& registry);
// A negative index is stored as 0.
void WriteMacCategoryIndex(TRegistry& registry, int index);
