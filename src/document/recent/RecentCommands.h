#pragma once

#include <QString>

#include <functional>

class TMainForm;

// Records that a file was opened (the open road calls it after a
// successful open): at once in memory, in the list's file once the window
// has repainted (or as it closes). Optional work: its failures are not
// reported.
void AddToRecientLst(TMainForm* form, const QString& fileName);
// Records a file saved under a new name, when the user's setting asks for
// it ("Добавлять файлы, "Сохранённые как..." в Недавние").
void AddSavedAsToRecientLst(TMainForm* form, const QString& fileName);

// The start panel's six recent-photo thumbnails: the newest pictures, or
// the placeholder in every one after the list was cleared. Ends start-up.
// Returns at once: the pictures are read on a worker thread (reduced
// decodes, kept in the user's cache folder) and fill in as they arrive.
void SetFirstSixPreview(TMainForm* form, bool afterClean);
// True while start-panel pictures are still being read.
bool StartPanelThumbnailsPending();
// Run on the worker thread before each start-panel picture is read (for
// tests that look at the window before the pictures arrive).
std::function<void()>& StartPanelThumbnailHook();
// "Недавние файлы": asks about unsaved changes, then shows the window.
void NedFilesClick(TMainForm* form);
// A start-panel thumbnail (tag 0 = the newest) was clicked.
void Recent1Click(TMainForm* form, int tag);

void AttachRecentFiles(TMainForm* form);
