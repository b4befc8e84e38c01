#pragma once

#include <functional>

class TFormWebSaver;
class TMainForm;

// "Сохранить для Интернет": the flattened photo into the save-for-web
// window, held while the window is open.
void WebSaverMIClick(TMainForm* form);
// Replaces the window's modal run (tests).
std::function<int(TFormWebSaver&)>& WebSaverShowHook();
