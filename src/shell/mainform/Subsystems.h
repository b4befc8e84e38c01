#pragma once

class TMainForm;

// Lets every subsystem bind its commands and attach its work to the main
// window, in a fixed order. Called once while the main window is created.
void AttachSubsystems(TMainForm* mainForm);
