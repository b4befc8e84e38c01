#pragma once

class TMainForm;
class TFunctionSearchBox;

// Where the main window's search box sits while a picture is open.
enum TAlignVertical { TopV = 0, CenterV = 1, BottomV = 2 };

// The main window's search box (nullptr before the search part attached).
TFunctionSearchBox* MainSearchBox(const TMainForm* form);
// Called whenever a picture has been opened or replaced: moves the box from
// the start panel over the picture with the stored place and visibility.
void SetSearchPanelToMainForm(TMainForm* form);
TAlignVertical SearchAlign(const TMainForm* form);
