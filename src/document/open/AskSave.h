#pragma once

#include <QString>

class TMainForm;

// Asks "Текущий файл был изменен. Сохранить изменения?" under `title` when
// the picture has unsaved changes, before something replaces it. Yes runs
// the save command; after Yes and No the picture is no longer held. False
// when the caller must stop: Cancel, or a save that did not happen.
bool AskSaveBeforeReplacing(TMainForm* form, const QString& title);
