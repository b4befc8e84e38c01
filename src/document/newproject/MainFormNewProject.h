#pragma once

class TMainForm;
class TTemplates;

// The new project window of the run (the application form, or one of the
// window's own where no application forms exist).
TTemplates* TemplatesForm(TMainForm* form);

// "Новый проект": the size asked in TTemplates, the unsaved-changes
// question, then a white picture of that size as a new untitled document
// with a new history.
void mnFileNewClick(TMainForm* form);
