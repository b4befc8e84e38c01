#pragma once

// The join command of the main window ("Соединить фотографии", function
// 5160): the join wizard shown modally; its result becomes a step of the open
// photo or, with no photo open, a new document.

#include <functional>

class TMainForm;
class TFormJoinImages;

void JoinImagesMIClick(TMainForm* form);

// Shows the wizard; a test replaces it (empty: ExecDialog).
std::function<int(TFormJoinImages&)>& JoinShowHook();
